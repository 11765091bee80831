// sentix's event commands driven as a user drives them, with a tray host on the display: each
// kind of event made in the wizard from Add to Finish and found in the list and the store, the
// refusals of values a job cannot use, Edit (also while the event's job runs), Delete, Enable,
// Disable, Start Now and Stop Now, a site check's Details after its run, the Event History
// dialog, the preferences with the start-with-the-session entry, and the dial-up dialog.
#include "monitor/dialup.h"
#include "monitor/event_files.h"
#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/ftp_access.h"
#include "monitor/job_queue.h"
#include "monitor/monitor_values.h"
#include "monitor/ui/sentix_dialogs.h"
#include "monitor/ui/sentix_main_dlg.h"
#include "monitor/ui/sentix_sheet.h"
#include "monitor/ui/sentix_ui_support.h"

#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_ftp_browse.h"
#include "dialogs/dlg_proxy.h"
#include "dialogs/dlg_realms.h"
#include "dialogs/dlg_site_lists.h"
#include "document/help_pages.h"
#include "engine/io/internet_session.h"
#include "tests/monitor/smtp_sink.h"
#include "tests/monitor/ui/sentix_window_support.h"
#include "tests/support/test_servers.h"
#include "views/browser/web_browser.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace
{
using namespace sentix_test;

// The id is searched among the parent's children at any depth. A missing window is reported by the
// EXPECT, but the function still goes on and gives back null; a window of another class also gives
// null, without a failure of its own. The callers use the result at once, so T must be the
// control's real class.
template <class T> T* find(wxWindow* parent, int id)
{
    wxWindow* window = parent->FindWindow(id);
    EXPECT_NE(window, nullptr) << id;
    return dynamic_cast<T*>(window);
}

// The text is set with SetValue, which sends the text event as typing does, so the page's handlers
// see the change; ChangeValue would leave them out. A failure in here is fatal to this helper and
// not to its caller: the step that called it goes on with the old text in the control.
void type_into(wxWindow* parent, int id, const std::string& text)
{
    wxWindow* window = parent->FindWindow(id);
    ASSERT_NE(window, nullptr) << id;
    if (auto* combo = dynamic_cast<wxComboBox*>(window))
        combo->SetValue(wxString::FromUTF8(text));
    else if (auto* edit = dynamic_cast<wxTextCtrl*>(window))
        edit->SetValue(wxString::FromUTF8(text));
    else
        FAIL() << id << " takes no text";
}

// A picture of a modal dialog kept with the documentation (SITE_UPDATE_SCREENSHOTS=1 refreshes
// it). The dialog's own loop has painted it before the step: an event loop run inside a modal
// loop would stop GTK painting the dialogs for good, so the screen is read at once.
void screenshot(wxWindow& window, const std::string& name)
{
    // The picture is first written beside the test's binaries, so an ordinary run leaves the
    // documentation's copy alone.
    const std::string path = SITE_TEST_BINARY_DIR "/" + name;
    const wxRect rect = window.GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        // The inner block ends the memory DC before the bitmap is converted. While a bitmap is
        // selected into a DC it must not be used elsewhere, so the closing brace is part of the
        // sequence.
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    // The PNG handler is registered once for the process and wxImage takes ownership of it, which
    // is why nothing here deletes it.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    ASSERT_TRUE(bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG));
    // Just the first character of the variable is looked at: "1" and "10" refresh the kept
    // picture, while "0", an empty value or an unset variable leave it.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/" + name,
                      fs::copy_options::overwrite_existing);
}

// The event list tool's line for the event: id, kind, name, address, schedule, next run, state.
std::vector<std::string> tool_line(int id)
{
    // The listing comes from a process of its own, which shares no memory with the test. A value
    // found here has therefore reached the store and is not merely held in this process's event
    // list.
    CProcess tool;
    CProcessOptions options;
    options.stdout_path = root() + "/listed";
    options.stderr_path = root() + "/tool-errors";
    // The three conditions are tried in order: started, ended within 30 seconds, ended with 0. The
    // first that fails reports what the tool wrote to its standard error and gives an empty
    // vector, so callers assert the field count or use at() before they trust an index.
    if (!tool.start({EVENT_LIST_PATH, "list"}, options) || !tool.wait_for(30s) ||
        tool.exit_code() != 0)
    {
        ADD_FAILURE() << read_text_file(root() + "/tool-errors");
        return {};
    }
    std::istringstream lines(read_text_file(root() + "/listed"));
    for (std::string line; std::getline(lines, line);)
    {
        // The line is split at tabs. An empty field between two tabs is kept, but getline yields
        // nothing after a tab that ends the line, so an empty last field would lower the count of
        // 7 that the tests expect.
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        // The id is compared as whole text, so event 1 is not mistaken for event 12.
        if (!fields.empty() && fields[0] == std::to_string(id))
            return fields;
    }
    // An id that is not listed gives an empty vector without a failure; the Delete test relies on
    // this to show that the event has left the store.
    return {};
}

// The stored events as another start of the program reads them.
CEventList stored_events()
{
    // The events are loaded into a list apart from event_list(), so the running window's events
    // stay as they are. The result is a value: a caller must keep it in a variable for as long as
    // it uses what find() or begin() gave it.
    CEventList list;
    load_events(list, settings_store());
    return list;
}

// The window's fixture with a tray host on the tests' display and the message boxes answered
// by the test (OK, and the answers it queues for questions).
class SentixWizard : public SentixWindow
{
protected:
    // The base fixture is set up first, then the tray host, then the hooks, all before a test
    // opens the window. When trayer is not installed the fatal assertion leaves here, the test
    // body is skipped, and TearDown still runs, with m_tray not started.
    void SetUp() override
    {
        SentixWindow::SetUp();
        ASSERT_EQ(::system("command -v trayer > /dev/null"), 0) << "trayer is a tray host";
        CProcessOptions tray;
        tray.stderr_path = root() + "/trayer-errors";
        m_tray.start({"trayer", "--edge", "top", "--widthtype", "pixel", "--width", "200"}, tray);
        // A condition that cannot become true turns run_until into a plain wait during which the
        // event loop keeps working. Here it gives the tray host time to come up before a test's
        // window looks for a notification area.
        run_until([] { return false; }, 800ms);
        // Message boxes are recorded and answered without appearing. A box without Yes and No gets
        // OK and leaves the queue alone; a question takes the front of m_answers, or No when the
        // queue is empty. With m_answers = {wxYES} the first question gets Yes and a second one
        // No.
        set_sentix_message_hook_for_testing(
            [this](const std::string& text, long style)
            {
                m_messages.push_back(text);
                if ((style & wxYES_NO) == 0)
                    return wxOK;
                if (m_answers.empty())
                    return wxNO;
                const int answer = m_answers.front();
                m_answers.pop_front();
                return answer;
            });
        // The main window's own questions, such as the one before Delete, come through a separate
        // hook. They are answered by m_yes and not by the queue, but land in the same m_messages,
        // so last_message() shows whichever came last.
        CSentixMainDlg::set_question_for_testing(
            [this](const std::string& question)
            {
                m_messages.push_back(question);
                return m_yes;
            });
        ::setenv("XDG_CONFIG_HOME", (root() + "/config").c_str(), 1);
    }
    // The base is torn down while the message hook is still set, so a box raised there would not
    // wait for a user. The hook must then go, because it holds a pointer to this fixture, which
    // ends with the test. The tray host is stopped last.
    void TearDown() override
    {
        SentixWindow::TearDown();
        set_sentix_message_hook_for_testing({});
        m_tray.terminate();
    }

    // Gives the newest text, or an empty string when there was none. The messages are not cleared
    // between steps, so a check after a refusal proves something only where the expected text
    // differs from the message before it.
    std::string last_message() const { return m_messages.empty() ? "" : m_messages.back(); }

    /// Runs the command while the driver answers the dialogs it opens.
    void run_command(int id, CModalDriver& driver)
    {
        // The driver's steps must be queued and the window opened before this call, because the
        // command brings up the dialogs the steps answer. Both checks are non-fatal: after a
        // failure or the 60 seconds the test goes on, so tests assert the number of events before
        // they use one.
        command(m_window, id);
        EXPECT_TRUE(run_until([&] { return driver.all_done(); }, 60s));
        EXPECT_EQ(driver.stuck(), 0);
    }

    // The row is marked in the list control and also handed to the window, so a command sent right
    // afterwards acts on it. The mask names the same two states as the value, so other state bits
    // of the row stay as they are.
    void select(int row)
    {
        m_window->event_list_ctrl()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_window->select_row(row);
    }

    CProcess m_tray;
    std::vector<std::string> m_messages;
    // Answers for Yes/No message boxes, used from the front and used up. A test can wait for the
    // queue to become empty to know that the question has been asked.
    std::deque<int> m_answers;
    // The answer to the main window's questions. Unlike the queue it is not used up: it holds
    // until a test changes it.
    bool m_yes = true;
};

// The cast is to a reference, so a dialog of another kind throws std::bad_cast here instead of
// giving a null that fails somewhere later.
CSentixSheet& sheet_of(wxDialog& dialog)
{
    return dynamic_cast<CSentixSheet&>(dialog);
}

// The driver's steps run in the order they were queued, one per dialog that opens, and then_same
// goes on with the dialog of the step before. The third step presses Finish and thereby opens the
// SMTP dialogs, so the two steps queued after it run inside its press_finish() calls.
TEST_F(SentixWizard, AServerCheckIsMadeInTheWizardRefusingWhatItsJobCannotUse)
{
    CSentixMainDlg* window = open_window();
    ASSERT_TRUE(window->has_tray_icon()) << "the tray host shows the icon";
    // A port that was free a moment ago and on which the test starts nothing: a connection to it
    // is refused quickly, which the SMTP check needs later on.
    const int refused_port = free_port();
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            CPageEventType* page = sheet.event_page();
            // A new event: no kind chosen yet, so no Next, no Finish and no name.
            EXPECT_FALSE(sheet.FindWindow(kWizardNext)->IsEnabled());
            EXPECT_FALSE(sheet.FindWindow(kWizardFinishButton)->IsEnabled());
            EXPECT_FALSE(page->FindWindow(1122)->IsEnabled());
            EXPECT_FALSE(page->FindWindow(1150)->IsShown());
            click(page->FindWindow(1088));
            EXPECT_TRUE(page->FindWindow(1122)->IsEnabled());
            EXPECT_FALSE(page->first_site()->FindWindow(1002)->IsEnabled())
                << "a server check has no local site";
            // An address with a line break would reach the agent and the mails.
            type_into(page->first_site(), 1003, "http://127.0.0.1:9/\r\nX-Injected: 1");
            type_into(page, 1122, "Server A");
            // The name is already valid here, so the address alone is what keeps the sheet on page
            // 0. The following attempts correct one value at a time for the same reason: each
            // message can then be put down to a single field.
            sheet.press_next();
            EXPECT_EQ(sheet.active_index(), 0);
            EXPECT_NE(last_message().find("line break"), std::string::npos) << last_message();
            // Without a scheme the address gets "http://"; a name of blanks is refused.
            type_into(page->first_site(), 1003, "127.0.0.1:" + std::to_string(refused_port) + "/");
            type_into(page, 1122, "   ");
            sheet.press_next();
            EXPECT_EQ(last_message(), "Please enter a name for this event");
            type_into(page, 1122, "Server \"A\"");
            sheet.press_next();
            EXPECT_EQ(last_message(),
                      "Event names cannot contain quotes. Please enter another name.");
            type_into(page, 1122, "Server A");
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.schedule_page());
            // The kind of event decides which pages the sheet has: three here, against five for a
            // site analysis, which adds the advanced and the scan page.
            EXPECT_EQ(sheet.shown_pages().size(), 3u) << "type, schedule and mail";

            CPageSchedule* schedule = sheet.schedule_page();
            EXPECT_TRUE(find<wxRadioButton>(schedule, 1021)->GetValue()) << "one time by default";
            click(schedule->FindWindow(1005));
            type_into(schedule, 1006, "0");
            sheet.press_next();
            EXPECT_EQ(sheet.active_page(), schedule);
            EXPECT_EQ(last_message(), "Please enter an integer between 1 and 100.");
            // A count of 5 with the first unit is stored as every_count 5 and every_unit 0, and
            // reads "Every 5 minutes starting ..." in the schedule text checked below.
            type_into(schedule, 1006, "5");
            choose(find<wxChoice>(schedule, 1007), 0);
            // A limit of 0 would stop each run at once.
            click(schedule->FindWindow(1043));
            type_into(schedule, 1045, "0");
            sheet.press_next();
            EXPECT_EQ(sheet.active_page(), schedule);
            EXPECT_EQ(last_message(), "Please enter an integer between 1 and 48.");
            // With the unit the page started with, the limit must lie between 1 and 48. With the
            // second unit, chosen on the next line, 90 is accepted as minutes and stored as 90 *
            // 60 = 5400 seconds. The number may be typed before the unit because the page is
            // checked when it is left.
            type_into(schedule, 1045, "90");
            choose(find<wxChoice>(schedule, 1004), 1);
        });
    // Each test takes one picture: after a read of the screen GTK paints no dialog of the
    // process again (each test runs in a process of its own).
    driver.then_same([&](wxDialog& dialog) { screenshot(dialog, "sentix_wizard_schedule.png"); });
    // The picture had to be taken while the schedule page was still showing, so moving on to the
    // mail page is a step of its own after it.
    driver.then_same(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            CPageMailNotify* mail = sheet.mail_page();
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), mail);
            EXPECT_FALSE(sheet.FindWindow(kWizardNext)->IsEnabled()) << "the last page";
            EXPECT_TRUE(find<wxRadioButton>(mail, 1029)->GetValue()) << "no mail by default";
            EXPECT_EQ(find<wxTextCtrl>(mail, 1065)->GetValue(), "Vorda Sentinex");
            click(mail->FindWindow(1028));
            type_into(mail, 1031, "ann@example.org, someone");
            sheet.press_finish();
            EXPECT_NE(last_message().find("\"someone\" is not an e-mail address"),
                      std::string::npos)
                << last_message();
            type_into(mail, 1031, " ann@example.org ,;bob@example.org ");
            click(mail->FindWindow(1032));
            // A server that does not answer: the "SMTP Server" dialog; OK keeps the page.
            type_into(mail, 1033, "127.0.0.1:" + std::to_string(refused_port));
            // Finish tries the SMTP server and opens a second modal dialog, and the call returns
            // after that one has been answered. The IsModal() check that follows therefore sees
            // the sheet as the answer left it.
            sheet.press_finish();
            EXPECT_TRUE(sheet.IsModal()) << "OK in the SMTP dialog keeps the page";
            // Ignore keeps the name.
            sheet.press_finish();
        });
    // Answers the first press_finish(). OK means that the user wants to correct the server name,
    // so the sheet must stay open.
    driver.then(
        [&](wxDialog& dialog)
        {
            EXPECT_NE(dynamic_cast<CDlgSmtpServer*>(&dialog), nullptr);
            EXPECT_NE(find<wxStaticText>(&dialog, 1094)
                          ->GetLabel()
                          .utf8_string()
                          .find("was unable to connect to the SMTP server \"127.0.0.1:"),
                      std::string::npos);
            dialog.EndModal(wxID_OK);
        });
    // Answers the second press_finish(). Ignore accepts the name although nobody answered there,
    // the sheet closes and the event is added with that server.
    driver.then(
        [](wxDialog& dialog)
        {
            ASSERT_NE(dynamic_cast<CDlgSmtpServer*>(&dialog), nullptr);
            click(dialog.FindWindow(wxID_IGNORE));
        });
    run_command(sentix_command::kAdd, driver);

    ASSERT_EQ(event_list().size(), 1u);
    const CMonitorEvent& e = *event_list().begin();
    wxListCtrl* list = window->event_list_ctrl();
    ASSERT_EQ(list->GetItemCount(), 1);
    const std::string address = "http://127.0.0.1:" + std::to_string(refused_port) + "/";
    EXPECT_EQ(cell(list, 0, 0), "Server A");
    EXPECT_EQ(cell(list, 0, 1), address);
    EXPECT_EQ(cell(list, 0, 2), "Check server response");
    EXPECT_EQ(cell(list, 0, 3), e.schedule_text());
    // A new event's row becomes the selected one, without a call to select() by the test.
    EXPECT_EQ(window->selected_row(), 0);
    // In the store, as the tool and another start read it.
    const std::vector<std::string> line = tool_line(e.id);
    ASSERT_EQ(line.size(), 7u);
    EXPECT_EQ(line[1], "server");
    EXPECT_EQ(line[2], "Server A");
    EXPECT_EQ(line[3], address);
    // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
    // with". The start time after it varies from run to run and is left out of the comparison.
    EXPECT_EQ(line[4].rfind("Every 5 minutes starting ", 0), 0u) << line[4];
    // The checks from here on use the record read back from the store, so a value that the wizard
    // changed in memory but did not save would be noticed.
    CEventList stored = stored_events();
    const CMonitorEvent* s = stored.find(e.id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->schedule_kind, kScheduleEvery);
    EXPECT_EQ(s->every_count, 5);
    EXPECT_EQ(s->every_unit, 0);
    EXPECT_EQ(s->limit_enabled, 1);
    EXPECT_EQ(s->limit_seconds, 90 * 60);
    EXPECT_EQ(s->notify_mode, 1);
    EXPECT_EQ(s->recipient, "ann@example.org; bob@example.org");
    EXPECT_EQ(s->use_smtp, 1);
    EXPECT_EQ(s->smtp_server, "127.0.0.1:" + std::to_string(refused_port));
    EXPECT_EQ(s->from_address, "Vorda Sentinex");
    // What the wizard did not change keeps the defaults of a new event.
    EXPECT_EQ(s->make_reports, 0);
    EXPECT_EQ(s->result, event_result::kNotCompleted);
    EXPECT_EQ(s->successes + s->failures, 0);
    // The folder is built from the program folder, the event's name and the kind of check. No
    // separator is added, so program_folder must already end with a slash.
    EXPECT_EQ(s->report_folder, monitor_values().program_folder + "Reports/Server A/HTTP/");
    EXPECT_TRUE(s->log_source.server.empty());
    // The site leads the recent sites the main program shares.
    EXPECT_EQ(app_profile().get_string("Settings", "History-0"), address);
    // The mail values are the defaults of the next new event.
    EXPECT_EQ(app_profile().get_string("MailPrefs", "Recipient"),
              "ann@example.org; bob@example.org");
}

// Takes one event through its whole life: made in the wizard, run by the agent against a local
// nginx site, shown in the details, then cleared. The mail sink runs throughout, so it can tell a
// mere test of the SMTP server from a mail that was sent.
TEST_F(SentixWizard, ASiteCheckMadeInTheWizardRunsAndItsDetailsShowTheResultsAndHistory)
{
    CSmtpSink sink;
    ASSERT_TRUE(sink.running());
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    CNginxServer nginx(SITE_SOURCE_DIR "/tests/fixtures/sites/basic/site", certificates,
                       free_port(), free_port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();
    CSentixMainDlg* window = open_window();
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            CPageEventType* page = sheet.event_page();
            click(page->FindWindow(1089));
            EXPECT_TRUE(page->first_site()->FindWindow(1002)->IsEnabled());
            // A local site must name an existing page.
            click(page->first_site()->FindWindow(1002));
            // The folder does not exist, so Next is refused and the sheet stays on its first page.
            // The test then switches the same page back to an Internet address, which also shows
            // that the refused local path does not stand in the way.
            type_into(page->first_site(), 1004, root() + "/missing/index.html");
            type_into(page, 1122, "Fixture site");
            sheet.press_next();
            EXPECT_EQ(last_message(),
                      "\"" + root() + "/missing/index.html\" is not a valid local site path");
            click(page->first_site()->FindWindow(1001));
            type_into(page->first_site(), 1003, nginx.http_url("/"));
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.advanced_page());
            EXPECT_EQ(sheet.shown_pages().size(), 5u);
            EXPECT_EQ(find<wxStaticText>(sheet.advanced_page()->first_params(), 1069)
                          ->GetLabel()
                          .utf8_string(),
                      nginx.http_url("/"));
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.schedule_page());
            // Pages passed without a change still count as visited: the schedule page leaves its
            // preset, one time, in the event, which is checked after the sheet has closed.
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.scan_page());
            EXPECT_EQ(find<wxStaticText>(sheet.scan_page(), 1073)->GetLabel().utf8_string(),
                      "(Approx. 45 KB based on 28.8 bps throughput)")
                << "the default threshold of 20 seconds";
            sheet.press_next();
            CPageMailNotify* mail = sheet.mail_page();
            click(mail->FindWindow(1027));
            type_into(mail, 1031, "ann@example.org");
            click(mail->FindWindow(1032));
            type_into(mail, 1033, sink.server());
            // The sink answers, so no SMTP dialog comes up and Finish closes the sheet directly.
            // The driver has just this one step and no answer ready for another dialog.
            sheet.press_finish();
        });
    run_command(sentix_command::kAdd, driver);
    ASSERT_EQ(event_list().size(), 1u);
    CMonitorEvent& e = *event_list().begin();
    EXPECT_EQ(e.kind, kEventAnalyze);
    EXPECT_EQ(e.sites[0].address, nginx.http_url("/"));
    EXPECT_FALSE(e.sites[0].blob.empty()) << "the site's settings go with the event";
    EXPECT_EQ(e.schedule_kind, kScheduleOnce);
    // The check of the server sent no mail.
    EXPECT_TRUE(sink.messages(0).empty());
    const std::vector<std::string> line = tool_line(e.id);
    ASSERT_EQ(line.size(), 7u);
    EXPECT_EQ(line[1], "analyze");
    EXPECT_EQ(line[6], "never run");

    // Start Now runs it; Report then shows its results and its two history lines.
    select(0);
    EXPECT_FALSE(command_enabled(sentix_command::kReport));
    command(window, sentix_command::kStartNow);
    // Both conditions are needed: last_finished says that the event has a result, the empty queue
    // that its job is gone. The 180 seconds leave room for a real agent process.
    ASSERT_TRUE(
        run_until([&] { return e.last_finished != 0 && job_queue().jobs().empty(); }, 180s));
    // The rows and menus follow the job's end through the event loop, so it gets half a second
    // before they are read.
    run_until([] { return false; }, 500ms);
    ASSERT_TRUE(command_enabled(sentix_command::kReport));
    const std::string results = read_text_file(results_text_path(e));
    ASSERT_FALSE(results.empty());
    CModalDriver details;
    details.then(
        [&](wxDialog& dialog)
        {
            auto& view = dynamic_cast<CDlgEventDetails&>(dialog);
            const std::string shown = view.results()->GetValue().utf8_string();
            // Just the first line of the results file is looked for, cut at the first CR or LF.
            // The text control may hold other line ends than the file, and a comparison of the
            // whole text would depend on them.
            const std::string first_line = results.substr(0, results.find_first_of("\r\n"));
            EXPECT_NE(shown.find(first_line), std::string::npos) << shown;
            EXPECT_NE(view.totals()->GetLabel().utf8_string().find("Total checks completed: 1"),
                      std::string::npos);
            // One run writes two lines, "Starting" and the outcome. With the newest first, row 0
            // holds the outcome and row 1 the start, whose time must equal last_started.
            ASSERT_EQ(view.history()->GetItemCount(), 2);
            EXPECT_EQ(cell(view.history(), 0, 1), e.status_text()) << "newest first";
            EXPECT_EQ(cell(view.history(), 1, 1), "Starting");
            EXPECT_EQ(cell(view.history(), 1, 0), date_time_text(e.last_started));
            EXPECT_FALSE(dialog.FindWindow(1040)->IsShown() && e.result > 1);
        });
    details.then_same(
        [&](wxDialog& dialog)
        {
            // The picture comes before Clear Report, so that it shows the results and the history
            // and not an emptied dialog.
            screenshot(dialog, "sentix_event_details.png");
            // Clear Report: the totals go and the event's history lines are hidden.
            click(dialog.FindWindow(kHistoryClear));
        });
    run_command(sentix_command::kReport, details);
    // Clearing puts the event back to the state before its first run: counts at zero, result not
    // completed. That is also what disables the Report command again.
    EXPECT_EQ(e.successes + e.failures, 0);
    EXPECT_EQ(e.result, event_result::kNotCompleted);
    EXPECT_FALSE(command_enabled(sentix_command::kReport));
    const std::string log = read_text_file(root() + "/qxlog.txt");
    // Clear Report keeps the lines in the log file and marks them with '*' at the front. The
    // search for a line break followed by 0 cannot see the first line, which has no break before
    // it, so the check of front() covers that one.
    EXPECT_EQ(log.find("\n0"), std::string::npos) << "every line of the event is marked:\n" << log;
    EXPECT_EQ(log.front(), '*');
    // The rule "after each check" mailed the run's result.
    EXPECT_EQ(sink.messages(1).size(), 1u);
}

// Finish is pressed without leaving the first page, so the schedule, scan and mail pages have no
// part in the event. What is stored for them must be a new event's defaults.
TEST_F(SentixWizard, AComparisonFinishedOnItsFirstPageKeepsTheDefaultsOfTheOtherPages)
{
    // One recent entry is an Internet address and one a site map file. The page sorts them by
    // kind, so the Internet box and the site map box are each expected to offer exactly one.
    app_profile().write_string("Settings", "History-0", "http://127.0.0.1:9/recent/");
    app_profile().write_string("Settings", "History-1", "/srv/maps/old.vpx");
    open_window();
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            CPageEventType* page = sheet.event_page();
            // The recent sites are offered, Internet sites in the Internet box.
            EXPECT_EQ(find<wxComboBox>(page->first_site(), 1003)->GetCount(), 1u);
            EXPECT_EQ(find<wxComboBox>(page->first_site(), 1005)->GetCount(), 1u);
            click(page->FindWindow(1090));
            ASSERT_TRUE(page->second_site()->IsShown());
            EXPECT_TRUE(page->first_site()->FindWindow(1054)->IsEnabled()) << "site maps compare";
            type_into(page->first_site(), 1003, "http://127.0.0.1:9/old/");
            type_into(page->second_site(), 1003, "http://127.0.0.1:9/new/");
            type_into(page, 1122, "Old and new");
            // Switching to an analysis removes the second site; back to a comparison shows it.
            click(page->FindWindow(1089));
            EXPECT_FALSE(page->second_site()->IsShown());
            click(page->FindWindow(1090));
            EXPECT_TRUE(page->second_site()->IsShown());
        });
    driver.then_same([&](wxDialog& dialog) { screenshot(dialog, "sentix_wizard_event_type.png"); });
    driver.then_same([&](wxDialog& dialog) { sheet_of(dialog).press_finish(); });
    run_command(sentix_command::kAdd, driver);
    ASSERT_EQ(event_list().size(), 1u);
    const CMonitorEvent& e = *event_list().begin();
    EXPECT_EQ(cell(m_window->event_list_ctrl(), 0, 2), "Compare sites");
    CEventList stored = stored_events();
    ASSERT_EQ(stored.size(), 1u) << "stored with both site records";
    const CMonitorEvent& s = *stored.begin();
    EXPECT_EQ(s.kind, kEventCompare);
    EXPECT_EQ(s.sites[0].address, "http://127.0.0.1:9/old/");
    EXPECT_EQ(s.sites[1].address, "http://127.0.0.1:9/new/");
    // Not set, and not "one time": the schedule page presets "one time" when it is visited, as the
    // site check's test shows, and here it was not. The limit likewise has its default of 3600
    // seconds while being switched off.
    EXPECT_EQ(s.schedule_kind, kScheduleNotSet);
    EXPECT_EQ(s.limit_enabled, 0);
    EXPECT_EQ(s.limit_seconds, 3600);
    EXPECT_EQ(s.notify_mode, 0);
    EXPECT_EQ(tool_line(e.id).at(1), "compare");
}

// The setup request arrives as a message to the window and not as a menu command. The first
// request opens the sheet in log mode; once a log event exists, a request first asks whether to
// edit it. The test goes through creation, the answer No and the answer Yes.
TEST_F(SentixWizard, TheLogAnalysisIsSetUpOnRequestAndASecondRequestAsksToEditIt)
{
    CSentixMainDlg* window = open_window();
    const std::string log = root() + "/access.log";
    write_text_file(log, "127.0.0.1 - - [01/Jan/2026:00:00:00 +0000] \"GET / HTTP/1.0\" 200 1\n");
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            CPageEventType* page = sheet.event_page();
            EXPECT_TRUE(find<wxRadioButton>(page, 1150)->GetValue());
            EXPECT_TRUE(page->first_site()->log_mode());
            EXPECT_TRUE(page->first_site()->FindWindow(1055)->IsShown());
            // An FTP source needs a user name.
            type_into(page->first_site(), 1003, "ftp.example.org/logs/$(yymmdd - 1d).log");
            type_into(page, 1122, "Logs");
            sheet.press_next();
            EXPECT_EQ(last_message().rfind("You must supply a username", 0), 0u) << last_message();
            // "FTP Information" keeps the whole location as one address.
            click(page->first_site()->FindWindow(1029));
            EXPECT_EQ(find<wxComboBox>(page->first_site(), 1003)->GetValue(),
                      "ftp://logs.example.org/w3/$(yymmdd - 1d).log");
            EXPECT_EQ(find<wxTextCtrl>(page->first_site(), 1195)->GetValue(), "ann");
            click(page->first_site()->FindWindow(1002));
            type_into(page->first_site(), 1004, log);
            // With a local file as the source no user name is needed any more, so Next goes
            // straight on to the schedule page.
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.schedule_page());
            EXPECT_FALSE(sheet.full_set());
            sheet.press_finish();
        });
    driver.then(
        [&](wxDialog& dialog)
        {
            ASSERT_NE(dynamic_cast<CDlgLogFtpInfo*>(&dialog), nullptr);
            // The location typed on the page arrives split at its first slash: "ftp.example.org"
            // as the server and "/logs/$(yymmdd - 1d).log" as the path. The scheme was not typed
            // and is not needed for this.
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1194)->GetValue(), "ftp.example.org");
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1018)->GetValue(), "/logs/$(yymmdd - 1d).log");
            type_into(&dialog, 1194, "logs.example.org");
            type_into(&dialog, 1018, "/w3/$(yymmdd - 1d).log");
            // OK without a user name is refused and the dialog stays open, so this same step can
            // add the name and press OK a second time.
            click(dialog.FindWindow(wxID_OK));
            EXPECT_EQ(last_message().rfind("You must supply a username", 0), 0u);
            type_into(&dialog, 1195, "ann");
            click(dialog.FindWindow(wxID_OK));
        });
    ASSERT_TRUE(post_message(window->instance_window(), kSentixSetupLogEvent, 0, 0));
    // The event is added after the sheet has closed, so waiting for the driver alone could be too
    // early; the size of the list is part of the condition.
    EXPECT_TRUE(run_until([&] { return driver.all_done() && event_list().size() == 1; }, 60s));
    ASSERT_EQ(event_list().size(), 1u);
    const CMonitorEvent& e = *event_list().begin();
    EXPECT_EQ(e.kind, kEventLogFiles);
    EXPECT_EQ(e.log_source.server, log);
    EXPECT_EQ(tool_line(e.id).at(1), "logs");
    // Only one log analysis: the second request asks, and No leaves everything as it was.
    m_answers = {wxNO};
    ASSERT_TRUE(post_message(window->instance_window(), kSentixSetupLogEvent, 0, 0));
    // The queued No is taken when the question is asked, so an empty queue shows that the posted
    // message has been handled.
    EXPECT_TRUE(run_until([&] { return m_answers.empty(); }, 10s));
    EXPECT_EQ(last_message(),
              "An 'Analyze Logs' event already exists.  Do you want to edit this event?");
    EXPECT_EQ(event_list().size(), 1u);

    // The source went to the front of the log sources, which the site page offers in log mode;
    // the recent sites stay out of that list.
    EXPECT_EQ(app_profile().get_string("Settings", "StatsHistory-0"), log);
    EXPECT_NE(app_profile().get_string("Settings", "History-0"), log);
    // Puts a site into the recent sites now, so that its absence from the log page's Internet box
    // proves that the two histories are kept apart.
    app_profile().write_string("Settings", "History-0", "http://127.0.0.1:9/site/");
    CModalDriver edit;
    edit.then(
        [&](wxDialog& dialog)
        {
            CPageSiteType* site = sheet_of(dialog).event_page()->first_site();
            ASSERT_TRUE(site->log_mode());
            auto* local = find<wxComboBox>(site, 1004);
            ASSERT_GE(local->GetCount(), 1u);
            EXPECT_EQ(local->GetString(0), log);
            EXPECT_EQ(find<wxComboBox>(site, 1003)->FindString("http://127.0.0.1:9/site/"),
                      wxNOT_FOUND);
            sheet_of(dialog).press_cancel();
        });
    m_answers = {wxYES};
    ASSERT_TRUE(post_message(window->instance_window(), kSentixSetupLogEvent, 0, 0));
    EXPECT_TRUE(run_until([&] { return edit.all_done(); }, 30s));
    EXPECT_EQ(edit.stuck(), 0);
}

// The opener hook collects the addresses instead of starting a browser. Help is asked for in four
// places, the main window, the first page, the schedule page and the preferences, and the order of
// the collected addresses is compared as a whole at the end.
TEST_F(SentixWizard, HelpOpensSentixsPagesAtTheTopicOfTheWindowOrPage)
{
    // As the program's start sets it.
    set_help_program("sentix");
    std::vector<std::string> opened;
    set_help_opener_for_testing(
        [&](const std::string& url)
        {
            opened.push_back(url);
            return true;
        });
    CSentixMainDlg* window = open_window();
    command(window, sentix_command::kHelpTopics); // Help > Help Topics
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), help_topic_url(0));
    EXPECT_NE(opened.back().find("/sentix/help/index.html"), std::string::npos) << opened.back();
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            click(sheet.FindWindow(wxID_HELP));
            click(sheet.event_page()->FindWindow(1088)); // a server check
            type_into(sheet.event_page()->first_site(), 1003, "http://127.0.0.1:9/");
            type_into(sheet.event_page(), 1122, "Help");
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.schedule_page());
            click(sheet.FindWindow(wxID_HELP));
            sheet.press_cancel();
        });
    run_command(sentix_command::kAdd, driver);
    CModalDriver preferences;
    preferences.then(
        [&](wxDialog& dialog)
        {
            click(dialog.FindWindow(1137));
            click(dialog.FindWindow(wxID_CANCEL));
        });
    run_command(sentix_command::kPreferences, preferences);
    EXPECT_EQ(opened, (std::vector<std::string>{help_topic_url(0),
                                                help_topic_url(kHelpContextDialogBase + 130),
                                                help_topic_url(kHelpContextDialogBase + 117),
                                                help_topic_url(kHelpContextDialogBase + 153)}));
    // The hook refers to the local vector and the help program's name is process-wide, so both are
    // put back before the test returns.
    set_help_opener_for_testing(nullptr);
    set_help_program("plexarium");
    EXPECT_TRUE(m_messages.empty() || last_message().find("not available") == std::string::npos);
}

TEST_F(SentixWizard, EditChangesTheScheduleAndAnEditDuringARunWaitsForItsEnd)
{
    const int id = add_event({"--kind", "analyze", "--site", "http://127.0.0.1:9/",
                              "--every-minutes", "5", "--name", "Slow site"});
    ASSERT_GE(id, 0);
    // Half a minute after the tool set its start, so nothing falls due while the test works.
    ASSERT_EQ(load_events().loaded, 1);
    // The clock is set to 30 seconds after the start, and the event is due 300 seconds after it.
    // No scheduled run can therefore mix with the one that the test starts itself further down.
    set_now(event_list().find(id)->start + 30);
    CSentixMainDlg* window = open_window();
    const std::vector<std::string> before = tool_line(id);
    ASSERT_EQ(before.size(), 7u);
    select(0);
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            EXPECT_TRUE(find<wxRadioButton>(sheet.event_page(), 1089)->GetValue());
            // Two steps forward, since an analysis has the advanced page between the event type
            // and the schedule.
            sheet.press_next();
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.schedule_page());
            EXPECT_TRUE(find<wxRadioButton>(sheet.schedule_page(), 1005)->GetValue());
            EXPECT_EQ(find<wxTextCtrl>(sheet.schedule_page(), 1006)->GetValue(), "5");
            type_into(sheet.schedule_page(), 1006, "10");
            choose(find<wxChoice>(sheet.schedule_page(), 1007), 1);
            sheet.press_finish();
        });
    run_command(sentix_command::kEdit, driver);
    CMonitorEvent& e = *event_list().find(id);
    EXPECT_EQ(e.every_count, 10);
    EXPECT_EQ(e.every_unit, 1);
    EXPECT_EQ(cell(window->event_list_ctrl(), 0, 3), e.schedule_text());
    EXPECT_EQ(e.schedule_text().rfind("Every 10 hours starting ", 0), 0u) << e.schedule_text();
    const std::vector<std::string> after = tool_line(id);
    ASSERT_EQ(after.size(), 7u);
    EXPECT_EQ(after[4], e.schedule_text());
    // The tool's sixth field is the next run. Going from 5 minutes to 10 hours must move it; an
    // unchanged field would mean that the schedule was stored but the next run not worked out
    // again.
    EXPECT_NE(after[5], before[5]) << "the next run follows the schedule";

    // While the event's job runs, an edit waits: the job keeps the event as it started.
    monitor_values().agent_program = SITE_SOURCE_DIR "/tests/monitor/data/stub_skiffrel.sh";
    ::setenv("STUB_MODE", "hang", 1);
    ::setenv("STUB_ARGS", (root() + "/stub-args").c_str(), 1);
    ::setenv("STUB_DIR", root().c_str(), 1);
    // The stub agent was put in place before this and stays running in its "hang" mode, so the job
    // remains in the queue until Stop Now ends it. That makes "during a run" a state the test
    // controls and not a race.
    command(window, sentix_command::kStartNow);
    ASSERT_TRUE(job_queue().has_job(id));
    CModalDriver rename;
    rename.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            type_into(sheet.event_page(), 1122, "Renamed site");
            sheet.press_finish();
        });
    run_command(sentix_command::kEdit, rename);
    // Finish succeeds although the job runs: the edit is kept aside and the message tells the user
    // so. The event itself, and with it what the running job sees, keeps the old name.
    EXPECT_NE(last_message().find("Your changes take effect when this run has ended."),
              std::string::npos)
        << last_message();
    EXPECT_EQ(e.name, "Slow site");
    EXPECT_TRUE(window->has_pending_edit(id));
    run_until([] { return false; }, 500ms);
    EXPECT_EQ(e.name, "Slow site") << "unchanged while the job runs";
    command(window, sentix_command::kStopNow);
    // Stopping the job and applying the waiting edit are separate steps, the second reached
    // through the event loop, hence the wait. Afterwards the memory, the row and the store must
    // all have the new name.
    ASSERT_TRUE(run_until([&] { return !window->has_pending_edit(id); }, 10s));
    EXPECT_EQ(e.name, "Renamed site");
    EXPECT_EQ(cell(window->event_list_ctrl(), 0, 0), "Renamed site");
    EXPECT_EQ(tool_line(id).at(2), "Renamed site");
    ::unsetenv("STUB_MODE");
}

// Goes through the commands on the middle one of three events, so that an error in finding the row
// or in choosing the next selection shows up at its neighbours. The stub agent hangs, so a started
// job stays until the test stops it.
TEST_F(SentixWizard, DeleteEnableDisableStartAndStopActOnTheListAndTheJobs)
{
    monitor_values().agent_program = SITE_SOURCE_DIR "/tests/monitor/data/stub_skiffrel.sh";
    ::setenv("STUB_MODE", "hang", 1);
    ::setenv("STUB_ARGS", (root() + "/stub-args").c_str(), 1);
    ::setenv("STUB_DIR", root().c_str(), 1);
    std::vector<int> ids;
    for (const char* name : {"First", "Second", "Third"})
        ids.push_back(add_event({"--kind", "analyze", "--site", "http://127.0.0.1:9/",
                                 "--every-minutes", "5", "--name", name}));
    ASSERT_EQ(load_events().loaded, 3);
    set_now(event_list().begin()->start + 30);
    CSentixMainDlg* window = open_window();
    wxListCtrl* list = window->event_list_ctrl();
    using namespace sentix_command;
    select(1);
    // A reference into the event list, valid until the event is deleted. The checks after Delete
    // go by ids[1] and the rows and do not use it again.
    CMonitorEvent& second = *event_list().find(ids[1]);
    // Disable, then Enable: the menu item names what it does next.
    EXPECT_TRUE(command_enabled(kEnable));
    EXPECT_EQ(window->GetMenuBar()->FindItem(kEnable)->GetItemLabel().utf8_string(), "Disa&ble");
    command(window, kEnable);
    // Disabling makes the kind of schedule negative and does not overwrite it, which is how Enable
    // can bring back kScheduleEvery together with the same schedule text.
    EXPECT_LT(second.schedule_kind, 0);
    EXPECT_EQ(cell(list, 1, 3), "Disabled");
    EXPECT_TRUE(command_enabled(kEnable));
    EXPECT_EQ(window->GetMenuBar()->FindItem(kEnable)->GetItemLabel().utf8_string(), "Ena&ble");
    command(window, kEnable);
    EXPECT_EQ(second.schedule_kind, kScheduleEvery);
    EXPECT_EQ(cell(list, 1, 3), second.schedule_text());

    // Start Now starts its job; the menu then offers Stop Now and the toolbar's Stop is live.
    command(window, kStartNow);
    ASSERT_TRUE(job_queue().has_job(ids[1]));
    // Called for its side effect: asking for the command's state updates the menu item, and its
    // label is read on the next line. The result is not needed here.
    command_enabled(kStartNow);
    EXPECT_EQ(window->GetMenuBar()->FindItem(kStartNow)->GetItemLabel().utf8_string(), "Stop &Now");
    // Toolbar buttons take their state from update events, usually sent in idle time. None passes
    // between the command and the check, so the update is asked for by hand.
    window->GetToolBar()->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    EXPECT_TRUE(window->GetToolBar()->GetToolEnabled(kStopNow));
    command(window, kStopNow);
    EXPECT_FALSE(job_queue().has_job(ids[1]));
    EXPECT_EQ(second.result, event_result::kStopped);
    command_enabled(kStartNow);
    EXPECT_EQ(window->GetMenuBar()->FindItem(kStartNow)->GetItemLabel().utf8_string(),
              "Start &Now");

    // Delete asks; a running job of the event is stopped with it.
    command(window, kStartNow);
    ASSERT_TRUE(job_queue().has_job(ids[1]));
    // The answer No must leave all three rows in place; Yes then deletes the same event, and its
    // running job has to leave the queue with it.
    m_yes = false;
    command(window, kDelete);
    EXPECT_EQ(last_message(), "Are you sure you want to delete this event?");
    EXPECT_EQ(list->GetItemCount(), 3);
    m_yes = true;
    command(window, kDelete);
    EXPECT_FALSE(job_queue().has_job(ids[1]));
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(cell(list, 1, 0), "Third");
    // "Third" has moved up from row 2 to row 1, so the selected row number stays the same while
    // the event behind it changes. The next Delete acts on "Third" without another select().
    EXPECT_EQ(window->selected_row(), 1) << "the row after the deleted one";
    EXPECT_TRUE(tool_line(ids[1]).empty());
    EXPECT_EQ(tool_line(ids[2]).at(2), "Third");
    // Deleting the last row makes the row before it the selected one.
    command(window, kDelete);
    EXPECT_EQ(window->selected_row(), 0);
    EXPECT_EQ(stored_events().size(), 1u);
    ::unsetenv("STUB_MODE");
}

TEST_F(SentixWizard, TheEventHistoryListsTheLinesNewestFirstAndClearDeletesThem)
{
    append_event_log(0x12, "10:00 01/02/2026,Starting,Analyze site,Shop");
    // The event's name is the last field and may hold commas itself. The line is therefore split
    // at its first three commas alone, giving "Shop, with a comma" as one cell.
    append_event_log(0x12, "10:05 01/02/2026,Success,Analyze site,Shop, with a comma");
    // This line ends with its third comma: the name is empty, and the row must still have four
    // columns, with the last one blank.
    append_event_log(kDialupLogId, "10:06 01/02/2026,Connection established,Dial-up connection,");
    CSentixMainDlg* window = open_window();
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            auto& history = dynamic_cast<CDlgEventHistory&>(dialog);
            wxListCtrl* list = history.list();
            ASSERT_EQ(list->GetItemCount(), 3);
            EXPECT_EQ(cell(list, 0, 1), "Connection established");
            EXPECT_EQ(cell(list, 0, 2), "Dial-up connection");
            EXPECT_EQ(cell(list, 0, 3), "");
            EXPECT_EQ(cell(list, 1, 1), "Success");
            EXPECT_EQ(cell(list, 1, 3), "Shop, with a comma");
            EXPECT_EQ(cell(list, 2, 1), "Starting");
            // A column dragged to nothing is stored as 5 and not as 0, as the widths
            // "150,220,140,5" below show, so it can still be found and widened the next time.
            list->SetColumnWidth(3, 0);
            click(dialog.FindWindow(wxID_OK));
        });
    run_command(sentix_command::kEventHistory, driver);
    EXPECT_EQ(app_profile().get_string("MonitorSettings", "LogColumnWidth"), "150,220,140,5");
    EXPECT_EQ(app_profile().get_string("MonitorSettings", "LogColumnOrder"), "0,1,2,3");
    EXPECT_TRUE(fs::exists(root() + "/qxlog.txt"));
    CModalDriver clear;
    clear.then([](wxDialog& dialog) { click(dialog.FindWindow(kHistoryClear)); });
    run_command(sentix_command::kEventHistory, clear);
    // Clear in this dialog removes the log file itself, unlike Clear Report in an event's details,
    // which marks that event's lines and keeps the file.
    EXPECT_FALSE(fs::exists(root() + "/qxlog.txt"));
    CModalDriver empty;
    empty.then(
        [](wxDialog& dialog)
        {
            // The log file is gone by now, so the dialog has nothing to clear and must open
            // without it.
            EXPECT_FALSE(dialog.FindWindow(kHistoryClear)->IsEnabled());
            click(dialog.FindWindow(wxID_OK));
        });
    run_command(sentix_command::kEventHistory, empty);
    (void)window;
}

// The first pass changes the values, with refusals in between, and checks where each one is
// stored. The second switches the session entry off and cancels the proxy dialog, to show that OK
// in the preferences does not store what was cancelled there.
TEST_F(SentixWizard, ThePreferencesStoreEachValueAndStartWithTheSessionMakesTheEntry)
{
    const std::string entry = root() + "/config/autostart/sentix.desktop";
    // Removes what an earlier run may have left, so the check box starts empty and the entry found
    // later can come from this dialog alone.
    fs::remove_all(root() + "/config");
    open_window();
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            EXPECT_FALSE(find<wxCheckBox>(&dialog, 1100)->GetValue());
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1121)->GetValue(), "4");
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1138)->GetValue(), "50");
            EXPECT_TRUE(find<wxCheckBox>(&dialog, 1129)->GetValue());
            EXPECT_FALSE(find<wxCheckBox>(&dialog, 1070)->GetValue()) << "the fixture's silence";
            click(dialog.FindWindow(1070));
            // The proxy dialog stores on its OK; the Internet access is closed after it, so
            // that the next connection goes through the new proxy.
            ASSERT_NE(open_internet_access(), nullptr);
            // Opens the proxy dialog, which the driver's second step fills in and closes before
            // this click returns. The next line can therefore test at once that the open Internet
            // access was closed.
            click(dialog.FindWindow(1120));
            EXPECT_FALSE(is_internet_access_open());
            click(dialog.FindWindow(1100));
            click(dialog.FindWindow(1071));
            click(dialog.FindWindow(1119));
            click(dialog.FindWindow(1129));
            type_into(&dialog, 1121, "0");
            type_into(&dialog, 1138, "75");
            click(dialog.FindWindow(wxID_OK));
            // Refused, but the steps before the refusal have taken effect.
            EXPECT_EQ(last_message(), "Please select a number greater than  0");
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_TRUE(fs::exists(entry));
            type_into(&dialog, 1121, "6");
            // A sound of one's own must be a .wav file that exists.
            click(dialog.FindWindow(1097));
            type_into(&dialog, 1099, root() + "/missing.wav");
            click(dialog.FindWindow(wxID_OK));
            EXPECT_EQ(last_message(),
                      "The sound file you specified does not exist. Please enter a valid name");
            // The extension is in capitals on purpose: ".WAV" must pass as ".wav" does. The file
            // holds four bytes and is still accepted, so the dialog does not ask for playable
            // contents.
            write_text_file(root() + "/alarm.WAV", "RIFF");
            type_into(&dialog, 1099, root() + "/alarm.WAV");
            click(dialog.FindWindow(wxID_OK));
        });
    driver.then(
        [](wxDialog& dialog)
        {
            auto& proxy = dynamic_cast<CDlgProxy&>(dialog);
            EXPECT_EQ(dialog.GetParent()->GetLabel(), "Preferences");
            proxy.set_fields({"proxy.example.org:8080", "*.example.org", "pat", "pw"});
            EXPECT_TRUE(proxy.press_ok());
        });
    run_command(sentix_command::kPreferences, driver);
    CProxySettings proxy;
    proxy.load();
    EXPECT_EQ(proxy.address, "proxy.example.org:8080");
    EXPECT_EQ(proxy.exceptions, "*.example.org");
    EXPECT_EQ(proxy.username, "pat");
    EXPECT_EQ(proxy.password, "pw");
    CProfile& p = app_profile();
    // The default handed to each get_int differs from the value expected: Robots is read with 1
    // and must be 0, ReadImageData with 0 and must be 1. A key that was not written would
    // therefore fail the check and not pass by luck.
    EXPECT_EQ(p.get_int("Settings", "NumThreads", 0), 6);
    EXPECT_EQ(p.get_string("Settings", "NumProblemsPerPage"), "75");
    EXPECT_EQ(p.get_int("Settings", "ReadImageData", 0), 1);
    EXPECT_EQ(p.get_int("Http", "Robots", 1), 0);
    EXPECT_EQ(p.get_int("MailPrefs", "SendHighPriority", 0), 1);
    EXPECT_EQ(p.get_int("MonitorSettings", "PlayDefault", 1), 0);
    // The sound's path is kept in the settings store under its own key and not in the profile that
    // holds the other values.
    EXPECT_EQ(settings_store().key(kFailureSoundKey).get_string(""), root() + "/alarm.WAV");
    ASSERT_TRUE(fs::exists(entry));
    const std::string text = read_text_file(entry);
    EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos);
    EXPECT_NE(text.find("sentix\" /hide"), std::string::npos) << text;

    CModalDriver off;
    off.then(
        [&](wxDialog& dialog)
        {
            EXPECT_TRUE(find<wxCheckBox>(&dialog, 1100)->GetValue());
            click(dialog.FindWindow(1100));
            click(dialog.FindWindow(1120));
            click(dialog.FindWindow(wxID_OK));
        });
    off.then(
        [](wxDialog& dialog)
        {
            auto& box = dynamic_cast<CDlgProxy&>(dialog);
            EXPECT_EQ(box.shown().address, "proxy.example.org:8080");
            box.set_fields({"other.example.org:3128", "", "", ""});
            // The changed fields are discarded by Cancel. The stored proxy is loaded again after
            // the preferences have been closed with OK, and must still be the first one.
            dialog.EndModal(wxID_CANCEL);
        });
    run_command(sentix_command::kPreferences, off);
    EXPECT_FALSE(fs::exists(entry));
    proxy.load();
    EXPECT_EQ(proxy.address, "proxy.example.org:8080") << "Cancel stores nothing";
}

// The answers of the shared dialogs' messages and one-field inputs, as the user gives them.
struct CSharedPrompts
{
    std::vector<CPromptRecord> seen;
    std::deque<std::string> inputs;
    CSharedPrompts()
    {
        // Both hooks hold a pointer to this object, so it must stay where it is and outlive the
        // dialogs that ask. The tests declare it as their first variable, which makes it the last
        // one destroyed.
        set_prompt_hook_for_testing(
            [this](const CPromptRecord& r)
            {
                seen.push_back(r);
                return true;
            });
        set_input_hook_for_testing(
            [this](const std::string&, std::string& value)
            {
                // With no input left the hook returns false and leaves the value untouched, so an
                // input that a test did not foresee adds nothing.
                if (inputs.empty())
                    return false;
                value = inputs.front();
                inputs.pop_front();
                return true;
            });
    }
    ~CSharedPrompts()
    {
        set_prompt_hook_for_testing(nullptr);
        set_input_hook_for_testing(nullptr);
    }
};

// Types one realm into the Password Information dialog and presses OK.
CModalDriver::Step realm_entry(const std::string& realm, const std::string& user,
                               const std::string& password)
{
    // Captured by copy because the driver runs the step long after this function has returned;
    // references to the parameters would be dangling by then.
    return [=](wxDialog& dialog)
    {
        auto* entry = dynamic_cast<CDlgRealmEntry*>(&dialog);
        ASSERT_NE(entry, nullptr);
        entry->set_fields(realm, user, password);
        entry->press_ok();
    };
}

// Adds one path in Exclude from Site Scan, then ends it with the button (OK or Cancel).
CModalDriver::Step exclude_entry(const std::string& path, int button)
{
    return [=](wxDialog& dialog)
    {
        auto* exclude = dynamic_cast<CDlgExclude*>(&dialog);
        ASSERT_NE(exclude, nullptr) << dialog.GetTitle();
        // The main program's dialog under its own title, as sentix's template.
        EXPECT_EQ(dialog.GetTitle(), "Exclude from Site Scan");
        EXPECT_EQ(dialog.GetId(), 310);
        // This function is stored in the dialog and called from press_add(), so it carries its own
        // copy of the path. It stands in for the entry box and always gives one value.
        exclude->prompt = [path](const CEntryRequest&, std::vector<std::string>& values)
        {
            values = {path};
            return true;
        };
        exclude->editor().press_add();
        EXPECT_EQ(exclude->editor().items().size(), 1u);
        click(dialog.FindWindow(button));
    };
}

// The first step clicks six list buttons, and the steps queued after it must follow in exactly
// that order: Realms twice, Servers, Exclude, Aliases, Exclude. Dialogs opened from within those,
// such as the realm entries, take their place directly after the dialog that opens them.
TEST_F(SentixWizard, TheSiteListButtonsOpenTheMainProgramsDialogsAndOkStoresTheLists)
{
    CSharedPrompts prompts;
    prompts.inputs = {"www2.example.org"};
    fs::create_directories(root() + "/local");
    write_text_file(root() + "/local/index.html", "<html></html>");
    open_window();
    CModalDriver driver;
    // Filled in by the first step and read by a later one to check a dialog's parent. They belong
    // to the sheet and are valid while it is open.
    CPageSiteParams* first = nullptr;
    CPageSiteParams* second = nullptr;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            CPageEventType* page = sheet.event_page();
            click(page->FindWindow(1090));
            type_into(page->first_site(), 1003, "http://127.0.0.1:9/live/");
            click(page->second_site()->FindWindow(1002));
            type_into(page->second_site(), 1004, root() + "/local/index.html");
            type_into(page, 1122, "Live and local");
            sheet.press_next();
            ASSERT_EQ(sheet.active_page(), sheet.advanced_page()) << last_message();
            first = sheet.advanced_page()->first_params();
            second = sheet.advanced_page()->second_params();
            // An Internet site has other servers and no aliases; a local one the other way.
            EXPECT_TRUE(first->FindWindow(1048)->IsEnabled());
            EXPECT_FALSE(first->FindWindow(1109)->IsEnabled());
            EXPECT_FALSE(second->FindWindow(1048)->IsEnabled());
            EXPECT_TRUE(second->FindWindow(1109)->IsEnabled());
            click(first->FindWindow(1150));  // Realms, OK
            click(first->FindWindow(1150));  // Realms, Cancel
            click(first->FindWindow(1048));  // Servers
            click(first->FindWindow(1108));  // Exclude
            click(second->FindWindow(1109)); // Aliases
            click(second->FindWindow(1108)); // Exclude, Cancel
            sheet.press_finish();
        });
    driver.then(
        [&](wxDialog& dialog)
        {
            auto* realms = dynamic_cast<CDlgRealms*>(&dialog);
            ASSERT_NE(realms, nullptr);
            EXPECT_EQ(dialog.GetParent(), first);
            // sentix's own wording above the list.
            std::string explanation = find<wxStaticText>(&dialog, 1047)->GetLabel().utf8_string();
            // The label may be broken into lines to fit the dialog, so line breaks are turned into
            // blanks before the wording is compared.
            std::replace(explanation.begin(), explanation.end(), '\n', ' ');
            EXPECT_EQ(explanation,
                      "If you have password protected areas on your Web site, you can access them "
                      "by entering the realm, username and password.");
            // Two presses use three entry steps: the first adds Members/ann; the second is refused
            // for members/ann, as realms are compared without case, and its editor returns for
            // members/bob. That makes two rows.
            realms->press_add();
            // The same realm and user again is refused with sentix's message, and the editor
            // comes back: a second user of the realm is accepted.
            realms->press_add();
            ASSERT_EQ(realms->rows().size(), 2u);
            EXPECT_EQ(realms->rows()[1][1], "bob");
            click(dialog.FindWindow(wxID_OK));
        });
    driver.then(realm_entry("Members", "ann", "s3cret"));
    driver.then(realm_entry("members", "ann", "other"));
    driver.then(realm_entry("members", "bob", "b0b"));
    driver.then(
        [&](wxDialog& dialog)
        {
            auto& realms = dynamic_cast<CDlgRealms&>(dialog);
            EXPECT_EQ(realms.rows().size(), 2u) << "the list as OK left it";
            realms.press_add();
            EXPECT_EQ(realms.rows().size(), 3u);
            // The third realm is in the dialog's list by now, but Cancel drops it: the stored site
            // has two realms at the end.
            dialog.EndModal(wxID_CANCEL);
        });
    driver.then(realm_entry("Staff", "cy", "c"));
    driver.then(
        [&](wxDialog& dialog)
        {
            ASSERT_NE(dynamic_cast<CDlgServers*>(&dialog), nullptr) << dialog.GetTitle();
            auto& servers = dynamic_cast<CDlgServers&>(dialog);
            servers.press_add();
            EXPECT_EQ(servers.names(), (std::vector<std::string>{"http://www2.example.org"}));
            click(dialog.FindWindow(wxID_OK));
        });
    driver.then(exclude_entry("/live/private/", wxID_OK));
    driver.then(
        [&](wxDialog& dialog)
        {
            ASSERT_NE(dynamic_cast<CDlgAliases*>(&dialog), nullptr) << dialog.GetTitle();
            EXPECT_EQ(dialog.GetTitle(), "Add Aliases");
            EXPECT_EQ(dialog.GetId(), 311);
            auto& aliases = dynamic_cast<CDlgAliases&>(dialog);
            aliases.prompt = [&](const CEntryRequest&, std::vector<std::string>& values)
            {
                values = {"/img", root() + "/images"};
                return true;
            };
            aliases.press_add();
            ASSERT_EQ(aliases.rows().size(), 1u);
            click(dialog.FindWindow(wxID_OK));
        });
    driver.then(exclude_entry("/drafts/", wxID_CANCEL));
    run_command(sentix_command::kAdd, driver);
    ASSERT_EQ(prompts.seen.size(), 1u);
    EXPECT_EQ(prompts.seen[0].id, 321);
    EXPECT_EQ(prompts.seen[0].text, "A Realm with that name has already been entered.");

    // The lists are stored with the event's site records, as another start reads them.
    CEventList stored = stored_events();
    ASSERT_EQ(stored.size(), 1u);
    const CMonitorEvent& e = *stored.begin();
    CSiteInfo live;
    CSiteInfo local;
    // The lists are not fields of the event but part of each site's stored record, so both records
    // are unpacked before they are compared.
    ASSERT_TRUE(CMonitorEvent::blob_to_site(e.sites[0], live));
    ASSERT_TRUE(CMonitorEvent::blob_to_site(e.sites[1], local));
    ASSERT_EQ(live.realms.size(), 2u);
    EXPECT_EQ(live.realms[0].realm, "Members");
    EXPECT_EQ(live.realms[0].username, "ann");
    EXPECT_EQ(live.realms[0].password, "s3cret");
    EXPECT_EQ(live.realms[1].username, "bob");
    EXPECT_EQ(live.servers, (std::vector<std::string>{"http://www2.example.org"}));
    ASSERT_EQ(live.exclude_paths.size(), 1u);
    EXPECT_NE(live.exclude_paths[0].find("private"), std::string::npos) << live.exclude_paths[0];
    ASSERT_EQ(local.aliases.size(), 1u);
    EXPECT_EQ(local.aliases[0].alias, "/img");
    EXPECT_TRUE(local.exclude_paths.empty()) << "Cancel stored nothing";
    EXPECT_TRUE(local.realms.empty());
}

// Four browses are started from one FTP dialog: a refused login, a folder, a cancel and a file.
// The later steps are queued in that order, and the path box is checked after each browse, since
// the next one starts from what the box then holds.
TEST_F(SentixWizard, TheFtpBrowseOfTheLogFileUsesTheMonitorsConnectionAndSetsThePath)
{
    CSharedPrompts prompts;
    CTestFolder ftp_root;
    ftp_root.write("logs/access19991215.log", "127.0.0.1 - - GET /\n");
    ftp_root.write("logs/old/access.log", "127.0.0.1 - - GET /\n");
    CFtpTestServer server(ftp_root.path(), "ann", "ftp-secret");
    ASSERT_TRUE(server.running());
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    CSentixMainDlg* window = open_window();
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            CSentixSheet& sheet = sheet_of(dialog);
            CPageEventType* page = sheet.event_page();
            type_into(page, 1122, "Logs");
            click(page->first_site()->FindWindow(1029));
            EXPECT_EQ(find<wxComboBox>(page->first_site(), 1003)->GetValue().utf8_string(),
                      "ftp://" + host + "/logs/old/access.log");
            sheet.press_finish();
        });
    driver.then(
        [&](wxDialog& dialog)
        {
            ASSERT_NE(dynamic_cast<CDlgLogFtpInfo*>(&dialog), nullptr);
            type_into(&dialog, 1194, host);
            type_into(&dialog, 1195, "ann");
            type_into(&dialog, 1106, "wrong");
            type_into(&dialog, 1018, "/logs/access.log");
            click(dialog.FindWindow(1082)); // a refused login
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1018)->GetValue(), "/logs/access.log");
            ASSERT_EQ(prompts.seen.size(), 1u);
            // The main program's message, from sentix's string table.
            EXPECT_EQ(prompts.seen[0].id, 8028);
            EXPECT_EQ(prompts.seen[0].text, "Unable to login to server.  Please make sure that "
                                            "your usename and password are correct.");
            type_into(&dialog, 1106, "ftp-secret");
            click(dialog.FindWindow(1082)); // a folder
            // Choosing a folder and not a file replaces the name with a date pattern:
            // "/logs/access.log" with the folder "old" becomes "/logs/old/$(yymmdd - 1d).log".
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1018)->GetValue(), "/logs/old/$(yymmdd - 1d).log");
            EXPECT_FALSE(ftp_set_folder("/logs")) << "the browser's end closed the connection";
            click(dialog.FindWindow(1082)); // Cancel
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1018)->GetValue(), "/logs/old/$(yymmdd - 1d).log");
            click(dialog.FindWindow(1082)); // a file
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1018)->GetValue(), "/logs/old/access.log");
            click(dialog.FindWindow(wxID_OK));
        });
    // The refused login closes the browser by itself.
    driver.then([](wxDialog& dialog)
                { ASSERT_NE(dynamic_cast<CDlgFtpBrowse*>(&dialog), nullptr); });
    // Each browse logs in again, from the start folder of the path box.
    driver.then([](wxDialog& dialog)
                { ASSERT_NE(dynamic_cast<CDlgFtpBrowse*>(&dialog), nullptr); });
    // The browse dialog gets two steps: the one before looks at its type alone, and this one works
    // with the tree. The root is "/logs", the folder part of the path box, and "old" is looked up
    // as its child.
    driver.then_same(
        [](wxDialog& dialog)
        {
            auto& browse = dynamic_cast<CDlgFtpBrowse&>(dialog);
            EXPECT_TRUE(ftp_set_folder("/logs")) << "the monitor's connection is open";
            EXPECT_EQ(dialog.GetTitle(), "FTP Browse For Folder");
            const wxTreeItemId root = browse.tree()->GetRootItem();
            EXPECT_EQ(browse.tree()->GetItemText(root), "/logs");
            const wxTreeItemId old = browse.find_child(root, "old");
            ASSERT_TRUE(old.IsOk());
            browse.select(old);
            EXPECT_TRUE(browse.press_ok());
        });
    driver.then([](wxDialog& dialog)
                { ASSERT_NE(dynamic_cast<CDlgFtpBrowse*>(&dialog), nullptr); });
    driver.then_same([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
    driver.then([](wxDialog& dialog)
                { ASSERT_NE(dynamic_cast<CDlgFtpBrowse*>(&dialog), nullptr); });
    driver.then_same(
        [](wxDialog& dialog)
        {
            auto& browse = dynamic_cast<CDlgFtpBrowse&>(dialog);
            const wxTreeItemId root = browse.tree()->GetRootItem();
            // The start folder has followed the earlier choice: the box holds "/logs/old/$(yymmdd
            // - 1d).log", and without the file name that leaves "/logs/old".
            EXPECT_EQ(browse.tree()->GetItemText(root), "/logs/old");
            browse.select(browse.find_child(root, "access.log"));
            EXPECT_TRUE(browse.press_ok());
        });
    ASSERT_TRUE(post_message(window->instance_window(), kSentixSetupLogEvent, 0, 0));
    EXPECT_TRUE(run_until([&] { return driver.all_done() && event_list().size() == 1; }, 60s));
    EXPECT_EQ(driver.stuck(), 0);
    EXPECT_EQ(prompts.seen.size(), 1u) << "only the refused login";
    ASSERT_EQ(event_list().size(), 1u);
    CEventList stored = stored_events();
    ASSERT_EQ(stored.size(), 1u);
    // The address is stored without the login; user name and password are separate fields beside
    // it.
    EXPECT_EQ(stored.begin()->log_source.server, "ftp://" + host + "/logs/old/access.log");
    EXPECT_EQ(stored.begin()->log_source.username, "ann");
    EXPECT_EQ(stored.begin()->log_source.password, "ftp-secret");
}

TEST_F(SentixWizard, TheDialUpDialogOffersTheConnectionsAndStoresTheChoice)
{
    const std::string nmcli = root() + "/nmcli";
    write_text_file(nmcli, "#!/bin/sh\nprintf 'Office VPN\\nModem\\nHome\\n'\n");
    // The script needs the execute permission, since it is started as a program in place of the
    // real nmcli.
    fs::permissions(nmcli, fs::perms::owner_all);
    set_nmcli_program_for_testing(nmcli);
    monitor_values().dialup_connection = "Modem";
    monitor_values().dialup_user = "ann";
    monitor_values().dialup_password = "stored secret";
    CSentixMainDlg* window = open_window();
    ASSERT_TRUE(command_enabled(sentix_command::kDialUp));
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            auto* connection = find<wxChoice>(&dialog, 1004);
            ASSERT_EQ(connection->GetCount(), 3u);
            EXPECT_EQ(connection->GetStringSelection(), "Modem") << "the stored one";
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1106)->GetValue(), "stored secret");
            EXPECT_FALSE(connection->IsEnabled()) << "dial-up is off";
            click(dialog.FindWindow(1074));
            EXPECT_TRUE(connection->IsEnabled());
            // The connections are offered in sorted order: the script prints Office VPN, Modem,
            // Home, the list holds Home, Modem, Office VPN. Index 0 is thus "Home", which the
            // stored value confirms. The password belonged to "Modem", so changing the connection
            // empties its box.
            choose(connection, 0);
            EXPECT_EQ(find<wxTextCtrl>(&dialog, 1106)->GetValue(), "");
            type_into(&dialog, 1195, "bob");
            click(dialog.FindWindow(wxID_OK));
        });
    run_command(sentix_command::kDialUp, driver);
    EXPECT_EQ(monitor_values().use_dialup, 1);
    EXPECT_EQ(monitor_values().dialup_connection, "Home");
    EXPECT_EQ(app_profile().get_int("MonitorSettings", "UseDialup", 0), 1);
    EXPECT_EQ(app_profile().get_string("MonitorSettings", "DialupUserName"), "bob");
    set_nmcli_program_for_testing({});
    (void)window;
}
} // namespace

namespace
{
// The report is written by hand and the event's result fields are filled in directly, so no agent
// runs. The page's script would change the title, which makes the title the sign of whether
// scripts were executed.
TEST_F(SentixWizard, ViewAsHtmlShowsTheReportWithoutItsScriptsOrFileAccess)
{
    const int id =
        add_event({"--kind", "analyze", "--site", "http://127.0.0.1:9/", "--name", "Shop"});
    ASSERT_GE(id, 0);
    const std::string report = root() + "/report/";
    fs::create_directories(report);
    write_text_file(report + "summary.htm",
                    "<html><head><title>Summary</title></head><body><p>All well</p>"
                    "<script>document.title = 'script ran';</script></body></html>");
    CSentixMainDlg* window = open_window();
    CMonitorEvent& e = *event_list().find(id);
    e.kind = kEventAnalyze;
    e.result = event_result::kSuccess;
    e.successes = 1;
    e.last_finished = monitor_now();
    e.last_report = report;
    select(0);
    ASSERT_TRUE(command_enabled(sentix_command::kReport));
    CModalDriver driver;
    driver.then(
        [&](wxDialog& dialog)
        {
            EXPECT_TRUE(dialog.FindWindow(1057)->IsShown());
            ASSERT_TRUE(dialog.FindWindow(1057)->IsEnabled());
            EXPECT_EQ(dynamic_cast<CDlgEventDetails&>(dialog).report_page(),
                      report + "summary.htm");
            // Opens the report view as a second modal dialog, handled by the driver's next step;
            // the details dialog is closed after it.
            click(dialog.FindWindow(1057));
            dialog.EndModal(wxID_CANCEL);
        });
    driver.then(
        [&](wxDialog& dialog)
        {
            auto& view = dynamic_cast<CDlgReportView&>(dialog);
            ASSERT_TRUE(view.browser().exists());
            // The page loads in the background, so the event loop has to run inside this step
            // until the address is there. This test takes no picture, so the limit on nested loops
            // described at screenshot() does not matter here.
            EXPECT_TRUE(run_until(
                [&]
                { return view.browser().loaded_url().find("summary.htm") != std::string::npos; },
                30s));
            // Half a second more after loading, so that a script would have had the time to change
            // the title before it is read.
            run_until([] { return false; }, 500ms);
            // The report's own script did not run: the title is the page's.
            EXPECT_EQ(view.browser().window()->GetCurrentTitle(), "Summary");
            dialog.EndModal(wxID_CANCEL);
        });
    run_command(sentix_command::kReport, driver);
    (void)window;
}
} // namespace

namespace
{
using namespace sentix_test;

TEST(SentixDetails, TheResultMessageStandsInTheMiddleOfItsBox)
{
    // lines, line height, box height: the empty lines in front.
    const struct
    {
        int lines;
        int line_height;
        int height;
        int blank;
    } cases[] = {
        {2, 20, 200, 4},                    // 10 lines fit: (10 - 2) / 2
        {3, 20, 200, 3},                    // odd room: the extra line goes below
        {1, 20, 200, 0},                    // one line: at the top
        {12, 20, 200, 0}, {10, 20, 200, 0}, // no room left
        {2, 0, 200, 0},                     // no measure of a line
    };
    // Traced for {3, 20, 200}: 200 / 20 = 10 lines fit, (10 - 3) / 2 = 3 in whole numbers, so 3
    // blank lines go above and 4 stay below. A line height of 0 must give 0 and must not be
    // divided by.
    for (const auto& c : cases)
        EXPECT_EQ(CDlgEventDetails::centring_lines(c.lines, c.line_height, c.height), c.blank)
            << c.lines << " lines of " << c.line_height << " in " << c.height;

    // A server check's result message in the Details dialog: blank lines above it, none when the
    // box is too low for more than the message.
    CMonitorEvent event;
    event.kind = kEventServerCheck;
    event.result = 0;
    event.last_finished = 1767225600;
    auto* dialog = new CDlgEventDetails(nullptr, event);
    dialog->Show();
    run_until([] { return false; }, 500ms);
    const std::string message = event.result_details();
    const std::string shown = dialog->results()->GetValue().utf8_string();
    // Has to be fatal: were the shown text shorter than the message, the unsigned subtraction on
    // the next line would wrap round and substr would throw.
    ASSERT_GE(shown.size(), message.size());
    EXPECT_EQ(shown.substr(shown.size() - message.size()), message);
    // The shown text must begin with at least two line ends. How many there are depends on the
    // font and the size of the box, so the exact number is left to the table above.
    EXPECT_EQ(shown.rfind("\r\n\r\n", 0), 0u) << "blank lines in front: " << shown;
    dialog->Destroy();
}
} // namespace
