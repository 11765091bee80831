// Reading whole fixture sites: the graph, the levels, the states and the statistics against each
// fixture's expected files, with any number of agents, and the events of a read in order.
#include "site_read_support.h"

#include "engine/bus/events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace site_read;

namespace
{
// The parameter is the number of agents given to the CSiteManager constructor. The expected files
// are the same for every value, so a result that depends on which agent finishes first shows up as
// a mismatch.
class ReadSite : public CSiteReadTest, public ::testing::WithParamInterface<int>
{
};

// The basic fixture: frames, an image map, broken links and missing images, orphan files, a
// folder's default page, a folder without one, an excluded folder, mixed-case names, links above
// the root and to absolute paths, a marker file the walk skips.
CSiteReadSettings basic_settings()
{
    // The expected files describe the site read with /private excluded, so a test that compares
    // against them needs this exclusion, even when it reads a copy of the fixture.
    CSiteReadSettings settings = local_settings(fixture_folder("basic") + "/site");
    settings.exclude_paths = {"/private"};
    return settings;
}
} // namespace

TEST_P(ReadSite, BasicFixtureGivesTheExpectedGraph)
{
    // The window is declared before the manager and is therefore destroyed after it, so it still
    // exists while the manager shuts down.
    CHeadlessMainWindow window;
    CSiteManager manager(GetParam());
    CError status;
    ASSERT_TRUE(manager.Initialize(basic_settings(), kAccessLocalFolder, status))
        << status.get_code() << " " << status.get_subject();
    // The comparisons below need a finished read; while agents still work, nodes and links may be
    // incomplete.
    ASSERT_TRUE(wait_for_read(manager, window));
    const std::string expected = fixture_folder("basic") + "/expected_";
    // With true the lines must not depend on the number of agents, since one file serves 1, 4 and
    // 9 of them. The form with false is compared for a single agent, where both must agree.
    expect_lines(node_lines(manager, true), expected + "nodes.txt");
    // One agent reads breadth first, so its levels are the shortest link paths.
    if (GetParam() == 1)
    {
        EXPECT_EQ(node_lines(manager, false), node_lines(manager, true));
    }
    expect_lines(link_lines(manager), expected + "links.txt");
    expect_lines(statistics_lines(manager), expected + "statistics.txt");
    // One end message must arrive, however many agents took part. The broken links and missing
    // images of the fixture are results of the read, not read errors, so the other two counts stay
    // at zero.
    EXPECT_EQ(window.count_of(kMsgReadDone), 1u);
    EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    EXPECT_EQ(window.count_of(kMsgReadErrors), 0u);
}

INSTANTIATE_TEST_SUITE_P(Agents, ReadSite, ::testing::Values(1, 4, 9));

// Replays the messages in the order the window got them, with done_seen as the one piece of state:
// once it is set, progress messages count as failures.
TEST_F(CSiteReadTest, EventsOfAReadArriveInOrder)
{
    CHeadlessMainWindow window;
    CSiteManager manager(4);
    CError status;
    ASSERT_TRUE(manager.Initialize(basic_settings(), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    std::vector<WPARAM> levels;
    std::size_t first_done = 0;
    std::size_t statistics = 0;
    std::size_t current_url = 0;
    bool done_seen = false;
    for (const auto& m : window.received())
    {
        // The end message is not in this list because its own case below reports a second one.
        if (done_seen && (m.message == kMsgStatistics || m.message == kMsgNewLevel ||
                          m.message == kMsgCurrentURL || m.message == kMsgSiteKnown))
            ADD_FAILURE() << "message " << m.message << " after reading finished";
        switch (m.message)
        {
        case kMsgNewLevel:
            levels.push_back(m.wparam);
            break;
        case kMsgSiteKnown:
            ++first_done;
            // The messages are replayed in order, so current_url holds the number of pages
            // announced so far; zero here means that this message overtook the first page.
            EXPECT_GT(current_url, 0u) << "the first node was done before it was read";
            break;
        case kMsgStatistics:
            ++statistics;
            break;
        case kMsgCurrentURL:
            ++current_url;
            break;
        case kMsgReadDone:
            EXPECT_FALSE(done_seen) << "reading finished twice";
            done_seen = true;
            break;
        default:
            break;
        }
    }
    EXPECT_TRUE(done_seen);
    EXPECT_EQ(first_done, 1u);
    EXPECT_GT(statistics, 0u);
    // Each new level once, one deeper each time: the site is five links deep.
    ASSERT_FALSE(levels.empty());
    // The start page is level 1 and is not announced, so the first message carries 2. Levels 2, 3,
    // 4 pass; 2, 4 fails at i = 1, where 3 is wanted, and a repeated 2 fails there too.
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i], i + 2);
    EXPECT_EQ(manager.current_level(), levels.back());
    EXPECT_EQ(manager.pending_count(), 0);
}

TEST_F(CSiteReadTest, LevelLimitLeavesDeeperPagesUnread)
{
    CHeadlessMainWindow window;
    CSiteManager manager(2);
    CSiteReadSettings settings = basic_settings();
    // The limit is inclusive: pages of level 2 are still read, and the links found there create
    // nodes of level 3 that stay unparsed.
    settings.stop_after = 2;
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    // The lock is held to the end of the test because the node pointers below are read directly,
    // without a copy.
    const auto lock = manager.graph().lock();
    // about.html (level 2) was read, so its links exist; the guide (level 3) was not read.
    const CGraphNode* about = manager.graph().lookup("/about.html");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->state, NodeState::Done);
    EXPECT_FALSE(about->outbound.empty());
    const CGraphNode* guide = manager.graph().lookup("/docs/guide.html");
    ASSERT_NE(guide, nullptr);
    // The node exists because a page that was read links to it. Its state and its empty link list
    // show that the page itself was not opened.
    EXPECT_EQ(guide->state, NodeState::ToParse);
    EXPECT_TRUE(guide->outbound.empty());
}

TEST_F(CSiteReadTest, ASymbolicLinkLoopAddsNothingToTheBasicFixture)
{
    CTempSite site;
    site.copy_from(fixture_folder("basic") + "/site");
    // A relative target is resolved from the folder that holds the link: docs/again leads to the
    // site root, so docs/again/docs/again and so on would never end.
    ASSERT_EQ(::symlink("..", site.native("docs/again").c_str()), 0);
    // This link leads to its own folder, deep/deeper, the shortest possible loop.
    ASSERT_EQ(::symlink(".", site.native("deep/deeper/self").c_str()), 0);

    CHeadlessMainWindow window;
    CSiteManager manager(4);
    CSiteReadSettings settings = local_settings(site.root());
    settings.exclude_paths = {"/private"};
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    const std::string expected = fixture_folder("basic") + "/expected_";
    expect_lines(node_lines(manager, true), expected + "nodes.txt");
    expect_lines(link_lines(manager), expected + "links.txt");
}

// Puts the odd inputs into one site and reads it to the end, first with one agent and then with
// four. Some links, such as the very long name and the empty ones, have no expectation of their
// own: the read has to finish despite them.
TEST_F(CSiteReadTest, BadInputIsReadToTheEndWithEachProblemListed)
{
    CTempSite site;
    std::string big = "<html><body>";
    // The page grows past 3 MiB (3145728 bytes) and its one link comes last, so /end.html is found
    // through this page only if it was read and parsed to the end.
    while (big.size() < std::size_t{3} * 1024 * 1024)
        big += "<p>filler text of a very large page with <b>tags</b> in it</p>\n";
    big += "<a href=\"end.html\">end</a></body></html>";
    std::string binary;
    // A fixed start value gives the same bytes on every run. The unsigned arithmetic wraps at 32
    // bits, which is well defined: the first step gives 3554416254, whose top eight bits are 211.
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i)
    {
        x = x * 1103515245u + 12345u;
        binary += static_cast<char>(x >> 24);
    }
    // No file of this name is written. The status "broken" further down therefore shows that the
    // link behind the 200000 bytes was still found.
    binary += "<a href=\"after-binary.html\">";
    // The bytes ff and fe never occur in valid UTF-8. Each hex escape ends at the first character
    // that is no hex digit, here the "v" and the dot.
    const std::string bad_name = "na\xefve\xff\xfe.html";
    site.write("index.html", "<a href=\"empty.html\">e</a><a href=\"big.html\">b</a>"
                             "<a href=\"binary.htm\">x</a><a href=\"" +
                                 bad_name +
                                 "\">n</a>"
                                 "<a href=\"../../../../up.html\">up</a>"
                                 "<a href=\"//host/share/y.html\">unc</a>"
                                 "<a href=\"C:/nonexistent-vorda-folder/z.html\">abs</a>"
                                 "<a href=\"C:/etc/hostname\">outside</a>"
                                 "<a href=\"sub/..\">dotdot</a>"
                                 "<a href=\"" +
                                 std::string(5000, 'q') +
                                 ".html\">long</a>"
                                 "<img src=\"\"><a href=\"\">empty link</a>");
    site.write("empty.html", "");
    site.write("big.html", big);
    site.write("end.html", "<html></html>");
    site.write("binary.htm", binary);
    site.write(bad_name, "<a href=\"index.html\">home</a>");
    site.write("sub/page.html", "<a href=\"../index.html\">home</a>");
    // The target does not exist, so the folder lists an entry that cannot be opened.
    ASSERT_EQ(::symlink("missing-target", site.native("dangling.html").c_str()), 0);

    for (int agents : {1, 4})
    {
        SCOPED_TRACE(agents);
        CHeadlessMainWindow window;
        CSiteManager manager(agents);
        CError status;
        ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
        ASSERT_TRUE(wait_for_read(manager, window));
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
        // The dangling link is the one entry the walk could not read.
        const CUnreadableEntries entries = window.unreadable_entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path, site.native("dangling.html"));

        EXPECT_EQ(manager.link_status_of("/empty.html"), kLinkFound);
        EXPECT_EQ(manager.link_status_of("/big.html"), kLinkFound);
        EXPECT_EQ(manager.link_status_of("/end.html"), kLinkFound) << "the big page was cut";
        EXPECT_EQ(manager.link_status_of("/binary.htm"), kLinkFound);
        EXPECT_EQ(manager.link_status_of("/" + bad_name), kLinkFound);
        EXPECT_EQ(manager.link_status_of("/after-binary.html"), kLinkBroken);
        // A link above the root stays inside the site; absolute paths and "//" ones are
        // external, left to the external-link check.
        EXPECT_EQ(manager.link_status_of("/up.html"), kLinkBroken);
        // The outcome must be the same whether or not such a file exists on the machine, so the
        // status cannot come from looking at the disk.
        for (const char* external :
             {"C:/nonexistent-vorda-folder/z.html", "C:/etc/hostname", "//host/share/y.html"})
        {
            SCOPED_TRACE(external);
            EXPECT_TRUE(manager.graph().is_external(external));
            EXPECT_EQ(manager.link_status_of(external), kLinkUnchecked);
        }
        const std::vector<std::string> nodes = node_lines(manager, false);

        // The searched text follows the tab-separated columns of node_lines and has to change
        // together with them.
        for (const std::string& line : nodes)
            EXPECT_EQ(line.find("C:/etc/hostname\t1\t3\t1"), std::string::npos)
                << "a file outside the site was read as a page: " << line;
        EXPECT_EQ(manager.pending_count(), 0);
    }
}
