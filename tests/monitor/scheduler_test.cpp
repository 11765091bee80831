// The scheduling loop: events due together, a machine that slept, a clock set back, a run due
// while the last one still runs, after-event chains, and the dial-up connection over a stub nmcli.
#include "monitor_test_support.h"

#include "monitor/dialup.h"
#include "monitor/event_files.h"
#include "monitor/job_queue.h"
#include "monitor/scheduler.h"

#include <chrono>
#include <thread>

// Drives the scheduler by hand: a test sets the clock, calls tick() and looks at the job queue,
// the event log and the events' next runs. Jobs run a stub agent program as a real process, so
// helper loops keep ticking in real time until the queue is empty. Tests arm the loop with rearm()
// before they move the clock, so that a run is already set when the time jumps. The dial-up tests
// replace nmcli with a small script or with a path that doesn't exist.
class Scheduling : public MonitorTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the paths and values below are laid over what it
        // prepares. The stub gets its orders through environment variables because it runs as a
        // separate process.
        MonitorTest::SetUp();
        monitor_values().agent_program = kData + "stub_skiffrel.sh";
        m_args = root() + "/args";
        ::setenv("STUB_ARGS", m_args.c_str(), 1);
        ::setenv("STUB_DIR", root().c_str(), 1);
        ::setenv("STUB_MODE", "exit103", 1);
        // One second before the hour, so an hourly event is not yet due and a test decides when it
        // becomes so.
        set_now(local_time(2000, 1, 12, 9, 59, 59));
    }
    void TearDown() override
    {
        ::unsetenv("STUB_MODE");
        // The nmcli override outlives a single test unless it is cleared here.
        set_nmcli_program_for_testing({});
        MonitorTest::TearDown();
    }

    /// An analysis every hour from 10:00.
    CMonitorEvent& add_hourly(const std::string& name)
    {
        CMonitorEvent e;
        e.kind = kEventAnalyze;
        e.name = name;
        e.sites[0].address = "http://www.example.org/";
        e.schedule_kind = kScheduleEvery;
        e.every_count = 1;
        e.every_unit = 1;
        // The start lies days before the test clock, so the first run is the next full hour, 10:00
        // on 12 January.
        e.start = local_time(2000, 1, 1, 10, 0);
        // The reference is to the list's own event, not to the local one. Tests read next_run
        // through it after the loop has changed it.
        return event_list().append(e);
    }

    /// Ticks until no job is left, at most ten seconds.
    void run_jobs_out(CScheduler& loop)
    {
        // 500 rounds of 20 ms make the ten seconds. The ticks are needed as well as the wait,
        // because finished jobs are dealt with there.
        for (int i = 0; i < 500 && !job_queue().jobs().empty(); ++i)
        {
            loop.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failure here.
        ASSERT_TRUE(job_queue().jobs().empty());
    }

    // Counts the log lines that report a start and end with the name. The length check comes first
    // because the unsigned subtraction would wrap on a shorter line. The match is on the ending,
    // so no event's name in a test should end with another's.
    int starts_of(const std::string& name)
    {
        int n = 0;
        for (const std::string& line : event_log_lines())
            if (line.find(",Starting,") != std::string::npos && line.size() >= name.size() &&
                line.compare(line.size() - name.size(), name.size(), name) == 0)
                ++n;
        return n;
    }

    std::string m_args;
};

TEST_F(Scheduling, TwoEventsDueTogetherBothStartTheFirstInTheListFirst)
{
    add_hourly("A");
    add_hourly("B");
    CScheduler loop(event_list(), job_queue());
    std::vector<int> started;
    loop.on_event_started = [&](int id) { started.push_back(id); };
    // The result is the wait in milliseconds until the next due time, here the one second from
    // 09:59:59 to 10:00.
    EXPECT_EQ(loop.rearm(), 1000);
    loop.tick();
    EXPECT_TRUE(started.empty()) << "not due yet";
    set_now(local_time(2000, 1, 12, 10, 0));
    loop.tick();
    // One tick starts one event even when two are due, so the second needs another tick.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], event_list().begin()->id);
    EXPECT_EQ(loop.rearm(), 50) << "the other one is due at once";
    loop.tick();
    ASSERT_EQ(started.size(), 2u);
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("A"), 1);
    EXPECT_EQ(starts_of("B"), 1);
    EXPECT_EQ(event_list().begin()->next_run, local_time(2000, 1, 12, 11, 0));
}

TEST_F(Scheduling, AMachineThatSleptSkipsTheRunsItMissed)
{
    CMonitorEvent& e = add_hourly("A");
    CScheduler loop(event_list(), job_queue());
    int missed = 0;
    loop.on_run_missed = [&](int) { ++missed; };
    loop.rearm();
    // Asleep from before 10:00 to 12:20: the run of 10:00 is missed, not started late, and
    // the next run is worked out from the time of waking.
    set_now(local_time(2000, 1, 12, 12, 20));
    loop.tick();
    // The runs of 11:00 and 12:00 passed as well, but only the armed run of 10:00 is reported.
    EXPECT_EQ(missed, 1);
    EXPECT_EQ(starts_of("A"), 0);
    EXPECT_EQ(e.next_run, local_time(2000, 1, 12, 13, 0));
    // Three seconds late still counts as on time, unlike the 140 minutes above.
    set_now(local_time(2000, 1, 12, 13, 0, 3));
    loop.tick();
    EXPECT_EQ(starts_of("A"), 1);
    run_jobs_out(loop);
}

TEST_F(Scheduling, AClockSetBackNeverRunsADueTimeTwice)
{
    CMonitorEvent& e = add_hourly("A");
    CScheduler loop(event_list(), job_queue());
    loop.rearm();
    set_now(local_time(2000, 1, 12, 10, 0));
    loop.tick();
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("A"), 1);
    // The clock goes back by an hour and a few seconds and runs to 10:00 again.
    set_now(local_time(2000, 1, 12, 9, 0, 30));
    loop.tick();
    // These 21 ticks cross 10:00 second by second, as a running clock would, so a repeated start
    // would show up here.
    for (std::int64_t t = local_time(2000, 1, 12, 9, 59, 50);
         t <= local_time(2000, 1, 12, 10, 0, 10); ++t)
    {
        set_now(t);
        loop.tick();
    }
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("A"), 1) << "the 10:00 run has been made";
    EXPECT_EQ(e.next_run, local_time(2000, 1, 12, 11, 0));
    set_now(local_time(2000, 1, 12, 11, 0, 1));
    loop.tick();
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("A"), 2) << "and the 11:00 run is not lost";
}

TEST_F(Scheduling, ARunDueWhileTheLastStillRunsIsNotStartedAgain)
{
    ::setenv("STUB_MODE", "hang", 1);
    CMonitorEvent& e = add_hourly("A");
    CScheduler loop(event_list(), job_queue());
    loop.rearm();
    set_now(local_time(2000, 1, 12, 10, 0));
    loop.tick();
    set_now(local_time(2000, 1, 12, 11, 0));
    loop.tick();
    // The 11:00 run is dropped, not queued behind the first, and the next run still moves on to
    // 12:00.
    EXPECT_EQ(starts_of("A"), 1);
    EXPECT_EQ(job_queue().jobs().size(), 1u);
    EXPECT_EQ(e.next_run, local_time(2000, 1, 12, 12, 0));
    // The stub never finishes in this mode, so waiting for an empty queue would fail and the job
    // has to be ended instead.
    job_queue().shutdown();
}

TEST_F(Scheduling, FollowersStartAfterTheirEventAndOrphansLoseTheirSchedule)
{
    CMonitorEvent& a = add_hourly("A");
    CMonitorEvent b;
    b.kind = kEventAnalyze;
    b.name = "B";
    b.schedule_kind = kScheduleAfterEvent;
    b.start = a.id;
    CMonitorEvent& stored_b = event_list().append(b);
    CMonitorEvent c = b;
    // The copy carries B's id, and C needs one of its own before it is appended, or lookups by id
    // could not tell the two apart.
    c.id = stored_b.id + 1;
    c.name = "C";
    c.start = stored_b.id;
    CMonitorEvent& stored_c = event_list().append(c);
    CScheduler loop(event_list(), job_queue());
    loop.rearm();
    set_now(local_time(2000, 1, 12, 10, 0));
    loop.tick();
    // The helper stops at the first empty queue it sees, so each follower has to be queued in the
    // same tick in which the job before it leaves.
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("A"), 1);
    EXPECT_EQ(starts_of("B"), 1);
    EXPECT_EQ(starts_of("C"), 1);
    // B is deleted: C follows nothing now.
    event_list().remove(stored_b.id);
    // True tells the caller that at least one event was changed.
    EXPECT_TRUE(loop.reset_orphaned_followers());
    EXPECT_EQ(stored_c.schedule_kind, kScheduleNotSet);
    EXPECT_EQ(stored_c.schedule_text(), "Not set");
}

TEST_F(Scheduling, DialUpDialsOnceForTwoEventsAndHangsUpAfterTheLast)
{
    const std::string calls = root() + "/nmcli-calls";
    // The script records its arguments for the comparison below and takes 0.2 seconds, which
    // leaves time to see the events waiting for the connection.
    set_nmcli_program_for_testing(write_script(
        root() + "/nmcli", "#!/bin/sh\necho \"$@\" >> " + calls + "\nsleep 0.2\nexit 0\n"));
    monitor_values().use_dialup = 1;
    monitor_values().dialup_connection = "Modem";
    monitor_values().dialup_password = "never-shown";
    add_hourly("A");
    add_hourly("B");
    CScheduler loop(event_list(), job_queue());
    loop.rearm();
    set_now(local_time(2000, 1, 12, 10, 0));
    // Two ticks, one for each event, so both are queued before the connection is up.
    loop.tick();
    loop.tick();
    EXPECT_TRUE(job_queue().is_waiting(event_list().begin()->id));
    std::string status;
    // Dialing shows its status with some delay, so the text is polled for up to half a second. By
    // then the call may have succeeded, which is why either text is accepted.
    for (int i = 0; i < 50 && (status = dialup_status_text()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(status == "Dialing..." || status == "Connection established") << status;
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("A"), 1);
    EXPECT_EQ(starts_of("B"), 1);
    // The exact match proves one dial and one hang-up for both events, and also that the password
    // was not passed as an argument.
    EXPECT_EQ(read_text_file(calls), "connection up id Modem\nconnection down id Modem\n");
    std::string log;
    for (const std::string& line : event_log_lines())
        log += line + "\n";
    EXPECT_NE(log.find("000fffff,"), std::string::npos);
    EXPECT_NE(log.find(",Connection established,Dial-up connection,"), std::string::npos);
    EXPECT_NE(log.find(",Connection closed,Dial-up connection,"), std::string::npos);
    EXPECT_EQ(log.find("never-shown"), std::string::npos);
}

TEST_F(Scheduling, WithoutNmcliTheWaitingEventsAreGivenUpAndTheLogSaysWhy)
{
    set_nmcli_program_for_testing(root() + "/no-nmcli");
    monitor_values().use_dialup = 1;
    monitor_values().dialup_connection = "Modem";
    add_hourly("A");
    CScheduler loop(event_list(), job_queue());
    loop.rearm();
    set_now(local_time(2000, 1, 12, 10, 0));
    loop.tick();
    // The event has to leave the queue without having run, otherwise this wait would fail after
    // ten seconds.
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("A"), 0);
    std::string log;
    for (const std::string& line : event_log_lines())
        log += line + "\n";
    EXPECT_NE(log.find("nmcli was not found"), std::string::npos) << log;
    EXPECT_NE(log.find(",Task execution was not completed,Analyze site,A"), std::string::npos)
        << log;
}

TEST_F(Scheduling, RunLogEventStartsTheFirstLogAnalysis)
{
    CScheduler loop(event_list(), job_queue());
    EXPECT_EQ(loop.run_log_event(), -1) << "no log-analysis event: nothing happens";
    add_hourly("A");
    CMonitorEvent logs;
    logs.kind = kEventLogFiles;
    logs.name = "Logs";
    logs.log_source.server = root() + "/access.log";
    CMonitorEvent& first = event_list().append(logs);
    // The same object is appended again, so it needs a different id first.
    logs.id = first.id + 100;
    logs.name = "Second logs";
    event_list().append(logs);
    EXPECT_EQ(loop.run_log_event(), first.id);
    // A running first log event is not passed over in favour of the second, idle one.
    EXPECT_EQ(loop.run_log_event(), -1) << "it runs already";
    run_jobs_out(loop);
    EXPECT_EQ(starts_of("Logs"), 1);
    EXPECT_EQ(starts_of("Second logs"), 0);
}

TEST_F(Scheduling, DialUpConnectionsAreNetworkManagersProfiles)
{
    // The script fails on any other arguments, so this also fixes the exact command. A profile
    // name with spaces must come back as one entry.
    set_nmcli_program_for_testing(write_script(
        root() + "/nmcli", "#!/bin/sh\n[ \"$*\" = \"-t -f NAME connection show\" ] || exit 9\n"
                           "printf 'Modem\\nWired connection 1\\n'\n"));
    EXPECT_TRUE(dialup_available());
    EXPECT_EQ(dialup_connections(), (std::vector<std::string>{"Modem", "Wired connection 1"}));
    set_nmcli_program_for_testing(root() + "/none");
    EXPECT_FALSE(dialup_available());
    EXPECT_TRUE(dialup_connections().empty());
}

TEST_F(Scheduling, TheAutumnChangeRunsEachDueTimeOnce)
{
    // Every 30 minutes follows UTC: the hour that comes twice on the clock has its own runs.
    CMonitorEvent& half_hourly = add_hourly("Half-hourly");
    half_hourly.every_count = 30;
    half_hourly.every_unit = 0;
    half_hourly.start = local_time(2000, 10, 28, 0, 0);
    // Daily at 02:30 keeps the local clock: 02:30 comes twice that night and runs once.
    CMonitorEvent& daily = add_hourly("Daily");
    daily.every_unit = 2;
    daily.start = local_time(2000, 10, 20, 2, 30);
    CScheduler loop(event_list(), job_queue());
    const std::int64_t from = local_time(2000, 10, 29, 1, 50); // 23:50 UTC, summer time
    // Three hours are added as seconds because the clock shows only two between these points, from
    // 01:50 to 03:50.
    const std::int64_t to = from + 3L * 3600;                  // 02:50 UTC, standard time
    set_now(from);
    loop.rearm();
    // Steps of five seconds land exactly on every due time. When both events are due at once, the
    // ticks made while the first job runs out start the second.
    for (std::int64_t t = from; t <= to; t += 5)
    {
        set_now(t);
        loop.tick();
        if (!job_queue().jobs().empty())
            run_jobs_out(loop);
    }
    EXPECT_EQ(starts_of("Half-hourly"), 6); // 00:00 to 02:30 UTC
    EXPECT_EQ(starts_of("Daily"), 1);
    // The second 02:30 of the night is passed over, and the next daily run is on the following
    // day.
    EXPECT_EQ(daily.next_run, local_time(2000, 10, 30, 2, 30));
}
