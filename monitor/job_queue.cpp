// job_queue.cpp: the jobs and the queue.
#include "monitor/job_queue.h"

#include "monitor/dialup.h"
#include "monitor/event_files.h"
#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/monitor_utilities.h"
#include "monitor/monitor_values.h"
#include "monitor/notification_mail.h"
#include "monitor/server_check.h"

#include "core/utilities.h"
#include "engine/storage/scrambler.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <signal.h>
#include <sys/stat.h>

namespace
{
// Lower case without leading zeros: 42 gives "2a" and 0 gives "0".
std::string hex_text(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

bool file_exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

bool is_past_limit(const CMonitorEvent& event)
{
    // The limit must be exceeded, not just reached: with a start at 1000 and a limit of 60
    // seconds, 1060 is still within it and 1061 is past it.
    return event.limit_enabled != 0 && monitor_now() - event.last_started > event.limit_seconds;
}

void set_result(CMonitorEvent& event, int result)
{
    std::lock_guard<std::mutex> hold(event.lock);
    event.result = result;
}

int result_of(const CMonitorEvent& event)
{
    std::lock_guard<std::mutex> hold(event.lock);
    return event.result;
}

void clear_row_current(CMonitorEvent& event)
{
    std::lock_guard<std::mutex> hold(event.lock);
    event.row_current = 0;
}

// Writes a site blob to its record file; the path, or empty when there is no blob or the file
// could not be written.
std::string write_site_record(const CMonitorEvent& event, int entry)
{
    const CEventSite& site = event.sites[static_cast<std::size_t>(entry)];
    // The empty result makes the callers fall back to the site's address.
    if (site.blob.empty())
        return {};
    const std::string path = site_record_path(event, entry);
    return write_file_atomically(path, site.blob, 0600) ? path : std::string();
}

std::string native_site(const std::string& address)
{
    // A local site is passed in the native form; an address as it stands.
    if (starts_with_no_case(address, "http:") || starts_with_no_case(address, "https:") ||
        starts_with_no_case(address, "ftp:"))
        return address;
    const std::string native = to_native_path(address);
    return native.empty() ? address : native;
}
} // namespace

// ---- CEventJob ----------------------------------------------------------------------------------

CEventJob::CEventJob(CJobQueue& queue, CMonitorEvent* e, int job_flavour, bool releases)
    : event(e), event_id(e->id), flavour(job_flavour), releases_connection(releases), m_queue(queue)
{
    // Only a run is logged and timed; mail and dial-up jobs leave the event's times alone. This
    // constructor runs before a derived one starts its work, so last_started is set by the time
    // is_past_limit() needs it.
    if (flavour == kJobRun)
    {
        event->log_message(110);
        event->last_started = monitor_now();
    }
    clear_row_current(*event);
}

void CEventJob::end()
{
    base_end();
}

// The last step of each job's end(), after its result is set and notify() has decided about a
// mail, because the test for followers reads the state that notify() leaves.
void CEventJob::base_end()
{
    if (flavour == kJobRun)
    {
        event->log_message(111);
        event->last_finished = monitor_now();
    }
    clear_row_current(*event);
    // Followers start once per run: if the run queued a mail, they wait for the end of the mail
    // job. During shutdown none start.
    if (!m_queue.shutting_down() &&
        (flavour == kJobMail || (flavour == kJobRun && state != kJobDoneMailQueued)))
    {
        // The followers, in list order. A follower is submitted by id, so one that a submit
        // removes from the list cannot be reached through a stale pointer.
        std::vector<int> followers;
        // An event set to follow itself is left out, as it would restart without end.
        for (CMonitorEvent& e : event_list())
            if (e.schedule_kind == kScheduleAfterEvent && e.start == event_id && e.id != event_id)
                followers.push_back(e.id);
        for (int id : followers)
            if (CMonitorEvent* follower = event_list().find(id))
                if (!m_queue.has_job(id))
                    m_queue.submit(follower);
    }
    // Released after the followers are submitted. With dial-up in use each has taken its own use
    // by then, so the count does not touch zero and the line stays up between the two runs.
    if (releases_connection)
        m_queue.release_connection();
}

void CEventJob::notify()
{
    int result, previous;
    {
        std::lock_guard<std::mutex> hold(event->lock);
        result = event->result;
        previous = event->previous_result;
    }
    // These results never send a mail, whichever mode is set.
    if (result == 2 || result == 3 || result == 7 || result == 8 || result == 9)
        return;
    bool mail = false;
    switch (event->notify_mode)
    {
    case 3:
        mail = true;
        break;
    case 2:
        // Mode 2 reports changes: result 1 after result 1 sends a mail only if the two sums
        // differ.
        mail = result != previous || event->results_sum != event->previous_results_sum;
        break;
    case 1:
        mail = result == 1 || result == 4 || result == 5 || result == 6 || result == 10 ||
               result == 11 || result == 12 || result == 13;
        break;
    default:
        break;
    }
    if (!mail || m_queue.shutting_down())
        return;
    // The mail job gives this use back when it ends. Taking it before base_end() releases the
    // run's own use keeps the line up in between.
    m_queue.acquire_connection();
    m_queue.add_job(std::make_unique<CMailJob>(m_queue, event));
    // Tells base_end() to leave the followers to the mail job.
    state = kJobDoneMailQueued;
}

void CEventJob::play_failure_sound() const
{
    const CMonitorValues& v = monitor_values();
    if (result_of(*event) != event_result::kFailure || v.play_sound == 0)
        return;
    std::vector<std::string> sounds;
    // The user's own sound is used only with the default switched off and a file set. Otherwise
    // the first of the two system sounds that exists is played.
    if (v.play_default == 0 && !v.failure_sound.empty())
        sounds.push_back(v.failure_sound);
    else
        sounds = {"/usr/share/sounds/freedesktop/stereo/dialog-warning.oga",
                  "/usr/share/sounds/alsa/Front_Center.wav"};
    for (const std::string& sound : sounds)
    {
        if (!file_exists(sound))
            continue;
        // paplay plays any format; aplay only .wav.
        const bool wav = lowered(sound).ends_with(".wav");
        for (const char* player : {"paplay", "aplay"})
        {
            if (find_program_on_path(player).empty() || (!wav && player[0] == 'a'))
                continue;
            CProcess process;
            CProcessOptions options;
            options.stdin_path = options.stdout_path = options.stderr_path = "/dev/null";
            if (process.start({player, sound}, options))
                process.detach(); // played asynchronously
            // The first usable player ends the search, even when it could not be started.
            return;
        }
    }
}

std::string CEventJob::status_text() const
{
    const std::string c1 = std::to_string(counter1);
    const std::string c2 = std::to_string(counter2);
    // Gives, for example, "Checking internal links: 12 files done, 30 known files remaining."
    auto counted = [&](const std::string& what)
    { return what + ": " + c1 + " files done, " + c2 + " known files remaining."; };
    switch (agent_status)
    {
    case 0:
        return "Initializing";
    case 1:
        return counted("Checking internal links");
    case 2:
        return counted("Checking external links");
    case 3:
        return "Comparing sites";
    case 4:
        return "Saving site map";
    case 5:
        return "Stopping";
    case 6:
        return "Loading site map";
    case 7:
        return counted("Checking internal links on baseline site");
    case 8:
        return counted("Checking external links on baseline site");
    case 9:
        return counted("Checking internal links on comparison site");
    case 10:
        return counted("Checking external links on comparison site");
    case 11:
        return "Generating report";
    case 12:
        // The size is 0 until it is known. This branch leaves out the percentage and avoids a
        // division by zero below.
        if (log_size == 0)
            return "Retrieving Log File " + log_name + ". " +
                   size_text_of(static_cast<double>(log_bytes_done), false) + " done.";
        // The percentage is in whole numbers, rounded down: 512 of 2048 bytes gives 25%.
        return "Retrieving Log File " + log_name + ". " +
               size_text_of(static_cast<double>(log_bytes_done), false) + "/" +
               size_text_of(static_cast<double>(log_size), false) + " (" +
               std::to_string(log_bytes_done * 100 / log_size) + "%) done.";
    case 13:
        return "Updating Reports...";
    case 14:
        return "Connecting to FTP server.";
    case 15:
        return "Copying log files...";
    default:
        return {};
    }
}

// ---- CThreadJob ---------------------------------------------------------------------------------

CThreadJob::~CThreadJob()
{
    // Destroying a std::thread that is still joinable would end the program.
    if (m_thread.joinable())
        m_thread.detach();
}

void CThreadJob::start_worker(std::function<bool()> work)
{
    // The worker holds its own reference to the shared state and does not use the job object, so
    // it may outlive the job.
    std::shared_ptr<CShared> shared = m_shared;
    m_thread = std::thread(
        [shared, work = std::move(work)]
        {
            {
                std::lock_guard<std::mutex> hold(shared->job_lock);
                // A stop asked before the thread got going has already changed the state, so the
                // work is not begun.
                if (shared->state != kJobCreated)
                {
                    shared->state = kJobDone;
                    return;
                }
                shared->state = kJobRunning;
            }
            bool ok = false;
            try
            {
                ok = work();
            }
            catch (...)
            {
                // An exception leaving the thread function would end the program, so it counts as
                // a failed job instead.
                ok = false;
            }
            std::lock_guard<std::mutex> hold(shared->job_lock);
            // The outcome is dropped if a stop was asked meanwhile. It is stored under the same
            // lock as the state, so whoever sees kJobDone also sees the matching ok.
            if (shared->state == kJobRunning)
                shared->ok = ok;
            shared->state = kJobDone;
        });
}

bool CThreadJob::is_running()
{
    std::lock_guard<std::mutex> hold(m_shared->job_lock);
    // A worker that was asked to stop still counts as running until it has ended.
    return m_shared->state != kJobDone;
}

bool CThreadJob::stop_worker()
{
    if (!m_thread.joinable())
        return true;
    {
        std::lock_guard<std::mutex> hold(m_shared->job_lock);
        if (m_shared->state != kJobDone)
            m_shared->state = kJobStopAsked;
    }
    // Waits up to ten times half a second, about five seconds in all, and blocks the calling
    // thread meanwhile.
    for (int step = 0; step < 10; ++step)
    {
        {
            std::lock_guard<std::mutex> hold(m_shared->job_lock);
            if (m_shared->state == kJobDone)
            {
                // Joining with the lock held cannot deadlock: the worker set kJobDone under this
                // lock and has let go of it, and it does not take it again.
                m_thread.join();
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The worker touches only the shared state, which it keeps alive: it may end on its own.
    m_thread.detach();
    return false;
}

void CThreadJob::end()
{
    base_end();
}

// ---- CServerCheckJob ----------------------------------------------------------------------------

CServerCheckJob::CServerCheckJob(CJobQueue& queue, CMonitorEvent* e)
    : CThreadJob(queue, e, kJobRun, true)
{
    // The address is copied for the worker, which therefore never reads the event.
    const std::string address = e->sites[0].address;
    start_worker([address] { return check_server_response(address); });
}

void CServerCheckJob::end()
{
    bool finished_before;
    bool ok;
    {
        // State and outcome are read under one lock so that they belong together. A check that
        // finishes later, during the wait in stop_worker(), still counts as stopped.
        std::lock_guard<std::mutex> hold(m_shared->job_lock);
        finished_before = m_shared->state == kJobDone;
        ok = m_shared->ok;
    }
    if (finished_before)
    {
        if (m_thread.joinable())
            m_thread.join();
        // The check's outcome is applied here, on the user-interface thread, so a worker never
        // writes to an event that may be gone.
        std::lock_guard<std::mutex> hold(event->lock);
        if (ok)
            ++event->successes;
        else
        {
            ++event->failures;
            event->unseen_failure = 1;
        }
        // The old result moves over before it is replaced; notify() compares the two for mode 2.
        event->previous_result = event->result;
        event->result = ok ? event_result::kSuccess : event_result::kFailure;
    }
    else
    {
        // Stopped early: a stop asked during the check leaves the event's counters alone.
        stop_worker();
        // A job is ended early either by reap_jobs() for its time limit or by a stop; the elapsed
        // time tells which.
        set_result(*event,
                   is_past_limit(*event) ? event_result::kTimedOut : event_result::kStopped);
    }
    // Sound and mail both read the result set above, and both take the event's lock, which has
    // been released by now.
    play_failure_sound();
    notify();
    base_end();
}

// ---- CProcessJob --------------------------------------------------------------------------------

void CProcessJob::start_agent(const std::vector<std::string>& arguments, bool empty_job_folder)
{
    m_arguments = arguments;
    // The job folder is the agent's: it starts empty and goes once the results are read.
    if (empty_job_folder)
        remove_job_folder(static_cast<std::uint32_t>(event_id));
    CProcessOptions options;
    options.working_folder = monitor_values().program_folder;
    options.stdin_path = "/dev/null";
    if (m_process.start(arguments, options))
    {
        state = kJobRunning;
        m_started = true;
        return;
    }
    // Kept at once, before another call can overwrite errno.
    const int error = errno;
    // With the state done and m_started still false, the next reap_jobs() ends the job, and end()
    // skips the clean-up of a process that never ran.
    state = kJobDone;
    append_event_log(static_cast<std::uint32_t>(event_id),
                     date_time_text(monitor_now()) + ",Unable to spawn process. Error code is " +
                         hex_text(static_cast<std::uint64_t>(error)) + ", ");
    set_result(*event, event_result::kNotCompleted);
}

bool CProcessJob::is_running()
{
    // A job not yet started or failed counts as running, so it is not reaped too early.
    if (state == kJobCreated)
        return true;
    if (state != kJobRunning)
        return false;
    if (m_process.is_running())
        return true;
    // The process's end is recorded once, by the first poll that notices it. When the agent's
    // final message came first, the state is already done and the test above has returned.
    if (flavour == kJobRun && !m_exit_recorded)
    {
        m_exit_recorded = true;
        if (m_process.state() == CProcess::State::Exited)
            event->record_exit_code(m_process.exit_code());
        else
        {
            // Killed or crashed: a failed run, whatever it wrote before.
            event->record_exit_code(-1);
            {
                std::lock_guard<std::mutex> hold(event->lock);
                ++event->failures;
                event->unseen_failure = 1;
            }
            event->log_text("The agent ended abnormally (signal " +
                            std::to_string(m_process.signal_number()) + ")");
        }
    }
    state = kJobDone;
    return false;
}

void CProcessJob::end()
{
    // This call also records the exit code or the crash of a process that ended since the last
    // poll, so the result read below is up to date.
    const bool running = is_running();
    if (m_started)
    {
        // Covers an agent that must be stopped and one that reported its end but whose process
        // still lingers. The latter is terminated too, but keeps its result.
        if (running || agent_status == kAgentFinished)
        {
            if (m_process.is_running())
            {
                const bool past = is_past_limit(*event);
                m_process.terminate(std::chrono::seconds(2));
                if (past)
                    event->log_text("The job passed its time limit of " +
                                    std::to_string(event->limit_seconds) +
                                    " seconds and was ended");
            }
            // Results 8, 9 and 12 are kept although the job is stopped; others become timed out or
            // stopped.
            const int r = result_of(*event);
            if (agent_status != kAgentFinished && r != 8 && r != 9 && r != 12)
                set_result(*event, is_past_limit(*event) ? event_result::kTimedOut
                                                         : event_result::kStopped);
        }
        // The process has been reaped by now, so its files are closed: its temporary files go
        // whether it ended by itself, was stopped or was killed.
        event->delete_temp_files();
        remove_job_folder(static_cast<std::uint32_t>(event_id));
    }
    // Comes after the result is settled, since both calls choose by it.
    if (flavour == kJobRun)
    {
        play_failure_sound();
        notify();
    }
    base_end();
}

CAnalyzeJob::CAnalyzeJob(CJobQueue& queue, CMonitorEvent* e) : CProcessJob(queue, e, kJobRun, true)
{
    // The site's record file is preferred; the address is passed only when no record could be
    // written.
    std::string site = write_site_record(*e, 0);
    if (site.empty())
        site = native_site(e->sites[0].address);
    // The literal "<NULL>" fills the argument's place when no report is wanted, so the argument
    // count stays the same.
    const std::string reports = e->make_reports != 0 ? e->report_folder : "<NULL>";
    e->last_report = reports;
    start_agent({agent_program_path(), "Analyze", temp_list_path(*e),
                 hex_text(static_cast<std::uint32_t>(e->id)), queue.window_address(), site,
                 site_map_path(*e), results_text_path(*e), reports});
    // Old reports are cleaned only after the agent has started, so a failed start removes none.
    if (m_started)
        e->clean_report_folder(monitor_values().days_for_reports);
}

CCompareJob::CCompareJob(CJobQueue& queue, CMonitorEvent* e) : CProcessJob(queue, e, kJobRun, true)
{
    // The report folder's text has to end in a slash, as the page name is appended directly.
    const std::string report =
        e->make_reports != 0 ? e->report_folder + "index.htm" : compare_page_path(*e);
    if (e->make_reports != 0 && !create_folder_path(e->report_folder))
    {
        e->log_text("The reports directory for this event no longer exists.");
        set_result(*e, event_result::kReportFolderMissing);
        // The job is done before it started: nothing was spawned, and the next reap_jobs() calls
        // end(), which deals with sound, mail and followers.
        state = kJobDone;
        return;
    }
    std::string paths[2];
    for (int k = 0; k < 2; ++k)
    {
        const std::string& address = e->sites[static_cast<std::size_t>(k)].address;
        // A saved site map is passed as the file itself. Other sites go through their record file,
        // or through the address when there is none.
        const bool site_map = lowered(address).ends_with(".vpx");
        std::string path = site_map ? std::string() : write_site_record(*e, k);
        if (path.empty())
            path = native_site(address);
        expand_macros_in_place(path);
        paths[k] = path;
    }
    // Both inputs must exist as files, so a web address whose site has no record ends here as not
    // found.
    for (const std::string& path : paths)
        if (!file_exists(path))
        {
            e->log_text(path + " is not found");
            set_result(*e, event_result::kSiteMapNotFound);
            state = kJobDone;
            return;
        }
    e->last_report = report;
    start_agent({agent_program_path(), "Compare", temp_list_path(*e),
                 hex_text(static_cast<std::uint32_t>(e->id)), queue.window_address(), paths[0],
                 paths[1], report});
    if (m_started)
        e->clean_report_folder(monitor_values().days_for_reports);
}

CGetLogsJob::CGetLogsJob(CJobQueue& queue, CMonitorEvent* e) : CProcessJob(queue, e, kJobRun, true)
{
    // The password goes to the agent in a file only this user can read, never on the command
    // line: the scrambled bytes as hexadecimal text, which the agent deletes once read.
    std::string password_file;
    // Emptied before the password file is written; emptying it afterwards would delete that file.
    remove_job_folder(static_cast<std::uint32_t>(e->id));
    if (!e->log_source.password.empty())
    {
        // A copy is scrambled, so the event keeps its password unchanged for the next run.
        std::string bytes = e->log_source.password;
        xor_scramble(current_scrambler_key(), bytes);
        const std::string hex = hex_of_bytes(bytes, false);
        const std::string folder = job_folder(static_cast<std::uint32_t>(e->id));
        if (!folder.empty() && write_file_atomically(folder + "password", hex, 0600))
            password_file = folder + "password";
    }
    std::vector<std::string> arguments{
        agent_program_path(),   "GetLogs",
        temp_list_path(*e),     hex_text(static_cast<std::uint32_t>(e->id)),
        queue.window_address(), expand_name_macros(e->log_source.server),
        e->log_source.username, password_file};
    // The job folder was emptied above, before the password file went into it.
    start_agent(arguments, false);
    // end() skips its clean-up for an agent that never started, so the folder with the password
    // file goes here.
    if (!m_started)
        remove_job_folder(static_cast<std::uint32_t>(e->id));
}

void CGetLogsJob::end()
{
    // The sources the agent could not fetch, when its end message has not brought them.
    if (m_started && agent_status != kAgentFinished)
        event->failed_logs = read_failures_file(static_cast<std::uint32_t>(event_id));
    CProcessJob::end();
}

// ---- CMailJob, CDialupJob -----------------------------------------------------------------------

CMailJob::CMailJob(CJobQueue& queue, CMonitorEvent* e) : CThreadJob(queue, e, kJobMail, true)
{
    // The mail is composed right here on the calling thread, and no worker is started.
    compose_notification(*e);
    state = kJobDone;
    // is_running() looks at the shared state, not at state, so both are set and the next
    // reap_jobs() ends the job.
    m_shared->state = kJobDone;
}

void CMailJob::end()
{
    base_end();
}

CDialupJob::CDialupJob(CJobQueue& queue, CMonitorEvent* e)
    : CThreadJob(queue, e, kJobService, false)
{
    const std::string name = monitor_values().dialup_connection;
    start_worker(
        [name]
        {
            std::string error;
            if (start_dial(name, error))
            {
                log_dialup_line("Connection established");
                return true;
            }
            log_dialup_line(error);
            return false;
        });
}

void CDialupJob::end()
{
    bool finished;
    bool ok;
    {
        std::lock_guard<std::mutex> hold(m_shared->job_lock);
        finished = m_shared->state == kJobDone;
        ok = m_shared->ok;
    }
    // A dial that has not finished is stopped and reported below as not connected, whatever its
    // worker returns later.
    if (finished && m_thread.joinable())
        m_thread.join();
    else if (!finished)
        stop_worker();
    // The waiting events are started here, on the user-interface thread, not on the dial's.
    if (!m_queue.shutting_down())
        m_queue.dial_finished(finished && ok);
    base_end();
}

// ---- CJobQueue ----------------------------------------------------------------------------------

CJobQueue& job_queue()
{
    static CJobQueue queue;
    return queue;
}

CJobQueue::CJobQueue() = default;

CJobQueue::~CJobQueue()
{
    shutdown();
}

void CJobQueue::add_job(std::unique_ptr<CEventJob> job)
{
    m_jobs.push_back(std::move(job));
}

void CJobQueue::submit(CMonitorEvent* event)
{
    // With dial-up the event may have to wait for the line; otherwise its job starts at once.
    if (monitor_values().use_dialup != 0)
        queue_event(event);
    else
        start_event(event);
}

// Constructing a job starts its work, so it enters the list only afterwards. An unknown kind gives
// null and no job. The returned pointer is valid until destroy_job() ends the job.
CEventJob* CJobQueue::start_event(CMonitorEvent* event)
{
    std::unique_ptr<CEventJob> job;
    switch (event->kind)
    {
    case kEventServerCheck:
        job = std::make_unique<CServerCheckJob>(*this, event);
        break;
    case kEventAnalyze:
        job = std::make_unique<CAnalyzeJob>(*this, event);
        break;
    case kEventCompare:
        job = std::make_unique<CCompareJob>(*this, event);
        break;
    case kEventLogFiles:
        job = std::make_unique<CGetLogsJob>(*this, event);
        break;
    default:
        return nullptr;
    }
    CEventJob* raw = job.get();
    add_job(std::move(job));
    return raw;
}

void CJobQueue::queue_event(CMonitorEvent* event)
{
    // Comes first because it may begin the dial that the event then waits for.
    acquire_connection();
    bool now;
    {
        std::lock_guard<std::mutex> hold(m_connection_lock);
        now = m_connected;
        // The event is put in line while m_connection_lock is still held. dial_finished() needs
        // that lock to set the flag, so it cannot empty the waiting line between this test and the
        // push. The two locks are nested only in this order.
        if (!now)
        {
            std::lock_guard<std::mutex> waiting(m_waiting_lock);
            m_waiting.push_back(event->id);
        }
    }
    if (now)
        start_event(event);
}

void CJobQueue::acquire_connection()
{
    bool first;
    {
        std::lock_guard<std::mutex> hold(m_users_lock);
        // Only the step from 0 to 1 dials; later users share the line.
        first = m_connection_users++ == 0;
    }
    if (first && monitor_values().use_dialup != 0)
        dial();
}

void CJobQueue::release_connection()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> hold(m_users_lock);
        // Jobs started without dial-up have taken no use but still release one; the test keeps the
        // count from going below zero.
        if (m_connection_users > 0)
            last = --m_connection_users == 0;
    }
    if (last)
        hang_up();
}

void CJobQueue::dial()
{
    // A dial-up job needs an event like any other job. This one stands outside the event list and
    // lives until shutdown().
    if (!m_placeholder)
        m_placeholder = std::make_unique<CMonitorEvent>();
    // If the count fell to zero and rose again during a dial, the running dial is used and no
    // second one starts.
    if (find_job(m_placeholder->id) != nullptr)
        return;
    add_job(std::make_unique<CDialupJob>(*this, m_placeholder.get()));
}

void CJobQueue::dial_finished(bool up)
{
    {
        // The flag is set before the waiting events are released, so an event queued meanwhile
        // starts directly.
        std::lock_guard<std::mutex> hold(m_connection_lock);
        m_connected = up;
    }
    release_waiting(up);
}

void CJobQueue::release_waiting(bool up)
{
    std::deque<int> ids;
    {
        std::lock_guard<std::mutex> hold(m_waiting_lock);
        // The line is taken over as a whole and worked through without the lock, so starting an
        // event can safely lead to new entries.
        ids.swap(m_waiting);
    }
    for (int id : ids)
    {
        CMonitorEvent* event = event_list().find(id);
        // An event removed while it waited, or any event after a failed dial, gets no job. The use
        // it took in queue_event() is then given back here.
        if (up && event != nullptr)
            start_event(event);
        else
        {
            if (event != nullptr)
                event->log_message(118);
            release_connection();
        }
    }
}

void CJobQueue::hang_up()
{
    bool was;
    {
        // Read and cleared in one locked step, so one connection is hung up once.
        std::lock_guard<std::mutex> hold(m_connection_lock);
        was = m_connected;
        m_connected = false;
    }
    if (was)
        hang_up_dialup(monitor_values().dialup_connection);
}

bool CJobQueue::connected() const
{
    std::lock_guard<std::mutex> hold(m_connection_lock);
    return m_connected;
}

bool CJobQueue::is_waiting(int event_id) const
{
    std::lock_guard<std::mutex> hold(m_waiting_lock);
    for (int id : m_waiting)
        if (id == event_id)
            return true;
    return false;
}

CEventJob* CJobQueue::find_job(int event_id, bool runs_only)
{
    for (const auto& job : m_jobs)
        if (job->event_id == event_id && (!runs_only || job->flavour == kJobRun))
            return job.get();
    return nullptr;
}

bool CJobQueue::has_job(int event_id) const
{
    for (const auto& job : m_jobs)
        if (job->event_id == event_id)
            return true;
    return false;
}

void CJobQueue::destroy_job(CEventJob* job)
{
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
        if (it->get() == job)
        {
            // The job leaves the list before its end() runs. That call may add mail jobs and
            // followers to m_jobs, which must not disturb the iterator, and has_job() no longer
            // finds the ending job. It is freed on return, so the caller's pointer is then
            // invalid.
            std::unique_ptr<CEventJob> owned = std::move(*it);
            m_jobs.erase(it);
            owned->end();
            return;
        }
}

void CJobQueue::reap_jobs()
{
    for (bool found = true; found;)
    {
        found = false;
        for (const auto& job : m_jobs)
        {
            // A job also ends here when it is still running but past its event's time limit.
            if (!job->is_running() || is_past_limit(*job->event))
            {
                destroy_job(job.get());
                found = true;
                break; // a destruction may add a mail job: scan again from the front
            }
        }
    }
}

bool CJobQueue::stop_jobs_of(int event_id)
{
    bool found = false;
    // Repeated because ending a run may queue a mail job for the same event, which is ended as
    // well.
    while (CEventJob* job = find_job(event_id))
    {
        destroy_job(job);
        found = true;
    }
    return found;
}

void CJobQueue::shutdown()
{
    // While this is set, end() queues no mail and no followers and releases no waiting events, so
    // each pass makes the list shorter and the loop ends.
    m_shutting_down = true;
    while (!m_jobs.empty())
        destroy_job(m_jobs.back().get());
    // Goes after the jobs, because a dial-up job points to it.
    m_placeholder.reset();
    m_shutting_down = false;
}

void CJobQueue::on_agent_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    // A message may arrive after its job has ended; it is then ignored.
    CEventJob* job = find_job(static_cast<int>(wparam));
    if (job == nullptr)
        return;
    const long value = static_cast<long>(lparam);
    switch (message)
    {
    case 0x425:
    {
        // The value carries two 16-bit halves, the status below and the exit code above:
        // 0x00030002 means status 2 and exit code 3.
        const int status = static_cast<int>(value & 0xffff);
        if (status != job->agent_status)
        {
            job->changed = true;
            job->agent_status = status;
        }
        if (status != kAgentFinished || job->flavour != kJobRun)
            return;
        // Only jobs with an agent process can be ended by this message; a thread job gives null.
        auto* process_job = dynamic_cast<CProcessJob*>(job);
        if (process_job == nullptr)
            return;
        // The upper half is signed, so 0xffff is read as -1.
        const int exit_code = static_cast<std::int16_t>((value >> 16) & 0xffff);
        // The message's code is the one recorded; the process's own, when it ends, is then not
        // recorded again.
        process_job->process().wait_for(std::chrono::seconds(5));
        job->event->record_exit_code(exit_code);
        // Set before destroy_job(), so that is_running() returns early in end() and does not
        // record the exit again.
        job->state = kJobDone;
        if (job->event->kind == kEventLogFiles)
            job->event->failed_logs = read_failures_file(static_cast<std::uint32_t>(job->event_id));
        destroy_job(job);
        return;
    }
    case 0x426:
        // The changed flag is raised only for a value that differs, so repeated messages do not
        // count as news.
        if (value != job->counter1)
        {
            job->changed = true;
            job->counter1 = value;
        }
        return;
    case 0x427:
        if (value != job->counter2)
        {
            job->changed = true;
            job->counter2 = value;
        }
        return;
    case 0x429:
        // A new index means the next log file: its bytes and size start at zero, which makes
        // status_text() omit the percentage until the size arrives.
        if (value != job->log_index)
        {
            job->changed = true;
            job->log_index = value;
            job->log_bytes_done = 0;
            job->log_size = 0;
            job->log_name = expand_name_macros(job->event->log_source.server);
        }
        return;
    case 0x42a:
        if (value != job->log_bytes_done)
        {
            job->changed = true;
            job->log_bytes_done = value;
        }
        return;
    case 0x42b:
        if (value != job->log_size)
        {
            // Bytes counted against the old size would give a wrong percentage, so the count
            // restarts with the new one.
            job->log_bytes_done = 0;
            job->log_size = value;
        }
        return;
    default:
        return;
    }
}
