// list_rows.cpp: the List View's row texts by column and row mode.
#include "document/list_rows.h"

#include "core/assertion_node.h"
#include "core/link_values.h"
#include "core/utilities.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/storage/site_folders.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"
#include "reports/report_sections.h"
#include "reports/report_text.h"
#include "reports/tessal_flags.h"

#include <cstdio>

namespace
{
// String 6228 stands in for any empty text, so an unknown author and an empty one look the same in
// the list.
std::string or_na(const std::string& text)
{
    return text.empty() ? load_string(6228) : text;
}

std::string decimal(long long value)
{
    return std::to_string(value);
}

std::string two_decimals(double value)
{
    // The text is cut at 47 characters if a value is too long for the buffer; it cannot overrun
    // it.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

bool is_page_type(int type)
{
    return type == 1 || type == 10 || type == 19 || type == 27 || (type >= 32 && type <= 38);
}

// The speed columns and the slow-page row both take their size from here, so the two show times
// worked out from the same number.
std::uint64_t total_size_of(const CSiteManager& manager, const std::string& path)
{
    return manager.total_page_size(path);
}
} // namespace

std::string list_display_name(std::string_view path)
{
    const std::size_t query = path.find('?');
    std::string copy(path.substr(0, query));
    for (char& c : copy)
        if (c == '\\')
            c = '/';
    const std::size_t slash = copy.rfind('/');
    if (slash == std::string::npos || (slash > 0 && copy[slash - 1] == '/'))
        return {};
    std::string name = copy.substr(slash + 1);
    static constexpr std::string_view kFieldElement = "?OpenElement&FieldElemFormat=";
    // The query is taken from the original path, so its backslashes stay as they were; only the
    // copy had them changed.
    if (query != std::string_view::npos && starts_with_no_case(path.substr(query), kFieldElement))
        name += path.substr(query);
    return name;
}

void fill_name_columns(std::string_view path, const CListRowContext& context, ListRowCells& cells)
{
    // An unset function counts as showing every column. It must be tested first, because calling
    // an empty std::function throws.
    const auto shown = [&](int column) { return !context.shown || context.shown(column); };
    // The extension is worked out from the name and not from the whole path, so a dot in a host or
    // folder name cannot pass for one. No node is needed here, so a row that has just a path can
    // be filled too.
    const std::string name = list_display_name(path);
    if (shown(1))
        cells[1] = name.empty() ? "***" : name;
    if (shown(2))
    {
        std::string extension;
        if (!starts_with_no_case(name, "mailto:") && !starts_with_no_case(name, "news:") &&
            !starts_with_no_case(name, "telnet:") && !starts_with_no_case(name, "gopher:"))
            extension = url_extension(name);
        cells[2] = extension.empty() ? "***" : extension;
    }
}

ListRowCells fill_row_columns(const CGraphNode& node, const CListRowContext& context)
{
    ListRowCells cells;
    const auto shown = [&](int column) { return !context.shown || context.shown(column); };
    const CElement& element = node.element;
    const std::string& path = element.get_path();
    const CSiteManager* manager = context.manager;
    // This one flag decides whether the size, date, image, virus and speed columns can have a
    // value. The link counts in columns 18 and 19 ask less: an external page that was found gets
    // them too.
    const bool found_internal = !element.is_external() && element.get_link_status() == kLinkFound;
    const std::string na = load_string(6228);

    fill_name_columns(path, context, cells);
    if (shown(3))
        cells[3] = http_status_text(node);
    if (shown(4))
    {
        // Titles can run over several lines in a page. The line ends are taken out so that the
        // text fits in one cell, and a title made of nothing else then counts as empty.
        std::string title = element.get_title();
        std::erase(title, '\r');
        std::erase(title, '\n');
        cells[4] = or_na(title);
    }
    if (shown(5))
        cells[5] = or_na(element.get_author());
    if (shown(6))
        cells[6] = or_na(element.get_background());
    if (shown(14))
        cells[14] = or_na(element.get_deploy_status_text());
    if (shown(15))
        cells[15] = or_na(element.get_group());
    if (shown(16))
        cells[16] = or_na(element.get_release_date());

    // One look-up of the file tree serves the size, both dates and the virus text.
    std::uint64_t size = 0;
    std::int64_t created = 0, modified = 0;
    std::string virus;
    // The condition stops before the look-up when the file is external, not found or there is no
    // manager. The values then keep their zeros, but in_tree is false and those zeros are not
    // shown.
    const bool in_tree = found_internal && manager != nullptr &&
                         manager->directory_entry_values(path, size, created, modified, virus);
    if (shown(7))
        cells[7] = in_tree ? decimal(static_cast<long long>(size)) : na;
    if (shown(8))
        cells[8] = in_tree ? or_na(format_tree_date(modified)) : na;
    if (shown(9))
        cells[9] = in_tree ? or_na(format_tree_date(created)) : na;
    const int type = element.get_type();
    const bool image = found_internal && type >= 3 && type <= 5;
    if (shown(10))
        cells[10] = image && node.image_data().width != 0 ? decimal(node.image_data().width) : na;
    if (shown(11))
        cells[11] = image && node.image_data().height != 0 ? decimal(node.image_data().height) : na;
    // The order of the tests matters: a recorded virus text wins, then string 6229 if a scan has
    // been done. With no scan the cell shows the same text as for an unknown value, so it does not
    // claim a result.
    if (shown(13))
        cells[13] = !found_internal     ? na
                    : !virus.empty()    ? virus
                    : virus_scan_done() ? load_string(6229)
                                        : na;
    if (shown(17))
        cells[17] = decimal(static_cast<long long>(node.inbound.size()));
    // One call counts both kinds of link, so both cells are written even if one column is hidden.
    // The loop at the end empties the hidden one.
    if (shown(18) || shown(19))
    {
        std::int64_t internal = 0, external = 0;
        const bool found = element.get_link_status() == kLinkFound && manager != nullptr;
        if (found)
            manager->count_link_kinds(&node, internal, external);
        cells[18] = found ? decimal(internal) : na;
        cells[19] = found ? decimal(external) : na;
    }

    // The total size and the speeds only when one of their columns is shown.
    if (shown(12) || shown(20) || shown(21) || shown(22) || shown(23))
    {
        const std::uint64_t total =
            found_internal && manager != nullptr ? total_size_of(*manager, path) : 0;
        const auto bytes = static_cast<std::int64_t>(total);
        cells[12] = found_internal ? decimal(static_cast<long long>(total)) : na;
        const bool http = manager != nullptr && manager->access_mode() == kAccessHTTP;
        if (found_internal && http && manager != nullptr)
        {
            const double connect_ms =
                context.site != nullptr ? static_cast<double>(context.site->ConnectTime) : 0.0;
            // Half the estimate comes from the size, half from the number of files, plus the
            // connection time in milliseconds. With a rate of 0.5, 20480 bytes, 2 per file, 4
            // contained files and 300 ms: 0.5 * 10 + 0.5 * 2 * 5 + 0.3 = 10.30. The 1 added to the
            // count is the page itself.
            const double seconds =
                0.5 * (static_cast<double>(manager->transfer_rate()) * static_cast<double>(total) /
                       1024.0) +
                0.5 * (static_cast<double>(manager->average_time_per_file()) *
                       static_cast<double>(manager->count_contained_of(path) + 1)) +
                0.001 * connect_ms;
            cells[20] = two_decimals(seconds);
        }
        else
            cells[20] = na;
        cells[21] = found_internal ? two_decimals(download_seconds_28k(bytes)) : na;
        cells[22] = found_internal ? two_decimals(download_seconds_isdn(bytes)) : na;
        cells[23] = found_internal ? two_decimals(download_seconds_t1(bytes)) : na;
    }
    // Some blocks above fill cells in groups. This pass makes sure a hidden column leaves no text,
    // whatever group it belongs to.
    for (int column = 0; column < kListColumnCount; ++column)
        if (!shown(column))
            cells[static_cast<std::size_t>(column)].clear();
    return cells;
}

int plain_row_image(const CGraphNode& node, const CListRowContext& context, bool active_content)
{
    const CElement& element = node.element;
    // The order of the tests is the order of importance: a broken link marked for deployment shows
    // 4 and not 16, and a marked page of type 19 shows 16 and not 5. The active-content images are
    // reached when none of these apply.
    if (element.get_link_status() == kLinkBroken)
        return 4;
    if (context.manager != nullptr && context.manager->deploy_flag_of(element.get_path()) != 0)
        return 16;
    if (element.get_type() == 19)
        return 5;
    if (element.get_link_status() == kLinkUnchecked)
        return 6;
    if (active_content && context.manager != nullptr)
    {
        const bool recorded = context.manager->has_quorset_entries(element.get_path());
        const bool flagged = context.manager->quorset_flag_of(element.get_path()) != 0;
        return recorded && flagged ? 10 : flagged ? 9 : recorded ? 8 : 7;
    }
    return 0;
}

bool problem_rows(const CGraphNode& node, const CListRowContext& context,
                  std::vector<CListRow>& rows)
{
    const CElement& element = node.element;
    const std::string& path = element.get_path();
    const CSiteInfo* site = context.site;
    const CSiteManager* manager = context.manager;
    // Adds one row with the node's path and the two texts in columns 27 and 28, which are the
    // columns the mask of kind 44 leaves visible beside the first. Rows are appended; the caller's
    // earlier rows stay.
    const auto add = [&](int image, const std::string& defect, const std::string& information)
    {
        CListRow row;
        row.text = path;
        row.image = image;
        row.cells[27] = defect;
        row.cells[28] = information;
        rows.push_back(std::move(row));
    };
    // With no site or manager there is nothing to check. That counts as success with no rows,
    // because false would end the whole fill.
    if (site == nullptr || manager == nullptr)
        return true;
    if (element.get_link_status() == kLinkBroken)
    {
        const bool external = element.is_external();
        if ((external && site->CheckExternal != 0) || (!external && site->CheckLinks != 0))
        {
            // A code of 0 means no numbered answer is stored, so the status text is used instead
            // of a number.
            const int code = node.request_data().get_status_code();
            add(4, load_string(external ? 975 : 974),
                code != 0 ? format_string(6108, {decimal(code)}) : http_status_text(node));
        }
        // A broken target gets no other rows: the checks below look at a page's content, and this
        // one could not be reached.
        return true;
    }
    if (site->CheckPagesWithBroken != 0 && element.get_link_status() == kLinkFound)
    {
        NodeList broken;
        CError status;
        manager->all_nodes_of(path, broken, status,
                              CFilter(CFilter::kStatusBroken, CFilter::kLocationAll));
        if (!status.ok())
            return false;
        // A page with three broken targets gets three rows, each with the target's path as its
        // information.
        for (const CGraphNode* target : broken)
            add(0, load_string(976), target->element.get_path());
    }
    if (site->CheckOrphans != 0 && manager->access_mode() == kAccessLocalFolder &&
        node.is_missed_by_pass(manager->graph().level_pass_number()))
        add(0, load_string(978), load_string(6228));
    if (site->CheckViruses != 0)
        if (const std::string text = manager->file_text_of(path); !text.empty())
            add(0, load_string(977), text);
    if (site->CheckSlow != 0 && is_page_type(element.get_type()))
    {
        // The seconds are worked out here because the row prints them. A page that takes 45.5
        // seconds against a threshold of 30 shows "45.50"; one that takes exactly 30 gets no row.
        const double seconds =
            download_seconds_28k(static_cast<std::int64_t>(total_size_of(*manager, path)));
        if (seconds > site->SlowThreshold)
            add(0, load_string(6110), format_string(6109, {two_decimals(seconds)}));
    }
    if (site->CheckMoved != 0 && node.request_data().get_status_code() == 301)
        add(0, load_string(6111), load_string(6228));
    if (site->CheckAssertions != 0)
        for (const auto& result : node.tessals())
            if (result->result == kTessalFailed)
                add(12,
                    format_string(848, {"Tessal"}) +
                        (result->failure_count != 0 ? load_string(6112) : std::string()),
                    describe_flags(result->flags) + " \"" + result->text + "\"");
    return true;
}

std::vector<CListRow> tessal_rows(const CGraphNode& node, bool failed_only)
{
    std::vector<CListRow> rows;
    // The text is declared outside the loop on purpose: a prefix put on it for one result stays
    // for the results after it. The starts_with test below keeps a second global result from
    // adding the prefix again.
    std::string text = node.element.get_path();
    const std::string prefix = load_string(132);
    for (const auto& result : node.tessals())
    {
        const bool global = result->failure_count != 0;
        if (global)
        {
            // Global results are passed over here unless failed ones are asked for and this one
            // failed. The test comes before the prefix is added, so a skipped result does not
            // change the text.
            if (!failed_only || result->result != kTessalFailed)
                continue;
            if (!text.starts_with(prefix))
                text.insert(0, prefix);
        }
        int image = 0;
        if (result->result == kTessalFailed)
            image = 12;
        else if (failed_only)
            continue;
        else if (result->result == kTessalUndecided)
            image = 6;
        CListRow row;
        row.text = text;
        row.image = image;
        row.cells[25] = describe_flags(result->flags);
        row.cells[26] = result->text;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CListRow> global_tessal_rows(const CSiteManager& manager)
{
    // The rows are built from a copy of the rule list, so the manager's own list is not walked
    // here. The rows belong to no page, so their image stays 0 and the first column holds string
    // 132 alone.
    TessalList rules;
    manager.copy_global_tessals(rules);
    std::vector<CListRow> rows;
    for (const auto& rule : rules)
    {
        CListRow row;
        row.text = load_string(132);
        row.cells[25] = describe_flags(rule->flags);
        row.cells[26] = rule->text;
        rows.push_back(std::move(row));
    }
    return rows;
}
