/*
 * Starts and ends the scheduler process. OnInit reads the flags, finds the program's folder, loads
 * the texts, checks that the two sibling programs exist and looks for a running scheduler before
 * it opens the settings and creates the main window. An early end returns false and leaves the
 * exit code in m_start_exit_code, which stays 0 when a running scheduler was found. OnExit stores
 * values only once m_started is set, after the job queue is shut down.
 */
#include "monitor/ui/sentix_app.h"

#include "monitor/event_list.h"
#include "monitor/job_queue.h"
#include "monitor/monitor_values.h"
#include "monitor/ui/sentix_main_dlg.h"
#include "monitor/ui/sentix_ui_support.h"

#include "dialogs/dialog_prompts.h"
#include "document/help_pages.h"
#include "engine/io/internet_session.h"
#include "platform/folders.h"
#include "platform/process_messages.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/msgdlg.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
// An empty string from the table counts as missing, so messages stay readable when no table was
// loaded. The fallback must not be null, since it is made into a std::string.
std::string text_or(int number, const char* fallback)
{
    std::string text = load_string(number);
    return text.empty() ? std::string(fallback) : text;
}

// The text goes to stderr before the modal box opens, so a start from a terminal shows it while
// the box still waits.
void show_error(int number, const char* fallback)
{
    const std::string text = text_or(number, fallback);
    std::fprintf(stderr, "sentix: %s\n", text.c_str());
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(text_or(57344, "Vorda Sentinex")),
                 wxOK | wxICON_STOP);
}

bool file_exists(const std::string& path)
{
    // The error_code overload keeps a missing or unreachable path from throwing; it gives false
    // instead.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// The report templates the agent fills; true when every one is there. (The page of deleted
// files of a comparison is built without a template of its own.)
bool check_report_templates()
{
    for (const char* name :
         {"tplsummary.htm", "tplproblem.htm", "tplsite.htm", "tplbroken.htm", "tplpgswbroken.htm",
          "tplslowpages.htm", "tpltessal.htm", "tplpermmoved.htm", "tplproperties.htm",
          "tplcompadded.htm", "tplcompare.htm", "tplcompmodified.htm", "tplorphans.htm",
          "tplviruses.htm"})
        if (!file_exists(resource_folder() + "/reports/" + name))
            return false;
    return true;
}
} // namespace

bool CSentixApp::OnInit()
{
    std::string raw;
    // The arguments are joined with single blanks, so "/hide" and "/runlogevent" become "/hide
    // /runlogevent" for the parser.
    for (int i = 1; i < argc; ++i)
        raw += (i > 1 ? " " : "") + argv[i].utf8_string();
    const CSentixFlags flags = parse_sentix_flags(raw);

    // The program's folder, where skiffrel and plexarium are found.
    char self[4096];
    // readlink writes no terminating zero and returns -1 on failure, so the string is built from
    // the length, and a failure gives an empty folder.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
    // "/opt/app/sentix" becomes "/opt/app/". Without a slash, npos + 1 wraps to 0 and the folder
    // stays empty, which leads to the fallback below.
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    if (folder.empty() || ::chdir(folder.c_str()) != 0)
    {
        char here[4096];
        // The fallback also ends in "/", because program names are appended to the folder
        // directly.
        folder = ::getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" : "./";
    }
    monitor_values().program_folder = folder;
    if (!load_program_strings("sentix"))
        std::fprintf(stderr, "sentix: no string table (resources/sentix/strings.txt)\n");
    // The main program's dialogs that sentix hosts title their messages with sentix's name, and
    // their Help buttons open sentix's help pages.
    set_prompt_title(sentix_text(57344, kMonitorProductTitle));
    set_help_program("sentix");

    if (!file_exists(folder + text_or(1510, "skiffrel")))
    {
        show_error(135, "The agent program skiffrel could not be located.");
        m_start_exit_code = 1;
        return false;
    }
    if (!file_exists(folder + text_or(102, "plexarium")))
    {
        show_error(136, "The main program plexarium could not be located.");
        m_start_exit_code = 1;
        return false;
    }

    // One scheduler per user: a second start hands its request to the running one and ends.
    if (const auto running = find_process_window(kSentixWindowClass))
    {
        // A second start with /hide sends nothing. Otherwise the set-up request goes before the
        // run request, and a plain start asks for the window.
        if (!flags.hide)
        {
            const UINT message = flags.setup_log_event ? kSentixSetupLogEvent
                                 : flags.run_log_event ? kSentixRunLogEvent
                                                       : kSentixShowWindow;
            post_process_message(*running, message, 0, 0);
        }
        std::fprintf(stderr, "sentix: already running; the request went to it\n");
        return false;
    }
    // Missing templates only bring a message; the start goes on.
    if (!check_report_templates())
        show_error(1253, "One or more HTML template files are missing.");

    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    internet_global_init();
    load_monitor_values();
    // Set again after the load, so the folder found at this start stands whatever the load put
    // there.
    monitor_values().program_folder = folder;
    m_started = true;
    auto* window = new CSentixMainDlg(flags);
    SetTopWindow(window);
    return true;
}

int CSentixApp::OnExit()
{
    if (m_started)
    {
        // The queue goes down before the events are saved, so the saving does not run beside its
        // jobs.
        job_queue().shutdown();
        save_events();
        save_mail_defaults();
        const CMonitorValues& v = monitor_values();
        CProfile& p = app_profile();
        p.write_int(kMonitorSettingsSection, "DaysForReports", v.days_for_reports);
        p.write_int(kMonitorSettingsSection, "PlaySound", v.play_sound);
        p.write_int(kMonitorSettingsSection, "PlayDefault", v.play_default);
    }
    stop_process_messages();
    return wxApp::OnExit();
}
