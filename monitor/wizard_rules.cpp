/*
 * Checks what was entered for a scheduled event and turns it into stored form and back, without
 * needing a window. The text rules depend on their arguments alone; the autostart functions read
 * the environment and touch the disk, and applying an edit changes the stored event, its result
 * files and its log entries. Recipient lists must go through normalize_recipients before
 * check_recipients, which splits only at "; ". The time limit and FTP address functions come in
 * pairs that split a stored value into parts and join them again.
 */
#include "monitor/wizard_rules.h"

#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/monitor_event.h"

#include "core/url.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool is_recipient_separator(char c)
{
    return c == ' ' || c == ',' || c == ';';
}

std::string normalize_recipients(const std::string& text)
{
    std::string out;
    bool pending = false;
    for (const char c : text)
    {
        if (is_recipient_separator(c))
        {
            // A separator is only remembered here and written when the next address character
            // arrives, so none is left at either end: ", a ,; b;" becomes "a; b".
            pending = !out.empty();
            continue;
        }
        if (pending)
            out += "; ";
        pending = false;
        out += c;
    }
    return out;
}

bool is_mail_address(const std::string& text)
{
    const std::size_t at = text.find('@');
    // Exactly one "@" is required, with at least one character on each side; the domain checks
    // below rely on that, since front() and back() need a non-empty string.
    if (at == std::string::npos || at == 0 || at + 1 >= text.size() ||
        text.find('@', at + 1) != std::string::npos)
        return false;
    for (const char c : text)
    {
        // Unsigned, so that UTF-8 bytes of 0x80 and above pass the lower bound instead of
        // comparing as negative.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
            c == '(' || c == ')' || c == '[' || c == ']' || c == '\\')
            return false;
    }
    const std::string domain = text.substr(at + 1);
    // A domain without a dot passes, as in "a@host"; "a@.b", "a@b." and "a@b..c" do not.
    return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
}

bool check_recipients(const std::string& list, std::string& bad)
{
    std::size_t from = 0;
    // The "<=" gives an empty list, or the empty piece after a final "; ", one more pass, which
    // fails with bad set to "". After a last good address from is size + 2, which ends the loop.
    while (from <= list.size())
    {
        std::size_t end = list.find("; ", from);
        if (end == std::string::npos)
            end = list.size();
        const std::string address = list.substr(from, end - from);
        if (!is_mail_address(address))
        {
            bad = address;
            return false;
        }
        from = end + 2;
    }
    return true;
}

int check_event_name(const std::string& name, const CEventList& list, int own_id)
{
    if (name.empty())
        return 631;
    // Names are compared with case, and own_id lets an event keep its own name. This runs before
    // the quote check, so a taken name that also holds a quote gives 632.
    for (const CMonitorEvent& other : list)
        if (other.id != own_id && other.name == name)
            return 632;
    if (name.find('"') != std::string::npos)
        return 633;
    return 0;
}

std::string event_name_message(int number)
{
    switch (number)
    {
    case 631:
        return "Please enter a name for this event";
    case 632:
        return "The event with the same name already exists. Please select another name.";
    case 633:
        return "Event names cannot contain quotes. Please enter another name.";
    default:
        return {};
    }
}

std::string default_report_folder(const std::string& program_folder, const std::string& name,
                                  const std::string& first_address)
{
    std::string folder = program_folder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string safe = name;
    // Replacing "/" and "\" also keeps the name a single folder level: "a/b" becomes "a_b".
    for (char& c : safe)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            c = '_';
    return folder + "Reports/" + safe + (is_http_url(first_address) ? "/HTTP/" : "/File/");
}

void split_time_limit(int seconds, int& unit, int& count)
{
    // The largest unit that divides evenly wins, so no remainder is lost: 7200 gives 2 hours, 5400
    // gives 90 minutes, 90 stays 90 seconds, and 0 comes out as 0 hours.
    if (seconds % 3600 == 0)
    {
        unit = 0;
        count = seconds / 3600;
    }
    else if (seconds % 60 == 0)
    {
        unit = 1;
        count = seconds / 60;
    }
    else
    {
        unit = 2;
        count = seconds;
    }
}

int time_limit_seconds(int unit, int count)
{
    return unit == 0 ? count * 3600 : unit == 1 ? count * 60 : count;
}

int time_limit_maximum(int unit)
{
    return unit == 0 ? 48 : 120;
}

std::int64_t next_midnight_utc(std::int64_t now)
{
    // The integer division drops the time of day: 100000 gives 86400 + 86400 = 172800. A time
    // exactly at midnight moves on to the following one.
    return now / 86400 * 86400 + 86400;
}

bool start_in_range(std::int64_t time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return false;
    const int year = local.tm_year + 1900;
    return year >= 1998 && year <= 2037;
}

std::string size_estimate_text(const std::string& threshold_text)
{
    std::size_t i = 0;
    while (i < threshold_text.size() && threshold_text[i] == ' ')
        ++i;
    long n = 0;
    // Reading stops at the first non-digit or once n reaches 100000, so n has at most six digits
    // and cannot overflow.
    while (i < threshold_text.size() && threshold_text[i] >= '0' && threshold_text[i] <= '9' &&
           n < 100000)
        n = n * 10 + (threshold_text[i++] - '0');
    if (n == 0)
        return {};
    // For 1000 this is 1000 * 28800 * 0.8 / 10 = 2304000 bytes, or 2250 KB, shown as "2,250".
    const auto bytes = static_cast<long long>(static_cast<double>(n) * 28800 * 0.8) / 10;
    std::string digits = std::to_string(bytes / 1024);
    // Commas go in from the right, so an insertion does not shift the positions still to come.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return "(Approx. " + digits + " KB based on 28.8 bps throughput)";
}

std::string prepare_report_url(const std::string& text)
{
    if (text.empty())
        return text;
    std::string url = text;
    for (char& c : url)
        if (c == '\\')
            c = '/';
    if (!is_http_url(url) && !starts_with_no_case(url, "file://"))
        url = "http://" + url;
    if (url.back() != '/')
        url += '/';
    return url;
}

void split_ftp_address(const std::string& address, std::string& host, std::string& path)
{
    std::string rest = starts_with_no_case(address, "ftp://") ? address.substr(6) : address;
    const std::size_t slash = rest.find('/');
    // Without a slash, substr gets npos as its length and takes the whole rest as host.
    host = rest.substr(0, slash);
    path = slash == std::string::npos ? "/" : rest.substr(slash);
}

std::string join_ftp_address(const std::string& host, const std::string& path)
{
    std::string server = starts_with_no_case(host, "ftp:") ? host : "ftp://" + host;
    const bool server_ends = !server.empty() && (server.back() == '/' || server.back() == '\\');
    const bool path_starts = !path.empty() && (path.front() == '/' || path.front() == '\\');
    std::string joined;
    if (server_ends && path_starts)
        joined = server + path.substr(1);
    else if (server_ends || path_starts)
        joined = server + path;
    else
        joined = server + "/" + path;
    if (joined.size() >= 2 && (joined.back() == '/' || joined.back() == '\\'))
        joined.pop_back();
    for (char& c : joined)
        if (c == '\\')
            c = '/';
    return joined;
}

std::string autostart_entry_path()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of the home folder.
    if (config != nullptr && config[0] == '/')
        folder = config;
    else
    {
        const std::string home = user_home_folder();
        if (home.empty())
            return {};
        folder = home + "/.config";
    }
    return folder + "/autostart/sentix.desktop";
}

bool autostart_entry_exists()
{
    const std::string path = autostart_entry_path();
    std::error_code error;
    // The error_code overload does not throw for a path that cannot be examined; it then answers
    // false.
    return !path.empty() && fs::exists(path, error);
}

bool create_autostart_entry(const std::string& program)
{
    const std::string path = autostart_entry_path();
    if (path.empty())
        return false;
    // An existing entry is left as it is, even when it starts another program path.
    if (autostart_entry_exists())
        return true;
    std::error_code error;
    // The error is not looked at here: if the folder is still missing, the write below fails and
    // gives false.
    fs::create_directories(fs::path(path).parent_path(), error);
    // The program path is quoted as the desktop-entry rules ask, so blanks in it survive.
    std::string quoted = "\"";
    for (const char c : program)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += "\\\\";
        quoted += c;
    }
    quoted += "\"";
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Vorda Sentinex\n"
                              "Comment=Runs the scheduled site checks\nExec=" +
                              quoted + " /hide\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return write_file_atomically(path, entry, 0644);
}

bool remove_autostart_entry()
{
    const std::string path = autostart_entry_path();
    std::error_code error;
    if (path.empty() || !fs::exists(path, error))
        return true;
    return fs::remove(path, error);
}

bool apply_event_edit(CMonitorEvent& stored, CMonitorEvent copy)
{
    copy.next_run = 0;
    // The comparison must come before the assignment at the end, which overwrites the old
    // addresses and kind.
    const bool reset = copy.sites[0].address != stored.sites[0].address ||
                       copy.sites[1].address != stored.sites[1].address || copy.kind != stored.kind;
    if (reset)
    {
        copy.successes = 0;
        copy.failures = 0;
        copy.unseen_failure = 0;
        copy.result = 7;
        copy.previous_result = 1;
        copy.last_started = 0;
        copy.last_finished = 0;
        // Called on stored while it still holds the values from before the edit, not on the copy.
        stored.delete_result_files();
        mark_event_log_entries(static_cast<std::uint32_t>(stored.id));
    }
    // Whatever id the copy carries is dropped, so the event keeps its identity.
    copy.id = stored.id;
    // The assignment takes the event's lock itself and leaves row_current alone.
    stored = copy;
    return reset;
}
