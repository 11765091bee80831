// dlg_proxy.cpp: the Proxy Information dialog and the system proxy import.
#include "dialogs/dlg_proxy.h"

#include "dialogs/dialog_prompts.h"
#include "dialogs/settings_controls.h"
#include "document/help_pages.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

std::string trimmed(std::string text)
{
    return trim_blanks(std::move(text));
}

// "http://user:pw@host:port/" -> "host:port": the scheme, credentials and path go.
std::string proxy_host_of(std::string url)
{
    url = trimmed(url);
    if (const std::size_t scheme = url.find("://"); scheme != std::string::npos)
        url.erase(0, scheme + 3);
    if (const std::size_t slash = url.find('/'); slash != std::string::npos)
        url.resize(slash);
    // The last '@' counts, so a password that itself holds one is dropped whole: "u:p@q@host:80"
    // gives "host:80". The path is already cut, so an '@' in it cannot be mistaken for the end of
    // the credentials.
    if (const std::size_t at = url.rfind('@'); at != std::string::npos)
        url.erase(0, at + 1);
    return url;
}

std::string env(const char* name)
{
    // getenv returns null for an unset variable, and a string must not be built from null. Unset
    // and empty therefore look the same to the callers, which go on to the next name in both
    // cases.
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string commas_to_semicolons(const std::string& text)
{
    std::string out;
    // Spaces are dropped wherever they stand, so "a.com, b.com" becomes "a.com;b.com".
    for (char c : text)
        if (c == ',')
            out += ';';
        else if (c != ' ')
            out += c;
    return out;
}

// One "gsettings get" answer, without its quotes; false when gsettings could not answer.
bool gsettings_get(const std::string& program, const std::string& schema, const std::string& key,
                   std::string& value)
{
    const std::string folder = temp_folder();
    if (folder.empty())
        return false;
    // mkstemp creates the file and writes the unique name over the six X's in place, which is why
    // path is a writable string. The descriptor is closed at once because the child process is
    // given the file by name.
    std::string path = folder + "gsettings-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return false;
    ::close(fd);
    CProcess process;
    CProcessOptions options;
    options.stdout_path = path;
    options.stderr_path = "/dev/null";
    bool ok = process.start({program, "get", schema, key}, options);
    // The wait is bounded because an import button runs this inside its event handler: a gsettings
    // that hangs would freeze the dialog. After three seconds it is terminated and counts as no
    // answer.
    if (ok && !process.wait_for(std::chrono::seconds(3)))
    {
        process.terminate(std::chrono::milliseconds(200));
        ok = false;
    }
    // The exit code is asked for only when the process started and ended in time.
    ok = ok && process.exit_code() == 0;
    // The file is read and unlinked before the result is tested, so a failed call leaves no
    // temporary file behind either.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    ::unlink(path.c_str());
    if (!ok)
        return false;
    // value is written only from here on. A failed query leaves the caller's string as it was, and
    // import_desktop relies on that for its optional keys.
    value = trimmed(text.str());
    // 'manual' becomes manual, while a bare number or a list in brackets stays as it is. The
    // length test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

bool import_environment(CProxyFields& fields)
{
    // The first name with a non-empty value wins, lower case before upper case and http before
    // https. An exceptions variable alone is not enough: without an address the function returns
    // false and leaves fields untouched.
    std::string url = env("http_proxy");
    if (url.empty())
        url = env("HTTP_PROXY");
    if (url.empty())
        url = env("https_proxy");
    if (url.empty())
        url = env("HTTPS_PROXY");
    if (url.empty())
        return false;
    std::string no_proxy = env("no_proxy");
    if (no_proxy.empty())
        no_proxy = env("NO_PROXY");
    fields.address = proxy_host_of(url);
    fields.exceptions = commas_to_semicolons(no_proxy);
    // Credentials in the URL were cut off by proxy_host_of and are not carried over. Emptying
    // these two keeps a user name and password meant for another proxy from staying beside the new
    // address.
    fields.username.clear();
    fields.password.clear();
    return true;
}

// ['localhost', '127.0.0.0/8'] -> "localhost;127.0.0.0/8"
std::string gsettings_list(const std::string& text)
{
    std::string out;
    std::string item;
    bool quoted = false;
    for (char c : text)
    {
        // Each quote switches between outside and inside, and only characters inside are gathered,
        // so brackets, commas and blanks between the items fall away. A list without quotes, such
        // as [], gives an empty string.
        if (c == '\'' || c == '"')
        {
            // quoted still holds the state before this quote, so it is true only at a closing one.
            // With 'a', 'b' the first closing quote makes out "a" and the second makes it "a;b";
            // empty items add nothing.
            if (quoted && !item.empty())
                out += (out.empty() ? "" : ";") + item;
            item.clear();
            quoted = !quoted;
        }
        else if (quoted)
            item += c;
    }
    return out;
}

bool import_desktop(CProxyFields& fields)
{
    const std::string program = find_program_on_path("gsettings");
    std::string mode;
    // Reading the mode also tests whether the desktop has these settings: with no gsettings, or no
    // answer from it, the import fails before fields is touched.
    if (program.empty() || !gsettings_get(program, "org.gnome.system.proxy", "mode", mode))
        return false;
    // Starting from an empty record means that a mode other than "manual" still succeeds and
    // empties all four fields. That is how "the desktop uses no proxy" differs from "no settings
    // found".
    CProxyFields found;
    if (mode == "manual")
    {
        std::string host;
        std::string port;
        std::string ignore;
        // The results of these three queries are not tested, since a failed one leaves its string
        // empty and the lines below cope with that.
        gsettings_get(program, "org.gnome.system.proxy.http", "host", host);
        gsettings_get(program, "org.gnome.system.proxy.http", "port", port);
        gsettings_get(program, "org.gnome.system.proxy", "ignore-hosts", ignore);
        // Host "proxy.lan" with port "3128" gives "proxy.lan:3128". With port "0" or none the host
        // stands alone, and without a host the address is empty whatever the port says.
        found.address = host.empty() || port.empty() || port == "0" ? host : host + ":" + port;
        found.exceptions = gsettings_list(ignore);
    }
    fields = found;
    return true;
}

} // namespace

bool import_system_proxy(ProxySource source, CProxyFields& fields)
{
    switch (source)
    {
    case ProxySource::Environment:
        return import_environment(fields);
    case ProxySource::Desktop:
        return import_desktop(fields);
    case ProxySource::Any:
        // The desktop is asked only when the environment has no proxy, so gsettings is not started
        // needlessly.
        return import_environment(fields) || import_desktop(fields);
    }
    return false;
}

bool register_proxy_import(int browser_kind)
{
    if (browser_kind != 2 && browser_kind != 4 && browser_kind != 5)
        return true;
    CProxyFields fields;
    // The result can be ignored: after a failed import fields is still empty, and empty settings
    // are what is to be stored then.
    import_system_proxy(ProxySource::Any, fields);
    // What the dialog's OK would refuse (a line break, a port outside 1 to 65535) is not
    // stored either: the import counts as failed, which stores empty settings.
    std::string refusal;
    if (check_proxy_fields(fields, refusal) != 0)
        fields = {};
    CProxySettings settings;
    settings.address = fields.address;
    settings.exceptions = fields.exceptions;
    settings.username = fields.username;
    settings.password = fields.password;
    CError err;
    return settings.save(err);
}

int check_proxy_fields(const CProxyFields& fields, std::string& text)
{
    // Line breaks are looked for in all four values before the port is examined, so a value with
    // both troubles reports 9701. text is set only when the result is not 0.
    for (const std::string* value :
         {&fields.address, &fields.exceptions, &fields.username, &fields.password})
        if (has_line_break(*value))
        {
            text = load_string(9701);
            return 9701;
        }
    // "host:port" (an IPv6 address in brackets keeps its colons): the port must be usable.
    const std::string& address = fields.address;
    // A colon counts as the port separator only behind the closing bracket. "[::1]" has its last
    // colon inside and so carries no port, "[::1]:8080" yields "8080", and a plain "host" skips
    // the port check.
    const std::size_t bracket = address.rfind(']');
    const std::size_t colon = address.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
    {
        const std::string port = address.substr(colon + 1);
        // Five digits at most keep the number below 100000, so strtol cannot overflow. Testing
        // each character refuses the signs and leading blanks strtol would accept. "host:" has an
        // empty port, which becomes 0 and is refused below.
        bool digits = !port.empty() && port.size() <= 5;
        for (char c : port)
            digits = digits && c >= '0' && c <= '9';
        const long number = digits ? std::strtol(port.c_str(), nullptr, 10) : 0;
        if (number < 1 || number > 65535)
        {
            text = load_string(9700);
            return 9700;
        }
    }
    return 0;
}

CDlgProxy::CDlgProxy(wxWindow* parent, CProxySettings& settings, Options options)
    : wxDialog(parent, 125, "Proxy Information"), m_settings(settings), m_options(options)
{
    // The controls must exist first, because set_fields writes through the pointers that build()
    // fills in.
    build();
    // A stored password is never put into the control, only the mask, which press_ok recognises
    // again.
    CProxyFields fields{m_settings.address, m_settings.exceptions, m_settings.username,
                        m_settings.password.empty() ? std::string() : kHiddenPassword};
    set_fields(fields);
}

void CDlgProxy::build()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    // grid is captured by reference, so each call adds its row to whichever sizer grid points to
    // at that moment.
    const auto field = [&](const char* label, int id, long style)
    {
        wxTextCtrl* text = add_labelled_edit(grid, this, label, id, style, 280);
        text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_clear(); });
        return text;
    };
    m_address = field("&Address:", 1083, 0);
    m_exceptions = field("&Exceptions:", 1104, 0);
    top->Add(grid, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, 1095,
                              "Include the port number in the proxy server address\n(e.g. "
                              "a.b.c.d:port).  Separate the name of exceptions using a "
                              "semi-colon (;) character."),
             0, wxLEFT | wxRIGHT, 8);
    auto* grid2 = new wxFlexGridSizer(2, 4, 6);
    grid2->AddGrowableCol(1);
    // After the swap grid points to the second sizer, so the next two field() calls put the user
    // name and password there. The first sizer already belongs to top.
    std::swap(grid, grid2);
    m_username = field("&Username:", 1084, 0);
    m_password = field("&Password:", 1105, wxTE_PASSWORD);
    top->Add(grid, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, 1096,
                              "Most proxy server do not require a username and password.  In "
                              "this case, leave these fields blank."),
             0, wxLEFT | wxRIGHT, 8);
    // The browsers the settings once came from are not on this system; the system's own proxy
    // settings take their place.
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Get proxy settings from my system.");
    auto* from_env = new wxButton(box->GetStaticBox(), 1302, "&Environment");
    auto* from_desktop = new wxButton(box->GetStaticBox(), 1303, "&Desktop settings");
    from_env->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&) { press_import(ProxySource::Environment); });
    from_desktop->Bind(wxEVT_BUTTON,
                       [this](wxCommandEvent&) { press_import(ProxySource::Desktop); });
    box->Add(from_env, 0, wxALL, 4);
    box->Add(from_desktop, 0, wxALL, 4);
    top->Add(box, 0, wxALL | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_clear = new wxButton(this, 1301, "&Clear");
    m_clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_clear(); });
    buttons->Add(m_clear, 0, wxRIGHT, 16);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_ok(); });
    buttons->Add(ok, 0, wxRIGHT, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    buttons->Add(make_help_button(this, kHelpContextDialogBase + 125), 0, wxLEFT, 4);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
}

CProxyFields CDlgProxy::shown() const
{
    return {m_address->GetValue().utf8_string(), m_exceptions->GetValue().utf8_string(),
            m_username->GetValue().utf8_string(), m_password->GetValue().utf8_string()};
}

void CDlgProxy::set_fields(const CProxyFields& fields)
{
    // ChangeValue sends no text event, unlike typing, so the Clear button has to be updated by
    // hand once all four are set.
    m_address->ChangeValue(wx_text(fields.address));
    m_exceptions->ChangeValue(wx_text(fields.exceptions));
    m_username->ChangeValue(wx_text(fields.username));
    m_password->ChangeValue(wx_text(fields.password));
    update_clear();
}

void CDlgProxy::update_clear()
{
    const CProxyFields f = shown();
    m_clear->Enable(!f.address.empty() || !f.exceptions.empty() || !f.username.empty() ||
                    !f.password.empty());
}

bool CDlgProxy::clear_enabled() const
{
    return m_clear->IsEnabled();
}

void CDlgProxy::press_clear()
{
    // The password mask goes too, so a following OK stores an empty password. Until then the
    // settings record is unchanged.
    set_fields({});
}

bool CDlgProxy::press_import(ProxySource source)
{
    // On failure the controls keep what the user typed. On success all four are replaced, and the
    // emptied password field means that OK will also drop the stored password.
    CProxyFields fields = shown();
    if (!import_system_proxy(source, fields))
    {
        show_prompt(this, PromptKind::Error, 145, format_string(145, {load_string(9702)}));
        return false;
    }
    set_fields(fields);
    return true;
}

bool CDlgProxy::press_ok()
{
    CProxyFields fields = shown();
    fields.address = trimmed(fields.address);
    // A scheme typed in front of the address goes, with anything before it.
    std::size_t scheme = fields.address.find(":/");
    if (scheme == std::string::npos)
        scheme = fields.address.find(":\\");
    if (scheme != std::string::npos)
        fields.address.erase(0, std::min(fields.address.size(), scheme + 3));
    std::string text;
    // The check runs on the local copy, so a refusal leaves the record as it was and the dialog
    // open.
    if (const int id = check_proxy_fields(fields, text); id != 0)
    {
        show_prompt(this, PromptKind::Error, id, text);
        m_address->SetFocus();
        m_address->SelectAll();
        return false;
    }
    m_settings.address = fields.address;
    m_settings.exceptions = fields.exceptions;
    m_settings.username = fields.username;
    // An untouched mask means the stored password is kept; without this test the asterisks
    // themselves would be stored.
    if (fields.password != kHiddenPassword)
        m_settings.password = fields.password;
    if (m_options.save_on_ok)
    {
        CError err;
        m_settings.save(err);
    }
    // EndModal is valid only while ShowModal is running, so a dialog driven directly through
    // press_ok skips it.
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}
