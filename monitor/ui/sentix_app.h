// sentix_app.h: the scheduler's application: start-up checks, one scheduler per user, the
// settings, and the main window for the life of the program.
#pragma once

#include <wx/app.h>

class CSentixApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    /// The process's exit code when start-up ended the program: 0 after a second start handed
    /// its request on, 1 when the installation is incomplete.
    int start_exit_code() const { return m_start_exit_code; }

private:
    bool m_started = false;
    int m_start_exit_code = 0;
};
