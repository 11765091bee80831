// link_graph_serialize.cpp: the link-graph and node records of the site-map file, the re-link
// after a load, and their progress messages.
#include "core/archive.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/graph/site_map_ids.h"
#include "engine/graph/site_map_progress.h"
#include "engine/util/engine_utilities.h"

#include <algorithm>

namespace
{
// The smallest node record of version 6: element (count, path, int, title, 3 ints, 2 texts,
// 5 texts, 2 ints...) and the rest; a count of nodes is checked against it before anything is
// allocated. Deliberately below the true minimum of every version.
constexpr std::size_t kMinNodeBytes = 40;
constexpr std::size_t kMinTessalBytes = 13; // int, empty text, 2 ints
constexpr std::int32_t kHighestState = static_cast<std::int32_t>(NodeState::WordDocument);

void write_ids(CArchive& ar, const NodeList& list, const CGraphNodeIds& ids)
{
    ar.write_int_clamped(static_cast<std::int64_t>(list.size()));
    for (const CGraphNode* target : list)
    {
        // Every node of a list is in the graph; a target that is not (none should be) is written
        // as 0, which names no node and is dropped by the re-link.
        const std::uint32_t id = ids.id_of->find(target);
        ar.write_int(
            id == CSiteMapIndex<const CGraphNode*>::kMissing ? 0 : static_cast<std::int32_t>(id));
    }
}

// Appends one list's ids to the pending ids; returns where the list ends there. Every id took
// four bytes of a file of at most 2 GB, so positions fit 32 bits.
std::uint32_t read_ids(CArchive& ar, CPendingNodeLinks& pending)
{
    const std::size_t count = ar.read_int_count(4);
    for (std::size_t i = 0; i < count; ++i)
        pending.ids.push_back(ar.read_int());
    return static_cast<std::uint32_t>(pending.ids.size());
}

// Appends the names to the node's own; a node given none gets no extras for them.
void read_alias_names(CArchive& ar, CGraphNode& node)
{
    const std::size_t count = ar.read_int_count(1);
    if (count == 0)
        return;
    std::vector<std::string>& names = node.own_alias_names();
    names.reserve(names.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(ar.read_text());
}

void write_tessal_list(CArchive& ar, const std::vector<std::unique_ptr<CAssertionNode>>& list)
{
    ar.write_int_clamped(static_cast<std::int64_t>(list.size()));
    for (const auto& rule : list)
        rule->Serialize(ar);
}

void serialize_tessal_list(CArchive& ar, std::vector<std::unique_ptr<CAssertionNode>>& list)
{
    if (ar.is_storing())
    {
        write_tessal_list(ar, list);
        return;
    }
    const std::size_t count = ar.read_int_count(kMinTessalBytes);
    list.clear();
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        auto rule = std::make_unique<CAssertionNode>();
        rule->Serialize(ar);
        list.push_back(std::move(rule));
    }
}

// The node's Tessal list; a node given none gets no extras for it.
void read_node_tessals(CArchive& ar, CGraphNode& node)
{
    std::vector<std::unique_ptr<CAssertionNode>> list;
    serialize_tessal_list(ar, list);
    if (!list.empty())
        node.own_tessals() = std::move(list);
    else
        node.clear_tessals();
}

void read_level_state_attempts(CArchive& ar, CGraphNode& node)
{
    const std::int32_t level = ar.read_int();
    node.level = level < 0 ? kUnreachedLevel : static_cast<std::uint32_t>(level);
    const std::int32_t state = ar.read_int();
    if (state < 0 || state > kHighestState)
        CArchive::fail(CArchiveException::Cause::BadData,
                       "node \"" + node.path() + "\" has the state " + std::to_string(state));
    node.state = static_cast<NodeState>(state);
    node.attempts = ar.read_int();
}

// Items 1 to 6 of every version: element, fetch, image and the three link lists.
void read_common_start(CArchive& ar, CGraphNode& node, CGraphNodeIds& ids)
{
    node.element.Serialize(ar);
    CHTTPRequestData request_data;
    request_data.Serialize(ar);
    node.set_request_data(request_data);
    CImageData image;
    image.Serialize(ar);
    node.set_image_data(image);
    ids.lists->begin = static_cast<std::uint32_t>(ids.pending->ids.size());
    ids.lists->ends[0] = read_ids(ar, *ids.pending);
    ids.lists->ends[1] = read_ids(ar, *ids.pending);
    ids.lists->ends[2] = read_ids(ar, *ids.pending);
    ids.lists->ends[3] = ids.lists->ends[2]; // no local calls unless the version has them
}

// The entry-set record of the Quorset store.
void serialize_entry_set(CArchive& ar, CActivePageNode& set)
{
    if (ar.is_storing())
    {
        ar.write_text_array(set.entries);
        ar.write_int(set.ignore_flag);
        return;
    }
    set.entries = ar.read_text_array();
    set.ignore_flag = ar.read_int();
    if (get_file_version() == 1)
        for (std::string& entry : set.entries)
            to_forward_slashes(entry);
}

void serialize_quorset_store(CArchive& ar, CActivePageStore& store)
{
    if (ar.is_storing())
    {
        ar.write_count(store.size());
        for (const auto& [url, set] : store.map())
        {
            ar.write_text(url);
            CActivePageNode copy = set;
            serialize_entry_set(ar, copy);
        }
        ar.write_int_clamped(store.change_counter());
        return;
    }
    const std::size_t count = ar.read_count(1 + 2 + 4); // a URL, an empty list, the flag
    std::vector<std::pair<std::string, CActivePageNode>> sets;
    sets.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string url = ar.read_text();
        CActivePageNode set;
        serialize_entry_set(ar, set);
        sets.emplace_back(std::move(url), std::move(set));
    }
    // New keys go to the head of their bucket: storing from the last set to the first puts each
    // bucket back in its written order. A URL read again replaces the earlier set, so the last
    // one of a URL, stored first here, is the one kept.
    for (auto it = sets.rbegin(); it != sets.rend(); ++it)
        if (store.find(it->first) == nullptr)
            store.store(it->first, it->second);
    std::int64_t counter = 0;
    if (get_file_version() >= 5)
        counter = ar.read_int();
    store.set_change_counter(counter);
}
} // namespace

// ---- Node record -----------------------------------------------------------------------------

void CGraphNode::Serialize(CArchive& ar, CGraphNodeIds& ids)
{
    if (ar.is_loading())
    {
        switch (get_file_version())
        {
        case 1:
            read_version1(ar, ids);
            return;
        case 4:
            read_version4(ar, ids);
            return;
        case 5:
            read_version5(ar, ids);
            return;
        default:
            break;
        }
        read_common_start(ar, *this, ids);
        ids.lists->ends[3] = read_ids(ar, *ids.pending);
        posted = ar.read_int();
        set_target(ar.read_text());
        if (has_rare_records())
            own_alias_names().clear();
        read_alias_names(ar, *this);
        read_node_tessals(ar, *this);
        read_level_state_attempts(ar, *this);
        checksum_a = ar.read_int();
        checksum_b = ar.read_int();
        return;
    }
    element.Serialize(ar);
    CHTTPRequestData fetch = request_data();
    fetch.Serialize(ar);
    CImageData image = image_data();
    image.Serialize(ar);
    write_ids(ar, frames, ids);
    write_ids(ar, outbound, ids);
    write_ids(ar, contained, ids);
    write_ids(ar, local_calls(), ids);
    ar.write_int(posted);
    ar.write_text(target());
    ar.write_int_clamped(static_cast<std::int64_t>(alias_names().size()));
    for (const std::string& name : alias_names())
        ar.write_text(name);
    write_tessal_list(ar, tessals());
    ar.write_int_clamped(level);
    ar.write_int(static_cast<std::int32_t>(state));
    ar.write_int(attempts);
    ar.write_int(checksum_a);
    ar.write_int(checksum_b);
}

void CGraphNode::read_version5(CArchive& ar, CGraphNodeIds& ids)
{
    read_common_start(ar, *this, ids);
    posted = ar.read_int();
    set_target(ar.read_text());
    if (has_rare_records())
        own_alias_names().clear();
    read_alias_names(ar, *this);
    read_node_tessals(ar, *this);
    read_level_state_attempts(ar, *this);
    checksum_a = ar.read_int();
    checksum_b = ar.read_int();
}

void CGraphNode::read_version4(CArchive& ar, CGraphNodeIds& ids)
{
    read_common_start(ar, *this, ids);
    posted = ar.read_int();
    set_target(ar.read_text());
    read_alias_names(ar, *this); // appended to what the node has
    read_level_state_attempts(ar, *this);
}

void CGraphNode::read_version1(CArchive& ar, CGraphNodeIds& ids)
{
    read_common_start(ar, *this, ids);
    posted = ar.read_int();
    std::string redirected_to = ar.read_text();
    read_level_state_attempts(ar, *this);
    to_forward_slashes(redirected_to);
    set_target(std::move(redirected_to));
}

// ---- Link-graph record -----------------------------------------------------------------------

void CLinkGraph::Serialize(CArchive& ar)
{
    const int version = ar.is_storing() ? 6 : get_file_version();
    // The Quorset store, the lists and the global rules have locks of their own, which are never
    // held together with the main lock: they come first, the nodes under the main lock after.
    with_quorset_store([&](CActivePageStore& store) { serialize_quorset_store(ar, store); });
    if (ar.is_storing())
    {
        ar.write_text_array(excluded_paths());
        ar.write_text_array(robots_list());
    }
    else
    {
        if (version >= 4)
        {
            const std::vector<std::string> excluded = ar.read_text_array();
            set_excluded_paths(&excluded);
        }
        if (version >= 6)
        {
            std::vector<std::string> robots = ar.read_text_array();
            const bool read = !robots.empty();
            set_robots_list(std::move(robots), read);
        }
    }
    serialize_global_tessals(ar, version);
    send_site_map_busy(true);
    {
        const auto guard = lock();
        if (ar.is_storing())
            write_nodes(ar);
        else
            read_nodes(ar);
    }
    send_site_map_busy(false);
}

void CLinkGraph::write_nodes(CArchive& ar)
{
    ar.write_int_clamped(static_cast<std::int64_t>(m_nodes.size()));
    // Ids in write order, so the same graph always gives the same bytes.
    CSiteMapIndex<const CGraphNode*> id_of(m_nodes.size());
    std::uint32_t next_id = 1;
    for (const CGraphNode* node : m_nodes)
        id_of.insert(node, next_id++);
    CGraphNodeIds ids;
    ids.id_of = &id_of;
    CSiteMapPercent percent(SiteMapPass::WriteNodes, m_nodes.size());
    std::size_t k = 0;
    const std::int32_t pass = m_level_pass;
    for (CGraphNode* node : m_nodes)
    {
        if (node->level_pass < pass)
            node->level = kUnreachedLevel; // no level pass reached it
        ar.write_int(static_cast<std::int32_t>(k + 1));
        node->Serialize(ar, ids);
        percent.report(k++);
    }
}

void CLinkGraph::read_nodes(CArchive& ar)
{
    // A load fills the new graph of a new site manager; a duplicate path is then one of the file.
    if (!m_nodes.empty())
        CArchive::fail(CArchiveException::Cause::Generic, "a site map loads into an empty graph");
    const std::size_t count = ar.read_int_count(kMinNodeBytes);
    std::vector<std::unique_ptr<CGraphNode>> loaded;
    loaded.reserve(count);
    std::vector<CPendingNodeLinks::Lists> lists(count);
    CPendingNodeLinks pending;
    // A file this program wrote numbers its nodes 1, 2, 3... in order: then an id is its
    // position plus one and no index is needed. The index of ids is built from the first id
    // out of that order on, and refuses a duplicate at the node that repeats it.
    bool sequential = true;
    CSiteMapIndex<std::int32_t> by_id;
    CSiteMapPercent percent(SiteMapPass::ReadNodes, count);
    for (std::size_t k = 0; k < count; ++k)
    {
        if (!check_free_memory())
            CArchive::fail(CArchiveException::Cause::Generic, "memory ran short");
        const std::int32_t id = ar.read_int();
        loaded.push_back(std::make_unique<CGraphNode>());
        CGraphNodeIds ids;
        ids.pending = &pending;
        ids.lists = &lists[k];
        loaded.back()->Serialize(ar, ids);
        if (sequential && id != static_cast<std::int64_t>(k) + 1)
        {
            sequential = false;
            by_id = CSiteMapIndex<std::int32_t>(count);
            for (std::size_t before = 0; before < k; ++before)
                by_id.insert(static_cast<std::int32_t>(before + 1),
                             static_cast<std::uint32_t>(before));
        }
        if (!sequential && !by_id.insert(id, static_cast<std::uint32_t>(k)))
            CArchive::fail(CArchiveException::Cause::BadData,
                           "the id " + std::to_string(id) + " names two nodes");
        percent.report(k);
    }
    const auto position_of_id = [&](std::int32_t id) -> std::uint32_t
    {
        if (!sequential)
            return by_id.find(id);
        return id >= 1 && static_cast<std::size_t>(id) <= count
                   ? static_cast<std::uint32_t>(id - 1)
                   : CSiteMapIndex<std::int32_t>::kMissing;
    };

    // Ids become positions in loaded (kMissing for an id that names no node), and each target
    // learns how many links point at it, so its inbound list is sized once.
    std::vector<std::uint32_t> inbound_count(count, 0);
    for (std::size_t k = 0; k < count; ++k)
    {
        const CPendingNodeLinks::Lists& l = lists[k];
        for (std::uint32_t i = l.begin; i < l.ends[3]; ++i)
        {
            const std::uint32_t at = position_of_id(pending.ids[i]);
            pending.ids[i] = static_cast<std::int32_t>(at);
            if (at != CSiteMapIndex<std::int32_t>::kMissing && i < l.ends[2])
                ++inbound_count[at];
        }
    }
    for (std::size_t k = 0; k < count; ++k)
        loaded[k]->inbound.reserve(inbound_count[k]);
    inbound_count.clear();
    inbound_count.shrink_to_fit();

    // New keys go to the head of their bucket: entering the nodes from the last read to the
    // first puts each bucket back in the order it was written, so a loaded graph saves to the
    // same bytes as the graph it came from.
    std::vector<CGraphNode*> nodes(count);
    for (std::size_t k = 0; k < count; ++k)
        nodes[k] = loaded[k].get();
    for (std::size_t k = count; k-- > 0;)
    {
        CGraphNode* node = nodes[k];
        if (!m_nodes.insert(node).second)
            CArchive::fail(CArchiveException::Cause::BadData,
                           "the path \"" + node->path() + "\" names two nodes");
        static_cast<void>(loaded[k].release()); // the graph owns it now
    }
    loaded.clear();
    loaded.shrink_to_fit();

    // The map's order is the buckets in turn, each from the node read first: the positions
    // sorted by bucket, stably, give it without an index from node to position.
    std::vector<std::uint32_t> order(count);
    {
        std::vector<std::uint32_t> bucket_of(count);
        std::vector<std::uint32_t> starts(m_nodes.bucket_count() + 1, 0);
        for (std::size_t k = 0; k < count; ++k)
        {
            bucket_of[k] = static_cast<std::uint32_t>(NodeMap::hash(nodes[k]->path()) %
                                                      m_nodes.bucket_count());
            ++starts[bucket_of[k] + 1];
        }
        for (std::size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        for (std::size_t k = 0; k < count; ++k)
            order[starts[bucket_of[k]]++] = static_cast<std::uint32_t>(k);
    }

    // Re-link in the map's order: known ids become nodes (and inbound entries of their targets),
    // unknown ones are dropped. Lists keep the order they were written in.
    CSiteMapPercent relink(SiteMapPass::RelinkNodes, count);
    for (std::size_t k = 0; k < count; ++k)
    {
        CGraphNode* node = nodes[order[k]];
        const CPendingNodeLinks::Lists& l = lists[order[k]];
        const auto resolve = [&](std::uint32_t from, std::uint32_t to, NodeList& list, bool inbound)
        {
            list.clear();
            list.reserve(to - from);
            for (std::uint32_t i = from; i < to; ++i)
            {
                const auto at = static_cast<std::uint32_t>(pending.ids[i]);
                if (at == CSiteMapIndex<std::int32_t>::kMissing)
                    continue;
                CGraphNode* target = nodes[at];
                list.push_back(target);
                if (inbound)
                    target->add_inbound(node);
            }
        };
        resolve(l.begin, l.ends[0], node->frames, true);
        resolve(l.ends[0], l.ends[1], node->outbound, true);
        resolve(l.ends[1], l.ends[2], node->contained, true);
        if (l.ends[3] > l.ends[2])
            resolve(l.ends[2], l.ends[3], node->own_local_calls(), false);
        relink.report(k);
    }
}

void CLinkGraph::serialize_global_tessals(CArchive& ar, int version)
{
    // The file holds the link and feature rules, the text rules, then the plug-in rules.
    TessalList arrays[3];
    const auto array_of = [](const CAssertionNode& rule)
    { return rule.is_text_rule() ? 1 : (rule.is_plugin_rule() ? 2 : 0); };
    if (ar.is_storing())
    {
        TessalList rules;
        copy_global_tessals(rules);
        for (auto& rule : rules)
            arrays[array_of(*rule)].push_back(std::move(rule));
        for (auto& list : arrays)
            serialize_tessal_list(ar, list);
        return;
    }
    if (version < 5)
        return;
    TessalList rules;
    for (auto& list : arrays)
    {
        serialize_tessal_list(ar, list);
        for (auto& rule : list)
            rules.push_back(std::move(rule));
    }
    // Plug-in libraries load only from the user's plug-in folder or once approved: a site map
    // that names a library never makes it load.
    set_global_tessals(rules);
}
