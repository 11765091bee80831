// comparison_report.cpp: the comparison's summary, added, deleted and modified pages.
#include "reports/comparison_report.h"

#include "core/error.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "core/url.h"
#include "core/utilities.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"
#include "reports/html_report.h"
#include "reports/report_host.h"
#include "reports/report_text.h"
#include "reports/site_comparison.h"
#include "reports/site_report.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

namespace
{
// Indexed by ComparisonKind, so the order must follow that enum. The words are also parts of
// template markers: "HTML" yields <ADDED_HTML>, <DOHTML> and <!--HEADHTML-->, so changing one
// means changing the templates too.
constexpr std::array<const char*, kComparisonKindCount> kKindWords{"HTML", "IMAGES", "ORPHAN",
                                                                   "EXTERNAL", "OTHER"};
// The link placeholder in a row of the added and deleted pages, in the same order as kKindWords.
// The modified page uses <HTMLLINK> for every kind instead.
constexpr std::array<const char*, kComparisonKindCount> kLinkTags{
    "<HTMLLINK>", "<IMAGELINK>", "<ORPHANLINK>", "<EXTERNALLINK>", "<OTHERLINK>"};

// The text between the two markers (markers dropped), cut out of text; empty when absent.
std::string cut_block(std::string& text, const std::string& start, const std::string& end)
{
    std::string block;
    // Starts at 0 on each call, so no position is carried over from one cut to the next.
    std::size_t position = 0;
    if (!CHtmlReport::take_block(text, block, position, start, end))
        return {};
    return block;
}

std::string size_text2(std::uint64_t bytes)
{
    return size_text_of(static_cast<double>(bytes), true);
}

std::string count_text(std::size_t n)
{
    return std::to_string(n);
}

} // namespace

namespace
{
// Gives m_report a host even when the comparison has none. The silent host is static because a
// reference to it is handed out; all reports without a host share it. Code that steps the progress
// still tests messages() for null itself.
CReportHost& host_of(const CSiteComparison& comparison)
{
    static CSilentReportHost silent;
    return comparison.messages() != nullptr ? *comparison.messages() : silent;
}
} // namespace

CComparisonReport::CComparisonReport(const CSiteComparison& comparison, std::string template_folder)
    : m_comparison(comparison),
      m_report(host_of(comparison),
               template_folder.empty() ? report_template_folder() : std::move(template_folder))
{
}

// The target depends on the site as well as on the path, so node must come from the site passed
// with it. The modified page relies on this to link one path twice, once into each site.
std::string CComparisonReport::node_link(const CSiteInfo& site, const CGraphNode& node,
                                         std::string_view text) const
{
    const CFileURLSite url_site = link_site_of(site);
    return report_link(file_url(node.path(), &url_site), text);
}

std::string CComparisonReport::site_line(const CSiteInfo& site) const
{
    // Shown and linked as the site report shows its site: a local one by its native path.
    const CReportSite shown = report_site_of(site, nullptr);
    // The time shown is when reading ended; the STARTTIME row of the summary shows when it began.
    return report_link(shown.link_target, shown.address + " - " + format_report_time(site.ReadEnd));
}

// On failure the error goes into status and the caller chooses what to leave behind: write_summary
// stops, while the two list writers put an empty page in place.
bool CComparisonReport::read_template(const char* name, std::string& text, CError& status)
{
    if (m_report.read_named_template(name, text))
        return true;
    status.set(CError::kFileError, "CComparisonReport", "read_template", "UNKNOWN");
    return false;
}

bool CComparisonReport::write_page(const std::string& name, const std::string& text,
                                   CError& status) const
{
    // Folder and name are joined as they stand, so folder() has to end with its separator.
    const std::string path = m_comparison.folder() + name;
    if (write_file_atomically(path, text, 0644))
        return true;
    status.set(CError::kWriteError, "CComparisonReport", "write_page", path);
    return false;
}

// Fills the tags that the pages have in common. It runs on the whole summary but separately on the
// header and the footer of the list pages, since those are cut from the template as separate
// texts.
void CComparisonReport::fill_header_tags(std::string& text) const
{
    CHtmlReport::replace_all_tags(
        text, "<VORDAWEBSITE>",
        report_link(CHtmlReport::kMakerWebsite, CHtmlReport::kMakerWebsite));
    // The colour values bring their own quotes, so a template writes the attribute without any:
    // color=<TEXT_COLOR> becomes color="104A7B".
    CHtmlReport::replace_all_tags(text, "<TEXT_COLOR>", "\"104A7B\"");
    CHtmlReport::replace_all_tags(text, "<TABLE_HEADER_COLOR>", "\"428494\"");
    CHtmlReport::replace_all_tags(text, "<SITECOMPARISON>",
                                  report_link(m_comparison.summary_page(), "Summary"));
    CHtmlReport::replace_all_tags(text, "<COMPARISONADDED>",
                                  report_link(m_comparison.added_page(), "Added Files"));
    CHtmlReport::replace_all_tags(text, "<COMPARISONMODIFIED>",
                                  report_link(m_comparison.modified_page(), "Modified Files"));
    CHtmlReport::replace_all_tags(text, "<COMPARISONDELETED>",
                                  report_link(m_comparison.deleted_page(), "Deleted Files"));
    // Taken anew on each call, so the footer of a long list page can show a later time than its
    // header.
    CHtmlReport::replace_all_tags(text, "<TIMEGENERATED>", format_report_time(std::time(nullptr)));
}

// Produces all four pages: the summary first, then added, deleted and modified. The comparison
// must already hold its lists and both sites, as baseline() and comparison() are dereferenced
// without a test.
void CComparisonReport::write_summary(CError& status)
{
    CReportHost* messages = m_comparison.messages();
    ensure_folder_path(m_comparison.folder());
    // Old pages go first, so that a run which stops early does not leave pages of an earlier
    // comparison looking current. The result of remove is ignored because on a first run there is
    // nothing to delete.
    for (const std::string* name : {&m_comparison.summary_page(), &m_comparison.added_page(),
                                    &m_comparison.deleted_page(), &m_comparison.modified_page()})
        std::remove((m_comparison.folder() + *name).c_str());

    std::string page;
    // Without the summary template nothing more is written, not even the three list pages.
    if (!read_template("tplcompare.htm", page, status))
        return;
    fill_header_tags(page);
    // Indexed as counts is below: 0 added, 1 deleted, 2 modified.
    std::size_t totals[3] = {0, 0, 0};
    for (std::size_t k = 0; k < kComparisonKindCount; ++k)
    {
        // With 3 added, 1 deleted and 2 modified HTML pages, the row reads 3, 1, 2 and
        // <TOTAL_HTML> becomes 6. The same three numbers then go into the column totals.
        const std::size_t counts[3] = {m_comparison.added()[k].size(),
                                       m_comparison.deleted()[k].size(),
                                       m_comparison.modified()[k].size()};
        const std::string word = kKindWords[k];
        CHtmlReport::replace_tag(page, "<ADDED_" + word + ">", count_text(counts[0]));
        CHtmlReport::replace_tag(page, "<DELETED_" + word + ">", count_text(counts[1]));
        CHtmlReport::replace_tag(page, "<MODIFIED_" + word + ">", count_text(counts[2]));
        CHtmlReport::replace_tag(page, "<TOTAL_" + word + ">",
                                 count_text(counts[0] + counts[1] + counts[2]));
        for (int i = 0; i < 3; ++i)
            totals[i] += counts[i];
    }
    CHtmlReport::replace_tag(page, "<ADDED_TOTAL>", count_text(totals[0]));
    CHtmlReport::replace_tag(page, "<DELETED_TOTAL>", count_text(totals[1]));
    CHtmlReport::replace_tag(page, "<MODIFIED_TOTAL>", count_text(totals[2]));
    const std::size_t all = totals[0] + totals[1] + totals[2];
    CHtmlReport::replace_tag(page, "<TOTAL_TOTAL>", count_text(all));
    if (messages)
    {
        messages->set_progress_label("Writing:");
        // One step for each listed entry: the list writers call step_progress once per row, so
        // their steps add up to this range. A new kind of row must be counted here as well.
        messages->set_progress_range(static_cast<int>(all));
    }
    const CSiteInfo& base = *m_comparison.baseline();
    const CSiteInfo& comp = *m_comparison.comparison();
    CHtmlReport::replace_all_tags(page, "<COMPARISONSITE2>", site_line(comp));
    CHtmlReport::replace_all_tags(page, "<COMPARISONSITE1>", site_line(base));

    CSiteManager::CSiteTotals bt, ct;
    base.site_manager()->site_totals(bt);
    comp.site_manager()->site_totals(ct);
    // Fills one line of the site table: "FILES" sets <BASELINE_FILES> and <COMPARISON_FILES>. Both
    // cells turn red when their texts differ, so 10 against 12 is red twice and 10 against 10
    // stays plain. Because texts are compared, values that print alike are not marked;
    // write_modified compares values instead.
    const auto pair = [&](const char* name, const std::string& b, const std::string& c)
    {
        const bool differ = b != c;
        CHtmlReport::replace_tag(page, std::string("<BASELINE_") + name + ">",
                                 differ ? CHtmlReport::red_text(b) : b);
        CHtmlReport::replace_tag(page, std::string("<COMPARISON_") + name + ">",
                                 differ ? CHtmlReport::red_text(c) : c);
    };
    const auto number = [](std::int64_t n) { return format_thousands(n); };
    pair("STARTTIME", format_report_time(base.ReadStart), format_report_time(comp.ReadStart));
    pair("LEVELS", std::to_string(base.site_manager()->current_level()),
         std::to_string(comp.site_manager()->current_level()));
    pair("FILES", std::to_string(bt.files), std::to_string(ct.files));
    pair("SIZE", size_text_of(base.site_manager()->total_size(), true),
         size_text_of(comp.site_manager()->total_size(), true));
    pair("HTML", number(bt.pages), number(ct.pages));
    pair("JPEGS", number(bt.jpeg_images), number(ct.jpeg_images));
    pair("GIFS", number(bt.gif_images), number(ct.gif_images));
    pair("MAILTO", number(bt.mail_links), number(ct.mail_links));
    pair("EXTERNAL", number(bt.external_links), number(ct.external_links));
    pair("BROKEN", number(bt.broken), number(ct.broken));
    pair("JAVA", number(bt.applets), number(ct.applets));
    pair("JAVASCRIPT", number(bt.javascript), number(ct.javascript));
    pair("ACTIVEX", number(bt.activex), number(ct.activex));
    pair("VBSCRIPT", number(bt.vbscript), number(ct.vbscript));
    pair("FORMS", number(bt.forms), number(ct.forms));
    pair("FRAMES", number(bt.frames), number(ct.frames));
    pair("ACTIVECONTENT", number(bt.active_content), number(ct.active_content));
    // The result is not tested: a summary that cannot be written leaves its error in status, and
    // the list pages are still attempted.
    write_page(m_comparison.summary_page(), page, status);

    if (messages)
        messages->set_progress_path("Added Files Report");
    write_added_deleted(true, status);
    if (messages)
        messages->set_progress_path("Deleted Files Report");
    write_added_deleted(false, status);
    if (messages)
        messages->set_progress_path("Modified Files Report");
    write_modified(status);
}

// The pages of site that link to node, one link per line, or an empty text when there are none.
std::string CComparisonReport::references(const CSiteInfo& site, const CGraphNode& node) const
{
    NodeList pages;
    site.site_manager()->inbound_nodes_of(pages, node.path(), all_elements_filter);
    // A page that refers to the node several times is listed once. The set only detects repeats;
    // the output keeps the order of inbound_nodes_of, so a, b, a gives a, then b.
    std::set<std::string> seen;
    std::string out;
    for (const CGraphNode* page : pages)
        if (seen.insert(page->path()).second)
            out += node_link(site, *page, page->path()) + "<br>\n";
    return out;
}

// One template serves both pages; added chooses the lists, the site and the wording. The page is
// put together from the cut pieces in order: header, then head, rows and foot of each kind, then
// footer. Template text outside those pieces does not reach the page.
void CComparisonReport::write_added_deleted(bool added, CError& status)
{
    const std::string& name = added ? m_comparison.added_page() : m_comparison.deleted_page();
    std::string tpl;
    if (!read_template("tplcompadded.htm", tpl, status))
    {
        // An empty page is written so that the links to it from the other pages still find a file.
        write_page(name, {}, status);
        return;
    }
    // An added file is known to the comparison site and a deleted one to the baseline, so links,
    // references and sizes must be looked up there.
    const CSiteInfo& listed = added ? *m_comparison.comparison() : *m_comparison.baseline();
    std::string header = cut_block(tpl, "<!--HEADER-->", "<!--/HEADER-->");
    CHtmlReport::replace_tag(header, "<COMPARISONSUMMARY>",
                             report_link(m_comparison.summary_page(), "Summary"));
    // The current page is named in bold and the other one left as a tag. That tag is resolved by
    // fill_header_tags, which therefore has to run after this replacement.
    CHtmlReport::replace_tag(header, "<TOOLBARTAG>",
                             added
                                 ? "<strong>Added Files</strong>&nbsp; <COMPARISONDELETED>&nbsp;"
                                 : "<COMPARISONADDED>&nbsp; <strong>Deleted Files</strong>&nbsp;");
    CHtmlReport::replace_tag(header, "<TITLESTRING>", added ? "Added Files" : "Deleted Files");
    CHtmlReport::replace_all_tags(header, "<COMPARISONSITE1>", site_line(*m_comparison.baseline()));
    CHtmlReport::replace_all_tags(header, "<COMPARISONSITE2>",
                                  site_line(*m_comparison.comparison()));
    // <SITE1> names the site that has the listed files, so it changes with added.
    // <COMPARISONSITE1> above is the baseline on both pages.
    CHtmlReport::replace_all_tags(header, "<SITE1>", added ? "Comparison" : "Baseline");
    CHtmlReport::replace_all_tags(header, "<SITE2>", added ? "Baseline" : "Comparison");
    fill_header_tags(header);
    std::string page = header;

    const auto& lists = added ? m_comparison.added() : m_comparison.deleted();
    for (std::size_t k = 0; k < kComparisonKindCount; ++k)
    {
        const std::string word = kKindWords[k];
        std::string block = cut_block(tpl, "<DO" + word + ">", "</DO" + word + ">");
        // A kind without entries leaves no trace on the page, neither heading nor foot.
        if (lists[k].empty())
            continue;
        page += cut_block(block, "<!--HEAD" + word + "-->", "<!--/HEAD" + word + "-->");
        const std::string row = cut_block(block, "<REPEAT>", "</REPEAT>");
        const auto kind = static_cast<ComparisonKind>(k);
        for (const CGraphNode* node : lists[k])
        {
            // Each node fills a fresh copy, as replacing the tags uses them up and row must stay a
            // pattern for the next node.
            std::string filled = row;
            CHtmlReport::replace_tag(filled, kLinkTags[k], node_link(listed, *node, node->path()));
            // For orphans the tag is not replaced, so their template row must not contain it. The
            // same holds for <LINKSIZE> in the row for external links.
            if (kind != ComparisonKind::Orphan)
                CHtmlReport::replace_tag(filled, "<REFERENCES>", references(listed, *node));
            if (kind != ComparisonKind::External)
            {
                const std::uint64_t size = listed.site_manager()->file_size_of(node->path());
                // A size of 0 is shown as string 6228 rather than as a number.
                CHtmlReport::replace_tag(filled, "<LINKSIZE>",
                                         size ? size_text2(size) : report_string(6228));
            }
            page += filled + "\n";
            if (m_comparison.messages())
                m_comparison.messages()->step_progress();
        }
        page += cut_block(block, "<!--FOOT" + word + "-->", "<!--/FOOT" + word + "-->");
    }
    std::string footer = cut_block(tpl, "<!--FOOTER-->", "<!--/FOOTER-->");
    fill_header_tags(footer);
    page += footer;
    write_page(name, page, status);
}

// Built from pieces like the added and deleted pages, but each row sets a baseline node against
// its comparison node and shows both values of time, size and return code.
void CComparisonReport::write_modified(CError& status)
{
    const std::string& name = m_comparison.modified_page();
    std::string tpl;
    if (!read_template("tplcompmodified.htm", tpl, status))
    {
        write_page(name, {}, status);
        return;
    }
    const CSiteInfo& base = *m_comparison.baseline();
    const CSiteInfo& comp = *m_comparison.comparison();
    std::string header = cut_block(tpl, "<!--HEADER-->", "<!--/HEADER-->");
    CHtmlReport::replace_tag(header, "<COMPARISONSUMMARY>",
                             report_link(m_comparison.summary_page(), "Summary"));
    fill_header_tags(header);
    CHtmlReport::replace_all_tags(header, "<COMPARISONSITE2>", site_line(comp));
    CHtmlReport::replace_all_tags(header, "<COMPARISONSITE1>", site_line(base));
    std::string page = header;
    // A change is marked by the values, not by their texts: two times within one minute, or
    // two sizes within one hundredth of a KB, print alike on some forms.
    const auto two = [](const std::string& a, const std::string& b, bool differ)
    {
        // The baseline value stands above the comparison value, and a difference colours both.
        const std::string both = a + "<br>" + b;
        return differ ? CHtmlReport::red_text(both) : both;
    };
    for (std::size_t k = 0; k < kComparisonKindCount; ++k)
    {
        const std::string word = kKindWords[k];
        std::string block = cut_block(tpl, "<DO" + word + ">", "</DO" + word + ">");
        const auto& pairs = m_comparison.modified()[k];
        if (pairs.empty())
            continue;
        page += cut_block(block, "<!--HEAD" + word + "-->", "<!--/HEAD" + word + "-->");
        const std::string row = cut_block(block, "<REPEAT>", "</REPEAT>");
        // The first node of a pair belongs to the baseline, the second to the comparison; swapping
        // them would send each link and status code to the wrong side.
        for (const auto& [b, c] : pairs)
        {
            // The baseline node's path is used for the time and size lookups in both sites, so the
            // two nodes of a pair have to share it.
            const std::string& path = b->path();
            std::string filled = row;
            // Plain escaped text here, as one path leads to two places; the links to them go into
            // <SITE>.
            CHtmlReport::replace_tag(filled, "<HTMLLINK>", escape_html(path));
            CHtmlReport::replace_tag(filled, "<SITE>",
                                     node_link(base, *b, "Baseline") + "<br>" +
                                         node_link(comp, *c, "Comparison"));
            const std::int64_t base_time = base.site_manager()->file_time_of(path);
            const std::int64_t comp_time = comp.site_manager()->file_time_of(path);
            CHtmlReport::replace_tag(filled, "<LASTMODCHANGE>",
                                     two(format_short_time(base_time), format_short_time(comp_time),
                                         base_time != comp_time));
            const std::uint64_t base_size = base.site_manager()->file_size_of(path);
            const std::uint64_t comp_size = comp.site_manager()->file_size_of(path);
            CHtmlReport::replace_tag(
                filled, "<SIZECHANGE>",
                two(size_text2(base_size), size_text2(comp_size), base_size != comp_size));
            // A status code of 0 gives string 6228 in place of a number.
            const auto code = [](const CGraphNode* n)
            {
                const int status_code = n->request_data().get_status_code();
                return status_code ? std::to_string(status_code) : report_string(6228);
            };
            const std::string base_code = code(b);
            const std::string comp_code = code(c);
            // The codes are compared as texts: 200 against 404 is marked, and so is a code of 0
            // against 200, while two codes of 0 are not.
            CHtmlReport::replace_tag(filled, "<RETURNCODECHANGE>",
                                     two(base_code, comp_code, base_code != comp_code));
            page += filled + "\n";
            if (m_comparison.messages())
                m_comparison.messages()->step_progress();
        }
        page += cut_block(block, "<!--FOOT" + word + "-->", "<!--/FOOT" + word + "-->");
    }
    std::string footer = cut_block(tpl, "<!--FOOTER-->", "<!--/FOOTER-->");
    fill_header_tags(footer);
    page += footer;
    // Written only once the whole page has been assembled, so the file is not built up row by row.
    write_page(name, page, status);
}
