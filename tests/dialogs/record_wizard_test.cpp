// record_wizard_test.cpp: the Record Test Case wizard driven through its buttons: the recent
// sites it offers, the edits that Back and Next keep, and the stored settings another site
// brings.
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_record_wizard.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "tests/dialogs/record_wizard_driving.h"
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

TEST(RecordWizard, BackAndNextKeepTheEditsAndAnotherSiteBringsItsStoredSettings)
{
    const fs::path root =
        fs::temp_directory_path() / ("record-wizard-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* site : {"a", "b"})
    {
        fs::create_directories(root / site);
        std::ofstream(root / site / "index.html") << "<html></html>";
    }
    const std::string a = (root / "a" / "index.html").string();
    const std::string b = (root / "b" / "index.html").string();
    // Site b was set up before: its stored default page comes back when it is chosen.
    std::string b_address = to_model_path(b);
    to_forward_slashes(b_address);
    CSiteInfo stored;
    stored.load_from_profile(b_address, 0, 1);
    stored.DefaultPageFileName = "start.html";
    CError err;
    ASSERT_TRUE(stored.save_to_profile(0, err)) << err.get_message();
    // Fifteen recent sites: the wizard offers the newest ten.
    for (int i = 0; i < 15; ++i)
        app_profile().write_string("Settings", "History-" + std::to_string(i),
                                   "http://h" + std::to_string(i) + ".example.com/");
    set_prompt_hook_for_testing([](const CPromptRecord&) { return false; });

    auto* parent = new wxFrame(nullptr, wxID_ANY, "record wizard");
    parent->Show();
    {
        CSiteInfo baseline;
        CDlgRecordWizard wizard(parent, &baseline, nullptr);
        CModalDriver<CDlgRecordWizard> driver(
            [&](CDlgRecordWizard& shown)
            {
                CDlgSiteType& site_type = *shown.site_page()->hosted(0);
                EXPECT_EQ(site_type.combo(0)->GetCount(), 10u);
                choose_local_site(site_type, a);
                click_button(shown, wxID_FORWARD);
                ASSERT_EQ(shown.GetCurrentPage(), shown.advanced_page());
                auto* page_name =
                    dynamic_cast<wxTextCtrl*>(shown.advanced_page()->hosted(0)->FindWindow(1013));
                ASSERT_NE(page_name, nullptr);
                page_name->SetValue("edited.html");

                // Back and Next with the same site: the edit stays.
                click_button(shown, wxID_BACKWARD);
                EXPECT_EQ(shown.GetCurrentPage(), shown.site_page());
                EXPECT_EQ(baseline.DefaultPageFileName, "edited.html");
                click_button(shown, wxID_FORWARD);
                EXPECT_EQ(page_name->GetValue().utf8_string(), "edited.html");

                // Another site: its stored settings replace the edits.
                click_button(shown, wxID_BACKWARD);
                choose_local_site(site_type, b);
                click_button(shown, wxID_FORWARD);
                EXPECT_EQ(baseline.SiteAddress, b_address);
                EXPECT_EQ(page_name->GetValue().utf8_string(), "start.html");
                click_button(shown, wxID_CANCEL);
            });
        EXPECT_EQ(wizard.DoModal(), wxID_CANCEL);
        EXPECT_TRUE(driver.done());
    }
    set_prompt_hook_for_testing(nullptr);
    parent->Destroy();
    wxTheApp->ProcessIdle();
    fs::remove_all(root);
}

} // namespace
