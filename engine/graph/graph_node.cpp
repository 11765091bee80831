// graph_node.cpp: the small helpers of a graph node.
#include "engine/graph/graph_node.h"

#include <algorithm>

// These shared empty values are returned by reference from the const accessors when a node has no
// extras or rare record, so a query allocates nothing and the reference outlives the node.
const std::string CGraphNode::kNoText{};
const CImageData CGraphNode::kNoImage{};
const std::vector<std::string> CGraphNode::kNoNames{};
const NodeList CGraphNode::kNoNodes{};
const std::vector<std::unique_ptr<CAssertionNode>> CGraphNode::kNoTessals{};

CGraphNodeExtras& CGraphNode::own_extras()
{
    if (!m_extras)
        m_extras = std::make_unique<CGraphNodeExtras>();
    return *m_extras;
}

// Makes the extras first if needed, since the rare record hangs from them; a first write here can
// therefore cost two allocations.
CGraphNodeRareRecords& CGraphNode::own_rare()
{
    CGraphNodeExtras& extras = own_extras();
    if (!extras.rare)
        extras.rare = std::make_unique<CGraphNodeRareRecords>();
    return *extras.rare;
}

// Assembles a fresh record on each call. Without extras the four time stamps keep the values a new
// CHTTPRequestData gives them.
const CHTTPRequestData CGraphNode::request_data() const
{
    CHTTPRequestData data;
    data.set_http_return_code(m_http_status);
    data.set_failure_kind(m_failure_kind);
    data.set_fetch_failure(static_cast<FetchFailure>(m_fetch_failure));
    if (m_extras)
    {
        const CFetchTimes& times = m_extras->fetch_times;
        data.set_request_time(times.request_sent);
        data.set_response_time(times.response);
        data.set_read_start_time(times.read_start);
        data.set_read_end_time(times.read_end);
    }
    return data;
}

void CGraphNode::set_request_data(const CHTTPRequestData& data)
{
    m_http_status = data.get_status_code();
    m_failure_kind = data.get_failure_kind();
    m_fetch_failure = static_cast<std::uint8_t>(data.get_fetch_failure());
    const CFetchTimes times{data.request_time(), data.response_time(), data.read_start_time(),
                            data.read_end_time()};
    // A fetch without time stamps (a local file) makes no extras.
    if (m_extras || !times.is_empty())
        own_extras().fetch_times = times;
}

void CGraphNode::set_read_deadline(std::chrono::steady_clock::time_point deadline)
{
    // An unset deadline makes no extras, but where extras exist it must still be written, as that
    // is how an earlier deadline is cleared.
    if (m_extras || deadline != std::chrono::steady_clock::time_point{})
        own_extras().read_deadline = deadline;
}

void CGraphNode::set_target(std::string url)
{
    if (m_extras || !url.empty())
        own_extras().target = std::move(url);
}

void CGraphNode::set_image_data(const CImageData& data)
{
    // Default image data is stored only over an existing rare record, where it replaces older
    // data.
    if (has_rare_records() || data != CImageData{})
        own_rare().image_data = data;
}

bool CGraphNode::remove_inbound(const CGraphNode* page)
{
    // Stored oldest first, so the newest entry is the last one.
    const auto it = std::find(inbound.rbegin(), inbound.rend(), page);
    if (it == inbound.rend())
        return false;
    // Erase needs a forward iterator, and base() points one past the element, hence the std::next.
    // With inbound A, B, A, removing A erases the last entry and leaves A, B.
    inbound.erase(std::next(it).base());
    return true;
}

bool CGraphNode::has_alias_name(const std::string& name) const
{
    const std::vector<std::string>& names = alias_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}
