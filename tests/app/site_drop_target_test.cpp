// The file tree's drop target: the effect filter with the allow-move flag, and the targets'
// own answers passing through it; the node pictures' tables.
#include "app/site_drop_target.h"
#include "document/node_icons.h"

#include <gtest/gtest.h>

namespace
{

// Checks how a proposed drop effect is reduced to one the source allows and the move flag permits,
// first on filter_drop_effect alone and then through CSiteDropTarget, whose handlers' answers take
// the same way. The flag is shared by the whole program, so the tests set it before use and clear
// it at the end. The last test looks up node pictures by number.
TEST(SiteDropTarget, AMoveIsRefusedWhileTheFlagIsClear)
{
    // With the flag set, a refused copy becomes a move. A combined proposal such as copy and link
    // gets no such replacement and gives 0.
    const struct
    {
        int flag;
        int proposed;
        int allowed;
        int result;
    } cases[] = {
        {0, kDropMove, kDropCopy | kDropMove, kDropCopy},
        {0, kDropMove, kDropLink | kDropMove, kDropLink},
        {0, kDropMove, kDropMove, 0},
        {1, kDropMove, kDropCopy | kDropMove, kDropMove},
        {0, kDropCopy, kDropCopy, kDropCopy},
        {1, kDropCopy, kDropMove, kDropMove},
        // A copy the source refuses does not turn into a move the flag refuses.
        {0, kDropCopy, kDropMove, 0},
        {0, kDropCopy, kDropMove | kDropLink, kDropLink},
        {1, kDropCopy | kDropLink, kDropMove, 0},
        {1, 0, kDropCopy, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.proposed << " " << c.allowed);
        set_drop_move_allowed(c.flag);
        EXPECT_EQ(filter_drop_effect(c.proposed, c.allowed), c.result);
    }
    set_drop_move_allowed(0);
}

TEST(SiteDropTarget, TheTreesAnswersPassTheFilter)
{
    int left = 0;
    CSiteDropHandlers handlers;
    // Answers with a move whatever was proposed, so the copy expected from the first OnEnter comes
    // from the filter.
    handlers.drag_enter = [](int, int, int) { return kDropMove; };
    handlers.drag_over = [](int, int, int proposed) { return proposed; };
    handlers.drag_leave = [&] { ++left; };
    CSiteDropTarget target(handlers);
    set_drop_move_allowed(0);
    EXPECT_EQ(target.OnEnter(3, 4, wxDragCopy), wxDragCopy);
    EXPECT_EQ(target.OnDragOver(3, 4, wxDragMove), wxDragCopy);
    set_drop_move_allowed(1);
    EXPECT_EQ(target.OnEnter(3, 4, wxDragCopy), wxDragMove);
    target.OnLeave();
    EXPECT_EQ(left, 1);
    set_drop_move_allowed(0);
}

TEST(NodeIcons, PicturesByTypeAndLink)
{
    // Types 0, 28 and 43 share picture 5, while 1 and 42 have others.
    EXPECT_EQ(icon_index_for_type(0), 5);
    EXPECT_EQ(icon_index_for_type(28), 5);
    EXPECT_EQ(icon_index_for_type(43), 5);
    EXPECT_EQ(icon_index_for_type(1), 0);
    EXPECT_EQ(icon_index_for_type(30), 27);
    EXPECT_EQ(icon_index_for_type(42), 47);
    // The picture depends on both numbers: type 16 gives three different ones for 1, 0 and 2.
    EXPECT_EQ(icon_index_for_link(16, 1), 13);
    EXPECT_EQ(icon_index_for_link(16, 0), 25);
    EXPECT_EQ(icon_index_for_link(16, 2), 26);
    EXPECT_EQ(icon_index_for_link(23, 0), 35);
    EXPECT_EQ(icon_index_for_link(1, 1), 17);
    EXPECT_EQ(icon_index_for_link(1, 0), 20);
    EXPECT_EQ(icon_index_for_link(1, 2), 19);
}

} // namespace
