// report_sections.cpp: the node queries behind each problem list of a report.
#include "reports/report_sections.h"

#include "core/assertion_node.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "core/utilities.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "engine/storage/site_folders.h"
#include "engine/util/engine_utilities.h"
#include "reports/html_report.h"
#include "reports/report_text.h"
#include "reports/tessal_flags.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace
{
// The link settings of the collection under way (the report runs on one thread).
thread_local const CFileURLSite* g_link_site = nullptr;

// Orders nodes by path(), so a section's rows do not depend on the order in which the graph handed
// them out. The sort is not stable: two nodes with equal paths may come out either way round.
void sort_by_address(NodeList& nodes)
{
    std::sort(nodes.begin(), nodes.end(),
              [](const CGraphNode* a, const CGraphNode* b) { return a->path() < b->path(); });
}

// Builds what a cell shows for a node: its address, its link and the node itself. The link
// settings come from g_link_site, not from a parameter, so a collector must set that before it
// builds its first row. With null settings the link stays empty and the address stands alone.
CReportObject object_of(const CGraphNode* node)
{
    if (g_link_site == nullptr)
        return {node->path(), "", node};
    std::string link = file_url(node->path(), g_link_site);
    // A folder's default page read over HTTP is linked by its folder, as the server names it.
    if (!g_link_site->local_folder && node->element.is_default_page())
        link = folder_url_with_query(link);
    return {node->path(), link, node};
}

// Turns a node list into cell objects one for one, keeping order and duplicates. It goes through
// object_of, so it depends on g_link_site in the same way.
std::vector<CReportObject> objects_of(const NodeList& nodes)
{
    std::vector<CReportObject> objects;
    objects.reserve(nodes.size());
    for (const CGraphNode* node : nodes)
        objects.push_back(object_of(node));
    return objects;
}

// Looks up the nodes that link to this one and wraps them as the <REFERENCES> cell. The lookup
// goes by path through the manager and takes all_elements_filter, so referrers are not narrowed to
// the status that the section itself selects.
CRowValue references_of(const CSiteManager& manager, const CGraphNode* node)
{
    NodeList inbound;
    manager.inbound_nodes_of(inbound, node->path(), all_elements_filter);
    return {"<REFERENCES>", CRowValue::Kind::objects, "", objects_of(inbound), "<br>\n"};
}

// Wraps a byte count as a plain text cell. The tag is passed in because slow, orphan and virus
// rows show their sizes under different placeholders.
CRowValue size_value(const std::string& tag, double bytes)
{
    return {tag, CRowValue::Kind::text, size_text_of(bytes, true), {}, ""};
}

/// Every broken node, in the graph's order; Broken Links sorts them, Pages with Broken Links
/// only follows them to the pages that link to them.
void fill_broken_nodes(CHtmlReport& report, const CSiteManager& manager)
{
    // The result goes straight into the report's own list, not a local one, because it must
    // outlive this section: collect_pages_with_broken_section walks the same nodes later.
    manager.filtered_nodes(report.broken_nodes,
                           CFilter(CFilter::kStatusBroken, CFilter::kLocationAll), false);
}

// Counts nodes of every status and location by building the full list and taking its size. That
// costs a pass over the graph, which is why callers keep the number in report.all_nodes and reuse
// it.
std::size_t count_all_nodes(const CSiteManager& manager)
{
    NodeList all;
    manager.filtered_nodes(all, CFilter(CFilter::kStatusAll, CFilter::kLocationAll), false);
    return all.size();
}
} // namespace

namespace
{
// The text of what stopped a fetch that got no answer; 0 when the failure kind says it all.
int fetch_failure_string(FetchFailure failure)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when FetchFailure gains one. Kinds without a text of their own leave the switch and return
    // 0.
    switch (failure)
    {
    case FetchFailure::HostNotFound:
        return 6039; // "Host name not resolved"
    case FetchFailure::Refused:
        return 317; // "Connection refused"
    case FetchFailure::Reset:
        return 6033; // "Connection reset"
    case FetchFailure::TLS:
        return 318; // "Secure connection failed"
    case FetchFailure::TimedOut:
        return 315; // "Request timed out"
    case FetchFailure::AddressTooLong:
        return 319; // "Address too long"
    case FetchFailure::None:
    case FetchFailure::Other:
        break;
    }
    return 0;
}
} // namespace

// Maps the 0 of fetch_failure_string to an empty string instead of looking it up in the string
// table. http_status_text relies on that emptiness to decide whether to append a reason.
std::string fetch_failure_text(FetchFailure failure)
{
    const int number = fetch_failure_string(failure);
    return number != 0 ? report_string(number) : std::string();
}

// Picks the text in a fixed order of precedence: an HTTP status code, then the address that was
// too long to ask for, then the failure kind. A node with code 404 gives "404" whatever else is
// recorded; one with code 0, kind 2 and FetchFailure::Refused gives string 316 followed by ":
// Connection refused".
std::string http_status_text(const CGraphNode& node)
{
    const CHTTPRequestData& data = node.request_data();
    const int code = data.get_status_code();
    if (code != 0)
        return std::to_string(code);
    // An address never asked for was not failed by any server: its own reason alone.
    if (data.get_fetch_failure() == FetchFailure::AddressTooLong)
        return report_string(319);
    // Reached only with status code 0, so no case here can hide a code that a server really sent.
    switch (data.get_failure_kind())
    {
    case 1:
        return report_string(315);
    case 3:
        return report_string(406);
    case 2:
    {
        // "Unable to connect to server" covers every failure without an answer: what the
        // reader saw follows it, when it is known (a site map loaded from a file keeps the
        // kind only).
        std::string text = report_string(316);
        // The separator is added only together with a reason. For None and Other the reason is
        // empty, and the text ends without a dangling colon.
        if (const std::string reason = fetch_failure_text(data.get_fetch_failure());
            !reason.empty())
            text += ": " + reason;
        return text;
    }
    default:
        return report_string(6228);
    }
}

// Lists each broken node with its error text and the pages that refer to it. Besides its rows it
// leaves two results for later sections: broken_nodes, which Pages with Broken Links follows, and
// all_nodes, which the moved pages use as their total. Moving it after those sections would make
// them query the graph again.
void collect_broken_section(CHtmlReport& report, const CSiteManager& manager,
                            const CFileURLSite* link_site)
{
    // Must come before the first object_of or objects_of call, since both read the settings from
    // here. Each collector does this for itself, so it can also be called alone.
    g_link_site = link_site;
    fill_broken_nodes(report, manager);
    // Counts all nodes, not just the broken ones, as the total behind the section's figures. A
    // value of 0 later reads as "not counted yet" in collect_perm_moved_section.
    report.all_nodes = static_cast<int>(count_all_nodes(manager));
    sort_by_address(report.broken_nodes);
    std::vector<CReportRow> rows;
    for (const CGraphNode* node : report.broken_nodes)
    {
        CReportRow row{object_of(node), {}, false, ""};
        row.values.push_back({"<ERROR>", CRowValue::Kind::text, http_status_text(*node)});
        row.values.push_back(references_of(manager, node));
        rows.push_back(std::move(row));
    }
    report.set_section_rows(CHtmlReport::kBroken, std::move(rows));
}

// Works in two passes. The first estimates the download time of each found HTML page and keeps
// those above the site's threshold; the second turns the kept records, slowest first, into rows
// with sizes, time and contained objects. The records stay in report.slow_pages, so the time and
// total size are computed once per page.
void collect_slow_section(CHtmlReport& report, const CSiteManager& manager,
                          const CFileURLSite* link_site)
{
    g_link_site = link_site;
    const CFilter found_filter(CFilter::kStatusFound, CFilter::kLocationAll);
    NodeList pages;
    manager.html_pages(pages, found_filter);
    // Counted before the threshold is applied, so it covers all found HTML pages. Pages with
    // Broken Links takes it over as its own total when it is not 0.
    report.html_pages_found = static_cast<int>(pages.size());
    report.slow_pages.clear();
    for (CGraphNode* page : pages)
    {
        // The time is based on total_page_size, not on the size of the page's own file. The row
        // later shows both, under <TOTALSIZE> and <SLOWSIZE>.
        const std::uint64_t total = manager.total_page_size(page->path());
        const double seconds = download_seconds_28k(static_cast<std::int64_t>(total));
        // The comparison is strict: with a threshold of 30 seconds, a page of exactly 30 is left
        // out and one of 30.5 is listed.
        if (seconds > report.site().slow_threshold_seconds)
            report.slow_pages.push_back({page, seconds, total});
    }
    // Slowest first. Being stable, the sort leaves pages with equal times in the order html_pages
    // gave them.
    std::stable_sort(report.slow_pages.begin(), report.slow_pages.end(),
                     [](const SlowPageRecord& a, const SlowPageRecord& b)
                     { return a.seconds > b.seconds; });
    std::vector<CReportRow> rows;
    for (const SlowPageRecord& item : report.slow_pages)
    {
        CReportRow row{object_of(item.node), {}, false, ""};
        row.values.push_back(size_value("<TOTALSIZE>", static_cast<double>(item.total_size)));
        row.values.push_back(
            size_value("<SLOWSIZE>", static_cast<double>(manager.file_size_of(item.node->path()))));
        char seconds[32];
        // Always two decimals, so 12.3 seconds shows as "12.30". snprintf is bounded by the buffer
        // and cuts an overlong number instead of writing past the end.
        std::snprintf(seconds, sizeof seconds, "%.2f", item.seconds);
        row.values.push_back({"<SLOWSPEED>", CRowValue::Kind::text, seconds});
        NodeList contained;
        CError status;
        manager.contained_nodes_of(item.node->path(), contained, status, found_filter);
        // Each contained object is paired with its time before sorting, so the size lookup runs
        // once per object and not once per comparison.
        std::vector<std::pair<double, const CGraphNode*>> timed;
        for (const CGraphNode* object : contained)
            timed.emplace_back(download_seconds_28k(static_cast<std::int64_t>(
                                   manager.total_page_size(object->path()))),
                               object);
        // Compares the times alone. The pairs' built-in ordering would fall back on the node
        // pointers for equal times, and the order could then change from run to run.
        std::stable_sort(timed.begin(), timed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        // Each contained object with its own size after its anchor.
        CRowValue files{"<SLOWFILES>", CRowValue::Kind::objects, "", {}, "<br>\n"};
        for (const auto& [time, object] : timed)
        {
            CReportObject entry = object_of(object);
            // Shows the object's own file size, although the order of the list comes from the time
            // for its total_page_size. The two need not rank the objects alike.
            entry.cell_suffix =
                " (" +
                size_text_of(static_cast<double>(manager.file_size_of(object->path())), true) + ")";
            files.objects.push_back(std::move(entry));
        }
        row.values.push_back(std::move(files));
        rows.push_back(std::move(row));
    }
    report.set_section_rows(CHtmlReport::kSlow, std::move(rows));
}

// Turns the broken nodes round into the pages that hold links to them, then lists for each page
// its broken targets. The pages are found through the inbound lists of the broken nodes, while the
// targets are queried again from the page's side with the broken filter.
void collect_pages_with_broken_section(CHtmlReport& report, const CSiteManager& manager,
                                       const CFileURLSite* link_site)
{
    g_link_site = link_site;
    const CFilter broken_filter(CFilter::kStatusBroken, CFilter::kLocationAll);
    // A list left by the Broken Links section is used as it is. An empty one means either that the
    // section did not run or that it found nothing; the query then runs here, and in the second
    // case simply finds nothing again.
    if (report.broken_nodes.empty())
        fill_broken_nodes(report, manager);
    report.pages_with_broken.clear();
    // Keyed by address, so a page that links to three broken nodes gets one row, not three.
    // insert() reports through its second member whether the address was new.
    std::unordered_set<std::string> seen;
    for (const CGraphNode* node : report.broken_nodes)
        for (CGraphNode* page : node->inbound)
            if (seen.insert(page->path()).second)
                report.pages_with_broken.push_back(page);
    // Takes the count of found pages from the slow section if there is one. When it is 0, the HTML
    // pages are counted here, with every status included.
    if (report.html_pages_found != 0)
        report.pages_possible = report.html_pages_found;
    else
    {
        NodeList html;
        manager.html_pages(html, CFilter(CFilter::kStatusAll, CFilter::kLocationAll));
        report.pages_possible = static_cast<int>(html.size());
    }
    sort_by_address(report.pages_with_broken);
    std::vector<CReportRow> rows;
    for (const CGraphNode* page : report.pages_with_broken)
    {
        CReportRow row{object_of(page), {}, false, ""};
        NodeList targets;
        NodeList outbound;
        CError status;
        manager.contained_nodes_of(page->path(), targets, status, broken_filter);
        manager.outbound_nodes_of(page->path(), outbound, status, broken_filter);
        // One cell holds both kinds of broken target: the contained ones first, then those the
        // page links to.
        targets.insert(targets.end(), outbound.begin(), outbound.end());
        row.values.push_back(
            {"<BROKENLINK>", CRowValue::Kind::objects, "", objects_of(targets), "<br>\n"});
        rows.push_back(std::move(row));
    }
    report.set_section_rows(CHtmlReport::kPagesWithBroken, std::move(rows));
}

// Makes two separate tallies. The results on each page decide whether the page is listed and feed
// the page counters, while the site's global rules are counted once each from the manager's
// copies. A result with failure_count 0 is treated as the page's own; any other value marks it as
// coming from a global rule.
void collect_tessal_section(CHtmlReport& report, const CSiteManager& manager,
                            const CFileURLSite* link_site)
{
    g_link_site = link_site;
    // The loop below only increments these, so they must start from 0 each time the section is
    // collected again.
    report.tessal_total = report.tessal_failed = report.global_tessal_pages = 0;
    NodeList with_results;
    manager.tessal_failures(with_results);
    report.tessal_pages.clear();
    for (CGraphNode* node : with_results)
    {
        bool marked = false;
        bool global_seen = false;
        for (const auto& result : node->tessals())
        {
            // An example: a page has two results with count 0, one of them failed, and two with
            // count 3. It adds 2 to tessal_total, 1 to tessal_failed and 1 to global_tessal_pages,
            // and is listed once. A page whose own results all passed, with no global one, is not
            // listed.
            if (result->failure_count == 0)
            {
                ++report.tessal_total;
                // The comma joins both effects under the one condition; splitting it into two
                // statements needs braces.
                if (result->result == kTessalFailed)
                    marked = true, ++report.tessal_failed;
            }
            else if (!global_seen)
            {
                // From here on, further global results on this page change nothing, which makes
                // global_tessal_pages a count of pages, not of failures.
                global_seen = true;
                ++report.global_tessal_pages;
                marked = true;
            }
        }
        if (marked)
            report.tessal_pages.push_back(node);
    }
    sort_by_address(report.tessal_pages);
    manager.copy_global_tessals(report.global_tessals);
    report.global_tessal_total = static_cast<int>(report.global_tessals.size());
    // Counts failed rules, not failed pages: a rule that failed on many pages adds 1.
    report.global_tessal_failed =
        static_cast<int>(std::count_if(report.global_tessals.begin(), report.global_tessals.end(),
                                       [](const auto& rule) { return rule->failure_count > 0; }));
    report.global_tessals.clear(); // the copies were only counted

    std::vector<CReportRow> rows;
    for (const CGraphNode* page : report.tessal_pages)
    {
        // The two strings grow in step: the nth entry in types belongs to the nth in values. Both
        // must get the same separators, or the two would no longer line up when shown side by
        // side.
        std::string types, values;
        bool first = true;
        for (const auto& result : page->tessals())
        {
            const bool global = result->failure_count != 0;
            // Keeps exactly the results that could mark the page above, a failed one of its own or
            // a global one. A listed page therefore has at least one entry.
            if (result->result != kTessalFailed && !global)
                continue;
            if (!first)
            {
                types += "<br>\r\n<br>\r\n";
                values += "<br>\r\n<br>\r\n";
            }
            first = false;
            // Clears the frames bit before the flags are described, unless the site's settings ask
            // for it. Only the displayed copy changes; the flags in the result stay as they are.
            const std::int32_t shown = report.site().tessal_frames_note
                                           ? result->flags
                                           : result->flags & ~kTessalCheckFrames;
            // The description and the global-rule suffix are escaped together, and the line end is
            // added afterwards. The separators above are real markup and must not pass through
            // escape_html.
            types += escape_html(describe_flags(shown) +
                                 (global ? report_string(6103) : std::string())) +
                     "\r\n";
            values += escape_html(result->text) + "\r\n";
        }
        CReportRow row{object_of(page), {}, false, ""};
        // Both columns travel as one block value with two inner placeholders. Its tag has no angle
        // brackets, unlike the inner ones.
        CRowValue block;
        block.tag = "REPEATASSERT";
        block.kind = CRowValue::Kind::block;
        block.block_values = {{"<TESSALTYPE>", types}, {"<TESSALVALUE>", values}};
        row.values.push_back(std::move(block));
        rows.push_back(std::move(row));
    }
    report.set_section_rows(CHtmlReport::kTessal, std::move(rows));
}

// Lists permanently moved pages of two sorts in the same table: those that left the site and those
// that are the new place of old addresses inside it. Which sort a node is follows from whether
// permanent_moves_of finds old addresses for it, and that decision drives the first column, the
// type text and the last column.
void collect_perm_moved_section(CHtmlReport& report, const CSiteManager& manager,
                                const CFileURLSite* link_site)
{
    g_link_site = link_site;
    manager.permanently_moved_pages(report.moved_pages,
                                    CFilter(CFilter::kStatusFound, CFilter::kLocationAll));
    // all_nodes comes from the Broken Links section and is made with the same count, so the total
    // is the same whether or not that section ran. Reusing it only saves a pass over the graph.
    report.moved_possible =
        report.all_nodes != 0 ? report.all_nodes : static_cast<int>(count_all_nodes(manager));
    sort_by_address(report.moved_pages);
    std::vector<CReportRow> rows;
    for (const CGraphNode* node : report.moved_pages)
    {
        CReportRow row{object_of(node), {}, false, ""};
        // Referred to by the pages that hold an old address, not those that link to the page
        // where it is now.
        std::vector<std::string> moved_from;
        NodeList referring;
        // Fills both lists in one call: the old addresses that lead to this node and the nodes
        // that refer to them. Both are declared inside the loop, so nothing carries over from the
        // row before.
        manager.graph().permanent_moves_of(node, moved_from, referring, all_elements_filter);
        row.values.push_back(
            {"<REFERENCES>", CRowValue::Kind::objects, "", objects_of(referring), "<br>\n"});
        // A page without old addresses moved out of the site: its new address is shown as
        // text; a page with them is the new page inside the site.
        const bool external = moved_from.empty();
        row.first_column_plain = external;
        row.first_column_text = node->target();
        row.values.push_back(
            {"<TYPE>", CRowValue::Kind::text, report_string(external ? 6100 : 6101)});
        // For a page that left the site this is its own address, unescaped, since it goes out as
        // text. Otherwise the old addresses are joined with markup, so each is escaped here:
        // "/a.htm" and "/b.htm" give "/a.htm<br>\n/b.htm<br>\n".
        std::string old_addresses = external ? node->path() : std::string();
        for (const std::string& name : moved_from)
            old_addresses += escape_html(name) + "<br>\n";
        // The kind has to match how the string was built. Sent as text, the joined addresses would
        // lose their line breaks; sent as markup, the raw address could be taken for tags.
        row.values.push_back({"<PLACEHOLDERS>",
                              external ? CRowValue::Kind::text : CRowValue::Kind::markup,
                              old_addresses});
        rows.push_back(std::move(row));
    }
    report.set_section_rows(CHtmlReport::kPermMoved, std::move(rows));
}

namespace
{
// The shared body of the orphan and virus sections, which differ only in query, total and size
// placeholder. Any section other than kOrphans is handled as the virus list, so a third kind of
// file list would need its own branch.
void collect_file_section(CHtmlReport& report, const CSiteManager& manager,
                          const CFileURLSite* link_site, CHtmlReport::Section section)
{
    g_link_site = link_site;
    const bool orphans = section == CHtmlReport::kOrphans;
    // A reference to the report's own list, so the query and the sort below act on what the report
    // keeps, not on a copy.
    NodeList& files = orphans ? report.orphan_files : report.virus_files;
    if (orphans)
    {
        // Addresses that are no files: mail, gopher, news, telnet and type 20 links.
        CFilter filter(CFilter::kStatusFoundOrUnchecked, CFilter::kLocationInternal);
        for (const int type : {9, 17, 20, 21, 22})
            filter.hide_type(type);
        manager.orphan_files(files, filter);
        // The total is the number of internal files counted when the site was read, not a count
        // made here. The virus branch uses the same figure.
        report.orphans_possible = report.site().internal_files_found;
    }
    else
    {
        manager.files_with_viruses(files, CFilter(CFilter::kStatusAll, CFilter::kLocationAll));
        report.viruses_possible = report.site().internal_files_found;
    }
    sort_by_address(files);
    std::vector<CReportRow> rows;
    for (const CGraphNode* file : files)
    {
        CReportRow row{object_of(file), {}, false, ""};
        row.values.push_back(size_value(orphans ? "<ORPHANFILESIZE>" : "<VIRUSFILESIZE>",
                                        static_cast<double>(manager.file_size_of(file->path()))));
        rows.push_back(std::move(row));
    }
    report.set_section_rows(section, std::move(rows));
}
} // namespace

void collect_orphans_section(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site)
{
    collect_file_section(report, manager, link_site, CHtmlReport::kOrphans);
}

void collect_viruses_section(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site)
{
    collect_file_section(report, manager, link_site, CHtmlReport::kViruses);
}

// Resets what sections share, then runs the switched-on ones. Each later section copes with an
// earlier one being off: it finds an empty list or a 0 and does the query itself. A new shared
// field needs the same reset here.
void collect_report_sections(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site)
{
    report.set_site_manager(&manager, link_site);
    // Needed because Pages with Broken Links trusts any list that is not empty. Without this,
    // nodes from an earlier collection would be reported when Broken Links is switched off.
    report.broken_nodes.clear();
    // 0 stands for "not counted" in the later sections, so old totals must not survive into this
    // run.
    report.html_pages_found = report.all_nodes = 0;
    using S = CHtmlReport;
    // In the order of generation: the later sections use what the earlier ones counted.
    if (report.section_on(S::kBroken))
        collect_broken_section(report, manager, link_site);
    if (report.section_on(S::kSlow))
        collect_slow_section(report, manager, link_site);
    if (report.section_on(S::kPagesWithBroken))
        collect_pages_with_broken_section(report, manager, link_site);
    if (report.section_on(S::kTessal))
        collect_tessal_section(report, manager, link_site);
    if (report.section_on(S::kPermMoved))
        collect_perm_moved_section(report, manager, link_site);
    if (report.section_on(S::kOrphans))
        collect_orphans_section(report, manager, link_site);
    if (report.section_on(S::kViruses))
        collect_viruses_section(report, manager, link_site);
}
