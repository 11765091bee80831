/*
 * Exercises message queues that belong to threads: a window's procedure runs on the thread that
 * created it, whoever posts or sends. A post waits until that thread pumps, while a send from
 * another thread blocks its caller until the owner serves it or the window goes away. Recorder
 * captures what arrives, and WakeupCounter tells a test when messages are queued without pumping
 * them. Tests that need a backlog therefore queue first, check, and only then pump.
 */
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

// One call of a window procedure, with the thread it ran on, so a test can tell delivery on the
// owner from delivery on the posting thread.
struct Delivered
{
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    std::thread::id thread;
};

// A window of the calling thread that records what it receives.
struct Recorder
{
    // Declared before hwnd because members are initialised in this order: the list must exist
    // before the procedure that appends to it. The tests read it on the owning thread, so it has
    // no lock.
    std::vector<Delivered> got;
    // The procedure captures this, so a Recorder must stay where it was built; a copy would leave
    // the procedure writing to the first object.
    HWND hwnd = create_window(
        [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT
        {
            got.push_back({msg, w, l, std::this_thread::get_id()});
            // Answering w + 1 keeps a served send apart from the 0 that a failed one returns.
            return static_cast<LRESULT>(w) + 1;
        },
        "Recorder");
    // A test may have destroyed the window already, so this relies on destroy_window accepting a
    // handle that is gone.
    ~Recorder() { destroy_window(hwnd); }
};

// Polls, without pumping, until `done` holds or `limit` passes: a broken queue fails the test
// instead of hanging CI.
template <typename Done> bool eventually(Done done, std::chrono::milliseconds limit = 10s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds passes whatever the
    // limit.
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Pumps until a zero-length wait finds nothing more. A quit also ends the loop, because
// pump_messages then returns false.
void drain()
{
    while (pump_messages())
        if (!wait_for_message(0ms))
            return;
}

} // namespace

TEST(WindowMessages, HandlesAreUniqueNeverReusedAndCarryTheProcess)
{
    // Each window is destroyed before the next is created, which is when a recycled number would
    // turn up; the set remembers every handle so far.
    std::set<HWND> seen;
    for (int i = 0; i < 100; ++i)
    {
        const HWND h = create_window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(is_window(h));
        // The upper 32 bits hold the process id, leaving the lower 32 to tell the windows of one
        // process apart.
        EXPECT_EQ(h >> 32, static_cast<HWND>(::getpid()));
        EXPECT_TRUE(seen.insert(h).second) << "handle reused";
        destroy_window(h);
        EXPECT_FALSE(is_window(h));
        // A dead handle is answered at once, with false for a post and 0 for a send, and never
        // blocks the caller.
        EXPECT_FALSE(post_message(h, WM_USER, 0, 0));
        EXPECT_EQ(send_message(h, WM_USER, 0, 0), 0);
    }
    destroy_window(0); // nothing
    EXPECT_FALSE(is_window(0));
}

TEST(WindowMessages, PostsArriveInOrderOnTheOwningThread)
{
    Recorder r;
    std::thread worker(
        [&]
        {
            for (WPARAM i = 0; i < 50; ++i)
                EXPECT_TRUE(post_message(r.hwnd, WM_USER + 1, i, -static_cast<LPARAM>(i)));
        });
    // Joining before the pump shows that posting does not wait for delivery; if it did, the worker
    // would hang here.
    worker.join();
    EXPECT_TRUE(r.got.empty()) << "delivered before the owner pumped";
    EXPECT_TRUE(pump_messages());
    ASSERT_EQ(r.got.size(), 50u);
    for (WPARAM i = 0; i < 50; ++i)
    {
        EXPECT_EQ(r.got[i].msg, WM_USER + 1);
        EXPECT_EQ(r.got[i].wparam, i);
        EXPECT_EQ(r.got[i].lparam, -static_cast<LPARAM>(i));
        EXPECT_EQ(r.got[i].thread, std::this_thread::get_id());
    }
}

TEST(WindowMessages, SendRunsOnOwnerAndReturnsResult)
{
    Recorder r;
    // From the owning thread: called at once, no pump needed.
    EXPECT_EQ(send_message(r.hwnd, WM_USER, 41, 0), 42);
    ASSERT_EQ(r.got.size(), 1u);

    // From another thread: the owner serves it while it waits.
    std::atomic<LRESULT> result{0};
    std::thread worker([&] { result = send_message(r.hwnd, WM_USER, 9, 0); });
    // The predicate turns true as soon as the procedure has recorded the call, perhaps before the
    // sender has its answer, so result is read only after the join.
    EXPECT_TRUE(wait_while_pumping([&] { return r.got.size() == 2; }, 5s));
    worker.join();
    EXPECT_EQ(result.load(), 10);
    EXPECT_EQ(r.got[1].thread, std::this_thread::get_id());
}

// Counts the wake-ups of the calling thread's queue, so a test knows when a send is queued.
struct WakeupCounter
{
    std::atomic<int> count{0};
    WakeupCounter()
    {
        set_queue_wakeup([this] { ++count; });
    }
    // The callback points into this object, so it must be removed before count goes away. It is
    // set for the calling thread's queue, so a counter has to be built and destroyed on the thread
    // whose wake-ups it counts.
    ~WakeupCounter() { set_queue_wakeup({}); }
    [[nodiscard]] bool wait_for(int n) const
    {
        // Waits without pumping, since a pump would deliver the very messages the test wants to
        // find still queued.
        return eventually([&] { return count.load() >= n; });
    }
};

TEST(WindowMessages, SendsAreServedAheadOfPosts)
{
    Recorder r;
    WakeupCounter wakeups;
    post_message(r.hwnd, WM_USER + 1, 0, 0);
    std::thread worker([&] { send_message(r.hwnd, WM_USER + 2, 0, 0); });
    // The post makes one wake-up and the send the second. At two both are waiting, so the order
    // seen below is the queue's choice and not a matter of timing.
    ASSERT_TRUE(wakeups.wait_for(2));
    EXPECT_TRUE(pump_messages());
    worker.join();
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_EQ(r.got[0].msg, WM_USER + 2u);
    EXPECT_EQ(r.got[1].msg, WM_USER + 1u);
}

TEST(WindowMessages, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    // The main thread sends to B's window; B's procedure sends back to A's window while the
    // main thread is still waiting for its own send.
    std::atomic<bool> a_called{false};
    // Runs on the main thread while that thread is blocked in its own send to b.
    const HWND a = create_window(
        [&](UINT, WPARAM w, LPARAM) -> LRESULT
        {
            a_called = true;
            return static_cast<LRESULT>(w) * 2;
        });
    std::atomic<HWND> b{0};
    std::atomic<bool> stop{false};
    std::thread thread_b(
        [&]
        {
            // Handling the 4 sends 5 back to a, which blocks this thread until the main thread
            // answers 10. If a blocked sender served no incoming sends, both threads would wait
            // for ever.
            b = create_window([&](UINT, WPARAM w, LPARAM) -> LRESULT
                              { return send_message(a, WM_USER, w + 1, 0) + 1; });
            // The owner of b has to keep pumping, or the main thread's send would never be served.
            wait_while_pumping([&] { return stop.load(); }, 10s);
            destroy_window(b);
        });
    ASSERT_TRUE(eventually([&] { return b != 0; }));
    EXPECT_EQ(send_message(b, WM_USER, 4, 0), 11); // (4 + 1) * 2 + 1
    EXPECT_TRUE(a_called);
    stop = true;
    thread_b.join();
    // Destroyed last, because the procedure of b sends to it until thread_b has ended.
    destroy_window(a);
}

TEST(WindowMessages, DestroyDropsPostsAndReleasesWaitingSenders)
{
    Recorder r;
    WakeupCounter wakeups;
    post_message(r.hwnd, WM_USER, 1, 0);
    // Starts at -1 so that the 0 checked below can only come from the released send.
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = send_message(r.hwnd, WM_USER, 5, 0); });
    ASSERT_TRUE(wakeups.wait_for(2)); // the send waits in the queue
    // With one post and one send pending, this drops the first and answers the second with 0, so
    // the worker can be joined without a pump.
    destroy_window(r.hwnd);
    worker.join();
    EXPECT_EQ(result.load(), 0);
    drain();
    EXPECT_TRUE(r.got.empty());
}

TEST(WindowMessages, SendToAThreadThatEndedReturnsZero)
{
    std::atomic<HWND> h{0};
    std::thread owner([&]
                      { h = create_window([](UINT, WPARAM, LPARAM) -> LRESULT { return 7; }); });
    // Nobody destroyed the window, so the end of its thread alone must make the handle dead;
    // otherwise the send below would wait on a queue that no one serves.
    owner.join();
    EXPECT_EQ(send_message(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(post_message(h, WM_USER, 0, 0));
    destroy_window(h);
}

TEST(WindowMessages, DestroyInsideOwnProcedureKeepsItAliveUntilReturn)
{
    auto text = std::make_shared<std::string>("still here");
    // Captured by reference because the handle is known only once create_window has returned,
    // which is before the first message arrives.
    HWND self = 0;
    std::string seen;
    self = create_window(
        [text, &self, &seen](UINT, WPARAM, LPARAM) -> LRESULT
        {
            destroy_window(self);
            seen = *text; // the captures must survive the destroy
            return 1;
        });
    // Leaves the captured pointer as the owner of the text. If destroy_window freed the procedure
    // while it was running, the read after the destroy would touch freed memory.
    text.reset();
    EXPECT_EQ(send_message(self, WM_USER, 0, 0), 1);
    EXPECT_EQ(seen, "still here");
    EXPECT_FALSE(is_window(self));
}

TEST(WindowMessages, QuitIsReportedAndKeptAcrossAWait)
{
    Recorder r;
    post_quit_message(3);
    EXPECT_FALSE(pump_messages());
    EXPECT_EQ(last_quit_code(), 3);
    // A quit is reported once: the pump that takes it returns false, and the next one carries on
    // as usual.
    EXPECT_TRUE(pump_messages());

    // A quit taken inside a wait is posted again when the wait ends; messages still flow.
    post_quit_message(5);
    post_message(r.hwnd, WM_USER, 1, 0);
    std::thread worker(
        [&]
        {
            std::this_thread::sleep_for(20ms);
            post_message(r.hwnd, WM_USER, 2, 0);
        });
    // The quit is queued ahead of both messages, so the wait has to run past it. Swallowing it
    // would keep an outer loop from ever ending, hence the check that the next pump still reports
    // 5.
    EXPECT_TRUE(wait_while_pumping([&] { return r.got.size() == 2; }, 5s));
    worker.join();
    EXPECT_FALSE(pump_messages());
    EXPECT_EQ(last_quit_code(), 5);
}

TEST(WindowMessages, WaitsNestInsideProcedures)
{
    // The first message's procedure waits for the second one, which another thread posts.
    std::vector<int> order;
    HWND h = 0;
    h = create_window(
        [&](UINT msg, WPARAM, LPARAM) -> LRESULT
        {
            if (msg == WM_USER + 1)
            {
                order.push_back(1);
                std::thread worker([&] { post_message(h, WM_USER + 2, 0, 0); });
                // This wait runs inside the first message's procedure, so the second message is
                // handled before the first one returns, giving 1, 2, 3.
                EXPECT_TRUE(wait_while_pumping([&] { return order.size() == 2; }, 5s));
                worker.join();
                order.push_back(3);
            }
            else
                order.push_back(2);
            return 0;
        });
    post_message(h, WM_USER + 1, 0, 0);
    EXPECT_TRUE(wait_while_pumping([&] { return order.size() == 3; }, 5s));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    destroy_window(h);
}

TEST(WindowMessages, WaitsTimeOutAndSeeConditionsChangedWithoutMessages)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_for_message(30ms));
    EXPECT_FALSE(wait_while_pumping([] { return false; }, 30ms));
    // Neither wait may return early: 30 ms and 30 ms make at least 60.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);

    // A flag written by a worker with no message: the wait still notices it.
    std::atomic<bool> flag{false};
    std::thread worker(
        [&]
        {
            std::this_thread::sleep_for(20ms);
            flag = true;
        });
    // No message arrives to end the sleep, so the wait must look at its predicate again from time
    // to time.
    EXPECT_TRUE(wait_while_pumping([&] { return flag.load(); }));
    worker.join();

    // wait_for_message wakes on a post from another thread.
    Recorder r;
    std::thread poster(
        [&]
        {
            std::this_thread::sleep_for(20ms);
            post_message(r.hwnd, WM_USER, 0, 0);
        });
    // Adding the largest millisecond count to the current time would overflow, so this also checks
    // that such a limit is not taken for one already past.
    EXPECT_TRUE(wait_for_message(std::chrono::milliseconds::max()));
    poster.join();
    drain();
}

TEST(WindowMessages, PumpDeliversOnlyWhatWasWaiting)
{
    int count = 0;
    HWND h = 0;
    h = create_window(
        [&](UINT, WPARAM, LPARAM) -> LRESULT
        {
            ++count;
            post_message(h, WM_USER, 0, 0); // posts itself again
            return 0;
        });
    post_message(h, WM_USER, 0, 0);
    // A pump that ran until the queue was empty would never return here. The message posted during
    // delivery is left for a later pump, so count stays at 1.
    EXPECT_TRUE(pump_messages());
    EXPECT_EQ(count, 1);
    destroy_window(h);
}

TEST(WindowMessages, RegisteredMessagesAreStableAndDistinct)
{
    const UINT stop = register_window_message("RWM_STOPSCANANDCLOSE");
    // Windows keeps 0xC000 to 0xFFFF for registered messages, 16,384 numbers in all; 0 lies
    // outside and marks a refused name.
    EXPECT_GE(stop, 0xC000u);
    EXPECT_LE(stop, 0xFFFFu);
    EXPECT_EQ(register_window_message("RWM_STOPSCANANDCLOSE"), stop);
    EXPECT_NE(register_window_message("rwm_stopscanandclose"), stop); // compared exactly
    EXPECT_EQ(register_window_message(""), 0u);

    // Many names: collisions of the hash are resolved within the process.
    std::set<UINT> numbers{stop, register_window_message("rwm_stopscanandclose")};
    std::vector<UINT> first;
    // With about 2,000 names in 16,384 places, a hash alone would be expected to give some 120
    // clashing pairs, so the loop does reach the collision handling.
    for (int i = 0; i < 2000; ++i)
    {
        const UINT n = register_window_message("name " + std::to_string(i));
        ASSERT_GE(n, 0xC000u);
        ASSERT_LE(n, 0xFFFFu);
        EXPECT_TRUE(numbers.insert(n).second);
        first.push_back(n);
    }
    // Numbers belong to the process and not to a thread, so a second thread must get the same
    // ones.
    std::thread other(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                EXPECT_EQ(register_window_message("name " + std::to_string(i)),
                          first[static_cast<std::size_t>(i)]);
        });
    other.join();
}

TEST(WindowMessages, FindWindowByClassName)
{
    EXPECT_EQ(find_window("No Such Class"), 0u);
    EXPECT_EQ(find_window(""), 0u);
    const HWND a = create_window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "Finder A");
    const HWND b = create_window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "Finder B");
    EXPECT_EQ(find_window("Finder A"), a);
    EXPECT_EQ(find_window("Finder B"), b);
    EXPECT_EQ(find_window("finder a"), 0u);
    destroy_window(a);
    EXPECT_EQ(find_window("Finder A"), 0u);
    destroy_window(b);
}

TEST(WindowMessages, WakeupRunsForPostsAndSends)
{
    std::atomic<int> wakeups{0};
    std::atomic<HWND> h{0};
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread ui(
        [&]
        {
            set_queue_wakeup([&] { ++wakeups; });
            h = create_window(
                [&](UINT, WPARAM, LPARAM) -> LRESULT
                {
                    ++delivered;
                    return 0;
                });
            // A loop that sleeps until woken, as a toolkit would.
            while (!stop)
            {
                // The five seconds are only a fallback; the loop is meant to be woken by the
                // queue.
                wait_for_message(5s);
                pump_messages();
            }
            destroy_window(h);
            set_queue_wakeup({});
        });
    ASSERT_TRUE(eventually([&] { return h != 0; }));
    post_message(h, WM_USER, 0, 0);
    send_message(h, WM_USER, 0, 0);
    // An exact count: one wake-up for the post, one for the send, and none for creating the window
    // after the callback was set.
    EXPECT_EQ(wakeups.load(), 2);
    // Must come before the post. The other way round, the loop could wake, find stop still false
    // and sleep out its full wait.
    stop = true;
    post_message(h, WM_USER, 0, 0); // wakes the loop to see stop
    ui.join();
    // The last post may come too late to be delivered, so only the first two messages are certain.
    EXPECT_GE(delivered.load(), 2);
}

TEST(WindowMessages, PostsRacingWithDestroyAreSafe)
{
    // Posters hammer windows that the owner creates and destroys; checked under the sanitizers.
    std::atomic<HWND> current{0};
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::vector<std::thread> posters;
    posters.reserve(4);
    for (int t = 0; t < 4; ++t)
        posters.emplace_back(
            [&]
            {
                while (!stop)
                {
                    post_message(current.load(), WM_USER, 0, 0);
                    send_message(current.load(), WM_USER, 1, 0);
                }
            });
    for (int i = 0; i < 200; ++i)
    {
        // Owned by the procedure's captures. Every delivery reads it, so a call made after the
        // captures were freed shows up as a bad memory access.
        auto payload = std::make_shared<int>(i);
        const HWND h = create_window(
            [&delivered, payload](UINT, WPARAM, LPARAM) -> LRESULT
            {
                delivered += *payload >= 0 ? 1 : 0;
                return 0;
            });
        current = h;
        pump_messages();
        std::this_thread::sleep_for(100us);
        pump_messages();
        destroy_window(h);
        pump_messages(); // whatever slipped in after the destroy is dropped
    }
    stop = true;
    // The last window is already destroyed, so no poster stays blocked in a send and the joins
    // need no pump.
    for (auto& t : posters)
        t.join();
    drain();
    EXPECT_GT(delivered.load(), 0);
}
