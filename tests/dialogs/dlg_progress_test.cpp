// The progress dialog: its percent and path texts, its Cancel and its owner.
#include "dialogs/dlg_progress.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

namespace
{

TEST(ProgressDialog, PercentAndPathTexts)
{
    const struct
    {
        // The percentage is the position's share of the range. Past the upper end the count wraps:
        // 3 in 0 to 2 leaves 1, which is 50%, and 4 leaves 0. A position exactly at the end still
        // gives 100%.
        int position, lower, upper;
        const char* text;
    } cases[] = {{1, 0, 4, "25%"}, {2, 0, 4, "50%"}, {3, 0, 4, "75%"},   {4, 0, 4, "100%"},
                 {3, 0, 2, "50%"}, {4, 0, 2, "0%"},  {45, 0, 100, "45%"}};
    for (const auto& c : cases)
        EXPECT_EQ(progress_percent_text(c.position, c.lower, c.upper), c.text) << c.position;
    EXPECT_EQ(cut_path_text("short", 50, 100), "short");
    // Twenty characters at width 200 take 10 each, so 100 has room for ten: three dots and the
    // last seven characters. In the next case one character takes up all the room and just the
    // dots remain.
    EXPECT_EQ(cut_path_text("abcdefghijklmnopqrst", 200, 100), "...nopqrst");
    EXPECT_EQ(cut_path_text("abcdefghij", 1000, 100), "...");
}

TEST(ProgressDialog, DisablesItsOwnerAndCountsCancelOnce)
{
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    owner->Show();
    {
        CDlgProgress progress;
        ASSERT_TRUE(progress.create(owner));
        EXPECT_FALSE(owner->IsEnabled());
        progress.set_range(0, 4);
        progress.set_step(1);
        for (const char* expected : {"25%", "50%", "75%", "100%"})
        {
            progress.step_it();
            EXPECT_EQ(progress.percent_text(), expected);
        }
        // Two presses before a poll count as one, because the first poll clears the request.
        progress.OnCancel();
        progress.OnCancel();
        EXPECT_TRUE(progress.poll_cancel());
        EXPECT_FALSE(progress.poll_cancel());
        progress.DestroyWindow();
        EXPECT_TRUE(owner->IsEnabled());
    }
    // An owner that was disabled already stays disabled.
    owner->Disable();
    {
        // This dialog is closed by its destructor at the end of the block, without a call to
        // DestroyWindow.
        CDlgProgress progress;
        ASSERT_TRUE(progress.create(owner));
    }
    EXPECT_FALSE(owner->IsEnabled());
    owner->Destroy();
}

} // namespace
