/*
 * Holds one table of numbered texts for the program, read from a file of number, tab and text
 * lines, and fills arguments into patterns taken from it. Loading parses into a local table and
 * moves it into the shared one under the exclusive lock. Lookups take the shared lock and return a
 * copy, so a text outlives a later reload and formatting runs without the lock.
 */
#include "platform/string_table.h"

#include "platform/folders.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace
{
std::shared_mutex g_lock;
std::unordered_map<int, std::string> g_table;

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        switch (text[++i])
        {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape keeps its backslash, so \q stays two characters.
            out += '\\';
            out += text[i];
        }
    }
    return out;
}
} // namespace

bool load_string_table(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::unordered_map<int, std::string> table;
    std::string line;
    bool first_line = true;
    while (std::getline(in, line))
    {
        // Editors may save the file with a UTF-8 byte order mark, which would otherwise
        // hide the first entry's number.
        if (first_line && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first_line = false;
        // Binary mode leaves the CR of a CRLF ending in place; it would otherwise end up in the
        // text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        int number = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + tab, number);
        // The number must fill everything before the tab: "12 " with a trailing space, "+5" or an
        // out-of-range value skips the line.
        if (ec != std::errc{} || end != line.data() + tab)
            continue;
        // The last line with a given number wins, and tabs after the first belong to the text.
        table[number] = unescape(std::string_view(line).substr(tab + 1));
    }
    // A file that opened replaces the whole table, even if no line parsed; one that didn't leaves
    // the old table.
    std::unique_lock guard(g_lock);
    g_table = std::move(table);
    return true;
}

bool load_program_strings(std::string_view program)
{
    const std::string folder = resource_folder();
    if (folder.empty())
        return false;
    return load_string_table(folder + "/" + std::string(program) + "/strings.txt");
}

std::string load_string(int number)
{
    std::shared_lock guard(g_lock);
    const auto it = g_table.find(number);
    // An unknown number gives the same empty string as an entry without text.
    return it == g_table.end() ? std::string() : it->second;
}

void set_string_for_testing(int number, std::string text)
{
    std::unique_lock guard(g_lock);
    g_table[number] = std::move(text);
}

std::string format_text(const std::string& pattern, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(pattern.size() + 64);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        const char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size())
        {
            out += c;
            continue;
        }
        if (pattern[i + 1] == '%')
        {
            out += '%';
            ++i;
            continue;
        }
        // A place is "%" with an optional precision ("%.2f") and one of s, d, i and f.
        std::size_t end = i + 1;
        // The precision is skipped, not applied, since arguments are already text: "%.2f" with
        // "3.14159" gives "3.14159".
        while (end < pattern.size() &&
               (pattern[end] == '.' || (pattern[end] >= '0' && pattern[end] <= '9')))
            ++end;
        if (end < pattern.size() &&
            std::string_view("sdif").find(pattern[end]) != std::string_view::npos)
        {
            // A place beyond the last argument yields nothing: "%s-%s" with only "a" gives "a-".
            if (next < args.size())
                out += args[next];
            ++next;
            i = end;
        }
        else
            out += c;
    }
    return out;
}

std::string format_string(int number, const std::vector<std::string>& args)
{
    return format_text(load_string(number), args);
}
