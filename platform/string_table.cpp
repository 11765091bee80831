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
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        int number = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + tab, number);
        if (ec != std::errc{} || end != line.data() + tab)
            continue;
        table[number] = unescape(std::string_view(line).substr(tab + 1));
    }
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
    return it == g_table.end() ? std::string() : it->second;
}

void set_string_for_testing(int number, std::string text)
{
    std::unique_lock guard(g_lock);
    g_table[number] = std::move(text);
}
