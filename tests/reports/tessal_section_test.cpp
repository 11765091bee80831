// tessal_section_test.cpp: the Tessal failures list and its figures.
#include "core/assertion_node.h"
#include "reports/report_sections.h"
#include "tests/reports/report_fixture.h"
#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

using namespace report_test;

namespace
{
// Puts ready-made Tessal results on two pages and checks the counts, the failures list and the
// summary sentence that come from them. Own and global results sit in the same list of a page, and
// the global rules themselves are set on the graph. collect_report_sections turns these into
// figures on the report, then generate writes the pages that are read back from out.
class TessalSection : public CReportSiteTest
{
protected:
    void TearDown() override
    {
        std::filesystem::remove_all(out);
        CReportSiteTest::TearDown();
    }
    std::filesystem::path out = std::filesystem::path(::testing::TempDir()) /
                                ("tessal_section_" + std::to_string(::getpid()));
};

TEST_F(TessalSection, APageWithOwnAndGlobalFailuresIsListedOnceWithEveryFailure)
{
    CBuiltSite site;
    CGraphNode* page = site.put("/page.html", 1, kLinkFound);
    CGraphNode* clean = site.put("/clean.html", 1, kLinkFound);
    {
        // Page results are changed under the graph's lock, which is let go at the end of this
        // block, before the graph is called again.
        const auto lock = site.manager().graph().lock();
        page->own_tessals().push_back(tessal_result(kTessalPresence | kTessalDisplayText,
                                                    "<b>Welcome</b>", kTessalFailed, 0));
        page->own_tessals().push_back(
            tessal_result(kTessalLink, "/contact.html", kTessalFailed, 0));
        page->own_tessals().push_back(
            tessal_result(kTessalDisplayText, "copyright", kTessalPassed, 0));
        // The closing 1 marks a result of a global rule. It has the flags and text of the first
        // rule in globals below and is left out of the own counts.
        page->own_tessals().push_back(
            tessal_result(kTessalPresence | kTessalTagText, "meta", kTessalFailed, 1));
        clean->own_tessals().push_back(tessal_result(kTessalDisplayText, "fine", kTessalPassed, 0));
    }
    TessalList globals;
    globals.push_back(tessal_result(kTessalPresence | kTessalTagText, "meta", kTessalUndecided, 1));
    // No page has a result for this rule, so it adds to the global total but not to the failures.
    globals.push_back(tessal_result(kTessalDisplayText, "never", kTessalUndecided, 0));
    site.manager().graph().set_global_tessals(globals);

    CRecordingHost host;
    CReportSite info;
    info.address = "C:/site/";
    CHtmlReport report(host, shipped_templates(), info);
    report.set_output_folder(out.string());
    // Only the Tessal section is left on.
    for (int s = 0; s < CHtmlReport::kSectionCount; ++s)
        report.enable_section(static_cast<CHtmlReport::Section>(s), s == CHtmlReport::kTessal);
    collect_report_sections(report, site.manager(), nullptr);
    // Three own results on page.html and one on clean.html make 4; Welcome and /contact.html are
    // the 2 failures.
    EXPECT_EQ(report.tessal_total, 4) << "every own result of both pages counts";
    EXPECT_EQ(report.tessal_failed, 2);
    EXPECT_EQ(report.global_tessal_pages, 1);
    EXPECT_EQ(report.global_tessal_total, 2);
    EXPECT_EQ(report.global_tessal_failed, 1);
    ASSERT_TRUE(report.generate());

    const std::string list = read_text_file(out / "tessal.htm");
    EXPECT_EQ(list.find("/clean.html"), std::string::npos) << "passed rules only: not listed";
    // The closing tags make this match the row's own link, so a second match would mean a second
    // row.
    const std::size_t row = list.find(">/page.html</a></td>");
    ASSERT_NE(row, std::string::npos) << list;
    EXPECT_EQ(list.find(">/page.html</a></td>", row + 1), std::string::npos) << "listed once";
    // One cell holds all the page's failures, divided by two line breaks, with the descriptions in
    // one column and the texts in another.
    EXPECT_NE(list.find("<td>Presence Of Display Text\r\n<br>\r\n<br>\r\n"), std::string::npos)
        << list;
    // The mark stands right before the end of the cell, so the global failure comes after the own
    // ones.
    EXPECT_NE(list.find(" (GLOBAL)\r\n</td>"), std::string::npos) << list;
    // The rule's text is escaped, so its <b> shows as text and does not become markup in the
    // report.
    EXPECT_NE(list.find("<td>&lt;b&gt;Welcome&lt;/b&gt;\r\n<br>\r\n<br>\r\n/contact.html\r\n"),
              std::string::npos)
        << list;
    EXPECT_EQ(list.find("copyright"), std::string::npos) << "a passed own rule is not listed";
    const std::string summary = read_text_file(out / "summary.htm");
    // 2 of 4 and 1 of 2 both give 50.00%; the page count is that of pages failing a global rule.
    EXPECT_NE(summary.find("2 of 4 Tessals failed (50.00%); 1 of 2 global Tessals failed "
                           "(50.00%) on 1 pages"),
              std::string::npos)
        << summary;
}
} // namespace
