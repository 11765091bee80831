// info_status_bar.cpp: pane texts and the splitter lock.
#include "frame/info_status_bar.h"

#include "platform/string_table.h"

// Gives the status bar its fields and tool tips, and the splitter its lock. A pane's text doubles
// as its on/off state: set_pane empties a disabled pane, and on_motion shows stored details only
// over a pane that has text. The splitter refuses sash moves while its flag is off.
CInfoStatusBar::CInfoStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE)
{
    // A negative width takes the space the fixed fields leave, so the message field grows with the
    // window.
    const int widths[kPaneCount] = {-1, 130, 60, 70, 40, 40, 40};
    SetFieldsCount(kPaneCount, widths);
    Bind(wxEVT_MOTION, &CInfoStatusBar::on_motion, this);
}

void CInfoStatusBar::set_pane(int pane, bool enabled, const std::string& text)
{
    const wxString shown = enabled ? wxString::FromUTF8(text) : wxString();
    // Writing only a changed text spares the repaint when callers refresh the panes repeatedly.
    if (GetStatusText(pane) != shown)
        SetStatusText(shown, pane);
}

std::string CInfoStatusBar::pane_text(int pane) const
{
    return GetStatusText(pane).utf8_string();
}

void CInfoStatusBar::set_pane_details(int pane, const std::string& details)
{
    if (pane >= 0 && pane < kPaneCount)
        m_details[pane] = details;
}

void CInfoStatusBar::on_motion(wxMouseEvent& event)
{
    // Skipping lets the status bar's own mouse handling run as well.
    event.Skip();
    const wxPoint p = event.GetPosition();
    // Small movements keep what is shown; a move of 5 pixels or more looks again.
    if (std::abs(p.x - m_last_x) <= 4 && std::abs(p.y - m_last_y) < 5)
        return;
    // The reference point moves only when a look is taken, so slow movement adds up: two steps of
    // 3 pixels make 6 and trigger one.
    m_last_x = p.x;
    m_last_y = p.y;
    for (const int pane : {kProxyPane, kExcludePane})
    {
        wxRect rect;
        if (GetFieldRect(pane, rect) && rect.Contains(p))
        {
            const bool shown = !GetStatusText(pane).empty();
            SetToolTip(shown ? wxString::FromUTF8(m_details[pane]) : wxString());
            return;
        }
    }
    UnsetToolTip();
}

CLockableSplitter::CLockableSplitter(wxWindow* parent)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxSP_3D | wxSP_LIVE_UPDATE)
{
    SetMinimumPaneSize(20);
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGING,
         [this](wxSplitterEvent& event)
         {
             if (!m_resize_enabled)
                 event.Veto();
         });
    Bind(wxEVT_SPLITTER_DOUBLECLICKED,
         [this](wxSplitterEvent& event)
         {
             // A double click would unsplit; the tree pane is hidden only by its command.
             event.Veto();
         });
}
