// Collecting a reading's problems into the agent's result lists.
#include "agent/monitor_site.h"

#include "tests/reports/report_site_support.h"

#include "core/link_values.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace
{
class CollectResults : public report_test::CReportSiteTest
{
protected:
    // A node of the built site at a level below the start page's.
    CGraphNode* put(const std::string& path, int type, std::int32_t status)
    {
        CGraphNode* node = built.put(path, type, status);
        const auto lock = built.manager().graph().lock();
        node->level = 2;
        return node;
    }
    report_test::CBuiltSite built;
};

std::vector<std::string> firsts(const MonitorResults& list)
{
    std::vector<std::string> out;
    for (const CMonitorResult& r : list)
        out.push_back(r.first + (r.second.empty() ? "" : " > " + r.second));
    return out;
}
} // namespace

TEST_F(CollectResults, EachPageAndBrokenLinkPairOnceAndSlowPagesAboveTheThreshold)
{
    CGraphNode* a = put("/a.html", 1, kLinkFound);
    CGraphNode* b = put("/b.html", 1, kLinkFound);
    CGraphNode* x = put("/x.html", 1, kLinkBroken);
    built.link(a, x);
    built.link(a, x); // twice from one page: one pair
    built.link(b, x);
    // 46,080 bytes take exactly 20 seconds at 28.8 kbit/s: not slow; one byte more is.
    put("/exact.html", 1, kLinkFound);
    put("/over.html", 1, kLinkFound);
    built.file("/exact.html", 46080);
    built.file("/over.html", 46081);

    CMonitorSite site;
    site.settings().SiteAddress = "C:/site/";
    site.collect_results(built.manager());
    EXPECT_FALSE(site.failed());
    EXPECT_EQ(firsts(site.broken_internal()),
              (std::vector<std::string>{"C:/site/a.html > C:/site/x.html",
                                        "C:/site/b.html > C:/site/x.html"}));
    ASSERT_EQ(site.slow_pages().size(), 1u);
    EXPECT_EQ(site.slow_pages()[0].first, "C:/site/over.html");
    EXPECT_GT(site.slow_pages()[0].seconds, 20.0);
}

TEST_F(CollectResults, BrokenStartPageMarksTheSiteFailedAndStopsThere)
{
    built.put("/index.html", 1, kLinkBroken); // level 1: the start page
    put("/orphan.html", 1, kLinkFound);
    CMonitorSite site;
    site.settings().SiteAddress = "C:/site/";
    site.collect_results(built.manager());
    EXPECT_TRUE(site.failed());
    EXPECT_TRUE(site.orphans().empty());
    EXPECT_TRUE(site.slow_pages().empty());
}

TEST_F(CollectResults, ChecksThatAreOffCollectNothing)
{
    CGraphNode* a = put("/a.html", 1, kLinkFound);
    built.link(a, put("/x.html", 1, kLinkBroken));
    CMonitorSite site;
    site.settings().CheckPagesWithBroken = 0;
    site.settings().CheckOrphans = 0;
    site.collect_results(built.manager());
    EXPECT_TRUE(site.broken_internal().empty());
    EXPECT_TRUE(site.orphans().empty());
}

TEST_F(CollectResults, ABrokenLinkCarriesWhyItFailedWhenAFetchSaid)
{
    ASSERT_TRUE(
        load_string_table(std::string(SITE_BINARY_DIR) + "/resources/skiffrel/strings.txt"));
    CGraphNode* a = put("/a.html", 1, kLinkFound);
    CGraphNode* missing = put("/x.html", 1, kLinkBroken);
    CGraphNode* refused = built.put("http://far.example/y", 1, kLinkBroken, true);
    {
        const auto lock = built.manager().graph().lock();
        refused->level = 2;
        CHTTPRequestData fetch = refused->request_data();
        fetch.set_failure_kind(CHTTPRequestData::kOtherFailure);
        fetch.set_fetch_failure(FetchFailure::Refused);
        refused->set_request_data(fetch);
    }
    built.link(a, missing);
    built.link(a, refused);
    CMonitorSite site;
    site.settings().SiteAddress = "C:/site/";
    site.collect_results(built.manager());
    EXPECT_EQ(firsts(site.broken_external()),
              std::vector<std::string>{
                  "C:/site/a.html > http://far.example/y (Unable to connect to server: "
                  "Connection refused)"});
    // A file missing from a folder was not fetched: nothing more to say of it.
    EXPECT_EQ(firsts(site.broken_internal()),
              std::vector<std::string>{"C:/site/a.html > C:/site/x.html"});
    const std::string text = results_text(site);
    EXPECT_NE(text.find("\tC:/site/a.html -- refers to http://far.example/y (Unable to connect "
                        "to server: Connection refused)\r\n"),
              std::string::npos)
        << text;
}

TEST_F(CollectResults, APasswordOfALinkNeverReachesTheResults)
{
    ASSERT_TRUE(
        load_string_table(std::string(SITE_BINARY_DIR) + "/resources/skiffrel/strings.txt"));
    CGraphNode* a = put("/a.html", 1, kLinkFound);
    CGraphNode* far = built.put("http://Ann:PaSS@far.example/y", 1, kLinkBroken, true);
    {
        const auto lock = built.manager().graph().lock();
        far->level = 2;
        far->set_status_code(404);
    }
    built.link(a, far);
    CMonitorSite site;
    site.settings().SiteAddress = "http://Bo:Zz9@www.example.test/";
    site.collect_results(built.manager());
    const std::string text = results_text(site);
    EXPECT_NE(text.find("-- refers to http://Ann:******@far.example/y\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("PaSS"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zz9"), std::string::npos) << text;
}
