// list_ctrl_test.cpp: the List View's control under Xvfb: sorting, the selection queries and
// command tests, print lines, golden exports, and fills that replace or stop one another.
#include "document/command_ids.h"
#include "views/list/site_list_ctrl.h"

#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "platform/string_table.h"
#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <cstdio>
#include <fstream>

using namespace report_test;

namespace
{
using namespace std::chrono_literals;

struct CRecordingHost final : CSiteListHost
{
    explicit CRecordingHost(CPlexariumDoc& doc) : document(doc) {}
    CPlexariumDoc& list_document() override { return document; }
    void on_list_fill_progress(WPARAM code, LPARAM count) override
    {
        progress.emplace_back(static_cast<int>(code), static_cast<int>(count));
    }
    void list_page_selected(const std::string& path) override { selected.push_back(path); }
    void list_selection_cleared() override { ++cleared; }
    void list_show_page_view() override { ++page_view; }
    bool tree_can_delete() const override { return tree; }
    bool tree_is_single_file_selected() const override { return tree; }
    bool tree_can_edit_file() const override { return tree; }
    bool tree_can_rename() const override { return tree; }
    bool tree_can_show_source() const override { return tree; }
    bool complete() const { return !progress.empty() && progress.back().first == 1; }

    CPlexariumDoc& document;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> selected;
    int cleared = 0;
    int page_view = 0;
    bool tree = false;
};

CListItem row(const std::string& path, const std::vector<std::pair<int, std::string>>& cells = {},
              int image = 0)
{
    CListItem item;
    item.text = path;
    item.image = image;
    ListRowCells texts;
    for (const auto& [column, text] : cells)
        texts[static_cast<std::size_t>(column)] = text;
    item.set_cells(texts);
    return item;
}

class ListCtrl : public CReportSiteTest
{
protected:
    void SetUp() override
    {
        CReportSiteTest::SetUp();
        ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
        m_frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(900, 500));
        m_list = new CSiteListCtrl(m_frame, m_host);
        m_frame->Show();
    }
    void TearDown() override
    {
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_document.site().set_site_manager(nullptr);
        CReportSiteTest::TearDown();
    }
    // The shown columns of a kind, then the rows.
    void show(int kind, std::vector<CListItem> rows)
    {
        m_list->set_kind(kind);
        m_list->rebuild_columns();
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].item_data = i;
        m_list->set_rows_for_testing(std::move(rows));
    }
    // The column titles in the order they are shown.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(m_list->column_count()));
        for (int i = 0; i < m_list->column_count(); ++i)
            out.push_back(m_list->layout().column(m_list->logical_column(i)).title);
        return out;
    }
    void select(const std::vector<long>& items)
    {
        m_list->clear_selection();
        for (const long item : items)
            m_list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    int index_of(int logical) const
    {
        for (int i = 0; i < m_list->column_count(); ++i)
            if (m_list->logical_column(i) == logical)
                return i;
        return -1;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < m_list->row_count(); ++i)
            out.push_back(m_list->row(i).text);
        return out;
    }
    bool wait_complete()
    {
        return wait_while_pumping(
            [this]
            {
                wxTheApp->ProcessPendingEvents();
                return m_host.complete();
            },
            20000ms);
    }

    std::unique_ptr<CPlexariumDoc> m_document_owner = std::make_unique<CPlexariumDoc>();
    CPlexariumDoc& m_document = *m_document_owner;
    CRecordingHost m_host{m_document};
    CBuiltSite site;
    wxFrame* m_frame = nullptr;
    CSiteListCtrl* m_list = nullptr;
};

TEST_F(ListCtrl, SortsByTextNumbersAndDecimals)
{
    const struct
    {
        int column;
        std::vector<std::string> texts;
        std::vector<std::string> ascending; // the paths after the first click
    } cases[] = {
        {1, {"b.html", "A.html", "c.html"}, {"/1", "/0", "/2"}}, // text, ignoring case
        {7, {"10", "n/a", "9", "0"}, {"/1", "/3", "/2", "/0"}},  // "n/a" before 0
        {17, {"2", "100", "30"}, {"/0", "/2", "/1"}},            // numbers, not texts
        {21, {"1.50", "n/a", "0.25", "12.00"}, {"/1", "/2", "/0", "/3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.column);
        std::vector<CListItem> rows;
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            rows.push_back(row("/" + std::to_string(i), {{c.column, c.texts[i]}}));
        show(kKindAllFilesAndLinks, std::move(rows));
        CSiteListCtrl::sort_directions().fill(1);
        const int index = index_of(c.column);
        ASSERT_GE(index, 0);
        m_list->sort_by_column(index);
        EXPECT_EQ(paths(), c.ascending);
        EXPECT_EQ(CSiteListCtrl::sort_directions()[static_cast<std::size_t>(index)], 0);
        m_list->sort_by_column(index);
        std::vector<std::string> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(paths(), descending);
    }
}

TEST_F(ListCtrl, SortCarriesTheSelectionAlong)
{
    show(kKindAllFilesAndLinks,
         {row("/b", {{1, "b"}}), row("/a", {{1, "a"}}), row("/c", {{1, "c"}})});
    select({0});
    CSiteListCtrl::sort_directions().fill(1);
    m_list->sort_by_column(index_of(1));
    ASSERT_EQ(m_list->selected_rows(), std::vector<long>{1});
    EXPECT_EQ(m_list->row(1).text, "/b");
}

TEST_F(ListCtrl, SelectionQueriesAndCommandTests)
{
    CGraphNode* page = site.put("/page.html", 1, kLinkFound);
    site.put("/gone.html", 1, kLinkBroken);
    site.put("/new.html", 1, kLinkUnchecked);
    CGraphNode* robots = site.put("/private.html", 1, kLinkFound);
    robots->element.set_robots_excluded(true);
    (void)page;
    m_document.site().set_site_manager(site.info.take_site_manager());
    const std::vector<std::string> texts = {"/page.html",   "/page.html",        "/gone.html",
                                            "GLOBAL  ",     "http://x.example/", "/new.html",
                                            "/private.html"};
    const struct
    {
        const char* name;
        int kind;
        std::vector<long> selected;
        bool tree;
        // single page, copy, page target, strict target, view links, open with, rename,
        // source, fix link, re-check, has files
        std::array<int, 11> expected;
        const char* check_text;
    } cases[] = {
        {"one page", 2, {0}, false, {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1}, "Re-Check &Link"},
        {"none, tree has a file",
         2,
         {},
         true,
         {0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0},
         "Re-Check &Links"},
        {"none, tree empty", 2, {}, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Re-Check &Links"},
        {"two rows of one page, details",
         45,
         {0, 1},
         false,
         {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1},
         "Re-Check &Link"},
        {"two rows of one page, elsewhere",
         2,
         {0, 1},
         false,
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1},
         "Re-Check &Links"},
        {"two pages, details",
         45,
         {0, 2},
         false,
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1},
         "Re-Check &Links"},
        {"broken link", 39, {2}, false, {1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1}, "Re-Check &Link"},
        {"site-wide Tessal row",
         46,
         {3},
         false,
         {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0},
         "Re-Check &Link"},
        {"external address", 41, {4}, false, {1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0}, "Re-Check &Link"},
        {"unchecked page", 2, {5}, false, {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1}, "Check &Link"},
        {"robots.txt excludes it",
         2,
         {6},
         false,
         {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1},
         "Re-Check &Link"},
        {"several, one excluded",
         2,
         {5, 6},
         false,
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1},
         "Re-Check &Links"},
        {"deleted files", 32, {0}, true, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Re-Check &Link"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CListItem> rows;
        rows.reserve(texts.size());
        for (const std::string& text : texts)
            rows.push_back(row(text));
        show(c.kind, std::move(rows));
        m_host.tree = c.tree;
        select(c.selected);
        const std::array<int, 11> got = {
            m_list->is_single_page_selected() ? 1 : 0,
            m_list->can_copy(),
            m_list->has_single_page_target(),
            m_list->has_single_page_target_strict(),
            m_list->can_view_links(),
            m_list->can_open_with(),
            m_list->can_rename(),
            m_list->can_show_source(),
            m_list->can_fix_link(),
            m_list->can_recheck_link(),
            m_list->selection_has_files(),
        };
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(m_list->check_link_menu_text(), c.check_text);
        EXPECT_EQ(m_list->has_rows(), 1);
    }

    // The paths of the selection, a site-wide row's prefix taken off.
    show(kKindTessals, {row("/a.html"), row("GLOBAL  "), row("GLOBAL  /b.html")});
    select({0, 1, 2});
    std::vector<std::string> selected;
    m_list->get_selected_paths(selected);
    EXPECT_EQ(selected, (std::vector<std::string>{"/a.html", "", "/b.html"}));
    std::string text;
    m_list->get_selected_paths_text(text);
    EXPECT_EQ(text, "/a.html\r\n\r\n/b.html\r\n");
    EXPECT_EQ(m_list->paths_text(), "/a.html\r\nGLOBAL  \r\nGLOBAL  /b.html\r\n")
        << "the copied paths keep the prefix";

    show(kKindHTMLPages, {});
    EXPECT_EQ(m_list->has_rows(), 0);
}

TEST_F(ListCtrl, SelectingARowMakesItsPageCurrent)
{
    show(kKindTessals, {row("/a.html"), row("GLOBAL  "), row("/b.html")});
    m_list->select_row("GLOBAL  ");
    wxTheApp->ProcessPendingEvents();
    ASSERT_FALSE(m_host.selected.empty());
    EXPECT_EQ(m_host.selected.back(), "") << "a site-wide row selects the empty path";
    m_list->clear_selection();
    m_list->select_all();
    EXPECT_EQ(m_list->selected_rows().size(), 3u);
    EXPECT_EQ(m_host.selected.back(), "/a.html");
    m_list->select_row("/nowhere");
    EXPECT_TRUE(m_list->selected_rows().empty());
}

TEST_F(ListCtrl, PrintLinesOfAWideList)
{
    show(kKindAllFilesAndLinks,
         {row("/a.html", {{1, "a.html"}, {2, "html"}, {4, "A\ttitle"}}), row("/b.gif")});
    select({1});
    CListPrintLines lines;
    // A page about three columns wide.
    const int column_width = m_list->GetColumnWidth(0);
    ASSERT_EQ(m_list->prepare_print_rows(lines, 3 * column_width, 10, 0), 1);
    ASSERT_GT(lines.headers.size(), 1u) << "a wide list prints in several line groups";
    EXPECT_EQ(lines.columns_per_line.size(), lines.headers.size());
    EXPECT_EQ(lines.rows.size(), 2 * lines.headers.size());
    for (const std::string& header : lines.headers)
        EXPECT_EQ(header.rfind("Path\t", 0), 0u) << "each group begins with the first column";
    EXPECT_EQ(lines.widths.size(), static_cast<std::size_t>(m_list->column_count()));
    EXPECT_EQ(lines.alignment[0], 0);
    EXPECT_EQ(lines.alignment[2], 1) << "Extension";
    for (const std::string& line : lines.rows)
        EXPECT_EQ(line.find("A\ttitle"), std::string::npos) << "tabs are taken out of cells";

    ASSERT_EQ(m_list->prepare_print_rows(lines, 3 * column_width, 10, 1), 1);
    EXPECT_EQ(lines.rows.size(), lines.headers.size()) << "only the selected row";
    EXPECT_EQ(lines.rows[0].rfind("/b.gif\t", 0), 0u);
}

TEST_F(ListCtrl, GoldenExports)
{
    // The columns Path, Filename, Extension, HTTP Code of kind 39.
    std::vector<CListItem> rows = {
        row("/docs/", {{1, "***"}, {2, "***"}, {3, "200"}}),
        row("/a \"quoted\" <b>.html", {{1, "a \"quoted\" <b>.html"}, {2, "html"}, {3, ""}}),
        row("http://far.example/x?a=1&b=2", {{1, "x"}, {2, "***"}, {3, "=SUM(A1)"}}),
    };
    show(kKindLinksNotFound, std::move(rows));
    CListItem home = m_list->row(0);
    select({1});
    CExportTable table = m_list->export_table();
    ASSERT_EQ(table.titles, (std::vector<std::string>{"Path", "Filename", "Extension", "HTTP Code",
                                                      "Inbound Links"}));
    table.rows[0].item_data += kDefaultPageItemData;
    const std::int64_t now = 946728000; // 2000-01-01 12:00 UTC
    for (const auto& [name, html, selected_only] :
         {std::tuple{"export.csv", false, false}, std::tuple{"export.html", true, false},
          std::tuple{"export_selected.csv", false, true}})
    {
        SCOPED_TRACE(name);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* file = ::open_memstream(&buffer, &size);
        ASSERT_NE(file, nullptr);
        const bool written =
            html ? ::export_html(file, "Links Not Found", "C:/site/", selected_only, table, {}, now)
                 : ::export_csv(file, "Links Not Found", "C:/site/", selected_only, table, {}, now);
        std::fclose(file);
        const std::string text(buffer, size);
        std::free(buffer);
        EXPECT_TRUE(written);
        const std::string golden = std::string(SITE_SOURCE_DIR "/tests/data/list_view/") + name;
        if (std::getenv("UPDATE_GOLDEN") != nullptr)
            std::ofstream(golden, std::ios::binary) << text;
        std::ifstream in(golden, std::ios::binary);
        ASSERT_TRUE(in) << golden;
        EXPECT_EQ(text, std::string((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>()));
    }
}

TEST_F(ListCtrl, ANewFillEndsTheOldOneFirstAndClosingEmptiesTheList)
{
    for (int i = 0; i < 20000; ++i)
        site.put("/p" + std::to_string(i) + ".html", 1, kLinkFound);
    site.put("/only.gif", 3, kLinkFound);
    m_document.site().set_site_manager(site.info.take_site_manager());
    m_list->set_kind(kKindAllFilesAndLinks);
    m_list->fill_list(1);
    // Straight away another kind: the first worker is stopped before the list is emptied, so
    // none of its rows shows in the new list.
    m_list->set_kind(42);
    m_list->fill_list(1);
    ASSERT_TRUE(wait_complete());
    ASSERT_EQ(m_list->row_count(), 1u);
    EXPECT_EQ(m_list->row(0).text, "/only.gif");
    EXPECT_EQ(m_host.progress.back(), std::make_pair(1, 1));
    EXPECT_EQ(m_host.progress.front(), std::make_pair(0, 0)) << "a fill starts at 0";

    m_host.progress.clear();
    m_list->set_kind(kKindAllFilesAndLinks);
    m_list->fill_list(1);
    ASSERT_TRUE(wait_while_pumping(
        [this]
        {
            wxTheApp->ProcessPendingEvents();
            return m_list->row_count() > 0;
        },
        20000ms));
    // The site goes: the fill stops first, then the rows go with it.
    m_list->clear_rows();
    EXPECT_FALSE(m_list->is_filling());
    EXPECT_EQ(m_list->row_count(), 0u);
    EXPECT_EQ(m_list->GetItemCount(), 0);
    m_document.site().set_site_manager(nullptr);
    pump_messages();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(m_list->row_count(), 0u) << "no late batch arrives";
}
} // namespace

namespace
{
TEST_F(ListCtrl, ColumnCommandsChangeAndKeepTheLayout)
{
    show(kKindHTMLPages, {});
    const std::size_t shown = titles().size();
    m_list->set_chosen_header_column(4); // Title
    ASSERT_TRUE(m_list->run_column_command(kCmdDeleteColumn));
    const std::vector<std::string> without = titles();
    EXPECT_EQ(without.size(), shown - 1);
    EXPECT_EQ(std::count(without.begin(), without.end(), "Title"), 0);

    // The removed column comes back after the column chosen on the header; the layout is kept.
    m_list->set_chosen_header_column(0);
    ASSERT_TRUE(m_list->run_column_command(CListColumnLayout::add_command(4)));
    ASSERT_GE(titles().size(), 2u);
    EXPECT_EQ(titles()[1], "Title");
    CListColumnLayout saved;
    saved.load(m_list->layout().name());
    EXPECT_EQ(saved.column(4).position, m_list->layout().column(4).position);

    m_list->set_chosen_header_column(0);
    ASSERT_TRUE(m_list->run_column_command(kCmdDeleteColumn)) << "the Path column stays";
    EXPECT_EQ(titles()[0], "Path");
    ASSERT_TRUE(m_list->run_column_command(kCmdResetColumns));
    EXPECT_EQ(titles().size(), shown);
    EXPECT_EQ(titles()[1], "Filename");
    EXPECT_FALSE(m_list->run_column_command(kCmdMarkForDeployment)) << "not a column command";
}

TEST_F(ListCtrl, TheHeaderMenuOffersDeleteOnlyForColumnsThatMayGo)
{
    const struct
    {
        int kind;
        bool path;
        bool deletable;
    } cases[] = {{kKindHTMLPages, false, true},        {kKindHTMLPages, true, false},
                 {kKindAllProblems, false, false},     {kKindAllProblems + 1, false, false},
                 {kKindAllProblems + 2, false, false}, {kKindAllProblems + 3, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        show(c.kind, {});
        ASSERT_GE(m_list->column_count(), 2);
        const int column = m_list->logical_column(c.path ? index_of(0) : 1);
        m_list->set_chosen_header_column(column);
        const std::unique_ptr<wxMenu> menu = m_list->make_header_menu();
        ASSERT_NE(menu, nullptr);
        const wxMenuItem* item = menu->FindItem(wx_id_of(kCmdDeleteColumn));
        EXPECT_EQ(item != nullptr, c.deletable);
        if (item != nullptr)
        {
            EXPECT_EQ(item->GetItemLabelText().utf8_string(),
                      "Delete " + m_list->layout().column(column).title + " Column");
        }
        EXPECT_NE(menu->FindItem(wx_id_of(kCmdResetColumns)), nullptr);
    }
    // A right click beside the last header shows no menu.
    m_list->set_chosen_header_column(-1);
    EXPECT_EQ(m_list->make_header_menu(), nullptr);
}

TEST_F(ListCtrl, DraggingAHeaderMovesItsColumnInTheLayoutAndAClickStillSorts)
{
    show(kKindHTMLPages, {row("/b.html"), row("/a.html")});
    wxWindow* header = m_list->header_window();
    ASSERT_NE(header, nullptr);
    // The middle of a control column on the header.
    const auto middle = [this](int index)
    {
        int x = 0;
        for (int i = 0; i < index; ++i)
            x += m_list->GetColumnWidth(i);
        return x + m_list->GetColumnWidth(index) / 2;
    };
    const auto press = [&](wxEventType type, int x)
    {
        wxMouseEvent event(type);
        event.SetEventObject(header);
        event.SetPosition(wxPoint(x, 5));
        event.SetLeftDown(type == wxEVT_LEFT_DOWN);
        header->GetEventHandler()->ProcessEvent(event);
    };
    ASSERT_GE(m_list->column_count(), 4);
    const std::vector<std::string> before = titles();

    // Column 1 is dragged onto column 3.
    press(wxEVT_LEFT_DOWN, middle(1));
    press(wxEVT_LEFT_UP, middle(3));
    std::vector<std::string> expected = before;
    const std::string moved = expected[1];
    expected.erase(expected.begin() + 1);
    expected.insert(expected.begin() + 3, moved);
    EXPECT_EQ(titles(), expected);
    CListColumnLayout saved;
    saved.load(m_list->layout().name());
    for (int column = 0; column < kListColumnCount; ++column)
        EXPECT_EQ(saved.column(column).position, m_list->layout().column(column).position)
            << "the new order is saved";

    // Dragged back to the front of the list, then released where it was pressed: a click,
    // which sorts and moves nothing.
    press(wxEVT_LEFT_DOWN, middle(3));
    press(wxEVT_LEFT_UP, middle(1));
    EXPECT_EQ(titles(), before);
    show(kKindHTMLPages, {row("/b.html"), row("/a.html")});
    press(wxEVT_LEFT_DOWN, middle(0));
    press(wxEVT_LEFT_UP, middle(0) + 1);
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(CSiteListCtrl::sorted_column(), 0);
    EXPECT_FALSE(header->HasCapture());
}
} // namespace

TEST_F(ListCtrl, APasswordInAnAddressIsShownAsSixAsterisks)
{
    // Column 28 holds a problem's information: here a broken link's address.
    show(kKindAllProblems,
         {row("http://Ann:PaSS@far.example/x", {{28, "http://Bo:Zz9@other.example/"}})});
    EXPECT_EQ(m_list->GetItemText(0, 0).utf8_string(), "http://Ann:******@far.example/x");
    const int information = index_of(28);
    ASSERT_GE(information, 0);
    EXPECT_EQ(m_list->GetItemText(0, information).utf8_string(), "http://Bo:******@other.example/");
    // The row keeps the address itself, which its commands act on.
    EXPECT_EQ(m_list->row(0).text, "http://Ann:PaSS@far.example/x");
}
