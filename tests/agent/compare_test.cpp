// The Compare job: two site maps (or records) are compared and the four comparison pages
// written; the exit code says whether the sites differ.
#include "tests/agent/agent_support.h"

using namespace agent_test;

namespace
{
class CompareJob : public CAgentTest
{
protected:
    // A site map of a fixture folder, made by the agent's own Analyze job.
    std::string site_map_of(const std::string& folder, const std::string& name)
    {
        const std::string record = record_for(folder, name + ".rec");
        const CAgentRun run = run_agent(
            {"Analyze", path("t.txt"), "1", "0", record, path(name + ".vpx"), "", "<NULL>"});
        EXPECT_TRUE(run.code == 103 || run.code == 104) << run.error_text;
        return path(name + ".vpx");
    }
    CAgentRun compare(const std::string& baseline, const std::string& comparison,
                      bool with_window = false)
    {
        return run_agent(
            {"Compare", path("t.txt"), "2a", "0", baseline, comparison, path("compare/x.htm")},
            with_window);
    }
};
} // namespace

TEST_F(CompareJob, DifferentSitesWriteTheFourPagesAndGive104)
{
    const std::string base = site_map_of(agent_fixture("compare-base"), "base");
    const std::string changed = site_map_of(agent_fixture("compare-changed"), "changed");
    const CAgentRun run = compare(base, changed, true);
    ASSERT_EQ(run.code, 104) << run.error_text;
    for (const char* page : {"x.htm", "x_a.htm", "x_d.htm", "x_m.htm"})
        EXPECT_TRUE(exists(path("compare/") + page)) << page;
    EXPECT_NE(read_file(path("compare/x_a.htm")).find("c.html"), std::string::npos);
    EXPECT_NE(read_file(path("compare/x_d.htm")).find("b.html"), std::string::npos);
    EXPECT_NE(read_file(path("compare/x_m.htm")).find("a.html"), std::string::npos);
    // Two site maps: both loaded (status 6), compared (3), finished (5) with the code.
    std::vector<LPARAM> statuses;
    for (const CPosted& p : run.posted)
        if (p.message == 0x425)
            statuses.push_back(p.lparam);
    EXPECT_EQ(statuses, (std::vector<LPARAM>{6, 3, 5 | (104 << 16)}));
}

TEST_F(CompareJob, SameReadingGives103AndAMissingBaseline0)
{
    const std::string base = site_map_of(agent_fixture("compare-base"), "base");
    EXPECT_EQ(compare(base, base).code, 103);
    EXPECT_TRUE(exists(path("compare/x_m.htm")));

    const CAgentRun missing = compare(path("none.vpx"), base);
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(read_file(path("compare/x.htm")), "Error loading site " + path("none.vpx") + "\n");
    EXPECT_NE(missing.error_text.find("skiffrel: "), std::string::npos);
}

TEST_F(CompareJob, ARecordIsReadBeforeTheComparison)
{
    // The baseline from its site map, the comparison site read from its record now.
    const std::string base = site_map_of(agent_fixture("compare-base"), "base");
    const std::string record = record_for(agent_fixture("compare-changed"), "changed.rec");
    const CAgentRun run = compare(base, record, true);
    EXPECT_EQ(run.code, 104) << run.error_text;
    // Loaded (6), then read (9, when the reading outlasts a progress period), then compared.
    std::vector<LPARAM> statuses;
    for (const CPosted& p : run.posted)
        if (p.message == 0x425 && p.lparam != 9)
            statuses.push_back(p.lparam);
    EXPECT_EQ(statuses, (std::vector<LPARAM>{6, 3, 5 | (104 << 16)}));
}

TEST_F(CompareJob, BaselineThatCannotBeReachedGives101)
{
    const std::string unreachable = record_for(kUnreachableSite, "gone.rec");
    const std::string changed = site_map_of(agent_fixture("compare-changed"), "changed");
    EXPECT_EQ(compare(unreachable, changed).code, 101);
    EXPECT_EQ(compare(changed, unreachable).code, 102);
}
