// graph_node.h: one page or file of a site in the link graph, with its links and what reading it
// found.
#pragma once

#include "core/assertion_node.h"
#include "core/element.h"
#include "core/http_request_data.h"
#include "core/image_data.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
struct CGraphNodeIds;

/// The level of a node that no link reached yet; the same number as a level limit that reads
/// the whole site.
constexpr std::uint32_t kUnreachedLevel = 500000;

/// What the reading still has to do with a node.
enum class NodeState : std::int32_t
{
    ToParse = 0,      // a page the agents will read and scan
    ImageMap = 1,     // an image-map file, read as map lines
    ToFetch = 2,      // a file to fetch or check without parsing (images, external links)
    Done = 3,         // done, or not to be read (outside the scope, unreadable, checked)
    Redirect = 4,     // stands for the node named in its target field
    WordDocument = 5, // a word-processor document whose hyperlinks are to be read
};

/// A string list whose assignment replaces the contents in order; holds Quorset entries.
using CopyableStringList = std::vector<std::string>;

/// The pointer lists of a node. Lists hold pointers only; the graph owns every node.
using NodeList = std::vector<class CGraphNode*>;

/// What a node keeps of its last fetch besides the answer: the time stamps of the request and
/// of the read (over HTTP only; a folder read leaves them 0).
struct CFetchTimes
{
    CTimeStamp request_sent;
    CTimeStamp response;
    CTimeStamp read_start;
    CTimeStamp read_end;

    bool is_empty() const { return *this == CFetchTimes{}; }
    bool operator==(const CFetchTimes&) const = default;
};

/// The records of a node that few nodes need even over HTTP, apart from the fetch record that
/// every node read over HTTP has.
struct CGraphNodeRareRecords
{
    /// The URLs of the redirect and alias nodes that stand for this one.
    std::vector<std::string> alias_names;
    /// For a server-side page: the nodes of its own URL followed by a query.
    NodeList local_calls;
    /// The page's own Tessals with their results, then the failure records of global ones.
    std::vector<std::unique_ptr<CAssertionNode>> tessals;
    CImageData image_data;
};

/// The records of a node that most of a folder read's nodes never need, kept apart so that a
/// node without them costs one pointer for them all: the redirect target, the time stamps of a
/// fetch over HTTP and the read deadline, and the rare records, made when one of those is
/// first set.
struct CGraphNodeExtras
{
    /// See CGraphNode::target().
    std::string target;
    /// See CGraphNode::read_deadline().
    std::chrono::steady_clock::time_point read_deadline{};
    CFetchTimes fetch_times;
    std::unique_ptr<CGraphNodeRareRecords> rare;
};

/// One URL or path of the site. Every field is guarded by the owning graph's main lock: read
/// and write them only while holding it (CLinkGraph::lock), or on a graph no thread shares.
///
/// The link lists keep their order of addition, one entry per link found, so a target may
/// appear more than once. The inbound list is stored oldest first; its logical order (the one
/// the queries give) is newest first.
///
/// The rarely used records (fetch times, redirect target, image data, alias names, local calls,
/// Tessals) live in one CGraphNodeExtras made when one of them is first set, the last four in
/// its rare record; the accessors give empty records for a node without them, and the own_*
/// forms make them.
class CGraphNode
{
public:
    CGraphNode() = default;
    explicit CGraphNode(const CElement& e) : element(e) {}
    CGraphNode(const CGraphNode&) = delete;
    CGraphNode& operator=(const CGraphNode&) = delete;

    /// -1 never queued; 0 when queued; then the fetch attempts made.
    std::int32_t attempts = -1;
    /// Link depth from the starting page (level 1); kUnreachedLevel when unreached.
    std::uint32_t level = kUnreachedLevel;
    /// The content sums recorded when an agent read the file.
    std::int32_t checksum_a = 0;
    std::int32_t checksum_b = 0;
    /// 1 when reached as the target of a POST form: fetched with POST.
    std::int32_t posted = 0;
    /// Number of the last level pass that reached the node; 0 at creation.
    std::int32_t level_pass = 0;
    NodeState state = NodeState::Done;
    /// Set when the node has left the graph: it is unreachable from the map and every list but
    /// stays allocated until no reading thread can hold it (CLinkGraph::CNodeHold). The graph
    /// keeps the node that took its place (CLinkGraph::successor_of).
    bool retired = false;
    // The small fields share the bytes after the state, so that every node is a size class of
    // the allocator smaller.
    /// 1 asks the agent to read this node once even beyond the level limit.
    std::uint8_t read_again = 0;
    /// 1 when the site comparison found a counterpart in the other site.
    std::uint8_t compared = 0;

private:
    // The answer of the last fetch; beside the small fields above, so that they pack.
    std::uint8_t m_fetch_failure = 0; // a FetchFailure
    std::int32_t m_http_status = 0;
    std::int32_t m_failure_kind = CHTTPRequestData::kNoFailure;

public:
    /// Path (the node's key), type, link status, flags, title, texts and META data.
    CElement element;

    NodeList frames;    // frame links (kind 3)
    NodeList outbound;  // anchors, forms, Quorset entries, document and image-map links
    NodeList contained; // applets, objects, sources, images, refresh tags
    NodeList inbound;   // the linking pages, one per link; stored oldest first

    /// How the last fetch went: the answer's fields kept here, its time stamps in the extras.
    /// A copy, const so that a change meant for the node cannot go to the copy unnoticed.
    const CHTTPRequestData request_data() const;
    void set_request_data(const CHTTPRequestData& data);
    int status_code() const { return m_http_status; }
    /// Set one field of the fetch record, the rest staying as it is.
    void set_status_code(int status) { m_http_status = status; }
    void set_failure_kind(int kind) { m_failure_kind = kind; }
    void set_fetch_failure(FetchFailure failure)
    {
        m_fetch_failure = static_cast<std::uint8_t>(failure);
    }
    int failure_kind() const { return m_failure_kind; }

    /// When the read of the node must have ended, across all its attempts: set by its first
    /// attempt, so a page that trickles or never ends holds an agent for one page deadline.
    /// Cleared when the node waits for a lost connection or for another agent. In memory only.
    std::chrono::steady_clock::time_point read_deadline() const
    {
        return m_extras ? m_extras->read_deadline : std::chrono::steady_clock::time_point{};
    }
    void set_read_deadline(std::chrono::steady_clock::time_point deadline);

    /// For a redirect or alias node: the URL it stands for. For any other node: where a fetch
    /// of it was finally redirected to; empty otherwise.
    const std::string& target() const { return m_extras ? m_extras->target : kNoText; }
    void set_target(std::string url);
    void clear_target()
    {
        if (m_extras)
            m_extras->target.clear();
    }

    const CImageData& image_data() const
    {
        return has_rare_records() ? rare()->image_data : kNoImage;
    }
    void set_image_data(const CImageData& data);
    /// The URLs of the redirect and alias nodes that stand for this one.
    const std::vector<std::string>& alias_names() const
    {
        return has_rare_records() ? rare()->alias_names : kNoNames;
    }
    std::vector<std::string>& own_alias_names() { return own_rare().alias_names; }
    /// For a server-side page: the nodes of its own URL followed by a query.
    const NodeList& local_calls() const
    {
        return has_rare_records() ? rare()->local_calls : kNoNodes;
    }
    NodeList& own_local_calls() { return own_rare().local_calls; }
    /// The page's own Tessals with their results, then the failure records of global ones.
    const std::vector<std::unique_ptr<CAssertionNode>>& tessals() const
    {
        return has_rare_records() ? rare()->tessals : kNoTessals;
    }
    std::vector<std::unique_ptr<CAssertionNode>>& own_tessals() { return own_rare().tessals; }
    /// Empties the Tessal list; a node without the rare records stays without.
    void clear_tessals()
    {
        if (has_rare_records())
            rare()->tessals.clear();
    }
    /// Empties the local calls; a node without the rare records stays without.
    void clear_local_calls()
    {
        if (has_rare_records())
            rare()->local_calls.clear();
    }
    /// True once the node has its extras record (a fetch's time stamps or one of the rare
    /// records), and the rare records (alias names, local calls, Tessals, image data).
    bool has_extras() const { return m_extras != nullptr; }
    bool has_rare_records() const { return m_extras && m_extras->rare; }

    bool is_state(NodeState s) const { return state == s; }
    const std::string& path() const { return element.get_path(); }
    /// Missed by the level pass with that number (unreached, or marked by an older pass).
    bool is_missed_by_pass(std::int32_t pass) const
    {
        return level == kUnreachedLevel || level_pass < pass;
    }
    /// Adds a linking page (the newest inbound entry).
    void add_inbound(CGraphNode* page) { inbound.push_back(page); }
    /// Removes the newest inbound entry of the page; false when it has none.
    bool remove_inbound(const CGraphNode* page);
    /// True when the node has an alias name equal to the text.
    bool has_alias_name(const std::string& name) const;

    /// The node record of the site-map file. Writing gives each link as the id ids.id_of holds
    /// for its target; reading leaves the links as ids in *ids.pending for the graph to re-link.
    /// Version 6 is written; versions 1, 4 and 5 are read through their own readers.
    void Serialize(CArchive& ar, CGraphNodeIds& ids);
    void read_version1(CArchive& ar, CGraphNodeIds& ids);
    void read_version4(CArchive& ar, CGraphNodeIds& ids);
    void read_version5(CArchive& ar, CGraphNodeIds& ids);

private:
    CGraphNodeExtras& own_extras();
    CGraphNodeRareRecords& own_rare();
    CGraphNodeRareRecords* rare() const { return m_extras->rare.get(); }

    static const std::string kNoText;
    static const CImageData kNoImage;
    static const std::vector<std::string> kNoNames;
    static const NodeList kNoNodes;
    static const std::vector<std::unique_ptr<CAssertionNode>> kNoTessals;

    std::unique_ptr<CGraphNodeExtras> m_extras;
};
