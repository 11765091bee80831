// The Page View in the main window under Xvfb, on the sample site read to its end: its boxes on
// the screen where the model puts them, a click, a double click, a drag, an expander, the zoom
// commands, the hover tip, and a screenshot.
#include "core/url.h"
#include "document/command_ids.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/menu_commands.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs event loops until done() or the time-out.
bool wait_in_loop(const std::function<bool()>& done, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 100)
    {
        if (done())
            return true;
        run_loop(100);
    }
    return done();
}

class PageViewWindow : public CMainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        use_window_test_settings();
        // No question at the end of the read that would switch to the List View.
        app_profile().write_int("Settings", "WarningExternalCheckFinished", 1);
    }

    void SetUp() override
    {
        make_frame({40, 40, 1000, 700});
        ASSERT_TRUE(read_site(sample_site_address()));
        m_view = m_frame->get_main_view();
        // The end of the read may still switch to the List View of the problems found: the
        // Page View is asked for until it has stayed for a second.
        m_frame->Raise();
        int stayed = 0;
        for (int tries = 0; tries < 40 && stayed < 5; ++tries)
        {
            if (m_view->get_view_mode() != kModePageView)
            {
                ASSERT_EQ(m_view->set_view_mode(kModePageView), 1);
                stayed = 0;
            }
            else
                ++stayed;
            run_loop(200);
        }
        ASSERT_EQ(m_view->get_view_mode(), kModePageView);
    }

    // The view's client area as its paint handler draws it, at the current scroll position.
    // Drawn into a bitmap rather than read back from the screen, where windows of earlier
    // tests in the same display may still lie on top.
    wxImage screenshot() const
    {
        for (int i = 0; i < 5; ++i)
        {
            const wxPoint before = m_view->GetViewStart();
            run_loop(300);
            if (m_view->GetViewStart() == before)
                break;
        }
        const wxSize size = m_view->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC memory(bitmap);
            memory.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
            memory.Clear();
            m_view->paint_page_view(memory, nullptr, false);
        }
        return bitmap.ConvertToImage();
    }

    // Pixels of a device rectangle that are clearly not the background.
    static int inked(const wxImage& image, wxRect r, const wxColour& background)
    {
        r.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
        int count = 0;
        for (int y = r.y; y < r.GetBottom() + 1; ++y)
            for (int x = r.x; x < r.GetRight() + 1; ++x)
            {
                const int d = std::abs(image.GetRed(x, y) - background.Red()) +
                              std::abs(image.GetGreen(x, y) - background.Green()) +
                              std::abs(image.GetBlue(x, y) - background.Blue());
                if (d > 90)
                    ++count;
            }
        return count;
    }

    // The middle of a box's label, away from its icons and its expander.
    wxPoint label_point(const CPageViewNode& node) const
    {
        const wxRect box = m_view->device_box(node);
        return {box.x + box.width * 3 / 4, box.y + box.height / 2};
    }

    CPageViewNode* find(int column, const std::string& file) const
    {
        const CPageViewModel& model = m_view->page_view();
        for (int row = 0; row < model.page_view_column_size(column); ++row)
        {
            CPageViewNode* node = model.page_view_node(column, row);
            if (node->path().size() >= file.size() &&
                node->path().compare(node->path().size() - file.size(), file.size(), file) == 0)
                return node;
        }
        return nullptr;
    }

    CPlexariumView* m_view = nullptr;
};

TEST_F(PageViewWindow, TheBoxesAreOnTheScreenWhereTheModelPutsThem)
{
    const CPageViewModel& model = m_view->page_view();
    ASSERT_EQ(model.column_count(), 3);
    ASSERT_NE(find(1, "index.html"), nullptr);
    // Inbound: the three pages that link back; outbound: four links and the logo.
    EXPECT_EQ(model.page_view_column_size(0), 3);
    EXPECT_EQ(model.page_view_column_size(2), 5);
    for (const char* file :
         {"about.html", "products.html", "contact.html", "moved.html", "images/logo.png"})
        EXPECT_NE(find(2, file), nullptr) << file;
    for (const char* file : {"about.html", "products.html", "target.html"})
        EXPECT_NE(find(0, file), nullptr) << file;

    const wxImage shot = screenshot();
    ASSERT_EQ(m_view->get_view_mode(), kModePageView);
    wxImage::AddHandler(new wxPNGHandler);
    ASSERT_TRUE(shot.SaveFile(SITE_TEST_BINARY_DIR "/page_view.png", wxBITMAP_TYPE_PNG));
    if (std::getenv("SITE_UPDATE_SCREENSHOTS") != nullptr)
        shot.SaveFile(SITE_SOURCE_DIR "/docs/screenshots/page_view.png", wxBITMAP_TYPE_PNG);

    const wxColour background =
        shot.GetWidth() > 0 ? wxColour(shot.GetRed(2, 2), shot.GetGreen(2, 2), shot.GetBlue(2, 2))
                            : *wxWHITE;
    const double z = model.zoom();
    for (int c = 0; c < model.column_count(); ++c)
        for (int row = 0; row < model.page_view_column_size(c); ++row)
        {
            const CPageViewNode& node = *model.page_view_node(c, row);
            const wxRect box = m_view->device_box(node);
            if (node.kind == kNodeCentre)
            {
                // The sheet's outline and the large type picture.
                const wxRect icon(box.x + box.width / 2 - zoomed(16, z), box.y + zoomed(4, z),
                                  zoomed(32, z), zoomed(32, z));
                EXPECT_GT(inked(shot, icon, background), 60);
                continue;
            }
            // The small type picture sits 14 units after the arrow and expander part.
            int content = box.x;
            if ((node.kind == kNodeInbound && node.has_inbound() != 0) ||
                (node.kind == kNodeOutbound && node.has_outbound() != 0))
                content += zoomed(9, z);
            const int middle = box.y + box.height / 2;
            const wxRect icon(content + zoomed(14, z), middle - zoomed(10, z), zoomed(20, z),
                              zoomed(20, z));
            EXPECT_GT(inked(shot, icon, background), 20) << node.path();
            // The label right of it.
            const wxRect label(icon.GetRight() + 3, box.y, box.GetRight() - icon.GetRight() - 3,
                               box.height);
            EXPECT_GT(inked(shot, label, background), 15) << node.path();
        }
    // Nothing above the first box on the right, nor in the pane's top-left corner.
    const wxRect first = m_view->device_box(*model.page_view_node(2, 0));
    EXPECT_EQ(inked(shot, wxRect(first.x, first.y - 60, first.width, 30), background), 0);
    EXPECT_EQ(inked(shot, wxRect(0, 0, 40, 40), background), 0);
}

TEST_F(PageViewWindow, AClickSelectsADoubleClickCentresAndTheExpanderAddsAColumn)
{
    CPageViewModel& model = m_view->page_view();
    CPageViewNode* about = find(2, "about.html");
    ASSERT_NE(about, nullptr);
    m_view->on_left_down_at(label_point(*about));
    m_view->on_left_up_at();
    EXPECT_EQ(model.selected_node(), about);
    EXPECT_FALSE(m_view->is_panning());

    // products.html links on: its expander opens a fourth column with its links.
    CPageViewNode* products = find(2, "products.html");
    ASSERT_NE(products, nullptr);
    ASSERT_EQ(products->has_outbound(), 1);
    const CPageRect square = products->get_expander_rect();
    const wxPoint on_square =
        m_view->CalcScrolledPosition(wxPoint(square.left + 2, square.top + 2));
    m_view->on_left_down_at(on_square);
    EXPECT_EQ(model.column_count(), 4);
    EXPECT_NE(find(3, "target.html"), nullptr);
    m_view->on_left_down_at(m_view->CalcScrolledPosition(
        wxPoint(products->get_expander_rect().left + 2, products->get_expander_rect().top + 2)));
    EXPECT_EQ(model.column_count(), 3);

    about = find(2, "about.html");
    ASSERT_NE(about, nullptr);
    m_view->on_left_double_click_at(label_point(*about));
    ASSERT_NE(find(1, "about.html"), nullptr);
    EXPECT_EQ(model.page_view_node(1, 0)->kind, kNodeCentre);
    EXPECT_EQ(model.selected_node(), model.page_view_node(1, 0));
    EXPECT_NE(find(2, "team.png"), nullptr);
}

TEST_F(PageViewWindow, TheContextMenuCarriesTheMainWindowsCommandsForAFolder)
{
    const std::vector<int> commands = menu_commands(*m_view->make_context_menu());
    ASSERT_FALSE(commands.empty());
    for (const int command : commands)
        EXPECT_NE(command, 0) << "an item the main window cannot run";
    const auto has = [&](int command)
    { return std::find(commands.begin(), commands.end(), command) != commands.end(); };
    // A local folder: deployment marks and Fix Link, no Save External Changes, never Defect.
    for (const int command : {kCmdMoveToCenter, kCmdRecheckLink, kCmdFixLink, kCmdMarkForDeployment,
                              kCmdUnMarkForDeployment, kCmdProperties})
        EXPECT_TRUE(has(command)) << command;
    for (const int command : {kCmdSaveExternalChanges, kCmdDefect})
        EXPECT_FALSE(has(command)) << command;
}

TEST_F(PageViewWindow, ADragOnEmptyCanvasPansByEvenStepsAndTheZoomCommandsScale)
{
    CPageViewModel& model = m_view->page_view();
    // Zoom In and Zoom Out are buttons of the Page View's band, which send their command as a
    // menu item does; the levels and Fit are items of the View menu's Zoom.
    const auto press_tool = [this](int command)
    {
        ASSERT_TRUE(m_frame->query_command(command).enabled) << command;
        wxCommandEvent event(wxEVT_TOOL, wx_id_of(command));
        m_frame->GetEventHandler()->ProcessEvent(event);
        wxTheApp->ProcessPendingEvents();
    };
    const int width_at_one = model.canvas_width();
    press_tool(kCmdZoomIn);
    EXPECT_FLOAT_EQ(model.zoom(), 1.5f);
    press_tool(kCmdZoomIn);
    EXPECT_FLOAT_EQ(model.zoom(), 2.0f);
    EXPECT_FALSE(m_frame->query_command(kCmdZoomIn).enabled) << "200% is the largest";
    EXPECT_GT(model.canvas_height(), m_view->GetClientSize().y);
    const CPageViewNode* centre = model.page_view_node(model.centre_column(), 0);
    EXPECT_EQ(centre->get_box().width(), 336);

    m_view->Scroll(0, 0);
    ASSERT_EQ(m_view->page_view().node_at_point(6, 6), nullptr);
    m_view->on_left_down_at(wxPoint(6, 6));
    EXPECT_TRUE(m_view->is_panning());
    m_view->on_mouse_move_at(wxPoint(6 - 41, 6 - 31), true);
    EXPECT_EQ(m_view->GetViewStart(), wxPoint(40, 30));
    m_view->on_left_up_at();
    EXPECT_FALSE(m_view->is_panning());

    press_tool(kCmdZoomOut);
    press_tool(kCmdZoomOut);
    EXPECT_FLOAT_EQ(model.zoom(), 1.0f);
    // The canvas is at least the picture and 1.2 times the pane, whose scroll bars come and go.
    EXPECT_GE(model.canvas_width(), 3 * 190 + 64);
    EXPECT_LE(std::abs(model.canvas_width() - width_at_one), 40);
    EXPECT_EQ(model.page_view_node(model.centre_column(), 0)->get_box().width(), 168);
    run_menu_command(kCmdZoom50);
    EXPECT_EQ(model.page_view_node(model.centre_column(), 0)->get_box().width(), 84);
    EXPECT_FALSE(m_frame->query_command(kCmdZoomOut).enabled) << "50% is the smallest";

    // Fit: the picture fills the pane, and a press on empty canvas does not pan.
    run_menu_command(kCmdZoomToFit);
    // The pane's scroll bars go once the picture fits, and the picture follows the pane.
    run_loop(300);
    EXPECT_EQ(model.fit(), 1);
    EXPECT_EQ(model.canvas_width(), m_view->GetClientSize().x);
    EXPECT_EQ(model.canvas_height(), m_view->GetClientSize().y);
    m_view->on_left_down_at(wxPoint(2, 2));
    EXPECT_FALSE(m_view->is_panning());
    run_menu_command(kCmdZoom100);
    EXPECT_EQ(model.fit(), 0);
}

TEST_F(PageViewWindow, TheTipShowsASecondAfterTheMouseRestsOnABox)
{
    const CPageViewNode* about = find(2, "about.html");
    ASSERT_NE(about, nullptr);
    const wxPoint at = label_point(*about);
    m_view->WarpPointer(at.x, at.y);
    m_view->on_mouse_move_at(at, false);
    EXPECT_EQ(m_view->page_view().hovered_node(), about);
    CTipPopups& tips = m_view->tip_popups();
    EXPECT_FALSE(tips.is_tip_shown());
    EXPECT_NE(tips.tip_text().find("About us"), std::string::npos) << tips.tip_text();
    // The tip waits for the mouse to rest; GUI tests that run at once share the display and
    // its pointer, so the rest is tried a few times.
    bool shown = wait_in_loop([&] { return tips.is_tip_shown(); }, 2500);
    for (int attempt = 0; attempt < 4 && !shown; ++attempt)
    {
        m_view->on_mouse_move_at(wxPoint(3, 3), false);
        m_view->WarpPointer(at.x, at.y);
        m_view->on_mouse_move_at(at, false);
        shown = wait_in_loop([&] { return tips.is_tip_shown(); }, 2500);
    }
    ASSERT_TRUE(shown);
    EXPECT_TRUE(tips.tip_window()->IsShown());
    // The local page has a placeholder picture that says why.
    EXPECT_TRUE(wait_in_loop([&] { return tips.is_thumbnail_shown(); }, 5000));
    EXPECT_FALSE(tips.thumbnail_placeholder().empty());

    // Leaving the box hides both.
    m_view->on_mouse_move_at(wxPoint(3, 3), false);
    EXPECT_FALSE(tips.is_tip_shown());
    EXPECT_FALSE(tips.is_thumbnail_shown());
    EXPECT_EQ(m_view->page_view().hovered_node(), nullptr);
}

TEST(TipPopups, ThumbnailCandidatesByTheirEnding)
{
    for (const char* yes : {"picture.GIF", ".z", "page.html", "C:/site/a.url"})
        EXPECT_TRUE(CTipPopups::is_thumbnail_candidate(yes)) << yes;
    for (const char* no : {"", "archive.ZIP", "Applet.Class", "site.vpx", "a/b.z", "song.aiff"})
        EXPECT_FALSE(CTipPopups::is_thumbnail_candidate(no)) << no;
}

} // namespace
