#include "engine/bus/worker_control.h"

#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace
{
constexpr auto kPatience = std::chrono::seconds(20); // only reached when a test is broken

// A one-shot gate a worker thread can block on until the test opens it.
class CGate
{
public:
    void open()
    {
        {
            const std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_lock);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
};

// What one worker did, written by its threads and read by the test.
struct CWorkerLog
{
    std::atomic<int> runs{0};   // bodies begun
    std::atomic<int> passes{0}; // loop passes done, over all runs
    std::atomic<int> state_at_entry{-1};
    std::atomic<int> continue_at_end{-1};
    std::atomic<int> finish_hooks{0};
    std::vector<StopKind> stop_hooks; // written under the controller's lock by the UI thread
};

// A worker whose loop does nothing but count its passes.
CWorkerControl::Body counting_body(CWorkerLog& log)
{
    return [&log](CWorkerControl& control)
    {
        ++log.runs;
        log.state_at_entry = control.get_state();
        while (control.should_continue())
        {
            ++log.passes;
            std::this_thread::yield();
        }
        log.continue_at_end = control.continue_flag() ? 1 : 0;
    };
}

void attach_hooks(CWorkerControl& control, CWorkerLog& log)
{
    control.set_stop_hook([&log](StopKind kind) { log.stop_hooks.push_back(kind); });
    control.set_finish_hook([&log] { ++log.finish_hooks; });
}

bool wait_for(const std::function<bool()>& done)
{
    return wait_while_pumping(done, kPatience);
}
} // namespace

TEST(WorkerControl, StopAndPauseOnIdleReturnAtOnce)
{
    CWorkerLog log;
    CWorkerControl control(counting_body(log), 3);
    attach_hooks(control, log);
    control.stop();
    control.cancel();
    control.pause();
    control.request_pause();
    EXPECT_EQ(control.get_state(), kWorkerIdle);
    EXPECT_TRUE(log.stop_hooks.empty());
    EXPECT_EQ(log.runs.load(), 0);
    EXPECT_EQ(control.slot_index(), 3);
}

TEST(WorkerControl, PauseResumeAndStop)
{
    CWorkerLog log;
    CWorkerControl control(counting_body(log));
    attach_hooks(control, log);
    CError err;
    ASSERT_TRUE(control.start(err));
    ASSERT_TRUE(wait_for([&] { return log.passes.load() > 0; }));
    EXPECT_EQ(log.state_at_entry.load(), kWorkerRunning);

    control.pause(); // returns only once the thread has acknowledged
    EXPECT_EQ(control.get_state(), kWorkerPaused);
    const int passes_when_paused = log.passes.load();
    control.pause(); // not running: nothing to wait for
    EXPECT_EQ(control.get_state(), kWorkerPaused);

    ASSERT_TRUE(control.start(err)); // resumes the same thread
    EXPECT_EQ(control.get_state(), kWorkerRunning);
    ASSERT_TRUE(wait_for([&] { return log.passes.load() > passes_when_paused; }));
    EXPECT_EQ(log.runs.load(), 1);

    control.request_pause(); // does not wait
    ASSERT_TRUE(wait_for([&] { return control.get_state() == kWorkerPaused; }));

    control.stop(); // a paused thread sees the stop too
    EXPECT_EQ(control.get_state(), kWorkerFinished);
    EXPECT_EQ(log.stop_hooks, std::vector<StopKind>{StopKind::Stop});
    EXPECT_EQ(log.continue_at_end.load(), 1);
    EXPECT_EQ(log.finish_hooks.load(), 1);
    control.stop(); // finished: returns at once, no second hook
    EXPECT_EQ(log.stop_hooks.size(), 1u);
}

TEST(WorkerControl, CancelClearsContinueAndStartAfterFinishMakesANewThread)
{
    CWorkerLog log;
    CWorkerControl control(counting_body(log));
    attach_hooks(control, log);
    CError err;
    ASSERT_TRUE(control.start(err));
    control.cancel();
    EXPECT_EQ(control.get_state(), kWorkerFinished);
    EXPECT_EQ(log.continue_at_end.load(), 0);
    EXPECT_FALSE(control.continue_flag());
    EXPECT_EQ(log.stop_hooks, std::vector<StopKind>{StopKind::Cancel});

    log.state_at_entry = -1;
    ASSERT_TRUE(control.start(err));
    EXPECT_TRUE(control.continue_flag());
    ASSERT_TRUE(wait_for([&] { return log.runs.load() == 2; }));
    EXPECT_EQ(log.state_at_entry.load(), kWorkerRunning);
    control.stop();
    EXPECT_EQ(log.continue_at_end.load(), 1);
    EXPECT_EQ(log.finish_hooks.load(), 2);
    EXPECT_TRUE(err.ok());
}

TEST(WorkerControl, FailedThreadCreationEndsFinishedWithStatus)
{
    CWorkerLog log;
    CWorkerControl control(counting_body(log));
    CWorkerControl::set_thread_creation_fails_for_testing(true);
    CError err;
    EXPECT_FALSE(control.start(err));
    CWorkerControl::set_thread_creation_fails_for_testing(false);
    EXPECT_EQ(err.get_code(), 81);
    EXPECT_EQ(control.get_state(), kWorkerFinished);
    control.stop(); // must not wait for a thread that never existed
    EXPECT_EQ(control.get_state(), kWorkerFinished);

    err.reset();
    ASSERT_TRUE(control.start(err));
    control.stop();
    EXPECT_EQ(log.runs.load(), 1);
}

TEST(WorkerControl, DestructorCancelsALiveThread)
{
    CWorkerLog log;
    {
        CWorkerControl control(counting_body(log));
        attach_hooks(control, log);
        CError err;
        ASSERT_TRUE(control.start(err));
        ASSERT_TRUE(wait_for([&] { return log.passes.load() > 0; }));
    }
    EXPECT_EQ(log.stop_hooks, std::vector<StopKind>{StopKind::Cancel});
    EXPECT_EQ(log.continue_at_end.load(), 0);
    EXPECT_EQ(log.finish_hooks.load(), 1);
}

TEST(WorkerControl, BodyThatThrowsStillFinishes)
{
    CWorkerControl control([](CWorkerControl&) { throw std::runtime_error("broken"); });
    CError err;
    ASSERT_TRUE(control.start(err));
    ASSERT_TRUE(wait_for([&] { return control.get_state() == kWorkerFinished; }));
    control.stop();
}

// The stopping thread posts on the bus and cannot finish until the UI thread has handled that
// post, and the handler stops a second worker and then the first one again from inside the
// first stop's wait. A stop that did not serve messages while it waits would hang here.
TEST(WorkerControl, StopFromInsideANestedWait)
{
    CGate first_may_finish;
    CWorkerLog first_log;
    CWorkerLog second_log;
    CWorkerControl first(
        [&](CWorkerControl& control)
        {
            while (control.should_continue())
                std::this_thread::yield();
            CSubscriber::instance().publish(kEventAgentEnded, 1, 0);
            first_may_finish.wait();
            ++first_log.runs;
        });
    CWorkerControl second(counting_body(second_log));
    attach_hooks(first, first_log);

    std::vector<int> handled; // the order things happened in on the UI thread
    bool start_refused_while_stopping = false;
    constexpr UINT kMsgOpenGate = WM_USER + 1;
    HWND main_window = 0;
    main_window = create_window(
        [&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT
        {
            if (msg == kMsgOpenGate)
                first_may_finish.open();
            if (msg != kMsgAgentEnded)
                return 0;
            handled.push_back(static_cast<int>(wparam));
            CError err;
            start_refused_while_stopping = !first.start(err) && err.get_code() == 0;
            second.stop(); // a nested wait for another controller
            handled.push_back(second.get_state());
            // The gate opens from inside the next wait, so this stop finds the thread still
            // stopping: a second nested wait on the controller whose stop is already waiting.
            post_message(main_window, kMsgOpenGate, 0, 0);
            first.stop();
            handled.push_back(first.get_state());
            return 0;
        });
    CError err;
    CSubscriber::instance().subscribe(kEventAgentEnded, main_window, kMsgAgentEnded, err);
    ASSERT_TRUE(first.start(err));
    ASSERT_TRUE(second.start(err));

    first.stop();
    EXPECT_EQ(first.get_state(), kWorkerFinished);
    EXPECT_EQ(second.get_state(), kWorkerFinished);
    EXPECT_EQ(handled, (std::vector<int>{1, kWorkerFinished, kWorkerFinished}));
    EXPECT_TRUE(start_refused_while_stopping);
    EXPECT_EQ(first_log.runs.load(), 1);
    EXPECT_EQ(first_log.stop_hooks.size(), 2u); // the stop was asked twice

    CSubscriber::instance().cancel_all(main_window);
    destroy_window(main_window);
}

TEST(WorkerControl, PumpWaitingMessagesDeliversAndKeepsTheQuitRequest)
{
    int delivered = 0;
    const HWND window = create_window(
        [&](UINT, WPARAM, LPARAM) -> LRESULT
        {
            ++delivered;
            return 0;
        });
    post_message(window, WM_USER, 0, 0);
    post_message(window, WM_USER, 0, 0);
    post_quit_message(7);
    EXPECT_EQ(pump_waiting_messages(), 0);
    EXPECT_EQ(delivered, 2);
    EXPECT_FALSE(pump_messages()); // the quit request is still there for the main loop
    EXPECT_EQ(last_quit_code(), 7);
    destroy_window(window);
}
