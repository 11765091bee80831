// dlg_virus_scan_active.h: "Virus Scanner Active": the question whether to wait for the
// outside virus scanner that still runs after the site was read, or to end it. It closes by
// itself, as Wait does, once the scanner has finished.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

class wxStaticText;

class CDlgVirusScanActive final : public wxDialog
{
public:
    /// scanner_running is asked every second while the question shows.
    CDlgVirusScanActive(wxWindow* parent, std::function<bool()> scanner_running);

    /// 1: Wait, or the scanner finished; 2: Terminate (also Escape).
    int DoModal();
    std::string message() const;

private:
    void on_tick();

    std::function<bool()> m_scanner_running;
    wxStaticText* m_message = nullptr;
    wxTimer m_timer;
};
