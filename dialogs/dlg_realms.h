// dlg_realms.h: the Realms dialog over a site's realm list, with the Password Information
// editor of one realm; and the Multiple Web Servers dialog over a site's server list. Both edit
// the caller's list only on OK, so any window that holds a site record can host them.
#pragma once

#include "engine/read/site_info.h"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class wxButton;
class wxListBox;
class wxListView;
class wxTextCtrl;

/// "Password Information": one realm's name, user name and password. OK trims the three and
/// refuses an empty realm (168), an empty user name (169) and a line break in any (9701); a set
/// password shows as six asterisks and is kept while the field is left so.
class CDlgRealmEntry final : public wxDialog
{
public:
    CDlgRealmEntry(wxWindow* parent, const CRealm& realm);
    const CRealm& realm() const { return m_realm; }
    void set_fields(const std::string& realm, const std::string& user, const std::string& password);
    bool press_ok();

private:
    CRealm m_realm;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
};

/// The Realms dialog over realms (the record's list, not owned).
class CDlgRealms final : public wxDialog
{
public:
    struct Options
    {
        /// Edits one realm (true on OK); the default runs CDlgRealmEntry modally.
        std::function<bool(wxWindow*, CRealm&)> edit;
        /// The string numbers of the explanation and of the refusal of a realm and user
        /// already listed.
        int explanation = 268;
        int duplicate_message = 247;
        /// The dialog's template number in its host, which names its help topic.
        int template_number = 144;
    };
    CDlgRealms(wxWindow* parent, std::vector<CRealm>& realms, Options options);
    CDlgRealms(wxWindow* parent, std::vector<CRealm>& realms)
        : CDlgRealms(parent, realms, Options{})
    {
    }

    /// The rows as shown: realm, user name, password column.
    std::vector<std::vector<std::string>> rows() const;
    void select_row(int row);
    void press_add();
    void press_edit();
    void press_remove();
    void press_ok();

private:
    void edit_realm(CRealm realm, int row);
    void append_row(const CRealm& realm);
    void update_buttons();

    std::vector<CRealm>& m_realms;
    Options m_options;
    std::vector<CRealm> m_rows; // the rows with their passwords, in list order
    wxListView* m_list = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_remove = nullptr;
};

/// Whether name is one host (wildcards allowed) with no path: backslashes in name become
/// slashes; a scheme other than http or https, a path, or a line break refuses it.
bool is_single_host(std::string& name);

/// The Multiple Web Servers dialog over servers (the record's list, not owned).
class CDlgServers final : public wxDialog
{
public:
    /// template_number: the dialog's in its host, which names its help topic.
    CDlgServers(wxWindow* parent, std::vector<std::string>& servers, int template_number = 152);
    std::vector<std::string> names() const;
    void press_add();
    void press_edit();
    void press_remove();
    void press_ok();

private:
    void edit_server_name(std::string name, int index);
    void update_buttons();

    std::vector<std::string>& m_servers;
    wxListBox* m_list = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_remove = nullptr;
};
