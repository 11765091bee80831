/*
 * Starts child programs through posix_spawn and follows each one to its end through a small state
 * machine. A successful start moves the object to Running; from there the waiting, querying and
 * stopping calls all go through one waitpid step, which records how the child ended and closes the
 * polling descriptor. Once that has happened the stored state answers further questions, because a
 * child can be reaped only once. Detaching hands a running child to a background thread and
 * empties the object, and destruction and move assignment rely on this. The remaining functions
 * search PATH, use the same class to run a desktop opener, and read the memory figures.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Owns a posix_spawn file-actions or attribute object for the length of one start.
struct CSpawnActions
{
    posix_spawn_file_actions_t actions;
    CSpawnActions() { ::posix_spawn_file_actions_init(&actions); }
    ~CSpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
    CSpawnActions(const CSpawnActions&) = delete;
    CSpawnActions& operator=(const CSpawnActions&) = delete;
};

struct CSpawnAttributes
{
    posix_spawnattr_t attributes;
    CSpawnAttributes() { ::posix_spawnattr_init(&attributes); }
    ~CSpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
    CSpawnAttributes(const CSpawnAttributes&) = delete;
    CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;
};

// stat follows links, so a link to a program counts. The regular-file test keeps out folders,
// whose execute bit only means they may be entered.
bool is_executable_file(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Doubles the buffer (256, 512, 1024 and so on) while getcwd reports that the path does not fit.
// Any other failure gives an empty text, with errno as getcwd left it.
std::string current_folder()
{
    std::string folder(256, '\0');
    while (!::getcwd(folder.data(), folder.size()))
    {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

// A path relative to the current folder made absolute; an absolute one as it stands.
std::string absolute_path(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    const std::string folder = current_folder();
    if (folder.empty())
        return {};
    // The root folder already ends in a slash, so "bin/x" becomes "/bin/x" there and "/home/bin/x"
    // under "/home".
    return folder == "/" ? "/" + path : folder + "/" + path;
}

// "scheme:" with a scheme of two or more characters, as an address begins.
bool has_url_scheme(std::string_view text)
{
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !is_alpha(text[0]))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i)
    {
        const char c = text[i];
        // The index of the colon is the length of the scheme: "file:" stops at 4 and passes, "c:"
        // stops at 1 and does not.
        if (c == ':')
            return i >= 2;
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Rounds up, so 0.3 ms left becomes 1 and not 0, which would make the caller's loop spin until the
// deadline. Longer waits than an int can hold are cut to INT_MAX; the caller's loop then polls
// again for the rest.
int poll_timeout(std::chrono::steady_clock::duration left)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

// Waits for a child that nobody holds any more, so it does not stay a zombie.
void reap_in_background(pid_t pid) noexcept
{
    // The function is noexcept and runs from a destructor, so a failure to create the thread must
    // not escape. The thread holds only a copy of the pid, as the object may be gone before the
    // child ends.
    try
    {
        std::thread(
            [pid]
            {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the child is left to be reaped when this process ends.
    }
}
} // namespace

CProcess::~CProcess()
{
    detach();
}

CProcess::CProcess(CProcess&& other) noexcept
    : m_pid(other.m_pid), m_pidfd(other.m_pidfd), m_state(other.m_state), m_code(other.m_code)
{
    // The source must forget the child and the descriptor, or its destructor would reap and close
    // what this object now owns.
    other.m_pid = 0;
    other.m_pidfd = -1;
    other.m_state = State::NotStarted;
    other.m_code = 0;
}

CProcess& CProcess::operator=(CProcess&& other) noexcept
{
    if (this != &other)
    {
        // Gives up this object's own child first, leaving it empty; the swaps then pass that empty
        // state to the source.
        detach();
        std::swap(m_pid, other.m_pid);
        std::swap(m_pidfd, other.m_pidfd);
        std::swap(m_state, other.m_state);
        std::swap(m_code, other.m_code);
    }
    return *this;
}

bool CProcess::start(const std::vector<std::string>& arguments, const CProcessOptions& options)
{
    // Running is the last recorded state: a child that has ended but has not been looked at since
    // still blocks a new start until a wait or is_running() collects it.
    if (arguments.empty() || m_state == State::Running)
    {
        errno = EINVAL;
        return false;
    }
    // The program is found here, with this process's PATH and current folder, so neither the
    // working folder nor an extra PATH entry changes which program runs.
    const std::string& name = arguments[0];
    const std::string program =
        name.find('/') == std::string::npos ? find_program_on_path(name) : absolute_path(name);
    if (program.empty())
    {
        errno = ENOENT;
        return false;
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The vector borrows the callers' strings, which stay alive through the spawn. The cast only
    // satisfies the C signature, as posix_spawn does not change the texts.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    if (!options.extra_environment.empty())
    {
        for (const std::string& entry : options.extra_environment)
        {
            if (entry.find('=') == std::string::npos || entry[0] == '=')
            {
                errno = EINVAL;
                return false;
            }
        }
        // Compares whole names up to the "=": an extra "PATH=/x" displaces "PATH=/bin" but leaves
        // "PATHS=1" alone. Without this the child would get two entries with one name.
        const auto replaced = [&options](const char* entry)
        {
            const char* equals = std::strchr(entry, '=');
            const std::string_view entry_name(
                entry, equals ? static_cast<std::size_t>(equals - entry) : std::strlen(entry));
            return std::any_of(
                options.extra_environment.begin(), options.extra_environment.end(),
                [entry_name](const std::string& extra)
                { return std::string_view(extra).substr(0, extra.find('=')) == entry_name; });
        };
        for (char** entry = environ; entry && *entry; ++entry)
        {
            if (!replaced(*entry))
                envp.push_back(*entry);
        }
        for (const std::string& entry : options.extra_environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }

    CSpawnActions actions;
    posix_spawn_file_actions_t* fa = &actions.actions;
    // The posix_spawn family returns its error number and need not set errno. The first failure is
    // kept here, skips the steps after it and becomes errno at the end.
    int rc = 0;
    // The redirections come before the change of folder, so their paths mean what they mean
    // to the caller.
    if (rc == 0 && !options.stdin_path.empty())
        rc = ::posix_spawn_file_actions_addopen(fa, 0, options.stdin_path.c_str(), O_RDONLY, 0);
    if (rc == 0 && !options.stdout_path.empty())
        rc = ::posix_spawn_file_actions_addopen(fa, 1, options.stdout_path.c_str(),
                                                O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the action for standard output: the child carries the actions out in order, and
    // the dup2 copies whatever descriptor 1 is by then.
    if (rc == 0 && !options.stderr_path.empty())
    {
        // One file for both must share one offset, or the two streams overwrite each other.
        rc = options.stderr_path == options.stdout_path
                 ? ::posix_spawn_file_actions_adddup2(fa, 1, 2)
                 : ::posix_spawn_file_actions_addopen(fa, 2, options.stderr_path.c_str(),
                                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (rc == 0 && !options.working_folder.empty())
        rc = ::posix_spawn_file_actions_addchdir_np(fa, options.working_folder.c_str());
    // Comes last, once the standard streams are in place, and closes everything from 3 up,
    // including descriptors that were opened without close-on-exec.
    if (rc == 0)
        rc = ::posix_spawn_file_actions_addclosefrom_np(fa, 3);

    CSpawnAttributes attributes;
    sigset_t signals;
    // The mask and the default set stored below take effect only when these flags are set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session)
        flags |= POSIX_SPAWN_SETSID;
    // An empty mask: the child would otherwise inherit the signals that the calling thread blocks,
    // and might never see a SIGTERM.
    if (rc == 0)
    {
        ::sigemptyset(&signals);
        rc = ::posix_spawnattr_setsigmask(&attributes.attributes, &signals);
    }
    if (rc == 0)
    {
        ::sigfillset(&signals);
        rc = ::posix_spawnattr_setsigdefault(&attributes.attributes, &signals);
    }
    if (rc == 0)
        rc = ::posix_spawnattr_setflags(&attributes.attributes, flags);

    pid_t pid = 0;
    if (rc == 0)
        rc = ::posix_spawn(&pid, program.c_str(), fa, &attributes.attributes, argv.data(),
                           envp.empty() ? environ : envp.data());
    // The object has not been touched up to here, so a failed start keeps the result of an earlier
    // program.
    if (rc != 0)
    {
        errno = rc;
        return false;
    }
    release();
    m_pid = pid;
    m_state = State::Running;
    m_code = 0;
#ifdef SYS_pidfd_open
    // A failed call gives -1, the same value as "no descriptor", and wait_for then falls back to
    // timed looks. The child is not reaped yet, so the pid still means this child.
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    return true;
}

// The one place where a running child becomes an ended one. True means the state is final; false
// means the child is still there. Callers must check for Running first, since a second waitpid on
// a reaped pid could fail or hit another child.
bool CProcess::reap(bool block)
{
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);
    // Zero comes back only from the non-blocking look, when the child has not changed state.
    if (result == 0)
        return false;
    // Typically ECHILD, when the status was collected elsewhere. This counts as ended, or the
    // waiting loops would never finish.
    if (result < 0)
        m_state = State::Unknown;
    else if (WIFEXITED(status))
    {
        m_state = State::Exited;
        m_code = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
    {
        m_state = State::Signalled;
        m_code = WTERMSIG(status);
    }
    else
        return false; // stopped or continued: still there
    release();
    return true;
}

// May be called repeatedly: the -1 keeps a descriptor number that has since been reused from being
// closed by mistake.
void CProcess::release()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
}

bool CProcess::wait_for(std::chrono::milliseconds timeout)
{
    if (m_state != State::Running)
        return m_state != State::NotStarted;
    // Looks once before any deadline is worked out, so a zero timeout still notices a child that
    // has ended.
    if (reap(false))
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;)
    {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        if (m_pidfd >= 0)
        {
            // The descriptor becomes readable when the child ends.
            pollfd entry{m_pidfd, POLLIN, 0};
            // An interrupted poll is not a failure: the loop looks at the child and works out the
            // time left afresh.
            if (::poll(&entry, 1, poll_timeout(left)) < 0 && errno != EINTR)
                return false;
        }
        else
        {
            // No descriptor from this kernel: look again after short, growing pauses.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, left));
            // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, so short programs are noticed
            // quickly and long ones cost little.
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        if (reap(false))
            return true;
    }
}

bool CProcess::wait()
{
    if (m_state != State::Running)
        return m_state != State::NotStarted;
    while (!reap(true))
    {
    }
    return true;
}

// Not a pure query: when the child has just ended, this collects its status and so changes state()
// and exit_code().
bool CProcess::is_running()
{
    return m_state == State::Running && !reap(false);
}

bool CProcess::terminate(std::chrono::milliseconds grace)
{
    if (m_state != State::Running)
        return m_state != State::NotStarted;
    // The child is ours and not yet reaped, so its pid cannot have been reused.
    if (::kill(m_pid, SIGTERM) != 0)
        return false;
    // A child that had already ended still accepts the signal until it is reaped, so its real exit
    // code is collected here.
    if (wait_for(grace))
        return true;
    if (::kill(m_pid, SIGKILL) != 0)
        return false;
    // SIGKILL cannot be caught or ignored, so this wait needs no time limit.
    return wait();
}

void CProcess::detach()
{
    // The pid has to be handed over before it is cleared below. The background thread waits by
    // pid, so the descriptor can be closed at once.
    if (m_state == State::Running)
        reap_in_background(m_pid);
    release();
    m_pid = 0;
    m_state = State::NotStarted;
    m_code = 0;
}

std::string find_program_on_path(std::string_view name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string_view::npos)
    {
        std::string path(name);
        return is_executable_file(path) ? path : std::string();
    }
    const char* env = std::getenv("PATH");
    // The default applies only when PATH is unset; a PATH that is set but empty has no absolute
    // folder and finds nothing.
    const std::string_view folders = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" (length 5) the pieces start at 0 and 3; the next start is 6, past the length,
    // which ends the loop.
    while (start <= folders.size())
    {
        std::size_t end = folders.find(':', start);
        if (end == std::string_view::npos)
            end = folders.size();
        const std::string_view folder = folders.substr(start, end - start);
        // Only absolute folders count: an empty or relative entry would make the program
        // depend on whatever folder the process happens to be in.
        if (!folder.empty() && folder[0] == '/')
        {
            std::string path(folder);
            if (path.back() != '/')
                path += '/';
            path.append(name);
            if (is_executable_file(path))
                return path;
        }
        start = end + 1;
    }
    return {};
}

bool open_with_user_program(const std::string& path_or_url)
{
    if (path_or_url.empty())
    {
        errno = EINVAL;
        return false;
    }
    const std::string target =
        has_url_scheme(path_or_url) ? path_or_url : absolute_path(path_or_url);
    // The current folder could not be read; errno still holds the reason.
    if (target.empty())
        return false;
    std::vector<std::string> arguments;
    if (std::string gio = find_program_on_path("gio"); !gio.empty())
        arguments = {std::move(gio), "open", target};
    else if (std::string xdg_open = find_program_on_path("xdg-open"); !xdg_open.empty())
        arguments = {std::move(xdg_open), target};
    else
    {
        errno = ENOENT;
        return false;
    }
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = "/dev/null";
    options.new_session = true;
    CProcess opener;
    if (!opener.start(arguments, options))
        return false;
    // The opener hands the file to the desktop's program and ends at once; it ends with an
    // error when the desktop has no program for it, which the caller is to tell the user. One
    // that goes on running (a program in its place) is left to it.
    if (opener.wait_for(std::chrono::milliseconds(2000)))
    {
        // A program killed by a signal reports -1 here, so it counts as a failure too.
        if (opener.exit_code() == 0)
            return true;
        errno = ENOENT;
        return false;
    }
    opener.detach();
    return true;
}

bool available_memory(std::uint64_t& bytes)
{
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return false;
    unsigned long long available_kb = 0;
    unsigned long long swap_free_kb = 0;
    bool has_available = false;
    char line[256];
    while (std::fgets(line, sizeof line, file))
    {
        unsigned long long value = 0;
        // The result is 1 once the number has been read, and the blank in the pattern matches any
        // run of spaces. Lines with other labels convert nothing and fall through.
        if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1)
        {
            available_kb = value;
            has_available = true;
        }
        else if (std::sscanf(line, "SwapFree: %llu kB", &value) == 1)
            swap_free_kb = value;
    }
    std::fclose(file);
    // MemAvailable is required, while a missing SwapFree line simply counts as 0. On failure the
    // caller's variable is left unchanged.
    if (!has_available)
    {
        errno = ENODATA;
        return false;
    }
    // The file counts in units of 1024 bytes: 2,000,000 kB available and 500,000 kB of free swap
    // give 2,560,000,000 bytes.
    bytes = (available_kb + swap_free_kb) * 1024;
    return true;
}
