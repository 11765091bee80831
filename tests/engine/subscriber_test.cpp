/*
 * Checks the event bus by letting windows of the test thread subscribe, publishing to them and
 * comparing what arrives. Publishing only posts, so nothing reaches a window's log until the
 * thread delivers its messages, through pump_messages, wait_while_pumping or wait_for_answer.
 * Texts and larger payloads stay with the bus meanwhile, and the message carries a ticket that the
 * receiver trades in for its own copy. Two tests use the shared CSubscriber::instance() and must
 * cancel their window before they end; the others work on a bus of their own.
 */
#include "engine/bus/subscriber.h"

#include "engine/bus/events.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The parameters are kept raw, so a test can still redeem or compare a ticket in wparam after the
// pumping.
struct CDelivery
{
    HWND window;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

// A window of the test thread that appends what it receives to a log shared by the test's
// windows, so the order across windows shows.
class CTestWindow
{
public:
    // The log is held by reference and must outlive the window. The optional callback runs after
    // the entry is logged, so a delivery shows in the log even if the callback's own checks fail.
    explicit CTestWindow(std::vector<CDelivery>& log,
                         std::function<void(UINT, WPARAM, LPARAM)> also = {})
        : m_log(log), m_also(std::move(also))
    {
        // The handler captures this, which is why the class cannot be copied: a copy would leave
        // the handler pointing at the first object. A message handled before create_window returns
        // would be logged with window 0, since m_window is assigned only afterwards.
        m_window = create_window(
            [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT
            {
                m_log.push_back({m_window, msg, w, l});
                if (m_also)
                    m_also(msg, w, l);
                return 0;
            });
    }
    ~CTestWindow() { destroy(); }
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND handle() const { return m_window; }
    // The handle keeps its value, so handle() still names the dead window afterwards. The pruning
    // test needs that to cancel by the handle of a window that is gone.
    void destroy()
    {
        if (m_window != 0)
            destroy_window(m_window);
    }

private:
    std::vector<CDelivery>& m_log;
    std::function<void(UINT, WPARAM, LPARAM)> m_also;
    HWND m_window = 0;
};

// Counts live copies, so a test sees each payload copy freed exactly once.
struct CCounted
{
    // One counter for the whole program, so a test that uses CCounted has to bring it back to 0
    // before it ends.
    static inline std::atomic<int> live{0};
    int value = 0;
    explicit CCounted(int v) : value(v) { ++live; }
    // Declaring the copy constructor suppresses the implicit move constructor. A move therefore
    // copies and counts too, and the moved-from object takes its count back when it dies.
    CCounted(const CCounted& other) : value(other.value) { ++live; }
    // Assignment creates no object, so live stays as it is.
    CCounted& operator=(const CCounted&) = default;
    ~CCounted() { --live; }
};

// Reduces the log to the receivers in order of arrival, so one comparison checks both the number
// of deliveries and their order.
std::vector<HWND> windows_of(const std::vector<CDelivery>& log)
{
    std::vector<HWND> out;
    out.reserve(log.size());
    for (const auto& d : log)
        out.push_back(d.window);
    return out;
}
} // namespace

// A subscribe reports success even when it has no effect, as with a second subscription or event
// 32, while a cancel that finds nothing to remove reports 71. Each case runs on a new bus with a
// new error, so no slot is filled by the case before it.
TEST(Subscriber, StatusOfSubscribeAndCancel)
{
    std::vector<CDelivery> log;
    CTestWindow a(log);
    CTestWindow b(log);
    const HWND wa = a.handle();
    const HWND wb = b.handle();
    const struct
    {
        const char* name;
        std::function<void(CSubscriber&, CError&)> act; // runs the last step into err
        int expected_code;
    } cases[] = {
        {"first subscribe", [&](CSubscriber& bus, CError& e) { bus.subscribe(6, wa, 0x46f, e); },
         CError::kNoError},
        {"subscribe twice, other message",
         [&](CSubscriber& bus, CError& e)
         {
             // The preparing step reports into an error of its own, so e holds nothing but the
             // outcome of the step under test.
             CError first;
             bus.subscribe(6, wa, 0x46f, first);
             bus.subscribe(6, wa, 0x999, e);
         },
         0},
        {"same window, other event",
         [&](CSubscriber& bus, CError& e)
         {
             CError first;
             bus.subscribe(6, wa, 0x46f, first);
             bus.subscribe(12, wa, 0x475, e);
         },
         CError::kNoError},
        {"subscribe outside 0..31",
         [&](CSubscriber& bus, CError& e) { bus.subscribe(32, wa, 0x46f, e); }, 0},
        {"cancel on an empty slot", [&](CSubscriber& bus, CError& e) { bus.cancel(wa, 6, e); }, 71},
        {"cancel a window not in the slot",
         [&](CSubscriber& bus, CError& e)
         {
             CError first;
             bus.subscribe(6, wa, 0x46f, first);
             bus.cancel(wb, 6, e);
         },
         71},
        {"cancel twice",
         [&](CSubscriber& bus, CError& e)
         {
             CError ok;
             bus.subscribe(6, wa, 0x46f, ok);
             bus.cancel(wa, 6, ok);
             bus.cancel(wa, 6, e);
         },
         71},
        {"cancel outside 0..31", [&](CSubscriber& bus, CError& e) { bus.cancel(wa, -1, e); }, 71},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSubscriber bus;
        CError err;
        c.act(bus, err);
        EXPECT_EQ(err.get_code(), c.expected_code);
        // The subject is compared for failures alone; what a success leaves there is not part of
        // the check.
        if (err.failed())
        {
            EXPECT_EQ(err.get_subject(), "UNKNOWN");
        }
    }
}

// The second subscribe is accepted with code 0 but changes nothing: the window gets one message,
// with the number of the first call and not 0x999.
TEST(Subscriber, DoubleSubscriptionKeepsFirstMessageAndDeliversOnce)
{
    std::vector<CDelivery> log;
    CTestWindow w(log);
    CSubscriber bus;
    CError err;
    bus.subscribe(kEventCurrentURL, w.handle(), kMsgCurrentURL, err);
    bus.subscribe(kEventCurrentURL, w.handle(), 0x999, err);
    EXPECT_EQ(err.get_code(), 0);
    bus.publish(kEventCurrentURL, 0, 0);
    pump_messages();
    // An ASSERT, because log[0] below would read past the end of an empty log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, kMsgCurrentURL);
}

TEST(Subscriber, PostsNewestFirstEachWithItsOwnNumber)
{
    std::vector<CDelivery> log;
    CTestWindow a(log);
    CTestWindow b(log);
    CTestWindow c(log);
    CSubscriber bus;
    CError err;
    bus.subscribe(kEventReadDone, a.handle(), 0x500, err);
    bus.subscribe(kEventReadDone, b.handle(), 0x501, err);
    bus.subscribe(kEventReadDone, c.handle(), 0x502, err);
    ASSERT_TRUE(err.ok());

    // Subscribed in the order a, b, c, the windows are served c, b, a, so log[0] carries 0x502 and
    // log[2] carries 0x500. The negative lparam shows that the sign survives the post.
    bus.publish(kEventReadDone, 7, -9);
    pump_messages();
    ASSERT_EQ(windows_of(log), (std::vector<HWND>{c.handle(), b.handle(), a.handle()}));
    EXPECT_EQ(log[0].msg, 0x502u);
    EXPECT_EQ(log[2].msg, 0x500u);
    for (const auto& d : log)
    {
        EXPECT_EQ(d.wparam, 7u);
        EXPECT_EQ(d.lparam, -9);
    }

    // Cancelling the middle one removes exactly it.
    log.clear();
    bus.cancel(b.handle(), kEventReadDone, err);
    ASSERT_TRUE(err.ok());
    bus.publish(kEventReadDone, 0, 0);
    pump_messages();
    EXPECT_EQ(windows_of(log), (std::vector<HWND>{c.handle(), a.handle()}));

    // Other events, events nobody took and events outside 0..31 reach nobody.
    log.clear();
    bus.publish(kEventAgentsEndedWithQueue, 0, 0);
    bus.publish(kEventCount, 0, 0);
    bus.publish(-1, 0, 0);
    pump_messages();
    EXPECT_TRUE(log.empty());
}

TEST(Subscriber, WorkerThreadStatisticsEventReachesWindowAs0x475)
{
    std::vector<CDelivery> log;
    CTestWindow main_window(log);
    // The shared bus outlives this test, so a subscription left in it would reach into later
    // tests.
    CSubscriber& bus = CSubscriber::instance();
    CError err;
    bus.subscribe(kEventStatistics, main_window.handle(), kMsgStatistics, err);
    ASSERT_TRUE(err.ok());

    // The join comes before any pumping. That works because publish posts and returns; if it
    // waited for the window to handle the message, the two threads would block each other here.
    std::thread agent([&bus] { bus.publish(kEventStatistics, kStatJPEG, 0); });
    agent.join();
    // Ten seconds is just the limit; the wait ends as soon as the log has an entry.
    EXPECT_TRUE(wait_while_pumping([&] { return !log.empty(); }, std::chrono::seconds(10)));
    // Cancelled before the ASSERT below, which would leave the function on failure and keep a dead
    // window subscribed in the shared bus.
    bus.cancel_all(main_window.handle());

    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, 0x475u);
    EXPECT_EQ(log[0].wparam, 3u);
    EXPECT_EQ(log[0].lparam, 0);
}

TEST(Subscriber, DestroyedWindowIsDroppedAndPruned)
{
    std::vector<CDelivery> log;
    CTestWindow alive(log);
    CSubscriber bus;
    CError err;
    bus.subscribe(kEventNewLevel, alive.handle(), kMsgNewLevel, err);
    {
        CTestWindow gone(log);
        bus.subscribe(kEventNewLevel, gone.handle(), kMsgNewLevel, err);
        bus.publish(kEventNewLevel, 1, 0); // queued for both; the dead one's post is discarded
        gone.destroy();
        bus.publish(kEventNewLevel, 2, 0); // fails for the dead one, which is pruned
        // Clears what the earlier calls left, so the 71 below can come from the cancel alone.
        err.reset();
        bus.cancel(gone.handle(), kEventNewLevel, err);
        // Code 71 means the slot no longer holds the window: the failed post inside the second
        // publish already removed it.
        EXPECT_EQ(err.get_code(), 71);
    }
    pump_messages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].window, alive.handle());
    EXPECT_EQ(log[1].window, alive.handle());
    EXPECT_EQ(log[1].wparam, 2u);
}

// Both windows use the same message number, so the receiver is what tells the deliveries apart.
// After a is removed, three events give three entries, all for b, and a later cancel for a finds
// nothing.
TEST(Subscriber, CancelAllRemovesEverySubscriptionOfTheWindow)
{
    std::vector<CDelivery> log;
    CTestWindow a(log);
    CTestWindow b(log);
    CSubscriber bus;
    CError err;
    for (const int event : {kEventNewLevel, kEventReadDone, kEventStatistics})
    {
        bus.subscribe(event, a.handle(), WM_USER, err);
        bus.subscribe(event, b.handle(), WM_USER, err);
    }
    bus.cancel_all(a.handle());
    for (const int event : {kEventNewLevel, kEventReadDone, kEventStatistics})
        bus.publish(event, 0, 0);
    pump_messages();
    EXPECT_EQ(windows_of(log), (std::vector<HWND>{b.handle(), b.handle(), b.handle()}));
    bus.cancel(a.handle(), kEventReadDone, err);
    EXPECT_EQ(err.get_code(), 71);
}

TEST(Subscriber, TextPayloadIsAnOwnedCopyPerSubscriber)
{
    std::vector<CDelivery> log;
    std::vector<std::string> shown;
    CSubscriber bus;
    // Runs inside pump_messages, once per delivered message. It returns void, as ASSERT_NE
    // requires, and a failing ASSERT_NE leaves just this handler and not the test.
    const auto show = [&](UINT, WPARAM w, LPARAM l)
    {
        auto text = bus.take_text(w);
        ASSERT_NE(text, nullptr);
        shown.push_back(*text);
        // An lparam of 0 means the publisher gave no second text; otherwise it is a ticket of its
        // own, redeemed like the first.
        if (l != 0)
            shown.push_back(*bus.take_text(static_cast<WPARAM>(l)));
        EXPECT_EQ(bus.take_text(w), nullptr); // taken once only
    };
    CTestWindow a(log, show);
    CTestWindow b(log, show);
    CError err;
    bus.subscribe(kEventRobotsFetch, a.handle(), kMsgDlgRobotsFetch, err);
    bus.subscribe(kEventRobotsFetch, b.handle(), kMsgDlgRobotsFetch, err);
    bus.subscribe(kEventFileOpFromTo, a.handle(), kMsgDlgFileOpFromTo, err);
    {
        // The publisher's text is gone before anyone reads it.
        auto server = std::make_unique<std::string>("www.example.test");
        // The return value is the number of windows the text was posted to.
        EXPECT_EQ(bus.publish_text(kEventRobotsFetch, *server), 2u);
    }
    EXPECT_EQ(bus.publish_text(kEventFileOpFromTo, "C:\\a.html", "C:\\b.html"), 1u);
    EXPECT_EQ(bus.publish_text(kEventFileOpFromTo, "C:\\c.html"), 1u);
    // Two copies of the server name, two texts of the from-and-to pair and one single text make 5.
    EXPECT_EQ(bus.pending_payloads_for_testing(), 5u);
    pump_messages();

    // Four messages carry the five texts, because the pair travels in one message. log[3] is
    // therefore the publication without a destination.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[0].wparam, log[1].wparam); // each window got its own copy
    EXPECT_EQ(log[3].lparam, 0);             // no destination
    EXPECT_EQ(shown, (std::vector<std::string>{"www.example.test", "www.example.test", "C:\\a.html",
                                               "C:\\b.html", "C:\\c.html"}));
    EXPECT_EQ(bus.pending_payloads_for_testing(), 0u);
}

TEST(Subscriber, TicketsThatWereNeverIssuedOrAreOfAnotherTypeTakeNothing)
{
    std::vector<CDelivery> log;
    CTestWindow w(log);
    CSubscriber bus;
    CError err;
    bus.subscribe(kEventFileOpCurrent, w.handle(), kMsgDlgFileOpCurrent, err);
    bus.publish_text(kEventFileOpCurrent, "C:\\x.html");
    pump_messages();
    ASSERT_EQ(log.size(), 1u);
    // The window has no callback here, so the ticket is still unredeemed when the wrong attempts
    // begin.
    const WPARAM ticket = log[0].wparam;
    EXPECT_EQ(bus.take_text(0), nullptr);
    EXPECT_EQ(bus.take_text(ticket + 1000), nullptr);
    EXPECT_EQ(bus.take_payload<CFolderTotals>(ticket), nullptr); // wrong type: left in place
    auto text = bus.take_text(ticket);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "C:\\x.html");
}

// Follows the copies by two counts: CCounted::live says how many exist, and the bus says how many
// payloads of any type it still holds.
TEST(Subscriber, PayloadsOfDeadWindowsAreFreedExactlyOnce)
{
    std::vector<CDelivery> log;
    CTestWindow keeper(log);
    {
        CSubscriber bus;
        CError err;
        {
            CTestWindow dies_before_delivery(log);
            CTestWindow dies_before_publish(log);
            bus.subscribe(kEventFolderTotals, dies_before_delivery.handle(), WM_USER, err);
            bus.subscribe(kEventFolderTotals, keeper.handle(), WM_USER, err);
            bus.subscribe(kEventFileOpCurrent, dies_before_publish.handle(), WM_USER, err);

            // The temporary has died by the end of this statement, so the 2 counted next are one
            // copy per subscriber.
            EXPECT_EQ(bus.publish_payload(kEventFolderTotals, CCounted(1)), 2u);
            EXPECT_EQ(CCounted::live.load(), 2);
            dies_before_delivery.destroy(); // its queued post is discarded, its copy stays held

            dies_before_publish.destroy();
            EXPECT_EQ(bus.publish_text(kEventFileOpCurrent, "lost"), 0u); // freed at once
            EXPECT_EQ(bus.pending_payloads_for_testing(), 1u); // the dead window's copy is swept
            EXPECT_EQ(CCounted::live.load(), 1);
        }
        // By now both short-lived windows are gone, so the single log entry can only be the
        // keeper's.
        pump_messages();
        ASSERT_EQ(log.size(), 1u);
        auto mine = bus.take_payload<CCounted>(log[0].wparam);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->value, 1);

        // A copy the live window never took goes with the bus.
        bus.publish_payload(kEventFolderTotals, CCounted(2));
        // One of the two is mine, which the test now owns, and the other is the copy with value 2
        // that nobody has taken.
        EXPECT_EQ(CCounted::live.load(), 2);
    }
    EXPECT_EQ(CCounted::live.load(), 0);
}

// The byte and folder counts lie above the 32-bit limit of 4,294,967,295. Cut to 32 bits,
// 6,000,000,000 would arrive as 1,705,032,704 and 5,000,000,000 as 705,032,704.
TEST(Subscriber, FolderTotalsCarry64BitCounts)
{
    std::vector<CDelivery> log;
    CTestWindow page(log);
    CSubscriber& bus = CSubscriber::instance();
    CError err;
    bus.subscribe(kEventFolderTotals, page.handle(), kMsgDlgFolderTotals, err);
    bus.publish_payload(kEventFolderTotals,
                        CFolderTotals{6'000'000'000ULL, 70'000, 5'000'000'000ULL});
    pump_messages();
    bus.cancel_all(page.handle());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, kMsgDlgFolderTotals);
    // This free function is given a ticket and no bus; the ticket comes from the shared instance
    // that published above.
    auto totals = take_event_payload<CFolderTotals>(log[0].wparam);
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(totals->bytes, 6'000'000'000ULL);
    EXPECT_EQ(totals->files, 70'000u);
    EXPECT_EQ(totals->folders, 5'000'000'000ULL);
}

TEST(Subscriber, QuestionIsAnsweredByItsReceiverOrByItsWindowsDeath)
{
    const CUnreadableEntries entries{{"/locked/", 14}, {"/a/b.html", 4}};
    CSubscriber bus;
    CError err;

    // Nobody to ask: nothing to wait for.
    EXPECT_EQ(bus.publish_question(kEventUnreadableEntries, entries), nullptr);

    // The main window shows the list and answers.
    std::vector<CDelivery> log;
    CUnreadableEntries seen;
    CTestWindow main_window(log,
                            [&](UINT, WPARAM w, LPARAM)
                            {
                                // The ticket yields the question itself: the value to show and the
                                // answer object that the publisher is waiting on.
                                auto q = bus.take_payload<CEventQuestion<CUnreadableEntries>>(w);
                                ASSERT_NE(q, nullptr);
                                seen = q->value;
                                q->answer->set();
                            });
    bus.subscribe(kEventUnreadableEntries, main_window.handle(), kMsgReadErrors, err);
    auto answer = bus.publish_question(kEventUnreadableEntries, entries);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->is_set());
    // There is no pump_messages here. The window belongs to this thread, so wait_for_answer must
    // deliver the message itself, or the handler would never run and the wait would not end.
    bus.wait_for_answer(*answer);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/locked/");
    EXPECT_EQ(seen[1].code, 4);

    // The window is destroyed with the question still queued: the wait still ends.
    std::vector<CDelivery> log2;
    CTestWindow doomed(log2);
    // Without this the main window would be asked as well and could answer in place of the doomed
    // one.
    bus.cancel_all(main_window.handle());
    bus.subscribe(kEventUnreadableEntries, doomed.handle(), kMsgReadErrors, err);
    answer = bus.publish_question(kEventUnreadableEntries, entries);
    ASSERT_NE(answer, nullptr);
    doomed.destroy();
    // No handler is left to call set(), so the answer has to be set because the receiver is gone.
    // The empty log and the pending count of 0 show that the question was freed without being
    // delivered.
    bus.wait_for_answer(*answer);
    EXPECT_TRUE(answer->is_set());
    EXPECT_TRUE(log2.empty());
    EXPECT_EQ(bus.pending_payloads_for_testing(), 0u);
}

TEST(Subscriber, TextsPublishedFromManyThreadsAreEachTakenOnce)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    CSubscriber bus;
    // A plain int is enough: the handler runs on the pumping thread, which also reads it, and the
    // publishers never touch it.
    int taken = 0;
    std::vector<CDelivery> log;
    CTestWindow dialog(log,
                       [&](UINT, WPARAM w, LPARAM)
                       {
                           auto text = bus.take_text(w);
                           // A text counts only if it starts with the expected prefix, so a
                           // missing or mangled one leaves the total below 800.
                           if (text && text->rfind("C:\\site\\", 0) == 0)
                               ++taken;
                       });
    CError err;
    bus.subscribe(kEventFileOpCurrent, dialog.handle(), kMsgDlgFileOpCurrent, err);
    std::vector<std::thread> publishers;
    publishers.reserve(static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t)
        publishers.emplace_back(
            [&bus, t]
            {
                for (int i = 0; i < kEach; ++i)
                    bus.publish_text(kEventFileOpCurrent,
                                     "C:\\site\\" + std::to_string(t) + "\\" + std::to_string(i));
            });
    // Pumping goes on while the publishers are still posting. This is an EXPECT so that a timeout
    // still reaches the joins; destroying a joinable thread would terminate the program.
    EXPECT_TRUE(
        wait_while_pumping([&] { return taken == kThreads * kEach; }, std::chrono::seconds(20)));
    for (auto& p : publishers)
        p.join();
    EXPECT_EQ(bus.pending_payloads_for_testing(), 0u);
}
