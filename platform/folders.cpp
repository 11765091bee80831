#include "platform/folders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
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

std::string xdg_program_folder_path(const char* variable, const char* default_below_home)
{
    std::string base = absolute_env(variable);
    if (base.empty())
    {
        const std::string home = home_folder();
        if (home.empty())
            return {};
        base = (home == "/" ? std::string() : home) + default_below_home;
    }
    return (base == "/" ? std::string() : base) + "/vorda";
}

std::string xdg_program_folder(const char* variable, const char* default_below_home)
{
    std::string folder = xdg_program_folder_path(variable, default_below_home);
    if (folder.empty() || !ensure_folder_path(folder, 0700))
        return {};
    return folder;
}

// Makes folder (mode 0700) when missing and checks what is there through a descriptor opened
// without following a link: it must be a folder of this user, and one that others may enter is
// shut again. EPERM for a link, a file or another user's folder.
bool make_private_folder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ELOOP || errno == ENOTDIR)
            errno = EPERM;
        return false;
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
    CKeepErrno keep;
    ::close(fd);
    return ok;
}

// The per-process temporary folder and the process it belongs to. Function-local so that it
// is constructed before the exit handler is registered and so outlives it.
//
// While the process lives it holds an flock on the folder (through lock_fd), which tells a
// later process's sweep that the folder is in use even when its pid cannot be seen (another
// pid namespace sharing /tmp).
struct CProcessTempFolder
{
    std::mutex lock;
    pid_t owner = 0;
    std::string path;
    int lock_fd = -1;
};

// The list, in the process's temporary folder, of the hidden temporary files it made beside
// their targets: a process killed between making one and renaming it leaves the file, and the
// sweep of its ended folder removes what is still there (remove_pending_writes).
constexpr const char* kPendingWrites = "pending-writes";

CProcessTempFolder& process_temp_folder()
{
    static CProcessTempFolder folder;
    return folder;
}

// What the signal handler needs, readable without a lock: the folder's descriptor (-1 while
// none or while the path is being changed), the owning pid and the path.
std::atomic<int> g_signal_folder_fd{-1};
std::atomic<pid_t> g_signal_owner{0};
char g_signal_folder_path[PATH_MAX] = {};

struct CLinuxDirent64
{
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Removes everything inside the folder open as dir, with async-signal-safe calls only (no
// allocation, no stdio, no opendir). Depth-limited; what cannot be removed stays for the next
// start's sweep.
void remove_contents_at(int dir, int depth)
{
    alignas(8) char buffer[1024];
    for (int pass = 0; pass < 100000; ++pass)
    {
        if (::lseek(dir, 0, SEEK_SET) < 0)
            return;
        const long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0)
            return;
        bool seen = false;
        bool removed = false;
        for (long at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const CLinuxDirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            seen = true;
            if (::unlinkat(dir, name, 0) == 0)
            {
                removed = true;
                continue;
            }
            if (errno != EISDIR || depth >= 16)
                continue;
            const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
            {
                remove_contents_at(sub, depth + 1);
                ::close(sub);
            }
            if (::unlinkat(dir, name, AT_REMOVEDIR) == 0)
                removed = true;
        }
        if (!seen || !removed)
            return; // empty, or nothing more will go
    }
}

// SIGINT and SIGTERM would end the process without its exit handlers: remove its own folder
// first, then end as the signal asks (SA_RESETHAND put the default action back; the signal
// raised again is delivered when the handler returns).
void on_ending_signal(int signal_number)
{
    const int saved = errno;
    const int fd = g_signal_folder_fd.load();
    if (fd >= 0 && g_signal_owner.load() == ::getpid())
    {
        remove_contents_at(fd, 0);
        ::rmdir(g_signal_folder_path);
    }
    ::raise(signal_number);
    errno = saved;
}

// Catches the signal only where it would have ended the process anyway: a signal the program
// ignores or handles itself is left to it.
void catch_ending_signal(int signal_number)
{
    struct sigaction current
    {
    };
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
}

// Publishes the folder to the signal handler; the descriptor goes last, so the handler never
// sees a path that is half written.
void publish_to_signal_handler(pid_t owner, const std::string& path, int fd)
{
    g_signal_folder_fd.store(-1);
    std::snprintf(g_signal_folder_path, sizeof g_signal_folder_path, "%s", path.c_str());
    g_signal_owner.store(owner);
    if (path.size() < sizeof g_signal_folder_path)
        g_signal_folder_fd.store(fd);
}

void remove_process_temp_folder()
{
    CProcessTempFolder& folder = process_temp_folder();
    std::lock_guard guard(folder.lock);
    // A forked child inherits this handler and the parent's path: it must leave them alone.
    if (folder.path.empty() || folder.owner != ::getpid())
        return;
    g_signal_folder_fd.store(-1);
    std::error_code ec;
    std::filesystem::remove_all(folder.path, ec);
    folder.path.clear();
    if (folder.lock_fd >= 0)
        ::close(folder.lock_fd);
    folder.lock_fd = -1;
}

// "<pid>-<six characters>": the pid, or 0 for any other name.
pid_t pid_of_temp_folder_name(std::string_view name)
{
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() != dash + 7 || dash > 9)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dash; ++i)
    {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool process_runs(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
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

std::string user_data_folder_path()
{
    return xdg_program_folder_path("XDG_DATA_HOME", "/.local/share");
}

std::string user_home_folder()
{
    return home_folder();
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
    return make_private_folder(folder) ? folder + "/" : std::string();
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
    // The first folder of this process (a forked child's included): clear what ended
    // processes left.
    if (folder.owner != self)
        remove_stale_temp_folders();
    std::string name = base + std::to_string(self) + "-XXXXXX";
    if (!::mkdtemp(name.data()))
        return {};
    // The descriptor of a folder deleted behind our back, or a forked child's copy of its
    // parent's (closing the copy leaves the parent's lock in place).
    if (folder.lock_fd >= 0)
        ::close(folder.lock_fd);
    folder.lock_fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.lock_fd >= 0)
        ::flock(folder.lock_fd, LOCK_EX | LOCK_NB);
    static std::once_flag registered;
    std::call_once(registered,
                   []
                   {
                       std::atexit(remove_process_temp_folder);
                       catch_ending_signal(SIGINT);
                       catch_ending_signal(SIGTERM);
                   });
    folder.owner = self;
    folder.path = name + "/";
    publish_to_signal_handler(self, name, folder.lock_fd);
    return folder.path;
}

namespace
{
// The temporary files an ended process listed and left beside their targets: each one that is
// still the file it made (same device and inode, a regular file of this user) goes.
void remove_pending_writes(const std::string& folder)
{
    std::ifstream in(folder + "/" + kPendingWrites);
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string path = line.substr(second + 1);
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || std::to_string(info.st_dev) != line.substr(0, first) ||
            std::to_string(info.st_ino) != line.substr(first + 1, second - first - 1))
            continue;
        ::unlink(path.c_str());
    }
}
} // namespace

int remove_stale_temp_folders()
{
    const std::string base = user_temp_folder();
    if (base.empty())
        return 0;
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir))
    {
        const pid_t pid = pid_of_temp_folder_name(entry->d_name);
        if (pid <= 0 || pid == self || process_runs(pid))
            continue;
        const std::string path = base + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A holder of the lock still uses the folder, whatever its pid says.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            remove_pending_writes(path);
            std::error_code ec;
            if (std::filesystem::remove_all(path, ec) > 0 && !ec)
                ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

namespace
{
std::string job_folder_path(std::uint32_t job_id)
{
    const std::string base = user_temp_folder();
    if (base.empty())
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "job-%x", job_id);
    return base + name;
}
} // namespace

std::string job_folder(std::uint32_t job_id)
{
    const std::string folder = job_folder_path(job_id);
    if (folder.empty() || !make_private_folder(folder))
        return {};
    return folder + "/";
}

std::string job_failures_path(std::uint32_t job_id)
{
    const std::string folder = job_folder(job_id);
    return folder.empty() ? std::string() : folder + "failures.txt";
}

bool remove_job_folder(std::uint32_t job_id)
{
    const std::string folder = job_folder_path(job_id);
    if (folder.empty())
        return false;
    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
    {
        errno = EPERM; // not ours to remove
        return false;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return !ec;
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

namespace
{
void note_pending_write(const std::string& temp, int fd)
{
    struct stat info
    {
    };
    const std::string folder = temp_folder();
    if (folder.empty() || ::fstat(fd, &info) != 0)
        return;
    const std::string list = folder + kPendingWrites;
    const int out =
        ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    // The sweep runs in another process and folder: the path is kept whole.
    std::string where = temp;
    if (where.empty() || where.front() != '/')
    {
        std::error_code ec;
        where = (std::filesystem::current_path(ec) / temp).string();
    }
    // Device and inode first: the sweep removes the very file made here, never another one that
    // has come to stand at its path.
    write_all(out,
              std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " + where + "\n");
    ::close(out);
}

// Makes the hidden temporary file of path, open for writing; -1 on failure.
int open_temp_file_beside(const std::string& path, std::string& temp)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
    {
        errno = EISDIR;
        return -1;
    }
    // Beside the target, so the rename stays on one file system; hidden, so a folder listing
    // taken meanwhile does not show it as a file of the site.
    temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + name +
           ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0)
    {
        CKeepErrno keep;
        note_pending_write(temp, fd);
    }
    return fd;
}

// Replaces the file at path with what fill writes into the descriptor of a temporary file
// beside it (see write_file_atomically).
template <typename Fill>
bool replace_file_with(const std::string& path, unsigned new_file_mode, Fill&& fill)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    std::string temp;
    const int fd = open_temp_file_beside(path, temp);
    if (fd < 0)
        return false;

    mode_t mode = static_cast<mode_t>(new_file_mode & 07777);
    struct stat old
    {
    };
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    const bool written = ::fchmod(fd, mode) == 0 && fill(fd) && ::fsync(fd) == 0;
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
} // namespace

bool write_file_atomically(const std::string& path, std::string_view bytes, unsigned new_file_mode)
{
    return replace_file_with(path, new_file_mode, [bytes](int fd) { return write_all(fd, bytes); });
}

std::string make_temp_file_beside(const std::string& path)
{
    std::string temp;
    const int fd = open_temp_file_beside(path, temp);
    if (fd < 0)
        return {};
    ::close(fd);
    return temp;
}

bool copy_file_atomically(const std::string& source, const std::string& path,
                          unsigned new_file_mode)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const bool copied = replace_file_with(
        path, new_file_mode,
        [in](int fd)
        {
            std::vector<char> buffer(1 << 16);
            for (;;)
            {
                const ssize_t n = ::read(in, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return n == 0;
                if (!write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                    return false;
            }
        });
    CKeepErrno keep;
    ::close(in);
    return copied;
}
