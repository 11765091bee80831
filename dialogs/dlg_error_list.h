// dlg_error_list.h: the error-list dialog: a label over a read-only list of what could not be
// done (the links a file operation left, the pages Fix Link could not write), with OK, or with
// Yes and No when the caller asks a question about the list, and Print when it can print it.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class CDlgErrorList final : public wxDialog
{
public:
    CDlgErrorList(wxWindow* parent, const std::string& caption, const std::string& label,
                  const std::string& text);

    /// Yes and No instead of OK.
    bool question_mode = false;
    /// Prints the list's text under the title; the Print button is shown only with one.
    std::function<void(const std::string& text, const std::string& title)> print;
    std::string print_title;

    /// wxID_OK, wxID_YES or wxID_NO by the button; wxID_CANCEL when closed with Escape.
    int DoModal();

    wxTextCtrl* list_control() const { return m_list; }

private:
    void show_buttons();

    std::string m_text;
    wxTextCtrl* m_list = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_yes = nullptr;
    wxButton* m_no = nullptr;
    wxButton* m_print = nullptr;
};
