// site_report.h: a site report of an open site, set up from the site's report options: what the
// main program's report commands and the agent call.
#pragma once

#include "core/error.h"
#include "engine/util/engine_utilities.h"
#include "reports/html_report.h"

#include <string>

class CSiteInfo;
class CSitePropertySource;

/// The settings that turn the site's addresses into the links of a report page: a local site's
/// files link to their native paths (or to where the folder is published).
CFileURLSite link_site_of(const CSiteInfo& site);
/// What a report shows of the site: its address and link, completion time, file count, slow
/// threshold, connection time, managed-server location and the source of its statistics rows.
CReportSite report_site_of(const CSiteInfo& site, const CSitePropertySource* rows);
/// "Settings" "NumProblemsPerPage" (a text, default "50"), read as a decimal number: leading
/// blanks skipped, digits up to the first other character, 0 without any.
int problems_per_page_setting();

/// Sets the report up as the site's options say: folder, rows per page, the seven section
/// switches and the object pages ("Properties").
void apply_report_options(CHtmlReport& report, const CSiteInfo& site);

/// Writes the site's report as its options say: false without writing when the options want
/// no report or name no folder; otherwise the outcome of the generation, whose failure (a
/// missing template, a page that cannot be written) status then holds. page_error, when
/// given, receives the file error of a page that could not be written (CHtmlReport::page_error).
bool generate_site_report(const CSiteInfo& site, CReportHost& host, const CSitePropertySource* rows,
                          CError& status,
                          const std::string& template_folder = report_template_folder(),
                          CError* page_error = nullptr);
