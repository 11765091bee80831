// The splash: only when the command line allows it, one at a time, and closed by the first key
// or mouse-button press in any window, or by its timer.
#include "dialogs/splash_window.h"

#include "app/plexarium_app.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

namespace
{
// Opens the splash over a small main window and closes it as a user would, with a key or a mouse
// button, or by waiting. run_loop turns a private event loop for a given time, because a timer
// fires only while events are being handled. The splash and its enabled switch are static state
// that outlives a test, so the fixture resets them each time.
void run_loop(int milliseconds)
{
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(milliseconds);
    loop.Run();
}

class SplashWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_main = new wxFrame(nullptr, wxID_ANY, "main");
        m_main->Show();
    }
    void TearDown() override
    {
        set_splash_enabled(false);
        // Needed before the main window goes, since two of the tests end with a splash still open.
        CSplashWindow::splash_pretranslate();
        m_main->Destroy();
        // Destroy only queues a top-level window for deletion; idle processing carries it out
        // before the next test.
        wxTheApp->ProcessIdle();
    }
    wxFrame* m_main = nullptr;
};

TEST_F(SplashWindow, ShowsOnlyWhenEnabledAndOnlyOnce)
{
    set_splash_enabled(false);
    CSplashWindow::show(m_main);
    EXPECT_EQ(CSplashWindow::current(), nullptr);

    set_splash_enabled(true);
    CSplashWindow::show(m_main);
    CSplashWindow* first = CSplashWindow::current();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsShown());
    EXPECT_EQ(first->GetClientSize(), CSplashWindow::make_picture().GetSize());
    CSplashWindow::show(m_main);
    EXPECT_EQ(CSplashWindow::current(), first);
}

TEST_F(SplashWindow, APressInAnyWindowClosesItAndStillReachesThatWindow)
{
    // Sends one press to the main window and says whether the window still got it.
    auto press_reaches_window = [this](auto tag, auto make_event)
    {
        int seen = 0;
        auto count = [&seen](wxEvent& event)
        {
            ++seen;
            // Skip lets the event go on to other handlers, so counting it does not swallow it.
            event.Skip();
        };
        m_main->Bind(tag, count);
        auto press = make_event();
        press.SetEventObject(m_main);
        m_main->GetEventHandler()->ProcessEvent(press);
        m_main->Unbind(tag, count);
        // Exactly one: zero would mean the splash kept the press for itself, two that the window
        // got it twice.
        return seen == 1;
    };
    const wxEventTypeTag<wxMouseEvent> buttons[] = {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN,
                                                    wxEVT_MIDDLE_DOWN};
    for (const auto& button : buttons)
    {
        set_splash_enabled(true);
        CSplashWindow::show(m_main);
        ASSERT_NE(CSplashWindow::current(), nullptr);
        EXPECT_TRUE(press_reaches_window(button, [&] { return wxMouseEvent(button); }));
        EXPECT_EQ(CSplashWindow::current(), nullptr) << static_cast<int>(button);
        // Gives the closed splash its idle time before the next one is shown.
        wxTheApp->ProcessIdle();
    }
    set_splash_enabled(true);
    CSplashWindow::show(m_main);
    EXPECT_TRUE(press_reaches_window(wxEVT_KEY_DOWN, [] { return wxKeyEvent(wxEVT_KEY_DOWN); }));
    EXPECT_EQ(CSplashWindow::current(), nullptr);
    wxTheApp->ProcessIdle();

    // A plain mouse move is no press.
    set_splash_enabled(true);
    CSplashWindow::show(m_main);
    wxMouseEvent move(wxEVT_MOTION);
    m_main->GetEventHandler()->ProcessEvent(move);
    EXPECT_NE(CSplashWindow::current(), nullptr);
}

TEST_F(SplashWindow, ClosesByItselfAfterItsTime)
{
    set_splash_enabled(true);
    CSplashWindow::show(m_main);
    ASSERT_NE(CSplashWindow::current(), nullptr);
    // The extra half second leaves room for a timer that fires late.
    run_loop(CSplashWindow::kShowMilliseconds + 500);
    EXPECT_EQ(CSplashWindow::current(), nullptr);
}
} // namespace
