// paged_list_test.cpp: splitting a problem list over pages, the paging line and the anchors.
#include "reports/html_report.h"
#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

namespace
{
const char* const kTemplate = "<!--HEADER-->[H <APPNAME>]<!--/HEADER-->ignored"
                              "<!--HEADBROKEN-->{<!--/HEADBROKEN-->"
                              "<REPEAT>(<BROKEN>|<ERROR>|<REFERENCES>)</REPEAT>"
                              "<!--FOOTBROKEN-->}<PREVIOUSNEXT>#<PAGESTAG><!--/FOOTBROKEN-->"
                              "<!--FOOTER-->[F]<!--/FOOTER-->";

CListSpec broken_spec()
{
    return {"broken.htm", "BROKEN", "<BROKEN>", "No broken links found on this site."};
}

std::vector<CReportRow> numbered_rows(int count)
{
    std::vector<CReportRow> rows;
    for (int k = 0; k < count; ++k)
    {
        CReportRow row;
        row.object.address = "http://h/p" + std::to_string(k);
        rows.push_back(row);
    }
    return rows;
}

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::string kGrey = "<span class=\"grey\">";
} // namespace

struct PagingCase
{
    int items;
    std::vector<std::string> foots; // the foot of each page, in order
};

class PagedList : public ReportFolderTest, public ::testing::WithParamInterface<PagingCase>
{
};

TEST_P(PagedList, WritesOnePagePerFiftyRowsWithExactPaging)
{
    const PagingCase& c = GetParam();
    CHtmlReport report(host, shipped_templates(), CReportSite{});
    report.set_output_folder(folder.string());
    std::string text = kTemplate;
    CError status;
    report.write_list_pages(text, broken_spec(), numbered_rows(c.items), status);
    EXPECT_TRUE(status.ok());
    if (c.items == 0)
    {
        EXPECT_EQ(page("broken.htm"),
                  "[H Vorda Plexarium]<strong>No broken links found on this site.</strong>[F]");
        EXPECT_FALSE(exists("broken2.htm"));
        return;
    }
    int rows_seen = 0;
    for (std::size_t k = 0; k < c.foots.size(); ++k)
    {
        const std::string name = k == 0 ? "broken.htm" : "broken" + std::to_string(k + 1) + ".htm";
        ASSERT_TRUE(exists(name)) << name;
        const std::string text_k = page(name);
        EXPECT_EQ(text_k.rfind("[H Vorda Plexarium]{", 0), 0U) << name;
        const std::string tail = "}" + c.foots[k] + "[F]";
        ASSERT_GE(text_k.size(), tail.size());
        EXPECT_EQ(text_k.substr(text_k.size() - tail.size()), tail) << name;
        rows_seen += count_of(text_k, "(<a href");
    }
    EXPECT_EQ(rows_seen, c.items);
    EXPECT_FALSE(exists("broken" + std::to_string(c.foots.size() + 1) + ".htm"));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PagedList,
    ::testing::Values(
        PagingCase{0, {}}, PagingCase{50, {kGrey + "Previous Next</span>#Page 1 of 1"}},
        PagingCase{51,
                   {kGrey + "Previous </span><a href = \"broken2.htm\">Next</a>#Page 1 of 2",
                    "<a href = \"broken.htm\">Previous</a>" + kGrey + " Next</span>#Page 2 of 2"}},
        PagingCase{100,
                   {kGrey + "Previous </span><a href = \"broken2.htm\">Next</a>#Page 1 of 2",
                    "<a href = \"broken.htm\">Previous</a>" + kGrey + " Next</span>#Page 2 of 2"}},
        PagingCase{
            120,
            {kGrey + "Previous </span><a href = \"broken2.htm\">Next</a>#Page 1 of 3",
             "<a href = \"broken.htm\">Previous</a> <a href =\"broken3.htm\">Next</a>#Page 2 "
             "of 3",
             "<a href = \"broken2.htm\">Previous</a>" + kGrey + " Next</span>#Page 3 of 3"}}));

TEST_F(ReportFolderTest, ObjectsKeepOneAnchorAndPropertiesPagesCountFromZero)
{
    CHtmlReport report(host, shipped_templates(), CReportSite{});
    report.set_output_folder(folder.string());
    report.object_pages_on = 1;
    std::vector<CReportRow> rows = numbered_rows(2);
    CRowValue references;
    references.tag = "<REFERENCES>";
    references.kind = CRowValue::Kind::objects;
    // The second row names the first object again, twice: one anchor in its cell.
    references.objects = {{"http://h/p0", ""}, {"http://h/p0", ""}, {"http://h/q", ""}};
    rows[1].values.push_back(references);
    CRowValue error{"<ERROR>", CRowValue::Kind::text, "404", {}, "<br>\n"};
    rows[0].values.push_back(error);
    rows[0].values.push_back({"<REFERENCES>", CRowValue::Kind::objects, "", {}, "<br>\n"});

    std::string text = kTemplate;
    CError status;
    report.write_list_pages(text, broken_spec(), rows, status);
    EXPECT_TRUE(status.ok());
    const std::string out = page("broken.htm");
    EXPECT_NE(out.find("(<a href = \"properties/objprop0.htm\">http://h/p0</a>|404|)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(<a href = \"properties/objprop1.htm\">http://h/p1</a>|<ERROR>|"
                       "<a href = \"properties/objprop0.htm\">http://h/p0</a><br>\n"
                       "<a href = \"properties/objprop2.htm\">http://h/q</a><br>\n)"),
              std::string::npos)
        << out;
    EXPECT_EQ(report.object_pages.size(), 3U);

    report.set_defaults();
    EXPECT_EQ(report.next_properties_page_name(), "objprop0.htm");
}

TEST_F(ReportFolderTest, HostileSiteTextsShowAsText)
{
    CHtmlReport report(host, shipped_templates(), CReportSite{});
    report.set_output_folder(folder.string());
    CReportRow row;
    static constexpr char kAddress[] = "http://h/\"><script>alert(1)</script>\0\xFF";
    row.object.address = std::string(kAddress, sizeof kAddress - 1);
    row.values.push_back({"<ERROR>", CRowValue::Kind::text, "<b>title</b>", {}, ""});
    std::string text = kTemplate;
    CError status;
    report.write_list_pages(text, broken_spec(), {row}, status);
    const std::string out = page("broken.htm");
    EXPECT_EQ(out.find("<script>"), std::string::npos) << out;
    EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
    EXPECT_EQ(out.find('\0'), std::string::npos);
    EXPECT_NE(out.find("&quot;&gt;&lt;script&gt;"), std::string::npos) << out;
    EXPECT_NE(out.find("\xEF\xBF\xBD"), std::string::npos);
}
