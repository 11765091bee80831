// dlg_ftp_browse.h: the FTP Browse For Folder dialog: logs in with the opener's server, user
// name and password, shows the server's folders as a tree read folder by folder as the user
// opens them, and returns the chosen folder. It holds its own FTP connection and needs nothing
// of the program that hosts it.
#pragma once

#include "engine/io/vfile.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxStaticText;

/// The FTP requests of the dialog. By default the dialog uses a connection of its own; a host
/// that keeps one process-wide connection passes its own access, which the dialog closes when
/// it ends.
class CFtpBrowseAccess
{
public:
    virtual ~CFtpBrowseAccess() = default;
    /// Logs in to host (":port" allowed) and returns the folder the login placed the client
    /// in; empty with err set on failure (41 time-out, 43 no such server, 44 user name refused,
    /// 45 password refused, 49 login failed).
    virtual std::string connect_home(const std::string& host, CError& err,
                                     const std::string& user_name, const std::string& password) = 0;
    virtual bool set_directory(const std::string& folder) = 0;
    /// Folders first, then files; no "." and ".."; a link to a folder as "name -> target".
    virtual bool list_directory(const std::string& folder, std::vector<CVFile::CFtpListEntry>& list,
                                CError& err) = 0;
    virtual void close() = 0;
};

class CDlgFtpBrowse final : public wxDialog
{
public:
    struct Options
    {
        std::string server; // "ftp://" in front and ":port" behind are allowed
        std::string username;
        std::string password;
        std::string target;      // the start folder, without a trailing "/"
        bool allow_file = false; // a chosen file is returned as itself, not as its folder
        std::string label_text;  // replaces the prompt above the tree when not empty
        std::string product_name = "Vorda Plexarium"; // the "%s" of the messages
        CFtpBrowseAccess* access = nullptr; // not owned; null: a connection of the dialog's own
    };
    CDlgFtpBrowse(wxWindow* parent, Options options);
    ~CDlgFtpBrowse() override;

    /// Runs the dialog; wxID_OK when a folder was chosen (get_folder).
    int DoModal();
    /// After OK: the chosen path, ending with "/" for a folder.
    const std::string& get_folder() const { return m_target; }

    // What a user does, for the tests. start() is the opening's check (false: a message was
    // shown and the dialog would close); connect_now() is the timer's work.
    bool start();
    bool connect_now();
    wxTreeCtrl* tree() const { return m_tree; }
    /// The child of parent whose text is name (the root when parent is not ok), or not ok.
    wxTreeItemId find_child(wxTreeItemId parent, const std::string& name) const;
    void expand(wxTreeItemId item);
    void select(wxTreeItemId item);
    bool press_ok();
    void press_home();
    void go_up();
    bool home_enabled() const;
    /// The full path of an item.
    std::string item_path(wxTreeItemId item) const;
    /// True when the dialog has given up (failed login) and would close with Cancel.
    bool closed() const { return m_closed; }

private:
    void read_folder(wxTreeItemId item);
    void show_connect_error(int code);
    void close_cancelled();
    void on_timer();
    void schedule();

    Options m_options;
    std::unique_ptr<CFtpBrowseAccess> m_own_access;
    CFtpBrowseAccess* m_ftp = nullptr;
    std::string m_home;
    std::string m_target;
    bool m_navigate = false;
    bool m_closed = false;
    wxTreeCtrl* m_tree = nullptr;
    wxButton* m_home_button = nullptr;
    wxStaticText* m_prompt = nullptr;
    wxTreeItemId m_up;
    wxTimer m_timer;
};
