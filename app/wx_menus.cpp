/*
 * Turns menu entries held as data into wx menus, recursing for submenus, and finds items in them
 * again. An entry's id picks its kind: 0 a separator, -1 a submenu, other values a command.
 * Building and searching both map commands through wx_id_of, so a search matches what was
 * appended.
 */
#include "app/wx_menus.h"

#include <wx/menu.h>

void append_menu_entries(wxMenu& menu, const std::vector<CMenuEntry>& entries,
                         std::string (*keys_of)(int command), bool (*checkable)(int command))
{
    for (const CMenuEntry& entry : entries)
    {
        if (entry.id == 0)
            menu.AppendSeparator();
        else if (entry.id == -1)
        {
            auto* child = new wxMenu;
            append_menu_entries(*child, entry.entries, keys_of, checkable);
            menu.AppendSubMenu(child, wxString::FromUTF8(entry.text));
        }
        else
        {
            const std::string keys = keys_of != nullptr ? keys_of(entry.id) : std::string();
            const bool check = checkable != nullptr && checkable(entry.id);
            menu.Append(wx_id_of(entry.id), wxString::FromUTF8(wx_menu_label(entry.text, keys)),
                        wxString(), check ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
}

wxMenu* build_popup_menu(int resource)
{
    auto* menu = new wxMenu;
    const std::vector<CMenuEntry>& entries = menu_resource(resource);
    // An empty resource, or one whose first entry is no submenu, leaves the menu empty rather than
    // null.
    if (!entries.empty() && entries.front().id == -1)
        append_menu_entries(*menu, entries.front().entries, nullptr, nullptr);
    return menu;
}

int find_menu_item_position(const wxMenu& menu, int command)
{
    const int id = wx_id_of(command);
    int position = 0;
    for (const wxMenuItem* entry : menu.GetMenuItems())
    {
        if (!entry->IsSeparator() && !entry->IsSubMenu() && entry->GetId() == id)
            return position;
        // Separators and submenus count too: in item, separator, item the last is at 2.
        ++position;
    }
    return -1;
}
