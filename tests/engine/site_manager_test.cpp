// The site manager: agent counts, roots and starting pages, the start of a read and its refusals,
// stopping, and many agents on one graph.
#include "site_read_support.h"
#include "web_read_support.h"

#include "core/site_values.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/bus/worker_control.h"
#include "engine/io/file_errors.h"
#include "engine/read/site_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace site_read;
using namespace web_read;

namespace
{
// A web read set up for the tests that read over HTTP; the others read folders.
using SiteManager = CWebReadTest;

const char* const kPage = "<html><body>page</body></html>";
} // namespace

TEST_F(SiteManager, AgentCountOutsideOneToNineMeansFour)
{
    const struct
    {
        int asked;
        int got;
    } cases[] = {{0, 4}, {10, 4}, {-1, 4}, {9, 9}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        const CSiteManager manager(c.asked);
        EXPECT_EQ(manager.agent_count(), c.got);
        EXPECT_EQ(manager.agent_state(c.got - 1), kWorkerIdle);
    }
}

TEST_F(SiteManager, AssignsRootAndStartingPage)
{
    const struct
    {
        const char* address;
        const char* default_file;
        const char* site_root;
        const char* base;
        const char* start;
        const char* root;
        bool added;
        int code;
    } cases[] = {
        {"http://www.site.test/dir/", "index.html", "", "http://www.site.test/dir", "/index.html",
         "http://www.site.test/dir", true, CError::kNoError},
        {"http://www.site.test/dir/", "", "", "http://www.site.test/dir", "/unknown_name.html",
         "http://www.site.test/dir", true, CError::kNoError},
        {"http://h.test/a/page.cgi?x=/y/z", "", "", "http://h.test/a", "/page.cgi?x=/y/z",
         "http://h.test/a", false, CError::kNoError},
        {"http://h.test/a/b/page.html", "", "http://h.test/a/b/c", "http://h.test/a/b",
         "/page.html", "http://h.test/a/b", false, CError::kNoError},
        {"http://h.test/a/page.html", "", "http://h.test/other/x", "http://h.test/a", "/page.html",
         "http://h.test/other", false, 1},
        {"C:\\home\\ann\\site\\start.htm", "", "", "C:/home/ann/site", "/start.htm",
         "C:/home/ann/site", false, CError::kNoError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        CSiteManager manager(1);
        bool added = false;
        CError status;
        manager.assign_root_and_starting_page(c.address, c.default_file, c.site_root, added,
                                              status);
        EXPECT_EQ(status.get_code(), c.code);
        EXPECT_EQ(manager.base_url(), c.base);
        EXPECT_EQ(manager.starting_page(), c.start);
        EXPECT_EQ(added, c.added);
        if (c.code == CError::kNoError)
        {
            EXPECT_EQ(manager.site_root(), c.root);
        }
    }
    // A starting page with "index" in it is the default page when none is given.
    CSiteManager manager(1);
    bool added = false;
    CError status;
    manager.assign_root_and_starting_page("http://h.test/index.htm", "", "", added, status);
    EXPECT_EQ(get_default_page_name(), "/index.htm");
}

TEST_F(SiteManager, MissingOrExcludedStartPageEndsWithAStatus)
{
    CTempSite site;
    site.write("other.html", kPage);
    site.write("start.html", kPage);
    const struct
    {
        const char* address_tail;
        std::vector<std::string> excluded;
    } cases[] = {
        {"index.html", {}},                   // not in the folder
        {"private/index.html", {"/private"}}, // in an excluded folder
        {"nosuchfolder/index.html", {}},      // its folder does not exist
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address_tail);
        CHeadlessMainWindow window;
        CSiteManager manager(2);
        CSiteReadSettings settings = local_settings(site.root());
        settings.address += c.address_tail;
        settings.exclude_paths = c.excluded;
        CError status;
        EXPECT_FALSE(manager.Initialize(settings, kAccessLocalFolder, status));
        EXPECT_EQ(status.get_code(), 3);
        EXPECT_TRUE(manager.graph().is_queue_empty());
        EXPECT_EQ(manager.running_agents(), 0);
    }
}

TEST_F(SiteManager, ResumeWithAnEmptyQueueStartsNothing)
{
    CSiteManager manager(3);
    CError status;
    EXPECT_FALSE(manager.resume_parsing_agent(status));
    EXPECT_EQ(status.get_code(), 72);
    EXPECT_EQ(manager.running_agents(), 0);
    EXPECT_EQ(manager.parsing_state(), 3);
    EXPECT_EQ(manager.read_state(), 2);
}

TEST_F(SiteManager, NewLevelIsRaisedOnceWhenAgentsRaceForIt)
{
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&manager]
            {
                for (std::uint32_t level = 2; level <= 5; ++level)
                    manager.next_level(level);
            });
    for (std::thread& t : threads)
        t.join();
    pump_messages();
    EXPECT_EQ(manager.current_level(), 5u);
    std::vector<WPARAM> levels;
    for (const auto& m : window.received())
        if (m.message == kMsgNewLevel)
            levels.push_back(m.wparam);
    EXPECT_EQ(levels, (std::vector<WPARAM>{2, 3, 4, 5}));
}

// A site where every page links to many of the others and to shared images, so that agents keep
// linking the same targets at the same time.
static void write_overlapping_site(const CTempSite& site, int pages)
{
    std::mt19937 random(7);
    for (int i = 0; i < pages; ++i)
    {
        std::string body = "<html><body>";
        for (int k = 0; k < 25; ++k)
            body += "<a href=\"p" + std::to_string(random() % static_cast<unsigned>(pages)) +
                    ".html\">x</a>";
        body += "<a href=\"missing" + std::to_string(i % 10) + ".html\">m</a>";
        body += "<img src=\"img" + std::to_string(i % 5) + ".gif\">";
        body += "<img src=\"gone" + std::to_string(i % 3) + ".gif\">";
        body += "<a href=\"p" + std::to_string((i + 1) % pages) + ".html\">next</a>";
        body += "</body></html>";
        site.write("p" + std::to_string(i) + ".html", body);
    }
    for (int k = 0; k < 5; ++k)
        site.write("img" + std::to_string(k) + ".gif", "GIF89a");
    site.write("index.html", "<a href=\"p0.html\">start</a>");
}

TEST_F(SiteManager, EightAgentsLinkingOverlappingTargetsReadEachNodeOnce)
{
    CTempSite site;
    constexpr int kPages = 300;
    write_overlapping_site(site, kPages);

    CHeadlessMainWindow window;
    CSiteManager manager(8);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    // Pages, the index, 10 missing pages and 3 missing images are read (or tried) once each;
    // the 5 images found by the walk need no reading.
    const std::int64_t read = kPages + 1 + 10 + 3;
    EXPECT_EQ(manager.processed_count(), read);
    EXPECT_EQ(static_cast<std::int64_t>(window.count_of(kMsgCurrentURL)), read);
    EXPECT_EQ(manager.pending_count(), 0);
    EXPECT_EQ(window.count_of(kMsgReadDone), 1u);
    EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    const auto lock = manager.graph().lock();
    for (int i = 0; i < kPages; ++i)
    {
        const CGraphNode* page = manager.graph().lookup("/p" + std::to_string(i) + ".html");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->state, NodeState::Done);
        EXPECT_EQ(page->outbound.size(), 27u);
        EXPECT_EQ(page->element.get_link_status(), kLinkFound);
    }
    EXPECT_EQ(manager.graph().lookup("/missing3.html")->element.get_link_status(), kLinkBroken);
    EXPECT_EQ(manager.graph().lookup("/gone1.gif")->element.get_link_status(), kLinkBroken);
}

TEST_F(SiteManager, StoppingOrDestroyingDuringAReadEndsEveryAgent)
{
    CTempSite site;
    write_overlapping_site(site, 400);
    {
        CHeadlessMainWindow window;
        CSiteManager manager(6);
        CError status;
        ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
        manager.stop_parsing_agents();
        EXPECT_EQ(manager.running_agents(), 0);
        EXPECT_EQ(manager.pending_count(), 0);
        EXPECT_EQ(manager.processed_count(), 0);
        EXPECT_TRUE(manager.graph().is_queue_empty());
        EXPECT_EQ(manager.parsing_state(), 3);
        pump_messages();
        EXPECT_GE(window.count_of(kMsgReadDone), 1u);
        // Reading again after the stop continues where the queue was (now empty: refused).
        CError resume;
        EXPECT_FALSE(manager.resume_parsing_agent(resume));
    }
    {
        CHeadlessMainWindow window;
        auto manager = std::make_unique<CSiteManager>(9);
        CError status;
        ASSERT_TRUE(manager->Initialize(local_settings(site.root()), kAccessLocalFolder, status));
        manager.reset(); // joins the agents, whatever they were doing
    }
}

// An agent that loses its connection pauses itself (event 9) in the middle of the read; the main
// window may resume it rather than restart the agents. It goes on with the queue where it
// stopped, on the same thread: no page is read a second time.
TEST_F(SiteManager, PausedAgentsResumeWhereTheyStopped)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    const std::string dead = "http://127.0.0.1:" + std::to_string(free_port());
    const std::string start =
        server.url("/links?u=/page/a&u=/page/b&u=" + dead + "/gone.html&u=/page/c&u=/page/d");
    CHeadlessMainWindow window;
    CSiteManager manager(1); // one agent reads the queue in order
    CSiteReadSettings settings = http_settings(start);
    settings.servers = {dead + "/"};
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessHTTP, status)) << status.get_code();

    const auto read_over = [&]
    {
        return window.count_of(kMsgReadDone) + window.count_of(kMsgReadFailed) > 0 &&
               manager.running_agents() == 0 && manager.read_state() == 2;
    };
    const auto paused_or_over = [&]
    { return manager.agent_state(0) == kWorkerPaused || read_over(); };
    ASSERT_TRUE(wait_while_pumping(paused_or_over, std::chrono::seconds(60)));
    ASSERT_EQ(manager.agent_state(0), kWorkerPaused);
    // Stopped after the pages in front of the lost server, its thread kept. The pages behind it
    // are not read yet, though their requests may have been made ahead: each is asked for once
    // all the same (below), the answer made ahead standing for the read after the restart.
    EXPECT_EQ(requests_starting(server, "GET /page/a "), 1);
    EXPECT_EQ(requests_starting(server, "GET /page/b "), 1);
    EXPECT_LE(requests_starting(server, "GET /page/c "), 1);
    EXPECT_EQ(manager.link_status_of("/page/c"), kLinkUnchecked);
    EXPECT_EQ(manager.running_agents(), 1);
    EXPECT_EQ(manager.parsing_state(), 2);
    EXPECT_FALSE(manager.graph().is_queue_empty());

    // Each further attempt at the lost server pauses the agent again until the node is broken.
    for (int round = 0; round < 10 && !read_over(); ++round)
    {
        EXPECT_EQ(manager.running_agents(), 1) << "paused on the thread it resumes on";
        CError resume;
        EXPECT_TRUE(manager.resume_parsing_agent(resume)) << resume.get_code();
        ASSERT_TRUE(wait_while_pumping(paused_or_over, std::chrono::seconds(60)));
    }
    ASSERT_TRUE(read_over());
    EXPECT_EQ(requests_starting(server, "GET /links"), 1) << "not read again from the start";
    for (const char* page : {"a", "b", "c", "d"})
        EXPECT_EQ(requests_starting(server, "GET /page/" + std::string(page) + " "), 1) << page;
    EXPECT_EQ(manager.link_status_of("/page/d"), kLinkFound);
    EXPECT_EQ(manager.link_status_of(dead + "/gone.html"), kLinkBroken);
    EXPECT_EQ(window.count_of(kMsgConnectionLost), 5u) << "one pause per requeue";
    EXPECT_EQ(window.count_of(kMsgReadDone), 1u);
    EXPECT_EQ(manager.pending_count(), 0);
}

// A bad site root leaves the read unstarted, but the folder is still walked, so the site's files
// are there to be seen.
TEST_F(SiteManager, BadSiteRootStillWalksTheFolderAndQueuesNothing)
{
    CTempSite site;
    site.write("index.html", "<a href=\"a.html\">a</a>");
    site.write("docs/a.html", kPage);
    CHeadlessMainWindow window;
    CSiteManager manager(2);
    CSiteReadSettings settings = local_settings(site.root());
    settings.site_root = "C:/elsewhere/entirely";
    CError status;
    EXPECT_FALSE(manager.Initialize(settings, kAccessLocalFolder, status));
    EXPECT_EQ(status.get_code(), CError::kBadSiteRoot);
    EXPECT_NE(manager.graph().lookup("/index.html"), nullptr);
    EXPECT_NE(manager.graph().lookup("/docs/a.html"), nullptr);
    EXPECT_TRUE(manager.has_file_record("/docs/a.html"));
    EXPECT_TRUE(manager.has_file_record("/"));
    EXPECT_TRUE(manager.graph().is_queue_empty());
    EXPECT_EQ(manager.running_agents(), 0);
    pump_messages();
    EXPECT_EQ(window.count_of(kMsgCurrentURL), 0u) << "nothing is read";
}

TEST_F(SiteManager, PageReadsThatFailAreBrokenAndTheReadEnds)
{
    CTempSite site;
    site.write("index.html", "<a href=\"a.html\">a</a><a href=\"b.html\">b</a>");
    site.write("a.html", kPage);
    site.write("b.html", kPage);
    ASSERT_EQ(::symlink("nowhere", site.native("dangling").c_str()), 0);

    CHeadlessMainWindow window;
    // Once the walk is over (its question comes just before the read begins), every read of a
    // file's contents fails.
    window.set_on_message(
        [](UINT message, WPARAM, LPARAM)
        {
            if (message == kMsgReadErrors)
                set_file_fault_for_testing(FileOp::Read, EIO);
        });
    CSiteManager manager(2);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    clear_file_faults_for_testing();
    EXPECT_EQ(manager.link_status_of("/index.html"), kLinkBroken);
    EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    EXPECT_EQ(window.count_of(kMsgReadDone), 1u);
}

TEST_F(SiteManager, ReadsFromTheOpenSiteSettings)
{
    CTempSite site;
    site.write("home.html", "<a href=\"a.html\">a</a><a href=\"skip/b.html\">b</a>");
    site.write("a.html", kPage);
    site.write("skip/b.html", kPage);

    CHeadlessMainWindow window;
    CSiteInfo info;
    info.SiteAddress = folder_address(site.root()) + "home.html";
    info.exclude_paths = {"/skip"};
    info.StopAfter = 3;
    CProxySettings proxy;
    auto owned = std::make_unique<CSiteManager>(3);
    CSiteManager& manager = *owned;
    info.set_site_manager(std::move(owned));
    CError status;
    ASSERT_TRUE(manager.Initialize(info, kAccessLocalFolder, proxy, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    EXPECT_EQ(manager.starting_page(), "/home.html");
    EXPECT_EQ(manager.level_limit(), 3);
    EXPECT_EQ(manager.link_status_of("/a.html"), kLinkFound);
    EXPECT_EQ(manager.graph().state_of("/skip/b.html"), NodeState::Done);
    EXPECT_FALSE(manager.has_file_record("/skip/b.html"));
}
