// sentix_main_dlg.h: the scheduler's main window. It drives the scheduling loop every 200 ms,
// takes the agent's messages and a second start's requests, shows the events with their states,
// and lives in the notification area while it is hidden.
#pragma once

#include "monitor/scheduler.h"

#include "platform/window_messages.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CWxMessageAdapter;
class CSentixTrayIcon;
class CMonitorEvent;
class wxListCtrl;
class wxImageList;

/// The window class (and title) by which a second start finds the running scheduler.
constexpr const char* kSentixWindowClass = "_VordaSentix_";
/// What a second start posts to it.
constexpr UINT kSentixShowWindow = 0x463;
constexpr UINT kSentixSetupLogEvent = 0x464;
constexpr UINT kSentixRunLogEvent = 0x465;

/// Command ids of the window's menus, toolbar and notification-area menu (wx takes ids below
/// 0x7fff only).
namespace sentix_command
{
constexpr int kAdd = 1039;
constexpr int kEdit = 1212;
constexpr int kDelete = 1038;
constexpr int kReport = 1025;
constexpr int kEnable = 5013;
constexpr int kStartNow = 5005;
constexpr int kStopNow = 5006;
constexpr int kOpenSiteMap = 5011;
constexpr int kExitQuestion = 5004;
constexpr int kShowHide = 5014;
constexpr int kEventHistory = 5007;
constexpr int kDialUp = 5015;
constexpr int kLaunchMain = 5016;
constexpr int kPreferences = 5008;
constexpr int kHelpTopics = 5012;
constexpr int kAbout = 16;
} // namespace sentix_command

/// The start-up flags of the command line.
struct CSentixFlags
{
    bool hide = false;
    bool setup_log_event = false;
    bool run_log_event = false;
};

/// Reads the flags from the raw argument text (the arguments joined by blanks): each switch is
/// recognised at the start of the text, without regard to case, and nothing after it is read.
CSentixFlags parse_sentix_flags(const std::string& raw_arguments);

/// Starts the main program on the site map by argument vector ("plexarium /open PATH"), not
/// waited for. False, with an event-log line under the event's id, when it cannot start.
bool open_site_map(const CMonitorEvent& event);

class CSentixMainDlg : public wxFrame
{
public:
    /// Loads the stored events, fills the rows, starts the 200 ms timer and adds the icon.
    /// class_name is the name a second start looks for; empty leaves the window unexposed
    /// (tests that run it beside another scheduler).
    CSentixMainDlg(const CSentixFlags& flags, const std::string& class_name = kSentixWindowClass);
    ~CSentixMainDlg() override;

    /// One tick of the 200 ms timer: the loop, the icon, the rows, the command-line requests.
    void on_tick();
    /// Removes the icon, sets the exit flag and closes the window, which ends the program.
    void exit_now();
    /// The exit command: asks when events are scheduled, then exit_now().
    void on_exit_question();
    /// Shows the window in its normal state and brings it to the front.
    void show_window();

    wxListCtrl* event_list_ctrl() const { return m_list; }
    CScheduler& loop() { return m_loop; }
    /// The window a second start posts its request to.
    HWND instance_window() const;
    /// True while the notification-area icon is shown.
    bool has_tray_icon() const;
    /// The row the user selected, -1 for none.
    int selected_row() const { return m_selected; }
    void select_row(int row);
    /// The tray icon's current picture: 0 idle, 1 to 9 the frames of the light running along the
    /// links; attention (a failure the user has not seen) adds 100.
    int tray_picture() const { return m_tray_picture; }
    /// The question exit_now would ask; tests replace it (the answer true means Yes).
    static void set_question_for_testing(std::function<bool(const std::string&)> answer);

    // ---- The event commands -------------------------------------------------------------
    void on_add();
    void on_edit();
    void on_delete();
    bool can_delete();
    void on_report();
    bool has_results();
    void on_enable();
    void on_event_history();
    void on_preferences();
    void on_dialup();
    /// Runs the wizard on the event: 0 cancelled, 1 or 2 finished.
    int run_event_wizard(CMonitorEvent& event, bool log_setup);
    /// Appends a row and a copy of the finished new event, and selects it.
    void add_event(const CMonitorEvent& event);
    /// The log-analysis set-up a second start or the command line asks for.
    void setup_log_event();
    /// The position of the first log-analysis event, -1 when none.
    int find_log_event();
    /// True while an edit of the event waits for its running job to end.
    bool has_pending_edit(int event_id) const { return m_pending_edits.count(event_id) != 0; }

private:
    void write_row(long row, const CMonitorEvent& event);
    void apply_pending_edits();

    void build_menus();
    void build_list();
    void fill_rows();
    void refresh_rows();
    void update_icon();
    void save_placement();
    void on_close(wxCloseEvent& event);
    void on_command(wxCommandEvent& event);
    void on_update(wxUpdateUIEvent& event);
    LRESULT on_instance_message(UINT msg);
    CMonitorEvent* selected_event();

    CSentixFlags m_flags;
    CScheduler m_loop;
    wxTimer m_timer;
    wxListCtrl* m_list = nullptr;
    std::unique_ptr<wxImageList> m_images;
    std::unique_ptr<CSentixTrayIcon> m_tray;
    std::unique_ptr<CWxMessageAdapter> m_agent_window;
    std::unique_ptr<CWxMessageAdapter> m_instance_window;
    std::string m_class_name;
    int m_selected = -1;
    bool m_status_stale = true;
    bool m_exit = false;
    bool m_first_tick = true;
    int m_animation = 0;
    int m_tray_picture = -1;
    bool m_row_direction = false;
    // Edits of events whose job ran when the wizard finished: a running job keeps the event as
    // it started with, and the edit takes effect once the job has ended.
    std::map<int, CMonitorEvent> m_pending_edits;
};
