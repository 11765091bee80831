// list_fill_test.cpp: the list kinds' collections and the fill worker: golden row texts of
// every row mode of a small site, the change file, and stopping a fill.
#include "document/list_fill_thread.h"
#include "document/list_kinds.h"

#include "core/assertion_node.h"
#include "document/list_column_layout.h"
#include "platform/string_table.h"
#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace report_test;

namespace
{
using namespace std::chrono_literals;

// The worker's posts, as the main view receives them.
struct CFillMessages
{
    // A window's messages are handled on the thread that created it, so the list is filled on the
    // test's thread, and only while that thread pumps messages. The callback holds this object's
    // address, so the object must stay in place until its destructor destroys the window.
    CFillMessages()
    {
        window = create_window(
            [this](UINT msg, WPARAM code, LPARAM count) -> LRESULT
            {
                // The lowest bit of the code is 1 for the message that ends a fill and 0 for one
                // sent on the way; the count is the number of rows.
                if (msg == kMsgListFill)
                    messages.emplace_back(static_cast<int>(code & 1), static_cast<int>(count));
                return 0;
            });
    }
    ~CFillMessages() { destroy_window(window); }
    bool complete() const { return !messages.empty() && messages.back().first == 1; }

    HWND window = 0;
    std::vector<std::pair<int, int>> messages;
};

// build_fixture makes the site's graph, fill runs a real worker over it for one list kind, and
// render turns the rows into text for the golden file. Tests that need another site skip
// build_fixture and put their own nodes into the empty one.
class ListFill : public CReportSiteTest
{
protected:
    void SetUp() override
    {
        CReportSiteTest::SetUp();
        ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    }

    // A small site with a row for every row mode.
    void build_fixture()
    {
        CGraphNode* index = site.put("/index.html", 1, kLinkFound);
        // The line break inside the title is deliberate: it sends a value of two lines through the
        // row building.
        index->element.set_title("Home\r\nPage");
        // Makes this the row that render marks with " default".
        index->element.set_default_page(true);
        index->element.set_content_flags(kContentJavaScript);
        site.file("/index.html", 2304);
        CGraphNode* a = site.put("/a.html", 1, kLinkFound);
        a->element.set_content_flags(kContentForm);
        site.file("/a.html", 46080);
        CGraphNode* pic = site.put("/pic.gif", 3, kLinkFound);
        pic->set_image_data(CImageData{10, 20, 0, 0, 0});
        site.file("/pic.gif", 500);
        CGraphNode* gone = site.put("/gone.html", 1, kLinkBroken);
        // The two broken files differ in their cause: this one has a status code, /missing.gif
        // only a failure kind.
        gone->set_status_code(404);
        CGraphNode* missing = site.put("/missing.gif", 3, kLinkBroken);
        missing->set_failure_kind(1);
        CGraphNode* far = site.put("http://far.example/", 1, kLinkFound, true);
        CGraphNode* macro = site.put("/macro.d2w", 27, kLinkFound);
        // No link is made to this page, unlike the other pages that the index reaches.
        site.put("/orphan.html", 1, kLinkFound, false, true);
        CGraphNode* mail = site.put("mailto:ann@example.com", 9, kLinkUnchecked);
        site.link(index, a);
        site.link(index, pic);
        site.link(index, gone);
        site.link(index, far);
        site.link(index, macro);
        site.link(index, mail);
        // This gives the index one broken target and /a.html two. The pages with broken links are
        // then two rows, one for each page, and their details three, one for each page and target.
        site.link(a, gone);
        site.link(a, missing);
        {
            // The results of a node belong to the graph's data, so its lock is held while they are
            // added. The inner block gives it up before the site-wide results are set.
            const auto lock = site.manager().graph().lock();
            // One result passes and two fail, so the list of all tessals and the one of failed
            // tessals come out different.
            a->own_tessals().push_back(
                tessal_result(kTessalPresence | kTessalDisplayText, "Welcome", kTessalFailed, 0));
            a->own_tessals().push_back(tessal_result(kTessalTagText, "meta", kTessalPassed, 0));
            a->own_tessals().push_back(tessal_result(kTessalTagText, "global", kTessalFailed, 1));
        }
        TessalList globals;
        globals.push_back(
            tessal_result(kTessalPresence | kTessalTagText, "robots", kTessalUndecided, 2));
        site.manager().graph().set_global_tessals(globals);
        site.info.CheckSlow = 1;
        site.info.SlowThreshold = 1;
    }

    // Holds pointers to the fixture's site and its manager, so a context must not be used after
    // they are gone.
    CListRowContext context_for(int kind) const
    {
        CListRowContext context;
        context.manager = site.info.site_manager();
        context.site = &site.info;
        // These are the masks for a site in a local folder, the same that render uses, so the
        // cells that are filled are the cells that are printed.
        const std::uint32_t mask = list_kind_masks(true)[static_cast<std::size_t>(kind)];
        // The mask is captured by value because the function is called after this one has
        // returned. Testing for a negative column first keeps such a number away from the mask.
        context.shown = [mask](int column)
        { return column >= 0 && !CListColumnLayout::is_column_masked(column, mask); };
        return context;
    }

    // Fills a kind to its end; the rows in order.
    std::vector<CListItem> fill(int kind, const std::string& change_file = {})
    {
        // Declared before the worker so that it is destroyed after it: the window must exist as
        // long as the worker may post to it.
        CFillMessages messages;
        CListFillThread worker;
        CListSource source;
        source.manager = site.info.site_manager();
        source.site = &site.info;
        source.change_file = change_file;
        worker.set_source(kind, source, context_for(kind), messages.window);
        worker.set_flags(list_row_mode(kind));
        worker.request_fill();
        // The wait has to pump messages. A plain sleep would leave the worker's posts undelivered
        // and complete() would stay false until the 20 seconds ran out.
        EXPECT_TRUE(wait_while_pumping([&] { return messages.complete(); }, 20000ms));
        // The worker is closed before its state and rows are read, so that it can't change them
        // meanwhile.
        worker.close();
        EXPECT_EQ(worker.state(), CListFillThread::kFinished);
        std::vector<CListItem> rows = worker.take_rows();
        // The count in the closing message has to agree with the rows handed over.
        EXPECT_EQ(messages.messages.back().second, static_cast<int>(rows.size()));
        return rows;
    }

    // The rows as text: the path, the image, then the shown cells.
    std::string render(int kind, const std::vector<CListItem>& rows) const
    {
        const std::uint32_t mask = list_kind_masks(true)[static_cast<std::size_t>(kind)];
        std::ostringstream out;
        out << "== " << kind << " " << list_view_caption(kind) << "\n";
        for (const CListItem& row : rows)
        {
            out << row.text << " [" << row.image << "]";
            if (row.item_data >= kDefaultPageItemData)
                out << " default";
            // Starts at 1 because column 0 is the row's text, already written at the front of the
            // line.
            for (int column = 1; column < kListColumnCount; ++column)
                if (!CListColumnLayout::is_column_masked(column, mask))
                    out << " | " << row.cell(column);
            out << "\n";
        }
        return out.str();
    }

    CBuiltSite site;
};

TEST(ListKinds, CaptionsRowModesAndMasks)
{
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    const struct
    {
        int kind;
        const char* caption;
        int mode;
    } cases[] = {
        {0, "All Files and Links", 0},
        {2, "HTML Pages", 0},
        {4, "Pages with Broken Links", kRowsLinkingPages},
        {11, "Pages with Active Content", kRowsActiveContent},
        {17, "Files that are being worked on.", 0},
        {28, "Lotus Domino Navigators", 0},
        {32, "Files deleted in the previous day", kRowsPaths},
        {44, "All Problems", kRowsProblems},
        {45, "Pages with Broken Links - Details", kRowsLinkingPages},
        {46, "Tessals", kRowsTessals},
        {47, "Failed Tessals", kRowsTessals | kRowsFailedOnly},
        {48, "Unknown List View Type", 0},
        {-1, "Unknown List View Type", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(list_view_caption(c.kind), c.caption);
        EXPECT_EQ(list_row_mode(c.kind), c.mode);
    }
    // Proves that the numbers from 0 up to the count have no gap; -1 and 48 in the table above are
    // the first numbers outside on either side.
    for (int kind = 0; kind < kListKindCount; ++kind)
        EXPECT_NE(list_view_caption(kind), "Unknown List View Type") << kind;

    // The Virus column (13) shows for a folder and the Actual Speed column (20) for a web site.
    const auto web = list_kind_masks(false);
    const auto local = list_kind_masks(true);
    for (const int kind : {0, 1, 2, 22, 23, 31, 33, 38, 42})
    {
        SCOPED_TRACE(kind);
        const auto k = static_cast<std::size_t>(kind);
        EXPECT_TRUE(CListColumnLayout::is_column_masked(13, web[k]));
        EXPECT_FALSE(CListColumnLayout::is_column_masked(13, local[k]));
        EXPECT_TRUE(CListColumnLayout::is_column_masked(20, local[k]));
    }
    EXPECT_FALSE(CListColumnLayout::is_column_masked(20, web[0]));
    for (int kind = 0; kind < kListKindCount; ++kind)
        EXPECT_TRUE(CListColumnLayout::is_column_masked(14, web[static_cast<std::size_t>(kind)]))
            << "the Status column never shows";
    // Bits 3 to 28 are set, so the deleted files show only columns 0, 1 and 2.
    EXPECT_EQ(local[32], 0x1ffffff8u);
    // Bits 1 to 26 are set, so the problems show only columns 0, 27 and 28.
    EXPECT_EQ(web[44], 0x07fffffeu);
}

TEST(ListKinds, ChangeFileSections)
{
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    // An empty line follows the [Deleted] header, before its path. It must be skipped and not
    // taken for the end of the section.
    const std::string file = "[Added]\r\n/new.html\r\n/img/new.gif\r\n\r\n"
                             "[Deleted]\r\n\r\n/old.html\r\n\r\n"
                             "[Modified]\r\n/index.html";
    const struct
    {
        const char* text;
        // The section names come from the string table, so a section is looked up by the loaded
        // text and not by a fixed word.
        int label;
        std::vector<std::string> paths;
    } cases[] = {
        {file.c_str(), 6213, {"/new.html", "/img/new.gif"}},
        {file.c_str(), 6214, {"/old.html"}},
        {file.c_str(), 6216, {"/index.html"}}, // the last piece has no line end
        {"[Deleted]\r\n", 6213, {}},           // no such section
        {"", 6214, {}},
        {"[Modified]\r\n\r\n\r\n", 6216, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + load_string(c.label));
        EXPECT_EQ(change_section_paths(c.text, load_string(c.label)), c.paths);
    }
}

TEST_F(ListFill, GoldenRowsOfEveryRowMode)
{
    build_fixture();
    // The process id in the name keeps test programs that run at the same time from sharing the
    // file.
    const std::string change_file = (std::filesystem::temp_directory_path() /
                                     ("lvchange-" + std::to_string(::getpid()) + ".dat"))
                                        .string();
    {
        std::ofstream out(change_file, std::ios::binary);
        // /not-in-site.html has no node in the graph, and neither have the deleted paths: a list
        // of deleted files has to take its rows from this file alone. The last deleted entry is a
        // host without any path.
        out << "[Added]\r\n/a.html\r\n/not-in-site.html\r\n\r\n[Deleted]\r\n/old/page.htm\r\n"
               "http://host.example\r\n\r\n[Modified]\r\n/pic.gif\r\n";
    }
    std::string text;
    // Removes the file in its destructor, so it also goes when the fatal check on the golden file
    // leaves the test early.
    const struct CRemove
    {
        std::string path;
        ~CRemove() { std::remove(path.c_str()); }
    } remove_after{change_file};
    // The order of the kinds is the order of the blocks in the golden file, so changing it here
    // changes the expected text too.
    for (const int kind : {0, 1, 2, 3, 4, 9, 11, 15, 21, 22, 32, 39, 41, 42, 44, 45, 46, 47})
        text += render(kind, fill(kind, to_model_path(change_file)));

    const std::string golden = SITE_SOURCE_DIR "/tests/data/list_view/rows.txt";
    // With the variable set, the new text is written first and then read back, so the comparison
    // passes by itself and the changed file has to be looked over by hand. The temporary stream
    // closes at the end of the statement, before the file is opened for reading.
    if (std::getenv("UPDATE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary) << text;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    // The extra parentheses keep the line from being parsed as the declaration of a function.
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected);
}

TEST_F(ListFill, AnEmptyListEndsAtOnceWithCountZero)
{
    // fill() checks that the last message is code 1 with the row count.
    EXPECT_TRUE(fill(kKindAllFilesAndLinks).empty());
    // A change file that can't be opened gives an empty list which still ends with its closing
    // message.
    EXPECT_TRUE(fill(kKindDeletedFiles, "C:/no/such/lvchange.dat").empty());
}

TEST_F(ListFill, AStoppedFillKeepsItsRowsAndHoldsNoNode)
{
    // Enough rows that the fill is still running when its first message arrives; a small site
    // could be finished before the stop.
    for (int i = 0; i < 20000; ++i)
        site.put("/p" + std::to_string(i) + ".html", 1, kLinkFound);
    CFillMessages messages;
    // Held by pointer so that the test can end the worker before it takes the graph away.
    auto worker = std::make_unique<CListFillThread>();
    CListSource source;
    source.manager = site.info.site_manager();
    source.site = &site.info;
    worker->set_source(kKindAllFilesAndLinks, source, context_for(0), messages.window);
    worker->set_flags(0);
    worker->request_fill();
    // Waits for the first message of any kind, not the last, so that the stop falls in the middle
    // of the fill.
    ASSERT_TRUE(wait_while_pumping([&] { return !messages.messages.empty(); }, 20000ms));
    worker->stop_and_wait();
    EXPECT_EQ(worker->state(), CListFillThread::kFinished);
    EXPECT_FALSE(worker->is_busy());
    // Read before take_rows hands the rows over, to be compared with what arrives.
    const int count = worker->row_count();
    std::vector<CListItem> rows = worker->take_rows();
    EXPECT_EQ(static_cast<int>(rows.size()), count) << "every row built so far stays";
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 20000) << "the stop came before the end";
    // Messages posted while the test was blocked in stop_and_wait are still in the queue and are
    // delivered here.
    pump_messages();
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages.back().second, count) << "the last message counts the rows";

    // The graph goes once the worker has ended; the rows hold texts, not nodes.
    worker.reset();
    site.info.set_site_manager(nullptr);
    // Reading each text after the graph is released shows that the row owns it. The rfind from
    // position 0 tests for a prefix.
    for (const CListItem& row : rows)
        ASSERT_EQ(row.text.rfind("/p", 0), 0u);
}

TEST_F(ListFill, TwoBrokenTargetsOfOnePage)
{
    CGraphNode* page = site.put("/page.html", 1, kLinkFound);
    CGraphNode* one = site.put("/one.html", 1, kLinkBroken);
    CGraphNode* two = site.put("/two.html", 1, kLinkBroken);
    site.link(page, one);
    site.link(page, two);
    EXPECT_EQ(fill(kKindPagesWithBrokenLinks).size(), 1u) << "the page is listed once";
    const std::vector<CListItem> details = fill(kKindBrokenLinkDetails);
    ASSERT_EQ(details.size(), 2u) << "once for each target";
    // Column 24 holds the broken target. The two are sorted before comparing, so the test does not
    // depend on the order in which the links are followed.
    std::vector<std::string> targets = {std::string(details[0].cell(24)),
                                        std::string(details[1].cell(24))};
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/one.html", "/two.html"}));
}

TEST_F(ListFill, SiteWideTessalsWithoutPageResults)
{
    TessalList globals;
    globals.push_back(tessal_result(kTessalPresence | kTessalTagText, "a", kTessalUndecided, 2));
    globals.push_back(tessal_result(kTessalTagText, "b", kTessalUndecided, 2));
    site.manager().graph().set_global_tessals(globals);
    const std::vector<CListItem> rows = fill(kKindTessals);
    ASSERT_EQ(rows.size(), 2u);
    // A site-wide rule belongs to no page, so this fixed word, with two blanks after it, stands
    // where the path would be.
    for (const CListItem& row : rows)
        EXPECT_EQ(row.text, "GLOBAL  ");
    EXPECT_TRUE(fill(kKindFailedTessals).empty()) << "failed-only lists no site-wide rules";
}

TEST(ListItem, CellsByColumn)
{
    CListItem item;
    item.text = "/a.html";
    ListRowCells cells;
    cells[1] = "a.html";
    // Column 28 is the last one. With column 2 left empty between two filled cells, the checks
    // show that a gap does not shift the cells behind it.
    cells[28] = "last";
    item.set_cells(cells);
    EXPECT_EQ(item.cell(0), "/a.html");
    EXPECT_EQ(item.cell(1), "a.html");
    EXPECT_EQ(item.cell(2), "");
    EXPECT_EQ(item.cell(28), "last");
    // A column past the last gives an empty text and no failure.
    EXPECT_EQ(item.cell(29), "");
    // Filling the gap afterwards makes a cell in the middle grow; column 28 must still read
    // "last".
    item.set_cell(2, "html");
    EXPECT_EQ(item.cell(2), "html");
    EXPECT_EQ(item.cell(28), "last");
}
} // namespace
