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
#include "reports/report_messages.h"
#include "reports/site_comparison.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

namespace
{
constexpr std::array<const char*, kComparisonKindCount> kKindWords{"HTML", "IMAGES", "ORPHAN",
                                                                   "EXTERNAL", "OTHER"};
constexpr std::array<const char*, kComparisonKindCount> kLinkTags{
    "<HTMLLINK>", "<IMAGELINK>", "<ORPHANLINK>", "<EXTERNALLINK>", "<OTHERLINK>"};
constexpr const char* kNotAvailable = "n/a";

bool replace_first(std::string& text, std::string_view tag, std::string_view value)
{
    const std::size_t at = text.find(tag);
    if (at == std::string::npos)
        return false;
    text.replace(at, tag.size(), value);
    return true;
}

void replace_every(std::string& text, std::string_view tag, std::string_view value)
{
    std::size_t at = 0;
    while ((at = text.find(tag, at)) != std::string::npos)
    {
        text.replace(at, tag.size(), value);
        at += value.size();
    }
}

// Cuts the text between the two markers (markers dropped) out of text; empty when absent.
std::string cut_block(std::string& text, std::string_view start, std::string_view end)
{
    const std::size_t from = text.find(start);
    if (from == std::string::npos)
        return {};
    const std::size_t to = text.find(end, from + start.size());
    if (to == std::string::npos)
        return {};
    std::string block = text.substr(from + start.size(), to - from - start.size());
    text.erase(from, to + end.size() - from);
    return block;
}

std::string red(const std::string& text)
{
    return "<font color=#FF0000>" + text + "</font>";
}

std::string size_text2(std::uint64_t bytes)
{
    return size_text_of(static_cast<double>(bytes), true);
}

std::string count_text(std::size_t n)
{
    return std::to_string(n);
}

CFileURLSite url_site_of(const CSiteInfo& site)
{
    CFileURLSite out;
    out.local_folder = site.IsLocalSite != 0;
    out.internet_site_root = site.InternetSiteRoot;
    if (const CSiteManager* manager = site.site_manager())
        out.base_url = manager->base_url();
    return out;
}
} // namespace

CComparisonReport::CComparisonReport(const CSiteComparison& comparison, std::string template_folder)
    : m_comparison(comparison), m_templates(std::move(template_folder))
{
    if (m_templates.empty())
        join_path(resource_folder(), "reports", m_templates);
}

std::string CComparisonReport::fixed_time_text(std::int64_t time)
{
    if (time <= 0)
        return kNotAvailable;
    static constexpr std::array<const char*, 12> kMonths{
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm parts{};
    if (!localtime_r(&t, &parts))
        return kNotAvailable;
    const int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d, %d %d:%02d %s",
                  kMonths[static_cast<std::size_t>(parts.tm_mon)], parts.tm_mday,
                  parts.tm_year + 1900, hour, parts.tm_min, parts.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string CComparisonReport::html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    return out;
}

std::string CComparisonReport::link(std::string_view address, std::string_view text)
{
    return "<a href=\"" + html_escape(address) + "\">" + html_escape(text) + "</a>";
}

std::string CComparisonReport::node_link(const CSiteInfo& site, const CGraphNode& node,
                                         std::string_view text) const
{
    const CFileURLSite url_site = url_site_of(site);
    return link(file_url(node.path(), &url_site), text);
}

std::string CComparisonReport::site_line(const CSiteInfo& site) const
{
    const CFileURLSite url_site = url_site_of(site);
    return link(file_url(site.SiteAddress, &url_site),
                site.SiteAddress + " - " + fixed_time_text(site.ReadEnd));
}

bool CComparisonReport::read_template(const char* name, std::string& text, CError& status) const
{
    std::string path;
    join_path(m_templates, name, path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        status.set(CError::kFileError, "CComparisonReport", "read_template", "UNKNOWN");
        return false;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

bool CComparisonReport::write_page(const std::string& name, const std::string& text,
                                   CError& status) const
{
    const std::string path = m_comparison.folder() + name;
    if (write_file_atomically(path, text, 0644))
        return true;
    status.set(CError::kWriteError, "CComparisonReport", "write_page", path);
    return false;
}

void CComparisonReport::fill_header_tags(std::string& text) const
{
    replace_every(text, "<VORDAWEBSITE>", link("http://www.vorda.com/", "Vorda"));
    replace_every(text, "<TEXT_COLOR>", "\"104A7B\"");
    replace_every(text, "<TABLE_HEADER_COLOR>", "\"428494\"");
    replace_every(text, "<SITECOMPARISON>", link(m_comparison.summary_page(), "Summary"));
    replace_every(text, "<COMPARISONADDED>", link(m_comparison.added_page(), "Added Files"));
    replace_every(text, "<COMPARISONMODIFIED>",
                  link(m_comparison.modified_page(), "Modified Files"));
    replace_every(text, "<COMPARISONDELETED>", link(m_comparison.deleted_page(), "Deleted Files"));
    replace_every(text, "<TIMEGENERATED>", fixed_time_text(std::time(nullptr)));
}

void CComparisonReport::write_summary(CError& status)
{
    CReportMessages* messages = m_comparison.messages();
    ensure_folder_path(m_comparison.folder());
    for (const std::string* name : {&m_comparison.summary_page(), &m_comparison.added_page(),
                                    &m_comparison.deleted_page(), &m_comparison.modified_page()})
        std::remove((m_comparison.folder() + *name).c_str());

    std::string page;
    if (!read_template("tplcompare.htm", page, status))
        return;
    fill_header_tags(page);
    std::size_t totals[3] = {0, 0, 0};
    for (std::size_t k = 0; k < kComparisonKindCount; ++k)
    {
        const std::size_t counts[3] = {m_comparison.added()[k].size(),
                                       m_comparison.deleted()[k].size(),
                                       m_comparison.modified()[k].size()};
        const std::string word = kKindWords[k];
        replace_first(page, "<ADDED_" + word + ">", count_text(counts[0]));
        replace_first(page, "<DELETED_" + word + ">", count_text(counts[1]));
        replace_first(page, "<MODIFIED_" + word + ">", count_text(counts[2]));
        replace_first(page, "<TOTAL_" + word + ">", count_text(counts[0] + counts[1] + counts[2]));
        for (int i = 0; i < 3; ++i)
            totals[i] += counts[i];
    }
    replace_first(page, "<ADDED_TOTAL>", count_text(totals[0]));
    replace_first(page, "<DELETED_TOTAL>", count_text(totals[1]));
    replace_first(page, "<MODIFIED_TOTAL>", count_text(totals[2]));
    const std::size_t all = totals[0] + totals[1] + totals[2];
    replace_first(page, "<TOTAL_TOTAL>", count_text(all));
    if (messages)
    {
        messages->set_progress_label("Writing:");
        messages->set_progress_range(static_cast<int>(all));
    }
    const CSiteInfo& base = *m_comparison.baseline();
    const CSiteInfo& comp = *m_comparison.comparison();
    replace_every(page, "<COMPARISONSITE2>", site_line(comp));
    replace_every(page, "<COMPARISONSITE1>", site_line(base));

    CSiteManager::CSiteTotals bt, ct;
    base.site_manager()->site_totals(bt);
    comp.site_manager()->site_totals(ct);
    const auto pair = [&](const char* name, const std::string& b, const std::string& c)
    {
        const bool differ = b != c;
        replace_first(page, std::string("<BASELINE_") + name + ">", differ ? red(b) : b);
        replace_first(page, std::string("<COMPARISON_") + name + ">", differ ? red(c) : c);
    };
    const auto number = [](std::int64_t n) { return format_thousands(n); };
    pair("STARTTIME", fixed_time_text(base.ReadStart), fixed_time_text(comp.ReadStart));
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

std::string CComparisonReport::references(const CSiteInfo& site, const CGraphNode& node) const
{
    NodeList pages;
    site.site_manager()->inbound_nodes_of(pages, node.path(), all_elements_filter);
    std::set<std::string> seen;
    std::string out;
    for (const CGraphNode* page : pages)
        if (seen.insert(page->path()).second)
            out += node_link(site, *page, page->path()) + "<br>\n";
    return out;
}

void CComparisonReport::write_added_deleted(bool added, CError& status)
{
    const std::string& name = added ? m_comparison.added_page() : m_comparison.deleted_page();
    std::string tpl;
    if (!read_template("tplcompadded.htm", tpl, status))
    {
        write_page(name, {}, status);
        return;
    }
    const CSiteInfo& listed = added ? *m_comparison.comparison() : *m_comparison.baseline();
    std::string header = cut_block(tpl, "<!--HEADER-->", "<!--/HEADER-->");
    replace_first(header, "<COMPARISONSUMMARY>", link(m_comparison.summary_page(), "Summary"));
    replace_first(header, "<TOOLBARTAG>",
                  added ? "<strong>Added Files</strong>&nbsp; <COMPARISONDELETED>&nbsp;"
                        : "<COMPARISONADDED>&nbsp; <strong>Deleted Files</strong>&nbsp;");
    replace_first(header, "<TITLESTRING>", added ? "Added Files" : "Deleted Files");
    replace_every(header, "<COMPARISONSITE1>", site_line(*m_comparison.baseline()));
    replace_every(header, "<COMPARISONSITE2>", site_line(*m_comparison.comparison()));
    replace_every(header, "<SITE1>", added ? "Comparison" : "Baseline");
    replace_every(header, "<SITE2>", added ? "Baseline" : "Comparison");
    fill_header_tags(header);
    std::string page = header;

    const auto& lists = added ? m_comparison.added() : m_comparison.deleted();
    for (std::size_t k = 0; k < kComparisonKindCount; ++k)
    {
        const std::string word = kKindWords[k];
        std::string block = cut_block(tpl, "<DO" + word + ">", "</DO" + word + ">");
        if (lists[k].empty())
            continue;
        page += cut_block(block, "<!--HEAD" + word + "-->", "<!--/HEAD" + word + "-->");
        const std::string row = cut_block(block, "<REPEAT>", "</REPEAT>");
        const auto kind = static_cast<ComparisonKind>(k);
        for (const CGraphNode* node : lists[k])
        {
            std::string filled = row;
            replace_first(filled, kLinkTags[k], node_link(listed, *node, node->path()));
            if (kind != ComparisonKind::Orphan)
                replace_first(filled, "<REFERENCES>", references(listed, *node));
            if (kind != ComparisonKind::External)
            {
                const std::uint64_t size = listed.site_manager()->file_size_of(node->path());
                replace_first(filled, "<LINKSIZE>", size ? size_text2(size) : kNotAvailable);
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
    replace_first(header, "<COMPARISONSUMMARY>", link(m_comparison.summary_page(), "Summary"));
    fill_header_tags(header);
    replace_every(header, "<COMPARISONSITE2>", site_line(comp));
    replace_every(header, "<COMPARISONSITE1>", site_line(base));
    std::string page = header;
    const auto two = [](const std::string& a, const std::string& b)
    {
        const std::string both = a + "<br>" + b;
        return a != b ? red(both) : both;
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
        for (const auto& [b, c] : pairs)
        {
            const std::string& path = b->path();
            std::string filled = row;
            replace_first(filled, "<HTMLLINK>", html_escape(path));
            replace_first(filled, "<SITE>",
                          node_link(base, *b, "Baseline") + "<br>" +
                              node_link(comp, *c, "Comparison"));
            replace_first(filled, "<LASTMODCHANGE>",
                          two(fixed_time_text(base.site_manager()->file_time_of(path)),
                              fixed_time_text(comp.site_manager()->file_time_of(path))));
            replace_first(filled, "<SIZECHANGE>",
                          two(size_text2(base.site_manager()->file_size_of(path)),
                              size_text2(comp.site_manager()->file_size_of(path))));
            const auto code = [](const CGraphNode* n)
            {
                const int status_code = n->request_data.get_status_code();
                return status_code ? std::to_string(status_code) : std::string(kNotAvailable);
            };
            replace_first(filled, "<RETURNCODECHANGE>", two(code(b), code(c)));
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
