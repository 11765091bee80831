// The agent's HTML report: its site page in the agent's own forms and its Tessal types without
// the main program's frames note, from a reading built by hand.
#include "agent/agent_wnd.h"
#include "agent/monitor_site.h"

#include "core/assertion_node.h"
#include "core/link_values.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "platform/string_table.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// Fills a site's settings and link graph by hand, lets the agent write its HTML report into a
// temporary folder, and searches the pages as plain text. Row values are also asked for directly,
// without a page. The string table is loaded once for the suite, while each test gets its own site
// and report folder, so changed settings do not reach the next test.
std::string read_page(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AgentReport : public ::testing::Test
{
protected:
    // The labels and row texts that the tests compare come from this table, so it must be loaded
    // before the first of them runs.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(
            load_string_table(std::string(SITE_BINARY_DIR) + "/resources/skiffrel/strings.txt"));
    }
    void SetUp() override
    {
        CSiteInfo& s = site.settings();
        s.SiteAddress = "http://www.example.test/";
        s.IsLocalSite = 0;
        s.ReadStart = 1'700'000'000;
        // 90123 seconds in all. As one day is 86400 seconds, 3723 remain, which is 01:02:03; the
        // site page test relies on the reading lasting longer than a day.
        s.ReadEnd = s.ReadStart + 25L * 3600 + 2L * 60 + 3; // 25 hours, 2 minutes, 3 seconds
        s.ServerSoftware = "nginx";
        s.UserAgent = 1;
        auto manager = std::make_unique<CSiteManager>(1);
        manager->set_base_url("http://www.example.test");
        manager->set_site_root("http://www.example.test");
        // The settings take over the manager here, so it is set up first and later reached only
        // through site_manager().
        s.set_site_manager(std::move(manager));
    }
    // Adds a page with a found link to the site's graph and returns its node, for the test to fill
    // in further.
    CGraphNode* page(const std::string& path)
    {
        CElement e;
        e.set_path(path);
        e.set_type(1);
        e.set_link_status(kLinkFound);
        CError err;
        CGraphNode* node = site.settings().site_manager()->graph().node_for_element(e, err, false);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        EXPECT_NE(node, nullptr) << path;
        return node;
    }
    CTestFolder out;
    CMonitorSite site;
};
} // namespace

TEST_F(AgentReport, SitePageInTheAgentsFormsAndTessalTypesWithoutTheFramesNote)
{
    CGraphNode* node = page("/external.html");
    {
        // The graph stays locked while the node is changed; the inner block releases the lock
        // before the report is written.
        const auto lock = site.settings().site_manager()->graph().lock();
        node->state = NodeState::Done;
        node->level = 1;
        auto rule = std::make_unique<CAssertionNode>();
        // kTessalCheckFrames is set on purpose: without it, a missing frames note on the page
        // would prove nothing.
        rule->flags =
            kTessalPresence | kTessalDisplayText | kTessalCaseSensitive | kTessalCheckFrames;
        rule->text = "Welcome";
        rule->result = kTessalFailed;
        // The node owns the rule from here on, and the local pointer is empty.
        node->own_tessals().push_back(std::move(rule));
    }
    write_agent_html_reports(site, out.path());

    const std::string tessals = read_page(out.path() + "/tessal.htm");
    EXPECT_NE(tessals.find("Presence Of Display Text (Case Sensitive)"), std::string::npos)
        << tessals;
    EXPECT_EQ(tessals.find("(Check Frames)"), std::string::npos) << tessals;

    const std::string stats = read_page(out.path() + "/sitestats.htm");
    const struct
    {
        const char* what;
        const char* text;
        // Whether the text must be on the page. Rows with false guard against the main program's
        // form: 25 hours must appear as 01, not as 25.
        bool shown;
    } kRows[] = {
        {"the scan time counts the hours of its last day", "01:02:03", true},
        {"not the main program's unbounded hours", "25:02:03", false},
        {"the agent's server type label", "ServerType: nginx", true},
        {"not the main program's", "Server Type: ", false},
        {"a finished reading of the whole site", "Scan Complete", true},
    };
    for (const auto& row : kRows)
        EXPECT_EQ(stats.find(row.text) != std::string::npos, row.shown) << row.what << "\n"
                                                                        << stats;
}

TEST_F(AgentReport, OwnRowValuesOfTheAgent)
{
    // Builds a new row for each call, so a value follows the settings as they are at that moment.
    const auto value = [this](int kind) { return CSitePropertyRow(kind, &site).value_text(); };
    // Numbers 3 and 6 lie between known browsers and have no name, so their value is an empty
    // text.
    const struct
    {
        int user_agent;
        const char* text;
    } kUserAgents[] = {
        {0, "Generic"}, {1, "Microsoft Internet Explorer 3.x"}, {2, "Netscape Navigator 3.x"},
        {3, ""},        {4, "Microsoft Internet Explorer 4.x"}, {5, "Netscape Navigator 4.x"},
        {6, ""}};
    for (const auto& c : kUserAgents)
    {
        site.settings().UserAgent = c.user_agent;
        EXPECT_EQ(value(22), c.text) << c.user_agent;
    }
    // SetUp gives SiteAddress a final slash but the site root none, so this also shows which of
    // the two the row uses.
    EXPECT_EQ(value(5), "http://www.example.test") << "the site root as stored, no slash added";
    site.settings().ServerSoftware.clear();
    EXPECT_EQ(value(4), "ServerType: Unknown");

    // The scan status: complete, stopped at the level limit, stopped by the user.
    site.settings().ReadEntireSite = 0;
    // With the whole site not asked for, the reading counts as stopped at its level limit.
    site.settings().StopAfter = 0;
    EXPECT_EQ(value(26), "Scan Stopped At Level Limit");
    site.settings().ReadEntireSite = 1;
    EXPECT_EQ(value(26), "Scan Complete");
    // ReadEntireSite is still 1 here, so the user's stop takes precedence over "Scan Complete".
    site.settings().ReadStopped = 1;
    EXPECT_EQ(value(26), "Scan Stopped By User");
}

// Links put in the report folder where the style sheet, the pictures and their folder go are
// replaced, never written through.
TEST_F(AgentReport, LinksInTheReportFolderAreReplacedNotWrittenThrough)
{
    // Stands for a place outside the report folder; nothing in it may change.
    CTestFolder elsewhere;
    const std::string victim = elsewhere.write("victim.css", "precious");
    std::filesystem::create_symlink(victim, out.path() + "/report.css");
    // This link covers the whole picture folder: if it were followed, each picture would land in
    // elsewhere.
    std::filesystem::create_symlink(elsewhere.path(), out.path() + "/images");
    write_agent_html_reports(site, out.path());

    EXPECT_EQ(read_page(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(out.path() + "/report.css"));
    EXPECT_NE(read_page(out.path() + "/report.css"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(out.path() + "/images"));
    // The pictures must still arrive, in a real folder that has taken the place of the link.
    EXPECT_TRUE(std::filesystem::is_regular_file(out.path() + "/images/sitepropimage0.gif"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out.path() + "/images/VordaHeader.jpg"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere.path()))
        names.push_back(entry.path().filename().string());
    // The exact list of names catches a file added beside victim.css, which reading victim.css
    // alone would not show.
    EXPECT_EQ(names, std::vector<std::string>{"victim.css"}) << "a picture went through the link";

    // A link at a picture itself.
    std::filesystem::remove(out.path() + "/images/sitepropimage3.gif");
    // The images folder is real after the first run, so this tests a link at a single file. The
    // picture had to be removed first, because create_symlink fails on a name that exists.
    std::filesystem::create_symlink(victim, out.path() + "/images/sitepropimage3.gif");
    write_agent_html_reports(site, out.path());
    EXPECT_EQ(read_page(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(out.path() + "/images/sitepropimage3.gif"));
}
