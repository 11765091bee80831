// link_graph_tessals_stub.cpp: the Tessal operations the site manager forwards to, in their
// smallest form (no global rules are kept), until the rule engine takes their place.
#include "engine/graph/link_graph.h"

#include <mutex>

void CLinkGraph::load_global_tessals() {}

void CLinkGraph::copy_global_tessals(std::vector<std::unique_ptr<CAssertionNode>>& out) const
{
    out.clear();
}

void CLinkGraph::set_tessals(std::string_view url,
                             const std::vector<std::unique_ptr<CAssertionNode>>& rules)
{
    std::lock_guard guard(m_lock);
    CGraphNode* node = find_node(url);
    if (node == nullptr)
        return;
    std::vector<std::unique_ptr<CAssertionNode>> entries;
    for (const auto& rule : rules)
    {
        if (rule)
            entries.push_back(std::make_unique<CAssertionNode>(*rule));
    }
    // The failure records global rules left on the page stay behind the page's own rules.
    for (auto& entry : node->tessals)
    {
        if (entry && entry->failure_count != 0)
            entries.push_back(std::move(entry));
    }
    node->tessals = std::move(entries);
}

int CLinkGraph::tessal_result_of(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (node != nullptr && node->state == NodeState::Redirect)
        node = find_node(node->target);
    if (node == nullptr || node->tessals.empty())
        return 0;
    bool undecided = false;
    for (const auto& entry : node->tessals)
    {
        if (!entry)
            continue;
        if (entry->result == kTessalFailed)
            return 1;
        undecided = undecided || entry->result == kTessalUndecided;
    }
    return undecided ? 3 : 2;
}
