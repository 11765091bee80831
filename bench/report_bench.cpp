// report_bench: reads a local site folder and writes its full HTML report, then prints the
// seconds of each phase.
//
//     report_bench [--object-pages] [--rows N] FOLDER OUTPUT_FOLDER
//
// FOLDER is read with four agents, its external links left unchecked; OUTPUT_FOLDER gets the
// report of every section (and with --object-pages one page per object the lists name). A site
// made by bench/make_site.py has broken links, missing images and orphans in every section.
#include "engine/graph/link_graph.h"
#include "engine/host/main_window_services.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "platform/window_messages.h"
#include "reports/report_host.h"
#include "reports/report_sections.h"
#include "reports/site_property_rows.h"
#include "reports/site_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Hands the report the site that was just read. It keeps only a reference, so the CSiteInfo has to
// outlive it; main declares the site first. No scan is reported as running, because main builds
// this source after its wait for the read has ended.
class CBenchSource : public CSitePropertySource
{
public:
    explicit CBenchSource(const CSiteInfo& site) : m_site(site) {}
    const CSiteInfo* property_site() const override { return &m_site; }
    bool is_scan_in_progress() const override { return false; }

private:
    const CSiteInfo& m_site;
};

// Returns 2 for a wrong command line, so a script can tell it from the 1 that main returns when
// the work itself fails.
int usage()
{
    std::fprintf(stderr, "usage: report_bench [--object-pages] [--rows N] FOLDER OUTPUT_FOLDER\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    bool object_pages = false;
    std::string rows = "50";
    std::string folder, output;
    for (int i = 1; i < argc; ++i)
    {
        // "--rows" as the last argument has no value after it, fails the i + 1 < argc test and
        // ends in the usage branch as an unknown option. With a value, ++i steps over it, so it is
        // not taken for a folder name.
        if (std::strcmp(argv[i], "--object-pages") == 0)
            object_pages = true;
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = argv[++i];
        else if (argv[i][0] == '-' || !output.empty())
            return usage(); // an unknown option, or a third name
        else if (folder.empty())
            folder = argv[i];
        else
            output = argv[i];
    }
    if (folder.empty() || output.empty())
        return usage();
    std::error_code error;
    // The overload with an error code does not throw for a missing folder; it sets error, which is
    // tested before native is used.
    const std::string native = std::filesystem::canonical(folder, error).string();
    if (error)
    {
        std::fprintf(stderr, "report_bench: %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    if (!load_program_strings("plexarium"))
    {
        std::fprintf(stderr, "report_bench: no string table (resources/plexarium/strings.txt)\n");
        return 1;
    }
    internet_global_init();

    const auto started = Clock::now();
    // The window's message counts end the wait below, so it exists before the read starts.
    // Declared before site, it is also destroyed after it.
    CHeadlessMainWindow window;
    CSiteInfo site;
    site.SiteAddress = to_model_path(native + "/");
    site.DefaultPageFileName = "index.html";
    auto owned = std::make_unique<CSiteManager>(4);
    // Ownership moves to the site two lines down; this reference stays usable because the object
    // itself does not move.
    CSiteManager& manager = *owned;
    site.set_site_manager(std::move(owned));
    CProxySettings proxy;
    CError status;
    if (!manager.Initialize(site, kAccessLocalFolder, proxy, status))
    {
        std::fprintf(stderr, "report_bench: the site could not be read (code %d)\n",
                     status.get_code());
        return 1;
    }
    // Both conditions are needed: the done or failed message may be counted while an agent is
    // still running, and the graph is to be used only once none is.
    wait_while_pumping(
        [&]
        {
            return window.count_of(kMsgReadDone) + window.count_of(kMsgReadFailed) > 0 &&
                   manager.running_agents() == 0;
        });
    // Runs before the clock is taken, so the statistics count as reading time.
    manager.refresh_statistics(site.statistics);
    const auto read = Clock::now();

    // These options go into the site before apply_report_options passes the site to the report.
    site.HtmlReports.do_report = 1;
    site.HtmlReports.path = output;
    site.HtmlReports.properties = object_pages ? 1 : 0;
    CSilentReportHost host;
    CBenchSource source(site);
    CHtmlReport report(host, report_template_folder(), report_site_of(site, &source));
    apply_report_options(report, site);
    report.set_problems_per_page(std::atoi(rows.c_str()));
    const CFileURLSite link_site = link_site_of(site);
    collect_report_sections(report, manager, &link_site);
    const auto collected = Clock::now();
    const bool written = report.generate(&manager);
    const auto generated = Clock::now();

    std::size_t pages = 0;
    // If the output folder cannot be opened, the iterator with an error code starts at its end and
    // the count stays 0. The walk comes after the last clock reading, so it is in no figure.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(output, error))
        pages += entry.path().extension() == ".htm" ? 1 : 0;
    std::printf("nodes                 %zu\n", manager.graph().node_count());
    std::printf("report pages          %zu\n", pages);
    std::printf("reading               %.3f s\n", seconds(started, read));
    std::printf("collecting the lists  %.3f s\n", seconds(read, collected));
    std::printf("writing the pages     %.3f s\n", seconds(collected, generated));
    // The sum of the two phases above, without the reading: 1.2 s of collecting and 3.4 s of
    // writing give 4.6 s.
    std::printf("report in all         %.3f s\n", seconds(read, generated));
    // The figures are printed even when the report failed; only the exit code and the error line
    // differ.
    if (!written)
    {
        std::fprintf(stderr, "report_bench: the report failed (code %d)\n",
                     report.status().get_code());
        return 1;
    }
    return 0;
}
