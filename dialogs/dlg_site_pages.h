// dlg_site_pages.h: the pages that edit one site's settings record in memory, for a host that
// loads and stores the record (a wizard with a page per site): the Site Type page, the
// Advanced Options page and the Scan Options page. Each page's save() is its data exchange
// towards the record: false when a value was refused (the message was shown and the focus put
// on the field), so the host stays on the page.
#pragma once

#include "engine/read/site_info.h"

#include <wx/panel.h>

#include <array>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxComboBox;
class wxRadioButton;
class wxStaticText;
class wxStaticBox;
class wxTextCtrl;

/// The record's site type: 0 Internet (IsLocalSite 0), 2 a saved site map (a local record whose
/// address names a .vpx file), else 1 local.
int site_type_of(const CSiteInfo& site);

/// "Site Type": an Internet address, a local start page or a saved site map.
class CDlgSiteType final : public wxPanel
{
public:
    /// history: recent addresses and paths, newest first (model paths with "/"), not owned.
    CDlgSiteType(wxWindow* parent, CSiteInfo* site, const std::vector<std::string>* history);
    void set_validate(bool validate) { m_validate = validate; }
    bool save();
    /// A radio button clicked: 0 Internet, 1 local, 2 site map.
    void choose_type(int type);
    wxComboBox* combo(int type) const { return m_combos[static_cast<std::size_t>(type)]; }
    int checked_type() const;
    /// The site type the page chose (radio click or save): 0, 1 or 2; -1 while unchanged. The
    /// record keeps it as IsLocalSite (0 for an Internet site); a host that needs the site map
    /// apart reads it here.
    int site_type() const { return m_site_type; }

private:
    void enable_for(int type);
    void browse(int type);

    CSiteInfo* m_site;
    const std::vector<std::string>* m_history;
    bool m_validate = true;
    int m_site_type = -1;
    std::array<wxRadioButton*, 3> m_radios{};
    std::array<wxComboBox*, 3> m_combos{};
    std::array<wxButton*, 2> m_browse{};
};

/// "Advanced Options": site root, Internet site root, default page, case, levels, and the
/// buttons of the site's lists.
class CDlgSiteAdvanced final : public wxPanel
{
public:
    CDlgSiteAdvanced(wxWindow* parent, CSiteInfo* site);
    /// Record to controls, with the enabled states of the record's site type.
    void load();
    bool save();
    /// The level box losing the focus: false (message 250) when it is out of range.
    bool check_level();
    /// Realms (1150) and Servers (1107) run their dialogs on the record's lists.
    bool open_list_dialog(int id);

private:
    CSiteInfo* m_site;
    wxStaticText* m_address = nullptr;
    wxTextCtrl* m_root = nullptr;
    wxTextCtrl* m_internet_root = nullptr;
    wxTextCtrl* m_default_page = nullptr;
    wxCheckBox* m_case = nullptr;
    wxCheckBox* m_entire = nullptr;
    wxTextCtrl* m_level = nullptr;
    std::vector<wxButton*> m_buttons;
};

/// "Scan Options": which problems a check looks for, the slow-page threshold, the identity, and
/// whether the partner test tool runs now.
class CDlgSiteScanOptions final : public wxPanel
{
public:
    /// mode 0 one site, 1 the baseline of a comparison, 2 the comparison site; run_now is the
    /// host's answer (not owned).
    CDlgSiteScanOptions(wxWindow* parent, CSiteInfo* site, int mode, int* run_now);
    void load();
    bool save();

private:
    CSiteInfo* m_site;
    int m_mode;
    int* m_run_now;
    bool m_answer_read = false;
    std::array<wxCheckBox*, 8> m_checks{};
    wxTextCtrl* m_threshold = nullptr;
    wxStaticText* m_threshold_label = nullptr;
    std::array<wxRadioButton*, 6> m_agents{};
    wxStaticBox* m_run_box = nullptr;
    wxRadioButton* m_yes = nullptr;
    wxRadioButton* m_no = nullptr;
};
