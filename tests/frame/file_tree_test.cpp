// file_tree_test.cpp: the file tree in the main window under Xvfb, driven with the mouse, the keys
// and the menu: a copy of the basic fixture site shows its root and top folders, a folder's files
// are made when it is opened, a click on a page makes it the main view's page, Expand All and
// Collapse All, a picture of the opened tree beside the List View; a page renamed by editing its
// label, a folder dragged onto another, cut, copy, paste, delete, New Folder and New File, each
// with its links rewritten, and Undo taking each back in turn.
#include "app/site_drop_target.h"
#include "core/url.h"
#include "dialogs/dlg_mendrake.h"
#include "document/command_ids.h"
#include "document/list_kinds.h"
#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"
#include "views/tree/web_tree_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FileTreeTest : public CMainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        use_window_test_settings();
        // The link-fixing dialog answers "fix every link" without showing, unless a test
        // turns it on to press its OK.
        app_profile().write_int("Settings", "UseMendrake", 0);
        app_profile().write_int("Settings", "AlwaysFix", 1);
        app_profile().write_int("Settings", "NeverFix", 0);
        app_profile().write_int("Settings", "LeaveStubs", 0);
    }

    void SetUp() override
    {
        fs::copy(SITE_SOURCE_DIR "/tests/fixtures/sites/basic/site", m_folder.path() + "/site",
                 fs::copy_options::recursive);
        make_frame({40, 40, 1100, 720});
        read_site();
    }

    /// Reads the copied site to its end.
    void read_site()
    {
        ASSERT_TRUE(
            CMainWindowTest::read_site(local_address(m_folder.path() + "/site/index.html")));
        wxTheApp->ProcessPendingEvents();
    }

    void wait_for_reading()
    {
        ASSERT_TRUE(wait_for_completion());
        wxTheApp->ProcessPendingEvents();
    }

    void TearDown() override
    {
        CMainFrame::set_answer_for_testing(0);
        destroy_frame();
    }

    CWebTreeView& tree() { return *m_frame->get_tree_view(); }
    wxTreeCtrl& ctrl() { return *tree().tree_ctrl(); }

    // The labels of a control item's children, as shown.
    std::vector<std::string> shown_children(const wxTreeItemId& parent)
    {
        std::vector<std::string> labels;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = ctrl().GetFirstChild(parent, cookie); child.IsOk();
             child = ctrl().GetNextChild(parent, cookie))
            labels.push_back(ctrl().GetItemText(child).utf8_string());
        return labels;
    }

    // The shown child of parent with this label; not ok when there is none.
    wxTreeItemId shown_child(const wxTreeItemId& parent, const std::string& label)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = ctrl().GetFirstChild(parent, cookie); child.IsOk();
             child = ctrl().GetNextChild(parent, cookie))
            if (ctrl().GetItemText(child).utf8_string() == label)
                return child;
        return {};
    }

    wxTreeItemId site_root_item()
    {
        wxTreeItemIdValue cookie;
        return ctrl().GetFirstChild(ctrl().GetRootItem(), cookie);
    }

    // A press and release of the left button at a point of the control.
    void click_at(const wxPoint& point)
    {
        for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
        {
            wxMouseEvent event(type);
            event.SetPosition(point);
            event.SetEventObject(&ctrl());
            ctrl().GetEventHandler()->ProcessEvent(event);
        }
        wxTheApp->ProcessPendingEvents();
    }

    void click_label(const wxTreeItemId& item)
    {
        wxRect rect;
        ASSERT_TRUE(ctrl().GetBoundingRect(item, rect, true));
        click_at(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    }

    // The expand button lies left of the item's picture: found by hit testing along its row.
    void click_button(const wxTreeItemId& item)
    {
        wxRect rect;
        ASSERT_TRUE(ctrl().GetBoundingRect(item, rect, true));
        const int y = rect.y + rect.height / 2;
        for (int x = 0; x < rect.x; ++x)
        {
            int flags = 0;
            if (ctrl().HitTest(wxPoint(x, y), flags) == item &&
                (flags & wxTREE_HITTEST_ONITEMBUTTON) != 0)
            {
                click_at(wxPoint(x, y));
                return;
            }
        }
        FAIL() << "no expand button on " << ctrl().GetItemText(item).utf8_string() << " at "
               << rect.x << "," << rect.y << " children " << shown_children(item).size()
               << " client " << ctrl().GetClientSize().y;
    }

    // Runs the window's event loop, its timers too, until done or the limit passes.
    static bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        return true;
    }

    std::string site() const { return m_folder.path() + "/site"; }
    std::string model_site() const
    {
        std::string path = to_model_path(site());
        to_forward_slashes(path);
        return path;
    }
    std::string read(const std::string& site_path) const
    {
        std::ifstream in(site() + site_path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool on_disk(const std::string& site_path) const { return fs::exists(site() + site_path); }

    // The shown item of a site path, its folders opened on the way.
    wxTreeItemId item_at(const std::string& site_path)
    {
        const CFileTreeModel& model = tree().model();
        TreeItemId id = model.find_item(model_site() + site_path);
        if (id == kNoTreeItem)
        {
            std::string walked;
            std::stringstream parts(site_path.substr(1));
            std::string part;
            while (std::getline(parts, part, '/'))
            {
                walked += "/" + part;
                const TreeItemId at = model.find_item(model_site() + walked);
                if (at == kNoTreeItem)
                    return {};
                const CTreeItem* data = model.item(at);
                if (data->is_folder() && !data->expanded && walked != site_path)
                {
                    // Chosen and opened with the Right key.
                    ctrl().EnsureVisible(tree().wx_item(at));
                    click_label(tree().wx_item(at));
                    wxKeyEvent right(wxEVT_KEY_DOWN);
                    right.m_keyCode = WXK_RIGHT;
                    ctrl().GetEventHandler()->ProcessEvent(right);
                    wxTheApp->ProcessPendingEvents();
                }
            }
            id = model.find_item(model_site() + site_path);
        }
        return tree().wx_item(id);
    }

    void select(const std::string& site_path)
    {
        const wxTreeItemId item = item_at(site_path);
        ASSERT_TRUE(item.IsOk()) << site_path;
        click_label(item);
        ctrl().SetFocus();
        wxTheApp->ProcessPendingEvents();
    }

    // The mouse pressed on one item, moved with the button down: the tree's drag runs, and
    // the drop target hears it enter and move over the other item and drop there. With the
    // right button the drop shows its menu, whose items are checked while it is open, and
    // the user picks menu_choice from it (0 closes it without a choice).
    void drag_onto(const std::string& from, const std::string& onto, bool right_button = false,
                   int menu_choice = 0)
    {
        const wxTreeItemId source = item_at(from);
        const wxTreeItemId target = item_at(onto);
        ASSERT_TRUE(source.IsOk() && target.IsOk());
        ctrl().EnsureVisible(source);
        wxTheApp->ProcessIdle();
        wxRect from_rect;
        wxRect onto_rect;
        ASSERT_TRUE(ctrl().GetBoundingRect(source, from_rect, true));
        ASSERT_TRUE(ctrl().GetBoundingRect(target, onto_rect, true));
        const wxPoint over(onto_rect.x + onto_rect.width / 2, onto_rect.y + onto_rect.height / 2);
        bool ran = false;
        tree().set_drag_runner(
            [&](const std::vector<std::string>& files)
            {
                ran = true;
                CSiteDropTarget* drop = tree().drop_target();
                drop->OnEnter(over.x, over.y - 30, wxDragMove);
                const wxDragResult result = drop->OnDragOver(over.x, over.y, wxDragMove);
                EXPECT_EQ(result, wxDragMove);
                return CSiteDropTarget::effect_of(
                    drop->drop_files(over.x, over.y, wxDragMove, files));
            });
        bool menu_shown = false;
        tree().set_menu_runner(
            [&](wxMenu& menu, const wxPoint& at)
            {
                menu_shown = true;
                EXPECT_TRUE(tree().is_dragging()) << "the drag lasts while its menu is open";
                EXPECT_EQ(at, over) << "the menu opens where the items were dropped";
                std::vector<std::string> labels;
                for (const wxMenuItem* item : menu.GetMenuItems())
                    if (!item->IsSeparator())
                        labels.push_back(item->GetItemLabel().utf8_string());
                EXPECT_EQ(labels,
                          (std::vector<std::string>{"&Move Here", "&Copy Here", "Ca&ncel"}));
                if (menu_choice == 0)
                    return;
                // As the popup sends its chosen item: to the menu, then the control it was
                // opened on, and up to the main window's commands.
                ASSERT_NE(menu.FindItem(wx_id_of(menu_choice)), nullptr) << menu_choice;
                menu.SetInvokingWindow(&ctrl());
                menu.SendEvent(wx_id_of(menu_choice));
                menu.SetInvokingWindow(nullptr);
            });
        const wxPoint press(from_rect.x + from_rect.width / 2, from_rect.y + from_rect.height / 2);
        wxMouseEvent down(right_button ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN);
        down.SetPosition(press);
        down.SetLeftDown(!right_button);
        down.SetRightDown(right_button);
        ctrl().GetEventHandler()->ProcessEvent(down);
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(press + wxPoint(20, 20));
        motion.SetLeftDown(!right_button);
        motion.SetRightDown(right_button);
        ctrl().GetEventHandler()->ProcessEvent(motion);
        wxMouseEvent up(right_button ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP);
        up.SetPosition(over);
        ctrl().GetEventHandler()->ProcessEvent(up);
        wxTheApp->ProcessPendingEvents();
        tree().set_drag_runner(nullptr);
        tree().set_menu_runner(nullptr);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(tree().is_dragging());
        EXPECT_EQ(menu_shown, right_button && ran);
    }

    // The fixture's /deep went into /Products with every link to and from it rewritten, and
    // the tree shows it there with the move to undo.
    void expect_deep_moved_into_products()
    {
        ASSERT_TRUE(on_disk("/Products/deep/level.html"));
        EXPECT_FALSE(on_disk("/deep"));
        EXPECT_NE(read("/right.html").find("href=\"Products/deep/level.html\""), std::string::npos)
            << read("/right.html");
        EXPECT_NE(read("/Products/deep/deeper/deepest/level3.html").find("../../../../index.html"),
                  std::string::npos);
        EXPECT_TRUE(item_at("/Products/deep").IsOk());
        ASSERT_TRUE(tree().can_undo());
        EXPECT_EQ(tree().undo_stack().newest()->kind, TreeUndoKind::Move);
    }

    // The label opened for editing gets a new name, and Return ends the edit.
    void type_label(const std::string& name)
    {
        ASSERT_TRUE(tree().is_editing_label());
        wxTextCtrl* edit = ctrl().GetEditControl();
        ASSERT_NE(edit, nullptr);
        edit->SetValue(wxString::FromUTF8(name));
        ctrl().EndEditLabel(tree().wx_item(tree().model().anchor()), false);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessPendingEvents();
    }

    // A command of the tree's popup menu, as its item sends it.
    void run_popup_command(int command)
    {
        ASSERT_TRUE(m_frame->query_command(command).enabled) << command;
        wxCommandEvent event(wxEVT_MENU, wx_id_of(command));
        ctrl().GetEventHandler()->ProcessEvent(event);
        wxTheApp->ProcessPendingEvents();
    }

    void undo()
    {
        CMainFrame::set_answer_for_testing(wxYES);
        run_menu_command(kCmdUndo);
        CMainFrame::set_answer_for_testing(0);
    }

    // Whether every shown folder below item is open and holds no "~".
    bool all_open(const wxTreeItemId& item)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = ctrl().GetFirstChild(item, cookie); child.IsOk();
             child = ctrl().GetNextChild(item, cookie))
        {
            if (ctrl().GetItemText(child) == kNotLoadedLabel)
                return false;
            if (ctrl().HasChildren(child) && (!ctrl().IsExpanded(child) || !all_open(child)))
                return false;
        }
        return true;
    }

    CTestFolder m_folder;
};

TEST_F(FileTreeTest, TheSiteRootShowsItsFoldersAndFilesAndFoldersFillWhenOpened)
{
    const wxTreeItemId root = site_root_item();
    ASSERT_TRUE(root.IsOk());
    std::string site = to_model_path(m_folder.path() + "/site");
    to_forward_slashes(site);
    // The root shows the site's own folder, as the file manager names it.
    EXPECT_EQ(ctrl().GetItemText(root).utf8_string(), " " + m_folder.path() + "/site");
    EXPECT_TRUE(ctrl().IsBold(root));
    EXPECT_TRUE(ctrl().IsExpanded(root));
    const std::vector<std::string> top = shown_children(root);
    // Folders first (their leading blank sorts them ahead), then the files the reading found.
    for (const char* label : {" Products", " deep", " images", "about.html", "index.html"})
        EXPECT_NE(std::find(top.begin(), top.end(), label), top.end()) << label;
    EXPECT_LT(std::find(top.begin(), top.end(), " deep"),
              std::find(top.begin(), top.end(), "about.html"));

    // Not made before it is opened: the folder holds the one "~".
    const wxTreeItemId products = shown_child(root, " Products");
    ASSERT_TRUE(products.IsOk());
    EXPECT_EQ(shown_children(products), std::vector<std::string>{kNotLoadedLabel});
    EXPECT_FALSE(ctrl().IsExpanded(products));
    click_button(products);
    EXPECT_TRUE(ctrl().IsExpanded(products));
    EXPECT_EQ(shown_children(products), (std::vector<std::string>{"Catalog.html", "Item-1.HTML"}));
    const CTreeItem* folder = tree().model().item(tree().model().find_item(site + "/Products"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->is_loaded());
    EXPECT_EQ(ctrl().GetItemImage(products), tree_image::kFolderOpen);

    // Closing it drops its files again.
    click_button(products);
    EXPECT_FALSE(ctrl().IsExpanded(products));
    EXPECT_EQ(shown_children(products), std::vector<std::string>{kNotLoadedLabel});
}

TEST_F(FileTreeTest, AClickedPageIsSelectedAndBecomesTheMainViewsPage)
{
    const wxTreeItemId root = site_root_item();
    const wxTreeItemId products = shown_child(root, " Products");
    ASSERT_TRUE(products.IsOk());
    click_button(products);
    const wxTreeItemId catalog = shown_child(products, "Catalog.html");
    ASSERT_TRUE(catalog.IsOk());
    click_label(catalog);
    const CFileTreeModel& model = tree().model();
    EXPECT_EQ(model.selected_count(), 1u);
    EXPECT_EQ(tree().wx_item(model.anchor()), catalog);
    EXPECT_EQ(ctrl().GetItemBackgroundColour(catalog),
              wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    const std::string page = m_frame->get_main_view()->selected_path();
    EXPECT_NE(page.find("Products/Catalog.html"), std::string::npos) << page;

    // Another page: the selection moves and the view follows.
    const wxTreeItemId about = shown_child(root, "about.html");
    ASSERT_TRUE(about.IsOk());
    click_label(about);
    EXPECT_EQ(model.selected_count(), 1u);
    EXPECT_EQ(tree().wx_item(model.anchor()), about);
    EXPECT_EQ(ctrl().GetItemBackgroundColour(catalog), wxNullColour);
    EXPECT_NE(m_frame->get_main_view()->selected_path().find("about.html"), std::string::npos);

    // A page chosen elsewhere: the tree selects its item, opening its folder.
    m_frame->get_main_view()->select_page("/deep/level.html");
    tree().on_update(kHintSelection);
    const wxTreeItemId level = tree().wx_item(model.anchor());
    ASSERT_TRUE(level.IsOk());
    EXPECT_EQ(ctrl().GetItemText(level), "level.html");
    EXPECT_TRUE(ctrl().IsExpanded(ctrl().GetItemParent(level)));
}

TEST_F(FileTreeTest, ExpandAllAndCollapseAllFromTheMenuAndItsPictureIsWritten)
{
    run_menu_command(kCmdExpandAllFolders);
    const wxTreeItemId root = site_root_item();
    // The folders open in steps while the window goes on answering.
    EXPECT_TRUE(wait_while_pumping([this] { return !tree().is_expanding(); }, 30s));
    EXPECT_TRUE(all_open(root));
    const wxTreeItemId deepest =
        shown_child(shown_child(shown_child(root, " deep"), " deeper"), " deepest");
    ASSERT_TRUE(deepest.IsOk());
    EXPECT_EQ(shown_children(deepest), std::vector<std::string>{"level3.html"});

    m_frame->get_main_view()->show_list_view(kKindAllProblems);
    m_frame->Raise();
    const std::string path = SITE_TEST_BINARY_DIR "/file_tree_beside_list.png";
    ASSERT_TRUE(save_window_screenshot(*m_frame, path, 1000));
    EXPECT_GT(fs::file_size(path), 0u);
    if (std::getenv("SITE_UPDATE_SCREENSHOTS") != nullptr)
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/file_tree_beside_list.png",
                      fs::copy_options::overwrite_existing);

    // Every folder closes, the roots too: what was made below the root's first level is gone
    // until opened again.
    run_menu_command(kCmdCollapseAllFolders);
    const wxTreeItemId collapsed = site_root_item();
    ASSERT_TRUE(collapsed.IsOk());
    EXPECT_FALSE(ctrl().IsExpanded(collapsed));
    const wxTreeItemId products = shown_child(collapsed, " Products");
    ASSERT_TRUE(products.IsOk());
    EXPECT_EQ(shown_children(products), std::vector<std::string>{kNotLoadedLabel});
    EXPECT_EQ(tree().model().find_item(tree().model().item_full_path(tree().model().site_root()) +
                                       "/deep/deeper"),
              kNoTreeItem);
    // And the root opens again with its button.
    click_button(collapsed);
    EXPECT_TRUE(ctrl().IsExpanded(collapsed));
    EXPECT_FALSE(ctrl().IsExpanded(shown_child(collapsed, " Products")));
}
TEST_F(FileTreeTest, ClosingTheSiteEmptiesTheTreeAndMakesExpandAllUnavailable)
{
    ASSERT_TRUE(m_frame->query_command(kCmdExpandAllFolders).enabled);
    // An operation recorded on the site that then closes is refused by Undo, with a message.
    select("/notes.txt");
    run_menu_command(kCmdDelete);
    ASSERT_FALSE(on_disk("/notes.txt"));
    m_document->close_site();
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(tree().has_items());
    EXPECT_EQ(ctrl().GetCount(), 0u);
    EXPECT_FALSE(m_frame->query_command(kCmdExpandAllFolders).enabled);
    EXPECT_FALSE(m_frame->query_command(kCmdCollapseAllFolders).enabled);
    // A click where the items were does nothing.
    click_at(wxPoint(40, 10));
    EXPECT_EQ(tree().model().selected_count(), 0u);
    ASSERT_TRUE(tree().can_undo());
    tree().undo_last();
    EXPECT_FALSE(on_disk("/notes.txt"));
    EXPECT_NE(m_frame->last_message().find("can no longer be undone"), std::string::npos);
    EXPECT_FALSE(tree().can_undo());
}

TEST_F(FileTreeTest, ARenamedLabelRewritesEveryLinkAndUndoTakesItBack)
{
    const std::int64_t broken = m_document->broken_link_count();
    select("/about.html");
    // Rename opens the label; Return ends it; the link-fixing dialog's OK fixes every link.
    app_profile().write_int("Settings", "UseMendrake", 1);
    CModalDriver<CDlgMendrake> fix([](CDlgMendrake& dialog) { dialog.EndModal(wxID_OK); });
    run_popup_command(kCmdRename);
    type_label("info.html");
    app_profile().write_int("Settings", "UseMendrake", 0);
    EXPECT_TRUE(fix.done());
    EXPECT_FALSE(on_disk("/about.html"));
    ASSERT_TRUE(on_disk("/info.html"));
    EXPECT_NE(read("/index.html").find("href=\"info.html\""), std::string::npos);
    EXPECT_EQ(read("/index.html").find("about.html"), std::string::npos);
    EXPECT_NE(read("/Products/Item-1.HTML").find("href=\"../info.html\""), std::string::npos);
    EXPECT_TRUE(item_at("/info.html").IsOk());
    EXPECT_EQ(tree().model().item_path(tree().model().anchor()), "/info.html");
    ASSERT_EQ(tree().undo_stack().size(), 1u);
    EXPECT_EQ(tree().undo_stack().newest()->kind, TreeUndoKind::Rename);

    undo();
    EXPECT_TRUE(on_disk("/about.html"));
    EXPECT_FALSE(on_disk("/info.html"));
    EXPECT_NE(read("/index.html").find("href=\"about.html\""), std::string::npos);
    EXPECT_TRUE(item_at("/about.html").IsOk());
    EXPECT_FALSE(tree().can_undo());

    // Renamed again and the site read again: no link broke, and the entry of the earlier
    // reading is refused with a message instead of running.
    select("/about.html");
    run_popup_command(kCmdRename);
    type_label("info.html");
    ASSERT_TRUE(on_disk("/info.html"));
    read_site();
    EXPECT_EQ(m_document->broken_link_count(), broken);
    ASSERT_TRUE(tree().can_undo());
    undo();
    EXPECT_TRUE(on_disk("/info.html"));
    EXPECT_NE(m_frame->last_message().find("can no longer be undone"), std::string::npos)
        << m_frame->last_message();
}

TEST_F(FileTreeTest, RefusedLabelsKeepTheName)
{
    const struct
    {
        const char* typed;
        const char* message;
    } cases[] = {
        {"   ", "empty name"},
        {"a:b.html", "invalid character"},
    };
    for (const auto& c : cases)
    {
        select("/orphan.html");
        run_popup_command(kCmdRename);
        type_label(c.typed);
        EXPECT_NE(m_frame->last_message().find(c.message), std::string::npos) << c.typed;
        EXPECT_TRUE(on_disk("/orphan.html")) << c.typed;
        EXPECT_FALSE(tree().can_undo()) << c.typed;
    }
}

TEST_F(FileTreeTest, AFolderDraggedOntoAnotherMovesWithItsLinksAndUndoMovesItBack)
{
    // A drop onto the dragged item itself or onto a file beside it is refused and changes
    // nothing.
    drag_onto("/deep", "/deep");
    drag_onto("/deep", "/about.html");
    EXPECT_TRUE(on_disk("/deep/level.html"));
    EXPECT_FALSE(tree().can_undo());

    drag_onto("/deep", "/Products");
    expect_deep_moved_into_products();
    if (HasFatalFailure())
        return;

    undo();
    EXPECT_TRUE(on_disk("/deep/level.html"));
    EXPECT_FALSE(on_disk("/Products/deep"));
    EXPECT_NE(read("/right.html").find("href=\"deep/level.html\""), std::string::npos);
    EXPECT_TRUE(item_at("/deep").IsOk());
}

TEST_F(FileTreeTest, ARightButtonDropAsksMoveHereCopyHereOrCancelAndDoesWhatWasChosen)
{
    // Cancel, or the menu closed without a choice, leaves everything where it was.
    for (const int choice : {kCmdCancelDrag, 0})
    {
        drag_onto("/deep", "/Products", true, choice);
        EXPECT_TRUE(on_disk("/deep/level.html")) << choice;
        EXPECT_FALSE(on_disk("/Products/deep")) << choice;
        EXPECT_FALSE(tree().can_undo()) << choice;
    }

    // Move Here moves the folder with its links, as a drag with the left button does.
    drag_onto("/deep", "/Products", true, kCmdMoveHere);
    expect_deep_moved_into_products();
    if (HasFatalFailure())
        return;

    // Copy Here leaves the page and puts a copy whose links still reach their targets.
    const std::string about = read("/about.html");
    drag_onto("/about.html", "/Products", true, kCmdCopyHere);
    EXPECT_EQ(read("/about.html"), about);
    ASSERT_TRUE(on_disk("/Products/about.html"));
    EXPECT_NE(read("/Products/about.html").find("href=\"../index.html\""), std::string::npos)
        << read("/Products/about.html");
    EXPECT_TRUE(item_at("/about.html").IsOk());
    EXPECT_TRUE(item_at("/Products/about.html").IsOk());
    EXPECT_EQ(tree().undo_stack().newest()->kind, TreeUndoKind::Copy);
}

TEST_F(FileTreeTest, CutCopyPasteDeleteAndNewItemsAreUndoneInTurn)
{
    // Cut a page and paste it into a folder: it moves with its links.
    select("/about.html");
    ASSERT_TRUE(tree().can_delete());
    run_menu_command(kCmdCut);
    EXPECT_EQ(tree().clipboard_paths().size(), 1u);
    select("/docs/guide.html");
    run_menu_command(kCmdPaste);
    ASSERT_TRUE(on_disk("/docs/about.html"));
    EXPECT_FALSE(on_disk("/about.html"));
    EXPECT_NE(read("/index.html").find("href=\"docs/about.html\""), std::string::npos);
    EXPECT_TRUE(tree().clipboard_paths().empty()) << "a move empties the clipboard";

    // Copy a page and paste it twice: a copy beside it, and the clipboard stays.
    select("/orphan.html");
    run_menu_command(kCmdCopy);
    select("/images");
    run_menu_command(kCmdPaste);
    ASSERT_TRUE(on_disk("/images/orphan.html"));
    EXPECT_TRUE(on_disk("/orphan.html"));
    EXPECT_NE(read("/images/orphan.html").find("href=\"../index.html\""), std::string::npos);

    // Delete puts the page in the site's Undo folder.
    select("/notes.txt");
    run_menu_command(kCmdDelete);
    EXPECT_FALSE(on_disk("/notes.txt"));

    // New Folder and New File under the selected folder, each named by its label.
    select("/docs");
    run_menu_command(kCmdCreateANewFolder);
    ASSERT_TRUE(on_disk("/docs/new folder"));
    type_label("chapters");
    EXPECT_TRUE(on_disk("/docs/chapters"));
    EXPECT_FALSE(on_disk("/docs/new folder"));
    run_menu_command(kCmdCreateANewHTMLFile);
    ASSERT_TRUE(on_disk("/docs/chapters/newfile.html"));
    // Esc keeps the first name.
    ASSERT_TRUE(tree().is_editing_label());
    wxCommandEvent escape(wxEVT_MENU, wx_id_of(kCmdEscape));
    m_frame->GetEventHandler()->ProcessEvent(escape);
    wxTheApp->ProcessPendingEvents();
    wait_for_reading();
    EXPECT_TRUE(on_disk("/docs/chapters/newfile.html"));
    EXPECT_TRUE(item_at("/docs/chapters/newfile.html").IsOk());

    const std::vector<TreeUndoKind> kinds = {TreeUndoKind::CreatedFile, TreeUndoKind::CreatedFolder,
                                             TreeUndoKind::Delete, TreeUndoKind::Copy,
                                             TreeUndoKind::Move};
    ASSERT_EQ(tree().undo_stack().size(), kinds.size());
    const struct
    {
        TreeUndoKind kind;
        const char* gone;
        const char* back;
    } turns[] = {
        {TreeUndoKind::CreatedFile, "/docs/chapters/newfile.html", "/docs/chapters"},
        {TreeUndoKind::CreatedFolder, "/docs/chapters", "/docs/guide.html"},
        {TreeUndoKind::Delete, "/docs/none", "/notes.txt"},
        {TreeUndoKind::Copy, "/images/orphan.html", "/orphan.html"},
        {TreeUndoKind::Move, "/docs/about.html", "/about.html"},
    };
    for (const auto& turn : turns)
    {
        ASSERT_TRUE(tree().can_undo());
        EXPECT_EQ(tree().undo_stack().newest()->kind, turn.kind);
        undo();
        EXPECT_FALSE(on_disk(turn.gone)) << turn.gone;
        EXPECT_TRUE(on_disk(turn.back)) << turn.back;
        EXPECT_TRUE(item_at(turn.back).IsOk()) << turn.back;
    }
    EXPECT_FALSE(tree().can_undo());
    EXPECT_NE(read("/index.html").find("href=\"about.html\""), std::string::npos);
}

TEST_F(FileTreeTest, OutsideFilesAreCopiedInAndAFolderHoldingTheSiteIsRefused)
{
    const std::string outside = m_folder.path() + "/outside.html";
    {
        std::ofstream out(outside);
        out << "<html><body><a href=\"index.html\">home</a></body></html>";
    }
    const wxTreeItemId images = item_at("/images");
    ASSERT_TRUE(images.IsOk());
    wxRect rect;
    ASSERT_TRUE(ctrl().GetBoundingRect(images, rect, true));
    const int x = rect.x + rect.width / 2;
    const int y = rect.y + rect.height / 2;
    CSiteDropTarget* drop = tree().drop_target();
    const struct
    {
        std::string dropped;
        bool copied;
    } cases[] = {
        {outside, true}, {m_folder.path(), false}, // holds the site
    };
    for (const auto& c : cases)
    {
        // A drag from outside the program always copies.
        EXPECT_EQ(drop->OnEnter(x, y, wxDragMove), wxDragCopy) << c.dropped;
        EXPECT_EQ(drop->OnDragOver(x, y, wxDragMove), wxDragCopy);
        const wxDragResult result = drop->drop_files(x, y, wxDragCopy, {c.dropped});
        EXPECT_EQ(result == wxDragCopy, c.copied) << c.dropped;
    }
    EXPECT_TRUE(on_disk("/images/outside.html"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(item_at("/images/outside.html").IsOk());
    EXPECT_NE(m_frame->last_message().find("holds the site"), std::string::npos);
    ASSERT_EQ(tree().undo_stack().size(), 1u);
    undo();
    EXPECT_FALSE(on_disk("/images/outside.html"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(FileTreeTest, KeysMoveTheSelectionAndThePageFollowsOnceTheyRest)
{
    const auto press = [this](int key, bool shift = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetShiftDown(shift);
        ctrl().GetEventHandler()->ProcessEvent(event);
        wxTheApp->ProcessPendingEvents();
    };
    const CFileTreeModel& model = tree().model();
    select("/about.html");
    const struct
    {
        int key;
        bool shift;
        std::size_t selected;
        const char* anchor;
    } cases[] = {
        {WXK_DOWN, false, 1, "/frames.html"}, {WXK_DOWN, true, 2, "/index.html"},
        {WXK_UP, true, 1, "/frames.html"}, // the range shrinks
        {WXK_UP, false, 1, "/about.html"},    {WXK_HOME, false, 1, ""},
        {WXK_END, false, 1, "/right.html"},
    };
    for (const auto& c : cases)
    {
        press(c.key, c.shift);
        EXPECT_EQ(model.selected_count(), c.selected) << c.anchor;
        EXPECT_EQ(model.item_path(model.anchor()), c.anchor);
    }
    // Left closes an open folder, Right opens it again.
    select("/images");
    press(WXK_RIGHT);
    EXPECT_TRUE(model.item(model.anchor())->expanded);
    press(WXK_LEFT);
    EXPECT_FALSE(model.item(model.anchor())->expanded);
    // A file reached by the keys becomes the page half a second after the last key.
    select("/about.html");
    press(WXK_DOWN);
    EXPECT_TRUE(run_until(
        [this] { return m_frame->get_main_view()->selected_path().ends_with("/frames.html"); }, 5s))
        << m_frame->get_main_view()->selected_path();
}

TEST_F(FileTreeTest, TheHoverTipNamesAFoldersLocationAndAPagesSummary)
{
    const CFileTreeModel& model = tree().model();
    const TreeItemId images = model.find_item(model_site() + "/images");
    ASSERT_NE(images, kNoTreeItem);
    const struct
    {
        TreeItemId id;
        std::string tip;
    } cases[] = {
        {model.site_root(), site()},
        {images, "Location: /images"},
        {model.children(images).front(), ""}, // the "~" of a folder not opened
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree().hover_text(c.id), c.tip);
    const std::string page = tree().hover_text(model.find_item(model_site() + "/about.html"));
    EXPECT_FALSE(page.empty());
    EXPECT_NE(page.find("about.html"), std::string::npos) << page;
    EXPECT_FALSE(page.starts_with("Location: ")) << page;

    // The mouse rests on the folder for a second: the tip shows its text. The window's
    // layout settles first, so the pointer rests where the folder stays shown.
    wxTheApp->Yield(true);
    const wxTreeItemId folder = tree().wx_item(images);
    wxRect rect;
    ASSERT_TRUE(ctrl().GetBoundingRect(folder, rect, true));
    const wxPoint at(rect.x + rect.width / 2, rect.y + rect.height / 2);
    ctrl().WarpPointer(at.x, at.y);
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(at);
    ctrl().GetEventHandler()->ProcessEvent(motion);
    CTipPopups& tips = m_frame->get_main_view()->tip_popups();
    EXPECT_EQ(tips.tip_text(), "Location: /images");
    EXPECT_TRUE(run_until([&tips] { return tips.is_tip_shown(); }, 5s))
        << wxGetMousePosition().x << "," << wxGetMousePosition().y << " "
        << ctrl().ClientToScreen(at).x << "," << ctrl().ClientToScreen(at).y;
    // A press hides it.
    click_label(folder);
    EXPECT_FALSE(tips.is_tip_shown());
}
} // namespace
