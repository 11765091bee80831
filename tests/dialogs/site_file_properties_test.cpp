// site_file_properties_test.cpp: the file properties pages over a site manager that read the
// basic fixture site.
#include "dialogs/dlg_file_properties.h"
#include "dialogs/site_file_properties_source.h"
#include "tests/dialogs/read_fixture_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>

#include <chrono>
#include <thread>

namespace
{
// Reads the basic fixture site into a CSiteManager and opens two property sheets over one
// CSiteFilePropertiesSource: one for a page the read found, one for a folder element built by
// hand. The page's texts are checked as soon as its sheet exists, while the folder's count comes
// from a background task that has to finish first.
TEST(SiteFileProperties, APageAndAFolderOfAReadSite)
{
    site_read::CTempSite site;
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    ASSERT_TRUE(read_fixture_site("basic", site, manager, window));
    CError status;
    CSiteFilePropertiesSource source(manager, true, site_read::folder_address(site.root()),
                                     "index.html", {});
    CElement page;
    ASSERT_TRUE(manager.element_of("/about.html", page, status));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "site");
    auto* sheet = new CDlgFileProperties(frame, page, source);
    // The expected size is taken from the file on disk, so the page can change its length without
    // breaking this check.
    const std::uintmax_t size = std::filesystem::file_size(site.native("about.html"));
    EXPECT_NE(sheet->general()->text_of(1020).find(std::to_string(size) + " bytes"),
              std::string::npos)
        << sheet->general()->text_of(1020);
    EXPECT_TRUE(sheet->general()->read_only_box()->IsEnabled());
    ASSERT_NE(sheet->html(), nullptr);
    EXPECT_EQ(sheet->html()->text_of(1156), "3")
        << "the start page, the map and a product link to it";
    sheet->Destroy();

    CElement folder;
    folder.set_path("/images/");
    folder.set_type(element_type::kFolder);
    auto* folder_sheet = new CDlgFileProperties(frame, folder, source);
    CDlgPropGeneral& general = *folder_sheet->general();
    // Looks at the task at most 500 times, 10 ms apart, so this loop gives up after about five
    // seconds.
    for (int i = 0; i < 500 && general.task().state() != CBackgroundTask::kFinished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above only sleeps and handles no events, so anything queued for this thread is
    // delivered here, before the text is read.
    pump_messages();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(general.text_of(1024), "4 Files, 0 Folders");
    folder_sheet->Destroy();
    frame->Destroy();
}
} // namespace
