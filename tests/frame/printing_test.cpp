// Printing of the main view to PostScript files without a dialog: the page counts of the Page
// View, the List View, the Site Properties rows and a text, every line of a long list or text
// printed once, and the layout pieces (report paging, cell fitting, text wrapping).
#include "views/main/view_printing.h"

#include "document/list_kinds.h"
#include "tests/frame/site_properties_support.h"

#include <wx/dcmemory.h>
#include <wx/print.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The pages of a PostScript file as the PDF made of it has them.
int pdf_pages(const std::string& ps)
{
    const std::string pdf = ps + ".pdf";
    const std::string convert = "timeout 60 ps2pdf '" + ps + "' '" + pdf + "' >/dev/null 2>&1";
    if (std::system(convert.c_str()) != 0)
        return -1;
    FILE* info = ::popen(("timeout 30 pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r");
    if (info == nullptr)
        return -1;
    int pages = -1;
    char line[512];
    while (std::fgets(line, sizeof line, info) != nullptr)
        if (std::sscanf(line, "Pages: %d", &pages) == 1)
            break;
    ::pclose(info);
    return pages;
}

class Printing : public CSampleSiteWindow
{
protected:
    void SetUp() override
    {
        CSampleSiteWindow::SetUp();
        m_folder = temp_folder() + "printing/";
        fs::create_directories(m_folder);
    }

    // Prints the view's current mode (or the text handed over) to a file; the pages printed,
    // checked against the file and the PDF made of it.
    int print(const std::string& name, const std::string& text = {})
    {
        CViewPrintout printout(view(), print_kind_of(view().get_view_mode(), !text.empty()), text,
                               text.empty() ? std::string() : "Details", nullptr);
        m_path = m_folder + name + ".ps";
        const int pages = print_to_file_for_testing(printout, m_path);
        if (pages == 0)
            return fs::exists(m_path) && fs::file_size(m_path) > 0 ? -1 : 0;
        m_printed = read_file(m_path);
        EXPECT_EQ(pages, printout.page_count());
        EXPECT_EQ(count_of(m_printed, "%%Page: "), static_cast<std::size_t>(pages));
        EXPECT_EQ(pdf_pages(m_path), pages);
        m_lines_per_page = printout.text_lines_per_page();
        m_list_groups = printout.list_report().columns_per_line.size();
        return pages;
    }

    std::string m_folder;
    std::string m_path;
    std::string m_printed;
    int m_lines_per_page = 0;
    std::size_t m_list_groups = 0;
};

TEST_F(Printing, EachViewOfTheSampleSitePrintsItsPages)
{
    ASSERT_TRUE(read_sample_site());
    // The Page View is one drawing fitted to one page.
    ASSERT_EQ(view().get_view_mode(), kModePageView);
    const float zoom = view().zoom();
    EXPECT_EQ(print("page_view"), 1);
    EXPECT_NE(m_printed.find("index.html"), std::string::npos);
    // The screen's picture is laid out as it was.
    EXPECT_EQ(view().zoom(), zoom);

    // The statistics of a small site fit on one page; the title row names the site.
    ASSERT_EQ(view().set_view_mode(kModeSiteProperties), 1);
    EXPECT_EQ(print("site_statistics"), 1);
    EXPECT_NE(m_printed.find("Site Properties"), std::string::npos);
    EXPECT_NE(m_printed.find("Scan Complete"), std::string::npos);

    // The start page's text in the Source View, under its header and footer.
    ASSERT_EQ(view().set_view_mode(kModeSource), 1);
    EXPECT_EQ(print("source_view"), 1);
    EXPECT_NE(m_printed.find("Sample site"), std::string::npos);
    EXPECT_NE(m_printed.find("Page 1"), std::string::npos);

    // The List View of links not found: one page per group of columns, each row's path on
    // every one of them, under the report's title.
    view().show_list_view(kKindLinksNotFound);
    ASSERT_TRUE(wait_while_pumping(
        [this]
        {
            wxTheApp->ProcessPendingEvents();
            return view().list_control() != nullptr && !view().list_control()->is_filling() &&
                   view().list_row_count(false) > 0;
        },
        std::chrono::seconds(20)));
    const int rows = view().list_row_count(false);
    const int pages = print("list_view");
    ASSERT_GE(m_list_groups, 1u);
    EXPECT_EQ(pages, static_cast<int>(m_list_groups));
    EXPECT_EQ(count_of(m_printed, "List View Report - "), m_list_groups);
    EXPECT_NE(
        m_printed.find("(List View Report - Links Not Found - " + std::to_string(rows) + " Items)"),
        std::string::npos);
    EXPECT_NE(m_printed.find("(" SITE_SOURCE_DIR "/resources/sample-site/index.html)"),
              std::string::npos);
    EXPECT_EQ(count_of(m_printed, "contact.html"), static_cast<std::size_t>(pages));
}

TEST_F(Printing, TheSelectionChoicePrintsTheSourceViewsSelection)
{
    ASSERT_TRUE(read_sample_site());
    ASSERT_EQ(view().set_view_mode(kModeSource), 1);
    auto* editor = dynamic_cast<wxStyledTextCtrl*>(wxWindow::FindWindowById(1107, &view()));
    ASSERT_NE(editor, nullptr);
    wxPrintDialogData data;
    ASSERT_TRUE(view().OnPreparePrinting(data));
    EXPECT_FALSE(data.GetEnableSelection());
    EXPECT_FALSE(data.GetEnablePageNumbers());

    const std::string text = editor->GetText().utf8_string();
    const std::size_t start = text.find("<h1>");
    ASSERT_NE(start, std::string::npos);
    editor->SetSelection(static_cast<long>(start), static_cast<long>(start + 20));
    ASSERT_TRUE(view().OnPreparePrinting(data));
    EXPECT_TRUE(data.GetEnableSelection());

    data.SetSelection(true);
    CViewPrintout printout(view(), PrintKind::Text, {}, {}, &data);
    const std::string path = m_folder + "selection.ps";
    EXPECT_EQ(print_to_file_for_testing(printout, path), 1);
    const std::string printed = read_file(path);
    EXPECT_NE(printed.find("(" + text.substr(start, 20) + ")"), std::string::npos);
    EXPECT_EQ(printed.find("</body>"), std::string::npos);
}

TEST_F(Printing, AnEmptyListViewPrintsNothingAndOffersNoPrint)
{
    ASSERT_TRUE(read_sample_site());
    for (const int mode : {kModePageView, kModeSource, kModeSiteProperties})
    {
        SCOPED_TRACE(mode);
        ASSERT_EQ(view().set_view_mode(mode), 1);
        EXPECT_TRUE(view().can_print());
        EXPECT_TRUE(view().can_print_preview());
    }
    view().show_list_view(kKindLinksNotFound);
    view().reset_list_view();
    ASSERT_EQ(view().get_view_mode(), kModeList);
    EXPECT_EQ(view().list_row_count(false), 0);
    EXPECT_FALSE(view().can_print());
    EXPECT_FALSE(view().can_print_preview());
    EXPECT_EQ(print("empty_list"), 0);
}

TEST_F(Printing, LongSettingsListsGoOnOnTheNextPagesWithEveryLineOnce)
{
    ASSERT_TRUE(read_sample_site());
    constexpr int kPaths = 300;
    for (int i = 0; i < kPaths; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/excluded-%04d/", i);
        m_document->site().exclude_paths.push_back(name);
    }
    ASSERT_EQ(view().set_view_mode(kModeSiteProperties), 1);
    view().set_site_props_order(1);
    const int pages = print("site_settings");
    // 300 lines at the row spacing of a sheet do not fit on one or two sheets.
    EXPECT_GE(pages, 3);
    for (int i = 0; i < kPaths; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "excluded-%04d", i);
        EXPECT_EQ(count_of(m_printed, name), 1u) << name;
    }
    // A local site's root shows as its folder here.
    EXPECT_NE(m_printed.find("(" SITE_SOURCE_DIR "/resources/sample-site/)"), std::string::npos);
    // The rows after the list follow it on its last page.
    const std::size_t last_page = m_printed.rfind("%%Page: ");
    EXPECT_NE(m_printed.find("Realms:", last_page), std::string::npos);
    EXPECT_EQ(m_printed.find("Realms:"), m_printed.rfind("Realms:"));
    view().set_site_props_order(0);
}

TEST_F(Printing, ThePreviewShowsThePrintedPagesInAnyOrder)
{
    ASSERT_TRUE(read_sample_site());
    for (int i = 0; i < 200; ++i)
        m_document->site().exclude_paths.push_back("/hidden/" + std::to_string(i) + "/");
    ASSERT_EQ(view().set_view_mode(kModeSiteProperties), 1);
    view().set_site_props_order(1);
    const int printed = print("preview_pages");
    ASSERT_GE(printed, 2);

    // The preview measures with the screen's fonts and its own paper, so its count is its own;
    // it knows it before the first page shows, and a later page can show first.
    wxPrintDialogData data;
    auto* printout = new CViewPrintout(view(), PrintKind::SiteProperties, {}, {}, nullptr);
    auto* preview = new wxPrintPreview(printout, nullptr, &data);
    ASSERT_TRUE(preview->IsOk());
    auto* frame = new wxPreviewFrame(preview, m_frame, "preview");
    frame->Initialize();
    EXPECT_TRUE(preview->RenderPage(2));
    EXPECT_GE(printout->page_count(), 2);
    EXPECT_EQ(preview->GetMaxPage(), printout->page_count());
    EXPECT_TRUE(preview->RenderPage(printout->page_count()));
    EXPECT_TRUE(preview->RenderPage(1));
    frame->Close(true);
    wxTheApp->ProcessIdle();
    view().set_site_props_order(0);
}

TEST_F(Printing, ATextOfExactlyOnePageIsOnePage)
{
    // The number of lines a page holds comes from the page and the font; then a text of that
    // many lines is one page, one more line makes two.
    ASSERT_EQ(print("probe", "probe"), 1);
    EXPECT_NE(m_printed.find("Details"), std::string::npos);
    const int lines = m_lines_per_page;
    ASSERT_GT(lines, 20);
    const auto text_of = [](int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        return text;
    };
    EXPECT_EQ(print("one_page", text_of(lines)), 1);
    EXPECT_EQ(print("two_pages", text_of(lines + 1)), 2);
    EXPECT_EQ(print("three_pages", text_of(3 * lines)), 3);
    for (int i = 0; i < 3 * lines; ++i)
        ASSERT_EQ(count_of(m_printed, "(line " + std::to_string(i) + ")"), 1u) << i;
}

TEST(ListReport, PagesAreGroupsTimesBlocksOfRows)
{
    const auto report_of = [](std::size_t rows, std::vector<int> columns_per_line)
    {
        CListPrintLines report;
        report.columns_per_line = std::move(columns_per_line);
        report.rows.resize(rows * report.columns_per_line.size());
        return report;
    };
    const struct
    {
        std::size_t rows;
        std::vector<int> columns;
        int rows_per_page;
        int pages;
    } cases[] = {
        {100, {3, 2, 2}, 40, 9}, // rows 1-40 in three groups, then 41-80, then 81-100
        {40, {3, 2, 2}, 40, 3},  {41, {5}, 40, 2}, {0, {5}, 40, 0},
        {1, {5}, 40, 1},         {10, {}, 40, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(list_report_page_count(report_of(c.rows, c.columns), c.rows_per_page), c.pages);
    }
    // Every group after the first repeats the first column.
    const CListPrintLines report = report_of(1, {3, 2, 3});
    EXPECT_EQ(list_report_group_columns(report, 0), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(list_report_group_columns(report, 1), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(list_report_group_columns(report, 2), (std::vector<std::size_t>{0, 4, 5}));
}

TEST(DrawFitted, CutsACellToItsWidthOnOneLine)
{
    // Every character is 10 units wide.
    const auto measure = [](const std::string& text) { return static_cast<int>(text.size()) * 10; };
    const struct
    {
        const char* text;
        int width;
        const char* fitted;
    } cases[] = {
        {"abc", 50, "abc"},    // with two blanks exactly as wide: kept whole
        {"abcde", 60, "a..."}, // too wide: cut until it fits with "...  "
        {"two\r\nlines", 200, "two  lines"},
        {"abcdefgh", 30, "..."}, // nothing of the text fits beside the dots
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fitted_text(c.text, c.width, measure), c.fitted);
    }
    // A cut never splits a UTF-8 character.
    EXPECT_EQ(fitted_text("\xc3\xa9\xc3\xa9\xc3\xa9", 70, measure), "\xc3\xa9...");
}

TEST(TextPage, WrapsLikeAnEditBox)
{
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    const int ten = dc.GetTextExtent("0123456789").x;
    // Words break after blanks; a word longer than the line breaks where it overflows; a tab
    // moves to the next eighth column; the page ends after max_lines lines.
    const wxString text = "aaaa bbbb cccc\r\n0123456789012345\r\n\tx\r\n\r\nlast";
    const CTextPage page = layout_text_page(dc, text, 0, ten, 10);
    EXPECT_EQ(page.lines, (std::vector<wxString>{"aaaa bbbb", "cccc", "0123456789", "012345",
                                                 "        x", "", "last"}));
    EXPECT_EQ(page.consumed, text.length());

    const CTextPage first = layout_text_page(dc, text, 0, ten, 3);
    EXPECT_EQ(first.lines.size(), 3u);
    EXPECT_EQ(text.Mid(first.consumed).rfind("012345\r\n", 0), 0u);
    const CTextPage rest = layout_text_page(dc, text, first.consumed, ten, 10);
    EXPECT_EQ(rest.lines.front(), "012345");
    EXPECT_EQ(first.consumed + rest.consumed, text.length());
}

} // namespace
