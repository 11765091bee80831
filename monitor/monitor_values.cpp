// monitor_values.cpp: the process-wide values, their settings and the clock.
#include "monitor/monitor_values.h"

#include "core/error.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_info.h"
#include "engine/storage/scrambler.h"
#include "platform/folders.h"
#include "platform/profile.h"

#include <ctime>
#include <mutex>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace
{
// Keeps one process-wide set of monitor values, fills it from the profile, the settings store and
// the network interfaces, and writes the mail and dial-up parts back. Loading has to come first,
// since the save functions write whatever the shared object holds at that moment. The values carry
// no lock of their own; the mutex here covers just the replaceable clock, which is consulted
// before the system time.
std::mutex g_clock_lock;
std::function<std::int64_t()> g_clock;

// The first IPv4 address of an interface that is up and not the loopback, else the loopback's.
std::string first_ipv4_address()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string found;
    std::string loopback;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr)
            continue;
        if (ntohl(in->sin_addr.s_addr) >> 24 == 127)
        {
            if (loopback.empty())
                loopback = text;
        }
        else if (found.empty())
            found = text;
    }
    ::freeifaddrs(list);
    return found.empty() ? loopback : found;
}
} // namespace

CMonitorValues& monitor_values()
{
    // Built on the first call, which the language makes thread-safe; later calls return the same
    // object, so references to it stay valid while the program runs.
    static CMonitorValues values;
    return values;
}

void load_monitor_values()
{
    CMonitorValues& v = monitor_values();
    CProfile& p = app_profile();
    v.mail.use_smtp = p.get_int(kMailPrefsSection, "UseSMTP", 0);
    v.mail.smtp_server = p.get_string(kMailPrefsSection, "SMTPServer");
    v.mail.from_address = p.get_string(kMailPrefsSection, "FromAddress");
    v.mail.recipient = p.get_string(kMailPrefsSection, "Recipient");
    // The recipient must be read before this line: when it is empty, a stored mode of 3 still
    // loads as 0.
    v.mail.notify_mode = v.mail.recipient.empty() ? 0 : p.get_int(kMailPrefsSection, "Mode", 0);
    v.mail.send_high_priority = p.get_int(kMailPrefsSection, "SendHighPriority", 0);
    v.days_for_reports = p.get_int(kMonitorSettingsSection, "DaysForReports", 10);
    v.play_sound = p.get_int(kMonitorSettingsSection, "PlaySound", 1);
    v.play_default = p.get_int(kMonitorSettingsSection, "PlayDefault", 1);
    v.failure_sound = settings_store().key(kFailureSoundKey).get_string("");
    v.use_dialup = p.get_int(kMonitorSettingsSection, "UseDialup", 0);
    v.dialup_connection = p.get_string(kMonitorSettingsSection, "DialupConnectionName");
    v.dialup_user = p.get_string(kMonitorSettingsSection, "DialupUserName");
    v.dialup_domain = p.get_string(kMonitorSettingsSection, "DialupDomain");
    std::string scrambled;
    // Reverses save_dialup_settings: hexadecimal text to bytes, then unscrambling. Both directions
    // must use the same key, or the password does not come back.
    bytes_of_hex(p.get_string(kMonitorSettingsSection, "DialupPassword"), scrambled);
    v.dialup_password = unscramble_password(current_scrambler_key(), scrambled);
    const std::string data = user_data_folder();
    // Without a user data folder, events_folder keeps its earlier value, which is empty on a first
    // load.
    if (!data.empty())
    {
        v.events_folder = data + "/events/";
        ensure_folder_path(v.events_folder, 0700);
    }
    v.local_address = first_ipv4_address();
    // The server check goes through the proxy of the main program's "Http" settings; a proxy
    // changed there applies from the next check on.
    CProxySettings proxy;
    proxy.load();
    // A proxy error ends up here and is dropped, so it does not stop the loading of the values.
    CError ignored;
    set_proxy({proxy.address, proxy.exceptions, proxy.username, proxy.password}, ignored);
}

bool save_mail_defaults()
{
    const CMailDefaults& m = monitor_values().mail;
    CProfile& p = app_profile();
    // The chain stops at the first failed write: earlier values stay written and later ones keep
    // their old stored content, so false can mean a partial save.
    return p.write_int(kMailPrefsSection, "UseSMTP", m.use_smtp) &&
           p.write_string(kMailPrefsSection, "SMTPServer", m.smtp_server) &&
           p.write_string(kMailPrefsSection, "FromAddress", m.from_address) &&
           p.write_int(kMailPrefsSection, "Mode", m.notify_mode) &&
           p.write_string(kMailPrefsSection, "Recipient", m.recipient) &&
           p.write_int(kMailPrefsSection, "SendHighPriority", m.send_high_priority);
}

bool save_dialup_settings()
{
    const CMonitorValues& v = monitor_values();
    CProfile& p = app_profile();
    return p.write_int(kMonitorSettingsSection, "UseDialup", v.use_dialup) &&
           p.write_string(kMonitorSettingsSection, "DialupConnectionName", v.dialup_connection) &&
           p.write_string(kMonitorSettingsSection, "DialupUserName", v.dialup_user) &&
           p.write_string(kMonitorSettingsSection, "DialupDomain", v.dialup_domain) &&
           p.write_string(
               kMonitorSettingsSection, "DialupPassword",
               hex_of_bytes(scramble_password(current_scrambler_key(), v.dialup_password), true));
}

std::string agent_program_path()
{
    const CMonitorValues& v = monitor_values();
    if (!v.agent_program.empty())
        return v.agent_program;
    if (v.program_folder.empty())
        return "skiffrel";
    // Calling back() needs a non-empty folder, which the test above ensures. Both "/opt/m" and
    // "/opt/m/" give "/opt/m/skiffrel".
    return v.program_folder + (v.program_folder.back() == '/' ? "" : "/") + "skiffrel";
}

std::int64_t monitor_now()
{
    {
        // The replacement clock runs while this non-recursive mutex is held, so it must not call
        // monitor_now or set another clock, which would deadlock.
        std::lock_guard<std::mutex> hold(g_clock_lock);
        if (g_clock)
            return g_clock();
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

void set_monitor_clock_for_testing(std::function<std::int64_t()> clock)
{
    std::lock_guard<std::mutex> hold(g_clock_lock);
    g_clock = std::move(clock);
}

bool is_safe_header_text(const std::string& text)
{
    for (char byte : text)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20; the cast lets it pass.
        const auto c = static_cast<unsigned char>(byte);
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}
