// uninstall.cpp: removes the files the programs made at run time from the user's data folder.
//
// Every deletion goes through descriptors of folders opened without following links, from the
// data folder down, so no link (one put in place while we work included) leads it outside, and
// a folder on another file system is never entered.
#include "setup/uninstall.h"

#include "setup/path_parts.h"

#include "platform/folders.h"
#include "platform/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kSettingsKey = "Software\\Vorda\\Vorda Plexarium\\Settings";
// The registry read offered 255 bytes: a longer value was never read.
constexpr std::size_t kMaxAppPathBytes = 255;

// The folders removed with everything in them, then the files, in this order.
constexpr const char* kFolders[] = {"SiteInfo", "Compare", "Events", "data", "html"};
constexpr const char* kFiles[] = {
    "qxlog.txt",     "sentix.gid",      "importdomains.exe", "nettracker.exe",
    "ntadtrack.exe", "ntlinktrack.exe", "ntmaincgi.dll",     "NetTracker.cfg",
    "arctop.html",   "rpttop.html",     "readme.txt",
};

class CFolderHandle
{
public:
    explicit CFolderHandle(int fd) : m_fd(fd) {}
    ~CFolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// The parts of a native absolute path; false when a part is empty, "." or "..".
bool split_plain_path(const std::string& path, std::vector<std::string>& parts)
{
    return !path.empty() && path[0] == '/' &&
           split_plain_parts(std::string_view(path).substr(1), parts);
}

// Whether the parts of a are the first parts of b (a == b included).
bool is_prefix(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The installation folder that "AppPath" names: the program's path up to its last separator.
// The value is the model's drive form ("C:\usr\lib\vorda\plexarium") or a native path. A value
// that names no program in a folder of its own gives false: no full path, a part that is empty,
// "." or "..", or a folder that is "/", the home folder or a folder above it.
bool installation_folder_of(const std::string& app_path, std::vector<std::string>& folder)
{
    if (app_path.empty() || app_path.size() > kMaxAppPathBytes)
        return false;
    std::string native = to_native_path(app_path);
    if (native.empty() || native[0] != '/' || is_separator(app_path.back()))
        return false;
    std::vector<std::string> parts;
    if (!split_plain_path(native, parts) || parts.size() < 2)
        return false;
    parts.pop_back(); // the program's own name
    folder = parts;
    std::vector<std::string> home;
    const std::string home_path = user_home_folder();
    if (home_path.empty() || home_path == "/")
        return true; // no home folder to protect beyond "/", which was refused above
    if (!split_plain_path(home_path, home))
        return false; // a home folder that cannot be compared: trust no value
    return !is_prefix(folder, home);
}

// Opens the data folder itself: it must be a folder of this user, not a link to one.
int open_data_folder(const std::string& path)
{
    std::vector<std::string> parts;
    if (!split_plain_path(path, parts))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The names in an open folder, those that begin with "." left out, in name order (so a
// deletion that stops, stops at the same place each time).
bool names_in(int folder_fd, std::vector<std::string>& names)
{
    names.clear();
    const int fd = ::dup(folder_fd);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
    {
        ::close(fd);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

// Adds the owner's write and search permission to a folder, keeping its other bits, so what it
// holds can be deleted; the folder's "read-only attribute".
bool make_folder_writable(int parent_fd, const char* name)
{
    struct stat info
    {
    };
    if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return false;
    return ::fchmodat(parent_fd, name, (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0;
}

// Deletes a file or link of the folder; when the folder will not let it go, clears the
// folder's read-only state and tries again.
bool delete_file(int folder_fd, const char* name, int parent_fd, const char* folder_name)
{
    if (::unlinkat(folder_fd, name, 0) == 0)
        return true;
    if ((errno != EACCES && errno != EPERM) || !make_folder_writable(parent_fd, folder_name))
        return false;
    return ::unlinkat(folder_fd, name, 0) == 0;
}

// Deletes the folder name of parent_fd with everything in it, deepest first. A link is never
// followed (it is deleted as a file), and a folder on another device than device is not
// entered. Stops at the first entry that cannot be deleted; true when the folder is gone.
bool delete_tree(int parent_fd, const char* name, dev_t device)
{
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && make_folder_writable(parent_fd, name))
        fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    CFolderHandle folder(fd);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || info.st_dev != device)
        return false;
    std::vector<std::string> names;
    if (!names_in(fd, names))
        return false;
    for (const std::string& entry : names)
    {
        struct stat entry_info
        {
        };
        if (::fstatat(fd, entry.c_str(), &entry_info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                continue; // gone meanwhile
            return false;
        }
        const bool deleted = S_ISDIR(entry_info.st_mode)
                                 ? delete_tree(fd, entry.c_str(), device)
                                 : delete_file(fd, entry.c_str(), parent_fd, name);
        if (!deleted)
            return false;
    }
    return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0;
}

// One folder of the list, inside the data folder: a link standing in its place is removed as
// a link; anything that is not a folder is left alone.
void delete_listed_folder(int data_fd, const char* name, dev_t device)
{
    struct stat info
    {
    };
    if (::fstatat(data_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISLNK(info.st_mode))
        ::unlinkat(data_fd, name, 0);
    else if (S_ISDIR(info.st_mode))
        delete_tree(data_fd, name, device);
}

bool read_app_path(std::string& app_path)
{
    const std::string settings = default_settings_path();
    struct stat info
    {
    };
    // A missing settings file means the program never ran: opening it would create one.
    if (settings.empty() || ::stat(settings.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::string error;
    std::unique_ptr<CSettingsStore> store = open_sqlite_settings_store(settings, error);
    if (!store)
        return false;
    CSettingsKey key = store->key(kSettingsKey);
    if (key.value_type("AppPath") != SettingsType::String)
        return false;
    app_path = key.get_string("AppPath");
    return true;
}

} // namespace

extern "C" int UninstInitialize(void)
{
    std::string app_path;
    std::vector<std::string> installation;
    if (!read_app_path(app_path) || !installation_folder_of(app_path, installation))
        return 0;
    const std::string data = user_data_folder_path();
    std::vector<std::string> data_parts;
    std::vector<std::string> home;
    const std::string home_path = user_home_folder();
    // $XDG_DATA_HOME may be anything: a data folder that is the home folder or above it is not
    // the product's own.
    if (!split_plain_path(data, data_parts) ||
        (home_path != "/" && (!split_plain_path(home_path, home) || is_prefix(data_parts, home))))
        return 0;
    struct stat info
    {
    };
    if (::lstat(data.c_str(), &info) != 0)
        return errno == ENOENT ? 1 : 0; // nothing was ever written: every step finds nothing
    const int fd = open_data_folder(data);
    if (fd < 0)
        return 0;
    CFolderHandle folder(fd);
    if (::fstat(fd, &info) != 0)
        return 0;
    for (const char* name : kFolders)
        delete_listed_folder(fd, name, info.st_dev);
    for (const char* name : kFiles)
        ::unlinkat(fd, name, 0); // a missing file, or a folder of that name, stays as it is
    return 1;
}

extern "C" int UninstUnInitialize(void)
{
    return 1;
}
