// monitor_event.cpp: the event record, its texts, its stored form and its results.
#include "monitor/monitor_event.h"

#include "monitor/event_files.h"
#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/monitor_values.h"

#include "core/url.h"
#include "core/utilities.h"
#include "engine/read/site_record_file.h"
#include "engine/storage/scrambler.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/hex_digits.h"
#include "platform/text_fields.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Next number a new record tries as its id. Being atomic, it never hands two threads the same
// number, and it keeps growing while the process runs, except when the testing reset puts it back
// to 0.
std::atomic<int> g_next_id{0};

// Keeps only the low 32 bits, so a negative value comes out as its two's complement: -1 is written
// as "ffffffff", 255 as "ff". No leading zeros and no prefix are written.
std::string hex(std::int64_t value)
{
    char text[32];
    std::snprintf(
        text, sizeof text, "%llx",
        static_cast<unsigned long long>(static_cast<std::uint64_t>(value) & 0xffffffffull));
    return text;
}

// Reads all characters, without a length limit; the final mask then keeps the last eight digits.
// An empty text gives 0, the same as a stored "0", so a caller that must tell them apart checks
// the text itself with is_hex().
std::int64_t parse_hex(const std::string& text)
{
    std::uint64_t value = 0;
    for (char c : text)
    {
        // A stray byte counts as a zero digit.
        value <<= 4;
        if (const int digit = hex_digit_value(c); digit >= 0)
            value += static_cast<std::uint64_t>(digit);
    }
    // The stored form is 32 bits wide: ids, limits and counts read back as the signed values they
    // were, times as the unsigned seconds they are.
    return static_cast<std::int64_t>(value & 0xffffffffull);
}

// Takes the 32 bits as a signed number, the reverse of hex() for ints: "ffffffff" gives -1, where
// parse_hex() alone gives 4294967295.
int parse_signed_hex(const std::string& text)
{
    return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(parse_hex(text))));
}

// Text fields cannot hold the separator: a comma is stored as "%2C" and a percent sign as "%25",
// so a name or address with a comma reads back whole. A text written without these escapes reads
// as it was unless it holds one of the two sequences.
std::string escape_field(const std::string& text)
{
    // The percent sign has to be escaped as well: a name that really contains "%2C" is stored as
    // "%252C" and so does not turn into a comma when read.
    std::string out;
    for (char c : text)
    {
        if (c == ',')
            out += "%2C";
        else if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

std::string unescape_field(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Both code characters must still be in the text; a percent sign nearer to the end is kept
        // as it is. The bound also keeps i + 2 inside the text.
        if (text[i] == '%' && i + 2 < text.size())
        {
            // Upper-cased so that "%2c" is accepted like "%2C".
            const std::string code = uppered(text.substr(i + 1, 2));
            if (code == "2C")
            {
                out += ',';
                // Steps over the two code characters, and the loop's own increment passes the
                // percent sign. The decoded character is not looked at again, so "%252C" becomes
                // "%2C" and stops there.
                i += 2;
                continue;
            }
            if (code == "25")
            {
                out += '%';
                i += 2;
                continue;
            }
        }
        // A percent sign with any other code after it is ordinary text, and only that one
        // character is consumed here.
        out += text[i];
    }
    return out;
}

// The cursor walk of the stored text: a field up to the next comma; past the end every field
// is empty.
class CFieldReader
{
public:
    explicit CFieldReader(const std::string& text) : m_text(text) {}
    std::string next()
    {
        // A position equal to the size is still a field: after "a," the second call returns the
        // empty field behind the comma, and only later calls are past the end.
        if (m_pos > m_text.size())
            return {};
        const std::size_t comma = m_text.find(',', m_pos);
        std::string field;
        if (comma == std::string::npos)
        {
            field = m_text.substr(m_pos);
            // One beyond the size marks the last field as taken; the size itself would give one
            // more field.
            m_pos = m_text.size() + 1;
        }
        else
        {
            field = m_text.substr(m_pos, comma - m_pos);
            m_pos = comma + 1;
        }
        ++m_count;
        if (!field.empty())
            ++m_filled;
        return field;
    }
    int number() { return leading_decimal(next()); }
    int filled() const { return m_filled; }

private:
    // A reference, not a copy: the stored text must outlive the reader.
    const std::string& m_text;
    std::size_t m_pos = 0;
    int m_count = 0;
    int m_filled = 0;
};

// Stricter than leading_decimal(): the whole field must be digits after an optional minus sign.
// Empty text and a lone "-" are refused, "-5" passes.
bool is_decimal(const std::string& text)
{
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Needed beside parse_hex(), which turns an empty or garbled field into a number without
// complaint.
bool is_hex(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Puts the time in place of the first "%s" by plain text replacement, not by printf, so other
// percent signs in the pattern do no harm. A time of 0 means there is none and leaves the place
// empty; a pattern without the mark is returned unchanged.
std::string with_time(const std::string& pattern, std::int64_t time)
{
    const std::string when = time == 0 ? std::string() : date_time_text(time);
    std::string out;
    const std::size_t at = pattern.find("%s");
    if (at == std::string::npos)
        return pattern;
    return pattern.substr(0, at) + when + pattern.substr(at + 2);
}

} // namespace

// ---- Identity -----------------------------------------------------------------------------------

CMonitorEvent::CMonitorEvent()
{
    // Ids already used by an event of the list are passed over; the counter only grows, so a
    // temporary record also uses up its number.
    do
        id = g_next_id++;
    while (event_list().has_id(id));
    // A new event starts with the mail settings currently in force. They are copied into the
    // record, so a later change of the defaults does not reach events that already exist.
    const CMailDefaults& mail = monitor_values().mail;
    notify_mode = mail.notify_mode;
    recipient = mail.recipient;
    use_smtp = mail.use_smtp;
    smtp_server = mail.smtp_server;
    from_address = mail.from_address;
}

// The copy takes over the id too, so it stands for the same event. No number is drawn from the
// counter, and the lock is the new record's own.
CMonitorEvent::CMonitorEvent(const CMonitorEvent& other)
{
    copy_from(other);
}

CMonitorEvent& CMonitorEvent::operator=(const CMonitorEvent& other)
{
    if (this != &other)
        copy_from(other);
    return *this;
}

// Copies field by field because the lock itself cannot be copied. A field added to the class must
// be added here as well, or copies silently lose it.
void CMonitorEvent::copy_from(const CMonitorEvent& o)
{
    // The result fields go through locals so that the two locks are never held together. Two
    // threads copying a pair of records in opposite directions therefore cannot block each other.
    int o_result, o_previous, o_successes, o_failures, o_unseen;
    {
        std::lock_guard<std::mutex> hold(o.lock);
        o_result = o.result;
        o_previous = o.previous_result;
        o_successes = o.successes;
        o_failures = o.failures;
        o_unseen = o.unseen_failure;
    }
    std::lock_guard<std::mutex> hold(lock);
    kind = o.kind;
    schedule_kind = o.schedule_kind;
    start = o.start;
    every_count = o.every_count;
    every_unit = o.every_unit;
    weekdays = o.weekdays;
    id = o.id;
    next_run = o.next_run;
    result = o_result;
    previous_result = o_previous;
    successes = o_successes;
    failures = o_failures;
    unseen_failure = o_unseen;
    last_started = o.last_started;
    last_finished = o.last_finished;
    notify_mode = o.notify_mode;
    recipient = o.recipient;
    use_smtp = o.use_smtp;
    smtp_server = o.smtp_server;
    from_address = o.from_address;
    limit_enabled = o.limit_enabled;
    limit_seconds = o.limit_seconds;
    results_sum = o.results_sum;
    previous_results_sum = o.previous_results_sum;
    report_folder = o.report_folder;
    last_report = o.last_report;
    report_url = o.report_url;
    make_reports = o.make_reports;
    name = o.name;
    log_source = o.log_source;
    failed_logs = o.failed_logs;
    sites = o.sites;
}

// Numbering starts from 0 again, but the constructor still passes over ids that the event list
// holds.
void reset_event_ids_for_testing()
{
    g_next_id = 0;
}

// ---- Texts --------------------------------------------------------------------------------------

std::string date_time_text(std::int64_t time)
{
    // Negative times and times the system cannot convert become the text "Error", so callers get
    // something to show in each case.
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (time < 0 || ::localtime_r(&t, &local) == nullptr)
        return "Error";
    if (time > 0)
    {
        // The user's formats (LANG, LC_TIME), as the main program shows its times.
        const std::string text = format_date_time(time, 1, 1, true);
        return text.empty() ? "Error" : text;
    }
    // Only time 0 reaches this point. It is formatted with the C library's locale as clock then
    // date, and strftime's 0, which means the text did not fit, also gives "Error".
    char clock[32];
    char date[64];
    if (std::strftime(clock, sizeof clock, "%H:%M", &local) == 0 ||
        std::strftime(date, sizeof date, "%x", &local) == 0)
        return "Error";
    return std::string(clock) + " " + date;
}

// Short text for the current result, also used by log_message() for its number 111. The codes are
// those set by record_exit_code() and elsewhere; an unknown code gives an empty text.
std::string CMonitorEvent::status_text() const
{
    switch (result)
    {
    case 0:
        return "Success";
    case 1:
        return "Failure";
    case 2:
        return "Task execution stopped by user";
    case 3:
        return "Timeout";
    case 4:
        // Result 4 says that the source could not be reached, and the source decides the wording:
        // a log server first, then a web address, and otherwise a site taken as local, whose home
        // page is missing.
        if (!log_source.server.empty())
            return "Unable to retrieve the log file(s).";
        if (starts_with_no_case(sites[0].address, "http:") ||
            starts_with_no_case(sites[0].address, "https:"))
            return "Failed to connect to site";
        return "Unable to locate the home page";
    case 5:
        return "Failed to connect to baseline site";
    case 6:
        return "Failed to connect to comparison site";
    // These three share one short text; result_details() tells 8 (no site map) and 9 (no reports
    // folder) apart.
    case 7:
    case 8:
    case 9:
        return "Task execution was not completed";
    case 10:
        return "Log analysis tool did not complete successfully.";
    case 11:
        return "Log analysis tool did not start.";
    case 12:
        return "Log analysis already running.";
    case 13:
        return "Analysis successful, but the following log files were not retrieved:\r\n\r\n" +
               failed_logs;
    default:
        return {};
    }
}

// Longer companion of status_text() with the same codes. Results of a run that came to its end
// carry last_finished, so that field must be set before the text is asked for; stopped, timed-out
// and uncompleted runs show no time.
std::string CMonitorEvent::result_details() const
{
    switch (result)
    {
    case 0:
        return with_time("Task completed at %s.\r\nResult: success.", last_finished);
    case 1:
        return with_time("Task completed at %s.\r\nResult: failure.", last_finished);
    case 2:
        return "Task execution was not completed.\r\nOperation stopped by user.";
    case 3:
        return "Task execution was not completed.\r\nOperation timed out.";
    case 4:
        // The same order of tests as in status_text(); the two must be changed together or the
        // short and long texts disagree.
        if (!log_source.server.empty())
            return with_time("Task completed at %s.\r\nResult: Failed to retrieve the log file(s).",
                             last_finished);
        if (starts_with_no_case(sites[0].address, "http:") ||
            starts_with_no_case(sites[0].address, "https:"))
            return with_time("Task completed at %s.\r\nResult: Failed to connect to site.",
                             last_finished);
        return with_time("Task completed at %s.\r\nResult: Unable to locate the home page.",
                         last_finished);
    case 5:
        return with_time("Task completed at %s.\r\nResult: Failed to connect to baseline site.",
                         last_finished);
    case 6:
        return with_time("Task completed at %s.\r\nResult: Failed to connect to comparison site.",
                         last_finished);
    case 7:
        return "Task execution was not completed";
    case 8:
        return "Task execution was not completed.\r\nSite map was not found.";
    case 9:
        return "Task Execution was not completed\r\nThe specified reports directory does not "
               "exist.";
    case 10:
        return "Task execution was not completed: log analysis tool did not complete "
               "successfully.";
    case 11:
        return "Task execution was not completed: log analysis tool did not start.";
    case 12:
        return "Task execution was not completed: log analysis already running.";
    case 13:
        return with_time("Task completed at %s: Result: Analysis successful, but the following "
                         "log files could not be downloaded:\r\n\r\n",
                         last_finished) +
               failed_logs;
    default:
        return {};
    }
}

std::string CMonitorEvent::action_name() const
{
    switch (kind)
    {
    case 0:
        return "Not set";
    case 1:
        return "Check server response";
    case 2:
        return "Analyze site";
    case 3:
        return "Compare sites";
    case 4:
        return "Analyze log files";
    default:
        return {};
    }
}

// What the event works on, as one text: the log server for a log-file event, both sites as "first;
// second" for a comparison, and the first site for the other kinds.
std::string CMonitorEvent::address_text() const
{
    if (kind == kEventLogFiles)
        return log_source.server;
    if (kind == kEventCompare)
        return sites[0].address + "; " + sites[1].address;
    return sites[0].address;
}

// ---- Stored form --------------------------------------------------------------------------------

std::string CMonitorEvent::to_registry_string() const
{
    // The fields have no names, only their place, so the order here must match
    // from_registry_string() exactly. A field put in the middle would shift those behind it in
    // texts already stored. The next run time and the sites' blobs are not part of the text.
    std::ostringstream out;
    auto s = [&](const std::string& text) { out << escape_field(text) << ','; };
    auto d = [&](long long value) { out << value << ','; };
    auto x = [&](std::int64_t value) { out << hex(value) << ','; };
    // Taken together under the lock so that the result and its counters belong to the same moment,
    // even when a run is being recorded on another thread.
    int r, pr, su, fa, un;
    {
        std::lock_guard<std::mutex> hold(lock);
        r = result;
        pr = previous_result;
        su = successes;
        fa = failures;
        un = unseen_failure;
    }
    s(sites[0].address);
    s(sites[1].address);
    s(smtp_server);
    s(from_address);
    s(recipient);
    s(report_folder);
    s(report_url);
    d(make_reports);
    x(id);
    d(limit_enabled);
    x(limit_seconds);
    d(use_smtp);
    d(notify_mode);
    d(kind);
    d(schedule_kind);
    x(start);
    d(every_count);
    d(every_unit);
    for (int day : weekdays)
        d(day);
    d(su);
    d(fa);
    d(un);
    x(last_started);
    x(last_finished);
    d(r);
    d(pr);
    x(results_sum);
    x(previous_results_sum);
    s(name);
    s(last_report);
    s(log_source.server);
    s(log_source.username);
    // The encoded form consists of digits only, so escaping leaves it unchanged and the reader
    // decodes it without unescaping first.
    s(encode_hidden_text(log_source.password));
    // Last field, so no comma follows it.
    out << escape_field(failed_logs);
    return out.str();
}

// Fills the record while reading, before the checks at the end. After false the record holds a
// mixture of read and empty values and must not be used as an event.
bool CMonitorEvent::from_registry_string(const std::string& text)
{
    CFieldReader f(text);
    auto s = [&] { return unescape_field(f.next()); };
    sites[0].address = s();
    sites[1].address = s();
    smtp_server = s();
    from_address = s();
    recipient = s();
    report_folder = s();
    report_url = s();
    make_reports = f.number();
    // The raw text is kept for the check at the end, because the parsed number no longer shows
    // whether the field was missing.
    const std::string id_field = f.next();
    id = parse_signed_hex(id_field);
    limit_enabled = f.number();
    limit_seconds = parse_signed_hex(f.next());
    use_smtp = f.number();
    notify_mode = f.number();
    const std::string kind_field = f.next();
    kind = leading_decimal(kind_field);
    const std::string schedule_field = f.next();
    schedule_kind = leading_decimal(schedule_field);
    start = parse_hex(f.next());
    // For this schedule kind, of either sign, start is a signed value and not a time: a stored
    // "ffffffff" has to become -1, not 4294967295. The schedule kind is stored ahead of start, so
    // it is already known here.
    if (std::abs(schedule_kind) == kScheduleAfterEvent)
        start = parse_signed_hex(hex(start));
    every_count = f.number();
    every_unit = f.number();
    for (int& day : weekdays)
        day = f.number();
    {
        std::lock_guard<std::mutex> hold(lock);
        successes = f.number();
        failures = f.number();
        unseen_failure = f.number();
        last_started = parse_hex(f.next());
        last_finished = parse_hex(f.next());
        result = f.number();
        previous_result = f.number();
    }
    results_sum = static_cast<std::uint32_t>(parse_hex(f.next()));
    previous_results_sum = static_cast<std::uint32_t>(parse_hex(f.next()));
    name = s();
    last_report = s();
    log_source.server = s();
    log_source.username = s();
    log_source.password = decode_hidden_text(f.next());
    failed_logs = s();
    // What makes a stored text an event's: its identity and kind fields (9, 14, 15) are there and
    // well formed, and the kind is one of the five. Anything else (a truncated or overwritten
    // value) is not loaded as an event.
    return is_hex(id_field) && is_decimal(kind_field) && is_decimal(schedule_field) && kind >= 0 &&
           kind <= 4;
}

// Four digits holding twice the byte count, then three decimal digits for each scrambled byte: a
// text of 3 bytes gives "0006" and nine more digits, 13 characters in all. An empty text stays
// empty, without a head.
std::string encode_hidden_text(const std::string& text)
{
    if (text.empty())
        return {};
    std::string bytes = text;
    xor_scramble(current_scrambler_key(), bytes);
    char head[16];
    std::snprintf(head, sizeof head, "%.4d", static_cast<int>(bytes.size() * 2 % 10000));
    std::string out = head;
    for (char byte : bytes)
    {
        // The cast to unsigned char keeps bytes above 127 positive, so each one takes exactly
        // three digits, as the fixed step of the decoder requires.
        char digits[8];
        std::snprintf(digits, sizeof digits, "%.3d", static_cast<unsigned char>(byte));
        out += digits;
    }
    return out;
}

// Undoes encode_hidden_text() with the current scrambler key. A text too short for the four-digit
// head gives an empty result.
std::string decode_hidden_text(const std::string& text)
{
    if (text.size() < 4)
        return {};
    const int count = leading_decimal(std::string_view(text).substr(0, 4)) / 2;
    std::string bytes;
    for (int i = 0; i < count; ++i)
    {
        // Byte i starts at 4 + 3 * i, so byte 2 is read from position 10. If the text ends before
        // the count is reached, the complete bytes so far are kept.
        const std::size_t at = 4 + static_cast<std::size_t>(i) * 3;
        if (at + 3 > text.size())
            break;
        const int value = leading_decimal(std::string_view(text).substr(at, 3));
        bytes += static_cast<char>(value & 0xff);
    }
    xor_unscramble(current_scrambler_key(), bytes);
    // The result ends before the first zero byte, as a C string would.
    if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos)
        bytes.erase(zero);
    return bytes;
}

bool CMonitorEvent::site_to_blob(CEventSite& entry, CSiteInfo& settings)
{
    // Changes the caller's settings as well: an empty start page becomes "/" plus the file name in
    // the site address, or plus the default page name when the address names no file.
    if (settings.StartPage.empty())
    {
        std::string folder, file;
        split_url(settings.SiteAddress, folder, file);
        settings.StartPage = "/" + (file.empty() ? settings.DefaultPageFileName : file);
    }
    // The record writer works on files, so the settings pass through a temporary file, which is
    // removed again whether or not the save worked.
    const std::string path = make_temp_file("~~~qxrec", ".tmp");
    if (path.empty())
        return false;
    CSiteMapError error;
    bool ok = CSiteRecordDoc(settings).save(path, error);
    if (ok)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // A file that could not be opened has its fail bit set and is neither good nor at its end.
        // The entry's old blob is replaced only after a successful read.
        ok = in.good() || in.eof();
        if (ok)
            entry.blob = bytes.str();
    }
    ::unlink(path.c_str());
    return ok;
}

bool CMonitorEvent::blob_to_site(const CEventSite& entry, CSiteInfo& settings)
{
    if (entry.blob.empty())
        return false;
    const std::string path = make_temp_file("~~~qxrec", ".tmp");
    if (path.empty())
        return false;
    // Mode 0600 lets only the file's owner read the settings while they lie in the temporary
    // folder.
    bool ok = write_file_atomically(path, entry.blob, 0600);
    if (ok)
    {
        // Read into a separate record first, so a blob that cannot be opened leaves the caller's
        // settings as they were.
        CSiteInfo read;
        CSiteMapError error;
        ok = CSiteRecordDoc(read).open(path, error);
        if (ok)
            settings = read;
    }
    ::unlink(path.c_str());
    return ok;
}

// ---- Runs ---------------------------------------------------------------------------------------

void CMonitorEvent::record_exit_code(int exit_code)
{
    // Translates the agent's exit code into the event's result code. The numbers do not run in
    // parallel: 103 is success (0), while 105 gives 11 and 106 gives 10.
    int new_result;
    switch (exit_code)
    {
    case 100:
        new_result = 4;
        break;
    case 101:
        new_result = 5;
        break;
    case 102:
        new_result = 6;
        break;
    case 103:
        new_result = 0;
        break;
    case 104:
        new_result = 1;
        break;
    case 105:
        new_result = 11;
        break;
    case 106:
        new_result = 10;
        break;
    case 107:
        new_result = 13;
        break;
    default:
        // Any other exit code, such as that of an agent that broke off, counts as not completed.
        new_result = 7;
        break;
    }
    // The sums are worked out before the lock is taken: they read a file.
    if (kind == kEventAnalyze && new_result != 0)
        sum_results_text();
    else
        results_sum = previous_results_sum = 0;
    std::lock_guard<std::mutex> hold(lock);
    // The old result must be saved before it is overwritten; together they let a later step
    // compare this run with the one before.
    previous_result = result;
    result = new_result;
    if (result == 0)
        ++successes;
    else if (result != 7)
    {
        // Each result except 0 and 7 counts as a failure, including 13, where the analysis worked
        // but some logs were missing. Result 7 changes neither counter, and a success does not
        // clear unseen_failure.
        ++failures;
        unseen_failure = 1;
    }
}

// Returns false with an empty text when the run or the kind of event has no results text to show,
// or when the file cannot be opened. An existing but empty file gives true.
bool CMonitorEvent::read_results_text(std::string& text) const
{
    text.clear();
    int r;
    {
        // Held only for the copy of the result, so the file is read without blocking a thread that
        // records a run.
        std::lock_guard<std::mutex> hold(lock);
        r = result;
    }
    if (r == 2 || r == 3 || r == 8 || r == 9 || kind == kEventServerCheck || kind == kEventLogFiles)
        return false;
    std::ifstream in(results_text_path(*this), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// Moves the last sum to previous_results_sum and adds up the bytes of the new results text, so
// that two failing analyses can be compared by number. A missing file leaves the new sum at 0.
void CMonitorEvent::sum_results_text()
{
    previous_results_sum = results_sum;
    results_sum = 0;
    std::ifstream in(results_text_path(*this), std::ios::binary);
    if (!in)
        return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Text mode reads a line end as one newline.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        // Line ends count the same in both styles: "A\r\n" and "A\n" both give 65 + 10 = 75. The
        // sum wraps at 32 bits, the width in which it is stored.
        sum += static_cast<unsigned char>(text[i]);
    }
    results_sum = sum;
}

// Number 111 writes the text of the current result, so the result must be recorded before the
// call. An unknown number still writes a line, with an empty text.
void CMonitorEvent::log_message(int string_number) const
{
    std::string text;
    switch (string_number)
    {
    case 110:
        text = "Starting";
        break;
    case 111:
        text = status_text();
        break;
    case 118:
        text = "Task execution was not completed";
        break;
    default:
        break;
    }
    log_text(text);
}

// One log line holds the time, text, action and name in that order, separated by commas; the id is
// handed over separately.
void CMonitorEvent::log_text(const std::string& text) const
{
    append_event_log(static_cast<std::uint32_t>(id),
                     date_time_text(monitor_now()) + "," + text + "," + action_name() + "," + name);
}
