// generation_test.cpp: a whole report run: its pages, its progress, its failures.
#include "platform/folders.h"
#include "reports/html_report.h"
#include "reports/site_comparison.h"
#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace
{
CReportSite sample_site()
{
    CReportSite site;
    site.address = "http://example.com/<b>\"x\"</b>";
    site.internal_files_found = 7;
    return site;
}

std::vector<CReportRow> broken_rows(int count)
{
    std::vector<CReportRow> rows;
    for (int k = 0; k < count; ++k)
    {
        CReportRow row;
        row.object.address = "http://example.com/<i>" + std::to_string(k) + "</i>";
        row.values.push_back({"<ERROR>", CRowValue::Kind::text, "404", {}, ""});
        row.values.push_back({"<REFERENCES>",
                              CRowValue::Kind::objects,
                              "",
                              {{"http://example.com/index.html", ""}},
                              "<br>\n"});
        rows.push_back(row);
    }
    return rows;
}
} // namespace

TEST_F(ReportFolderTest, AllSectionsOffWritesOnlyTheMainPages)
{
    CHtmlReport report(host, shipped_templates(), sample_site());
    report.set_output_folder(folder.string() + "/");
    for (int s = 0; s < CHtmlReport::kSectionCount; ++s)
        report.enable_section(static_cast<CHtmlReport::Section>(s), 0);
    ASSERT_TRUE(report.generate());
    EXPECT_FALSE(exists("broken.htm"));
    const std::string problem = page("problem.htm");
    EXPECT_NE(problem.find("No problem reports were selected to be generated."), std::string::npos);
    EXPECT_EQ(problem.find("<table>"), std::string::npos);
    const std::string summary = page("summary.htm");
    EXPECT_EQ(summary.find("<li>"), std::string::npos) << summary;
    EXPECT_EQ(host.progress,
              (std::vector<std::string>{"open HTML Reports|Creating HTML Reports", "range 3",
                                        "step", "step", "step", "close"}));
    EXPECT_EQ(host.shown, std::vector<std::string>{folder.string() + "/summary.htm"});
    EXPECT_TRUE(exists("images/VordaHeader.jpg"));
    EXPECT_TRUE(exists("images/sitepropimage14.gif"));
}

TEST_F(ReportFolderTest, AMissingTemplateStopsTheRunWithMessage811)
{
    const auto templates = folder / "templates";
    std::filesystem::copy(shipped_templates(), templates, std::filesystem::copy_options::recursive);
    std::filesystem::remove(templates / "tplslowpages.htm");
    const auto out = folder / "out";
    CHtmlReport report(host, templates.string(), sample_site());
    report.set_output_folder(out.string());
    EXPECT_FALSE(report.generate());
    EXPECT_EQ(host.messages, std::vector<int>{811});
    EXPECT_TRUE(std::filesystem::exists(out / "broken.htm")); // written before the failure
    EXPECT_FALSE(std::filesystem::exists(out / "pageswbroken.htm"));
    EXPECT_FALSE(std::filesystem::exists(out / "summary.htm"));
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(ReportFolderTest, ANewRunDeletesOnlyThePagesAReportWrites)
{
    std::ofstream(folder / "broken3.htm") << "old";
    std::ofstream(folder / "broken2.htm") << "old";
    std::ofstream(folder / "mine.html") << "user";
    std::ofstream(folder / "notes.txt") << "user";
    CHtmlReport report(host, shipped_templates(), sample_site());
    report.set_output_folder(folder.string());
    report.set_section_rows(CHtmlReport::kBroken, broken_rows(3));
    ASSERT_TRUE(report.generate());
    EXPECT_FALSE(exists("broken2.htm"));
    EXPECT_FALSE(exists("broken3.htm"));
    EXPECT_TRUE(exists("mine.html"));
    EXPECT_TRUE(exists("notes.txt"));
    for (const char* name :
         {"summary.htm", "problem.htm", "broken.htm", "pageswbroken.htm", "slowpages.htm",
          "tessal.htm", "permmoved.htm", "orphans.htm", "viruses.htm"})
        EXPECT_TRUE(exists(name)) << name;
    EXPECT_NE(page("viruses.htm").find("Did not scan for viruses."), std::string::npos);
}

TEST_F(ReportFolderTest, GeneratedPagesAreValidHtmlAndHoldNoSiteMarkup)
{
    CHtmlReport report(host, shipped_templates(), sample_site());
    report.set_output_folder(folder.string());
    report.set_problems_per_page(2);
    report.all_nodes = 7;
    report.set_section_rows(CHtmlReport::kBroken, broken_rows(3));
    ASSERT_TRUE(report.generate());
    const std::string summary = page("summary.htm");
    EXPECT_NE(summary.find("3 of 7 links are broken (42.86%)"), std::string::npos) << summary;
    for (const char* name : {"summary.htm", "problem.htm", "broken.htm", "broken2.htm"})
    {
        const std::string text = page(name);
        EXPECT_EQ(text.find("<b>"), std::string::npos) << name;
        EXPECT_EQ(text.find("<i>"), std::string::npos) << name;
        EXPECT_EQ(text.find("<NUM"), std::string::npos) << name; // every tag filled
    }
    if (std::system("command -v tidy >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tidy is not installed; the pages' HTML is not checked";
    for (const char* name : {"summary.htm", "problem.htm", "sitestats.htm", "broken.htm",
                             "broken2.htm", "slowpages.htm"})
    {
        const std::string command = "tidy -q -e '" + (folder / name).string() + "' >/dev/null 2>&1";
        // tidy exits 1 on warnings and 2 on errors; the pages give neither.
        const int result = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(result), 0) << name << ": " << command;
    }
}

TEST(ReportFolders, DefaultsLieInTheResourcesAndTheUserDataFolder)
{
    EXPECT_TRUE(std::filesystem::exists(report_template_folder() + "/tplsummary.htm"))
        << report_template_folder();
    const std::string folder = default_report_folder();
    EXPECT_EQ(folder.substr(folder.size() - 9), "/SiteRpts");
    EXPECT_EQ(folder.rfind(user_data_folder(), 0), 0U);
    // The comparison's default folder too (without a setting of its own).
    EXPECT_EQ(CSiteComparison::report_folder(), user_data_folder() + "/Compare/index.htm");
}

TEST_F(ReportFolderTest, APasswordInAnAddressIsNeverWritten)
{
    CHtmlReport report(host, shipped_templates(), sample_site());
    report.set_output_folder(folder.string());
    report.all_nodes = 2;
    CReportRow row{CReportObject("http://Ann:PaSS@far.example/x", "http://Ann:PaSS@far.example/x"),
                   {},
                   false,
                   ""};
    row.values.push_back({"<ERROR>", CRowValue::Kind::text, "401", {}, ""});
    row.values.push_back({"<REFERENCES>",
                          CRowValue::Kind::objects,
                          "",
                          {CReportObject("http://Bo:Zz9@example.com/index.html")},
                          "<br>\n"});
    report.set_section_rows(CHtmlReport::kBroken, {row});
    ASSERT_TRUE(report.generate());
    EXPECT_NE(page("broken.htm").find("http://Ann:******@far.example/x"), std::string::npos);
    EXPECT_NE(page("broken.htm").find("http://Bo:******@example.com/index.html"),
              std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        const std::string text = read_text_file(entry.path());
        EXPECT_EQ(text.find("PaSS"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("Zz9"), std::string::npos) << entry.path();
    }
}
