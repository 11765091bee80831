// link_graph_serialize.cpp: the link-graph and node records of the site-map file, the re-link
// after a load, and their progress messages.
#include "core/archive.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/graph/site_map_ids.h"
#include "engine/graph/site_map_progress.h"
#include "engine/util/engine_utilities.h"

#include <algorithm>
#include <unordered_set>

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
        const auto found = ids.id_of.find(target);
        // Every node of a list is in the graph; a target that is not (none should be) is written
        // as 0, which names no node and is dropped by the re-link.
        ar.write_int(found == ids.id_of.end() ? 0 : found->second);
    }
}

std::vector<std::int32_t> read_ids(CArchive& ar)
{
    const std::size_t count = ar.read_int_count(4);
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(ar.read_int());
    return out;
}

void read_alias_names(CArchive& ar, std::vector<std::string>& names)
{
    const std::size_t count = ar.read_int_count(1);
    names.reserve(names.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(ar.read_text());
}

void serialize_tessal_list(CArchive& ar, std::vector<std::unique_ptr<CAssertionNode>>& list)
{
    if (ar.is_storing())
    {
        ar.write_int_clamped(static_cast<std::int64_t>(list.size()));
        for (auto& rule : list)
            rule->Serialize(ar);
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
    node.request_data.Serialize(ar);
    node.image_data.Serialize(ar);
    ids.pending->frames = read_ids(ar);
    ids.pending->outbound = read_ids(ar);
    ids.pending->contained = read_ids(ar);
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
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::string url = ar.read_text();
        CActivePageNode set;
        serialize_entry_set(ar, set);
        store.store(url, set); // a URL read again replaces the earlier set
    }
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
        ids.pending->local_calls = read_ids(ar);
        posted = ar.read_int();
        target = ar.read_text();
        alias_names.clear();
        read_alias_names(ar, alias_names);
        serialize_tessal_list(ar, tessals);
        read_level_state_attempts(ar, *this);
        checksum_a = ar.read_int();
        checksum_b = ar.read_int();
        return;
    }
    element.Serialize(ar);
    request_data.Serialize(ar);
    image_data.Serialize(ar);
    write_ids(ar, frames, ids);
    write_ids(ar, outbound, ids);
    write_ids(ar, contained, ids);
    write_ids(ar, local_calls, ids);
    ar.write_int(posted);
    ar.write_text(target);
    ar.write_int_clamped(static_cast<std::int64_t>(alias_names.size()));
    for (const std::string& name : alias_names)
        ar.write_text(name);
    serialize_tessal_list(ar, tessals);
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
    target = ar.read_text();
    alias_names.clear();
    read_alias_names(ar, alias_names);
    serialize_tessal_list(ar, tessals);
    read_level_state_attempts(ar, *this);
    checksum_a = ar.read_int();
    checksum_b = ar.read_int();
}

void CGraphNode::read_version4(CArchive& ar, CGraphNodeIds& ids)
{
    read_common_start(ar, *this, ids);
    posted = ar.read_int();
    target = ar.read_text();
    read_alias_names(ar, alias_names); // appended to what the node has
    read_level_state_attempts(ar, *this);
}

void CGraphNode::read_version1(CArchive& ar, CGraphNodeIds& ids)
{
    read_common_start(ar, *this, ids);
    posted = ar.read_int();
    target = ar.read_text();
    read_level_state_attempts(ar, *this);
    to_forward_slashes(target);
}

// ---- Link-graph record -----------------------------------------------------------------------

void CLinkGraph::Serialize(CArchive& ar)
{
    const int version = ar.is_storing() ? 6 : get_file_version();
    const auto guard = lock();
    {
        const std::lock_guard quorset_lock(m_quorset_lock);
        serialize_quorset_store(ar, m_quorset);
    }
    if (ar.is_storing())
    {
        ar.write_text_array(m_excluded);
        ar.write_text_array(m_robots);
    }
    else
    {
        if (version >= 4)
            m_excluded = ar.read_text_array();
        if (version >= 6)
        {
            std::vector<std::string> robots = ar.read_text_array();
            const bool read = !robots.empty();
            set_robots_list(std::move(robots), read);
        }
    }
    serialize_global_tessals(ar, version);
    send_site_map_busy(true);
    if (ar.is_storing())
        write_nodes(ar);
    else
        read_nodes(ar);
    send_site_map_busy(false);
}

void CLinkGraph::write_nodes(CArchive& ar)
{
    ar.write_int_clamped(static_cast<std::int64_t>(m_nodes.size()));
    // Ids in write order, so the same graph always gives the same bytes.
    CGraphNodeIds ids;
    ids.id_of.reserve(m_nodes.size());
    std::int32_t next_id = 1;
    for (const auto& entry : m_nodes)
        ids.id_of.emplace(entry.second, next_id++);
    CSiteMapPercent percent(SiteMapPass::WriteNodes, m_nodes.size());
    std::size_t k = 0;
    const std::int32_t pass = m_level_pass;
    for (const auto& entry : m_nodes)
    {
        CGraphNode* node = entry.second;
        if (node->level_pass < pass)
            node->level = kUnreachedLevel; // no level pass reached it
        ar.write_int(ids.id_of[node]);
        node->Serialize(ar, ids);
        percent.report(k++);
    }
}

void CLinkGraph::read_nodes(CArchive& ar)
{
    const std::size_t count = ar.read_int_count(kMinNodeBytes);
    struct Loaded
    {
        std::int32_t id;
        std::unique_ptr<CGraphNode> node;
        CPendingNodeLinks links;
    };
    std::vector<Loaded> loaded;
    loaded.reserve(count);
    std::unordered_map<std::int32_t, CGraphNode*> by_id;
    by_id.reserve(count);
    std::unordered_set<std::string_view> paths;
    paths.reserve(count);
    CSiteMapPercent percent(SiteMapPass::ReadNodes, count);
    for (std::size_t k = 0; k < count; ++k)
    {
        if (!check_free_memory())
            CArchive::fail(CArchiveException::Cause::Generic, "memory ran short");
        Loaded item;
        item.id = ar.read_int();
        item.node = std::make_unique<CGraphNode>();
        CGraphNodeIds ids;
        ids.pending = &item.links;
        item.node->Serialize(ar, ids);
        if (!by_id.emplace(item.id, item.node.get()).second)
            CArchive::fail(CArchiveException::Cause::BadData,
                           "the id " + std::to_string(item.id) + " names two nodes");
        if (!paths.insert(item.node->path()).second)
            CArchive::fail(CArchiveException::Cause::BadData,
                           "the path \"" + item.node->path() + "\" names two nodes");
        loaded.push_back(std::move(item));
        percent.report(k);
    }

    // New keys go to the head of their bucket: entering the nodes from the last read to the
    // first puts each bucket back in the order it was written, so a loaded graph saves to the
    // same bytes as the graph it came from.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
    {
        CGraphNode* node = it->node.release();
        if (CGraphNode** old = m_nodes.find(node->path()))
        {
            delete *old; // a graph that is loaded into is emptied first; kept for safety
            *old = node;
        }
        else
        {
            m_nodes.set(node->path(), node);
        }
    }

    // Re-link in the map's order: known ids become nodes (and inbound entries of their targets),
    // unknown ones are dropped. Lists keep the order they were written in.
    std::unordered_map<const CGraphNode*, CPendingNodeLinks*> pending;
    pending.reserve(loaded.size());
    for (Loaded& item : loaded)
        pending.emplace(by_id[item.id], &item.links);
    CSiteMapPercent relink(SiteMapPass::RelinkNodes, m_nodes.size());
    std::size_t k = 0;
    for (auto& entry : m_nodes)
    {
        CGraphNode* node = entry.second;
        const auto found = pending.find(node);
        if (found != pending.end())
        {
            CPendingNodeLinks& links = *found->second;
            const auto resolve =
                [&](const std::vector<std::int32_t>& from, NodeList& to, bool inbound)
            {
                to.clear();
                to.reserve(from.size());
                for (const std::int32_t id : from)
                {
                    const auto target = by_id.find(id);
                    if (target == by_id.end())
                        continue;
                    to.push_back(target->second);
                    if (inbound)
                        target->second->add_inbound(node);
                }
            };
            resolve(links.frames, node->frames, true);
            resolve(links.outbound, node->outbound, true);
            resolve(links.contained, node->contained, true);
            resolve(links.local_calls, node->local_calls, false);
        }
        relink.report(k++);
    }
}

void CLinkGraph::serialize_global_tessals(CArchive& ar, int version)
{
    // Link and feature rules, text rules, plug-in rules: the file's order of the three arrays.
    std::vector<std::unique_ptr<CAssertionNode>> arrays[3];
    if (ar.is_storing())
    {
        for (auto& list : arrays)
            serialize_tessal_list(ar, list);
        return;
    }
    if (version < 5)
        return;
    for (auto& list : arrays)
        serialize_tessal_list(ar, list);
}
