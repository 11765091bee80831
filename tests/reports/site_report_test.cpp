// site_report_test.cpp: a report of a fixture site read through the engine.
#include "engine/util/engine_utilities.h"
#include "reports/html_report.h"
#include "reports/report_sections.h"
#include "tests/engine/site_read_support.h"
#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace site_read;

// Reads the basic fixture folder through a real site manager and checks the report pages written
// from it. Each test calls read_basic first, since the report's address and the link site come
// from the settings and base URL it sets up. collect_report_sections then takes the lists and
// figures from the manager, and generate writes the pages, which the tests read back by file name.
class SiteReportTest : public ReportFolderTest
{
protected:
    void read_basic()
    {
        CError status;
        settings = local_settings(fixture_folder("basic") + "/site");
        settings.exclude_paths = {"/private"};
        ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status)) << status.get_code();
        ASSERT_TRUE(wait_for_read(manager, window));
    }

    CHeadlessMainWindow window;
    CSiteManager manager{2};
    CSiteReadSettings settings;
};

TEST_F(SiteReportTest, ObjectPagesGetOnePageEachLinkedFromEveryList)
{
    read_basic();
    CReportSite site;
    site.address = settings.address;
    CHtmlReport report(host, shipped_templates(), site);
    report.set_output_folder(folder.string());
    // Turned on before the sections are collected. This test also hands the manager to generate,
    // while the other one leaves object pages alone and calls it without.
    report.object_pages_on = 1;
    const CFileURLSite link_site{true, "", to_native_path(manager.base_url())};
    collect_report_sections(report, manager, &link_site);
    ASSERT_TRUE(report.generate(&manager));

    // Broken links come first, in address order: the first one gets page 0.
    const std::string broken = page("broken.htm");
    EXPECT_NE(broken.find("<a href = \"properties/objprop0.htm\">/Products/Item-2.html</a>"),
              std::string::npos);
    // The page name is looked up because the number depends on the order in which objects are
    // named; at throws, and so fails the test, if the address got no page.
    const auto& missing = report.object_pages.at("/missing.html");
    const std::string properties = page(missing.page);
    EXPECT_NE(properties.find("This object is a broken link"), std::string::npos);
    EXPECT_EQ(properties.find("This page moved permanently"), std::string::npos);
    // Object pages lie one folder down in properties, so their links to the main pages need the
    // "../".
    EXPECT_NE(properties.find("<a href = \"../summary.htm\">Executive Summary</a>"),
              std::string::npos);
    // Every object named anywhere has exactly one page.
    std::size_t pages = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder / "properties"))
        pages += file.path().extension() == ".htm" ? 1 : 0;
    // Equal counts rule out an object that got a second page as well as one whose page was never
    // written.
    EXPECT_EQ(pages, report.object_pages.size());
    // The markup check runs only where tidy is installed; tidy ends with 0 only when it has
    // neither warnings nor errors.
    if (std::system("command -v tidy >/dev/null 2>&1") == 0)
    {
        EXPECT_EQ(
            std::system(
                ("tidy -q -e '" + (folder / missing.page).string() + "' >/dev/null 2>&1").c_str()),
            0);
    }
}

TEST_F(SiteReportTest, BasicFixtureListsItsBrokenLinksAndOrphans)
{
    read_basic();

    CReportSite site;
    site.address = settings.address;
    // Set by hand, not read from the fixture; it comes back below as orphans_possible.
    site.internal_files_found = 30;
    CHtmlReport report(host, shipped_templates(), site);
    report.set_output_folder(folder.string());
    const CFileURLSite link_site{true, "", to_native_path(manager.base_url())};
    collect_report_sections(report, manager, &link_site);
    ASSERT_TRUE(report.generate());

    // The broken links of the fixture, by address, each with the pages that link to it.
    const std::string broken = page("broken.htm");
    // Position of the last address found. Order is by character code, so the capital P puts
    // /Products/Item-2.html before /abs/path.html.
    std::size_t last = 0;
    for (const char* path : {"/Products/Item-2.html", "/abs/path.html", "/docs/chapter3.html",
                             "/images/missing.gif", "/missing.html", "/nowhere.html"})
    {
        // With the closing tags included, the path matches only as the whole text of a link in a
        // table cell, not inside an href or a longer address.
        const std::size_t at = broken.find(std::string(">") + path + "</a></td>");
        EXPECT_NE(at, std::string::npos) << path;
        EXPECT_GT(at, last) << path << " out of order";
        // A missing address leaves last as it was: npos is larger than every position and would
        // make all later order checks fail too.
        last = at == std::string::npos ? last : at;
    }
    EXPECT_NE(page("orphans.htm").find(">/orphan.html</a>"), std::string::npos);
    EXPECT_NE(page("pageswbroken.htm").find(">/index.html</a>"), std::string::npos);
    // A local site's objects link to their files.
    EXPECT_NE(broken.find("<a href = \"" + fixture_folder("basic") + "/site/missing.html\">"),
              std::string::npos);
    EXPECT_GT(report.all_nodes, 0);
    EXPECT_EQ(report.orphans_possible, 30);
}
