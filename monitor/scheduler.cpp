// scheduler.cpp: the scheduling loop.
#include "monitor/scheduler.h"

#include "monitor/event_list.h"
#include "monitor/job_queue.h"
#include "monitor/monitor_values.h"

#include <chrono>
#include <cstdlib>

namespace
{
constexpr std::int64_t kDueWindow = 10; // seconds either side of a due time

std::int64_t steady_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CScheduler::CScheduler(CEventList& events, CJobQueue& queue) : m_events(events), m_queue(queue) {}

std::int64_t CScheduler::rearm()
{
    const std::int64_t now = monitor_now();
    // An event whose next run is a due time it was already started for moves on to the one
    // after it.
    for (CMonitorEvent& e : m_events)
    {
        const auto started = m_started_due.find(e.id);
        if (started != m_started_due.end() && e.next_run != 0 && e.next_run <= started->second)
            e.compute_next_run_at(started->second > now ? started->second : now);
    }
    int id = m_next_due_id;
    m_next_due = m_events.next_due_at(now, id);
    if (m_next_due == 0)
        return -1;
    m_next_due_id = id;
    return m_next_due > now ? (m_next_due - now) * 1000 : 50;
}

void CScheduler::on_schedule_timer()
{
    CMonitorEvent* event = m_events.find(m_next_due_id);
    if (event != nullptr && event->next_run != 0)
    {
        const std::int64_t now = monitor_now();
        const std::int64_t due = event->next_run;
        if (std::llabs(due - now) > kDueWindow)
        {
            // Missed (the machine slept, or the clock jumped): worked out afresh from now.
            event->next_run = 0;
            if (on_run_missed)
                on_run_missed(event->id);
        }
        else
        {
            const auto started = m_started_due.find(event->id);
            const bool again = started != m_started_due.end() && started->second >= due;
            // The next run after the later of now and the due time, so the due time cannot come
            // round again when the clock stands a little before it.
            event->compute_next_run_at(due > now ? due : now);
            if (!again && !m_queue.has_job(event->id))
            {
                m_started_due[event->id] = due;
                m_queue.submit(event);
                if (on_event_started)
                    on_event_started(event->id);
            }
        }
    }
    rearm();
}

void CScheduler::tick()
{
    m_queue.reap_jobs();
    if (on_jobs_reaped)
        on_jobs_reaped();
    const std::int64_t now = monitor_now();
    const std::int64_t steady = steady_seconds();
    if (m_last_tick_steady != 0)
    {
        // The wall clock moved differently from the steady one: a clock set, a time-zone change
        // or a sleep. Every next run is worked out again from the new time.
        const std::int64_t drift = (now - m_last_tick_wall) - (steady - m_last_tick_steady);
        if (std::llabs(drift) > kDueWindow)
        {
            for (CMonitorEvent& e : m_events)
                if (e.next_run != 0 && std::llabs(e.next_run - now) > kDueWindow)
                    e.next_run = 0;
            rearm();
        }
    }
    m_last_tick_wall = now;
    m_last_tick_steady = steady;
    if (m_next_due == 0)
        rearm();
    if (m_next_due != 0 && now >= m_next_due)
        on_schedule_timer();
}

bool CScheduler::start_now(int event_id)
{
    CMonitorEvent* event = m_events.find(event_id);
    if (event == nullptr || m_queue.has_job(event_id))
        return false;
    event->compute_next_run();
    m_queue.submit(event);
    if (on_event_started)
        on_event_started(event_id);
    rearm();
    return true;
}

int CScheduler::run_log_event()
{
    for (CMonitorEvent& e : m_events)
        if (e.kind == kEventLogFiles)
            return start_now(e.id) ? e.id : -1;
    return -1;
}

void CScheduler::on_agent_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    m_queue.on_agent_message(message, wparam, lparam);
}

bool CScheduler::reset_orphaned_followers()
{
    bool changed = false;
    for (CMonitorEvent& e : m_events)
        if (e.schedule_kind == kScheduleAfterEvent && !m_events.has_id(static_cast<int>(e.start)))
        {
            e.schedule_kind = kScheduleNotSet;
            changed = true;
        }
    return changed;
}

void CScheduler::invalidate(int event_id)
{
    if (CMonitorEvent* e = m_events.find(event_id))
        e->next_run = 0;
    rearm();
}
