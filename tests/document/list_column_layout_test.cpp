// list_column_layout_test.cpp: the List View's column layout, its settings and its arithmetic.
#include "document/list_column_layout.h"

#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace
{
// The layout code reads and writes the application's profile. The fixture puts a store in memory
// behind it for each test, so tests start without saved layouts and leave the real settings alone.
class ListColumnLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override { set_settings_store_for_testing(nullptr); }

    // A set bit hides its column: mask_of({2, 5}) is 4 + 32 = 36, which masks columns 2 and 5.
    static std::uint32_t mask_of(std::initializer_list<int> columns)
    {
        std::uint32_t mask = 0;
        for (const int c : columns)
            mask |= std::uint32_t{1} << c;
        return mask;
    }
};

TEST_F(ListColumnLayout, AFreshProfileShowsEveryColumnTheKindAllowsInColumnOrder)
{
    CListColumnLayout layout;
    layout.load("Default");
    EXPECT_EQ(app_profile().get_string("ListControl", "DefaultConfig", ""), "Default");
    // The fallback of -5 can't be mistaken for a saved position, so reading 10 proves that load
    // wrote the layout to the profile.
    EXPECT_EQ(app_profile().get_int("ListControl\\Default\\Width", "Position", -5), 10)
        << "a missing layout is replaced by the default one and saved";
    // Seven of the 29 columns are masked, which leaves the 22 checked below.
    const std::uint32_t mask = mask_of({2, 5, 24, 25, 26, 27, 28});
    const std::vector<int> order = layout.shown_order(mask);
    ASSERT_EQ(order.size(), 22u);
    EXPECT_EQ(order.front(), 0);
    // The order begins 0, 1, 3, because column 2 is masked.
    EXPECT_EQ(order[2], 3) << "masked columns are left out";
    // Control indexes count only the shown columns, and map back.
    EXPECT_EQ(layout.display_index(3, mask), 2);
    // Column 5 is masked and so has no index in the control.
    EXPECT_EQ(layout.display_index(5, mask), -1);
    EXPECT_EQ(layout.logical_column(2, mask), 3);
    // Control indexes run from 0 to 21 here, so 22 is the first one past the end.
    EXPECT_EQ(layout.logical_column(22, mask), -1);
    EXPECT_EQ(layout.column(0).title, "Path");
    EXPECT_EQ(CListColumnLayout::alignment(7), ColumnAlignment::Right);
    EXPECT_EQ(CListColumnLayout::add_command(0), 0);
}

TEST_F(ListColumnLayout, RemovingAndAddingAColumnMovesTheOthers)
{
    CListColumnLayout layout;
    layout.load("Default");
    layout.hide_column(4); // Title
    EXPECT_EQ(layout.column(4).position, -1);
    // Hiding a column closes its gap: column 5 moves from position 5 to 4.
    EXPECT_EQ(layout.column(5).position, 4);
    EXPECT_FALSE(layout.is_column_visible(4, 0));
    layout.hide_column(0);
    EXPECT_EQ(layout.column(0).position, 0) << "the Path column is never removed";

    // With column 4 hidden, column 9 stands at position 8. Column 4 goes in at 9 and the columns
    // from there on move up by one.
    layout.show_column(4, 9); // back, right after Created
    EXPECT_EQ(layout.column(4).position, layout.column(9).position + 1);
    const std::vector<int> order = layout.shown_order(0);
    const auto created = std::find(order.begin(), order.end(), 9);
    ASSERT_NE(created, order.end());
    EXPECT_EQ(*(created + 1), 4);
    // The second object reads the layout from the profile, so the changes have to be saved first.
    layout.save();

    CListColumnLayout again;
    again.load("Default");
    EXPECT_EQ(again.shown_order(0), order) << "the layout survives a restart";
}

TEST_F(ListColumnLayout, DraggingAHeaderReordersTheLayout)
{
    const struct
    {
        const char* name;
        // The control knows only the columns it shows, while the layout orders all 29. move_column
        // has to work out the new place from this partial list.
        std::vector<int> control_order; // after the drag, as logical columns
        int dragged;
        std::vector<int> expected; // the layout order afterwards (first five columns)
    } cases[] = {
        {"to the front", {3, 0, 1, 2, 4}, 3, {3, 0, 1, 2, 4}},
        {"to the right", {0, 2, 3, 1, 4}, 1, {0, 2, 3, 1, 4}},
        {"to the left", {0, 3, 1, 2, 4}, 3, {0, 3, 1, 2, 4}},
        {"the Path column away from the front", {1, 0, 2, 3, 4}, 0, {1, 0, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CListColumnLayout layout;
        layout.load("Default");
        // Only the first five columns are shown, so the control's order is those five.
        std::uint32_t mask = 0;
        // Masks columns 5 to 28, so shown_order returns just the five that the control lists.
        for (int k = 5; k < kListColumnCount; ++k)
            mask |= std::uint32_t{1} << k;
        EXPECT_TRUE(layout.move_column(c.dragged, c.control_order));
        EXPECT_EQ(layout.shown_order(mask), c.expected);
    }
    CListColumnLayout layout;
    layout.load("Default");
    // Lists 0 to 27 in their default order, so column 2 still stands between 1 and 3, and
    // move_column reports false.
    std::vector<int> same(28);
    for (int k = 0; k < 28; ++k)
        same[static_cast<std::size_t>(k)] = k;
    EXPECT_FALSE(layout.move_column(2, same)) << "back at its old place: nothing changes";
}

TEST_F(ListColumnLayout, OldOrDamagedLayoutsAreReplacedByTheDefault)
{
    // A layout may not hide the Path column, and this one also lacks most of its columns. It is
    // given up as a whole: even the Title width of 333, a usable value by itself, yields to the
    // default.
    app_profile().write_int("ListControl\\Mine\\Path", "Position", -1);
    app_profile().write_int("ListControl\\Mine\\Title", "Position", 1);
    app_profile().write_int("ListControl\\Mine\\Title", "Width", 333);
    CListColumnLayout layout;
    layout.load("Mine");
    EXPECT_EQ(layout.column(0).position, 0);
    EXPECT_EQ(layout.column(4).width, CListColumnLayout::default_width(4));

    // A complete layout keeps its values.
    CListColumnLayout complete;
    complete.load("Mine");
    complete.set_width(4, 250);
    complete.save();
    // A third object, so that the 250 can come only from the profile and not from the memory of
    // the one that set it.
    CListColumnLayout read;
    read.load("Mine");
    EXPECT_EQ(read.column(4).width, 250);
}
} // namespace
