#include "app/wx_message_adapter.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

// A wx window that owns an adapter and handles its messages, as the program's windows do.
class CTestFrame : public wxFrame
{
public:
    struct Got
    {
        UINT msg;
        WPARAM wparam;
        std::thread::id thread;
    };

    CTestFrame()
        : wxFrame(nullptr, wxID_ANY, "messages"),
          m_adapter([this](UINT msg, WPARAM w, LPARAM l) { return on_window_message(msg, w, l); })
    {
    }

    HWND get_hwnd() const { return m_adapter.get_hwnd(); }
    std::vector<Got> got;

private:
    LRESULT on_window_message(UINT msg, WPARAM wparam, LPARAM)
    {
        got.push_back({msg, wparam, std::this_thread::get_id()});
        return static_cast<LRESULT>(wparam) * 10;
    }

    CWxMessageAdapter m_adapter;
};

// Runs a wx event loop until done() or the time-out. done is checked by a timer only, so
// anything delivered got there through the adapter's own wake-up.
bool run_loop_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s)
{
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (done() || std::chrono::steady_clock::now() > deadline)
                       loop.Exit();
               });
    timer.Start(5);
    loop.Run();
    timer.Stop();
    return done();
}

} // namespace

TEST(WxMessageAdapter, PostsFromAWorkerArriveOnTheUiThreadInOrder)
{
    auto* frame = new CTestFrame;
    const HWND h = frame->get_hwnd();
    std::thread worker(
        [h]
        {
            for (WPARAM i = 1; i <= 20; ++i)
                EXPECT_TRUE(post_message(h, WM_USER + 1, i, 0));
        });
    EXPECT_TRUE(run_loop_until([&] { return frame->got.size() == 20; }));
    worker.join();
    ASSERT_EQ(frame->got.size(), 20u);
    for (WPARAM i = 1; i <= 20; ++i)
    {
        EXPECT_EQ(frame->got[i - 1].wparam, i);
        EXPECT_EQ(frame->got[i - 1].thread, std::this_thread::get_id());
    }
    frame->Destroy();
}

TEST(WxMessageAdapter, SendFromAWorkerIsServedByTheEventLoop)
{
    auto* frame = new CTestFrame;
    const HWND h = frame->get_hwnd();
    std::atomic<LRESULT> result{0};
    std::thread worker([&] { result = send_message(h, WM_USER + 2, 4, 0); });
    EXPECT_TRUE(run_loop_until([&] { return result.load() != 0; }));
    worker.join();
    EXPECT_EQ(result.load(), 40);
    ASSERT_EQ(frame->got.size(), 1u);
    EXPECT_EQ(frame->got[0].thread, std::this_thread::get_id());
    frame->Destroy();
}

TEST(WxMessageAdapter, AGoneAdapterDropsPosts)
{
    HWND h = 0;
    {
        CTestFrame frame;
        h = frame.get_hwnd();
        EXPECT_TRUE(post_message(h, WM_USER, 1, 0));
    }
    EXPECT_FALSE(post_message(h, WM_USER, 1, 0));
    run_loop_until([] { return false; }, 50ms); // the queued drain finds nothing to deliver
}

TEST(WxMessageAdapter, WxEventsRunWhileTheUiThreadWaitsPumping)
{
    // A wait on the UI thread (as when a reading is stopped) must let wx handle its own events:
    // here a timer, the only thing that ends the wait.
    CWxMessageAdapter::install_on_this_thread();
    bool fired = false;
    bool waited = false;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { fired = true; });
    wxTheApp->CallAfter(
        [&]
        {
            ticker.StartOnce(20);
            waited = wait_while_pumping([&] { return fired; }, 5s);
        });
    EXPECT_TRUE(run_loop_until([&] { return waited; }));
    EXPECT_TRUE(fired);
}
