#include "engine/bus/worker_control.h"

#include "platform/window_messages.h"

#include <exception>
#include <system_error>

namespace
{
std::atomic<bool> g_thread_creation_fails{false};
} // namespace

int pump_waiting_messages()
{
    // One pass of the wait: the messages waiting now, then the toolkit's idle work. A quit
    // request met on the way is put back for the main loop.
    bool pumped = false;
    wait_while_pumping(
        [&pumped]
        {
            const bool done = pumped;
            pumped = true;
            return done;
        });
    return 0;
}

CWorkerControl::CWorkerControl(Body body, int slot_index)
    : m_body(std::move(body)), m_slot_index(slot_index)
{
}

CWorkerControl::~CWorkerControl()
{
    const int state = get_state();
    if (state != kWorkerIdle && state != kWorkerFinished)
        cancel();
    join_finished_thread();
}

bool CWorkerControl::continue_flag() const
{
    const std::lock_guard lock(m_lock);
    return m_continue;
}

void CWorkerControl::set_thread_creation_fails_for_testing(bool fails)
{
    g_thread_creation_fails.store(fails);
}

bool CWorkerControl::start(CError& status)
{
    {
        const std::lock_guard lock(m_lock);
        const int state = m_state.load();
        if (state == kWorkerStopRequested)
        {
            // Setting it running again would undo a stop the thread has not yet seen.
            status.set(0, "CWorkerControl", "start", "UNKNOWN");
            return false;
        }
        m_continue = true;
        if (state != kWorkerIdle && state != kWorkerFinished)
        {
            m_state.store(kWorkerRunning);
            m_resume.notify_all();
            return true;
        }
    }
    join_finished_thread(); // the old thread wrote 5 as its last step: this returns at once

    const std::lock_guard lock(m_lock);
    m_state.store(kWorkerRunning); // before the thread exists, so it never sees idle
    try
    {
        if (g_thread_creation_fails.load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread creation");
        m_thread = std::thread(&CWorkerControl::thread_main, this);
    }
    catch (const std::system_error& e)
    {
        // Finished, not running: a later stop must not wait for a thread that never existed.
        m_state.store(kWorkerFinished);
        status.set(81, "CWorkerControl", "start", e.what());
        return false;
    }
    return true;
}

void CWorkerControl::request_pause()
{
    const std::lock_guard lock(m_lock);
    if (m_state.load() == kWorkerRunning)
        m_state.store(kWorkerPauseRequested);
}

void CWorkerControl::pause()
{
    {
        const std::lock_guard lock(m_lock);
        if (m_state.load() != kWorkerRunning)
            return;
        m_state.store(kWorkerPauseRequested);
    }
    wait_while_pumping([this] { return get_state() != kWorkerPauseRequested; });
}

void CWorkerControl::stop()
{
    stop_with(StopKind::Stop);
}

void CWorkerControl::cancel()
{
    stop_with(StopKind::Cancel);
}

void CWorkerControl::stop_with(StopKind kind)
{
    {
        const std::lock_guard lock(m_lock);
        const int state = m_state.load();
        if (state == kWorkerIdle || state == kWorkerFinished)
            return;
        m_state.store(kWorkerStopRequested);
        if (kind == StopKind::Cancel)
            m_continue = false;
        if (m_stop_hook)
            m_stop_hook(kind);
        m_resume.notify_all(); // a paused thread must see the stop
        if (m_thread.get_id() == std::this_thread::get_id())
            return; // the thread asked itself: it leaves at its next check
    }
    wait_while_pumping([this] { return get_state() == kWorkerFinished; });
    join_finished_thread();
}

bool CWorkerControl::should_continue()
{
    if (m_state.load(std::memory_order_acquire) == kWorkerRunning)
        return true; // the common case costs one read
    std::unique_lock lock(m_lock);
    for (;;)
    {
        switch (m_state.load())
        {
        case kWorkerRunning:
            return true;
        case kWorkerPauseRequested:
            m_state.store(kWorkerPaused);
            break;
        case kWorkerPaused:
            m_resume.wait(lock);
            break;
        default: // stop requested, finished, or called outside a started thread
            return false;
        }
    }
}

void CWorkerControl::thread_main()
{
    try
    {
        m_body(*this);
    }
    catch (...)
    {
        // The body reports its own failures; this only guarantees the thread still finishes,
        // so a waiting stop cannot hang.
    }
    {
        const std::lock_guard lock(m_lock);
        if (m_finish_hook)
            m_finish_hook();
        m_state.store(kWorkerFinished);
    }
}

void CWorkerControl::join_finished_thread()
{
    std::thread finished;
    {
        const std::lock_guard lock(m_lock);
        if (m_thread.get_id() == std::this_thread::get_id())
            return;
        finished = std::move(m_thread);
    }
    if (finished.joinable())
        finished.join();
}
