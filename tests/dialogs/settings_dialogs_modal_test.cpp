// settings_dialogs_modal_test.cpp: each settings dialog opens modally under the display and
// its Cancel button, clicked as a user clicks it, closes it with nothing stored.
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_compare_sites.h"
#include "dialogs/dlg_send_mail.h"
#include "dialogs/dlg_site_lists.h"
#include "dialogs/dlg_tessals.h"
#include "dialogs/dlg_welcome.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>

namespace
{
/// Clicks the dialog's button once its modal loop runs; what the dialog's DoModal returned.
int click_when_shown(wxDialog& dialog, int button, const std::function<void()>& before,
                     const std::function<int()>& run)
{
    // The lambda below captures this flag and the parameters by reference. They stay alive long
    // enough because run() blocks here until the dialog has closed.
    bool shown = false;
    // CallAfter only queues the lambda; it is dispatched by the modal loop that run() starts. It
    // has to be queued before run(), since nothing after that call executes while the dialog is
    // open.
    dialog.CallAfter(
        [&]
        {
            shown = dialog.IsShown() && dialog.IsModal();
            // The edit goes in before the click, so the button meets a dialog that already holds
            // the user's change.
            if (before)
                before();
            if (auto* b = dynamic_cast<wxButton*>(dialog.FindWindow(button)))
            {
                wxCommandEvent click(wxEVT_BUTTON, button);
                click.SetEventObject(b);
                b->GetEventHandler()->ProcessEvent(click);
            }
        });
    const int result = run();
    // The flag also stays false when the modal loop ended before the queued lambda got its turn.
    EXPECT_TRUE(shown) << "the dialog was on the screen";
    return result;
}

class SettingsDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The frame is parent to the dialogs. wxWidgets top-level windows live on the heap and go
        // through Destroy(), not delete.
        m_frame = new wxFrame(nullptr, wxID_ANY, "settings dialogs");
        m_frame->Show();
        // Messages are answered with OK at once, so no message box can block a test that has
        // nobody to press its button.
        set_dialog_message_hook_for_testing([](int, const std::string&) { return wxID_OK; });
    }
    void TearDown() override
    {
        // The hook is process-wide, so it is taken out again before the next test.
        set_dialog_message_hook_for_testing(nullptr);
        m_frame->Destroy();
    }
    wxFrame* m_frame = nullptr;
};

TEST_F(SettingsDialogs, CancelClosesEachDialogWithNothingStored)
{
    app_profile().write_string("Settings", "LastBaseline", "kept");
    app_profile().write_int("Settings", "ShowWelcome", 1);
    // Each list starts with a single entry, so one press_remove that got through to the caller's
    // list would show as a size of 0.
    std::vector<CAlias> aliases = {{"/a", "/b"}};
    std::vector<std::string> paths = {"/x"};
    std::vector<std::string> mappings = {"/cgi-bin/db2www/"};
    std::vector<std::string> macros;
    std::vector<CSiteEntry> sites = {{"one", 1}};
    bool handed = false;
    CElement page;
    page.set_path("/index.html");

    // Each dialog is built by its own function only when its turn comes. The cast in edit relies
    // on make in the same row returning that very class.
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<wxDialog>()> make;
        std::function<void(wxDialog&)> edit; // a change the user makes before Cancel
    } dialogs[] = {
        {"Compare Sites", [&] { return std::make_unique<CDlgCompareSites>(m_frame, ""); },
         [](wxDialog& d)
         { static_cast<CDlgCompareSites&>(d).baseline_box()->SetValue("changed"); }},
        {"Tessals",
         [&]
         {
             auto d = std::make_unique<CDlgAssertions>(m_frame, page, TessalList{}, "index.html",
                                                       TessalValueChoices{});
             // The handler runs only if the dialog hands its list back, so a true flag after
             // Cancel is the failure looked for.
             d->hand_back = [&](const std::string&, const TessalList&) { handed = true; };
             return d;
         },
         {}},
        {"Add Aliases", [&] { return std::make_unique<CDlgAliases>(m_frame, aliases, true); },
         [](wxDialog& d) { static_cast<CDlgAliases&>(d).press_remove(); }},
        {"Exclude", [&] { return std::make_unique<CDlgExclude>(m_frame, paths); },
         [](wxDialog& d) { static_cast<CDlgExclude&>(d).editor().press_remove(); }},
        {"Net.Data", [&] { return std::make_unique<CDlgNetData>(m_frame, mappings, macros, true); },
         [](wxDialog& d) { static_cast<CDlgNetData&>(d).mappings().press_remove(); }},
        {"Select Sites", [&] { return std::make_unique<CDlgSelectSites>(m_frame, sites); }, {}},
        {"Welcome", [&] { return std::make_unique<CDlgWelcome>(m_frame); }, {}},
    };
    for (const auto& entry : dialogs)
    {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<wxDialog> dialog = entry.make();
        const int result = click_when_shown(
            *dialog, wxID_CANCEL,
            [&]
            {
                // Rows without an edit hold an empty std::function, and calling one throws
                // std::bad_function_call.
                if (entry.edit)
                    entry.edit(*dialog);
            },
            [&] { return dialog->ShowModal(); });
        EXPECT_EQ(result, wxID_CANCEL);
    }
    // Only here is it seen that "changed", typed into the baseline box before Cancel, never
    // replaced the stored "kept".
    EXPECT_EQ(app_profile().get_string("Settings", "LastBaseline"), "kept");
    EXPECT_EQ(aliases.size(), 1u);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_EQ(mappings.size(), 1u);
    EXPECT_EQ(sites[0].not_listed, 1);
    EXPECT_FALSE(handed);
}

TEST_F(SettingsDialogs, OkThroughTheButtonStoresAndCloses)
{
    // The Password Information dialog, as the Realms dialog runs it.
    CDlgPasswordInfo password(m_frame);
    password.realm = "area";
    password.user_name = "ann";
    password.password = "old";
    // The edited text reaches the public password field only through OK: the box gets "new" while
    // the field still says "old", and the check afterwards reads the field.
    const int result = click_when_shown(
        password, wxID_OK, [&] { password.password_box()->SetValue("new"); },
        [&] { return password.DoModal(); });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(password.password, "new");
    // The welcome screen's OK writes the flag it read.
    app_profile().write_int("Settings", "ShowWelcome", 0);
    CDlgWelcome welcome(m_frame);
    EXPECT_EQ(click_when_shown(welcome, wxID_OK, {}, [&] { return welcome.DoModal(); }), wxID_OK);
    // The fallback of -1 differs from the 0 written above, so a value lost on OK would not pass
    // for the stored flag.
    EXPECT_EQ(app_profile().get_int("Settings", "ShowWelcome", -1), 0);
}
} // namespace
