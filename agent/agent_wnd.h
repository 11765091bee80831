// agent_wnd.h: the agent's one window, never shown: it owns the job, receives the reading
// engine's bus events and its workers' posts, and reports the job's progress to the monitor.
#pragma once

#include "agent/agent_command.h"
#include "agent/log_analyser_runner.h"
#include "agent/monitor_site.h"
#include "engine/read/site_info.h"
#include "platform/process_messages.h"
#include "platform/window_messages.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSiteManager;
class CTransferJob;

// ---- Messages the window receives ------------------------------------------------------------
constexpr UINT kMsgAgentNewLevel = 0x469;       // bus event 0
constexpr UINT kMsgAgentReadDone = 0x46a;       // bus event 3
constexpr UINT kMsgAgentExternalDone = 0x47a;   // bus event 5
constexpr UINT kMsgAgentRestartAgent = 0x471;   // bus event 8
constexpr UINT kMsgAgentConnectionLost = 0x47d; // bus event 9
constexpr UINT kMsgAgentCurrentURL = 0x46f;     // bus event 6
constexpr UINT kMsgAgentStatistics = 0x475;     // bus event 12
constexpr UINT kMsgAgentClose = 0x0010;         // the window closes itself
/// The stop request: the monitor's registered message "RWM_STOPSCANANDCLOSE", posted to the
/// window it finds under agent_window_class(job id); SIGTERM and SIGINT post it too.
UINT agent_stop_message();
/// The class name under which the job's window is reachable from the monitor.
std::string agent_window_class(std::uint32_t job_id);

// ---- Messages the window posts to the monitor (wParam: the job id) ---------------------------
constexpr UINT kMsgMonitorStatus = 0x425; // lParam: status; status 5 | exit code << 16
constexpr UINT kMsgMonitorCounter1 = 0x426;
constexpr UINT kMsgMonitorCounter2 = 0x427;
constexpr UINT kMsgMonitorLogIndex = 0x429;
constexpr UINT kMsgMonitorLogBytes = 0x42a;
constexpr UINT kMsgMonitorLogSize = 0x42b;

// ---- Job statuses -----------------------------------------------------------------------------
constexpr int kStatusReading = 1;
constexpr int kStatusExternal = 2;
constexpr int kStatusComparing = 3;
constexpr int kStatusSaving = 4;
constexpr int kStatusFinished = 5;
constexpr int kStatusLoadingMap = 6;
constexpr int kStatusReadingBaseline = 7;
constexpr int kStatusReadingComparison = 9;
constexpr int kStatusWritingResults = 11;
constexpr int kStatusLogServerReached = 12;
constexpr int kStatusAnalyser = 13;
constexpr int kStatusFetchingLogs = 14;
constexpr int kStatusCopyingLogs = 15;

/// The exit code of a job that was stopped: the code a terminated agent has always reached the
/// monitor with, which records such a run as stopped by itself.
constexpr int kExitStopped = 0;

/// The progress timer's period.
constexpr std::chrono::milliseconds kProgressPeriod{500};

/// The HTML reports of an analysis into folder: the sections the site's checks ask for, the site
/// page from the site's own rows, Tessal types without the main program's frames note. A report
/// that stops early says why on standard error.
void write_agent_html_reports(CMonitorSite& site, const std::string& folder);

/// The job window. Everything runs on the thread that made it; the engine's threads, the log
/// fetch and the analyser runner reach it only by posted messages.
class CAgentWnd
{
public:
    explicit CAgentWnd(const CAgentCommand& command);
    /// Stops what still runs and deletes the sites with their readings.
    ~CAgentWnd();
    CAgentWnd(const CAgentWnd&) = delete;
    CAgentWnd& operator=(const CAgentWnd&) = delete;

    /// Creates the window and starts the job of its mode. False when the window could not be
    /// made.
    bool create_hidden();
    HWND window() const { return m_window; }
    /// True once the window has closed itself: the job is over.
    bool closed() const { return m_closed; }
    int exit_code() const { return m_exit_code; }
    /// Runs the progress report when a period has passed since the last one; the program's
    /// loops call it on every pass.
    void tick();
    /// How long until the next progress report is due.
    std::chrono::milliseconds until_next_tick() const;

private:
    LRESULT on_message(UINT msg, WPARAM wparam, LPARAM lparam);
    void OnCreate();
    /// The progress timer: posts to the monitor what changed since the last report.
    void OnTimer();
    /// The close message: the window goes, and with it the job's loop.
    void OnDestroy();
    void report_progress();
    /// The one progress line on standard error while it is a terminal.
    void show_progress_line();
    void post_monitor(UINT msg, std::int64_t value) const;

    CMonitorSite* current_site() const;
    CSiteManager* current_manager() const;
    int open_first_site();
    int open_second_site();
    int open_site_file(CMonitorSite& site, const std::string& path, bool& is_site_map);
    int start_site_scan();
    /// Runs an engine call that delivers messages, deferring the end events it lets through.
    template <class Call> void in_engine(Call&& call);
    void on_read_done();
    void on_external_done();
    void on_scan_finished();
    void compare_sites();
    void finish_job();
    int write_results(int flag);
    void on_current_url();
    void on_statistics(WPARAM kind, LPARAM flags);
    void on_stop();

    int start_get_logs();
    bool start_analyser();
    void on_logs_fetched(WPARAM failed);
    void on_fetch_failed(WPARAM job);
    void on_analyser_done(WPARAM code, LPARAM read);
    void on_analyser_failed();
    std::string take_ftp_password();
    /// Hands the fetch's failures to the monitor; returns the sources that failed.
    std::vector<std::string> hand_over_failures();
    /// Renames each fetched log over its place, drops the files of the failed sources; false
    /// when a fetched log could not be put in place.
    bool settle_fetched_logs(const std::vector<std::string>& failed);
    void discard_fetched_logs();

    CAgentCommand m_command;
    std::unique_ptr<CMonitorSite> m_first;
    std::unique_ptr<CMonitorSite> m_second;
    std::unique_ptr<CTransferJob> m_log_fetch;
    std::unique_ptr<CLogAnalyserRunner> m_runner;
    std::vector<std::string> m_rejected; // log sources that name no file to fetch
    // Each FTP log's source, the hidden file it is fetched into and its place (native paths).
    struct CFetchedLog
    {
        std::string source, temp, destination;
    };
    std::vector<CFetchedLog> m_fetched_logs;
    CProxySettings m_proxy;
    bool m_proxy_loaded = false;
    int m_status = 0;
    std::int64_t m_counter1 = 0;
    std::int64_t m_counter2 = 0;
    std::int64_t m_log_index = -1;
    std::int64_t m_bytes_done = 0;
    std::int64_t m_file_size = 0;
    int m_current = 0; // 0 none, 1 the first site, 2 the second
    std::optional<CWindowAddress> m_monitor;
    HWND m_window = 0;
    int m_exit_code = 0;
    bool m_closed = false;
    bool m_finished = false;
    bool m_stop_requested = false;
    bool m_initializing = false; // inside CSiteManager::Initialize
    // Engine calls that deliver this thread's messages while they wait (Initialize, stopping or
    // restarting agents) are on the stack: the end of a reading must wait until they returned.
    int m_engine_depth = 0;
    bool m_deferred_done = false;     // a reading-finished event that came meanwhile
    bool m_deferred_external = false; // an external-tests-done event that came meanwhile
    bool m_external_running = false;
    bool m_in_read_done = false;
    bool m_scan_finished = false;              // of the current site
    bool m_read_here = false;                  // the current site was read by this job, not loaded
    CSiteManager* m_pending_manager = nullptr; // the manager being initialised
    std::chrono::steady_clock::time_point m_last_tick;
    bool m_terminal = false; // standard error is a terminal: a progress line is shown
    struct CProgressLine
    {
        int status = 0; // the phase the rate is counted in
        std::chrono::steady_clock::time_point started;
        std::int64_t counter = 0; // counter 1 when the phase began
        std::chrono::steady_clock::time_point shown;
    } m_line;

    // What was last posted to the monitor, so only changes travel.
    struct CPosted
    {
        int status = 0;
        std::int64_t counter1 = 0, counter2 = 0, log_index = -1, bytes_done = 0, file_size = 0;
    } m_posted;
};
