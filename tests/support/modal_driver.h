// modal_driver.h: what a user does in a modal dialog once it shows, for the GUI tests: the
// dialog is found among the program's windows, as a person finds it on the screen.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>
#include <vector>

/// Acts on the first modal dialog of type T once it shows, as a person does; a dialog the
/// action leaves open is cancelled, so that no test hangs.
template <typename T> class CModalDriver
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

/// Acts on each modal dialog of type T that shows, one action each in turn, as a person does
/// when one dialog follows another; a dialog an action leaves open is cancelled. Dialogs
/// beyond the actions are cancelled too, so that no test hangs.
template <typename T> class CModalSequence
{
public:
    explicit CModalSequence(std::vector<std::function<void(T&)>> actions)
        : m_actions(std::move(actions))
    {
        m_timer.Bind(wxEVT_TIMER,
                     [this](wxTimerEvent&)
                     {
                         if (m_acting)
                             return; // a dialog the action opened runs its own loop
                         for (wxWindow* window : wxTopLevelWindows)
                             if (auto* dialog = dynamic_cast<T*>(window);
                                 dialog != nullptr && dialog->IsModal())
                             {
                                 m_acting = true;
                                 if (m_done < m_actions.size())
                                     m_actions[m_done](*dialog);
                                 ++m_done;
                                 if (dialog->IsModal())
                                     dialog->EndModal(wxID_CANCEL);
                                 m_acting = false;
                                 return;
                             }
                     });
        m_timer.Start(50);
    }
    /// How many dialogs were met (those beyond the actions included).
    std::size_t done() const { return m_done; }

private:
    std::vector<std::function<void(T&)>> m_actions;
    wxTimer m_timer;
    std::size_t m_done = 0;
    bool m_acting = false;
};
