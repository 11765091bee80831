// The ./run script as a person uses it on a terminal: the check shows its progress and ends with
// the results; a bad argument stops it before anything is installed or built.
#include "tests/agent/agent_support.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace agent_test;

namespace
{
// A pseudo-terminal: the script's output and error go to its terminal side, the test reads the
// other.
class CPseudoTerminal
{
public:
    // The terminal name is set only after opening, granting and unlocking have all worked. An
    // empty name is therefore the sign of failure that run_script looks for.
    CPseudoTerminal()
    {
        // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal, and
        // O_CLOEXEC keeps the descriptor out of programs the test starts.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            if (const char* name = ::ptsname(m_master))
                m_terminal = name;
    }
    ~CPseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    // A copy would close the same descriptor a second time.
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    const std::string& terminal() const { return m_terminal; }
    /// What the terminal showed until the process ended (and a moment more for the rest).
    std::string read_until_end(CProcess& process, std::chrono::seconds limit)
    {
        std::string text;
        // One limit for the whole read, so a script that hangs or never stops writing cannot hold
        // the test.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool ended = false;
        // A placeholder; it is read only once ended is true, and by then it holds the real time.
        auto ended_at = deadline;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (!ended && !process.is_running())
            {
                ended = true;
                ended_at = std::chrono::steady_clock::now();
            }
            // Output can still be waiting when the process is gone, so reading goes on for up to
            // 500 ms after its end is noticed.
            if (ended &&
                std::chrono::steady_clock::now() - ended_at > std::chrono::milliseconds(500))
                break;
            pollfd p{m_master, POLLIN, 0};
            // The 100 ms wait brings a silent script back to the checks of its end and of the
            // deadline.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            // On Linux this read fails while nobody holds the terminal side open. That can also
            // happen before the script has opened it, so it ends the loop only after the process
            // has ended.
            if (n <= 0)
            {
                if (ended)
                    break; // the terminal side is closed
                // A hung-up terminal makes poll return at once; without the pause the loop would
                // spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int m_master = -1;
    std::string m_terminal;
};

// True when dpkg reports all the listed packages as installed; the first one missing ends the
// search. Where dpkg-query does not exist, grep gets no input and the answer is false, so the test
// that asks is skipped.
bool run_can_skip_installing()
{
    for (const char* package : {"g++", "cmake", "ninja-build", "pkg-config", "libcurl4-openssl-dev",
                                "libsqlite3-dev", "libzip-dev", "libxml2-dev", "libwxgtk3.2-dev",
                                "libwxgtk-webview3.2-dev", "libglib2.0-dev"})
    {
        // The single quotes keep the shell from expanding ${Status}, which is meant for
        // dpkg-query. The pipeline's exit code is that of grep.
        const std::string command = std::string("dpkg-query -W -f='${Status}' ") + package +
                                    " 2>/dev/null | grep -q 'install ok installed'";
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return true;
}

// Gives each run a pseudo-terminal of its own and gathers output and errors in one string, in the
// order the terminal received them.
class RunScript : public CAgentTest
{
protected:
    // The script on a terminal, with the programs of this build.
    CAgentRun run_script(const std::vector<std::string>& arguments, std::string& shown,
                         std::chrono::seconds limit = std::chrono::seconds(240))
    {
        CPseudoTerminal terminal;
        CAgentRun run;
        if (terminal.terminal().empty())
        {
            // ADD_FAILURE with a return, because the ASSERT macros cannot be used in a function
            // that returns a value.
            ADD_FAILURE() << "no pseudo-terminal";
            return run;
        }
        std::vector<std::string> argv{"/bin/bash", std::string(SITE_SOURCE_DIR) + "/run"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        CProcessOptions options;
        // A command that asks for input meets the end of file instead of waiting for a key.
        options.stdin_path = "/dev/null";
        options.stdout_path = terminal.terminal();
        options.stderr_path = terminal.terminal();
        options.new_session = true;
        options.extra_environment = {std::string("VORDA_BUILD_DIR=") + SITE_BINARY_DIR,
                                     "TERM=xterm"};
        CProcess process;
        if (!process.start(argv, options))
        {
            ADD_FAILURE() << "the script could not be started";
            return run;
        }
        shown = terminal.read_until_end(process, limit);
        // Still running here means that the read gave up at its limit. The process is ended first,
        // so that the wait below has an end to collect before the exit code is read.
        if (process.is_running())
        {
            ADD_FAILURE() << "the script did not end in time";
            process.terminate();
        }
        process.wait_for(std::chrono::seconds(10));
        run.code = process.exit_code();
        return run;
    }
};
} // namespace

TEST_F(RunScript, ABadArgumentStopsBeforeAnythingIsBuilt)
{
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        // A piece of the expected message. For "--chek" it is "--check", which the mistyped switch
        // does not contain, so the script must have named the right one itself.
        const char* said;
    } kCases[] = {
        {"a folder that is not there", {"--check", path("no-such-folder")}, "is not a folder"},
        {"an output folder that is a file",
         {"--check", sample_site(), path("stderr.txt")},
         "is a file"},
        {"an unknown switch", {"--chek"}, "--check"},
        {"too many arguments", {"--check", sample_site(), path("out"), "more"}, "--check"},
    };
    // The second case needs this file in place of its output folder, so it is written before the
    // loop; the table above only made its path.
    std::ofstream(path("stderr.txt")) << "a file";
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        std::string shown;
        const auto started = std::chrono::steady_clock::now();
        const CAgentRun run = run_script(c.arguments, shown, std::chrono::seconds(30));
        EXPECT_EQ(run.code, 2) << shown;
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        // No "== " heading may appear, as it would mean that the script had gone on to its steps.
        EXPECT_EQ(shown.find("== "), std::string::npos) << "it went on: " << shown;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

TEST_F(RunScript, ACheckOnATerminalShowsItsProgressAndEndsWithTheResults)
{
    if (!run_can_skip_installing())
        GTEST_SKIP() << "./run would install packages first";
    std::string shown;
    const CAgentRun run = run_script({"--check", sample_site(), path("out")}, shown);
    EXPECT_EQ(run.code, 104) << shown;
    // The agent's progress line, rewritten in place, then cleared before the results.
    const std::size_t progress = shown.find("\rskiffrel: reading: ");
    EXPECT_NE(progress, std::string::npos) << shown;
    const std::size_t results = shown.find("Site checking results for ");
    ASSERT_NE(results, std::string::npos) << shown;
    // A missing progress line fails here too, since npos is larger than any position.
    EXPECT_LT(progress, results);
    // The search starts at the title, so the heading must belong to the results.
    EXPECT_NE(shown.find("Pages with Broken Internal Links", results), std::string::npos) << shown;
    // Only the files this check wrote are named; there is no report folder of an earlier one.
    EXPECT_NE(shown.find("results:     " + path("out/results.txt")), std::string::npos) << shown;
    EXPECT_NE(shown.find("site map:    " + path("out/site.vpx")), std::string::npos) << shown;
    EXPECT_NE(shown.find("HTML report: " + path("out/report/summary.htm")), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("exit code:   104"), std::string::npos) << shown;

    // An address that cannot be read says why, and names no file it did not write.
    std::filesystem::remove_all(path("out/report"));
    // Uses the same output folder, where the first check's site map was written. The missing "site
    // map:" line below thus shows that the script does not name a file merely because the folder
    // was used before.
    const CAgentRun failed = run_script({"--check", kUnreachableSite, path("out")}, shown);
    EXPECT_EQ(failed.code, 100) << shown;
    EXPECT_NE(shown.find("could not be read: Connection refused"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("site map:"), std::string::npos) << shown;
}
