// The GetLogs job: log files fetched by FTP or copied, then the log analyser run; the password
// travels in a private file, never on the command line.
#include "tests/agent/agent_support.h"

#include "engine/storage/scrambler.h"
#include "platform/folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using namespace agent_test;

namespace
{
class GetLogsJob : public CAgentTest
{
protected:
    void SetUp() override
    {
        CAgentTest::SetUp();
        // A data folder with a blank, which the analyser's folder argument must keep.
        ::setenv("XDG_DATA_HOME", path("data dir").c_str(), 1);
        m_job = 0x7000000u + static_cast<std::uint32_t>(::getpid() & 0xffffff);
        remove_job_folder(m_job);
        use_analyser("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                     path("args.txt") + "\"\nexit 3\n");
    }
    void TearDown() override
    {
        remove_job_folder(m_job);
        CAgentTest::TearDown();
    }

    void use_analyser(const std::string& script)
    {
        const std::string program = path("analyser.sh");
        std::FILE* f = std::fopen(program.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.c_str(), f);
        std::fclose(f);
        ::chmod(program.c_str(), 0700);
        app_profile().write_string("Settings", "LogAnalyzerProgram", program);
    }
    std::string password_file(const std::string& password, unsigned mode = 0600)
    {
        std::string hex;
        for (const unsigned char c : scramble_password(current_scrambler_key(), password))
        {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        std::string file = path("password.hex");
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs(hex.c_str(), f);
        std::fclose(f);
        ::chmod(file.c_str(), mode);
        return file;
    }
    CAgentRun get_logs(const std::string& source, const std::string& user = "",
                       const std::string& password = "", bool with_window = false)
    {
        char job[16];
        std::snprintf(job, sizeof job, "%x", m_job);
        return run_agent({"GetLogs", path("t.txt"), job, "0", source, user, password}, with_window);
    }
    std::string logs() const { return path("data dir") + "/vorda/logs/"; }

    std::uint32_t m_job = 0;
};
} // namespace

TEST_F(GetLogsJob, FiveFtpLogsTwoMissingGive107TheFailuresFileAndTheAnalyserRun)
{
    CTestFolder served;
    for (const char* name : {"a.log", "b.log", "c.log"})
        served.write(name, std::string("log of ") + name + "\n");
    CFtpTestServer ftp(served.path(), "logs", "pa ss:word");
    ASSERT_TRUE(ftp.running());
    const std::string source = ftp.url("/a.log") + ";" + ftp.url("/x.log") + ";" +
                               ftp.url("/b.log") + ";" + ftp.url("/y.log") + ";" +
                               ftp.url("/c.log");
    const std::string secret = password_file("pa ss:word");
    const CAgentRun run = get_logs(source, "logs", secret, true);
    ASSERT_EQ(run.code, 107) << run.error_text;

    EXPECT_FALSE(exists(secret)); // read once, then gone
    EXPECT_EQ(read_file(job_failures_path(m_job)), ftp.url("/x.log") + "\r\n" + ftp.url("/y.log"));
    EXPECT_EQ(std::filesystem::status(job_failures_path(m_job)).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(read_file(logs() + "b.log"), "log of b.log\n");
    // The analyser ran, each argument one argument, the folder with its blank kept.
    EXPECT_EQ(read_file(path("args.txt")), "reports\n-quiet\n-update\n-dir\n" + logs() + "\n");
    // Fetching (14), the server reached (12), the analyser (13), each when a progress period
    // saw it, then finished with 107.
    std::vector<LPARAM> statuses;
    for (const CPosted& p : run.posted)
        if (p.message == 0x425)
            statuses.push_back(p.lparam);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 5 | (107 << 16));
    for (const LPARAM status : statuses)
        EXPECT_TRUE(status == 14 || status == 12 || status == 13 || status == statuses.back())
            << status;
    // Nothing on the command line but the file's name: no password in the arguments it saw.
    EXPECT_EQ(run.error_text.find("pa ss:word"), std::string::npos);
}

TEST_F(GetLogsJob, WrongPasswordAndPublicPasswordFile)
{
    CTestFolder served;
    served.write("a.log", "x\n");
    CFtpTestServer ftp(served.path(), "logs", "right");
    ASSERT_TRUE(ftp.running());
    {
        SCOPED_TRACE("a wrong password: nothing could be fetched");
        const CAgentRun run = get_logs(ftp.url("/a.log"), "logs", password_file("wrong"));
        EXPECT_EQ(run.code, 100) << run.error_text;
        EXPECT_FALSE(exists(path("args.txt")));
    }
    {
        SCOPED_TRACE("a password file others may read is refused, and deleted all the same");
        const std::string secret = password_file("right", 0644);
        const CAgentRun run = get_logs(ftp.url("/a.log"), "logs", secret);
        EXPECT_EQ(run.code, 104);
        EXPECT_NE(run.error_text.find("password file"), std::string::npos) << run.error_text;
        EXPECT_FALSE(exists(secret));
        EXPECT_FALSE(exists(path("args.txt")));
    }
}

TEST_F(GetLogsJob, LocalCopiesAndTheAnalyserOutcomes)
{
    CTestFolder logs_source;
    const std::string a = logs_source.write("a.log", "a\n");
    const std::string c = logs_source.write("c.log", "c\n");
    const struct
    {
        const char* what;
        std::string source;
        std::string analyser; // empty: the recording stub
        int code;
        bool analysed;
    } cases[] = {
        {"two files copied", a + ";" + c, "", 103, true},
        {"the second of three missing", a + ";" + logs_source.path() + "/b.log;" + c, "", 100,
         false},
        {"no fetch, only the analyser", "Don't retrieve log file", "", 103, true},
        {"nothing to fetch", "", "", 104, false},
        {"the analyser is missing", a, "missing", 105, false},
        {"the analyser is killed", a, "#!/bin/sh\nkill -9 $$\n", 106, false},
    };
    for (const auto& c_ : cases)
    {
        SCOPED_TRACE(c_.what);
        std::filesystem::remove(path("args.txt"));
        std::filesystem::remove_all(logs());
        if (c_.analyser == "missing")
            app_profile().write_string("Settings", "LogAnalyzerProgram", path("no-such-program"));
        else if (!c_.analyser.empty())
            use_analyser(c_.analyser);
        else
            use_analyser("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                         path("args.txt") + "\"\n");
        const CAgentRun run = get_logs(c_.source);
        EXPECT_EQ(run.code, c_.code) << run.error_text;
        EXPECT_EQ(exists(path("args.txt")), c_.analysed);
        if (c_.code == 100)
        {
            EXPECT_TRUE(exists(logs() + "a.log"));
            EXPECT_FALSE(exists(logs() + "c.log")); // no copy after the failed one
        }
    }
}

TEST_F(GetLogsJob, StopEndsAWaitForTheAnalyser)
{
    use_analyser("#!/bin/sh\necho started > \"" + path("args.txt") + "\"\nexec sleep 60\n");
    std::chrono::steady_clock::duration stop_took{};
    const CAgentRun run =
        run_agent({"GetLogs", path("t.txt"), "1", "0", "Don't retrieve log file", "", ""}, false,
                  [&](CProcess& process)
                  {
                      ASSERT_TRUE(wait_while_pumping([this] { return exists(path("args.txt")); },
                                                     std::chrono::seconds(10)));
                      const auto asked = std::chrono::steady_clock::now();
                      ::kill(process.pid(), SIGTERM);
                      process.wait_for(std::chrono::seconds(20));
                      stop_took = std::chrono::steady_clock::now() - asked;
                  });
    EXPECT_EQ(run.code, 0) << run.error_text;
    EXPECT_LT(stop_took, std::chrono::seconds(5));
}

// Every server's log is called access.log: each source gets a file of its own, by FTP and by
// copy alike, and a later source never takes the name another one has of its own.
TEST_F(GetLogsJob, SourcesOfOneNameEachGetAFileOfTheirOwn)
{
    CTestFolder served;
    served.write("one/access.log", "one\n");
    served.write("two/access.log", "two\n");
    served.write("three/access-2.log", "three\n");
    served.write("four/error", "four\n");
    served.write("five/error", "five\n");
    const std::string expected[][2] = {{"access.log", "one\n"},
                                       {"access-3.log", "two\n"},
                                       {"access-2.log", "three\n"},
                                       {"error", "four\n"},
                                       {"error-2", "five\n"}};
    const std::vector<std::string> names = {"/one/access.log", "/two/access.log",
                                            "/three/access-2.log", "/four/error", "/five/error"};
    {
        SCOPED_TRACE("copies");
        std::string source;
        for (const std::string& name : names)
            source += (source.empty() ? "" : ";") + served.path() + name;
        const CAgentRun run = get_logs(source);
        EXPECT_EQ(run.code, 103) << run.error_text;
        for (const auto& [name, text] : expected)
            EXPECT_EQ(read_file(logs() + name), text) << name;
    }
    std::filesystem::remove_all(logs());
    {
        SCOPED_TRACE("FTP");
        CFtpTestServer ftp(served.path(), "logs", "secret");
        ASSERT_TRUE(ftp.running());
        std::string source;
        for (const std::string& name : names)
            source += (source.empty() ? "" : ";") + ftp.url(name);
        const CAgentRun run = get_logs(source, "logs", password_file("secret"));
        EXPECT_EQ(run.code, 103) << run.error_text;
        for (const auto& [name, text] : expected)
            EXPECT_EQ(read_file(logs() + name), text) << name;
    }
}

// A link put in the log folder where a fetched log goes is replaced by the log, never written
// through, by FTP and by copy alike.
TEST_F(GetLogsJob, ALinkInTheLogFolderIsReplacedNotWrittenThrough)
{
    CTestFolder served;
    served.write("a.log", "fetched\n");
    const std::string victim = path("victim.txt");
    CFtpTestServer ftp(served.path(), "logs", "secret");
    ASSERT_TRUE(ftp.running());
    for (const bool by_ftp : {false, true})
    {
        SCOPED_TRACE(by_ftp ? "FTP" : "copy");
        std::filesystem::remove_all(logs());
        std::filesystem::create_directories(logs());
        std::ofstream(victim) << "precious";
        std::filesystem::create_symlink(victim, logs() + "a.log");
        const CAgentRun run = by_ftp ? get_logs(ftp.url("/a.log"), "logs", password_file("secret"))
                                     : get_logs(served.path() + "/a.log");
        EXPECT_EQ(run.code, 103) << run.error_text;
        EXPECT_EQ(read_file(victim), "precious");
        EXPECT_FALSE(std::filesystem::is_symlink(logs() + "a.log"));
        EXPECT_EQ(read_file(logs() + "a.log"), "fetched\n");
        // No hidden file of the fetch is left beside it.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(logs()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"a.log"});
    }
}
