// problem_log.cpp: the plain-text problem log and the virus scanner's log.
#include "reports/problem_log.h"

#include "core/error.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "core/url.h"
#include "core/utilities.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "reports/tessal_flags.h"

#include <cstdio>
#include <fstream>
#include <set>

namespace
{
constexpr std::string_view kLineEnd = "\r\n";
// Each entry already ends its own line, so these two line ends show as two empty lines between
// sections.
constexpr std::string_view kSectionEnd = "\r\n\r\n";
// Follows the quoted text of a failed tessal whose failure_count is not 0.
constexpr std::string_view kGlobal = "  GLOBAL";
// Searched for anywhere in a scanner line, with exactly this capitalisation.
constexpr std::string_view kInfected = "Infected";

const CFilter kBrokenInternal{CFilter::kStatusBroken, CFilter::kLocationInternal};
const CFilter kBrokenExternal{CFilter::kStatusBroken, CFilter::kLocationExternal};
const CFilter kBrokenAny{CFilter::kStatusBroken, CFilter::kLocationAll};
const CFilter kAny{CFilter::kStatusAll, CFilter::kLocationAll};

// Collects the log's text and whether an entry was written.
struct CLogText
{
    std::string text;
    bool entries = false;

    // Leaves entries alone, so a log made only of titles still counts as one without problems.
    void header(std::string_view title)
    {
        text += title;
        text += kLineEnd;
        text += kLineEnd;
    }
    void entry(std::string_view line)
    {
        text += line;
        text += kLineEnd;
        entries = true;
    }
    // A section of the addresses of a node list; the closing empty lines follow a list that
    // held candidates, even when keep dropped every one of them.
    template <class Keep>
    void section(std::string_view title, const NodeList& candidates, Keep keep)
    {
        header(title);
        for (const CGraphNode* node : candidates)
            if (keep(node))
                entry(node->path());
        if (!candidates.empty())
            text += kSectionEnd;
    }
    void section(std::string_view title, const NodeList& candidates)
    {
        section(title, candidates, [](const CGraphNode*) { return true; });
    }
};
} // namespace

// Builds the sections in a fixed order from the node lists that the site manager fills. Only
// CLogText::entry raises the flag returned in entries, so it means that at least one problem line
// was written, not that a check was switched on.
std::string CProblemLog::problem_log_text(const CSiteInfo& site, bool& entries)
{
    CLogText log;
    const CSiteManager* manager = site.site_manager();
    // Without a site manager there are no nodes to ask for, so the text is empty and entries
    // false.
    if (!manager)
    {
        entries = false;
        return {};
    }
    NodeList nodes;
    if (site.CheckLinks)
    {
        manager->filtered_nodes(nodes, kBrokenInternal, false);
        log.section("Broken Internal Links", nodes);
    }
    if (site.CheckExternal)
    {
        manager->filtered_nodes(nodes, kBrokenExternal, false);
        log.section("Broken External Links", nodes);
    }
    if (site.CheckPagesWithBroken)
    {
        manager->filtered_nodes(nodes, kBrokenAny, false);
        log.header("Pages With Broken Links");
        std::set<std::string> written; // lowered: a page differing only in case is the same
        NodeList pages;
        for (const CGraphNode* broken : nodes)
        {
            // A page that links to three broken addresses turns up in three of these lists. The
            // insert succeeds only the first time, so the page is written once, in the spelling
            // met first.
            manager->inbound_nodes_of(pages, broken->path(), kAny);
            for (const CGraphNode* page : pages)
                if (written.insert(lowered(page->path())).second)
                    log.entry(page->path());
        }
        // Same rule as in CLogText::section: the closing lines depend on whether broken nodes were
        // found, not on whether a page was written.
        if (!nodes.empty())
            log.text += kSectionEnd;
    }
    if (site.CheckOrphans)
    {
        manager->orphan_files(nodes, kAny);
        log.section("Orphan Pages", nodes);
    }
    if (site.CheckViruses)
    {
        manager->files_with_viruses(nodes, kAny);
        log.section("Files With Viruses", nodes);
    }
    if (site.CheckMoved)
    {
        manager->permanently_moved_pages(nodes, kAny);
        log.section("Pages That Have Permanently Moved", nodes);
    }
    if (site.CheckSlow)
    {
        manager->filtered_nodes(nodes, kAny, false);
        // The candidates here are the nodes of the kAny filter, and the lambda picks the slow
        // ones. The comparison is strict: with a threshold of 20, an estimate of exactly 20
        // seconds is left out, as is anything that is not of a page type.
        log.section("Slowly Downloading Pages", nodes,
                    [&](const CGraphNode* node)
                    {
                        const double seconds = download_seconds_28k(
                            static_cast<std::int64_t>(manager->total_page_size(node->path())));
                        return seconds > site.SlowThreshold && node->element.is_page_type();
                    });
    }
    if (site.CheckAssertions)
    {
        manager->tessal_failures(nodes);
        log.header("Failed Assertions");
        // Held to the end of this block, so that it covers the whole walk over the nodes and their
        // tessals.
        const auto lock = manager->graph().lock();
        for (const CGraphNode* node : nodes)
            for (const auto& tessal : node->tessals())
            {
                // The list names nodes, and a node may also carry tessals with another result;
                // those are not written.
                if (tessal->result != kTessalFailed)
                    continue;
                // The line reads: path, " - ", the described flags, then the tessal's text in
                // double quotes.
                std::string line = node->path();
                line += " - ";
                line += describe_flags(tessal->flags);
                line += " \"";
                line += tessal->text;
                line += '"';
                if (tessal->failure_count != 0)
                    line += kGlobal;
                log.entry(line);
            }
    }
    entries = log.entries;
    // The move is spelled out because text is a member of log; returning a member by name would
    // copy it.
    return std::move(log.text);
}

int CProblemLog::write_problem_log(const CSiteInfo& site, std::string_view path, CError& status)
{
    std::string target(path);
    if (target.empty())
        target = user_data_folder() + "/testlog.txt"; // the program's folder is read-only
    bool entries = false;
    // An empty text is written as well, so a run without problems replaces the log of an earlier
    // one.
    const std::string text = problem_log_text(site, entries);
    if (!write_file_atomically(target, text, 0644))
        status.set(CError::kFileError, "CProblemLog", "write_problem_log", target);
    return entries ? 1 : 0;
}

void CProblemLog::kill_virus_scanner(CProcess& scanner)
{
    set_virus_scan_done(false);
    scanner.terminate();
}

// When the result is false, path and virus keep their old contents, so a caller may use them only
// after true.
bool CProblemLog::parse_infected_line(std::string_view line, std::string& path, std::string& virus)
{
    if (line.find(kInfected) == std::string_view::npos)
        return false;
    const std::size_t last_tab = line.rfind('\t');
    // Without a tab there are no fields to split. The whole line becomes the virus text, and path
    // is cleared so that nothing stays from an earlier line.
    if (last_tab == std::string_view::npos)
    {
        path.clear();
        virus.assign(line);
        return true;
    }
    virus.assign(line.substr(last_tab + 1));
    const std::string_view before = line.substr(0, last_tab);
    // With the tab-separated fields Infected, /a.exe and X, before ends after /a.exe, the tab
    // found here is at 8, and the path is /a.exe. If the line has just one tab, everything before
    // it is the path.
    const std::size_t field = before.rfind('\t');
    path.assign(field == std::string_view::npos ? before : before.substr(field + 1));
    return true;
}

int CProblemLog::read_virus_log(CSiteInfo& site, const std::string& log_path,
                                const std::string& task_path)
{
    int stored = 0;
    {
        // The inner block closes the log before it is deleted below.
        std::ifstream log(log_path, std::ios::binary);
        CSiteManager* manager = site.site_manager();
        std::string line, path, virus;
        // A log that did not open or a site without a manager skips the loop, but not the two
        // deletions.
        while (log && manager && std::getline(log, line))
        {
            // The stream is binary and getline removes only the "\n", so a "\r" left here would
            // become part of the stored virus text.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!parse_infected_line(line, path, virus))
                continue;
            lower_path_unless_case_sensitive(path);
            manager->set_file_text(path, virus);
            ++stored;
        }
    }
    std::remove(task_path.c_str());
    std::remove(log_path.c_str());
    return stored;
}
