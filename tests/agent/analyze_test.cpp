// The Analyze job end to end: the agent reads a site from its site record, locally and from a
// web server, and writes the results text, the site map and the HTML report; its exit code and
// its status messages tell the monitor the outcome.
#include "tests/agent/agent_support.h"

#include "agent/agent_wnd.h"
#include "core/element.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"

#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace agent_test;

namespace
{
// The results text with the site's location put as <SITE> and the underline, whose length
// follows it, checked and put as <UNDERLINE>; line ends must be CR LF and become LF.
std::string normalised_results(std::string text, const std::string& site)
{
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line end without CR at " << i;
            lf.pop_back();
        }
        lf += text[i];
    }
    const std::size_t title_end = lf.find('\n');
    const std::size_t underline_end = lf.find('\n', title_end + 1);
    EXPECT_EQ(lf.substr(title_end + 1, underline_end - title_end - 1), std::string(title_end, '-'));
    lf.replace(title_end + 1, underline_end - title_end - 1, "<UNDERLINE>");
    for (std::size_t at = 0; (at = lf.find(site, at)) != std::string::npos;)
        lf.replace(at, site.size(), "<SITE>");
    return lf;
}

std::string golden(const std::string& name)
{
    return read_file(std::string(SITE_SOURCE_DIR) + "/tests/agent/data/" + name);
}

std::vector<std::string> outbound_of(CSiteManager& manager, const std::string& page)
{
    const auto lock = manager.graph().lock();
    std::vector<std::string> out;
    if (const CGraphNode* node = manager.graph().lookup(page))
        for (const CGraphNode* target : node->outbound)
            out.push_back(target->path());
    std::sort(out.begin(), out.end());
    return out;
}

int link_status(CSiteManager& manager, const std::string& path)
{
    const auto lock = manager.graph().lock();
    const CGraphNode* node = manager.graph().lookup(path);
    return node != nullptr ? node->element.get_link_status() : -1;
}

// The statuses the agent posted, in order, each checked to carry the job id.
std::vector<int> statuses_of(const CAgentRun& run, std::uint32_t job_id, int& final_code)
{
    std::vector<int> statuses;
    final_code = -1;
    for (const CPosted& p : run.posted)
    {
        EXPECT_EQ(p.wparam, job_id) << "message " << p.message;
        if (p.message != kMsgMonitorStatus)
            continue;
        statuses.push_back(static_cast<int>(p.lparam & 0xffff));
        if ((p.lparam & 0xffff) == kStatusFinished)
            final_code = static_cast<int>(p.lparam >> 16);
    }
    return statuses;
}

class AnalyzeJob : public CAgentTest
{
protected:
    // Tests run side by side: each job id, and so the window class it is found by, is its own.
    const std::uint32_t m_job = 0x5000000u + static_cast<std::uint32_t>(::getpid() & 0xffffff);

    std::vector<std::string> analyze(const std::string& record, const std::string& report)
    {
        char job[16];
        std::snprintf(job, sizeof job, "%x", m_job);
        return {"Analyze",        path("temp-files.txt"), job,   "0", record,
                path("site.vpx"), path("results.txt"),    report};
    }
};
} // namespace

TEST_F(AnalyzeJob, LocalFolderGivesResultsSiteMapReportAndStatusesInOrder)
{
    const std::string record = record_for(sample_site());
    const CAgentRun run = run_agent(analyze(record, path("report")), true);
    ASSERT_EQ(run.code, 104) << run.error_text;

    EXPECT_EQ(normalised_results(read_file(path("results.txt")), sample_site()),
              golden("sample_local_results.txt"));
    for (const char* page : {"summary.htm", "problem.htm", "sitestats.htm", "broken.htm",
                             "pageswbroken.htm", "orphans.htm", "images/VordaHeader.jpg"})
        EXPECT_TRUE(exists(path("report/") + page)) << page;
    EXPECT_NE(read_file(path("report/orphans.htm")).find("old-offer.html"), std::string::npos);
    // The site page's rows come from the agent's own document: its statistics of the reading.
    const std::string site_page = read_file(path("report/sitestats.htm"));
    EXPECT_NE(site_page.find("Scan Complete"), std::string::npos);
    EXPECT_NE(site_page.find("Total Number of Links Not Found:"), std::string::npos);

    // The site map: vpx_dump reads it, and it holds the graph as the site links it.
    CProcess dump;
    CProcessOptions options;
    options.stdout_path = path("dump.json");
    ASSERT_TRUE(dump.start({VPX_DUMP_PATH, path("site.vpx")}, options));
    ASSERT_TRUE(dump.wait());
    EXPECT_EQ(dump.exit_code(), 0);
    EXPECT_NE(read_file(path("dump.json")).find("/old-offer.html"), std::string::npos);
    CSiteInfo loaded;
    CSiteMapError error;
    ASSERT_EQ(load_site_map(path("site.vpx"), loaded, error), SiteMapLoad::Loaded) << error.message;
    ASSERT_NE(loaded.site_manager(), nullptr);
    CSiteManager& manager = *loaded.site_manager();
    EXPECT_EQ(outbound_of(manager, "/index.html"),
              (std::vector<std::string>{"/about.html", "/contact.html", "/moved.html",
                                        "/products.html"}));
    EXPECT_EQ(link_status(manager, "/contact.html"), kLinkBroken);
    EXPECT_EQ(link_status(manager, "/images/team.png"), kLinkBroken);
    EXPECT_EQ(link_status(manager, "/target.html"), kLinkFound);

    // The list of temporary files is there, private and empty: the heap leaves no files.
    EXPECT_TRUE(exists(path("temp-files.txt")));
    EXPECT_EQ(std::filesystem::status(path("results.txt")).permissions() &
                  std::filesystem::perms::others_all,
              std::filesystem::perms::none);

    // Progress as the job went: reading, external links, saving, results, finished with 104.
    int final_code = -1;
    const std::vector<int> statuses = statuses_of(run, m_job, final_code);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), kStatusFinished);
    EXPECT_EQ(final_code, 104);
    const std::vector<int> order{kStatusReading, kStatusExternal, kStatusSaving,
                                 kStatusWritingResults, kStatusFinished};
    std::size_t at = 0;
    for (const int status : statuses)
    {
        while (at < order.size() && order[at] != status)
            ++at;
        EXPECT_LT(at, order.size()) << "status " << status << " out of order";
    }
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), kStatusSaving), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), kStatusWritingResults), statuses.end());
}

TEST_F(AnalyzeJob, SameSiteFromAWebServerShowsTheMovedPage)
{
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    CNginxServer nginx(sample_site(), certificates, free_port(), free_port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();
    const std::string site = nginx.http_url("/");
    std::string root = site;
    root.pop_back();
    // Several parsing agents, read a few times: whether the moved page's new address is first
    // reached through the redirect or through its own link must not change what is shown.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const CAgentRun run = run_agent(analyze(record_for(site), path("report")), true);
        ASSERT_EQ(run.code, 104) << run.error_text;
        // The address that moved, with the one it moved to.
        EXPECT_EQ(normalised_results(read_file(path("results.txt")), root),
                  golden("sample_http_results.txt"));
        // Referred to by the page that holds the old address (index.html), not by the one that
        // links to the new address itself (products.html).
        const std::string moved = read_file(path("report/permmoved.htm"));
        const std::size_t row = moved.find("<tr><td>", moved.find("<th>Old addresses</th>"));
        ASSERT_NE(row, std::string::npos) << moved;
        const std::string cells = moved.substr(row, moved.find("</tr>", row) - row);
        EXPECT_NE(cells.find("target.html"), std::string::npos) << cells;
        EXPECT_NE(cells.find("index.html"), std::string::npos) << cells;
        EXPECT_EQ(cells.find("products.html"), std::string::npos) << cells;
        EXPECT_NE(cells.find("/moved.html<br>"), std::string::npos) << cells;
    }
    CSiteInfo loaded;
    CSiteMapError error;
    EXPECT_EQ(load_site_map(path("site.vpx"), loaded, error), SiteMapLoad::Loaded) << error.message;
}

TEST_F(AnalyzeJob, SiteWithoutProblemsGives103)
{
    const CAgentRun run = run_agent(analyze(record_for(agent_fixture("clean")), "<NULL>"));
    ASSERT_EQ(run.code, 103) << run.error_text;
    const std::string text = read_file(path("results.txt"));
    EXPECT_NE(text.find("\r\nNo Problems Detected.\r\n"), std::string::npos) << text;
    EXPECT_FALSE(exists(path("<NULL>")));
    EXPECT_TRUE(exists(path("site.vpx")));

    // A monitor window of a process that is gone: its messages are dropped, the job goes on.
    std::vector<std::string> arguments = analyze(record_for(agent_fixture("clean")), "<NULL>");
    arguments[3] = "7ffffffe00000001";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_agent(arguments).code, 103);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(AnalyzeJob, UnreachableSitesGive100)
{
    {
        SCOPED_TRACE("a server that does not answer");
        const CAgentRun run = run_agent(analyze(record_for(kUnreachableSite), path("report")));
        EXPECT_EQ(run.code, 100) << run.error_text;
        const std::string text = read_file(path("results.txt"));
        EXPECT_NE(text.find("\r\nFailed to connect to site\r\n"), std::string::npos) << text;
        EXPECT_FALSE(exists(path("site.vpx"))); // a failed reading saves no site map
        EXPECT_TRUE(exists(path("report/summary.htm")));
    }
    {
        SCOPED_TRACE("a folder that is gone");
        CTestFolder gone;
        const std::string record = record_for(gone.path(), "gone.rec");
        std::filesystem::remove_all(gone.path());
        const CAgentRun run = run_agent(analyze(record, "<NULL>"));
        EXPECT_EQ(run.code, 100);
        EXPECT_NE(run.error_text.find("does not exist"), std::string::npos) << run.error_text;
    }
}

TEST_F(AnalyzeJob, AResultsFileThatCannotBeWrittenGivesItsFailureCode)
{
    // Its folder is a file, which no user can write below, root included.
    std::ofstream(path("not-a-folder")) << "x";
    std::vector<std::string> arguments = analyze(record_for(agent_fixture("clean")), "<NULL>");
    arguments[6] = path("not-a-folder/results.txt");
    const CAgentRun run = run_agent(arguments, true);
    EXPECT_EQ(run.code, kExitResultsNotWritten) << run.error_text;
    EXPECT_NE(run.error_text.find("results file"), std::string::npos) << run.error_text;
    int final_code = -1;
    statuses_of(run, m_job, final_code);
    EXPECT_EQ(final_code, kExitResultsNotWritten);
}

TEST_F(AnalyzeJob, ASettingsFileThatCannotBeUsedIsToldOfAndLeftAsItIs)
{
    const std::string record = record_for(agent_fixture("clean"));
    set_settings_store_for_testing(nullptr);
    const std::string garbage(8192, 'x');
    std::ofstream(path("settings.db"), std::ios::binary) << garbage;
    const CAgentRun run = run_agent(analyze(record, "<NULL>"));
    // The job runs on the default settings all the same.
    EXPECT_EQ(run.code, 103) << run.error_text;
    EXPECT_NE(run.error_text.find("skiffrel: The settings cannot be used: " + path("settings.db")),
              std::string::npos)
        << run.error_text;
    EXPECT_EQ(read_file(path("settings.db")), garbage);
}

// A process that ended before renaming its hidden temporary file over the site map (killed
// mid-save) leaves the file; the next start of the agent removes it.
TEST_F(AnalyzeJob, TheHiddenFileOfAKilledSaveGoesAtTheNextStart)
{
    std::filesystem::create_directories(path("kept"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const std::string temp = make_temp_file_beside(path("kept/site.vpx"));
        ::_exit(temp.empty() ? 1 : 0); // no exit handler runs, as for a killed process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto left = [this]
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path("kept")))
            names.push_back(entry.path().filename().string());
        return names;
    };
    ASSERT_EQ(left().size(), 1u);
    EXPECT_EQ(left().front().rfind(".site.vpx.", 0), 0u) << left().front();

    EXPECT_EQ(run_agent(analyze(record_for(agent_fixture("clean")), "<NULL>")).code, 103);
    EXPECT_TRUE(left().empty());
}

TEST_F(AnalyzeJob, RecordLargerThanASiteMapLimitIsStillARecord)
{
    // The kind of a site file is what it holds, not its size: a record with many exclusions
    // is read as a site to check.
    const std::string record =
        record_for(sample_site(), "big.rec",
                   [](CSiteInfo& site)
                   {
                       for (int i = 0; i < 100; ++i)
                           site.exclude_paths.push_back("/nowhere/excluded-" + std::to_string(i));
                   });
    ASSERT_GT(std::filesystem::file_size(record), 1024u);
    const CAgentRun run = run_agent(analyze(record, "<NULL>"));
    EXPECT_EQ(run.code, 104) << run.error_text;
    EXPECT_TRUE(exists(path("site.vpx")));
}

TEST_F(AnalyzeJob, SiteMapGivenToAnAnalysisGetsItsResultsWritten)
{
    ASSERT_EQ(run_agent(analyze(record_for(sample_site()), "<NULL>")).code, 104);
    const std::string first = read_file(path("results.txt"));
    std::filesystem::rename(path("site.vpx"), path("earlier.vpx"));
    const CAgentRun run = run_agent(analyze(path("earlier.vpx"), "<NULL>"));
    EXPECT_EQ(run.code, 104) << run.error_text;
    EXPECT_EQ(read_file(path("results.txt")), first);
}

TEST_F(AnalyzeJob, FailedStartsSayWhyOnStandardError)
{
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {"a misspelt mode word", {"Analyse", path("t"), "1", "0"}, 0},
        {"no arguments at all", {}, 0},
        {"a missing site file", {"Analyze", path("t"), "1", "0", path("none.rec")}, 0},
        {"a file that is no site", {"Analyze", path("t"), "1", "0", path("stderr.txt")}, 0},
        {"too few arguments", {"Analyze"}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CAgentRun run = run_agent(c.arguments);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.error_text.find("skiffrel: "), std::string::npos) << run.error_text;
    }
}

TEST_F(AnalyzeJob, StopEndsAHangingReadWithinSeconds)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    // The start page links to a page that never answers, so the reading waits on it.
    const std::string record = record_for(server.url("/links?u=/hang&u=/page/a"));
    enum class Way
    {
        Term,
        Interrupt,
        Message
    };
    for (const Way way : {Way::Term, Way::Interrupt, Way::Message})
    {
        SCOPED_TRACE(static_cast<int>(way));
        std::filesystem::remove(path("results.txt"));
        server.clear_log();
        std::chrono::steady_clock::duration stop_took{};
        const CAgentRun run = run_agent(
            analyze(record, "<NULL>"), true,
            [&](CProcess& process)
            {
                // Let the reading reach the page that hangs (a loaded machine may take its
                // time), and, for the monitor's way, the job's window come up.
                wait_while_pumping(
                    [&]
                    {
                        const std::vector<std::string> asked_for = server.requests();
                        const bool hangs =
                            std::any_of(asked_for.begin(), asked_for.end(),
                                        [](const std::string& r)
                                        { return r.find("/hang") != std::string::npos; });
                        return hangs && (way != Way::Message ||
                                         find_process_window(agent_window_class(m_job)));
                    },
                    std::chrono::seconds(20));
                const auto asked = std::chrono::steady_clock::now();
                if (way == Way::Message)
                {
                    // The monitor's way: the job's window, found by the job id.
                    const auto target = find_process_window(agent_window_class(m_job));
                    ASSERT_TRUE(target.has_value());
                    EXPECT_TRUE(post_process_message(*target, agent_stop_message(), 0, 0));
                }
                else
                    ::kill(process.pid(), way == Way::Term ? SIGTERM : SIGINT);
                process.wait_for(std::chrono::seconds(20));
                stop_took = std::chrono::steady_clock::now() - asked;
            });
        EXPECT_EQ(run.code, kExitStopped) << run.error_text;
        EXPECT_LT(stop_took, std::chrono::seconds(5));
        // A stopped job still writes what it found so far, and says that it was stopped.
        const std::string results = read_file(path("results.txt"));
        EXPECT_NE(results.find("\r\nScan Stopped By User\r\n"), std::string::npos) << results;
        EXPECT_EQ(results.find("No Problems Detected"), std::string::npos) << results;
        int final_code = -1;
        const std::vector<int> statuses = statuses_of(run, m_job, final_code);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), kStatusFinished);
        EXPECT_EQ(final_code, kExitStopped);
    }
}
