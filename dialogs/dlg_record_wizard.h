// dlg_record_wizard.h: the Record Test Case wizard: the site to test (or a baseline and a
// comparison site), then the advanced and the scan options of each. Every page holds an inner
// sheet with the ordinary site settings page of each site as a tab; the pages keep no settings
// of their own, they pass the records to and from the hosted pages.
#pragma once

#include "engine/read/site_info.h"

#include <wx/wizard.h>

#include <array>
#include <string>
#include <vector>

class CDlgSiteAdvanced;
class CDlgSiteScanOptions;
class CDlgSiteType;
class wxNotebook;
class wxStaticText;

/// What the three pages share: the two records (the comparison one null for a single site) and
/// the inner sheet whose tabs are the hosted pages.
class CRecordWizardPage : public wxWizardPageSimple
{
public:
    bool comparison_mode() const { return m_sites[1] != nullptr; }
    /// The sites the pages edit: 2 in a comparison, else 1.
    std::size_t site_count() const { return comparison_mode() ? 2U : 1U; }
    wxNotebook* inner_sheet() const { return m_sheet; }
    /// The hosted pages' save-and-validate, baseline first; false when one refused (it showed
    /// its message), so the wizard stays.
    virtual bool save_hosted() = 0;
    /// Records to the hosted pages' controls.
    virtual void load_hosted() = 0;

protected:
    CRecordWizardPage(wxWizard* wizard, CSiteInfo* baseline, CSiteInfo* comparison);
    /// Adds the hosted pages as the sheet's tabs: the page's own caption for a single site,
    /// "Baseline Site" and "Comparison Site" in a comparison.
    void add_hosted(std::array<wxWindow*, 2> hosted, const std::string& caption);
    /// The sheet fills the page; becoming active loads the hosted pages, leaving saves them.
    void exchange_on_page_change();

    std::array<CSiteInfo*, 2> m_sites{};
    wxNotebook* m_sheet = nullptr;
};

/// Page 1, "Select Site".
class CDlgRecordWizardSite final : public CRecordWizardPage
{
public:
    CDlgRecordWizardSite(wxWizard* wizard, CSiteInfo* baseline, CSiteInfo* comparison);
    CDlgSiteType* hosted(int which) const { return m_hosted[static_cast<std::size_t>(which)]; }
    wxStaticText* prompt() const { return m_prompt; }
    bool save_hosted() override;
    void load_hosted() override {}
    /// The site kind of a record as the page chose it: 0 Internet, 1 local, 2 saved site map.
    int site_kind(int which) const;

private:
    void on_changing(wxWizardEvent& event);
    void remember_addresses();

    std::vector<std::string> m_history;
    std::array<CDlgSiteType*, 2> m_hosted{};
    std::array<std::string, 2> m_remembered;
    wxStaticText* m_prompt = nullptr;
    int m_hosted_valid = 0;
};

/// Page 2, "Advanced Options".
class CDlgRecordWizardAdvanced final : public CRecordWizardPage
{
public:
    CDlgRecordWizardAdvanced(wxWizard* wizard, CSiteInfo* baseline, CSiteInfo* comparison);
    CDlgSiteAdvanced* hosted(int which) const { return m_hosted[static_cast<std::size_t>(which)]; }
    bool save_hosted() override;
    void load_hosted() override;

private:
    std::array<CDlgSiteAdvanced*, 2> m_hosted{};
};

/// Page 3, "Scan Options", with each site's answer whether the test tool runs now.
class CDlgRecordWizardScan final : public CRecordWizardPage
{
public:
    CDlgRecordWizardScan(wxWizard* wizard, CSiteInfo* baseline, CSiteInfo* comparison);
    CDlgSiteScanOptions* hosted(int which) const
    {
        return m_hosted[static_cast<std::size_t>(which)];
    }
    bool save_hosted() override;
    void load_hosted() override;
    /// 1 when the test tool is to run now for the baseline (0) or the comparison (1) site.
    int run_now(int which) const { return m_run_now[static_cast<std::size_t>(which)]; }

private:
    std::array<CDlgSiteScanOptions*, 2> m_hosted{};
    std::array<int, 2> m_run_now{};
    int m_hosted_valid = 0;
};

/// "Record Test Case": the three pages in the order Site, Advanced, Scan.
class CDlgRecordWizard final : public wxWizard
{
public:
    /// The value DoModal gives after Finish.
    static constexpr int kFinished = 12325;

    /// comparison null: a single-site test case. The records stay the caller's.
    CDlgRecordWizard(wxWindow* parent, CSiteInfo* baseline, CSiteInfo* comparison);
    /// kFinished after Finish, wxID_CANCEL otherwise.
    int DoModal();
    CDlgRecordWizardSite* site_page() const { return m_site; }
    CDlgRecordWizardAdvanced* advanced_page() const { return m_advanced; }
    CDlgRecordWizardScan* scan_page() const { return m_scan; }

private:
    CDlgRecordWizardSite* m_site;
    CDlgRecordWizardAdvanced* m_advanced;
    CDlgRecordWizardScan* m_scan;
};
