// dlg_site_pages.cpp: the Site Type, Advanced Options and Scan Options pages.
#include "dialogs/dlg_site_pages.h"

#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_realms.h"
#include "dialogs/settings_controls.h"
#include "dialogs/shared_dialogs.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <sys/stat.h>

#include <cstdlib>

namespace
{
// The path is turned into its native form first, and an empty result counts as no file. stat()
// follows symbolic links, so a link to a regular file passes while a folder or a missing path
// fails.
bool is_regular_file(const std::string& model_path)
{
    struct stat info
    {
    };
    const std::string native = to_native_path(model_path);
    return !native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The length test comes first because size() - 4 would wrap around on a shorter text. Case is
// ignored, so "MAP.VPX" passes.
bool ends_with_vpx(const std::string& path)
{
    return path.size() >= 4 &&
           equals_no_case(std::string_view(path).substr(path.size() - 4), ".vpx");
}

// A typed local path in the model's form with forward slashes.
std::string model_form(std::string text)
{
    // Blanks are trimmed before the first character is looked at, so " /home/a" is still seen as a
    // native absolute path. Text that starts otherwise, such as "C:\web", skips to_model_path()
    // and only has its slashes turned.
    text = trim_blanks(std::move(text));
    if (!text.empty() && text.front() == '/')
        text = to_model_path(text);
    to_forward_slashes(text);
    return text;
}

// Leading digits as a number; none gives 0 (the level and threshold boxes take digits only).
long leading_number(const std::string& text)
{
    // The size test runs before each multiplication, so value never exceeds 1000000009 and fits
    // even a 32-bit long. "12a" gives 12. A longer run of digits is cut short but stays far above
    // the limits the callers test, so it is still refused.
    long value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9' || value > 100000000)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The result is false in every case, so a save() can end with "return refuse(...)". Message, focus
// and selection come in that order, which puts the user back in the faulty field once the prompt
// is closed.
bool refuse(wxWindow* page, int id, wxWindow* focus)
{
    show_prompt(page, PromptKind::Error, id, load_string(id));
    if (focus != nullptr)
    {
        focus->SetFocus();
        // Only a text control has its text selected; a combo box or a check box just receives the
        // focus.
        if (auto* text = dynamic_cast<wxTextCtrl*>(focus))
            text->SelectAll();
    }
    return false;
}
} // namespace

// The result is 0 for an Internet site, 1 for a local one and 2 for a saved map, the same numbers
// as the radio indexes of the Site Type page. IsLocalSite is tested first, so an Internet address
// ending in ".vpx" is still type 0.
int site_type_of(const CSiteInfo& site)
{
    if (site.IsLocalSite == 0)
        return 0;
    return ends_with_vpx(site.SiteAddress) ? 2 : 1;
}

// ---- Site Type ------------------------------------------------------------------------------

CDlgSiteType::CDlgSiteType(wxWindow* parent, CSiteInfo* site,
                           const std::vector<std::string>* history)
    : wxPanel(parent, 105), m_site(site), m_history(history)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int radio_ids[] = {1001, 1002, 1054};
    const int combo_ids[] = {1003, 1004, 1005};
    const char* labels[] = {"&Internet site", "&Local site", "&Previously saved site map"};
    for (int i = 0; i < 3; ++i)
    {
        // The loop index is the site type and also the index into m_radios and m_combos. Type 0
        // has no Browse button, so the button of type i sits at m_browse[i - 1].
        const auto at = static_cast<std::size_t>(i);
        m_radios[at] = new wxRadioButton(this, radio_ids[i], labels[i], wxDefaultPosition,
                                         wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        m_radios[at]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { choose_type(i); });
        top->Add(m_radios[at], 0, wxLEFT | wxTOP, 8);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_combos[at] = new wxComboBox(this, combo_ids[i], wxString(), wxDefaultPosition,
                                      wxSize(FromDIP(320), -1), 0, nullptr, wxCB_DROPDOWN);
        row->Add(m_combos[at], 1, wxRIGHT, 4);
        if (i > 0)
        {
            m_browse[at - 1] = new wxButton(this, i == 1 ? 1026 : 1027, "B&rowse...");
            m_browse[at - 1]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { browse(i); });
            row->Add(m_browse[at - 1], 0);
        }
        top->Add(row, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);
    }
    SetSizer(top);
    if (m_history != nullptr)
        for (const std::string& entry : *m_history)
        {
            // Each history entry goes to the list of its own type. Web addresses are taken as they
            // are, but a file entry that no longer exists on disk is left out of both file lists.
            if (starts_with_no_case(entry, "http"))
                m_combos[0]->Append(wx_text(entry));
            else if (is_regular_file(entry))
                m_combos[ends_with_vpx(entry) ? 2 : 1]->Append(wx_text(entry));
        }
    for (wxComboBox* combo : m_combos)
        if (combo->GetCount() > 0)
            combo->SetSelection(0);
    // The starting type is read from the address text, not from IsLocalSite. A site without an
    // address borrows the first history entry; with no history either, the text stays empty and
    // the page opens on type 1.
    std::string current = m_site != nullptr ? m_site->SiteAddress : std::string();
    if (current.empty() && m_history != nullptr && !m_history->empty())
        current = m_history->front();
    const int type = starts_with_no_case(current, "http") ? 0 : ends_with_vpx(current) ? 2 : 1;
    // SetValue() sends no radio event, so choose_type() does not run here: the boxes have to be
    // enabled by hand, and the site is left untouched by opening the page.
    m_radios[static_cast<std::size_t>(type)]->SetValue(true);
    enable_for(type);
}

// With no radio checked the answer is 2, so save() would then go through the checks for a saved
// map.
int CDlgSiteType::checked_type() const
{
    for (std::size_t i = 0; i < m_radios.size(); ++i)
        if (m_radios[i]->GetValue())
            return static_cast<int>(i);
    return 2;
}

// Just the combo box of the chosen type is enabled, with its Browse button if it has one. The
// texts of the other boxes are kept, so switching back and forth loses nothing.
void CDlgSiteType::enable_for(int type)
{
    for (int i = 0; i < 3; ++i)
        m_combos[static_cast<std::size_t>(i)]->Enable(i == type);
    m_browse[0]->Enable(type == 1);
    m_browse[1]->Enable(type == 2);
}

// IsLocalSite changes at the click, while SiteAddress waits for save(). Code that calls
// site_type_of() in between sees the new flag with the old address.
void CDlgSiteType::choose_type(int type)
{
    m_radios[static_cast<std::size_t>(type)]->SetValue(true);
    enable_for(type);
    if (m_site != nullptr)
        m_site->IsLocalSite = type == 0 ? 0 : 1;
    m_site_type = type;
}

// Meant for types 1 and 2 alone. The chosen path is only put into the combo box; save() converts
// and checks it like typed text.
void CDlgSiteType::browse(int type)
{
    const std::string filter =
        type == 1 ? load_string(490) : format_string(479, {"Vorda Plexarium"});
    CQXFileDialog chooser(true, type == 1 ? "htm" : "vpx", {}, wxFD_FILE_MUST_EXIST, filter, this);
    if (chooser.ShowModal() == wxID_OK)
        m_combos[static_cast<std::size_t>(type)]->SetValue(chooser.GetPath());
}

bool CDlgSiteType::save()
{
    // With no site, or with m_validate off, the page counts as accepted and nothing is checked or
    // stored.
    if (m_site == nullptr || !m_validate)
        return true;
    // Every check below comes before the address is written, so a refusal leaves the site's
    // SiteAddress and the profile as they were.
    const int type = checked_type();
    std::string address;
    if (type == 0)
        address = utf8_text(m_combos[0]->GetValue());
    else if (type == 1)
    {
        const std::string path = model_form(utf8_text(m_combos[1]->GetValue()));
        if (!is_regular_file(path))
        {
            show_prompt(this, PromptKind::Warning, 486, format_string(486, {to_native_path(path)}));
            return false;
        }
        address = path;
    }
    else
    {
        const std::string path = model_form(utf8_text(m_combos[2]->GetValue()));
        // Three tests run from general to specific, each with its own message: nothing entered,
        // wrong ending, no such file. Testing for the file first would report an empty box as a
        // missing file.
        if (path.empty())
        {
            show_prompt(this, PromptKind::Warning, 487, load_string(487));
            return false;
        }
        if (!ends_with_vpx(path))
        {
            show_prompt(this, PromptKind::Warning, 488, load_string(488));
            return false;
        }
        if (!is_regular_file(path))
        {
            show_prompt(this, PromptKind::Warning, 489, format_string(489, {to_native_path(path)}));
            return false;
        }
        address = path;
    }
    // The two file types have been through model_form() already; this is for the Internet address,
    // which comes straight from its box. Trimming before the empty test makes an address of blanks
    // count as empty.
    to_forward_slashes(address);
    address = trim_blanks(address);
    wxComboBox* field = m_combos[static_cast<std::size_t>(type)];
    if (address.empty())
        return refuse(this, 220, field);
    // A line break in an address would end the request line it travels in.
    if (has_line_break(address))
        return refuse(this, 9701, field);
    if (type == 0)
    {
        if (!starts_with_no_case(address, "http"))
            address.insert(0, "http://");
        normalise_url(address, 0);
        m_site->SiteAddress = address;
        m_site->IsLocalSite = 0;
        // OpenHTTP stores the type last accepted: 0 here, 1 or 2 for the file types below.
        app_profile().write_int("Settings", "OpenHTTP", 0);
        m_site_type = 0;
        return true;
    }
    // Files here differ by case: the folder part keeps its case unless the site ignores case.
    if (m_site->CaseSensitive == 0)
        lower_folder_part(address);
    // The file is looked up a second time because lowering the folder part may have made a path
    // that names nothing on a disk where case matters.
    if (!is_regular_file(address))
        return refuse(this, 221, field);
    m_site->SiteAddress = address;
    m_site->IsLocalSite = 1;
    m_site_type = type;
    app_profile().write_int("Settings", "OpenHTTP", type);
    return true;
}

// ---- Advanced Options -----------------------------------------------------------------------

CDlgSiteAdvanced::CDlgSiteAdvanced(wxWindow* parent, CSiteInfo* site)
    : wxPanel(parent, 153), m_site(site)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_address = new wxStaticText(this, 1283, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    top->Add(m_address, 0, wxALL | wxEXPAND, 8);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    m_root = add_labelled_edit(grid, this, "Site &root:", 1012);
    m_internet_root = add_labelled_edit(grid, this, "&Internet site root:", 1014);
    m_default_page = add_labelled_edit(grid, this, "&Default page name:", 1013);
    top->Add(grid, 0, wxALL | wxEXPAND, 8);
    m_case = new wxCheckBox(this, 1018, "File names are &case-sensitive (Unix)");
    m_entire = new wxCheckBox(this, 1019, "Read en&tire site");
    // Only a click by the user sends this event. load() sets the box from code, so it has to set
    // the state of the level box itself.
    m_entire->Bind(wxEVT_CHECKBOX,
                   [this](wxCommandEvent&) { m_level->Enable(!m_entire->GetValue()); });
    top->Add(m_case, 0, wxALL, 4);
    top->Add(m_entire, 0, wxALL, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Stop after &level:"), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_level = new wxTextCtrl(this, 1020, wxString(), wxDefaultPosition, wxSize(FromDIP(80), -1), 0,
                             wxTextValidator(wxFILTER_DIGITS));
    m_level->Bind(wxEVT_KILL_FOCUS,
                  [this](wxFocusEvent& event)
                  {
                      // Skip() lets the control finish its own focus handling. The check is put
                      // off with CallAfter() because it may open a prompt and move the focus back,
                      // which should not happen in the middle of a focus change.
                      event.Skip();
                      if (m_level->IsEnabled())
                          CallAfter([this] { check_level(); });
                  });
    row->Add(m_level, 0);
    top->Add(row, 0, wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> list_buttons[] = {{1106, "FTP..."},
                                                        {1108, "&Exclude..."},
                                                        {1109, "&Aliases..."},
                                                        {1150, "Real&ms..."},
                                                        {1107, "&Servers..."}};
    for (const auto& [id, label] : list_buttons)
    {
        auto* button = new wxButton(this, id, label);
        // The init-capture is needed because id is a structured binding, which a lambda cannot
        // capture by plain name before C++20.
        button->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { open_list_dialog(id); });
        m_buttons.push_back(button);
        buttons->Add(button, 0, wxRIGHT, 4);
    }
    top->Add(buttons, 0, wxALL, 4);
    SetSizer(top);
    // This comes last because load() uses every control created above.
    load();
}

// Text is set with ChangeValue(), which sends no change events. The site itself is only read here.
void CDlgSiteAdvanced::load()
{
    if (m_site == nullptr)
        return;
    m_root->ChangeValue(wx_text(m_site->SiteRoot));
    m_internet_root->ChangeValue(wx_text(m_site->InternetSiteRoot));
    m_default_page->ChangeValue(wx_text(m_site->DefaultPageFileName));
    m_case->SetValue(m_site->CaseSensitive != 0);
    m_entire->SetValue(m_site->ReadEntireSite != 0);
    m_level->ChangeValue(std::to_string(m_site->StopAfter));
    m_address->SetLabel(wx_text(m_site->SiteAddress));
    // With the whole site chosen, StopAfter may hold the kStopAfterWholeSite mark that save() puts
    // there. The box shows 5 instead, which gives the user a usable level after unticking and
    // gives save() the digits it demands even from a disabled box.
    if (m_site->ReadEntireSite != 0)
        m_level->ChangeValue("5");
    const bool internet = site_type_of(*m_site) == 0;
    const bool map = site_type_of(*m_site) == 2;
    const bool local = !internet && !map;
    // A saved map can change none of these fields. save() relies on this: it recognises a map by
    // the disabled root box.
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_root, m_default_page, m_entire})
        w->Enable(!map);
    m_level->Enable(!map && !m_entire->GetValue());
    m_internet_root->Enable(local);
    m_case->Enable(internet);
    for (wxButton* button : m_buttons)
    {
        const int id = button->GetId();
        // The FTP, exclusion and alias dialogs are not built yet: their buttons stay disabled.
        button->Enable(internet && (id == 1150 || id == 1107));
    }
}

// Runs after the level box loses the focus and stores nothing. It reads leading digits only;
// save() applies the stricter test on the whole text.
bool CDlgSiteAdvanced::check_level()
{
    const long level = leading_number(utf8_text(m_level->GetValue()));
    if (level < 1 || level > 999999)
        return refuse(this, 250, m_level);
    return true;
}

bool CDlgSiteAdvanced::save()
{
    if (m_site == nullptr)
        return true;
    const std::string level_text = utf8_text(m_level->GetValue());
    // At most seven digits are accepted, so the largest value is 9999999 and the conversion below
    // cannot overflow 32 bits. A value over 999999 passes here but fails the range test further
    // down.
    bool digits = !level_text.empty() && level_text.size() <= 7;
    for (char c : level_text)
        digits = digits && c >= '0' && c <= '9';
    if (!digits)
        return refuse(this, 250, m_level);
    // From here on the site holds the typed values even if a later check refuses the page.
    // SiteRoot is written again below in its normalised form.
    m_site->SiteRoot = utf8_text(m_root->GetValue());
    m_site->InternetSiteRoot = utf8_text(m_internet_root->GetValue());
    m_site->DefaultPageFileName = utf8_text(m_default_page->GetValue());
    m_site->CaseSensitive = m_case->GetValue() ? 1 : 0;
    m_site->ReadEntireSite = m_entire->GetValue() ? 1 : 0;
    m_site->StopAfter = static_cast<std::int32_t>(std::atol(level_text.c_str()));
    // A map leaves before the whole-site mark, the level range and the root comparison are
    // applied, so its StopAfter is the number in the box.
    if (!m_root->IsEnabled()) // a saved site map
        return true;
    // The mark replaces the typed level before the range test, so it has to lie within 1 to 999999
    // itself or every whole-site scan would be refused.
    if (m_site->ReadEntireSite != 0)
        m_site->StopAfter = kStopAfterWholeSite;
    if (m_site->StopAfter < 1 || m_site->StopAfter > 999999)
        return refuse(this, 250, m_level);
    std::string root = m_site->SiteRoot;
    to_forward_slashes(root);
    root = trim_blanks(root);
    if (has_line_break(root) || has_line_break(m_site->DefaultPageFileName))
        return refuse(this, 9701, m_root);
    const std::string& address = m_site->SiteAddress;
    if (starts_with_no_case(address, "https") && !starts_with_no_case(root, "https"))
        root.insert(0, "https://");
    if (starts_with_no_case(address, "http") && !starts_with_no_case(root, "http"))
        root.insert(0, "http://");
    if (starts_with_no_case(root, "http"))
        normalise_url(root, 0);
    m_site->SiteRoot = root;
    // The address must begin with the root, compared character by character with case. For the
    // address "C:/web/index.htm" the root "C:/web" passes and "C:/Web" is refused. An empty root
    // passes, being the start of any text.
    if (address.compare(0, root.size(), root) != 0)
        return refuse(this, 153, m_root);
    return true;
}

// True means that a dialog was opened and closed with OK. Cancel, a missing site and an id without
// a dialog all give false.
bool CDlgSiteAdvanced::open_list_dialog(int id)
{
    if (m_site == nullptr)
        return false;
    if (id == 1150)
    {
        CDlgRealms realms(this, m_site->realms);
        return realms.ShowModal() == wxID_OK;
    }
    if (id == 1107)
    {
        CDlgServers servers(this, m_site->servers);
        return servers.ShowModal() == wxID_OK;
    }
    return false;
}

// ---- Scan Options ---------------------------------------------------------------------------

namespace
{
// One row ties a check box to the site field it edits through a pointer to member, so building,
// loading and saving share one table. A row's position is also its index in m_checks, and load()
// uses fixed indexes such as 5 for orphans and 7 for slow pages: moving a row means changing those
// too.
struct ScanCheck
{
    int id;
    const char* label;
    int CSiteInfo::*field;
};
// The first seven and CheckSlow (last), in the order of the page.
constexpr std::array<ScanCheck, 8> kScanChecks{{
    {1006, "&Internal links not found", &CSiteInfo::CheckLinks},
    {1007, "&External links not found", &CSiteInfo::CheckExternal},
    {1008, "&Pages with broken links", &CSiteInfo::CheckPagesWithBroken},
    {1009, "Pages that have permanently &moved", &CSiteInfo::CheckMoved},
    {1014, "Asse&rtions", &CSiteInfo::CheckAssertions},
    {1012, "&Orphans", &CSiteInfo::CheckOrphans},
    {1013, "&Viruses", &CSiteInfo::CheckViruses},
    {1010, "Pages &slow to download", &CSiteInfo::CheckSlow},
}};
// code is the value kept in the site's UserAgent and differs from the row's position: the fourth
// row, index 3, has code 4.
struct AgentRadio
{
    int id;
    const char* label;
    int code;
};
constexpr std::array<AgentRadio, 6> kScanAgents{{
    {1162, "&Generic", 0},
    {1233, "MS Internet E&xplorer 3.x", 1},
    {1167, "Netscape &Navigator 3.x", 2},
    {1235, "MS Internet Exp&lorer 4.x", 4},
    {1168, "Netscape Navigator &4.x", 5},
    {1234, "MS Internet Explorer &5.x", 6},
}};
} // namespace

// Mode 0 is the ordinary page. Any other mode is a comparison, with its own wording and fixed
// check boxes, and mode 1 also fixes the answer to the run question. run_now may be null;
// otherwise it must outlive the page, which keeps the pointer.
CDlgSiteScanOptions::CDlgSiteScanOptions(wxWindow* parent, CSiteInfo* site, int mode, int* run_now)
    : wxPanel(parent, 149), m_site(site), m_mode(mode), m_run_now(run_now)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* defects = new wxStaticBoxSizer(wxVERTICAL, this,
                                         "Identify the types of defects you would like to find:");
    wxWindow* in = defects->GetStaticBox();
    for (std::size_t i = 0; i < kScanChecks.size(); ++i)
    {
        m_checks[i] = new wxCheckBox(in, kScanChecks[i].id, kScanChecks[i].label);
        defects->Add(m_checks[i], 0, wxALL, 2);
    }
    m_checks[7]->Bind(wxEVT_CHECKBOX,
                      [this](wxCommandEvent&)
                      {
                          // The whole save runs, so its messages can appear on this click.
                          save();
                          // Reloading follows even a refused save. save() stores the ticks before
                          // it tests them, so the slow-page box stays as clicked and the threshold
                          // box is enabled or disabled to match.
                          load();
                      });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_threshold_label = new wxStaticText(in, 1270, "Slow page &threshold (seconds):");
    m_threshold = new wxTextCtrl(in, 1011, wxString(), wxDefaultPosition, wxSize(FromDIP(60), -1),
                                 0, wxTextValidator(wxFILTER_DIGITS));
    row->Add(m_threshold_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_threshold, 0);
    defects->Add(row, 0, wxALL, 2);
    top->Add(defects, 0, wxALL | wxEXPAND, 4);
    auto* agents = new wxStaticBoxSizer(
        wxVERTICAL, this,
        "Identify the browser that you would like to be identified as during a site scan.");
    for (std::size_t i = 0; i < kScanAgents.size(); ++i)
    {
        m_agents[i] =
            new wxRadioButton(agents->GetStaticBox(), kScanAgents[i].id, kScanAgents[i].label,
                              wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        agents->Add(m_agents[i], 0, wxALL, 2);
    }
    top->Add(agents, 0, wxALL | wxEXPAND, 4);
    const bool comparison = m_mode != 0;
    auto* run = new wxStaticBoxSizer(
        wxVERTICAL, this,
        comparison ? wx_text(load_string(762))
                   : "Do you want to run Kavrel Vantorix now to add Quorset entries or "
                     "Assertions?");
    m_run_box = run->GetStaticBox();
    m_yes = new wxRadioButton(m_run_box, 1201,
                              comparison ? wx_text(load_string(761))
                                         : "Yes (To enter or update Quorset entries or "
                                           "Assertions)",
                              wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_no = new wxRadioButton(m_run_box, 1202,
                             comparison ? wx_text(load_string(760))
                                        : "No  (If the Quorset entries and Assertions for this "
                                          "site are up-to-date)");
    // The answer goes to the caller's variable at the click, and save() does not touch it.
    m_yes->Bind(wxEVT_RADIOBUTTON,
                [this](wxCommandEvent&)
                {
                    if (m_run_now != nullptr)
                        *m_run_now = 1;
                });
    m_no->Bind(wxEVT_RADIOBUTTON,
               [this](wxCommandEvent&)
               {
                   if (m_run_now != nullptr)
                       *m_run_now = 0;
               });
    run->Add(m_yes, 0, wxALL, 2);
    run->Add(m_no, 0, wxALL, 2);
    top->Add(run, 0, wxALL | wxEXPAND, 4);
    SetSizer(top);
    load();
}

void CDlgSiteScanOptions::load()
{
    if (m_site == nullptr)
        return;
    for (std::size_t i = 0; i < kScanChecks.size(); ++i)
        m_checks[i]->SetValue(m_site->*kScanChecks[i].field != 0);
    m_threshold->ChangeValue(std::to_string(m_site->SlowThreshold));
    if (m_mode != 0)
    {
        for (wxCheckBox* check : m_checks)
            check->Disable();
        m_threshold->Disable();
        m_threshold_label->Disable();
        // Mode 1 leaves no choice, so the answer is set to yes for the caller. In the other
        // comparison modes the question stays open.
        if (m_mode == 1)
        {
            m_run_box->Disable();
            m_yes->Disable();
            m_no->Disable();
            if (m_run_now != nullptr)
                *m_run_now = 1;
        }
    }
    else
    {
        const bool internet = site_type_of(*m_site) == 0;
        const bool map = site_type_of(*m_site) == 2;
        // An Internet site offers no virus or orphan check, a local site no moved-page check, and
        // a saved map offers all of them. save() clears the same fields, so the two places must
        // change together.
        m_checks[6]->Enable(!internet || map); // viruses
        m_checks[5]->Enable(!internet || map); // orphans
        m_checks[3]->Enable(internet || map);  // permanently moved
        m_threshold->Enable(m_checks[7]->GetValue());
    }
    // The stored answer is read just once. load() runs again after each click on the slow-page
    // box, and a second read would overwrite the answer the user has given meanwhile.
    if (m_mode != 1 && !m_answer_read && m_run_now != nullptr)
    {
        m_answer_read = true;
        *m_run_now = app_profile().get_int("Settings", "RunDuringRecord", 0) != 0 ? 1 : 0;
    }
    if (m_run_now != nullptr)
        (*m_run_now != 0 ? m_yes : m_no)->SetValue(true);
    // An agent code that is not in the table, such as 3, shows the radio at index 4, and a
    // completed save() then stores that radio's code, 5.
    std::size_t shown = 4;
    for (std::size_t i = 0; i < kScanAgents.size(); ++i)
        if (kScanAgents[i].code == m_site->UserAgent)
            shown = i;
    m_agents[shown]->SetValue(true);
}

bool CDlgSiteScanOptions::save()
{
    if (m_site == nullptr)
        return true;
    for (std::size_t i = 0; i < kScanChecks.size(); ++i)
        m_site->*kScanChecks[i].field = m_checks[i]->GetValue() ? 1 : 0;
    // An empty box gives 0, which is accepted as long as the slow-page check is off.
    m_site->SlowThreshold = static_cast<int>(leading_number(utf8_text(m_threshold->GetValue())));
    // A comparison keeps only CheckPagesWithBroken as its box has it. The test for at least one
    // check is skipped, so a comparison may go on with none set.
    if (m_mode != 0)
    {
        for (const ScanCheck& check : kScanChecks)
            if (check.field != &CSiteInfo::CheckPagesWithBroken)
                m_site->*check.field = 0;
    }
    else
    {
        const bool internet = site_type_of(*m_site) == 0;
        const bool map = site_type_of(*m_site) == 2;
        // Fields the site type does not offer are cleared before the count, since a disabled box
        // can still be ticked. An Internet site with only Orphans ticked therefore ends with no
        // check and is refused.
        if (internet)
            m_site->CheckViruses = m_site->CheckOrphans = 0;
        else if (!map)
            m_site->CheckMoved = 0;
        bool any = false;
        for (const ScanCheck& check : kScanChecks)
            any = any || m_site->*check.field != 0;
        if (!any)
            return refuse(this, 222, m_checks[0]);
        // Digits only in the box; text that is not a whole number in range is refused.
        const std::string text = utf8_text(m_threshold->GetValue());
        // The whole text is tested because leading_number() stops at the first other character and
        // would take "30x" as 30.
        bool digits = !text.empty();
        for (char c : text)
            digits = digits && c >= '0' && c <= '9';
        // The threshold matters only while slow pages are checked, and must then be from 1 to
        // 9999.
        if (m_site->CheckSlow != 0 &&
            (!digits || m_site->SlowThreshold < 1 || m_site->SlowThreshold > 9999))
            return refuse(this, 251, m_threshold);
    }
    // The first checked radio in the page's order decides; none checked keeps the value.
    const std::size_t order[] = {0, 1, 3, 5, 2, 4};
    for (std::size_t i : order)
        if (m_agents[i]->GetValue())
        {
            m_site->UserAgent = kScanAgents[i].code;
            break;
        }
    return true;
}
