// monitor_utilities.cpp: the monitor's forms of the shared helpers.
#include "monitor/monitor_utilities.h"

#include "platform/ascii_case.h"
#include "platform/folders.h"

#include <cerrno>

#include <sys/stat.h>

// Turns paths, addresses and comma-separated lines into the forms the monitor works with, by plain
// text scanning and without shared state. Folder creation first converts the path to its native
// form and cuts it at the last slash, so "/a/b/c.txt" creates "/a/b". The address helpers rebuild
// or rewrite the text they are given, and the field reader shortens its cursor, so repeated calls
// walk through a line.
bool create_folder_path(const std::string& path)
{
    // The model's drive form and the native form both come here; only what is before the last
    // separator is a folder to create.
    std::string native = to_native_path(path);
    if (native.empty())
        return false;
    const std::size_t last = native.rfind('/');
    if (last == std::string::npos)
        return true;
    const std::string folder = native.substr(0, last);
    // An empty folder means the last slash is also the leading one, as in "/x": the parent is the
    // root and needs no creation.
    if (folder.empty())
        return true;
    return ensure_folder_path(folder, 0700);
}

std::string site_base_url(const std::string& address)
{
    std::string base;
    if (starts_with_no_case(address, "http"))
    {
        const std::size_t scheme = address.find("://");
        const std::size_t host_start = scheme == std::string::npos ? 0 : scheme + 3;
        const std::size_t host_end = address.find('/', host_start);
        const std::string host = address.substr(
            host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
        base = (starts_with_no_case(address, "https") ? "https://" : "http://") + host + "/";
    }
    else
    {
        std::size_t last = address.rfind('/');
        if (last == std::string::npos)
            last = address.rfind('\\');
        base = last == std::string::npos ? std::string() : address.substr(0, last + 1);
    }
    for (char& c : base)
        if (c == '\\')
            c = '/';
    return base;
}

void lower_url_host(std::string& address, bool lower_path)
{
    const std::size_t slash = address.find('/');
    if (slash == std::string::npos || slash + 1 >= address.size() || address[slash + 1] != '/')
        return;
    std::string prefix = address.substr(0, slash + 2);
    const std::string rest = address.substr(slash + 2);
    const std::size_t host_end = rest.find('/');
    if (host_end == std::string::npos)
    {
        address = lowered(prefix + rest + "/");
        return;
    }
    prefix = lowered(prefix + rest.substr(0, host_end + 1));
    std::string path = rest.substr(host_end + 1);
    if (lower_path)
    {
        const std::size_t query = path.find('?');
        lower_ascii_range(path, 0, query == std::string::npos ? path.size() : query);
    }
    address = prefix + path;
}

bool next_csv_field(std::string_view& cursor, std::string& field, char separator)
{
    std::size_t i = 0;
    while (i < cursor.size() && cursor[i] != separator)
    {
        // Jumping to the closing quote keeps a separator inside quotes from ending the field. For
        // "a,b",c the scan stops at i = 5, and the three characters from index 1 are a,b.
        if (cursor[i] == '"')
        {
            const std::size_t close = cursor.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
        }
        ++i;
    }
    if (i == 0)
        return false;
    if (cursor[0] == '"')
        field = std::string(cursor.substr(1, i >= 2 ? i - 2 : 0));
    else
        field = std::string(cursor.substr(0, i));
    // The whole run of separators goes, so a,,b yields a and then b, with no empty field between.
    while (i < cursor.size() && cursor[i] == separator)
        ++i;
    cursor.remove_prefix(i);
    return true;
}
