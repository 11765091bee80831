// The site manager's queries: element lookup, same-page test, page sizes, link counts, the
// statistics and transfer averages, the deployment-tree facade, reading pages again, and the
// Quorset folder a read prepares.
#include "site_read_support.h"

#include "core/site_values.h"
#include "engine/graph/active_page_store.h"
#include "engine/read/site_info.h"
#include "engine/storage/site_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace site_read;

namespace
{
namespace et = element_type;

// A site manager whose graph and tree the test fills by hand, for a local site at C:/site.
class SiteQueries : public CSiteReadTest
{
protected:
    // The site roots and the case setting are set through free functions and so are shared by the
    // whole process. The manager gets its own base address and root besides, and both must name
    // the same folder for full addresses to be cut down to paths.
    void SetUp() override
    {
        CSiteReadTest::SetUp();
        set_site_roots("C:/site", "C:/site");
        set_case_sensitive(1);
        manager.set_base_url("C:/site");
        manager.set_site_root("C:/site");
    }
    // Undoes SetUp in reverse, the base class last. It also puts case sensitivity back to 1,
    // because some tests switch it off and a later test would otherwise compare lowered paths.
    void TearDown() override
    {
        set_site_roots("", "");
        set_case_sensitive(1);
        CSiteReadTest::TearDown();
    }

    // A node with the given element values, done (read already).
    CGraphNode* put(const std::string& path, int type, std::int32_t link_status,
                    std::int32_t flags = 0, bool external = false)
    {
        // The node is made through the graph from an element, so it is registered under its path
        // and the graph owns it. The pointer returned is for the test to link and change.
        CElement e;
        e.set_path(path);
        e.set_type(type);
        e.set_link_status(link_status);
        e.set_content_flags(flags);
        e.set_external(external);
        CError err;
        CGraphNode* node = manager.graph().node_for_element(e, err, false);
        EXPECT_NE(node, nullptr) << path;
        // Taken only for the direct write to the node, after the graph's own call has returned.
        // The state is set to Done because these nodes are filled by hand and must not look as if
        // they still wait to be parsed.
        const auto lock = manager.graph().lock();
        node->state = NodeState::Done;
        return node;
    }
    // The list is chosen by a pointer to member, so one helper serves frames, outbound and
    // contained. It fills both ends of a link, the page's list and the target's inbound entries,
    // and calling it twice makes two links.
    void link(CGraphNode* page, NodeList CGraphNode::*list, CGraphNode* target)
    {
        const auto lock = manager.graph().lock();
        (page->*list).push_back(target);
        target->add_inbound(page);
    }
    // The record is inserted first and then given its values. Only the size matters to the tests
    // that use this; the other numbers are fillers.
    void sized(const std::string& path, std::uint64_t size)
    {
        CError err;
        manager.remote_directory().insert_file(path, err);
        manager.remote_directory().set_all(path, 0x20, 1, 2, size, err);
    }

    // Lives as a member and not in SetUp, so each test starts with an empty graph and tree.
    CSiteManager manager{1};
};

// A site read from a folder, with helpers to change it and wait for the next read's end.
class SiteQueriesRead : public CSiteReadTest
{
protected:
    // Starts the first read and waits for its end. The ASSERT macros work here because the
    // function returns nothing; when one fails it leaves this helper.
    void read()
    {
        CError status;
        ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
        ASSERT_TRUE(wait_for_read(manager, window));
    }
    // Waits until one more read-done event than before has come and every agent is idle.
    bool wait_for_next_read(std::size_t done_before)
    {
        // The events of earlier reads stay counted, so a plain "more than zero" would be true at
        // once. With one read behind it the caller passes 1 and this waits for 2. The count must
        // therefore be taken before the new read is started.
        return wait_while_pumping(
            [&]
            {
                return window.count_of(kMsgReadDone) > done_before &&
                       manager.running_agents() == 0 && manager.read_state() == 2;
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
    }
    // The filter lets each element through. Paths are copied under the graph's lock, since agents
    // may be working on the nodes, and sorted so that the expected lists do not depend on the
    // order of the links.
    std::vector<std::string> outbound_of(const std::string& page)
    {
        NodeList out;
        CError err;
        manager.outbound_nodes_of(page, out, err, all_elements_filter);
        std::vector<std::string> paths;
        const auto lock = manager.graph().lock();
        for (const CGraphNode* node : out)
            paths.push_back(node->path());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // manager goes while its window and the folder it reads still exist.
    CTempSite site;
    CHeadlessMainWindow window;
    CSiteManager manager{1};
};
} // namespace

TEST_F(SiteQueries, ElementOfTriesTheLoweredPathThenTheAddressAsGiven)
{
    // Switched off before the nodes are added, so that adding and looking up follow the same rule.
    set_case_sensitive(0);
    put("/docs/page.html", et::kHTMLPage, kLinkFound);
    put("/Kept/Case.html", et::kHTMLPage, kLinkFound); // a key stored with its capitals
    const struct
    {
        const char* asked;
        const char* found; // empty: code 66
        // What the error must name when nothing is found: the lowered path, even though the
        // address as given was tried after it.
        const char* subject;
    } cases[] = {
        {"/Docs/Page.HTML", "/docs/page.html", ""},
        {"/docs/page.html", "/docs/page.html", ""},
        {"/Kept/Case.html", "/Kept/Case.html", ""},
        {"/Missing/X.html", "", "/missing/x.html"},
    };
    // For "/Kept/Case.html" the lowered "/kept/case.html" finds nothing and the second try, as
    // given, does. For "/Docs/Page.HTML" the first try is enough.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        CElement element;
        CError status;
        const bool found = manager.element_of(c.asked, element, status);
        EXPECT_EQ(found, *c.found != '\0');
        if (found)
            EXPECT_EQ(element.get_path(), c.found);
        else
        {
            EXPECT_EQ(status.get_code(), CError::kKeyNotFound);
            EXPECT_EQ(status.get_subject(), c.subject);
        }
    }
}

// Most pairs here are not in the graph, so their names alone decide. The redirect is the one
// relation that needs nodes.
TEST_F(SiteQueries, SamePageByNameRedirectOrQuery)
{
    put("/new.html", et::kHTMLPage, kLinkFound);
    CGraphNode* old = put("/old.html", et::kHTMLPage, kLinkFound);
    {
        // State and target are written under one lock, so that nobody can see a redirect without
        // its goal.
        const auto lock = manager.graph().lock();
        old->state = NodeState::Redirect;
        old->set_target("/new.html");
    }
    const struct
    {
        const char* a;
        const char* b;
        int same;
    } cases[] = {
        {"/a.html", "/a.html", 1},
        {"/form.cgi?x=1", "/form.cgi?x=2", 1}, // differ only in the query
        {"/form.cgi", "/form.cgi?x=2", 1},
        {"/a.html", "/b.html", 0},
        {"/a.cgi?x=1", "/b.cgi?x=1", 0},
        {"/new.html", "/old.html", 1}, // B stands for A
        {"/old.html", "/new.html", 0},
    };
    // The answer depends on the order of the two: with /old.html redirecting to /new.html, asking
    // (new, old) gives 1 and asking (old, new) gives 0. Callers must not swap them.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(manager.is_same_page(c.a, c.b), c.same);
    }
}

TEST_F(SiteQueries, TotalPageSizeCountsEachFileAndEachFramesetOnce)
{
    // No two different selections of these sizes have the same sum, so a wrong total tells which
    // file was missed or added.
    const struct
    {
        const char* path;
        std::uint64_t size;
    } sizes[] = {{"/p.html", 100}, {"/s.html", 200}, {"/a.html", 1000}, {"/b.html", 2000},
                 {"/f.html", 5},   {"/i1.gif", 10},  {"/i2.gif", 20}};
    for (const auto& s : sizes)
        sized(s.path, s.size);
    CGraphNode* p = put("/p.html", et::kHTMLPage, kLinkFound);
    CGraphNode* s = put("/s.html", et::kHTMLPage, kLinkFound);
    CGraphNode* a = put("/a.html", et::kHTMLPage, kLinkFound);
    CGraphNode* b = put("/b.html", et::kHTMLPage, kLinkFound);
    CGraphNode* f = put("/f.html", et::kHTMLPage, kLinkFound);
    CGraphNode* i1 = put("/i1.gif", et::kGIF, kLinkFound);
    CGraphNode* i2 = put("/i2.gif", et::kGIF, kLinkFound);
    // It gets no size in the tree. Were it not left out, it would still be a page that was not
    // found.
    CGraphNode* broken = put("/gone.html", et::kHTMLPage, kLinkBroken);
    // p: a plain page showing i1 twice and i2.
    link(p, &CGraphNode::contained, i1);
    link(p, &CGraphNode::contained, i1);
    link(p, &CGraphNode::contained, i2);
    // s: a frameset that frames itself.
    link(s, &CGraphNode::frames, s);
    link(s, &CGraphNode::contained, i1);
    link(s, &CGraphNode::contained, i1);
    // a and b frame each other; their own images do not count.
    link(a, &CGraphNode::frames, b);
    link(b, &CGraphNode::frames, a);
    link(a, &CGraphNode::contained, i1);
    link(b, &CGraphNode::contained, i2);
    // f frames p and s, and a broken frame that is left out.
    link(f, &CGraphNode::frames, p);
    link(f, &CGraphNode::frames, s);
    link(f, &CGraphNode::frames, broken);

    // For p it is 100 + 10 + 20, with i1 counted once; for s it is 200 + 10. The ring of a and b
    // gives 1000 + 2000 from either side. For f it is 5 + 130 + 210: i1 counts in both p and s, so
    // a file is counted once within a page and not once over the whole frameset. An unknown page
    // gives 0.
    const struct
    {
        const char* page;
        std::uint64_t total;
    } cases[] = {{"/p.html", 130},  {"/s.html", 210}, {"/a.html", 3000},
                 {"/b.html", 3000}, {"/f.html", 345}, {"/unknown.html", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(manager.total_page_size(c.page), c.total) << c.page;
}

TEST_F(SiteQueries, LinkCountsByLocationAndStatus)
{
    // Seven links in three lists, mixing own and external, found and broken, so that each count
    // below takes a different selection.
    CGraphNode* page = put("/page.html", et::kHTMLPage, kLinkFound);
    link(page, &CGraphNode::frames, put("/frame.html", et::kHTMLPage, kLinkFound));
    link(page, &CGraphNode::outbound, put("/ok.html", et::kHTMLPage, kLinkFound));
    link(page, &CGraphNode::outbound, put("/broken.html", et::kHTMLPage, kLinkBroken));
    link(page, &CGraphNode::outbound, put("http://x.test/", et::kHTMLPage, kLinkFound, 0, true));
    link(page, &CGraphNode::contained, put("/img.gif", et::kGIF, kLinkFound));
    link(page, &CGraphNode::contained, put("/bad.gif", et::kGIF, kLinkBroken));
    link(page, &CGraphNode::contained, put("http://x.test/e.gif", et::kGIF, kLinkFound, 0, true));

    // Internal counts broken targets too: frame, ok, broken, img and bad make 5. External counts
    // the page and the image on the other host.
    EXPECT_EQ(manager.count_internal_links("/page.html"), 5);
    EXPECT_EQ(manager.count_external_links("/page.html"), 2);
    // Of the three contained images only /img.gif counts; one is broken and one is external.
    EXPECT_EQ(manager.count_contained_of("/page.html"), 1);
    EXPECT_EQ(manager.count_internal_links("/unknown.html"), 0);

    // Starts with a null entry to show that the call replaces the list: appending would give 8.
    // The same list is then reused for the next query, which must drop the seven old entries and
    // return six, without the frame.
    NodeList all{nullptr};
    CError err;
    manager.all_nodes_of("/page.html", all, err, all_elements_filter);
    EXPECT_EQ(all.size(), 7u) << "frame, outbound, then contained, in one list";
    manager.outbound_and_contained_nodes_of("/page.html", all, err, all_elements_filter);
    EXPECT_EQ(all.size(), 6u);
}

TEST_F(SiteQueries, RefreshStatisticsStoresEachTotalInItsOwnCounter)
{
    namespace st = site_statistic;
    // Six found pages: page k carries the content bits from the k-th on, so each bit is held
    // by a different number of pages and a counter filled from the wrong total shows.
    const std::int32_t bits[] = {kContentForm,   kContentFrames,   kContentJavaScript,
                                 kContentApplet, kContentVBScript, kContentActiveX};
    // Page 0 holds the six bits and page 5 only the last, so the form bit is on one page, the
    // frame bit on two, and so on up to six pages for the last.
    for (int k = 0; k < 6; ++k)
    {
        std::int32_t flags = 0;
        for (int b = k; b < 6; ++b)
            flags |= bits[b];
        put("/page" + std::to_string(k) + ".html", et::kHTMLPage, kLinkFound, flags);
    }
    put("/run.cgi", et::kCGI, kLinkFound); // a file, not a page
    put("/one.gif", et::kGIF, kLinkFound);
    put("/two.gif", et::kGIF, kLinkFound);
    put("/pic.jpg", et::kJPEG, kLinkFound);
    // Counts among the broken links but in neither the page nor the file total, which leaves six
    // pages although seven own HTML nodes exist.
    put("/lost.html", et::kHTMLPage, kLinkBroken); // broken, no file
    for (const char* mail : {"mailto:a@x.test", "mailto:b@x.test", "mailto:c@x.test"})
        put(mail, et::kMailto, kLinkUnchecked);
    // These are HTML pages as well, yet they must raise only the external total and not the number
    // of internal pages.
    for (int i = 0; i < 3; ++i)
        put("http://x.test/" + std::to_string(i), et::kHTMLPage, kLinkFound, 0, true);
    put("http://x.test/dead", et::kHTMLPage, kLinkBroken, 0, true);

    std::array<std::int64_t, kSiteStatisticsCount> counters{};
    // Set beforehand to a value the graph cannot supply. It must still be 99 afterwards, since the
    // refresh does not own this counter and may not clear it.
    counters[st::kFailedTessals] = 99;
    manager.refresh_statistics(counters);
    // The 10 files are six pages, one CGI, two GIFs and one JPEG. The 2 broken links are one
    // internal and one external. The 4 external links include the dead one but not the mail links.
    const struct
    {
        std::size_t counter;
        std::int64_t value;
    } expected[] = {
        {st::kMailtoLinks, 3},     {st::kExternalLinks, 4},      {st::kInternalPages, 6},
        {st::kInternalFiles, 10},  {st::kBrokenLinks, 2},        {st::kJPEGImages, 1},
        {st::kGIFImages, 2},       {st::kFormPages, 1},          {st::kFramePages, 2},
        {st::kJavaScriptPages, 3}, {st::kAppletPages, 4},        {st::kVBScriptPages, 5},
        {st::kActiveXPages, 6},    {st::kActiveContentPages, 4}, {st::kFailedTessals, 99},
    };
    for (const auto& e : expected)
        EXPECT_EQ(counters[e.counter], e.value) << "counter " << e.counter;
}

TEST_F(SiteQueries, TransferAveragesUseWholeSeconds)
{
    const struct
    {
        std::int64_t transfer_ms;
        std::int64_t response_ms;
        std::uint64_t bytes;
        int files;
        // Seconds of transfer for each kilobyte, so a larger number means a slower site, not a
        // faster one.
        float rate;
        // Seconds of response divided by the number of files. It is also 0 when the transfer took
        // less than a second or moved no bytes, whatever the response time.
        float per_file;
    } cases[] = {
        {999, 5000, 4096, 1, 0.0f, 0.0f},  // under a second of transfer: both 0
        {2500, 3000, 4096, 2, 0.5f, 1.5f}, // 2 s over 4 KB; 3 s over 2 files
        {4000, 0, 1024, 1, 4.0f, 0.0f},    // 4 s over 1 KB; no response time
        {2000, 2000, 0, 1, 0.0f, 0.0f},    // nothing transferred: no division by zero
    };
    // For the second case 2500 ms is cut to 2 s, and 2 / 4 KB gives 0.5; exact milliseconds would
    // give 0.625.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.transfer_ms);
        CRemoteDirectory& tree = manager.remote_directory();
        // The tree keeps totals, so the files of the case before must go or they would be added to
        // this one.
        tree.remove_all();
        CError err;
        // The files after the first carry zero time and size but still count as files: 3 s over 2
        // files is 1.5. The explicit 64-bit types keep both sides of each choice the same and fit
        // the argument order used here, which differs from the one in sized.
        for (int i = 0; i < c.files; ++i)
        {
            const std::string path = "/f" + std::to_string(i);
            tree.insert_file(path, err);
            // The whole time and size on the first file.
            tree.set_all(path, std::int64_t{-1}, i == 0 ? c.bytes : std::uint64_t{0},
                         i == 0 ? c.response_ms : std::int64_t{0},
                         i == 0 ? c.transfer_ms : std::int64_t{0}, err);
        }
        // The two averages are stored values; they are worked out here and would otherwise still
        // be those of the case before.
        manager.update_transfer_rate();
        EXPECT_FLOAT_EQ(manager.transfer_rate(), c.rate);
        EXPECT_FLOAT_EQ(manager.average_time_per_file(), c.per_file);
    }
}

TEST_F(SiteQueries, DeploymentFacadeNormalisesPaths)
{
    // With case ignored, the facade must lower each path it is given before it looks in the tree,
    // so the calls below use capitals on purpose.
    set_case_sensitive(0);
    put("/dir/a.htm", et::kHTMLPage, kLinkFound);
    CRemoteDirectory& tree = manager.remote_directory();
    CError status;
    tree.insert_file("/dir/a.htm", status);
    tree.insert_file("/dir/b.htm", status);

    // Holds an old entry to show that the call clears the map before filling it with old and new
    // paths.
    CRenameMap renamed{{"stale", "entry"}};
    // Neither folder name ends in a slash and both have capitals. They act as "/dir/" and
    // "/other/", and each file beneath the folder gets its own entry in the map.
    ASSERT_TRUE(manager.rename_in_directory("/DIR", "/Other", renamed, status));
    EXPECT_EQ(renamed,
              (CRenameMap{{"/dir/a.htm", "/other/a.htm"}, {"/dir/b.htm", "/other/b.htm"}}));
    EXPECT_NE(manager.graph().lookup("/other/a.htm"), nullptr) << "the graph follows";

    // Naming a folder leaves b.htm as the current file, although a.htm was inserted before it.
    ASSERT_TRUE(manager.set_current_directory("/OTHER", status));
    EXPECT_EQ(manager.current_file_name(), "b.htm");
    // Given a file and not a folder, the walk covers that one file: the next step fails even
    // though b.htm lies beside it.
    ASSERT_TRUE(manager.first_file_in("/Other/A.htm", status));
    EXPECT_EQ(manager.current_file_name(), "a.htm");
    EXPECT_EQ(manager.current_is_directory(), 0);
    EXPECT_FALSE(manager.next_file(status));
    // The answer has more than two values: 0 while the walk stands on a file, and 2 here, once it
    // has run out.
    EXPECT_EQ(manager.current_is_directory(), 2);

    // A full Windows path is cut at the site root and its backslashes are turned, so the text is
    // found again under "/other/a.htm".
    manager.set_file_text("C:\\site\\other\\a.htm", "EICAR-Test-File");
    EXPECT_EQ(manager.file_text_of("/other/a.htm"), "EICAR-Test-File");
    std::string text;
    EXPECT_TRUE(manager.has_virus_text("/other/a.htm", text));
    EXPECT_TRUE(manager.directory_lookup("C:/site/other/b.htm"));
    // After the rename the old place must be empty, or a file would count twice.
    EXPECT_FALSE(manager.directory_lookup("C:/site/dir/b.htm"));

    CError remove_status;
    // The removal reaches the graph as well as the tree: the record is gone and so is the node.
    ASSERT_TRUE(manager.remove_from_directory("/other/", remove_status, true));
    EXPECT_FALSE(manager.has_file_record("/other/a.htm"));
    EXPECT_EQ(manager.graph().lookup("/other/a.htm"), nullptr);
}

TEST_F(SiteQueries, RebuildNodeKeepsLevelPostedFlagAndAliases)
{
    CGraphNode* linking = put("/index.html", et::kHTMLPage, kLinkFound);
    CGraphNode* page = put("/form.html", et::kBookmark, kLinkFound);
    link(linking, &CGraphNode::outbound, page);
    {
        // Values that differ from those of a new node, so the checks after the rebuild can tell a
        // value that was carried over from a default.
        const auto lock = manager.graph().lock();
        page->level = 3;
        page->posted = 1;
        page->own_alias_names() = {"/form"};
    }
    CError status;
    // Asked with a full address, which is brought down to the path "/form.html". From here on only
    // the returned pointer is used, not the earlier one, because the rebuild may put another node
    // in its place.
    CGraphNode* rebuilt = manager.rebuild_node("C:/site/form.html", status);
    ASSERT_NE(rebuilt, nullptr);
    {
        const auto lock = manager.graph().lock();
        EXPECT_EQ(rebuilt->path(), "/form.html");
        EXPECT_EQ(rebuilt->element.get_type(), et::kHTMLPage); // a bookmark is read as a page
        EXPECT_EQ(rebuilt->level, 3u);
        EXPECT_EQ(rebuilt->posted, 1);
        EXPECT_EQ(rebuilt->alias_names(), (std::vector<std::string>{"/form"}));
        // Back from Done to ToParse with no attempts counted: the node is ready to be read as if
        // it were new, while level, flag and aliases stay.
        EXPECT_EQ(rebuilt->state, NodeState::ToParse);
        EXPECT_EQ(rebuilt->attempts, 0);
        EXPECT_TRUE(rebuilt->outbound.empty());
    }
    EXPECT_EQ(manager.graph().lookup("/form.html"), rebuilt);

    // A Net.Data macro with alias names comes back under the first of them.
    CGraphNode* macro = put("/cgi/m.d2w/input", et::kNetData, kLinkFound);
    {
        const auto lock = manager.graph().lock();
        macro->own_alias_names() = {"/cgi/m.d2w/report", "/cgi/m.d2w/other"};
    }
    // Asked for under "input", the node returns under "report". A caller must take the path from
    // the result and not go on with the one it passed in.
    CGraphNode* standing = manager.rebuild_node("/cgi/m.d2w/input", status);
    ASSERT_NE(standing, nullptr);
    {
        const auto lock = manager.graph().lock();
        EXPECT_EQ(standing->path(), "/cgi/m.d2w/report");
    }

    // A page that robots rules exclude may not be read again, so there is nothing to rebuild. The
    // caller gets null, the same answer as for an unknown page.
    CGraphNode* robots = put("/private.html", et::kHTMLPage, kLinkFound);
    {
        const auto lock = manager.graph().lock();
        robots->element.set_robots_excluded(true);
    }
    EXPECT_EQ(manager.rebuild_node("/private.html", status), nullptr);
    EXPECT_EQ(manager.rebuild_node("/unknown.html", status), nullptr);
}

TEST_F(SiteQueriesRead, RefreshReadsKnownPagesAgainAndDropsUnknownOnes)
{
    site.write("index.html", R"(<a href="a.html">a</a><a href="b.html">b</a>)");
    site.write("a.html", "<p>a</p>");
    site.write("b.html", "<p>b</p>");
    read();
    // The files change on disk after the first read, so the graph still shows the old, linkless
    // pages until the refresh.
    site.write("a.html", R"(<a href="new.html">new</a>)");
    site.write("b.html", R"(<img src="pic.gif">)");
    site.write("new.html", "<p>new</p>");
    site.write("pic.gif", "GIF89a");

    // A path, a full address and a page the graph does not know. The call works on the list
    // itself: it shortens the address, removes the unknown page and leaves the caller with what is
    // really being read.
    std::vector<std::string> pages{"/a.html", manager.base_url() + "/b.html", "/nope.html"};
    // Noted before the refresh starts; taken afterwards, it might already include the new event
    // and the wait would not end.
    const std::size_t done = window.count_of(kMsgReadDone);
    CError status;
    ASSERT_TRUE(manager.refresh(pages, status));
    EXPECT_EQ(pages, (std::vector<std::string>{"/a.html", "/b.html"}));
    ASSERT_TRUE(wait_for_next_read(done));
    EXPECT_EQ(outbound_of("/a.html"), (std::vector<std::string>{"/new.html"}));
    // The refresh goes on to targets that the first read had not seen: both new files were reached
    // from the changed pages.
    EXPECT_EQ(manager.link_status_of("/new.html"), kLinkFound);
    EXPECT_EQ(manager.link_status_of("/pic.gif"), kLinkFound);
    EXPECT_EQ(manager.link_status_of("/a.html"), kLinkFound);

    // When no page is left the call still succeeds, but it queues nothing. No read-done event is
    // awaited here for that reason.
    std::vector<std::string> none{"/nope.html"};
    EXPECT_TRUE(manager.refresh(none, status));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(manager.graph().is_queue_empty());
}

TEST_F(SiteQueriesRead, RefreshNodeReadsOnePageWithoutQueueingItsLinks)
{
    site.write("index.html", R"(<a href="a.html">a</a>)");
    site.write("a.html", "<p>a</p>");
    read();
    site.write("a.html", R"(<title>Again</title><a href="c.html">c</a>)");
    site.write("c.html", "<p>c</p>");

    bool found = false;
    // A copy of the element, from which the node is then asked for again; the refresh needs a node
    // and not a path.
    const CElement element = manager.graph().element_of("/a.html", found);
    ASSERT_TRUE(found);
    CError status;
    CGraphNode* node = manager.graph().node_for_element(element, status, true);
    ASSERT_NE(node, nullptr);
    // Nothing is waited for after this call: the page has been read and its links are in place by
    // the time it returns.
    ASSERT_TRUE(manager.refresh_node(node, status)) << status.get_code();
    EXPECT_EQ(outbound_of("/a.html"), (std::vector<std::string>{"/c.html"}));
    EXPECT_TRUE(manager.graph().is_queue_empty());
    // New links are kept out of the queue for this one page only. Queueing must be on again
    // afterwards, or the next full read would find no work.
    EXPECT_TRUE(manager.graph().is_queueing_enabled());
    EXPECT_EQ(manager.graph().state_of("/c.html"), NodeState::ToParse) << "found, not read";
    CElement again;
    ASSERT_TRUE(manager.element_of("/a.html", again, status));
    EXPECT_EQ(again.get_title(), "Again");
}

TEST_F(SiteQueriesRead, InitializeFromSiteSettingsLoadsTheSitesQuorsetFolder)
{
    site.write("home.html", "<p>home</p>");
    CSiteInfo info;
    // The address names a start page inside the folder. The folder of the recorded entries is
    // derived from this same text below, so both sides must use it unchanged.
    info.SiteAddress = folder_address(site.root()) + "home.html";

    // Entries the user recorded at an earlier reading.
    ASSERT_TRUE(init_site_info_folder());
    CError err;
    // Run after the common folder has been set up and before the entries are saved, so that there
    // is a place on disk to save them in.
    ASSERT_TRUE(select_site_folder(info.SiteAddress, err));
    const std::string folder = quorset_folder_of(info.SiteAddress);
    ASSERT_FALSE(folder.empty());
    {
        // The store lives only in this block. The entries therefore reach the manager through the
        // disk and not through a shared object.
        CActivePageStore store;
        store.set_folder(folder);
        CActivePageNode set;
        set.entries = {"/search.cgi?q=a"};
        store.store("/home.html", set);
        // Adding the set to the store is not enough; saving writes it to the folder, and 1 means
        // that it succeeded.
        ASSERT_EQ(store.save_entry("/home.html", nullptr, err), 1);
    }

    auto owned = std::make_unique<CSiteManager>(1);
    // The site takes over the manager on the next lines, so a reference is kept first. It stays
    // valid because the move hands over the pointer and not the object.
    CSiteManager& read_manager = *owned;
    info.set_site_manager(std::move(owned));
    CProxySettings proxy;
    CError status;
    ASSERT_TRUE(read_manager.Initialize(info, kAccessLocalFolder, proxy, status));
    ASSERT_TRUE(wait_for_read(read_manager, window));
    CopyableStringList entries;
    // The page itself contains no such link, so the entry can only come from the saved folder.
    read_manager.quorset_entries_of("/home.html", entries);
    EXPECT_EQ(entries, (CopyableStringList{"/search.cgi?q=a"}));
    std::string used;
    read_manager.graph().with_quorset_store([&](CActivePageStore& store)
                                            { used = store.folder(); });
    EXPECT_EQ(used, folder);
    EXPECT_TRUE(read_manager.graph().is_quorset_up_to_date());
}

TEST_F(SiteQueriesRead, ManagedSiteKeepsItsQuorsetFolderUnderItsRoot)
{
    CSiteInfo info;
    info.ManagedSite = 1;
    info.ManagedSiteRoot = folder_address(site.root());
    // Called directly, without a read: choosing the folder needs only the settings.
    manager.set_quorset_folder(info, false);
    std::string used;
    manager.graph().with_quorset_store([&](CActivePageStore& store) { used = store.folder(); });
    EXPECT_EQ(used, managed_quorset_folder_of(info.ManagedSiteRoot));
    // The choice also changes state outside the manager: the common folder moves to "Config"
    // beneath the managed root, and no site folder is selected any longer.
    EXPECT_EQ(site_info_folder(), info.ManagedSiteRoot + "Config");
    EXPECT_EQ(current_site_folder_name(), "");
}

TEST_F(SiteQueriesRead, QueriesDuringAReadSeeAConsistentGraph)
{
    // Framesets, pages and images that the agents add while the queries walk them.
    constexpr int kPages = 120;
    std::string index;
    // Page p frames its own q and the next p, and the last one, p119, frames p0 again. The frames
    // form a ring, so a size query that did not remember where it had been would not end.
    for (int i = 0; i < kPages; ++i)
    {
        const std::string n = std::to_string(i);
        index.append("<a href=\"p").append(n).append(".html\">").append(n).append("</a>");
        site.write("p" + n + ".html", "<frameset><frame src=\"q" + n + ".html\"><frame src=\"p" +
                                          std::to_string((i + 1) % kPages) + ".html\"></frameset>");
        std::string q = "<img src=\"i";
        q.append(n).append(".gif\"><a href=\"p").append(n).append(".html\">");
        site.write("q" + n + ".html", q);
        site.write("i" + n + ".gif", "GIF89a");
    }
    site.write("index.html", index);

    // Uses its own manager, constructed with 4 where the fixture's has 1. The files are written
    // before this point, so the read sees a complete site.
    CSiteManager reader(4);
    CError status;
    ASSERT_TRUE(reader.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    std::int64_t rounds = 0;
    // The queries sit in the wait condition, so they run again and again on this thread while the
    // agents add nodes. Their results are thrown away, since the graph is still growing; what
    // matters is that they return.
    const bool ended = wait_while_pumping(
        [&]
        {
            CSiteManager::CSiteTotals totals;
            reader.site_totals(totals);
            reader.total_page_size("/p0.html");
            reader.count_internal_links("/q1.html");
            reader.link_status_of("/i2.gif");
            ++rounds;
            return window.count_of(kMsgReadDone) > 0 && reader.running_agents() == 0 &&
                   reader.read_state() == 2;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
    ASSERT_TRUE(ended);
    EXPECT_GT(rounds, 0);
    CSiteManager::CSiteTotals totals;
    reader.site_totals(totals);
    // Only the finished graph has fixed totals: 120 images, and 120 p pages, 120 q pages and the
    // index, 241 in all.
    EXPECT_EQ(totals.gif_images, kPages);
    EXPECT_EQ(totals.pages, 2 * kPages + 1);
}
