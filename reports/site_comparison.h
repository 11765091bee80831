// site_comparison.h: a baseline reading of a site set against a comparison reading; every
// difference filed as added, deleted or modified by kind.
#pragma once

#include "core/error.h"
#include "engine/graph/graph_node.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CLinkGraph;
class CReportHost;
class CSiteInfo;
class CSiteManager;

/// The kinds of node, in the order the report pages show them.
enum class ComparisonKind : int
{
    Html = 0,
    Images = 1,
    Orphan = 2,
    External = 3,
    Other = 4,
};
constexpr std::size_t kComparisonKindCount = 5;

/// One comparison run: made, given its report location, compared once, asked for its result,
/// destroyed. Holds pointers into the two sites' graphs only; the graphs must outlive it.
/// Both the program and the windowless agent use it; the agent passes no messages object, so
/// nothing is shown or asked and the folder setting is never written.
class CSiteComparison
{
public:
    using NodePair = std::pair<CGraphNode*, CGraphNode*>; // baseline node, comparison node
    using PairList = std::vector<NodePair>;
    using KindLists = std::array<NodeList, kComparisonKindCount>;
    using PairKindLists = std::array<PairList, kComparisonKindCount>;

    CSiteComparison(CSiteInfo* baseline, CSiteInfo* comparison, CReportHost* messages = nullptr);
    CSiteComparison(const CSiteComparison&) = delete;
    CSiteComparison& operator=(const CSiteComparison&) = delete;

    /// The default summary page path: "ComparePath" of section "Settings" (default the folder
    /// "Compare" in the program folder) joined with "index.htm".
    static std::string report_folder();
    /// The summary page's full path; the other pages and the folder follow from it.
    void set_report_folder(const std::string& summary_path);
    /// Derives the added, deleted and modified page names and the report folder.
    void set_page_paths();
    /// The bare file names: summary, added, deleted, modified.
    void get_report_files(std::vector<std::string>& out) const;

    /// Compares the two sites and writes the report pages. 0, with code 77, when a site or its
    /// site manager is missing; 0, status untouched, when the user cancels the choice of
    /// another folder; else 1 (page-writing failures are in page_status()).
    int compare(CError& status);
    /// Files a matched pair as added, deleted or modified, or drops it as unchanged.
    void compare_pair(CGraphNode* baseline, CGraphNode* comparison);
    void add_deleted(CGraphNode* node);
    /// -1 when any result list holds an entry, else 0 (the command line's exit code).
    int has_differences() const;

    /// The kind of a node in its own site's graph.
    static ComparisonKind kind_of(const CGraphNode& node, const CLinkGraph& graph);
    /// The one file test of a matched pair: unchanged when the deployment trees' sizes are
    /// equal and either the modification times are equal and known, or the content sums agree
    /// (with a known first sum or equal times).
    static bool is_unchanged(std::uint64_t baseline_size, std::uint64_t comparison_size,
                             std::int64_t baseline_time, std::int64_t comparison_time,
                             const CGraphNode& baseline, const CGraphNode& comparison);
    /// The local files changed, for the change notice of two readings of one managed folder.
    void mark_changed_urls() const;

    CSiteInfo* baseline() const { return m_baseline; }
    CSiteInfo* comparison() const { return m_comparison; }
    const KindLists& added() const { return m_added; }
    const KindLists& deleted() const { return m_deleted; }
    const PairKindLists& modified() const { return m_modified; }
    const std::string& summary_page() const { return m_summary_page; }
    const std::string& added_page() const { return m_added_page; }
    const std::string& deleted_page() const { return m_deleted_page; }
    const std::string& modified_page() const { return m_modified_page; }
    /// The folder of the four pages, with its trailing separator.
    const std::string& folder() const { return m_folder; }
    const std::string& summary_path() const { return m_summary_path; }
    CReportHost* messages() const { return m_messages; }
    /// The outcome of writing the pages in the last compare().
    const CError& page_status() const { return m_page_status; }

    /// Adds the local address of each node (without its query) to the set; addresses with a
    /// scheme are left out.
    static void collect_node_urls(std::set<std::string>& out, const NodeList& nodes);
    /// The same for the baseline node of each pair.
    static void collect_pair_urls(std::set<std::string>& out, const PairList& pairs);

private:
    bool folder_allowed();
    void add_added(CGraphNode* node);

    CSiteInfo* m_baseline;
    CSiteInfo* m_comparison;
    CReportHost* m_messages;
    std::string m_summary_path;
    std::string m_summary_page = "index.htm";
    std::string m_added_page = "index_a.htm";
    std::string m_modified_page = "index_m.htm";
    std::string m_deleted_page = "index_d.htm";
    std::string m_folder;
    KindLists m_added;
    KindLists m_deleted;
    PairKindLists m_modified;
    CError m_page_status;
};
