// dlg_compare_sites.h: the "Compare Sites" dialog: the baseline site, the comparison site
// (either may be the open one) and the folder of the comparison reports.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxButton;
class wxCheckBox;
class wxTextCtrl;

class CDlgCompareSites final : public wxDialog
{
public:
    /// current_site: the open site's site-map path, or its address; empty when none is open.
    CDlgCompareSites(wxWindow* parent, std::string current_site);

    /// Picks a site for a side (caption string 464 or 465); true with the chosen site. By
    /// default the Open Site dialog, whose choice opens nothing here.
    std::function<bool(int caption, std::string& site)> select_site;
    /// Asks whether a missing report folder may be created (the whole question).
    std::function<bool(const std::string& question)> confirm_create;

    int DoModal();
    /// OK pressed: true when the choices are valid and stored.
    bool press_ok();
    void press_select(bool baseline);
    void press_current(bool baseline, bool on);
    void set_location_text(const std::string& text);

    // After OK.
    const std::string& baseline() const { return m_baseline; }
    const std::string& comparison() const { return m_comparison; }
    bool baseline_is_current() const { return m_baseline_current; }
    bool comparison_is_current() const { return m_comparison_current; }
    /// The report folder, a native path ending in "/"; its "index.htm" is the summary page.
    const std::string& location() const { return m_location; }

    bool is_ok_enabled() const;
    wxTextCtrl* baseline_box() const { return m_baseline_box; }
    wxTextCtrl* comparison_box() const { return m_comparison_box; }
    wxCheckBox* baseline_current_box() const { return m_baseline_check; }
    wxCheckBox* comparison_current_box() const { return m_comparison_check; }

private:
    void read_controls();
    void show_members();

    std::string m_current;
    std::string m_baseline;
    std::string m_comparison;
    bool m_baseline_current = false;
    bool m_comparison_current = false;
    std::string m_location;
    wxTextCtrl* m_baseline_box = nullptr;
    wxTextCtrl* m_comparison_box = nullptr;
    wxTextCtrl* m_location_box = nullptr;
    wxCheckBox* m_baseline_check = nullptr;
    wxCheckBox* m_comparison_check = nullptr;
    wxButton* m_baseline_select = nullptr;
    wxButton* m_comparison_select = nullptr;
    wxButton* m_ok = nullptr;
};
