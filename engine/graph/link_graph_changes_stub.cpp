// link_graph_changes_stub.cpp: node removal and moves in the form the deployment tree and the
// site manager's refresh need them, until the full graph changes (Tessal files and Quorset
// entries moving along) take their place.
#include "engine/graph/link_graph.h"
#include "engine/graph/link_graph_internal.h"

#include <algorithm>
#include <mutex>
#include <new>

using link_graph_detail::publish_stat;

// A node that other pages still link to stays in the graph as a broken link; otherwise drop_node
// deletes it. unlink_inbound takes m_lock again, so the mutex must allow relocking by the same
// thread.
void CLinkGraph::remove_node(std::string_view url)
{
    std::lock_guard guard(m_lock);
    CGraphNode* node = find_node(url);
    if (node == nullptr)
        return;
    NodeList frames;
    NodeList outbound;
    NodeList contained;
    // Emptied up front so that drop_node does not walk these lists again and touch targets
    // unlink_inbound has already dropped.
    frames.swap(node->frames);
    outbound.swap(node->outbound);
    contained.swap(node->contained);
    for (const NodeList* list : {&outbound, &contained, &frames})
    {
        for (CGraphNode* t : *list)
        {
            // A link to itself must not count as a remaining inbound link below.
            if (t == node)
                node->remove_inbound(node);
            else
                unlink_inbound(t, node, false);
        }
    }
    // count_node chooses the statistic from the status and flags, so it runs before they change: a
    // found HTML page gives kStatPageFewer here, then kStatBrokenLink below.
    count_node(node, false);
    if (!node->inbound.empty())
    {
        // Still linked: what is left is a broken link.
        node->target.clear();
        node->element.set_link_status(kLinkBroken);
        node->element.set_content_flags(0);
        node->state = NodeState::ToParse;
        node->request_data = CHTTPRequestData();
        publish_stat(kStatBrokenLink);
        return;
    }
    drop_node(node);
}

// The node object survives the move, so pages linking to it need no retargeting; only its element
// and key change. A different node already at the new address is merged into it.
void CLinkGraph::move_node(std::string_view old_url, const CElement& element,
                           const std::string* alias)
{
    std::lock_guard guard(m_lock);
    CGraphNode* node = find_node(old_url);
    if (node == nullptr)
        return;
    const std::string old_key(old_url);
    const std::string& new_key = element.get_path();
    count_node(node, false);
    node->element = element;
    node->element.set_link_status(kLinkFound);
    node->element.set_external(false);
    count_node(node, true);
    for (const std::string& name : node->alias_names)
    {
        // A name now held by a node in another state is left alone.
        CGraphNode* stale = find_node(name);
        if (stale != nullptr && stale != node && stale->state == NodeState::Redirect)
        {
            m_nodes.remove(name);
            delete stale;
        }
    }
    node->alias_names.clear();

    if (CGraphNode* other = find_node(new_key); other != nullptr && other != node)
    {
        for (CGraphNode* p : other->inbound)
        {
            if (p == other)
                continue;
            node->add_inbound(p);
            retarget_links(p, other, node);
        }
        other->inbound.clear();
        for (NodeList* list : {&other->outbound, &other->contained, &other->frames})
        {
            NodeList targets = std::move(*list);
            list->clear();
            for (CGraphNode* t : targets)
            {
                if (t != other)
                    unlink_inbound(t, other, false);
            }
        }
        count_node(other, false);
        for (std::string& name : other->alias_names)
            node->alias_names.push_back(std::move(name));
        // drop_node deletes the redirects named in this list, so it must be empty for those handed
        // over to survive.
        other->alias_names.clear();
        drop_node(other);
    }
    // Removal comes first: if both keys are equal, the reverse order would erase the new entry.
    m_nodes.remove(old_key);
    m_nodes.set(new_key, node);

    // The old address can serve as alias, since its key was just freed.
    if (alias != nullptr && *alias != new_key && find_node(*alias) == nullptr)
    {
        try
        {
            auto redirect = std::make_unique<CGraphNode>(node->element);
            redirect->element.set_path(*alias);
            redirect->state = NodeState::Redirect;
            redirect->target = new_key;
            m_nodes.set(*alias, redirect.get());
            // Ownership is given up only once the map holds the pointer.
            redirect.release();
            node->alias_names.push_back(*alias);
        }
        catch (const std::bad_alloc&)
        {
            // The move stands without the alias.
        }
    }
}
