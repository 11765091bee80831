// sentix_sheet.h: the event wizard (CSentixSheet) and its pages: the event type with its site
// boxes, the advanced options (the sites' reading parameters), the schedule, the scan options
// and the e-mail notification, and the "SMTP Server" dialog the mail page asks with.
#pragma once

#include "engine/read/site_info.h"

#include <wx/dialog.h>
#include <wx/panel.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CMonitorEvent;
class CSentixSheet;
class CPageSiteParams;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxDatePickerCtrl;
class wxRadioButton;
class wxSimplebook;
class wxSpinCtrl;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxTimePickerCtrl;

/// The wizard's finish result.
constexpr int kWizardFinish = 12325;
/// The wizard's own buttons.
constexpr int kWizardBack = 12323;
constexpr int kWizardNext = 12324;
constexpr int kWizardFinishButton = 1998;
/// The log source of a log event that uses the logs where they lie.
constexpr const char* kNoLogCopy = "Don't retrieve log file";

/// A page of the sheet: load fills the controls from the data, save validates and stores them
/// (false keeps the page, its message shown).
class CSheetPage : public wxPanel
{
public:
    /// template_number names the page's help topic (and its caption's string).
    CSheetPage(CSentixSheet& sheet, int template_number, const std::string& caption);
    virtual void load() = 0;
    virtual bool save() = 0;
    const std::string& caption() const { return m_caption; }
    int template_number() const { return m_template; }

protected:
    CSentixSheet& m_sheet;
    int m_template;
    std::string m_caption;
};

class CPageEventType;
class CPageAdvanced;
class CPageSchedule;
class CPageScanOptions;
class CPageMailNotify;

/// The event wizard: five pages, of which the event type decides the set shown.
class CSentixSheet : public wxDialog
{
public:
    /// Builds the pages on the event and the two site records; log_setup opens it on the
    /// log-file kind.
    CSentixSheet(wxWindow* parent, CMonitorEvent& event, CSiteInfo& first, CSiteInfo& second,
                 bool log_setup, bool log_kind_allowed);
    ~CSentixSheet() override;

    /// Runs it modally: kWizardFinish when finished, anything else when cancelled.
    int run();
    /// The pages shown after the first: all (analysis, comparison) or schedule and mail.
    void set_page_set(bool full);
    bool full_set() const { return m_full; }
    void enable_back(bool on);
    void enable_next(bool on);
    void enable_finish(bool on);
    /// The buttons, as a user presses them.
    void press_next();
    void press_back();
    void press_finish();
    void press_cancel();

    CSheetPage* active_page() const;
    int active_index() const { return m_active; }
    /// The pages in the order shown now.
    std::vector<CSheetPage*> shown_pages() const;

    CPageEventType* event_page() const { return m_event_page; }
    CPageAdvanced* advanced_page() const { return m_advanced_page; }
    CPageSchedule* schedule_page() const { return m_schedule_page; }
    CPageScanOptions* scan_page() const { return m_scan_page; }
    CPageMailNotify* mail_page() const { return m_mail_page; }

private:
    void show_page(int index);

    wxSimplebook* m_book = nullptr;
    wxStaticText* m_title = nullptr;
    wxButton* m_back = nullptr;
    wxButton* m_next = nullptr;
    wxButton* m_finish = nullptr;
    std::vector<CSheetPage*> m_all;
    bool m_full = true;
    int m_active = 0;
    CPageEventType* m_event_page = nullptr;
    CPageAdvanced* m_advanced_page = nullptr;
    CPageSchedule* m_schedule_page = nullptr;
    CPageScanOptions* m_scan_page = nullptr;
    CPageMailNotify* m_mail_page = nullptr;
};

/// Where one site (or, in log mode, the log files) comes from.
class CPageSiteType : public wxPanel
{
public:
    CPageSiteType(wxWindow* parent, std::string& address, CFtpInfo& log_source, bool comparison);
    void load();
    bool save();
    void set_log_mode(bool on);
    bool log_mode() const { return m_log_mode; }
    void enable_local_site(bool on);
    void enable_site_map(bool on);

private:
    void update_enabling();
    void on_ftp_browse();
    wxRadioButton* checked() const;
    /// Empties the three boxes and fills them from the mode's recent list; the list.
    std::vector<std::string> fill_history_boxes();

    std::string& m_address;
    CFtpInfo& m_log_source;
    CFtpInfo m_checked_source;
    bool m_comparison;
    bool m_log_mode = false;
    /// What the address, local and site-map boxes held when their mode was left.
    std::array<std::string, 3> m_site_texts;
    std::array<std::string, 3> m_log_texts;
    wxRadioButton* m_internet = nullptr;
    wxRadioButton* m_local = nullptr;
    wxRadioButton* m_site_map = nullptr;
    wxRadioButton* m_no_copy = nullptr;
    wxComboBox* m_address_box = nullptr;
    wxComboBox* m_local_box = nullptr;
    wxComboBox* m_map_box = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxButton* m_ftp_browse = nullptr;
    wxButton* m_local_browse = nullptr;
    wxButton* m_map_browse = nullptr;
    wxStaticText* m_user_label = nullptr;
    wxStaticText* m_password_label = nullptr;
};

class CPageEventType : public CSheetPage
{
public:
    CPageEventType(CSentixSheet& sheet, CMonitorEvent& event, bool log_setup,
                   bool log_kind_allowed);
    void load() override;
    bool save() override;
    /// A click on the kind's radio (1 to 4).
    void choose_kind(int kind);
    CPageSiteType* first_site() const { return m_first; }
    CPageSiteType* second_site() const { return m_second; }

private:
    void apply_choice();

    CMonitorEvent& m_event;
    CFtpInfo m_spare_source;
    bool m_log_setup;
    bool m_log_kind_allowed;
    int m_kind = 0;
    wxRadioButton* m_radios[4] = {};
    wxRadioButton* m_no_kind = nullptr; // hidden: checked while no kind is chosen
    bool m_second_loaded = false;
    wxStaticBox* m_site_group = nullptr;
    wxStaticText* m_second_title = nullptr;
    CPageSiteType* m_first = nullptr;
    CPageSiteType* m_second = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxStaticText* m_name_label = nullptr;
};

/// The reading parameters of one site.
class CPageSiteParams : public wxPanel
{
public:
    CPageSiteParams(wxWindow* parent, CSiteInfo& site);
    void load();
    bool save();
    void set_site_url(const std::string& address);
    /// Opens the dialog of list button id (1048 servers, 1108 exclude paths, 1109 aliases,
    /// 1150 realms) on the record's list; true when it ended with OK.
    bool open_list_dialog(int id);

private:
    CSiteInfo& m_site;
    wxStaticText* m_url = nullptr;
    wxTextCtrl* m_root = nullptr;
    wxTextCtrl* m_internet_root = nullptr;
    wxTextCtrl* m_default_page = nullptr;
    wxCheckBox* m_case = nullptr;
    wxCheckBox* m_entire = nullptr;
    wxSpinCtrl* m_levels = nullptr;
};

class CPageAdvanced : public CSheetPage
{
public:
    CPageAdvanced(CSentixSheet& sheet, CSiteInfo& first, CSiteInfo& second);
    void load() override;
    bool save() override;
    CPageSiteParams* first_params() const { return m_first; }
    CPageSiteParams* second_params() const { return m_second; }

private:
    CSiteInfo& m_second_site;
    CPageSiteParams* m_first = nullptr;
    CPageSiteParams* m_second = nullptr;
    wxStaticText* m_second_title = nullptr;
};

class CPageSchedule : public CSheetPage
{
public:
    CPageSchedule(CSentixSheet& sheet, CMonitorEvent& event);
    void load() override;
    bool save() override;
    /// The limit unit chosen (0 hours, 1 minutes, 2 seconds): the spin's range follows.
    void on_limit_unit();
    void check_radio(int id);

private:
    void enable_limit();

    CMonitorEvent& m_event;
    bool m_first_load = true;
    wxRadioButton* m_every = nullptr;
    wxRadioButton* m_at = nullptr;
    wxRadioButton* m_once = nullptr;
    wxRadioButton* m_after = nullptr;
    wxTextCtrl* m_count = nullptr;
    wxChoice* m_unit = nullptr;
    wxDatePickerCtrl* m_every_date = nullptr;
    wxTimePickerCtrl* m_every_time = nullptr;
    wxTimePickerCtrl* m_day_time = nullptr;
    wxCheckBox* m_days[7] = {};
    wxDatePickerCtrl* m_once_date = nullptr;
    wxTimePickerCtrl* m_once_time = nullptr;
    wxChoice* m_follow = nullptr;
    std::vector<int> m_follow_ids;
    wxCheckBox* m_limit = nullptr;
    wxTextCtrl* m_limit_count = nullptr;
    wxChoice* m_limit_unit = nullptr;
};

class CPageScanOptions : public CSheetPage
{
public:
    CPageScanOptions(CSentixSheet& sheet, CMonitorEvent& event, CSiteInfo& site);
    void load() override;
    bool save() override;

private:
    void enable_threshold();
    void enable_reports();

    CMonitorEvent& m_event;
    CSiteInfo& m_site;
    std::string m_folder_at_load;
    wxCheckBox* m_checks[6] = {}; // internal, external, moved, orphans, assertions, slow
    wxTextCtrl* m_threshold = nullptr;
    wxStaticText* m_estimate = nullptr;
    wxCheckBox* m_reports = nullptr;
    wxTextCtrl* m_folder = nullptr;
    wxTextCtrl* m_url = nullptr;
    wxButton* m_browse = nullptr;
    wxStaticText* m_explanation = nullptr;
    wxRadioButton* m_agents[6] = {};
};

class CPageMailNotify : public CSheetPage
{
public:
    CPageMailNotify(CSentixSheet& sheet, CMonitorEvent& event);
    void load() override;
    bool save() override;
    void enable_controls();

private:
    CMonitorEvent& m_event;
    wxRadioButton* m_rules[4] = {};
    wxTextCtrl* m_recipient = nullptr;
    wxRadioButton* m_mapi = nullptr;
    wxRadioButton* m_smtp = nullptr;
    wxTextCtrl* m_server = nullptr;
    wxTextCtrl* m_from = nullptr;
};

/// "SMTP Server": the server named did not answer; OK edits the name, Ignore keeps it.
class CDlgSmtpServer : public wxDialog
{
public:
    CDlgSmtpServer(wxWindow* parent, const std::string& server);
};
