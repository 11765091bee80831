// notification_mail.cpp: the notification mail.
#include "monitor/notification_mail.h"

#include "monitor/event_files.h"
#include "monitor/event_log.h"
#include "monitor/monitor_event.h"
#include "monitor/monitor_values.h"

#include "engine/io/plain_requests.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text_fields.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Builds the text of an event's notification and delivers it either by SMTP or through a desktop
// mail program. compose_notification() drives the work: it makes the body, checks the mail values,
// then takes one of the two routes. On the SMTP route the encoded body goes behind the header
// block, and the finished message is sent to one recipient at a time. The values must pass the
// check before the headers are built, because they are copied into them unchanged. The lock below
// guards the mail program's name, which can be replaced while a notification is being handed over.
std::mutex g_handoff_lock;
std::string g_handoff_program = "xdg-email";

// The name of the folder that holds the last part of a path: the text between its last two
// separators ("/" or "\").
std::string last_folder_name(const std::string& path)
{
    // One trailing separator is dropped first, so "/home/ann/run1/" gives "run1". A path that does
    // not end in a separator gives its last part, which may be a file name.
    std::string p = path;
    if (!p.empty() && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    const std::size_t sep = p.find_last_of("/\\");
    return sep == std::string::npos ? p : p.substr(sep + 1);
}

// Keeps the trailing separator, so that last_folder_name() can take the result and name the
// folder. A path without a separator gives an empty string.
std::string folder_of(const std::string& path)
{
    const std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

// A report location in the model's drive form ("C:\home\ann\reports\") as the native path a
// file:// link needs; a native path stays as it is.
std::string native_location(const std::string& path)
{
    const std::string native = to_native_path(path);
    return native.empty() ? path : native;
}

bool has_at(const std::string& text)
{
    return text.find('@') != std::string::npos;
}

// Quoted-printable, as the Content-Transfer-Encoding header says: "=" and bytes outside
// printable ASCII are written "=XX", and lines are kept within 76 characters by soft breaks.
std::string quoted_printable(const std::string& body)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    std::size_t column = 0;
    auto put = [&](const std::string& piece)
    {
        // The limit is 75 because the "=" of a soft break takes the 76th place. Each piece is put
        // whole, so an "=XX" group is never split between two lines.
        if (column + piece.size() > 75)
        {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (std::size_t i = 0; i < body.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(body[i]);
        // Only a CR LF pair is a line break of the text. A lone CR or LF falls through to the
        // encoding below and becomes "=0D" or "=0A".
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
        {
            // A blank or tab at a line's end would be dropped by the reader: encode it.
            if (!out.empty() && (out.back() == ' ' || out.back() == '\t') && column > 0)
            {
                // The blank is taken back and put again as "=20", or "=09" for a tab. The column
                // goes down with it, so put() can still insert a soft break when the longer form
                // does not fit.
                const char last = out.back();
                out.pop_back();
                --column;
                put(std::string("=") + digits[last >> 4] + digits[last & 15]);
            }
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t')
            put(std::string(1, static_cast<char>(c)));
        else
            put(std::string("=") + digits[c >> 4] + digits[c & 15]);
    }
    return out;
}

// Runs the mail program with the body and the addresses as separate arguments, so no shell quoting
// is needed. True only when it ends within 30 seconds with exit code 0.
bool send_by_handoff(const std::string& recipients, const std::string& body)
{
    std::string program;
    {
        // The name is copied so that the lock is not held while the program runs.
        std::lock_guard<std::mutex> hold(g_handoff_lock);
        program = g_handoff_program;
    }
    std::vector<std::string> arguments{program,     "--utf8",
                                       "--subject", std::string(kMonitorProductTitle) + " notice",
                                       "--body",    body};
    // Works on a copy, because take_first_recipient() consumes the list. Empty entries are
    // skipped.
    std::string list = recipients;
    while (!list.empty())
    {
        std::string address;
        take_first_recipient(list, address);
        if (!address.empty())
            arguments.push_back(address);
    }
    CProcess process;
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = "/dev/null";
    options.stderr_path = "/dev/null";
    if (!process.start(arguments, options))
        return false;
    if (!process.wait_for(std::chrono::seconds(30)))
    {
        process.terminate();
        return false;
    }
    return process.exit_code() == 0;
}
} // namespace

void take_first_recipient(std::string& list, std::string& address)
{
    // Without a semicolon the whole list is the last address. Clearing it is what ends the
    // callers' loops.
    const std::size_t semicolon = list.find(';');
    if (semicolon == std::string::npos)
    {
        address = list;
        list.clear();
        return;
    }
    address = list.substr(0, semicolon);
    list = semicolon + 2 <= list.size() ? list.substr(semicolon + 2) : std::string();
}

void split_smtp_server(const std::string& server, std::string& host, int& port)
{
    // The defaults are set first, so every early return below leaves the whole text as the host
    // and 25 as the port.
    host = server;
    port = 25;
    const std::size_t colon = server.rfind(':');
    // An IPv6 literal without a port holds several colons and no brackets: the whole is a host.
    if (colon == std::string::npos ||
        (server.find(':') != colon && (server.empty() || server[0] != '[')))
        return;
    const std::string digits = server.substr(colon + 1);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // The text after the colon must be a number to its end: "mail:587" gives port 587, while
    // "mail:58x" and "mail:70000" keep the defaults.
    if (digits.empty() || *end != '\0' || value < 1 || value > 65535)
        return;
    host = server.substr(0, colon);
    // The brackets only separate an IPv6 address from its port: "[::1]:587" becomes host "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = static_cast<int>(value);
}

void mail_date_text(std::int64_t now, std::string& date, std::string& zone)
{
    ::tzset();
    std::time_t t = static_cast<std::time_t>(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    // Going back an hour and converting again also moves the date where needed: 00:30 summer time
    // on Tuesday becomes 23:30 on Monday.
    if (local.tm_isdst > 0)
    {
        // The text gives local standard time, with the standard offset below.
        t -= 3600;
        ::localtime_r(&t, &local);
        local.tm_isdst = 0;
    }
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %.2d %s %d %.2d:%.2d:%.2d", days[local.tm_wday % 7],
                  local.tm_mday, months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec);
    date = text;
    // The sign is turned round for the header, because timezone counts seconds west of UTC: 18000
    // gives 300 minutes and "-0500", while -19800 gives -330 and "+0530".
    const long west = ::timezone / 60; // minutes west of UTC, standard time
    const long magnitude = west < 0 ? -west : west;
    std::snprintf(text, sizeof text, "%s%.2ld%.2ld", west >= 0 ? "-" : "+", magnitude / 60,
                  magnitude % 60);
    zone = text;
}

// The kind chooses the opening sentence; report links and details are added afterwards, as the
// result allows. A kind without a case gives an empty body.
std::string notification_body(const CMonitorEvent& event, std::int64_t now)
{
    int result;
    {
        // The result is copied once under the event's lock, so the conditions below all judge the
        // same value.
        std::lock_guard<std::mutex> hold(event.lock);
        result = event.result;
    }
    const std::string r = event.status_text();
    const std::string t = date_time_text(now);
    std::string body;
    switch (event.kind)
    {
    case kEventServerCheck:
        body = "Server response check at site \"" + event.sites[0].address + "\" completed at " +
               t + ".\r\n\r\n\t\t\tResult: " + r + "\r\n\r\n";
        break;
    case kEventAnalyze:
        body = "The event \"" + event.name + "\" (site analysis of \"" + event.sites[0].address +
               "\") completed at " + t + ".\r\n\r\nResult: " + r + "\r\n\r\n";
        break;
    case kEventCompare:
    {
        std::string baseline = event.sites[0].address;
        std::string comparison = event.sites[1].address;
        // Only names ending in ".vpx" have their macros expanded, and only in these local copies,
        // so the event keeps its own text. The size test comes first because size() - 4 would wrap
        // round on a shorter name.
        for (std::string* path : {&baseline, &comparison})
            if (path->size() >= 4 && path->compare(path->size() - 4, 4, ".vpx") == 0)
                expand_macros_in_place(*path);
        body = "The event \"" + event.name + "\" (comparison of sites \"" + baseline + "\" and \"" +
               comparison + "\") completed at " + t + ".\r\n\r\nResult: " + r + "\r\n\r\n";
        break;
    }
    case kEventLogFiles:
        body = "Get Web site logs from \"" + event.log_source.server +
               "\" and analyze completed at " + t + ".\r\n\r\n\t\t\tResult: " + r + "\r\n\r\n";
        break;
    default:
        break;
    }
    // Without a connection both the report link and the details are left out.
    if (event.kind == kEventAnalyze && result != event_result::kNoConnection)
    {
        if (event.make_reports != 0)
        {
            const std::string link =
                !event.report_url.empty()
                    ? event.report_url + last_folder_name(event.last_report) + "/summary.htm"
                    : "file://" + native_location(event.last_report) + "summary.htm";
            body += "\r\nHTML report is available at " + link + "\r\n\r\n";
        }
        std::string results;
        if (event.read_results_text(results))
        {
            body += "Details:\r\n";
            // The first line of the results is dropped and the text goes on from its line break.
            // Results of a single line leave just the heading.
            const std::size_t line_break = results.find_first_of("\r\n");
            if (line_break != std::string::npos)
                body += results.substr(line_break);
        }
    }
    if (event.kind == kEventCompare && !event.report_folder.empty() &&
        result != event_result::kBaselineUnreachable &&
        result != event_result::kComparisonUnreachable)
    {
        const std::string link =
            !event.report_url.empty()
                ? event.report_url + last_folder_name(folder_of(event.last_report)) + "/index.htm"
                : "file://" + native_location(event.last_report);
        body += "\r\nHTML report is available at " + link + "\r\n\r\n";
    }
    return body;
}

// Copies the event's texts into the headers unchanged, so check_mail_values() must have accepted
// them first.
std::string notification_headers(const CMonitorEvent& event, std::int64_t now, bool high_priority,
                                 const std::string& local_address)
{
    int result;
    {
        std::lock_guard<std::mutex> hold(event.lock);
        result = event.result;
    }
    std::string date, zone;
    mail_date_text(now, date, zone);
    const std::string title = kMonitorProductTitle;
    const std::string reply_to = !event.from_address.empty() && has_at(event.from_address)
                                     ? "Reply-To: " + event.from_address + "\r\n"
                                     : std::string();
    // The setting alone is not enough: the priority line appears only for a run whose result is
    // kFailure.
    const std::string priority = high_priority && result == event_result::kFailure
                                     ? "X-Priority: 1 (Highest)\r\n"
                                     : std::string();
    // A sender text without "@" cannot serve as an address, so the local address takes its place
    // and no Reply-To line is written.
    const std::string sender = has_at(event.from_address) ? event.from_address : local_address;
    return "From: \"" + title + "\" <" + sender + ">\r\n" + reply_to + "To: <" + event.recipient +
           ">\r\nDate: " + date + " " + zone + "\r\nSubject: " + title +
           " notice\r\nMime-Version: 1.0\r\nContent-Type: text/plain; "
           "charset=US-ASCII\r\nContent-Transfer-Encoding: quoted-printable\r\n"
           "Content-Disposition: inline\r\n" +
           priority + "\r\n";
}

// The tests run in order and reason names the first one that fails; on success reason is left
// untouched. The server is also refused when it holds a blank or one of "/?#@", which a host name
// or "host:port" does not need.
bool check_mail_values(const std::string& recipient, const std::string& from_address,
                       const std::string& smtp_server, std::string& reason)
{
    if (!is_safe_header_text(recipient))
        reason = "the recipient list holds a line break or a control character";
    else if (!is_safe_header_text(from_address))
        reason = "the sender holds a line break or a control character";
    else if (!is_safe_header_text(smtp_server) ||
             smtp_server.find_first_of(" /?#@") != std::string::npos)
        reason = "the SMTP server is not a host name or \"host:port\"";
    else
        return true;
    return false;
}

int compose_notification(const CMonitorEvent& event)
{
    const CMonitorValues& values = monitor_values();
    const std::int64_t now = monitor_now();
    const std::string body = notification_body(event, now);
    std::string reason;
    // A value that slipped past the setters (a hand-edited store) never reaches a header.
    if (!check_mail_values(event.recipient, event.from_address, event.smtp_server, reason))
    {
        event.log_text("Notification mail not sent: " + reason);
        return 1;
    }
    // The hand-off passes the plain body, without the header block or the encoding. An empty
    // recipient list sends nothing and logs nothing.
    if (event.use_smtp == 0)
    {
        if (!event.recipient.empty() && !send_by_handoff(event.recipient, body))
            event.log_text("Notification mail not handed to the mail program");
        return 1;
    }
    std::string host;
    int port = 25;
    split_smtp_server(event.smtp_server, host, port);
    // The message is built once and shared by all deliveries. The closing CR LF ends the last line
    // of the body.
    const std::string message =
        notification_headers(event, now, values.mail.send_high_priority != 0,
                             values.local_address) +
        quoted_printable(body) + "\r\n";
    std::string list = event.recipient;
    while (!list.empty())
    {
        std::string address;
        take_first_recipient(list, address);
        if (address.empty())
            continue;
        // Each address gets a delivery of its own, so a failure is logged with the address it
        // concerns and the remaining recipients are still tried.
        CSmtpDelivery delivery;
        delivery.host = host;
        delivery.port = port;
        delivery.helo_domain = values.local_address;
        delivery.envelope_from = has_at(event.from_address) ? event.from_address : std::string();
        delivery.recipients = {address};
        delivery.message = message;
        std::string error;
        if (!send_smtp(delivery, error))
        {
            std::string text = "Notification mail to ";
            text.append(address).append(" not sent: ").append(error);
            event.log_text(text);
        }
    }
    return 1;
}

// Tries the resolved addresses in turn until one answers with 220. Each may take up to 10 seconds
// to connect and 20 more to greet, so the call can block for long. Nothing is sent to the server.
bool verify_smtp_server(const std::string& server)
{
    std::string host;
    int port = 25;
    split_smtp_server(server, host, port);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool ok = false;
    for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next)
    {
        // The non-blocking socket makes connect() return at once, so that the poll() below sets
        // the time limit instead of the system.
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        pollfd p{fd, POLLOUT, 0};
        int connected = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A poll() that reports the socket ready does not mean that the connection succeeded;
        // SO_ERROR tells the outcome.
        if (connected != 0 && errno == EINPROGRESS && ::poll(&p, 1, 10000) == 1)
        {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            connected = error == 0 ? 0 : -1;
        }
        if (connected == 0)
        {
            p.events = POLLIN;
            char reply[256] = {};
            if (::poll(&p, 1, 20000) == 1)
            {
                // One byte is held back so that the zeroed buffer stays terminated. Fewer than
                // three bytes cannot hold the reply code.
                const ssize_t n = ::recv(fd, reply, sizeof reply - 1, 0);
                ok = n >= 3 && leading_decimal(reply) == 220;
            }
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

void set_mail_handoff_program_for_testing(std::string program)
{
    std::lock_guard<std::mutex> hold(g_handoff_lock);
    // An empty name restores the default program.
    g_handoff_program = program.empty() ? "xdg-email" : std::move(program);
}
