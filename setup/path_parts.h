// path_parts.h: the parts of a path that the installer's code trusts, shared by the uninstall
// library and the uninstall command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The parts of a relative path separated by "/"; false when one is empty, "." or "..", so the
/// path could lead somewhere other than where it seems to.
inline bool split_plain_parts(std::string_view path, std::vector<std::string>& parts)
{
    parts.clear();
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        parts.emplace_back(part);
        start = end + 1;
    }
    return true;
}
