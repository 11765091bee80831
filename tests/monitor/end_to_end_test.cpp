// The whole road of a scheduled analysis with the real agent: an event set up by tools/event_list
// falls due, skiffrel reads a local fixture site, its status messages reach the loop's window,
// the result is recorded, the event log written, the result files kept, the temporary files gone,
// and the notification mail arrives at aiosmtpd.
#include "monitor_test_support.h"

#include "monitor/event_files.h"
#include "monitor/scheduler.h"
#include "smtp_sink.h"
#include "tests/support/test_servers.h"

#include "platform/process.h"
#include "platform/process_messages.h"
#include "platform/window_messages.h"

#include <chrono>
#include <thread>

#if defined(SKIFFREL_PATH) && defined(EVENT_LIST_PATH)

using EndToEnd = MonitorTest;

TEST_F(EndToEnd, ScheduledAnalysisWithTheRealAgentMailsItsResult)
{
    // Started first, because its address is stored in the event by the tool's --smtp argument.
    CSmtpSink sink;
    ASSERT_TRUE(sink.running());
    const std::string site = root() + "/site";
    // The run works on a copy under the test's own root, so the fixture in the source tree stays
    // unchanged.
    std::filesystem::copy(std::string(SITE_SOURCE_DIR) + "/tests/fixtures/sites/basic/site", site,
                          std::filesystem::copy_options::recursive);
    // The path goes into the environment before the tool starts, and this test opens the same file
    // afterwards, so the event passes between processes through this one store.
    const std::string settings = root() + "/settings.db";
    ::setenv("VORDA_SETTINGS", settings.c_str(), 1);

    CProcess tool;
    CProcessOptions options;
    // The tool prints the new event's id to its standard output; the file is read back below to
    // find the event.
    options.stdout_path = root() + "/id";
    options.stderr_path = root() + "/tool-errors";
    ASSERT_TRUE(tool.start({EVENT_LIST_PATH, "add", "--kind", "analyze", "--site", site,
                            "--every-minutes", "1", "--mail-rule", "always", "--mail-to",
                            "ann@example.org", "--smtp", sink.server(), "--name", "Fixture"},
                           options));
    ASSERT_TRUE(tool.wait_for(std::chrono::seconds(30)));
    ASSERT_EQ(tool.exit_code(), 0) << read_text_file(root() + "/tool-errors");
    const int id = std::atoi(read_text_file(root() + "/id").c_str());

    std::string error;
    // Opened once the tool has ended, so that load_events sees the event it added.
    auto store = open_sqlite_settings_store(settings, error);
    ASSERT_TRUE(store) << error;
    set_settings_store_for_testing(std::move(store));
    ASSERT_EQ(load_events().loaded, 1);
    CMonitorEvent* event = event_list().find(id);
    ASSERT_NE(event, nullptr);
    monitor_values().agent_program = SKIFFREL_PATH;

    // The window's handler holds references to this list and to the loop, so both are declared
    // before the window and it is destroyed while they still exist.
    std::vector<unsigned> messages;
    CScheduler loop(event_list(), job_queue());
    const HWND window = create_window(
        [&](UINT msg, WPARAM wparam, LPARAM lparam)
        {
            messages.push_back(msg);
            loop.on_agent_message(msg, wparam, lparam);
            return LRESULT{0};
        });
    // Must be set before the tick that starts the job, or the agent would have no window to report
    // to.
    job_queue().set_window_address(process_window_address(window));

    // The next whole minute after the event was added.
    set_now(event->start + 59);
    ASSERT_EQ(loop.rearm(), 1000);
    set_now(event->start + 60);
    loop.tick();
    ASSERT_TRUE(job_queue().has_job(id)) << "started on time";
    // Measured with the steady clock, since set_now sets the scheduler's time and the agent runs
    // in real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (job_queue().has_job(id) && std::chrono::steady_clock::now() < end)
    {
        // The condition is never true, so each call pumps messages for the full 100 milliseconds
        // before tick looks at the jobs again.
        wait_while_pumping([] { return false; }, std::chrono::milliseconds(100));
        loop.tick();
    }
    ASSERT_FALSE(job_queue().has_job(id)) << "the agent did not end in time";
    // The event's own job is gone, but the queue may still hold others. They get up to 50 rounds
    // of 20 milliseconds, about one second.
    for (int i = 0; i < 50 && !job_queue().jobs().empty(); ++i)
    {
        loop.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    destroy_window(window);

    EXPECT_FALSE(messages.empty()) << "the agent's status messages reached the window";
    // Either outcome is accepted; what counts is that exactly one run was recorded, as the sum
    // below checks.
    EXPECT_TRUE(event->result == event_result::kSuccess || event->result == event_result::kFailure)
        << event->result;
    EXPECT_EQ(event->successes + event->failures, 1);
    EXPECT_TRUE(std::filesystem::exists(results_text_path(*event))) << "the results are kept";
    EXPECT_TRUE(std::filesystem::exists(site_map_path(*event)));
    EXPECT_FALSE(std::filesystem::exists(temp_list_path(*event)));
    const std::vector<std::string> lines = event_log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(",Starting,Analyze site,Fixture"), std::string::npos);
    EXPECT_NE(lines[1].find("," + event->status_text() + ",Analyze site,Fixture"),
              std::string::npos);
    const std::vector<std::string> mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("\r\nSubject: Vorda Sentinex notice\r\n"), std::string::npos);
    EXPECT_NE(mails[0].find("The event \"Fixture\" (site analysis of \""), std::string::npos);
    EXPECT_NE(mails[0].find("Result: " + event->status_text()), std::string::npos);
    EXPECT_NE(mails[0].find("Details:"), std::string::npos);
    // The run was due at start + 60, and one interval of 60 seconds later is start + 120.
    EXPECT_EQ(event->next_run, event->start + 120);
    ::unsetenv("VORDA_SETTINGS");
}

#endif
