// dlg_html_reporting.cpp: the options are written only once every check of OK has passed.
#include "dialogs/dlg_html_reporting.h"

#include "core/url.h"
#include "document/plexarium_doc.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/html_report.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <filesystem>

// Edits a site's report options: the folder the reports go to, the sections to include and one
// further box whose meaning depends on the mode. In settings mode 1 that box switches reporting on
// and off and greys the other controls; in mode 0 the reports are wanted now and the box only sets
// the always-use flag. The constructor copies the options into the controls, and press_ok copies
// them back after the folder check, which also creates the folder, has succeeded. Sections that do
// not apply to a local or a remote site are unticked and disabled.
bool check_report_folder(const std::string& text, std::string& stored, int& message_id)
{
    message_id = 0;
    std::string folder = text;
    if (folder.empty())
    {
        message_id = 397;
        return false;
    }
    // Normalising comes first so the tests below see one form: "C:\reports" becomes "C:/reports/".
    to_forward_slashes(folder);
    if (folder.back() != '/')
        folder += '/';
    // Absolute: a drive letter and colon in the model's form, or a native path from "/".
    const bool drive = folder.size() >= 2 && folder[1] == ':';
    // A path starting with "//" is refused, while a lone "/" passes. A relative name such as
    // "reports" fails both tests and gets message 398.
    const bool native_absolute = folder.front() == '/' && folder.compare(0, 2, "//") != 0;
    if (!drive && !native_absolute)
    {
        message_id = 398;
        return false;
    }
    // Only the drive form needs translating. The folder is created at this point, so it remains on
    // disk even if a later check fails or the dialog is then cancelled.
    const std::string native = drive ? to_native_path(folder) : folder;
    if (native.empty() || !ensure_folder_path(native, 0700))
    {
        message_id = 398;
        return false;
    }
    std::error_code ec;
    // Opening the folder proves that it can be read, which its existence alone does not. The
    // error_code overload reports failure through ec instead of throwing.
    std::filesystem::directory_iterator listing(native, ec);
    if (ec)
    {
        message_id = 398;
        return false;
    }
    // The reports library writes to native paths, so the folder is stored as one.
    stored = native;
    // The translated path may lack the final slash. A stored path that starts with "/" passes the
    // check again as a native path the next time.
    if (stored.back() != '/')
        stored += '/';
    return true;
}

CDlgHtmlReporting::CDlgHtmlReporting(wxWindow* parent, CReportOptions& options, bool local_site,
                                     int settings_mode)
    : wxDialog(parent, wxID_ANY, "HTML Reporting"), m_options(options), m_local(local_site),
      m_settings_mode(settings_mode)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&Path:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_path = new wxTextCtrl(this, 1307, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1));
    row->Add(m_path, 1, wxRIGHT, 6);
    auto* browse = new wxButton(this, 1002, "&Browse...");
    // The chooser only fills the path box; the folder is checked when OK is pressed.
    browse->Bind(wxEVT_BUTTON,
                 [this](wxCommandEvent&)
                 {
                     wxDirDialog chooser(this, wxString::FromUTF8(load_string(462)));
                     if (chooser.ShowModal() == wxID_OK)
                         m_path->SetValue(chooser.GetPath());
                 });
    row->Add(browse);
    top->Add(row, 0, wxALL | wxEXPAND, 8);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Reports to generate");
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    const auto check = [&](wxBoxSizer* column, int id, const char* label)
    {
        auto* c = new wxCheckBox(box->GetStaticBox(), id, label);
        column->Add(c, 0, wxALL, 3);
        return c;
    };
    m_broken = check(left, 1309, "Broken &links");
    m_pages_broken = check(left, 1310, "Pages with b&roken links");
    m_tessals = check(left, 1312, "&Failed Tessals");
    m_slow = check(left, 1311, "&Slow pages");
    m_moved = check(right, 1313, "Permanently &moved pages");
    m_orphans = check(right, 1314, "&Orphans");
    m_viruses = check(right, 1315, "Files with &viruses");
    box->Add(left, 1);
    box->Add(right, 1);
    top->Add(box, 0, wxALL | wxEXPAND, 8);
    m_generate = new wxCheckBox(this, 1244, "&Generate HTML reports when site scan completes.");
    // In mode 0 the box does not gate the other controls, so a click has nothing to update.
    m_generate->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent&)
                     {
                         if (m_settings_mode == 1)
                             enable_controls();
                     });
    top->Add(m_generate, 0, wxALL, 8);
    auto* end = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    // The result and the id can be ignored because press_ok shows its own message and ends the
    // dialog itself.
    ok->Bind(wxEVT_BUTTON,
             [this](wxCommandEvent&)
             {
                 int id = 0;
                 press_ok(id);
             });
    end->AddButton(ok);
    end->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    end->Realize();
    top->Add(end, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);

    m_generate->SetValue(m_options.do_report != 0);
    m_slow->SetValue(m_options.slow_pages != 0);
    m_pages_broken->SetValue(m_options.pages_with_broken_links != 0);
    m_tessals->SetValue(m_options.tessals != 0);
    m_broken->SetValue(m_options.broken_links != 0);
    // Moved pages apply to remote sites only, orphans and viruses to local ones only. Forcing the
    // other boxes off means OK stores 0 for them, whatever the options held before.
    m_moved->SetValue(!m_local && m_options.permanently_moved_pages != 0);
    m_orphans->SetValue(m_local && m_options.orphans != 0);
    m_viruses->SetValue(m_local && m_options.viruses != 0);
    std::string path = m_options.path;
    // The default is only a proposal in the box; the options receive it on OK.
    if (path.empty())
        path = default_report_folder();
    m_path->SetValue(wxString::FromUTF8(path));
    // Generating now reuses the box for the always-use choice, so it starts unticked whatever
    // do_report says.
    if (m_settings_mode == 0)
    {
        m_generate->SetLabel(wxString::FromUTF8(load_string(399)));
        m_generate->SetValue(false);
    }
    // SetValue on a check box sends no event, so the initial enabling has to be done by hand.
    enable_controls();
}

void CDlgHtmlReporting::enable_controls()
{
    // Disabled boxes keep their ticks, and OK still stores them, so switching reporting off does
    // not lose the selection.
    const bool on = m_settings_mode == 0 || m_generate->GetValue();
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{m_slow, m_pages_broken, m_tessals, m_broken, m_path})
        w->Enable(on);
    m_moved->Enable(on && !m_local);
    m_orphans->Enable(on && m_local);
    m_viruses->Enable(on && m_local);
}

bool CDlgHtmlReporting::press_ok(int& message_id)
{
    message_id = 0;
    std::string stored = m_path->GetValue().utf8_string();
    // The folder is checked, and created if missing, only when reports will be made. With
    // reporting off in mode 1 an unusable path does not block OK.
    if (m_generate->GetValue() || m_settings_mode == 0)
    {
        if (!check_report_folder(m_path->GetValue().utf8_string(), stored, message_id))
        {
            // The message appears only for a visible dialog, so press_ok can be called without
            // showing it; the caller still gets the id.
            if (IsShown())
                wxMessageBox(wxString::FromUTF8(load_string(message_id)),
                             wxString::FromUTF8(kProductName), wxOK | wxICON_ERROR, this);
            m_path->SetFocus();
            m_path->SelectAll();
            return false;
        }
    }
    else
    {
        to_forward_slashes(stored);
        // The empty test must come first, since back() is undefined on an empty string.
        if (stored.empty() || stored.back() != '/')
            stored += '/';
    }
    const auto on = [](const wxCheckBox* c) { return c->GetValue() ? 1 : 0; };
    m_options.slow_pages = on(m_slow);
    m_options.orphans = on(m_orphans);
    m_options.viruses = on(m_viruses);
    m_options.permanently_moved_pages = on(m_moved);
    m_options.pages_with_broken_links = on(m_pages_broken);
    m_options.tessals = on(m_tessals);
    m_options.broken_links = on(m_broken);
    // Mode 0 leaves do_report untouched and reports the box through always_use instead.
    if (m_settings_mode == 1)
        m_options.do_report = m_generate->GetValue() ? 1 : 0;
    else
        m_always_use = m_generate->GetValue();
    m_options.path = stored;
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}

int CDlgHtmlReporting::DoModal()
{
    CentreOnParent();
    return ShowModal();
}
