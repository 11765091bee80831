// event_files.cpp: the per-event files, the clean-ups and the date macros.
#include "monitor/event_files.h"

#include "monitor/monitor_event.h"
#include "monitor/monitor_values.h"

#include "platform/folders.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string hex_id(const CMonitorEvent& event)
{
    char text[16];
    // The cast makes a negative id print as its 32-bit pattern, -1 as "ffffffff"; eight digits at
    // most, so the buffer suffices.
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(event.id));
    return text;
}

std::string events_file(const CMonitorEvent& event, const std::string& suffix)
{
    // No separator is added, so events_folder must already end with one. Event 255 with ".txt"
    // gives "~tff.txt" in that folder.
    return monitor_values().events_folder + "~t" + hex_id(event) + suffix;
}

void remove_file(const std::string& path)
{
    ::unlink(path.c_str());
}

// Makes an entry writable by its owner before it is deleted (a read-only file or folder).
void make_writable(const std::string& path, const struct stat& st)
{
    ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR | (S_ISDIR(st.st_mode) ? S_IXUSR : 0));
}

// Deletes the entry at path: a folder with its content, anything else (a link included) as it
// is.
void delete_entry(const std::string& path)
{
    struct stat st
    {
    };
    // lstat looks at a link itself, so a link to a folder is unlinked below and its target's
    // content is left alone. An entry that is already gone is no error.
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
    {
        // Removing a folder's entries needs write and search permission on the folder itself, so
        // this comes before its content is deleted.
        make_writable(path, st);
        // This calls back into delete_entry for each entry, so the two functions together walk the
        // whole depth. It leaves the folder itself, which rmdir can remove only once it is empty;
        // if an entry could not be deleted, the folder stays.
        delete_folder_tree(path);
        ::rmdir(path.c_str());
    }
    else
        ::unlink(path.c_str());
}
} // namespace

std::string temp_list_path(const CMonitorEvent& event)
{
    return events_file(event, ".qxl");
}

std::string site_map_path(const CMonitorEvent& event)
{
    return events_file(event, ".vpx");
}

std::string results_text_path(const CMonitorEvent& event)
{
    return events_file(event, ".txt");
}

std::string site_record_path(const CMonitorEvent& event, int entry)
{
    // Both numbers are decimal here, unlike the hexadecimal names above: entry 1 of event 255 is
    // "~t1-255.rec".
    return monitor_values().events_folder + "~t" + std::to_string(entry) + "-" +
           std::to_string(event.id) + ".rec";
}

std::string compare_page_path(const CMonitorEvent& event)
{
    return events_file(event, ".htm");
}

void CMonitorEvent::delete_temp_files() const
{
    // The list holds one path a line; each file named there is deleted, then the list itself.
    // Without a list there is nothing to do.
    const CMonitorEvent& event = *this;
    const std::string list = temp_list_path(event);
    std::ifstream in(list);
    if (!in)
        return;
    std::string line;
    while (std::getline(in, line))
    {
        // Lists with CR LF line ends are accepted too; a name still carrying the CR would match no
        // file.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            remove_file(line);
    }
    in.close();
    remove_file(list);
}

void CMonitorEvent::delete_result_files() const
{
    const CMonitorEvent& event = *this;
    remove_file(site_map_path(event));
    remove_file(results_text_path(event));
    remove_file(site_record_path(event, 0));
    remove_file(site_record_path(event, 1));
    // The comparison pages go only when make_reports is 0; otherwise they are kept. Dropping the
    // four characters of ".htm" gives the stem, so "~tff.htm" leads to "~tff_a.htm" and its
    // fellows.
    if (event.make_reports == 0)
    {
        const std::string page = compare_page_path(event);
        const std::string stem = page.substr(0, page.size() - 4);
        remove_file(page);
        for (const char* suffix : {"_a.htm", "_d.htm", "_m.htm"})
            remove_file(stem + suffix);
    }
    // The list is the sole record here of the temporary files' names, so delete_temp_files has to
    // run before this if those files are to go as well.
    remove_file(temp_list_path(event));
}

void CMonitorEvent::clean_report_folder(int days_for_reports) const
{
    const CMonitorEvent& event = *this;
    if (event.report_folder.empty())
        return;
    std::string folder = to_native_path(event.report_folder);
    if (folder.empty())
        return;
    if (folder.back() != '/')
        folder += '/';
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::int64_t now = monitor_now();
    // Collected first and deleted after the folder is closed, because deleting while readdir walks
    // the folder could disturb what it returns.
    std::vector<std::string> old;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string entry_name = entry->d_name;
        // "_id.dat" is kept whatever its age.
        if (entry_name == "." || entry_name == ".." || entry_name == "_id.dat")
            continue;
        struct stat st
        {
        };
        if (::lstat((folder + entry_name).c_str(), &st) != 0)
            continue;
        // The division drops the part day: with a limit of 7, a file 7 days and 23 hours old
        // counts as 7 and stays, and it goes at 8 full days. A time in the future gives no
        // positive age, so it stays for any limit from 0 up. A subfolder is judged by its own time
        // and goes with all its content.
        if ((now - static_cast<std::int64_t>(st.st_mtime)) / 86400 > days_for_reports)
            old.push_back(folder + entry_name);
    }
    ::closedir(dir);
    for (const std::string& path : old)
        delete_entry(path);
}

void delete_folder_tree(const std::string& folder)
{
    std::string path = folder;
    if (path.empty())
        return;
    if (path.back() != '/')
        path += '/';
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return;
    // Reading all names before deleting also means the folder is closed before the recursion, so a
    // deep tree does not hold a handle open at each level.
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back(path + name);
    }
    ::closedir(dir);
    for (const std::string& entry : entries)
        delete_entry(entry);
}

// ---- Date macros --------------------------------------------------------------------------------

std::string expand_date_macro(const std::string& inside, const std::tm& local_now)
{
    // Signed parts shift this date and the others build the format, which is applied at the end,
    // so their order does not matter. On 1 March 2024 "yyyymmdd-1d" becomes "%Y%m%d" with day 0,
    // giving "20240229".
    std::tm date = local_now;
    std::string format;
    std::size_t pos = 0;
    while (pos < inside.size())
    {
        // Searching from pos + 1 lets a sign begin its own token, so no token is empty and the
        // loop moves on. A sign always begins a shift and cannot divide fields: "yyyy-mm-dd"
        // yields just the year, of a date one month and one day back.
        std::size_t end = inside.find_first_of("+-", pos + 1);
        if (end == std::string::npos)
            end = inside.size();
        const std::string token = inside.substr(pos, end - pos);
        pos = end;
        if (token[0] == '+' || token[0] == '-')
        {
            std::size_t i = 1;
            long count = 0;
            bool digits = false;
            // The bound keeps count at 999999 or less, so the weeks times 7 still fit an int. In
            // "+1234567d" reading stops at 123456, the unit is then "7", and nothing is shifted.
            while (i < token.size() && token[i] >= '0' && token[i] <= '9' && count < 100000)
            {
                count = count * 10 + (token[i] - '0');
                digits = true;
                ++i;
            }
            // A bare sign counts as one: "-d" is yesterday.
            if (!digits)
                count = 1;
            if (token[0] == '-')
                count = -count;
            // Anything after the unit letter is dropped, and an unknown or absent unit shifts
            // nothing.
            const char unit = i < token.size() ? token[i] : '\0';
            if (unit == 'd')
                date.tm_mday += static_cast<int>(count);
            else if (unit == 'w')
                date.tm_mday += static_cast<int>(count) * 7;
            else if (unit == 'm')
                date.tm_mon += static_cast<int>(count);
            continue;
        }
        for (std::size_t i = 0; i < token.size();)
        {
            // The four-letter form is tested first, or "yyyy" would be read as "yy" twice and give
            // "2424" for 2024.
            if (token.compare(i, 4, "yyyy") == 0)
            {
                format += "%Y";
                i += 4;
            }
            else if (token.compare(i, 2, "yy") == 0)
            {
                format += "%y";
                i += 2;
            }
            else if (token.compare(i, 2, "mm") == 0)
            {
                format += "%m";
                i += 2;
            }
            else if (token.compare(i, 2, "dd") == 0)
            {
                format += "%d";
                i += 2;
            }
            else
                format += token[i++];
        }
    }
    // Normalise in the Gregorian calendar: days past a month's end carry into the next month,
    // months past December into the next year (mktime does both and the borrows below 1).
    date.tm_isdst = -1;
    date.tm_hour = 12; // away from a daylight-saving change at midnight
    // Worked on a copy so that the unnormalised date is still there if mktime fails. 31 January
    // 2024 with "+1m" is 31 February, which becomes 2 March.
    std::tm normal = date;
    if (::mktime(&normal) == static_cast<std::time_t>(-1))
        normal = date;
    normal.tm_hour = local_now.tm_hour;
    normal.tm_min = local_now.tm_min;
    normal.tm_sec = local_now.tm_sec;
    // A macro made of shifts alone, such as "$(+1d)", expands to nothing.
    if (format.empty())
        return {};
    char out[1024];
    const std::size_t n = std::strftime(out, sizeof out, format.c_str(), &normal);
    return std::string(out, n);
}

void expand_macros_in_place(std::string& text)
{
    // Blanks and tabs are taken out of the last path component only, so "/My Reports/day
    // $(yyyy).htm" keeps its folder name and ends in "day2024.htm".
    const std::size_t slash = text.find_last_of("\\/");
    const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
    std::string file;
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\t')
            file += text[i];
    text = text.substr(0, from) + file;

    // The time is read once, so all groups in this text expand from the same moment.
    const std::int64_t now = monitor_now();
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t open = text.find("$(", pos);
        if (open == std::string::npos)
        {
            result += text.substr(pos);
            break;
        }
        result += text.substr(pos, open - pos);
        int depth = 0;
        // Starts on the opening parenthesis itself, so depth becomes 1 at once and inner pairs are
        // skipped: "$(a(b)c)" is one group.
        std::size_t i = open + 1;
        for (; i < text.size(); ++i)
        {
            if (text[i] == '(')
                ++depth;
            else if (text[i] == ')' && --depth == 0)
                break;
        }
        if (i >= text.size())
        {
            // An unclosed group runs to the end of the text.
            result += expand_date_macro(text.substr(open + 2), local);
            break;
        }
        // The length leaves out "$(" and the closing parenthesis: in "$(yyyy)" i is 6 and open 0,
        // so 4 characters are passed on. Expanded text goes to result and is not searched again.
        result += expand_date_macro(text.substr(open + 2, i - open - 2), local);
        pos = i + 1;
    }
    text = result;
}

std::string expand_name_macros(const std::string& text)
{
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t open = text.find("$(", pos);
        if (open == std::string::npos)
            break;
        result += text.substr(pos, open - pos);
        const std::size_t close = text.find(')', open);
        std::string group =
            close == std::string::npos ? text.substr(open) : text.substr(open, close - open + 1);
        pos = close == std::string::npos ? text.size() : close + 1;
        // Each group is expanded by itself, so the removal of blanks stays within it: in May 2024
        // "Site report $(yyyy mm)" becomes "Site report 202405".
        expand_macros_in_place(group);
        result += group;
    }
    // Adds the text after the last group. After an unclosed group pos is already at the end, so
    // nothing is added twice.
    if (pos < text.size())
        result += text.substr(pos);
    return result;
}
