// dlg_virus_scan_active.cpp: the Virus Scanner Active question.
#include "dialogs/dlg_virus_scan_active.h"

#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Asks whether to wait or terminate while a one-second timer polls the scanner, and closes with
// the Wait answer once the poll reports that it has stopped. The timer runs only inside DoModal,
// and its events reach on_tick through the dialog, which is the timer's owner.
CDlgVirusScanActive::CDlgVirusScanActive(wxWindow* parent, std::function<bool()> scanner_running)
    : wxDialog(parent, 132, "Virus Scanner Active", wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_scanner_running(std::move(scanner_running)), m_timer(this)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_message =
        new wxStaticText(this, 1087, wxString::FromUTF8(format_string(813, {"Vorda Plexarium"})));
    m_message->Wrap(380);
    sizer->Add(m_message, 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* wait = new wxButton(this, wxID_OK, "&Wait");
    auto* terminate = new wxButton(this, wxID_CANCEL, "&Terminate");
    buttons->Add(wait, 0, wxALL, 4);
    buttons->Add(terminate, 0, wxALL, 4);
    sizer->Add(buttons, 0, wxALIGN_CENTRE | wxBOTTOM, 8);
    wait->SetDefault();
    SetEscapeId(wxID_CANCEL);
    SetSizerAndFit(sizer);
    CentreOnParent();
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { on_tick(); });
}

int CDlgVirusScanActive::DoModal()
{
    m_timer.Start(1000);
    const int answer = ShowModal();
    m_timer.Stop();
    // Every result but Cancel counts as Wait, including the wxID_OK that on_tick ends the loop
    // with.
    return answer == wxID_CANCEL ? 2 : 1;
}

void CDlgVirusScanActive::on_tick()
{
    // Without a callback the question stays until the user answers. IsModal keeps a tick outside
    // the modal loop from calling EndModal.
    if (m_scanner_running && !m_scanner_running() && IsModal())
        EndModal(wxID_OK);
}

std::string CDlgVirusScanActive::message() const
{
    return m_message->GetLabel().ToStdString(wxConvUTF8);
}
