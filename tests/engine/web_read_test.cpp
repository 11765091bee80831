// Reading sites over HTTP: the fixture site served by nginx gives the graph its folder gives,
// the start page's redirect re-roots the site, robots.txt comes from each server's root, realm
// credentials go to the site's own servers only, failed fetches are retried, a lost connection
// restarts the agents, and a stop leaves no thread behind.
#include "web_read_support.h"

#include "core/site_values.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace site_read;
using namespace web_read;

namespace
{
using WebRead = CWebReadTest;

const CTestCertificates& certificates()
{
    static CTestFolder* folder = new CTestFolder();
    static const CTestCertificates certs = make_test_certificates(folder->path());
    return certs;
}

// The lines of the nodes and links that the starting page reaches: a folder walk also enters
// the files that nothing links to, which a read over HTTP cannot know of.
std::vector<std::string> reached_lines(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    const std::string unreached = "\t" + std::to_string(kUnreachedLevel) + "\t";
    for (const std::string& line : lines)
        if (line.find(unreached) == std::string::npos)
            out.push_back(line);
    return out;
}

std::set<std::string> reached_paths(CSiteManager& manager)
{
    std::set<std::string> paths;
    const auto distance = link_distances(manager);
    const auto lock = manager.graph().lock();
    for (const auto& [node, level] : distance)
        paths.insert(node->path());
    return paths;
}

// Every link of a reached page, its target followed through redirects: whether an entry was
// made before or after its target turned into a redirect depends on the agents' timing.
std::vector<std::string> reached_links(CSiteManager& manager)
{
    const std::set<std::string> reached = reached_paths(manager);
    std::vector<std::string> out;
    for (const std::string& line : link_lines(manager))
    {
        const std::size_t tab = line.rfind('\t');
        if (reached.count(line.substr(0, line.find('\t'))) == 0)
            continue;
        const auto lock = manager.graph().lock();
        const CGraphNode* final_target = manager.graph().lookup(line.substr(tab + 1));
        out.push_back(line.substr(0, tab + 1) +
                      (final_target != nullptr ? final_target->path() : line.substr(tab + 1)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool wait_for_external_check(const CSiteManager& manager, const CHeadlessMainWindow& window)
{
    return wait_while_pumping(
        [&]
        {
            return window.count_of(kMsgExternalCheckDone) > 0 &&
                   manager.running_external_agents() == 0 && manager.external_state() == 3;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
}

// The main window's answer to a lost connection.
void restart_agents_on_connection_lost(CHeadlessMainWindow& window, CSiteManager& manager,
                                       int& restarts)
{
    window.set_on_message(
        [&](UINT message, WPARAM, LPARAM)
        {
            if (message == kMsgConnectionLost)
            {
                ++restarts;
                manager.restart_all_agents();
            }
        });
}
} // namespace

// The fixture under tests/fixtures/sites/web read as a folder and over HTTP from nginx, with its
// external links on a second server checked afterwards. What the design makes differ, and is
// therefore left out of the comparison:
// - a folder walk enters every file of the folder, so files no page links to (orphan.html,
//   robots.txt) are nodes of the local read only: only what the starting page reaches is
//   compared;
// - robots.txt is honoured over HTTP only: the local read excludes /private/ in the site's
//   settings instead, which leaves the same node unread (the robots flag is not compared);
// - the statistics differ by kind (a local read counts "local pages"), and the file records of
//   a local read hold every file of the folder: neither is compared.
TEST_F(WebRead, FixtureSiteOverHTTPGivesTheGraphOfItsFolder)
{
    CScriptedHttpServer::Options options;
    options.realms["realm1"] = {"ann", "secret-pw"};
    CScriptedHttpServer other(options);
    ASSERT_TRUE(other.running());
    CTempSite site;
    site.copy_from(fixture_folder("web") + "/site");
    fill_in_other_server(site.root(), other.url(""));
    open_for_nginx(site.root());
    ASSERT_TRUE(certificates().made);
    CNginxServer nginx(site.root(), certificates(), free_port(), other.port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();
    const std::vector<CRealmCredentials> realms = {{"realm1", "ann", "secret-pw"}};

    std::vector<std::string> nodes[2];
    std::vector<std::string> links[2];
    for (int mode : {kAccessLocalFolder, kAccessHTTP})
    {
        SCOPED_TRACE(mode == kAccessHTTP ? "HTTP" : "folder");
        other.clear_log();
        CHeadlessMainWindow window;
        CSiteManager manager(4);
        CSiteReadSettings settings =
            mode == kAccessHTTP ? http_settings(nginx.http_url("/")) : local_settings(site.root());
        if (mode == kAccessLocalFolder)
            settings.exclude_paths = {"/private/"};
        settings.realms = realms;
        CError status;
        ASSERT_TRUE(manager.Initialize(settings, mode, status))
            << status.get_code() << " " << status.get_subject();
        ASSERT_TRUE(wait_for_read(manager, window));
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
        manager.check_external_links();
        ASSERT_TRUE(wait_for_external_check(manager, window));
        EXPECT_EQ(window.count_of(kMsgExternalCheckDone), 1u);

        const int i = mode == kAccessHTTP ? 1 : 0;
        nodes[i] = reached_lines(node_lines(manager, true));
        links[i] = reached_links(manager);
        if (mode == kAccessHTTP)
        {
            // Both roots of the read are the server's, so its lines read as the folder's.
            const std::string server = nginx.http_url("");
            for (auto* lines : {&nodes[1], &links[1]})
                for (std::string& line : *lines)
                    line = portable(line, server);
            EXPECT_EQ(window.count_of(kMsgDlgRobotsFetch), 1u);
            EXPECT_EQ(manager.graph().robots_list(), std::vector<std::string>{"/private/"});
            EXPECT_EQ(manager.graph().state_of("/private/secret.html"), NodeState::Done);
        }
        else
        {
            for (auto* lines : {&nodes[0], &links[0]})
                for (std::string& line : *lines)
                    line = portable(line, manager.base_url());
        }

        // The external links, checked the same way after either read.
        const std::string ext = other.url("");
        EXPECT_EQ(manager.link_status_of(ext + "/page/fine"), kLinkFound);
        EXPECT_EQ(manager.link_status_of(ext + "/status/404"), kLinkBroken);
        EXPECT_EQ(manager.link_status_of(ext + "/auth/realm1/members.html"), kLinkFound);
        {
            bool found = false;
            const CElement members =
                manager.graph().element_of(ext + "/auth/realm1/members.html", found);
            ASSERT_TRUE(found);
            EXPECT_NE(members.get_content_flags() & kContentPasswordProtected, 0);
        }
        EXPECT_EQ(manager.link_status_of(ext + "/location?to=/page/moved"), kLinkFound);
        // HTTP: up to three attempts of the broken one; the realm's credentials never went to
        // the other server although it asked for the realm the site has them for.
        EXPECT_EQ(requests_starting(other, "GET /status/404"), 3);
        for (const std::string& line : other.requests())
            EXPECT_NE(line.find("auth=-"), std::string::npos) << line;
    }
    EXPECT_EQ(nodes[1], nodes[0]);
    EXPECT_EQ(links[1], links[0]);
    EXPECT_FALSE(nodes[0].empty());
    expect_no_thread_left();
}

TEST_F(WebRead, RedirectOfTheStartPageReRootsTheSite)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    CHeadlessMainWindow window;
    CSiteManager manager(2);
    CError status;
    ASSERT_TRUE(manager.Initialize(http_settings(server.url("/redirect/1")), kAccessHTTP, status))
        << status.get_code();
    ASSERT_TRUE(wait_for_read(manager, window));
    EXPECT_EQ(window.count_of(kMsgSiteRerooted), 1u);
    EXPECT_EQ(manager.base_url(), server.url("/redirect"));
    EXPECT_EQ(manager.site_root(), server.url(""));
    EXPECT_EQ(manager.starting_page(), "/0");
    EXPECT_EQ(manager.link_status_of("/0"), kLinkFound);
    EXPECT_EQ(manager.graph().state_of("/1"), NodeState::Redirect);
    // The site root moved up to the server's root: robots.txt was read again (from the
    // server's root both times).
    EXPECT_EQ(window.count_of(kMsgDlgRobotsFetch), 2u);
    EXPECT_EQ(requests_starting(server, "GET /robots.txt"), 2);
    EXPECT_EQ(requests_starting(server, "GET /redirect/robots.txt"), 0);
}

// The start page's redirect re-roots the site on an agent thread, which moves the roots and
// reads robots.txt again, while other threads (the views) read the roots, the robots list and
// the scope. Under the thread sanitizer this shows any unguarded access; in every build it
// checks that a reader only ever sees the two roots of one move.
TEST_F(WebRead, RootsAndRobotsReadWhileARedirectReRootsTheSite)
{
    CScriptedHttpServer::Options options;
    options.robots = "User-agent: *\nDisallow: /private/\n";
    CScriptedHttpServer server(options);
    ASSERT_TRUE(server.running());
    CHeadlessMainWindow window;
    CSiteManager manager(2);
    const std::string private_page = server.url("/private/a.html");
    std::atomic<bool> reading{true};
    std::atomic<bool> initialized{false};
    std::atomic<int> mixed{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    readers.reserve(3);
    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back(
            [&]
            {
                std::string text;
                while (reading.load())
                {
                    const std::shared_ptr<const CSiteRoots> roots = get_site_roots();
                    // (Before any site is set, the roots are empty and count as unequal.)
                    if (!roots->start_root.empty() &&
                        roots->roots_equal != (roots->start_root == roots->site_root))
                        ++mixed;
                    const std::string start = get_start_root();
                    const std::string root = get_site_root();
                    (void)are_roots_equal();
                    // The other site values are written by Initialize while no read runs.
                    if (initialized.load())
                        (void)CElement("dir/a.html", "/").get_path();
                    (void)manager.graph().scope_of("/private/a.html");
                    (void)manager.graph().scope_of(private_page);
                    manager.graph().robots_text(text);
                    (void)manager.graph().robots_list();
                    (void)manager.graph().excluded_paths();
                    (void)manager.base_url();
                    (void)manager.site_root();
                    ++reads;
                }
            });
    }
    CError status;
    const bool started =
        manager.Initialize(http_settings(server.url("/redirect/1")), kAccessHTTP, status);
    initialized.store(true);
    const bool ended = started && wait_for_read(manager, window);
    // Some reads after the move too.
    const long seen = reads.load();
    while (reads.load() < seen + 100)
        std::this_thread::yield();
    reading.store(false);
    for (std::thread& t : readers)
        t.join();
    ASSERT_TRUE(started) << status.get_code();
    ASSERT_TRUE(ended);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(window.count_of(kMsgSiteRerooted), 1u);
    EXPECT_EQ(get_start_root(), server.url("/redirect"));
    EXPECT_EQ(get_site_root(), server.url(""));
    EXPECT_EQ(requests_starting(server, "GET /robots.txt"), 2);
    EXPECT_EQ(manager.graph().robots_list(), std::vector<std::string>{"/private/"});
    // The site starts below the server's root, where the rule lies.
    EXPECT_EQ(manager.graph().scope_of(server.url("/private/a.html")), kDisallowedByRobots);
    EXPECT_EQ(manager.graph().scope_of("/private/a.html"), kInScope);
}

// A page that a server makes from a folder's file is fetched from the internet site root the way
// its link asks for it: a form that posts is posted.
TEST_F(WebRead, ServerSidePagesOfAFolderAreFetchedAsTheirLinksAsk)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    CTempSite site;
    site.write("index.html", "<form method=\"post\" action=\"echo.asp\"></form>"
                             "<a href=\"echo-get.asp\">get</a>");
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CSiteReadSettings settings = local_settings(site.root());
    settings.internet_site_root = server.url("");
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status)) << status.get_code();
    ASSERT_TRUE(wait_for_read(manager, window));
    EXPECT_EQ(requests_starting(server, "POST /echo.asp "), 1);
    EXPECT_EQ(requests_starting(server, "GET /echo.asp "), 0);
    EXPECT_EQ(requests_starting(server, "GET /echo-get.asp "), 1);
    EXPECT_EQ(manager.link_status_of("/echo.asp"), kLinkFound);
}

// A page whose reading fails while it is scanned is a failed fetch: it is tried again and at
// last counted broken, and the agent reads on.
TEST_F(WebRead, PageWhoseReadFailsDuringTheScanIsRetriedAndTheReadGoesOn)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(http_settings(server.url("/links?u=/cut-page&u=/page/after")),
                                   kAccessHTTP, status))
        << status.get_code();
    ASSERT_TRUE(wait_for_read(manager, window));
    EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    EXPECT_EQ(window.count_of(kMsgReadDone), 1u);
    EXPECT_EQ(requests_starting(server, "GET /cut-page "), 6);
    EXPECT_EQ(manager.link_status_of("/cut-page"), kLinkBroken);
    EXPECT_EQ(manager.link_status_of("/page/after"), kLinkFound);
}

TEST_F(WebRead, RobotsTxtComesFromEachServerRootAndIsCutAtAWholeLine)
{
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    CTempSite site;
    site.write("sub/index.html", "<a href=\"blocked/a.html\">a</a><a href=\"free.html\">f</a>"
                                 "<a href=\"cut.html\">c</a>");
    site.write("sub/free.html", "<html></html>");
    site.write("sub/blocked/a.html", "<html></html>");
    site.write("sub/cut.html", "<html></html>");
    site.write("sub/robots.txt", "User-agent: *\nDisallow: /sub/free.html\n");
    // The rule that the limit cuts short would read "Disallow: /", which forbids everything.
    std::string robots = "User-agent: *\nDisallow: /sub/blocked/\n";
    const std::string last = "Disallow: /sub/cut.html\n";
    while (robots.size() + 40 < kRobotsLimit - 5)
        robots += "# " + std::string(36, 'x') + "\n";
    robots += std::string(kRobotsLimit - 5 - robots.size() - 1, '#') + "\n";
    robots += last;
    ASSERT_GT(robots.size(), kRobotsLimit);
    site.write("robots.txt", robots);
    open_for_nginx(site.root());
    ASSERT_TRUE(certificates().made);
    CNginxServer nginx(site.root(), certificates(), free_port(), other.port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();

    CHeadlessMainWindow window;
    CSiteManager manager(2);
    CSiteReadSettings settings = http_settings(nginx.http_url("/sub/index.html"));
    settings.servers = {other.url("/")};
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessHTTP, status)) << status.get_code();
    ASSERT_TRUE(wait_for_read(manager, window));
    EXPECT_EQ(manager.graph().robots_list(), std::vector<std::string>{"/sub/blocked/"});
    EXPECT_EQ(window.count_of(kMsgDlgRobotsFetch), 2u);
    EXPECT_EQ(requests_starting(other, "GET /robots.txt"), 1);
    EXPECT_EQ(manager.graph().state_of("/blocked/a.html"), NodeState::Done);
    EXPECT_NE(manager.link_status_of("/blocked/a.html"), kLinkFound);
    EXPECT_EQ(manager.link_status_of("/free.html"), kLinkFound);
    EXPECT_EQ(manager.link_status_of("/cut.html"), kLinkFound);
}

TEST_F(WebRead, RealmCredentialsAnswerTheSiteServerOnly)
{
    CScriptedHttpServer::Options options;
    options.realms["realm1"] = {"ann", "secret-pw"};
    CScriptedHttpServer server(options);
    ASSERT_TRUE(server.running());
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CSiteReadSettings settings = http_settings(server.url("/auth/realm1/index.html"));
    settings.realms = {{"realm1", "ann", "secret-pw"}};
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessHTTP, status)) << status.get_code();
    ASSERT_TRUE(wait_for_read(manager, window));
    EXPECT_EQ(manager.link_status_of("/index.html"), kLinkFound);
    bool found = false;
    const CElement page = manager.graph().element_of("/index.html", found);
    EXPECT_EQ(page.get_content_flags() & kContentPasswordProtected, 0) << "read with the realm";
    EXPECT_GE(requests_starting(server, "GET /auth/realm1/index.html auth=Basic"), 1);
}

TEST_F(WebRead, FailedFetchesAreRetriedAndALostConnectionRestartsTheAgents)
{
    set_internet_timeouts(test_timeouts(300));
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    const std::string dead = "http://127.0.0.1:" + std::to_string(free_port());
    CTempSite site;
    site.write("index.html", "<a href=\"" + other.url("/nothing") + "\">no answer</a>" +
                                 "<a href=\"" + other.url("/hang") + "\">time-out</a>" +
                                 "<a href=\"" + other.url("/page/fine") + "\">fine</a>" +
                                 "<a href=\"" + dead + "/gone.html\">nobody listens</a>");
    open_for_nginx(site.root());
    ASSERT_TRUE(certificates().made);
    CNginxServer nginx(site.root(), certificates(), free_port(), other.port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();
    {
        CHeadlessMainWindow window;
        CSiteManager manager(3);
        int restarts = 0;
        restart_agents_on_connection_lost(window, manager, restarts);
        CSiteReadSettings settings = http_settings(nginx.http_url("/index.html"));
        settings.servers = {other.url("/"), dead + "/"};
        CError status;
        ASSERT_TRUE(manager.Initialize(settings, kAccessHTTP, status)) << status.get_code();
        ASSERT_TRUE(wait_for_read(manager, window));
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
        for (const std::string& url :
             {other.url("/nothing"), other.url("/hang"), dead + "/gone.html"})
        {
            SCOPED_TRACE(url);
            EXPECT_EQ(manager.link_status_of(url), kLinkBroken);
            const auto lock = manager.graph().lock();
            const CGraphNode* node = manager.graph().lookup(url);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->attempts, 5) << "fetched six times";
        }
        EXPECT_EQ(manager.link_status_of(other.url("/page/fine")), kLinkFound);
        EXPECT_GE(requests_starting(other, "GET /nothing "), 6);
        EXPECT_GE(requests_starting(other, "GET /hang "), 6);
        EXPECT_GE(restarts, 1);
        EXPECT_EQ(window.count_of(kMsgConnectionLost), static_cast<std::size_t>(restarts));
        manager.stop_parsing_agents();
    }
    expect_no_thread_left();
}

TEST_F(WebRead, StopDuringFetchesEndsEveryAgentAtOnce)
{
    set_internet_timeouts(test_timeouts(20000));
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    CTempSite site;
    std::string page;
    for (int i = 0; i < 6; ++i)
        page += "<a href=\"" + other.url("/hang") + "?" + std::to_string(i) + "\">h</a>";
    site.write("index.html", page);
    open_for_nginx(site.root());
    ASSERT_TRUE(certificates().made);
    CNginxServer nginx(site.root(), certificates(), free_port(), other.port());
    ASSERT_TRUE(nginx.running());
    {
        CHeadlessMainWindow window;
        CSiteManager manager(4);
        CSiteReadSettings settings = http_settings(nginx.http_url("/index.html"));
        settings.servers = {other.url("/")};
        CError status;
        ASSERT_TRUE(manager.Initialize(settings, kAccessHTTP, status));
        ASSERT_TRUE(wait_while_pumping([&] { return requests_starting(other, "GET /hang") >= 4; },
                                       std::chrono::seconds(20)));
        const auto asked = std::chrono::steady_clock::now();
        manager.stop_parsing_agents();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        EXPECT_EQ(manager.running_agents(), 0);
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    }
    expect_no_thread_left();
}
