// Jobs against a stub agent (a small script): the command lines, a normal end, a job killed
// mid-run, one that hangs past its time limit, one that ignores the stop, and the server check
// against real servers on 127.0.0.1.
#include "monitor_test_support.h"

#include "monitor/event_files.h"
#include "monitor/job_queue.h"
#include "monitor/notification_mail.h"
#include "monitor/server_check.h"
#include "smtp_sink.h"
#include "tests/support/test_servers.h"

#include "platform/folders.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Signal 0 only asks whether the process can be reached. Any error other than ESRCH, such as a
// missing permission, means that it exists. A process that has ended but was not waited for still
// counts, so false means ended and reaped. An id of 0 or below would address whole groups and is
// ruled out first.
bool process_exists(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

/// Reaps until the job of the event is gone, at most the time-out.
bool reap_until_gone(CJobQueue& queue, int event_id, std::chrono::milliseconds timeout)
{
    // Uses the steady clock, because the tests move the monitor's own clock with set_now.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        // A finished job leaves the queue only through this call, so it has to come before each
        // look at the queue.
        queue.reap_jobs();
        if (!queue.has_job(event_id))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

/// A status server (tests/monitor/data/status_server.py) on a free port.
class CStatusServer
{
public:
    // Picks the free port first and passes it to the script. The server counts as running only
    // once the port accepts a connection, so a test need not wait itself.
    CStatusServer(int status, bool with_server) : m_port(free_port())
    {
        m_log = m_folder.path() + "/requests";
        m_running =
            m_process.start({"/usr/bin/python3", kData + "status_server.py", std::to_string(m_port),
                             std::to_string(status), with_server ? "1" : "0", m_log}) &&
            wait_for_port(m_port);
    }
    // Ends the script before the members are destroyed, so that its folder is not removed while it
    // may still write the request log.
    ~CStatusServer() { m_process.terminate(); }
    bool running() const { return m_running; }
    int port() const { return m_port; }
    std::string requests() const { return read_text_file(m_log); }

private:
    CTestFolder m_folder;
    CProcess m_process;
    int m_port;
    std::string m_log;
    bool m_running = false;
};
} // namespace

class Jobs : public MonitorTest
{
protected:
    // Puts the stub script in the agent's place. It learns from the environment where to write its
    // arguments and its files, and each test chooses its behaviour through STUB_MODE before
    // starting a job.
    void SetUp() override
    {
        MonitorTest::SetUp();
        monitor_values().agent_program = kData + "stub_skiffrel.sh";
        m_args = root() + "/args";
        ::setenv("STUB_ARGS", m_args.c_str(), 1);
        ::setenv("STUB_DIR", root().c_str(), 1);
        // Starts the monitor's clock at the real time. Tests of the time limit then move it
        // forward by hand and need not wait.
        set_now(static_cast<std::int64_t>(std::time(nullptr)));
        // Without retries a refused connection fails at once.
        server_check_times().connect_retries = 0;
        // The agent receives this text as its fourth argument. A test that looks at the argument
        // may set another value.
        job_queue().set_window_address("0");
    }
    void TearDown() override
    {
        // The times are shared by the whole program, so a test that shortened them must not affect
        // the next one. The same goes for the stub's mode.
        server_check_times() = CServerCheckTimes{};
        ::unsetenv("STUB_MODE");
        MonitorTest::TearDown();
    }

    CMonitorEvent& add_analysis()
    {
        CMonitorEvent e;
        e.kind = kEventAnalyze;
        e.name = "Analysis";
        e.sites[0].address = "http://www.example.org/";
        e.sites[0].blob = "record bytes";
        // Returns the event in the list and not the local one. Jobs write their results there, so
        // tests have to look at this reference, which is good only until the list is cleared.
        return event_list().append(e);
    }

    // The stub makes two heap files named after the hexadecimal id and enters them in the event's
    // list. When a job is over, the list and the files must both be gone.
    void expect_temporary_files_gone(const CMonitorEvent& e)
    {
        EXPECT_FALSE(std::filesystem::exists(temp_list_path(e)));
        char id[16];
        std::snprintf(id, sizeof id, "%x", e.id);
        EXPECT_FALSE(std::filesystem::exists(root() + "/heap-" + id + "-a"));
        EXPECT_FALSE(std::filesystem::exists(root() + "/heap-" + id + "-b"));
    }

    /// The text after the time of each of the event's log lines.
    std::vector<std::string> log_texts()
    {
        std::vector<std::string> texts;
        for (const std::string& line : event_log_lines())
        {
            // The first nine characters are the id and its comma, so the search from index 9 finds
            // the comma after the time. "0000001a,10:30 12/15/99,Starting,Analyze site,Nightly"
            // gives "Starting,Analyze site,Nightly".
            const std::size_t comma = line.find(',', 9);
            texts.push_back(comma == std::string::npos ? line : line.substr(comma + 1));
        }
        return texts;
    }

    /// Waits until the stub has written its list (it has started its work).
    bool wait_for_list(const CMonitorEvent& e)
    {
        // 200 rounds of 20 milliseconds give the stub about four seconds.
        for (int i = 0; i < 200; ++i)
        {
            // The name ending in "-b" belongs to the second of the two files, so waiting for it
            // keeps a test from stopping the stub after the first.
            if (read_text_file(temp_list_path(e)).find("-b") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string m_args;
};

TEST_F(Jobs, AnalysisRunsTheAgentWithItsCommandLineAndRecordsItsResult)
{
    ::setenv("STUB_MODE", "exit103", 1);
    CMonitorEvent& e = add_analysis();
    // Set before the start, because the file names are made from it. 26 is 1a in hexadecimal,
    // which lets the expected names show the base used.
    e.id = 26;
    e.make_reports = 0;
    job_queue().set_window_address("5f00ba");
    CEventJob* job = job_queue().start_event(&e);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(reap_until_gone(job_queue(), e.id, std::chrono::seconds(10)));
    const std::string events = monitor_values().events_folder;
    // The command comes first, then the list of temporary files, the id, the window address, the
    // site's settings, and the files for the site map, the results text and the report. The id is
    // hexadecimal in most names but decimal in the .rec file. Without a report, "<NULL>" holds its
    // place, so the number of arguments stays the same.
    EXPECT_EQ(lines_of(read_text_file(m_args)),
              (std::vector<std::string>{"Analyze", events + "~t1a.qxl", "1a", "5f00ba",
                                        events + "~t0-26.rec", events + "~t1a.vpx",
                                        events + "~t1a.txt", "<NULL>"}));
    EXPECT_EQ(read_text_file(events + "~t0-26.rec"), "record bytes");
    EXPECT_EQ(e.result, event_result::kSuccess);
    EXPECT_EQ(e.successes, 1);
    EXPECT_EQ(e.last_report, "<NULL>");
    EXPECT_NE(e.last_started, 0);
    EXPECT_NE(e.last_finished, 0);
    expect_temporary_files_gone(e);
    EXPECT_TRUE(std::filesystem::exists(results_text_path(e))) << "the results are kept";
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"Starting,Analyze site,Analysis",
                                                     "Success,Analyze site,Analysis"}));
}

TEST_F(Jobs, AgentKilledMidRunIsAFailedRun)
{
    ::setenv("STUB_MODE", "hang", 1);
    CMonitorEvent& e = add_analysis();
    // Differs from the starting value 7, so that its move to the previous result can be seen.
    e.result = event_result::kSuccess;
    // Only a job with a process of its own has a pid, hence the cast.
    auto* job = dynamic_cast<CProcessJob*>(job_queue().start_event(&e));
    ASSERT_NE(job, nullptr);
    // The kill must come after the stub has made its files, or the check that they are removed
    // would prove nothing.
    ASSERT_TRUE(wait_for_list(e));
    const pid_t pid = job->process().pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(reap_until_gone(job_queue(), e.id, std::chrono::seconds(10)));
    EXPECT_EQ(e.result, event_result::kNotCompleted);
    EXPECT_EQ(e.previous_result, event_result::kSuccess);
    EXPECT_EQ(e.successes, 0);
    // A death by signal counts as a failure, although its result is "not completed". An unknown
    // exit code gives the same result but is not counted.
    EXPECT_EQ(e.failures, 1);
    EXPECT_EQ(e.unseen_failure, 1);
    expect_temporary_files_gone(e);
    EXPECT_EQ(log_texts(), (std::vector<std::string>{
                               "Starting,Analyze site,Analysis",
                               "The agent ended abnormally (signal 9),Analyze site,Analysis",
                               "Task execution was not completed,Analyze site,Analysis"}));
}

TEST_F(Jobs, AgentThatCrashesIsAFailedRun)
{
    ::setenv("STUB_MODE", "crash", 1);
    CMonitorEvent& e = add_analysis();
    ASSERT_NE(job_queue().start_event(&e), nullptr);
    ASSERT_TRUE(reap_until_gone(job_queue(), e.id, std::chrono::seconds(10)));
    EXPECT_EQ(e.failures, 1);
    EXPECT_EQ(e.successes, 0);
    // The exact result is left open here: what matters is that a crash is not taken for a success.
    EXPECT_NE(e.result, event_result::kSuccess);
    expect_temporary_files_gone(e);
}

TEST_F(Jobs, JobPastItsTimeLimitIsEndedReapedAndCleanedUp)
{
    // The first mode ends when asked to, and the second ignores the request, so that the job has
    // to end it by force. Both must leave the same result, log and files.
    for (const char* mode : {"hang", "stubborn"})
    {
        SCOPED_TRACE(mode);
        ::setenv("STUB_MODE", mode, 1);
        // The log and the list are emptied for each mode, since the lines below are compared as a
        // whole. Clearing the list also ends the life of the event from the round before.
        std::filesystem::remove(event_log_path());
        event_list().clear();
        CMonitorEvent& e = add_analysis();
        e.limit_enabled = 1;
        e.limit_seconds = 60;
        auto* job = dynamic_cast<CProcessJob*>(job_queue().start_event(&e));
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(wait_for_list(e));
        // Taken now, because the job is destroyed in the reaping below.
        const pid_t pid = job->process().pid();
        job_queue().reap_jobs();
        EXPECT_TRUE(job_queue().has_job(e.id)) << "within its limit the job runs on";
        // One second past the limit of 60 on the monitor's clock, without a real wait.
        set_now(monitor_now() + 61);
        job_queue().reap_jobs();
        EXPECT_FALSE(job_queue().has_job(e.id));
        EXPECT_FALSE(process_exists(pid)) << "the agent is ended and reaped";
        EXPECT_EQ(e.result, event_result::kTimedOut);
        EXPECT_EQ(e.status_text(), "Timeout");
        expect_temporary_files_gone(e);
        EXPECT_EQ(log_texts(),
                  (std::vector<std::string>{
                      "Starting,Analyze site,Analysis",
                      "The job passed its time limit of 60 seconds and was ended,Analyze site,"
                      "Analysis",
                      "Timeout,Analyze site,Analysis"}));
        // Back to the real time, so that the second round does not start 61 seconds ahead.
        set_now(static_cast<std::int64_t>(std::time(nullptr)));
    }
}

TEST_F(Jobs, JobStoppedByTheUserIsStopped)
{
    ::setenv("STUB_MODE", "hang", 1);
    CMonitorEvent& e = add_analysis();
    ASSERT_NE(job_queue().start_event(&e), nullptr);
    ASSERT_TRUE(wait_for_list(e));
    // Stops and removes the job within the call, so no reaping is needed. It returns whether there
    // was a job to stop, and the second call finds none.
    EXPECT_TRUE(job_queue().stop_jobs_of(e.id));
    EXPECT_FALSE(job_queue().has_job(e.id));
    EXPECT_FALSE(job_queue().stop_jobs_of(e.id));
    EXPECT_EQ(e.result, event_result::kStopped);
    expect_temporary_files_gone(e);
}

TEST_F(Jobs, FinishedMessageRecordsTheAgentsExitCode)
{
    ::setenv("STUB_MODE", "exit104", 1);
    CMonitorEvent& e = add_analysis();
    e.result = event_result::kSuccess;
    ASSERT_NE(job_queue().start_event(&e), nullptr);
    // The agent reports through numbered messages that carry the event's id. 0x425 with a small
    // value is a change of stage and marks the job as changed.
    job_queue().on_agent_message(0x425, static_cast<std::uintptr_t>(e.id), 1);
    EXPECT_TRUE(job_queue().find_job(e.id)->changed);
    // 0x426 carries the files done and 0x427 the files remaining, and the status text puts the two
    // together.
    job_queue().on_agent_message(0x426, static_cast<std::uintptr_t>(e.id), 12);
    job_queue().on_agent_message(0x427, static_cast<std::uintptr_t>(e.id), 30);
    EXPECT_EQ(job_queue().find_job(e.id)->status_text(),
              "Checking internal links: 12 files done, 30 known files remaining.");
    // The end comes as stage 5 in the low 16 bits with the exit code above it: 104 * 65536 + 5 =
    // 6815749. The job is finished by the message itself, without a reaping, and 104 is recorded
    // as a failure.
    job_queue().on_agent_message(0x425, static_cast<std::uintptr_t>(e.id),
                                 static_cast<std::intptr_t>((104 << 16) | 5));
    EXPECT_FALSE(job_queue().has_job(e.id));
    EXPECT_EQ(e.result, event_result::kFailure);
    EXPECT_EQ(e.failures, 1);
    expect_temporary_files_gone(e);
    job_queue().on_agent_message(0x425, 999, 5); // an unknown job: ignored
}

TEST_F(Jobs, AgentThatCannotStartIsNotCompleted)
{
    monitor_values().agent_program = root() + "/no-such-agent";
    CMonitorEvent& e = add_analysis();
    // The start still returns a job. The failure is carried by that job and takes effect at the
    // next reaping, so callers have one way to learn the outcome.
    ASSERT_NE(job_queue().start_event(&e), nullptr);
    job_queue().reap_jobs();
    EXPECT_FALSE(job_queue().has_job(e.id));
    EXPECT_EQ(e.result, event_result::kNotCompleted);
    const std::vector<std::string> texts = log_texts();
    ASSERT_EQ(texts.size(), 3u);
    // Error 2 is ENOENT: there is no such file. This line stands between "Starting" and the line
    // with the result.
    EXPECT_EQ(texts[1], "Unable to spawn process. Error code is 2, ");
}

TEST_F(Jobs, ComparisonCommandLineAndMissingSiteMap)
{
    ::setenv("STUB_MODE", "exit103", 1);
    // With this date the pattern in the first address becomes base19991215.VPX, the file written
    // below.
    set_now(local_time(1999, 12, 15, 10, 0));
    const std::string base = root() + "/base19991215.VPX";
    write_text_file(base, "site map");
    CMonitorEvent e;
    e.kind = kEventCompare;
    e.name = "Compare";
    e.sites[0].address = root() + "/base$(yyyymmdd).VPX";
    // A site that is a .vpx file goes to the agent as its own path. These settings are not written
    // to a file, while those of the second site are, as ~t1- and the decimal id.
    e.sites[0].blob = "ignored for a site map";
    e.sites[1].address = "http://www.example.org/";
    e.sites[1].blob = "second record";
    e.make_reports = 1;
    // The folder does not exist yet. The job creates it, and the report is index.htm inside it.
    e.report_folder = root() + "/reports/cmp/";
    CMonitorEvent& stored = event_list().append(e);
    ASSERT_NE(job_queue().start_event(&stored), nullptr);
    ASSERT_TRUE(reap_until_gone(job_queue(), stored.id, std::chrono::seconds(10)));
    const std::string events = monitor_values().events_folder;
    char id[16];
    std::snprintf(id, sizeof id, "%x", stored.id);
    EXPECT_EQ(lines_of(read_text_file(m_args)),
              (std::vector<std::string>{"Compare", events + "~t" + id + ".qxl", id, "0", base,
                                        events + "~t1-" + std::to_string(stored.id) + ".rec",
                                        root() + "/reports/cmp/index.htm"}));
    EXPECT_TRUE(std::filesystem::is_directory(root() + "/reports/cmp"));
    EXPECT_EQ(stored.last_report, root() + "/reports/cmp/index.htm");

    // The second site map is missing: no agent, result 8, the path in the log.
    std::filesystem::remove(m_args);
    std::filesystem::remove(event_log_path());
    stored.sites[1].address = root() + "/missing.vpx";
    // Even with the site map missing, the start returns a job, which ends at the next reaping
    // without having run the agent. The absent arguments file proves that.
    ASSERT_NE(job_queue().start_event(&stored), nullptr);
    job_queue().reap_jobs();
    EXPECT_FALSE(std::filesystem::exists(m_args));
    EXPECT_EQ(stored.result, event_result::kSiteMapNotFound);
    EXPECT_EQ(log_texts()[1], root() + "/missing.vpx is not found,Compare sites,Compare");
}

TEST_F(Jobs, LogFileJobPassesThePasswordInAPrivateFile)
{
    ::setenv("STUB_MODE", "exit103", 1);
    set_now(local_time(1999, 12, 15, 10, 0));
    CMonitorEvent e;
    e.kind = kEventLogFiles;
    e.log_source.server = "ftp://logs.example.org/access$(yyyymmdd).log";
    e.log_source.username = "logger";
    e.log_source.password = "s3cret";
    CMonitorEvent& stored = event_list().append(e);
    // A stub that keeps a copy of the password file and its mode before the job goes.
    const std::string copy = root() + "/password-copy";
    // The seventh argument is the path of the password file. The copy has to be made while the
    // agent runs, since the job's folder is removed with the job.
    const std::string agent = write_script(
        root() + "/agent.sh", "#!/bin/sh\nstat -c %a \"$7\" > " + copy + ".mode\ncp \"$7\" " +
                                  copy + "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                  m_args + "\nexit 103\n");
    monitor_values().agent_program = agent;
    ASSERT_NE(job_queue().start_event(&stored), nullptr);
    ASSERT_TRUE(reap_until_gone(job_queue(), stored.id, std::chrono::seconds(10)));
    const std::vector<std::string> args = lines_of(read_text_file(m_args));
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "GetLogs");
    // The date is already filled in when the agent gets the address.
    EXPECT_EQ(args[4], "ftp://logs.example.org/access19991215.log");
    EXPECT_EQ(args[5], "logger");
    // Other users can see a process's arguments, so the password must not be in any of them. Only
    // the path of a file is passed.
    for (const std::string& a : args)
        EXPECT_EQ(a.find("s3cret"), std::string::npos);
    EXPECT_EQ(read_text_file(copy + ".mode"), "600\n");
    const std::string hex = read_text_file(copy);
    // Two hexadecimal digits for each of the six characters. The file holds the scrambled form and
    // has mode 600.
    EXPECT_EQ(hex.size(), 12u);
    EXPECT_EQ(hex.find("s3cret"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(args[6])) << "the job folder goes with the job";
}

TEST_F(Jobs, ServerCheckAnswers)
{
    struct Case
    {
        int status;
        bool with_server;
        bool answers;
    };
    // A 200 counts only with a Server header, while redirects, 401 and 403 count without one,
    // because a server that redirects or asks for a log-in is up. 404 and 500 do not count even
    // with the header.
    const Case cases[] = {{200, true, true},  {200, false, false}, {204, true, true},
                          {301, false, true}, {302, false, true},  {401, false, true},
                          {403, false, true}, {404, true, false},  {500, true, false}};
    for (const Case& c : cases)
    {
        CStatusServer server(c.status, c.with_server);
        ASSERT_TRUE(server.running());
        EXPECT_EQ(check_server_response("http://127.0.0.1:" + std::to_string(server.port()) +
                                        "/some/page.htm"),
                  c.answers)
            << c.status << (c.with_server ? " with" : " without") << " Server";
        // Exactly one request line in the log: the check does not ask again or follow a redirect.
        EXPECT_EQ(server.requests(), "GET / HTTP/1.0\n") << "the root, whatever the path";
    }
    // An address without a scheme, or with one the check does not handle, gives false.
    EXPECT_FALSE(check_server_response("127.0.0.1/no-scheme"));
    EXPECT_FALSE(check_server_response("gopher://127.0.0.1/"));
}

TEST_F(Jobs, ServerCheckAgainstARefusingPortFailsAndNotifies)
{
    CMonitorEvent e;
    e.kind = kEventServerCheck;
    e.name = "Check";
    // A port that was just found free, so the connection is refused.
    e.sites[0].address = "http://127.0.0.1:" + std::to_string(free_port()) + "/";
    CSmtpSink sink;
    ASSERT_TRUE(sink.running());
    // Notify mode 1 sends mail after failures, here directly to the test's own SMTP server.
    e.notify_mode = 1;
    e.use_smtp = 1;
    e.smtp_server = sink.server();
    e.recipient = "ann@example.org";
    e.from_address = "monitor@example.org";
    CMonitorEvent& stored = event_list().append(e);
    // A server check runs as a job of its own type and not through the agent, so the stub plays no
    // part here.
    ASSERT_NE(dynamic_cast<CServerCheckJob*>(job_queue().start_event(&stored)), nullptr);
    ASSERT_TRUE(reap_until_gone(job_queue(), stored.id, std::chrono::seconds(20)));
    const std::vector<std::string> mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("\r\nSubject: Vorda Sentinex notice\r\n"), std::string::npos);
    EXPECT_NE(
        mails[0].find("Server response check at site \"" + e.sites[0].address + "\" completed at "),
        std::string::npos);
    EXPECT_NE(mails[0].find("\t\t\tResult: Failure\r\n"), std::string::npos);
    EXPECT_EQ(stored.result, event_result::kFailure);
    EXPECT_EQ(stored.failures, 1);
    EXPECT_EQ(stored.unseen_failure, 1);
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"Starting,Check server response,Check",
                                                     "Failure,Check server response,Check"}));
}

TEST_F(Jobs, NotificationRules)
{
    struct Case
    {
        int mode;
        int result;
        int previous;
        std::uint32_t sum, previous_sum;
        bool mails;
    };
    // Mode 3 mails after a success but not after results 7 or 2. Mode 2 mails when something
    // changed: result 1 after 1 with sums 5 and 5 is silent, with sums 5 and 6 it mails, and 0
    // after 1 mails. Mode 1 mails after a failure such as 13, but not after 7 or a success. Modes
    // 0 and 9 send nothing.
    const Case cases[] = {
        {3, 0, 0, 0, 0, true},  {3, 7, 0, 0, 0, false}, {3, 2, 0, 0, 0, false},
        {2, 1, 1, 5, 5, false}, {2, 1, 1, 5, 6, true},  {2, 0, 1, 0, 0, true},
        {1, 13, 0, 0, 0, true}, {1, 7, 0, 0, 0, false}, {1, 0, 1, 0, 0, false},
        {0, 1, 0, 0, 0, false}, {9, 1, 0, 0, 0, false},
    };
    const std::string handed = root() + "/handed";
    // With use_smtp at 0 the mail goes to this program, which leaves a file as proof that it was
    // called.
    set_mail_handoff_program_for_testing(
        write_script(root() + "/mailer", "#!/bin/sh\necho mail >> " + handed + "\n"));
    for (const Case& c : cases)
    {
        std::filesystem::remove(handed);
        event_list().clear();
        CMonitorEvent e;
        e.kind = kEventServerCheck;
        e.notify_mode = c.mode;
        e.use_smtp = 0;
        e.recipient = "ann@example.org";
        CMonitorEvent& stored = event_list().append(e);
        // A job that never started its agent ends with the result already set.
        auto job = std::make_unique<CProcessJob>(job_queue(), &stored, kJobRun, true);
        job->state = kJobDone;
        // Set after the job is made, so that the values stand as they would at the end of a run.
        stored.result = c.result;
        stored.previous_result = c.previous;
        stored.results_sum = c.sum;
        stored.previous_results_sum = c.previous_sum;
        // The queue takes over the job in the next line, and destroy_job still needs to name it.
        // The pointer must not be used after that.
        CProcessJob* raw = job.get();
        job_queue().add_job(std::move(job));
        // Ending the job is what decides about the mail and, if one is due, puts a mail job in the
        // queue.
        job_queue().destroy_job(raw);
        job_queue().reap_jobs(); // the mail job
        EXPECT_EQ(std::filesystem::exists(handed), c.mails)
            << "mode " << c.mode << " result " << c.result;
    }
    // The script lies in this test's folder, so later tests must not be left pointing to it.
    set_mail_handoff_program_for_testing({});
}

TEST_F(Jobs, FailurePlaysTheChosenSound)
{
    const std::string bin = root() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string played = root() + "/played";
    write_script(bin + "/paplay", "#!/bin/sh\necho \"$@\" >> " + played + "\n");
    const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    const std::string sound = root() + "/failure.wav";
    write_text_file(sound, "RIFF");
    monitor_values().failure_sound = sound;
    // With the default sound off, the chosen file is the one to be played.
    monitor_values().play_default = 0;
    struct Case
    {
        const char* mode;
        int play_sound;
        bool plays;
    };
    // Sound needs both a failure and the setting: 104 with sound on plays, 103 is a success, and
    // 104 with sound off stays silent.
    for (const Case& c :
         {Case{"exit104", 1, true}, Case{"exit103", 1, false}, Case{"exit104", 0, false}})
    {
        std::filesystem::remove(played);
        monitor_values().play_sound = c.play_sound;
        ::setenv("STUB_MODE", c.mode, 1);
        event_list().clear();
        CMonitorEvent& e = add_analysis();
        ASSERT_NE(job_queue().start_event(&e), nullptr);
        ASSERT_TRUE(reap_until_gone(job_queue(), e.id, std::chrono::seconds(10)));
        // The player may still be running when the job is gone, so the test waits up to two
        // seconds for its file. It does so only where a sound is expected.
        for (int i = 0; i < 100 && c.plays && !std::filesystem::exists(played); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(read_text_file(played), c.plays ? sound + "\n" : "")
            << c.mode << " " << c.play_sound;
    }
    ::setenv("PATH", old_path.c_str(), 1);
}

TEST_F(Jobs, ServerCheckPastItsTimeLimitIsATimeout)
{
    // A server that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is 0 here, so the system picks a free one, and getsockname below reads back which.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections to a listening socket even when nobody accepts them, so the
    // check connects and then waits for an answer that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // Short waits, so that a check being stopped cannot hold up the test for long.
    server_check_times().connect_ms = 1000;
    server_check_times().receive_ms = 1500;

    CMonitorEvent e;
    e.kind = kEventServerCheck;
    e.name = "Silent";
    e.sites[0].address = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    e.limit_enabled = 1;
    e.limit_seconds = 60;
    e.result = event_result::kSuccess;
    CMonitorEvent& stored = event_list().append(e);
    ASSERT_NE(job_queue().start_event(&stored), nullptr);
    // The check has connected and waits for its answer.
    pollfd pending{listener, POLLIN, 0};
    // The listening socket becomes readable once a connection is waiting, which proves that the
    // check is under way before the clock is moved.
    ASSERT_EQ(::poll(&pending, 1, 10000), 1);
    job_queue().reap_jobs();
    EXPECT_TRUE(job_queue().has_job(stored.id));
    set_now(monitor_now() + 61);
    // Measured with the steady clock, since the monitor's clock has just been moved by 61 seconds.
    const auto before = std::chrono::steady_clock::now();
    job_queue().reap_jobs();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(6));
    EXPECT_FALSE(job_queue().has_job(stored.id));
    EXPECT_EQ(stored.result, event_result::kTimedOut);
    EXPECT_EQ(stored.failures, 0) << "a stopped check counts nothing";
    EXPECT_EQ(log_texts().back(), "Timeout,Check server response,Silent");
    ::close(listener);
}

TEST_F(Jobs, LogFilesThatWereNotFetchedComeWithTheResult)
{
    ::setenv("STUB_MODE", "exit107", 1);
    CMonitorEvent e;
    e.kind = kEventLogFiles;
    e.name = "Logs";
    // One source can name several files, separated by semicolons.
    e.log_source.server = "ftp://logs/a.log;ftp://logs/b.log";
    // Must be replaced by the new run's list and not added to it.
    e.failed_logs = "left from an earlier run";
    CMonitorEvent& stored = event_list().append(e);
    ASSERT_NE(job_queue().start_event(&stored), nullptr);
    ASSERT_TRUE(reap_until_gone(job_queue(), stored.id, std::chrono::seconds(10)));
    EXPECT_EQ(stored.result, event_result::kLogsNotFetched);
    // The agent reports the missing logs through the failures file of its job. The text goes into
    // the event before the job's folder is removed, so the status text can still name the logs
    // later.
    EXPECT_EQ(stored.failed_logs, "ftp://logs/a.log\r\nftp://logs/b.log");
    EXPECT_EQ(stored.status_text(), "Analysis successful, but the following log files were not "
                                    "retrieved:\r\n\r\nftp://logs/a.log\r\nftp://logs/b.log");
    EXPECT_FALSE(std::filesystem::exists(job_folder(static_cast<std::uint32_t>(stored.id)) +
                                         "failures.txt"));
}
