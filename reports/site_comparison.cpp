// site_comparison.cpp: the comparison of two readings of a site.
#include "reports/site_comparison.h"

#include "core/filter.h"
#include "core/url.h"
#include "core/utilities.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "reports/comparison_report.h"
#include "reports/report_host.h"

#include <set>

namespace
{
constexpr int kStatusUnknown = 77;
constexpr const char* kClass = "CSiteComparison";

// The comparison treats such a node as if it were absent from its reading. External links are
// excluded, so a broken external link still counts as present.
bool is_broken_internal(const CGraphNode& node)
{
    return node.element.get_link_status() == kLinkBroken && !node.element.is_external();
}

bool is_unchecked(const CGraphNode& node)
{
    return node.element.get_link_status() == kLinkUnchecked;
}

// The lists of added, deleted and modified nodes are arrays with one slot per kind; this gives the
// slot.
std::size_t index_of(ComparisonKind kind)
{
    return static_cast<std::size_t>(kind);
}

// The position after the last "/" or "\" before any query; 0 when there is none.
std::size_t name_start(const std::string& path)
{
    const std::size_t query = path.find('?');
    const std::string_view searched = std::string_view(path).substr(0, query);
    const std::size_t sep = searched.find_last_of("/\\");
    return sep == std::string_view::npos ? 0 : sep + 1;
}

// Adds the node's address without its query. The set merges what becomes equal: "page.asp?a=1" and
// "page.asp?a=2" leave one "page.asp".
void collect_urls(std::set<std::string>& out, const CGraphNode& node)
{
    static constexpr std::string_view kSchemes[] = {
        "http:", "https:", "mailto:", "ftp:", "news:", "telnet:", "gopher:"};
    std::string url = node.element.full_url();
    // An address with one of these schemes is no file path, so it is left out, whatever its letter
    // case.
    for (const std::string_view scheme : kSchemes)
        if (starts_with_no_case(url, scheme))
            return;
    const std::size_t query = url.find('?');
    if (query != std::string::npos)
        url.erase(query);
    out.insert(url);
}
} // namespace

// Keeps the pointers as given and works out the page paths at once from the stored folder.
// messages may be null, so every use tests it first.
CSiteComparison::CSiteComparison(CSiteInfo* baseline, CSiteInfo* comparison, CReportHost* messages)
    : m_baseline(baseline), m_comparison(comparison), m_messages(messages)
{
    set_report_folder(report_folder());
}

// Reads the folder from the settings, with a folder under the user's data as the default, and
// returns the full path of the summary page in it, not the folder itself.
std::string CSiteComparison::report_folder()
{
    // The program's folder is read-only; what the programs write lives in the user's data folder.
    const std::string fallback = user_data_folder() + "/Compare";
    const std::string folder = app_profile().get_string("Settings", "ComparePath", fallback);
    std::string summary;
    join_path(folder, "index.htm", summary);
    return summary;
}

void CSiteComparison::set_report_folder(const std::string& summary_path)
{
    m_summary_path = summary_path;
    set_page_paths();
}

// Splits the summary path into folder and name and derives the three list pages from the name.
// "/out/index.htm" gives the folder "/out/", the page "index.htm" and "index_a.htm", "index_d.htm"
// and "index_m.htm". The folder keeps its final separator, so a name can be appended directly.
void CSiteComparison::set_page_paths()
{
    const std::size_t start = name_start(m_summary_path);
    m_folder = m_summary_path.substr(0, start);
    m_summary_page = m_summary_path.substr(start);
    // The base is the summary page's name up to its last "."; a name without one is used whole.
    const std::size_t dot = m_summary_page.rfind('.');
    const std::string base = m_summary_page.substr(0, dot);
    m_added_page = base + "_a.htm";
    m_deleted_page = base + "_d.htm";
    m_modified_page = base + "_m.htm";
}

// Replaces the caller's list with the four page names, summary first. They are bare names without
// the folder.
void CSiteComparison::get_report_files(std::vector<std::string>& out) const
{
    out = {m_summary_page, m_added_page, m_deleted_page, m_modified_page};
}

// Asks again until the folder lies off both sites' servers or the user cancels. A choice is stored
// in the settings and goes through set_report_folder, so m_folder is up to date for the next
// round. Without a host nothing is checked.
bool CSiteComparison::folder_allowed()
{
    if (!m_messages)
        return true;
    for (;;)
    {
        const auto on_share = [&](const CSiteInfo* site)
        {
            return site->ManagedSite &&
                   m_messages->is_on_server_share(m_folder, site->ManagedServerAddress);
        };
        if (!on_share(m_baseline) && !on_share(m_comparison))
            return true;
        std::string chosen;
        if (!m_messages->choose_other_folder(
                "The location you chose to create the comparison reports is on the Sagarion "
                "server.  Vorda Plexarium does not allow you to generate reports on the server.  "
                "Please choose another location to generate the comparison reports.",
                "Please choose the folder where your comparison HTML reports will be placed.",
                chosen))
            return false;
        to_forward_slashes(chosen);
        // The page name is appended directly, so "D:/Out" without this would give
        // "D:/Outindex.htm". Converting the slashes first makes one test enough for both kinds of
        // separator.
        if (chosen.empty() || chosen.back() != '/')
            chosen += '/';
        app_profile().write_string("Settings", "ComparePath", chosen);
        set_report_folder(chosen + "index.htm");
    }
}

// Walks the baseline first, matching each node by path, then the comparison for what was not
// matched; the reports are written from the resulting lists. Returns 1 when done. It returns 0
// with the status set when a site or its manager is absent, and 0 with the status untouched when
// the user gives up on the folder.
int CSiteComparison::compare(CError& status)
{
    if (!m_baseline || !m_comparison || !m_baseline->site_manager() ||
        !m_comparison->site_manager())
    {
        status.set(kStatusUnknown, "UNKNOWN", "UNKNOWN", "UNKNOWN");
        return 0;
    }
    if (!folder_allowed())
        return 0;
    if (m_messages)
    {
        m_messages->open_progress("Site Comparison", "Initializing:");
    }
    const CSiteManager& base_manager = *m_baseline->site_manager();
    const CSiteManager& comp_manager = *m_comparison->site_manager();
    NodeList base_nodes, comp_nodes;
    base_manager.filtered_nodes(base_nodes, all_elements_filter, false);
    comp_manager.filtered_nodes(comp_nodes, all_elements_filter, false);
    if (m_messages)
    {
        m_messages->set_progress_label("Comparing:");
        // One step for each node of both lists. The loops step before any test, so skipped nodes
        // count too and the bar reaches its end.
        m_messages->set_progress_range(static_cast<int>(base_nodes.size() + comp_nodes.size()));
    }
    const CLinkGraph& comp_graph = comp_manager.graph();
    for (CGraphNode* node : base_nodes)
    {
        if (m_messages)
            m_messages->step_progress();
        if (node->is_state(NodeState::Redirect))
            continue;
        CGraphNode* match = comp_graph.lookup(node->path());
        if (match)
        {
            // Set before the pair is judged and whatever the outcome, so the second loop passes
            // over this node. compare_pair may itself list it as added, and without the mark it
            // would be listed twice.
            match->compared = 1;
            compare_pair(node, match);
        }
        else if (!is_broken_internal(*node))
            add_deleted(node);
    }
    for (CGraphNode* node : comp_nodes)
    {
        if (m_messages)
            m_messages->step_progress();
        // A broken node without a match is not an addition, just as the first loop does not count
        // one as a deletion.
        if (node->is_state(NodeState::Redirect) || node->compared || is_broken_internal(*node))
            continue;
        add_added(node);
    }
    m_page_status.reset();
    CComparisonReport(*this).write_summary(m_page_status);
    // Runs last because it reads the lists that both loops filled.
    mark_changed_urls();
    return 1;
}

// Tests in order of certainty: different sizes mean changed, equal known times mean unchanged,
// then the checksums decide. With equal sizes, times 100 and 200 and equal nonzero checksums, the
// file is unchanged; if all checksums are 0 they prove nothing, and the differing times make it
// changed.
bool CSiteComparison::is_unchanged(std::uint64_t baseline_size, std::uint64_t comparison_size,
                                   std::int64_t baseline_time, std::int64_t comparison_time,
                                   const CGraphNode& baseline, const CGraphNode& comparison)
{
    if (baseline_size != comparison_size)
        return false;
    if (baseline_time == comparison_time && baseline_time > 0)
        return true;
    if (baseline.checksum_a != comparison.checksum_a ||
        baseline.checksum_b != comparison.checksum_b)
        return false;
    // Here the checksums agree. If checksum_a is 0 only the times are left, and two unknown times
    // of 0 count as equal.
    return baseline.checksum_a != 0 || baseline_time == comparison_time;
}

// A file broken in one reading and good in the other is listed as added or deleted, not modified.
// An unchecked node on either side gives no such verdict, so the pair goes on to the ordinary
// comparison, as does a pair broken in both.
void CSiteComparison::compare_pair(CGraphNode* baseline, CGraphNode* comparison)
{
    if (is_broken_internal(*baseline))
    {
        if (!is_unchecked(*comparison) && !is_broken_internal(*comparison))
        {
            add_added(comparison);
            return;
        }
    }
    else if (!is_unchecked(*baseline) && is_broken_internal(*comparison))
    {
        add_deleted(baseline);
        return;
    }
    const CSiteManager& base_manager = *m_baseline->site_manager();
    const CSiteManager& comp_manager = *m_comparison->site_manager();
    if (is_unchanged(base_manager.file_size_of(baseline->path()),
                     comp_manager.file_size_of(comparison->path()),
                     base_manager.file_time_of(baseline->path()),
                     comp_manager.file_time_of(comparison->path()), *baseline, *comparison))
        return;
    // The baseline node decides the kind, so a pair whose type differs between the readings is
    // filed under the old one.
    m_modified[index_of(kind_of(*baseline, base_manager.graph()))].emplace_back(baseline,
                                                                                comparison);
}

void CSiteComparison::add_deleted(CGraphNode* node)
{
    m_deleted[index_of(kind_of(*node, m_baseline->site_manager()->graph()))].push_back(node);
}

// Judged against the comparison's graph, since the node belongs to that reading; add_deleted uses
// the baseline's for the same reason.
void CSiteComparison::add_added(CGraphNode* node)
{
    m_added[index_of(kind_of(*node, m_comparison->site_manager()->graph()))].push_back(node);
}

// Returns -1 for yes and 0 for no, so test it against 0, not 1.
int CSiteComparison::has_differences() const
{
    for (std::size_t k = 0; k < kComparisonKindCount; ++k)
        if (!m_added[k].empty() || !m_deleted[k].empty() || !m_modified[k].empty())
            return -1;
    return 0;
}

// The order of the tests matters: an external image is filed as External, not under Images. The
// type is looked at last.
ComparisonKind CSiteComparison::kind_of(const CGraphNode& node, const CLinkGraph& graph)
{
    namespace et = element_type;
    if (node.element.is_external())
        return ComparisonKind::External;
    if (node_in_scope(node, graph.level_pass_number()))
        return ComparisonKind::Orphan;
    switch (node.element.get_type())
    {
    case et::kHTMLPage:
        return ComparisonKind::Html;
    case et::kGIF:
    case et::kJPEG:
    case et::kBitmap:
    case et::kPNG:
        return ComparisonKind::Images;
    default:
        return ComparisonKind::Other;
    }
}

void CSiteComparison::collect_node_urls(std::set<std::string>& out, const NodeList& nodes)
{
    for (const CGraphNode* node : nodes)
        collect_urls(out, *node);
}

// One address per pair is enough, since the two nodes were matched by path.
void CSiteComparison::collect_pair_urls(std::set<std::string>& out, const PairList& pairs)
{
    for (const NodePair& pair : pairs)
        collect_urls(out, *pair.first);
}

// Passes on the changed addresses only when both readings are of the same local managed site. The
// addresses are compared after their slashes are unified, so "a\\b" and "a/b" count as the same
// site.
void CSiteComparison::mark_changed_urls() const
{
    if (!m_baseline->ManagedSite || !m_comparison->ManagedSite)
        return;
    std::string a = m_baseline->SiteAddress, b = m_comparison->SiteAddress;
    to_forward_slashes(a);
    to_forward_slashes(b);
    if (a != b || !m_baseline->IsLocalSite || !m_comparison->IsLocalSite)
        return;
    std::set<std::string> added, deleted, modified;
    for (std::size_t k = 0; k < kComparisonKindCount; ++k)
    {
        if (k == index_of(ComparisonKind::External))
            continue;
        collect_node_urls(added, m_added[k]);
        collect_node_urls(deleted, m_deleted[k]);
        collect_pair_urls(modified, m_modified[k]);
    }
    // Added addresses come first, then deleted, then modified, each group sorted and free of
    // duplicates by its set.
    std::vector<std::string> changed(added.begin(), added.end());
    changed.insert(changed.end(), deleted.begin(), deleted.end());
    changed.insert(changed.end(), modified.begin(), modified.end());
    notify_file_change(changed);
}
