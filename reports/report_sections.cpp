// report_sections.cpp: the node queries behind each problem list of a report.
#include "reports/report_sections.h"

#include "core/assertion_node.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "core/utilities.h"
#include "engine/graph/graph_node.h"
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

void sort_by_address(NodeList& nodes)
{
    std::sort(nodes.begin(), nodes.end(),
              [](const CGraphNode* a, const CGraphNode* b) { return a->path() < b->path(); });
}

CReportObject object_of(const CGraphNode* node)
{
    return {node->path(), g_link_site != nullptr ? file_url(node->path(), g_link_site) : "", node};
}

std::vector<CReportObject> objects_of(const NodeList& nodes)
{
    std::vector<CReportObject> objects;
    objects.reserve(nodes.size());
    for (const CGraphNode* node : nodes)
        objects.push_back(object_of(node));
    return objects;
}

std::string error_text(const CGraphNode* node)
{
    const int code = node->request_data.get_status_code();
    if (code != 0)
        return std::to_string(code);
    switch (node->request_data.get_failure_kind())
    {
    case 1:
        return report_string(315);
    case 3:
        return report_string(406);
    case 2:
        return report_string(316);
    default:
        return report_string(6228);
    }
}

CRowValue references_of(const CSiteManager& manager, const CGraphNode* node)
{
    NodeList inbound;
    manager.inbound_nodes_of(inbound, node->path(), all_elements_filter);
    return {"<REFERENCES>", CRowValue::Kind::objects, "", objects_of(inbound), "<br>\n"};
}

CRowValue size_value(const std::string& tag, double bytes)
{
    return {tag, CRowValue::Kind::text, size_text_of(bytes, true), {}, ""};
}
/// The pages with failed Tessals (their own, or a global one's failure record) and the
/// counters behind the Tessal figures.
void collect_tessal_section(CHtmlReport& report, const CSiteManager& manager)
{
    NodeList with_results;
    manager.tessal_failures(with_results);
    NodeList pages;
    for (CGraphNode* node : with_results)
    {
        bool marked = false;
        bool global_seen = false;
        for (const auto& result : node->tessals)
        {
            if (result->failure_count == 0)
            {
                ++report.tessal_total;
                if (result->result == kTessalFailed)
                {
                    ++report.tessal_failed;
                    marked = true;
                }
            }
            else if (!global_seen)
            {
                global_seen = true;
                ++report.global_tessal_pages;
                marked = true;
            }
        }
        if (marked)
            pages.push_back(node);
    }
    sort_by_address(pages);
    TessalList globals;
    manager.copy_global_tessals(globals);
    report.global_tessal_total = static_cast<int>(globals.size());
    report.global_tessal_failed = static_cast<int>(std::count_if(
        globals.begin(), globals.end(), [](const auto& rule) { return rule->failure_count > 0; }));

    std::vector<CReportRow> rows;
    for (const CGraphNode* page : pages)
    {
        std::string types, values;
        bool first = true;
        for (const auto& result : page->tessals)
        {
            const bool global = result->failure_count != 0;
            if (result->result != kTessalFailed && !global)
                continue;
            if (!first)
            {
                types += "<br>\r\n<br>\r\n";
                values += "<br>\r\n<br>\r\n";
            }
            first = false;
            types += escape_html(describe_flags(result->flags) +
                                 (global ? report_string(6103) : std::string())) +
                     "\r\n";
            values += escape_html(result->text) + "\r\n";
        }
        CReportRow row{object_of(page), {}, false, ""};
        CRowValue block;
        block.tag = "REPEATASSERT";
        block.kind = CRowValue::Kind::block;
        block.block_values = {{"<TESSALTYPE>", types}, {"<TESSALVALUE>", values}};
        row.values.push_back(std::move(block));
        rows.push_back(std::move(row));
    }
    report.set_section_rows(CHtmlReport::kTessal, std::move(rows));
}
} // namespace

void collect_report_sections(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site)
{
    g_link_site = link_site;
    const int slow_threshold_seconds = report.site().slow_threshold_seconds;
    report.orphans_possible = report.site().internal_files_found;
    report.viruses_possible = report.site().internal_files_found;
    using S = CHtmlReport;
    const CFilter broken_filter(CFilter::kStatusBroken, CFilter::kLocationAll);
    const CFilter all_filter(CFilter::kStatusAll, CFilter::kLocationAll);
    const CFilter found_filter(CFilter::kStatusFound, CFilter::kLocationAll);

    NodeList broken;
    NodeList all;
    if (report.section_on(S::kBroken) || report.section_on(S::kPagesWithBroken))
        manager.filtered_nodes(broken, broken_filter, false);
    if (report.section_on(S::kBroken))
    {
        manager.filtered_nodes(all, all_filter, false);
        report.all_nodes = static_cast<int>(all.size());
        sort_by_address(broken);
        std::vector<CReportRow> rows;
        for (const CGraphNode* node : broken)
        {
            CReportRow row{object_of(node), {}, false, ""};
            row.values.push_back({"<ERROR>", CRowValue::Kind::text, error_text(node), {}, ""});
            row.values.push_back(references_of(manager, node));
            rows.push_back(std::move(row));
        }
        report.set_section_rows(S::kBroken, std::move(rows));
    }

    if (report.section_on(S::kSlow))
    {
        NodeList pages;
        manager.html_pages(pages, found_filter);
        report.html_pages_found = static_cast<int>(pages.size());
        struct Slow
        {
            const CGraphNode* node;
            double seconds;
            std::uint64_t total;
        };
        std::vector<Slow> slow;
        for (const CGraphNode* page : pages)
        {
            const std::uint64_t total = manager.total_page_size(page->path());
            const double seconds = download_seconds_28k(static_cast<std::int64_t>(total));
            if (seconds > slow_threshold_seconds)
                slow.push_back({page, seconds, total});
        }
        std::stable_sort(slow.begin(), slow.end(),
                         [](const Slow& a, const Slow& b) { return a.seconds > b.seconds; });
        std::vector<CReportRow> rows;
        for (const Slow& item : slow)
        {
            CReportRow row{object_of(item.node), {}, false, ""};
            row.values.push_back(size_value("<TOTALSIZE>", static_cast<double>(item.total)));
            row.values.push_back(size_value(
                "<SLOWSIZE>", static_cast<double>(manager.file_size_of(item.node->path()))));
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", item.seconds);
            row.values.push_back({"<SLOWSPEED>", CRowValue::Kind::text, seconds, {}, ""});
            NodeList contained;
            CError status;
            manager.contained_nodes_of(item.node->path(), contained, status, found_filter);
            std::vector<std::pair<double, const CGraphNode*>> timed;
            for (const CGraphNode* object : contained)
                timed.emplace_back(download_seconds_28k(static_cast<std::int64_t>(
                                       manager.total_page_size(object->path()))),
                                   object);
            std::stable_sort(timed.begin(), timed.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            CRowValue files{"<SLOWFILES>", CRowValue::Kind::objects, "", {}, "<br>\n"};
            for (const auto& [time, object] : timed)
                files.objects.push_back(object_of(object));
            row.values.push_back(std::move(files));
            rows.push_back(std::move(row));
        }
        report.set_section_rows(S::kSlow, std::move(rows));
    }

    if (report.section_on(S::kPagesWithBroken))
    {
        NodeList pages;
        std::unordered_set<std::string> seen;
        for (const CGraphNode* node : broken)
            for (CGraphNode* page : node->inbound)
                if (seen.insert(page->path()).second)
                    pages.push_back(page);
        if (report.html_pages_found != 0)
            report.pages_possible = report.html_pages_found;
        else
        {
            NodeList html;
            manager.html_pages(html, all_filter);
            report.pages_possible = static_cast<int>(html.size());
        }
        sort_by_address(pages);
        std::vector<CReportRow> rows;
        for (const CGraphNode* page : pages)
        {
            CReportRow row{object_of(page), {}, false, ""};
            NodeList targets;
            NodeList outbound;
            CError status;
            manager.contained_nodes_of(page->path(), targets, status, broken_filter);
            manager.outbound_nodes_of(page->path(), outbound, status, broken_filter);
            targets.insert(targets.end(), outbound.begin(), outbound.end());
            row.values.push_back(
                {"<BROKENLINK>", CRowValue::Kind::objects, "", objects_of(targets), "<br>\n"});
            rows.push_back(std::move(row));
        }
        report.set_section_rows(S::kPagesWithBroken, std::move(rows));
    }

    if (report.section_on(S::kPermMoved))
    {
        NodeList moved;
        manager.permanently_moved_pages(moved, found_filter);
        if (report.all_nodes != 0)
            report.moved_possible = report.all_nodes;
        else
        {
            NodeList every;
            manager.filtered_nodes(every, all_filter, false);
            report.moved_possible = static_cast<int>(every.size());
        }
        sort_by_address(moved);
        std::vector<CReportRow> rows;
        for (const CGraphNode* node : moved)
        {
            CReportRow row{object_of(node), {}, false, ""};
            row.values.push_back(references_of(manager, node));
            const bool external = node->alias_names.empty();
            row.first_column_plain = external;
            row.first_column_text = node->target;
            row.values.push_back(
                {"<TYPE>", CRowValue::Kind::text, report_string(external ? 6100 : 6101), {}, ""});
            std::string old_addresses = external ? node->path() : std::string();
            if (!external)
                for (const std::string& name : node->alias_names)
                    old_addresses += escape_html(name) + "<br>\n";
            row.values.push_back({"<PLACEHOLDERS>",
                                  external ? CRowValue::Kind::text : CRowValue::Kind::markup,
                                  old_addresses,
                                  {},
                                  ""});
            rows.push_back(std::move(row));
        }
        report.set_section_rows(S::kPermMoved, std::move(rows));
    }

    if (report.section_on(S::kTessal))
        collect_tessal_section(report, manager);

    for (const S::Section section : {S::kOrphans, S::kViruses})
    {
        if (!report.section_on(section))
            continue;
        NodeList files;
        if (section == S::kOrphans)
            manager.orphan_files(
                files, CFilter(CFilter::kStatusFoundOrUnchecked, CFilter::kLocationInternal));
        else
            manager.files_with_viruses(files, all_filter);
        sort_by_address(files);
        std::vector<CReportRow> rows;
        for (const CGraphNode* file : files)
        {
            CReportRow row{object_of(file), {}, false, ""};
            row.values.push_back(
                size_value(section == S::kOrphans ? "<ORPHANFILESIZE>" : "<VIRUSFILESIZE>",
                           static_cast<double>(manager.file_size_of(file->path()))));
            rows.push_back(std::move(row));
        }
        report.set_section_rows(section, std::move(rows));
    }
}
