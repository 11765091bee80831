/*
 * Builds the scheduler's dialogs for FTP log access, preferences, dial-up, event history and event
 * details, and carries their values to and from the shared monitor values, the profile and the
 * settings store. A constructor fills its controls first and then binds the buttons by their
 * numeric ids. In the FTP and preferences dialogs OK runs accept(), and a false result keeps the
 * dialog open; the dial-up one has no refusal. The FTP dialog writes only to the CFtpInfo it was
 * handed. The history and details dialogs read the event log while they are built, and the details
 * dialog takes the event's lock to copy or reset its counters.
 */
#include "monitor/ui/sentix_dialogs.h"

#include "monitor/dialup.h"
#include "monitor/event_files.h"
#include "monitor/event_log.h"
#include "monitor/ftp_access.h"
#include "monitor/monitor_event.h"
#include "monitor/monitor_utilities.h"
#include "monitor/monitor_values.h"
#include "monitor/ui/sentix_main_dlg.h"
#include "monitor/ui/sentix_ui_support.h"
#include "monitor/wizard_rules.h"

#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_ftp_browse.h"
#include "dialogs/dlg_proxy.h"
#include "document/help_pages.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_info.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "views/browser/web_browser.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The extra buttons stand to the left of OK and Cancel, in the order given. Their ids are what the
// dialogs bind their handlers to, so an id changed here must change there too.
wxBoxSizer* ok_cancel(wxWindow* parent, const std::vector<std::pair<int, const char*>>& extra)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [id, text] : extra)
        row->Add(new wxButton(parent, id, text), 0, wxRIGHT, 8);
    row->Add(new wxButton(parent, wxID_OK, "OK"), 0, wxRIGHT, 8);
    row->Add(new wxButton(parent, wxID_CANCEL, "Cancel"));
    return row;
}

// The list is taken whole or not at all: "150,220,140" has three parts and gives the fallback. A
// part that is no number counts as 0, because atoi reports no error, so callers that need a range
// must check it themselves.
std::vector<int> four_numbers(const std::string& text, const std::vector<int>& fallback)
{
    std::vector<int> numbers;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        numbers.push_back(std::atoi(part.c_str()));
    return numbers.size() == 4 ? numbers : fallback;
}

// ok tells whether the file could be opened, not whether it held text: an empty file gives ok with
// an empty string, which a caller can tell from a missing file.
std::string read_whole_file(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// ---- FTP information ------------------------------------------------------------------------

CDlgLogFtpInfo::CDlgLogFtpInfo(wxWindow* parent, CFtpInfo& info)
    : wxDialog(parent, wxID_ANY, "FTP Information"), m_info(info)
{
    // The server setting holds host and path in one string; they are edited apart here and joined
    // again in accept().
    std::string host, path;
    split_ftp_address(info.server, host, path);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(
                   this, 1047,
                   "To configure the path where your log files are stored, enter the server "
                   "name, your username, and your password, and then click on the Browse "
                   "button.  This will allow you to browse on your FTP server to locate the "
                   "proper directory.  Once the path has been chosen, you can add the filename "
                   "to it, using MACROS for day, month and year if you need to."),
               0, wxALL, 8);
    // The width is limited and the text wrapped before the sizer is fitted; otherwise the long
    // sentence would set the width of the whole dialog.
    FindWindow(1047)->SetMaxSize(wxSize(460, -1));
    static_cast<wxStaticText*>(FindWindow(1047))->Wrap(460);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Ftp &server:"), 0, wxALIGN_CENTER_VERTICAL);
    m_server = new wxTextCtrl(this, 1194, wxu(host));
    grid->Add(m_server, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Username:"), 0, wxALIGN_CENTER_VERTICAL);
    m_user = new wxTextCtrl(this, 1195, wxu(info.username));
    grid->Add(m_user, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Password:"), 0, wxALIGN_CENTER_VERTICAL);
    m_password = new wxTextCtrl(this, 1106, wxu(info.password), wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD);
    grid->Add(m_password, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Starting p&ath:"), 0, wxALIGN_CENTER_VERTICAL);
    m_path = new wxTextCtrl(this, 1018, wxu(path));
    grid->Add(m_path, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 8);
    sizer->Add(ok_cancel(this, {{1082, "&Browse..."}, {1244, "&Clear"}, {1075, "&Help"}}), 0,
               wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // The handler does not skip the event, so the default OK handling does not close the
            // dialog when accept() refuses the input.
            if (accept())
                EndModal(wxID_OK);
        },
        wxID_OK);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // Clear goes round accept(), which would refuse the empty host, and ends with OK, so
            // the caller gets the same result as after a stored change.
            m_info.server.clear();
            m_info.username.clear();
            m_info.password.clear();
            EndModal(wxID_OK);
        },
        1244);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { browse(); }, 1082);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { show_help_topic(this, kHelpContextDialogBase + 295); }, 1075);
}

// This adapter lets the folder browser work through the monitor's own FTP functions. It holds no
// session of its own in these methods; they pass the call on, and close() ends the connection
// through ftp_disconnect().
std::string CMonitorFtpAccess::connect_home(const std::string& host, CError& err,
                                            const std::string& user_name,
                                            const std::string& password)
{
    return ftp_connect(host, user_name, password, err);
}

bool CMonitorFtpAccess::set_directory(const std::string& folder)
{
    return ftp_set_folder(folder);
}

// The caller's list is replaced even when the listing fails, so it never keeps entries of an
// earlier folder. Entries delivered before a failure are handed over together with the false
// result.
bool CMonitorFtpAccess::list_directory(const std::string& folder,
                                       std::vector<CVFile::CFtpListEntry>& list, CError& err)
{
    std::vector<CFtpFolderEntry> entries;
    const bool listed = ftp_list_folder(folder, entries, err);
    list.clear();
    for (const CFtpFolderEntry& e : entries)
        list.push_back({e.name, e.folder, e.link});
    return listed;
}

void CMonitorFtpAccess::close()
{
    ftp_disconnect();
}

// Only the path field changes here; m_info waits for accept(). A cancelled browser returns false
// and leaves the field as it was.
bool CDlgLogFtpInfo::browse()
{
    const std::string path = trimmed(utf8(m_path->GetValue()));
    // The folder is the path up to its last "/", a query after "?" not counted.
    const std::string before_query = path.substr(0, path.find('?'));
    // For "/logs/web/ex.log?x=a/b" the search sees "/logs/web/ex.log" and the folder is
    // "/logs/web". The slash inside the query would otherwise give a wrong folder. A path without
    // a slash, or with its only slash in front, gives an empty folder.
    const std::size_t slash = before_query.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // Declared before the browser dialog because the options carry a pointer to it: locals are
    // destroyed in reverse order, so it outlives the dialog.
    CMonitorFtpAccess access;
    CDlgFtpBrowse::Options options;
    options.server = trimmed(utf8(m_server->GetValue()));
    options.username = utf8(m_user->GetValue());
    options.password = utf8(m_password->GetValue());
    options.target = folder;
    options.allow_file = true;
    options.label_text = sentix_text(662, "Select the location of your log files.");
    // The browser's messages name the main program, as they do there.
    options.access = &access;
    CDlgFtpBrowse dialog(this, std::move(options));
    if (dialog.DoModal() != wxID_OK)
        return false;
    // A chosen "/logs/" becomes "/logs/$(yymmdd - 1d).log", while "/logs/ex.log" has no slash at
    // its end and is kept.
    std::string chosen = dialog.get_folder();
    // A folder gets the log of the day before; a chosen file stands as it is.
    if (!chosen.empty() && chosen.back() == '/')
        chosen += "$(yymmdd - 1d).log";
    m_path->SetValue(wxu(chosen));
    return true;
}

// m_info is written after the last check has passed, so a refused OK leaves the caller's settings
// untouched. The path may be empty; host and user name may not.
bool CDlgLogFtpInfo::accept()
{
    // Host and path lose their outer blanks. User name and password are kept exactly as typed,
    // since a blank can belong to them.
    const std::string host = trimmed(utf8(m_server->GetValue()));
    const std::string user = utf8(m_user->GetValue());
    const std::string password = utf8(m_password->GetValue());
    const std::string path = trimmed(utf8(m_path->GetValue()));
    if (host.empty())
    {
        sentix_message(this, "You must supply an FTP server to log in to.", wxOK | wxICON_ERROR);
        return false;
    }
    if (user.empty())
    {
        sentix_message(this,
                       "You must supply a username for logging into the server.  If you can log "
                       "in anonymously, set the username to 'anonymous'.",
                       wxOK | wxICON_ERROR);
        return false;
    }
    // One loop covers all four texts, the password included. A tab passes; another control
    // character, such as a line break, is refused.
    for (const std::string* text : {&host, &user, &password, &path})
        if (has_control_but_tab(*text))
        {
            sentix_message(this, "The FTP settings cannot hold a line break.", wxOK | wxICON_ERROR);
            return false;
        }
    m_info.server = join_ftp_address(host, path);
    m_info.username = user;
    m_info.password = password;
    return true;
}

// ---- Preferences ----------------------------------------------------------------------------

CDlgMonitorPrefs::CDlgMonitorPrefs(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Preferences")
{
    CMonitorValues& v = monitor_values();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_play = new wxCheckBox(this, 1070, "&Play sound ");
    sizer->Add(m_play, 0, wxALL, 4);
    m_default = new wxRadioButton(this, 1096, "Use Windows default sound", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
    m_this = new wxRadioButton(this, 1097, "Use this sound");
    sizer->Add(m_default, 0, wxLEFT, 20);
    auto* file = new wxBoxSizer(wxHORIZONTAL);
    file->Add(m_this, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_file = new wxTextCtrl(this, 1099, "", wxDefaultPosition, wxSize(260, -1));
    file->Add(m_file, 1, wxRIGHT, 6);
    m_browse = new wxButton(this, 1082, "Browse...");
    file->Add(m_browse);
    sizer->Add(file, 0, wxLEFT | wxEXPAND, 20);
    m_priority = new wxCheckBox(this, 1071,
                                "&Send an email message with high priority \n (the option is only "
                                "available if you use SMTP)");
    sizer->Add(m_priority, 0, wxALL, 4);
    m_startup = new wxCheckBox(this, 1100, "Launch Vorda Sentinex at system startup");
    sizer->Add(m_startup, 0, wxALL, 4);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->Add(new wxStaticText(this, wxID_ANY, "Number of simultaneous &connections:"), 0,
              wxALIGN_CENTER_VERTICAL);
    m_threads = new wxTextCtrl(this, 1121, "", wxDefaultPosition, wxSize(60, -1));
    // One character allows at most 9 connections; accept() refuses 0, which leaves 1 to 9.
    m_threads->SetMaxLength(1);
    grid->Add(m_threads);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Number of problems per page in reports:"), 0,
              wxALIGN_CENTER_VERTICAL);
    m_problems = new wxTextCtrl(this, 1138, "", wxDefaultPosition, wxSize(60, -1));
    m_problems->SetMaxLength(5);
    grid->Add(m_problems);
    sizer->Add(grid, 0, wxALL, 4);
    m_images = new wxCheckBox(this, 1119, "Read &image data");
    m_robots = new wxCheckBox(this, 1129, "&Honour Robots.txt files");
    sizer->Add(m_images, 0, wxALL, 4);
    sizer->Add(m_robots, 0, wxALL, 4);
    sizer->Add(ok_cancel(this, {{1120, "&Proxy Settings..."}, {1137, "Help"}}), 0,
               wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);

    // Opening: the sound first, then the scan settings the agent reads.
    std::string sound = settings_store().key(kFailureSoundKey).get_string("");
    // With an own sound chosen but no file stored there is nothing to play, so the shared switch
    // goes off before the box is set from it.
    if (sound.empty() && v.play_default == 0)
        v.play_sound = 0;
    // A name without a folder, such as "ding.wav", is remembered here. accept() lets it pass
    // unchanged, although it may not exist as a path from the working folder.
    if (sound.find('/') == std::string::npos && sound.find('\\') == std::string::npos)
        m_bare_sound = sound;
    m_play->SetValue(v.play_sound != 0);
    m_file->SetValue(wxu(sound));
    (v.play_default != 0 ? m_default : m_this)->SetValue(true);
    // Setting the controls from code raises no click event, so the enabled states must be worked
    // out by hand once.
    on_play_sound();
    CProfile& p = app_profile();
    // The scan settings come straight from the profile at each opening, not from the monitor
    // values. The second default differs by key: 4 connections, no image data, robots files
    // honoured.
    m_threads->SetValue(std::to_string(p.get_int("Settings", "NumThreads", 4)));
    m_images->SetValue(p.get_int("Settings", "ReadImageData", 0) != 0);
    m_robots->SetValue(p.get_int("Http", "Robots", 1) != 0);
    m_priority->SetValue(v.mail.send_high_priority != 0);
    m_problems->SetValue(wxu(p.get_string("Settings", "NumProblemsPerPage", "50")));
    // Without a place for an autostart entry the box is greyed, and accept() takes the greyed box
    // as the sign to leave the entry alone.
    m_startup->Enable(!autostart_entry_path().empty());
    m_startup->SetValue(autostart_entry_exists());

    m_play->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_play_sound(); });
    m_default->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { on_sound_choice(); });
    m_this->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { on_sound_choice(); });
    m_browse->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&)
                   {
                       wxFileDialog dialog(this, "", "", "", "Sounds (*.wav)|*.wav",
                                           wxFD_OPEN | wxFD_FILE_MUST_EXIST);
                       if (dialog.ShowModal() == wxID_OK)
                           m_file->SetValue(dialog.GetPath());
                   });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_proxy_settings(); }, 1120);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { show_help_topic(this, kHelpContextDialogBase + 153); }, 1137);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            if (accept())
                EndModal(wxID_OK);
        },
        wxID_OK);
}

void CDlgMonitorPrefs::on_proxy_settings()
{
    // The dialog stores the settings on its own OK. Whatever its result, the Internet access is
    // closed so that the next connection opens it with the settings as they now are; requests
    // still running keep the old one until they end.
    CProxySettings settings;
    settings.load();
    CDlgProxy dialog(this, settings);
    dialog.ShowModal();
    close_internet_access();
}

// The file field and its button need both conditions: sound switched on and the own sound chosen.
// The constructor, the check box and the radio buttons all come through here, so the rule stands
// in one place.
void CDlgMonitorPrefs::on_play_sound()
{
    const bool play = m_play->GetValue();
    m_default->Enable(play);
    m_this->Enable(play);
    m_file->Enable(play && m_this->GetValue());
    m_browse->Enable(play && m_this->GetValue());
}

// accept() stores play_default from the shared values and does not ask the radio buttons again, so
// this handler is what carries the choice there.
void CDlgMonitorPrefs::on_sound_choice()
{
    // The choice takes effect at once, as the radio is clicked.
    monitor_values().play_default = m_default->GetValue() ? 1 : 0;
    on_play_sound();
}

// Works in groups: the autostart entry, the mail priority, the scan settings, then the sound. The
// first refused value shows its message and returns false, which keeps the dialog open.
bool CDlgMonitorPrefs::accept()
{
    CMonitorValues& v = monitor_values();
    CProfile& p = app_profile();
    if (m_startup->IsEnabled())
    {
        const std::string program = monitor_values().program_folder + "sentix";
        // The entry is created only for a ticked box, as the && stops before the call otherwise.
        // If that fails the user is told and the remaining settings are still handled. An unticked
        // box reaches the second branch and removes the entry.
        if (m_startup->GetValue() && !create_autostart_entry(program))
            sentix_message(this, "Unable to create the shortcut in the StartUp folder",
                           wxOK | wxICON_ERROR);
        else if (!m_startup->GetValue())
            remove_autostart_entry();
    }
    v.mail.send_high_priority = m_priority->GetValue() ? 1 : 0;
    p.write_int(kMailPrefsSection, "SendHighPriority", v.mail.send_high_priority);
    const std::string threads = utf8(m_threads->GetValue());
    const std::string problems = utf8(m_problems->GetValue());
    for (const std::string* text : {&threads, &problems})
    {
        long number = 0;
        // ToLong must take the whole text, so "4x" is refused, as are "-3" and "00", which convert
        // but are not above 0. This check makes the plain atoi further down sufficient for the
        // connections.
        if (text->empty() || *text == "0" || !wxu(*text).ToLong(&number) || number <= 0)
        {
            sentix_message(this, "Please select a number greater than  0", wxOK | wxICON_ERROR);
            return false;
        }
    }
    p.write_int("Settings", "NumThreads", std::atoi(threads.c_str()));
    p.write_int("Settings", "ReadImageData", m_images->GetValue() ? 1 : 0);
    p.write_int("Http", "Robots", m_robots->GetValue() ? 1 : 0);
    // Stored as text because the constructor reads this key with get_string.
    p.write_string("Settings", "NumProblemsPerPage", problems);
    v.play_sound = m_play->GetValue() ? 1 : 0;
    p.write_int(kMonitorSettingsSection, "PlaySound", v.play_sound);
    p.write_int(kMonitorSettingsSection, "PlayDefault", v.play_default);
    // The file is checked only when it would be played; with the sound off or the default sound
    // chosen, the field's text is neither tested nor stored.
    if (v.play_sound != 0 && v.play_default == 0)
    {
        const std::string sound = utf8(m_file->GetValue());
        std::error_code error;
        if (sound.empty())
        {
            sentix_message(this, "Please enter a sound file location", wxOK | wxICON_ERROR);
            return false;
        }
        // The bare name from the opening skips the file test only while it is unchanged. It must
        // still pass the extension test below.
        if (sound != m_bare_sound && !fs::is_regular_file(sound, error))
        {
            sentix_message(this,
                           "The sound file you specified does not exist. Please enter a valid name",
                           wxOK | wxICON_ERROR);
            return false;
        }
        // The length is tested first: for a shorter name size() - 4 would wrap round to a huge
        // position and substr would throw. "DING.WAV" passes, since its ending is compared in
        // lower case.
        if (sound.size() < 4 || lowered(sound.substr(sound.size() - 4)) != ".wav")
        {
            sentix_message(this, "Please select a file with \".wav\" extension",
                           wxOK | wxICON_ERROR);
            return false;
        }
        // The store and the monitor values both get the name, so the running scheduler and the
        // next start agree on it.
        settings_store().key(kFailureSoundKey).set_string("", sound);
        v.failure_sound = sound;
    }
    return true;
}

// ---- Dial-up --------------------------------------------------------------------------------

CDlgDialup::CDlgDialup(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Dial-Up Connection")
{
    const CMonitorValues& v = monitor_values();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_use = new wxCheckBox(this, 1074, "&Start dial-up connection before accessing Internet");
    sizer->Add(m_use, 0, wxALL, 6);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, 1077, "&Connection:"), 0, wxALIGN_CENTER_VERTICAL);
    m_connection = new wxChoice(this, 1004);
    grid->Add(m_connection, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 1078, "&User name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_user = new wxTextCtrl(this, 1195);
    grid->Add(m_user, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 1079, "&Password:"), 0, wxALIGN_CENTER_VERTICAL);
    m_password = new wxTextCtrl(this, 1106, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    grid->Add(m_password, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 1080, "&Domain:"), 0, wxALIGN_CENTER_VERTICAL);
    m_domain = new wxTextCtrl(this, 1217);
    grid->Add(m_domain, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 6);
    sizer->Add(ok_cancel(this, {{1076, "&Help"}}), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);

    m_use->SetValue(v.use_dialup != 0);
    // The connection profiles in NetworkManager's order, sorted as the list shows them.
    std::vector<std::string> names = dialup_connections();
    // Sorting happens before the names are appended, and FindString then looks the stored name up
    // in the control itself, so no index of the unsorted list is kept.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        m_connection->Append(wxu(name));
    if (!names.empty())
    {
        // The first profile is the fallback; the stored one replaces it if it still exists, with
        // upper and lower case distinguished. Selecting from code raises no event, so
        // on_connection() is called directly to fill the login fields.
        m_connection->SetSelection(0);
        const int stored = m_connection->FindString(wxu(v.dialup_connection), true);
        if (stored != wxNOT_FOUND)
            m_connection->SetSelection(stored);
        on_connection();
    }
    // Runs after the list is filled, because it clears the tick when the list is empty.
    on_use();
    m_use->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_use(); });
    m_connection->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_connection(); });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { show_help_topic(this, kHelpContextDialogBase + 155); }, 1076);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // Nothing is checked here, so OK closes the dialog in every case.
            accept();
            EndModal(wxID_OK);
        },
        wxID_OK);
}

void CDlgDialup::on_connection()
{
    if (m_connection->IsEmpty())
        return;
    const CMonitorValues& v = monitor_values();
    // NetworkManager keeps the profiles' own secrets; the stored ones belong to the stored name.
    const bool stored = utf8(m_connection->GetStringSelection()) == v.dialup_connection;
    m_user->SetValue(stored ? wxu(v.dialup_user) : wxString());
    m_domain->SetValue(stored ? wxu(v.dialup_domain) : wxString());
    m_password->SetValue(stored ? wxu(v.dialup_password) : wxString());
}

// Without a connection profile the box cannot stay ticked. The ids cover the four input controls
// and their labels, which are greyed together.
void CDlgDialup::on_use()
{
    if (m_connection->IsEmpty())
        m_use->SetValue(false);
    const bool on = m_use->GetValue();
    for (int id : {1004, 1195, 1106, 1217, 1077, 1078, 1079, 1080})
        FindWindow(id)->Enable(on);
}

void CDlgDialup::accept()
{
    CMonitorValues& v = monitor_values();
    v.use_dialup = m_use->GetValue() ? 1 : 0;
    // Switching dial-up off changes only the flag; connection and login stay in the shared values,
    // so they are there again when it is switched on later. Saving runs in both cases.
    if (v.use_dialup != 0)
    {
        v.dialup_connection = utf8(m_connection->GetStringSelection());
        v.dialup_user = utf8(m_user->GetValue());
        v.dialup_password = utf8(m_password->GetValue());
        v.dialup_domain = utf8(m_domain->GetValue());
    }
    save_dialup_settings();
}

// ---- Event history --------------------------------------------------------------------------

CDlgEventHistory::CDlgEventHistory(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxu(sentix_text(1260, "Event History")), wxDefaultPosition,
               wxSize(800, 420), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_list = new wxListCtrl(this, 1058, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    sizer->Add(m_list, 1, wxEXPAND | wxALL, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, kHistoryClear, "C&lear"), 0, wxRIGHT, 8);
    row->Add(new wxButton(this, wxID_OK, "&Close"));
    sizer->Add(row, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizer(sizer);

    CProfile& p = app_profile();
    // Widths and order are both indexed by meaning (0 time, 1 status, 2 action, 3 name), not by
    // where a column stands. The value in the order list is the position at which that meaning is
    // shown.
    const std::vector<int> widths =
        four_numbers(p.get_string(kMonitorSettingsSection, "LogColumnWidth", "150,220,140,250"),
                     {150, 220, 140, 250});
    std::vector<int> order = four_numbers(
        p.get_string(kMonitorSettingsSection, "LogColumnOrder", "0,1,2,3"), {0, 1, 2, 3});
    // An order that is not the four positions once each is read as the default.
    std::vector<int> sorted = order;
    // Comparing a sorted copy finds doubles and values out of range in one step: "0,1,1,3" has
    // four numbers but is not a permutation. Without it a position could stay without a column, or
    // an item could be set outside the list.
    std::sort(sorted.begin(), sorted.end());
    if (sorted != std::vector<int>{0, 1, 2, 3})
        order = {0, 1, 2, 3};
    const char* titles[4] = {"Time", "Status", "Action", "Name"};
    // Columns have to be inserted from left to right, so each position looks for the meaning that
    // belongs there. With the order 1,0,2,3, position 0 finds meaning 1 and becomes "Status" with
    // the second width.
    for (int position = 0; position < 4; ++position)
        for (int meaning = 0; meaning < 4; ++meaning)
            if (order[static_cast<std::size_t>(meaning)] == position)
                m_list->InsertColumn(position, titles[meaning], wxLIST_FORMAT_LEFT,
                                     widths[static_cast<std::size_t>(meaning)]);
    if (std::FILE* file = open_event_log(0))
    {
        std::string text;
        while (read_event_log_entry(file, text, false) != -1)
        {
            std::string values[4];
            std::string_view cursor = text;
            // Three fields are cut off and the remainder is taken whole as the name, so a comma
            // inside a name does not shorten it.
            for (int i = 0; i < 3; ++i)
            {
                next_csv_field(cursor, values[i], ',');
            }
            values[3] = std::string(cursor);
            // Each entry goes in at row 0 and pushes the earlier ones down, so the entry read last
            // stands on top.
            m_list->InsertItem(0, "");
            for (int meaning = 0; meaning < 4; ++meaning)
                m_list->SetItem(0, order[static_cast<std::size_t>(meaning)], wxu(values[meaning]));
        }
        std::fclose(file);
    }
    // With no rows there is nothing to clear, so the button is greyed.
    FindWindow(kHistoryClear)->Enable(m_list->GetItemCount() > 0);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            save_columns();
            EndModal(wxID_OK);
        },
        wxID_OK);
    // Clear only ends the dialog with its own code; the clearing is left to the caller. The
    // columns are stored on the Close path alone.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kHistoryClear); }, kHistoryClear);
}

void CDlgEventHistory::save_columns()
{
    // The widths are kept by the columns' meaning, so they come back as left whatever the order.
    CProfile& p = app_profile();
    const std::vector<int> order = four_numbers(
        p.get_string(kMonitorSettingsSection, "LogColumnOrder", "0,1,2,3"), {0, 1, 2, 3});
    std::string widths;
    for (int meaning = 0; meaning < 4; ++meaning)
    {
        const int width = m_list->GetColumnWidth(order[static_cast<std::size_t>(meaning)]);
        // A negative width is no usable measure, so nothing is written and the stored layout stays
        // as it was.
        if (width < 0)
            return;
        // A column dragged shut is stored as 5 so that it comes back with an edge to grab: 150, 0,
        // 140, 250 becomes "150,5,140,250".
        widths += (meaning == 0 ? "" : ",") + std::to_string(width == 0 ? 5 : width);
    }
    p.write_string(kMonitorSettingsSection, "LogColumnWidth", widths);
    p.write_string(kMonitorSettingsSection, "LogColumnOrder",
                   std::to_string(order[0]) + "," + std::to_string(order[1]) + "," +
                       std::to_string(order[2]) + "," + std::to_string(order[3]));
}

// ---- Details --------------------------------------------------------------------------------

CDlgEventDetails::CDlgEventDetails(wxWindow* parent, CMonitorEvent& event)
    : wxDialog(parent, wxID_ANY, "Details", wxDefaultPosition, wxSize(720, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_event(event)
{
    int successes = 0;
    int failures = 0;
    int result = 0;
    {
        // The counters are copied together under the event's lock, so the total agrees with its
        // two parts. Opening the dialog also counts as having seen the failures, hence the reset
        // of unseen_failure. The lock is released before the controls are built.
        std::lock_guard<std::mutex> hold(event.lock);
        event.unseen_failure = 0;
        successes = event.successes;
        failures = event.failures;
        result = event.result;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_totals = new wxStaticText(this, 1061,
                                wxString::Format("Total checks completed: %d\nSuccesses: "
                                                 "%d\nFailures: %d\n",
                                                 successes + failures, successes, failures));
    sizer->Add(m_totals, 0, wxALL, 8);
    auto* book = new wxNotebook(this, 1052);
    auto* recent = new wxPanel(book, 1245);
    auto* recent_sizer = new wxBoxSizer(wxVERTICAL);
    std::string text;
    bool results_file = false;
    // The text file of results is tried only for an analysis that ended with 0 or 1. If it cannot
    // be opened, or for any other event, the short result message takes its place.
    if (event.kind == kEventAnalyze && (result == 0 || result == 1))
        text = read_whole_file(results_text_path(event), results_file);
    if (!results_file)
        text = event.result_details();
    // The one box has two forms: the results file is shown left-aligned in a fixed-width font,
    // which keeps its columns in line, and the short message is centred in a doubled font.
    m_results = new wxTextCtrl(
        recent, results_file ? 1052 : 1062, wxu(text), wxDefaultPosition, wxDefaultSize,
        wxTE_MULTILINE | wxTE_READONLY | (results_file ? wxTE_LEFT : wxTE_CENTRE) | wxHSCROLL);
    if (results_file)
        m_results->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    else
    {
        m_results->SetFont(m_results->GetFont().Scaled(2.0f));
        m_message = text;
        // Centring from top to bottom depends on the box's height, so it is redone at each change
        // of size. Skip() lets the control handle the event as well, and CallAfter puts the
        // measuring off until that handling is over.
        m_results->Bind(wxEVT_SIZE,
                        [this](wxSizeEvent& size)
                        {
                            size.Skip();
                            CallAfter([this] { centre_result_message(); });
                        });
    }
    recent_sizer->Add(m_results, 1, wxEXPAND | wxALL, 4);
    recent->SetSizer(recent_sizer);
    book->AddPage(recent, "Most Recent Results");
    auto* history = new wxPanel(book, 1244);
    auto* history_sizer = new wxBoxSizer(wxVERTICAL);
    m_history = new wxListCtrl(history, 1058, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    m_history->InsertColumn(0, "Time", wxLIST_FORMAT_LEFT, 300);
    m_history->InsertColumn(1, "Status", wxLIST_FORMAT_LEFT, 300);
    if (std::FILE* file = open_event_log(0))
    {
        std::string line;
        long id = 0;
        while ((id = read_event_log_entry(file, line, true)) != -1)
        {
            // The log holds the entries of all events together; those with another id are passed
            // over.
            if (id != event.id)
                continue;
            std::string_view cursor = line;
            std::string time, status;
            next_csv_field(cursor, time, ',');
            next_csv_field(cursor, status, ',');
            // As in the history dialog, insertion at row 0 puts the entry read last on top.
            m_history->InsertItem(0, wxu(time));
            m_history->SetItem(0, 1, wxu(status));
        }
        std::fclose(file);
    }
    history_sizer->Add(m_history, 1, wxEXPAND | wxALL, 4);
    history->SetSizer(history_sizer);
    book->AddPage(history, wxu(sentix_text(1260, "Event History")));
    sizer->Add(book, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* analyze = new wxButton(this, 1040, "&Analyze");
    auto* html = new wxButton(this, 1057, "&View as HTML");
    row->Add(analyze, 0, wxRIGHT, 8);
    row->Add(html, 0, wxRIGHT, 8);
    row->Add(new wxButton(this, kHistoryClear, "Clear &Report"), 0, wxRIGHT, 8);
    // The cancel id needs no binding: wxDialog closes on it by itself, and Escape does the same.
    row->Add(new wxButton(this, wxID_CANCEL, "&Close"));
    sizer->Add(row, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(sizer);

    const bool finished = event.last_finished != 0;
    const std::string main_program = monitor_values().program_folder + "plexarium";
    std::error_code error;
    // Visibility follows from the kind and result of the event, enabling from the files: a greyed
    // Analyze button means that the main program or a readable site map is absent.
    analyze->Show(finished && event.kind == kEventAnalyze && (result == 0 || result == 1));
    analyze->Enable(analyze->IsShown() && fs::exists(main_program, error) &&
                    ::access(site_map_path(event).c_str(), R_OK) == 0);
    // A log analysis shows this button whatever its result, but report_page() gives no page for
    // it, so the button stays greyed. A server check has no report and does not show it.
    html->Show(finished && event.kind != kEventServerCheck &&
               (result == 0 || result == 1 || event.kind == kEventLogFiles));
    html->Enable(html->IsShown() && !report_page().empty() && fs::exists(report_page(), error));
    // Hidden buttons give up their place only when the sizers run again.
    Layout();
    analyze->Bind(wxEVT_BUTTON,
                  [this](wxCommandEvent&)
                  {
                      open_site_map(m_event);
                      EndModal(0);
                  });
    html->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { view_as_html(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { clear_report(); }, kHistoryClear);
}

CDlgEventDetails::~CDlgEventDetails() = default;

// Gives the blank lines to put above a text: with 3 lines of 20 pixels in a box of 200, 10 lines
// fit and (10 - 3) / 2 gives 3. A single line, or a line height not yet known, gives 0, which also
// guards the division. A text that fills the box gets none.
int CDlgEventDetails::centring_lines(int line_count, int line_height, int window_height)
{
    if (line_count < 2 || line_height <= 0)
        return 0;
    const int visible = window_height / line_height;
    return line_count < visible ? (visible - line_count) / 2 : 0;
}

void CDlgEventDetails::centre_result_message()
{
    // The distance of the message's first two lines is measured once, while the box holds the
    // message alone: the box lays its text out later than it is given.
    const int height = m_results->GetClientSize().y;
    // An unchanged height ends the call, so a size event caused by the new text does not start the
    // work again. m_message is empty when the results file is shown, and that text is left alone.
    if (m_message.empty() || height <= 0 || height == m_centred_height)
        return;
    const int lines = m_results->GetNumberOfLines();
    if (m_line_height == 0 && lines >= 2)
    {
        const wxPoint first = m_results->PositionToCoords(m_results->XYToPosition(0, 0));
        const wxPoint second = m_results->PositionToCoords(m_results->XYToPosition(0, 1));
        // If the box reports no lower position for the second line, the font's character height
        // stands in, so the height does not stay 0.
        m_line_height = second.y > first.y ? second.y - first.y : m_results->GetCharHeight();
    }
    m_centred_height = height;
    // The line count includes the blank lines put in last time, so they are taken off first: 7
    // lines with 3 blank ones leave 4 of the message.
    const int message_lines = lines - m_blank_lines;
    m_blank_lines = centring_lines(message_lines, m_line_height, height);
    std::string shown;
    for (int i = 0; i < m_blank_lines; ++i)
        shown += "\r\n";
    // The text is rebuilt from m_message each time, so blank lines do not pile up. ChangeValue,
    // unlike SetValue, sends no text event.
    m_results->ChangeValue(wxu(shown + m_message));
}

// For a comparison last_report is the page itself. For the other kinds it is a prefix to which
// "summary.htm" is added without a separator, so "/r/7/" gives "/r/7/summary.htm". An empty result
// means that there is no page to show.
std::string CDlgEventDetails::report_page() const
{
    // The log analysis's report is the main program's; the monitor knows no page of it.
    if (m_event.kind == kEventLogFiles || m_event.last_report.empty())
        return {};
    return m_event.kind == kEventCompare ? m_event.last_report
                                         : m_event.last_report + "summary.htm";
}

void CDlgEventDetails::view_as_html()
{
    const std::string page = report_page();
    if (page.empty())
        return;
    CDlgReportView view(this, "file://" + page);
    view.ShowModal();
}

void CDlgEventDetails::clear_report()
{
    {
        // The fields change together under the lock that the constructor uses for its copy. The
        // inner block ends before the log is marked, so the lock is not held during that work.
        std::lock_guard<std::mutex> hold(m_event.lock);
        m_event.successes = 0;
        m_event.failures = 0;
        m_event.unseen_failure = 0;
        m_event.row_current = 1;
        m_event.result = event_result::kNotCompleted;
        m_event.previous_result = event_result::kFailure;
    }
    mark_event_log_entries(static_cast<std::uint32_t>(m_event.id));
    // OK, unlike the 0 of Analyze or the cancel code of Close, tells the caller that the event was
    // reset.
    EndModal(wxID_OK);
}

CDlgReportView::CDlgReportView(wxWindow* parent, const std::string& url)
    : wxDialog(parent, wxID_ANY, "Report", wxDefaultPosition, wxSize(900, 640),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_browser(std::make_unique<CWebBrowser>())
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Creation of the browser can fail; the dialog then shows a plain sentence instead and still
    // has its Close button.
    if (m_browser->Create(this, wxID_ANY, wxRect(0, 0, 880, 580), false))
    {
        sizer->Add(m_browser->window(), 1, wxEXPAND);
        m_browser->Navigate(url, "", "");
    }
    else
        sizer->Add(new wxStaticText(this, wxID_ANY, "The report cannot be shown here."), 1, wxALL,
                   8);
    sizer->Add(new wxButton(this, wxID_CANCEL, "&Close"), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(sizer);
}

CDlgReportView::~CDlgReportView()
{
    // The browser's window is taken down while the dialog and the browser object both still exist.
    // After this body m_browser is freed, and then the wxDialog base deletes the remaining child
    // windows.
    m_browser->destroy_window();
}
