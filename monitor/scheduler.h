// scheduler.h: the scheduling loop that the main window drives: it finds the event due next,
// starts it when its time has come, reaps the jobs and takes the agent's messages. The window
// calls tick() every 200 ms and forwards the agent's posted messages; the loop tells it about
// changes through the callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

class CEventList;
class CJobQueue;
class CMonitorEvent;

/// Runs on the user-interface thread only.
class CScheduler
{
public:
    CScheduler(CEventList& events, CJobQueue& queue);

    /// Computes the event due next; returns the milliseconds until it is due (50 when it is due
    /// already), or -1 when no event has a next run. A window may arm a timer with it; tick()
    /// starts the event either way.
    std::int64_t rearm();
    /// The scheduling timer's work: starts the due event when its time is within 10 seconds of
    /// now, or marks its run missed (the next run is then worked out from now); then rearms.
    void on_schedule_timer();
    /// Every 200 ms: reaps the jobs, starts the due event when its time has come, and notices a
    /// clock that jumped (a time-zone change, a clock set, a machine that slept).
    void tick();
    /// Starts the event now (Start Now, the "/runlogevent" request); false when it has a job.
    bool start_now(int event_id);
    /// Starts the first log-analysis event of the list (message 0x465, "/runlogevent"); its id,
    /// or -1 when there is none or it already runs.
    int run_log_event();
    /// The agent's messages 0x425 to 0x42B.
    void on_agent_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
    /// Events that follow a deleted event get schedule kind 0; true when one changed.
    bool reset_orphaned_followers();
    /// Marks an event's next run stale (after it was edited, enabled or disabled).
    void invalidate(int event_id);

    int next_due_id() const { return m_next_due_id; }
    std::int64_t next_due_time() const { return m_next_due; }

    /// Called after an event was started or a run was missed, and after the jobs changed.
    std::function<void(int event_id)> on_event_started;
    std::function<void(int event_id)> on_run_missed;
    std::function<void()> on_jobs_reaped;

private:
    CEventList& m_events;
    CJobQueue& m_queue;
    int m_next_due_id = -1;
    std::int64_t m_next_due = 0;
    // The due time each event was last started for: a clock set back never starts the same due
    // time twice.
    std::map<int, std::int64_t> m_started_due;
    std::int64_t m_last_tick_wall = 0;
    std::int64_t m_last_tick_steady = 0;
};
