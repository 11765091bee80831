// link_graph_changes_test.cpp: removing, moving and copying nodes, fixing links and setting the
// deployment status; nodes that leave the graph while reading threads may hold them.
#include "engine/graph/link_graph.h"

#include "file_test_support.h"
#include "link_graph_test_support.h"
#include "web_read_support.h"

#include "engine/storage/site_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
using NodeChanges = LinkGraphTest;

/// Every link entry of every node leads to a node of the graph that lists the page once per
/// entry, and every linking page is a node of the graph with as many entries. A pointer to a
/// node that has gone fails here (and under a sanitizer, loudly).
void expect_links_consistent(const CLinkGraph& graph)
{
    NodeList nodes;
    // The lock is held for the whole check, so no other thread can change a list between the
    // counting and the comparing. Some callers below already hold it, so the check relies on one
    // thread being able to take it twice.
    const auto lock = graph.lock();
    graph.filtered_nodes(nodes, all_elements_filter, false);
    // Links are tested by pointer value against this set, and the failure messages name only the
    // node whose list is being walked, so a stale pointer is reported without being followed.
    const std::set<const CGraphNode*> live(nodes.begin(), nodes.end());
    // Counts rather than a plain set, because a page may link to one target several times: two
    // outbound entries and one frame entry give 3, and the target must then list that page three
    // times as inbound.
    std::map<std::pair<const CGraphNode*, const CGraphNode*>, int> entries; // (page, target)
    for (const CGraphNode* page : nodes)
    {
        for (const NodeList* list : {&page->outbound, &page->contained, &page->frames})
            for (const CGraphNode* t : *list)
            {
                // A failed ASSERT in this helper leaves only the helper; the calling test goes on
                // with its next statement.
                ASSERT_TRUE(live.count(t)) << page->path() << " links to a node not in the graph";
                ++entries[{page, t}];
            }
    }
    for (const CGraphNode* t : nodes)
    {
        EXPECT_FALSE(t->retired) << t->path();
        std::map<const CGraphNode*, int> inbound;
        for (const CGraphNode* p : t->inbound)
        {
            ASSERT_TRUE(live.count(p)) << t->path() << " is linked by a node not in the graph";
            ++inbound[p];
        }
        // A page that is listed as inbound but has no entry for the target reads as 0 here, since
        // the map's operator[] adds a missing pair with that value, and so the comparison fails.
        for (const auto& [p, n] : inbound)
            EXPECT_EQ(n, (entries[{p, t}])) << p->path() << " -> " << t->path();
    }
    // The loop above sees only pages that stand in an inbound list. This one starts from the
    // page's side and finds a link whose target does not know the page at all.
    for (const auto& [link, n] : entries)
    {
        const auto& in = link.second->inbound;
        EXPECT_EQ(n, std::count(in.begin(), in.end(), link.first))
            << link.first->path() << " -> " << link.second->path();
    }
}

/// A graph of its own for one case of a table, with the fixture's owner. On the heap: a thread
/// sanitizer forgets the locks of freed memory, not those of a finished stack frame, and would
/// take a later lock at the same address for the same one.
std::unique_ptr<CLinkGraph> fresh_graph(CGraphOwner& owner)
{
    auto graph = std::make_unique<CLinkGraph>();
    // The graph is handed a pointer to the owner. The owner belongs to the fixture, so it outlives
    // a graph that is local to a test body.
    graph->set_owner(&owner);
    return graph;
}

// ---- remove_node ------------------------------------------------------------------------

TEST_F(NodeChanges, RemovingTheOnlyLinkingPageDropsABrokenExternalLinkAndCachesIt)
{
    CGraphNode* page = add("/p.html");
    link(page, "http://x.test/gone.html");
    {
        const auto lock = graph.lock();
        graph.lookup("http://x.test/gone.html")->element.set_link_status(kLinkBroken);
    }
    // Recording starts only now, so the operations published while the page and its link were set
    // up are not part of the expected list.
    CStatRecorder stats;
    graph.remove_node("/p.html");
    EXPECT_EQ(graph.lookup("/p.html"), nullptr);
    EXPECT_EQ(graph.lookup("http://x.test/gone.html"), nullptr);
    // Both counts go down for the one target: it had been counted as broken and as external, and
    // it leaves the graph together with its last linking page.
    EXPECT_EQ(stats.take_ops(), (std::vector<int>{kStatBrokenLinkFewer, kStatExternalLinkFewer}));

    // Linked again later: broken at once, without a check.
    CGraphNode* other = add("/q.html");
    // Throws away what adding /q.html published, so that the next list holds only the operations
    // of the link.
    stats.take_ops();
    link(other, "http://x.test/gone.html");
    CGraphNode* again = graph.lookup("http://x.test/gone.html");
    ASSERT_NE(again, nullptr);
    // No checker ran in between: the broken status was kept by address when the node went, and the
    // new node starts with it. Done means that it is not waiting for a check either.
    EXPECT_EQ(again->state, NodeState::Done);
    EXPECT_EQ(again->element.get_link_status(), kLinkBroken);
    EXPECT_EQ(stats.take_ops(), (std::vector<int>{kStatBrokenLink, kStatExternalLink}));
    expect_links_consistent(graph);
}

TEST_F(NodeChanges, RemovingAFileStillLinkedLeavesABrokenLink)
{
    // With two linking pages there is still a single kStatBrokenLink: the broken target is counted
    // once, not once per link. With none, the file is counted out and its node goes.
    const struct
    {
        int linkers;
        bool stays;
        std::vector<int> ops; // after the file's own links went
    } cases[] = {
        {0, false, {kStatPageFewer}},
        {1, true, {kStatPageFewer, kStatBrokenLink}},
        {2, true, {kStatPageFewer, kStatBrokenLink}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.linkers);
        const auto graph_of_case = fresh_graph(owner);
        CLinkGraph& g = *graph_of_case;
        CError err;
        std::vector<CGraphNode*> pages;
        pages.reserve(static_cast<std::size_t>(c.linkers));
        for (int i = 0; i < c.linkers; ++i)
            pages.push_back(
                g.node_for_element(CElement("/l" + std::to_string(i) + ".html", "/"), err, false));
        CGraphNode* file = g.node_for_element(CElement("/t.html", "/"), err, false);
        for (CGraphNode* p : pages)
            g.add_link("t.html", kLinkAnchor, "", "/", p, false);
        g.add_link("http://x.test/e", kLinkAnchor, "", "/", file, false);
        g.add_link("i.gif", kLinkSource, "", "/", file, false);
        // A page's link to itself must not keep it alive. With no other linker the node goes
        // although it stood in its own inbound list, and with two linkers the list ends with 2
        // entries, not 3.
        g.add_link("t.html", kLinkAnchor, "", "/", file, false); // a link to itself
        {
            // Gives the file a value in the fields that the removal has to reset, so that the
            // checks further down cannot pass on defaults. The image is marked as found because
            // that is what lets it stay as an orphan.
            const auto lock = g.lock();
            file->element.set_link_status(kLinkFound);
            file->element.set_content_flags(kContentForm);
            file->state = NodeState::Done;
            file->set_target("/elsewhere.html");
            file->set_status_code(200);
            g.lookup("/i.gif")->element.set_link_status(kLinkFound);
        }
        CStatRecorder stats;
        g.remove_node("/t.html");
        auto ops = stats.take_ops();
        // The unchecked external target had no other page: one external link fewer first.
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), kStatExternalLinkFewer);
        ops.erase(ops.begin());
        EXPECT_EQ(ops, c.ops);
        EXPECT_EQ(g.lookup("http://x.test/e"), nullptr);
        EXPECT_NE(g.lookup("/i.gif"), nullptr) << "a found file stays as an orphan";
        CGraphNode* left = g.lookup("/t.html");
        ASSERT_EQ(left != nullptr, c.stays);
        if (left)
        {
            const auto lock = g.lock();
            // The same node object is kept and reset instead of being replaced, so the pointers in
            // the linking pages' lists stay valid.
            EXPECT_EQ(left, file);
            EXPECT_EQ(left->state, NodeState::ToParse);
            EXPECT_EQ(left->element.get_link_status(), kLinkBroken);
            EXPECT_EQ(left->element.get_content_flags(), 0);
            EXPECT_TRUE(left->target().empty());
            // Compared with the code of a fresh request record, so the test does not depend on
            // which number stands for "no answer yet".
            EXPECT_EQ(left->request_data().get_status_code(), CHTTPRequestData{}.get_status_code());
            EXPECT_TRUE(left->outbound.empty() && left->contained.empty() && left->frames.empty());
            EXPECT_EQ(left->inbound.size(), pages.size());
        }
        expect_links_consistent(g);
    }
}

TEST_F(NodeChanges, RemovingARedirectAddressEndsOnlyTheAlias)
{
    CGraphNode* page = add("/index.html");
    link(page, "x");
    CGraphNode* x = graph.lookup("/x");
    // The returned node is the one to go on with: from here on a lookup of /x gives the folder's
    // node, while state_of still shows the redirect node itself.
    CGraphNode* folder = graph.redirect_node(x, "/x/");
    // The redirect of a fetch of /x to /x/: /x stands for /x/, which took its links.
    ASSERT_NE(folder, x);
    EXPECT_EQ(graph.state_of("/x"), NodeState::Redirect);
    EXPECT_EQ(x->target(), folder->path());
    EXPECT_THAT(folder->alias_names(), ElementsAre("/x"));
    // The page's entry was moved over to the folder's node, which is why removing the alias later
    // leaves the page's links untouched.
    EXPECT_EQ(page->outbound, NodeList{folder});
    EXPECT_EQ(graph.lookup("/x"), folder);

    CStatRecorder stats;
    graph.remove_node("/x");
    // An address the graph does not know is ignored: nothing is published for it, as the empty
    // list of operations shows.
    graph.remove_node("/never.html");
    EXPECT_EQ(graph.lookup("/x"), nullptr);
    EXPECT_EQ(graph.lookup(folder->path()), folder);
    EXPECT_THAT(folder->alias_names(), IsEmpty());
    EXPECT_THAT(stats.take_ops(), IsEmpty());
    expect_links_consistent(graph);
}

// ---- move_node --------------------------------------------------------------------------

TEST_F(NodeChanges, MovingANodeRekeysItAndTakesOverWhatStoodThere)
{
    const struct
    {
        const char* label;
        const char* to;
        const char* alias;
        std::vector<std::string> inbound;   // of the moved node, oldest first
        std::vector<std::string> redirects; // redirect nodes that stand for it afterwards
        std::vector<std::string> gone;      // unknown afterwards
        std::vector<int> ops_after_recount; // beyond counting the moved node out and in
        // Five nodes are made, and /old.html is dropped again in the first three cases, which
        // leaves 4. The plain move keeps 4, moving onto /b.html merges two into one (3), and a
        // redirect left behind adds one (5). In the last case /old.html stays, and its place is
        // taken by the redirect, so 5 remain.
        std::size_t nodes;                  // in the graph afterwards
    } cases[] = {
        {"plain", "/c.html", "", {"/index.html"}, {}, {"/a.html"}, {}, 4},
        {"onto a linked node",
         "/b.html",
         "",
         {"/index.html", "/index.html", "/other.html"},
         {},
         {"/a.html"},
         {kStatBrokenLinkFewer},
         3},
        {"leaving a redirect at the old address",
         "/c.html",
         "/a.html",
         {"/index.html"},
         {"/a.html"},
         {},
         {},
         5},
        {"with an alias where a broken node stood",
         "/c.html",
         "/old.html",
         {"/index.html", "/other.html"},
         {"/old.html"},
         {"/a.html"},
         {kStatBrokenLinkFewer},
         5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto graph_of_case = fresh_graph(owner);
        CLinkGraph& g = *graph_of_case;
        CError err;
        CGraphNode* index = g.node_for_element(CElement("/index.html", "/"), err, false);
        CGraphNode* other = g.node_for_element(CElement("/other.html", "/"), err, false);
        CGraphNode* a = g.node_for_element(CElement("/a.html", "/"), err, false);
        g.add_link("a.html", kLinkAnchor, "", "/", index, false);
        g.add_link("b.html", kLinkAnchor, "", "/", index, false);
        g.add_link("b.html", kLinkAnchor, "", "/", other, false);
        g.add_link("old.html", kLinkAnchor, "", "/", other, false);
        {
            const auto lock = g.lock();
            a->element.set_link_status(kLinkFound);
            a->element.set_type(element_type::kHTMLPage);
            g.lookup("/b.html")->element.set_link_status(kLinkBroken);
            g.lookup("/old.html")->element.set_link_status(kLinkBroken);
            // Only the last case needs /old.html. Elsewhere its one link is taken away on both
            // sides, first from the page and then from the target's inbound list, after which the
            // node is gone. This happens before the recorder exists, so its operations do not show
            // up.
            if (std::string_view(c.alias) != "/old.html")
            {
                g.unlink_target(other, g.lookup("/old.html"));
                g.unlink_inbound(g.lookup("/old.html"), other, false);
            }
        }
        CStatRecorder stats;
        g.move_node("/a.html", CElement(c.to, "/"), c.alias);

        // The move counts the node out under its old address and in again under the new one. A
        // kStatBrokenLinkFewer follows only when a broken node stood at the new address or at the
        // alias.
        std::vector<int> ops = {kStatPageFewer, kStatLocalPage, kStatPage};
        ops.insert(ops.end(), c.ops_after_recount.begin(), c.ops_after_recount.end());
        EXPECT_EQ(stats.take_ops(), ops);
        // The node keeps its identity through the move. Only its address changes, so pointers held
        // elsewhere still lead to the same page.
        ASSERT_EQ(g.lookup(c.to), a);
        const auto lock = g.lock();
        EXPECT_EQ(a->path(), c.to);
        EXPECT_EQ(a->element.get_link_status(), kLinkFound);
        EXPECT_FALSE(a->element.is_external());
        // When two nodes merge, the moved node's own linkers come first and those it takes over
        // follow: {index} and {index, other} become {index, index, other}.
        EXPECT_EQ(paths_of(a->inbound), c.inbound);
        EXPECT_EQ(a->alias_names(), c.redirects);
        for (const std::string& r : c.redirects)
        {
            EXPECT_EQ(g.state_of(r), NodeState::Redirect) << r;
            EXPECT_EQ(g.lookup(r), a) << r;
        }
        for (const std::string& gone : c.gone)
            EXPECT_EQ(g.lookup(gone), nullptr) << gone;
        EXPECT_EQ(g.node_count(), c.nodes);
        expect_links_consistent(g);
    }
}

TEST_F(NodeChanges, MovingOntoItsOwnAddressOnlyChangesTheElement)
{
    CGraphNode* index = add("/index.html");
    link(index, "a.html");
    CGraphNode* a = graph.lookup("/a.html");
    CElement e("/a.html", "/");
    e.set_title("renamed in place");
    graph.move_node("/a.html", e, "/a.html");
    EXPECT_EQ(graph.lookup("/a.html"), a);
    EXPECT_EQ(graph.state_of("/a.html"), a->state);
    EXPECT_NE(a->state, NodeState::Redirect);
    EXPECT_EQ(a->element.get_title(), "renamed in place");
    // Neither the test nor the element passed in sets a status, yet the node has to end as found.
    EXPECT_EQ(a->element.get_link_status(), kLinkFound);
    EXPECT_EQ(index->outbound, NodeList{a});
    // Still the index and the page: no second node and no alias node came from the move.
    EXPECT_EQ(graph.node_count(), 2u);
}

TEST_F(NodeChanges, MovingAPageDropsItsAliasNodes)
{
    CGraphNode* index = add("/index.html");
    link(index, "x.html");
    // Leaves /x.html as an alias of the node at /z.html, and moves the index page's link to that
    // node.
    CGraphNode* z = graph.redirect_node(graph.lookup("/x.html"), "/z.html");
    ASSERT_EQ(graph.lookup("/x.html"), z);
    graph.move_node("/z.html", CElement("/w.html", "/"));
    // An old alias does not follow the page to its new address; it is forgotten. The index page's
    // link survives because it already pointed at the node and not at the alias.
    EXPECT_EQ(graph.lookup("/x.html"), nullptr);
    EXPECT_EQ(graph.lookup("/w.html"), z);
    EXPECT_THAT(z->alias_names(), IsEmpty());
    EXPECT_EQ(index->outbound, NodeList{z});
    expect_links_consistent(graph);
}

TEST_F(NodeChanges, MovedPageTakesItsLocalCallsQuorsetEntriesAndTessalFileAlong)
{
    TempFolder temp;
    // This folder and the chosen site are set through free functions and not on the graph. They
    // would outlast the test, so they are put back at its end.
    set_site_info_folder(temp.model("SiteInfo") + "\\");
    CError err;
    // The site is chosen before the rules are written, because the calls that find and load the
    // file are given only the page's address.
    ASSERT_TRUE(select_site_folder("http://h/site", err));
    {
        TessalList rules;
        rules.push_back(std::make_unique<CAssertionNode>());
        rules.back()->flags = kTessalDisplayText | kTessalPresence;
        rules.back()->text = "welcome";
        std::string path;
        ASSERT_TRUE(next_free_tessal_file("/f.asp", path));
        ASSERT_TRUE(write_tessal_file(path, "/f.asp", rules, err));
    }
    CGraphNode* page = add("/f.asp");
    CGraphNode* call = add("/f.asp?x=1");
    // Ties the address with parameters to its page. This relation makes the move rename /f.asp?x=1
    // to /g.asp?x=1 although only /f.asp is named in the call.
    ASSERT_TRUE(graph.set_local_calls_with_params("/f.asp", NodeList{call}, err));
    std::int64_t changes = 0;
    graph.with_quorset_store(
        [&](CActivePageStore& store)
        {
            store.store("/f.asp", CActivePageNode{1, {"/f.asp?x=1"}});
            // Read after the store, so that the later comparison counts only the changes made by
            // the move.
            changes = store.change_counter();
        });

    graph.move_node("/f.asp", CElement("/g.asp", "/"));

    EXPECT_EQ(graph.lookup("/g.asp"), page);
    EXPECT_EQ(graph.lookup("/g.asp?x=1"), call);
    // The old address with parameters must be unknown; otherwise the call would be reachable under
    // two names.
    EXPECT_EQ(graph.lookup("/f.asp?x=1"), nullptr);
    NodeList calls;
    ASSERT_TRUE(graph.locals_calls_with_params_of("/g.asp", calls, err));
    EXPECT_EQ(calls, NodeList{call});
    graph.with_quorset_store(
        [&](CActivePageStore& store)
        {
            EXPECT_EQ(store.find("/f.asp"), nullptr);
            ASSERT_NE(store.find("/g.asp"), nullptr);
            // The entry is found under the new page address, but its text is carried over
            // unchanged: it still says /f.asp?x=1 while the node itself is now /g.asp?x=1.
            EXPECT_THAT(store.find("/g.asp")->entries, ElementsAre("/f.asp?x=1"));
            EXPECT_EQ(store.find("/g.asp")->ignore_flag, 1);
            // Two steps on the counter for one move: the entry goes from the old key and arrives
            // under the new one.
            EXPECT_EQ(store.change_counter(), changes + 2);
        });
    TessalList moved;
    std::string path;
    ASSERT_TRUE(load_tessals("/g.asp", moved, path, err));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->text, "welcome");
    // A page without rules is no error: the load succeeds and empties the list, which still held
    // the rule loaded just before.
    ASSERT_TRUE(load_tessals("/f.asp", moved, path, err));
    EXPECT_THAT(moved, IsEmpty());

    set_site_info_folder("");
    reset_site_folder_name();
}

// ---- copy_node --------------------------------------------------------------------------

TEST_F(NodeChanges, CopyKeepsTheLinksAndStartsTheTessalsUndecided)
{
    const struct
    {
        const char* label;
        bool destination_exists;
        bool source_links_to_destination;
    } cases[] = {
        {"new path", false, false},
        {"onto a linked node", true, false},
        {"onto a node the source links to", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto graph_of_case = fresh_graph(owner);
        CLinkGraph& g = *graph_of_case;
        CError err;
        CGraphNode* s = g.node_for_element(CElement("/a.html", "/"), err, false);
        CGraphNode* other = g.node_for_element(CElement("/other.html", "/"), err, false);
        g.add_link("x.gif", kLinkSource, "", "/", s, false);
        g.add_link("http://e.test/", kLinkAnchor, "", "/", s, false);
        g.add_link("y.html", kLinkAnchor, "", "/", s, false);
        if (c.source_links_to_destination)
            g.add_link("b.html", kLinkAnchor, "", "/", s, false);
        if (c.destination_exists)
            g.add_link("b.html", kLinkAnchor, "", "/", other, false);
        {
            const auto lock = g.lock();
            s->element.set_link_status(kLinkFound);
            s->level = 2;
            s->state = NodeState::Done;
            // Two failed rules that differ only in failure_count. The copy must end with one of
            // them, since the record with count 1 is not taken over.
            for (std::int32_t failures : {0, 1})
            {
                auto rule = std::make_unique<CAssertionNode>();
                rule->result = kTessalFailed;
                rule->failure_count = failures; // 1: a failure record of a global Tessal
                s->own_tessals().push_back(std::move(rule));
            }
            // In the first case nothing stands at /b.html and the lookup gives null. Otherwise
            // level 3 differs from the source's 2, so the test can tell whose level the copy ends
            // with.
            if (CGraphNode* b = g.lookup("/b.html"))
                b->level = 3;
        }
        // Taken by value before the copy, so the expected order is built from the links as they
        // were and not from lists the copy may have changed.
        const NodeList source_outbound = s->outbound;
        CStatRecorder stats;
        CElement destination("/b.html", "/");
        destination.set_link_status(kLinkFound);
        g.copy_node(CElement("/a.html", "/"), destination);

        CGraphNode* n = g.lookup("/b.html");
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n, s);
        const auto lock = g.lock();
        EXPECT_EQ(n->path(), "/b.html");
        EXPECT_EQ(n->state, NodeState::Done);
        EXPECT_EQ(n->element.get_link_status(), kLinkFound);
        // The level belongs to the place and not to the content: a node that stood there keeps its
        // 3, a new one starts at 0, and the source's 2 is never used.
        EXPECT_EQ(n->level, c.destination_exists ? 3u : 0u);
        ASSERT_EQ(n->tessals().size(), 1u);
        // A result says something about the page it was found on, so the copied rule starts
        // undecided while the source keeps its failure.
        EXPECT_EQ(n->tessals()[0]->result, kTessalUndecided);
        EXPECT_EQ(s->tessals()[0]->result, kTessalFailed) << "the source keeps its results";
        // The copy's lists come out reversed; its link to the destination's path is a link to
        // itself.
        NodeList expected(source_outbound.rbegin(), source_outbound.rend());
        // For the third case the source lists e.test, y and b. Reversed that is b, y, e.test, and
        // with b replaced by the copy it becomes: copy, y, e.test.
        if (c.source_links_to_destination)
            std::replace(expected.begin(), expected.end(), source_outbound.back(), n);
        EXPECT_EQ(n->outbound, expected);
        for (const CGraphNode* t : n->outbound)
        {
            // The copy itself is left out because its inbound list may begin with another page,
            // such as /other.html, which linked to the address earlier.
            if (t != n)
            {
                EXPECT_EQ(t->inbound.front(), n) << t->path() << ": the copy is its oldest";
            }
        }
        EXPECT_EQ(g.lookup("/x.gif")->inbound, (NodeList{n, s}));
        if (c.destination_exists)
        {
            // A page that linked to the old node at this address now links to the copy, without a
            // new link being made.
            EXPECT_EQ(other->outbound, NodeList{n});
        }
        // The node that stood there was never read: counting it out publishes nothing.
        EXPECT_EQ(stats.take_ops(), (std::vector<int>{kStatLocalPage, kStatPage}));
        expect_links_consistent(g);
    }
}

TEST_F(NodeChanges, CopyOfAnUnknownSourceOrOntoItselfChangesNothing)
{
    CGraphNode* a = add("/a.html");
    link(a, "b.html");
    const std::size_t before = graph.node_count();
    CStatRecorder stats;
    // The node count taken above would show a destination node that was created before the source
    // turned out to be unknown.
    graph.copy_node(CElement("/none.html", "/"), CElement("/c.html", "/"));
    graph.copy_node(CElement("/a.html", "/"), CElement("/a.html", "/"));
    graph.move_node("/none.html", CElement("/d.html", "/"));
    EXPECT_EQ(graph.node_count(), before);
    EXPECT_EQ(graph.lookup("/a.html"), a);
    EXPECT_THAT(stats.take_ops(), IsEmpty());
}

// ---- change_link and set_deploy_status --------------------------------------------------

TEST_F(NodeChanges, ChangeLinkRepointsEveryEntryOrReportsTheUnknownAddress)
{
    // The old address is looked up as well as the new one, and the error names the one that is
    // missing. The new address needs a node already: change_link does not create it.
    const struct
    {
        const char* old_url;
        const char* new_url;
        const char* subject; // empty: no failure
    } cases[] = {
        {"/nowhere.html", "/here.html", "/nowhere.html"},
        {"/gone.html", "/nowhere.html", "/nowhere.html"},
        {"/gone.html", "/here.html", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.old_url) + " -> " + c.new_url);
        const auto graph_of_case = fresh_graph(owner);
        CLinkGraph& g = *graph_of_case;
        CError err;
        CGraphNode* page = g.node_for_element(CElement("/p.html", "/"), err, false);
        CGraphNode* here = g.node_for_element(CElement("/here.html", "/"), err, false);
        g.add_link("gone.html", kLinkAnchor, "", "/", page, false);
        // The same target stands in two different lists of the page, so a change that went through
        // only one of them would leave the old node linked.
        g.add_link("gone.html", kLinkFrame, "", "/", page, false);
        g.add_link("here.html", kLinkAnchor, "", "/", page, false);
        CGraphNode* gone = g.lookup("/gone.html");
        {
            const auto lock = g.lock();
            gone->element.set_link_status(kLinkBroken);
        }
        CStatRecorder stats;
        g.change_link(page, c.old_url, c.new_url, err);

        // The lock is free again either way.
        auto other_thread = std::async(std::launch::async, [&] { return g.lock().owns_lock(); });
        ASSERT_EQ(other_thread.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(other_thread.get());

        const auto lock = g.lock();
        if (*c.subject)
        {
            EXPECT_EQ(err.get_code(), CError::kKeyNotFound);
            EXPECT_EQ(err.get_subject(), c.subject);
            // A failed change leaves both sides as they were; no entry may be moved before both
            // addresses are known.
            EXPECT_EQ(page->outbound, (NodeList{gone, here}));
            EXPECT_EQ(page->frames, NodeList{gone});
            EXPECT_EQ(gone->inbound.size(), 2u);
            EXPECT_THAT(stats.take_ops(), IsEmpty());
        }
        else
        {
            EXPECT_TRUE(err.ok());
            // The entry is replaced in place and not merged with the link that was already there.
            // Two outbound entries and one frame entry make the three inbound entries checked
            // below.
            EXPECT_EQ(page->outbound, (NodeList{here, here}));
            EXPECT_EQ(page->frames, NodeList{here});
            EXPECT_EQ(here->inbound, (NodeList{page, page, page}));
            EXPECT_EQ(g.lookup("/gone.html"), nullptr) << "nothing links to the broken node";
            EXPECT_EQ(stats.take_ops(), std::vector<int>{kStatBrokenLinkFewer});
        }
        expect_links_consistent(g);
    }
}

TEST_F(NodeChanges, SetDeployStatus)
{
    add("/a.html");
    CError err;
    graph.set_deploy_status("/a.html", "Deployed", err);
    EXPECT_TRUE(err.ok());
    bool found = false;
    EXPECT_EQ(graph.element_of("/a.html", found).get_deploy_status_text(), "Deployed");
    // The error object is still clean from the first call, so the code and the subject below come
    // from this one.
    graph.set_deploy_status("/b.html", "Deployed", err);
    EXPECT_EQ(err.get_code(), CError::kKeyNotFound);
    EXPECT_EQ(err.get_subject(), "/b.html");
}

// ---- Retired nodes ----------------------------------------------------------------------

TEST_F(NodeChanges, ARemovedNodeAThreadHoldsIsRetiredUntilTheLastHoldEnds)
{
    CGraphNode* index = add("/index.html");
    link(index, "p.html");
    CGraphNode* held = nullptr;
    {
        // Two holds are nested to show that the end of the inner one frees nothing as long as the
        // outer one lasts.
        const CLinkGraph::CNodeHold outer(graph);
        {
            const CLinkGraph::CNodeHold reader(graph);
            held = graph.dequeue(); // as an agent takes it
            ASSERT_EQ(held, graph.lookup("/p.html"));
            // The queue still has an entry for the node when it leaves the graph. The dequeue
            // further down must skip it and return null.
            graph.enqueue(held, false); // in the queue a second time, as after a requeue
            link(held, "http://x.test/only-from-p");
            // At this point index.html still links to the page, so the node stays as a broken
            // target. It leaves the graph with the next call, which takes away its last link.
            graph.remove_node("/p.html");
            graph.remove_node("/index.html");
            EXPECT_EQ(graph.node_count(), 0u);

            // Still readable, out of every list, and the operations that link leave it alone.
            const auto lock = graph.lock();
            EXPECT_TRUE(held->retired);
            EXPECT_EQ(held->state, NodeState::Done);
            EXPECT_TRUE(held->outbound.empty() && held->inbound.empty());
            EXPECT_EQ(graph.dequeue(), nullptr);
            // A retired node must not get new links, since it would then stand in the inbound
            // lists of live nodes and be left there when it is freed. The target is not created
            // either, as the node count of 0 shows.
            EXPECT_EQ(graph.link_target(CElement("/new.html", "/"), held, false), nullptr);
            graph.add_link("new.html", kLinkAnchor, "", "/", held, false);
            graph.enqueue(held, true);
            // With a retired node there is nothing to redirect, so the caller gets its own node
            // back and can go on with it.
            EXPECT_EQ(graph.redirect_node(held, "/moved.html"), held);
            graph.clear_node_links(held);
            EXPECT_EQ(graph.node_count(), 0u);
            EXPECT_EQ(graph.queue_count(), 0u);
            EXPECT_EQ(graph.retired_node_count(), 3u); // the page, its target and index.html
        }
        EXPECT_EQ(graph.retired_node_count(), 3u) << "another hold is still there";
    }
    // The last hold has ended and the nodes are freed, so the pointer in held must not be used
    // from here on.
    EXPECT_EQ(graph.retired_node_count(), 0u);
}

// ---- While agents and checkers run --------------------------------------------------------

using NodeChangesWhileReading = web_read::CWebReadTest;

TEST_F(NodeChangesWhileReading, RemovalsMovesAndCopiesWhileAgentsAndCheckersRun)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    constexpr int kPages = 150;
    site_read::CTempSite site;
    const std::string padding(3000, 'x');
    auto page_name = [](int i) { return "p" + std::to_string(i) + ".html"; };
    std::string index;
    // The index names only the first ten pages. The others are reached through the neighbour
    // links, which form a ring from page 0 to page 149 and back.
    for (int i = 0; i < 10; ++i)
        index += "<a href=\"" + page_name(i) + "\">p</a>";
    site.write("index.html", index);
    // The jump (i * 7 + 3) % 150 reaches every page exactly once, because 7 and 150 have no common
    // factor. The 404 address is shared by three neighbours: pages 3, 4 and 5 all use ?1.
    for (int i = 0; i < kPages; ++i)
    {
        // Neighbours, a jump, an image and two external links, each shared with another page.
        site.write(
            page_name(i),
            "<html><title>p</title><body>" + padding + "<a href=\"" + page_name((i + 1) % kPages) +
                "\">n</a><a href=\"" + page_name((i * 7 + 3) % kPages) + "\">j</a><img src=\"i" +
                std::to_string(i % 5) + ".gif\"><a href=\"" +
                server.url("/slow/" + std::to_string(5 + i % 20) + "?" + std::to_string(i / 2)) +
                "\">e</a><a href=\"" + server.url("/status/404?" + std::to_string(i / 3)) +
                "\">f</a></body></html>");
    }
    for (int i = 0; i < 5; ++i)
        site.write("i" + std::to_string(i) + ".gif", "GIF89a");

    // A fixed seed gives the same sequence of page numbers in each run; only the timing of the
    // threads differs.
    std::mt19937 random(1234);
    int step = 0;
    int retired_seen_while_others_held = 0;
    {
        // Declared before the manager and so destroyed after it: the window is still there while
        // the manager shuts down.
        CHeadlessMainWindow window;
        const auto owned_manager = std::make_unique<CSiteManager>(4); // heap: see fresh_graph
        CSiteManager& manager = *owned_manager;
        CLinkGraph& graph = manager.graph();
        // The changes the file operations make, on this thread, as the user interface makes them.
        auto change_something = [&]
        {
            const int i = static_cast<int>(random() % kPages);
            const std::string path = "/" + page_name(i);
            // The step is counted up before the case runs, so the second change (step 1) already
            // sees 2 and moves its page to m2.html. As the step never repeats, neither do the
            // names of moved and copied pages.
            switch (step++ % 6)
            {
            case 0:
                graph.remove_node(path);
                break;
            case 1:
                graph.move_node(path, CElement("m" + std::to_string(step) + ".html", "/"),
                                step % 4 == 1 ? path : std::string());
                break;
            case 2:
                graph.copy_node(CElement(page_name(i), "/"),
                                CElement("c" + std::to_string(step) + ".html", "/"));
                break;
            case 3:
            {
                // Between the lookup and the change the graph is not locked by this thread. The
                // hold keeps the node readable even if it leaves the graph in that gap.
                const CLinkGraph::CNodeHold hold(graph); // the page pointer is kept meanwhile
                // The address may have been moved or removed by an earlier step, in which case the
                // change fails. That is expected here and not an error of the test.
                CError ignored;
                if (CGraphNode* page = graph.lookup("/" + page_name((i + 1) % kPages)))
                    graph.change_link(page, path, "/index.html", ignored);
                break;
            }
            case 4:
                graph.remove_node(server.url("/status/404?" + std::to_string(i / 3)));
                break;
            default:
                // Moves the page onto its own address with a fresh element, while an agent may be
                // reading that page.
                graph.move_node(path, CElement(page_name(i), "/"));
                break;
            }
            // Sampled after each change: a node is waiting to be freed while at least one agent or
            // checker runs. Without such a moment the run would prove nothing about holds, which
            // the last check guards against.
            if (manager.running_agents() + manager.running_external_agents() > 0 &&
                graph.retired_node_count() > 0)
                ++retired_seen_while_others_held;
            // This thread owns the window, so its messages are handled only when they are pumped
            // here. Without this the conditions of run_until would not come true.
            pump_messages();
        };
        auto run_until = [&](const std::function<bool()>& done)
        {
            const auto deadline = std::chrono::steady_clock::now() + site_read::kPatience;
            while (!done() && std::chrono::steady_clock::now() < deadline)
                change_something();
            // Asked once more after the deadline, so that work that finished during the last
            // change still counts.
            return done();
        };

        CError status;
        ASSERT_TRUE(
            manager.Initialize(site_read::local_settings(site.root()), kAccessLocalFolder, status));
        ASSERT_TRUE(run_until(
            [&]
            {
                // Either message ends the wait: the test demands that reading ends, not that it
                // succeeds while pages vanish. The agents must also have stopped, since one may
                // still run when the message arrives.
                return window.count_of(kMsgReadDone) + window.count_of(kMsgReadFailed) > 0 &&
                       manager.running_agents() == 0 && manager.read_state() == 2;
            }));
        // Remembered so that the checks below can tell that changes were made in both phases,
        // during reading and during the external check.
        const int steps_while_reading = step;

        manager.check_external_links();
        ASSERT_TRUE(run_until(
            [&]
            {
                return window.count_of(kMsgExternalCheckDone) > 0 &&
                       manager.running_external_agents() == 0 && manager.external_state() == 3;
            }));
        EXPECT_GT(steps_while_reading, 0);
        EXPECT_GT(step, steps_while_reading);

        expect_links_consistent(graph);
        // Every thread that could hold a retired node has ended: nothing waits any more.
        EXPECT_EQ(graph.retired_node_count(), 0u);
        EXPECT_TRUE(manager.external_queue_empty());
    }
    EXPECT_GT(retired_seen_while_others_held, 0) << "no node was ever retired while held";
    // Placed after the block, because the manager and its threads are gone only when the block has
    // been left.
    expect_no_thread_left();
}
} // namespace
