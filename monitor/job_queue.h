// job_queue.h: the jobs that run the events (a server check on a worker thread, an analysis, a
// comparison or a log-file analysis as one start of the agent), the notification mail and the
// dial-up connection, and the queue that owns them.
#pragma once

#include "monitor/monitor_event.h"

#include "platform/process.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CJobQueue;

/// Job states.
constexpr int kJobCreated = 0;
constexpr int kJobRunning = 1;
constexpr int kJobStopAsked = 2;
constexpr int kJobDone = 3;
constexpr int kJobDoneMailQueued = 4;

/// Job flavours.
constexpr int kJobRun = 0;     // a run of the event
constexpr int kJobService = 1; // dial-up, closing the Internet session
constexpr int kJobMail = 2;    // a notification mail

/// The agent's status 5: finished, with its exit code in the upper 16 bits of the message.
constexpr int kAgentFinished = 5;

/// A job of the queue. Jobs are made, ended and destroyed on the user-interface thread; the
/// queue owns them. end() runs the job's end processing once, before it is destroyed.
class CEventJob
{
public:
    CEventJob(CJobQueue& queue, CMonitorEvent* event, int flavour, bool releases_connection);
    virtual ~CEventJob() = default;
    CEventJob(const CEventJob&) = delete;
    CEventJob& operator=(const CEventJob&) = delete;

    virtual bool is_running() = 0;
    /// The job's end: the subclass's part, then the common part (the "Done" line, the last
    /// finished time, the followers, the connection).
    virtual void end();

    int state = kJobCreated;
    CMonitorEvent* event;
    int event_id;
    int flavour;
    bool releases_connection;
    int agent_status = 0;
    long counter1 = 0;
    long counter2 = 0;
    long log_index = -1;
    long log_bytes_done = 0;
    long log_size = 0;
    std::string log_name;
    bool changed = false;

    /// The status-bar text of a running job (the agent's last status with its counters).
    std::string status_text() const;

protected:
    /// The notification decision at the end of a run: queues a mail job when the rule asks.
    void notify();
    void play_failure_sound() const;
    void base_end();

    CJobQueue& m_queue;
};

/// A job whose work runs on a worker thread. The worker touches only the shared state below, so
/// a worker that outlives the job (its check hangs past the stop's five seconds) can be left to
/// end on its own.
class CThreadJob : public CEventJob
{
public:
    using CEventJob::CEventJob;
    ~CThreadJob() override;
    bool is_running() override;
    void end() override;

protected:
    struct CShared
    {
        std::mutex job_lock; // guards state and the outcome
        int state = kJobCreated;
        bool ok = false; // the work's outcome
    };
    /// Starts the worker with the work; the work's return value becomes the outcome.
    void start_worker(std::function<bool()> work);
    /// The thread part of the end: asks a running worker to stop and waits up to five seconds.
    /// True when the worker finished.
    bool stop_worker();

    std::shared_ptr<CShared> m_shared = std::make_shared<CShared>();
    std::thread m_thread;
};

/// A server check (kind 1).
class CServerCheckJob : public CThreadJob
{
public:
    CServerCheckJob(CJobQueue& queue, CMonitorEvent* event);
    void end() override;
};

/// One start of the agent.
class CProcessJob : public CEventJob
{
public:
    using CEventJob::CEventJob;
    bool is_running() override;
    void end() override;
    /// Starts the agent with the argument vector from the program folder, the job folder
    /// emptied first unless the caller has just prepared it.
    void start_agent(const std::vector<std::string>& arguments, bool empty_job_folder = true);
    /// The process (tests look at it).
    CProcess& process() { return m_process; }
    /// The argument vector the agent was started with.
    const std::vector<std::string>& arguments() const { return m_arguments; }

protected:
    CProcess m_process;
    std::vector<std::string> m_arguments;
    bool m_started = false;
    bool m_exit_recorded = false;
};

class CAnalyzeJob : public CProcessJob
{
public:
    CAnalyzeJob(CJobQueue& queue, CMonitorEvent* event);
};

class CCompareJob : public CProcessJob
{
public:
    CCompareJob(CJobQueue& queue, CMonitorEvent* event);
};

class CGetLogsJob : public CProcessJob
{
public:
    CGetLogsJob(CJobQueue& queue, CMonitorEvent* event);
    void end() override;
};

/// The notification mail of a run, sent at once on the calling thread.
class CMailJob : public CThreadJob
{
public:
    CMailJob(CJobQueue& queue, CMonitorEvent* event);
    void end() override;
};

/// Brings the dial-up connection up on a worker thread (nmcli connection up).
class CDialupJob : public CThreadJob
{
public:
    CDialupJob(CJobQueue& queue, CMonitorEvent* event);
    void end() override;
};

/// The process-wide job queue. Used on the user-interface thread.
class CJobQueue
{
public:
    CJobQueue();
    ~CJobQueue();

    /// Hands the event to a job: through the dial-up connection when UseDialup is set.
    void submit(CMonitorEvent* event);
    /// Makes the event's job; nothing for an unknown kind. Returns the job (or null).
    CEventJob* start_event(CMonitorEvent* event);
    void queue_event(CMonitorEvent* event);
    void acquire_connection();
    void release_connection();

    /// Destroys the jobs that have ended or passed their event's time limit (every 200 ms).
    void reap_jobs();
    /// Takes the job out of the list, runs its end and destroys it.
    void destroy_job(CEventJob* job);
    /// Stops and destroys every job of the event (the Stop command, and before an event is
    /// deleted: a job must never outlive its event). True when there was one.
    bool stop_jobs_of(int event_id);
    /// Ends every job, last first (at exit); followers are not started.
    void shutdown();
    bool shutting_down() const { return m_shutting_down; }

    /// The first job whose event has the id, or null.
    CEventJob* find_job(int event_id, bool runs_only = false);
    bool has_job(int event_id) const;
    const std::vector<std::unique_ptr<CEventJob>>& jobs() const { return m_jobs; }
    bool is_waiting(int event_id) const;
    bool connected() const;

    /// The agent's messages 0x425 to 0x42B for the job of wparam's event.
    void on_agent_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

    /// The main window's address that the agent posts to ("0" for none).
    void set_window_address(std::string address) { m_window_address = std::move(address); }
    const std::string& window_address() const { return m_window_address; }

    // For the jobs.
    void add_job(std::unique_ptr<CEventJob> job);
    void dial_finished(bool up);

private:
    void dial();
    void hang_up();
    void release_waiting(bool up);

    std::vector<std::unique_ptr<CEventJob>> m_jobs;
    mutable std::mutex m_connection_lock; // order: connection, users, waiting
    mutable std::mutex m_users_lock;
    mutable std::mutex m_waiting_lock;
    std::deque<int> m_waiting; // event ids waiting for the connection
    int m_connection_users = 0;
    bool m_connected = false;
    std::unique_ptr<CMonitorEvent> m_placeholder;
    bool m_shutting_down = false;
    std::string m_window_address = "0";
};

/// The process's queue.
CJobQueue& job_queue();
