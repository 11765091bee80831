// The scheduler's main window driven as a user and the clock drive it: events set up by
// tools/event_list fall due, the window's own timer starts the real agent against an nginx
// fixture site and a server check against a port that refuses, the rows show their states, the
// results, the event log and the mails are there; the menus, the exit question and Open Site
// Map; and the program itself started as a user starts it, with and without a notification area.
#include "monitor/event_files.h"
#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/job_queue.h"
#include "monitor/monitor_values.h"
#include "monitor/ui/sentix_main_dlg.h"

#include "platform/process.h"
#include "platform/process_messages.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"
#include "tests/monitor/smtp_sink.h"
#include "tests/monitor/ui/sentix_processes.h"
#include "tests/monitor/ui/sentix_window_support.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using namespace sentix_test;

TEST_F(SentixWindow, ScheduledEventsRunOnTimeShowTheirStatesAndMailTheirResults)
{
    CSmtpSink sink;
    ASSERT_TRUE(sink.running());
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    CNginxServer nginx(SITE_SOURCE_DIR "/tests/fixtures/sites/basic/site", certificates,
                       free_port(), free_port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();
    const int site_id =
        add_event({"--kind", "analyze", "--site", nginx.http_url("/"), "--every-minutes", "1",
                   "--mail-rule", "always", "--mail-to", "ann@example.org", "--smtp", sink.server(),
                   "--name", "Fixture site"});
    const int refused_port = free_port(); // nothing listens there
    const int server_id = add_event(
        {"--kind", "server", "--site", "http://127.0.0.1:" + std::to_string(refused_port) + "/",
         "--every-minutes", "1", "--mail-rule", "failure", "--mail-to", "ann@example.org", "--smtp",
         sink.server(), "--name", "Refused server"});
    ASSERT_GE(site_id, 0);
    ASSERT_GE(server_id, 0);

    // The clock stands half a minute after the first event's start (the tool may have added it
    // late in a minute, so the real clock could pass its first run while the window opens).
    ASSERT_EQ(load_events().loaded, 2);
    set_now(event_list().find(site_id)->start + 30);
    CSentixMainDlg* window = open_window();
    ASSERT_EQ(event_list().size(), 2u);
    CMonitorEvent* site = event_list().find(site_id);
    CMonitorEvent* server = event_list().find(server_id);
    wxListCtrl* list = window->event_list_ctrl();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(cell(list, 0, 0), "Fixture site");
    EXPECT_EQ(cell(list, 0, 1), nginx.http_url("/"));
    EXPECT_EQ(cell(list, 0, 2), "Analyze site");
    EXPECT_EQ(cell(list, 1, 2), "Check server response");
    EXPECT_EQ(cell(list, 0, 3), site->schedule_text());
    run_until([] { return false; }, 500ms);
    EXPECT_EQ(cell(list, 0, 4), "Never");

    // A second before the first event's minute is up nothing starts; at the minute it does.
    set_now(site->start + 59);
    run_until([] { return false; }, 600ms);
    EXPECT_FALSE(job_queue().has_job(site_id));
    set_now(site->start + 60);
    ASSERT_TRUE(run_until([&] { return job_queue().has_job(site_id); }, 5s)) << "on time";
    EXPECT_GE(site->last_started, site->start + 60);
    EXPECT_LE(site->last_started, site->start + 62);
    // The running row shows the beacon while the agent works.
    ASSERT_TRUE(
        run_until([&] { return image_of(list, 0) >= 3 || !job_queue().has_job(site_id); }, 10s));
    ASSERT_TRUE(run_until(
        [&] {
            return site->last_finished != 0 && server->last_finished != 0 &&
                   job_queue().jobs().empty();
        },
        180s))
        << "both events ended";
    run_until([] { return false; }, 600ms);

    // The analysis: its result recorded, the files kept, the temporary list gone.
    EXPECT_TRUE(site->result == event_result::kSuccess || site->result == event_result::kFailure)
        << site->result;
    EXPECT_TRUE(fs::exists(results_text_path(*site)));
    EXPECT_TRUE(fs::exists(site_map_path(*site)));
    EXPECT_FALSE(fs::exists(temp_list_path(*site)));
    // The server check that found nobody listening failed.
    EXPECT_NE(server->result, event_result::kSuccess);
    EXPECT_EQ(server->failures, 1);
    // The rows: times and the result images (green or red dot for the analysis, red for the
    // refused server).
    EXPECT_NE(cell(list, 0, 4), "Never");
    EXPECT_EQ(cell(list, 0, 4), date_time_text(site->last_started));
    EXPECT_EQ(cell(list, 1, 5), date_time_text(server->last_finished));
    EXPECT_EQ(image_of(list, 1), 1);
    EXPECT_EQ(image_of(list, 0), site->result == event_result::kSuccess ? 2 : 1);

    const std::string log = read_text_file(root() + "/qxlog.txt");
    EXPECT_NE(log.find(",Starting,Analyze site,Fixture site"), std::string::npos) << log;
    EXPECT_NE(log.find("," + site->status_text() + ",Analyze site,Fixture site"), std::string::npos)
        << log;
    EXPECT_NE(log.find(",Check server response,Refused server"), std::string::npos) << log;

    // One mail for each: the analysis mails always, the refused server on its failure.
    const std::vector<std::string> mails = sink.messages(2);
    ASSERT_EQ(mails.size(), 2u);
    int site_mails = 0;
    int server_mails = 0;
    for (const std::string& mail : mails)
    {
        EXPECT_NE(mail.find("\r\nSubject: Vorda Sentinex notice\r\n"), std::string::npos);
        site_mails += mail.find("The event \"Fixture site\"") != std::string::npos;
        server_mails += mail.find("Server response check at site \"http://127.0.0.1:" +
                                  std::to_string(refused_port) + "/\"") != std::string::npos;
    }
    EXPECT_EQ(site_mails, 1);
    EXPECT_EQ(server_mails, 1);

    // The picture of the window with its two events.
    list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    window->SetSize(1000, 300);
    const std::string path = SITE_TEST_BINARY_DIR "/sentix_main_window.png";
    ASSERT_TRUE(save_window_screenshot(*window, path, 1500));
    EXPECT_GT(fs::file_size(path), 0u);
    // SITE_UPDATE_SCREENSHOTS=1 refreshes the picture kept with the documentation.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/sentix_main_window.png",
                      fs::copy_options::overwrite_existing);

    // Open Site Map starts the main program on the event's site map, by argument vector.
    list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ASSERT_EQ(window->selected_row(), 0);
    ASSERT_TRUE(command_enabled(sentix_command::kOpenSiteMap));
    wxCommandEvent open(wxEVT_MENU, sentix_command::kOpenSiteMap);
    window->GetEventHandler()->ProcessEvent(open);
    ASSERT_TRUE(run_until([&] { return fs::exists(m_programs + "/plexarium.args"); }, 10s));
    run_until([] { return false; }, 200ms);
    EXPECT_EQ(read_text_file(m_programs + "/plexarium.args"),
              "/open\n" + site_map_path(*site) + "\n");
}

TEST_F(SentixWindow, TheMenusOfferOnlyWhatIsBuiltAndExitAsksAboutScheduledEvents)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(add_event({"--kind", "server", "--site", "http://127.0.0.1:9/", "--every-minutes",
                             "5", "--name", "Check " + std::to_string(i)}),
                  -1);
    // A stored Name width of 0 becomes 150; the others are taken as stored.
    app_profile().write_string("MonitorSettings", "MonitorColumnWidth", "110,120,130,140,160,0");
    CSentixMainDlg* window = open_window();
    EXPECT_EQ(window->event_list_ctrl()->GetColumnWidth(0), 150);
    EXPECT_EQ(window->event_list_ctrl()->GetColumnWidth(1), 110);
    EXPECT_EQ(window->event_list_ctrl()->GetColumnWidth(5), 160);
    using namespace sentix_command;
    // Without a selected row only the commands that need none are offered; a row brings the
    // event's commands (Report only once it has results).
    for (const int id : {kEdit, kDelete, kReport, kEnable})
        EXPECT_FALSE(command_enabled(id)) << id;
    for (const int id : {kExitQuestion, kShowHide, kAbout, kLaunchMain, kAdd, kEventHistory,
                         kPreferences, kHelpTopics})
        EXPECT_TRUE(command_enabled(id)) << id;
    EXPECT_EQ(window->GetMenuBar()->FindItem(kShowHide)->GetItemLabel().utf8_string(),
              "&Close Window");
    // Without a selected row nothing is started; with one, Start Now is there.
    EXPECT_FALSE(command_enabled(kStartNow));
    EXPECT_FALSE(command_enabled(kOpenSiteMap)) << "a server check has no site map";
    window->event_list_ctrl()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    for (const int id : {kStartNow, kEdit, kDelete, kEnable})
        EXPECT_TRUE(command_enabled(id)) << id;
    EXPECT_FALSE(command_enabled(kReport)) << "no results yet";
    EXPECT_EQ(window->GetMenuBar()->FindItem(kEnable)->GetItemLabel().utf8_string(), "Disa&ble");
    // Launch follows the main program's file.
    fs::remove(m_programs + "/plexarium");
    EXPECT_FALSE(command_enabled(kLaunchMain));

    // The exit command asks with the count of scheduled events; No keeps the program.
    wxCommandEvent exit(wxEVT_MENU, kExitQuestion);
    window->GetEventHandler()->ProcessEvent(exit);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].rfind("You have 3 scheduled event(s)\n", 0), 0u) << m_questions[0];
    run_until([] { return false; }, 300ms);
    EXPECT_TRUE(window->IsShown());
    // Closing the window keeps the program: hidden with a notification area; without one it is
    // minimised and stays reachable.
    window->Close();
    run_until([] { return false; }, 300ms);
    EXPECT_EQ(window->IsShown(), !window->has_tray_icon());
    // A hidden window gets no idle-time menu updates; the menu is updated when it opens.
    window->GetMenuBar()->UpdateMenus();
    EXPECT_EQ(window->GetMenuBar()->FindItem(kShowHide)->GetItemLabel().utf8_string(),
              window->IsShown() ? "&Close Window" : "&Open Window");
    // A failure the user has not seen turns the icon red while the window is hidden; showing
    // the window clears it.
    window->Hide();
    ASSERT_TRUE(run_until([&] { return !window->IsShown(); }, 5s));
    run_until([] { return false; }, 300ms);
    {
        CMonitorEvent& first = *event_list().begin();
        std::lock_guard<std::mutex> hold(first.lock);
        first.unseen_failure = 1;
    }
    ASSERT_TRUE(run_until([&] { return window->tray_picture() == 100; }, 10s))
        << window->tray_picture() << " shown " << window->IsShown() << " unseen "
        << event_list().begin()->unseen_failure << " jobs " << job_queue().jobs().size();
    // A second start's request shows the window again.
    ASSERT_TRUE(post_message(window->instance_window(), kSentixShowWindow, 0, 0));
    EXPECT_TRUE(run_until([&] { return window->IsShown(); }, 5s));
    EXPECT_TRUE(run_until([&] { return window->tray_picture() == 0; }, 5s));
    EXPECT_EQ(event_list().begin()->unseen_failure, 0);
}

TEST(SentixFlags, TheSwitchesAreReadAtTheStartOfTheCommandLineWithoutCase)
{
    struct Case
    {
        const char* line;
        bool hide, setup, run;
    };
    for (const Case& c : {Case{"", false, false, false},
                          {"/hide", true, false, false},
                          {"/HIDE and more words", true, false, false},
                          {"x /hide", false, false, false},
                          {"/setuplogevent", false, true, false},
                          {"/RunLogEvent", false, false, true},
                          {"/hid", false, false, false}})
    {
        const CSentixFlags flags = parse_sentix_flags(c.line);
        EXPECT_EQ(flags.hide, c.hide) << c.line;
        EXPECT_EQ(flags.setup_log_event, c.setup) << c.line;
        EXPECT_EQ(flags.run_log_event, c.run) << c.line;
    }
}

// ---- The program -----------------------------------------------------------------------------

// An X server of the test's own, so whether a notification area exists is the test's choice
// and not that of other tests sharing the display.
class CPrivateDisplay
{
public:
    explicit CPrivateDisplay(bool with_tray)
    {
        CProcessOptions options;
        options.stdout_path = root() + "/display";
        fs::remove(options.stdout_path);
        m_server.start(
            {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            options);
        for (int i = 0; i < 100 && m_display.empty(); ++i)
        {
            std::this_thread::sleep_for(100ms);
            const std::string text = read_text_file(options.stdout_path);
            if (text.find('\n') != std::string::npos)
                m_display = ":" + text.substr(0, text.find('\n'));
        }
        if (with_tray && !m_display.empty())
        {
            CProcessOptions tray;
            tray.extra_environment = {"DISPLAY=" + m_display};
            tray.stderr_path = root() + "/trayer-errors";
            m_tray.start({"trayer", "--edge", "top", "--widthtype", "pixel", "--width", "200"},
                         tray);
            std::this_thread::sleep_for(1s);
        }
    }
    ~CPrivateDisplay()
    {
        m_tray.terminate();
        m_server.terminate();
    }
    const std::string& display() const { return m_display; }

private:
    CProcess m_server;
    CProcess m_tray;
    std::string m_display;
};

// Waits until the file holds the text (a program's standard error); false when it did not in
// time.
bool wait_for_text(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 300; ++i)
    {
        if (read_text_file(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Starts sentix on the display; its standard error goes to the named file.
bool start_sentix(CProcess& process, const std::string& display,
                  const std::vector<std::string>& switches, const std::string& errors)
{
    std::vector<std::string> arguments = {SENTIX_PATH};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    CProcessOptions options;
    options.extra_environment = {"DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"};
    options.stdin_path = "/dev/null";
    options.stderr_path = root() + "/" + errors;
    return process.start(arguments, options);
}

TEST(SentixProgram, StartsWithItsIconAndASecondStartHandsItsRequestToTheFirst)
{
    ASSERT_EQ(::system("command -v trayer > /dev/null"), 0) << "trayer is a tray host for tests";
    const CSentixProcessesGuard guard;
    CPrivateDisplay display(true);
    ASSERT_FALSE(display.display().empty());
    CProcess first;
    ASSERT_TRUE(start_sentix(first, display.display(), {"/hide"}, "first"));
    ASSERT_TRUE(wait_for_sentix_window(60s)) << read_text_file(root() + "/first");
    EXPECT_TRUE(wait_for_text(root() + "/first", "the icon is in the notification area"))
        << read_text_file(root() + "/first");
    // A second start, with each switch, never shows a window of its own: it ends with 0 and
    // the first one goes on.
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{}, {"/HIDE"}, {"/runlogevent"}})
    {
        CProcess second;
        ASSERT_TRUE(start_sentix(second, display.display(), switches, "second"));
        ASSERT_TRUE(second.wait_for(60s));
        EXPECT_EQ(second.exit_code(), 0) << read_text_file(root() + "/second");
        EXPECT_NE(read_text_file(root() + "/second").find("already running"), std::string::npos);
        EXPECT_TRUE(first.is_running());
    }
    EXPECT_EQ(sentix_processes_of_this_run().size(), 1u);
    EXPECT_TRUE(first.terminate());
}

TEST(SentixProgram, WithoutANotificationAreaItRunsAndSaysWhereItsWindowIs)
{
    const CSentixProcessesGuard guard;
    CPrivateDisplay display(false);
    ASSERT_FALSE(display.display().empty());
    CProcess program;
    ASSERT_TRUE(start_sentix(program, display.display(), {"/hide"}, "alone"));
    ASSERT_TRUE(wait_for_sentix_window(60s)) << read_text_file(root() + "/alone");
    EXPECT_TRUE(wait_for_text(root() + "/alone", "no notification area"))
        << read_text_file(root() + "/alone");
    EXPECT_TRUE(program.is_running());
    EXPECT_TRUE(program.terminate());
}

} // namespace
