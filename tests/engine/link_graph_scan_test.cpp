/*
 * Checks how the text of a page becomes links in the graph, and how robots.txt records and
 * excluded paths decide whether an address may be followed. The scan tests parse a text held in
 * memory, hand the parser to the graph and then read the page's link lists, its queue and the
 * published counts. The parser must be reset and filled before the graph processes the page. The
 * robots tests pass rules to the graph and then ask for the scope of single addresses. Rules
 * parsed for the site itself replace the earlier ones, whereas those of another server are added
 * to them.
 */
#include "engine/graph/link_graph.h"

#include "engine/html/parse.h"
#include "link_graph_test_support.h"
#include "platform/string_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace
{
class LinkGraphScan : public LinkGraphTest
{
protected:
    // Scans the text as the page's content, read from memory.
    CGraphNode* scan(const std::string& path, const std::string& html)
    {
        m_html = html;
        CGraphNode* page = add(path);
        // Only a page in this state is scanned, so a path used twice in one test would show up
        // here instead of as missing links later.
        EXPECT_EQ(page->state, NodeState::ToParse);
        m_parser.reset();
        m_parser.parse_buffer(m_html);
        CError status;
        graph.process_page(page, m_parser, status);
        return page;
    }

    CParse m_parser;
    // A member and not a local, so that the text is still there after scan returns and can be
    // parsed a second time.
    std::string m_html;
};

// The count of pending nodes never goes below zero, so a node an agent could take before it
// was counted would stay pending for ever: each is counted before it enters the queue, and
// every one wakes an agent once the page's links are made.
TEST_F(LinkGraphScan, EachQueuedNodeIsCountedBeforeAnAgentCanTakeIt)
{
    // Lets the owner look at the graph's queue at the moment a node is counted. It is cleared
    // after the scan, so later calls are not recorded.
    owner.graph = &graph;
    CGraphNode* page = scan("/index.html", "<a href=\"a.html\">a</a><img src=\"i.gif\">"
                                           "<a href=\"a.html\">again</a><a href=\"b.html\">b</a>"
                                           "<frame src=\"f.html\"><a href=\"index.html\">me</a>");
    owner.graph = nullptr;
    // a.html twice, b.html and the page itself. The image and the frame stand in other lists, and
    // the repeated link to a.html does not queue it again.
    EXPECT_EQ(page->outbound.size(), 4u);
    EXPECT_EQ(graph.queue_count(), 4u); // a, i, b and f
    EXPECT_EQ(owner.counted.load(), 4);
    // The queue length seen at each count: the first node is counted while the queue is empty, the
    // fourth while three are in it. Counting after queueing would give 1 to 4.
    EXPECT_THAT(owner.queue_when_counted, ElementsAre(0u, 1u, 2u, 3u));
    EXPECT_EQ(owner.wakes.load(), 4);
}

TEST_F(LinkGraphScan, EachLinkKindGoesToItsList)
{
    CStatRecorder stats;
    CGraphNode* page =
        scan("/dir/page.html", "<html><head><title>T &amp; U</title>"
                               "<meta http-equiv=\"refresh\" content=\"5; URL=next.html\">"
                               "<meta name=\"refresh\" content=\"5\">"
                               "<meta name=\"keywords\" content=\"k\"></head>"
                               "<body background=\"bg.gif\">"
                               "<a href=\"a.html\">a</a><a href=\"#top\">t</a>"
                               "<a href=\"JavaScript:go()\">j</a><a href=\"page.html\">me</a>"
                               "<img src=\"i.gif\" lowsrc=\"low.gif\">"
                               "<frame src=\"f.html\">"
                               "<form method=\"post\" action=\"s.cgi\"></form>"
                               "<applet code=\"Foo\"></applet>"
                               "<script src=\"s.js\"></script>"
                               "</body></html>");

    // The link to #top and the script link are missing on purpose: neither leads to a file. The
    // form's action counts as an outbound link.
    EXPECT_THAT(paths_of(page->outbound),
                ElementsAre("/dir/a.html", "/dir/page.html", "/dir/s.cgi"));
    EXPECT_THAT(paths_of(page->frames), ElementsAre("/dir/f.html"));
    // next.html comes from the http-equiv refresh that has a URL; the meta tag that is merely
    // named refresh adds nothing.
    EXPECT_THAT(paths_of(page->contained),
                UnorderedElementsAre("/dir/next.html", "/dir/bg.gif", "/dir/i.gif", "/dir/low.gif",
                                     "/dir/Foo.class", "/dir/s.js"));
    EXPECT_EQ(page->state, NodeState::Done);
    EXPECT_EQ(page->element.get_link_status(), kLinkFound);

    // A page that links to itself stands in its own inbound list and is not queued again.
    EXPECT_EQ(std::count(page->inbound.begin(), page->inbound.end(), page), 1);

    CGraphNode* form = graph.lookup("/dir/s.cgi");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->element.get_type(), element_type::kCGI);
    // Set by method="post" in the form tag.
    EXPECT_EQ(form->posted, 1);

    // The applet named without extension: Foo.class, and an alias node Foo that stands for it.
    EXPECT_EQ(graph.state_of("/dir/Foo"), NodeState::Redirect);
    EXPECT_EQ(graph.lookup("/dir/Foo")->path(), "/dir/Foo.class");
    EXPECT_THAT(graph.lookup("/dir/Foo.class")->alias_names(), ElementsAre("/dir/Foo"));

    EXPECT_EQ(page->element.get_title(), "T & U");
    EXPECT_EQ(page->element.get_background(), "/dir/bg.gif");
    const std::int32_t flags = page->element.get_content_flags();
    EXPECT_NE(flags & kContentForm, 0);
    EXPECT_NE(flags & kContentFrames, 0);
    EXPECT_NE(flags & kContentApplet, 0);
    EXPECT_EQ(page->element.meta_list().size(), 3u);

    const auto ops = stats.take_ops_with_flags();
    ASSERT_FALSE(ops.empty());
    // The page is published last and with its final flags, so whoever reads the count sees the
    // form, frame and applet flags already set.
    EXPECT_EQ(ops.back(), (CStatRecorder::COp{kStatPage, flags}));
}

TEST_F(LinkGraphScan, BackgroundsThatAreNoFilesStayAsWritten)
{
    const struct
    {
        const char* body;
        const char* stored;
    } cases[] = {
        {"<body bgcolor=\"#FFFFFF\">", "#FFFFFF"},
        {"<body background=\"/img/bg.gif\">", "/img/bg.gif"},
        {"<body background=\"bg.gif\">", "/dir/bg.gif"},
    };
    // Gives each case a page of its own, because a page that has been scanned once is not scanned
    // again.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        CGraphNode* page = scan("/dir/p" + std::to_string(n++) + ".html", c.body);
        EXPECT_EQ(page->element.get_background(), c.stored);
    }
}

TEST_F(LinkGraphScan, RefreshWithoutURLAddsNothingAndLeavesTheStatus)
{
    // Written out instead of using scan, because the status of the call is what is tested here.
    m_html = "<meta http-equiv=\"refresh\" content=\"5\">";
    CGraphNode* page = add("/p.html");
    m_parser.reset();
    m_parser.parse_buffer(m_html);
    CError status;
    graph.process_page(page, m_parser, status);
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(page->contained.empty());
}

TEST_F(LinkGraphScan, PageIsScannedOnce)
{
    CGraphNode* page = scan("/p.html", "<a href=\"a.html\">");
    m_parser.reset();
    m_parser.parse_buffer(m_html);
    CError status;
    // A second pass over the same text would add a second entry for a.html, since repeated links
    // are kept. The state Done prevents that.
    graph.process_page(page, m_parser, status);
    EXPECT_EQ(page->outbound.size(), 1u);
}

TEST_F(LinkGraphScan, StoppedReadingKeepsTheLinksFoundSoFar)
{
    // Stopped before the scan begins, so no link is found at all. The page must still end as Done,
    // or it would count as pending.
    graph.stop_scanning();
    CGraphNode* page = scan("/p.html", "<title>t</title><a href=\"a.html\">");
    EXPECT_EQ(page->state, NodeState::Done);
    EXPECT_TRUE(page->outbound.empty());
    graph.resume_scanning();
}

TEST_F(LinkGraphScan, FormFollowsStoredQuorsetEntriesOverHTTP)
{
    const auto store_entries = [&](const std::string& page_path)
    {
        graph.with_quorset_store(
            [&](CActivePageStore& store) {
                store.store(page_path, {0, {"/dir/a.cgi?x=1", "/dir/a.cgi?x=2"}});
            });
    };
    // Stored before the scan, because the form's link is decided while the page is processed, by
    // the page's path.
    store_entries("/dir/p.html");
    CGraphNode* page = scan("/dir/p.html", "<form action=\"a.cgi\"></form>");
    // Each entry is a link of its own (the recorded form submission), and the plain action
    // is not linked.
    EXPECT_THAT(paths_of(page->outbound), ElementsAre("/dir/a.cgi?x=1", "/dir/a.cgi?x=2"));
    EXPECT_EQ(graph.lookup("/dir/a.cgi"), nullptr);

    // Reading a local folder, the form links to its action.
    owner.mode = CGraphOwner::kModeLocalFolder;
    CGraphNode* local = add("/dir/q.html");
    graph.add_link("a.cgi", kLinkForm, "", "/dir/", local, false);
    EXPECT_THAT(paths_of(local->outbound), ElementsAre("/dir/a.cgi"));
    EXPECT_EQ(graph.lookup("/dir/a.cgi")->element.get_type(), element_type::kCGI);
}

TEST_F(LinkGraphScan, QuorsetEntryReplacesThePlainFormLink)
{
    CGraphNode* page = add("/p.html");
    graph.add_link("go.cgi", kLinkForm, "", "/", page, false);
    EXPECT_THAT(paths_of(page->outbound), ElementsAre("/go.cgi"));

    // The entry is the form's action with parameters, so it takes the place of the plain link, and
    // /go.cgi goes with its last linker.
    graph.add_quorset_entry("/p.html", CElement("/go.cgi?q=1", "/"), false);
    EXPECT_THAT(paths_of(page->outbound), ElementsAre("/go.cgi?q=1"));
    EXPECT_EQ(graph.lookup("/go.cgi"), nullptr); // nothing else linked to it
    CopyableStringList entries;
    graph.quorset_entries_of("/p.html", entries);
    EXPECT_THAT(entries, ElementsAre("/go.cgi?q=1"));
    EXPECT_TRUE(graph.has_quorset_entries("/p.html"));

    graph.remove_quorset_entry("/p.html", "/go.cgi?q=1");
    // The plain link to /go.cgi does not come back when the last entry is removed.
    EXPECT_TRUE(page->outbound.empty());
    EXPECT_FALSE(graph.has_quorset_entries("/p.html"));
    EXPECT_EQ(graph.lookup("/go.cgi?q=1"), nullptr);
}

TEST_F(LinkGraphScan, ImageMapLinesBecomeOutboundLinks)
{
    CGraphNode* map = add("/maps/nav.map");
    ASSERT_EQ(map->state, NodeState::ImageMap);
    m_html = "rect a.html 0,0 10,10\ncircle (5,5) 3 b.html\n";
    m_parser.reset();
    // Set after the reset and before the parse. The two lines of the text show both layouts: the
    // address before the coordinates and after them.
    m_parser.set_reading_mode(CParse::kReadImageMap);
    m_parser.parse_buffer(m_html);
    CError status;
    graph.process_image_map(map, m_parser, status);
    EXPECT_THAT(paths_of(map->outbound), ElementsAre("/maps/a.html", "/maps/b.html"));
    EXPECT_EQ(map->element.get_link_status(), kLinkFound);
}

// ---- robots.txt and the scope test ----------------------------------------------------------

using Robots = LinkGraphTest;

// Without a server the rules are those of the site itself and replace the list; with one they are
// added to it.
std::vector<std::string> robots_of(CLinkGraph& graph, std::string text,
                                   const std::string* server = nullptr)
{
    graph.parse_robots(text, server);
    return graph.robots_list();
}

TEST_F(Robots, RecordForTheProgramWinsOverTheStarRecord)
{
    // Worth knowing from the table: an empty Disallow adds nothing, a name in the record may be a
    // shorter form of the program's name in any case but not a longer one, and a line that starts
    // with a blank is not read as a rule.
    const struct
    {
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        {"User-agent: *\nDisallow: /cgi-bin/ # scripts\nDisallow:\n", {"/cgi-bin/"}},
        {"User-agent: *\r\nDisallow: /a/\r\n\r\nUser-agent: Vorda Plexarium\r\nDisallow: /b/\r\n",
         {"/b/"}},
        {"User-agent: VORDA\nDisallow: /b/\nUser-agent: *\nDisallow: /a/\n", {"/b/"}},
        {"User-agent: other\nDisallow: /x/\nUser-agent: *\nDisallow: /y/\n", {"/y/"}},
        {"User-agent: Vorda Plexarium Pro\nDisallow: /x/\n", {}},
        {"User-agent: *\n Disallow: /blank/\nAllow: /z/\n# comment\n", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(robots_of(graph, c.text), c.entries);
    }
}

TEST_F(Robots, OtherServersAddTheirEntriesJoinedWithTheServer)
{
    robots_of(graph, "User-agent: *\nDisallow: /a/\n");
    const std::string server = "http://o.test/";
    // The server ends with a slash and the rule begins with one; the joined entry has only one
    // between them.
    EXPECT_THAT(robots_of(graph, "User-agent: vorda\nDisallow: /private\n", &server),
                ElementsAre("/a/", "http://o.test/private"));
    EXPECT_EQ(graph.scope_of("http://o.test/private/a.html"), kDisallowedByRobots);
    EXPECT_EQ(graph.scope_of("http://o.test/public.html"), kInScope);
}

TEST_F(Robots, RulesAreComparedAsFullURLs)
{
    // The site starts below its server's root: keys are relative to http://h/site.
    robots_of(graph, "User-agent: *\nDisallow: /site/private/\nDisallow: /cgi\n");
    EXPECT_EQ(graph.scope_of("/private/x.html"), kDisallowedByRobots);
    EXPECT_EQ(graph.scope_of("/privateer.html"), kInScope);
    EXPECT_EQ(graph.scope_of("/cgi/x.cgi"), kInScope); // that is http://h/site/cgi
    // A rule is a plain prefix: /cgi also covers /cgi-bin/.
    EXPECT_EQ(graph.scope_of("http://h/cgi-bin/x"), kDisallowedByRobots);
    EXPECT_EQ(graph.scope_of("http://other.test/site/private/"), kInScope);

    CGraphNode* page = add("/index.html");
    link(page, "private/x.html");
    CGraphNode* hidden = graph.lookup("/private/x.html");
    ASSERT_NE(hidden, nullptr);
    // An address that must not be read still gets a node, so the link to it can be shown, but it
    // is finished at once and never queued.
    EXPECT_EQ(hidden->state, NodeState::Done);
    EXPECT_TRUE(hidden->element.is_robots_excluded());
    EXPECT_TRUE(graph.is_queue_empty());
}

TEST_F(Robots, CaseCountsOnlyOnCaseSensitiveSites)
{
    robots_of(graph, "User-agent: *\nDisallow: /Site/Private/\n");
    EXPECT_EQ(graph.scope_of("/private/x.html"), kInScope);
    EXPECT_EQ(graph.scope_of("/Private/x.html"), kInScope); // the root's "site" differs
    set_case_sensitive(0);
    // The rules are parsed again under the new setting before the scope is asked for.
    robots_of(graph, "User-agent: *\nDisallow: /Site/Private/\n");
    EXPECT_EQ(graph.scope_of("/private/x.html"), kDisallowedByRobots);
}

TEST_F(Robots, ExcludedPathsArePrefixesOrPatterns)
{
    const std::vector<std::string> excluded = {"/old/", "*.pdf"};
    // The graph is given a pointer, so the list has to live until the pointer is taken back with
    // nullptr.
    graph.set_excluded_paths(&excluded);
    EXPECT_EQ(graph.scope_of("/old/page.html"), kExcludedBySite);
    EXPECT_EQ(graph.scope_of("/docs/manual.pdf"), kExcludedBySite);
    EXPECT_EQ(graph.scope_of("/new.html"), kInScope);
    graph.set_excluded_paths(nullptr);
    EXPECT_EQ(graph.scope_of("/old/page.html"), kInScope);
}

TEST_F(Robots, RobotsText)
{
    set_string_for_testing(6228, "n/a");
    set_string_for_testing(6229, "none");
    std::string text;
    // Two different texts separate "no robots.txt parsed yet" from "parsed, but without entries".
    // Both count as one line.
    EXPECT_EQ(graph.robots_text(text), 1u);
    EXPECT_EQ(text, "n/a");
    robots_of(graph, "");
    EXPECT_EQ(graph.robots_text(text), 1u);
    EXPECT_EQ(text, "none");
    robots_of(graph, "User-agent: *\nDisallow: /a/\nDisallow: /b/\n");
    EXPECT_EQ(graph.robots_text(text), 2u);
    // The return value is the number of entries; they are joined by line breaks, with none after
    // the last.
    EXPECT_EQ(text, "/a/\r\n/b/");
}
} // namespace
