// list_rows_test.cpp: the List View's row texts by column and row mode.
#include "document/list_rows.h"

#include "core/assertion_node.h"
#include "platform/string_table.h"
#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

using namespace report_test;

namespace
{
class ListRows : public CReportSiteTest
{
protected:
    void SetUp() override
    {
        CReportSiteTest::SetUp();
        ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
        context.manager = &site.manager();
        context.site = &site.info;
    }
    CBuiltSite site;
    CListRowContext context;
};

TEST(ListDisplayName, TheFileNameOfAPath)
{
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"/docs/page.html", "page.html"},
        {"/docs/page.html?a=1", "page.html"},
        {"C:\\site\\img\\logo.gif", "logo.gif"},
        {"http://host.example", ""}, // ends at its host name
        {"http://host.example/", ""},
        {"/db.nsf/field?OpenElement&FieldElemFormat=gif", "field?OpenElement&FieldElemFormat=gif"},
        {"/db.nsf/field?openelement&fieldelemformat=gif", "field?openelement&fieldelemformat=gif"},
        {"noslash", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_display_name(c.path), c.name) << c.path;
}

TEST_F(ListRows, ColumnsOfAFoundFileABrokenLinkAndAnExternalPage)
{
    CGraphNode* page = site.put("/docs/page.html", 1, kLinkFound);
    page->element.set_title("Line\r\none");
    site.file("/docs/page.html", 2304, 925916820);
    CGraphNode* broken = site.put("/gone.gif", 3, kLinkBroken);
    broken->set_status_code(404);
    CGraphNode* far = site.put("http://other.example/", 1, kLinkFound, true);
    site.link(page, broken);
    site.link(page, far);

    const ListRowCells cells = fill_row_columns(*page, context);
    EXPECT_EQ(cells[1], "page.html");
    EXPECT_EQ(cells[2], "html");
    EXPECT_EQ(cells[3], "n/a");
    EXPECT_EQ(cells[4], "Lineone") << "line breaks are taken out";
    EXPECT_EQ(cells[5], "n/a");
    EXPECT_EQ(cells[7], "2304");
    EXPECT_EQ(cells[10], "n/a") << "no picture";
    EXPECT_EQ(cells[13], "n/a") << "no virus scan ran";
    EXPECT_EQ(cells[18], "1");
    EXPECT_EQ(cells[19], "1");
    EXPECT_EQ(cells[20], "n/a") << "a folder read has no measured speed";
    EXPECT_EQ(cells[21], "1.00") << "2304 bytes at 28.8";

    const ListRowCells gone = fill_row_columns(*broken, context);
    EXPECT_EQ(gone[3], "404");
    EXPECT_EQ(gone[7], "n/a") << "sizes are for found files only";
    EXPECT_EQ(gone[18], "n/a");
    EXPECT_EQ(gone[17], "1");
    EXPECT_EQ(fill_row_columns(*far, context)[1], "***");

    context.shown = [](int column) { return column != 4; };
    EXPECT_TRUE(fill_row_columns(*page, context)[4].empty()) << "a column not shown is not filled";
    EXPECT_EQ(plain_row_image(*broken, context, false), 4);
    EXPECT_EQ(plain_row_image(*page, context, true), 7) << "active content without entries";
}

// The problem settings of the Preferences decide the rows: a check switched off leaves its
// problem out of All Problems, and the slow-page threshold decides which pages are slow.
TEST_F(ListRows, ProblemSettingsDecideWhichRowsAPageHas)
{
    CGraphNode* big = site.put("/big.html", 1, kLinkFound);
    site.file("/big.html", std::uint64_t{200} * 1024); // about 89 s by the 28.8k modem rule
    CGraphNode* gone = site.put("/gone.html", 1, kLinkBroken);
    const struct
    {
        const char* what;
        int check_slow;
        int threshold;
        int check_links;
        std::size_t big_rows;
        std::size_t gone_rows;
    } cases[] = {
        {"defaults", 1, kDefaultSlowThreshold, 1, 1, 1},
        {"a threshold above the page's time", 1, 100, 1, 0, 1},
        {"a threshold below it", 1, 80, 1, 1, 1},
        {"slow pages switched off", 0, 5, 1, 0, 1},
        {"broken links switched off", 1, 100, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        site.info.CheckSlow = c.check_slow;
        site.info.SlowThreshold = c.threshold;
        site.info.CheckLinks = c.check_links;
        std::vector<CListRow> rows;
        ASSERT_TRUE(problem_rows(*big, context, rows));
        EXPECT_EQ(rows.size(), c.big_rows);
        if (!rows.empty())
        {
            EXPECT_EQ(rows[0].cells[27], load_string(6110));
        }
        rows.clear();
        ASSERT_TRUE(problem_rows(*gone, context, rows));
        EXPECT_EQ(rows.size(), c.gone_rows);
    }
}

TEST_F(ListRows, ProblemRowsFollowTheSiteChecks)
{
    CGraphNode* page = site.put("/page.html", 1, kLinkFound);
    CGraphNode* gone = site.put("/gone.html", 1, kLinkBroken);
    CGraphNode* far = site.put("http://far.example/x", 1, kLinkBroken, true);
    far->set_failure_kind(1);
    site.link(page, gone);
    site.link(page, far);
    {
        const auto lock = site.manager().graph().lock();
        page->own_tessals().push_back(
            tessal_result(kTessalPresence | kTessalDisplayText, "Welcome", kTessalFailed, 0));
        page->own_tessals().push_back(tessal_result(kTessalTagText, "meta", kTessalFailed, 1));
    }

    std::vector<CListRow> rows;
    ASSERT_TRUE(problem_rows(*page, context, rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].cells[27], "Page Has Broken Link");
    EXPECT_EQ(rows[0].cells[28], "/gone.html");
    EXPECT_EQ(rows[1].cells[28], "http://far.example/x");
    EXPECT_EQ(rows[2].cells[27], "Failed Tessals");
    EXPECT_EQ(rows[2].cells[28], "Presence Of Display Text \"Welcome\"");
    EXPECT_EQ(rows[2].image, 12);
    EXPECT_EQ(rows[3].cells[27], "Failed Tessals (Global)");

    rows.clear();
    ASSERT_TRUE(problem_rows(*far, context, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].image, 4);
    EXPECT_EQ(rows[0].cells[27], "External Link Not Found");
    EXPECT_EQ(rows[0].cells[28], "Request timed out");

    // A link whose host was not found and one refused say which in both of their columns.
    for (const auto& [failure, text] :
         {std::pair{FetchFailure::HostNotFound,
                    "Unable to connect to server: Host name not resolved"},
          std::pair{FetchFailure::Refused, "Unable to connect to server: Connection refused"}})
    {
        far->set_failure_kind(2);
        far->set_fetch_failure(failure);
        EXPECT_EQ(fill_row_columns(*far, context)[3], text);
        rows.clear();
        ASSERT_TRUE(problem_rows(*far, context, rows));
        EXPECT_EQ(rows[0].cells[28], text);
    }
    far->set_failure_kind(1);
    far->set_fetch_failure(FetchFailure::None);

    site.info.CheckExternal = 0;
    site.info.CheckPagesWithBroken = 0;
    site.info.CheckAssertions = 0;
    rows.clear();
    ASSERT_TRUE(problem_rows(*far, context, rows));
    ASSERT_TRUE(problem_rows(*page, context, rows));
    EXPECT_TRUE(rows.empty()) << "switched-off checks give no rows";
}

TEST_F(ListRows, TessalRowsAndTheGlobalPrefix)
{
    CGraphNode* page = site.put("/page.html", 1, kLinkFound);
    {
        const auto lock = site.manager().graph().lock();
        page->own_tessals().push_back(
            tessal_result(kTessalDisplayText, "passed", kTessalPassed, 0));
        page->own_tessals().push_back(tessal_result(kTessalTagText, "global", kTessalFailed, 1));
        page->own_tessals().push_back(tessal_result(kTessalLink, "/a.html", kTessalFailed, 0));
        page->own_tessals().push_back(tessal_result(kTessalLink, "/b.html", kTessalUndecided, 0));
    }
    const std::vector<CListRow> all = tessal_rows(*page, false);
    ASSERT_EQ(all.size(), 3u) << "global results are left out of the page's own rows";
    EXPECT_EQ(all[0].image, 0);
    EXPECT_EQ(all[1].image, 12);
    EXPECT_EQ(all[2].image, 6);
    EXPECT_EQ(all[0].text, "/page.html");

    const std::vector<CListRow> failed = tessal_rows(*page, true);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].text, "GLOBAL  /page.html");
    EXPECT_EQ(failed[1].text, "GLOBAL  /page.html") << "the prefix stays for later rows";
    EXPECT_EQ(failed[1].cells[26], "/a.html");

    TessalList globals;
    globals.push_back(tessal_result(kTessalPresence | kTessalTagText, "meta", kTessalUndecided, 2));
    site.manager().graph().set_global_tessals(globals);
    const std::vector<CListRow> site_rows = global_tessal_rows(site.manager());
    ASSERT_EQ(site_rows.size(), 1u);
    EXPECT_EQ(site_rows[0].text, "GLOBAL  ");
    EXPECT_EQ(site_rows[0].cells[26], "meta");
}
} // namespace
