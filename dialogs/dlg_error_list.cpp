// dlg_error_list.cpp: the error-list dialog.
#include "dialogs/dlg_error_list.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CDlgErrorList::CDlgErrorList(wxWindow* parent, const std::string& caption, const std::string& label,
                             const std::string& text)
    : wxDialog(parent, 344, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (!label.empty())
        sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label)), 0, wxALL, 8);
    // The texts carry the "\r\n" line ends of the message strings; the control wants "\n".
    wxString lines = wxString::FromUTF8(text);
    lines.Replace("\r\n", "\n");
    m_list = new wxTextCtrl(this, wxID_ANY, lines, wxDefaultPosition, wxSize(460, 220),
                            wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    SetAffirmativeId(wxID_OK);
}
