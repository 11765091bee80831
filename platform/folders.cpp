#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
// Restores errno on scope exit, so clean-up after a failure keeps the failure's cause.
class CKeepErrno
{
public:
    CKeepErrno() : m_saved(errno) {}
    ~CKeepErrno() { errno = m_saved; }
    CKeepErrno(const CKeepErrno&) = delete;
    CKeepErrno& operator=(const CKeepErrno&) = delete;

private:
    int m_saved;
};

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

std::string trimmed_folder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// An environment variable that names an absolute path; relative values are ignored, as the
// XDG rules ask.
std::string absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return trimmed_folder(value);
}

std::string home_folder()
{
    if (std::string home = absolute_env("HOME"); !home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
    {
        errno = ENOENT;
        return {};
    }
    return trimmed_folder(found->pw_dir);
}

std::string xdg_program_folder(const char* variable, const char* default_below_home)
{
    std::string base = absolute_env(variable);
    if (base.empty())
    {
        const std::string home = home_folder();
        if (home.empty())
            return {};
        base = (home == "/" ? std::string() : home) + default_below_home;
    }
    std::string folder = (base == "/" ? std::string() : base) + "/vorda";
    if (!ensure_folder_path(folder, 0700))
        return {};
    return folder;
}

// The per-process temporary folder and the process it belongs to. Function-local so that it
// is constructed before the exit handler is registered and so outlives it.
struct CProcessTempFolder
{
    std::mutex lock;
    pid_t owner = 0;
    std::string path;
};

CProcessTempFolder& process_temp_folder()
{
    static CProcessTempFolder folder;
    return folder;
}

void remove_process_temp_folder()
{
    CProcessTempFolder& folder = process_temp_folder();
    std::lock_guard guard(folder.lock);
    // A forked child inherits this handler and the parent's path: it must leave them alone.
    if (folder.path.empty() || folder.owner != ::getpid())
        return;
    std::error_code ec;
    std::filesystem::remove_all(folder.path, ec);
    folder.path.clear();
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
} // namespace

std::string resource_folder()
{
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("VORDA_RESOURCES"); env && *env)
        return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path())
    {
        if (fs::is_directory(dir / "resources", ec))
            return (dir / "resources").string();
        if (dir == dir.root_path())
            break;
    }
    return {};
}

std::string to_native_path(const std::string& model_path)
{
    if (model_path.size() >= 2 && is_separator(model_path[0]) && is_separator(model_path[1]))
        return {}; // a network share has no meaning here
    std::size_t start = 0;
    std::string native;
    const unsigned char first = model_path.empty() ? 0 : static_cast<unsigned char>(model_path[0]);
    if (model_path.size() >= 2 && model_path[1] == ':' &&
        ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
    {
        if (first != 'C' && first != 'c')
            return {};
        start = 2;
        if (model_path.size() == 2 || !is_separator(model_path[2]))
            native = "/";
    }
    native.reserve(native.size() + model_path.size() - start);
    for (std::size_t i = start; i < model_path.size(); ++i)
        native += model_path[i] == '\\' ? '/' : model_path[i];
    return native;
}

std::string to_model_path(const std::string& native_path)
{
    std::string model;
    model.reserve(native_path.size() + 2);
    if (!native_path.empty() && native_path[0] == '/')
        model = "C:";
    for (const char c : native_path)
        model += c == '/' ? '\\' : c;
    return model;
}

std::string user_data_folder()
{
    return xdg_program_folder("XDG_DATA_HOME", "/.local/share");
}

std::string user_config_folder()
{
    return xdg_program_folder("XDG_CONFIG_HOME", "/.config");
}

std::string user_temp_folder()
{
    std::string base = absolute_env("TMPDIR");
    if (base.empty())
        base = "/tmp";
    const std::string folder =
        (base == "/" ? std::string() : base) + "/vorda-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Opened without following a link, then checked through the descriptor, so what is
    // checked is what is there.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ELOOP || errno == ENOTDIR)
            errno = EPERM;
        return {};
    }
    struct stat info
    {
    };
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()))
    {
        errno = EPERM;
        ok = false;
    }
    if (ok && (info.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    {
        CKeepErrno keep;
        ::close(fd);
    }
    return ok ? folder + "/" : std::string();
}

std::string temp_folder()
{
    CProcessTempFolder& folder = process_temp_folder();
    std::lock_guard guard(folder.lock);
    const pid_t self = ::getpid();
    if (folder.owner == self && !folder.path.empty())
    {
        struct stat info
        {
        };
        if (::lstat(folder.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return folder.path;
    }
    const std::string base = user_temp_folder();
    if (base.empty())
        return {};
    std::string name = base + std::to_string(self) + "-XXXXXX";
    if (!::mkdtemp(name.data()))
        return {};
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(remove_process_temp_folder); });
    folder.owner = self;
    folder.path = name + "/";
    return folder.path;
}

std::string make_temp_file(std::string_view prefix, std::string_view suffix)
{
    if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos)
    {
        errno = EINVAL;
        return {};
    }
    const std::string folder = temp_folder();
    if (folder.empty())
        return {};
    std::string name = folder;
    name.append(prefix).append("XXXXXX").append(suffix);
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

bool disk_space(const std::string& path, CDiskSpace& space)
{
    struct statvfs info
    {
    };
    if (::statvfs(path.c_str(), &info) != 0)
        return false;
    space.free_bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    space.total_bytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    return true;
}

bool ensure_folder_path(const std::string& path, unsigned mode)
{
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    // Each prefix that ends before a "/" (and the whole path) is one level.
    for (std::size_t end = 1; end <= path.size(); ++end)
    {
        if (end < path.size() && path[end] != '/')
            continue;
        if (path[end - 1] == '/')
            continue; // a repeated or trailing "/" adds no level
        const std::string level = path.substr(0, end);
        if (::mkdir(level.c_str(), static_cast<mode_t>(mode)) == 0)
            continue;
        const int cause = errno;
        // mkdir reports EEXIST before a permission problem, but a folder above the user's
        // reach may still answer EACCES: what counts is whether a folder is there.
        if (::stat(level.c_str(), &info) == 0)
        {
            if (S_ISDIR(info.st_mode))
                continue;
            errno = ENOTDIR;
            return false;
        }
        errno = cause;
        return false;
    }
    return true;
}

bool write_file_atomically(const std::string& path, std::string_view bytes, unsigned new_file_mode)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
    {
        errno = EISDIR;
        return false;
    }
    // Beside the target, so the rename stays on one file system; hidden, so a folder listing
    // taken meanwhile does not show it as a file of the site.
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       "." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    mode_t mode = static_cast<mode_t>(new_file_mode & 07777);
    struct stat old
    {
    };
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    const bool written = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!written)
    {
        CKeepErrno keep;
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
    {
        CKeepErrno keep;
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the folder's entry.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
