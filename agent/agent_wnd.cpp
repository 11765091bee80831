/*
 * Runs one agent job behind a hidden window: it reads a site and writes its results, reads two
 * sites and compares them, or fetches log files and has them analysed. The engine, the transfer
 * and the analyser runner report back as messages, and each handler either starts the next stage
 * or calls finish_job. Status, counters and exit code are members that a periodic tick sends to
 * the monitor. Calls into the engine can pump messages, so handlers may run inside one another;
 * the flags and the depth counter keep a stage from ending twice or in the middle of an engine
 * call.
 */
#include "agent/agent_wnd.h"

#include "core/link_values.h"
#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/graph/link_graph.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "engine/read/transfer_job.h"
#include "engine/storage/scrambler.h"
#include "engine/storage/site_folders.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/html_report.h"
#include "reports/report_host.h"
#include "reports/report_sections.h"
#include "reports/site_comparison.h"
#include "reports/site_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace
{
std::int64_t now_seconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The bus events of a reading job, each with the message number it arrives as.
constexpr struct
{
    int event;
    UINT message;
} kSubscriptions[] = {
    {kEventNewLevel, kMsgAgentNewLevel},
    {kEventReadDone, kMsgAgentReadDone},
    {kEventExternalCheckDone, kMsgAgentExternalDone},
    {kEventRestartAgent, kMsgAgentRestartAgent},
    {kEventConnectionLost, kMsgAgentConnectionLost},
    {kEventCurrentURL, kMsgAgentCurrentURL},
    {kEventStatistics, kMsgAgentStatistics},
};

// How long the end of a reading waits for the threads that announced it to be gone.
constexpr std::chrono::seconds kThreadEndWait{30};

// A progress line stands on standard error (a terminal), to be rewritten or cleared.
bool g_progress_shown = false;

// The carriage return and the erase sequence wipe the line in place, so the next message starts on
// an empty line. The flag is set only after a line was drawn on a terminal, which keeps the
// sequence out of log files and pipes.
void clear_progress_line()
{
    if (!g_progress_shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    g_progress_shown = false;
}

void complain(const std::string& text)
{
    // Without this the message would be appended to the rewritten progress line.
    clear_progress_line();
    std::fprintf(stderr, "skiffrel: %s\n", text.c_str());
}

// What the job is doing, as the progress line names it; empty for a status it does not show.
const char* phase_text(int status)
{
    switch (status)
    {
    case kStatusReading:
        return "reading";
    case kStatusReadingBaseline:
        return "reading the baseline";
    case kStatusReadingComparison:
        return "reading the comparison site";
    case kStatusExternal:
        return "checking external links";
    case kStatusLoadingMap:
        return "loading the site map";
    case kStatusSaving:
        return "saving the site map";
    case kStatusWritingResults:
        return "writing the results";
    case kStatusComparing:
        return "comparing";
    case kStatusLogServerReached:
    case kStatusFetchingLogs:
        return "fetching the logs";
    case kStatusCopyingLogs:
        return "copying the logs";
    case kStatusAnalyser:
        return "running the log analyser";
    default:
        return "";
    }
}
} // namespace

UINT agent_stop_message()
{
    // The number is registered on the first call and then kept. Initialisation of a function's
    // static is thread-safe, which matters because the signal thread calls this as well as the job
    // window's handler.
    static const UINT message = register_window_message("RWM_STOPSCANANDCLOSE");
    return message;
}

std::string agent_window_class(std::uint32_t job_id)
{
    char text[32];
    // Job 0x1f gives skiffrel-job-1f. The longest name, with eight hexadecimal digits, takes 22
    // bytes with its terminator, so the buffer suffices.
    std::snprintf(text, sizeof text, "skiffrel-job-%x", job_id);
    return text;
}

CAgentWnd::CAgentWnd(const CAgentCommand& command)
    : m_command(command), m_terminal(::isatty(STDERR_FILENO) == 1)
{
    // Without a usable address m_monitor stays empty, and the job runs the same but posts nothing.
    if (!command.monitor_window.empty())
        m_monitor = parse_window_address(command.monitor_window);
}

// The workers go first because they were given this window as their owner. Subscriptions are
// cancelled before the window is destroyed, and the sites go last because message handlers reach
// into them. After a normal end OnDestroy has already set m_window to 0 and the window block is
// skipped.
CAgentWnd::~CAgentWnd()
{
    m_runner.reset();
    m_log_fetch.reset();
    discard_fetched_logs(); // a stopped fetch posts neither done nor failed
    if (m_window != 0)
    {
        CSubscriber::instance().cancel_all(m_window);
        destroy_window(m_window);
    }
    m_second.reset();
    m_first.reset();
}

bool CAgentWnd::create_hidden()
{
    // The callback holds this object's address, so the window must not outlive it; OnDestroy or
    // the destructor sees to that.
    m_window = create_window([this](UINT msg, WPARAM wparam, LPARAM lparam)
                             { return on_message(msg, wparam, lparam); });
    if (m_window == 0)
        return false;
    // The monitor finds the job's window by the job id to ask it to stop.
    expose_window(m_window, agent_window_class(m_command.job_id));
    m_last_tick = std::chrono::steady_clock::now();
    // The job starts here, before the message loop runs. A job that cannot begin does not make
    // this method fail: finish_job posts the close message, and the loop then ends with the job's
    // exit code.
    OnCreate();
    return true;
}

// Called from the message loop and from waits inside the engine, so it checks the time itself. The
// next period counts from this report, not from a fixed schedule, and periods missed during a long
// call are not made up.
void CAgentWnd::tick()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last_tick < kProgressPeriod)
        return;
    m_last_tick = now;
    OnTimer();
}

void CAgentWnd::OnTimer()
{
    report_progress();
}

void CAgentWnd::show_progress_line()
{
    // Only for a person watching: the monitor reads the window messages, and a log file or a
    // pipe gets no line rewritten in place.
    if (!m_terminal || m_finished)
        return;
    const char* phase = phase_text(m_status);
    if (*phase == '\0')
        return;
    const auto now = std::chrono::steady_clock::now();
    // At most four lines a second, however often the counters move.
    if (g_progress_shown && now - m_line.shown < std::chrono::milliseconds(250))
        return;
    m_line.shown = now;
    // A new phase restarts the clock and the counter base, so the rate covers this phase alone.
    // Starting at 100 and standing at 160 three seconds later, the line shows 20 a second.
    if (m_status != m_line.status)
    {
        m_line.status = m_status;
        m_line.started = now;
        m_line.counter = m_counter1;
    }
    std::string line = std::string("skiffrel: ") + phase;
    const bool reading = m_status == kStatusReading || m_status == kStatusReadingBaseline ||
                         m_status == kStatusReadingComparison;
    if (reading || m_status == kStatusExternal)
    {
        line += ": " + format_thousands(m_counter1) + (reading ? " read, " : " checked, ") +
                format_thousands(m_counter2) + (reading ? " waiting" : " to go");
        const double seconds = std::chrono::duration<double>(now - m_line.started).count();
        // During the first second no rate is shown, which also avoids a division by zero on the
        // phase's first line.
        if (seconds >= 1.0)
        {
            char rate[48];
            std::snprintf(rate, sizeof rate, ", %.0f a second",
                          static_cast<double>(m_counter1 - m_line.counter) / seconds);
            line += rate;
        }
    }
    // The erase sequence after the text removes what is left of a longer earlier line.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    g_progress_shown = true;
}

void CAgentWnd::OnDestroy()
{
    // Events stop before the window goes, so none is sent to a destroyed window. Setting m_window
    // to 0 tells the destructor that this work is done, and m_closed ends the message loop.
    CSubscriber::instance().cancel_all(m_window);
    unexpose_window(agent_window_class(m_command.job_id));
    destroy_window(m_window);
    m_window = 0;
    m_closed = true;
}

std::chrono::milliseconds CAgentWnd::until_next_tick() const
{
    const auto due = m_last_tick + kProgressPeriod;
    const auto now = std::chrono::steady_clock::now();
    if (due <= now)
        return std::chrono::milliseconds(0);
    // The cast cuts off fractions, so one millisecond is added: with 12.7 ms to go the wait is 13
    // ms. Otherwise the loop would wake just before the tick is due and spin with waits of 0.
    return std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
           std::chrono::milliseconds(1);
}

void CAgentWnd::post_monitor(UINT msg, std::int64_t value) const
{
    if (!m_monitor)
        return;
    // The job id goes along with each value, so the receiver can tell which job it belongs to.
    post_process_message(*m_monitor, msg, m_command.job_id, static_cast<LPARAM>(value));
}

// Compares each value with the last one posted and sends only the changes, so an idle job costs
// the monitor no messages. The terminal line is refreshed first and does not depend on a monitor.
void CAgentWnd::report_progress()
{
    show_progress_line();
    if (!m_monitor)
        return;
    if (m_status != m_posted.status)
    {
        std::int64_t value = m_status;
        // The end and its exit code travel in one message, the code shifted above the low 16 bits:
        // 104 adds 6815744 to the status. The exit code must therefore be final before the status
        // becomes kStatusFinished.
        if (m_status == kStatusFinished)
            value |= static_cast<std::int64_t>(m_exit_code) << 16;
        post_monitor(kMsgMonitorStatus, value);
        m_posted.status = m_status;
    }
    if (m_counter1 != m_posted.counter1)
    {
        post_monitor(kMsgMonitorCounter1, m_counter1);
        m_posted.counter1 = m_counter1;
    }
    if (m_counter2 != m_posted.counter2)
    {
        post_monitor(kMsgMonitorCounter2, m_counter2);
        m_posted.counter2 = m_counter2;
    }
    if (m_log_index != m_posted.log_index)
    {
        post_monitor(kMsgMonitorLogIndex, m_log_index);
        m_posted.log_index = m_log_index;
        m_posted.bytes_done = 0; // a new file: its bytes travel unless they are 0
    }
    if (m_bytes_done != m_posted.bytes_done)
    {
        post_monitor(kMsgMonitorLogBytes, m_bytes_done);
        m_posted.bytes_done = m_bytes_done;
    }
    if (m_file_size != m_posted.file_size)
    {
        post_monitor(kMsgMonitorLogSize, m_file_size);
        m_posted.file_size = m_file_size;
    }
}

LRESULT CAgentWnd::on_message(UINT msg, WPARAM wparam, LPARAM lparam)
{
    // Tested apart from the switch because this number is registered at run time and a case label
    // needs a constant.
    if (msg == agent_stop_message())
    {
        on_stop();
        return 0;
    }
    switch (msg)
    {
    case kMsgAgentReadDone:
        on_read_done();
        break;
    case kMsgAgentExternalDone:
        on_external_done();
        break;
    case kMsgAgentRestartAgent:
        // While Initialize runs, current_manager already returns the pending manager, so
        // m_initializing is tested as well to keep restarts away from a half-started reading.
        if (CSiteManager* manager = current_manager(); manager != nullptr && !m_initializing)
            in_engine([&] { manager->restart_parsing_agent(static_cast<int>(wparam)); });
        break;
    case kMsgAgentConnectionLost:
        if (CSiteManager* manager = current_manager(); manager != nullptr && !m_initializing)
            in_engine([&] { manager->restart_all_agents(); });
        break;
    case kMsgAgentCurrentURL:
        on_current_url();
        break;
    case kMsgAgentStatistics:
        on_statistics(wparam, lparam);
        break;
    case kMsgTransferDone:
        on_logs_fetched(wparam);
        break;
    case kMsgTransferFailed:
        on_fetch_failed(wparam);
        break;
    case kMsgAnalyserDone:
        on_analyser_done(wparam, lparam);
        break;
    case kMsgAnalyserFailed:
        on_analyser_failed();
        break;
    case kMsgTransferProgress:
        // Transfer figures are only stored here; the next report_progress sends them, so a fast
        // transfer cannot flood the monitor.
        m_log_index = static_cast<std::int64_t>(wparam);
        m_bytes_done = lparam;
        break;
    case kMsgTransferFileSize:
        m_log_index = static_cast<std::int64_t>(wparam);
        m_file_size = lparam;
        break;
    case kMsgTransferConnected:
        m_status = kStatusLogServerReached;
        break;
    case kMsgAgentClose:
        OnDestroy();
        break;
    default:
        break; // the new-level event among them
    }
    return 0;
}

// A return of 0 from the start methods means that nothing is under way and no later message will
// end the job, so it is finished here. With 1, either a message will carry it on or it has already
// called finish_job.
void CAgentWnd::OnCreate()
{
    init_site_info_folder();
    if (m_command.mode == kModeGetLogs)
    {
        if (start_get_logs() == 0)
            finish_job();
        return;
    }
    // Subscriptions are made before the first site is opened, because a reading can publish events
    // from its start. A log job takes none, and finish_job accordingly cancels none for it.
    for (const auto& s : kSubscriptions)
    {
        CError status;
        CSubscriber::instance().subscribe(s.event, m_window, s.message, status);
    }
    if (open_first_site() == 0)
        finish_job();
}

CMonitorSite* CAgentWnd::current_site() const
{
    return m_current == 1 ? m_first.get() : m_current == 2 ? m_second.get() : nullptr;
}

CSiteManager* CAgentWnd::current_manager() const
{
    // During Initialize the site does not own its manager yet. Returning the pending one lets a
    // stop request reach a reading that is still starting.
    if (m_pending_manager != nullptr)
        return m_pending_manager;
    const CMonitorSite* site = current_site();
    return site != nullptr ? site->settings().site_manager() : nullptr;
}

// Gives two answers: the return value says whether the file could be opened, and is_site_map
// whether it already holds a finished reading. A record still has to be scanned by the caller; a
// site map must not be.
int CAgentWnd::open_site_file(CMonitorSite& site, const std::string& path, bool& is_site_map)
{
    is_site_map = false;
    CSiteMapError error;
    switch (site.open(path, error))
    {
    case SiteFileKind::Record:
        return 1;
    case SiteFileKind::SiteMap:
        is_site_map = true;
        m_status = kStatusLoadingMap;
        report_progress();
        return 1;
    case SiteFileKind::Failed:
        break;
    }
    complain(path.empty() ? std::string("no site file was given")
                          : "the site file " + path + " could not be read: " + error.message);
    return 0;
}

int CAgentWnd::open_first_site()
{
    m_current = 1;
    m_scan_finished = false;
    m_read_here = false;
    m_first = std::make_unique<CMonitorSite>();
    bool is_site_map = false;
    if (open_site_file(*m_first, m_command.first_path, is_site_map) == 0)
    {
        // A baseline without a reading: the comparison step writes what could not be loaded.
        if (m_command.mode == kModeCompare)
            return open_second_site();
        return 0;
    }
    if (!is_site_map)
    {
        // The proxy settings are loaded when the first scan needs them and shared by both sites;
        // the flag spares the second scan another load.
        m_proxy.load();
        m_proxy_loaded = true;
        return start_site_scan();
    }
    if (m_command.mode == kModeCompare)
        return open_second_site();
    // A site map given to an analysis: its reading is the one whose results are written.
    on_scan_finished();
    return 1;
}

// A record is scanned, and its end leads to compare_sites through on_scan_finished. A site map
// goes there at once, and so does a file that could not be opened, since compare_sites also
// reports the missing reading. It finishes the job itself, hence the 1.
int CAgentWnd::open_second_site()
{
    m_current = 2;
    m_scan_finished = false;
    m_read_here = false;
    m_second = std::make_unique<CMonitorSite>();
    bool is_site_map = false;
    if (open_site_file(*m_second, m_command.second_path, is_site_map) != 0 && !is_site_map)
    {
        if (!m_proxy_loaded)
        {
            m_proxy.load();
            m_proxy_loaded = true;
        }
        return start_site_scan();
    }
    compare_sites();
    return 1;
}

int CAgentWnd::start_site_scan()
{
    CMonitorSite& site = *current_site();
    CSiteInfo& settings = site.settings();
    const int threads = app_profile().get_int("Settings", "NumThreads", 4);
    const int read_image_data = app_profile().get_int("Settings", "ReadImageData", 0);
    settings.ReadStart = now_seconds();
    try
    {
        // The local pointer owns the manager until Initialize has succeeded. On each failing path
        // it is destroyed on return, and the site is left without a manager, which compare_sites
        // takes as no reading.
        auto manager = std::make_unique<CSiteManager>(threads);
        manager->set_read_image_data(read_image_data);
        const bool local = settings.IsLocalSite == 1;
        if (local)
        {
            struct stat st
            {
            };
            const std::string native = to_native_path(settings.SiteAddress);
            // A missing folder is caught before the engine starts, so the job ends with 100 and a
            // message naming the folder.
            if (native.empty() || ::stat(native.c_str(), &st) != 0)
            {
                site.set_failed();
                m_exit_code = 100;
                complain("the site folder " + (native.empty() ? settings.SiteAddress : native) +
                         " does not exist");
                return 0;
            }
        }
        CError status;
        // Both are set before the call because Initialize can let messages through: a stop
        // arriving meanwhile needs the pending manager, and the restart and progress handlers need
        // to know they must keep away.
        m_initializing = true;
        m_pending_manager = manager.get();
        bool ok = false;
        in_engine(
            [&] {
                ok = manager->Initialize(settings, local ? kAccessLocalFolder : kAccessHTTP,
                                         m_proxy, status);
            });
        m_pending_manager = nullptr;
        m_initializing = false;
        if (!ok)
        {
            site.set_failed();
            // A start broken off by a stop request is no error, so it is not complained about.
            if (!m_stop_requested)
                complain("the reading of " + site.site_address() +
                         " could not be started: " + status.get_message());
            return 0;
        }
        // Ownership moves to the site; from here on current_manager finds the manager through the
        // site's settings.
        settings.set_site_manager(std::move(manager));
        m_read_here = true;
        // A stop during Initialize only interrupted the transfer there. If Initialize succeeded
        // all the same, the agents are running and have to be stopped now, because on_stop ignores
        // a second request.
        if (m_stop_requested)
        {
            CSiteManager* reading = settings.site_manager();
            in_engine([reading] { reading->stop_parsing_agents(); });
        }
        return 1;
    }
    catch (const std::exception& e)
    {
        // Unwinding has already destroyed the manager, so the pointer is cleared before another
        // message can follow it.
        m_pending_manager = nullptr;
        m_initializing = false;
        complain(std::string("the reading could not be started: ") + e.what());
        return 0;
    }
}

// Wraps calls into the engine, which may deliver messages before they return. End events arriving
// meanwhile are only noted, and the outermost call posts them again once the depth is back to 0;
// at a depth of 2 the inner return posts nothing. Posting, instead of calling the handler, lets it
// run from the message loop with no engine call beneath it.
template <class Call> void CAgentWnd::in_engine(Call&& call)
{
    ++m_engine_depth;
    call();
    if (--m_engine_depth > 0)
        return;
    if (m_deferred_done)
        post_message(m_window, kMsgAgentReadDone, 0, 0);
    if (m_deferred_external)
        post_message(m_window, kMsgAgentExternalDone, 0, 0);
    m_deferred_done = false;
    m_deferred_external = false;
}

// Decides what follows when the parsing agents report their end: another pass, the external link
// check, or the end of the scan. Late and repeated events are dropped by the flags, as the scan
// may have ended or a link check may have begun.
void CAgentWnd::on_read_done()
{
    if (m_engine_depth > 0)
    {
        m_deferred_done = true;
        return;
    }
    CMonitorSite* site = current_site();
    CSiteManager* manager = current_manager();
    if (site == nullptr || manager == nullptr || m_scan_finished || m_in_read_done ||
        m_external_running)
        return;
    // The wait below pumps messages, so a second end event could enter here again; the flag turns
    // it away.
    m_in_read_done = true;
    // The last agent announces the end before its thread is gone.
    wait_while_pumping([manager] { return manager->running_agents() == 0; }, kThreadEndWait);
    m_in_read_done = false;
    // A stop or another event handled during the wait may have ended this scan or moved the job to
    // another manager, so the state is checked afresh.
    if (m_scan_finished || current_manager() != manager)
        return;
    // The extra pass runs once per site: its own end event comes back here with second_pass_done
    // set and falls through to the steps below. A stopped reading gets none.
    if (!m_stop_requested && !site->second_pass_done() &&
        manager->access_mode() == kAccessLocalFolder && manager->level_limit() == kWholeSite)
    {
        // A folder read to its full depth gets one more pass over the nodes still waiting.
        site->set_second_pass_done();
        manager->graph().queue_unparsed_nodes();
        return;
    }
    // External links are checked for an analysis only, never for a comparison's sites. The flag
    // makes later read-done events harmless until on_external_done or a stop clears it.
    if (m_current == 1 && m_command.mode == kModeAnalyze && site->settings().CheckExternal != 0 &&
        !m_stop_requested)
    {
        m_external_running = true;
        // Results of links dropped during the read are forgotten before every link is tested.
        manager->graph().clear_external_results();
        manager->check_external_links();
        return;
    }
    on_scan_finished();
}

void CAgentWnd::on_external_done()
{
    if (m_engine_depth > 0)
    {
        m_deferred_external = true;
        return;
    }
    CSiteManager* manager = current_manager();
    if (!m_external_running || manager == nullptr)
        return;
    wait_while_pumping([manager] { return manager->running_external_agents() == 0; },
                       kThreadEndWait);
    // A stop handled during the wait clears the flag and ends the scan itself, so there is nothing
    // left to do here.
    if (!m_external_running)
        return;
    m_external_running = false;
    on_scan_finished();
}

// The single end of a scan, reached from a finished reading, a finished link check, a stop, or a
// loaded site map. The flag lets it act once per site; opening a site resets it.
void CAgentWnd::on_scan_finished()
{
    if (m_scan_finished)
        return;
    m_scan_finished = true;
    CMonitorSite& site = *current_site();
    CSiteInfo& settings = site.settings();
    // A site map brought its reading, and with it its times and server, along.
    const bool read_here = settings.ReadStart > 0 && m_read_here;
    if (read_here)
        settings.ReadEnd = now_seconds();
    if (m_stop_requested)
        settings.ReadStopped = 1;
    // Results are taken from the manager while it still exists and before anything is saved or
    // written from them.
    if (CSiteManager* manager = settings.site_manager())
        site.collect_results(*manager);
    if (site.failed() && !site.failure_reason().empty())
        complain(site.site_address() + " could not be read: " + site.failure_reason());

    if (m_command.mode == kModeAnalyze)
    {
        if (read_here)
            settings.ServerSoftware = server_description();
        if (!site.failed())
        {
            // Saving and writing block the message loop, so the new status is reported at once
            // instead of at the next tick.
            m_status = kStatusSaving;
            report_progress();
            CSiteMapError error;
            if (!m_command.second_path.empty() && !site.save(m_command.second_path, error))
                complain("the site map could not be saved: " + error.message);
        }
        m_status = kStatusWritingResults;
        report_progress();
        // The exit code comes from the results file alone; the outcome of the HTML reports is
        // ignored. The manager is released only afterwards, because the reports read from it.
        m_exit_code = write_results(0);
        write_results(1);
        settings.set_site_manager(nullptr);
        finish_job();
        return;
    }
    if (m_current == 2)
    {
        compare_sites();
        return;
    }
    if (site.failed())
    {
        // With a failed baseline there is nothing to compare against, so the second site is not
        // read at all.
        m_exit_code = 101;
        finish_job();
        return;
    }
    // This was the baseline of a comparison. After a stop the second site is skipped; otherwise
    // its opening drives the job on, and only a 0 has to be finished here.
    if (m_stop_requested || open_second_site() == 0)
        finish_job();
}

// Settles the comparison's exit code in a fixed order: 101 for a failed baseline, 102 for a failed
// second site, then 103 for equal sites or 104 for differing ones. If both sites failed, the
// baseline's 101 is given. A comparison that itself fails leaves the code as it was.
void CAgentWnd::compare_sites()
{
    CMonitorSite* baseline = m_first.get();
    CMonitorSite* comparison = m_second.get();
    if (baseline != nullptr && baseline->failed())
        m_exit_code = 101;
    else if (comparison != nullptr && comparison->failed())
        m_exit_code = 102;
    else if (baseline != nullptr && comparison != nullptr &&
             baseline->settings().site_manager() != nullptr &&
             comparison->settings().site_manager() != nullptr)
    {
        try
        {
            CSiteComparison compare(&baseline->settings(), &comparison->settings());
            // Without a page of its own the comparison goes where plexarium's would, never into
            // whatever folder the agent was started in.
            if (!m_command.third_path.empty())
                compare.set_report_folder(m_command.third_path);
            m_status = kStatusComparing;
            report_progress();
            CError status;
            if (compare.compare(status) == 1)
                m_exit_code = compare.has_differences() != 0 ? 104 : 103;
            else
                complain("the comparison failed: " + status.get_message());
        }
        catch (const std::exception& e)
        {
            complain(std::string("the comparison failed: ") + e.what());
        }
    }
    else
    {
        // When both readings are missing the baseline's path is named, since it is tested first.
        const bool baseline_read =
            baseline != nullptr && baseline->settings().site_manager() != nullptr;
        const std::string& missing = baseline_read ? m_command.second_path : m_command.first_path;
        std::string text = load_string(134);
        // The path is put in by plain replacement, not by a format call, so percent signs in it or
        // elsewhere in the text stay as they are.
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, missing);
        if (m_command.third_path.empty() ||
            !write_file_atomically(to_native_path(m_command.third_path), text, 0600))
            complain("the comparison page could not be written");
        complain("no reading to compare: " + missing);
    }
    // Both managers are released on every path once the comparison has used them, before the job
    // is finished.
    if (baseline != nullptr)
        baseline->settings().set_site_manager(nullptr);
    if (comparison != nullptr)
        comparison->settings().set_site_manager(nullptr);
    finish_job();
}

// Ends the job once, whichever stage gets here first. The order matters: the exit code is settled
// before the finished status is reported, because the report carries both, and a stop request
// overrides any earlier code. Being marked as finished also keeps the last report from drawing a
// progress line again.
void CAgentWnd::finish_job()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_command.mode != kModeGetLogs)
        CSubscriber::instance().cancel_all(m_window);
    if (m_stop_requested)
        m_exit_code = kExitStopped;
    m_status = kStatusFinished;
    report_progress();
    clear_progress_line();
    // Posted, not called directly, so that the methods still on the stack return before the window
    // is destroyed.
    post_message(m_window, kMsgAgentClose, 0, 0);
}

// Flag 0 writes the results file and returns its code; any other flag writes the HTML reports.
// Outside those cases, and after reports that failed, the return is 103.
int CAgentWnd::write_results(int flag)
{
    if (m_command.mode != kModeAnalyze || m_first == nullptr)
        return 103;
    if (flag == 0)
    {
        // The slow pages are put in order before the file is written from them.
        m_first->sort_slow_pages();
        return write_results_file(*m_first, m_command.third_path);
    }
    // No folder at all is taken as no reports too, so an empty token never means "/".
    if (m_command.fourth_path == kNoReportFolder || m_command.fourth_path.empty())
        return 103;
    try
    {
        write_agent_html_reports(*m_first, m_command.fourth_path);
    }
    catch (const std::exception& e)
    {
        complain(std::string("the HTML reports could not be written: ") + e.what());
    }
    return 103;
}

void write_agent_html_reports(CMonitorSite& site, const std::string& folder)
{
    const CSiteInfo& settings = site.settings();
    const CSiteManager* manager = settings.site_manager();
    // Has to come first, since report_site_of below is given the current report site.
    set_current_report_site(&site);
    CSilentReportHost host;
    CReportSite shown = report_site_of(settings, current_report_site());
    shown.tessal_frames_note = false;
    CHtmlReport report(host, report_template_folder(), std::move(shown));
    report.set_problems_per_page(problems_per_page_setting());
    report.set_output_folder(to_native_path(folder));
    // The sections follow the site's checks, not its stored report options: the job reports
    // what it was asked to check.
    report.enable_broken(settings.CheckPagesWithBroken);
    report.enable_pages_with_broken(settings.CheckPagesWithBroken);
    report.enable_slow(settings.CheckSlow);
    report.enable_tessal_failures(settings.CheckAssertions);
    report.enable_perm_moved(settings.CheckMoved);
    report.enable_orphans(settings.CheckOrphans);
    report.enable_viruses(0);
    // Without a manager no sections are collected, but the report is still generated.
    if (manager != nullptr)
    {
        const CFileURLSite link_site = link_site_of(settings);
        collect_report_sections(report, *manager, &link_site);
    }
    // A report that stops early is only complained about; the job goes on and keeps its exit code.
    if (!report.generate(manager))
        complain("the HTML reports stopped early: " + report.status().get_message());
}

void CAgentWnd::on_current_url()
{
    CSiteManager* manager = current_manager();
    if (manager == nullptr || m_initializing)
        return;
    // One pair of counters serves both stages: done and remaining links during the external check,
    // done and remaining pages during a reading. The status set beside them decides how they are
    // labelled. The terminal line is redrawn at once within its own limit, while the monitor waits
    // for the next tick.
    if (manager->external_state() != 3)
    {
        m_status = kStatusExternal;
        m_counter1 = manager->external_checked_count();
        m_counter2 = manager->external_remaining_count();
        show_progress_line();
        return;
    }
    m_status = m_command.mode == kModeAnalyze ? kStatusReading
               : m_current == 1               ? kStatusReadingBaseline
                                              : kStatusReadingComparison;
    m_counter1 = manager->processed_count();
    m_counter2 = manager->pending_count();
    show_progress_line();
}

// Keeps the site's running totals from single events. Each kind adds to its counters, and the
// kinds ending in Fewer take the same amounts back when something counted earlier no longer holds.
void CAgentWnd::on_statistics(WPARAM kind, LPARAM flags)
{
    CMonitorSite* site = current_site();
    if (site == nullptr)
        return;
    namespace st = site_statistic;
    auto& c = site->settings().statistics;
    const bool http = site->settings().IsLocalSite != 1;
    // Applies one page's flags to the counters, by 1 or by -1. Flags 0x0a raise both the frame
    // pages and the JavaScript pages, since each set bit is counted on its own.
    const auto flag_counters = [&c, flags](int delta, bool with_active)
    {
        constexpr struct
        {
            LPARAM bit;
            std::size_t counter;
        } kFlags[] = {{0x01, st::kFormPages},     {0x02, st::kFramePages},
                      {0x04, st::kVBScriptPages}, {0x08, st::kJavaScriptPages},
                      {0x10, st::kActiveXPages},  {0x20, st::kAppletPages}};
        for (const auto& f : kFlags)
            if ((flags & f.bit) != 0)
                c[f.counter] += delta;
        if (with_active)
            c[st::kActiveContentPages] += delta;
    };
    // Only the six bits listed in the table count as content; higher bits do not.
    const bool any = (flags & 0x3f) != 0;
    switch (static_cast<int>(kind))
    {
    case kStatPage:
        // Over HTTP the page is counted here, and in a local folder under kStatLocalPage, so each
        // kind of site counts it in one place. The flags are counted for both.
        if (http)
        {
            ++c[st::kInternalPages];
            ++c[st::kInternalFiles];
        }
        // Flags 0x08 also raise the active content total, whereas 0x0a do not, because bit 0x02
        // excludes the page from it.
        flag_counters(1, any && (flags & 0x02) == 0);
        break;
    case kStatFileWithFlags:
        if (http)
            ++c[st::kInternalFiles];
        flag_counters(1, any && (flags & 0x02) == 0);
        break;
    case kStatLocalPage:
        if (!http)
        {
            ++c[st::kInternalPages];
            ++c[st::kInternalFiles];
        }
        break;
    case kStatJPEG:
        ++c[st::kJPEGImages];
        ++c[st::kInternalFiles];
        break;
    case kStatGIF:
        ++c[st::kGIFImages];
        ++c[st::kInternalFiles];
        break;
    case kStatMailLink:
        ++c[st::kMailtoLinks];
        break;
    case kStatBrokenLink:
        ++c[st::kBrokenLinks];
        break;
    case kStatExternalLink:
        ++c[st::kExternalLinks];
        break;
    case kStatFile:
        ++c[st::kInternalFiles];
        break;
    case kStatFailedTessal:
        ++c[st::kFailedTessals];
        break;
    case kStatBrokenLinkFewer:
        --c[st::kBrokenLinks];
        break;
    case kStatPageFewer:
        // Taken back without asking for the kind of site, since either kind has counted the page
        // once.
        --c[st::kInternalPages];
        --c[st::kInternalFiles];
        // Bit 0x40 keeps the active content total unchanged as well: flags 0x48 take one from the
        // JavaScript pages and leave that total alone.
        flag_counters(-1, any && (flags & 0x42) == 0);
        break;
    case kStatGIFFewer:
        --c[st::kGIFImages];
        --c[st::kInternalFiles];
        break;
    case kStatJPEGFewer:
        --c[st::kJPEGImages];
        --c[st::kInternalFiles];
        break;
    case kStatExternalLinkFewer:
        --c[st::kExternalLinks];
        break;
    case kStatMailLinkFewer:
        --c[st::kMailtoLinks];
        break;
    case kStatFileFewer:
        --c[st::kInternalFiles];
        break;
    case kStatFailedTessalFewer:
        --c[st::kFailedTessals];
        break;
    default:
        break;
    }
}

void CAgentWnd::on_stop()
{
    if (m_stop_requested || m_finished)
        return;
    // Set before anything is stopped, so that events arriving meanwhile start no further stage and
    // finish_job gives kExitStopped. Later stop requests return above.
    m_stop_requested = true;
    if (m_command.mode == kModeGetLogs)
    {
        if (m_log_fetch)
            m_log_fetch->stop(); // a stopped fetch posts neither done nor failed
        // A running analyser ends through its own message, and finishing here too would close the
        // window before that. Without one no message is to come, so the job is finished directly.
        if (m_runner && m_runner->get_state() == kWorkerRunning)
        {
            m_runner->stop(); // its end message finishes the job
            return;
        }
        finish_job();
        return;
    }
    CSiteManager* manager = current_manager();
    if (manager == nullptr)
        return; // nothing reads: the job is about to end by itself
    if (m_initializing)
    {
        manager->stop_transfer(); // Initialize returns with "Initialization cancelled"
        return;
    }
    if (m_external_running)
    {
        // Cleared first: the checkers' own end event, delivered while they are stopped, must
        // not end the job inside the stop.
        m_external_running = false;
        in_engine([manager] { manager->stop_external_agents(); });
        // The results gathered so far are still written, marked as stopped.
        on_scan_finished();
        return;
    }
    // Publishes the reading-finished event, which ends the reading as usual once the stop has
    // returned.
    in_engine([manager] { manager->stop_parsing_agents(); });
}

// ---- Log files -------------------------------------------------------------------------------

std::string CAgentWnd::take_ftp_password()
{
    // The password never travels on the command line, where every user could read it: the
    // token names a file only this user can read, holding the scrambled bytes in hexadecimal,
    // and the file is gone once read.
    const std::string& path = m_command.third_path;
    // No file means an empty password, not an error.
    if (path.empty())
        return {};
    const std::string native = to_native_path(path);
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        complain("the password file " + native + " could not be opened: " + std::strerror(errno));
        throw std::runtime_error("password file");
    }
    struct stat st
    {
    };
    std::string text;
    // The checks use the open descriptor, so they hold for the very file that is read. It must be
    // a regular file of the effective user, at most 4096 bytes long, without rights for group or
    // others: 0600 passes, while 0640 leaves 040 under the mask and is refused.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & 077) == 0 && st.st_size <= 4096;
    if (ok)
    {
        text.resize(static_cast<std::size_t>(st.st_size));
        // A short read counts as a failure, so part of a password is never used.
        ok = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    ::close(fd);
    ::unlink(native.c_str());
    std::string bytes;
    std::string_view digits(text);
    // Line ends left by an editor or a shell are removed, as they are no hexadecimal digits.
    while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r'))
        digits.remove_suffix(1);
    // Tested only after the file was closed and removed, so a refused file is gone as well.
    if (!ok || !bytes_of_hex(digits, bytes))
    {
        complain("the password file " + native +
                 " is not a private file of this user holding the scrambled password");
        throw std::runtime_error("password file");
    }
    // The bytes are unscrambled first and cut at the first zero byte afterwards, because a zero in
    // the scrambled form says nothing about where the text ends.
    xor_unscramble(current_scrambler_key(), bytes);
    if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos)
        bytes.erase(zero);
    return bytes;
}

// True means that the runner was started, not that the analyser ran. Its outcome comes later as a
// message to the owner window, which is therefore set before the start.
bool CAgentWnd::start_analyser()
{
    m_status = kStatusAnalyser;
    m_runner = std::make_unique<CLogAnalyserRunner>();
    m_runner->set_owner_window(m_window);
    const std::string folder = log_folder();
    m_runner->set_command(log_analyser_program(), log_analyser_arguments(folder),
                          folder.empty() ? std::string() : folder);
    if (!m_runner->start())
    {
        m_exit_code = 104;
        complain("the log analyser's runner could not be started");
        return false;
    }
    return true;
}

// Takes one of three ways: no fetch at all, an FTP fetch that continues in on_logs_fetched, or a
// copy done here before the method returns. The first and the last lead straight to the analyser.
int CAgentWnd::start_get_logs()
{
    const std::string& source = m_command.first_path;
    if (source == kNoLogFetch)
        return start_analyser() ? 1 : 0;
    const std::string folder = log_folder();
    CFetchList list = make_fetch_list(source, folder, m_rejected);
    // Rejected sources do not stop the job here; they are kept so that hand_over_failures can list
    // them for the monitor.
    for (const std::string& r : m_rejected)
        complain("the log source " + r + " names no file that can be fetched");
    if (folder.empty() || list.sources.empty() || list.sources.front().empty())
    {
        m_exit_code = 104;
        complain("there is no log file to fetch");
        return 0;
    }
    if (is_ftp_source(source) != 0)
    {
        std::string password;
        try
        {
            password = take_ftp_password();
        }
        catch (const std::exception&)
        {
            // The reason has already been printed by take_ftp_password, so only the exit code is
            // set.
            m_exit_code = 104;
            return 0;
        }
        m_status = kStatusFetchingLogs;
        // Each log is fetched into a hidden file beside its place and renamed there once whole,
        // so a link put in the log folder is replaced, never written through.
        std::vector<std::string> temps;
        // Sources and destinations pair up by index, so both lists need the same length and order.
        // The transfer gets the temporary names, and m_fetched_logs remembers where each one
        // belongs.
        for (std::size_t i = 0; i < list.destinations.size(); ++i)
        {
            const std::string& destination = list.destinations[i];
            std::string temp = make_temp_file_beside(to_native_path(destination));
            if (temp.empty())
            {
                // Removes the temporary files made for earlier logs, so a failure halfway leaves
                // none behind.
                discard_fetched_logs();
                m_exit_code = 104;
                complain("the log file " + to_native_path(destination) +
                         " could not be made: " + std::strerror(errno));
                return 0;
            }
            m_fetched_logs.push_back({list.sources[i], temp, to_native_path(destination)});
            temps.push_back(to_model_path(temp));
        }
        m_log_fetch = std::make_unique<CTransferJob>();
        m_log_fetch->set_transfer_list(list.sources, temps);
        m_log_fetch->set_ftp_user(m_command.second_path);
        m_log_fetch->set_ftp_password(password);
        // The owner window is set before the start, because the transfer reports its progress and
        // its end there.
        m_log_fetch->set_owner_window(m_window);
        if (!m_log_fetch->start())
        {
            discard_fetched_logs();
            m_exit_code = 104;
            complain("the log fetch could not be started: " + m_log_fetch->status().get_message());
            return 0;
        }
        return 1;
    }
    m_status = kStatusCopyingLogs;
    // The copying blocks the message loop, so the status has to go out before it begins.
    report_progress();
    for (std::size_t i = 0; i < list.sources.size(); ++i)
    {
        // Replaced, never written through: a link put in the log folder is replaced by the copy.
        if (!copy_file_atomically(to_native_path(list.sources[i]),
                                  to_native_path(list.destinations[i]), 0600))
        {
            complain("the log file " + list.sources[i] +
                     " could not be copied: " + std::strerror(errno));
            // The first failed copy ends the job with 100 and without an analysis; logs copied
            // before it stay in the folder.
            m_exit_code = 100;
            return 0;
        }
    }
    return start_analyser() ? 1 : 0;
}

// Writes one list for the monitor, the rejected sources first and then those the transfer could
// not get, and returns only the latter for settle_fetched_logs. The transfer's own list and its
// folder are removed afterwards.
std::vector<std::string> CAgentWnd::hand_over_failures()
{
    // The transfer leaves its list in a folder of its own; the monitor looks for it in the
    // job's folder, which it finds from the job id.
    const std::string from = m_log_fetch ? m_log_fetch->failures_path() : std::string();
    std::vector<std::string> failed;
    std::string text;
    for (const std::string& r : m_rejected)
        text += (text.empty() ? "" : "\r\n") + r;
    if (!from.empty())
    {
        const std::string native = to_native_path(from);
        std::string fetched;
        if (FILE* f = std::fopen(native.c_str(), "rb"))
        {
            char buffer[4096];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                fetched.append(buffer, n);
            std::fclose(f);
        }
        // Trailing line ends are cut so that a list of nothing but line ends counts as empty and
        // adds no blank entry.
        while (!fetched.empty() && (fetched.back() == '\n' || fetched.back() == '\r'))
            fetched.pop_back();
        if (!fetched.empty())
            text += (text.empty() ? "" : "\r\n") + fetched;
        for (std::size_t at = 0; at < fetched.size();)
        {
            std::size_t end = fetched.find_first_of("\r\n", at);
            if (end == std::string::npos)
                end = fetched.size();
            // Splits at either line-end character and skips empty pieces: for a, CR, LF, b the
            // piece between CR and LF has length 0, and the result is a and b.
            if (end > at)
                failed.push_back(fetched.substr(at, end - at));
            at = end + 1;
        }
        ::unlink(native.c_str());
        ::rmdir(std::filesystem::path(native).parent_path().c_str());
    }
    // With nothing to list, no file is written.
    if (!text.empty())
    {
        const std::string to = job_failures_path(m_command.job_id);
        if (to.empty() || !write_file_atomically(to, text, 0600))
            complain("the list of log files that could not be fetched could not be written");
    }
    return failed;
}

// Moves each fetched log to its final name and deletes the temporary file of each failed one.
// False means that a complete log could not be put in place; logs the transfer itself missed do
// not count here, since its message already gives their number.
bool CAgentWnd::settle_fetched_logs(const std::vector<std::string>& failed)
{
    bool all = true;
    for (const auto& [source, temp, destination] : m_fetched_logs)
    {
        const bool fetched = std::find(failed.begin(), failed.end(), source) == failed.end();
        if (fetched && ::rename(temp.c_str(), destination.c_str()) == 0)
            continue;
        if (fetched)
        {
            complain("the log file " + destination +
                     " could not be written: " + std::strerror(errno));
            all = false;
        }
        ::unlink(temp.c_str());
    }
    m_fetched_logs.clear();
    return all;
}

// Can be called repeatedly, as the list is empty afterwards; the destructor relies on that after
// paths that have already cleaned up.
void CAgentWnd::discard_fetched_logs()
{
    for (const CFetchedLog& log : m_fetched_logs)
        ::unlink(log.temp.c_str());
    m_fetched_logs.clear();
}

void CAgentWnd::on_logs_fetched(WPARAM failed)
{
    if (m_finished)
        return;
    // The argument is evaluated first, so the failure list is read before any temporary file is
    // moved.
    const bool settled = settle_fetched_logs(hand_over_failures());
    // An incomplete set of logs sets 107 but does not end the job: the analyser still runs on what
    // was fetched.
    if (failed > 0 || !m_rejected.empty() || !settled)
        m_exit_code = 107;
    if (m_stop_requested || !start_analyser())
        finish_job();
}

void CAgentWnd::on_fetch_failed(WPARAM job)
{
    // The message carries the address of the job that failed, so one from any other transfer is
    // ignored.
    if (m_finished || job != reinterpret_cast<WPARAM>(m_log_fetch.get()))
        return;
    hand_over_failures();
    // A fetch that failed as a whole keeps nothing, not even logs that had arrived complete, and
    // no analysis follows.
    discard_fetched_logs();
    complain("the log files could not be fetched: " + m_log_fetch->status().get_message());
    m_exit_code = 100;
    finish_job();
}

void CAgentWnd::on_analyser_done(WPARAM code, LPARAM read)
{
    if (m_finished)
        return;
    (void)code; // the analyser's own code says nothing the monitor uses
    // A read of 0 gives 106 even after an incomplete fetch. Otherwise 107 stands, so with one of
    // two logs missing a successful analysis still ends with 107, and only a complete fetch ends
    // with 103.
    if (read == 0)
        m_exit_code = 106;
    else if (m_exit_code != 107)
        m_exit_code = 103;
    finish_job();
}

void CAgentWnd::on_analyser_failed()
{
    if (m_finished)
        return;
    complain("the log analyser " + log_analyser_program() + " could not be started");
    // 105 marks an analyser program that did not start; a runner that could not be started gives
    // 104 in start_analyser.
    m_exit_code = 105;
    finish_job();
}
