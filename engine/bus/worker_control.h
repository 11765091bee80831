// worker_control.h: the protocol by which the user-interface thread starts, pauses, resumes and
// stops a background thread through one shared state word.
#pragma once

#include "core/error.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The state word.
constexpr int kWorkerIdle = 0;           // no thread was ever started
constexpr int kWorkerRunning = 1;        // written by start and resume
constexpr int kWorkerPauseRequested = 2; // written by pause
constexpr int kWorkerPaused = 3;         // written by the thread when it sees 2
constexpr int kWorkerStopRequested = 4;  // written by stop and cancel
constexpr int kWorkerFinished = 5;       // written by the thread as its last action

/// Which request ended the thread: stop ends the whole read, cancel only this thread.
enum class StopKind
{
    Stop,
    Cancel
};

/// One background thread driven through the state word. Threads are made per job: a start after
/// the thread finished begins a new one. The controller side (start, pause, stop, cancel) runs
/// on the user-interface thread; its waits deliver that thread's messages (the bus posts of the
/// stopping threads among them), may nest, and hold no lock.
///
/// Owners (parsing agent, external-link checker, transfer job) hold a controller as a member
/// declared after the data its thread uses, so the thread is cancelled and joined before that
/// data goes.
class CWorkerControl
{
public:
    /// The thread's work: a loop that calls should_continue at the top of every pass, then its
    /// end-of-work reporting. The controller writes kWorkerFinished after it returns.
    using Body = std::function<void(CWorkerControl& control)>;
    /// Runs under the controller's lock right after stop or cancel wrote kWorkerStopRequested
    /// (the owner cancels its reader and tokenizer; on Stop it also ends the whole read). It must
    /// not call back into the controller.
    using StopHook = std::function<void(StopKind kind)>;
    /// Runs on the thread under the controller's lock just before kWorkerFinished is written
    /// (the owner deletes what the thread created). It must not call back into the controller.
    using FinishHook = std::function<void()>;

    explicit CWorkerControl(Body body, int slot_index = 0);
    /// Cancels a live thread (waiting for it) and joins it.
    ~CWorkerControl();
    CWorkerControl(const CWorkerControl&) = delete;
    CWorkerControl& operator=(const CWorkerControl&) = delete;

    /// Set before the first start.
    void set_stop_hook(StopHook hook) { m_stop_hook = std::move(hook); }
    void set_finish_hook(FinishHook hook) { m_finish_hook = std::move(hook); }

    /// Sets the continue flag. A live thread (running, pausing, paused) is set running, which
    /// resumes it; from idle or finished a new thread begins, which sees kWorkerRunning. Refused
    /// with code 0 while a stop is pending. A thread that cannot be created leaves the state
    /// kWorkerFinished and the reason in status. False when no thread runs afterwards.
    bool start(CError& status);
    /// A running thread is asked to pause; does not wait.
    void request_pause();
    /// As request_pause, then, when it asked, waits until the thread has paused (or stopped).
    void pause();
    /// Asks the thread to stop (the stop hook ends the whole read) and waits until it finished.
    /// Returns at once on idle or finished.
    void stop();
    /// As stop, but clears the continue flag instead: only this thread ends.
    void cancel();

    int get_state() const { return m_state.load(std::memory_order_acquire); }
    /// Set by every start, cleared by cancel: the thread reads it to choose its end report.
    bool continue_flag() const;
    /// The owner's position in its array (reported with some events).
    int slot_index() const { return m_slot_index; }
    /// The controller's lock, for the owner data it guards (reader and tokenizer pointers).
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(m_lock); }

    /// Thread side, at the top of every pass: false when the thread must leave its loop. A pause
    /// request is acknowledged (kWorkerPaused) and the call blocks until resumed or stopped.
    bool should_continue();

    /// While set, every start fails as if the system could not create a thread.
    static void set_thread_creation_fails_for_testing(bool fails);

private:
    void thread_main();
    void stop_with(StopKind kind);
    void join_finished_thread();

    Body m_body;
    StopHook m_stop_hook;
    FinishHook m_finish_hook;
    const int m_slot_index;
    std::atomic<int> m_state{kWorkerIdle}; // written under m_lock, read without it
    bool m_continue = true;                // under m_lock
    mutable std::mutex m_lock;
    std::condition_variable m_resume; // a paused thread waits here for running or stop
    std::thread m_thread;             // under m_lock
};

/// Delivers the messages waiting in the calling thread's queue, then lets the toolkit do its idle
/// work; a quit request stays queued for the main loop. Always 0. Long operations on the
/// user-interface thread call it between steps.
int pump_waiting_messages();
