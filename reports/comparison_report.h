// comparison_report.h: the four linked pages of a site comparison, filled from the "tplcomp*"
// templates: the summary, the added files, the deleted files and the modified files.
#pragma once

#include "reports/html_report.h"

#include <cstdint>
#include <string>
#include <string_view>

class CError;
class CGraphNode;
class CSiteComparison;
class CSiteInfo;

/// Writes the pages of one finished comparison into its report folder. Every text that comes
/// from a site is HTML-escaped and every address attribute-encoded; times are shown in one
/// fixed form ("May 5, 1999 3:07 PM") and numbers in the C locale, whatever the user's locale.
/// Each page goes to a temporary file that replaces the old page in one step.
class CComparisonReport
{
public:
    /// Templates are read from template_folder (the "reports" folder of the resources when
    /// empty).
    explicit CComparisonReport(const CSiteComparison& comparison, std::string template_folder = {});

    /// Deletes the comparison's old pages (by the four names it writes), then writes the
    /// summary, added, deleted and modified pages. A template that cannot be read sets code 7
    /// with subject "UNKNOWN": without "tplcompare.htm" no page is written. A page that cannot
    /// be written sets code 8 with the page's path.
    void write_summary(CError& status);
    /// The added-files page (listed site the comparison site) or the deleted-files page.
    void write_added_deleted(bool added, CError& status);
    void write_modified(CError& status);
    /// Replaces every navigation tag in the text.
    void fill_header_tags(std::string& text) const;

private:
    bool read_template(const char* name, std::string& text, CError& status);
    bool write_page(const std::string& name, const std::string& text, CError& status) const;
    std::string site_line(const CSiteInfo& site) const;
    std::string node_link(const CSiteInfo& site, const CGraphNode& node,
                          std::string_view text) const;
    std::string references(const CSiteInfo& site, const CGraphNode& node) const;

    const CSiteComparison& m_comparison;
    CHtmlReport m_report; // the template operations, with no site
};
