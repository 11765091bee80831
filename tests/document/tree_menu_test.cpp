// tree_menu_test.cpp: the file tree's popup for folders and files, local or not.
#include "document/tree_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Flattens only the top level. A submenu shows up as its own entry's id, and the entries inside it
// are not visited.
std::vector<int> ids(const std::vector<CMenuEntry>& entries)
{
    std::vector<int> out;
    for (const CMenuEntry& e : entries)
        out.push_back(e.id);
    return out;
}

// Whole id lists are compared, so the order of the entries and the places of the 0 entries count
// as much as their presence. The first two rows differ only in single, which adds the group 32811,
// 32812 and the 0 after it.
TEST(TreeContextMenu, EntriesByAnchorAndSite)
{
    const struct
    {
        bool folder, local, single;
        std::vector<int> ids;
    } cases[] = {
        {true,
         true,
         true,
         {32799, 0, 32965, 32966, 0, 32811, 32812, 0, 57635, 57634, 57637, 32854, 32857, 0, 32963}},
        {true,
         true,
         false,
         {32799, 0, 32965, 32966, 0, 57635, 57634, 57637, 32854, 32857, 0, 32963}},
        {true, false, true, {32799, 0, 32823, 0, 32963}},
        {false, true, true, {32799, 0,     32965, 32966, 0,     32806, 32805, 32911, 0, -1,
                             0,     32820, 0,     57635, 57634, 57637, 32854, 32857, 0, 32855}},
        {false, false, false, {32799, 0, 32806, 32805, 32911, 0, -1, 32823, 0, 32820, 0, 32855}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(tree_context_menu(c.folder, c.local, c.single)), c.ids)
            << c.folder << c.local << c.single;
}

TEST(TreeContextMenu, TextsAndTheOpenWithSubmenuComeFromThePopup)
{
    const std::vector<CMenuEntry> menu = tree_context_menu(false, true, true);
    EXPECT_STREQ(menu.front().text, "Re-Check &Link");
    // The submenu is found by its id, -1, so the test does not depend on its position.
    const auto open_with =
        std::find_if(menu.begin(), menu.end(), [](const CMenuEntry& e) { return e.id == -1; });
    // This has to be an ASSERT: the lines below dereference the iterator, which is not allowed for
    // end().
    ASSERT_NE(open_with, menu.end());
    EXPECT_STREQ(open_with->text, "&Open With");
    EXPECT_FALSE(open_with->entries.empty());
}
} // namespace
