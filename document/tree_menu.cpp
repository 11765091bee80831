/*
 * Builds the tree's popup from a fixed list of ids chosen by anchor, site and selection. The list
 * sets the order, while the entries themselves are copied from the first menu of the popup
 * resource.
 */
#include "document/tree_menu.h"

namespace
{
constexpr int kOpenWith = -1;

const CMenuEntry* entry_of(const std::vector<CMenuEntry>& entries, int id)
{
    // An entry with id -1 is taken only when it has a submenu; others with that id are passed
    // over.
    for (const CMenuEntry& e : entries)
        if (e.id == id && (id != kOpenWith || !e.entries.empty()))
            return &e;
    return nullptr;
}
} // namespace

std::vector<CMenuEntry> tree_context_menu(bool anchor_is_folder, bool local_site,
                                          bool single_selection)
{
    std::vector<int> ids;
    if (anchor_is_folder && local_site)
    {
        ids = {32799, 0, 32965, 32966, 0};
        if (single_selection)
            ids.insert(ids.end(), {32811, 32812, 0});
        ids.insert(ids.end(), {57635, 57634, 57637, 32854, 32857, 0, 32963});
    }
    else if (anchor_is_folder)
        ids = {32799, 0, 32823, 0, 32963};
    else if (local_site)
        ids = {32799, 0,     32965, 32966, 0,     32806, 32805, 32911, 0, kOpenWith,
               0,     32820, 0,     57635, 57634, 57637, 32854, 32857, 0, 32855};
    else
        ids = {32799, 0, 32806, 32805, 32911, 0, kOpenWith, 32823, 0, 32820, 0, 32855};

    const std::vector<CMenuEntry>& popup = menu_resource(kMenuFileTree).front().entries;
    std::vector<CMenuEntry> out;
    for (const int id : ids)
    {
        // Separators are made here, not looked up. An id that the resource lacks is left out
        // silently.
        if (id == 0)
            out.push_back({});
        else if (const CMenuEntry* e = entry_of(popup, id))
            out.push_back(*e);
    }
    return out;
}
