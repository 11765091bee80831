/*
 * Helpers shared across the engine: they watch free memory while pages are read, build and split
 * page addresses, word an element's summary and find the program that opens a file. The state kept
 * here is the cached memory figure with its test override, in atomics, and a caption behind a
 * mutex, which is empty until it has been loaded. The longest path starts at associated_program:
 * the settings are asked first, then the extension leads to a MIME type, a desktop id, a desktop
 * file, its Exec line and at last a program on the PATH, and an empty result at one step ends the
 * search.
 */
#include "engine/util/engine_utilities.h"

#include "core/element.h"
#include "core/site_values.h"
#include "core/url.h"
#include "core/utilities.h"
#include "engine/bus/events.h"
#include "engine/host/main_window_services.h"
#include "engine/io/directory.h"
#include "engine/io/vfile.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/low_memory_heap.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"
#include "platform/text_fields.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

namespace
{
// Zero means no override, so a test cannot pretend that exactly zero bytes are free.
std::atomic<std::uint64_t> g_memory_for_testing{0};

// /proc/meminfo costs a file read, and the page reader asks for every token: the figure is
// read again at most every 100 ms.
std::atomic<std::uint64_t> g_cached_memory{0};
// Monotonic milliseconds of the last read; zero means that nothing has been read yet.
std::atomic<std::int64_t> g_cached_at{0};
constexpr std::int64_t kMemoryCacheMs = 100;

std::uint64_t read_meminfo()
{
    std::ifstream in("/proc/meminfo");
    std::string name;
    std::uint64_t value = 0;
    std::string unit;
    std::uint64_t available = 0;
    std::uint64_t swap_free = 0;
    bool have_available = false;
    // The stream reads a name and a number, and getline then takes the rest of the line, so the
    // next round starts on a name whether or not a unit follows. The figures are in units of 1024
    // bytes: "MemAvailable: 2000 kB" gives 2000 * 1024 = 2048000.
    while (in >> name >> value)
    {
        std::getline(in, unit);
        if (name == "MemAvailable:")
        {
            available = value * 1024;
            have_available = true;
        }
        else if (name == "SwapFree:")
            swap_free = value * 1024;
    }
    if (!have_available)
        return UINT64_MAX; // nothing to judge by: never stop a read for it
    // Free swap counts as available, so the limits are reached only when memory and swap together
    // run short.
    return available + swap_free;
}

// A text of the string table, or the system's own wording when the table lacks it.
std::string text_of(int number, std::string_view fallback)
{
    std::string text = load_string(number);
    // An entry that is present but empty gets the fallback too.
    if (text.empty())
        text.assign(fallback);
    return text;
}

bool ends_with_no_case(std::string_view text, std::string_view suffix)
{
    // Without this test the subtraction below would wrap round to a huge offset and substr would
    // throw.
    if (text.size() < suffix.size())
        return false;
    return starts_with_no_case(text.substr(text.size() - suffix.size()), suffix);
}

std::size_t find_no_case(std::string_view text, std::string_view what, std::size_t from = 0)
{
    if (what.size() > text.size())
        return std::string_view::npos;
    // The bound leaves room for the whole of what at each position, and a from beyond the end
    // finds nothing.
    for (std::size_t i = from; i + what.size() <= text.size(); ++i)
        if (starts_with_no_case(text.substr(i), what))
            return i;
    return std::string_view::npos;
}

// Only blanks before the first "?" are changed: "a b.htm?q=x y" becomes "a%20b.htm?q=x y".
void escape_blanks_before_query(std::string& url)
{
    std::string out;
    out.reserve(url.size());
    bool in_query = false;
    for (char c : url)
    {
        if (c == '?')
            in_query = true;
        if (c == ' ' && !in_query)
            out += "%20";
        else
            out += c;
    }
    url.swap(out);
}

// g_caption is replaced and copied only while this is held.
std::mutex g_caption_lock;
std::string g_caption;
} // namespace

// ---- Memory ------------------------------------------------------------------------------------

std::uint64_t available_memory()
{
    if (const std::uint64_t fake = g_memory_for_testing.load(); fake != 0)
        return fake;
    // Asked for every token of every page: the coarse clock is read from memory the kernel
    // keeps current, where the precise one may cost a system call under a hypervisor, and a
    // few milliseconds of error do not matter to a 100 ms cache.
    timespec coarse{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    const std::int64_t now = static_cast<std::int64_t>(coarse.tv_sec) * 1000 +
                             static_cast<std::int64_t>(coarse.tv_nsec / 1000000);
    const std::int64_t at = g_cached_at.load(std::memory_order_relaxed);
    // A figure read at 5000 serves calls up to 5099, and the call at 5100 reads again. No lock is
    // taken, so threads that find the figure stale at the same moment may each read the file.
    if (at != 0 && now - at < kMemoryCacheMs)
        return g_cached_memory.load(std::memory_order_relaxed);
    const std::uint64_t bytes = read_meminfo();
    g_cached_memory.store(bytes, std::memory_order_relaxed);
    g_cached_at.store(now, std::memory_order_relaxed);
    return bytes;
}

bool check_free_memory()
{
    // Taken once, so that all the comparisons below judge the same figure even if the cache is
    // renewed meanwhile.
    const std::uint64_t available = available_memory();
    if (available < kMemoryExhausted)
    {
        // Stopping is sound on every system: a read that goes on would fail an allocation.
        post_message(main_window_services().main_window(), kMsgOutOfMemory, 0, 0);
        return false;
    }
    // Between the two limits the mode stays as it was. With one limit for both directions, a
    // figure hovering around it would switch the mode on and off again and again.
    if (available < kMemoryLow)
        set_low_memory_mode(true);
    else if (available > kMemoryRecovered)
        set_low_memory_mode(false);
    return true;
}

bool is_low_memory_mode()
{
    return low_memory_state() == 1;
}

void set_available_memory_for_testing(std::uint64_t bytes)
{
    g_memory_for_testing.store(bytes);
}

// ---- Paths and addresses ------------------------------------------------------------------------

bool is_site_map_path(std::string_view path)
{
    // True for the extension "vpx" and for "v" followed by digits only, in either case: "a.V12"
    // passes, "a.v1b" does not. A bare "v" passes as well, because the digit loop then has nothing
    // to refuse.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string ext(path.substr(dot + 1));
    lower_ascii(ext);
    if (ext == "vpx")
        return true;
    if (ext.empty() || ext[0] != 'v')
        return false;
    for (std::size_t i = 1; i < ext.size(); ++i)
        if (ext[i] < '0' || ext[i] > '9')
            return false;
    return true;
}

void apply_domino_url_options(int element_type, std::string& url)
{
    namespace et = element_type;
    const unsigned options = get_domino_options();
    // The Domino cases need both their option bit and an address that still ends in the bare
    // command. "x?OpenView" gets its parameters once; afterwards it ends in "expandview", so a
    // second call leaves it alone. An image map has no such test and grows with each call.
    switch (element_type)
    {
    case et::kCGI:
        if (url.find('?') == std::string::npos)
            url += '?';
        break;
    case et::kImageMap:
        url += "?1,1";
        break;
    case et::kDominoDatabase:
        if ((options & 0x040) != 0 && ends_with_no_case(url, "opendatabase"))
            url += "&start=1&count=10000000&expandall";
        break;
    case et::kDominoDocument:
        if ((options & 0x100) != 0 && ends_with_no_case(url, "opendocument"))
            url += "&expandsection=0";
        break;
    case et::kDominoView:
        if ((options & 0x001) != 0 && ends_with_no_case(url, "openview"))
            url += "&start=1&count=10000000&expandview";
        break;
    case et::kDominoForm:
        if ((options & 0x004) != 0 && ends_with_no_case(url, "readform"))
            url += "&expandsection=0";
        break;
    case et::kDominoNavigator:
        if ((options & 0x080) != 0 && ends_with_no_case(url, "opennavigator"))
            url += "&start=1&count=10000000&expandview";
        break;
    default:
        break;
    }
}

void split_domino_url(std::string& url, std::string& rest)
{
    const std::size_t nsf = find_no_case(url, ".nsf");
    if (nsf == std::string::npos)
        return;
    const std::string head = url.substr(0, nsf);
    const std::size_t slash = head.rfind('/');
    if (slash != std::string::npos && slash > 0 && head[slash - 1] == '/')
        return; // the database name would stand where the host is
    rest = url.substr(nsf) + rest;
    url = head;
    if (const std::size_t last = url.rfind('/'); last != std::string::npos)
    {
        rest = url.substr(last) + rest;
        url.erase(last);
    }
    // Drops the slash after ".nsf", which stands four characters into the match: "/db.nsf/?open"
    // becomes "/db.nsf?open".
    if (const std::size_t open = find_no_case(rest, ".nsf/?open"); open != std::string::npos)
        rest.erase(open + 4, 1);
    // Completes the short command, so "/db.nsf?open" ends as "?openDatabase", or "?opendatabase"
    // when case does not count.
    if (ends_with_no_case(rest, "open"))
        rest += is_case_sensitive() ? "Database" : "database";
}

// The vector must be in ascending byte order, and -1 means that the text is already there. In
// {"a", "c"}, "b" gives 1, "c" gives -1 and "d" gives 2, the end.
std::ptrdiff_t sorted_insert_position(const std::vector<std::string>& sorted, std::string_view text)
{
    for (std::size_t i = 0; i < sorted.size(); ++i)
    {
        const int order = std::string_view(sorted[i]).compare(text);
        if (order == 0)
            return -1;
        if (order > 0)
            return static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(sorted.size());
}

std::string absolute_page_url(std::string_view path, std::string_view scheme, std::string_view host,
                              std::string_view base_path)
{
    std::string prefix = starts_with(scheme, "https") ? "https://" : "http://";
    prefix += host;
    std::string p(path);
    to_forward_slashes(p);
    std::string result;
    // A path from the root needs only scheme and host; base_path plays no part in it.
    if (starts_with(p, "/"))
    {
        join_path(prefix, p, result);
        return result;
    }
    // The query goes first, because it may hold slashes of its own: "/a/b.htm?x=/y" must give the
    // folder "/a/", not one that ends inside the query. A base without a slash names no folder,
    // and the result is empty.
    std::string_view base = base_path.substr(0, base_path.find('?'));
    const std::size_t slash = base.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    std::string folder;
    join_path(prefix, base.substr(0, slash + 1), folder);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    join_path(folder, p, result);
    return result;
}

std::string template_folder()
{
    return resource_folder() + "/reports";
}

std::string folder_url_with_query(std::string_view url)
{
    const std::size_t query = url.find('?');
    const std::string_view path = url.substr(0, query);
    const std::size_t slash = path.rfind('/');
    std::string folder(slash == std::string_view::npos ? path : path.substr(0, slash + 1));
    if (query != std::string_view::npos)
        folder += url.substr(query);
    return folder;
}

std::string file_url(std::string_view path, const CFileURLSite* site)
{
    std::string url(path);
    if (has_url_scheme(url))
    {
        escape_blanks_before_query(url);
        return url;
    }
    if (starts_with(url, "file:"))
        return url;
    if (url.size() > 1 && url[1] == ':')
        return "file://" + url;
    if (starts_with(url, "//"))
        return "file:" + url;
    if (site == nullptr)
    {
        escape_blanks_before_query(url);
        return url;
    }
    // For a local copy of a site that has an internet address, the link goes to the page on the
    // internet: the path is made relative to the local base and joined to the internet root.
    if (site->local_folder && !site->internet_site_root.empty())
    {
        to_forward_slashes(url);
        make_site_relative(site->base_url, url);
        std::string joined;
        join_path(site->internet_site_root, url, joined);
        escape_blanks_before_query(joined);
        return joined;
    }
    std::string result;
    if (starts_with(url, site->base_url))
        result = url;
    else
        join_path(site->base_url, url, result);
    // Joining to base_url may have produced a web address, a drive path or a "//" path, so the
    // tests from above are made once more on the result.
    if (has_url_scheme(result))
        escape_blanks_before_query(result);
    else if (result.size() > 1 && result[1] == ':')
        result = "file://" + result;
    else if (starts_with(result, "//"))
        result = "file:" + result;
    return result;
}

std::string html_link(std::string_view target, const std::string* label, const CFileURLSite* site)
{
    std::string link = "<a href = \"";
    link += file_url(target, site);
    link += "\">";
    // A null label shows the target itself; a label that is empty but not null gives a link
    // without text.
    if (label != nullptr)
        link += *label;
    else
        link += target;
    link += "</a>";
    return link;
}

// ---- Elements ----------------------------------------------------------------------------------

void page_summary_text(const CElement& element, std::string& text)
{
    if (!element.get_title().empty())
    {
        text += text_of(6187, " Title: ");
        text += element.get_title();
        // Line breaks are taken out of everything in text so far, so this has to come before the
        // title's own line end is added.
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
        text += "\r\n";
    }
    if (!element.get_author().empty())
    {
        text += text_of(6188, " Author: ");
        text += element.get_author();
        text += "\r\n";
    }
    text += text_of(6189, " Location: ");
    text += without_password(element.get_path());
    const struct
    {
        int number;
        std::string_view fallback;
        const std::string& value;
    } extra[] = {
        {6218, " Status: ", element.get_deploy_status_text()},
        {6219, " Group: ", element.get_group()},
        {6220, " Release Date: ", element.get_release_date()},
    };
    // Each of these lines puts its break in front, unlike title and author above, because the
    // location line before them ends without one.
    for (const auto& e : extra)
    {
        if (e.value.empty())
            continue;
        text += "\r\n";
        text += text_of(e.number, e.fallback);
        text += e.value;
    }
    if (element.get_link_status() == kLinkUnchecked)
    {
        text += "\r\n";
        text +=
            element.is_external() ? text_of(6191, " Not Verified") : text_of(6190, " Not Parsed");
    }
    const std::int32_t flags = element.get_content_flags();
    // A protected or forbidden page gets no list of uses, unless it has the frames bit, which
    // brings the list in by itself.
    const bool active =
        flags != 0 &&
        (flags & (kContentFrames | kContentPasswordProtected | kContentForbidden)) == 0;
    if (active || (flags & kContentFrames) != 0)
    {
        text += text_of(6192, "\n Uses: ");
        const struct
        {
            std::int32_t bit;
            int number;
            std::string_view fallback;
        } uses[] = {
            {kContentForm, 6193, "Forms, "},         {kContentFrames, 6194, "Frames, "},
            {kContentVBScript, 6195, "VB script, "}, {kContentJavaScript, 6196, "JavaScript, "},
            {kContentActiveX, 6197, "ActiveX, "},    {kContentApplet, 6198, "Java, "},
        };
        for (const auto& u : uses)
            if ((flags & u.bit) != 0)
                text += text_of(u.number, u.fallback);
        // Cuts the separator after the last entry: "Forms, JavaScript, " becomes "Forms,
        // JavaScript". Texts 6193 to 6198 of the string table therefore have to end in a separator
        // of two characters, as the fallbacks do.
        text.erase(text.size() >= 2 ? text.size() - 2 : 0);
    }
    if ((flags & kContentPasswordProtected) != 0)
        text += text_of(6199, "\n Password Protected");
    else if ((flags & kContentForbidden) != 0)
        text += text_of(6225, "\n Access Forbidden");
}

// ---- Texts -------------------------------------------------------------------------------------

std::string value_after(std::string_view text, std::string_view key, char delimiter)
{
    // The first place where key occurs counts, even inside a longer word. From "a=1;b=2" the key
    // "b=" with delimiter ";" gives "2": no delimiter follows, so the value runs to the end. A
    // missing key and an empty value both give an empty string.
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = text.substr(at + key.size());
    return std::string(rest.substr(0, rest.find(delimiter)));
}

void load_global_tessals_caption()
{
    // The table is read before the lock is taken, so readers of the caption wait only for the
    // move.
    std::string caption = text_of(6230, "Global Tessals");
    const std::lock_guard lock(g_caption_lock);
    g_caption = std::move(caption);
}

std::string global_tessals_caption()
{
    const std::lock_guard lock(g_caption_lock);
    return g_caption;
}

// ---- Outside programs and files ----------------------------------------------------------------

namespace
{
// The settings' form of a command: its program and what follows it (step 4 of the lookup).
// False when the command has nothing to split off.
bool split_command(const std::string& command, std::string& program, std::string& remainder)
{
    // command must not be empty, which settings_program makes sure of.
    if (command[0] == '"')
    {
        const std::size_t close = command.find('"', 1);
        // The name starts at position 1, so its length is close - 1: in "\"ab\" x" the closing
        // quote is at 3, the program is "ab" and the remainder " x". Without a closing quote the
        // whole rest is the program.
        program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        remainder = close == std::string::npos ? std::string() : command.substr(close + 1);
        return true;
    }
    // An unquoted path may hold blanks, so it is cut behind ".exe" and not at the first blank. The
    // search is for small letters, and the caller has lowered the command.
    if (const std::size_t exe = command.find(".exe"); exe != std::string::npos)
    {
        program = command.substr(0, exe + 4);
        remainder = command.substr(exe + 4);
        return true;
    }
    program = command;
    return false;
}

// The caller's arguments put into what follows the program: in place of "%1" (with doubled
// quotes made single), else behind it. Empty arguments stay empty.
void fill_in_arguments(std::string remainder, std::string& arguments)
{
    if (arguments.empty())
        return;
    const std::size_t text = remainder.find_first_not_of(' ');
    remainder.erase(0, text == std::string::npos ? remainder.size() : text);
    if (const std::size_t at = remainder.find("%1"); at != std::string::npos)
    {
        // The arguments may bring quotes of their own: "\"a b\"" put into "\"%1\"" gives "\"\"a
        // b\"\"", and the loop turns each pair into one quote, leaving "\"a b\"". Only the first
        // "%1" is filled in.
        remainder.replace(at, 2, arguments);
        std::string single;
        for (std::size_t i = 0; i < remainder.size(); ++i)
        {
            single += remainder[i];
            if (remainder[i] == '"' && i + 1 < remainder.size() && remainder[i + 1] == '"')
                ++i;
        }
        arguments = single;
    }
    else if (remainder.empty())
        arguments = " " + arguments;
    else
        arguments = remainder + " " + arguments;
}

// The program our own settings register for the extension: "Classes\<extension>" names the
// file type, whose "shell\edit\command" or "shell\open\command" holds the command.
bool settings_program(std::string_view extension, std::string& program, std::string& arguments,
                      bool prefer_edit)
{
    CSettingsStore& store = settings_store();
    const std::string type =
        store.key("Classes").subkey(settings_key_segment(extension)).get_string("");
    if (type.empty())
        return false;
    const CSettingsKey type_key = store.key("Classes").subkey(settings_key_segment(type));
    std::string command;
    if (prefer_edit)
        command = type_key.subkey("shell\\edit\\command").get_string("");
    // The open command also serves when edit was preferred but none is registered.
    if (command.empty())
        command = type_key.subkey("shell\\open\\command").get_string("");
    if (command.empty())
        return false;
    // Needed for the ".exe" search in split_command; the program's path and its switches come out
    // in small letters as well.
    lower_ascii(command);

    std::string remainder;
    // When nothing could be split off, the caller's arguments stay exactly as they came.
    if (split_command(command, program, remainder))
        fill_in_arguments(std::move(remainder), arguments);
    return true;
}

// ---- The desktop's MIME defaults

// The folders of an XDG search path, the user's own first: $<home_variable> (or the default
// below $HOME), then each absolute folder of $<dirs_variable> (or its default list).
std::vector<std::string> xdg_folders(const char* home_variable, const char* home_default,
                                     const char* dirs_variable, const char* dirs_default)
{
    std::vector<std::string> folders;
    // A relative path in the variable counts as not set, and the default below HOME is used. If
    // HOME is no absolute path either, the list starts with the shared folders.
    const char* home = std::getenv(home_variable);
    if (home != nullptr && home[0] == '/')
        folders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user != nullptr && user[0] == '/')
        folders.push_back(std::string(user) + "/" + home_default);
    const char* dirs = std::getenv(dirs_variable);
    const std::string list = dirs != nullptr && dirs[0] != 0 ? dirs : dirs_default;
    std::size_t start = 0;
    // Runs once more when start equals the size, which is how an empty last entry is passed over.
    // "/a::b:/c" gives "/a" and "/c": the empty entry fails end > start, and "b" is not absolute.
    while (start <= list.size())
    {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start && list[start] == '/')
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> xdg_data_folders()
{
    return xdg_folders("XDG_DATA_HOME", ".local/share", "XDG_DATA_DIRS",
                       "/usr/local/share:/usr/share");
}

// The MIME type of files ending in the extension, from the shared MIME database's "globs2"
// files ("weight:type:glob[:flags]"): the heaviest "*<extension>" glob, the user's database
// first at equal weight. Globs match without case unless flagged "cs". Empty when none does.
std::string mime_type_of(std::string_view extension)
{
    // The extension has to bring its dot: ".html" looks for "*.html", while "html" would look for
    // "*html".
    const std::string wanted = "*" + std::string(extension);
    const std::string wanted_lower = lowered(wanted);
    std::string best;
    // Below zero, so that a glob of weight 0 can still be chosen.
    int best_weight = -1;
    for (const std::string& folder : xdg_data_folders())
    {
        std::ifstream in(folder + "/mime/globs2");
        std::string line;
        while (std::getline(in, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t first = line.find(':');
            // In "50:text/html:*.html" the colons are at 2 and 12; the type is the 9 characters
            // between them, and with no third colon the glob runs to the end of the line.
            const std::size_t second =
                first == std::string::npos ? std::string::npos : line.find(':', first + 1);
            if (second == std::string::npos)
                continue;
            const std::size_t third = line.find(':', second + 1);
            const std::string glob = line.substr(
                second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
            const bool case_sensitive =
                third != std::string::npos && line.find("cs", third + 1) != std::string::npos;
            if (case_sensitive ? glob != wanted : lowered(glob) != wanted_lower)
                continue;
            const int weight = leading_decimal(std::string_view(line).substr(0, first));
            // Strictly greater, so the first of equal weights stays. Together with the folder
            // order this is what puts the user's own database first.
            if (weight > best_weight)
            {
                best_weight = weight;
                best = line.substr(first + 1, second - first - 1);
            }
        }
    }
    return best;
}

// What a desktop tool writes on its standard output: its first line. Started with an argument
// vector and given at most a few seconds; empty when it fails or says nothing.
std::string first_line_of(const std::vector<std::string>& arguments,
                          std::vector<std::string> environment = {})
{
    // The output goes to a file and not to a pipe, so the tool cannot block on a full pipe while
    // it is waited for.
    const std::string output = make_temp_file("mime-", ".txt");
    if (output.empty())
        return {};
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = output;
    options.stderr_path = "/dev/null";
    options.extra_environment = std::move(environment);
    CProcess tool;
    std::string line;
    if (tool.start(arguments, options))
    {
        if (!tool.wait_for(std::chrono::seconds(10)))
            tool.terminate();
        // A tool that failed may have written a message or half a line, so its output is read only
        // after exit code 0.
        if (tool.exit_code() == 0)
        {
            std::ifstream in(output);
            std::getline(in, line);
        }
    }
    // Reached whether the tool started or not, so the temporary file is removed in both cases.
    std::remove(output.c_str());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

// The desktop file id of the user's default program for the MIME type, as gio names it
// ("...: id.desktop" on its first line; gio is quick and needs no display), or xdg-mime where
// gio is missing. Empty when neither names one.
std::string default_desktop_id(const std::string& mime_type)
{
    std::string id;
    if (const std::string gio = find_program_on_path("gio"); !gio.empty())
    {
        id = first_line_of({gio, "mime", mime_type}, {"LC_ALL=C"});
        // "Default application for 'text/html': a.desktop" gives "a.desktop". The last ": " is the
        // one that counts, and a line without one, such as a message that there is no default,
        // gives an empty id.
        const std::size_t colon = id.rfind(": ");
        id = colon == std::string::npos ? std::string() : id.substr(colon + 2);
    }
    else if (const std::string xdg_mime = find_program_on_path("xdg-mime"); !xdg_mime.empty())
    {
        id = first_line_of({xdg_mime, "query", "default", mime_type});
    }
    // ".desktop" alone has 8 characters, so a longer id has a name in front of it. The id must
    // hold no slash, because desktop_file_of appends it to a folder and makes slashes from the
    // dashes itself.
    const bool plain = !id.empty() && id.find('/') == std::string::npos && id.size() > 8 &&
                       id.ends_with(".desktop");
    return plain ? id : std::string();
}

// The desktop file of an id: "applications/<id>" in the data folders, where a "-" of the id
// may also stand for a subfolder ("kde-a.desktop" in "applications/kde/a.desktop").
std::string desktop_file_of(const std::string& id)
{
    for (const std::string& folder : xdg_data_folders())
    {
        // Dashes turn into slashes one at a time from the left: "a-b-c.desktop", then
        // "a/b-c.desktop", then "a/b/c.desktop". All forms are tried in one folder before the
        // next, so a file in the user's folder wins over a shared one.
        std::string relative = id;
        for (;;)
        {
            std::string path = folder;
            path.append("/applications/").append(relative);
            struct stat st
            {
            };
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return path;
            const std::size_t dash = relative.find('-');
            if (dash == std::string::npos)
                break;
            relative[dash] = '/';
        }
    }
    return {};
}

// The Exec value of the file's [Desktop Entry] group, with the escapes of a string value read.
std::string exec_line_of(const std::string& desktop_file)
{
    std::ifstream in(desktop_file);
    std::string line;
    bool in_entry = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
        {
            // Other groups, such as those for extra actions, can have Exec lines of their own,
            // which must not be taken for the program's.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry || !line.starts_with("Exec"))
            continue;
        std::size_t at = 4;
        while (at < line.size() && line[at] == ' ')
            ++at;
        // Blanks may stand before the "=", but a longer key that merely begins with "Exec" stops
        // here.
        if (at >= line.size() || line[at] != '=')
            continue;
        std::string value;
        for (std::size_t i = at + 1; i < line.size(); ++i)
        {
            // A backslash at the very end has nothing to escape and is kept as it is.
            if (line[i] != '\\' || i + 1 == line.size())
            {
                value += line[i];
                continue;
            }
            const char next = line[++i];
            switch (next)
            {
            case 's':
                value += ' ';
                break;
            case 't':
                value += '\t';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case '\\':
                value += '\\';
                break;
            default: // left for the quoting rules
                value += '\\';
                value += next;
                break;
            }
        }
        const std::size_t text = value.find_first_not_of(' ');
        // The first Exec line of the group decides, even when its value is empty.
        return text == std::string::npos ? std::string() : value.substr(text);
    }
    return {};
}

// The words of an Exec value, split and unquoted as any command line is. Field codes are turned
// into the settings' form: the first file or address code (%f %F %u %U) becomes %1, %% a "%",
// every other code goes.
std::vector<std::string> exec_words(const std::string& exec)
{
    // The split comes before the codes are replaced, so a code inside a word stays part of it.
    // "app --x=%u %i 100%%" gives "app", "--x=%1" and "100%"; "%i" leaves an empty word, which is
    // removed at the end.
    std::vector<std::string> words = split_quoted_words(exec);
    bool file_code_seen = false;
    for (std::string& word : words)
    {
        std::string out;
        for (std::size_t i = 0; i < word.size(); ++i)
        {
            if (word[i] != '%' || i + 1 == word.size())
            {
                out += word[i];
                continue;
            }
            const char code = word[++i];
            // A second file code is dropped, since fill_in_arguments puts the file in at one place
            // only.
            if (code == '%')
                out += '%';
            else if (std::string_view("fFuU").find(code) != std::string_view::npos &&
                     !file_code_seen)
            {
                out += "%1";
                file_code_seen = true;
            }
        }
        word = std::move(out);
    }
    // A word that was only a field code that went leaves nothing behind.
    std::erase_if(words, [](const std::string& w) { return w.empty(); });
    return words;
}

// The program the desktop's MIME defaults give for the extension, in the settings' form: the
// program found on the PATH (in the model's drive form) and the rest of its command line, each
// word quoted, with %1 where the file goes.
bool desktop_program(std::string_view extension, std::string& program, std::string& arguments)
{
    const std::string type = mime_type_of(extension);
    if (type.empty())
        return false;
    const std::string id = default_desktop_id(type);
    if (id.empty())
        return false;
    const std::string file = desktop_file_of(id);
    if (file.empty())
        return false;
    const std::vector<std::string> words = exec_words(exec_line_of(file));
    if (words.empty())
        return false;
    const std::string found = find_program_on_path(words[0]);
    if (found.empty())
        return false;
    std::string remainder;
    for (std::size_t i = 1; i < words.size(); ++i)
    {
        remainder += ' ';
        // A word with "%1" is quoted even without blanks, as the file name put in its place may
        // have some. {"app", "--new", "%1"} gives the remainder " --new \"%1\"".
        const bool quote = words[i].find_first_of(" \t\"") != std::string::npos ||
                           words[i].find("%1") != std::string::npos;
        remainder += quote ? "\"" + words[i] + "\"" : words[i];
    }
    // Both results are written only here, after the last test, so a failed search leaves the
    // caller's strings alone.
    program = to_model_path(found);
    fill_in_arguments(std::move(remainder), arguments);
    return true;
}
} // namespace

bool associated_program(std::string_view extension, std::string& program, std::string& arguments,
                        bool prefer_edit)
{
    if (extension.empty())
        return false;
    // The program's own settings go before the desktop's defaults, and prefer_edit has a meaning
    // only there. When both searches fail, program and arguments are unchanged.
    if (settings_program(extension, program, arguments, prefer_edit))
        return true;
    return desktop_program(extension, program, arguments);
}

bool product_version_prefix(const std::string& /*file*/, std::uint16_t& first,
                            std::uint16_t& second)
{
    first = 0;
    second = 0;
    return false;
}

bool resolve_shortcut(const std::string& shortcut, std::string& target)
{
    const std::string native = to_native_path(shortcut);
    struct stat info
    {
    };
    // lstat looks at the link itself; stat would follow it and S_ISLNK could never be true.
    if (native.empty() || ::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    // realpath follows the whole chain of links and fails when the end of it does not exist, so a
    // dangling link gives false. The buffer comes from malloc, hence the free below.
    char* resolved = ::realpath(native.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    target = to_model_path(resolved);
    std::free(resolved);
    return true;
}

std::string managed_report_folder(const std::string& managed_site_root)
{
    // Goes through the subfolders of "Reports" and returns the path of "lvchange.dat" in the first
    // one whose "_id.dat" begins with the expected word, in capitals or not. The result is a
    // file's path, not a folder's, and whether that file exists is not checked. Empty when no
    // subfolder matches.
    std::string folder;
    join_path(managed_site_root, "Reports\\", folder);
    to_backslashes(folder);
    CError status;
    CDirectory find;
    if (!find.initialize(folder + "*.*", status))
        return {};
    for (; status.ok(); find.next_file(status))
    {
        if (!find.is_directory() || find.name() == "." || find.name() == "..")
            continue;
        std::string sub;
        join_path(folder, find.name(), sub);
        std::string id_file;
        join_path(sub, "_id.dat", id_file);
        std::ifstream in(to_native_path(id_file), std::ios::binary);
        std::array<char, 15> head{};
        in.read(head.data(), head.size());
        // gcount limits the view to the bytes really read, so a short "_id.dat" is compared
        // without the zeros behind it, and one that cannot be opened gives an empty text.
        const std::string_view got(head.data(), static_cast<std::size_t>(in.gcount()));
        if (starts_with_no_case(got, "Sagarion"))
        {
            std::string result;
            join_path(sub, "lvchange.dat", result);
            to_backslashes(result);
            return result;
        }
    }
    return {};
}
