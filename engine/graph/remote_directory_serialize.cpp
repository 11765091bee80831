// remote_directory_serialize.cpp: the deployment-tree and tree-node records of the site-map file.
#include "core/archive.h"
#include "core/url.h"
#include "engine/bus/worker_control.h"
#include "engine/graph/remote_directory.h"
#include "engine/graph/site_map_progress.h"

#include <algorithm>

namespace
{
// The smallest tree-node record: children count, folder flag, empty path, modification time,
// creation time, two times in ms, attributes and size, empty verdict; versions before 6 add
// their spare int. A node count is checked against it, so it must not be above the true size.
constexpr std::size_t kMinTreeNodeBytes = 4 + 4 + 1 + 4 + 4 + 4 * 2 + 4 * 2 + 1;
constexpr std::size_t kSpareBytes = 4;

using IdMap = std::unordered_map<const CRemoteDirectoryNode*, std::int32_t>;
} // namespace

void CRemoteDirectoryNode::Serialize(CArchive& ar, const IdMap* id_of,
                                     std::vector<std::int32_t>* child_ids)
{
    if (ar.is_storing())
    {
        ar.write_int_clamped(static_cast<std::int64_t>(children.size()));
        for (const CRemoteDirectoryNode* child : children)
        {
            const auto found = id_of->find(child);
            ar.write_int(found == id_of->end() ? 0 : found->second);
        }
        ar.write_int(folder ? 1 : 0);
        ar.write_text(path);
        ar.write_time(modified);
        ar.write_time(created);
        ar.write_int_clamped(response_ms);
        ar.write_int_clamped(transfer_ms);
        ar.write_int(attributes);
        // The field is unsigned: a size up to 4 GB is written as it is, a larger one as the
        // largest the field holds.
        const auto stored = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
        ar.write_int(static_cast<std::int32_t>(stored));
        ar.write_text(virus_name);
        return;
    }
    const int version = get_file_version();
    const std::size_t count = ar.read_int_count(4);
    child_ids->clear();
    child_ids->reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        child_ids->push_back(ar.read_int());
    folder = ar.read_int() != 0;
    path = ar.read_text();
    modified = ar.read_time();
    if (version <= 5)
        (void)ar.read_int(); // a spare value the older versions kept
    created = ar.read_time();
    response_ms = ar.read_int();
    transfer_ms = ar.read_int();
    attributes = ar.read_int();
    // The format's int is unsigned in meaning: a size is never negative.
    size = static_cast<std::uint32_t>(ar.read_int());
    virus_name = ar.read_text();
    deploy_mark = 0;
    // A file with times of its own was counted in the stored sums, so it takes its share out of
    // them when it goes.
    timed = !folder && (response_ms != 0 || transfer_ms != 0);
    if (version < 4)
        to_forward_slashes(path);
}

void CRemoteDirectory::Serialize(CArchive& ar)
{
    const std::lock_guard lock(m_lock);
    send_site_map_busy(true);
    if (ar.is_storing())
    {
        // The map has no order of its own: nodes go out by path, so a tree always gives the
        // same bytes, and ids count from 1 in that order.
        std::vector<const CRemoteDirectoryNode*> nodes;
        nodes.reserve(m_nodes.size());
        for (const auto& node : m_nodes)
            nodes.push_back(node.get());
        std::sort(nodes.begin(), nodes.end(),
                  [](const auto* a, const auto* b) { return a->path < b->path; });
        IdMap ids;
        ids.reserve(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            ids.emplace(nodes[i], static_cast<std::int32_t>(i + 1));
        ar.write_int_clamped(static_cast<std::int64_t>(nodes.size()));
        CSiteMapPercent percent(SiteMapPass::WriteTree, nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
        {
            ar.write_int(static_cast<std::int32_t>(i + 1));
            const_cast<CRemoteDirectoryNode*>(nodes[i])->Serialize(ar, &ids, nullptr);
            percent.report(i);
        }
        const CRemoteDirectoryNode* current = current_folder_node();
        const auto found = current != nullptr ? ids.find(current) : ids.end();
        ar.write_int(found == ids.end() ? 0 : found->second);
        ar.write_int_clamped(m_transfer_sum);
        ar.write_int_clamped(m_response_sum);
        ar.write_int_clamped(m_timed_files);
        ar.write_double(m_total_size);
        ar.write_int_clamped(m_file_count);
        send_site_map_busy(false);
        return;
    }

    const int version = get_file_version();
    remove_all();
    const std::size_t count =
        ar.read_int_count(4 + kMinTreeNodeBytes + (version <= 5 ? kSpareBytes : 0));
    struct Loaded
    {
        std::int32_t id;
        CRemoteDirectoryNode* node;
        std::vector<std::int32_t> children;
    };
    std::vector<Loaded> loaded;
    loaded.reserve(count);
    std::unordered_map<std::int32_t, CRemoteDirectoryNode*> by_id;
    by_id.reserve(count);
    CSiteMapPercent percent(SiteMapPass::ReadTree, count);
    for (std::size_t k = 0; k < count; ++k)
    {
        Loaded item{};
        item.id = ar.read_int();
        auto node = std::make_unique<CRemoteDirectoryNode>();
        node->Serialize(ar, nullptr, &item.children);
        item.node = node.get();
        if (m_nodes.contains(node->path))
            CArchive::fail(CArchiveException::Cause::BadData,
                           "the tree path \"" + node->path + "\" names two nodes");
        if (!by_id.emplace(item.id, node.get()).second)
            CArchive::fail(CArchiveException::Cause::BadData,
                           "the tree id " + std::to_string(item.id) + " names two nodes");
        m_nodes.insert(std::move(node));
        loaded.push_back(std::move(item));
        pump_waiting_messages();
        percent.report(k);
    }
    const std::int32_t current_id = ar.read_int();
    m_transfer_sum = ar.read_int();
    m_response_sum = ar.read_int();
    m_timed_files = ar.read_int();
    if (version == 1)
        m_total_size = static_cast<double>(static_cast<std::uint32_t>(ar.read_int()));
    else
        m_total_size = ar.read_double();
    m_file_count = ar.read_int();

    // Re-link the children in the order they were written; unknown ids are dropped.
    CSiteMapPercent relink(SiteMapPass::RelinkTree, loaded.size());
    for (std::size_t k = 0; k < loaded.size(); ++k)
    {
        std::vector<CRemoteDirectoryNode*> children;
        children.reserve(loaded[k].children.size());
        for (const std::int32_t id : loaded[k].children)
        {
            const auto child = by_id.find(id);
            if (child != by_id.end())
                children.push_back(child->second);
        }
        loaded[k].node->children.assign_newest_first(children);
        relink.report(k);
    }
    refuse_cycles();
    const auto current = by_id.find(current_id);
    set_current_folder_node(current == by_id.end() ? nullptr : current->second);
    send_site_map_busy(false);
}

void CRemoteDirectory::refuse_cycles() const
{
    // Depth-first over every node, iteratively: a child met while it is still on the path from
    // the walk's start is a cycle. A hostile file could nest deeper than any stack allows.
    enum : unsigned char
    {
        kUnseen,
        kOnPath,
        kDone
    };
    std::unordered_map<const CRemoteDirectoryNode*, unsigned char> colour;
    colour.reserve(m_nodes.size());
    std::vector<std::pair<const CRemoteDirectoryNode*, std::size_t>> stack;
    for (const auto& entry : m_nodes)
    {
        const CRemoteDirectoryNode* start = entry.get();
        if (colour[start] != kUnseen)
            continue;
        colour[start] = kOnPath;
        stack.emplace_back(start, 0);
        while (!stack.empty())
        {
            auto& [node, next] = stack.back();
            if (next == node->children.size())
            {
                colour[node] = kDone;
                stack.pop_back();
                continue;
            }
            const CRemoteDirectoryNode* child = node->children[next++];
            unsigned char& c = colour[child];
            if (c == kOnPath)
                CArchive::fail(CArchiveException::Cause::BadData,
                               "the tree folder \"" + child->path + "\" contains itself");
            if (c == kUnseen)
            {
                c = kOnPath;
                stack.emplace_back(child, 0);
            }
        }
    }
}

bool CRemoteDirectory::has_marked_files() const
{
    const std::lock_guard lock(m_lock);
    return std::any_of(m_nodes.begin(), m_nodes.end(),
                       [](const auto& node) { return node->deploy_mark != 0; });
}
