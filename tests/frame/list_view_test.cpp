// list_view_test.cpp: the List View in the main window under Xvfb: every list kind of the
// sample site opens with its caption and count, the Export List View command, closing the site
// while a list is shown, Defect on a selection, and a picture of the All Problems list for the
// documentation.
#include "core/url.h"
#include "dialogs/dlg_export.h"
#include "document/command_ids.h"
#include "document/plexarium_doc.h"
#include "engine/graph/graph_node.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/defect_entry.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/menu_commands.h"
#include "views/list/site_list_ctrl.h"
#include "views/main/plexarium_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/statbmp.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Fixture of the list tests: each one starts with a shown frame whose document has already read
// the sample site, so a test only has to choose a list kind. show_and_wait() is the usual way in,
// and what follows it may rely on a complete list.
class ListViewTest : public CMainWindowTest
{
protected:
    void SetUp() override
    {
        make_frame({40, 40, 1100, 720});
        ASSERT_TRUE(read_site(sample_site_address()));
    }

    // The export answer is static, so it would outlive the test. It can hold a reference to a
    // local of the test body, so it is dropped before the next test can open the dialog.
    void TearDown() override
    {
        CDlgExportFiles::set_answer_for_testing(nullptr);
        destroy_frame();
    }

    CPlexariumView& view() { return *m_frame->get_main_view(); }

    // Shows a kind and waits until its fill is complete.
    bool show_and_wait(int kind)
    {
        view().show_list_view(kind);
        // The caption search alone does not prove completion: the text during a fill, "50 item(s)
        // found... Working...", contains "item(s) found." as well. is_filling() is what tells the
        // two apart, so both conditions must stay.
        return wait_while_pumping(
            [this]
            {
                wxTheApp->ProcessPendingEvents();
                return view().list_caption_text().find("item(s) found.") != std::string::npos &&
                       !view().list_control()->is_filling();
            },
            20s);
    }
};

TEST_F(ListViewTest, EveryKindOpensWithItsCaptionAndCount)
{
    int non_empty = 0;
    for (int kind = 0; kind < kListKindCount; ++kind)
    {
        // A failure inside the loop is reported with the kind's number, as the checks are the same
        // for each kind.
        SCOPED_TRACE(kind);
        ASSERT_TRUE(show_and_wait(kind));
        EXPECT_EQ(view().get_view_mode(), kModeList);
        const std::size_t rows = view().list_control()->row_count();
        // The expected caption has three parts joined by " - ": string 125, the kind's own
        // caption, and string 109 with the row count put in. The count comes from the list itself,
        // so caption and rows must agree.
        const std::string expected = load_string(125) + " - " +
                                     CPlexariumView::list_view_caption(kind) + " - " +
                                     format_string(109, {std::to_string(rows)});
        EXPECT_EQ(view().list_caption_text(), expected);
        // row_count() counts the list's own rows and GetItemCount() what the wx control believes
        // it shows; a difference would mean blank or unreachable rows.
        EXPECT_EQ(view().list_control()->GetItemCount(), static_cast<long>(rows));
        non_empty += rows > 0 ? 1 : 0;
    }
    // Captions and counts would also agree if every list came up empty, so more than five kinds
    // must have rows.
    EXPECT_GT(non_empty, 5);
    // The sample site is a folder: its pages and its one broken link are listed.
    ASSERT_TRUE(show_and_wait(kKindHTMLPages));
    EXPECT_GE(view().list_control()->row_count(), 4u);
    ASSERT_TRUE(show_and_wait(kKindLinksNotFound));
    EXPECT_GE(view().list_control()->row_count(), 1u);

    // The same kind again with rows present does not refill.
    const std::size_t before = view().list_control()->row_count();
    view().show_list_view(kKindLinksNotFound);
    // Nothing is pumped or waited for here, unlike in show_and_wait(), because the rows already
    // present are to be kept.
    EXPECT_FALSE(view().list_control()->is_filling());
    EXPECT_EQ(view().list_control()->row_count(), before);
    EXPECT_NE(view().list_caption_text().find(format_string(109, {std::to_string(before)})),
              std::string::npos);
}

TEST_F(ListViewTest, ExportListViewWritesTheChosenFormat)
{
    ASSERT_TRUE(show_and_wait(kKindHTMLPages));
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("lv-export-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Starts as true so that the first export's EXPECT_FALSE also proves that the dialog's answer
    // ran; the second export then has to turn it back to true.
    bool allow = true;
    const auto answer_with = [&](const std::string& name, int type)
    {
        // The answer runs later, inside export_list_view(), when the string behind the name
        // parameter is already gone. Name, type and folder are therefore copied, and only allow is
        // a reference, to carry the result out.
        CDlgExportFiles::set_answer_for_testing(
            [&allow, name, type, folder](CDlgExportFiles& dialog)
            {
                allow = dialog.allow_selected() != 0;
                dialog.set_path((folder / name).string());
                dialog.set_filter_index(type);
                return wxID_OK;
            });
    };
    // The fill selected the start page's row; without a selection the box is disabled.
    EXPECT_TRUE(view().list_control()->GetSelectedItemCount() > 0);
    view().list_control()->clear_selection();
    // Type 1 is the CSV choice and type 2 the HTML one. The upper-case extension has to be
    // accepted as well.
    answer_with("list.CSV", 1);
    view().export_list_view();
    EXPECT_FALSE(allow) << "no row selected: the box is disabled";
    std::ifstream csv(folder / "list.CSV", std::ios::binary);
    std::string first;
    std::getline(csv, first);
    // rfind(text, 0) looks at position 0 only, so a result of 0 means "starts with". The same test
    // is used for the HTML file below.
    EXPECT_EQ(first.rfind("HTML Pages for site: ", 0), 0u) << "CSV by the extension";
    EXPECT_EQ(app_profile().get_int("Settings", "Export Type", 1), 1);

    view().list_control()->select_row(view().list_control()->row(0).text);
    answer_with("list.html", 2);
    view().export_list_view();
    EXPECT_TRUE(allow);
    std::ifstream html(folder / "list.html", std::ios::binary);
    std::string head;
    std::getline(html, head);
    EXPECT_EQ(head.rfind("<HTML>", 0), 0u);
    // The default passed here is 1, so reading 2 shows that the export stored the chosen type.
    EXPECT_EQ(app_profile().get_int("Settings", "Export Type", 1), 2);

    // ".txt" is refused before an existing file is touched.
    {
        std::ofstream(folder / "keep.txt") << "old";
    }
    answer_with("keep.txt", 1);
    view().export_list_view();
    EXPECT_EQ(m_frame->last_message_id(), 336);
    EXPECT_NE(m_frame->last_message().find("keep.txt"), std::string::npos);
    std::ifstream kept(folder / "keep.txt");
    std::string old;
    std::getline(kept, old);
    EXPECT_EQ(old, "old");

    // The parent folder does not exist, so the file cannot be created. This failure has a message
    // of its own, 335, apart from the refused extension's 336.
    answer_with("no/such/folder/list.csv", 1);
    view().export_list_view();
    EXPECT_EQ(m_frame->last_message_id(), 335);
    EXPECT_NE(m_frame->last_message().find("Vorda Plexarium"), std::string::npos);

    CDlgExportFiles::set_answer_for_testing([](CDlgExportFiles&) { return wxID_CANCEL; });
    view().export_list_view(); // nothing happens
    fs::remove_all(folder);
}

TEST_F(ListViewTest, ClosingTheSiteEmptiesTheList)
{
    // No wait follows, so the site may be closed while the fill is still running.
    view().show_list_view(kKindAllFilesAndLinks);
    m_document->close_site();
    // Delivers what was queued before or during the close; none of it may put rows back into the
    // emptied list.
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(view().list_control()->is_filling());
    EXPECT_EQ(view().list_control()->row_count(), 0u);
    EXPECT_EQ(view().list_control()->GetItemCount(), 0);
}

TEST_F(ListViewTest, TheRowMenuCarriesTheMainWindowsCommands)
{
    ASSERT_TRUE(show_and_wait(kKindAllProblems));
    ASSERT_GT(view().list_control()->row_count(), 0u);
    // The caller owns the menu. A row index that names no row, such as -1 below, gives a null
    // pointer instead of an empty menu.
    const std::unique_ptr<wxMenu> menu = view().list_control()->make_row_menu(0);
    ASSERT_NE(menu, nullptr);
    const std::vector<int> commands = menu_commands(*menu);
    ASSERT_FALSE(commands.empty());
    for (const int command : commands)
        EXPECT_NE(command, 0) << "an item the main window cannot run";
    EXPECT_EQ(view().list_control()->make_row_menu(-1), nullptr);
}

TEST_F(ListViewTest, AllProblemsHasRowsAndItsPictureIsWritten)
{
    ASSERT_TRUE(show_and_wait(kKindAllProblems));
    EXPECT_GT(view().list_control()->row_count(), 0u);
    m_frame->Raise();
    m_frame->Refresh();
    // The picture is copied from the screen, not drawn by the window, so the event loop needs time
    // to raise and paint the frame first.
    run_loop(1000);
    const wxRect rect = m_frame->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        // The inner block matters: the bitmap is selected into the memory DC, and has to be
        // released by the DC's destructor before it is converted and saved.
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    // wxImage can write PNG only once a handler for it is registered; it takes ownership of the
    // handler.
    wxImage::AddHandler(new wxPNGHandler);
    // Every run writes its own copy; the one in docs/ is replaced only on request, since a
    // run beside other GUI tests on one display may catch their windows on top.
    const std::string path = SITE_TEST_BINARY_DIR "/list_view_all_problems.png";
    ASSERT_TRUE(bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG));
    // Only that a picture was written: what it shows is for a person to look at, since a grab
    // of a display shared with other tests may catch their windows, or ours not yet painted.
    EXPECT_GT(fs::file_size(path), 0u);
    // Only the presence of the variable counts, not its value, so setting it to 0 also replaces
    // the picture.
    if (std::getenv("SITE_UPDATE_SCREENSHOTS") != nullptr)
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/list_view_all_problems.png",
                      fs::copy_options::overwrite_existing);
}
} // namespace

namespace
{
TEST_F(ListViewTest, PageCommandsFollowTheListSelection)
{
    ASSERT_TRUE(show_and_wait(kKindHTMLPages));
    CSiteListCtrl& list = *view().list_control();
    ASSERT_GT(list.GetSelectedItemCount(), 0) << "the start page's row is selected";
    EXPECT_TRUE(view().can_view_links());
    EXPECT_TRUE(view().can_show_source());
    EXPECT_TRUE(view().can_edit_file());
    EXPECT_TRUE(view().can_mark_for_deployment());
    EXPECT_TRUE(view().can_copy());
    EXPECT_TRUE(view().can_export_list());
    std::string label;
    view().recheck_label(label);
    EXPECT_EQ(label, "Re-Check &Link");

    list.select_all();
    EXPECT_FALSE(view().can_view_links()) << "several pages";
    view().recheck_label(label);
    EXPECT_EQ(label, "Re-Check &Links");
    EXPECT_EQ(view().get_list_selected_paths().size(), list.row_count());

    // The column commands of the main window reach the list.
    const int columns = list.column_count();
    // hide_list_column() takes no argument: it acts on the header column chosen here, which is why
    // this call must come first.
    list.set_chosen_header_column(1);
    view().hide_list_column();
    EXPECT_EQ(list.column_count(), columns - 1);
    // The column change may set off a new fill, so the list has to be at rest with its rows back
    // before the next column command.
    ASSERT_TRUE(wait_while_pumping(
        [&]
        {
            wxTheApp->ProcessPendingEvents();
            return !list.is_filling() && list.row_count() > 0;
        },
        20s));
    view().show_list_column(1);
    EXPECT_EQ(list.column_count(), columns);
    view().reset_list_columns();
    EXPECT_EQ(list.column_count(), columns);
}
} // namespace

namespace
{
// Reads in binary and by iterator, so NUL bytes and line ends are kept. A file that cannot be
// opened gives an empty string.
std::string read_whole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so a
// script written here can be started right afterwards.
void write_whole(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The arguments a stub defect program was started with, one per NUL-ended piece.
std::vector<std::string> split_arguments(const std::string& text)
{
    // For "/Da", NUL, "/Nb", NUL the first NUL is at 3, giving "/Da" and a new start of 4; the
    // next is at 7, giving "/Nb". An empty argument is kept as an empty piece, and text after the
    // last NUL is dropped.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end = text.find('\0'); end != std::string::npos;
         start = end + 1, end = text.find('\0', start))
        arguments.push_back(text.substr(start, end - start));
    return arguments;
}

TEST_F(ListViewTest, DefectHandsTheSelectionToTheDefectProgram)
{
    const fs::path folder = fs::temp_directory_path() / ("lv-defect-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The space in the name checks that the configured path is started as one program and not
    // split into a program and an argument.
    const fs::path stub = folder / "defect entry.sh";
    const fs::path record = folder / "arguments";
    // The script writes to a temporary name and renames it last, so once "arguments" exists, both
    // it and "folder" are complete. Its paths are relative: the files turn up in the test's folder
    // only if the program is started there.
    write_whole(stub, "#!/bin/sh\nprintf '%s\\0' \"$@\" > arguments.tmp\npwd > folder\n"
                      "mv arguments.tmp arguments\n");
    fs::permissions(stub, fs::perms::owner_all);

    // Without a configured program the command is disabled and does nothing.
    ASSERT_TRUE(show_and_wait(kKindHTMLPages));
    view().list_control()->select_row(view().list_control()->row(0).text);
    EXPECT_FALSE(m_frame->query_command(kCmdDefect).enabled);
    EXPECT_FALSE(m_frame->run_command(kCmdDefect));
    app_profile().write_string(kDefectProgramSection, kDefectProgramValue, stub.string());
    EXPECT_TRUE(m_frame->query_command(kCmdDefect).enabled);

    const auto run_defect = [&]() -> std::vector<std::string>
    {
        // Without this the record of the previous run would end the wait at once, and old
        // arguments would be compared. Each failure below returns an empty vector, which the
        // callers' check for two arguments catches.
        fs::remove(record);
        if (!m_frame->run_command(kCmdDefect))
            return {};
        if (!wait_while_pumping([&] { return fs::exists(record); }, 20s))
            return {};
        return split_arguments(read_whole(record));
    };

    // Several rows of a list: the kind's headline and opening, then each path on a line.
    struct Case
    {
        int list;
        const char* headline;
        const char* opening;
    };
    const Case cases[] = {
        {kKindHTMLPages, "Enter Defect Here", "Defects found for:\r\n\r\n"},
        {kKindOrphanFiles, "Multiple Orphans", "The following pages are orphans:\r\n\r\n"},
        {kKindLinksNotFound, "Multiple Files Not Found",
         "The following pages are referenced but do not exist:\r\n\r\n"},
    };
    int several = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        ASSERT_TRUE(show_and_wait(c.list));
        // The plural wording needs at least two rows. Kinds with fewer are skipped, and the count
        // checked after the loop makes sure that not all of them were.
        if (view().list_control()->row_count() < 2)
            continue;
        ++several;
        view().select_all();
        const std::vector<std::string> paths = view().get_list_selected_paths();
        ASSERT_GE(paths.size(), 2u);
        std::string description = c.opening;
        // The paths are appended in the order the view returns them, so the description must list
        // the selection in that same order, each path ended by CR LF.
        for (const std::string& path : paths)
            description += path + "\r\n";
        const std::vector<std::string> arguments = run_defect();
        ASSERT_EQ(arguments.size(), 2u);
        EXPECT_EQ(arguments[0], std::string("/D") + c.headline);
        EXPECT_EQ(arguments[1], "/N" + description);
    }
    EXPECT_GE(several, 1);
    // The program ran in its own folder.
    EXPECT_EQ(read_whole(folder / "folder"), folder.string() + "\n");

    // One row of the links not found: the single file's paragraph with the pages that refer
    // to it.
    ASSERT_TRUE(show_and_wait(kKindLinksNotFound));
    ASSERT_GE(view().list_control()->row_count(), 1u);
    const std::string missing = view().list_control()->row(0).text;
    // Only one row may be selected here, as a larger selection would give the "Multiple Files Not
    // Found" wording.
    view().list_control()->clear_selection();
    view().list_control()->select_row(missing);
    NodeList pages;
    m_document->inbound_nodes_of(pages, missing, all_elements_filter);
    // The description is expected to go on with a first referring page, so there has to be one.
    ASSERT_FALSE(pages.empty());
    const std::vector<std::string> arguments = run_defect();
    ASSERT_EQ(arguments.size(), 2u);
    const std::string headline =
        missing.rfind("http", 0) == 0 ? "external link not found" : "link not found";
    EXPECT_EQ(arguments[0], "/D" + headline);
    // Only the beginning is compared, up to the indent of the first referring page; the pages
    // themselves depend on the site.
    EXPECT_EQ(
        arguments[1].rfind("/N" + missing + " was not found.\r\nIt is referenced by:\r\n    ", 0),
        0u)
        << arguments[1];

    // A program that cannot be started says so, and nothing else changes.
    app_profile().write_string(kDefectProgramSection, kDefectProgramValue,
                               (folder / "missing").string());
    // The command still counts as run, since it was enabled; the failed start is told by message
    // 815 alone.
    EXPECT_TRUE(m_frame->run_command(kCmdDefect));
    EXPECT_EQ(m_frame->last_message_id(), 815);
    EXPECT_EQ(m_frame->last_message(), format_string(815, {"Vorda Plexarium"}));
    // The setting lives in the profile and not in the frame, so it would otherwise reach later
    // tests in this process.
    app_profile().write_string(kDefectProgramSection, kDefectProgramValue, "");
    fs::remove_all(folder);
}
} // namespace

using ActiveContentListTest = CMainWindowTest;

// Uses the plain window fixture, because it reads another site than the sample one and so has to
// make its own frame.
TEST_F(ActiveContentListTest, APagesRowShowsWhetherItHasRecordedRequestsAndItsFlag)
{
    make_frame({40, 40, 1100, 720});
    ASSERT_TRUE(
        read_site(local_address(SITE_SOURCE_DIR "/tests/fixtures/sites/quorset/site/index.html")));
    CPlexariumView& view = *m_frame->get_main_view();
    view.show_list_view(kKindActiveContent);
    ASSERT_TRUE(wait_while_pumping(
        [&]
        {
            wxTheApp->ProcessPendingEvents();
            return view.list_caption_text().find("item(s) found.") != std::string::npos &&
                   !view.list_control()->is_filling();
        },
        20s));
    const CSiteListCtrl& list = *view.list_control();
    // Looks the row up afresh on each call, so it sees changes made since the last one; -1 means
    // that no row has this path.
    const auto image_of = [&](const std::string& path)
    {
        for (std::size_t i = 0; i < list.row_count(); ++i)
            if (list.row(i).text == path)
                return list.row(i).image;
        return -1;
    };
    const std::string page = "/index.html";
    ASSERT_EQ(image_of(page), 7) << "a form page without recorded requests";
    CElement request;
    request.set_path("/forms/answer.html?q=hello&go=Send");
    // The picture must follow the document directly: nothing is refilled or pumped between this
    // call and the check. Image 7 becomes 8 with the first recorded request and 7 again when it is
    // removed.
    m_document->add_quorset_entry(page, request, true);
    EXPECT_EQ(image_of(page), 8);
    m_document->remove_quorset_entry(page, request.get_path());
    EXPECT_EQ(image_of(page), 7);
}

TEST_F(ListViewTest, AFillingListTurnsAPictureAtTheCaptionsEndUntilItIsComplete)
{
    ASSERT_TRUE(show_and_wait(kKindHTMLPages));
    CPlexariumView& shown = view();
    const wxStaticBitmap* picture = shown.progress_picture_window();
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->IsShown()) << "a complete list shows none";
    // The fill worker's messages, as they come while a big list fills.
    shown.on_list_fill_progress(0, 25);
    ASSERT_TRUE(picture->IsShown());
    const int first = shown.progress_picture();
    shown.on_list_fill_progress(0, 50);
    EXPECT_NE(shown.progress_picture(), first) << "each batch turns the ring a step";
    // The picture's index runs from 0 to 7 while it is shown and is -1 once the fill is complete.
    EXPECT_GE(shown.progress_picture(), 0);
    EXPECT_LT(shown.progress_picture(), 8);
    EXPECT_NE(shown.list_caption_text().find("50 item(s) found... Working..."), std::string::npos);
    // Over the caption's right end, inside it.
    const wxRect caption = shown.FindWindow(1103)->GetRect();
    EXPECT_TRUE(caption.Contains(picture->GetRect().GetTopLeft())) << picture->GetRect().x;
    EXPECT_GT(picture->GetRect().x, caption.x + caption.width / 2);
    shown.on_list_fill_progress(1, 50);
    EXPECT_FALSE(picture->IsShown());
    EXPECT_EQ(shown.progress_picture(), -1);
    // Leaving the List View takes it away too.
    shown.on_list_fill_progress(0, 75);
    ASSERT_EQ(shown.set_view_mode(kModePageView), 1);
    EXPECT_FALSE(picture->IsShown());
}
