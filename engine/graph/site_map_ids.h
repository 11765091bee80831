// site_map_ids.h: the ids under which a site map writes its graph and tree nodes, and the raw
// ids a load collects before it re-links them. Ids only ever name objects of the same file;
// they are never taken for addresses.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class CGraphNode;

/// The link lists of one node as ids, as read from the file, waiting for the re-link.
struct CPendingNodeLinks
{
    std::vector<std::int32_t> frames;
    std::vector<std::int32_t> outbound;
    std::vector<std::int32_t> contained;
    std::vector<std::int32_t> local_calls;
};

/// Writing: node -> id, sequential from 1 in write order. Reading: the pending lists of the
/// node whose record is being read.
struct CGraphNodeIds
{
    std::unordered_map<const CGraphNode*, std::int32_t> id_of;
    CPendingNodeLinks* pending = nullptr;
};
