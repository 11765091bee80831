// dlg_network_password.h: Enter Network Password: the user name and password for the managed
// site's server.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

class CDlgNetworkPassword final : public wxDialog
{
public:
    explicit CDlgNetworkPassword(wxWindow* parent);

    /// After OK: what the user typed.
    const std::string& user_name() const { return m_user_name; }
    const std::string& password() const { return m_password; }
    const std::string& message() const { return m_message; }
    wxTextCtrl* user_name_control() const { return m_user_control; }
    wxTextCtrl* password_control() const { return m_password_control; }

    bool TransferDataFromWindow() override;

private:
    std::string m_message;
    std::string m_user_name;
    std::string m_password;
    wxTextCtrl* m_user_control = nullptr;
    wxTextCtrl* m_password_control = nullptr;
};
