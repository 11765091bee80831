// modal_driver.h: what the user does in a modal dialog once it shows, for the GUI tests. The
// dialog is found among the program's windows, as a person finds it on the screen.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>

/// Runs the action on the first modal dialog of type T that shows; a dialog the action left
/// open is cancelled, so no test hangs.
template <class T> class CModalDriver
{
public:
    explicit CModalDriver(std::function<void(T&)> action) : m_action(std::move(action))
    {
        m_timer.Bind(wxEVT_TIMER,
                     [this](wxTimerEvent&)
                     {
                         for (wxWindow* window : wxTopLevelWindows)
                             if (auto* dialog = dynamic_cast<T*>(window);
                                 dialog != nullptr && dialog->IsModal() && !m_done)
                             {
                                 m_done = true;
                                 m_timer.Stop();
                                 m_action(*dialog);
                                 if (dialog->IsModal())
                                     dialog->EndModal(wxID_CANCEL);
                                 return;
                             }
                     });
        m_timer.Start(50);
    }
    bool done() const { return m_done; }

private:
    std::function<void(T&)> m_action;
    wxTimer m_timer;
    bool m_done = false;
};
