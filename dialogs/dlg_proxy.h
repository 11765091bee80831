// dlg_proxy.h: the Proxy Information dialog over a proxy settings record, and the import of
// the system's proxy (the environment's http_proxy, https_proxy and no_proxy, or the desktop's
// org.gnome.system.proxy through gsettings) onto the same four fields.
#pragma once

#include "engine/read/site_info.h"

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxTextCtrl;

/// Where a system proxy import looks.
enum class ProxySource
{
    Environment, // http_proxy (or HTTP_PROXY, else https_proxy) and no_proxy
    Desktop,     // gsettings org.gnome.system.proxy, when gsettings is on PATH
    Any,         // the environment, else the desktop
};

/// The four fields of the dialog.
struct CProxyFields
{
    std::string address;
    std::string exceptions;
    std::string username;
    std::string password;
};

/// Reads the system's proxy from the source into fields: on success the address ("host:port",
/// no scheme) and exceptions (";"-separated) are set, either possibly empty when the system
/// uses no proxy, and the user name and password emptied. False, fields unchanged, when the
/// source has no proxy settings at all.
bool import_system_proxy(ProxySource source, CProxyFields& fields);

/// The start-up import of the register switch: a browser word (IE, NETSCAPE3, NETSCAPE4) runs
/// the system import silently and stores what it found (empty settings when it found none);
/// "PROXY" or no word (browser_kind 1 or 0) stores nothing. browser_kind as the command line
/// parses it (4, 2, 5 import). False when a store write failed.
bool register_proxy_import(int browser_kind);

/// Why a proxy value cannot be used, or 0: the string's number (9700 a port outside 1 to
/// 65535, 9701 a line break) with text the message.
int check_proxy_fields(const CProxyFields& fields, std::string& text);

/// The modal "Proxy Information" dialog over settings. OK checks the fields, stores them in
/// the record and, unless told otherwise, saves the record (CProxySettings::save: the password
/// only through the scrambler); Cancel changes nothing. A set password shows as six asterisks
/// and is kept while the field is left so.
class CDlgProxy final : public wxDialog
{
public:
    struct Options
    {
        bool save_on_ok = true; // a host that saves the record itself clears this
    };
    CDlgProxy(wxWindow* parent, CProxySettings& settings, Options options);
    CDlgProxy(wxWindow* parent, CProxySettings& settings) : CDlgProxy(parent, settings, Options{})
    {
    }

    /// The fields as shown (the password field's text included).
    CProxyFields shown() const;
    void set_fields(const CProxyFields& fields);
    /// OK pressed: true when the dialog stored and closed.
    bool press_ok();
    void press_clear();
    /// An import button; true when the fields were filled.
    bool press_import(ProxySource source);
    bool clear_enabled() const;

    /// The six asterisks a set password shows as.
    static constexpr const char* kHiddenPassword = "******";

private:
    void build();
    void update_clear();

    CProxySettings& m_settings;
    Options m_options;
    wxTextCtrl* m_address = nullptr;
    wxTextCtrl* m_exceptions = nullptr;
    wxTextCtrl* m_username = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxButton* m_clear = nullptr;
};
