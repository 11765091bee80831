// graph_node.cpp: the small helpers of a graph node.
#include "engine/graph/graph_node.h"

#include <algorithm>

bool CGraphNode::remove_inbound(const CGraphNode* page)
{
    // Stored oldest first, so the newest entry is the last one.
    const auto it = std::find(inbound.rbegin(), inbound.rend(), page);
    if (it == inbound.rend())
        return false;
    inbound.erase(std::next(it).base());
    return true;
}

bool CGraphNode::has_alias_name(const std::string& name) const
{
    return std::find(alias_names.begin(), alias_names.end(), name) != alias_names.end();
}
