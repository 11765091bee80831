// dlg_ftp_info.h: the FTP Information dialog: the FTP server, user name, password and starting
// path of a site's FTP record, with a remote folder browser for the path. The site settings,
// the Open Site dialog and the deployment open it on the record each of them edits.
#pragma once

#include "engine/read/site_info.h"

#include <string>

#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

/// A stored FTP address as the dialog shows it: the server without a leading "ftp://" and the
/// starting path from the server text's first "/" on ("/" when it has none).
void split_ftp_address(const std::string& address, std::string& server, std::string& path);
/// The address OK stores: "ftp://" unless the server begins with "ftp:", the server and the
/// starting path joined with one "/", every "\" turned into "/", and with trailing_slash a
/// final "/".
std::string join_ftp_address(const std::string& server, const std::string& path,
                             bool trailing_slash);

class CDlgFtpInfo final : public wxDialog
{
public:
    /// The dialog edits record, which it changes only on OK or Clear.
    CDlgFtpInfo(wxWindow* parent, CFtpInfo& record);

    /// Presents the dialog as the set-up of the deployment site (its caption and note).
    bool deployment_wording = false;
    /// Browse proposes a dated log-file name in the chosen folder.
    bool log_file_naming = false;
    /// The stored address always ends with "/".
    bool trailing_slash = true;

    /// wxID_OK when the record was changed by OK or Clear, wxID_CANCEL when it was left alone.
    int DoModal();

    // What a user does, for the tests.
    /// OK: false, with the message shown and the dialog left open, when a field is missing.
    bool press_ok();
    /// Clear: the record is emptied and the dialog ends with wxID_OK.
    void press_clear();
    /// Browse: the remote folder browser on the boxes' server, user name and password.
    void press_browse();
    wxTextCtrl* server_control() const { return m_server; }
    wxTextCtrl* user_control() const { return m_user; }
    wxTextCtrl* password_control() const { return m_password; }
    wxTextCtrl* path_control() const { return m_path; }
    std::string note_text() const;

private:
    void fill();

    CFtpInfo& m_record;
    wxTextCtrl* m_server = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_path = nullptr;
    wxStaticText* m_note = nullptr;
};
