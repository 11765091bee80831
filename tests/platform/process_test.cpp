/*
 * Runs real programs and checks what their parent can learn of them: exit code, killing signal,
 * redirected output, inherited state and errors at the start. The fixture gives each test a
 * temporary folder and puts PATH back afterwards, so a test may point PATH at scripts of its own.
 * The usual course is start, a wait, and only then the state and codes, since those are final once
 * the child has ended. What a child saw is read back from files it wrote. The last tests cover the
 * search on the PATH, the opener for files and addresses, and the memory figure.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
class Process : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's in place, so it needs a writable buffer
        // and not the literal itself.
        std::string name = "/tmp/process-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_root = name;
        // An empty optional records that PATH was not set at all, which TearDown must tell apart
        // from a PATH set to an empty string.
        if (const char* path = std::getenv("PATH"))
            m_old_path = path;
    }
    void TearDown() override
    {
        if (m_old_path)
            ::setenv("PATH", m_old_path->c_str(), 1);
        else
            ::unsetenv("PATH");
        // The overload with an error code does not throw for a file system error, so a folder that
        // cannot be removed does not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    static std::string read(const fs::path& path)
    {
        // A file that cannot be opened reads as an empty string, so a missing output file shows up
        // as a failed comparison in the caller.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Waits up to five seconds for a file that another process writes.
    static bool appears(const fs::path& path)
    {
        // 500 rounds of 10 ms make the five seconds. The check after the loop gives the answer, so
        // a file that arrives during the last sleep still counts.
        for (int i = 0; i < 500 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(10ms);
        return fs::exists(path);
    }
    // A shell script of ours, executable, in folder.
    void make_script(const fs::path& path, const std::string& body)
    {
        fs::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of this statement. Linux refuses to
        // execute a file that is still open for writing, so the script must be closed before a
        // test starts it.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms(0755));
    }

    fs::path m_root;
    std::optional<std::string> m_old_path;
};

std::chrono::milliseconds elapsed_since(std::chrono::steady_clock::time_point start)
{
    // The cast drops fractions of a millisecond: 99.9 ms counts as 99 ms. A test for "at least 100
    // ms" therefore passes only when the full time has gone by.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}
} // namespace

TEST_F(Process, ExitCodesReachTheParent)
{
    const struct
    {
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {{"/bin/true"}, 0},
        {{"false"}, 1}, // found on the PATH
        {{"sh", "-c", "exit 3"}, 3},
        {{"perl", "-e", "exit(-1)"}, exit_status_of(-1)},
        {{"perl", "-e", "exit(-2)"}, exit_status_of(-2)},
    };
    // The parent sees only the low eight bits of an exit code: -1 has all bits set and becomes
    // 255, and -2 becomes 254.
    EXPECT_EQ(exit_status_of(-1), 255);
    EXPECT_EQ(exit_status_of(-2), 254);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.back());
        // A missing program would make the start fail, so the case is skipped. For "/bin/true" the
        // search gives the path itself.
        if (find_program_on_path(c.arguments[0]).empty())
            continue; // perl is not everywhere
        CProcess process;
        ASSERT_TRUE(process.start(c.arguments));
        ASSERT_TRUE(process.wait_for(10s));
        EXPECT_EQ(process.state(), CProcess::State::Exited);
        EXPECT_EQ(process.exit_code(), c.code);
        EXPECT_EQ(process.signal_number(), 0);
        EXPECT_FALSE(process.is_running());
        EXPECT_TRUE(process.wait()); // asking again after the end is harmless
    }
}

TEST_F(Process, KilledBySignalIsNotAnExitCode)
{
    CProcess process;
    // $$ is the shell's own process id, so the shell kills itself and ends by a signal without
    // reaching an exit.
    ASSERT_TRUE(process.start({"sh", "-c", "kill -9 $$"}));
    ASSERT_TRUE(process.wait());
    EXPECT_EQ(process.state(), CProcess::State::Signalled);
    EXPECT_EQ(process.signal_number(), SIGKILL);
    // -1 lies outside the range 0 to 255 that a parent can receive, so it cannot be mistaken for a
    // code the program returned.
    EXPECT_EQ(process.exit_code(), -1);
}

TEST_F(Process, StartFailures)
{
    CProcess process;
    // errno is cleared before such calls because a value left by the previous case could otherwise
    // satisfy the check.
    errno = 0;
    EXPECT_FALSE(process.start({}));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    // The failure comes back from the start itself, with errno set in the parent, and not as an
    // exit code of a child that could not run the program.
    EXPECT_FALSE(process.start({"no-such-program-anywhere"}));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(process.start({(m_root / "missing").string()}));
    EXPECT_EQ(errno, ENOENT);
    // A stream creates its file without any execute permission, which gives EACCES even when the
    // tests run as root.
    std::ofstream(m_root / "not-executable") << "#!/bin/sh\n";
    errno = 0;
    EXPECT_FALSE(process.start({(m_root / "not-executable").string()}));
    EXPECT_EQ(errno, EACCES);

    CProcessOptions options;
    options.working_folder = (m_root / "missing").string();
    errno = 0;
    EXPECT_FALSE(process.start({"/bin/true"}, options));
    EXPECT_EQ(errno, ENOENT);
    options = {};
    // An environment entry needs the form NAME=value, and one without the equals sign makes the
    // whole start fail.
    options.extra_environment = {"NO_EQUALS_SIGN"};
    EXPECT_FALSE(process.start({"/bin/true"}, options));
    // Failed starts leave the object as new: there is no child, so waiting and terminating both
    // report false.
    EXPECT_EQ(process.state(), CProcess::State::NotStarted);
    EXPECT_FALSE(process.wait());
    EXPECT_FALSE(process.terminate());

    ASSERT_TRUE(process.start({"sleep", "10"}));
    errno = 0;
    EXPECT_FALSE(process.start({"/bin/true"})); // one program at a time
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(process.terminate());
    ASSERT_TRUE(process.start({"/bin/true"})); // and then another
    EXPECT_TRUE(process.wait());
    EXPECT_EQ(process.exit_code(), 0);
}

TEST_F(Process, ArgumentsFolderEnvironmentAndRedirection)
{
    fs::create_directories(m_root / "work");
    CProcessOptions options;
    options.working_folder = (m_root / "work").string();
    // The value holds a space, a semicolon and a command substitution. It must arrive as plain
    // text, and HOME shows that an entry replaces the inherited variable of the same name.
    options.extra_environment = {"VORDA_TEST_VALUE=a b;$(touch injected)", "HOME=/nowhere"};
    options.stdout_path = (m_root / "out.txt").string();
    options.stderr_path = (m_root / "err.txt").string();
    CProcess process;
    // Arguments reach the program as they are: no shell reads them.
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one script written over three lines
    ASSERT_TRUE(process.start({"sh", "-c",
                               "pwd; printf '%s|' \"$@\"; echo; printf '%s\\n' "
                               "\"$VORDA_TEST_VALUE\" \"$HOME\"; echo oops >&2",
                               "sh", "two words", "$(touch injected)", ";", "*"},
                              options));
    ASSERT_TRUE(process.wait_for(10s));
    EXPECT_EQ(process.exit_code(), 0);
    // The second "sh" becomes $0, so "$@" begins with "two words". printf repeats its format for
    // each argument, which puts one "|" after each of the four. The first line is the output of
    // pwd and shows the working folder.
    EXPECT_EQ(read(m_root / "out.txt"),
              (m_root / "work").string() +
                  "\ntwo words|$(touch injected)|;|*|\na b;$(touch injected)\n/nowhere\n");
    EXPECT_EQ(read(m_root / "err.txt"), "oops\n");
    // A substitution that did run would have left this file in the child's working folder.
    EXPECT_FALSE(fs::exists(m_root / "work/injected"));
    EXPECT_EQ(fs::status(m_root / "out.txt").permissions(), fs::perms(0600));

    // One file for both streams keeps their order; input can come from a file.
    std::ofstream(m_root / "in.txt") << "from input\n";
    options = {};
    options.stdin_path = (m_root / "in.txt").string();
    // Two separate openings of one file would each write from their own offset and overlay each
    // other. The expected text holds only if both streams share one position.
    options.stdout_path = options.stderr_path = (m_root / "both.txt").string();
    ASSERT_TRUE(process.start({"sh", "-c", "echo one; echo two >&2; cat; echo three"}, options));
    ASSERT_TRUE(process.wait_for(10s));
    EXPECT_EQ(read(m_root / "both.txt"), "one\ntwo\nfrom input\nthree\n");
}

TEST_F(Process, ChildInheritsNoDescriptorsAndNoIgnoredSignals)
{
    const int leaked = ::open(m_root.c_str(), O_RDONLY); // deliberately without O_CLOEXEC
    // Numbers 0 to 2 belong to the standard streams, which a child rightly has, so a lower number
    // would prove nothing.
    ASSERT_GE(leaked, 3);
    // Caught signals go back to their default on exec, but ignored ones stay ignored. A child that
    // ignores SIGPIPE would not end when its reader goes away.
    const auto old_handler = ::signal(SIGPIPE, SIG_IGN);

    CProcessOptions options;
    options.stdout_path = (m_root / "status.txt").string();
    CProcess process;
    // The test runs in the shell and grep reads its own status. What the shell ignores passes on
    // to grep, so grep's line shows what the shell was given.
    ASSERT_TRUE(process.start({"sh", "-c",
                               "if [ -e /proc/self/fd/" + std::to_string(leaked) +
                                   " ]; then echo open; else echo closed; fi; grep SigIgn "
                                   "/proc/self/status"},
                              options));
    ASSERT_TRUE(process.wait_for(10s));
    ::signal(SIGPIPE, old_handler);
    ::close(leaked);

    const std::string status = read(m_root / "status.txt");
    EXPECT_EQ(status.substr(0, 7), "closed\n");
    const auto tab = status.find("SigIgn:");
    ASSERT_NE(tab, std::string::npos);
    // The offset 7 skips "SigIgn:". stoul passes over the blank that follows and reads the mask as
    // hexadecimal up to the line end.
    const unsigned long ignored = std::stoul(status.substr(tab + 7), nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12, or 0x1000, must be
    // clear.
    EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0u) << status;
}

TEST_F(Process, WaitTimesOutAndTerminateStopsTheProgram)
{
    CProcess process;
    ASSERT_TRUE(process.start({"sleep", "30"}));
    EXPECT_GT(process.pid(), 0);
    auto start = std::chrono::steady_clock::now();
    // A wait that runs out gives false and leaves the program running. A wait of zero only asks
    // for the present state.
    EXPECT_FALSE(process.wait_for(100ms));
    EXPECT_GE(elapsed_since(start), 100ms);
    EXPECT_FALSE(process.wait_for(0ms));
    EXPECT_TRUE(process.is_running());

    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(process.terminate(5s));
    EXPECT_LT(elapsed_since(start), 4s); // it ended on SIGTERM, not after the grace period
    EXPECT_EQ(process.state(), CProcess::State::Signalled);
    EXPECT_EQ(process.signal_number(), SIGTERM);
    EXPECT_FALSE(process.is_running());

    // A quick program ends the wait early.
    ASSERT_TRUE(process.start({"sleep", "0.1"}));
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(process.wait_for(20s));
    EXPECT_LT(elapsed_since(start), 5s);
    EXPECT_EQ(process.exit_code(), 0);
}

TEST_F(Process, TerminateKillsAProgramThatIgnoresTheRequest)
{
    const fs::path ready = m_root / "ready";
    CProcess process;
    // The script ignores SIGTERM first and creates the file after that, so the file proves that
    // the request will be ignored. Without this order terminate could arrive before the trap and
    // the program would end on SIGTERM.
    ASSERT_TRUE(process.start(
        {"sh", "-c", "trap '' TERM; : > \"$1\"; while :; do sleep 0.05; done", "sh", ready}));
    ASSERT_TRUE(appears(ready)); // the trap is set
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(process.terminate(300ms));
    // The kill may come only after the whole grace period, so at least 300 ms must pass.
    EXPECT_GE(elapsed_since(start), 300ms);
    EXPECT_EQ(process.state(), CProcess::State::Signalled);
    EXPECT_EQ(process.signal_number(), SIGKILL);
}

TEST_F(Process, DroppedHandleLeavesNoZombie)
{
    pid_t pid = 0;
    {
        CProcess process;
        ASSERT_TRUE(process.start({"sleep", "0.1"}));
        pid = process.pid();
        // The move hands the child over, and both objects end at the brace while sleep may still
        // be running.
        CProcess moved(std::move(process));
        EXPECT_EQ(process.pid(), 0); // NOLINT(bugprone-use-after-move): what a move leaves
        EXPECT_EQ(moved.pid(), pid);
    }
    // Reaped in the background: the process entry goes once the program ends.
    const fs::path entry = "/proc/" + std::to_string(pid);
    // A zombie keeps its entry under /proc until it is reaped, so the entry's disappearance shows
    // that somebody collected the exit status.
    for (int i = 0; i < 500 && fs::exists(entry); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(Process, FindProgramOnPath)
{
    make_script(m_root / "second/tool", "exit 0\n");
    fs::create_directories(m_root / "first");
    std::ofstream(m_root / "first/tool") << "not executable";
    fs::create_directories(m_root / "first/folder-named-tool/tool");
    ::setenv("PATH",
             ("relative:" + (m_root / "first").string() + "::" + (m_root / "second").string() + "/")
                 .c_str(),
             1);
    // The search passes over the relative entry, the file without execute permission and the empty
    // entry. The slash at the end of the last entry is not doubled in the result.
    EXPECT_EQ(find_program_on_path("tool"), (m_root / "second/tool").string());
    EXPECT_EQ(find_program_on_path("missing"), "");
    EXPECT_EQ(find_program_on_path(""), "");
    EXPECT_EQ(find_program_on_path("/bin/sh"), "/bin/sh"); // a path stands as it is
    EXPECT_EQ(find_program_on_path((m_root / "first/tool").string()), "");

    CProcess process; // and the start uses the same search
    ASSERT_TRUE(process.start({"tool"}));
    EXPECT_TRUE(process.wait_for(10s));
    EXPECT_EQ(process.exit_code(), 0);
}

TEST_F(Process, OpenWithUserProgramPrefersGioThenXdgOpen)
{
    const fs::path record = m_root / "record.txt";
    // The script writes to a ".part" file and renames it, so a test that sees the record sees it
    // whole. mv is given by its full path because PATH holds only the test's folder by then.
    const std::string body = "printf '%s\\n' \"$0\" \"$@\" > '" + record.string() +
                             ".part' && /bin/mv '" + record.string() + ".part' '" +
                             record.string() + "'\n";
    make_script(m_root / "both/gio", body);
    make_script(m_root / "both/xdg-open", body);
    make_script(m_root / "xdg/xdg-open", body);
    ::unsetenv("DISPLAY");

    ::setenv("PATH", (m_root / "both").c_str(), 1);
    // With both openers present gio is chosen and gets the word "open" first. The address must
    // arrive as one argument, with its space and "$(z)" unchanged.
    ASSERT_TRUE(open_with_user_program("http://127.0.0.1:1/a page?x=1&y=$(z)"));
    ASSERT_TRUE(appears(record));
    EXPECT_EQ(read(record),
              (m_root / "both/gio").string() + "\nopen\nhttp://127.0.0.1:1/a page?x=1&y=$(z)\n");

    // The old record must go first, or appears would return at once with the result of the
    // previous call.
    fs::remove(record);
    ::setenv("PATH", (m_root / "xdg").c_str(), 1);
    ASSERT_TRUE(open_with_user_program("/home/ann/site/index.html"));
    ASSERT_TRUE(appears(record));
    EXPECT_EQ(read(record), (m_root / "xdg/xdg-open").string() + "\n/home/ann/site/index.html\n");

    // A relative name is made absolute, so "-x" cannot pass for an option.
    fs::remove(record);
    ASSERT_TRUE(open_with_user_program("-help"));
    ASSERT_TRUE(appears(record));
    EXPECT_EQ(read(record),
              (m_root / "xdg/xdg-open").string() + "\n" + fs::current_path().string() + "/-help\n");

    ::setenv("PATH", (m_root / "none").c_str(), 1);
    errno = 0;
    EXPECT_FALSE(open_with_user_program("/home/ann/a.html"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(open_with_user_program(""));

    // An opener that finds no program for the file ends with an error: the open failed.
    make_script(m_root / "nothing/gio", "echo 'No application is registered' >&2; exit 2\n");
    ::setenv("PATH", (m_root / "nothing").c_str(), 1);
    errno = 0;
    EXPECT_FALSE(open_with_user_program("/home/ann/a.html"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(AvailableMemory, ReadsTheSystemFigures)
{
    std::uint64_t bytes = 0;
    // The figure comes back through the reference and the return value tells only success. The
    // bound of 1 MiB catches a zero or a figure left in a larger unit.
    ASSERT_TRUE(available_memory(bytes));
    EXPECT_GT(bytes, 1024u * 1024u);
}
