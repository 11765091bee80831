// link_graph_changes.cpp: how the link graph follows the changes made to a site after it was
// read (files removed, moved and copied, links fixed, deployment status set), and how a node that
// leaves the graph is kept alive until no reading thread can still hold it.
#include "engine/graph/link_graph.h"

#include "engine/graph/graph_owner.h"
#include "engine/graph/link_graph_internal.h"
#include "engine/storage/site_folders.h"
#include "platform/folders.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <unordered_map>
#include <utility>

using link_graph_detail::publish_stat;

namespace
{
// The page's outbound, contained and frame entries, in that order, taken out of its lists.
NodeList take_links(CGraphNode* page)
{
    NodeList all;
    all.reserve(page->outbound.size() + page->contained.size() + page->frames.size());
    for (NodeList* list : {&page->outbound, &page->contained, &page->frames})
    {
        all.insert(all.end(), list->begin(), list->end());
        list->clear();
    }
    return all;
}

void erase_all(NodeList& list, const CGraphNode* node)
{
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

void erase_name(std::vector<std::string>& names, const std::string& name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// The copy a copied file gets: every field of the source, the link lists in reverse order (as
// they always came out of a copy), the own Tessals undecided. The failure records that global
// Tessals left on the source, the source's local calls (nodes of the source's address) and its
// inbound list, target and alias names stay behind. Throws std::bad_alloc.
std::unique_ptr<CGraphNode> copy_of(const CGraphNode& s, const CElement& element)
{
    auto n = std::make_unique<CGraphNode>(element);
    n->attempts = s.attempts;
    n->level = s.level;
    n->checksum_a = s.checksum_a;
    n->checksum_b = s.checksum_b;
    n->posted = s.posted;
    n->read_again = s.read_again;
    n->level_pass = s.level_pass;
    n->compared = s.compared;
    n->state = s.state;
    n->frames.assign(s.frames.rbegin(), s.frames.rend());
    n->outbound.assign(s.outbound.rbegin(), s.outbound.rend());
    n->contained.assign(s.contained.rbegin(), s.contained.rend());
    for (const auto& rule : s.tessals())
    {
        if (!rule || rule->failure_count != 0)
            continue;
        auto copy = std::make_unique<CAssertionNode>(*rule);
        copy->result = kTessalUndecided;
        n->own_tessals().push_back(std::move(copy));
    }
    n->set_request_data(s.request_data());
    n->set_image_data(s.image_data());
    return n;
}

// The page's Tessal file follows it to its new address: read from the old address's file, which
// is deleted and its family's numbering closed up, and written to the first free file of the new
// address. Disk work, so never under the main lock; failures leave the files as they were found.
void move_tessal_file(const std::string& old_address, const std::string& new_address)
{
    TessalList tessals;
    std::string old_path;
    CError err;
    if (!load_tessals(old_address, tessals, old_path, err) || tessals.empty())
        return;
    std::string new_path;
    if (!next_free_tessal_file(new_address, new_path) ||
        !write_tessal_file(new_path, new_address, tessals, err))
        return;
    std::error_code ec;
    std::filesystem::remove(to_native_path(old_path), ec);
    if (!ec)
        rename_tessal_file(old_path, err);
}
} // namespace

// ---- Retired nodes ------------------------------------------------------------------------
//
// Parsing agents and link checkers keep node pointers while they read a file without the main
// lock, so a node that leaves the graph cannot be freed at once. The scheme is a graveyard with
// one count of holds: every thread that keeps node pointers outside the main lock holds a
// CNodeHold while it works (the agents and checkers for their whole run, each change operation
// below for its own duration). A node that leaves the graph is first unhooked from everything
// that points to it (the map, its neighbours' lists, the parse queue, the owner's external-link
// queue), so that no thread can take it any more, and then parked. The park is emptied when the
// count of holds falls to zero: each thread that could have taken a parked node did so under a
// hold taken before the node was unhooked, and has ended that hold. A thread that still holds a
// retired node finds it done, with empty lists; the operations that link a node (link_target,
// append_link, enqueue, redirect_node, clear_node_links) leave a retired one alone.

CLinkGraph::CNodeHold::CNodeHold(CLinkGraph& graph) : m_graph(graph)
{
    m_graph.m_holds.fetch_add(1);
}

CLinkGraph::CNodeHold::~CNodeHold()
{
    m_graph.release_hold();
}

void CLinkGraph::release_hold()
{
    if (m_holds.fetch_sub(1) != 1)
        return;
    std::vector<std::unique_ptr<CGraphNode>> freed;
    {
        std::lock_guard guard(m_retired_lock);
        // A hold taken since cannot reach a parked node; seeing none here is still the safe
        // side of the test.
        if (m_holds.load() != 0)
            return;
        freed.swap(m_retired);
        m_successors.clear();
    }
}

CGraphNode* CLinkGraph::successor_of(const CGraphNode* node) const
{
    std::lock_guard guard(m_retired_lock);
    const auto found = m_successors.find(node);
    return found != m_successors.end() ? found->second : nullptr;
}

std::size_t CLinkGraph::retired_node_count() const
{
    std::lock_guard guard(m_retired_lock);
    return m_retired.size();
}

void CLinkGraph::retire_node(CGraphNode* node, CGraphNode* successor)
{
    std::lock_guard guard(m_lock);
    if (node->retired)
        return;
    // Its targets (and the redirect nodes standing for them, which keep copies of the inbound
    // entries they handed over) forget it as a linking page; the pages in its inbound list
    // forget it as a target.
    for (NodeList* list : {&node->outbound, &node->contained, &node->frames})
    {
        for (CGraphNode* t : *list)
        {
            if (t != node && !t->retired)
                forget_inbound(t, node);
        }
    }
    for (CGraphNode* p : node->inbound)
    {
        if (p != node && !p->retired)
            unlink_target(p, node);
    }
    const std::string& key = node->path();
    if (const std::size_t query = key.find('?'); query != std::string::npos)
    {
        if (CGraphNode* caller = find_node(std::string_view(key).substr(0, query)))
            erase_all(caller->own_local_calls(), node);
    }
    m_nodes.remove_value(key, node);
    {
        std::lock_guard queue_guard(m_queue_lock);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), node), m_queue.end());
    }
    if (m_owner)
        m_owner->forget_node(node);

    node->outbound.clear();
    node->contained.clear();
    node->frames.clear();
    node->inbound.clear();
    node->clear_local_calls();
    node->state = NodeState::Done;
    node->retired = true;
    std::lock_guard park(m_retired_lock);
    m_retired.emplace_back(node);
    if (successor)
        m_successors[node] = successor;
}

void CLinkGraph::forget_inbound(CGraphNode* target, const CGraphNode* page)
{
    std::lock_guard guard(m_lock);
    std::vector<CGraphNode*> todo{target};
    std::vector<CGraphNode*> seen{target};
    while (!todo.empty())
    {
        CGraphNode* n = todo.back();
        todo.pop_back();
        erase_all(n->inbound, page);
        for (const std::string& name : n->alias_names())
        {
            CGraphNode* alias = find_node(name);
            if (!alias || alias->state != NodeState::Redirect ||
                std::find(seen.begin(), seen.end(), alias) != seen.end())
                continue;
            seen.push_back(alias);
            todo.push_back(alias);
        }
    }
}

CGraphNode* CLinkGraph::settle_link(CGraphNode* page, CGraphNode* target)
{
    std::lock_guard guard(m_lock);
    CGraphNode* t = target;
    while (t && t->retired)
        t = successor_of(t);
    if (page->retired)
    {
        // The page left the graph while its link was being made: the inbound entry that
        // link_target recorded must not outlive it.
        if (t)
            forget_inbound(t, page);
        return nullptr;
    }
    // A target redirected meanwhile handed the entry to the node it stands for.
    if (t && t->state == NodeState::Redirect)
    {
        if (CGraphNode* final = final_node(t))
            t = final;
    }
    return t;
}

// ---- Primitives of the changes ------------------------------------------------------------

void CLinkGraph::take_over_inbound(CGraphNode* from, CGraphNode* into)
{
    std::lock_guard guard(m_lock);
    NodeList pages;
    pages.swap(from->inbound);
    // A redirect node's inbound entries were handed over when it became one: its list only
    // keeps stale copies, and the pages' link entries point elsewhere.
    if (from->state == NodeState::Redirect)
        return;
    for (CGraphNode* p : pages)
    {
        into->add_inbound(p);
        retarget_links(p, from, into);
    }
}

void CLinkGraph::unlink_all(const NodeList& targets, CGraphNode* page, const CGraphNode* keep_node)
{
    std::lock_guard guard(m_lock);
    std::unordered_map<const CGraphNode*, std::size_t> left;
    for (const CGraphNode* t : targets)
        ++left[t];
    for (CGraphNode* t : targets)
    {
        const bool last = --left[t] == 0;
        unlink_inbound(t, page, !last || t == keep_node);
    }
}

void CLinkGraph::replace_node(CGraphNode* old_node, CGraphNode* successor)
{
    std::lock_guard guard(m_lock);
    take_over_inbound(old_node, successor);
    unlink_all(take_links(old_node), old_node, successor);
    if (old_node->state == NodeState::Redirect)
    {
        if (CGraphNode* target = find_node(old_node->target()); target && target != old_node)
            erase_name(target->own_alias_names(), old_node->path());
    }
    else
        count_node(old_node, false);
    if (old_node->has_rare_records())
    {
        for (std::string& name : old_node->own_alias_names())
        {
            if (name != successor->path())
                successor->own_alias_names().push_back(std::move(name));
        }
        old_node->own_alias_names().clear();
    }
    retire_node(old_node, successor);
}

// ---- The changes ----------------------------------------------------------------------------

void CLinkGraph::remove_node(std::string_view url)
{
    const CNodeHold hold(*this);
    std::lock_guard guard(m_lock);
    CGraphNode* n = find_node(url);
    if (!n)
        return;
    if (n->state == NodeState::Redirect)
    {
        // Nothing counts an alias and nothing links to it: only the alias itself ends.
        if (CGraphNode* target = find_node(n->target()); target && target != n)
            erase_name(target->own_alias_names(), n->path());
        retire_node(n, nullptr);
        return;
    }
    unlink_all(take_links(n), n, nullptr);
    count_node(n, false);
    reset_tessal_results(n, true);
    if (n->inbound.empty())
    {
        drop_node(n);
        return;
    }
    // Still linked from other pages: the file is gone, so each of those links is broken.
    n->clear_target();
    n->element.set_link_status(kLinkBroken);
    n->element.set_content_flags(0);
    n->state = NodeState::ToParse;
    n->set_request_data(CHTTPRequestData{});
    publish_stat(kStatBrokenLink);
}

void CLinkGraph::move_node(std::string_view old_url, const CElement& element,
                           std::string_view alias)
{
    const CNodeHold hold(*this);
    const std::string old_key(old_url);
    const std::string& new_key = element.get_path();
    struct CCallMove
    {
        std::string from;
        CElement to;
    };
    std::vector<CCallMove> calls;
    {
        std::lock_guard guard(m_lock);
        CGraphNode* c = find_node(old_key);
        if (!c)
            return;
        const bool moved_elsewhere = new_key != old_key;
        const bool with_alias = moved_elsewhere && !alias.empty() && alias != new_key;
        std::unique_ptr<CGraphNode> redirect;
        if (with_alias)
        {
            try
            {
                redirect = std::make_unique<CGraphNode>(element);
            }
            catch (const std::bad_alloc&)
            {
                return; // the graph stays as it was
            }
        }

        CGraphNode* r = nullptr;
        if (with_alias)
        {
            r = redirect.get();
            r->element.set_path(alias);
            r->element.set_link_status(kLinkFound);
            r->element.set_external(false);
            r->set_target(new_key);
            r->state = NodeState::Redirect;
        }
        // The map keys on the node's own path: c leaves it before its path changes. An alias
        // that is the old URL itself takes c's place in the map, as its successor there.
        const bool alias_is_old_key = with_alias && alias == old_key;
        if (moved_elsewhere)
        {
            if (alias_is_old_key)
                m_nodes.replace_value(old_key, c, redirect.release());
            else
                m_nodes.remove_value(old_key, c);
        }

        count_node(c, false);
        c->element = element;
        c->element.set_link_status(kLinkFound);
        c->element.set_external(false);
        count_node(c, true);
        if (!moved_elsewhere)
            return; // moved onto its own address: only the element changes

        // Its alias nodes stood for the old address.
        for (const std::string& name : c->alias_names())
        {
            CGraphNode* a = find_node(name);
            if (a && a != c && a != r && a->state == NodeState::Redirect)
                retire_node(a, nullptr);
        }
        c->own_alias_names().clear();

        if (with_alias)
        {
            if (!alias_is_old_key)
            {
                if (CGraphNode* a = find_node(alias))
                    replace_node(a, c);
                m_nodes.set(redirect.release());
            }
            c->own_alias_names().emplace_back(alias);
        }

        if (CGraphNode* x = find_node(new_key); x && x != c)
            replace_node(x, c);
        m_nodes.set(c);

        // A node of a URL with a query is listed by the page of the URL before the "?": it
        // moves from the old page's list to the new one's.
        const std::size_t old_query = old_key.find('?');
        const std::size_t new_query = new_key.find('?');
        if (old_query != std::string::npos)
        {
            if (CGraphNode* caller = find_node(std::string_view(old_key).substr(0, old_query)))
                erase_all(caller->own_local_calls(), c);
        }
        if (new_query != std::string::npos)
        {
            CGraphNode* caller = find_node(std::string_view(new_key).substr(0, new_query));
            if (caller && caller != c &&
                std::find(caller->local_calls().begin(), caller->local_calls().end(), c) ==
                    caller->local_calls().end())
                caller->own_local_calls().push_back(c);
        }

        for (const CGraphNode* call : c->local_calls())
        {
            const std::string& from = call->path();
            const std::size_t query = from.find('?');
            if (call == c || query == std::string::npos)
                continue; // only a URL with a query can follow its page
            CElement to = call->element;
            to.set_path(new_key + from.substr(query));
            calls.push_back({from, std::move(to)});
        }
    }

    // The page's stored data follows it, each store under its own lock and never under the
    // main lock (the Tessal files and the Quorset store's files are disk work).
    move_tessal_file(old_key, new_key);
    {
        // The rules read from the folder follow too, or the next save would write the old
        // address's file back.
        std::lock_guard guard(m_lock);
        const auto read = m_tessal_files.find(old_key);
        if (read != m_tessal_files.end())
        {
            TessalList rules = std::move(read->second);
            m_tessal_files.erase(read);
            m_tessal_files[new_key] = std::move(rules);
        }
    }
    with_quorset_store(
        [&](CActivePageStore& store)
        {
            CError ignored; // a page file that cannot be re-filed keeps its set in memory
            if (store.find(old_key))
                store.rename_entry(old_key, new_key, ignored);
        });

    for (const CCallMove& call : calls)
        move_node(call.from, call.to);
}

void CLinkGraph::copy_node(const CElement& source, const CElement& destination)
{
    const std::string& to_key = destination.get_path();
    if (source.get_path() == to_key)
        return; // a copy onto itself changes nothing
    const CNodeHold hold(*this);
    std::lock_guard guard(m_lock);
    CGraphNode* s = find_node(source.get_path());
    if (!s)
        return;
    CGraphNode* x = find_node(to_key);
    std::unique_ptr<CGraphNode> made;
    try
    {
        made = copy_of(*s, destination);
        if (!x)
            m_nodes.insert(made.get()); // the entry is made before anything changes
    }
    catch (const std::bad_alloc&)
    {
        return; // the graph stays as it was
    }
    CGraphNode* n = made.release();

    if (x)
    {
        n->level = x->level;
        replace_node(x, n);
        // The source's links to the destination's path lead to the copy itself now.
        retarget_links(n, x, n);
        m_nodes.set(n);
    }
    else
        n->level = 0;

    // One entry per link of the copy, as the oldest of each target's linking pages.
    for (const NodeList* list : {&n->outbound, &n->contained, &n->frames})
    {
        for (CGraphNode* t : *list)
            t->inbound.insert(t->inbound.begin(), n);
    }
    count_node(n, true);
}

void CLinkGraph::change_link(CGraphNode* page, std::string_view old_url, std::string_view new_url,
                             CError& err)
{
    const CNodeHold hold(*this);
    std::lock_guard guard(m_lock);
    CGraphNode* o = find_node(old_url);
    CGraphNode* w = find_node(new_url);
    if (!o || !w)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", "change_link", o ? new_url : old_url);
        return;
    }
    if (o == w || page->retired)
        return;
    std::size_t moved = 0;
    for (NodeList* list : {&page->frames, &page->contained, &page->outbound})
    {
        for (CGraphNode*& t : *list)
        {
            if (t != o)
                continue;
            t = w;
            ++moved;
        }
    }
    // The old node may only be dropped with the page's last entry in it.
    for (std::size_t i = 0; i < moved; ++i)
    {
        w->inbound.insert(w->inbound.begin(), page);
        unlink_inbound(o, page, i + 1 < moved);
    }
}

void CLinkGraph::set_deploy_status(std::string_view url, std::string_view text, CError& err)
{
    std::lock_guard guard(m_lock);
    CGraphNode* n = find_node(url);
    if (!n)
    {
        err.set(CError::kKeyNotFound, "CLinkGraph", "set_deploy_status", url);
        return;
    }
    n->element.set_deploy_status_text(text);
}
