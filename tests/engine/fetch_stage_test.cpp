// The fetch stage: a read asks for the pages its agents take next ahead of them, never with more
// than the per-host limit of connections open to a server, each page once; a stop ends every
// request in flight at once; a request made ahead that failed is asked again by the agent, whose
// retries stay its own; and the external-link checks share connections per host.
#include "web_read_support.h"

#include "engine/bus/events.h"
#include "engine/io/fetch_stage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace site_read;
using namespace web_read;

namespace
{
using FetchStage = CWebReadTest;

// The address of a scripted page that links to every given path, in order.
std::string links_page(const CScriptedHttpServer& server, const std::string& path, int count)
{
    std::string url = server.url("/links?");
    for (int i = 0; i < count; ++i)
        url += (i == 0 ? "u=" : "&u=") + path + "?" + std::to_string(i);
    return url;
}

TEST_F(FetchStage, ReadGoesAheadOfItsAgentsWithinTheHostLimitAskingEachPageOnce)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    constexpr int kPages = 48;
    {
        CHeadlessMainWindow window;
        CSiteManager manager(2);
        CError status;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(manager.Initialize(http_settings(links_page(server, "/slow/300", kPages)),
                                       kAccessHTTP, status))
            << status.get_code();
        ASSERT_TRUE(wait_for_read(manager, window));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
        for (int i = 0; i < kPages; ++i)
        {
            const std::string path = "/slow/300?" + std::to_string(i);
            SCOPED_TRACE(path);
            EXPECT_EQ(manager.link_status_of(path), kLinkFound);
            // The request made ahead stood for the agent's own.
            EXPECT_EQ(requests_starting(server, "GET " + path + " "), 1);
        }
        // Two agents alone would wait 48 * 0.3 s / 2 = 7.2 s.
        EXPECT_LT(took, std::chrono::milliseconds(4500));
        EXPECT_GT(server.most_open_connections(), 2) << "nothing was asked for ahead";
        EXPECT_LE(server.most_open_connections(), CFetchStage::kMaxHostConnections);
    }
    expect_no_thread_left();
}

TEST_F(FetchStage, StopEndsEveryRequestInFlightWithinASecond)
{
    set_internet_timeouts(test_timeouts(20000));
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    {
        CHeadlessMainWindow window;
        CSiteManager manager(2);
        CError status;
        ASSERT_TRUE(manager.Initialize(http_settings(links_page(server, "/hang", 40)), kAccessHTTP,
                                       status));
        // More than the two agents' own requests hang: the rest were made ahead.
        ASSERT_TRUE(wait_while_pumping([&] { return requests_starting(server, "GET /hang") >= 10; },
                                       std::chrono::seconds(20)));
        const auto asked = std::chrono::steady_clock::now();
        manager.stop_parsing_agents();
        while (CFetchStage::instance().transfer_count() > 0 &&
               std::chrono::steady_clock::now() - asked < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
        EXPECT_EQ(CFetchStage::instance().transfer_count(), 0);
        EXPECT_EQ(CFetchStage::instance().ahead_count(), 0u);
        EXPECT_EQ(manager.running_agents(), 0);
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    }
    expect_no_thread_left();
}

TEST_F(FetchStage, AFailedRequestMadeAheadIsAskedAgainAndEachNodeKeepsItsFiveTries)
{
    set_internet_timeouts(test_timeouts(300));
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    constexpr int kFailing = 6;
    {
        CHeadlessMainWindow window;
        CSiteManager manager(1); // one agent: the others' requests are all made ahead
        CError status;
        ASSERT_TRUE(manager.Initialize(http_settings(links_page(server, "/nothing", kFailing)),
                                       kAccessHTTP, status));
        ASSERT_TRUE(wait_for_read(manager, window));
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
        for (int i = 0; i < kFailing; ++i)
        {
            const std::string path = "/nothing?" + std::to_string(i);
            SCOPED_TRACE(path);
            EXPECT_EQ(manager.link_status_of(path), kLinkBroken);
            const auto lock = manager.graph().lock();
            const CGraphNode* node = manager.graph().lookup(path);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->attempts, 5) << "fetched six times by the agent";
            // Each of the six fetches asks once, and once more on a new connection when it
            // went out on a kept one; a request made ahead adds one at most.
            const int asked = requests_starting(server, "GET " + path + " ");
            EXPECT_GE(asked, 6);
            EXPECT_LE(asked, 13);
        }
    }
    expect_no_thread_left();
}

TEST_F(FetchStage, ExternalChecksShareTheConnectionsOfAHost)
{
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    constexpr int kLinks = 60;
    CTempSite site;
    std::string page;
    for (int i = 0; i < kLinks; ++i)
        page += "<a href=\"" + other.url("/page/e" + std::to_string(i)) + "\">x</a>";
    site.write("index.html", page);
    {
        CHeadlessMainWindow window;
        CSiteManager manager(2);
        CError status;
        ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
        ASSERT_TRUE(wait_for_read(manager, window));
        manager.check_external_links();
        ASSERT_TRUE(wait_for_external_checks(manager, window));
        EXPECT_EQ(manager.external_checked_count(), kLinks);
        EXPECT_EQ(requests_starting(other, "GET /page/e"), kLinks);
        // At most one connection per checker (ten run at once) in each lane of the stage, kept
        // across their checks.
        EXPECT_LE(other.accepted_connections(), 10 * CFetchStage::kLanes);
        EXPECT_LE(other.most_open_connections(), 10 * CFetchStage::kLanes);
    }
    expect_no_thread_left();
}
} // namespace
