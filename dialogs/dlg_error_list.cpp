// dlg_error_list.cpp: the error-list dialog.
#include "dialogs/dlg_error_list.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Shows a text in a read-only box with buttons that depend on fields the caller sets after
// construction. The constructor creates all four buttons and show_buttons hides those that do not
// apply; DoModal repeats that step, so question_mode and print must be set before it. The control
// gets a copy with plain line ends, while m_text keeps the original text and is what goes to
// print.
CDlgErrorList::CDlgErrorList(wxWindow* parent, const std::string& caption, const std::string& label,
                             const std::string& text)
    : wxDialog(parent, 344, wxString::FromUTF8(caption.empty() ? "Unable to Read Files" : caption),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_text(text)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (!label.empty())
        sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label)), 0, wxALL, 8);
    // The texts carry the "\r\n" line ends of the message strings; the control wants "\n".
    wxString lines = wxString::FromUTF8(text);
    lines.Replace("\r\n", "\n");
    m_list = new wxTextCtrl(this, 1088, lines, wxDefaultPosition, wxSize(460, 220),
                            wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_yes = new wxButton(this, wxID_YES, "&Yes");
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_no = new wxButton(this, wxID_NO, "&No");
    m_print = new wxButton(this, 1377, "&Print");
    for (wxButton* button : {m_yes, m_ok, m_no, m_print})
        buttons->Add(button, 0, wxLEFT, 4);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    // OK needs no handler here: wxDialog ends the loop itself for the affirmative id. Yes and No
    // carry other ids, so they end it with their own.
    for (wxButton* button : {m_yes, m_no})
        button->Bind(wxEVT_BUTTON,
                     [this](wxCommandEvent& event)
                     {
                         if (IsModal())
                             EndModal(event.GetId());
                     });
    // The dialog stays open while its list is printed.
    m_print->Bind(wxEVT_BUTTON,
                  [this](wxCommandEvent&)
                  {
                      // Looked up at the moment of the click, so the callback and title in force
                      // then are used.
                      if (print)
                          print(m_text, print_title);
                  });
    SetSizer(sizer);
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    // Neither question_mode nor print can have been set yet, so this first layout shows OK alone.
    show_buttons();
}

void CDlgErrorList::show_buttons()
{
    m_ok->Show(!question_mode);
    m_yes->Show(question_mode);
    m_no->Show(question_mode);
    m_print->Show(static_cast<bool>(print));
    (question_mode ? m_yes : m_ok)->SetDefault();
    // The smallest size is worked out again because the set of visible buttons may have changed,
    // and hidden ones take no room.
    GetSizer()->SetSizeHints(this);
    Fit();
}

int CDlgErrorList::DoModal()
{
    show_buttons();
    return ShowModal();
}
