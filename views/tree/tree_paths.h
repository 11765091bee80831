// tree_paths.h: the file tree's path lists: a folder's path carries one leading blank, and a
// path's folder and name parts.
#pragma once

#include <string>

namespace tree_paths
{
/// The path without its folder mark.
inline std::string unmarked(std::string path)
{
    while (!path.empty() && path.front() == ' ')
        path.erase(0, 1);
    return path;
}

/// The folder part of a path, with its trailing "/".
inline std::string folder_part(const std::string& path)
{
    const std::string plain = unmarked(path);
    return plain.substr(0, plain.rfind('/') + 1);
}

/// The last component of a path (a trailing "/" aside).
inline std::string name_part(const std::string& path)
{
    std::string plain = unmarked(path);
    while (plain.size() > 1 && plain.back() == '/')
        plain.pop_back();
    return plain.substr(plain.rfind('/') + 1);
}

/// The site path of a name in a folder's site path ("/" for the root).
inline std::string below(const std::string& folder, const std::string& name)
{
    const std::string base = unmarked(folder);
    return (base == "/" ? std::string() : base) + "/" + name;
}
} // namespace tree_paths
