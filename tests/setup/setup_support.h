// setup_support.h: what the installer tests share: a temporary folder that removes itself (read-
// only folders included), a picture of a tree to compare before and after, and the libraries
// opened with dlopen as an installer opens them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup_test
{
namespace fs = std::filesystem;

class CTempFolder
{
public:
    CTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vorda-setup-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~CTempFolder()
    {
        if (m_path.empty())
            return;
        std::error_code error;
        // Folders a test made read-only must be opened again before they can be emptied.
        for (auto it = fs::recursive_directory_iterator(m_path, error);
             it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                ::chmod(it->path().c_str(), 0700);
        fs::remove_all(m_path, error);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// Writes a file, making its folders.
inline void write_file(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// Every entry below root, links not followed: its kind, mode and content (a file's bytes, a
/// link's target). Equal pictures mean nothing below root changed.
inline std::map<std::string, std::string> tree_picture(const std::string& root)
{
    std::map<std::string, std::string> picture;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error)))
        return picture;
    for (auto it = fs::recursive_directory_iterator(root, error);
         it != fs::recursive_directory_iterator(); it.increment(error))
    {
        const std::string path = it->path().string();
        struct stat info
        {
        };
        ::lstat(path.c_str(), &info);
        std::string entry = std::to_string(info.st_mode);
        if (S_ISLNK(info.st_mode))
            entry += " -> " + fs::read_symlink(path, error).string();
        else if (S_ISREG(info.st_mode))
            entry += " " + read_file(path);
        picture[path.substr(root.size())] = entry;
    }
    return picture;
}

/// The names below root, as tree_picture holds them.
inline std::vector<std::string> names_below(const std::string& root)
{
    std::vector<std::string> names;
    for (const auto& [name, entry] : tree_picture(root))
        names.push_back(name);
    return names;
}

/// A library opened as the installer opens it, by its path.
class CLibrary
{
public:
    explicit CLibrary(const char* path) : m_handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr)
            ADD_FAILURE() << ::dlerror();
    }
    ~CLibrary()
    {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    template <typename Function> Function* symbol(const char* name) const
    {
        void* found = m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
        if (found == nullptr)
            ADD_FAILURE() << "no export " << name;
        return reinterpret_cast<Function*>(found);
    }

private:
    void* m_handle;
};
} // namespace setup_test
