/*
 * Runs a modal wizard that edits one monitor event and its two site records. CSentixSheet owns the
 * button row and a book of five pages; show_page() calls a page's load() to fill its controls, and
 * Next, Back and Finish call its save(), which checks the input, writes it into the records and
 * returns false to keep the page up. The event page's save() decides whether the long or the short
 * set of pages follows, and hands the site addresses on to the advanced page. Because pages write
 * as they are left, the records are meaningful to the caller only when run() ends with
 * kWizardFinish.
 */
#include "monitor/ui/sentix_sheet.h"

#include "monitor/event_files.h"
#include "monitor/event_list.h"
#include "monitor/ftp_access.h"
#include "monitor/monitor_event.h"
#include "monitor/monitor_values.h"
#include "monitor/notification_mail.h"
#include "monitor/ui/sentix_dialogs.h"
#include "monitor/ui/sentix_ui_support.h"
#include "monitor/wizard_rules.h"

#include "core/error.h"
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_realms.h"
#include "dialogs/dlg_site_lists.h"
#include "document/help_pages.h"
#include "document/open_site_form.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// The error_code overload turns a missing or unreadable path into plain false; the other overload
// would throw out of the button handler that is checking the user's input.
bool is_regular_file(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A native path from what the user typed or the model's drive form.
std::string native_of(const std::string& text)
{
    // Only a text longer than two characters with a colon in second place counts as the drive
    // form: "C:/a" is converted, while "C:" and "/home/a" come back unchanged.
    return text.size() > 2 && text[1] == ':' ? to_native_path(text) : text;
}

// The length test comes first because size() - 4 would wrap around for a shorter text. Case is
// ignored, so "MAP.VPX" matches, and so does a bare ".vpx".
bool ends_with_vpx(const std::string& text)
{
    return text.size() >= 4 && lowered(text.substr(text.size() - 4)) == ".vpx";
}

// The address check every site box makes first: a line break or other control character would
// end up in the agent's command line, the mails and the stored text.
bool refuse_control_characters(wxWindow* page, const std::string& text)
{
    // True means the text may be used. On false the message has already been shown, so a caller
    // only has to return false from its own save().
    if (!has_control_but_tab(text))
        return true;
    sentix_message(page,
                   "The address holds a line break or another control character. Please remove "
                   "it.",
                   wxOK | wxICON_ERROR);
    return false;
}

// Shows one moment in two controls: both get the same local date and time, of which the first
// displays the day and the second the clock. picked() is the way back.
void set_pickers(wxDatePickerCtrl* date, wxTimePickerCtrl* time, std::int64_t value)
{
    const wxDateTime when(static_cast<time_t>(value));
    date->SetValue(when);
    time->SetValue(when);
}

// Joins the day of one control with the hour and minute of the other and returns the moment in
// seconds since 1970. The fields are read as local time, matching set_pickers().
std::int64_t picked(wxDatePickerCtrl* date, wxTimePickerCtrl* time)
{
    wxDateTime day = date->GetValue();
    const wxDateTime clock = time->GetValue();
    day.SetHour(clock.GetHour());
    day.SetMinute(clock.GetMinute());
    // Seconds are dropped, so a start shown as 14:35:20 is stored as 14:35:00 once the page is
    // saved.
    day.SetSecond(0);
    return static_cast<std::int64_t>(day.GetTicks());
}

// The parent deletes the text control, as wxWidgets does with child windows, so callers may keep
// the raw pointer or drop it.
wxStaticText* label(wxWindow* parent, int id, const char* text)
{
    return new wxStaticText(parent, id, text);
}
} // namespace

// ---- The sheet ------------------------------------------------------------------------------

CSheetPage::CSheetPage(CSentixSheet& sheet, int template_number, const std::string& caption)
    : wxPanel(sheet.FindWindow(1052)), m_sheet(sheet), m_template(template_number),
      m_caption(caption)
{
}

// Builds all five pages at once, on the caller's event and site records, which therefore have to
// outlive the dialog. Nothing is loaded yet; run() does that for the first page.
CSentixSheet::CSentixSheet(wxWindow* parent, CMonitorEvent& event, CSiteInfo& first,
                           CSiteInfo& second, bool log_setup, bool log_kind_allowed)
    : wxDialog(parent, wxID_ANY, wxu(sentix_text(617, "Preferences")), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_title = new wxStaticText(this, wxID_ANY, "");
    m_title->SetFont(m_title->GetFont().Bold());
    sizer->Add(m_title, 0, wxALL, 8);
    // CSheetPage's constructor finds its parent window by the id 1052, so the book has to exist,
    // with this id, before the first page is created.
    m_book = new wxSimplebook(this, 1052);
    sizer->Add(m_book, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_event_page = new CPageEventType(*this, event, log_setup, log_kind_allowed);
    m_advanced_page = new CPageAdvanced(*this, first, second);
    m_schedule_page = new CPageSchedule(*this, event);
    m_scan_page = new CPageScanOptions(*this, event, first);
    m_mail_page = new CPageMailNotify(*this, event);
    // The order is that of the long wizard, and shown_pages() picks the short set from it by
    // position 0, 2 and 4. Moving a page here also changes which pages the short wizard shows.
    m_all = {m_event_page, m_advanced_page, m_schedule_page, m_scan_page, m_mail_page};
    for (CSheetPage* page : m_all)
        m_book->AddPage(page, wxu(page->caption()));
    // The row reads Back, Next, Finish, Cancel, Help.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_back = new wxButton(this, kWizardBack, "< &Back");
    m_next = new wxButton(this, kWizardNext, "&Next >");
    m_finish = new wxButton(this, kWizardFinishButton, wxu(sentix_text(620, "&Finish")));
    buttons->Add(m_back);
    buttons->Add(m_next, 0, wxRIGHT, 8);
    buttons->Add(m_finish, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_HELP, "Help"));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    // Set after SetSizerAndFit(), which leaves a minimum size of its own computed from the
    // contents; the fixed size replaces it.
    SetMinSize(wxSize(720, 560));
    SetSize(wxSize(720, 560));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_back(); }, kWizardBack);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_next(); }, kWizardNext);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_finish(); }, kWizardFinishButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_cancel(); }, wxID_CANCEL);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // The topic is the page's own.
            const CSheetPage* page = active_page();
            // On the schedule page, for example, the topic is the base plus 117. The fallback 130
            // is the number of the event page.
            show_help_topic(this, kHelpContextDialogBase +
                                      (page != nullptr ? page->template_number() : 130));
        },
        wxID_HELP);
}

CSentixSheet::~CSentixSheet() = default;

// The pages the user can walk through now, in order. m_active is a position in this list and not
// in m_all: position 1 is the advanced page in the long set and the schedule page in the short
// one.
std::vector<CSheetPage*> CSentixSheet::shown_pages() const
{
    if (m_full)
        return m_all;
    return {m_all[0], m_all[2], m_all[4]};
}

// Needs m_active to lie within the current set, since the vector access is unchecked.
CSheetPage* CSentixSheet::active_page() const
{
    return shown_pages()[static_cast<std::size_t>(m_active)];
}

// Changes only the flag and leaves m_active as it is. CPageEventType::save() calls this while its
// own page is shown, which is position 0 in both sets, so the position stays valid when the set
// shrinks from five pages to three.
void CSentixSheet::set_page_set(bool full)
{
    m_full = full;
}

// Takes a position in the shown set. m_active is set first because active_page() and enable_next()
// both work from it.
void CSentixSheet::show_page(int index)
{
    m_active = index;
    CSheetPage* page = active_page();
    // The book holds all five pages, so the position in the shown set is translated by pointer:
    // the mail page is 2 in the short set but 4 in the book. ChangeSelection() sends no
    // page-changing events.
    for (std::size_t i = 0; i < m_all.size(); ++i)
        if (m_all[i] == page)
            m_book->ChangeSelection(i);
    m_title->SetLabel(wxu(page->caption()));
    enable_back(index > 0);
    enable_next(index + 1 < static_cast<int>(shown_pages().size()));
    // The page loads after the default button states are set, because it may override them: the
    // event page turns Next off again while no kind is chosen.
    page->load();
    Layout();
}

void CSentixSheet::enable_back(bool on)
{
    m_back->Enable(on);
}

// A page can ask for Next without knowing where it stands, since on the last page of the set the
// button stays off whatever is asked.
void CSentixSheet::enable_next(bool on)
{
    m_next->Enable(on && m_active + 1 < static_cast<int>(shown_pages().size()));
}

void CSentixSheet::enable_finish(bool on)
{
    m_finish->Enable(on);
}

// The button state is tested here too, so that a direct call obeys the same rule as a click.
void CSentixSheet::press_next()
{
    if (!m_next->IsEnabled() || !active_page()->save())
        return;
    // The number of pages is read again after save(), which may have changed the set. Choosing a
    // comparison on the first page turns three pages into five, and position 1 is then the
    // advanced page.
    if (m_active + 1 < static_cast<int>(shown_pages().size()))
        show_page(m_active + 1);
}

// Going back saves as well, so a page with refused input cannot be left in this direction either,
// and what was entered is there when the user returns.
void CSentixSheet::press_back()
{
    if (!m_back->IsEnabled() || !active_page()->save())
        return;
    if (m_active > 0)
        show_page(m_active - 1);
}

void CSentixSheet::press_finish()
{
    // Only the page shown is checked; pages never shown keep what the caller gave them.
    if (m_finish->IsEnabled() && active_page()->save())
        EndModal(kWizardFinish);
}

// Skips the page's save() but undoes nothing: what earlier pages wrote on Next or Back stays in
// the records.
void CSentixSheet::press_cancel()
{
    EndModal(wxID_CANCEL);
}

// The first page is loaded before the modal loop starts. The result is the code given to
// EndModal(): kWizardFinish or wxID_CANCEL.
int CSentixSheet::run()
{
    show_page(0);
    return ShowModal();
}

// ---- Site type ------------------------------------------------------------------------------

CPageSiteType::CPageSiteType(wxWindow* parent, std::string& address, CFtpInfo& log_source,
                             bool comparison)
    : wxPanel(parent), m_address(address), m_log_source(log_source), m_comparison(comparison)
{
    // Three columns: the choice, its box and its button. The user name and password rows have no
    // button, so a spacer fills their third cell and keeps the next row starting at the left.
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    grid->AddGrowableCol(1);
    // Only this button carries wxRB_GROUP, so the three radio buttons created after it on this
    // panel join its group and checking one clears the others.
    m_internet = new wxRadioButton(this, 1001, "&Internet site", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    m_address_box = new wxComboBox(this, 1003);
    m_ftp_browse = new wxButton(this, 1029, "B&rowse...");
    grid->Add(m_internet, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_address_box, 1, wxEXPAND);
    grid->Add(m_ftp_browse);
    m_user_label = label(this, 1151, "&Username:");
    m_user = new wxTextCtrl(this, 1195);
    grid->Add(m_user_label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_user, 1, wxEXPAND);
    grid->AddSpacer(0);
    m_password_label = label(this, 1152, "&Password:");
    m_password = new wxTextCtrl(this, 1106, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    grid->Add(m_password_label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_password, 1, wxEXPAND);
    grid->AddSpacer(0);
    m_local = new wxRadioButton(this, 1002, "&Local site");
    m_local_box = new wxComboBox(this, 1004);
    m_local_browse = new wxButton(this, 1026, "B&rowse...");
    grid->Add(m_local, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_local_box, 1, wxEXPAND);
    grid->Add(m_local_browse);
    m_site_map = new wxRadioButton(this, 1054, "&Previously saved site map");
    m_map_box = new wxComboBox(this, 1005);
    m_map_browse = new wxButton(this, 1027, "B&rowse...");
    grid->Add(m_site_map, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_map_box, 1, wxEXPAND);
    grid->Add(m_map_browse);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 4);
    m_no_copy = new wxRadioButton(
        this, 1055, "&Don't get a local copy.  The log file is already in the proper location.");
    sizer->Add(m_no_copy, 0, wxALL, 4);
    SetSizer(sizer);
    // Comes after all controls exist, since it shows, hides and labels them and then sets the
    // enabling for the first time.
    set_log_mode(false);
    for (wxRadioButton* radio : {m_internet, m_local, m_site_map, m_no_copy})
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { update_enabling(); });
    m_ftp_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ftp_browse(); });
    m_local_browse->Bind(wxEVT_BUTTON,
                         [this](wxCommandEvent&)
                         {
                             // SetValue() on a radio button sends no event, so the enabling has to
                             // be refreshed by hand.
                             m_local->SetValue(true);
                             update_enabling();
                             wxFileDialog dialog(
                                 this, "", "", "",
                                 m_log_mode ? "Log Files (*.log)|*.log|All files (*.*)|*.*"
                                            : "HTML Documents (*.htm;*.html)|*.htm;*.html|All "
                                              "files (*.*)|*.*",
                                 wxFD_OPEN | wxFD_FILE_MUST_EXIST);
                             if (dialog.ShowModal() == wxID_OK)
                                 m_local_box->SetValue(dialog.GetPath());
                         });
    m_map_browse->Bind(wxEVT_BUTTON,
                       [this](wxCommandEvent&)
                       {
                           m_site_map->SetValue(true);
                           update_enabling();
                           wxFileDialog dialog(this, "", "", "",
                                               "Site Maps (*.vpx)|*.vpx|All files (*.*)|*.*",
                                               wxFD_OPEN | wxFD_FILE_MUST_EXIST);
                           if (dialog.ShowModal() == wxID_OK)
                               m_map_box->SetValue(dialog.GetPath());
                       });
}

// Counts only radio buttons that are shown. After a change of mode the checked one can be hidden,
// such as the no-copy choice outside log mode; the result is then null and the callers fall back
// to the Internet choice.
wxRadioButton* CPageSiteType::checked() const
{
    for (wxRadioButton* radio : {m_internet, m_local, m_site_map, m_no_copy})
        if (radio->IsShown() && radio->GetValue())
            return radio;
    return nullptr;
}

// Refills the three boxes from the recent list of the current mode and returns the whole list,
// newest kinds mixed as stored, so that load() can take its first entry.
std::vector<std::string> CPageSiteType::fill_history_boxes()
{
    // The recent sites are shared with the main program; the log events keep their sources in
    // a list of their own.
    std::vector<std::string> history = read_history(m_log_mode ? kLogSourceHistory : kSiteHistory);
    for (wxComboBox* box : {m_address_box, m_local_box, m_map_box})
        box->Clear();
    // The address test comes before the extension test, so an http address ending in ".vpx" goes
    // to the address box and only a file path with that ending goes to the site map box. What is
    // left counts as a local file.
    for (const std::string& entry : history)
        (is_http_url(entry) || starts_with_no_case(entry, "ftp:") ? m_address_box
         : ends_with_vpx(entry)                                   ? m_map_box
                                                                  : m_local_box)
            ->Append(wxu(entry));
    return history;
}

// Switches the same three boxes between naming a site and naming a log file. Each mode has its own
// recent list and its own remembered texts, so changing the event kind back and forth does not mix
// them. When the mode stays the same, the boxes are left alone and only visibility, labels and
// enabling are set again.
void CPageSiteType::set_log_mode(bool on)
{
    const bool changed = on != m_log_mode;
    const std::array<wxComboBox*, 3> boxes = {m_address_box, m_local_box, m_map_box};
    if (changed)
    {
        // What the user typed stays with its mode.
        std::array<std::string, 3>& kept = m_log_mode ? m_log_texts : m_site_texts;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            kept[i] = utf8(boxes[i]->GetValue());
    }
    // Set only after the old texts have been stored under the old mode, and before
    // fill_history_boxes(), which picks its list by this flag.
    m_log_mode = on;
    // The element type is spelled out because the list mixes buttons, texts and labels, from which
    // no common pointer type can be deduced.
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_ftp_browse, m_user, m_user_label,
                                                        m_password, m_password_label, m_no_copy})
        w->Show(on);
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_site_map, m_map_box, m_map_browse})
        w->Show(!on);
    m_internet->SetLabel(on ? wxu(sentix_text(144, "Ft&p server"))
                            : wxu(sentix_text(145, "&Internet site")));
    if (changed)
    {
        fill_history_boxes();
        const std::array<std::string, 3>& back = on ? m_log_texts : m_site_texts;
        // A text kept from the last time in this mode wins over the recent list. An empty one
        // counts as nothing kept, and the box then shows its first recent entry, if it has one.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (!back[i].empty())
                boxes[i]->SetValue(wxu(back[i]));
            else if (boxes[i]->GetCount() != 0)
                boxes[i]->SetSelection(0);
    }
    // The checked radio button may just have been hidden by the change of mode.
    if (!checked())
        m_internet->SetValue(true);
    update_enabling();
    Layout();
}

// Called by the event page for the chosen kind. The choice moves to the Internet button before the
// local one is disabled, since a disabled button left checked would still be what save() reads.
void CPageSiteType::enable_local_site(bool on)
{
    if (!on && m_local->GetValue())
        m_internet->SetValue(true);
    m_local->Enable(on);
    update_enabling();
}

// The same rule as for the local choice: a site map that is no longer allowed must not stay the
// checked source.
void CPageSiteType::enable_site_map(bool on)
{
    if (!on && m_site_map->GetValue())
        m_internet->SetValue(true);
    m_site_map->Enable(on);
    update_enabling();
}

// Leaves only the controls of the checked choice usable. Callers run it after each change of a
// radio button's value or enabling, because neither updates the boxes by itself.
void CPageSiteType::update_enabling()
{
    wxRadioButton* radio = checked();
    if (radio == nullptr)
    {
        m_internet->SetValue(true);
        radio = m_internet;
    }
    const bool internet = radio == m_internet;
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_address_box, m_ftp_browse, m_user,
                                                        m_user_label, m_password, m_password_label})
        w->Enable(internet);
    // The radio button itself must be enabled too, not just checked, before its box opens for
    // typing.
    m_local_box->Enable(radio == m_local && m_local->IsEnabled());
    m_local_browse->Enable(radio == m_local && m_local->IsEnabled());
    m_map_box->Enable(radio == m_site_map && m_site_map->IsEnabled());
    m_map_browse->Enable(radio == m_site_map && m_site_map->IsEnabled());
}

// Shows the stored source and checks the radio button that fits its form. The recent lists are
// read only while all three boxes have no entries, so a second visit does not reset the
// selections.
void CPageSiteType::load()
{
    // The mode's recent list fills the boxes.
    if (m_address_box->GetCount() == 0 && m_local_box->GetCount() == 0 &&
        m_map_box->GetCount() == 0)
    {
        const std::vector<std::string> history = fill_history_boxes();
        for (wxComboBox* box : {m_address_box, m_local_box, m_map_box})
            if (box->GetCount() != 0)
                box->SetSelection(0);
        // A comparison site without an address starts with the first entry of the recent list, of
        // whatever form it is; the code below then shows it in the box that suits it.
        if (m_comparison && m_address.empty() && !history.empty())
            m_address = history.front();
    }
    // A log source wins over the site address. For this to work the event page clears the log
    // source whenever another kind is saved.
    const std::string source = !m_log_source.server.empty() ? m_log_source.server : m_address;
    if (starts_with_no_case(source, "http:") || starts_with_no_case(source, "https:") ||
        starts_with_no_case(source, "ftp:"))
    {
        // A source that comes from the record counts as already verified, so save() does not
        // contact the server again unless the user changes something.
        m_checked_source = m_log_source;
        m_internet->SetValue(true);
        if (!m_log_source.server.empty())
        {
            m_address_box->SetValue(wxu(m_log_source.server));
            m_user->SetValue(wxu(m_log_source.username));
            m_password->SetValue(wxu(m_log_source.password));
        }
        else
            m_address_box->SetValue(wxu(m_address));
    }
    else if (!m_log_mode && ends_with_vpx(source))
    {
        m_site_map->SetValue(true);
        m_map_box->SetValue(wxu(native_of(m_address)));
    }
    else if (m_log_mode && source == kNoLogCopy)
        m_no_copy->SetValue(true);
    else if (!source.empty())
    {
        // Any other source that is not empty is taken for a local path, in log mode even one
        // ending in ".vpx". An empty source leaves the radio buttons as they were.
        m_local->SetValue(true);
        m_local_box->SetValue(wxu(native_of(source)));
    }
    update_enabling();
}

// Checks the chosen row and stores it, in log mode in m_log_source and otherwise in m_address.
// Some fields are written before the later checks run, so the values count only once the result is
// true.
bool CPageSiteType::save()
{
    wxRadioButton* radio = checked();
    if (radio == m_internet)
    {
        const std::string text = trimmed(utf8(m_address_box->GetValue()));
        if (!refuse_control_characters(this, text))
            return false;
        if (m_log_mode)
        {
            m_log_source.server = text;
            m_log_source.username = utf8(m_user->GetValue());
            m_log_source.password = utf8(m_password->GetValue());
            // FTP sends each of these in a command that ends at a line break, so a break inside
            // would cut the command in two.
            if (has_control_but_tab(m_log_source.username) ||
                has_control_but_tab(m_log_source.password))
            {
                sentix_message(this, "The user name and the password cannot hold a line break.",
                               wxOK | wxICON_ERROR);
                return false;
            }
        }
        else
            m_address = text;
    }
    else if (radio == m_local)
    {
        const std::string path = trimmed(utf8(m_local_box->GetValue()));
        if (!refuse_control_characters(this, path))
            return false;
        if (m_log_mode)
        {
            // The macros are expanded only to look for the file; the text with its macros is what
            // gets stored. An empty box also ends up in the question, and answering Yes to it
            // leads to the refusal of an empty source further down.
            const std::string expanded = expand_name_macros(path);
            if (!is_regular_file(expanded) &&
                sentix_message(this,
                               "The file\n\n" + expanded +
                                   "\n\ndoes not exist.  Do you want to continure using the "
                                   "specified filename anyway?",
                               wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
                return false;
            m_log_source.server = path;
        }
        else
        {
            if (!is_regular_file(path))
            {
                sentix_message(this, "\"" + path + "\" is not a valid local site path",
                               wxOK | wxICON_ERROR);
                return false;
            }
            // Stored in the model's form; load() turns it back with native_of().
            m_address = to_model_path(path);
        }
    }
    else if (radio == m_no_copy)
        m_log_source.server = kNoLogCopy;
    else
    {
        // A site map: its file names are kept as typed (the file system tells case apart).
        const std::string path = trimmed(utf8(m_map_box->GetValue()));
        if (path.empty())
        {
            sentix_message(this, "Please enter site map path", wxOK | wxICON_ERROR);
            return false;
        }
        if (!ends_with_vpx(path))
        {
            sentix_message(this, "Site map file should have extension \".vpx\".",
                           wxOK | wxICON_ERROR);
            return false;
        }
        // A name with a macro, "$(" with a ")" somewhere after it, skips the test for the file,
        // because the real name is known only once the macro is expanded. The ".vpx" ending is
        // required all the same.
        const std::size_t macro = path.find("$(");
        const bool has_macro =
            macro != std::string::npos && path.find(')', macro) != std::string::npos;
        if (!has_macro && !is_regular_file(path))
        {
            sentix_message(this, "\"" + path + "\" is not a valid site map file",
                           wxOK | wxICON_ERROR);
            return false;
        }
        m_address = path;
    }

    if (m_log_mode)
    {
        if (m_log_source.server.empty())
        {
            sentix_message(this, "You must supply an FTP server to log in to.",
                           wxOK | wxICON_ERROR);
            return false;
        }
        // Only a server needs a user name; a local log file or the no-copy choice does not.
        if (radio == m_internet && m_log_source.username.empty())
        {
            sentix_message(this,
                           "You must supply a username for logging into the server.  If you can "
                           "log in anonymously, set the username to 'anonymous'.",
                           wxOK | wxICON_ERROR);
            return false;
        }
    }
    else if (m_address.empty())
    {
        sentix_message(this, "Please enter a value for Site URL.", wxOK | wxICON_ERROR);
        return false;
    }

    if (radio == m_internet && m_log_mode)
    {
        // Without the prefix load() would take the stored text for a local path. It is added
        // before the comparison below, so that "host/a.log" typed again equals the checked source,
        // which has the prefix.
        if (!starts_with_no_case(m_log_source.server, "ftp://"))
            m_log_source.server = "ftp://" + m_log_source.server;
        // The server is contacted only when address, user name or password differ from the values
        // last accepted, so walking back and forth through the wizard does not repeat the check.
        if (m_log_source.server == m_checked_source.server &&
            m_log_source.username == m_checked_source.username &&
            m_log_source.password == m_checked_source.password)
            return true;
        wxBusyInfo wait(wxu(sentix_text(651, "Verifying FTP Server settings, please wait...")),
                        this);
        CError status;
        check_ftp_log_file(m_log_source, status);
        const std::string product = kMonitorProductTitle;
        std::string message;
        // Success is mapped to -1 to have a case of its own. Each failure either fills the
        // message, which refuses the page below, or leaves it empty, which accepts the source.
        switch (status.ok() ? -1 : status.get_code())
        {
        case -1:
            break;
        case 45:
            message = product + " was unable to login to the FTP server.  Check that the "
                                "username and password are correct and try again.";
            break;
        case 43:
            message = product + " was unable to locate the server you specified.  Please check "
                                "that the server name is valid and try again.";
            break;
        case 37:
            message = "You did not enter a log filename.  Please enter a filename for the log "
                      "file to retireve and try again.";
            break;
        case 33:
            if (status.get_subject().find("501") == std::string::npos)
                message = product + " was unable to verify the FTP settings.  Please check your "
                                    "settings and try again.";
            else if (lowered(m_log_source.username) == "anonymous")
                message = product + " was unable to verify the FTP settings.  You are trying to "
                                    "log in as the anonymous user.  Check that your FTP site "
                                    "allows this, and try again.";
            else
            {
                // This is the one failure the user may override. Yes leaves the switch with an
                // empty message and so accepts the source; No returns at once, as the question has
                // already told the user what is wrong.
                std::string host, path;
                split_ftp_address(m_log_source.server, host, path);
                if (sentix_message(this,
                                   product + " was unable to locate the file:\n\n" +
                                       expand_name_macros(path) +
                                       "\n\nMake sure the filename is specified correctly and "
                                       "try again.\n\nDo you want to continure with these "
                                       "settings anyway?",
                                   wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxYES)
                    break;
                return false;
            }
            break;
        default:
            message = product + " was unable to verify the FTP settings: " + status.get_message();
        }
        if (!message.empty())
        {
            sentix_message(this, message, wxOK | wxICON_ERROR);
            return false;
        }
        // Remembered also when the user chose to go on without the file, so the same question is
        // not asked again for the same values.
        m_checked_source = m_log_source;
    }
    else if (radio == m_internet)
    {
        if (!is_http_url(m_address))
            m_address = "http://" + m_address;
        for (char& c : m_address)
            if (c == '\\')
                c = '/';
    }
    return true;
}

// What is in the boxes goes into m_log_source first, so the dialog starts from the typed values
// and not from the stored ones. m_checked_source is left alone, so changed values are still
// verified by save().
void CPageSiteType::on_ftp_browse()
{
    m_log_source.server = utf8(m_address_box->GetValue());
    m_log_source.username = utf8(m_user->GetValue());
    m_log_source.password = utf8(m_password->GetValue());
    CDlgLogFtpInfo dialog(this, m_log_source);
    if (dialog.ShowModal() == wxID_OK)
    {
        m_address_box->SetValue(wxu(m_log_source.server));
        m_user->SetValue(wxu(m_log_source.username));
        m_password->SetValue(wxu(m_log_source.password));
    }
}

// ---- Event type -----------------------------------------------------------------------------

CPageEventType::CPageEventType(CSentixSheet& sheet, CMonitorEvent& event, bool log_setup,
                               bool log_kind_allowed)
    : CSheetPage(sheet, 130, sentix_text(130, "Select Site(s) And Event Type")), m_event(event),
      m_log_setup(log_setup), m_log_kind_allowed(log_kind_allowed)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* kinds = new wxStaticBoxSizer(wxHORIZONTAL, this, "Choose event type");
    const char* texts[4] = {"Check &server response", "Analy&ze site", "&Compare sites",
                            "Analyze &log files"};
    const int ids[4] = {1088, 1089, 1090, 1150};
    // A hidden radio heads the group, so that a new event shows none of the kinds chosen.
    m_no_kind = new wxRadioButton(kinds->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
    m_no_kind->Hide();
    // The position in these arrays plus one is the event kind, a rule that load(), apply_choice()
    // and save() all rely on. The lambda copies i, since the loop variable is gone when the button
    // is pressed.
    for (int i = 0; i < 4; ++i)
    {
        m_radios[i] = new wxRadioButton(kinds->GetStaticBox(), ids[i], texts[i]);
        kinds->Add(m_radios[i], 1, wxALL | wxALIGN_CENTER_VERTICAL, 6);
        m_radios[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { choose_kind(i + 1); });
    }
    // The user cannot pick the log kind here, but load() still checks it for a log event or a log
    // set-up. The choice is read with GetValue(), which does not care whether the button is
    // visible.
    m_radios[3]->Hide();
    sizer->Add(kinds, 0, wxEXPAND | wxALL, 4);
    auto* sites = new wxStaticBoxSizer(wxVERTICAL, this, wxu(sentix_text(152, "Site type")));
    m_site_group = sites->GetStaticBox();
    // The first panel works directly on the event's own address and log source, so its save()
    // already changes the event.
    m_first = new CPageSiteType(m_site_group, event.sites[0].address, event.log_source, false);
    sites->Add(m_first, 0, wxEXPAND);
    m_second_title = new wxStaticText(m_site_group, wxID_ANY,
                                      "   " + wxu(sentix_text(1259, "Comparison Site")) + "   ");
    sites->Add(m_second_title, 0, wxTOP, 6);
    // The second site has no log source in the event. It gets m_spare_source, so that nothing done
    // in this panel can reach the source that belongs to the first.
    m_second = new CPageSiteType(m_site_group, event.sites[1].address, m_spare_source, true);
    sites->Add(m_second, 0, wxEXPAND);
    sizer->Add(sites, 0, wxEXPAND | wxALL, 4);
    auto* name = new wxBoxSizer(wxHORIZONTAL);
    m_name_label = label(this, 1125, "&Event name:");
    m_name = new wxTextCtrl(this, 1122);
    name->Add(m_name_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    name->Add(m_name, 1);
    sizer->Add(name, 0, wxEXPAND | wxALL, 4);
    SetSizer(sizer);
    m_second_title->Hide();
    m_second->Hide();
    m_name->SetValue(wxu(event.name));
}

void CPageEventType::load()
{
    m_first->load();
    if (m_second->IsShown())
        m_second->load();
    m_sheet.enable_back(false);
    int kind = m_event.kind;
    // A log set-up overrides the kind stored in the event.
    if (m_log_setup)
        kind = kEventLogFiles;
    // Checking the hidden button clears the four visible ones, so an event whose kind lies outside
    // 1 to 4 shows no choice, and apply_choice() keeps Next and Finish off.
    m_no_kind->SetValue(true);
    if (kind >= 1 && kind <= 4)
        m_radios[kind - 1]->SetValue(true);
    if (!m_log_setup && !m_log_kind_allowed)
        m_radios[3]->Disable();
    // Setting the buttons from code sends no events, so the consequences of the choice are applied
    // here.
    apply_choice();
    m_name->SetValue(wxu(m_event.name));
}

// The handler of the four buttons. It sets the button itself, so a call from code has the same
// effect as a click.
void CPageEventType::choose_kind(int kind)
{
    m_radios[kind - 1]->SetValue(true);
    apply_choice();
}

// Brings the page in line with the checked kind. m_kind still holds the kind applied last time,
// and comparing the two makes the switch into or out of log mode run only when that border is
// crossed.
void CPageEventType::apply_choice()
{
    int kind = 0;
    for (int i = 0; i < 4; ++i)
        if (m_radios[i]->GetValue())
            kind = i + 1;
    // The second site belongs to a comparison only. It is compared with the window's own state, so
    // choosing the same kind twice changes nothing.
    if (kind == kEventCompare && !m_second->IsShown())
    {
        m_second_title->Show();
        m_second->Show();
        // Shown again after a change of kind, it keeps what the user typed into it.
        if (!m_second_loaded)
            m_second->load();
        m_second_loaded = true;
        m_site_group->SetLabel("   " + wxu(sentix_text(1258, "Baseline Site")) + "   ");
    }
    else if (kind != kEventCompare && m_second->IsShown())
    {
        m_second_title->Hide();
        m_second->Hide();
    }
    if (kind == kEventLogFiles && m_kind != kEventLogFiles)
    {
        m_site_group->SetLabel(wxu(sentix_text(151, "Get logs from ...")));
        m_first->set_log_mode(true);
        // Loading after the switch puts the event's stored source into the boxes of the new mode
        // and checks the radio button that fits it.
        m_first->load();
    }
    else if (kind != kEventLogFiles && m_kind == kEventLogFiles)
    {
        m_first->set_log_mode(false);
        m_first->load();
    }
    if (kind != kEventLogFiles && kind != kEventCompare)
        m_site_group->SetLabel(wxu(sentix_text(152, "Site type")));
    // A server check needs a server, so it refuses local files, and a saved site map can only take
    // part in a comparison. Both calls come after the mode switch, which may have changed the
    // checked button.
    m_first->enable_local_site(kind != kEventServerCheck);
    m_first->enable_site_map(kind == kEventCompare);
    // Stored at once, so that a later load() of this page finds the current choice. Zero, no
    // choice, does not overwrite the stored kind.
    if (kind != 0)
        m_event.kind = kind;
    // Updated last, because the tests above need the former kind.
    m_kind = kind;
    m_sheet.enable_next(kind != 0);
    m_sheet.enable_finish(kind != 0);
    m_name->Enable(kind != 0);
    m_name_label->Enable(kind != 0);
    Layout();
}

// Saves the sites, then the kind, the page set and the advanced page's addresses, and the name at
// the end. A refused name therefore leaves the rest already stored, and the next attempt writes it
// again.
bool CPageEventType::save()
{
    if (!m_first->save())
        return false;
    if (m_second->IsShown() && !m_second->save())
        return false;
    // Only the first three buttons are looked at; anything else counts as the log kind. An unset
    // choice does not get this far through the sheet, as Next and Finish are off without one.
    int kind = kEventLogFiles;
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]->GetValue())
            kind = i + 1;
    m_event.kind = kind;
    // A leftover log source would hide the site address the next time the first panel is loaded.
    if (kind != kEventLogFiles)
        m_event.log_source.clear();
    // Analysis and comparison read whole sites and get all five pages. The other kinds skip the
    // advanced and the scan page.
    m_sheet.set_page_set(kind == kEventAnalyze || kind == kEventCompare);
    if (kind == kEventAnalyze || kind == kEventCompare)
    {
        // The advanced and scan pages edit the site records, not the event's addresses, so the
        // records must learn the address before either page is loaded.
        m_sheet.advanced_page()->first_params()->set_site_url(m_event.sites[0].address);
        if (kind == kEventCompare)
        {
            if (m_event.sites[1].address.empty())
                m_event.sites[1].address = m_event.sites[0].address;
            m_sheet.advanced_page()->second_params()->set_site_url(m_event.sites[1].address);
        }
        else
        {
            // The empty address is also what makes the advanced page hide its second half.
            m_event.sites[1].address.clear();
            m_sheet.advanced_page()->second_params()->set_site_url("");
        }
    }
    const std::string name = trimmed(utf8(m_name->GetValue()));
    m_name->SetValue(wxu(name));
    // Zero means the name is accepted; other values are reasons that event_name_message() turns
    // into text.
    if (const int refused = check_event_name(name, event_list(), m_event.id); refused != 0)
    {
        sentix_message(this, event_name_message(refused), wxOK | wxICON_ERROR);
        return false;
    }
    if (has_control_but_tab(name))
    {
        sentix_message(this, "Event names cannot hold a line break. Please enter another name.",
                       wxOK | wxICON_ERROR);
        return false;
    }
    m_event.name = name;
    // The folder is proposed only while there is none, so renaming an event later does not move
    // its reports.
    if (m_event.report_folder.empty())
        m_event.report_folder =
            default_report_folder(monitor_values().program_folder, name, m_event.sites[0].address);
    return true;
}

// ---- Site parameters and advanced options -----------------------------------------------------

CPageSiteParams::CPageSiteParams(wxWindow* parent, CSiteInfo& site) : wxPanel(parent), m_site(site)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_url = new wxStaticText(this, 1069, "", wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    sizer->Add(m_url, 0, wxEXPAND | wxALL, 4);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    grid->Add(label(this, 1066, "Site &root:"), 0, wxALIGN_CENTER_VERTICAL);
    m_root = new wxTextCtrl(this, 1012);
    grid->Add(m_root, 1, wxEXPAND);
    grid->Add(label(this, 1508, "&Internet site root:"), 0, wxALIGN_CENTER_VERTICAL);
    m_internet_root = new wxTextCtrl(this, 1014);
    grid->Add(m_internet_root, 1, wxEXPAND);
    grid->Add(label(this, 1067, "&Default page name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_default_page = new wxTextCtrl(this, 1013);
    grid->Add(m_default_page, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 4);
    m_case = new wxCheckBox(this, 1018, "File names are &case-sensitive");
    m_entire = new wxCheckBox(this, 1019, "Read en&tire site");
    sizer->Add(m_case, 0, wxALL, 4);
    sizer->Add(m_entire, 0, wxALL, 4);
    auto* levels = new wxBoxSizer(wxHORIZONTAL);
    levels->Add(label(this, 1507, "Stop after &level:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The control allows 0, but save() refuses it, since no level would be read.
    m_levels = new wxSpinCtrl(this, 1020, "5", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                              999, 5);
    levels->Add(m_levels);
    sizer->Add(levels, 0, wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> lists[4] = {
        {1048, "&Servers..."}, {1108, "&Exclude..."}, {1109, "&Aliases..."}, {1150, "Real&ms..."}};
    for (const auto& [id, text] : lists)
    {
        // The ids matter beyond the click handler: load() finds the buttons by them to enable or
        // disable each for the type of site.
        auto* button = new wxButton(this, id, text);
        buttons->Add(button, 0, wxRIGHT, 6);
        // In C++17 a lambda cannot capture a structured binding directly, so the id is copied into
        // a capture of its own.
        button->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { open_list_dialog(id); });
    }
    sizer->Add(buttons, 0, wxALL, 4);
    SetSizer(sizer);
    // A level limit has no meaning while the entire site is read.
    m_entire->Bind(wxEVT_CHECKBOX,
                   [this](wxCommandEvent&) { m_levels->Enable(!m_entire->GetValue()); });
}

// True only when the dialog was closed with OK and its list was written; an unknown id gives
// false.
bool CPageSiteParams::open_list_dialog(int id)
{
    // The main program's dialogs, on the site record of this page: each changes its list only
    // on OK, and the record is stored with the event when the wizard finishes.
    switch (id)
    {
    case 1048:
    {
        // sentix's templates of the dialogs, which name their help topics.
        CDlgServers dialog(this, m_site.servers, 1242);
        return dialog.ShowModal() == wxID_OK;
    }
    case 1108:
    {
        // These two write their rows when told to, once their OK has closed them.
        CDlgExclude dialog(this, m_site.exclude_paths, 310);
        return dialog.DoModal() == wxID_OK && dialog.press_ok();
    }
    case 1109:
    {
        // The check box is passed as it stands now, because the site record gets its value only
        // when the page is saved.
        CDlgAliases dialog(this, m_site.aliases, m_case->GetValue(), 311);
        return dialog.DoModal() == wxID_OK && dialog.press_ok();
    }
    case 1150:
    {
        CDlgRealms::Options options;
        options.explanation = 365;
        options.duplicate_message = 321;
        options.template_number = 313;
        CDlgRealms dialog(this, m_site.realms, std::move(options));
        return dialog.ShowModal() == wxID_OK;
    }
    default:
        return false;
    }
}

// Loads the stored profile of a site only when the address really changes. Going back to the first
// page and on again with the same address, in any case of letters, keeps the parameters the user
// has set meanwhile. An empty address and a site map have no profile to load and are just stored.
void CPageSiteParams::set_site_url(const std::string& address)
{
    std::string slashes = address;
    for (char& c : slashes)
        if (c == '\\')
            c = '/';
    if (!address.empty() && !equals_no_case(slashes, m_site.SiteAddress) && !ends_with_vpx(address))
        m_site.load_from_profile(slashes, 0, 1);
    else
        m_site.SiteAddress = address;
}

void CPageSiteParams::load()
{
    // The whole site is marked by a special value of StopAfter. It is not shown as a number; the
    // box gets 5 instead, ready for the user who clears the check box.
    const bool whole = m_site.StopAfter == kStopAfterWholeSite;
    m_levels->SetValue(whole ? 5 : m_site.StopAfter);
    m_entire->SetValue(whole);
    m_case->SetValue(m_site.CaseSensitive != 0);
    m_internet_root->SetValue(wxu(m_site.InternetSiteRoot));
    m_root->SetValue(wxu(m_site.SiteRoot));
    m_default_page->SetValue(wxu(m_site.DefaultPageFileName));
    // The type of site decides what can be edited: a saved map fixes its root, page name and
    // reading depth, an http site takes its root from the network and a local one can name its
    // Internet root.
    const bool map = ends_with_vpx(m_site.SiteAddress);
    const bool http = is_http_url(m_site.SiteAddress);
    m_root->Enable(!map);
    m_default_page->Enable(!map);
    m_internet_root->Enable(!map && !http);
    m_case->Enable(!map);
    m_entire->Enable(!map);
    if (map)
    {
        m_root->Clear();
        m_default_page->Clear();
    }
    // FindWindow() on this panel searches only its own children, so the two panels of the advanced
    // page can use the same ids. Further servers make sense for http sites and aliases for local
    // ones.
    FindWindow(1048)->Enable(!map && http);
    FindWindow(1108)->Enable(!map);
    FindWindow(1109)->Enable(!map && !http);
    FindWindow(1150)->Enable(!map);
    m_url->SetLabel(wxu(m_site.SiteAddress));
    m_levels->Enable(!whole);
}

bool CPageSiteParams::save()
{
    m_site.CaseSensitive = m_case->GetValue() ? 1 : 0;
    m_site.InternetSiteRoot = utf8(m_internet_root->GetValue());
    // The root box is disabled only for a site map, whose other parameters are not edited, so
    // nothing more is checked or stored.
    if (!m_root->IsEnabled())
        return true;
    if (m_entire->GetValue())
        m_site.StopAfter = kStopAfterWholeSite;
    else
    {
        if (m_levels->GetValue() == 0)
        {
            sentix_message(this,
                           "Please enter a value greater than 0 for the number of levels to read "
                           "on this site.",
                           wxOK | wxICON_ERROR);
            return false;
        }
        m_site.StopAfter = m_levels->GetValue();
    }
    // Reading the entire site is recorded twice, here as a flag and in StopAfter as the special
    // value, and the two have to agree.
    m_site.ReadEntireSite = m_entire->GetValue() ? 1 : 0;
    std::string root = trimmed(utf8(m_root->GetValue()));
    if (root.empty())
        return true;
    // The site address is kept with forward slashes, so a root typed with backslashes would not
    // match it.
    for (char& c : root)
        if (c == '\\')
            c = '/';
    std::string address = m_site.SiteAddress;
    // The root must be the beginning of the address: "/www/docs/" fits "/www/docs/index.htm" and
    // "/www/img/" does not. A root longer than the address simply compares unequal. Letter case
    // counts only for a case-sensitive site.
    const bool matches = m_site.CaseSensitive != 0 ? address.compare(0, root.size(), root) == 0
                                                   : starts_with_no_case(address, root);
    if (!matches)
    {
        sentix_message(this,
                       "The specified URL and Site Root do not match.  The site root must match "
                       "the first portion of the URL.\nLeave the Site Root field blank to accept "
                       "the default.",
                       wxOK | wxICON_ERROR);
        return false;
    }
    m_site.SiteRoot = root;
    std::string page = utf8(m_default_page->GetValue());
    if (!page.empty())
        m_site.DefaultPageFileName = page;
    return true;
}

CPageAdvanced::CPageAdvanced(CSentixSheet& sheet, CSiteInfo& first, CSiteInfo& second)
    : CSheetPage(sheet, 135, sentix_text(135, "Advanced Options")), m_second_site(second)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, 1047,
                                "Select the advanced options for this event.  To get information "
                                "on the individual options, click on the 'Help' button."),
               0, wxALL, 4);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Site parameters");
    // Each panel works on one of the two site records, and the first of them is also the one the
    // scan page edits.
    m_first = new CPageSiteParams(group->GetStaticBox(), first);
    group->Add(m_first, 0, wxEXPAND);
    m_second_title = new wxStaticText(group->GetStaticBox(), wxID_ANY,
                                      "   " + wxu(sentix_text(1259, "Comparison Site")) + "   ");
    group->Add(m_second_title, 0, wxTOP, 6);
    m_second = new CPageSiteParams(group->GetStaticBox(), second);
    group->Add(m_second, 0, wxEXPAND);
    sizer->Add(group, 1, wxEXPAND | wxALL, 4);
    SetSizer(sizer);
}

void CPageAdvanced::load()
{
    m_sheet.enable_back(true);
    m_sheet.enable_next(true);
    // A second address exists only for a comparison; the event page's save() empties it for an
    // analysis.
    const bool two = !m_second_site.SiteAddress.empty();
    m_first->load();
    m_second_title->Show(two);
    m_second->Show(two);
    if (two)
        m_second->load();
    Layout();
}

bool CPageAdvanced::save()
{
    // A hidden second panel is not saved, and a refusal in the first panel stops before the second
    // can show a message as well.
    return m_first->save() && (!m_second->IsShown() || m_second->save());
}

// ---- Schedule -------------------------------------------------------------------------------

CPageSchedule::CPageSchedule(CSentixSheet& sheet, CMonitorEvent& event)
    : CSheetPage(sheet, 117, sentix_text(117, "Enter Scheduling Information")), m_event(event)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* every = new wxBoxSizer(wxHORIZONTAL);
    // Starts the group of the four schedules; the other three radio buttons are created later on
    // this page without the group style, so one of the four is chosen at a time.
    m_every =
        new wxRadioButton(this, 1005, "Run &every", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_count = new wxTextCtrl(this, 1006, "1", wxDefaultPosition, wxSize(60, -1));
    m_unit = new wxChoice(this, 1007);
    // The position in this list is what is stored as every_unit: 0 for minutes up to 3 for weeks.
    for (const char* unit : {"Minute(s)", "Hour(s)", "Day(s)", "Week(s)"})
        m_unit->Append(unit);
    every->Add(m_every, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    every->Add(m_count, 0, wxRIGHT, 6);
    every->Add(m_unit, 0, wxRIGHT, 12);
    every->Add(new wxStaticText(this, wxID_ANY, "starting"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
               6);
    m_every_date = new wxDatePickerCtrl(this, 1008);
    m_every_time = new wxTimePickerCtrl(this, 2008);
    every->Add(m_every_date, 0, wxRIGHT, 4);
    every->Add(m_every_time);
    sizer->Add(every, 0, wxALL, 6);

    auto* at = new wxBoxSizer(wxHORIZONTAL);
    m_at = new wxRadioButton(this, 1009, "Run &at");
    m_day_time = new wxTimePickerCtrl(this, 1149);
    at->Add(m_at, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    at->Add(m_day_time, 0, wxRIGHT, 12);
    const char* days[7] = {"&Mon", "&Tue", "&Wed", "T&hu", "F&ri", "&Sat", "S&un"};
    // Monday is 0 here and in the event's weekdays, and the ids run from 1010 to 1016.
    for (int i = 0; i < 7; ++i)
    {
        m_days[i] = new wxCheckBox(this, 1010 + i, days[i]);
        at->Add(m_days[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        m_days[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { check_radio(1009); });
    }
    sizer->Add(at, 0, wxALL, 6);

    auto* once = new wxBoxSizer(wxHORIZONTAL);
    m_once = new wxRadioButton(this, 1021, "Run &one time at");
    m_once_date = new wxDatePickerCtrl(this, 1022);
    m_once_time = new wxTimePickerCtrl(this, 2022);
    once->Add(m_once, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    once->Add(m_once_date, 0, wxRIGHT, 4);
    once->Add(m_once_time);
    sizer->Add(once, 0, wxALL, 6);

    auto* after = new wxBoxSizer(wxHORIZONTAL);
    m_after = new wxRadioButton(this, 1123, "Run a&fter event");
    m_follow = new wxChoice(this, 1124);
    after->Add(m_after, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    after->Add(m_follow, 1);
    sizer->Add(after, 0, wxEXPAND | wxALL, 6);

    auto* limit = new wxBoxSizer(wxHORIZONTAL);
    m_limit = new wxCheckBox(this, 1043, "Stop event if it &lasts longer than");
    m_limit_count = new wxTextCtrl(this, 1045, "1", wxDefaultPosition, wxSize(60, -1));
    m_limit_unit = new wxChoice(this, 1004);
    // Hours come first here, unlike in the list of intervals above. The position is handed to
    // time_limit_maximum() and time_limit_seconds(), so the order must match theirs.
    for (const char* unit : {"Hour(s)", "Minute(s)", "Second(s)"})
        m_limit_unit->Append(unit);
    limit->Add(m_limit, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    limit->Add(m_limit_count, 0, wxRIGHT, 6);
    limit->Add(m_limit_unit);
    sizer->Add(limit, 0, wxALL, 6);
    SetSizer(sizer);

    // Working in a schedule's controls chooses that schedule.
    m_count->Bind(wxEVT_SET_FOCUS,
                  [this](wxFocusEvent& e)
                  {
                      check_radio(1005);
                      // Focus events have to be passed on, or the text control would not handle
                      // getting the focus itself.
                      e.Skip();
                  });
    m_unit->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { check_radio(1005); });
    m_every_date->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { check_radio(1005); });
    m_every_time->Bind(wxEVT_TIME_CHANGED, [this](wxDateEvent&) { check_radio(1005); });
    m_day_time->Bind(wxEVT_TIME_CHANGED, [this](wxDateEvent&) { check_radio(1009); });
    m_once_date->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { check_radio(1021); });
    m_once_time->Bind(wxEVT_TIME_CHANGED, [this](wxDateEvent&) { check_radio(1021); });
    m_follow->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { check_radio(1123); });
    m_limit->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { enable_limit(); });
    m_limit_unit->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_limit_unit(); });
}

// A disabled radio button is not chosen. That matters for "Run after event", which load() disables
// when there is no event to follow.
void CPageSchedule::check_radio(int id)
{
    for (wxRadioButton* radio : {m_every, m_at, m_once, m_after})
        if (radio->GetId() == id && radio->IsEnabled())
            radio->SetValue(true);
}

void CPageSchedule::enable_limit()
{
    m_limit_count->Enable(m_limit->GetValue());
    m_limit_unit->Enable(m_limit->GetValue());
}

// A smaller unit may allow a larger count than the new one, so a count above the new maximum is
// lowered to it. Text that is not a number is left for save() to refuse.
void CPageSchedule::on_limit_unit()
{
    const int maximum = time_limit_maximum(m_limit_unit->GetSelection());
    long count = 0;
    if (m_limit_count->GetValue().ToLong(&count) && count > maximum)
        m_limit_count->SetValue(std::to_string(maximum));
}

void CPageSchedule::load()
{
    m_sheet.enable_back(true);
    m_sheet.enable_next(true);
    m_sheet.enable_finish(true);
    const std::int64_t now = monitor_now();
    // An event without a start is offered the next midnight UTC. A weekday schedule can hold 0 as
    // a real time, midnight UTC, and the replacement is midnight UTC too.
    const std::int64_t start = m_event.start != 0 ? m_event.start : next_midnight_utc(now);
    // The sign of the stored kind plays no part in choosing the radio button, and save() writes
    // one of the kSchedule values back.
    const int kind = std::abs(m_event.schedule_kind);
    if (kind == kScheduleEvery)
        m_every->SetValue(true);
    else if (kind == kScheduleWeekdays)
    {
        m_at->SetValue(true);
        for (int i = 0; i < 7; ++i)
            m_days[i]->SetValue(m_event.weekdays[static_cast<std::size_t>(i)] != 0);
    }
    else if (kind == kScheduleAfterEvent)
        m_after->SetValue(true);
    else
        m_once->SetValue(true);
    int unit = 0;
    int count = 0;
    // The limit is stored in seconds; this splits it into the unit and the count for the two
    // controls.
    split_time_limit(m_event.limit_seconds, unit, count);
    m_limit_count->SetValue(std::to_string(count));
    m_limit->SetValue(m_event.limit_enabled != 0);
    enable_limit();
    // The remaining controls are filled once. On later visits they still hold what the user left
    // in them.
    if (m_first_load)
    {
        m_first_load = false;
        m_limit_unit->SetSelection(unit);
        // The stored unit is forced into 0 to 3, as it is used as a position in the list. For the
        // other schedules the interval starts at one minute.
        m_unit->SetSelection(kind == kScheduleEvery ? std::clamp(m_event.every_unit, 0, 3) : 0);
        m_count->SetValue(std::to_string(kind == kScheduleEvery ? m_event.every_count : 1));
        // For a weekday schedule start is a time of day, and for a following event it is that
        // event's id. Shown as dates, both would land in 1970 or thereabouts, so the date controls
        // get the present moment instead.
        const std::int64_t shown =
            kind == kScheduleWeekdays || kind == kScheduleAfterEvent ? now : start;
        set_pickers(m_every_date, m_every_time, shown);
        set_pickers(m_once_date, m_once_time, shown);
        // A time of day counts in seconds from midnight UTC, so taken as a moment it falls on the
        // first day of 1970, and the control shows its local clock time.
        m_day_time->SetValue(
            wxDateTime(static_cast<time_t>(kind == kScheduleWeekdays ? start : now)));
        m_follow->Clear();
        m_follow_ids.clear();
        // Offers the other events that can_follow() allows; the event itself is left out because
        // it cannot wait for its own end.
        for (const CMonitorEvent& other : event_list())
            if (other.id != m_event.id && m_event.can_follow(other.id))
            {
                m_follow->Append(wxu(other.name));
                // The ids grow in step with the list, so the selected position finds its id in
                // save().
                m_follow_ids.push_back(other.id);
                if (kind == kScheduleAfterEvent && other.id == m_event.start)
                    m_follow->SetSelection(static_cast<int>(m_follow_ids.size()) - 1);
            }
        if (m_follow_ids.empty())
        {
            // With nothing to follow, the whole choice is switched off, and check_radio() then
            // leaves it alone.
            m_follow->Disable();
            m_after->Disable();
        }
        else if (m_follow->GetSelection() == wxNOT_FOUND)
            m_follow->SetSelection(0);
    }
}

// Collects everything in local variables and writes the event only after the last check, so a
// refused page leaves the event untouched.
bool CPageSchedule::save()
{
    long count = 0;
    // Checked whichever schedule is chosen, because the interval is stored in every case. The box
    // starts with 1 for the other schedules, so an untouched one passes.
    if (!m_count->GetValue().ToLong(&count) || count < 1 || count > 100)
    {
        sentix_message(this, "Please enter an integer between 1 and 100.", wxOK | wxICON_ERROR);
        m_count->SetFocus();
        return false;
    }
    // When the limit is switched off its old value is kept, and it is shown again if the user
    // switches it back on.
    int limit = m_event.limit_seconds;
    if (m_limit->GetValue())
    {
        const int maximum = time_limit_maximum(m_limit_unit->GetSelection());
        long limit_count = 0;
        if (!m_limit_count->GetValue().ToLong(&limit_count) || limit_count < 1 ||
            limit_count > maximum)
        {
            // A limit of 0 would stop every run at once.
            sentix_message(this,
                           "Please enter an integer between 1 and " + std::to_string(maximum) + ".",
                           wxOK | wxICON_ERROR);
            m_limit_count->SetFocus();
            return false;
        }
        limit = time_limit_seconds(m_limit_unit->GetSelection(), static_cast<int>(limit_count));
    }
    // The meaning of start depends on the kind: a moment in seconds since 1970 for an interval or
    // a single run, the seconds since midnight UTC for weekdays, and the id of the event to follow
    // for the last kind.
    std::int64_t start = 0;
    int kind = kScheduleOnce;
    if (m_every->GetValue() || m_once->GetValue())
    {
        kind = m_every->GetValue() ? kScheduleEvery : kScheduleOnce;
        wxDatePickerCtrl* date = kind == kScheduleEvery ? m_every_date : m_once_date;
        wxTimePickerCtrl* time = kind == kScheduleEvery ? m_every_time : m_once_time;
        start = picked(date, time);
        if (!start_in_range(start))
        {
            // A refused date is replaced by the present moment, so the user continues from a valid
            // value.
            set_pickers(date, time, monitor_now());
            date->SetFocus();
            sentix_message(this, "Please choose a start between the years 1998 and 2037.",
                           wxOK | wxICON_ERROR);
            return false;
        }
    }
    else if (m_at->GetValue())
    {
        kind = kScheduleWeekdays;
        const wxDateTime clock = m_day_time->GetValue();
        const wxDateTime utc = clock.ToUTC();
        // At two hours ahead of UTC, a local 09:30 is 07:30 UTC and gives 7 * 3600 + 30 * 60 =
        // 27000. Seconds are left out, as in picked().
        start = utc.GetHour() * 3600 + utc.GetMinute() * 60;
    }
    else
    {
        kind = kScheduleAfterEvent;
        const int selection = m_follow->GetSelection();
        if (selection == wxNOT_FOUND)
            return false;
        // Works only because m_follow_ids was filled in the same order as the list.
        start = m_follow_ids[static_cast<std::size_t>(selection)];
    }
    m_event.every_unit = m_unit->GetSelection();
    m_event.every_count = static_cast<int>(count);
    m_event.limit_enabled = m_limit->GetValue() ? 1 : 0;
    m_event.limit_seconds = limit;
    m_event.schedule_kind = kind;
    m_event.start = start;
    // The days are written for a weekday schedule only; the other kinds leave the stored ones as
    // they were.
    if (kind == kScheduleWeekdays)
        for (int i = 0; i < 7; ++i)
            m_event.weekdays[static_cast<std::size_t>(i)] = m_days[i]->GetValue() ? 1 : 0;
    return true;
}

// ---- Scan options ---------------------------------------------------------------------------

CPageScanOptions::CPageScanOptions(CSentixSheet& sheet, CMonitorEvent& event, CSiteInfo& site)
    : CSheetPage(sheet, 134, sentix_text(134, "Scan Options")), m_event(event), m_site(site)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* problems = new wxStaticBoxSizer(
        wxVERTICAL, this,
        wxu(sentix_text(1511, "Identify the types of problems you would like to find:")));
    wxWindow* box = problems->GetStaticBox();
    // load() and save() address these boxes by position, from 0 for broken internal links to 5 for
    // slow pages, so a new order here has to be carried over to both.
    const std::pair<int, const char*> checks[6] = {
        {1008, "&Pages with broken internal links"}, {1007, "Pages with broken &external links"},
        {1009, "Permanently &moved pages"},          {1012, "&Orphans"},
        {1014, "Pages with failed &Tessals"},        {1010, "&Slowly downloading pages"}};
    auto* grid = new wxGridSizer(2, 2, 8);
    for (int i = 0; i < 6; ++i)
    {
        m_checks[i] = new wxCheckBox(box, checks[i].first, checks[i].second);
        grid->Add(m_checks[i]);
    }
    problems->Add(grid, 0, wxALL, 4);
    auto* slow = new wxBoxSizer(wxHORIZONTAL);
    slow->Add(new wxStaticText(box, 1270, "Slow page &threshold (seconds):"), 0,
              wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_threshold = new wxTextCtrl(box, 1011, "", wxDefaultPosition, wxSize(60, -1));
    // Three characters keep the threshold at 999 or below; save() checks that it is a number above
    // zero.
    m_threshold->SetMaxLength(3);
    slow->Add(m_threshold, 0, wxRIGHT, 6);
    m_estimate = new wxStaticText(box, 1073, "");
    slow->Add(m_estimate, 0, wxALIGN_CENTER_VERTICAL);
    problems->Add(slow, 0, wxALL, 4);
    sizer->Add(problems, 0, wxEXPAND | wxALL, 4);

    auto* reports = new wxStaticBoxSizer(wxVERTICAL, this, "HTML reports");
    box = reports->GetStaticBox();
    m_reports = new wxCheckBox(box, 1081, "Generate &HTML reports after the scan");
    reports->Add(m_reports, 0, wxALL, 4);
    auto* where = new wxFlexGridSizer(3, 4, 6);
    where->AddGrowableCol(1);
    where->Add(new wxStaticText(box, 1086, "&Location:"), 0, wxALIGN_CENTER_VERTICAL);
    m_folder = new wxTextCtrl(box, 1083);
    where->Add(m_folder, 1, wxEXPAND);
    m_browse = new wxButton(box, 1082, "&Browse...");
    where->Add(m_browse);
    where->Add(new wxStaticText(box, 1087, "&URL:"), 0, wxALIGN_CENTER_VERTICAL);
    m_url = new wxTextCtrl(box, 1084);
    where->Add(m_url, 1, wxEXPAND);
    reports->Add(where, 0, wxEXPAND | wxALL, 4);
    m_explanation = new wxStaticText(box, 1047, "");
    reports->Add(m_explanation, 0, wxALL, 4);
    sizer->Add(reports, 0, wxEXPAND | wxALL, 4);

    auto* agents = new wxStaticBoxSizer(
        wxVERTICAL, this,
        "Select the browser that you would like to be identified as during a site scan.");
    box = agents->GetStaticBox();
    // The buttons follow this order and not the stored values: position 3 stands for the value 4
    // and position 5 for the value 6. load() and save() each hold one direction of that
    // translation.
    const std::pair<int, const char*> names[6] = {{1162, "&Generic"},
                                                  {1233, "MS Internet Explorer &3.x"},
                                                  {1167, "Netscape &Navigator 3.x"},
                                                  {1235, "MS Internet Explorer &4.x"},
                                                  {1168, "Netscape Na&vigator 4.x"},
                                                  {1236, "MS Internet Explorer &5.x"}};
    auto* agent_grid = new wxGridSizer(3, 2, 8);
    for (int i = 0; i < 6; ++i)
    {
        m_agents[i] = new wxRadioButton(box, names[i].first, names[i].second, wxDefaultPosition,
                                        wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        agent_grid->Add(m_agents[i]);
    }
    agents->Add(agent_grid, 0, wxALL, 4);
    sizer->Add(agents, 0, wxEXPAND | wxALL, 4);
    SetSizer(sizer);

    m_checks[5]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { enable_threshold(); });
    // The estimate is worked out from the raw text on each change, including the one made by
    // load().
    m_threshold->Bind(
        wxEVT_TEXT, [this](wxCommandEvent&)
        { m_estimate->SetLabel(wxu(size_estimate_text(utf8(m_threshold->GetValue())))); });
    m_reports->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { enable_reports(); });
    m_browse->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&)
                   {
                       wxDirDialog dialog(this, "Browse for HTML  Report Location",
                                          m_folder->GetValue());
                       if (dialog.ShowModal() == wxID_OK)
                           m_folder->SetValue(dialog.GetPath());
                   });
}

// The check box must be enabled as well as checked, since a comparison disables it without
// clearing it.
void CPageScanOptions::enable_threshold()
{
    const bool on = m_checks[5]->GetValue() && m_checks[5]->IsEnabled();
    m_threshold->Enable(on);
    m_estimate->Enable(on);
    FindWindow(1270)->Enable(on);
}

void CPageScanOptions::enable_reports()
{
    const bool on = m_reports->GetValue();
    for (int id : {1083, 1084, 1086, 1087, 1082})
        FindWindow(id)->Enable(on);
}

void CPageScanOptions::load()
{
    // save() compares the folder with this value, and checks or creates it only if the user
    // changed it.
    m_folder_at_load = m_event.report_folder;
    m_threshold->SetValue(std::to_string(m_site.SlowThreshold));
    const int agent = m_site.UserAgent;
    // Turns the stored value into a button position. The value 5 and any value without a button,
    // such as 3, select position 4, which save() stores as 5.
    const int index = agent == 0   ? 0
                      : agent == 1 ? 1
                      : agent == 2 ? 2
                      : agent == 4 ? 3
                      : agent == 6 ? 5
                                   : 4;
    m_agents[index]->SetValue(true);
    // A comparison does not look for problems, so its boxes are all disabled and save() leaves the
    // site's check flags alone.
    const bool compare = m_event.kind == kEventCompare;
    for (wxCheckBox* check : m_checks)
        check->Enable(!compare);
    m_threshold->Enable(!compare);
    if (compare)
        m_explanation->SetLabel(
            wxu(sentix_text(422, "The comparison writes its reports into this folder.")));
    else
    {
        m_explanation->SetLabel(
            wxu(sentix_text(284, "The reports are written into this folder after each scan.")));
        m_checks[0]->SetValue(m_site.CheckPagesWithBroken != 0);
        m_checks[1]->SetValue(m_site.CheckExternal != 0);
        m_checks[4]->SetValue(m_site.CheckAssertions != 0);
        m_checks[5]->SetValue(m_site.CheckSlow != 0);
        // Orphans are offered for local sites only and moved pages for http sites only. The box
        // that does not apply is cleared as well as disabled, so save() stores 0 for it.
        const bool local = !is_http_url(m_site.SiteAddress);
        m_checks[3]->Enable(local);
        m_checks[3]->SetValue(local && m_site.CheckOrphans != 0);
        m_checks[2]->Enable(!local);
        m_checks[2]->SetValue(!local && m_site.CheckMoved != 0);
        enable_threshold();
    }
    m_sheet.enable_next(true);
    m_reports->SetLabel(compare ? "Generate &HTML reports after the comparison at the following "
                                  "location"
                                : "Generate &HTML reports after the scan");
    m_reports->SetValue(m_event.make_reports != 0);
    enable_reports();
    m_url->SetValue(wxu(m_event.report_url));
    m_folder->SetValue(wxu(m_event.report_folder));
    m_estimate->SetLabel(wxu(size_estimate_text(utf8(m_threshold->GetValue()))));
}

// Stores the problems to look for, the browser and the report settings, in that order. The flags
// are written before they are checked, so a refusal leaves them changed until the page is saved
// again.
bool CPageScanOptions::save()
{
    if (m_event.kind != kEventCompare)
    {
        m_site.CheckExternal = m_checks[1]->GetValue() ? 1 : 0;
        m_site.CheckMoved = m_checks[2]->GetValue() ? 1 : 0;
        m_site.CheckPagesWithBroken = m_checks[0]->GetValue() ? 1 : 0;
        m_site.CheckSlow = m_checks[5]->GetValue() ? 1 : 0;
        m_site.CheckOrphans = m_checks[3]->GetValue() ? 1 : 0;
        m_site.CheckAssertions = m_checks[4]->GetValue() ? 1 : 0;
        bool any = false;
        for (wxCheckBox* check : m_checks)
            any = any || check->GetValue();
        if (!any)
        {
            sentix_message(this, "You must select at least one problem to check for.",
                           wxOK | wxICON_ERROR);
            return false;
        }
        // The threshold is checked and stored only while slow pages are looked for; otherwise the
        // old one stays.
        if (m_site.CheckSlow != 0)
        {
            long threshold = 0;
            if (!m_threshold->GetValue().ToLong(&threshold) || threshold <= 0)
            {
                sentix_message(this,
                               "Please enter a number greater than 0 for the slow page threshold "
                               " value.",
                               wxOK | wxICON_ERROR);
                return false;
            }
            m_site.SlowThreshold = static_cast<int>(threshold);
        }
        // CheckLinks has no box of its own and follows the one for broken internal links.
        m_site.CheckLinks = m_site.CheckPagesWithBroken;
    }
    const int agents[6] = {0, 1, 2, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        if (m_agents[i]->GetValue())
            m_site.UserAgent = agents[i];
    m_event.make_reports = m_reports->GetValue() ? 1 : 0;
    m_event.report_folder = utf8(m_folder->GetValue());
    // With reports switched off the folder text is still stored, but neither the folder nor the
    // address is checked.
    if (m_event.make_reports == 0)
        return true;
    // An unchanged folder, such as the one the event page proposed, passes without a test and
    // without being created here.
    if (m_event.report_folder != m_folder_at_load)
    {
        std::string folder = m_event.report_folder;
        if (folder.empty())
        {
            sentix_message(this, "Please enter HTML report location path.", wxOK | wxICON_ERROR);
            return false;
        }
        // The closing slash is added before the tests below: "/a" becomes "/a/" and passes, "a"
        // becomes "a/" and is refused as relative, and "/" stays one character long and is refused
        // as too short.
        if (folder.back() != '/')
            folder += '/';
        // A folder is an absolute path here: a relative one would depend on where the
        // scheduler happened to be started.
        if (folder.size() < 2 || folder.front() != '/' || has_control_but_tab(folder))
        {
            sentix_message(this,
                           "The directory that you specified for creating the HTML reports is not "
                           "valid.  Please enter a valid path.",
                           wxOK | wxICON_ERROR);
            return false;
        }
        // With an error_code these calls report failure by their result and do not throw. The code
        // is reused because only the results are looked at.
        std::error_code error;
        if (!fs::is_directory(folder, error))
        {
            if (sentix_message(this,
                               "The Folder:\n\n" + folder +
                                   "\n\ndoes not exist.  Do you want the folder to be created?",
                               wxYES_NO | wxICON_QUESTION) != wxYES)
                return false;
            fs::create_directories(folder, error);
            // The folder is looked up again because create_directories() also returns false when
            // there was nothing left to create.
            if (!fs::is_directory(folder, error))
            {
                sentix_message(this,
                               std::string(kMonitorProductTitle) + " was unable to create folder " +
                                   folder + ". Please enter another path.",
                               wxOK | wxICON_ERROR);
                return false;
            }
        }
        m_event.report_folder = folder;
        // The accepted folder becomes the new reference for the comparison above.
        m_folder_at_load = folder;
    }
    const std::string url = utf8(m_url->GetValue());
    if (has_control_but_tab(url))
    {
        sentix_message(this, "The report address cannot hold a line break.", wxOK | wxICON_ERROR);
        return false;
    }
    m_event.report_url = prepare_report_url(url);
    return true;
}

// ---- E-mail notification --------------------------------------------------------------------

CPageMailNotify::CPageMailNotify(CSentixSheet& sheet, CMonitorEvent& event)
    : CSheetPage(sheet, 133, sentix_text(133, "E-Mail Notification")), m_event(event)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The position in this list is what is stored as notify_mode: 0 sends no mail and 3 sends one
    // after each check.
    const std::pair<int, const char*> rules[4] = {
        {1029, "Do no&t send any e-mail notifications"},
        {1028, "Send e-mail notification after each &unsuccessful check"},
        {1046, "Send e-mail if the result &differs from the result of the previous check"},
        {1027, "Send e-mail notification after &each check"}};
    for (int i = 0; i < 4; ++i)
    {
        m_rules[i] = new wxRadioButton(this, rules[i].first, rules[i].second, wxDefaultPosition,
                                       wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        sizer->Add(m_rules[i], 0, wxALL, 3);
        m_rules[i]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { enable_controls(); });
    }
    auto* prefs = new wxStaticBoxSizer(wxVERTICAL, this, "E-mail preferences");
    wxWindow* box = prefs->GetStaticBox();
    // The two frames get ids so that enable_controls() can reach them in the same way as the
    // fields inside them.
    box->SetId(1034);
    prefs->Add(new wxStaticText(box, 1037, "&Recipient's e-mail address:"), 0, wxALL, 3);
    m_recipient = new wxTextCtrl(box, 1031);
    prefs->Add(m_recipient, 0, wxEXPAND | wxALL, 3);
    auto* method = new wxStaticBoxSizer(wxVERTICAL, box, "Sending method");
    wxWindow* inner = method->GetStaticBox();
    inner->SetId(1035);
    // Starts a group of its own inside the inner frame, so choosing the sending method does not
    // clear the rule chosen above.
    m_mapi =
        new wxRadioButton(inner, 1030, "Use &MAPI", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_smtp = new wxRadioButton(inner, 1032, "Use Internet mail (&SMTP)");
    method->Add(m_mapi, 0, wxALL, 3);
    method->Add(m_smtp, 0, wxALL, 3);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(inner, 1036, "SMTP server &address:"), 0, wxALIGN_CENTER_VERTICAL);
    m_server = new wxTextCtrl(inner, 1033);
    grid->Add(m_server, 1, wxEXPAND);
    grid->Add(new wxStaticText(inner, 1064, "\"&From\" address:"), 0, wxALIGN_CENTER_VERTICAL);
    m_from = new wxTextCtrl(inner, 1065);
    grid->Add(m_from, 1, wxEXPAND);
    method->Add(grid, 0, wxEXPAND | wxALL, 3);
    prefs->Add(method, 0, wxEXPAND | wxALL, 3);
    sizer->Add(prefs, 0, wxEXPAND | wxALL, 4);
    sizer->Add(new wxStaticText(this, 1068,
                                wxu(sentix_text(1509, "After a Web site check is completed, Vorda "
                                                      "Sentinex can generate an e-mail message "
                                                      "and send it to a specified destination."))),
               0, wxALL, 4);
    SetSizer(sizer);
    m_mapi->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { enable_controls(); });
    m_smtp->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { enable_controls(); });
}

// The recipient and the choice of method depend on mail being wanted at all; the server and the
// sender address depend on SMTP being chosen as well. The frames are enabled with the first set,
// as a disabled frame would keep its contents unusable.
void CPageMailNotify::enable_controls()
{
    const bool mail = !m_rules[0]->GetValue();
    for (int id : {1031, 1030, 1032, 1037, 1034, 1035})
        FindWindow(id)->Enable(mail);
    const bool smtp = mail && m_smtp->GetValue();
    for (int id : {1033, 1036, 1064, 1065})
        FindWindow(id)->Enable(smtp);
}

void CPageMailNotify::load()
{
    m_recipient->SetValue(wxu(m_event.recipient));
    m_sheet.enable_next(false);
    // A stored mode outside 0 to 3 is forced to the nearer end, since it is used as an array
    // position.
    m_rules[std::clamp(m_event.notify_mode, 0, 3)]->SetValue(true);
    (m_event.use_smtp != 0 ? m_smtp : m_mapi)->SetValue(true);
    // The default sender is written into the event itself, not just into the box, so it is there
    // even if the user picks MAPI, for which save() does not store the sender.
    if (m_event.from_address.empty())
        m_event.from_address = sentix_text(57344, kMonitorProductTitle);
    m_server->SetValue(wxu(m_event.smtp_server));
    m_from->SetValue(wxu(m_event.from_address));
    enable_controls();
}

// Checks the recipients first, then the mail values as a whole, and contacts the SMTP server last,
// so the slow step is reached only with input that is otherwise acceptable.
bool CPageMailNotify::save()
{
    std::string recipient = utf8(m_recipient->GetValue());
    // The fourth rule is the one left when none of the first three buttons is checked.
    int rule = 3;
    for (int i = 0; i < 3; ++i)
        if (m_rules[i]->GetValue())
        {
            rule = i;
            break;
        }
    // Without notification the recipient need not be filled in or well formed; what is there still
    // goes through check_mail_values() below.
    if (rule != 0)
    {
        recipient = normalize_recipients(recipient);
        if (recipient.empty())
        {
            sentix_message(this,
                           "Please enter a value for a recipient's e-mail address.\nE-mail "
                           "addresses usually have a form \"username@hostname\".",
                           wxOK | wxICON_ERROR);
            m_recipient->SetFocus();
            return false;
        }
        // A recipient a server cannot take would only fail when the mail is due.
        std::string bad;
        if (!check_recipients(recipient, bad))
        {
            sentix_message(this,
                           "\"" + bad +
                               "\" is not an e-mail address.\nE-mail addresses usually have a "
                               "form \"username@hostname\".",
                           wxOK | wxICON_ERROR);
            m_recipient->SetFocus();
            return false;
        }
    }
    const std::string from = utf8(m_from->GetValue());
    const std::string server = trimmed(utf8(m_server->GetValue()));
    std::string reason;
    // With MAPI the server and sender are passed as empty texts, so leftovers in the disabled
    // fields cannot refuse the page.
    if (!check_mail_values(recipient, m_smtp->GetValue() ? from : std::string(),
                           m_smtp->GetValue() ? server : std::string(), reason))
    {
        sentix_message(this, reason, wxOK | wxICON_ERROR);
        return false;
    }
    m_event.recipient = recipient;
    m_event.notify_mode = rule;
    m_event.use_smtp = m_smtp->GetValue() ? 1 : 0;
    // MAPI uses neither server nor sender, so the stored ones stay for a later return to SMTP.
    if (m_event.use_smtp == 0)
        return true;
    std::string text = server;
    // Only a server that differs from the stored one is contacted, so saving the page again costs
    // no waiting.
    if (!text.empty() && text != m_event.smtp_server)
    {
        // The inner block ends the life of the busy notice before the dialog below can open;
        // otherwise both would be on the screen.
        bool answered = false;
        {
            wxBusyInfo wait(wxu(sentix_text(573, "Verifying the SMTP Server, please wait...")),
                            this);
            // Only the server typed is asked, with a time-out, and no mail is sent.
            answered = verify_smtp_server(text);
        }
        if (!answered && rule != 0)
        {
            CDlgSmtpServer dialog(this, text);
            // OK means that the user wants to change the entry, so the page stays. Any other
            // answer keeps the server although it did not reply, and as it is then stored, the
            // next save() does not ask again.
            if (dialog.ShowModal() == wxID_OK)
                return false;
        }
        else if (!answered)
            text.clear();
        m_event.smtp_server = text;
    }
    if (text.empty())
    {
        // A missing server is refused only when mail is to be sent. With notification off the page
        // passes without one.
        if (rule != 0)
        {
            sentix_message(this, "Please enter SMTP server address. ", wxOK | wxICON_ERROR);
            return false;
        }
    }
    m_event.from_address = from;
    return true;
}

// Tells the user that the server did not answer and offers two ways on. wxID_OK leads back to the
// page and wxID_IGNORE keeps the server as typed; the caller acts on the result, and the dialog
// changes nothing itself.
CDlgSmtpServer::CDlgSmtpServer(wxWindow* parent, const std::string& server)
    : wxDialog(parent, wxID_ANY, "SMTP Server")
{
    wxBell();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, 1094,
                                wxu(std::string(kMonitorProductTitle) +
                                    "  was unable to connect to the SMTP server \"" + server +
                                    "\". The server may be invalid or unavailable at this "
                                    "time.\nIf you are using dial-up networking to connect to "
                                    "the Internet, make sure your connection is up.")),
               0, wxALL, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                "Click OK if you want to enter another name or select another "
                                "sending method. "),
               0, wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_IGNORE, "&Ignore"));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    // wxDialog closes by itself for its standard OK and Cancel ids but not for wxID_IGNORE, so
    // this button needs a handler that ends the modal loop.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_IGNORE); }, wxID_IGNORE);
}
