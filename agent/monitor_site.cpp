/*
 * Turns a finished reading of a site into lists of problems, and those lists into a results text
 * and an exit code. collect_results walks the link graph under its lock and keeps plain text only,
 * so the later steps need no graph. The settings' check switches are tested twice, once when a
 * list is filled and again when its section is written. results_text and results_code both build
 * on sections_of, so the code and the text agree as long as lists and settings stay unchanged
 * between the two calls. The order is therefore open, read, collect, sort the slow pages, write.
 */
#include "agent/monitor_site.h"

#include "core/assertion_node.h"
#include "core/element.h"
#include "core/filter.h"
#include "core/http_request_data.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/report_sections.h"
#include "reports/tessal_flags.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace
{
// A string-table text with its "%s" and "%d" filled in order; any other "%" stays as it is, so
// a "%" in an address never reads as a conversion.
std::string fill(int number, std::initializer_list<std::string_view> values)
{
    const std::string text = load_string(number);
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Both conversions take the next value, whatever its kind, so numbers are passed as text.
        // Once the values run out, a leftover "%s" is copied as it stands. Inserted text is not
        // scanned again: "%s: %d" with "a%d" and "7" gives "a%d: 7".
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next != values.end())
        {
            out += *next++;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The pages that link to the broken node, each (page, node) pair once in the list.
void add_pairs(CSiteManager& manager, const CGraphNode& node, MonitorResults& list,
               std::unordered_set<std::string>& seen)
{
    // A broken node that no page links to gives an empty list here, and so no entry at all.
    NodeList pages;
    manager.inbound_nodes_of(pages, node.path(), all_elements_filter);
    std::string target = CMonitorSite::display_address(manager, node.path());
    // A link that got no answer says why (host not found, refused, timed out...): without it
    // every such failure would read alike. A server's answer and a file missing from a folder
    // need no more words.
    const CHTTPRequestData& data = node.request_data();
    if (data.get_status_code() == 0 &&
        (data.get_failure_kind() != 0 || data.get_fetch_failure() != FetchFailure::None))
        target += " (" + http_status_text(node) + ")";
    for (const CGraphNode* page : pages)
    {
        // The line feed keeps the two halves apart: without it "a" with "bc" and "ab" with "c"
        // would make the same key. The set belongs to the caller and lives through the whole
        // collection, and it holds graph paths, not displayed addresses.
        const std::string key = page->path() + '\n' + node.path();
        if (!seen.insert(key).second)
            continue;
        list.push_back({CMonitorSite::display_address(manager, page->path()), target, 0});
    }
}

// "\t%s\n"-style lines need the text without a final line break of their own.
void append_line(std::string& out, const std::string& text)
{
    out += text;
    // The test looks at out and not at text, so an empty text after a finished line adds no blank
    // line.
    if (out.empty() || out.back() != '\n')
        out += '\n';
}

// Why a fetch got nothing, as the reader found it.
std::string reason_of(const CHTTPRequestData& request)
{
    // The order runs from the most exact reason to the vaguest: a known fetch failure wins over a
    // status code, a status over a timeout, and "not found" is what remains.
    if (std::string text = fetch_failure_text(request.get_fetch_failure()); !text.empty())
        return text;
    if (request.get_status_code() > 0)
        return "HTTP status " + std::to_string(request.get_status_code());
    if (request.get_failure_kind() == CHTTPRequestData::kRequestTimedOut ||
        request.get_failure_kind() == CHTTPRequestData::kDataReadTimedOut)
        return "timed out";
    return "not found";
}

bool is_local_address(const std::string& address)
{
    // An address that does not begin with the four letters "http" in any case: a folder.
    return !starts_with_no_case(address, "http");
}
} // namespace

namespace
{
// A plain pointer that owns nothing: whoever sets it keeps the site alive for as long as the
// report rows may ask for it.
CMonitorSite* g_report_site = nullptr;
} // namespace

CMonitorSite* current_report_site()
{
    return g_report_site;
}

void set_current_report_site(CMonitorSite* site)
{
    g_report_site = site;
}

CMonitorSite::CMonitorSite()
{
    m_settings.reset(1, 1);
}

SiteFileKind CMonitorSite::open(const std::string& path, CSiteMapError& error)
{
    return read_site_file(path, m_settings, error);
}

bool CMonitorSite::save(const std::string& path, CSiteMapError& error)
{
    return save_site_map(m_settings, path, error);
}

std::string CMonitorSite::display_address(const CSiteManager& manager, const std::string& path)
{
    // A key with a scheme returns before the base address is used, so a web link found in a local
    // folder stays a URL and is never turned into a native path.
    if (has_url_scheme(path))
        return without_password(path); // the results never carry a password
    std::string full;
    if (is_absolute_path(path))
        full = path;
    else
        join_path(manager.base_url(), path, full);
    // The joined path is in the graph's own form; only a reading of a local folder needs it
    // changed to the platform's.
    return manager.access_mode() == kAccessLocalFolder ? to_native_path(full) : full;
}

std::string CMonitorSite::site_address() const
{
    // The address comes back as stored. results_text passes it through without_password before it
    // becomes the title.
    const std::string& address = m_settings.SiteAddress;
    if (m_settings.IsLocalSite == 1 && !has_url_scheme(address))
        return to_native_path(address);
    return address;
}

std::string CMonitorSite::describe_tessal(std::int32_t flags)
{
    // The agent's description never carries the check-frames note.
    return describe_flags(flags & ~kTessalCheckFrames);
}

std::optional<std::string> CMonitorSite::own_value_text(int kind) const
{
    // No value and an empty text are different answers: nullopt says that this object has no form
    // of its own for the kind, while an unlisted UserAgent is answered with an empty text.
    const CSiteInfo& s = m_settings;
    const CSiteManager* manager = s.site_manager();
    switch (kind)
    {
    case 3:
    {
        // The hours of the day part only: the agent's site page counts no days.
        std::int64_t span = 0;
        // A reading without an end is measured up to now, and one without a start counts as 0. The
        // lower bound of 0 covers an end before the start, for example after the clock was set
        // back; a negative span would print minus signs.
        if (s.ReadStart > 0)
            span = std::max<std::int64_t>((s.ReadEnd > 0 ? s.ReadEnd : now()) - s.ReadStart, 0);
        char text[16];
        // 90061 seconds, which is one day, one hour, one minute and one second, prints "01:01:01".
        // Each remainder keeps its field to two digits, so the eight characters and the terminator
        // fit the buffer.
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(span % 86400 / 3600),
                      static_cast<int>(span % 3600 / 60), static_cast<int>(span % 60));
        return text;
    }
    case 4:
        return "ServerType: " +
               (s.ServerSoftware.empty() ? std::string("Unknown") : s.ServerSoftware);
    case 5:
        return manager != nullptr ? manager->site_root() : s.SiteRoot;
    case 22:
        switch (s.UserAgent)
        {
        case 0:
            return load_string(6233);
        case 1:
            return "Microsoft Internet Explorer 3.x";
        case 2:
            return load_string(6234);
        case 4:
            return "Microsoft Internet Explorer 4.x";
        case 5:
            return load_string(6235);
        default:
            return std::string();
        }
    case 26:
    {
        // A stopped check never reads as complete.
        if (s.ReadStopped != 0)
            return load_string(6172);
        const std::uint32_t levels = manager != nullptr ? manager->current_level() : 0;
        // A reading whose level stayed below StopAfter ran out of pages before the limit could cut
        // it, so it gets the same text as a reading of the entire site. With StopAfter 3, level 2
        // gives text 6173 and level 3 gives 6174. Without a manager the level counts as 0.
        if (s.ReadEntireSite != 0 || static_cast<std::int64_t>(levels) < s.StopAfter)
            return load_string(6173);
        return load_string(6174);
    }
    default:
        return std::nullopt;
    }
}

void CMonitorSite::collect_results(CSiteManager& manager)
{
    const CSiteInfo& s = m_settings;
    CLinkGraph& graph = manager.graph();
    // The reading has ended; the lock keeps the nodes still against a late checker all the same.
    const auto lock = graph.lock();

    // These two lists are emptied on every call, the other four only when their check is on. A
    // list whose check is off may keep old entries, which does no harm to the results because
    // sections_of tests the same switch.
    m_broken_internal.clear();
    m_broken_external.clear();
    NodeList broken;
    manager.filtered_nodes(broken, CFilter(CFilter::kStatusBroken, CFilter::kLocationAll), false);
    std::unordered_set<std::string> seen_internal;
    std::unordered_set<std::string> seen_external;
    for (const CGraphNode* node : broken)
    {
        // Entries may already have been added for nodes that came before the start page. They are
        // left in place, as results_text and results_code ask failed() first and then ignore the
        // lists. Nothing in this class sets the flag back to 0.
        if (node->level == 1)
        {
            m_failed = 1; // the start page itself: the site could not be reached
            m_failure_reason = reason_of(node->request_data());
            return;
        }
        // The braces bind the else to this test. Without them it would pair with the CheckExternal
        // test: internal links would go unreported, and external ones would land in the internal
        // list whenever that check is off.
        if (node->element.is_external())
        {
            if (s.CheckExternal != 0)
                add_pairs(manager, *node, m_broken_external, seen_external);
        }
        else if (s.CheckPagesWithBroken != 0)
            add_pairs(manager, *node, m_broken_internal, seen_internal);
    }

    NodeList nodes;
    if (s.CheckMoved != 0)
    {
        m_moved.clear();
        graph.moved_nodes(nodes, all_elements_filter);
        for (const CGraphNode* node : nodes)
        {
            // Named by the address that moved, with the one it moved to: the page where it is
            // now did not move.
            std::vector<std::string> moved_from;
            NodeList referring;
            graph.permanent_moves_of(node, moved_from, referring, all_elements_filter);
            // One entry for each old address, so a page that two moved addresses lead to is listed
            // twice, each time with the same second address.
            for (const std::string& old_address : moved_from)
                m_moved.push_back({display_address(manager, old_address),
                                   display_address(manager, node->path()), 0});
            // With no old address known, the node itself is named as the one that moved. If its
            // target is unknown too, second stays empty and sections_of leaves out the "moved to"
            // part.
            if (moved_from.empty())
                m_moved.push_back({display_address(manager, node->path()),
                                   node->target().empty()
                                       ? std::string()
                                       : display_address(manager, node->target()),
                                   0});
        }
    }
    if (s.CheckOrphans != 0)
    {
        m_orphans.clear();
        graph.orphan_nodes(nodes, all_elements_filter);
        for (const CGraphNode* node : nodes)
            m_orphans.push_back({display_address(manager, node->path()), {}, 0});
    }
    if (s.CheckSlow != 0)
    {
        m_slow.clear();
        manager.update_transfer_rate();
        manager.filtered_nodes(nodes, CFilter(CFilter::kStatusFound, CFilter::kLocationInternal),
                               false);
        for (const CGraphNode* node : nodes)
        {
            // Pages of every kind: HTML, CGI, bookmark, NetData and the Domino objects.
            if (!node->element.is_page_type())
                continue;
            // The download time on a 28.8 kbit/s line.
            const double seconds =
                static_cast<double>(manager.total_page_size(node->path())) * 10.0 / 23040.0;
            // The formula allows one second for every 2304 bytes, so 69120 bytes take 30 seconds.
            // The comparison is strict: with a threshold of 30 that page is not listed, and a
            // slightly larger one is.
            if (static_cast<double>(s.SlowThreshold) < seconds)
                m_slow.push_back({display_address(manager, node->path()), {}, seconds});
        }
    }
    if (s.CheckAssertions != 0)
    {
        m_failed_tessals.clear();
        manager.tessal_failures(nodes);
        for (const CGraphNode* node : nodes)
            for (const auto& rule : node->tessals())
            {
                // Each failed rule makes an entry of its own, so a page that fails three rules
                // appears three times.
                if (rule->result != kTessalFailed)
                    continue;
                std::string description = describe_tessal(rule->flags) + " \"" + rule->text + "\"";
                if (rule->failure_count == 1) // a failure record that a global rule left
                    description += load_string(431);
                m_failed_tessals.push_back(
                    {display_address(manager, node->path()), std::move(description), 0});
            }
    }
}

void CMonitorSite::sort_slow_pages()
{
    // Stable, so that pages with equal times keep the order in which they were collected.
    // collect_results does not sort, so this has to run before the text is built.
    std::stable_sort(m_slow.begin(), m_slow.end(),
                     [](const CMonitorResult& a, const CMonitorResult& b)
                     { return a.seconds > b.seconds; });
}

MonitorResults& CMonitorSite::list_for_testing(int index)
{
    // The index must be 0 to 5, as it is not checked. The order is that of the sections in the
    // results: 0 is the broken internal links, 5 the slow pages.
    MonitorResults* lists[] = {&m_broken_internal, &m_broken_external, &m_orphans,
                               &m_moved,           &m_failed_tessals,  &m_slow};
    return *lists[index];
}

namespace
{
// The flag is kept beside the text because results_code needs only the answer whether any section
// exists; that alone decides between 104 and 103.
struct CSectionText
{
    std::string text;
    bool written = false;
};

CSectionText sections_of(const CMonitorSite& site)
{
    const CSiteInfo& s = site.settings();
    CSectionText out;
    const auto heading = [&out](const std::string& text)
    {
        // Text and flag change together here, and every section starts through this lambda, so
        // written can't disagree with the text.
        out.text += "\n" + text + "\n";
        out.written = true;
    };
    const auto pairs = [&](int title, const MonitorResults& list)
    {
        heading(load_string(title));
        for (const CMonitorResult& r : list)
            append_line(out.text, fill(131, {r.first, r.second}));
    };
    const auto singles = [&](int title, const MonitorResults& list)
    {
        heading(load_string(title));
        for (const CMonitorResult& r : list)
            out.text += "\t" + r.first + "\n";
    };
    if (s.CheckPagesWithBroken != 0 && !site.broken_internal().empty())
        pairs(117, site.broken_internal());
    if (s.CheckExternal != 0 && !site.broken_external().empty())
        pairs(118, site.broken_external());
    // Orphans are collected for any site but reported only for a folder. For a web address they
    // neither make a section nor turn the exit code into 104.
    if (s.CheckOrphans != 0 && is_local_address(s.SiteAddress) && !site.orphans().empty())
        singles(119, site.orphans());
    if (s.CheckMoved != 0 && !site.moved().empty())
    {
        heading(load_string(123));
        for (const CMonitorResult& r : site.moved())
            out.text +=
                "\t" + r.first + (r.second.empty() ? "" : " -- moved to " + r.second) + "\n";
    }
    if (s.CheckAssertions != 0 && !site.failed_tessals().empty())
    {
        heading(load_string(124));
        for (const CMonitorResult& r : site.failed_tessals())
            out.text += "\t" + r.first + " - " + r.second + "\n";
    }
    if (s.CheckSlow != 0 && !site.slow_pages().empty())
    {
        heading(fill(125, {std::to_string(s.SlowThreshold)}));
        // Times are rounded up so that a listed page doesn't seem to equal the limit in the
        // heading: with a threshold of 30, a page of 30.2 seconds shows 31.
        for (const CMonitorResult& r : site.slow_pages())
            append_line(
                out.text,
                fill(132, {r.first, std::to_string(static_cast<long long>(std::ceil(r.seconds)))}));
    }
    return out;
}

std::string with_crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        // A line feed that already follows a carriage return would get a second one, so the
        // conversion runs once, as the last step of results_text.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
} // namespace

std::string results_text(const CMonitorSite& site)
{
    std::string title = fill(129, {without_password(site.site_address())});
    // The final line break is ensured before the underline is made. The title then holds at least
    // one character, so size() - 1 can't wrap round, and a title of 20 characters and its line
    // break gets 20 dashes.
    if (title.empty() || title.back() != '\n')
        title += '\n';
    std::string text = title + std::string(title.size() - 1, '-') + "\n";
    if (site.failed())
        append_line(text, load_string(130));
    else
    {
        // A stopped check says so first: what it found is only part of the site, and finding
        // nothing is no verdict.
        const bool stopped = site.settings().ReadStopped != 0;
        if (stopped)
            append_line(text, load_string(6172));
        const CSectionText sections = sections_of(site);
        if (sections.written)
            text += sections.text;
        else if (!stopped)
            append_line(text, load_string(133));
    }
    return with_crlf(text);
}

int results_code(const CMonitorSite& site)
{
    // Asked first, because a failed site may still hold entries collected before its start page
    // came up. A stopped reading has no code of its own: it gets 104 or 103 by its sections.
    if (site.failed())
        return 100;
    return sections_of(site).written ? 104 : 103;
}

int write_results_file(const CMonitorSite& site, const std::string& path)
{
    if (path.empty())
        return 103;
    // The verdict is worked out only after the file is in place, so a failed write can't pass for
    // 103 or 104.
    if (!write_file_atomically(to_native_path(path), results_text(site), 0600))
    {
        std::fprintf(stderr, "skiffrel: the results file %s could not be written: %s\n",
                     to_native_path(path).c_str(), std::strerror(errno));
        return kExitResultsNotWritten;
    }
    return results_code(site);
}
