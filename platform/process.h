// process.h: starting other programs, waiting for them and stopping them; handing a file or
// an address to the user's own program; the memory the system still has to give.
//
// Programs are always started with an argument vector, never through a shell, so no text that
// comes from outside is ever read as a command. Paths given here are native ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

/// How a program is started. Empty texts mean "as this process has it".
struct CProcessOptions
{
    /// The folder the program starts in.
    std::string working_folder;
    /// "NAME=value" entries added to this process's environment; an entry replaces a variable of
    /// the same name.
    std::vector<std::string> extra_environment;
    /// Files for the program's standard input, output and error ("/dev/null" to discard).
    /// Output files are created (mode 0600) or emptied.
    std::string stdin_path;
    std::string stdout_path;
    std::string stderr_path;
    /// Starts the program in a session of its own, so a terminal's interrupt does not reach it.
    bool new_session = false;
};

/// The exit code that a program's own code reaches its parent as: the low eight bits, so the
/// programs' codes -1 and -2 arrive as 255 and 254.
constexpr int exit_status_of(int program_code)
{
    return program_code & 0xFF;
}

/// One started program. Not copyable; movable. Not thread-safe: one owner uses it.
///
/// The child's other descriptors are closed and its signals start with their defaults, so it
/// inherits neither our sockets and files nor an ignored SIGPIPE.
/// Destroying the object, or detach(), leaves a running program running; it is then reaped in
/// the background so it never stays a zombie. Only this object waits for its child: code that
/// reaps every child (waitpid(-1) or SIGCHLD ignored) makes its status unknown.
class CProcess
{
public:
    enum class State
    {
        NotStarted, // start() not called, failed, or the process was detached
        Running,
        Exited,    // ended through exit(): exit_code() holds its code
        Signalled, // killed by a signal: signal_number() holds it
        Unknown,   // ended, but its status was taken by someone else
    };

    CProcess() = default;
    ~CProcess();
    CProcess(CProcess&& other) noexcept;
    CProcess& operator=(CProcess&& other) noexcept;
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    /// Starts arguments[0] with the arguments (arguments[0] is also the program's own name).
    /// A program name without "/" is looked up on $PATH (find_program_on_path); one with "/"
    /// is taken as it stands, relative to this process's current folder. False with errno when
    /// the program could not be started (ENOENT: not found; EINVAL: no arguments, a malformed
    /// environment entry, or a program of this object still running; and the errors of the
    /// start itself, a missing working folder among them). An object whose program has ended
    /// may start another.
    bool start(const std::vector<std::string>& arguments, const CProcessOptions& options = {});

    /// Waits until the program has ended, at most timeout; true when it has ended (also when it
    /// had ended before). A zero timeout only looks.
    bool wait_for(std::chrono::milliseconds timeout);
    /// Waits for as long as the program runs; true unless no program was started.
    bool wait();
    /// True while the started program has not ended.
    bool is_running();

    /// Asks the program to end (SIGTERM); when it has not ended after the grace period it is
    /// killed (SIGKILL). Returns once it has ended; true when it has (false only when no program
    /// was started or it could not be signalled).
    bool terminate(std::chrono::milliseconds grace = std::chrono::seconds(2));

    /// Gives up the handle: the program runs on, reaped in the background.
    void detach();

    State state() const { return m_state; }
    /// The exit code (0 to 255) once the program has exited; -1 otherwise.
    int exit_code() const { return m_state == State::Exited ? m_code : -1; }
    /// The signal that killed the program; 0 unless state() is Signalled.
    int signal_number() const { return m_state == State::Signalled ? m_code : 0; }
    /// The process id while there is a process; 0 otherwise.
    pid_t pid() const { return m_pid; }

private:
    bool reap(bool block);
    void release();

    pid_t m_pid = 0;
    int m_pidfd = -1; // a descriptor to poll for the child's end; -1 when the kernel has none
    State m_state = State::NotStarted;
    int m_code = 0;
};

/// The full path of the program as $PATH finds it (the first executable regular file among its
/// absolute folders; an unset PATH means "/usr/local/bin:/usr/bin:/bin"). A name holding "/"
/// is returned as it stands when it names an executable file. Empty when not found.
std::string find_program_on_path(std::string_view name);

/// Opens a native file path or an address with the user's program for it: "gio open" when gio
/// is on the PATH (it needs no display), else xdg-open. The program is started apart from this
/// process (its own session, no input or output of ours); its end is awaited for up to two
/// seconds, as it ends with an error when the desktop has no program for the file. A relative
/// path is made absolute first, so a name that begins with "-" is never read as an option. True
/// when the file was handed on (or the opener still runs); false with errno otherwise (ENOENT:
/// neither opener is installed, or the desktop has no program for the file).
bool open_with_user_program(const std::string& path_or_url);

/// The memory the system can still give without swapping processes out, plus the free swap,
/// in bytes (/proc/meminfo's MemAvailable + SwapFree). False when it cannot be read.
bool available_memory(std::uint64_t& bytes);
