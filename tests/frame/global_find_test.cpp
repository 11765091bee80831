// Global find and replace and the virus scanner from the main window, on a site read from a
// local folder: the commands through their dialogs to the "Files With" window and the changed
// files, and a scan whose findings reach the list of files with viruses.
#include "core/url.h"
#include "dialogs/dlg_file_op_progress.h"
#include "dialogs/dlg_files_with.h"
#include "dialogs/dlg_find_replace.h"
#include "dialogs/dlg_virus_scan_active.h"
#include "document/command_ids.h"
#include "document/list_kinds.h"
#include "document/plexarium_doc.h"
#include "engine/storage/site_folders.h"
#include "engine/util/virus_scanner.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "views/list/site_list_ctrl.h"
#include "views/main/plexarium_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

void press(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

class GlobalFindTest : public CFolderSiteWindowTest
{
protected:
    GlobalFindTest() : CFolderSiteWindowTest("global_find") {}

    void SetUp() override
    {
        CFolderSiteWindowTest::SetUp();
        for (const char* value : {"MatchCase", "WholeWord", "SearchDisplayTextOnly",
                                  "SearchTagTextOnly", "SearchWhichFiles", "SearchUnknown"})
            app_profile().write_int("FindReplace", value, 0);
    }

    void TearDown() override
    {
        CMainFrame::set_answer_for_testing(0);
        destroy_frame();
        settings_store().key(kVirusScannerKey).delete_value(kVirusScannerFolderValue);
        settings_store().key(kVirusScannerKey).delete_value(kVirusScannerOptionsValue);
        CFolderSiteWindowTest::TearDown();
    }

    /// Opens the folder's site in a new main window and waits until its read has ended.
    void open_site()
    {
        ASSERT_TRUE(read_folder_site());
        // Timer 1 watches a scanner that outlasts the read; its ticks come from a running loop.
        ASSERT_TRUE(run_loop_until([this] { return !m_frame->is_watching_scanner(); }, 60s));
    }
    /// Runs an event loop until done answers true, at most limit.
    static bool run_loop_until(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        if (done())
            return true;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        wxEventLoop loop;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (done() || std::chrono::steady_clock::now() > deadline)
                           loop.Exit();
                   });
        timer.Start(50);
        loop.Run();
        return done();
    }
    CPlexariumView& view() { return *m_frame->get_main_view(); }
    void write_site()
    {
        write("index.html", "<a href=\"docs/a.html\">Widget</a> <a href=\"docs/b.html\">b</a>");
        write("docs/a.html", "<p>widget <b class=\"widget\">x</b></p>");
        write("docs/b.html", "<p>none</p>");
    }
};

TEST_F(GlobalFindTest, GlobalReplaceFromTheMenuListsTheFilesAndReplacesThemWithBackups)
{
    write_site();
    open_site();
    ASSERT_TRUE(m_frame->query_command(kCmdGlobalReplace).enabled);
    CModalDriver<CDlgFindReplace> driver(
        [](CDlgFindReplace& dialog)
        {
            EXPECT_EQ(dialog.GetTitle(), "Replace");
            EXPECT_TRUE(dialog.replace_box()->IsShown());
            EXPECT_TRUE(dialog.all_files_button()->GetValue());
            dialog.find_box()->SetValue("widget");
            dialog.replace_box()->SetValue("gadget");
            press(dialog.find_button());
        });
    ASSERT_TRUE(m_frame->run_command(kCmdGlobalReplace));
    ASSERT_TRUE(driver.done());
    CDlgFilesWith* window = m_frame->find_results_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetTitle(), "Files Containing \"widget\"");
    EXPECT_EQ(window->total_files_text(), "2");
    EXPECT_EQ(window->total_hits_text(), "3");
    ASSERT_TRUE(window->replace_all_button()->IsShown());

    CMainFrame::set_answer_for_testing(wxYES); // back the files up
    press(window->replace_all_button());
    EXPECT_EQ(m_frame->last_message(), load_string(163));
    EXPECT_EQ(read(m_root / "index.html"),
              "<a href=\"docs/a.html\">gadget</a> <a href=\"docs/b.html\">b</a>");
    EXPECT_EQ(read(m_root / "docs/a.html"), "<p>gadget <b class=\"gadget\">x</b></p>");
    EXPECT_EQ(read(fs::path(to_native_path(site_folder())) / "Backup/docs/a.html"),
              "<p>widget <b class=\"widget\">x</b></p>")
        << "the backup tree mirrors the site's folders";
    EXPECT_EQ(read(fs::path(to_native_path(site_folder())) / "Backup/index.html"),
              "<a href=\"docs/a.html\">Widget</a> <a href=\"docs/b.html\">b</a>");
}

TEST_F(GlobalFindTest, GlobalFindFromTheMenuOpensTheFoundFileInTheSourceView)
{
    write_site();
    open_site();
    CModalDriver<CDlgFindReplace> driver(
        [](CDlgFindReplace& dialog)
        {
            EXPECT_EQ(dialog.find_button()->GetLabel(), "&Find");
            EXPECT_FALSE(dialog.replace_box()->IsShown());
            dialog.find_box()->SetValue("widget");
            dialog.tag_only_box()->SetValue(true);
            press(dialog.find_button());
        });
    ASSERT_TRUE(m_frame->run_command(kCmdGlobalFind));
    CDlgFilesWith* window = m_frame->find_results_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->edit_button()->GetLabel(), "&View File");
    EXPECT_FALSE(window->replace_all_button()->IsShown());
    ASSERT_EQ(window->rows().size(), 1u);
    EXPECT_EQ(window->rows()[0].path, "/docs/a.html");
    EXPECT_EQ(window->rows()[0].hits, "1") << "only the class value is tag text";
    press(window->edit_button());
    EXPECT_TRUE(window->rows()[0].ticked);
    EXPECT_EQ(view().get_view_mode(), kModeSource);
    EXPECT_NE(view().source_text().find("class=\"widget\""), std::string::npos);
    EXPECT_EQ(read(m_root / "docs/a.html"), "<p>widget <b class=\"widget\">x</b></p>");

    // The next global find replaces the window.
    CModalDriver<CDlgFindReplace> cancel([](CDlgFindReplace& dialog)
                                         { press(dialog.FindWindow(wxID_CANCEL)); });
    ASSERT_TRUE(m_frame->run_command(kCmdGlobalFind));
    wxTheApp->ProcessIdle();
    EXPECT_EQ(m_frame->find_results_window(), nullptr);
}

TEST_F(GlobalFindTest, AFileOperationShowsItsProgressWindow)
{
    write_site();
    open_site();
    m_frame->begin_file_operation("Moving...");
    CDlgFileOpProgress* window = m_frame->file_operation_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetTitle(), "Moving...");
    m_frame->file_operation_item("/docs/a.html");
    EXPECT_EQ(window->file_text(), "/docs/a.html");
    EXPECT_EQ(window->line_text(), "From '/docs/a.html'");
    m_frame->end_file_operation();
    EXPECT_EQ(m_frame->file_operation_window(), nullptr);
    m_frame->begin_file_operation(load_string(321));
    EXPECT_FALSE(m_frame->file_operation_window()->is_line_shown());
    m_frame->end_file_operation();
}

// A scanner that outlasts the read: the question shows, Wait lets timer 1 watch it, and its
// findings reach the list of files with viruses. The stand-in scanner answers as clamscan does.
TEST_F(GlobalFindTest, AScannerThatOutlastsTheReadIsWatchedAndItsFindingsListed)
{
    write("index.html", "<a href=\"-bad.html\">b</a> <a href=\"ok.html\">o</a>");
    write("-bad.html", "bad");
    write("ok.html", "ok");
    const fs::path bin = m_root.parent_path() / ("global_find_bin." + std::to_string(::getpid()));
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "clamscan");
        script
            << "#!/bin/sh\n"
               "case \"$1\" in --version) echo 'ClamAV 1.0.0'; exit 0;; esac\n"
               "for a; do case \"$a\" in --log=*) log=\"${a#--log=}\";;"
               " --file-list=*) list=\"${a#--file-list=}\";; esac; done\n"
               "sleep 2\n"
               "while read -r f; do case \"$f\" in *bad*) echo \"$f: Fake.Sig FOUND\" >>\"$log\";;"
               " esac; done <\"$list\"\n"
               "exit 1\n";
    }
    fs::permissions(bin / "clamscan", fs::perms::owner_all);
    settings_store().key(kVirusScannerKey).set_string(kVirusScannerFolderValue, bin.string());
    bool asked = false;
    CModalDriver<CDlgVirusScanActive> driver(
        [&asked](CDlgVirusScanActive& dialog)
        {
            asked = true;
            EXPECT_EQ(dialog.GetTitle(), "Virus Scanner Active");
            press(dialog.FindWindow(wxID_OK)); // Wait
        });
    open_site();
    fs::remove_all(bin);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(m_document->is_virus_scanner_running());
    view().show_list_view(kKindViruses);
    CSiteListCtrl* list = view().list_control();
    ASSERT_TRUE(wait_while_pumping(
        [list]
        {
            wxTheApp->ProcessPendingEvents();
            return !list->is_filling() && list->row_count() > 0;
        },
        20s));
    ASSERT_EQ(list->row_count(), 1u);
    EXPECT_NE(list->row(0).text.find("-bad.html"), std::string::npos)
        << "a name that begins with \"-\" reached the scanner as a file";
}

// clamscan itself, with a signature made here, finds the planted file and the list shows it.
TEST_F(GlobalFindTest, ClamscanFindsThePlantedFileAndTheListShowsIt)
{
    if (find_program_on_path("clamscan").empty())
        GTEST_SKIP() << "clamav is not installed";
    write("index.html", "<a href=\"docs/a.html\">a</a> <a href=\"docs/b.html\">b</a>");
    write("docs/a.html", "<html>planted-test-malware-body</html>");
    write("docs/b.html", "<p>clean</p>");
    std::string hex;
    for (const unsigned char c : std::string("planted-test-malware"))
    {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    const fs::path sigs =
        m_root.parent_path() / ("global_find." + std::to_string(::getpid()) + ".ndb");
    std::ofstream(sigs) << "Test.Planted.Sig:0:*:" << hex << "\n";
    settings_store()
        .key(kVirusScannerKey)
        .set_string(kVirusScannerOptionsValue, "--no-summary -d \"" + sigs.string() + "\"");
    // A fast scanner may still run when the read ends: the question then closes by itself.
    CModalDriver<CDlgVirusScanActive> driver([](CDlgVirusScanActive& dialog)
                                             { press(dialog.FindWindow(wxID_OK)); });
    open_site();
    fs::remove(sigs);
    view().show_list_view(kKindViruses);
    CSiteListCtrl* list = view().list_control();
    ASSERT_TRUE(wait_while_pumping(
        [list]
        {
            wxTheApp->ProcessPendingEvents();
            return !list->is_filling() && list->row_count() > 0;
        },
        20s));
    ASSERT_EQ(list->row_count(), 1u);
    EXPECT_NE(list->row(0).text.find("a.html"), std::string::npos);
}
} // namespace
