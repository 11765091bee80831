// dlg_error_list.h: the error-list dialog: a label over a read-only list of what could not be
// done (the links a file operation left, the pages Fix Link could not write), and OK.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

class CDlgErrorList final : public wxDialog
{
public:
    CDlgErrorList(wxWindow* parent, const std::string& caption, const std::string& label,
                  const std::string& text);

    wxTextCtrl* list_control() const { return m_list; }

private:
    wxTextCtrl* m_list = nullptr;
};
