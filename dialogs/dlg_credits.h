// dlg_credits.h: the Credits dialog of the About box: a picture and the credits text, which
// rises from the bottom of the dialog one pixel every 75 ms.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

class wxStaticText;

class CDlgCredits final : public wxDialog
{
public:
    explicit CDlgCredits(wxWindow* parent);

    /// One timer tick: the text's top edge moves a pixel up; after 821 moves it starts again.
    void tick();
    const wxRect& start_rect() const { return m_start; }
    const wxRect& current_rect() const { return m_current; }
    wxStaticText* text_control() const { return m_text_control; }
    /// The moves since the text last started (once per run of the program).
    static int tick_count();

private:
    wxStaticText* m_text_control = nullptr;
    wxString m_text;
    wxRect m_start;
    wxRect m_current;
    wxTimer m_timer;
};
