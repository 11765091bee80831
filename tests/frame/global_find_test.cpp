// Global find and replace and the virus scanner from the main window, on a site read from a
// local folder: the commands through their dialogs to the "Files With" window and the changed
// files, and a scan whose findings reach the list of files with viruses.
#include "core/link_values.h"
#include "core/url.h"
#include "dialogs/dlg_file_op_progress.h"
#include "dialogs/dlg_files_with.h"
#include "dialogs/dlg_find_replace.h"
#include "dialogs/dlg_message.h"
#include "dialogs/dlg_virus_scan_active.h"
#include "document/command_ids.h"
#include "document/list_kinds.h"
#include "document/plexarium_doc.h"
#include "engine/storage/site_folders.h"
#include "engine/util/virus_scanner.h"
#include "frame/main_frame.h"
#include "maintenance/virus_scan.h"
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
#include "views/source/source_edit_ctrl.h"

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

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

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
        CSiteVirusScan::set_listing_observer_for_testing({});
        fs::remove_all(m_bin);
        CFolderSiteWindowTest::TearDown();
    }

    /// Opens the folder's site in a new main window and waits until its read has ended.
    void open_site()
    {
        start_site();
        wait_for_site();
    }
    /// Opens the folder's site in a new main window; the read goes on.
    void start_site()
    {
        make_frame({40, 40, 1100, 720});
        ASSERT_EQ(m_frame->open_site(local_address((m_root / "index.html").string()), 1), 1);
    }
    /// Waits until the read and what follows it have ended.
    void wait_for_site()
    {
        ASSERT_TRUE(wait_for_completion());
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
    /// A stand-in for clamscan, set as the scanner: it answers --version as clamscan does and
    /// runs scan, a shell text that finds the file list in $list and the log in $log.
    void use_stand_in_scanner(const std::string& scan)
    {
        fs::create_directories(m_bin);
        std::ofstream(m_bin / "clamscan")
            << "#!/bin/sh\n"
               "case \"$1\" in --version) echo 'ClamAV 1.0.0'; exit 0;; esac\n"
               "for a; do case \"$a\" in --log=*) log=\"${a#--log=}\";;"
               " --file-list=*) list=\"${a#--file-list=}\";; esac; done\n"
            << scan;
        fs::permissions(m_bin / "clamscan", fs::perms::owner_all);
        settings_store().key(kVirusScannerKey).set_string(kVirusScannerFolderValue, m_bin.string());
    }
    /// The file the stand-in scanner of scan_marking_its_start() creates.
    fs::path scanner_marker() const { return m_bin / "started"; }
    std::string scan_marking_its_start() const
    {
        return ": >'" + scanner_marker().string() + "'\nexit 0\n";
    }
    void write_site()
    {
        write("index.html", "<a href=\"docs/a.html\">Widget</a> <a href=\"docs/b.html\">b</a>");
        write("docs/a.html", "<p>widget <b class=\"widget\">x</b></p>");
        write("docs/b.html", "<p>none</p>");
    }

    fs::path m_bin = fs::temp_directory_path() / ("global_find_bin." + std::to_string(::getpid()));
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
    {
        // The file opens in the Source View with the find dialog on its first match of tag
        // text: the class value, not the word before it.
        CModalDriver<CDlgFindReplace> step(
            [this](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.mode(), kFindInFoundFile);
                EXPECT_EQ(view().source_editor().GetSelectionStart(),
                          static_cast<int>(view().source_text().find("\"widget\"") + 1));
                press(dialog.FindWindow(wxID_CANCEL));
            });
        press(window->edit_button());
        EXPECT_TRUE(step.done());
    }
    EXPECT_TRUE(window->rows()[0].ticked);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(view().get_view_mode(), kModeSource);
    EXPECT_NE(view().source_text().find("class=\"widget\""), std::string::npos);
    EXPECT_EQ(read(m_root / "docs/a.html"), "<p>widget <b class=\"widget\">x</b></p>");

    // The next global find replaces the window; it offers the text selected in the Source View.
    const int x_at = static_cast<int>(view().source_text().find(">x<") + 1);
    view().source_editor().SetSelection(x_at, x_at + 1);
    CModalDriver<CDlgFindReplace> cancel(
        [](CDlgFindReplace& dialog)
        {
            EXPECT_EQ(dialog.find_box()->GetValue(), "x");
            press(dialog.FindWindow(wxID_CANCEL));
        });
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
    use_stand_in_scanner(
        "sleep 2\n"
        "while read -r f; do case \"$f\" in *bad*) echo \"$f: Fake.Sig FOUND\" >>\"$log\";;"
        " esac; done <\"$list\"\n"
        "exit 1\n");
    bool asked = false;
    CModalDriver<CDlgVirusScanActive> driver(
        [&asked](CDlgVirusScanActive& dialog)
        {
            asked = true;
            EXPECT_EQ(dialog.GetTitle(), "Virus Scanner Active");
            press(dialog.FindWindow(wxID_OK)); // Wait
        });
    open_site();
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
// The scan lists the site's files beside the read: while its listing of a large folder is held
// half-way, the window still handles a timer at once, and the scanner starts once the listing
// has ended.
TEST_F(GlobalFindTest, TheWindowAnswersWhileTheVirusScanListsALargeFolder)
{
    write("index.html", "<a href=\"ok.html\">o</a>");
    write("ok.html", "ok");
    fs::create_directories(m_root / "many");
    for (int i = 0; i < 3000; ++i)
        write("many/f" + std::to_string(i) + ".txt", "x");
    use_stand_in_scanner(scan_marking_its_start());
    std::atomic<bool> timer_fired{false};
    std::atomic<bool> held_until_timer{false};
    CSiteVirusScan::set_listing_observer_for_testing(
        [&](std::size_t listed, const std::stop_token&)
        {
            if (listed != 1500)
                return;
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (!timer_fired && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
            held_until_timer = timer_fired.load();
        });
    // A scanner that is still starting when the read ends: the question closes by itself.
    CModalDriver<CDlgVirusScanActive> driver([](CDlgVirusScanActive& dialog)
                                             { press(dialog.FindWindow(wxID_OK)); });
    start_site();
    wxTimer timer;
    std::chrono::steady_clock::time_point fired_at;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   fired_at = std::chrono::steady_clock::now();
                   timer_fired = true;
               });
    const auto due = std::chrono::steady_clock::now() + 50ms;
    timer.StartOnce(50);
    ASSERT_TRUE(run_loop_until([&] { return timer_fired.load(); }, 15s));
    EXPECT_LT(fired_at - due, 1s);
    wait_for_site();
    EXPECT_TRUE(held_until_timer) << "the timer waited for the listing";
    EXPECT_TRUE(fs::exists(scanner_marker()));
    EXPECT_TRUE(virus_scan_done());
}

// Stop Reading while the scan still lists the site's files ends the listing within a second:
// no scanner starts, the site has no virus information, and no question about a scanner
// follows the read.
TEST_F(GlobalFindTest, StopReadingEndsTheVirusScanListing)
{
    // Enough pages that the read still runs when the listing begins.
    std::string index;
    for (int i = 0; i < 1000; ++i)
    {
        index += "<a href=\"p" + std::to_string(i) + ".html\">p</a>\n";
        write("p" + std::to_string(i) + ".html",
              "<a href=\"p" + std::to_string(i + 1) + ".html\">next</a>");
    }
    write("index.html", index);
    use_stand_in_scanner(scan_marking_its_start());
    std::atomic<bool> listing{false};
    std::atomic<bool> stop_pressed{false};
    std::atomic<int> listed_after_stop{0};
    CSiteVirusScan::set_listing_observer_for_testing(
        [&](std::size_t, const std::stop_token&)
        {
            if (stop_pressed)
            {
                ++listed_after_stop;
                return;
            }
            listing = true;
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (!stop_pressed && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
        });
    bool asked = false;
    CModalDriver<CDlgVirusScanActive> driver(
        [&asked](CDlgVirusScanActive& dialog)
        {
            asked = true;
            press(dialog.FindWindow(wxID_CANCEL));
        });
    start_site();
    ASSERT_TRUE(wait_while_pumping([&] { return listing.load(); }, 30s));
    ASSERT_TRUE(m_document->is_reading()) << "the read ended before the stop";
    CDlgMessage::set_answer_for_testing(kDlgYes, false);
    EXPECT_TRUE(m_frame->run_command(kCmdStopReading));
    CDlgMessage::set_answer_for_testing(0, false);
    stop_pressed = true;
    // The listing ends on its own thread, whatever the window still has to do for the stop.
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (m_document->is_virus_scanner_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(m_document->is_virus_scanner_running());
    wait_for_site();
    EXPECT_EQ(m_document->site().ReadStopped, 1);
    EXPECT_EQ(listed_after_stop.load(), 0);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(fs::exists(scanner_marker()));
    EXPECT_FALSE(virus_scan_done());
}
// A listing that outlasts the read counts as a scanner that still runs: the question shows,
// and Terminate ends the listing before any scanner starts.
TEST_F(GlobalFindTest, TerminateEndsAVirusScanStillListingWhenTheReadEnds)
{
    write_site();
    use_stand_in_scanner(scan_marking_its_start());
    // The listing waits at its first file until it is told to stop.
    CSiteVirusScan::set_listing_observer_for_testing(
        [](std::size_t, const std::stop_token& stop)
        {
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
        });
    bool asked = false;
    std::chrono::steady_clock::time_point pressed;
    CModalDriver<CDlgVirusScanActive> driver(
        [&](CDlgVirusScanActive& dialog)
        {
            asked = true;
            pressed = std::chrono::steady_clock::now();
            press(dialog.FindWindow(wxID_CANCEL)); // Terminate
        });
    open_site();
    EXPECT_TRUE(asked);
    // The listing ended at once, not when the hold above gave up.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 3s);
    EXPECT_FALSE(m_document->is_virus_scanner_running());
    EXPECT_FALSE(fs::exists(scanner_marker()));
    EXPECT_FALSE(virus_scan_done());
}
} // namespace
