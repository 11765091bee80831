// The About box: its texts, and the right, left, right click sequence that reveals Credits.
#include "dialogs/dlg_about.h"

#include "core/utilities.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/event.h>

#include <gtest/gtest.h>

namespace
{
using S = CreditsSequence;

TEST(AboutBox, OnlyRightLeftRightRevealsCredits)
{
    struct Case
    {
        const char* clicks; // R right, L left
        S expected;
    };
    // R arms, L advances and R shows. A repeated R stays armed, while a second L falls back to
    // idle, so RLLRLR needs the full sequence again after its third click. Once shown, a further
    // click changes nothing, as RLRL checks.
    const Case cases[] = {
        {"RLR", S::kShown},  {"R", S::kArmed},      {"RL", S::kAdvanced}, {"L", S::kIdle},
        {"LRLR", S::kShown}, {"RR", S::kArmed},     {"RLL", S::kIdle},    {"RRLR", S::kShown},
        {"RLRL", S::kShown}, {"RLLRLR", S::kShown}, {"LLL", S::kIdle},
    };
    for (const Case& c : cases)
    {
        S now = S::kIdle;
        for (const char* p = c.clicks; *p; ++p)
            now = next_credits_step(now, *p == 'R');
        EXPECT_EQ(now, c.expected) << c.clicks;
    }
}

TEST(AboutBox, ShowsTheProductVersionAndBuildAndRevealsCreditsByClicks)
{
    // The dialog's title and product text come from the string table, so it is loaded before the
    // dialog is built.
    load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt");
    int credits_opened = 0;
    CDlgAbout about(nullptr, [&] { ++credits_opened; });
    EXPECT_EQ(about.GetTitle().utf8_string(), "About Vorda Plexarium");
    EXPECT_EQ(about.product_text(), "Vorda Plexarium");
    EXPECT_EQ(about.version_label(), format_file_version(kProgramVersion));
    EXPECT_NE(about.build_text().find(__DATE__), std::string::npos);
    EXPECT_FALSE(about.is_credits_shown());

    // Hands the event straight to the dialog's handlers, so neither a visible window nor a real
    // pointer is needed.
    auto click = [&about](wxEventType type)
    {
        wxMouseEvent event(type);
        event.SetEventObject(&about);
        about.GetEventHandler()->ProcessEvent(event);
    };
    // The second right click keeps the sequence armed, so the left and right clicks that follow
    // complete it.
    click(wxEVT_RIGHT_DOWN);
    click(wxEVT_RIGHT_DOWN);
    click(wxEVT_LEFT_DOWN);
    EXPECT_FALSE(about.is_credits_shown());
    click(wxEVT_RIGHT_DOWN);
    EXPECT_TRUE(about.is_credits_shown());

    wxCommandEvent press(wxEVT_BUTTON, CDlgAbout::kIdCredits);
    auto* button = dynamic_cast<wxButton*>(about.FindWindow(CDlgAbout::kIdCredits));
    // Stops the test here, since the pointer is dereferenced below.
    ASSERT_NE(button, nullptr);
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(credits_opened, 1);
}
} // namespace
