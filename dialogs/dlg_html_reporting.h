// dlg_html_reporting.h: the "HTML Reporting" dialog: a site's report folder and sections.
#pragma once

#include "engine/read/site_info.h"

#include <wx/dialog.h>

#include <string>

class wxCheckBox;
class wxTextCtrl;

/// The check of OK on the folder text: true with the folder in its stored form (the native
/// path with a final "/", as the reports library writes to it), else false with the message's
/// string id. A missing folder is created with its parents.
bool check_report_folder(const std::string& text, std::string& stored, int& message_id);

class CDlgHtmlReporting final : public wxDialog
{
public:
    /// settings_mode 1 from the Open Site dialog, 0 from the Generate command.
    CDlgHtmlReporting(wxWindow* parent, CReportOptions& options, bool local_site,
                      int settings_mode);

    int DoModal();
    /// The state of the always-use box at OK (generate-now mode).
    bool always_use() const { return m_always_use; }
    /// OK pressed; false with the message id shown when a check failed.
    bool press_ok(int& message_id);

private:
    void enable_controls();

    CReportOptions& m_options;
    bool m_local;
    int m_settings_mode;
    bool m_always_use = false;
    wxCheckBox* m_generate = nullptr;
    wxCheckBox* m_slow = nullptr;
    wxCheckBox* m_orphans = nullptr;
    wxCheckBox* m_viruses = nullptr;
    wxCheckBox* m_moved = nullptr;
    wxCheckBox* m_pages_broken = nullptr;
    wxCheckBox* m_tessals = nullptr;
    wxCheckBox* m_broken = nullptr;
    wxTextCtrl* m_path = nullptr;
};
