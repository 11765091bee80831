/*
 * Exercises the link graph through a fixture that supplies a graph, its owner, and the shorthands
 * add and link. Adding or linking an address creates a node whose state says how it is to be read;
 * nodes worth reading go into a queue once, and the owner is woken for them. Further groups cover
 * redirects, levels, statistics and link checks, which turn a node to Done and record whether its
 * target was found. The attempts field serves as a witness throughout: -1 for a node never queued
 * or tried, 0 once queued, 1 after a finished check. Two tests run several threads against one
 * graph.
 */
#include "engine/graph/link_graph.h"

#include "file_test_support.h"
#include "link_graph_test_support.h"
#include "web_read_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace
{
using LinkGraph = LinkGraphTest;

// The chain is /a.html to /b.html to /c.html. lookup goes to its end, element_of goes one step,
// and state_of goes none, so the three calls give three different answers for the same address.
TEST_F(LinkGraph, LookupFollowsRedirectChainsAndElementOfOneStep)
{
    CGraphNode* a = add("/a.html");
    CGraphNode* b = add("/b.html");
    CGraphNode* c = add("/c.html");
    {
        auto lock = graph.lock();
        a->state = NodeState::Redirect;
        a->set_target("/b.html");
        b->state = NodeState::Redirect;
        b->set_target("/c.html");
        b->element.set_title("middle");
    }
    EXPECT_EQ(graph.lookup("/a.html"), c);
    bool found = false;
    // Only b carries the title, so "middle" rules out both an answer from a itself and one from
    // the end of the chain.
    EXPECT_EQ(graph.element_of("/a.html", found).get_title(), "middle");
    EXPECT_TRUE(found);
    EXPECT_EQ(graph.state_of("/a.html"), NodeState::Redirect);

    graph.element_of("/nowhere.html", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(graph.lookup("/nowhere.html"), nullptr);
}

// b is already a redirect to c when a is sent to /b.html. The call returns c, the node at the end,
// and leaves b's own target as it was.
TEST_F(LinkGraph, RedirectOntoARedirectNodeKeepsTheChain)
{
    CGraphNode* a = add("/a.html");
    CGraphNode* b = add("/b.html");
    CGraphNode* c = add("/c.html");
    ASSERT_EQ(graph.redirect_node(b, "/c.html"), c);
    EXPECT_EQ(graph.redirect_node(a, "/b.html"), c);
    EXPECT_EQ(b->target(), "/c.html");
    EXPECT_EQ(graph.lookup("/a.html"), c);
    EXPECT_EQ(graph.lookup("/b.html"), c);
    // The end node collects the names of the whole chain, in the order in which the redirects were
    // made.
    EXPECT_THAT(c->alias_names(), ElementsAre("/b.html", "/a.html"));
}

// A page that moved for good is listed once, by way of its old address, whichever of its two
// addresses was reached first; it is referred to by the pages that hold the old address only,
// those linking to it after the redirect was known included; a temporary redirect is no move.
TEST_F(LinkGraph, MovedPagesAreKnownByTheirOldAddressAndThePagesThatHoldIt)
{
    CGraphNode* start = add("/index.html");
    CGraphNode* products = add("/products.html");
    CGraphNode* late = add("/late.html");
    link(products, "target.html"); // the new address, reached through its own link first
    CGraphNode* target = graph.lookup("/target.html");
    ASSERT_NE(target, nullptr);
    {
        auto lock = graph.lock();
        target->set_status_code(200);
    }
    link(start, "moved.html");
    link(start, "temporary.html");
    // Both old addresses lead to the same target from the same page, so the status alone, 301
    // against 302, decides which one counts as a move.
    for (const auto& [old_address, status] :
         {std::pair<const char*, int>{"/moved.html", 301}, {"/temporary.html", 302}})
    {
        CGraphNode* old_node = graph.lookup(old_address);
        ASSERT_NE(old_node, nullptr);
        {
            auto lock = graph.lock();
            old_node->set_status_code(status);
        }
        ASSERT_EQ(graph.redirect_node(old_node, "/target.html"), target);
    }
    link(late, "moved.html"); // after the redirect: the entry goes to the new page

    NodeList moved;
    graph.moved_nodes(moved, CFilter());
    // The node is listed under its new path, and once, although two redirects and a direct link
    // lead to it.
    EXPECT_EQ(paths_of(moved), std::vector<std::string>{"/target.html"});
    std::vector<std::string> old_addresses;
    NodeList referring;
    graph.permanent_moves_of(target, old_addresses, referring, CFilter());
    EXPECT_EQ(old_addresses, std::vector<std::string>{"/moved.html"});
    // /products.html is absent because it holds only the new address. /index.html holds a
    // permanent and a temporary old address and still appears once.
    EXPECT_EQ(paths_of(referring), (std::vector<std::string>{"/index.html", "/late.html"}));

    // A page that leaves the graph leaves the old address's list too.
    graph.remove_node("/late.html");
    // Both lists still hold the first answer; emptying them makes the comparison below depend on
    // the second call alone.
    referring.clear();
    old_addresses.clear();
    graph.permanent_moves_of(target, old_addresses, referring, CFilter());
    EXPECT_EQ(paths_of(referring), std::vector<std::string>{"/index.html"});
}

// With a and b pointing at each other there is no final node, so lookup has to give up with null
// instead of walking round for ever.
TEST_F(LinkGraph, LookupOfACircleOfRedirectsEnds)
{
    CGraphNode* a = add("/a.html");
    CGraphNode* b = add("/b.html");
    {
        auto lock = graph.lock();
        a->state = NodeState::Redirect;
        a->set_target("/b.html");
        b->state = NodeState::Redirect;
        b->set_target("/a.html");
    }
    EXPECT_EQ(graph.lookup("/a.html"), nullptr);
}

// The defaults are not uniform: an unknown address counts as broken and as having active content,
// yet its state is Done, so a caller cannot take Done as proof that the node exists.
TEST_F(LinkGraph, UnknownURLsAnswerTheirDefaults)
{
    EXPECT_TRUE(graph.is_broken("/x"));
    EXPECT_TRUE(graph.has_active_content("/x"));
    EXPECT_FALSE(graph.is_found("/x"));
    EXPECT_FALSE(graph.is_external("/x"));
    EXPECT_EQ(graph.http_status_of("/x"), 404);
    EXPECT_EQ(graph.state_of("/x"), NodeState::Done);
    EXPECT_EQ(graph.inbound_count("/x"), 0u);

    CError err;
    EXPECT_FALSE(graph.has_outbound_links("/x", err, all_elements_filter));
    EXPECT_EQ(err.get_code(), 66);
    EXPECT_EQ(err.get_subject(), "/x");
    CError calls_err;
    NodeList out;
    // Both queries fail with code 66, but this one names "UNKNOWN" as the subject where the one
    // above names the address asked for.
    EXPECT_FALSE(graph.locals_calls_with_params_of("/x", out, calls_err));
    EXPECT_EQ(calls_err.get_code(), 66);
    EXPECT_EQ(calls_err.get_subject(), "UNKNOWN");
}

// Adding a node both sets its state from the kind of address and publishes statistics. Since the
// recorder is emptied after each case, the expected list must match exactly what that one add
// published.
TEST_F(LinkGraph, ClassifiesAddedNodesAndPublishesTheirOps)
{
    CStatRecorder stats;
    const struct
    {
        const char* path;
        NodeState state;
        std::vector<int> ops;
    } cases[] = {
        {"/p.html", NodeState::ToParse, {kStatLocalPage}},
        {"/i.gif", NodeState::ToFetch, {kStatGIF}},
        {"/i.jpg", NodeState::ToFetch, {kStatJPEG}},
        {"/doc.zip", NodeState::ToFetch, {kStatFile}},
        {"mailto:ann@h", NodeState::Done, {kStatMailLink}},
        {"/map.map", NodeState::ImageMap, {kStatFile}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        CGraphNode* node = add(c.path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->state, c.state);
        EXPECT_EQ(stats.take_ops(), c.ops);
    }
}

// One rule decides what reading a node means, for a new link, a node the site manager adds and
// a node an agent puts back into the queue after a failed fetch (which once turned an image
// map into a plain file).
TEST_F(LinkGraph, ReadStateComesFromTheElementAlikeForNewAndRequeuedNodes)
{
    using namespace element_type;
    constexpr int kLocal = CGraphOwner::kModeLocalFolder;
    constexpr int kHTTP = CGraphOwner::kModeHTTP;
    const struct
    {
        int type;
        bool server_side;
        int mode;
        NodeState state;  // to read it (again)
        NodeState linked; // a new link to it
    } cases[] = {
        {kHTMLPage, false, kLocal, NodeState::ToParse, NodeState::ToParse},
        {kCGI, false, kLocal, NodeState::ToFetch, NodeState::ToFetch},
        {kCGI, true, kLocal, NodeState::ToParse, NodeState::ToParse},
        {kCGI, false, kHTTP, NodeState::ToParse, NodeState::ToParse},
        {kImageMap, false, kLocal, NodeState::ImageMap, NodeState::ImageMap},
        {kImageMap, false, kHTTP, NodeState::ImageMap, NodeState::ImageMap},
        // Without a word processor a document is a file.
        {kWordDocument, false, kLocal, NodeState::ToFetch, NodeState::ToFetch},
        {kGIF, false, kHTTP, NodeState::ToFetch, NodeState::ToFetch},
        {kMailto, false, kLocal, NodeState::Done, NodeState::Done},
        {kDominoDocument, false, kHTTP, NodeState::ToParse, NodeState::ToParse},
        // In a folder a Domino object is a server's answer no file holds: found, not read.
        {kDominoDocument, false, kLocal, NodeState::ToFetch, NodeState::Done},
    };
    CGraphNode* page = add("/page.html");
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
        // The mode has to be set before the state is asked for, because it is part of the rule: a
        // CGI element that is not server side is fetched in a local folder but parsed over HTTP.
        owner.mode = c.mode;
        CElement e;
        // The running number gives each case a new address, /target0 to /target10, so link_target
        // creates a node each time and cannot return one whose state an earlier case decided.
        e.set_path("/target" + std::to_string(n++));
        e.set_type(c.type);
        e.set_server_side(c.server_side);
        EXPECT_EQ(graph.state_for_element(e), c.state);
        CGraphNode* node = graph.link_target(e, page, false);
        ASSERT_NE(node, nullptr);
        // The lock lasts until the end of this round and is released before the next link_target
        // call. state_for_element is thus used both without the lock, above, and with it held.
        auto lock = graph.lock();
        EXPECT_EQ(node->state, c.linked);
        // What an agent requeues the node with once its fetch failed.
        EXPECT_EQ(graph.state_for_element(node->element), c.state);
    }
}

// Linking does two separate things: it records the link on the target every time, and it queues
// the target at most once in its life.
TEST_F(LinkGraph, SecondLinkAddsInboundButNeverQueuesAgain)
{
    CGraphNode* start = add("/index.html");
    start->level = 1;
    CGraphNode* other = add("/other.html");
    other->level = 1;
    link(start, "a.html");
    link(other, "a.html");
    CGraphNode* a = graph.lookup("/a.html");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->inbound.size(), 2u);
    // Two links have arrived, but there is one queue entry and one wake of the owner.
    EXPECT_EQ(graph.queue_count(), 1u);
    EXPECT_EQ(owner.wakes.load(), 1);

    // Even once read and set back to parse, a node that was queued stays out of the queue.
    EXPECT_EQ(graph.dequeue(), a);
    a->state = NodeState::ToParse;
    // This page linked to the target before. The inbound list still grows to three, so it counts
    // links and not distinct pages.
    link(start, "a.html");
    EXPECT_TRUE(graph.is_queue_empty());
    EXPECT_EQ(a->inbound.size(), 3u);
}

// A target's level is the linking page's level plus one, kept only if it is lower than what the
// target has. From level 4 it becomes 5, from level 1 it drops to 2, and the repeated link from
// level 4 leaves it at 2.
TEST_F(LinkGraph, LinkingLowersLevelsOnly)
{
    CGraphNode* deep = add("/deep.html");
    deep->level = 4;
    CGraphNode* top = add("/top.html");
    top->level = 1;
    link(deep, "p.html");
    CGraphNode* p = graph.lookup("/p.html");
    EXPECT_EQ(p->level, 5u);
    link(top, "p.html");
    EXPECT_EQ(p->level, 2u);
    link(deep, "p.html");
    EXPECT_EQ(p->level, 2u);
}

// The switch affects the queue only. Nodes and links are still made, while both link and a direct
// enqueue leave the queue empty and the owner asleep.
TEST_F(LinkGraph, QueueingDisabledStillCreatesAndLinks)
{
    CGraphNode* start = add("/index.html");
    start->level = 1;
    graph.set_queueing_enabled(false);
    link(start, "a.html");
    graph.enqueue(start, true);
    CGraphNode* a = graph.lookup("/a.html");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, NodeState::ToParse);
    // Still -1, the mark of a node that was never queued; this is what the level limit test looks
    // at as well.
    EXPECT_EQ(a->attempts, -1);
    EXPECT_THAT(paths_of(start->outbound), ElementsAre("/a.html"));
    // The lists of a page still to parse are not shown.
    NodeList shown;
    CError err;
    graph.outbound_nodes_of("/index.html", shown, all_elements_filter, err);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(err.ok());
    EXPECT_TRUE(graph.is_queue_empty());
    EXPECT_EQ(owner.wakes.load(), 0);

    // A node created while queueing was off is not lost: the next link to it queues it, unlike a
    // node that has already been through the queue.
    graph.set_queueing_enabled(true);
    link(start, "a.html");
    EXPECT_EQ(graph.queue_count(), 1u);
}

// With a limit of 2, a page at level 1 queues its target, which lands on level 2. That target has
// reached the limit, so its own links create nodes without queueing them.
TEST_F(LinkGraph, LevelLimitStopsQueueingExceptFromOrphans)
{
    owner.limit = 2;
    CGraphNode* start = add("/index.html");
    start->level = 1;
    link(start, "a.html");
    CGraphNode* a = graph.lookup("/a.html");
    EXPECT_EQ(a->level, 2u);
    link(a, "b.html");
    EXPECT_EQ(graph.lookup("/b.html")->attempts, -1); // a is at the limit

    // A page that the latest level pass missed is read after the main reading; its links are
    // followed whatever their depth.
    CGraphNode* orphan = add("/orphan.html");
    link(orphan, "c.html");
    EXPECT_EQ(graph.lookup("/c.html")->attempts, 0);
}

// The graph remembers the outcome for an external address after its node is gone. A new link to
// that address then starts out Done and broken, and the statistics are published as for a link
// just found broken.
TEST_F(LinkGraph, ExternalResultCacheBringsBackABrokenLinkWithoutACheck)
{
    CStatRecorder stats;
    CGraphNode* page = add("/index.html");
    link(page, "http://x.test/gone.html");
    CGraphNode* gone = graph.lookup("http://x.test/gone.html");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->state, NodeState::ToFetch);
    {
        auto lock = graph.lock();
        gone->element.set_link_status(kLinkBroken);
        gone->state = NodeState::Done;
    }
    // Discards what adding the page and the link published, so that the next comparison sees the
    // removal only.
    stats.take_ops();

    {
        auto lock = graph.lock();
        // A link is held at both ends, so both must be undone: first the page's entry for the
        // target, then the target's entry for the page. The second step leaves the target without
        // inbound links, and the graph drops it.
        graph.unlink_target(page, gone);
        graph.unlink_inbound(gone, page, false);
    }
    EXPECT_EQ(graph.lookup("http://x.test/gone.html"), nullptr);
    // The removal takes back two counts, one for the broken link and one for the external link, in
    // this order; the return of the link below adds the same two again.
    EXPECT_EQ(stats.take_ops(), (std::vector<int>{kStatBrokenLinkFewer, kStatExternalLinkFewer}));

    link(page, "http://x.test/gone.html");
    CGraphNode* again = graph.lookup("http://x.test/gone.html");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->state, NodeState::Done);
    EXPECT_EQ(again->element.get_link_status(), kLinkBroken);
    EXPECT_EQ(stats.take_ops(), (std::vector<int>{kStatBrokenLink, kStatExternalLink}));

    // Once the cache is cleared the next new node is checked again.
    {
        auto lock = graph.lock();
        graph.unlink_target(page, again);
        graph.unlink_inbound(again, page, false);
    }
    graph.clear_external_results();
    link(page, "http://x.test/gone.html");
    EXPECT_EQ(graph.lookup("http://x.test/gone.html")->state, NodeState::ToFetch);
}

// Losing the last link drops external nodes and internal ones not yet found. An internal file
// known to exist stays in the graph with an empty inbound list.
TEST_F(LinkGraph, FoundInternalFileStaysWhenNothingLinksToIt)
{
    CGraphNode* page = add("/index.html");
    link(page, "i.gif");
    CGraphNode* image = graph.lookup("/i.gif");
    auto lock = graph.lock();
    image->element.set_link_status(kLinkFound);
    graph.unlink_target(page, image);
    graph.unlink_inbound(image, page, false);
    // This lookup runs while the test still holds the lock taken above.
    EXPECT_EQ(graph.lookup("/i.gif"), image);
    EXPECT_TRUE(image->inbound.empty());
}

// An applet link to "Foo" creates /Foo.class and leaves /Foo as a redirect to it. When a file
// really named /Foo turns up, that address must get a node of its own and the applet must lose the
// alias, or lookups of /Foo would still end at the applet.
TEST_F(LinkGraph, RealFileAtAnAliasPathBecomesAnOrdinaryNode)
{
    CGraphNode* page = add("/index.html");
    graph.add_link("Foo", kLinkApplet, "", "/", page, false);
    CGraphNode* applet = graph.lookup("/Foo");
    ASSERT_NE(applet, nullptr);
    ASSERT_EQ(applet->path(), "/Foo.class");
    ASSERT_EQ(graph.state_of("/Foo"), NodeState::Redirect);

    CElement file("/Foo", "/");
    // Marks the element as an existing file, which is the situation under test: a real file whose
    // path is so far only an alias.
    file.set_link_status(kLinkFound);
    CError err;
    CGraphNode* foo = graph.node_for_element(file, err, false);
    ASSERT_NE(foo, nullptr);
    EXPECT_NE(foo, applet);
    EXPECT_EQ(foo->path(), "/Foo");
    EXPECT_NE(foo->state, NodeState::Redirect);
    EXPECT_TRUE(foo->target().empty());
    EXPECT_EQ(applet->path(), "/Foo.class");
    EXPECT_TRUE(applet->alias_names().empty());
    EXPECT_EQ(graph.lookup("/Foo"), foo);
}

// The last argument asks for a reset. The same node comes back, so pointers to it held elsewhere
// stay valid, but its outbound list is emptied and targets that depended on it go too.
TEST_F(LinkGraph, NodeForElementWithResetDropsTheLinks)
{
    CGraphNode* page = add("/index.html");
    link(page, "http://x.test/a");
    link(page, "b.html");
    CError err;
    CGraphNode* again = graph.node_for_element(CElement("/index.html", "/"), err, true);
    EXPECT_EQ(again, page);
    EXPECT_TRUE(page->outbound.empty());
    EXPECT_EQ(graph.lookup("http://x.test/a"), nullptr); // nothing links to it any more
    EXPECT_EQ(graph.lookup("/b.html"), nullptr);         // not found yet, so dropped too
}

// Registering a second node for a known address replaces the first. The new one takes over its
// inbound links, and the pages that pointed at the old node are changed to point at the new one.
TEST_F(LinkGraph, RegisterNodeMergesTheNodeItReplaces)
{
    CGraphNode* page = add("/index.html");
    link(page, "a.html");
    CGraphNode* old = graph.lookup("/a.html");
    graph.enqueue(old, true);
    auto fresh = std::make_unique<CGraphNode>(CElement("/a.html", "/"));
    // Ownership passes to the graph here. From now on old is compared as an address only and is no
    // longer dereferenced.
    CGraphNode* added = graph.register_node(std::move(fresh));
    EXPECT_EQ(graph.lookup("/a.html"), added);
    EXPECT_THAT(paths_of(added->inbound), ElementsAre("/index.html"));
    // The page's list must hold the new pointer; an entry for the replaced node would lead outside
    // the graph.
    EXPECT_EQ(page->outbound, NodeList{added});
    // The replaced node left the queue with the graph.
    while (CGraphNode* queued = graph.dequeue())
        EXPECT_NE(queued, old);
}

// Queries return nodes in the reverse of the order in which the map is walked. The test proves
// this in two steps: page_nodes agrees with filtered_nodes, and filtered_nodes reversed agrees
// with the map.
TEST_F(LinkGraph, WholeGraphQueriesListInReverseVisitingOrder)
{
    for (const char* p : {"/a.html", "/b.html", "/c.html", "/d.gif"})
        add(p);
    NodeList pages;
    graph.page_nodes(pages, all_elements_filter);
    std::vector<std::string> visiting;
    {
        auto lock = graph.lock();
        // The map's own order, through a query that chooses everything.
        NodeList all;
        graph.filtered_nodes(all, all_elements_filter, false);
        // Reading the result backwards recovers the order in which the nodes were visited.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            visiting.push_back((*it)->path());
    }
    std::vector<std::string> expected;
    // Turned round once more and without the image, this is what a query for pages alone should
    // return.
    for (auto it = visiting.rbegin(); it != visiting.rend(); ++it)
    {
        if (*it != "/d.gif")
            expected.push_back(*it);
    }
    EXPECT_EQ(paths_of(pages), expected);
    ASSERT_EQ(visiting.size(), 4u);
    // Visiting order is the bucket order of the map.
    CStringMap<int> order(CLinkGraph::kNodeBuckets);
    for (const char* p : {"/a.html", "/b.html", "/c.html", "/d.gif"})
        order.set(p, 0);
    std::vector<std::string> map_order;
    for (const auto& entry : order)
        map_order.push_back(entry.first);
    EXPECT_EQ(visiting, map_order);
}

// Virus results come from the owner and not from the node, whereas the deployment status is text
// kept in the node's element.
TEST_F(LinkGraph, DeploymentAndVirusQueriesAskTheOwner)
{
    CGraphNode* a = add("/a.html");
    add("/b.html");
    owner.viruses["/a.html"] = "EICAR";
    NodeList infected;
    graph.virus_nodes(infected, all_elements_filter);
    EXPECT_EQ(infected, NodeList{a});

    {
        auto lock = graph.lock();
        a->element.set_deploy_status_text("Ready");
    }
    CError err;
    // The status text is compared without regard to case but as a whole: "READY" matches "Ready",
    // while the prefix "Rea" matches nothing.
    EXPECT_TRUE(graph.mark_by_deploy_status("READY", err));
    EXPECT_FALSE(graph.mark_by_deploy_status("Rea", err));
    NodeList marked;
    graph.nodes_marked_for_deployment(marked);
    // The mark set by the successful call is still there after the one that matched nothing.
    EXPECT_EQ(marked, NodeList{a});
}

// ---- Levels ---------------------------------------------------------------------------------

TEST_F(LinkGraph, LevelPassFollowsFirstReachingPaths)
{
    // The pass goes deep first, in list order, and the first path to reach a node sets its level.
    // From s it takes a (2), then b through a (3), then c and the image (4). The direct link from
    // s to b would give 2 but comes too late.
    owner.start = "/s.html";
    CGraphNode* s = add("/s.html");
    CGraphNode* a = add("/a.html");
    CGraphNode* b = add("/b.html");
    CGraphNode* c = add("/c.html");
    CGraphNode* img = add("/i.gif");
    CGraphNode* framed = add("/framed.html");
    {
        auto lock = graph.lock();
        // The order matters: with b listed before a, b would be reached straight from s and get
        // level 2.
        s->outbound = {a, b};
        a->outbound = {b};
        b->outbound = {c};
        b->contained = {img};
        // The pass does not follow frames, so this page stays unreached and is reported as an
        // orphan.
        s->frames = {framed};
        // All nodes get the same status, so it cannot be what sets the framed page apart in the
        // orphan query.
        for (CElement* e :
             {&s->element, &a->element, &b->element, &c->element, &img->element, &framed->element})
            e->set_link_status(kLinkFound);
    }
    graph.compute_levels();
    EXPECT_EQ(s->level, 1u);
    EXPECT_EQ(a->level, 2u);
    EXPECT_EQ(b->level, 3u);
    EXPECT_EQ(c->level, 4u);
    EXPECT_EQ(img->level, 4u);
    EXPECT_EQ(framed->level, kUnreachedLevel);
    NodeList orphans;
    graph.orphan_nodes(orphans, all_elements_filter);
    EXPECT_EQ(orphans, NodeList{framed});

    // A pass only lowers: a level that linking made lower stays.
    b->level = 2;
    // This walk reaches b through a again, at level 3, and must not raise the 2 it finds there.
    graph.compute_levels();
    EXPECT_EQ(b->level, 2u);
    EXPECT_EQ(graph.level_pass_number(), 2);
}

TEST_F(LinkGraph, LevelPassOnADeepSiteUsesNoRecursion)
{
    // 20000 levels on a thread with 256 KB of stack: a walk that recursed would need several
    // times that.
    constexpr int kDepth = 20000;
    owner.start = "/p0.html";
    std::vector<CGraphNode*> chain;
    {
        // The lock covers the whole construction and is released at the end of this block, before
        // the other thread works on the graph.
        auto lock = graph.lock();
        for (int i = 0; i < kDepth; ++i)
        {
            auto node = std::make_unique<CGraphNode>();
            node->element.set_path("/p" + std::to_string(i) + ".html");
            chain.push_back(graph.register_node(std::move(node)));
            // Links are written straight into the list, so building the chain does not depend on
            // the linking and queueing code.
            if (i > 0)
                chain[chain.size() - 2]->outbound.push_back(chain.back());
        }
    }
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // The small stack is what gives the test its force, and std::thread offers no way to set a
    // stack size, hence the pthread calls.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{256} * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* g) -> void*
                  {
                      // The lambda captures nothing, as it must to convert to the plain function
                      // pointer pthread_create takes; the graph comes in through the untyped
                      // argument instead.
                      static_cast<CLinkGraph*>(g)->compute_levels();
                      return nullptr;
                  },
                  &graph),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // The start page has level 1, so the last page, /p19999.html, has level 20000. Reading it is
    // in order only after the join above.
    EXPECT_EQ(chain.back()->level, static_cast<std::uint32_t>(kDepth));
}

// With nothing left to read, the call reports the end of reading at once. Otherwise it queues the
// pages that the level pass missed and are still to be parsed, and the report has to wait.
TEST_F(LinkGraph, QueueUnparsedNodesQueuesMissedPagesOrFinishesAtOnce)
{
    CStatRecorder stats;
    graph.queue_unparsed_nodes();
    EXPECT_EQ(stats.read_done(), 1);

    owner.start = "/s.html";
    CGraphNode* s = add("/s.html");
    CGraphNode* missed = add("/missed.html");
    add("/i.gif");
    // The start page counts as read and the image is to be fetched, not parsed, which leaves
    // /missed.html as the only page to queue.
    s->state = NodeState::Done;
    graph.compute_levels();
    graph.queue_unparsed_nodes();
    EXPECT_EQ(graph.dequeue(), missed);
    EXPECT_TRUE(graph.is_queue_empty());
    // Still the one report from the empty graph: the second call found work and so did not
    // announce the end.
    EXPECT_EQ(stats.read_done(), 1);
    EXPECT_EQ(owner.wakes.load(), 1);
}

// The flag says whether a node enters or leaves the counts, and the two are not mirror images. A
// found /a.html entering counts as local page and page, but leaving it takes back the page only;
// with a query string it counts as a page alone, and unchecked it counts as nothing.
TEST_F(LinkGraph, CountNodeOps)
{
    CStatRecorder stats;
    const struct
    {
        const char* path;
        std::int32_t status;
        bool in;
        std::vector<int> ops;
    } cases[] = {
        {"http://x.test/a", kLinkBroken, false, {kStatBrokenLinkFewer, kStatExternalLinkFewer}},
        {"http://x.test/a", kLinkBroken, true, {kStatBrokenLink, kStatExternalLink}},
        {"http://x.test/a", kLinkFound, false, {kStatExternalLinkFewer}},
        {"/a.html", kLinkUnchecked, true, {}},
        {"/a.html", kLinkFound, true, {kStatLocalPage, kStatPage}},
        {"/a.html?x=1", kLinkFound, true, {kStatPage}},
        {"/a.html", kLinkFound, false, {kStatPageFewer}},
        {"/a.gif", kLinkFound, false, {kStatGIFFewer}},
        {"/a.jpg", kLinkFound, true, {kStatJPEG}},
        {"mailto:a@h", kLinkFound, false, {kStatMailLinkFewer}},
        {"/a.zip", kLinkFound, true, {kStatFile}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The node lives on the stack and is never registered, so the counts come from the node
        // handed over and not from the graph's own map.
        CGraphNode node{CElement(c.path, "/")};
        node.element.set_link_status(c.status);
        graph.count_node(&node, c.in);
        EXPECT_EQ(stats.take_ops(), c.ops);
    }
}

// ---- Link checks ----------------------------------------------------------------------------

class LinkCheck : public LinkGraphTest
{
protected:
    // Returns a node ready for check_link: flagged external by hand, so that even a path on disk
    // counts as outside the site, and waiting to be fetched. The graph owns the node, and the
    // pointer returned is the graph's.
    CGraphNode* external(const std::string& path)
    {
        CElement e;
        e.set_path(path);
        e.set_external(true);
        auto node = std::make_unique<CGraphNode>(e);
        node->state = NodeState::ToFetch;
        return graph.register_node(std::move(node));
    }
};

TEST_F(LinkCheck, LocalTargetOutsideTheSite)
{
    // A file that exists in the source tree, written with a drive letter like the paths the graph
    // handles.
    const std::string here = "C:" + std::string(SITE_SOURCE_DIR) + "/CMakeLists.txt";
    CGraphNode* found = external(here);
    CGraphNode* missing = external("C:/nonexistent/nowhere.html");
    CStatRecorder stats;
    CError status;
    // The second argument is the number of the checker making the call; the test with several
    // threads gives each its own.
    graph.check_link(found, 0, status);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(found->element.get_link_status(), kLinkFound);
    EXPECT_EQ(found->state, NodeState::Done);
    graph.check_link(missing, 1, status);
    // A missing target is a result and not an error: the status stays ok and the outcome is
    // recorded in the element.
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(missing->element.get_link_status(), kLinkBroken);
    // The list covers both checks. The target that was found published nothing, the missing one a
    // single broken link.
    EXPECT_EQ(stats.take_ops(), std::vector<int>{kStatBrokenLink});

    // Found again later: one broken link fewer.
    {
        // Giving the same node the path of an existing file has the effect of the missing file
        // turning up. The node is Done by now, and check_link tests it again all the same.
        auto lock = graph.lock();
        missing->element.set_path(here);
    }
    graph.check_link(missing, 1, status);
    EXPECT_EQ(missing->element.get_link_status(), kLinkFound);
    EXPECT_EQ(stats.take_ops(), std::vector<int>{kStatBrokenLinkFewer});
}

// Names under .test are reserved and have no address in the public DNS, so the check fails at name
// resolution whatever the protocol.
TEST_F(LinkCheck, NetworkTargetsOfAHostThatDoesNotResolveAreTriedOnce)
{
    // A host without an address is dead for the phase: asking again gives the same answer.
    for (const char* url : {"http://x.test/a.html", "ftp://x.test/a.zip"})
    {
        SCOPED_TRACE(url);
        CGraphNode* node = external(url);
        CError status;
        graph.check_link(node, 0, status);
        EXPECT_TRUE(status.ok());
        // One attempt settles it, and the node is Done and broken instead of waiting for another
        // try.
        EXPECT_EQ(node->attempts, 1);
        EXPECT_EQ(node->request_data().get_fetch_failure(), FetchFailure::HostNotFound);
        EXPECT_EQ(node->element.get_link_status(), kLinkBroken);
        EXPECT_EQ(node->state, NodeState::Done);
    }
}

// abort_link_checks also works as a switch when no check is running: later calls return with the
// node untouched until enable_link_checks is called. The same call on the same node then finds the
// link broken.
TEST_F(LinkCheck, ChecksSwitchedOffChangeNothing)
{
    CGraphNode* node = external("C:/nonexistent/nowhere.html");
    graph.abort_link_checks();
    EXPECT_FALSE(graph.is_link_checking());
    CError status;
    graph.check_link(node, 0, status);
    EXPECT_EQ(node->state, NodeState::ToFetch);
    EXPECT_EQ(node->element.get_link_status(), kLinkUnchecked);
    graph.enable_link_checks();
    graph.check_link(node, 0, status);
    EXPECT_EQ(node->element.get_link_status(), kLinkBroken);
}

// The two addresses differ by the final slash only but are separate nodes. The redirect moves the
// link at both ends to the new node, while the old one stays behind as a redirect, so its address
// can still be looked up.
TEST_F(LinkCheck, RedirectToTheSameURLWithSlashHandsOverTheLinks)
{
    CGraphNode* page = add("/index.html");
    link(page, "http://x.test/dir");
    CGraphNode* dir = graph.lookup("http://x.test/dir");
    ASSERT_NE(dir, nullptr);
    CGraphNode* slash = graph.redirect_node(dir, "http://x.test/dir/");
    ASSERT_NE(slash, dir);
    EXPECT_EQ(graph.lookup("http://x.test/dir"), slash);
    EXPECT_EQ(dir->target(), slash->path());
    EXPECT_EQ(page->outbound, NodeList{slash});
    EXPECT_EQ(slash->inbound, NodeList{page});
    EXPECT_THAT(slash->alias_names(), ElementsAre("http://x.test/dir"));
}

TEST_F(LinkCheck, AbortWhileCheckersRun)
{
    // Each checker first tests links that answer at once (every other one names a file that
    // exists), then one that never answers, which the abort finds in the middle of its check.
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    // The timeouts are settings shared beyond this test. They are read here before being changed,
    // and the destructor puts them back on every way out, a failed ASSERT included.
    struct CTimeoutsKept
    {
        CInternetTimeouts kept = get_internet_timeouts();
        ~CTimeoutsKept() { set_internet_timeouts(kept); }
    } restore;
    CInternetTimeouts timeouts = restore.kept;
    timeouts.connect_ms = 3000;
    timeouts.receive_ms = 60000; // far beyond the test: only the abort ends those checks
    set_internet_timeouts(timeouts);
    TempFolder folder;
    constexpr int kCheckers = 4;
    constexpr int kLinks = 20;
    std::vector<std::vector<CGraphNode*>> quick(kCheckers);
    std::vector<CGraphNode*> hanging;
    for (int c = 0; c < kCheckers; ++c)
    {
        for (int i = 0; i < kLinks; ++i)
        {
            // Names are unique across checkers: the first gets f0 to f19, the second f20 to f39,
            // and so on to f79. Files with an even i are written and the others are missing, so
            // half of each checker's links are broken.
            const std::string name = "f" + std::to_string(c * kLinks + i) + ".html";
            if (i % 2 == 0)
                folder.write(name, "x");
            quick[static_cast<std::size_t>(c)].push_back(external(folder.model_forward(name)));
        }
        // A redirect first, so that a check that kept its results would also keep a target.
        hanging.push_back(
            external(server.url(c % 2 == 0 ? "/hang?" + std::to_string(c)
                                           : "/location?to=/hang%3F" + std::to_string(c))));
    }
    std::vector<std::thread> checkers;
    checkers.reserve(static_cast<std::size_t>(kCheckers));
    for (int c = 0; c < kCheckers; ++c)
    {
        // The number is captured by value because the loop goes on changing c while the threads
        // run.
        checkers.emplace_back(
            [&, c]
            {
                std::vector<CGraphNode*> work = quick[static_cast<std::size_t>(c)];
                work.push_back(hanging[static_cast<std::size_t>(c)]);
                for (CGraphNode* node : work)
                {
                    // Asked before each link, so that a checker stops taking new ones as soon as
                    // checking is switched off.
                    if (!graph.is_link_checking())
                        break;
                    CError status;
                    graph.check_link(node, c, status);
                    EXPECT_TRUE(status.ok());
                }
            });
    }
    // True once each checker has worked through its quick links and has its last request at the
    // server, unanswered.
    const auto every_check_waits = [&]
    { return web_read::requests_starting(server, "GET /hang") == kCheckers; };
    // Waits up to 2000 times 5 ms, about 10 seconds, and leaves as soon as the condition holds.
    for (int i = 0; i < 2000 && !every_check_waits(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(every_check_waits());

    const auto asked = std::chrono::steady_clock::now();
    graph.abort_link_checks();
    for (auto& thread : checkers)
        thread.join();
    // The receive timeout is 60 seconds, so finishing within 10 shows that the abort ended the
    // requests and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10))
        << "the abort cancels the checks in progress";
    EXPECT_FALSE(graph.is_link_checking());

    auto lock = graph.lock();
    for (int c = 0; c < kCheckers; ++c)
    {
        for (int i = 0; i < kLinks; ++i)
        {
            const CGraphNode* node =
                quick[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
            SCOPED_TRACE(node->path());
            EXPECT_EQ(node->state, NodeState::Done);
            // The quick links were finished before the abort, so their results are kept: found
            // where a file was written, broken where not.
            EXPECT_EQ(node->element.get_link_status(), i % 2 == 0 ? kLinkFound : kLinkBroken);
            EXPECT_EQ(node->attempts, 1);
        }
    }
    // The checks the abort cut short are done, and what they learnt is dropped whole.
    for (const CGraphNode* node : hanging)
    {
        SCOPED_TRACE(node->path());
        EXPECT_EQ(node->state, NodeState::Done);
        EXPECT_EQ(node->element.get_link_status(), kLinkUnchecked);
        // Back to the value of a node never tried, although a request was under way; together with
        // the empty target and the default request data it shows that no partial result was
        // stored.
        EXPECT_EQ(node->attempts, -1);
        EXPECT_EQ(node->target(), "");
        EXPECT_EQ(node->element.get_content_flags(), 0);
        EXPECT_EQ(node->request_data(), CHTTPRequestData{});
    }
}

// ---- Concurrency ----------------------------------------------------------------------------

TEST_F(LinkGraph, ConcurrentLinksQueueEachTargetExactlyOnce)
{
    // Eight threads each link to the same 300 targets, 2400 calls in all, so each target is
    // contested by all the threads.
    constexpr int kThreads = 8;
    constexpr int kTargets = 300;
    std::vector<CGraphNode*> pages;
    for (int t = 0; t < kThreads; ++t)
    {
        CGraphNode* page = add("/page" + std::to_string(t) + ".html");
        page->level = 1;
        pages.push_back(page);
    }
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Each thread walks the shared targets from its own starting point.
                for (int i = 0; i < kTargets; ++i)
                {
                    // Thread 1 starts at target 37, thread 7 at 259, and the remainder wraps round
                    // to 0 after 299. Each thread therefore visits each target exactly once, but
                    // in a shifted order, so different threads get to create the nodes.
                    const int n = (i + t * 37) % kTargets;
                    graph.add_link("t" + std::to_string(n) + ".html", kLinkAnchor, "", "/",
                                   pages[static_cast<std::size_t>(t)], false);
                    // Six times per thread the queue is also read, so that reading it is mixed
                    // with the writing.
                    if (i % 50 == 0)
                        graph.queue_count();
                }
            });
    }
    for (auto& thread : threads)
        thread.join();

    // The set drops duplicates and the counter does not; both reaching 300 means that no target
    // was queued twice and none was left out.
    std::set<CGraphNode*> queued;
    std::size_t count = 0;
    while (CGraphNode* node = graph.dequeue())
    {
        queued.insert(node);
        ++count;
    }
    EXPECT_EQ(count, static_cast<std::size_t>(kTargets));
    EXPECT_EQ(queued.size(), static_cast<std::size_t>(kTargets));
    // One wake for each target queued, not one for each link.
    EXPECT_EQ(owner.wakes.load(), kTargets);
    auto lock = graph.lock();
    for (CGraphNode* node : queued)
    {
        // One entry from each thread's page: a link lost in a race would show here as a smaller
        // number.
        EXPECT_EQ(node->inbound.size(), static_cast<std::size_t>(kThreads));
        EXPECT_EQ(node->attempts, 0);
        EXPECT_EQ(node->level, 2u);
    }
}
} // namespace
