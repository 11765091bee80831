// link_graph.cpp: the node map, node creation and classification, the parse queue and the
// queries of the link graph.
#include "engine/graph/link_graph.h"

#include "core/url.h"
#include "engine/graph/graph_owner.h"
#include "engine/graph/link_graph_internal.h"
#include "engine/io/internet_session.h"

#include <algorithm>
#include <new>

using link_graph_detail::publish_stat;

namespace
{

bool passes(const CFilter& filter, const CGraphNode* node)
{
    return !filter.excludes(node->element);
}

// An empty list passes nothing, so a page without links answers false whatever the filter is.
bool any_passes(const NodeList& list, const CFilter& filter)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const CGraphNode* t) { return passes(filter, t); });
}

// Compares node addresses, not paths.
bool holds(const NodeList& list, const CGraphNode* node)
{
    return std::find(list.begin(), list.end(), node) != list.end();
}

// A linking page for the target as link_target records it. The allocator gives blocks of 32
// bytes and then steps of 16, each with 8 of its own, so a list of an odd number of pointers
// fills its block exactly: the list grows by about half to the next odd count rather than
// doubling, as most targets are linked from a handful of pages and keep what they grew to.
void add_linking_page(CGraphNode* target, CGraphNode* page)
{
    NodeList& list = target->inbound;
    if (list.size() == list.capacity())
    {
        // From an empty list the capacities run 3, 5, 7, 11, 17. At n = 7 the sum 7 + 3 gives 10,
        // and the final | 1u makes it 11.
        const std::size_t n = list.size();
        list.reserve((n < 7 ? n + 2 : n + n / 2) | 1u);
    }
    target->add_inbound(page);
}
} // namespace

CLinkGraph::CLinkGraph() = default;

CLinkGraph::~CLinkGraph()
{
    // The map holds plain pointers, so the nodes it lists are deleted here before it is emptied.
    std::lock_guard guard(m_lock);
    for (CGraphNode* node : m_nodes)
        delete node;
    m_nodes.clear();
}

// ---- Map access -------------------------------------------------------------------------

CGraphNode* CLinkGraph::find_node(std::string_view key) const
{
    // Takes no lock and follows no redirect: the caller must hold m_lock, and a redirect node
    // comes back as itself.
    CGraphNode* const* found = m_nodes.find(key);
    return found ? *found : nullptr;
}

CGraphNode* CLinkGraph::final_node(CGraphNode* node) const
{
    // A chain can never be longer than the map, so a circle of redirects ends as "unknown".
    std::size_t steps = m_nodes.size();
    // With two nodes that redirect to each other, steps starts at 2, two hops are made, and the
    // third test returns null. A target that is not in the map ends the loop with null as well.
    while (node && node->state == NodeState::Redirect)
    {
        if (steps-- == 0)
            return nullptr;
        node = find_node(node->target());
    }
    return node;
}

// Follows the whole redirect chain, so the result is null or a node that is not a redirect. The
// lock is released on return; a caller that goes on to read the fields must hold it itself.
CGraphNode* CLinkGraph::lookup(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    return final_node(find_node(url));
}

CElement CLinkGraph::element_of(std::string_view url, bool& found) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    // One step only, unlike lookup: when a redirect points to another redirect, the element of
    // that second node is returned. A redirect whose target is missing counts as not found.
    if (node && node->state == NodeState::Redirect)
        node = find_node(node->target());
    found = node != nullptr;
    return node ? node->element : CElement{};
}

NodeState CLinkGraph::state_of(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    // An unknown address reads as Done, the same answer as for a node with nothing left to read. A
    // redirect is reported as Redirect, not as the state of its target.
    return node ? node->state : NodeState::Done;
}

std::size_t CLinkGraph::node_count() const
{
    // Redirect nodes are entries of the map too, so they are included in the count.
    std::lock_guard guard(m_lock);
    return m_nodes.size();
}

// A graph without an owner counts as not over HTTP.
bool CLinkGraph::is_over_http() const
{
    return m_owner && m_owner->access_mode() == CGraphOwner::kModeHTTP;
}

std::int32_t CLinkGraph::level_limit() const
{
    // Without an owner the limit is 500000, which reads the whole site.
    return m_owner ? m_owner->level_limit() : static_cast<std::int32_t>(kUnreachedLevel);
}

// ---- Node creation ----------------------------------------------------------------------

NodeState CLinkGraph::state_for_element(const CElement& e) const
{
    using namespace element_type;
    // The order of the tests decides. Whether a type is a parsable page depends on HTTP or folder
    // access, and that answer wins over the later tests. A word-processor document falls through
    // to ToFetch when no word processor is available, so it is then checked as a file but its
    // hyperlinks are not read.
    if (e.is_parsable_page(is_over_http() ? 1 : 0))
        return NodeState::ToParse;
    if (e.is_never_fetched())
        return NodeState::Done;
    if (e.get_type() == kImageMap)
        return NodeState::ImageMap;
    if (e.get_type() == kWordDocument && is_word_processor_available())
        return NodeState::WordDocument;
    return NodeState::ToFetch;
}

// Outside the scope a node is not read: true when the scope test set it done.
bool CLinkGraph::classify_out_of_scope(CGraphNode* node)
{
    // Both classifiers call this before they choose a state by type, so an out-of-scope node gets
    // no Tessals from them and is not counted in their statistics. The robots flag is set only
    // when robots rules are the reason.
    const int scope = scope_of(node->path());
    if (scope == kInScope)
        return false;
    node->state = NodeState::Done;
    if (scope == kDisallowedByRobots)
        node->element.set_robots_excluded(true);
    return true;
}

// The site manager's own additions publish the op of their kind, so the statistics count the
// files of a folder walk as they are found.
void CLinkGraph::classify_added_node(CGraphNode* node)
{
    using namespace element_type;
    if (classify_out_of_scope(node))
        return;
    CElement& e = node->element;
    const int type = e.get_type();
    // The state is chosen first because the switch takes the statistics op from it. Image maps,
    // word-processor documents and files other than JPEG and GIF keep the general kStatFile.
    node->state = state_for_element(e);
    int op = kStatFile;
    switch (node->state)
    {
    case NodeState::ToParse:
        load_tessals(node);
        op = kStatLocalPage;
        break;
    case NodeState::Done: // a link that is never fetched
        // Mail links are the only never-fetched kind that is counted; the others leave without
        // publishing an op.
        if (type != kMailto)
            return;
        op = kStatMailLink;
        break;
    case NodeState::ImageMap:
        load_tessals(node);
        break;
    case NodeState::ToFetch:
        // A style sheet the walk found is still to be read for the files it names.
        if (e.get_link_status() != kLinkUnchecked && type != kStyleSheet)
            node->state = NodeState::Done;
        if (type == kJPEG)
            op = kStatJPEG;
        else if (type == kGIF)
            op = kStatGIF;
        break;
    default:
        break;
    }
    publish_stat(op);
}

void CLinkGraph::revive_alias_node(CGraphNode* node)
{
    // A node that names itself as target is left out, as it has no other node's alias list to
    // clean. The path must go from the target's names, or the target would still claim an address
    // that is now a page of its own.
    if (CGraphNode* target = find_node(node->target()); target && target != node)
    {
        auto& names = target->own_alias_names();
        names.erase(std::remove(names.begin(), names.end(), node->path()), names.end());
    }
    node->clear_target();
    // The pages in a redirect node's inbound list were handed to the node it stood for, and
    // their link entries point there now: the list is stale.
    node->inbound.clear();
}

// Finds or makes the node for a file the site manager adds. A new, revived or reset node is
// classified again; an existing ordinary node without reset only gets the new element and keeps
// its state, links and attempts. Null is returned, with err set, only when memory runs out.
CGraphNode* CLinkGraph::node_for_element(const CElement& element, CError& err, bool reset)
{
    const std::string& key = element.get_path();
    std::lock_guard guard(m_lock);
    CGraphNode* node = find_node(key);
    if (node && node->state == NodeState::Redirect)
    {
        // A real file stands at the path now: the node becomes an ordinary one again instead
        // of letting the element overwrite the node it stood for.
        revive_alias_node(node);
        // The node's old links go too. Each list is moved out before the walk, so the node already
        // has no outgoing entries when unlink_inbound runs for its targets, once per link.
        for (NodeList* list : {&node->outbound, &node->contained, &node->frames})
        {
            NodeList targets = std::move(*list);
            list->clear();
            for (CGraphNode* t : targets)
                unlink_inbound(t, node, false);
        }
    }
    else if (node && reset)
    {
        for (NodeList* list : {&node->outbound, &node->contained, &node->frames})
        {
            NodeList targets = std::move(*list);
            list->clear();
            for (CGraphNode* t : targets)
                unlink_inbound(t, node, false);
        }
        // Called while the node still has its old element and state; both are replaced below, and
        // classify_added_node then publishes the node anew.
        count_node(node, false);
    }
    else if (node)
    {
        node->element = element;
        return node;
    }
    else
    {
        try
        {
            // Ownership is released only after the insert succeeded, so a throwing insert frees
            // the node instead of leaking it.
            auto created = std::make_unique<CGraphNode>(element);
            m_nodes.insert(created.get());
            node = created.release();
        }
        catch (const std::bad_alloc&)
        {
            err.set(CError::kOutOfMemory, "UNKNOWN", "UNKNOWN", "UNKNOWN");
            return nullptr;
        }
    }
    // Classified on the given element, so the robots flag that classification sets stays.
    node->element = element;
    classify_added_node(node);
    return node;
}

// Sets the first state of a node that a link on a page created. The tests run from strongest to
// weakest: address length, scope, external, then type. Each of the first three returns, so a later
// test never overrides an earlier one.
void CLinkGraph::classify_linked_node(CGraphNode* node, bool posted)
{
    using namespace element_type;
    CElement& e = node->element;
    // An address of exactly kMaxAddressLength characters still passes.
    if (e.get_path().size() > kMaxAddressLength)
    {
        // Broken for its length alone, and never read or checked.
        node->state = NodeState::Done;
        e.set_link_status(kLinkBroken);
        // request_data() returns a copy, so the changed record has to be stored back.
        CHTTPRequestData data = node->request_data();
        data.set_failure_kind(CHTTPRequestData::kOtherFailure);
        data.set_fetch_failure(FetchFailure::AddressTooLong);
        node->set_request_data(data);
        publish_stat(kStatBrokenLink);
        if (e.is_external())
            publish_stat(kStatExternalLink);
        return;
    }
    if (classify_out_of_scope(node))
        return;
    if (e.is_external())
    {
        node->state = NodeState::ToFetch;
        // A result remembered for the same external address settles the link at once, without
        // another fetch. Any other remembered status is ignored and the node stays to be checked.
        const auto cached = m_external_results.find(e.get_path());
        if (cached != m_external_results.end() &&
            (cached->second == kLinkBroken || cached->second == kLinkFound))
        {
            e.set_link_status(cached->second);
            node->state = NodeState::Done;
            // It was counted out as broken when it was dropped; counting it in again keeps
            // the broken-link total right.
            if (cached->second == kLinkBroken)
                publish_stat(kStatBrokenLink);
        }
        load_tessals(node);
        publish_stat(kStatExternalLink);
        return;
    }
    node->state = state_for_element(e);
    switch (node->state)
    {
    case NodeState::ToParse:
        // The flag is fixed by the link that creates the node; later links to the same address do
        // not reach this function and so do not change it.
        node->posted = posted ? 1 : 0;
        load_tessals(node);
        break;
    case NodeState::Done: // a link that is never fetched
        if (e.get_type() == kMailto)
            publish_stat(kStatMailLink);
        break;
    case NodeState::ToFetch:
        // A Domino object in a local folder is a server's answer, which no file holds.
        if (e.is_domino_type() && !is_over_http())
        {
            node->state = NodeState::Done;
            e.set_link_status(kLinkFound);
        }
        else
            node->posted = posted ? 1 : 0;
        break;
    default:
        break;
    }
}

CGraphNode* CLinkGraph::link_target(const CElement& element, CGraphNode* page, bool posted)
{
    // Filled in under the lock and used after it: the node is already counted as pending when it
    // is appended, and the agent is woken only once the lock is free.
    int queued = 0;
    CGraphNode* node = nullptr;
    {
        std::lock_guard guard(m_lock);
        node = link_target_locked(element, NodeMap::hash(element.get_path()), page, posted, queued);
    }
    if (queued != 0 && m_owner)
        m_owner->wake_counted_agent();
    return node;
}

// Records one link from page to element and returns the node that the link now points to, or null
// when page has retired or memory ran out. The caller must hold m_lock, pass the hash of the
// element's path, and wake an agent afterwards if queued grew. Adding the returned node to one of
// the page's own link lists is left to the caller.
CGraphNode* CLinkGraph::link_target_locked(const CElement& element, std::uint32_t key_hash,
                                           CGraphNode* page, bool posted, int& queued)
{
    const std::string& key = element.get_path();
    CGraphNode* node = nullptr;
    {
        if (page->retired)
            return nullptr; // the page left the graph while it was being scanned
        // The hash is reused for the insert below, so a new address is hashed once.
        CGraphNode* const* found = m_nodes.find_hashed(key, key_hash);
        node = found ? *found : nullptr;
        if (!node)
        {
            try
            {
                auto created = std::make_unique<CGraphNode>(element);
                m_nodes.insert_hashed(key_hash, created.get());
                node = created.release();
            }
            catch (const std::bad_alloc&)
            {
                return nullptr;
            }
            classify_linked_node(node, posted);
            // A new "/list.asp?id=1" is entered in the local calls of "/list.asp" if that node
            // exists at this moment. This runs only on creation, so each such node is entered once
            // however many pages link to it.
            const std::size_t query = key.find('?');
            if (node->element.is_server_side() && query != std::string::npos)
            {
                if (CGraphNode* caller = find_node(std::string_view(key).substr(0, query)))
                    caller->own_local_calls().push_back(node);
            }
        }
        if (node->state == NodeState::Redirect)
        {
            // One step is followed here. If the target is missing, the link stays with the
            // redirect node itself and is recorded once, by the call below.
            if (CGraphNode* target = find_node(node->target()))
            {
                // The redirect node keeps the pages that hold its address, as it keeps those it
                // handed over, so a moved page's old address knows who still links to it.
                add_linking_page(node, page);
                node = target;
            }
        }
        add_linking_page(node, page);
        // A page at level 2 pulls a target from 5 down to 3; levels are never raised here. A page
        // not reached yet has level 500000, and 500001 is not below any node's level, so its
        // targets gain nothing from it.
        if (page->level + 1 < node->level)
            node->level = page->level + 1;

        const CElement& pe = page->element;
        // A page the current level pass missed has no meaningful depth, so its links are followed
        // regardless of the limit. External and never-fetched pages are excepted.
        const bool page_missed =
            page->is_missed_by_pass(m_level_pass) && !pe.is_external() && !pe.is_never_fetched();
        // With a level limit of 3, a page at level 2 still queues its targets and a page at level
        // 3 does not. Only attempts == -1 qualifies, so a node that was ever queued is not queued
        // again by a further link.
        const bool due = !node->element.is_external() && node->state != NodeState::Done &&
                         node->attempts == -1 &&
                         (page->level < static_cast<std::uint32_t>(level_limit()) || page_missed);
        // Deciding and marking in one hold of the lock, so two agents linking the same page
        // never both queue it.
        if (due && is_queueing_enabled())
        {
            // Must change before the lock is released, as it is the mark that stops the next link
            // from queueing the node.
            node->attempts = 0;
            append_to_queue(node);
            ++queued;
        }
    }
    return node;
}

// Takes ownership of a node built elsewhere and puts it in the map under its path. A different
// node already there is merged into it and retired.
CGraphNode* CLinkGraph::register_node(std::unique_ptr<CGraphNode> node)
{
    std::lock_guard guard(m_lock);
    CGraphNode* added = node.get();
    const std::string key = added->path();
    // Looked up before set() puts the new node in its place, since afterwards the map no longer
    // leads to the old one.
    CGraphNode* old = find_node(key);
    m_nodes.set(node.release());
    if (old && old != added)
        merge_into(old, added);
    return added;
}

// The old node's place in the graph passes to the new one: its linking pages and their link
// entries move over, its own links go, and it is deleted.
void CLinkGraph::merge_into(CGraphNode* from, CGraphNode* into)
{
    // One entry is added for each link, so a page that links twice is carried over twice. Links of
    // the old node to itself are dropped.
    for (CGraphNode* p : from->inbound)
    {
        if (p == from)
            continue;
        into->add_inbound(p);
        retarget_links(p, from, into);
    }
    from->inbound.clear();
    for (NodeList* list : {&from->outbound, &from->contained, &from->frames})
    {
        NodeList targets = std::move(*list);
        list->clear();
        for (CGraphNode* t : targets)
        {
            // A self link needs no unlinking: the inbound list of the old node has just been
            // cleared.
            if (t != from)
                unlink_inbound(t, from, true);
        }
    }
    if (from->has_rare_records())
    {
        for (std::string& name : from->own_alias_names())
            into->own_alias_names().push_back(std::move(name));
        // The old calls are taken over only when the new node brings none; the two lists are never
        // mixed.
        if (into->local_calls().empty() && !from->local_calls().empty())
            into->own_local_calls() = std::move(from->own_local_calls());
    }
    const std::string& key = into->path();
    // If the path has a query, the page before the '?' may list the old node among its local
    // calls, and that pointer must be exchanged before the node retires.
    if (const std::size_t query = key.find('?'); query != std::string::npos)
    {
        if (CGraphNode* caller = find_node(std::string_view(key).substr(0, query)))
            std::replace(caller->own_local_calls().begin(), caller->own_local_calls().end(), from,
                         into);
    }
    {
        // Taken inside m_lock, the only order in which the two locks nest. Every entry of the old
        // node goes, so dequeue cannot hand it out after it has retired.
        std::lock_guard queue_guard(m_queue_lock);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), from), m_queue.end());
    }
    // Comes last, because the steps above still read the old node.
    retire_node(from, into);
}

// ---- Parse queue --------------------------------------------------------------------------

void CLinkGraph::append_to_queue(CGraphNode* node)
{
    // Counted pending before another agent can take it: the agent that takes it uncounts it,
    // and a count that would go below zero stays at zero, so counting after the append could
    // leave a node pending for ever.
    if (m_owner)
        m_owner->count_queued_node();
    // Held for the push alone, so the owner is never called under the queue lock.
    std::lock_guard guard(m_queue_lock);
    m_queue.push_back(node);
}

// Appends without looking for an entry of the same node, so two calls give two entries. Without
// reset the attempts made so far stay counted, which suits another try of the same read.
void CLinkGraph::enqueue(CGraphNode* node, bool reset)
{
    if (!is_queueing_enabled())
        return;
    {
        std::lock_guard guard(m_lock);
        // Checked under the lock that guards the flag; a node that left the graph in the meantime
        // is dropped silently, and no agent is woken.
        if (node->retired)
            return;
        if (reset)
            node->attempts = 0;
        append_to_queue(node);
    }
    if (m_owner)
        m_owner->wake_counted_agent();
}

// Takes the oldest entry and returns null at once when there is none; it does not wait. The node's
// attempts and the owner's pending count are left to the caller.
CGraphNode* CLinkGraph::dequeue()
{
    std::lock_guard guard(m_queue_lock);
    if (m_queue.empty())
        return nullptr;
    CGraphNode* node = m_queue.front();
    m_queue.pop_front();
    return node;
}

std::size_t CLinkGraph::peek_queue(CGraphNode** out, std::size_t count) const
{
    // The array must have room for count pointers. The nodes stay queued, and another agent may
    // take them as soon as the lock is released.
    std::lock_guard guard(m_queue_lock);
    const std::size_t n = std::min(count, m_queue.size());
    std::copy_n(m_queue.begin(), n, out);
    return n;
}

bool CLinkGraph::is_queue_empty() const
{
    std::lock_guard guard(m_queue_lock);
    return m_queue.empty();
}

std::size_t CLinkGraph::queue_count() const
{
    std::lock_guard guard(m_queue_lock);
    return m_queue.size();
}

void CLinkGraph::clear_queue()
{
    // The dropped nodes keep their attempts, so a later link does not queue them again; that takes
    // enqueue or a reset of attempts to -1.
    std::lock_guard guard(m_queue_lock);
    m_queue.clear();
}

// ---- Per-URL queries ----------------------------------------------------------------------

bool CLinkGraph::has_outbound_links(std::string_view url, CError& err, const CFilter& filter) const
{
    // Asks about the node at the address itself without following a redirect. A false answer with
    // err untouched means that the node exists and no link passes the filter.
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", "has_outbound_links", url);
        return false;
    }
    return any_passes(node->outbound, filter) || any_passes(node->frames, filter) ||
           any_passes(node->contained, filter);
}

bool CLinkGraph::has_inbound_links(std::string_view url, CError& err, const CFilter& filter) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", "has_inbound_links", url);
        return false;
    }
    // A redirect node keeps pages in its inbound list, but it always answers false here because
    // those links belong to the node it stands for.
    return node->state != NodeState::Redirect && any_passes(node->inbound, filter);
}

void CLinkGraph::list_nodes_of(std::string_view url, NodeList CGraphNode::*list, NodeList& out,
                               const CFilter& filter, CError& err, std::string_view method) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", method, url);
        return;
    }
    // A page still to be parsed gives nothing and no error, as its lists do not yet tell what it
    // links to.
    if (node->state == NodeState::ToParse)
        return;
    // Results are appended to out, one for each link, so a target linked twice appears twice.
    for (CGraphNode* t : node->*list)
    {
        if (passes(filter, t))
            out.push_back(t);
    }
}

void CLinkGraph::outbound_nodes_of(std::string_view url, NodeList& out, const CFilter& filter,
                                   CError& err) const
{
    list_nodes_of(url, &CGraphNode::outbound, out, filter, err, "outbound_nodes_of");
}

void CLinkGraph::contained_nodes_of(std::string_view url, NodeList& out, const CFilter& filter,
                                    CError& err) const
{
    list_nodes_of(url, &CGraphNode::contained, out, filter, err, "contained_nodes_of");
}

void CLinkGraph::frame_nodes_of(std::string_view url, NodeList& out, const CFilter& filter,
                                CError& err) const
{
    list_nodes_of(url, &CGraphNode::frames, out, filter, err, "frame_nodes_of");
}

void CLinkGraph::inbound_nodes_of(std::string_view url, NodeList& out, const CFilter& filter) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
        return;
    // Newest first, each at the head of out: out gets the stored (oldest first) order.
    NodeList chosen;
    // With A, B, C stored, heading the list with C, then B, then A leaves A, B, C, so one insert
    // of the stored order gives the same result. What out held before comes after them.
    for (CGraphNode* p : node->inbound)
    {
        if (passes(filter, p))
            chosen.push_back(p);
    }
    out.insert(out.begin(), chosen.begin(), chosen.end());
}

bool CLinkGraph::locals_calls_with_params_of(std::string_view url, NodeList& out, CError& err) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", "locals_calls_with_params_of", "UNKNOWN");
        return false;
    }
    // Stored calls a, b and an out that holds x give b, a, x.
    out.insert(out.begin(), node->local_calls().rbegin(), node->local_calls().rend());
    return true;
}

bool CLinkGraph::set_local_calls_with_params(std::string_view url, const NodeList& calls,
                                             CError& err)
{
    std::lock_guard guard(m_lock);
    CGraphNode* node = find_node(url);
    if (!node)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", "set_local_calls_with_params", "UNKNOWN");
        return false;
    }
    // Replaces the whole list, and makes the rare record even for an empty one.
    node->own_local_calls() = calls;
    return true;
}

std::size_t CLinkGraph::inbound_count(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    // Counts links, not pages: a page that links three times adds 3. An unknown address gives 0.
    return node ? node->inbound.size() : 0;
}

// Adds to both counters without clearing them, so a caller can sum over several pages but must
// start them at zero. Each link counts, including repeated ones.
void CLinkGraph::count_internal_external(const CGraphNode* page, std::int64_t& internal,
                                         std::int64_t& external) const
{
    std::lock_guard guard(m_lock);
    for (const NodeList* list : {&page->outbound, &page->contained, &page->frames})
    {
        for (const CGraphNode* t : *list)
            ++(t->element.is_external() ? external : internal);
    }
}

// Takes the lock itself, because a caller may hold nothing but the page pointer.
bool CLinkGraph::has_broken_targets(const CGraphNode* page) const
{
    std::lock_guard guard(m_lock);
    for (const NodeList* list : {&page->outbound, &page->contained, &page->frames})
    {
        for (const CGraphNode* t : *list)
        {
            if (t->element.get_link_status() == kLinkBroken)
                return true;
        }
    }
    return false;
}

bool CLinkGraph::has_broken_links(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    // has_broken_targets locks m_lock a second time on this thread, so m_lock has to stay a
    // recursive mutex.
    return node && has_broken_targets(node);
}

bool CLinkGraph::is_external(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    return node && node->element.is_external();
}

bool CLinkGraph::is_found(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    return node && node->element.get_link_status() == kLinkFound;
}

bool CLinkGraph::is_broken(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    // An unknown address counts as broken, so this is not simply the opposite of is_found: a link
    // not checked yet is neither.
    return !node || node->element.get_link_status() == kLinkBroken;
}

bool CLinkGraph::has_active_content(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    // An unknown address answers true here, unlike in most of the queries nearby.
    if (!node)
        return true;
    const std::int32_t flags = node->element.get_content_flags();
    // Some flag must be set and none of the three named ones may be: a page with frames and
    // another content flag answers false.
    return flags != 0 &&
           (flags & (kContentFrames | kContentPasswordProtected | kContentForbidden)) == 0;
}

bool CLinkGraph::is_moved(std::string_view url) const
{
    return http_status_of(url) == 301;
}

int CLinkGraph::http_status_of(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    // An address the graph does not know answers like a missing page, so is_moved is false for it.
    return node ? node->request_data().get_status_code() : 404;
}

int CLinkGraph::failure_kind_of(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    return node ? node->request_data().get_failure_kind() : 0;
}

void CLinkGraph::image_data_of(std::string_view url, CImageData& out) const
{
    std::lock_guard guard(m_lock);
    // An unknown address leaves out as it was; a known node without image data overwrites it with
    // the empty record.
    if (const CGraphNode* node = find_node(url))
        out = node->image_data();
}

bool CLinkGraph::is_posted(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    return node && node->posted != 0;
}

void CLinkGraph::get_redirected_location(std::string& out, std::string_view url, CError& err) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
    {
        out.clear();
        err.set(CError::kKeyNotFound, "CLinkGraph", "get_redirected_location", url);
        return;
    }
    // An empty result without an error means that the node exists and has no redirect target.
    out = node->target();
}

void CLinkGraph::alias_names_of(std::string_view url, std::vector<std::string>& out,
                                CError& err) const
{
    // Cleared first, so an unknown address leaves an empty list and not the previous result.
    out.clear();
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", "get_redirected_location", url);
        return;
    }
    out = node->alias_names();
}

bool CLinkGraph::links_to(std::string_view url, std::string_view page_url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* page = find_node(page_url);
    if (!page)
        return false;
    std::string_view wanted = url;
    // link_target_locked records the target in place of the redirect node, so the page's links
    // must be searched for the target's path. If the target is not in the map, the given address
    // itself is compared.
    if (const CGraphNode* node = find_node(url); node && !node->target().empty())
    {
        if (const CGraphNode* target = find_node(node->target()))
            wanted = target->path();
    }
    // Only outbound links are searched; frames and contained files do not count. is_linked_by_kind
    // covers those.
    return std::any_of(page->outbound.begin(), page->outbound.end(),
                       [&](const CGraphNode* t) { return t->path() == wanted; });
}

bool CLinkGraph::is_linked_by_kind(const CGraphNode* page, std::string_view url, int mask) const
{
    // Redirects are not followed here, so the address must be that of the very node in the page's
    // lists. A mask without any of the three bits gives false.
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (!node)
        return false;
    return ((mask & kLinkedByOutbound) && holds(page->outbound, node)) ||
           ((mask & kLinkedByContained) && holds(page->contained, node)) ||
           ((mask & kLinkedByFrame) && holds(page->frames, node));
}

// ---- Whole-graph queries ------------------------------------------------------------------

template <class Pred> void CLinkGraph::choose_nodes(NodeList& out, Pred&& pred) const
{
    // The predicate runs under m_lock for each node of the map, so it may read node fields but
    // should stay quick.
    std::lock_guard guard(m_lock);
    const std::size_t first = out.size();
    for (CGraphNode* node : m_nodes)
    {
        if (pred(node))
            out.push_back(node);
    }
    // Each chosen node goes to the head of the caller's list: the chosen run, reversed, ahead
    // of what the list held.
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    // With x in out and A, B, C chosen, the list goes from x, A, B, C to x, C, B, A by the
    // reversal, and to C, B, A, x by the rotation.
    std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

void CLinkGraph::filtered_nodes(NodeList& out, const CFilter& filter, bool scope_only) const
{
    choose_nodes(out,
                 [&](const CGraphNode* n)
                 {
                     // The scope test comes last and is made only on request, for nodes that
                     // already passed the filter.
                     return n->state != NodeState::Redirect && passes(filter, n) &&
                            (!scope_only || scope_of(n->path()) == kInScope);
                 });
}

void CLinkGraph::orphan_nodes(NodeList& out, const CFilter& filter) const
{
    choose_nodes(out,
                 [&](const CGraphNode* n)
                 {
                     // An orphan is an internal file known to exist that no link path from the
                     // starting page reached in the latest level pass. The answer is therefore
                     // only as fresh as that pass.
                     const CElement& e = n->element;
                     return n->state != NodeState::Redirect && !e.is_external() &&
                            e.get_link_status() == kLinkFound && !e.is_never_fetched() &&
                            passes(filter, n) && n->is_missed_by_pass(m_level_pass);
                 });
}

bool CLinkGraph::is_permanent_alias(std::string_view name) const
{
    // Takes no lock, so callers hold m_lock. The name is looked up again each time, as the node
    // behind it may be gone or may have become an ordinary file.
    const CGraphNode* alias = find_node(name);
    return alias != nullptr && alias->state == NodeState::Redirect &&
           alias->request_data().get_status_code() == 301;
}

void CLinkGraph::moved_nodes(NodeList& out, const CFilter& filter) const
{
    choose_nodes(out,
                 [&](const CGraphNode* n)
                 {
                     if (n->state == NodeState::Redirect || !passes(filter, n))
                         return false;
                     // The page reached through its own link first keeps its own status: its
                     // old address tells that it moved.
                     return n->request_data().get_status_code() == 301 ||
                            std::any_of(n->alias_names().begin(), n->alias_names().end(),
                                        [this](const std::string& name)
                                        { return is_permanent_alias(name); });
                 });
}

void CLinkGraph::permanent_moves_of(const CGraphNode* page, std::vector<std::string>& old_addresses,
                                    NodeList& referring, const CFilter& filter) const
{
    // Held across the whole search, so the node that is_permanent_alias found is still there for
    // the find_node below, which is used without a null test.
    std::lock_guard guard(m_lock);
    const auto refer = [&](CGraphNode* p)
    {
        // A page with several links to the old address is listed once, and entries the caller
        // already had in referring count as duplicates too.
        if (passes(filter, p) &&
            std::find(referring.begin(), referring.end(), p) == referring.end())
            referring.push_back(p);
    };
    for (const std::string& name : page->alias_names())
    {
        if (!is_permanent_alias(name))
            continue;
        old_addresses.push_back(name);
        for (CGraphNode* p : find_node(name)->inbound)
            refer(p);
    }
    // Used when no page was found through an old address, for example when the page itself
    // answered 301 and has no alias: its own linking pages are given instead.
    if (referring.empty())
        for (CGraphNode* p : page->inbound)
            refer(p);
}

void CLinkGraph::virus_nodes(NodeList& out, const CFilter& filter) const
{
    if (!m_owner)
        return;
    // The owner's call needs a place for the verdict text, which is not used here; one string
    // serves all nodes.
    std::string text;
    choose_nodes(out,
                 [&](const CGraphNode* n)
                 {
                     return n->state != NodeState::Redirect &&
                            m_owner->has_virus_text(n->path(), text) && passes(filter, n);
                 });
}

void CLinkGraph::page_nodes(NodeList& out, const CFilter& filter) const
{
    choose_nodes(out,
                 [&](const CGraphNode* n) {
                     return n->state != NodeState::Redirect && n->element.is_page_type() &&
                            passes(filter, n);
                 });
}

void CLinkGraph::nodes_with_tessals(NodeList& out) const
{
    // Redirect nodes are not left out. A page without own Tessals is chosen too if it holds the
    // failure record of a global one.
    choose_nodes(out, [](const CGraphNode* n) { return !n->tessals().empty(); });
}

void CLinkGraph::nodes_marked_for_deployment(NodeList& out) const
{
    if (!m_owner)
        return;
    // Asks the owner for each node while m_lock is held. Neither a filter nor the redirect test
    // applies here.
    choose_nodes(out, [&](const CGraphNode* n) { return m_owner->deploy_flag_of(n->path()) != 0; });
}

void CLinkGraph::nodes_with_deploy_status(NodeList& out, std::string_view text,
                                          const CFilter& filter) const
{
    choose_nodes(out,
                 [&](const CGraphNode* n)
                 {
                     // A prefix is enough here, case ignored, whereas mark_by_deploy_status wants
                     // the whole text.
                     return n->state != NodeState::Redirect && passes(filter, n) &&
                            starts_with_no_case(n->element.get_deploy_status_text(), text);
                 });
}

bool CLinkGraph::mark_by_deploy_status(std::string_view text, CError& err)
{
    if (!m_owner)
        return false;
    std::lock_guard guard(m_lock);
    bool marked = false;
    for (const CGraphNode* n : m_nodes)
    {
        const std::string& status = n->element.get_deploy_status_text();
        // Equal length plus a matching start makes a full comparison that ignores case: "Failed"
        // selects "failed" but not "Failed to copy".
        if (n->state == NodeState::Redirect || status.size() != text.size() ||
            !starts_with_no_case(status, text))
            continue;
        m_owner->mark_for_deployment(n->path(), 1, err);
        // Set for each match whatever the owner's call returned, so true means that a status
        // matched; failures of the marking itself are reported in err.
        marked = true;
    }
    return marked;
}
