// file_tree_test.cpp: the file tree in the main window under Xvfb, driven with the mouse and the
// menu: a copy of the basic fixture site shows its root and top folders, a folder's files are
// made when it is opened, a click on a page makes it the main view's page, Expand All and
// Collapse All, and a picture of the opened tree beside the List View.
#include "core/url.h"
#include "document/command_ids.h"
#include "document/list_kinds.h"
#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"
#include "views/main/plexarium_view.h"
#include "views/tree/web_tree_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FileTreeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CMainFrame::set_quiet_for_testing(true);
        app_profile().write_int("Settings", "CheckExternal", 0);
        app_profile().write_int("Settings", "ShowNewAtStart", 0);
    }

    void SetUp() override
    {
        fs::copy(SITE_SOURCE_DIR "/tests/fixtures/sites/basic/site", m_folder.path() + "/site",
                 fs::copy_options::recursive);
        m_document = std::make_unique<CPlexariumDoc>();
        m_frame = new CMainFrame(*m_document, CPlexariumCommandLineInfo{});
        m_frame->SetSize(40, 40, 1100, 720);
        m_frame->Show();
        std::string address = to_model_path(m_folder.path() + "/site/index.html");
        to_forward_slashes(address);
        ASSERT_EQ(m_frame->open_site(address, 1), 1);
        ASSERT_TRUE(wait_while_pumping(
            [this]
            {
                return m_frame->is_completion_handled() && !m_document->is_reading() &&
                       !m_document->is_checking_external();
            },
            120s));
        wxTheApp->ProcessPendingEvents();
    }

    void TearDown() override
    {
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_document.reset();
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
        FAIL() << "no expand button on " << ctrl().GetItemText(item).utf8_string();
    }

    void run_menu_command(int command)
    {
        ASSERT_NE(m_frame->GetMenuBar()->FindItem(wx_id_of(command)), nullptr);
        ASSERT_TRUE(m_frame->query_command(command).enabled);
        wxCommandEvent event(wxEVT_MENU, wx_id_of(command));
        m_frame->GetEventHandler()->ProcessEvent(event);
        wxTheApp->ProcessPendingEvents();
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
    std::unique_ptr<CPlexariumDoc> m_document;
    CMainFrame* m_frame = nullptr;
};

TEST_F(FileTreeTest, TheSiteRootShowsItsFoldersAndFilesAndFoldersFillWhenOpened)
{
    const wxTreeItemId root = site_root_item();
    ASSERT_TRUE(root.IsOk());
    std::string site = to_model_path(m_folder.path() + "/site");
    to_forward_slashes(site);
    EXPECT_EQ(ctrl().GetItemText(root).utf8_string(), " " + site);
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
    EXPECT_TRUE(all_open(root));
    const wxTreeItemId deepest =
        shown_child(shown_child(shown_child(root, " deep"), " deeper"), " deepest");
    ASSERT_TRUE(deepest.IsOk());
    EXPECT_EQ(shown_children(deepest), std::vector<std::string>{"level3.html"});

    m_frame->get_main_view()->show_list_view(kKindAllProblems);
    m_frame->Raise();
    const std::string path = SITE_TEST_BINARY_DIR "/file_tree_expanded.png";
    ASSERT_TRUE(save_window_screenshot(*m_frame, path, 1000));
    EXPECT_GT(fs::file_size(path), 0u);
    if (std::getenv("SITE_UPDATE_SCREENSHOTS") != nullptr)
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/file_tree_expanded.png",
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
    m_document->close_site();
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(tree().has_items());
    EXPECT_EQ(ctrl().GetCount(), 0u);
    EXPECT_FALSE(m_frame->query_command(kCmdExpandAllFolders).enabled);
    EXPECT_FALSE(m_frame->query_command(kCmdCollapseAllFolders).enabled);
    // A click where the items were does nothing.
    click_at(wxPoint(40, 10));
    EXPECT_EQ(tree().model().selected_count(), 0u);
}
} // namespace
