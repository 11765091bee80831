// dlg_record_wizard.cpp: the Record Test Case wizard's three pages and the wizard that holds
// them.
#include "dialogs/dlg_record_wizard.h"

#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_site_pages.h"
#include "dialogs/settings_controls.h"
#include "document/open_site_form.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// The recent sites the Site Type pages offer: at most this many of the newest.
constexpr std::size_t kWizardHistory = 10;

// The hosted pages' save, baseline first: the first that refuses gets its tab shown.
template <typename Page>
bool save_each(const std::array<Page*, 2>& hosted, std::size_t count, wxNotebook& sheet)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!hosted[i]->save())
        {
            sheet.SetSelection(i);
            return false;
        }
    return true;
}

template <typename Page> void load_each(const std::array<Page*, 2>& hosted, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        hosted[i]->load();
}
} // namespace

// ---- The pages' common part ---------------------------------------------------------------------

CRecordWizardPage::CRecordWizardPage(wxWizard* wizard, CSiteInfo* baseline, CSiteInfo* comparison)
    : wxWizardPageSimple(wizard), m_sites{baseline, comparison}
{
    m_sheet = new wxNotebook(this, wxID_ANY);
}

void CRecordWizardPage::add_hosted(std::array<wxWindow*, 2> hosted, const std::string& caption)
{
    if (!comparison_mode())
    {
        m_sheet->AddPage(hosted[0], wx_text(caption));
        hosted[1]->Hide();
        return;
    }
    m_sheet->AddPage(hosted[0], "Baseline Site");
    m_sheet->AddPage(hosted[1], "Comparison Site");
}

void CRecordWizardPage::exchange_on_page_change()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_sheet, 1, wxALL | wxEXPAND, 7);
    SetSizer(top);
    Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { load_hosted(); });
    // Leaving the page, Back as well as Next or Finish, takes the hosted pages' values; a
    // refused one keeps the page.
    Bind(wxEVT_WIZARD_PAGE_CHANGING,
         [this](wxWizardEvent& event)
         {
             if (!save_hosted())
                 event.Veto();
         });
}

// ---- Select Site --------------------------------------------------------------------------------

CDlgRecordWizardSite::CDlgRecordWizardSite(wxWizard* wizard, CSiteInfo* baseline,
                                           CSiteInfo* comparison)
    : CRecordWizardPage(wizard, baseline, comparison)
{
    m_history = read_history();
    if (m_history.size() > kWizardHistory)
        m_history.resize(kWizardHistory);
    m_prompt =
        new wxStaticText(this, 1324,
                         comparison_mode() ? wx_text(load_string(758))
                                           : wxString("Please select the site you want to test."));
    // Both tabs offer the same recent sites; the comparison page exists in either mode.
    for (std::size_t i = 0; i < 2; ++i)
        m_hosted[i] = new CDlgSiteType(m_sheet, m_sites[i], &m_history);
    add_hosted({m_hosted[0], m_hosted[1]}, "Site Type");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_prompt, 0, wxALL, 7);
    top->Add(m_sheet, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 7);
    SetSizer(top);
    remember_addresses();
    Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { remember_addresses(); });
    Bind(wxEVT_WIZARD_PAGE_CHANGING, &CDlgRecordWizardSite::on_changing, this);
}

void CDlgRecordWizardSite::remember_addresses()
{
    for (std::size_t i = 0; i < 2; ++i)
        m_remembered[i] = m_sites[i] != nullptr ? m_sites[i]->SiteAddress : std::string();
}

int CDlgRecordWizardSite::site_kind(int which) const
{
    const CSiteInfo* site = m_sites[static_cast<std::size_t>(which)];
    return site != nullptr ? site_type_of(*site) : 0;
}

bool CDlgRecordWizardSite::save_hosted()
{
    m_hosted_valid = save_each(m_hosted, site_count(), *m_sheet) ? 1 : 0;
    return m_hosted_valid != 0;
}

void CDlgRecordWizardSite::on_changing(wxWizardEvent& event)
{
    if (!event.GetDirection())
        return;
    if (!save_hosted())
    {
        event.Veto();
        return;
    }
    if (comparison_mode() && m_sites[0]->SiteAddress == m_sites[1]->SiteAddress)
    {
        show_prompt(this, PromptKind::Error, 3092, load_string(3092));
        event.Veto();
        return;
    }
    for (std::size_t i = 0; i < site_count(); ++i)
    {
        CSiteInfo& site = *m_sites[i];
        if (site.SiteAddress == m_remembered[i])
            continue;
        // Another site: the later pages show its stored settings, not the edits made for the
        // one chosen before.
        const std::string address = site.SiteAddress;
        const int site_map = site_type_of(site) == 2 ? 1 : 0;
        site.reset(1, 1);
        site.load_from_profile(address, site_map, 1);
        if (site_map != 0)
        {
            // The load keeps a site map's record empty, but the recording opens the map by this
            // address.
            site.SiteAddress = address;
            site.IsLocalSite = 1;
        }
    }
}

// ---- Advanced Options ---------------------------------------------------------------------------

CDlgRecordWizardAdvanced::CDlgRecordWizardAdvanced(wxWizard* wizard, CSiteInfo* baseline,
                                                   CSiteInfo* comparison)
    : CRecordWizardPage(wizard, baseline, comparison)
{
    for (std::size_t i = 0; i < 2; ++i)
        m_hosted[i] = new CDlgSiteAdvanced(m_sheet, m_sites[i]);
    add_hosted({m_hosted[0], m_hosted[1]}, "Advanced Options");
    exchange_on_page_change();
}

bool CDlgRecordWizardAdvanced::save_hosted()
{
    return save_each(m_hosted, site_count(), *m_sheet);
}

void CDlgRecordWizardAdvanced::load_hosted()
{
    load_each(m_hosted, site_count());
}

// ---- Scan Options -------------------------------------------------------------------------------

CDlgRecordWizardScan::CDlgRecordWizardScan(wxWizard* wizard, CSiteInfo* baseline,
                                           CSiteInfo* comparison)
    : CRecordWizardPage(wizard, baseline, comparison)
{
    // In a comparison the baseline page is mode 1 and the comparison page mode 2; one site
    // keeps mode 0.
    const bool comparing = comparison_mode();
    m_hosted[0] = new CDlgSiteScanOptions(m_sheet, m_sites[0], comparing ? 1 : 0, &m_run_now[0]);
    m_hosted[1] = new CDlgSiteScanOptions(m_sheet, m_sites[1], comparing ? 2 : 0,
                                          comparing ? &m_run_now[1] : nullptr);
    add_hosted({m_hosted[0], m_hosted[1]}, "Scan Options");
    exchange_on_page_change();
}

bool CDlgRecordWizardScan::save_hosted()
{
    m_hosted_valid = save_each(m_hosted, site_count(), *m_sheet) ? 1 : 0;
    return m_hosted_valid != 0;
}

void CDlgRecordWizardScan::load_hosted()
{
    load_each(m_hosted, site_count());
}

// ---- The wizard ---------------------------------------------------------------------------------

CDlgRecordWizard::CDlgRecordWizard(wxWindow* parent, CSiteInfo* baseline, CSiteInfo* comparison)
    : wxWizard(parent, wxID_ANY, wx_text(load_string(596)))
{
    m_site = new CDlgRecordWizardSite(this, baseline, comparison);
    m_advanced = new CDlgRecordWizardAdvanced(this, baseline, comparison);
    m_scan = new CDlgRecordWizardScan(this, baseline, comparison);
    wxWizardPageSimple::Chain(m_site, m_advanced);
    wxWizardPageSimple::Chain(m_advanced, m_scan);
    GetPageAreaSizer()->Add(m_site);
}

int CDlgRecordWizard::DoModal()
{
    return RunWizard(m_site) ? kFinished : wxID_CANCEL;
}
