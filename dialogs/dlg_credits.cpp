// dlg_credits.cpp: the Credits dialog.
#include "dialogs/dlg_credits.h"

#include "platform/string_table.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace
{
// Makes a text rise by stretching its control on a timer: each tick moves the top edge up and adds
// the same height, and after the last step the start rectangle returns.
constexpr int kLastTick = 820;
// Belongs to the program rather than to a dialog, so the count stays after one closes.
int g_ticks = 0;
} // namespace

int CDlgCredits::tick_count()
{
    return g_ticks;
}

CDlgCredits::CDlgCredits(wxWindow* parent)
    : wxDialog(parent, 122, "Credits", wxDefaultPosition, wxSize(360, 300))
{
    auto* picture = new wxStaticBitmap(
        this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX));
    picture->SetPosition(wxPoint(10, 10));
    m_text = wxString::FromUTF8(format_string(814, {"Vorda Plexarium"}));
    const wxSize client = GetClientSize();
    // The text starts just below the picture and grows upwards as its top edge rises.
    m_text_control = new wxStaticText(this, 1093, m_text, wxPoint(80, client.y - 40),
                                      wxSize(client.x - 90, 30), wxST_NO_AUTORESIZE | wxALIGN_LEFT);
    m_start = m_text_control->GetRect();
    m_current = m_start;
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
    m_timer.Start(75);
}

void CDlgCredits::tick()
{
    // Counts 0 to 820 move the text, and the tick after them resets it. The bottom edge stays put:
    // y 200 with height 30 becomes y 199 with height 31, both ending at 230.
    if (g_ticks <= kLastTick)
    {
        ++g_ticks;
        m_current.y -= 1;
        m_current.height += 1;
    }
    else
    {
        g_ticks = 0;
        m_current = m_start;
        Refresh();
    }
    m_text_control->SetSize(m_current);
    m_text_control->Refresh();
}
