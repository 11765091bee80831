// tools/event_list: adds, lists and removes stored events in a settings file, and the scheduler's
// own loading reads what it stored.
#include "monitor_test_support.h"

#include "tests/support/test_servers.h"

#include "platform/process.h"

#ifndef EVENT_LIST_PATH
// The build can define this as the path of the built tool. Without that, the bare name becomes the
// first argument of each run.
#define EVENT_LIST_PATH "event_list"
#endif

namespace
{
struct CRun
{
    // Stays -1 when the tool could not be started or did not end in time, so such a run matches
    // none of the expected codes 0, 1 and 2.
    int code = -1;
    std::string out;
    std::string err;
};
} // namespace

class EventListTool : public MonitorTest
{
protected:
    // The base set-up runs first, and the paths below are built on root() after it. The settings
    // path stays the same for a whole test, so each run of the tool sees what the runs before it
    // stored.
    void SetUp() override
    {
        MonitorTest::SetUp();
        m_settings = root() + "/settings.db";
        std::filesystem::create_directories(root() + "/data");
        std::filesystem::create_directories(root() + "/site");
        // A real folder with a page in it, because adding an analysis of a folder that does not
        // exist is refused.
        write_text_file(root() + "/site/index.html", "<html></html>");
    }

    // Runs the tool to its end as a process of its own, so tests see just its exit code, its two
    // outputs and the settings file. Returns early, with empty texts, if the start or the wait of
    // 30 seconds fails.
    CRun run(const std::vector<std::string>& arguments)
    {
        CRun r;
        std::vector<std::string> argv{EVENT_LIST_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        CProcess process;
        CProcessOptions options;
        // The settings variable leads the tool to this test's file, and the fixed time zone and
        // locale keep its texts the same on each machine. The last variable matters only in a
        // build with AddressSanitizer, where a leak then changes the exit code.
        options.extra_environment = {"VORDA_SETTINGS=" + m_settings,
                                     "XDG_DATA_HOME=" + root() + "/data", "TZ=Europe/Berlin",
                                     "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=1"};
        // The outputs go to files and are read after the end, so the tool cannot block on a pipe
        // that nobody empties.
        options.stdout_path = root() + "/out";
        options.stderr_path = root() + "/err";
        if (!process.start(argv, options) || !process.wait_for(std::chrono::seconds(30)))
            return r;
        r.code = process.exit_code();
        r.out = read_text_file(root() + "/out");
        r.err = read_text_file(root() + "/err");
        return r;
    }

    std::string m_settings;
};

TEST_F(EventListTool, AddListAndRemove)
{
    const CRun analyze = run({"add", "--kind", "analyze", "--site", root() + "/site",
                              "--every-minutes", "1", "--mail-rule", "failure", "--mail-to",
                              "ann@example.org", "--smtp", "127.0.0.1:2525", "--name", "Nightly"});
    ASSERT_EQ(analyze.code, 0) << analyze.err;
    const CRun server = run({"add", "--kind", "server", "--site", "http://127.0.0.1:1/"});
    ASSERT_EQ(server.code, 0) << server.err;
    const CRun compare = run({"add", "--kind", "compare", "--site", root() + "/site", "--site2",
                              "http://www.example.org/"});
    ASSERT_EQ(compare.code, 0) << compare.err;
    // The tool prints the new id at the start of its output. Output without a number would give 0
    // both times, which the comparison below would catch.
    const int first = std::atoi(analyze.out.c_str());
    const int second = std::atoi(server.out.c_str());
    EXPECT_NE(first, second);

    const CRun listed = run({"list"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    // One row for each event in the order of adding, with no heading line.
    ASSERT_EQ(rows.size(), 3u) << listed.out;
    EXPECT_EQ(rows[0].substr(0, rows[0].find('\t')), std::to_string(first));
    // The site was added as a path with slashes, but the list shows it in drive-letter form.
    EXPECT_NE(rows[0].find("\tanalyze\tNightly\tC:\\"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("\tEvery minute starting "), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("\tnever run"), std::string::npos) << rows[0];
    // An event added without a name is listed as its kind followed by its id. Without a schedule
    // it shows "Not set", and without a mail rule "none".
    EXPECT_NE(rows[1].find("\tserver\tCheck server response " + std::to_string(second) +
                           "\thttp://127.0.0.1:1/\tNot set\tnone\tnever run"),
              std::string::npos)
        << rows[1];

    // The scheduler's own loading reads the same events, with their defaults.
    std::string error;
    auto store = open_sqlite_settings_store(m_settings, error);
    ASSERT_TRUE(store) << error;
    CEventList loaded;
    EXPECT_EQ(load_events(loaded, *store).loaded, 3);
    const CMonitorEvent* nightly = loaded.find(first);
    ASSERT_NE(nightly, nullptr);
    EXPECT_EQ(nightly->kind, kEventAnalyze);
    // "--every-minutes 1" is stored as the repeating kind with count 1 and unit 0, and
    // "--mail-rule failure" as notify mode 1.
    EXPECT_EQ(nightly->schedule_kind, kScheduleEvery);
    EXPECT_EQ(nightly->every_count, 1);
    EXPECT_EQ(nightly->every_unit, 0);
    EXPECT_EQ(nightly->notify_mode, 1);
    EXPECT_EQ(nightly->use_smtp, 1);
    EXPECT_EQ(nightly->smtp_server, "127.0.0.1:2525");
    EXPECT_EQ(nightly->recipient, "ann@example.org");
    // The limit and the result were not on the command line: these are the values a new event
    // starts with.
    EXPECT_EQ(nightly->limit_seconds, 3600);
    EXPECT_EQ(nightly->result, 7);
    EXPECT_FALSE(nightly->sites[0].blob.empty()) << "the site's settings go with the event";
    EXPECT_EQ(nightly->sites[0].blob.substr(0, 4), "VPXF");
    // Closes the test's own store before the tool opens the same file again.
    store.reset();

    EXPECT_EQ(run({"remove", std::to_string(second)}).code, 0);
    const CRun missing = run({"remove", std::to_string(second)});
    // Code 1 is for a well-formed command that cannot be carried out, here a second removal of the
    // same id. Code 2 is kept for wrong command lines.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no event has the id"), std::string::npos);
    const std::string after = run({"list"}).out;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2) << after;
}

TEST_F(EventListTool, WrongCommandLinesAndRefusedValues)
{
    // Command lines that are wrong in themselves: a missing or unknown command, kind or option, a
    // comparison with one site, a mail rule without a recipient, a count of 0, an id that is not a
    // number.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"frobnicate"},
        {"add", "--kind", "sleep", "--site", "x"},
        {"add", "--kind", "analyze"},
        {"add", "--kind", "compare", "--site", "a"},
        {"add", "--kind", "server", "--site", "http://h/", "--every-minutes", "0"},
        {"add", "--kind", "server", "--site", "http://h/", "--mail-rule", "sometimes"},
        {"add", "--kind", "server", "--site", "http://h/", "--mail-rule", "always"},
        {"add", "--kind", "server", "--site", "http://h/", "--bogus", "1"},
        {"remove"},
        {"remove", "twelve"},
        {"list", "extra"},
    };
    for (const auto& args : usage)
    {
        const CRun r = run(args);
        // The first case has no arguments at all, so args[0] may be read only after the check for
        // empty.
        EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]) << " " << r.err;
    }
    // These are complete command lines whose values are refused. A line break in a recipient would
    // begin a new header line in the mail, and one in the server name has no place in a host.
    const std::vector<std::vector<std::string>> refused = {
        {"add", "--kind", "server", "--site", "no-scheme"},
        {"add", "--kind", "analyze", "--site", root() + "/no-such-folder"},
        {"add", "--kind", "server", "--site", "http://h/", "--mail-rule", "always", "--mail-to",
         "ann@example.org\r\nBcc: evil@example.org"},
        {"add", "--kind", "server", "--site", "http://h/", "--smtp", "mail\r\nQUIT"},
    };
    for (const auto& args : refused)
    {
        const CRun r = run(args);
        // Index 4 is the value after "--site" in each of these cases.
        EXPECT_EQ(r.code, 1) << args[4] << " " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(run({"add", "--kind", "server", "--site", "http://h/", "--name", "Same"}).code, 0);
    // The name is already taken by the event added just before.
    EXPECT_EQ(run({"add", "--kind", "server", "--site", "http://h/", "--name", "Same"}).code, 1);
    EXPECT_EQ(run({"list"}).out.find("no-scheme"), std::string::npos);
}
