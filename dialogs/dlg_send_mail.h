// dlg_send_mail.h: the "Send Mail" dialog: a message made from a mail template about the
// selected files, handed to the desktop's mail program.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class wxListBox;
class wxStaticText;

class CDlgSendMail final : public wxDialog
{
public:
    explicit CDlgSendMail(wxWindow* parent);

    /// Set before DoModal: the text that takes the template's file-list place, and the local
    /// files to attach (files that do not exist are left out).
    std::string file_list;
    std::vector<std::string> attachments;
    /// The folder of the templates (the shipped one unless a caller names another).
    std::string template_folder;
    /// Opens the Preferences at a page (the File Locations page is 4), when no mail program is
    /// configured; without it the user is told where to set one.
    std::function<void(int page)> show_preferences;

    /// wxID_OK after a message was handed over, wxID_CANCEL, or 0 when no template was found
    /// (the message has been shown then).
    int DoModal();
    /// Fills the list; false (message 823 shown) when there is no template.
    bool load_templates();
    /// OK pressed: true when the message left and the dialog may close.
    bool press_ok();
    void select_template(int index);

    wxListBox* template_list() const { return m_list; }
    std::string description() const;
    /// The templates' paths, in list order.
    const std::vector<std::string>& template_paths() const { return m_paths; }

private:
    bool send(const std::string& subject, const std::string& body);

    wxListBox* m_list = nullptr;
    wxStaticText* m_description = nullptr;
    std::vector<std::string> m_paths;
};
