// dlg_ftp_info.cpp: the FTP Information dialog.
#include "dialogs/dlg_ftp_info.h"

#include "core/url.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dlg_ftp_browse.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
// Lets the user edit the address, user name, password and path of an FTP record in text boxes, and
// stores them only once the input is accepted. The record keeps server and path in one address
// string, which is split when the boxes are filled and joined again on OK, so the two address
// functions must agree on its format. The constructor only builds empty controls; DoModal fills
// them, since the public switches are set between the two. Browse works on the unsaved box texts
// and changes the path box alone, while Clear empties the record directly.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string utf8(const wxTextCtrl* control)
{
    return control->GetValue().utf8_string();
}

/// The note of the dialog's own template; the deployment wording has its own text (8026).
constexpr const char* kMirrorNote =
    "In order for FTP updates to work on your site, the FTP server must EXACTLY mirror your "
    "HTTP server.\r\n\r\nFor example a reference to /dira/mypage.htm must lead to the same "
    "file on both your FTP server and your HTTP server.";

std::string crlf_to_lf(std::string text)
{
    // Erasing the "\r" leaves at on its "\n", so the search resumes there: "a\r\n\r\nb" becomes
    // "a\n\nb".
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}
} // namespace

void split_ftp_address(const std::string& address, std::string& server, std::string& path)
{
    server = address.starts_with("ftp://") ? address.substr(6) : address;
    const std::size_t slash = server.find('/');
    if (slash == std::string::npos)
    {
        path = "/";
        return;
    }
    path = server.substr(slash);
    server.resize(slash);
}

std::string join_ftp_address(const std::string& server, const std::string& path,
                             bool trailing_slash)
{
    const std::string prefixed = server.starts_with("ftp:") ? server : "ftp://" + server;
    std::string address;
    join_path(prefixed, path, address);
    // Converting before the test below lets a final "\" count as the closing slash, so no second
    // one is added.
    to_forward_slashes(address);
    if (trailing_slash && !address.ends_with('/'))
        address += '/';
    return address;
}

CDlgFtpInfo::CDlgFtpInfo(wxWindow* parent, CFtpInfo& record)
    : wxDialog(parent, 136, "FTP Information"), m_record(record)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_note = new wxStaticText(this, 1047, wxString());
    sizer->Add(m_note, 0, wxALL, 8);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    auto field = [&](int id, const char* label, long style)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* edit =
            new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(300, -1), style);
        grid->Add(edit, 1, wxEXPAND);
        return edit;
    };
    m_server = field(1194, "Ftp &server:", 0);
    m_user = field(1195, "&Username:", 0);
    m_password = field(1106, "&Password:", wxTE_PASSWORD);
    m_path = field(1018, "Starting p&ath:", 0);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* browse = new wxButton(this, 1002, "&Browse...");
    auto* clear = new wxButton(this, 1399, "&Clear");
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    for (wxButton* button : {browse, clear, ok, cancel})
        buttons->Add(button, 0, wxLEFT, 4);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    ok->SetDefault();
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_browse(); });
    clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_clear(); });
    // The handler does not call Skip, so wxDialog's own OK handling does not run and a refused
    // press_ok leaves the dialog open. Cancel has no handler here and relies on that default.
    // IsModal guards EndModal, which is valid only while ShowModal runs.
    ok->Bind(wxEVT_BUTTON,
             [this](wxCommandEvent&)
             {
                 if (press_ok() && IsModal())
                     EndModal(wxID_OK);
             });
    SetSizer(sizer);
}

int CDlgFtpInfo::DoModal()
{
    fill();
    return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

void CDlgFtpInfo::fill()
{
    std::string server;
    std::string path;
    split_ftp_address(m_record.server, server, path);
    if (deployment_wording)
        SetTitle(wx(load_string(8027)));
    m_note->SetLabel(wx(crlf_to_lf(deployment_wording ? load_string(8026) : kMirrorNote)));
    // Wrap breaks the label as it is now, so it has to follow SetLabel and come before the sizing
    // below.
    m_note->Wrap(420);
    m_server->ChangeValue(wx(server));
    m_user->ChangeValue(wx(m_record.username));
    m_password->ChangeValue(wx(m_record.password));
    m_path->ChangeValue(wx(path));
    GetSizer()->SetSizeHints(this);
    Fit();
}

std::string CDlgFtpInfo::note_text() const
{
    return m_note->GetLabel().utf8_string();
}

bool CDlgFtpInfo::press_ok()
{
    const std::string server = utf8(m_server);
    if (server.empty())
    {
        dialog_message(this, 256, load_string(256), wxOK | wxICON_ERROR);
        m_server->SetFocus();
        return false;
    }
    if (utf8(m_user).empty())
    {
        dialog_message(this, 257, load_string(257), wxOK | wxICON_ERROR);
        m_user->SetFocus();
        return false;
    }
    // Nothing is written until both checks have passed, so a refused OK leaves the record as it
    // was. An empty password is accepted.
    m_record.server = join_ftp_address(server, utf8(m_path), trailing_slash);
    m_record.username = utf8(m_user);
    m_record.password = utf8(m_password);
    return true;
}

void CDlgFtpInfo::press_clear()
{
    // The boxes keep their text. The result is the same wxID_OK as for a normal OK, so a caller
    // tells the two apart by the emptied record.
    m_record.server.clear();
    m_record.username.clear();
    m_record.password.clear();
    if (IsModal())
        EndModal(wxID_OK);
}

void CDlgFtpInfo::press_browse()
{
    std::string folder;
    std::string file;
    split_url(utf8(m_path), folder, file);
    CDlgFtpBrowse::Options options;
    options.server = utf8(m_server);
    options.username = utf8(m_user);
    options.password = utf8(m_password);
    // The browser expects its start folder without the final slash: "/logs/" is passed as "/logs",
    // and the root "/" as an empty string.
    options.target = folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder;
    CDlgFtpBrowse browser(this, options);
    if (browser.DoModal() != wxID_OK)
        return;
    std::string chosen = browser.get_folder();
    // A chosen folder ends with "/", so a name can be appended directly. Outside log naming the
    // file part of the old path is kept: "a.log" with the new folder "/new/" gives "/new/a.log".
    // The "$(...)" text goes into the box literally.
    if (log_file_naming && chosen.ends_with('/'))
        chosen += "$(yymmdd - 1d).log";
    else
        chosen += file;
    m_path->ChangeValue(wx(chosen));
}
