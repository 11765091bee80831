// link_graph_check.cpp: external-link checks, level passes, the orphan queue, the statistics of
// nodes entering and leaving the site, and the primitives that take links away.
#include "engine/graph/link_graph.h"

#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/graph_owner.h"
#include "engine/graph/link_graph_internal.h"
#include "engine/io/vfile.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <new>

using link_graph_detail::publish_stat;

namespace
{
constexpr int kMaxCheckAttempts = 3;

// Answers that prove the target exists although we may not read it: the link counts as found
// and is marked with the flag.
bool take_access_answer(CError& st, std::int32_t& flags, bool ftp)
{
    const int code = st.get_code();
    if (ftp ? code == CError::kLoginFailed
            : (code == CError::kUnauthorized || code == CError::kProxyUnauthorized))
        flags |= kContentPasswordProtected;
    else if (!ftp && code == CError::kForbidden)
        flags |= kContentForbidden;
    else
        return false;
    st.reset();
    return true;
}

// A failure that says the host itself is dead for the rest of the phase: its name has no
// address, or nothing listens at its port. Asking it again for another link would only wait
// for the same answer.
bool is_dead_host_failure(FetchFailure failure)
{
    return failure == FetchFailure::HostNotFound || failure == FetchFailure::Refused;
}

// The scheme, host and port of an address, lower-cased and without any user name: what a dead
// host is remembered by.
std::string host_key_of(std::string_view url)
{
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    const std::size_t start = scheme_end + 3;
    std::size_t end = url.find_first_of("/?#\\", start);
    if (end == std::string_view::npos)
        end = url.size();
    std::string_view authority = url.substr(start, end - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string key(url.substr(0, start));
    key += authority;
    for (char& c : key)
        c = lower_ascii(c);
    return key;
}
} // namespace

bool CLinkGraph::dead_host_answer(const std::string& host, CError& status,
                                  CHTTPRequestData& request_data) const
{
    if (host.empty())
        return false;
    std::lock_guard guard(m_dead_host_lock);
    const auto found = m_dead_hosts.find(host);
    if (found == m_dead_hosts.end())
        return false;
    status = found->second.status;
    request_data = found->second.request_data;
    return true;
}

void CLinkGraph::remember_dead_host(const std::string& host, const CError& status,
                                    const CHTTPRequestData& request_data)
{
    if (host.empty())
        return;
    std::lock_guard guard(m_dead_host_lock);
    m_dead_hosts.try_emplace(host, CDeadHost{status, request_data});
}

void CLinkGraph::enable_link_checks()
{
    {
        // A new phase asks every host afresh: one found dead before may live again.
        std::lock_guard guard(m_dead_host_lock);
        m_dead_hosts.clear();
    }
    m_link_checking.store(true);
}

// ---- External-link checks ---------------------------------------------------------------

void CLinkGraph::check_link(CGraphNode* node, int index, CError& status)
{
    status.reset();
    if (index < 0)
        return;
    const auto slot = static_cast<std::size_t>(index);

    std::string u;
    int type = 0;
    bool posted = false;
    bool external = false;
    {
        std::lock_guard guard(m_lock);
        const CElement& e = node->element;
        external = e.is_external();
        u = e.is_default_page() ? folder_with_query(e.get_path()) : e.get_path();
        type = e.get_type();
        posted = node->posted != 0;
    }

    std::unique_ptr<CVFile> reader;
    try
    {
        reader = std::make_unique<CVFile>();
        reader->set_withhold_credentials(external);
    }
    catch (const CError&)
    {
        return; // no reader: the node stays unchecked
    }
    catch (const std::bad_alloc&)
    {
        return;
    }
    {
        std::lock_guard slots(m_slot_lock);
        if (!is_link_checking())
            return;
        if (m_checker_slots.size() <= slot)
            m_checker_slots.resize(slot + 1, nullptr);
        m_checker_slots[slot] = reader.get();
    }

    // The results are gathered here and written into the node in one hold of the main lock.
    CError st;
    std::int32_t added_flags = 0;
    std::string redirected_to;
    std::int32_t attempts = 0;
    CGraphNode* result_node = node;
    CError ignored;
    const std::string host = host_key_of(u);
    CHTTPRequestData request_data;
    bool answered_by_dead_host = false;
    if (dead_host_answer(host, st, request_data))
    {
        // The host was found dead earlier in this phase: the link fails as that one did.
        answered_by_dead_host = true;
        attempts = 1;
    }
    else if (starts_with(u, "http"))
    {
        apply_domino_url_options(type, u);
        for (;;)
        {
            st.reset();
            const std::string final_url = reader->open_url(u, st, posted);
            if (st.ok())
                check_external_page_tessals(*reader, result_node, st);
            take_access_answer(st, added_flags, false);
            if (final_url != u)
            {
                std::string reached = final_url;
                std::string asked = u;
                to_forward_slashes(reached);
                to_forward_slashes(asked);
                redirected_to = final_url;
                if (reached.size() == asked.size() + 1 && reached.back() == '/' &&
                    starts_with(reached, asked))
                {
                    bool was_key = false;
                    {
                        std::lock_guard guard(m_lock);
                        was_key = find_node(final_url) != nullptr;
                    }
                    if (CGraphNode* d = redirect_node(result_node, final_url);
                        d && d != result_node)
                    {
                        std::lock_guard guard(m_lock);
                        d->state = NodeState::Done;
                        d->set_request_data(reader->request_data());
                        if (was_key)
                            count_node(d, false);
                        result_node = d;
                        redirected_to.clear();
                    }
                }
            }
            reader->close(ignored);
            ++attempts;
            if (st.ok() || attempts >= kMaxCheckAttempts || !is_link_checking() ||
                is_dead_host_failure(reader->request_data().get_fetch_failure()))
                break;
        }
    }
    else if (starts_with(u, "ftp"))
    {
        for (;;)
        {
            st.reset();
            reader->open_ftp_anonymous(u, st);
            take_access_answer(st, added_flags, true);
            reader->close(ignored);
            ++attempts;
            if (st.ok() || attempts >= kMaxCheckAttempts || !is_link_checking() ||
                is_dead_host_failure(reader->request_data().get_fetch_failure()))
                break;
        }
    }
    else
    {
        reader->verify_local_external(u, st);
        reader->close(ignored);
        attempts = 1;
    }
    if (!answered_by_dead_host)
    {
        request_data = reader->request_data();
        if (st.failed() && is_link_checking() &&
            is_dead_host_failure(request_data.get_fetch_failure()))
            remember_dead_host(host, st, request_data);
    }

    {
        std::lock_guard guard(m_lock);
        CGraphNode* n = result_node;
        n->state = NodeState::Done;
        // A check that found checking switched off meanwhile was cut short: what it learnt is
        // dropped whole, so the node keeps its attempts, target, flags, request data and link
        // status.
        if (is_link_checking() && !n->retired)
        {
            n->attempts = attempts;
            if (!redirected_to.empty())
                n->set_target(redirected_to);
            n->element.add_content_flags(added_flags);
            n->set_request_data(request_data);
            const std::int32_t link_status = n->element.get_link_status();
            if (st.ok() && link_status != kLinkFound)
            {
                if (link_status == kLinkBroken)
                    publish_stat(kStatBrokenLinkFewer);
                n->element.set_link_status(kLinkFound);
            }
            else if (st.failed() && link_status != kLinkBroken)
            {
                n->element.set_link_status(kLinkBroken);
                publish_stat(kStatBrokenLink);
            }
        }
    }
    {
        // Out of the slot before the reader goes, so an abort never reaches a destroyed reader.
        std::lock_guard slots(m_slot_lock);
        m_checker_slots[slot] = nullptr;
    }
}

void CLinkGraph::abort_link_checks()
{
    m_link_checking.store(false);
    std::lock_guard slots(m_slot_lock);
    for (CVFile* reader : m_checker_slots)
    {
        if (!reader)
            continue;
        CError ignored;
        reader->set_cancel(1, ignored);
    }
}

void CLinkGraph::abort_link_check(int index)
{
    if (index < 0)
        return;
    std::lock_guard slots(m_slot_lock);
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= m_checker_slots.size() || m_checker_slots[slot] == nullptr)
        return;
    CError ignored;
    m_checker_slots[slot]->set_cancel(1, ignored);
}

// ---- Levels and the orphan pass -----------------------------------------------------------

std::int32_t CLinkGraph::level_pass_number() const
{
    std::lock_guard guard(m_lock);
    return m_level_pass;
}

void CLinkGraph::compute_levels()
{
    if (!m_owner)
        return;
    const std::string start = m_owner->starting_page();
    std::lock_guard guard(m_lock);
    CGraphNode* first = final_node(find_node(start));
    if (!first)
        return;
    const std::int32_t pass = ++m_level_pass;

    // A depth-first walk in pre-order over outbound links, with an explicit stack so that a
    // site of any depth cannot overflow the thread's stack. A node is marked when first reached
    // and entered once per pass; contained targets are marked and levelled, not descended; frame
    // links are not followed.
    struct Frame
    {
        CGraphNode* node;
        std::uint32_t depth;
        std::size_t next; // the next outbound entry to look at
    };
    std::vector<Frame> stack;
    auto enter = [&](CGraphNode* n, std::uint32_t depth)
    {
        n->level_pass = pass;
        if (n->level > depth)
            n->level = depth;
        stack.push_back({n, depth, 0});
    };
    enter(first, 1);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        CGraphNode* n = top.node;
        if (top.next < n->outbound.size())
        {
            CGraphNode* t = n->outbound[top.next++];
            if (t->level_pass < pass)
                enter(t, top.depth + 1); // may move the stack: top is not used after this
            continue;
        }
        const std::uint32_t depth = top.depth + 1;
        stack.pop_back();
        for (CGraphNode* t : n->contained)
        {
            if (t->level_pass >= pass)
                continue;
            t->level_pass = pass;
            if (t->level > depth)
                t->level = depth;
        }
    }
}

void CLinkGraph::queue_unparsed_nodes()
{
    std::size_t queued = 0;
    {
        std::lock_guard guard(m_lock);
        if (is_queueing_enabled())
        {
            for (CGraphNode* n : m_nodes)
            {
                const CElement& e = n->element;
                if (!n->is_missed_by_pass(m_level_pass) || e.is_external() || e.is_never_fetched())
                    continue;
                if (n->state != NodeState::ToParse && n->state != NodeState::WordDocument)
                    continue;
                n->attempts = 0;
                append_to_queue(n);
                ++queued;
            }
        }
    }
    // Woken with the main lock released: a woken agent's first step takes it.
    if (m_owner)
    {
        for (std::size_t i = 0; i < queued; ++i)
            m_owner->wake_counted_agent();
    }
    if (is_queue_empty())
        CSubscriber::instance().publish(kEventReadDone, 0, 0);
}

// ---- Statistics ---------------------------------------------------------------------------

void CLinkGraph::count_node(const CGraphNode* node, bool in) const
{
    using namespace element_type;
    const CElement& e = node->element;
    const std::int32_t status = e.get_link_status();
    const bool external = e.is_external();
    if (status == kLinkBroken)
    {
        publish_stat(in ? kStatBrokenLink : kStatBrokenLinkFewer);
        if (external)
            publish_stat(in ? kStatExternalLink : kStatExternalLinkFewer);
        return;
    }
    if (external)
    {
        publish_stat(in ? kStatExternalLink : kStatExternalLinkFewer);
        return;
    }
    if (status == kLinkUnchecked)
        return;
    const std::int32_t flags = e.get_content_flags();
    switch (e.get_type())
    {
    case kHTMLPage:
    case kBookmark:
        if (!in)
        {
            publish_stat(kStatPageFewer, flags);
            return;
        }
        if (e.get_path().find('?') == std::string::npos)
            publish_stat(kStatLocalPage);
        publish_stat(kStatPage, flags);
        return;
    case kGIF:
        publish_stat(in ? kStatGIF : kStatGIFFewer);
        return;
    case kJPEG:
        publish_stat(in ? kStatJPEG : kStatJPEGFewer);
        return;
    case kMailto:
        publish_stat(in ? kStatMailLink : kStatMailLinkFewer);
        return;
    case kGopher:
    case kFolder:
    case kNews:
    case kTelnet:
        return;
    default:
        if (!e.is_never_fetched()) // a "tel:" or "file:" link is no file of the site
            publish_stat(in ? kStatFile : kStatFileFewer);
        return;
    }
}

void CLinkGraph::clear_external_results()
{
    // The cache is read and written under the main lock by link_target and unlink_inbound, so
    // clearing it takes the same lock.
    std::lock_guard guard(m_lock);
    m_external_results.clear();
}

// ---- Taking links away ----------------------------------------------------------------------

void CLinkGraph::unlink_inbound(CGraphNode* target, CGraphNode* page, bool keep)
{
    std::lock_guard guard(m_lock);
    if (target->retired)
        return;
    remove_inbound_entry(target, page);
    // A page's own entry never drops the page while it is being worked on.
    if (!target->inbound.empty() || keep || target->read_again != 0 || target == page)
        return;
    const CElement& e = target->element;
    const bool found_internal_file =
        e.get_link_status() == kLinkFound && !e.is_external() && !e.is_never_fetched();
    if (found_internal_file)
        return; // stays as an orphan
    if (e.get_link_status() == kLinkBroken)
        publish_stat(kStatBrokenLinkFewer);
    if (e.is_external())
    {
        m_external_results[e.get_path()] = e.get_link_status();
        publish_stat(kStatExternalLinkFewer);
    }
    if (e.get_type() == element_type::kMailto)
        publish_stat(kStatMailLinkFewer);
    drop_node(target);
}

// Deletes a node that nothing links to, with the alias nodes that stand for it. Every pointer
// the graph keeps to it goes too (queue, the caller's local-calls list, its targets' inbound
// lists), so nothing is left dangling.
void CLinkGraph::drop_node(CGraphNode* node)
{
    const std::string key = node->path();
    for (const std::string& name : node->alias_names())
    {
        CGraphNode* alias = find_node(name);
        if (!alias || alias == node || alias->state != NodeState::Redirect)
            continue;
        m_nodes.remove(name);
        retire_node(alias, nullptr);
    }
    if (const std::size_t query = key.find('?'); query != std::string::npos)
    {
        if (CGraphNode* caller = find_node(std::string_view(key).substr(0, query)))
        {
            auto& calls = caller->own_local_calls();
            calls.erase(std::remove(calls.begin(), calls.end(), node), calls.end());
        }
    }
    for (NodeList* list : {&node->outbound, &node->contained, &node->frames})
    {
        for (CGraphNode* t : *list)
        {
            if (t != node)
                remove_inbound_entry(t, node);
        }
    }
    {
        std::lock_guard queue_guard(m_queue_lock);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), node), m_queue.end());
    }
    m_nodes.remove_value(key, node);
    retire_node(node, nullptr);
}

void CLinkGraph::remove_inbound_entry(CGraphNode* target, const CGraphNode* page)
{
    target->remove_inbound(page);
    // The redirect nodes standing for the target keep copies of its entries (the pages that
    // hold their old address): a copy goes with its entry, so none outlives its page.
    for (const std::string& name : target->alias_names())
    {
        CGraphNode* alias = find_node(name);
        if (alias != nullptr && alias != target && alias->state == NodeState::Redirect)
            alias->remove_inbound(page);
    }
}

void CLinkGraph::unlink_target(CGraphNode* page, const CGraphNode* target)
{
    std::lock_guard guard(m_lock);
    for (NodeList* list : {&page->outbound, &page->contained, &page->frames})
        list->erase(std::remove(list->begin(), list->end(), target), list->end());
}

void CLinkGraph::retarget_links(CGraphNode* page, CGraphNode* old_node, CGraphNode* new_node)
{
    std::lock_guard guard(m_lock);
    for (NodeList* list : {&page->outbound, &page->contained, &page->frames})
        std::replace(list->begin(), list->end(), old_node, new_node);
}

CGraphNode* CLinkGraph::redirect_node(CGraphNode* node, std::string_view location)
{
    std::lock_guard guard(m_lock);
    if (node->path() == location || node->retired)
        return node;
    CGraphNode* d = find_node(location);
    // A location that is itself a redirect stands for its final node: redirecting there keeps
    // the chain whole instead of emptying the middle node's target.
    if (CGraphNode* final = d ? final_node(d) : nullptr)
        d = final;
    if (!d)
    {
        try
        {
            const std::string_view relative =
                location.starts_with('/') ? location.substr(1) : location;
            CElement e(relative, "/");
            d = find_node(e.get_path());
            if (!d)
            {
                auto created = std::make_unique<CGraphNode>(e);
                m_nodes.insert(created.get());
                d = created.release();
                const int scope = scope_of(location);
                d->state = scope == kInScope ? node->state : NodeState::Done;
                if (scope == kDisallowedByRobots)
                    d->element.set_robots_excluded(true);
                if (d->element.get_type() == element_type::kUnclassified)
                    d->element.set_type(node->element.get_type());
                d->set_request_data(node->request_data());
                d->posted = node->posted;
                load_tessals(d);
            }
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    if (d == node)
        return node;
    for (CGraphNode* p : node->inbound)
    {
        d->add_inbound(p);
        retarget_links(p, node, d);
    }
    if (node->level < d->level)
        d->level = node->level;
    node->state = NodeState::Redirect;
    node->set_target(d->path());
    if (!d->has_alias_name(node->path()))
        d->own_alias_names().push_back(node->path());
    if (d->state != NodeState::Redirect)
        d->clear_target();
    return d;
}

CGraphNode* CLinkGraph::reroot(CGraphNode* node, std::string_view location)
{
    CGraphNode* d = redirect_node(node, location);
    CSubscriber::instance().publish(kEventSiteRerooted, 0, 0);
    return d;
}

void CLinkGraph::clear_node_links(CGraphNode* node)
{
    std::lock_guard guard(m_lock);
    if (node->retired)
        return;
    // The lists are taken out first: unlink_inbound may look at the node's own lists.
    NodeList frames;
    NodeList outbound;
    NodeList contained;
    frames.swap(node->frames);
    outbound.swap(node->outbound);
    contained.swap(node->contained);
    for (const NodeList* list : {&outbound, &contained, &frames})
    {
        for (CGraphNode* t : *list)
            unlink_inbound(t, node, true);
    }
    count_node(node, false);
    reset_tessal_results(node, true);
    node->clear_target();
}
