// command_line_window.h: a main window made for a command line, for the tests of the jobs that
// end the program: it tells when the window has gone.
#pragma once

#include "document/command_line_info.h"
#include "frame/main_frame.h"
#include "platform/window_messages.h"

#include <wx/app.h>

#include <chrono>
#include <string>
#include <vector>

class CCommandLineWindow
{
public:
    CCommandLineWindow(CPlexariumDoc& document, const std::vector<std::string>& arguments)
    {
        CPlexariumCommandLineInfo line;
        line.parse(arguments);
        m_frame = new CMainFrame(document, line);
        m_frame->Bind(wxEVT_DESTROY,
                      [this](wxWindowDestroyEvent& event)
                      {
                          if (event.GetEventObject() == m_frame)
                              m_destroyed = true;
                          event.Skip();
                      });
    }
    CCommandLineWindow(const CCommandLineWindow&) = delete;
    CCommandLineWindow& operator=(const CCommandLineWindow&) = delete;

    /// The window; only while it has not gone.
    CMainFrame& frame() const { return *m_frame; }
    bool destroyed() const { return m_destroyed; }
    /// Handles the window's events until it has gone; false when it is still there after the
    /// patience.
    bool wait_until_gone(std::chrono::milliseconds patience) const
    {
        return wait_while_pumping(
            [this]
            {
                wxTheApp->ProcessPendingEvents();
                wxTheApp->ProcessIdle();
                return m_destroyed;
            },
            patience);
    }

private:
    CMainFrame* m_frame = nullptr;
    bool m_destroyed = false;
};
