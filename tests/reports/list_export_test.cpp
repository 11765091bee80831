// list_export_test.cpp: exported lists as comma-separated text and as an HTML table.
#include "reports/list_export.h"

#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr std::int64_t kNow = 925916820; // the report's fixed time form, in UTC below

CExportTable sample_table()
{
    CExportTable table;
    table.titles = {"Path", "Title"};
    table.rows = {{{"/a.html", "Say \"hi\""}, false, 0},
                  {{"/docs/index.html?x=1", ""}, true, 1000000001ULL},
                  {{"http://other.example/<b>", "<script>alert(1)</script>"}, false, 0}};
    return table;
}

class ListExport : public ReportFolderTest
{
protected:
    void SetUp() override
    {
        ReportFolderTest::SetUp();
        const char* tz = std::getenv("TZ");
        m_tz = tz != nullptr ? tz : "";
        m_had_tz = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_had_tz)
            ::setenv("TZ", m_tz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        ReportFolderTest::TearDown();
    }
    std::string exported(const std::string& name, bool selected_only, int expected_result = 0)
    {
        const std::string path = (folder / name).string();
        EXPECT_EQ(export_list_to_file(
                      path, "Broken Links", "http://h", selected_only, sample_table(),
                      [this](int p) { percents.push_back(p); }, kNow),
                  expected_result);
        return read_text_file(path);
    }
    std::vector<int> percents;

private:
    std::string m_tz;
    bool m_had_tz = false;
};

TEST_F(ListExport, CommaSeparatedTextQuotesEveryCellAndEndsWithTheCreatedLine)
{
    EXPECT_EQ(exported("list.CSV", false),
              "Broken Links for site: http://h\r\n"
              "Path,Title,\r\n"
              "\"/a.html\",\"Say \"\"hi\"\"\",\r\n"
              "\"/docs/index.html?x=1\",\"\",\r\n"
              "\"http://other.example/<b>\",\"<script>alert(1)</script>\",\r\n"
              "\"Created by Vorda Plexarium on: May 5, 1999 3:07 PM\"");
    EXPECT_EQ(percents, (std::vector<int>{1, 34, 67}));
    EXPECT_EQ(exported("selected.csv", true),
              "Broken Links for site: http://h\r\nPath,Title,\r\n\"/docs/index.html?x=1\",\"\",\r\n"
              "\"Created by Vorda Plexarium on: May 5, 1999 3:07 PM\"");
}

TEST_F(ListExport, CellsThatLookLikeFormulasStayText)
{
    CExportTable table;
    table.titles = {"Title"};
    for (const char* cell : {"=HYPERLINK(\"x\")", "+1", "-2", "@SUM(A1)", "plain"})
        table.rows.push_back({{cell}, false, 0});
    const std::string path = (folder / "formulas.csv").string();
    ASSERT_EQ(export_list_to_file(path, "c", "s", false, table, nullptr, kNow), 0);
    const std::string text = read_text_file(path);
    for (const char* line : {"\"'=HYPERLINK(\"\"x\"\")\",\r\n", "\"'+1\",\r\n", "\"'-2\",\r\n",
                             "\"'@SUM(A1)\",\r\n", "\"plain\",\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(ListExport, LongCellsAreCutAt299CharactersInsideTheirQuotes)
{
    CExportTable table;
    table.titles = {"Title"};
    table.rows = {{{std::string(400, 'x')}, false, 0},
                  {{std::string(298, 'y') + "\"tail"}, false, 0}};
    const std::string path = (folder / "long.csv").string();
    ASSERT_EQ(export_list_to_file(path, "c", "s", false, table, nullptr, kNow), 0);
    const std::string text = read_text_file(path);
    EXPECT_NE(text.find("\"" + std::string(299, 'x') + "\",\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"" + std::string(298, 'y') + "\"\"\",\r\n"), std::string::npos)
        << "a doubled quote may take the cell to 300";
}

TEST_F(ListExport, HtmlTableLinksPathsAndShowsSiteTextsAsText)
{
    const std::string html = exported("list.html", false);
    EXPECT_TRUE(html.starts_with("<HTML><Head><Title>http://h</Title></Head>"
                                 "<BODY BGCOLOR=\"White\">\r\n<TABLE BORDER>\r\n<TR>\r\n\t"
                                 "<TH ALIGN=\"CENTER\" BGCOLOR=\"White\"  COLSPAN=2>Broken Links "
                                 "for site: http://h\r\n</TR>\r\n"));
    EXPECT_NE(html.find("<TD><A HREF=\"http://h/a.html\">/a.html</A></TD>"), std::string::npos);
    // A default page links to its folder, query kept; an empty cell shows n/a.
    EXPECT_NE(html.find("<A HREF=\"http://h/docs/?x=1\">/docs/index.html?x=1</A></TD>"
                        "\r\n\t<TD>n/a</TD>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<A HREF=\"http://other.example/%3Cb%3E\">http://other.example/&lt;b&gt;"
                        "</A>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("<TD>Say &quot;hi&quot;</TD>"), std::string::npos);
    EXPECT_TRUE(html.ends_with("</TABLE>\r\n<SMALL>Created by Vorda Plexarium on: May 5, 1999 "
                               "3:07 PM</SMALL></BODY></HTML>"));
}

TEST_F(ListExport, TheExtensionChoosesTheWriterAndFailuresNameTheirMessage)
{
    const struct
    {
        const char* path;
        ExportFormat format;
    } cases[] = {{"a.htm", ExportFormat::Html},      {"a.HTML", ExportFormat::Html},
                 {"a.csv", ExportFormat::Csv},       {"a.Csv", ExportFormat::Csv},
                 {"a.txt", ExportFormat::None},      {"dir.csv/a", ExportFormat::None},
                 {"noextension", ExportFormat::None}};
    for (const auto& c : cases)
        EXPECT_EQ(export_format_of(c.path), c.format) << c.path;

    // No writer for the name: refused, and an existing file keeps its bytes.
    std::ofstream(folder / "kept.txt") << "old";
    EXPECT_EQ(export_list_to_file((folder / "kept.txt").string(), "c", "s", false, sample_table(),
                                  nullptr, kNow),
              336);
    EXPECT_EQ(read_text_file(folder / "kept.txt"), "old");
    EXPECT_EQ(export_list_to_file((folder / "missing/list.csv").string(), "c", "s", false,
                                  sample_table(), nullptr, kNow),
              335);
    std::ofstream(folder / "file") << "x";
    EXPECT_EQ(export_list_to_file((folder / "file/list.csv").string(), "c", "s", false,
                                  sample_table(), nullptr, kNow),
              335);
}
} // namespace
