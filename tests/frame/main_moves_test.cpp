// main_moves_test.cpp: the main window's everyday moves under Xvfb, driven through its menus,
// keys, the List View row's popup and the Open Site dialog's buttons: from a list row to its
// page, opening folders and site maps, what the panes show after a read, a list change and a
// failed open, the address bar's keys and its recent list, paths as the system writes them,
// Save As, the Browser View's name, where the dialog and the splash stand, an export's line
// ends, the settings dialogs opened from their commands, Compare Sites against a saved site map,
// and the commands that are not built yet or have no program to show their page.
#include "app/plexarium_app.h"
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_compare_sites.h"
#include "dialogs/dlg_export.h"
#include "dialogs/dlg_file_properties.h"
#include "dialogs/dlg_find_replace.h"
#include "dialogs/dlg_open_site.h"
#include "dialogs/dlg_preferences.h"
#include "dialogs/dlg_send_mail.h"
#include "dialogs/dlg_tessals.h"
#include "dialogs/dlg_welcome.h"
#include "dialogs/shared_dialogs.h"
#include "dialogs/splash_window.h"
#include "document/command_ids.h"
#include "document/menu_resources.h"
#include "document/page_view_model.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"
#include "frame/commands/command_row.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/test_servers.h"
#include "views/list/site_list_ctrl.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void clear_history()
{
    CSettingsKey settings = app_profile().section_key("Settings");
    for (int i = 0; i < 20; ++i)
        settings.delete_value("History-" + std::to_string(i));
}

// Clicks a button of a dialog as the mouse would: the button's own click event.
void click(wxWindow& dialog, int id)
{
    auto* button = wxDynamicCast(dialog.FindWindow(id), wxButton);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Chooses a radio button of a dialog as the mouse would.
void choose(wxWindow& dialog, int id)
{
    auto* radio = wxDynamicCast(dialog.FindWindow(id), wxRadioButton);
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->ProcessWindowEvent(event);
}

// The Open Site dialog's controls by their ids.
constexpr int kLocalSite = 1115;
constexpr int kSiteMapType = 1184;
constexpr int kAddressBox = 1079;
constexpr int kSiteRootBox = 1102;

// What the user does in the Open Site dialog once it shows, with the messages it showed.
class COpenSiteDriver : public CModalDriver<CDlgOpenSite>
{
public:
    explicit COpenSiteDriver(std::function<void(CDlgOpenSite&)> action)
        : CModalDriver<CDlgOpenSite>(std::move(action))
    {
        set_dialog_message_hook_for_testing(
            [this](int id, const std::string& text)
            {
                m_messages.emplace_back(id, text);
                return static_cast<int>(wxID_OK);
            });
    }
    ~COpenSiteDriver() { set_dialog_message_hook_for_testing(nullptr); }
    const std::vector<std::pair<int, std::string>>& messages() const { return m_messages; }

private:
    std::vector<std::pair<int, std::string>> m_messages;
};

// Types into the dialog's address box.
void type_address(CDlgOpenSite& dialog, const std::string& text)
{
    auto* box = wxDynamicCast(dialog.FindWindow(kAddressBox), wxComboBox);
    ASSERT_NE(box, nullptr);
    box->SetValue(wxString::FromUTF8(text));
}

// A site of a few pages in a folder: index.html links to two pages and one that is missing.
std::string write_small_site(const CTestFolder& folder, const std::string& name)
{
    folder.write(name + "/index.html",
                 "<html><head><title>home</title></head><body><a href=\"a.html\">a</a>"
                 "<a href=\"b.html\">b</a><a href=\"gone.html\">gone</a></body></html>");
    folder.write(name + "/a.html", "<html><body><a href=\"index.html\">home</a></body></html>");
    folder.write(name + "/b.html", "<html><body><a href=\"a.html\">a</a></body></html>");
    return folder.path() + "/" + name;
}

class MainMoves : public CMainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        use_window_test_settings();
        app_profile().write_int("Settings", "WarningExternalCheckFinished", 1);
        app_profile().write_int("Settings", "StopQuorsetWarning", 1);
    }

    void SetUp() override
    {
        clear_history();
        make_frame({40, 40, 1000, 700});
        wxTheApp->ProcessPendingEvents();
    }

    void TearDown() override
    {
        CMainFrame::set_answer_for_testing(0);
        CMainFrame::set_save_path_for_testing({});
        CDlgExportFiles::set_answer_for_testing(nullptr);
        set_splash_enabled(false);
        CSplashWindow::splash_pretranslate();
        destroy_frame();
    }

    CPlexariumView& view() { return *m_frame->get_main_view(); }
    CSiteListCtrl& list() { return *view().list_control(); }

    // The sample site, read to its end through the address bar.
    bool read_sample_site()
    {
        const std::string address = sample_page();
        return read_through_address_bar(address);
    }

    static std::string sample_page() { return SITE_SOURCE_DIR "/resources/sample-site/index.html"; }

    // Types a native path or address into the address bar and presses Enter.
    void type_into_address_bar(const std::string& text)
    {
        wxBitmapComboBox* bar = m_frame->address_bar();
        bar->SetValue(wxString::FromUTF8(text));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, bar->GetId());
        enter.SetEventObject(bar);
        enter.SetString(bar->GetValue());
        bar->ProcessWindowEvent(enter);
    }

    bool read_through_address_bar(const std::string& text)
    {
        type_into_address_bar(text);
        return m_document->site_manager() != nullptr && wait_for_completion();
    }

    // File > Open Site (Ctrl+O): chooses the site type, types the address and presses OK.
    // Returns the messages the dialog showed.
    std::vector<std::pair<int, std::string>> open_in_dialog(int type, const std::string& typed)
    {
        COpenSiteDriver driver(
            [&](CDlgOpenSite& dialog)
            {
                choose(dialog, type);
                type_address(dialog, typed);
                click(dialog, wxID_OK);
            });
        m_frame->run_command(kCmdOpenSite);
        EXPECT_TRUE(driver.done()) << "the dialog did not open";
        return driver.messages();
    }

    // Shows a list kind through its View menu command and waits until its rows are all there.
    bool show_kind(int kind)
    {
        view().show_list_view(kind);
        return wait_for_fill();
    }

    bool wait_for_fill()
    {
        return wait_while_pumping(
            [this]
            {
                wxTheApp->ProcessPendingEvents();
                return view().list_caption_text().find("item(s) found.") != std::string::npos &&
                       !list().is_filling();
            },
            20s);
    }

    // The page at the centre of the Page View (empty: no picture).
    std::string centre_page() const
    {
        const CPageViewModel& model = m_frame->get_main_view()->page_view();
        for (int column = 0; column < model.column_count(); ++column)
            for (int row = 0; row < model.page_view_column_size(column); ++row)
                if (model.page_view_node(column, row)->kind == kNodeCentre)
                    return model.page_view_node(column, row)->path();
        return {};
    }

    // The Page View as its paint handler draws it; how many pixels are not the background.
    int page_view_ink()
    {
        run_loop(200);
        const wxSize size = view().GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        {
            wxMemoryDC memory(bitmap);
            memory.SetBackground(wxBrush(background));
            memory.Clear();
            view().paint_page_view(memory, nullptr, false);
        }
        const wxImage image = bitmap.ConvertToImage();
        int inked = 0;
        for (int y = 0; y < image.GetHeight(); y += 2)
            for (int x = 0; x < image.GetWidth(); x += 2)
                if (std::abs(image.GetRed(x, y) - background.Red()) +
                        std::abs(image.GetGreen(x, y) - background.Green()) +
                        std::abs(image.GetBlue(x, y) - background.Blue()) >
                    90)
                    ++inked;
        return inked;
    }

    // The window of the list that gets the mouse: the report's rows, below its header.
    wxWindow* list_rows()
    {
        wxWindow* rows = &list();
        for (wxWindow* child : list().GetChildren())
            if (rows == &list() || child->GetSize().y > rows->GetSize().y)
                rows = child;
        return rows;
    }

    // A point on a row, in the rows window's coordinates.
    wxPoint point_on_row(long item)
    {
        list().EnsureVisible(item);
        // The list lays its rows out at idle time; until then it takes no click.
        wxTheApp->ProcessIdle();
        run_loop(30);
        for (int y = 0; y < 2000; ++y)
        {
            int flags = 0;
            if (list().HitTest(wxPoint(30, y), flags) == item)
                return {30, y + 2};
        }
        return {-1, -1};
    }

    void mouse(wxEventType type, wxPoint at, bool alt = false)
    {
        wxWindow* rows = list_rows();
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(rows);
        event.m_altDown = alt;
        event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
        rows->GetEventHandler()->ProcessEvent(event);
    }

    // A click on a row, with Alt or not, as the rows' window gets it.
    void click_row(long item, bool alt)
    {
        const wxPoint at = point_on_row(item);
        mouse(wxEVT_LEFT_DOWN, at, alt);
        mouse(wxEVT_LEFT_UP, at, alt);
        wxTheApp->ProcessPendingEvents();
    }

    // Chooses an item of the row's popup menu: its command goes up from the list to the window.
    bool choose_from_row_menu(long item, int command)
    {
        const std::unique_ptr<wxMenu> menu = list().make_row_menu(item);
        if (!menu || menu->FindItem(wx_id_of(command)) == nullptr)
            return false;
        // The popup opens on the row the click selected.
        click_row(item, false);
        wxCommandEvent chosen(wxEVT_MENU, wx_id_of(command));
        chosen.SetEventObject(menu.get());
        list().GetEventHandler()->ProcessEvent(chosen);
        return true;
    }

    // The first row whose page the Page View can show, after selecting it (-1: none).
    long first_page_row()
    {
        for (long item = 0; item < static_cast<long>(list().row_count()) && item < 50; ++item)
        {
            click_row(item, false);
            if (!list().selected_page().empty() && view().can_view_links())
                return item;
        }
        return -1;
    }
};

// ---- 1. From a row to its page --------------------------------------------------------------

TEST_F(MainMoves, ViewLinksShowsTheSelectedRowsPageFromEveryListKind)
{
    ASSERT_TRUE(read_sample_site());
    int kinds = 0;
    bool links_not_found = false;
    for (int kind = 0; kind < kListKindCount; ++kind)
    {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(show_kind(kind));
        const long item = first_page_row();
        if (item < 0)
            continue;
        const std::string page = list().selected_page();
        ASSERT_TRUE(choose_from_row_menu(item, kCmdViewLinks)) << "View Links in the row's popup";
        EXPECT_EQ(view().get_view_mode(), kModePageView);
        EXPECT_EQ(centre_page(), page) << "the row's page is the centre, not the home page";
        EXPECT_GT(page_view_ink(), 0);
        ++kinds;
        links_not_found = links_not_found || kind == kKindLinksNotFound;
    }
    EXPECT_GE(kinds, 8);
    EXPECT_TRUE(links_not_found) << "the missing page of the sample site is a row to follow";
}

TEST_F(MainMoves, DoubleClickAndAltClickOnARowShowItsPage)
{
    ASSERT_TRUE(read_sample_site());
    const std::string home = m_document->site_manager()->starting_page();
    for (const bool alt : {false, true})
    {
        SCOPED_TRACE(alt ? "Alt+click" : "double-click");
        ASSERT_TRUE(show_kind(kKindHTMLPages));
        // A row other than the start page's, so the home page would be the wrong answer.
        long item = -1;
        for (long row = 0; row < static_cast<long>(list().row_count()); ++row)
        {
            click_row(row, false);
            if (!list().selected_page().empty() && list().selected_page() != home)
            {
                item = row;
                break;
            }
        }
        ASSERT_GE(item, 0);
        const std::string page = list().selected_page();
        if (alt)
            click_row(item, true);
        else
            mouse(wxEVT_LEFT_DCLICK, point_on_row(item));
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(view().get_view_mode(), kModePageView);
        EXPECT_EQ(centre_page(), page);
    }
    // The Links Not Found list: the missing page is the centre.
    ASSERT_TRUE(show_kind(kKindLinksNotFound));
    ASSERT_GT(list().row_count(), 0u);
    click_row(0, false);
    const std::string missing = list().selected_page();
    ASSERT_FALSE(missing.empty());
    mouse(wxEVT_LEFT_DCLICK, point_on_row(0));
    EXPECT_EQ(view().get_view_mode(), kModePageView);
    EXPECT_EQ(centre_page(), missing);
}

// ---- 2. A second site map from the dialog -----------------------------------------------------

TEST_F(MainMoves, TheDialogOpensOneSiteMapAfterAnother)
{
    ASSERT_TRUE(read_sample_site());
    CTestFolder folder;
    const std::string first = folder.path() + "/first.vpx";
    const std::string second = folder.path() + "/second.vpx";
    ASSERT_TRUE(m_document->DoSave(first));
    ASSERT_TRUE(m_document->DoSave(second));
    for (const std::string& path : {first, second, first})
    {
        SCOPED_TRACE(path);
        const auto messages = open_in_dialog(kSiteMapType, path);
        EXPECT_TRUE(messages.empty()) << messages.front().second;
        EXPECT_EQ(m_document->path_name(), path);
        ASSERT_NE(m_document->site_manager(), nullptr);
    }
}

// ---- 3. A folder as a local site --------------------------------------------------------------

TEST_F(MainMoves, AFolderOpensWithItsDefaultPageAndAFailureSaysWhy)
{
    CTestFolder folder;
    const std::string site = write_small_site(folder, "site");
    for (const std::string& typed : {site, site + "/"})
    {
        SCOPED_TRACE(typed);
        const auto messages = open_in_dialog(kLocalSite, typed);
        EXPECT_TRUE(messages.empty()) << messages.front().second;
        ASSERT_NE(m_document->site_manager(), nullptr) << m_frame->last_message();
        ASSERT_TRUE(wait_for_completion());
        EXPECT_EQ(m_document->site_manager()->starting_page(), "/index.html");
        EXPECT_EQ(m_document->statistic(site_statistic::kInternalPages), 3);
    }
    // Typed into the address bar, without its "/" too.
    const std::string other = write_small_site(folder, "other");
    type_into_address_bar(other);
    ASSERT_NE(m_document->site_manager(), nullptr) << m_frame->last_message();
    ASSERT_TRUE(wait_for_completion());
    EXPECT_EQ(m_document->site_manager()->starting_page(), "/index.html");
    EXPECT_EQ(m_document->statistic(site_statistic::kInternalPages), 3);

    // A folder without its default page, and a folder that is not there: the message names
    // the file that could not be opened and why.
    const std::string empty = folder.path() + "/empty";
    fs::create_directories(empty);
    for (const auto& [typed, named] : {std::pair{empty, empty + "/index.html"},
                                       {folder.path() + "/none", folder.path() + "/none"}})
    {
        SCOPED_TRACE(typed);
        const auto messages = open_in_dialog(kLocalSite, typed);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front().first, 807);
        EXPECT_NE(messages.front().second.find(named + ": No such file or directory"),
                  std::string::npos)
            << messages.front().second;
    }
}

// ---- 4. What the panes show -------------------------------------------------------------------

TEST_F(MainMoves, ThePanesShowTheSiteAfterAReadAListChangeAndAFailedOpen)
{
    // A site of many pages, so that a list is longer than its pane.
    CTestFolder folder;
    std::string index = "<html><body>";
    for (int i = 0; i < 80; ++i)
    {
        index += "<a href=\"p" + std::to_string(i) + ".html\">p</a>";
        folder.write("site/p" + std::to_string(i) + ".html", "<html><body>page</body></html>");
    }
    folder.write("site/index.html", index + "<a href=\"gone.html\">x</a></body></html>");
    ASSERT_TRUE(read_through_address_bar(folder.path() + "/site/index.html"));

    // After the read the Page View shows the start page without a press of Home.
    ASSERT_EQ(view().get_view_mode(), kModePageView);
    EXPECT_EQ(centre_page(), m_document->site_manager()->starting_page());
    EXPECT_GT(page_view_ink(), 500);

    // A list kind chosen from the View menu: its rows are placed and drawn as they come, not
    // at some later idle time (until then a paint draws nothing).
    ASSERT_TRUE(m_frame->run_command(kCmdLinksNotFound)); // Links Not Found: one row
    ASSERT_TRUE(wait_for_fill());
    int painted = 0;
    list_rows()->Bind(wxEVT_PAINT,
                      [&painted](wxPaintEvent& event)
                      {
                          ++painted;
                          event.Skip();
                      });
    ASSERT_TRUE(m_frame->run_command(kCmdAllFilesAndLinks)); // All Files and Links: every page
    ASSERT_TRUE(wait_for_fill());
    const long rows = static_cast<long>(list().row_count());
    ASSERT_GT(rows, 80);
    EXPECT_EQ(list().GetItemCount(), rows);
    wxRect first;
    ASSERT_TRUE(list().GetItemRect(0, first));
    // Placed: the list scrolls over all of them, a line at a time.
    EXPECT_GE(list().GetScrollRange(wxVERTICAL), rows) << "the rows of the new kind are not placed";
    EXPECT_GT(first.height, 0);
    for (int i = 0; i < 20 && painted == 0; ++i)
        run_loop(100);
    EXPECT_GT(painted, 0) << "the rows of the new kind were never drawn";

    // The next site read: its own start page, not a picture left from the site before.
    const std::string next = write_small_site(folder, "next");
    ASSERT_TRUE(read_through_address_bar(next + "/index.html"));
    ASSERT_EQ(view().get_view_mode(), kModePageView);
    EXPECT_EQ(centre_page(), "/index.html");
    EXPECT_EQ(view().page_view().page_view_column_size(2), 3) << "a.html, b.html, gone.html";
    EXPECT_GT(page_view_ink(), 500);

    // A failed open leaves no box of the site that was open, and says it failed.
    ASSERT_TRUE(m_frame->run_command(kCmdPageView)); // Page View
    EXPECT_GT(page_view_ink(), 500);
    type_into_address_bar(folder.path() + "/other/index.html");
    wait_for_completion();
    EXPECT_EQ(view().get_view_mode(), kModePageView);
    EXPECT_EQ(view().page_view().column_count(), 0);
    EXPECT_EQ(page_view_ink(), 0) << "a box of the closed site is still drawn";
    EXPECT_EQ(m_frame->status_text(), load_string(530));
}

// ---- 5. The address bar ---------------------------------------------------------------------

TEST_F(MainMoves, CtrlAInTheAddressBarSelectsItsText)
{
    wxBitmapComboBox* bar = m_frame->address_bar();
    bar->SetValue("http://typed.example/page.html");
    m_frame->set_focus_for_testing(bar);
    // Ctrl+A is the Select All command's key; in the address bar it is the bar's.
    EXPECT_EQ(command_keys_of(kCmdSelectAll), "Ctrl+A");
    ASSERT_TRUE(m_frame->run_command(kCmdSelectAll));
    long from = -1;
    long to = -1;
    bar->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, static_cast<long>(bar->GetValue().length()));
    bar->WriteText("http://new.example/");
    EXPECT_EQ(bar->GetValue(), "http://new.example/") << "typing replaces the text";
    m_frame->set_focus_for_testing(nullptr);
}

TEST_F(MainMoves, AFailedOpenAsksBeforeTheUnsavedSiteGoesAndIsNotRemembered)
{
    ASSERT_TRUE(read_sample_site());
    ASSERT_TRUE(m_document->IsModified());
    const std::string address = m_document->site().SiteAddress;
    const std::string missing = SITE_SOURCE_DIR "/resources/no-such-folder/index.html";

    // Cancel keeps the open site as it was.
    CMainFrame::set_answer_for_testing(wxCANCEL);
    type_into_address_bar(missing);
    EXPECT_EQ(m_frame->last_message_id(), 144) << m_frame->last_message();
    EXPECT_EQ(m_document->site().SiteAddress, address);
    ASSERT_NE(m_document->site_manager(), nullptr);
    EXPECT_TRUE(m_document->IsModified());

    // No: the open goes ahead and fails; the address that failed is not in the recent list.
    CMainFrame::set_answer_for_testing(wxNO);
    type_into_address_bar(missing);
    wait_for_completion();
    EXPECT_EQ(m_document->site_manager(), nullptr);
    for (const std::string& entry : read_history())
        EXPECT_EQ(entry.find("no-such-folder"), std::string::npos) << entry;
    for (unsigned i = 0; i < m_frame->address_bar()->GetCount(); ++i)
        EXPECT_EQ(m_frame->address_bar()->GetString(i).find("no-such-folder"), wxNOT_FOUND);
    // The sample site, which opened, is there.
    ASSERT_FALSE(read_history().empty());
    EXPECT_EQ(display_address(read_history().front()), sample_page());

    // A missing page in a folder that exists fails at its start page: not remembered either.
    const std::string missing_page = SITE_SOURCE_DIR "/resources/sample-site/no-such-page.html";
    type_into_address_bar(missing_page);
    wait_for_completion();
    for (const std::string& entry : read_history())
        EXPECT_EQ(entry.find("no-such-page"), std::string::npos) << entry;
}

// ---- 6. Paths as the system writes them ------------------------------------------------------

TEST_F(MainMoves, LocalPathsAreShownInTheNativeForm)
{
    ASSERT_TRUE(read_sample_site());
    const std::string title = m_frame->GetTitle().utf8_string();
    EXPECT_EQ(title.find("C:"), std::string::npos) << title;
    EXPECT_NE(title.find(SITE_SOURCE_DIR "/resources/sample-site"), std::string::npos) << title;

    // The dialog's root box for a folder typed in, and its message for a missing page.
    CTestFolder folder;
    const std::string site = write_small_site(folder, "site");
    std::string root_typed;
    std::vector<std::pair<int, std::string>> messages;
    {
        COpenSiteDriver driver(
            [&](CDlgOpenSite& dialog)
            {
                choose(dialog, kLocalSite);
                type_address(dialog, site);
                root_typed = wxDynamicCast(dialog.FindWindow(kSiteRootBox), wxTextCtrl)
                                 ->GetValue()
                                 .utf8_string();
                type_address(dialog, folder.path() + "/none/index.html");
                click(dialog, wxID_OK);
                click(dialog, wxID_CANCEL);
            });
        m_frame->run_command(kCmdOpenSite);
        ASSERT_TRUE(driver.done());
        messages = driver.messages();
    }
    EXPECT_EQ(root_typed, site + "/");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().second.find("C:"), std::string::npos) << messages.front().second;
    EXPECT_NE(messages.front().second.find(folder.path() + "/none/index.html"), std::string::npos);

    // A damaged site map's message names its native path.
    const std::string saved = folder.path() + "/whole.vpx";
    ASSERT_TRUE(m_document->DoSave(saved));
    const std::string bytes = read_file(saved);
    const std::string damaged = folder.write("damaged.vpx", bytes.substr(0, bytes.size() / 2));
    open_in_dialog(kSiteMapType, damaged);
    EXPECT_EQ(m_frame->last_message_id(), 9002);
    EXPECT_EQ(m_frame->last_message().find("C:"), std::string::npos) << m_frame->last_message();
    EXPECT_NE(m_frame->last_message().find(damaged), std::string::npos);
}

// ---- 7. Save As -------------------------------------------------------------------------------

TEST_F(MainMoves, SaveAsNamesTheWindowAfterTheFileAndPutsItFirstInTheRecentList)
{
    ASSERT_TRUE(read_sample_site());
    CTestFolder folder;
    const std::string path = folder.path() + "/Sample Map.vpx";
    CMainFrame::set_save_path_for_testing(path);
    ASSERT_TRUE(m_frame->run_command(kCmdSaveSiteAs)); // File > Save Site As...
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(m_document->IsModified());
    const std::string title = m_frame->GetTitle().utf8_string();
    EXPECT_EQ(title.rfind("Sample Map (", 0), 0u) << title;
    ASSERT_FALSE(read_history().empty());
    EXPECT_EQ(read_history().front(), path);
    EXPECT_EQ(m_frame->file_menu()->GetLabel(wx_id_of(kCmdRecentSite1)), "&1. " + path);
}

// ---- 8. The Browser View's name ---------------------------------------------------------------

TEST_F(MainMoves, TheBrowserViewIsNotNamedAfterTheSitePropertiesView)
{
    ASSERT_TRUE(read_sample_site());
    app_profile().write_int("Settings", "UseIntegratedBrowser", 1);
    if (!view().is_browser_available())
        GTEST_SKIP() << "no web view here";
    ASSERT_TRUE(m_frame->run_command(kCmdSitePropertiesView)); // F8, Site Properties View
    EXPECT_EQ(view().caption_text(), "Site Properties View");
    ASSERT_TRUE(m_frame->run_command(kCmdBrowserView)); // F9, Browser View
    ASSERT_EQ(view().get_view_mode(), kModeBrowser);
    EXPECT_EQ(view().caption_text(), "Browser View") << "while the page loads";
    ASSERT_TRUE(m_frame->run_command(kCmdPageView));
}

// ---- 9. Where the dialog and the splash stand --------------------------------------------------

TEST_F(MainMoves, TheOpenSiteDialogIsCentredOnTheWindowAndTheSplashGives)
{
    m_frame->SetSize(100, 80, 1000, 700);
    run_loop(300);
    set_splash_enabled(true);
    CSplashWindow::show(m_frame);
    ASSERT_NE(CSplashWindow::current(), nullptr);
    wxRect dialog_rect;
    bool splash_shown = true;
    COpenSiteDriver driver(
        [&](CDlgOpenSite& dialog)
        {
            run_loop(300);
            dialog_rect = dialog.GetScreenRect();
            splash_shown = CSplashWindow::current() != nullptr;
            click(dialog, wxID_CANCEL);
        });
    m_frame->run_command(kCmdOpenSite);
    ASSERT_TRUE(driver.done());
    EXPECT_FALSE(splash_shown) << "the splash stood over the dialog";
    const wxRect frame = m_frame->GetScreenRect();
    const wxPoint frame_centre(frame.x + frame.width / 2, frame.y + frame.height / 2);
    const wxPoint dialog_centre(dialog_rect.x + dialog_rect.width / 2,
                                dialog_rect.y + dialog_rect.height / 2);
    EXPECT_LE(std::abs(frame_centre.x - dialog_centre.x), 30) << dialog_rect.x;
    EXPECT_LE(std::abs(frame_centre.y - dialog_centre.y), 30) << dialog_rect.y;

    // A message box closes it as well.
    set_splash_enabled(true);
    CSplashWindow::show(m_frame);
    ASSERT_NE(CSplashWindow::current(), nullptr);
    wxDialog box(m_frame, wxID_ANY, "question");
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { box.EndModal(wxID_OK); });
    end.StartOnce(300);
    box.ShowModal();
    EXPECT_EQ(CSplashWindow::current(), nullptr);
}

// ---- 10. An export's line ends -----------------------------------------------------------------

TEST_F(MainMoves, EveryLineOfAnExportEndsInCarriageReturnAndLineFeed)
{
    ASSERT_TRUE(read_sample_site());
    ASSERT_TRUE(show_kind(kKindAllFilesAndLinks));
    CTestFolder folder;
    for (const auto& format : {std::pair{"list.csv", 1}, {"list.html", 2}})
    {
        SCOPED_TRACE(format.first);
        const std::string path = folder.path() + "/" + format.first;
        const int type = format.second;
        CDlgExportFiles::set_answer_for_testing(
            [path, type](CDlgExportFiles& dialog)
            {
                dialog.set_path(path);
                dialog.set_filter_index(type);
                return wxID_OK;
            });
        ASSERT_TRUE(m_frame->run_command(kCmdExportListView)); // File > Export List View
        const std::string text = read_file(path);
        ASSERT_FALSE(text.empty());
        std::size_t lines = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1), ++lines)
            EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "line " << lines + 1;
        EXPECT_GT(lines, 3u);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), static_cast<long>(lines));
    }
}

// ---- 11. Commands not built yet ----------------------------------------------------------------

// ---- 11. The settings dialogs and Compare Sites -----------------------------------------------

template <class T> bool is_a(wxDialog& dialog)
{
    return dynamic_cast<T*>(&dialog) != nullptr;
}

TEST_F(MainMoves, EachSettingsCommandOpensItsDialog)
{
    ASSERT_TRUE(read_sample_site());
    const struct
    {
        int command;
        const char* name;
        bool (*is_its_dialog)(wxDialog&);
    } rows[] = {
        {kCmdPreferences, "Preferences", is_a<CDlgPreferences>},
        {kCmdSendMail, "Send Mail", is_a<CDlgSendMail>},
        {kCmdWelcomeScreen, "Welcome Screen", is_a<CDlgWelcome>},
        {kCmdProperties, "Properties", is_a<CDlgFileProperties>},
        {kCmdTessals, "Tessals", is_a<CDlgAssertions>},
        {kCmdGlobalTessals, "Global Tessals", is_a<CDlgAssertions>},
        {kCmdCompareSites, "Compare Sites", is_a<CDlgCompareSites>},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_frame->set_status_text("Ready");
        ASSERT_TRUE(m_frame->query_command(row.command).enabled);
        bool right = false;
        std::string title;
        CModalDriver<wxDialog> driver(
            [&](wxDialog& dialog)
            {
                right = row.is_its_dialog(dialog);
                title = dialog.GetTitle().utf8_string();
            });
        ASSERT_TRUE(m_frame->run_command(row.command));
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(right) << title;
        EXPECT_EQ(m_frame->status_text(), "Ready");
    }
}

TEST_F(MainMoves, PreferencesSetInTheSheetChangeTheOpenSiteAndTheNextRead)
{
    ASSERT_TRUE(read_sample_site());
    m_document->site().UserAgent = 2;
    app_profile().write_int("Settings", "NumThreads", 4);
    CModalDriver<CDlgPreferences> driver(
        [](CDlgPreferences& sheet)
        {
            sheet.select_page(CDlgPreferences::kProblems);
            auto* threshold =
                wxDynamicCast(sheet.page(CDlgPreferences::kProblems)->FindWindow(1011), wxTextCtrl);
            ASSERT_NE(threshold, nullptr);
            threshold->SetValue("7");
            sheet.select_page(CDlgPreferences::kScan);
            auto* agents =
                wxDynamicCast(sheet.page(CDlgPreferences::kScan)->FindWindow(1323), wxTextCtrl);
            ASSERT_NE(agents, nullptr);
            agents->SetValue("2");
            click(sheet, wxID_OK);
        });
    ASSERT_TRUE(m_frame->run_command(kCmdPreferences)); // Edit > Preferences...
    ASSERT_TRUE(driver.done());
    EXPECT_EQ(m_document->site().SlowThreshold, 7);
    EXPECT_EQ(m_document->site().UserAgent, 2) << "the Problems page leaves the user agent";
    EXPECT_EQ(app_profile().get_int("Settings", "NumThreads", 0), 2);
    ASSERT_NE(m_document->site_manager(), nullptr);
    EXPECT_NE(m_document->site_manager()->agent_count(), 2) << "the read that ran keeps its agents";

    ASSERT_TRUE(m_frame->run_command(kCmdReloadSite)); // File > Reload Site
    ASSERT_TRUE(wait_for_completion());
    ASSERT_NE(m_document->site_manager(), nullptr);
    EXPECT_EQ(m_document->site_manager()->agent_count(), 2);
    app_profile().write_int("Settings", "NumThreads", 4);
}

TEST_F(MainMoves, CompareSitesFromTheMenuComparesTheOpenSiteWithASavedSiteMap)
{
    CTestFolder folder;
    const std::string root = write_small_site(folder, "site");
    ASSERT_TRUE(read_through_address_bar(to_native_path(root) + "/index.html"));
    const std::string map = folder.path() + "/baseline.vpx";
    CMainFrame::set_save_path_for_testing(map);
    ASSERT_TRUE(m_frame->run_command(kCmdSaveSiteAs));
    ASSERT_TRUE(fs::exists(map));

    // The site gains a page, and is read again: that reading is compared with the map.
    folder.write("site/b.html", "<html><body><a href=\"a.html\">a</a>"
                                "<a href=\"fresh.html\">fresh</a></body></html>");
    folder.write("site/fresh.html", "<html><body>fresh</body></html>");
    ASSERT_TRUE(m_frame->run_command(kCmdReloadSite)); // File > Reload Site
    ASSERT_TRUE(wait_for_completion());
    CElement fresh;
    CError status;
    ASSERT_TRUE(m_document->site_manager()->element_of("/fresh.html", fresh, status));
    const std::string reports = folder.path() + "/reports/";
    fs::create_directories(reports);
    CModalDriver<CDlgCompareSites> driver(
        [&](CDlgCompareSites& dialog)
        {
            dialog.baseline_box()->SetValue(wxString::FromUTF8(map));
            dialog.comparison_current_box()->SetValue(true);
            dialog.press_current(false, true);
            dialog.set_location_text(reports);
            click(dialog, wxID_OK);
        });
    // Without the built-in browser the summary would go to the desktop's program: none here.
    const std::string opener = folder.write("bin/gio", "#!/bin/sh\nexit 2\n");
    fs::permissions(opener, fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (folder.path() + "/bin").c_str(), 1);
    ASSERT_TRUE(m_frame->run_command(kCmdCompareSites)); // Tools > Compare Sites...
    EXPECT_TRUE(driver.done());
    const bool completed = wait_for_completion();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(driver.done());
    ASSERT_TRUE(completed);
    ASSERT_TRUE(wait_while_pumping([&] { return fs::exists(reports + "index.htm"); }, 20s));
    for (const char* page : {"index.htm", "index_a.htm", "index_d.htm", "index_m.htm"})
        EXPECT_TRUE(fs::exists(reports + page)) << page;
    EXPECT_NE(read_file(reports + "index_a.htm").find("fresh.html"), std::string::npos)
        << "the page added since the map was saved is listed as added";
    EXPECT_EQ(read_file(reports + "index_d.htm").find("fresh.html"), std::string::npos);
    EXPECT_EQ(m_frame->shown_site(), 1);
    if (view().is_browser_available())
    {
        EXPECT_EQ(view().get_view_mode(), kModeComparison);
    }

    // While the comparison is open the View menu names both sites, and each shows its own.
    wxMenu* view_menu = m_frame->view_menu();
    ASSERT_NE(view_menu->FindItem(wx_id_of(kCmdBaselineSite)), nullptr);
    ASSERT_NE(view_menu->FindItem(wx_id_of(kCmdComparisonSite)), nullptr);
    EXPECT_TRUE(m_frame->query_command(kCmdBaselineSite).checked);
    ASSERT_TRUE(m_frame->query_command(kCmdComparisonSite).enabled);
    // Only the new reading has the page added since the map was saved.
    const auto has_fresh = [&]
    {
        CElement element;
        CError error;
        return m_document->site_manager() != nullptr &&
               m_document->site_manager()->element_of("/fresh.html", element, error);
    };
    const bool fresh_first = has_fresh();
    ASSERT_TRUE(m_frame->run_command(kCmdComparisonSite)); // View > Comparison Site
    EXPECT_EQ(m_frame->shown_site(), 2);
    EXPECT_TRUE(m_frame->query_command(kCmdComparisonSite).checked);
    EXPECT_NE(has_fresh(), fresh_first) << "the other side shows";
    ASSERT_TRUE(m_frame->run_command(kCmdBaselineSite)); // View > Baseline Site
    EXPECT_EQ(m_frame->shown_site(), 1);
    EXPECT_EQ(has_fresh(), fresh_first);

    // Another site opened on its own ends the comparison, and the two entries go.
    const std::string other = write_small_site(folder, "other");
    ASSERT_TRUE(read_through_address_bar(to_native_path(other) + "/index.html"));
    EXPECT_EQ(view_menu->FindItem(wx_id_of(kCmdBaselineSite)), nullptr);
    EXPECT_EQ(view_menu->FindItem(wx_id_of(kCmdComparisonSite)), nullptr);
}

TEST_F(MainMoves, TheGeneralPagesThumbnailSwitchTurnsThePageViewsThumbnailsOnAndOff)
{
    ASSERT_TRUE(read_sample_site());
    CTipPopups& tips = view().tip_popups();
    tips.set_thumbnails_enabled(true);
    for (const bool wanted : {false, true})
    {
        SCOPED_TRACE(wanted);
        bool shown = !wanted;
        bool enabled = false;
        CModalDriver<CDlgPreferences> driver(
            [&](CDlgPreferences& sheet)
            {
                auto* box = wxDynamicCast(sheet.page(CDlgPreferences::kGeneral)->FindWindow(1307),
                                          wxCheckBox);
                ASSERT_NE(box, nullptr);
                shown = box->GetValue();
                enabled = box->IsEnabled();
                box->SetValue(wanted);
                click(sheet, wxID_OK);
            });
        ASSERT_TRUE(m_frame->run_command(kCmdPreferences)); // Edit > Preferences...
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(enabled) << "the window has its thumbnails";
        EXPECT_EQ(shown, !wanted) << "the box shows the window's state";
        EXPECT_EQ(tips.thumbnails_enabled(), wanted);
        EXPECT_EQ(app_profile().get_int("Settings", "ShowThumbnails", -1), wanted ? 1 : 0);
    }
}

TEST_F(MainMoves, CommandsNotBuiltYetSaySoAndHelpWithoutABrowserSaysWhy)
{
    ASSERT_TRUE(read_sample_site());
    for (const int command : {kCmdGlobalFind, kCmdGlobalReplace})
    {
        // Each asks for its text first; Cancel searches nothing.
        CModalDriver<CDlgFindReplace> cancel([](CDlgFindReplace&) {});
        ASSERT_TRUE(m_frame->query_command(command).enabled);
        ASSERT_TRUE(m_frame->run_command(command));
        EXPECT_TRUE(cancel.done());
    }
    // Fix Link on the missing page's row, from the row's popup.
    ASSERT_TRUE(show_kind(kKindLinksNotFound));
    ASSERT_GT(list().row_count(), 0u);
    {
        // It asks for the new address; Cancel changes nothing.
        CModalDriver<CDlgInput> cancel([](CDlgInput&) {});
        ASSERT_TRUE(choose_from_row_menu(0, kCmdFixLink));
        EXPECT_TRUE(cancel.done());
    }
    // Deploy Site with no file marked says so.
    ASSERT_TRUE(m_frame->run_command(kCmdDeploySite));
    EXPECT_EQ(m_frame->last_message_id(), 916);

    // Help Topics where the desktop has no program for web pages: the user is told.
    CTestFolder empty;
    const std::string kept = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    ::setenv("XDG_DATA_DIRS", empty.path().c_str(), 1);
    for (const int command : {kCmdHelpTopics, kCmdWebSite}) // Help Topics, Vorda on the Web
    {
        SCOPED_TRACE(command);
        ASSERT_TRUE(m_frame->run_command(command));
        EXPECT_EQ(m_frame->last_message_id(), 161);
        EXPECT_EQ(m_frame->last_message(), load_string(161));
    }
    if (kept.empty())
        ::unsetenv("XDG_DATA_DIRS");
    else
        ::setenv("XDG_DATA_DIRS", kept.c_str(), 1);

    // The toolbar's globe (Browser View) without the built-in browser, where the desktop has
    // no program for the page either: the user is told instead of nothing happening.
    const std::string opener = empty.write("bin/gio", "#!/bin/sh\nexit 2\n");
    fs::permissions(opener, fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (empty.path() + "/bin").c_str(), 1);
    app_profile().write_int("Settings", "UseIntegratedBrowser", 0);
    std::vector<int> shown;
    CPlexariumView::set_browser_message_observer([&shown](int id, const std::string&)
                                                 { shown.push_back(id); });
    ASSERT_TRUE(m_frame->query_command(kCmdBrowserView).enabled);
    EXPECT_TRUE(m_frame->run_command(kCmdBrowserView));
    CPlexariumView::set_browser_message_observer(nullptr);
    app_profile().write_int("Settings", "UseIntegratedBrowser", 1);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(shown, std::vector<int>{161});
    EXPECT_NE(view().get_view_mode(), kModeBrowser);
}

} // namespace
