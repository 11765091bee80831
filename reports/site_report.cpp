// site_report.cpp: setting a report up from a site's options and writing it.
#include "reports/site_report.h"

#include "core/link_values.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/text_fields.h"
#include "reports/report_sections.h"

// Turns an open site's record and its report options into an HTML report on disk.
// generate_site_report drives the rest: it checks that a report is wanted, builds the report from
// report_site_of, applies the options, collects the sections from the site manager and then
// generates. link_site_of supplies the link settings both for the report's own address and for the
// collected sections, so the two agree on whether the site is local.
CFileURLSite link_site_of(const CSiteInfo& site)
{
    CFileURLSite out;
    out.local_folder = site.IsLocalSite != 0;
    out.internet_site_root = site.InternetSiteRoot;
    if (const CSiteManager* manager = site.site_manager(); manager && !manager->has_no_site())
    {
        // The manager's access mode overrides the IsLocalSite flag taken above; without a manager
        // that has a site, the flag stands and base_url stays as constructed.
        out.local_folder = manager->access_mode() == kAccessLocalFolder;
        // A local file is linked by its path on this machine, which a browser opens from the
        // page's own file: address.
        out.base_url = out.local_folder ? to_native_path(manager->base_url()) : manager->base_url();
    }
    return out;
}

CReportSite report_site_of(const CSiteInfo& site, const CSitePropertySource* rows)
{
    CReportSite out;
    const CFileURLSite link_site = link_site_of(site);
    // A local site is shown by its path on this machine.
    out.address = link_site.local_folder ? to_native_path(site.SiteAddress) : site.SiteAddress;
    out.link_target = link_site.local_folder && link_site.internet_site_root.empty()
                          ? "file://" + to_native_path(site.SiteAddress)
                          : file_url(site.SiteAddress, &link_site);
    out.completed_time = site.ReadEnd;
    out.internal_files_found = static_cast<int>(site.statistics[site_statistic::kInternalFiles]);
    out.slow_threshold_seconds = site.SlowThreshold;
    out.virus_scan_done = ::virus_scan_done();
    out.first_connect_ms = site.ConnectTime;
    out.managed_site = site.ManagedSite != 0;
    out.managed_server_address = site.ManagedServerAddress;
    out.property_source = rows;
    return out;
}

int problems_per_page_setting()
{
    return leading_decimal(app_profile().get_string("Settings", "NumProblemsPerPage", "50"));
}

void apply_report_options(CHtmlReport& report, const CSiteInfo& site)
{
    const CReportOptions& options = site.HtmlReports;
    report.set_output_folder(options.path);
    report.set_problems_per_page(problems_per_page_setting());
    report.enable_broken(options.broken_links);
    report.enable_pages_with_broken(options.pages_with_broken_links);
    report.enable_slow(options.slow_pages);
    report.enable_tessal_failures(options.tessals);
    report.enable_perm_moved(options.permanently_moved_pages);
    report.enable_orphans(options.orphans);
    report.enable_viruses(options.viruses);
    // The user asked for object pages by ticking their option; without it no page is written.
    report.object_pages_on = options.properties != 0 ? 1 : 0;
}

bool generate_site_report(const CSiteInfo& site, CReportHost& host, const CSitePropertySource* rows,
                          CError& status, const std::string& template_folder, CError* page_error)
{
    // Both errors are cleared before the early return, so a false result for a report that was not
    // wanted leaves no error from an earlier call.
    status.reset();
    if (page_error != nullptr)
        page_error->reset();
    const CSiteManager* manager = site.site_manager();
    if (site.HtmlReports.do_report == 0 || site.HtmlReports.path.empty() || manager == nullptr)
        return false;
    CHtmlReport report(host, template_folder, report_site_of(site, rows));
    apply_report_options(report, site);
    // Handed on by pointer, so it is a named local that lives until the report has been generated.
    const CFileURLSite link_site = link_site_of(site);
    collect_report_sections(report, *manager, &link_site);
    const bool written = report.generate(manager);
    // Copied whether or not writing succeeded, since the report and its errors end with this
    // function.
    status = report.status();
    if (page_error != nullptr)
        *page_error = report.page_error();
    return written;
}
