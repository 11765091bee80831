// properties_pages.cpp: one page per object that the problem lists name.
#include "core/element.h"
#include "core/link_values.h"
#include "engine/graph/graph_node.h"
#include "engine/read/site_manager.h"
#include "reports/html_report.h"
#include "reports/report_sections.h"
#include "reports/report_text.h"

#include <cstdio>

namespace
{
std::string seconds_text(double seconds)
{
    char buffer[32];
    // Rounds to two decimals, so 3.14159 gives "3.14". snprintf cuts a longer text to fit the
    // buffer.
    std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
    return buffer;
}

std::string or_na(const std::string& text)
{
    // Escapes the text itself, so callers must pass it raw; text escaped before would be escaped
    // twice.
    return text.empty() ? report_string(6228) : escape_html(text);
}

/// Cuts a block and puts it back (without its tags) when keep holds.
void keep_block_if(std::string& text, const std::string& name, bool keep)
{
    std::string block;
    std::size_t position = 0;
    // take_block stands first in the condition because the block must be cut in either case; keep
    // decides only whether its content returns. If the template lacks the block, nothing is
    // inserted.
    if (CHtmlReport::take_block(text, block, position, "<" + name + ">", "</" + name + ">") && keep)
        CHtmlReport::insert_text(text, position, block);
}

/// Cuts a row block and puts back one filled copy per entry.
void repeat_block(std::string& text, const std::string& name,
                  const std::vector<std::vector<std::pair<std::string, std::string>>>& rows)
{
    std::string block;
    std::size_t position = 0;
    if (!CHtmlReport::take_block(text, block, position, "<" + name + ">", "</" + name + ">"))
        return;
    for (const auto& values : rows)
    {
        // Each entry fills its own copy, because filling block itself would leave no tags for the
        // next entry.
        std::string row = block;
        for (const auto& [tag, value] : values)
            CHtmlReport::replace_tag(row, tag, value);
        // The returned position is where the next row goes, which keeps the rows in the order of
        // the entries. With no entries the loop does not run and the block stays cut out.
        position = CHtmlReport::insert_text(text, position, row);
    }
}
} // namespace

// Reads the template once, then fills a copy for each entry of object_pages and writes it under
// entry.page. Both manager and an entry's node may be null; the values that depend on them then
// become zero, empty or string 6228. The first page that cannot be written sets status and ends
// the run, while pages written before it stay.
void CHtmlReport::write_properties_pages(const CSiteManager* manager, CError& status)
{
    std::string form;
    if (!read_named_template("tplproperties.htm", form))
    {
        status.set(CError::kFileError, "CHtmlReport", "write_properties_pages", "UNKNOWN");
        return;
    }
    // Pairs each tag with the file and the text of a link back to a report page; the loop near the
    // end puts "../" before the file.
    static const std::pair<const char*, std::pair<const char*, const char*>> kBackLinks[] = {
        {"<SITESUMMARY>", {"summary.htm", "Executive Summary"}},
        {"<PROBLEMSREP>", {"problem.htm", "Problems Report"}},
        {"<SITEREP>", {"sitestats.htm", "Site Properties"}},
        {"<COMPARISON>", {"", "Comparison Results"}},
        {"<BROKENPAGES>", {"broken.htm", "Broken Links"}},
        {"<SCANDETAILS>", {"sitestats.htm", "Scan Details"}},
        {"<PAGESWITHBROKEN>", {"pageswbroken.htm", "Pages with Broken Links"}},
        {"<SLOWPAGES>", {"slowpages.htm", "Slow Pages"}},
        {"<PERMANENTMOVEDPAGES>", {"permmoved.htm", "Permanently Moved Pages"}},
        {"<TESSALFAIL>", {"tessal.htm", "Tessal Failures"}},
    };
    for (const auto& [key, entry] : object_pages)
    {
        std::string text = form;
        const CGraphNode* node = entry.object.node;
        // Only the link uses link_target when there is one; the text shown for it remains the
        // address.
        const std::string target =
            entry.object.link_target.empty() ? entry.object.address : entry.object.link_target;
        replace_tag(text, "<ACTIVELINK>", report_link(target, entry.object.address));

        // The manager is asked by key, the map's own key, while the page shows
        // entry.object.address.
        const std::uint64_t total = manager != nullptr ? manager->total_page_size(key) : 0;
        const auto total_bytes = static_cast<std::int64_t>(total);
        std::string notes;
        std::size_t notes_at = 0;
        // The notes are edited outside the page: the outer block is cut, its inner blocks are kept
        // or dropped within notes, and the rest is put back at notes_at. Nothing may change text
        // between the cut and the insert, or notes_at would point to the wrong place.
        if (take_block(text, notes, notes_at, "<HASPROBLEMS>", "</HASPROBLEMS>"))
        {
            const bool broken = node != nullptr && node->element.get_link_status() == kLinkBroken;
            keep_block_if(notes, "ISBROKEN", broken);
            keep_block_if(notes, "ISPAGEWBROKEN",
                          manager != nullptr && manager->has_broken_links(key));
            keep_block_if(notes, "ISSLOW",
                          download_seconds_28k(total_bytes) > m_site.slow_threshold_seconds);
            // 301 is the HTTP status for a permanent redirect.
            keep_block_if(notes, "ISPERMMOVED",
                          node != nullptr && node->request_data().get_status_code() == 301);
            keep_block_if(notes, "ISTESSALFAIL", node != nullptr && !node->tessals().empty());
            insert_text(text, notes_at, notes);
        }

        std::vector<std::vector<std::pair<std::string, std::string>>> inbound;
        std::vector<std::vector<std::pair<std::string, std::string>>> outbound;
        // Without a node both lists stay empty, so the two repeated blocks vanish from the page
        // and the inbound count is 0.
        if (node != nullptr)
        {
            for (const CGraphNode* page : node->inbound)
                inbound.push_back({{"<INBOUNDLINK>", escape_html(page->path())},
                                   {"<INBOUNDLINKTITLE>", or_na(page->element.get_title())}});
            for (const CGraphNode* link : node->outbound)
                outbound.push_back(
                    {{"<OUTBOUNDLINK>", escape_html(link->path())}, {"<OUTBOUNDEMBEDDED>", "NO"}});
            // Contained objects share the outbound list with the links, after them, and differ
            // only in the embedded mark.
            for (const CGraphNode* object : node->contained)
                outbound.push_back({{"<OUTBOUNDLINK>", escape_html(object->path())},
                                    {"<OUTBOUNDEMBEDDED>", "YES"}});
        }
        repeat_block(text, "REPEATINBOUND", inbound);
        repeat_block(text, "REPEATOUTBOUND", outbound);

        std::string title = node != nullptr ? node->element.get_title() : std::string();
        // Line breaks are removed so that the title stays on one line; a title made only of them
        // becomes empty and then shows string 6228.
        std::erase(title, '\r');
        std::erase(title, '\n');
        const std::string code = node != nullptr ? http_status_text(*node) : report_string(6228);
        // Size, dates and virus name come from the site's file tree, which knows only the
        // site's own files.
        std::uint64_t tree_size = 0;
        std::int64_t created = 0, modified = 0;
        std::string virus;
        // When this is false, the size and date variables still hold their zeros, and the tags
        // below show string 6228 instead of them.
        const bool in_tree = manager != nullptr && manager->directory_entry_values(
                                                       key, tree_size, created, modified, virus);
        // Link counts are taken only for an object that was found. For others the two count tags
        // are filled with empty text, so that an unread object does not appear to have 0 links.
        const bool found = node != nullptr && node->element.get_link_status() == kLinkFound;
        std::int64_t internal_links = 0, external_links = 0;
        if (found && manager != nullptr)
            manager->count_link_kinds(node, internal_links, external_links);
        std::string extension = url_extension(entry.object.address);
        if (extension.empty())
            extension = "***";
        const std::string na = report_string(6228);
        // The measured estimate: the first connection, half a file time per request (the page
        // and its found contained objects) and half the measured time per kilobyte. The two
        // products stay in single precision, as the figures they come from.
        const float per_file =
            manager != nullptr ? manager->average_time_per_file() *
                                     static_cast<float>(manager->count_contained_of(key) + 1) * 0.5F
                               : 0.0F;
        const float per_kb =
            manager != nullptr ? manager->transfer_rate() *
                                     static_cast<float>(static_cast<double>(total) / 1024.0) * 0.5F
                               : 0.0F;
        // An example: a first connection of 200 ms gives 0.2. At 0.4 seconds per file, 3 contained
        // objects give 0.4 * 4 * 0.5 = 0.8. At 0.02 per kilobyte, 51200 bytes give 0.02 * 50 * 0.5
        // = 0.5. The page shows 1.50. Without a manager only the first connection counts.
        const double measured = static_cast<double>(m_site.first_connect_ms) * 0.001 +
                                static_cast<double>(per_file) + static_cast<double>(per_kb);
        replace_tag(text, "<OBJFILENAME>", escape_html(entry.object.address));
        replace_tag(text, "<OBJFILEEXTENSION>", escape_html(extension));
        replace_tag(text, "<OBJHTTPCODE>", code);
        replace_tag(text, "<OBJTITLE>", or_na(title));
        replace_tag(text, "<OBJAUTHOR>",
                    or_na(node != nullptr ? node->element.get_author() : std::string()));
        replace_tag(text, "<OBJSIZE>", in_tree ? std::to_string(tree_size) : na);
        // Two cases lead to string 6228 here: a file that is not in the tree, and one in the tree
        // whose date formats to an empty text.
        replace_tag(text, "<OBJLASTMOD>", in_tree ? or_na(format_tree_date(modified)) : na);
        replace_tag(text, "<OBJCREATED>", in_tree ? or_na(format_tree_date(created)) : na);
        replace_tag(text, "<OBJTOTALSIZE>", std::to_string(total));
        // A stored virus name wins. Without one, string 6229 appears only if the scan counts as
        // done, since an unfinished scan says nothing about the file.
        replace_tag(text, "<OBJVIRUS>",
                    !virus.empty()      ? escape_html(virus)
                    : virus_scan_done() ? report_string(6229)
                                        : na);
        replace_tag(text, "<OBJNUMINBOUND>", std::to_string(inbound.size()));
        // This count comes from count_link_kinds and not from the outbound list, which also holds
        // the contained objects.
        replace_tag(text, "<OBJNUMOUTBOUND>", found ? std::to_string(internal_links) : "");
        replace_tag(text, "<OBJNUMEXTERNAL>", found ? std::to_string(external_links) : "");
        replace_tag(text, "<OBJSPEED>", seconds_text(measured));
        // The three estimates start from the same total, the figure shown as the total size, and
        // differ only in the assumed connection.
        replace_tag(text, "<OBJ288SPEED>", seconds_text(download_seconds_28k(total_bytes)));
        replace_tag(text, "<OBJISDNSPEED>", seconds_text(download_seconds_isdn(total_bytes)));
        replace_tag(text, "<OBJT1SPEED>", seconds_text(download_seconds_t1(total_bytes)));
        // Replaces every occurrence of a tag, so a template may offer the same way back in several
        // places.
        for (const auto& [tag, link] : kBackLinks)
            replace_all_tags(text, tag, report_link(std::string("../") + link.first, link.second));
        replace_website_tag(text, status);
        fill_common_tags(text, status);
        if (!write_page(text, entry.page))
        {
            status.set(CError::kWriteError, "CHtmlReport", "write_properties_pages", entry.page);
            return;
        }
    }
}
