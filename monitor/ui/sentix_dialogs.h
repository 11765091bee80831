// sentix_dialogs.h: sentix's dialogs beside the event wizard: the log file's FTP information,
// the preferences, the dial-up connection, the event history and an event's details with its
// most recent results, its history and its report.
#pragma once

#include "dialogs/dlg_ftp_browse.h"

#include <wx/dialog.h>

#include <memory>
#include <string>

class CMonitorEvent;
class CWebBrowser;
struct CFtpInfo;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

/// "FTP Information": where the log file lies on an FTP server.
/// The FTP folder browser's requests over the monitor's one process-wide FTP connection
/// (monitor/ftp_access.h), which the browser closes when it ends.
class CMonitorFtpAccess final : public CFtpBrowseAccess
{
public:
    std::string connect_home(const std::string& host, CError& err, const std::string& user_name,
                             const std::string& password) override;
    bool set_directory(const std::string& folder) override;
    bool list_directory(const std::string& folder, std::vector<CVFile::CFtpListEntry>& list,
                        CError& err) override;
    void close() override;
};

class CDlgLogFtpInfo : public wxDialog
{
public:
    CDlgLogFtpInfo(wxWindow* parent, CFtpInfo& info);
    /// OK: checks the boxes and stores the address; false (the dialog stays) when refused.
    bool accept();
    /// Browse: the FTP folder browser on the boxes' login; on OK the path box takes the chosen
    /// file, or the chosen folder with the log of the day before. True on OK.
    bool browse();

private:
    CFtpInfo& m_info;
    wxTextCtrl* m_server = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_path = nullptr;
};

/// "Preferences": the failure sound, the mail priority, the start with the session and the scan
/// settings the agent reads.
class CDlgMonitorPrefs : public wxDialog
{
public:
    explicit CDlgMonitorPrefs(wxWindow* parent);
    /// OK: stores each value; false (the dialog stays, earlier steps stored) when one is refused.
    bool accept();

private:
    void on_proxy_settings();
    void on_play_sound();
    void on_sound_choice();

    std::string m_bare_sound;
    wxCheckBox* m_play = nullptr;
    wxRadioButton* m_default = nullptr;
    wxRadioButton* m_this = nullptr;
    wxTextCtrl* m_file = nullptr;
    wxButton* m_browse = nullptr;
    wxCheckBox* m_priority = nullptr;
    wxCheckBox* m_startup = nullptr;
    wxTextCtrl* m_threads = nullptr;
    wxTextCtrl* m_problems = nullptr;
    wxCheckBox* m_images = nullptr;
    wxCheckBox* m_robots = nullptr;
};

/// "Dial-Up Connection": whether and which NetworkManager connection comes up before a job.
class CDlgDialup : public wxDialog
{
public:
    explicit CDlgDialup(wxWindow* parent);
    /// OK: the values into monitor_values() and the settings.
    void accept();

private:
    void on_use();
    void on_connection();

    wxCheckBox* m_use = nullptr;
    wxChoice* m_connection = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_domain = nullptr;
};

/// Clear's result: the caller deletes the event log.
constexpr int kHistoryClear = 1047;

/// "Event History": every line of the event log, newest first.
class CDlgEventHistory : public wxDialog
{
public:
    explicit CDlgEventHistory(wxWindow* parent);
    wxListCtrl* list() const { return m_list; }
    /// "&Close": the column widths and order are stored.
    void save_columns();

private:
    wxListCtrl* m_list = nullptr;
};

/// "Details": an event's totals, its most recent results and its history lines.
class CDlgEventDetails : public wxDialog
{
public:
    CDlgEventDetails(wxWindow* parent, CMonitorEvent& event);
    ~CDlgEventDetails() override;
    wxTextCtrl* results() const { return m_results; }
    wxListCtrl* history() const { return m_history; }
    wxStaticText* totals() const { return m_totals; }
    /// "Clear &Report": the totals and the history lines go; the dialog ends with OK.
    void clear_report();
    /// "&View as HTML": the report page in the report window; empty when there is none.
    std::string report_page() const;
    void view_as_html();
    /// How many empty lines put a message of line_count lines in the middle of a box that
    /// shows window_height pixels of lines line_height high; 0 for a message of one line.
    static int centring_lines(int line_count, int line_height, int window_height);

private:
    /// The result message, once its box has its height, moved to the box's middle.
    void centre_result_message();

    CMonitorEvent& m_event;
    wxStaticText* m_totals = nullptr;
    wxTextCtrl* m_results = nullptr;
    wxListCtrl* m_history = nullptr;
    std::string m_message;    // the result message, when the box shows one
    int m_line_height = 0;    // of the message's lines, once measured
    int m_blank_lines = 0;    // the empty lines now in front of it
    int m_centred_height = 0; // the box's height it was centred for
};

/// The report window: the event's HTML report in the embedded browser, with the main program's
/// limits on local pages (no file access from file pages, none of the report's own scripts).
class CDlgReportView : public wxDialog
{
public:
    CDlgReportView(wxWindow* parent, const std::string& url);
    ~CDlgReportView() override;
    CWebBrowser& browser() { return *m_browser; }

private:
    std::unique_ptr<CWebBrowser> m_browser;
};
