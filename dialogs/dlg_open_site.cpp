// dlg_open_site.cpp: the controls of the Open Site dialog over its form (open_site_form.h).
#include "dialogs/dlg_open_site.h"

#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_ftp_info.h"
#include "dialogs/dlg_html_reporting.h"
#include "dialogs/dlg_realms.h"
#include "dialogs/dlg_site_lists.h"
#include "document/help_pages.h"

#include "document/plexarium_doc.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
// Runs the Open Site dialog as a set of controls over one COpenSiteForm. Input flows from the
// controls into m_form, apply_site_defaults() fills in the values that belong to the address, and
// form_to_controls() shows the result. choose_type() drives that cycle for a new type and
// on_address_changed() for a new address, while m_filling keeps the program's own changes from
// starting it again. press_ok() hands the form to store_open_site() and leaves the dialog open if
// that refuses. In the managed mode the values come from a settings file instead and are written
// back after that.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}
std::string utf8(const wxString& text)
{
    return text.utf8_string();
}
} // namespace

// Only creates the controls. The type, address and defaults are set by DoModal(), or by a direct
// call of choose_type().
CDlgOpenSite::CDlgOpenSite(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Open Site", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    build();
}

void CDlgOpenSite::build()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const char* labels[] = {"&Internet site   (HTTP)", "&Local site   (File access)",
                            "Previously saved site &map   (Load a site map from disk)"};
    const int ids[] = {1114, 1115, 1184};
    // The loop index doubles as the site type: it goes to choose_type(), which compares it with
    // the kSite constants and uses it as an index into m_types. The order of the labels must
    // therefore match those constants.
    for (int i = 0; i < 3; ++i)
    {
        m_types[i] = new wxRadioButton(this, ids[i], labels[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        m_types[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { choose_type(i); });
        top->Add(m_types[i], 0, wxLEFT | wxRIGHT | wxTOP, 8);
    }
    // Fixed in size, so that the explanations of different length set by choose_type() don't move
    // the controls below.
    m_explain = new wxStaticText(this, 1123, wxString(), wxDefaultPosition,
                                 wxSize(FromDIP(440), FromDIP(32)), wxST_NO_AUTORESIZE);
    top->Add(m_explain, 0, wxALL | wxEXPAND, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_address_label = new wxStaticText(this, 1122, "&URL:");
    m_address = new wxComboBox(this, 1079, wxString(), wxDefaultPosition, wxSize(FromDIP(320), -1),
                               0, nullptr, wxCB_DROPDOWN);
    // Typing and picking from the list both lead to on_address_changed(), so the values shown
    // follow the address either way.
    m_address->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_address_changed(); });
    m_address->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { on_address_changed(); });
    m_browse = new wxButton(this, 1124, "&Browse...");
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    row->Add(m_address_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_address, 1, wxRIGHT, 6);
    row->Add(m_browse, 0);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Advanced options");
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    // Adds one label and its text field as a row of the two-column grid. Their parent is the
    // static box, so they are shown and hidden together with it.
    const auto field = [&](int label_id, const char* label, int id)
    {
        grid->Add(new wxStaticText(box->GetStaticBox(), label_id, label), 0,
                  wxALIGN_CENTER_VERTICAL);
        auto* text = new wxTextCtrl(box->GetStaticBox(), id);
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    m_site_root = field(1227, "Si&te root:", 1102);
    m_internet_root = field(1230, "Internet site r&oot:", 1103);
    m_default_page = field(1228, "Default pa&ge name:", 1099);
    m_level = field(1229, "Stop after le&vel:", 1121);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    m_case = new wxCheckBox(box->GetStaticBox(), 1101, wx(load_string(3047)));
    m_entire = new wxCheckBox(box->GetStaticBox(), 1120, "Read &entire site");
    m_entire->Bind(wxEVT_CHECKBOX,
                   [this](wxCommandEvent&)
                   {
                       m_form.edited = true;
                       // A level limit has no meaning when the entire site is read, so the field
                       // is open only while the box is clear.
                       m_level->Enable(!m_entire->GetValue());
                   });
    m_case->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_form.edited = true; });
    box->Add(m_case, 0, wxALL, 4);
    box->Add(m_entire, 0, wxALL, 4);
    // The report options, realms and other servers open their dialogs on the form's lists,
    // which OK stores with the site.
    auto* subs = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> buttons[] = {{1105, "&Reports..."}, {1108, "E&xclude..."},
                                                   {1109, "&Aliases..."}, {1150, "Re&alms..."},
                                                   {1106, "&FTP..."},     {1241, "&Servers..."}};
    for (const auto& [id, label] : buttons)
    {
        auto* button = new wxButton(box->GetStaticBox(), id, label);
        // The id is copied into the handler, which runs long after the loop variable is gone.
        button->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { open_sub_dialog(id); });
        m_sub_buttons.push_back(button);
        subs->Add(button, 0, wxRIGHT, 4);
    }
    box->Add(subs, 0, wxALL, 4);
    top->Add(box, 0, wxALL | wxEXPAND, 8);
    m_top = top;
    m_advanced_box = box;

    auto* end = new wxStdDialogButtonSizer();
    m_advanced = new wxButton(this, 1098, wx(load_string(152)));
    m_advanced->Bind(wxEVT_BUTTON,
                     [this](wxCommandEvent&)
                     {
                         // Flips the stored state: 0 or a missing value becomes 1 and shows the
                         // options, any other value becomes 0 and hides them.
                         const bool shown = app_profile().get_int("Http", "ShowAdvanced", 0) == 0;
                         app_profile().write_int("Http", "ShowAdvanced", shown ? 1 : 0);
                         show_advanced(shown);
                     });
    top->Add(m_advanced, 0, wxLEFT, 8);
    m_ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    m_cancel = cancel;
    end->AddButton(m_ok);
    end->AddButton(cancel);
    // Realize() puts the standard buttons in the platform's order. The help button is added
    // afterwards and so stays behind them.
    end->Realize();
    // The topic of the dialog (the managed mode's template names its own, which is not built).
    end->Add(make_help_button(this, kHelpContextDialogBase + 251), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    // The event isn't skipped, so wxDialog doesn't close by itself; the window stays open when
    // press_ok() returns false.
    m_ok->Bind(wxEVT_BUTTON,
               [this](wxCommandEvent&)
               {
                   int id = 0;
                   press_ok(id);
               });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_cancel(); });
    top->Add(end, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
}

// Changes the display only; the button's handler writes the setting. The label offers the opposite
// action, string 151 while the options are visible and 152 while they are hidden, and Fit() then
// adapts the window to the new content.
void CDlgOpenSite::show_advanced(bool shown)
{
    m_top->Show(m_advanced_box, shown, true);
    m_advanced->SetLabel(wx(load_string(shown ? 151 : 152)));
    Fit();
    Layout();
}

// Shows the form and derives which controls are usable from the type. The address control isn't
// written, so the text and cursor of a user who is typing there stay as they are. ChangeValue() is
// used because, unlike SetValue(), it sends no text event.
void CDlgOpenSite::form_to_controls()
{
    m_filling = true;
    // A local site's root is shown as the system writes paths; the form keeps the model's.
    m_site_root->ChangeValue(
        wx(m_form.type == kSiteInternet ? m_form.site_root : display_address(m_form.site_root)));
    m_internet_root->ChangeValue(wx(m_form.internet_site_root));
    m_default_page->ChangeValue(wx(m_form.default_page));
    m_level->ChangeValue(wx(m_form.stop_after));
    m_case->SetValue(m_form.case_sensitive != 0);
    m_entire->SetValue(m_form.read_entire_site != 0);
    const bool map = m_form.type == kSiteMap;
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{m_site_root, m_default_page, m_case, m_entire})
        w->Enable(!map);
    m_internet_root->Enable(m_form.type == kSiteLocal);
    for (wxButton* button : m_sub_buttons)
    {
        const int id = button->GetId();
        // Reports, Exclude, Aliases and Realms serve both kinds of site that are read; other
        // servers and the FTP server that mirrors the web server only an Internet site.
        button->Enable(!map && (id == 1105 || id == 1108 || id == 1109 || id == 1150 ||
                                (m_form.type == kSiteInternet && (id == 1241 || id == 1106))));
    }
    m_level->Enable(!map && !m_entire->GetValue());
    // GetValue() returns a copy, so trimming both ends doesn't alter the control. An address of
    // blanks alone counts as empty and keeps OK disabled.
    m_ok->Enable(!m_address->GetValue().Trim().Trim(false).empty());
    m_filling = false;
}

// Copies the texts as they stand, without checks; store_open_site() decides on OK whether they are
// acceptable. The type and the lists aren't touched, since choose_type() and the sub-dialogs keep
// them in the form.
void CDlgOpenSite::controls_to_form()
{
    m_form.address = utf8(m_address->GetValue());
    m_form.site_root = utf8(m_site_root->GetValue());
    m_form.internet_site_root = utf8(m_internet_root->GetValue());
    m_form.default_page = utf8(m_default_page->GetValue());
    m_form.stop_after = utf8(m_level->GetValue());
    m_form.case_sensitive = m_case->GetValue() ? 1 : 0;
    m_form.read_entire_site = m_entire->GetValue() ? 1 : 0;
}

bool CDlgOpenSite::open_sub_dialog(int id)
{
    // The sub-dialogs work on the form, so it has to catch up with the controls first: the aliases
    // dialog, for one, is given the case option as it is ticked now.
    controls_to_form();
    // Stays Cancel for an id that none of the branches knows, so the method then returns false and
    // the form isn't marked as edited.
    int result = wxID_CANCEL;
    if (id == 1105)
    {
        CDlgHtmlReporting reports(this, m_form.reports, m_form.type == kSiteLocal, 1);
        result = reports.DoModal();
    }
    else if (id == 1108)
    {
        CDlgExclude exclude(this, m_form.exclude_paths);
        result = exclude.DoModal();
    }
    else if (id == 1109)
    {
        CDlgAliases aliases(this, m_form.aliases, m_form.case_sensitive != 0);
        result = aliases.DoModal();
    }
    else if (id == 1150)
    {
        CDlgRealms realms(this, m_form.realms);
        result = realms.ShowModal();
    }
    else if (id == 1241)
    {
        CDlgServers servers(this, m_form.servers);
        result = servers.ShowModal();
    }
    else if (id == 1106)
    {
        CDlgFtpInfo ftp(this, m_form.ftp);
        result = ftp.DoModal();
    }
    // A list the user changed is the site's own now, not the defaults of the next address.
    if (result == wxID_OK)
        m_form.edited = true;
    return result == wxID_OK;
}

// An id without a button gives false, the same as a disabled one.
bool CDlgOpenSite::sub_dialog_enabled(int id) const
{
    for (const wxButton* button : m_sub_buttons)
        if (button->GetId() == id)
            return button->IsEnabled();
    return false;
}

// Lists the recent sites of the current type and puts the first one in the field, or clears the
// field when there are none. m_filling is set because changing the combo box can raise text
// events, and on_address_changed() would then apply defaults in the middle of the refill.
void CDlgOpenSite::fill_history_combo()
{
    m_filling = true;
    m_address->Clear();
    const std::vector<std::string> list = history_of_type(m_form.type);
    for (const std::string& entry : list)
        m_address->Append(wx(m_form.type == kSiteInternet ? entry : to_native_path(entry)));
    if (!list.empty())
        m_address->SetValue(
            wx(m_form.type == kSiteInternet ? list.front() : to_native_path(list.front())));
    else
        m_address->SetValue(wxString());
    m_filling = false;
}

// The order matters: the history list depends on the new type, controls_to_form() then picks up
// the address that the list put in the field, the defaults are looked up for that address, and the
// result goes back to the controls. Any address held in the form before the call is replaced. type
// is used as an index and must be 0 to 2.
void CDlgOpenSite::choose_type(int type)
{
    m_form.type = type;
    m_form.edited = false;
    // Needed for calls from code; SetValue() sends no radio event, so this doesn't call
    // choose_type() again.
    m_types[type]->SetValue(true);
    m_address_label->SetLabel(wx(load_string(type == kSiteInternet ? 158 : 159)));
    m_explain->SetLabel(wx(type == kSiteInternet ? format_string(808, {kProductName})
                                                 : load_string(type == kSiteLocal ? 160 : 228)));
    m_browse->Show(type != kSiteInternet);
    if (type == kSiteMap)
    {
        m_form.site_root.clear();
        m_form.default_page.clear();
    }
    fill_history_combo();
    controls_to_form();
    // A managed site's values come from its settings file, not from the per-site defaults.
    if (m_managed == 0)
        apply_site_defaults(m_form);
    form_to_controls();
    Layout();
}

void CDlgOpenSite::set_address_text(const std::string& text)
{
    m_address->SetValue(wx(text));
    // Called directly, so that the form follows the new text without relying on an event from the
    // control.
    on_address_changed();
}

void CDlgOpenSite::on_address_changed()
{
    // The program is filling the controls itself; the method that does so brings the form up to
    // date.
    if (m_filling)
        return;
    m_form.address = utf8(m_address->GetValue());
    if (m_managed == 0)
        apply_site_defaults(m_form);
    else
    {
        // A managed site's lists are the settings file's, whatever the address was before.
        const COpenSiteForm kept = m_form;
        apply_site_defaults(m_form);
        m_form.exclude_paths = kept.exclude_paths;
        m_form.aliases = kept.aliases;
        m_form.servers = kept.servers;
    }
    form_to_controls();
}

void CDlgOpenSite::on_browse()
{
    const std::string filter = m_form.type == kSiteMap ? "Site Maps (*.vpx)|*.vpx"
                                                       : "HTML Documents|*.htm;*.html;*.shtm;"
                                                         "*.shtml;*.stm;*.stml|All Files|*";
    wxFileDialog chooser(this, "Open", wxString(), wxString(), wx(filter),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK)
        return;
    // The chosen file is a new address, so earlier edits no longer mark the values as the user's
    // own. A cancelled chooser returns before this and changes nothing.
    m_form.edited = false;
    set_address_text(utf8(chooser.GetPath()));
}

// Three steps have to succeed in turn: the form takes over the controls, store_open_site() accepts
// it, and in the managed mode the settings file is written. A failure in either of the last two
// returns false and leaves the dialog open with the user's input.
bool CDlgOpenSite::press_ok(int& message_id)
{
    controls_to_form();
    std::string message;
    if (!store_open_site(m_form, message_id, message))
    {
        // A dialog pressed without being shown (a test's) keeps the refusal in message_id.
        if (message_id != 0 && IsShown())
            show_message(message_id, message);
        // 250 is the refusal that concerns the level field; after any other the cursor goes to the
        // address.
        if (message_id == 250)
            m_level->SetFocus();
        else
            m_address->SetFocus();
        return false;
    }
    // A managed site's step is done only once the shared file holds its values.
    if (m_managed != 0 && write_managed_settings() == 0)
        return false;
    // EndModal() is valid only inside a modal loop. A direct call without one skips it and still
    // gets true.
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}

void CDlgOpenSite::open_unmanaged()
{
    show_advanced(app_profile().get_int("Http", "ShowAdvanced", 0) != 0);
    if (m_preset)
    {
        // Copied first, because choose_type() overwrites m_form.address with the top entry of the
        // history.
        const std::string preset = m_form.address;
        // Matches in any letter case and covers https as well; everything else is taken as a local
        // path.
        const bool http = starts_with_no_case(preset, "http");
        choose_type(http ? kSiteInternet : kSiteLocal);
        set_address_text(http ? preset : display_address(preset));
        return;
    }
    const int type = app_profile().get_int("Settings", "OpenHTTP", 0);
    // 0 or a missing value opens the Internet type, 1 the local type, and any other number, such
    // as 2, the site map type.
    choose_type(type == 0 ? kSiteInternet : type == 1 ? kSiteLocal : kSiteMap);
    // With no history at all, the sample site is offered. It has to be in the history before
    // choose_type() runs again, since that is where the address field gets its text. Storing 1
    // makes the next call start with the local type too.
    if (read_history().empty())
    {
        const std::string sample = resource_folder() + "/sample-site/index.html";
        add_to_history(sample, false);
        app_profile().write_int("Settings", "OpenHTTP", 1);
        choose_type(kSiteLocal);
    }
}

void CDlgOpenSite::show_message(int id, const std::string& text)
{
    dialog_message(this, id, text, wxOK | wxICON_STOP);
}

// The start setting is written back on Cancel; nothing else from the form is stored here.
void CDlgOpenSite::press_cancel()
{
    app_profile().write_int("Settings", "ShowNewAtStart", m_form.show_at_start);
    if (IsModal())
        EndModal(wxID_CANCEL);
}

int CDlgOpenSite::DoModal()
{
    m_form.show_at_start = app_profile().get_int("Settings", "ShowNewAtStart", 1);
    if (m_managed != 0)
    {
        // The step chooses the type; the preset address and the recent type do not count.
        layout_managed();
        choose_type(m_step == 1 ? kSiteLocal : kSiteInternet);
        // Has to follow choose_type(), which refills the address from the history and would
        // replace the values read from the file. A false result ends the call before any window is
        // shown.
        if (!read_managed_settings())
            return wxID_CANCEL;
    }
    else
        open_unmanaged();
    // Centred on the main window once the toolkit has given the dialog its final size.
    Fit();
    CentreOnParent();
    Bind(wxEVT_SHOW,
         [this](wxShowEvent& event)
         {
             event.Skip();
             if (event.IsShown())
                 CallAfter([this] { CentreOnParent(); });
         });
    return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}
