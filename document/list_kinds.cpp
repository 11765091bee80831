// list_kinds.cpp: the list kinds' captions, masks, row modes and collectors.
#include "document/list_kinds.h"

#include "core/element.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/report_text.h"

#include <fstream>
#include <iterator>

namespace
{
// The caption strings of kinds 0 to 45; 46 and 47 are formatted with the word "Tessal".
constexpr std::array<int, 46> kCaptionStrings = {
    187, 188, 189, 194, 195, 199, 198, 196, 197, 200, 201, 203, 204,  205, 206, 209,
    936, 937, 938, 939, 940, 943, 945, 208, 384, 387, 388, 389, 393,  392, 395, 212,
    944, 192, 210, 211, 214, 383, 385, 193, 202, 190, 191, 215, 3029, 207};

// Types 32 to 38 are the ones single_type_of gives for kinds 24 to 30, and 10 is the one for kind
// 31. The slow-page list asks this test first, so a type left out here stays off that list however
// large its pages are.
bool is_page_type(int type)
{
    return type == 1 || type == 10 || type == 19 || type == 27 || (type >= 32 && type <= 38);
}

// The document's slow-page test: the page's total size takes longer than the threshold at 28.8.
bool is_slow(const CSiteManager& manager, const CSiteInfo& site, const std::string& url)
{
    // The comparison below is strict: a page that takes exactly SlowThreshold is not slow. The url
    // must be an element's path, as both callers pass it.
    const auto total = static_cast<std::int64_t>(manager.total_page_size(url));
    return download_seconds_28k(total) > site.SlowThreshold;
}

// Found-or-unchecked internal elements of the given types only.
CFilter internal_types(std::initializer_list<int> types)
{
    CFilter filter(CFilter::kStatusFoundOrUnchecked, CFilter::kLocationInternal);
    // Hiding comes before showing. In the other order the hide would also take away the types just
    // shown, and the filter would let nothing through.
    filter.hide_all_types();
    for (const int type : types)
        filter.show_type(type);
    return filter;
}

// Found-or-unchecked internal files: the link-only schemes hidden.
CFilter internal_files()
{
    CFilter filter(CFilter::kStatusFoundOrUnchecked, CFilter::kLocationInternal);
    // Works the opposite way to internal_types: it starts from the filter as constructed and takes
    // five types out, so a type added to the program later is listed unless it is named here.
    for (const int type : {9, 17, 20, 21, 22})
        filter.hide_type(type);
    return filter;
}

// The one type a plain kind lists, found-or-unchecked and internal; 0 for the others.
int single_type_of(int kind)
{
    // The numbers do not run in step (kind 24 gives 33, kind 25 gives 32), so no arithmetic can
    // replace the table. Kinds 32, 39, 41 and 42 are left out because the switch in
    // collect_list_elements handles them. That function asks here first, so a kind added here
    // would hide its own case there.
    switch (kind)
    {
    case 24:
        return 33;
    case 25:
        return 32;
    case 26:
        return 35;
    case 27:
        return 34;
    case 28:
        return 36;
    case 29:
        return 37;
    case 30:
        return 38;
    case 31:
        return 10;
    case 33:
        return 14;
    case 34:
        return 7;
    case 35:
        return 8;
    case 36:
        return 15;
    case 37:
        return 6;
    case 38:
        return 31;
    case 40:
        return 9;
    case 43:
        return 18;
    default:
        return 0;
    }
}

std::string read_whole_file(const std::string& path)
{
    if (path.empty())
        return {};
    // Binary mode keeps each "\r\n" as two characters. change_section_paths skips two characters
    // per line end and would lose the first letter of a path if they were folded into one.
    std::ifstream in(to_native_path(path), std::ios::binary);
    if (!in)
        return {};
    // An empty file gives the same result as one that cannot be opened, so callers cannot tell the
    // two apart.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the All Problems list keeps a node: one of the site's checks finds a problem with it.
bool has_problem(const CGraphNode& node, const CSiteManager& manager, const CSiteInfo& site)
{
    // Each test looks at its site setting before it asks the manager, so a check that is switched
    // off costs no look-up. The first hit ends the search; which problems a node has is worked out
    // again in problem_rows.
    const CElement& element = node.element;
    const std::string& url = element.get_path();
    const bool external = element.is_external();
    if (site.CheckLinks != 0 && !external && manager.is_broken(url))
        return true;
    if (site.CheckExternal != 0 && external && manager.is_broken(url))
        return true;
    if (site.CheckPagesWithBroken != 0 && manager.has_broken_links(url))
        return true;
    // Orphans are known by comparing the node with the graph's latest level pass, and only for a
    // site read from a local folder. For a site read in another way this check finds nothing, even
    // when it is switched on.
    if (site.CheckOrphans != 0 && manager.access_mode() == kAccessLocalFolder &&
        node.is_missed_by_pass(manager.graph().level_pass_number()))
        return true;
    if (site.CheckAssertions != 0 && manager.tessal_result_of(url) == 1)
        return true;
    if (site.CheckMoved != 0 && manager.is_moved(url))
        return true;
    if (site.CheckViruses != 0 && !manager.file_text_of(url).empty())
        return true;
    return site.CheckSlow != 0 && is_slow(manager, site, url);
}
} // namespace

std::string list_view_caption(int kind)
{
    // Kinds 46 and 47 must be taken before the range test, because the table ends at 45 and they
    // would otherwise get the caption for an unknown kind.
    if (kind == kKindTessals)
        return format_string(846, {"Tessal"});
    if (kind == kKindFailedTessals)
        return format_string(848, {"Tessal"});
    // The negative test also protects the cast below, where -1 would become a huge index.
    if (kind < 0 || kind >= static_cast<int>(kCaptionStrings.size()))
        return load_string(738);
    return load_string(kCaptionStrings[static_cast<std::size_t>(kind)]);
}

int list_row_mode(int kind)
{
    // The result is a set of bits: kind 47 gives 0x04 and 0x08 together, 0x0c. Kind 39 collects
    // the same broken targets as kinds 4 and 45 but has mode 0, so its rows are the targets
    // themselves and not the pages that link to them. Kinds 15 and 23 differ in the same way.
    switch (kind)
    {
    case kKindPagesWithBrokenLinks:
    case kKindNetDataPages:
    case kKindBrokenLinkDetails:
        return kRowsLinkingPages;
    case kKindActiveContent:
        return kRowsActiveContent;
    case kKindDeletedFiles:
        return kRowsPaths;
    case kKindAllProblems:
        return kRowsProblems;
    case kKindTessals:
        return kRowsTessals;
    case kKindFailedTessals:
        return kRowsTessals | kRowsFailedOnly;
    default:
        return 0;
    }
}

std::array<std::uint32_t, kListKindCount> list_kind_masks(bool local)
{
    // Bits read from the right: 0x1f104c00, for kinds 2 to 22 of a local site, hides columns 10,
    // 11, 14, 20 and 24 to 28. The remote mask 0x1f006c00 hides column 13 instead of column 20,
    // which fill_row_columns fills for HTTP sites only.
    std::array<std::uint32_t, kListKindCount> masks{};
    for (int kind = 0; kind < kListKindCount; ++kind)
    {
        // The ranges are tested in rising order, so kind 32 must come before the test for 38 and
        // below. Some masks leave just what a row mode fills: kind 44 shows columns 0, 27 and 28,
        // kinds 46 and 47 show 0, 25 and 26, and kind 32 shows 0 to 2, as it has paths and no
        // nodes.
        std::uint32_t mask = 0;
        if (kind <= 1)
            mask = local ? 0x1f104000 : 0x1f006000;
        else if (kind <= 22)
            mask = local ? 0x1f104c00 : 0x1f006c00;
        else if (kind <= 31)
            mask = local ? 0x1f1c5c70 : 0x1f006c00;
        else if (kind == 32)
            mask = 0x1ffffff8;
        else if (kind <= 38)
            mask = local ? 0x1f1ddc70 : 0x1f0dfc70;
        else if (kind == 39 || kind == 41)
            mask = 0x1ffdfff0;
        else if (kind == 40)
            mask = 0x1ffdfffe;
        else if (kind == 42)
            mask = local ? 0x1f1dd070 : 0x1f0df070;
        else if (kind == 43)
            mask = 0x1ff1eff0;
        else if (kind == 44)
            mask = 0x07fffffe;
        else if (kind == 45)
            mask = 0x1efffff6;
        else
            mask = 0x19fffffe;
        masks[static_cast<std::size_t>(kind)] = mask;
    }
    return masks;
}

std::vector<std::string> change_section_paths(std::string_view text, std::string_view label)
{
    std::vector<std::string> paths;
    // An empty label would be found at position 0 and turn the whole text into one section, hence
    // the test for it below.
    const std::size_t at = text.find(label);
    if (at == std::string_view::npos || label.empty())
        return paths;
    std::string_view section = text.substr(at + label.size());
    // The section ends four characters before the next label's "[".
    if (const std::size_t next = section.find('['); next != std::string_view::npos)
        section = section.substr(0, next >= 4 ? next - 4 : 0);
    // Blank lines are skipped here, so an empty section or a doubled line end adds no empty path.
    const auto drop_line_ends = [&section]
    {
        while (section.starts_with("\r\n"))
            section.remove_prefix(2);
    };
    drop_line_ends();
    while (!section.empty())
    {
        // For "a.htm\r\nb.htm" the first round stores "a.htm" and drops seven characters. The
        // second finds no "\r" and stores the rest, so the last path needs no line end.
        const std::size_t cr = section.find('\r');
        if (cr == std::string_view::npos)
        {
            paths.emplace_back(section);
            break;
        }
        paths.emplace_back(section.substr(0, cr));
        // The limit matters when the text ends in a lone "\r": cr + 2 would then pass the end,
        // which remove_prefix does not allow.
        section.remove_prefix(std::min(section.size(), cr + 2));
        drop_line_ends();
    }
    return paths;
}

std::vector<std::string> load_change_paths(const std::string& change_file, std::string_view label)
{
    // The file's text lives until this statement ends. That is long enough, because the returned
    // paths are copies and not views into it.
    return change_section_paths(read_whole_file(change_file), label);
}

std::string list_change_file_path(const CSiteInfo& site)
{
    // A site without a managed root gets an empty path, which read_whole_file answers with empty
    // text.
    if (site.ManagedSiteRoot.empty())
        return {};
    return managed_report_folder(site.ManagedSiteRoot);
}

void collect_list_elements(int kind, const CListSource& source, NodeList& nodes,
                           std::vector<std::string>& paths)
{
    // Both outputs are emptied before the checks, so an early return leaves no results of an
    // earlier list behind.
    nodes.clear();
    paths.clear();
    if (source.manager == nullptr || kind < 0 || kind >= kListKindCount)
        return;
    const CSiteManager& manager = *source.manager;
    const CFilter broken_anywhere(CFilter::kStatusBroken, CFilter::kLocationAll);
    const auto net_data = []
    {
        CFilter filter(CFilter::kStatusAll, CFilter::kLocationAll);
        filter.hide_all_types();
        filter.show_type(element_type::kNetData);
        return filter;
    };
    // The kinds that list one type are finished here. The switch below sees only kinds for which
    // single_type_of gave 0.
    if (const int type = single_type_of(kind); type != 0)
    {
        manager.filtered_nodes(nodes, internal_types({type}), false);
        return;
    }
    switch (kind)
    {
    case kKindAllFilesAndLinks:
        manager.filtered_nodes(nodes, CFilter(), false);
        break;
    case kKindAllFiles:
        manager.filtered_nodes(nodes, internal_files(), false);
        break;
    case kKindHTMLPages:
        manager.filtered_nodes(nodes, internal_types({1, 19}), false);
        break;
    case kKindOrphanFiles:
        manager.orphan_files(nodes, internal_files());
        break;
    case kKindPagesWithBrokenLinks:
    case kKindLinksNotFound:
    case kKindBrokenLinkDetails:
        manager.filtered_nodes(nodes, broken_anywhere, false);
        break;
    case 5:
        manager.filtered_nodes(nodes, frames_filter, false);
        break;
    case 6:
        manager.filtered_nodes(nodes, forms_filter, false);
        break;
    case 7:
        manager.filtered_nodes(nodes, applets_filter, false);
        break;
    case 8:
        manager.filtered_nodes(nodes, vbscript_filter, false);
        break;
    case 9:
        manager.filtered_nodes(nodes, javascript_filter, false);
        break;
    case 10:
        manager.filtered_nodes(nodes, activex_filter, false);
        break;
    case kKindActiveContent:
        manager.filtered_nodes(nodes, active_content_filter, false);
        break;
    case kKindSlowPages:
    {
        // The candidates go into a list of their own, so nodes stays empty when there is no site
        // to give a threshold.
        NodeList all;
        manager.filtered_nodes(all, internal_files(), false);
        if (source.site == nullptr)
            break;
        for (CGraphNode* node : all)
            if (is_page_type(node->element.get_type()) &&
                is_slow(manager, *source.site, node->element.get_path()))
                nodes.push_back(node);
        break;
    }
    case kKindViruses:
        manager.files_with_viruses(nodes, CFilter());
        break;
    case kKindMovedPages:
        manager.permanently_moved_pages(nodes, CFilter());
        break;
    case kKindNetDataPages:
    case 23:
        manager.filtered_nodes(nodes, net_data(), false);
        break;
    case 16:
        manager.nodes_marked_for_deployment(nodes);
        break;
    case 17:
    case 18:
    case 19:
    case 20:
    {
        // The kind less 17 is the index: kind 19 takes entry 2, string 913. Nodes are asked for by
        // the loaded status text, not by a number.
        static constexpr std::array<int, 4> kStatusText = {941, 942, 913, 915};
        manager.nodes_with_deploy_status(
            nodes, load_string(kStatusText[static_cast<std::size_t>(kind - 17)]), CFilter());
        break;
    }
    case kKindAddedFiles:
    case kKindModifiedFiles:
    case kKindDeletedFiles:
    {
        const int label = kind == kKindAddedFiles ? 6213 : kind == kKindDeletedFiles ? 6214 : 6216;
        paths = load_change_paths(source.change_file, load_string(label));
        // Deleted files are handed over as paths, with no look-up in the graph.
        if (kind == kKindDeletedFiles)
            break;
        for (const std::string& path : paths)
            if (CGraphNode* node = manager.graph().lookup(path); node != nullptr)
                nodes.push_back(node);
        // Added and modified files are handed over as nodes. Paths the graph does not know were
        // dropped above, and the path list is emptied so that just one of the two outputs is
        // filled.
        paths.clear();
        break;
    }
    case 41:
        manager.filtered_nodes(nodes, CFilter(CFilter::kStatusAll, CFilter::kLocationExternal),
                               false);
        break;
    case 42:
        manager.filtered_nodes(nodes, internal_types({3, 4, 5, 30}), false);
        break;
    case kKindAllProblems:
    {
        NodeList all;
        manager.filtered_nodes(all, CFilter(), false);
        if (source.site == nullptr)
            break;
        for (CGraphNode* node : all)
            if (has_problem(*node, manager, *source.site))
                nodes.push_back(node);
        break;
    }
    case kKindTessals:
    case kKindFailedTessals:
        manager.tessal_failures(nodes);
        break;
    default:
        break;
    }
}
