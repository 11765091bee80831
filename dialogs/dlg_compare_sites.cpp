// dlg_compare_sites.cpp: the choices are stored only by an OK whose checks all passed.
#include "dialogs/dlg_compare_sites.h"

#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/dlg_html_reporting.h"
#include "dialogs/dlg_open_site.h"
#include "dialogs/list_entry_rules.h"
#include "document/help_pages.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>

// Lets the user pick a baseline site, a comparison site and a report folder, and saves the three
// once press_ok accepts them. The controls and the members hold the same choices: handlers call
// read_controls, change the members, then call show_members to write them back. Either side can
// follow the current site, but not both; press_current keeps that rule and press_ok relies on it.
// The constructor fills the members from the current site or from the last saved sites, and
// enables OK only when both are known.
CDlgCompareSites::CDlgCompareSites(wxWindow* parent, std::string current_site)
    : wxDialog(parent, 146, "Compare Sites"), m_current(std::move(current_site))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* sites = new wxStaticBoxSizer(wxVERTICAL, this, "Select sites");
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    grid->AddGrowableCol(1);
    wxWindow* box = sites->GetStaticBox();
    // Adds one side as two grid rows of three cells and hands its controls back through the
    // references, which are the dialog's members.
    const auto side = [&](const char* label, int edit_id, int select_id, const char* select_label,
                          int check_id, const char* check_label, wxTextCtrl*& edit,
                          wxButton*& select, wxCheckBox*& check)
    {
        grid->Add(new wxStaticText(box, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        edit =
            new wxTextCtrl(box, edit_id, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1));
        grid->Add(edit, 1, wxEXPAND);
        select = new wxButton(box, select_id, select_label);
        grid->Add(select);
        // Empty first and third cells put the check box under the edit field.
        grid->AddSpacer(0);
        check = new wxCheckBox(box, check_id, check_label);
        grid->Add(check);
        grid->AddSpacer(0);
    };
    side("&Baseline Site", 1247, 1249, "&Select...", 1243, "&Use current site", m_baseline_box,
         m_baseline_select, m_baseline_check);
    side("&Comparison Site", 1248, 1250, "S&elect...", 1244, "Use cu&rrent site", m_comparison_box,
         m_comparison_select, m_comparison_check);
    sites->Add(grid, 1, wxALL | wxEXPAND, 4);
    top->Add(sites, 0, wxALL | wxEXPAND, 8);
    auto* where = new wxStaticBoxSizer(wxHORIZONTAL, this,
                                       "Select the location for the comparison HTML reports");
    where->Add(new wxStaticText(where->GetStaticBox(), wxID_ANY, "&Location"), 0,
               wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_location_box = new wxTextCtrl(where->GetStaticBox(), 1018);
    where->Add(m_location_box, 1, wxRIGHT, 6);
    auto* browse = new wxButton(where->GetStaticBox(), 1002, "B&rowse...");
    browse->Bind(wxEVT_BUTTON,
                 [this](wxCommandEvent&)
                 {
                     wxDirDialog chooser(this, wxString::FromUTF8(dialog_text(467)));
                     if (chooser.ShowModal() == wxID_OK)
                         m_location_box->SetValue(chooser.GetPath());
                 });
    where->Add(browse);
    top->Add(where, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    add_ok_cancel_buttons(
        *this, *top, [this] { return press_ok(); }, kHelpContextDialogBase + 146);
    SetSizerAndFit(top);
    // Possible only after add_ok_cancel_buttons has created the button; the code below and
    // press_select use the pointer.
    m_ok = static_cast<wxButton*>(FindWindow(wxID_OK));
    m_baseline_select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_select(true); });
    m_comparison_select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_select(false); });
    m_baseline_check->Bind(wxEVT_CHECKBOX,
                           [this](wxCommandEvent& e) { press_current(true, e.IsChecked()); });
    m_comparison_check->Bind(wxEVT_CHECKBOX,
                             [this](wxCommandEvent& e) { press_current(false, e.IsChecked()); });

    select_site = [this](int caption, std::string& site)
    {
        CDlgOpenSite chooser(this);
        chooser.SetTitle(wxString::FromUTF8(dialog_text(caption)));
        if (chooser.DoModal() != wxID_OK)
            return false;
        // An OK in the chooser without an address counts as no choice, so a true answer always
        // comes with a site that is not empty.
        site = chooser.get_url();
        return !site.empty();
    };
    confirm_create = [this](const std::string& question)
    { return dialog_message(this, 33900, question, wxYES_NO | wxICON_QUESTION) == wxID_YES; };

    // With a current site it becomes the comparison and the baseline is left for the user to
    // choose. Without one the last used sites are offered, and the check boxes are disabled
    // because there is nothing for them to refer to.
    if (!m_current.empty())
    {
        m_comparison_check->SetValue(true);
        // Setting a wxCheckBox from code sends no event, so the handler's work has to be called
        // directly.
        press_current(false, true);
        m_baseline.clear();
        show_members();
    }
    else
    {
        m_baseline = app_profile().get_string("Settings", "LastBaseline");
        m_comparison = app_profile().get_string("Settings", "LastComparison");
        m_baseline_check->Disable();
        m_comparison_check->Disable();
        show_members();
    }
    // With a current site the baseline is still empty here, so OK starts disabled and press_select
    // enables it.
    m_ok->Enable(!m_baseline.empty() && !m_comparison.empty());
    m_location_box->SetValue(wxString::FromUTF8(
        app_profile().get_string("Settings", "ComparePath", user_data_folder() + "/Compare")));
}

void CDlgCompareSites::read_controls()
{
    // Takes in what the user typed. A handler that ended in show_members without this step would
    // overwrite that text with older member values.
    m_baseline = m_baseline_box->GetValue().utf8_string();
    m_comparison = m_comparison_box->GetValue().utf8_string();
    m_baseline_current = m_baseline_check->GetValue();
    m_comparison_current = m_comparison_check->GetValue();
}

void CDlgCompareSites::show_members()
{
    // ChangeValue, unlike SetValue, sends no text event, so refreshing the boxes does not look
    // like typing.
    m_baseline_box->ChangeValue(wxString::FromUTF8(m_baseline));
    m_comparison_box->ChangeValue(wxString::FromUTF8(m_comparison));
    m_baseline_check->SetValue(m_baseline_current);
    m_comparison_check->SetValue(m_comparison_current);
}

void CDlgCompareSites::press_current(bool baseline, bool on)
{
    (baseline ? m_baseline_check : m_comparison_check)->SetValue(on);
    // The check box was set just before, so the flag read here matches on even when the call comes
    // from code and not from a click.
    read_controls();
    wxTextCtrl* own_box = baseline ? m_baseline_box : m_comparison_box;
    wxButton* own_select = baseline ? m_baseline_select : m_comparison_select;
    wxTextCtrl* other_box = baseline ? m_comparison_box : m_baseline_box;
    wxButton* other_select = baseline ? m_comparison_select : m_baseline_select;
    if (on)
    {
        (baseline ? m_baseline : m_comparison) = m_current;
        // This side's text now follows the current site, so it is locked. The other side is
        // unlocked because it may have been the locked one until now.
        own_box->Disable();
        own_select->Disable();
        other_box->Enable();
        other_select->Enable();
        bool& other_current = baseline ? m_comparison_current : m_baseline_current;
        // Both sides cannot be the current site. If the comparison is ticked as current and the
        // user ticks the baseline, the baseline gets the current site, the comparison is emptied
        // and its flag cleared, and show_members then unticks its box.
        if (other_current)
        {
            (baseline ? m_comparison : m_baseline).clear();
            other_current = false;
        }
        other_select->SetFocus();
    }
    else
        for (wxWindow* w :
             {static_cast<wxWindow*>(own_box), static_cast<wxWindow*>(own_select),
              static_cast<wxWindow*>(other_box), static_cast<wxWindow*>(other_select)})
            w->Enable();
    show_members();
}

void CDlgCompareSites::press_select(bool baseline)
{
    read_controls();
    std::string site;
    if (select_site && select_site(baseline ? 464 : 465, site))
    {
        (baseline ? m_baseline : m_comparison) = site;
        // This side has just received a site, so only the other one is left to test before OK can
        // be enabled.
        if (!(baseline ? m_comparison : m_baseline).empty())
            m_ok->Enable();
    }
    show_members();
}

void CDlgCompareSites::set_location_text(const std::string& text)
{
    m_location_box->SetValue(wxString::FromUTF8(text));
}

bool CDlgCompareSites::is_ok_enabled() const
{
    return m_ok->IsEnabled();
}

bool CDlgCompareSites::press_ok()
{
    read_controls();
    // Returns false so that a check can report and leave press_ok in one statement. The number
    // selects the text and also goes to the message hook.
    const auto refuse = [this](int number, wxTextCtrl* box)
    {
        dialog_message(this, number, dialog_text(number), wxOK | wxICON_ERROR);
        box->SetFocus();
        box->SelectAll();
        return false;
    };
    const std::string typed = m_location_box->GetValue().utf8_string();
    if (typed.empty())
        return refuse(404, m_location_box);
    // The choices go to the settings as single lines.
    for (wxTextCtrl* box : {m_location_box, m_baseline_box, m_comparison_box})
        if (has_control_characters(box->GetValue().utf8_string()))
        {
            // The number 0 marks a text that has no string number.
            dialog_message(this, 0, control_characters_message(), wxOK | wxICON_ERROR);
            box->SetFocus();
            return false;
        }
    // A missing folder is created only when the user agrees.
    std::string folder = typed;
    // "C:/Reports" has a colon in second place and is converted to a native path; "/home/reports"
    // is used as typed. The size test comes first so that a one-letter entry is not read past its
    // end.
    const bool drive = folder.size() >= 2 && folder[1] == ':';
    const std::string native = drive ? to_native_path(folder) : folder;
    std::error_code ec;
    // Only a path that starts with a slash leads to the question; others go straight to
    // check_report_folder. The error_code form of exists does not throw, and a folder whose state
    // cannot be read counts as missing. If confirm_create is empty, that counts as a no.
    if (!native.empty() && native.front() == '/' && !std::filesystem::exists(native, ec) &&
        !(confirm_create && confirm_create(format_string(33900, {native}))))
    {
        m_location_box->SetFocus();
        m_location_box->SelectAll();
        return false;
    }
    std::string stored;
    int message = 0;
    if (!check_report_folder(typed, stored, message))
        return refuse(405, m_location_box);
    // The side that follows the current site needs no check of its own, and its box is disabled.
    // Only the other side is tested, so refuse moves the focus to a box the user can edit.
    if (m_baseline_current)
    {
        if (m_comparison.empty())
            return refuse(3090, m_comparison_box);
        if (m_comparison == m_current)
            return refuse(3092, m_comparison_box);
    }
    else if (m_comparison_current)
    {
        if (m_baseline.empty())
            return refuse(3091, m_baseline_box);
        if (m_baseline == m_current)
            return refuse(3092, m_baseline_box);
    }
    else
    {
        if (m_baseline.empty())
            return refuse(3091, m_baseline_box);
        if (m_comparison.empty())
            return refuse(3090, m_comparison_box);
        // The two addresses are compared as plain text, character by character.
        if (m_baseline == m_comparison)
            return refuse(3092, m_baseline_box);
    }
    // Reached only when every check has passed, so a refused OK leaves the saved settings
    // untouched. The folder saved is the form check_report_folder gave back, not the typed one. A
    // current site is saved like any other, and the next start without one offers it again.
    m_location = stored;
    app_profile().write_string("Settings", "LastBaseline", m_baseline);
    app_profile().write_string("Settings", "LastComparison", m_comparison);
    app_profile().write_string("Settings", "ComparePath", m_location);
    // True lets the OK button's handler close the dialog.
    return true;
}

int CDlgCompareSites::DoModal()
{
    CentreOnParent();
    return ShowModal();
}
