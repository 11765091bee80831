// Reads against servers and pages that try to hold or swamp a reader: a page that trickles, a
// path that goes deeper without end, a page that repeats one link, and an address that carries
// a mixed-case user name and password.
#include "web_read_support.h"

#include "core/filter.h"
#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace site_read;
using namespace web_read;

namespace
{
using Clock = std::chrono::steady_clock;

class HostileServer : public CSettingsWebReadTest
{
protected:
    // Reads the site over HTTP from the address to its end.
    static void read_http(CSiteManager& manager, const CHeadlessMainWindow& window,
                          const std::string& url)
    {
        CError status;
        ASSERT_TRUE(manager.Initialize(http_settings(url), kAccessHTTP, status))
            << status.get_code();
        ASSERT_TRUE(wait_for_read(manager, window));
    }
};

const CGraphNode* node_of(CSiteManager& manager, const std::string& path)
{
    const auto lock = manager.graph().lock();
    return manager.graph().lookup(path);
}
} // namespace

TEST_F(HostileServer, ATricklingPageEndsWithinItsOneDeadlineAcrossItsTries)
{
    // Every byte comes well within the idle time-out; the page deadline of the settings, 2 s,
    // is all that ends it. Its tries share that one deadline: the read is over in about 2 s,
    // not after a fresh deadline for each of them.
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(app_profile().write_int("Http", "PageDeadline", 2));
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    const auto start = Clock::now();
    read_http(manager, window, server.url("/links?u=/trickle-page/50&u=/page/after"));
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(get_internet_timeouts().page_deadline_ms, 2000);
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(5500));
    EXPECT_EQ(requests_starting(server, "GET /trickle-page/50 "), 1);
    EXPECT_EQ(manager.link_status_of("/trickle-page/50"), kLinkBroken);
    EXPECT_EQ(manager.link_status_of("/page/after"), kLinkFound);
}

TEST_F(HostileServer, APathThatGoesDeeperWithoutEndStopsAtTheAddressLimit)
{
    // Every page links a folder of its own below it; the link that would pass the address limit
    // is broken for its length and never asked for.
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    CHeadlessMainWindow window;
    window.keep_log(false);
    CSiteManager manager(2);
    const auto start = Clock::now();
    read_http(manager, window, server.url("/links?u=/deep/index.html"));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    std::size_t longest_asked = 0;
    int deep_requests = 0;
    for (const std::string& line : server.requests())
    {
        if (line.rfind("GET /deep/", 0) != 0)
            continue;
        ++deep_requests;
        longest_asked = std::max(longest_asked, line.find(' ', 4) - 4);
    }
    EXPECT_LE(server.url("").size() + longest_asked, kMaxAddressLength);
    EXPECT_GT(deep_requests, 70);
    EXPECT_LT(deep_requests, 90);

    // The node one level below the deepest page read is broken for its length, with its own
    // reason and no status.
    NodeList nodes;
    manager.filtered_nodes(nodes, CFilter(CFilter::kStatusAll, CFilter::kLocationAll), false);
    int too_long = 0;
    const auto lock = manager.graph().lock();
    for (const CGraphNode* node : nodes)
    {
        if (node->request_data().get_fetch_failure() != FetchFailure::AddressTooLong)
            continue;
        ++too_long;
        EXPECT_EQ(node->element.get_link_status(), kLinkBroken);
        EXPECT_EQ(node->request_data().get_status_code(), 0);
        EXPECT_GT(server.url("").size() + node->path().size(), kMaxAddressLength - 120);
    }
    EXPECT_EQ(too_long, 1);
}

TEST_F(HostileServer, APageRepeatingOneLinkCostsNoMoreThanItsBound)
{
    // 200,000 copies of one link: the page keeps a bounded number of entries for it, and the
    // target is read and counted as any other.
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    read_http(manager, window, server.url("/links?u=/flood/200000"));
    EXPECT_EQ(manager.link_status_of("/page/flooded"), kLinkFound);
    const auto lock = manager.graph().lock();
    const CGraphNode* page = manager.graph().lookup("/flood/200000");
    const CGraphNode* target = manager.graph().lookup("/page/flooded");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_GE(page->outbound.size(), 1u);
    EXPECT_LE(page->outbound.size(), 16u);
    EXPECT_LE(target->inbound.size(), 16u);
    EXPECT_EQ(requests_starting(server, "GET /page/flooded "), 1);
}

TEST_F(HostileServer, AMixedCasePasswordOfALinkLogsInAndIsNeverShown)
{
    // The server takes "Ann" with "PaSS" only, as Basic authentication compares them.
    CScriptedHttpServer::Options options;
    options.realms["Mixed"] = {"Ann", "PaSS"};
    CScriptedHttpServer server(options);
    ASSERT_TRUE(server.running());
    const std::string host = server.url("").substr(std::string("http://").size());
    const std::string good = "http://Ann:PaSS@" + host + "/auth/Mixed/page.html";
    const std::string wrong = "http://Ann:pass@" + host + "/auth/Mixed/other.html";
    CTempSite site;
    site.write("index.html", "<a href=\"" + good + "\">in</a><a href=\"" + wrong + "\">out</a>");
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    manager.check_external_links();
    ASSERT_TRUE(wait_for_external_checks(manager, window));

    // The node keeps the case of the user name and password: the right one logs in, the
    // lower-cased one does not.
    EXPECT_EQ(manager.link_status_of(good), kLinkFound);
    const CGraphNode* refused = node_of(manager, wrong);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->request_data().get_status_code(), 401);
    EXPECT_EQ(refused->element.get_content_flags() & kContentPasswordProtected,
              kContentPasswordProtected);
    EXPECT_GE(requests_starting(server, "GET /auth/Mixed/page.html auth=Basic QW5uOlBhU1M="), 1)
        << "Ann:PaSS in Basic form";
    // What may be shown of it has the password as six asterisks.
    EXPECT_EQ(without_password(good), "http://Ann:******@" + host + "/auth/Mixed/page.html");
}
