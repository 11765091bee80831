// compare_sites_test.cpp: the Compare Sites dialog's sides, its checks and what OK stores.
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_compare_sites.h"
#include "platform/profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>

using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace
{
class CompareSites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "compare");
        // Answers each message with Yes and records its number, so a check that would otherwise
        // wait for the user runs through and can be asserted on.
        set_dialog_message_hook_for_testing(
            [this](int number, const std::string&)
            {
                messages.push_back(number);
                return wxID_YES;
            });
        // The dialog fills its fields from these entries, so values stored by an earlier test
        // would change its starting state.
        for (const char* name : {"LastBaseline", "LastComparison", "ComparePath"})
            app_profile().write_string("Settings", name, "");
        // VORDA_TEST_ROOT has to be set before the run, since a path cannot be built from a null
        // pointer.
        m_root = fs::path(std::getenv("VORDA_TEST_ROOT")) / "compare";
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is taken out before the fixture is destroyed.
        set_dialog_message_hook_for_testing(nullptr);
        // Top-level wxWidgets windows are released through Destroy, which also deletes their
        // children.
        m_frame->Destroy();
    }
    /// The Select buttons' dialog: answers with the next of picks.
    void answer_selects(CDlgCompareSites& dialog)
    {
        dialog.select_site = [this](int caption, std::string& site)
        {
            captions.push_back(caption);
            // picks must hold one entry for each press of a Select button; front() on an empty
            // vector is undefined.
            site = picks.front();
            picks.erase(picks.begin());
            return true;
        };
    }
    wxFrame* m_frame = nullptr;
    fs::path m_root;
    std::vector<int> messages;
    std::vector<int> captions;
    std::vector<std::string> picks;
};

TEST_F(CompareSites, WithoutAnOpenSiteBothSidesAreSelected)
{
    CDlgCompareSites dialog(m_frame, "");
    answer_selects(dialog);
    // There is no current site to offer, so neither side's box can be ticked.
    EXPECT_FALSE(dialog.baseline_current_box()->IsEnabled());
    EXPECT_FALSE(dialog.comparison_current_box()->IsEnabled());
    EXPECT_FALSE(dialog.is_ok_enabled());
    dialog.baseline_box()->SetValue("typed");
    EXPECT_FALSE(dialog.is_ok_enabled()) << "typing does not enable OK";
    picks = {"http://old.example/", "http://new.example/"};
    // The argument true stands for the baseline side and false for the comparison. OK becomes
    // available once both sides have been picked.
    dialog.press_select(true);
    EXPECT_FALSE(dialog.is_ok_enabled());
    dialog.press_select(false);
    EXPECT_TRUE(dialog.is_ok_enabled());
    // The captions prove which side opened the dialog, and in which order.
    EXPECT_THAT(captions, ElementsAre(464, 465));
    dialog.set_location_text((m_root / "reports").string());
    ASSERT_TRUE(dialog.press_ok());
    EXPECT_TRUE(fs::is_directory(m_root / "reports")) << "created after the user agreed";
    // The only message is the question about the missing reports folder, which the hook answered
    // with Yes.
    EXPECT_THAT(messages, ElementsAre(33900));
    EXPECT_EQ(app_profile().get_string("Settings", "LastBaseline"), "http://old.example/");
    EXPECT_EQ(app_profile().get_string("Settings", "LastComparison"), "http://new.example/");
    // The location is stored with a trailing slash although it was entered without one.
    EXPECT_EQ(app_profile().get_string("Settings", "ComparePath"),
              (m_root / "reports").string() + "/");
    // The next run offers the last choices.
    CDlgCompareSites again(m_frame, "");
    EXPECT_EQ(again.baseline_box()->GetValue(), "http://old.example/");
    EXPECT_TRUE(again.is_ok_enabled());
}

TEST_F(CompareSites, TheOpenSiteIsOneSide)
{
    CDlgCompareSites dialog(m_frame, "/home/ann/site.vpx");
    answer_selects(dialog);
    // An open site starts as the comparison, with its field filled and locked; the baseline is
    // left for the user to choose.
    EXPECT_TRUE(dialog.comparison_current_box()->GetValue());
    EXPECT_FALSE(dialog.comparison_box()->IsEnabled());
    EXPECT_EQ(dialog.comparison_box()->GetValue(), "/home/ann/site.vpx");
    EXPECT_EQ(dialog.baseline_box()->GetValue(), "");
    EXPECT_FALSE(dialog.is_ok_enabled());
    // The current site moves to the baseline; the comparison is emptied.
    dialog.press_current(true, true);
    EXPECT_EQ(dialog.baseline_box()->GetValue(), "/home/ann/site.vpx");
    EXPECT_FALSE(dialog.comparison_current_box()->GetValue());
    EXPECT_EQ(dialog.comparison_box()->GetValue(), "");
    EXPECT_TRUE(dialog.comparison_box()->IsEnabled());
    dialog.set_location_text((m_root / "two").string());
    // Paths are compared with regard to case, so this text, differing from the baseline only in
    // SITE, passes the check for equal sites.
    dialog.comparison_box()->SetValue("/home/ann/SITE.vpx");
    ASSERT_TRUE(dialog.press_ok()) << "a difference in case is another site";
    EXPECT_TRUE(dialog.baseline_is_current());
    EXPECT_EQ(dialog.comparison(), "/home/ann/SITE.vpx");
}

TEST_F(CompareSites, RefusedChoicesStoreNothing)
{
    const struct
    {
        std::string current, baseline, comparison, location;
        int message;
    } cases[] = {
        {"", "a", "b", "", 404},
        {"", "a", "b", "relative/folder", 405},
        {"", "", "b", "/tmp", 3091},
        {"", "a", "", "/tmp", 3090},
        {"", "same", "same", "/tmp", 3092},
        {"cur", "", "ignored", "/tmp", 3091},
        {"cur", "cur", "ignored", "/tmp", 3092},
        {"", "http://a/\r\nX", "b", "/tmp", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        messages.clear();
        CDlgCompareSites dialog(m_frame, c.current);
        dialog.baseline_box()->SetValue(c.baseline);
        // With a current site the field already holds that site and must keep it; this is why
        // those rows say ignored.
        if (c.current.empty())
            dialog.comparison_box()->SetValue(c.comparison);
        dialog.set_location_text(c.location);
        EXPECT_FALSE(dialog.press_ok());
        EXPECT_THAT(messages, ElementsAre(c.message));
        // The entries were emptied in SetUp, so they show whether a refused dialog wrote something
        // before it gave up.
        EXPECT_EQ(app_profile().get_string("Settings", "LastBaseline"), "");
        EXPECT_EQ(app_profile().get_string("Settings", "ComparePath"), "");
    }
    // Declining to create a missing folder keeps the dialog open without a further message.
    set_dialog_message_hook_for_testing(
        [this](int number, const std::string&)
        {
            messages.push_back(number);
            return wxID_NO;
        });
    messages.clear();
    CDlgCompareSites dialog(m_frame, "");
    dialog.baseline_box()->SetValue("a");
    dialog.comparison_box()->SetValue("b");
    dialog.set_location_text((m_root / "declined").string());
    EXPECT_FALSE(dialog.press_ok());
    // The question itself is the one message recorded; the refusal adds none and creates no
    // folder.
    EXPECT_THAT(messages, ElementsAre(33900));
    EXPECT_FALSE(fs::exists(m_root / "declined"));
}
} // namespace
