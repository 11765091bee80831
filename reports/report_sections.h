// report_sections.h: the problem lists of a read site, collected for a report.
#pragma once

#include <string>

enum class FetchFailure;
class CGraphNode;
class CHtmlReport;
class CSiteManager;
struct CFileURLSite;

/// What a list shows for a node's fetch: its HTTP status, else what went wrong ("Request timed
/// out", "Data read timed out", "Unable to connect to server" followed by what the reader saw,
/// such as ": Host name not resolved" or ": Connection refused"), else "n/a". An address too
/// long to be asked for shows "Address too long".
std::string http_status_text(const CGraphNode& node);

/// What stopped a fetch that got no answer ("Host name not resolved", "Connection refused",
/// "Secure connection failed", ...); empty when the failure kind says nothing more.
std::string fetch_failure_text(FetchFailure failure);

// Each collector fills one section of the report from the site's link graph: the section's node
// list and rows in their final order and the counts behind its figures. Objects link to
// file_url of their address with link_site (their address as it stands when null). The report's
// section writers call them; the order of generation matters, since Pages with Broken Links
// reuses the broken nodes and the moved pages reuse the node count of Broken Links.
void collect_broken_section(CHtmlReport& report, const CSiteManager& manager,
                            const CFileURLSite* link_site);
void collect_slow_section(CHtmlReport& report, const CSiteManager& manager,
                          const CFileURLSite* link_site);
void collect_pages_with_broken_section(CHtmlReport& report, const CSiteManager& manager,
                                       const CFileURLSite* link_site);
void collect_tessal_section(CHtmlReport& report, const CSiteManager& manager,
                            const CFileURLSite* link_site);
void collect_perm_moved_section(CHtmlReport& report, const CSiteManager& manager,
                                const CFileURLSite* link_site);
void collect_orphans_section(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site);
void collect_viruses_section(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site);

/// Gives the report the site to collect from and fills every switched-on section at once, in the
/// order of generation; generate() collects again from the same site.
void collect_report_sections(CHtmlReport& report, const CSiteManager& manager,
                             const CFileURLSite* link_site);
