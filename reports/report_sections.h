// report_sections.h: the problem lists of a read site, collected for a report.
#pragma once

class CHtmlReport;
class CSiteManager;
struct CFileURLSite;

/// Fills the report's switched-on sections (and what the switched-off ones need for the
/// figures of the others) from the site's link graph: the rows in their final order and the
/// possible counts behind the percentages. Objects
/// link to file_url of their address with link_site (their address as it stands when null).
void collect_report_sections(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site);
