// The cool bar under Xvfb: the first-start layout, its save and restore, the view band that
// follows the view mode, the view combo of each kind of site, and the progress band's pictures.
#include "document/command_ids.h"
#include "document/plexarium_doc.h"
#include "frame/cool_bar.h"
#include "frame/main_frame.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"

#include <gtest/gtest.h>

#include "views/tree/web_tree_view.h"

#include <wx/app.h>
#include <wx/splitter.h>

#include <algorithm>
#include <memory>

namespace
{

// Each test runs on a document and a main window of its own. What passes from one window to the
// next is the band layout in the profile, so close_frame() followed by open_frame() acts as a
// restart of the program within one test.
class CoolBarTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CMainFrame::set_quiet_for_testing(true); }

    // The profile outlives a test, and each window saves its bands when it goes. Without the reset
    // a test would start from the layout the previous one left.
    void SetUp() override
    {
        // No saved layout: the first start.
        app_profile().write_int("Toolbars", "Number", 0);
        m_document = std::make_unique<CPlexariumDoc>();
        open_frame();
    }

    void TearDown() override
    {
        // The window was built on a reference to the document, so it goes first.
        close_frame();
        m_document.reset();
    }

    // Overwrites m_frame, so a window still open must be closed with close_frame() before this is
    // called again.
    void open_frame()
    {
        m_frame = new CMainFrame(*m_document, CPlexariumCommandLineInfo{});
        m_frame->SetSize(1000, 700);
        m_frame->Show();
        wxTheApp->ProcessPendingEvents();
    }

    // Destroying the window saves the layout.
    void close_frame()
    {
        if (m_frame == nullptr)
            return;
        // Destroy() on a top-level window only queues it; the idle pass deletes it. Without that
        // pass the layout would not be saved yet when a test reads it back. The null pointer then
        // lets TearDown() call this again after a test has closed the window itself.
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_frame = nullptr;
    }

    // Keeps the order of the records, so comparing two results checks the order of the bands as
    // well as which ones are there.
    static std::vector<int> ids_of(const std::vector<CBandRecord>& records)
    {
        std::vector<int> ids;
        ids.reserve(records.size());
        for (const CBandRecord& record : records)
            ids.push_back(record.id);
        return ids;
    }

    std::unique_ptr<CPlexariumDoc> m_document;
    // Deleted by wxWidgets after Destroy(), hence no smart pointer; null while no window is open.
    CMainFrame* m_frame = nullptr;
};

TEST_F(CoolBarTest, FirstStartHasTwoRowsAndTheLayoutComesBackAsSaved)
{
    const std::vector<CBandRecord> first = m_frame->cool_bar()->layout();
    // Fatal on a mismatch, because the lines below index four records.
    ASSERT_EQ(ids_of(first), (std::vector<int>{231, 240, 232, 234}));
    // A break flag of 1 starts a new row: 231 and 240 share the first, 232 and 234 the second.
    EXPECT_EQ(first[0].break_flag, 1);
    EXPECT_EQ(first[1].break_flag, 0);
    EXPECT_EQ(first[2].break_flag, 1);
    EXPECT_EQ(first[3].break_flag, 0);
    EXPECT_FALSE(m_frame->is_progress_shown());
    EXPECT_EQ(m_frame->current_view_toolbar(), kBandPageView);
    // Labels under the main toolbar's buttons on a screen of 800 pixels or more.
    EXPECT_TRUE(m_frame->main_toolbar_has_labels());
    EXPECT_EQ(m_frame->main_toolbar_buttons(),
              (std::vector<int>{kCmdOpenSite, kCmdCompareSites, kCmdDeploySite, kCmdPrint, 0,
                                kCmdGoToHomePage, kCmdReloadSite, kCmdStopReading, 0, kCmdPageView,
                                kCmdListView, kCmdSourceView, kCmdSitePropertiesView,
                                kCmdBrowserView, kCmdQuorsetView, 0, kCmdContextHelp}));
    close_frame();
    EXPECT_EQ(ids_of(load_band_layout()), (std::vector<int>{231, 240, 232, 234}));

    // The bands dragged into one row, the address bar first, and the throbber given a width
    // of its own: the order and the rows come back, and the throbber keeps its size.
    save_band_layout({{1, 0, 234}, {0, 0, 231}, {0, 500, 240}, {0, 0, 232}, {1, 0, 999}});
    // The saved records hold break flag, width and id in that order. The new window reads five of
    // them and lays out four.
    open_frame();
    const std::vector<CBandRecord> restored = m_frame->cool_bar()->layout();
    ASSERT_EQ(ids_of(restored), (std::vector<int>{234, 231, 240, 232})); // 999 is no band
    // Two saved records carried the flag, 234 and the unknown 999. Dropping 999 must not leave its
    // row break behind on another band.
    EXPECT_EQ(std::count_if(restored.begin(), restored.end(),
                            [](const CBandRecord& r) { return r.break_flag == 1; }),
              1);
    const auto throbber = std::find_if(restored.begin(), restored.end(),
                                       [](const CBandRecord& r) { return r.id == 240; });
    // The saved width was 500, so a value below 200 shows it was not taken over. The iterator is
    // valid because the id list above contains 240.
    EXPECT_LT(throbber->width, 200);
    close_frame();
    EXPECT_EQ(ids_of(load_band_layout()), (std::vector<int>{234, 231, 240, 232}));
}

TEST_F(CoolBarTest, TheViewBandShowsTheToolbarOfTheViewMode)
{
    // Page view comes last because the window starts with its band: the first case is then a real
    // switch. Browser and comparison share band 236.
    const struct
    {
        int mode;
        int band;
        const char* text;
    } cases[] = {
        {kModeList, 233, "List Views"},         {kModeSource, 235, "Source"},
        {kModeBrowser, 236, "Browse"},          {kModeComparison, 236, "Browse"},
        {kModeQuorset, 239, "Quorset"},         {kModeSiteProperties, 238, "Properties"},
        {kModeContributor, 241, "Contributor"}, {kModePageView, 232, "View"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(view_toolbar_for_mode(c.mode), c.band);
        EXPECT_EQ(load_string(view_band_text_id(c.band)), c.text);
        m_frame->show_view_toolbar(c.band);
        EXPECT_EQ(m_frame->current_view_toolbar(), c.band);
        // The band carries the toolbar's id, so the saved layout names it.
        const std::vector<int> ids = ids_of(m_frame->cool_bar()->layout());
        EXPECT_NE(std::find(ids.begin(), ids.end(), c.band), ids.end());
        // The same toolbar again changes nothing.
        m_frame->show_view_toolbar(c.band);
        EXPECT_EQ(ids_of(m_frame->cool_bar()->layout()), ids);
    }
    // A rebuilt main toolbar keeps the band in step with the view.
    m_frame->show_view_toolbar(233);
    // Starting from 233 makes the check meaningful: the view is still in page view mode, so the
    // rebuild has to bring back 232.
    m_frame->rebuild_main_toolbar(false);
    EXPECT_FALSE(m_frame->main_toolbar_has_labels());
    EXPECT_EQ(m_frame->current_view_toolbar(), view_toolbar_for_mode(kModePageView));
    // Still four, since the view band is replaced and not added a second time.
    EXPECT_EQ(m_frame->cool_bar()->layout().size(), 4u);
}

TEST_F(CoolBarTest, TheViewComboListsTheKindsOfTheSite)
{
    const auto kinds = [](bool local)
    {
        std::vector<int> list;
        for (const auto& [text, kind] : view_combo_entries(local))
            list.push_back(kind);
        return list;
    };
    const auto has = [](const std::vector<int>& list, int kind)
    { return std::find(list.begin(), list.end(), kind) != list.end(); };
    const std::vector<int> local = kinds(true);
    const std::vector<int> remote = kinds(false);
    EXPECT_TRUE(has(local, 13) && has(local, 3) && !has(local, 14));
    EXPECT_TRUE(!has(remote, 13) && !has(remote, 3) && has(remote, 14));
    // The counts fit 39 shared kinds: 13 and 3 on top make 41 for a local site, 14 alone makes 40
    // for a remote one.
    EXPECT_EQ(local.size(), 41u);
    EXPECT_EQ(remote.size(), 40u);
    // No site counts as a local one; "All Files" is selected after filling.
    m_frame->fill_view_combo();
    EXPECT_EQ(m_frame->view_combo_items().size(), 41u);
    EXPECT_EQ(m_frame->view_combo_selection_kind(), 1);
    // Moves away from the default first, so that a fallback to "All Files" on the unknown kind
    // below would show.
    m_frame->select_view_combo_kind(44);
    EXPECT_EQ(m_frame->view_combo_selection_kind(), 44);
    m_frame->select_view_combo_kind(99); // no such entry: the selection stays
    EXPECT_EQ(m_frame->view_combo_selection_kind(), 44);
}

TEST_F(CoolBarTest, TheProgressBandTurnsItsPictureByMode)
{
    // Twenty steps pass the wrap twice: in mode 0, n = 7 gives picture 10 and n = 8 gives 3 again.
    for (unsigned n = 0; n < 20; ++n)
    {
        EXPECT_EQ(progress_picture(0, n), 3 + static_cast<int>(n % 8));
        EXPECT_EQ(progress_picture(2, n), 1 + static_cast<int>(n % 2));
        EXPECT_EQ(progress_picture(1, n), 0);
    }
    m_frame->show_progress(true);
    ASSERT_TRUE(m_frame->is_progress_shown());
    EXPECT_EQ(m_frame->progress_text(), "Progress");
    EXPECT_EQ(ids_of(m_frame->cool_bar()->layout()).back(), kBandProgress);
    m_frame->set_progress_mode(0);
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i)
    {
        // Each new text also moves the picture on by one, so eight texts go once through the
        // cycle.
        m_frame->set_progress_text("page " + std::to_string(i));
        seen.push_back(m_frame->progress_image());
    }
    // Sorted because the cycle may begin at any picture; starting at 6, for example, it runs 6 to
    // 10 and then 3 to 5.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    m_frame->set_progress_mode(1);
    m_frame->set_progress_text("idle");
    EXPECT_EQ(m_frame->progress_image(), 0);
    EXPECT_EQ(m_frame->progress_text(), "idle");
    m_frame->show_progress(false);
    EXPECT_FALSE(m_frame->is_progress_shown());
}

TEST_F(CoolBarTest, TheThrobberPlaysOnceForTwoStartsAndStopsOnce)
{
    m_frame->stop_throbber(); // before any start: nothing
    EXPECT_FALSE(m_frame->is_throbber_playing());
    m_frame->start_throbber();
    m_frame->start_throbber();
    EXPECT_TRUE(m_frame->is_throbber_playing());
    // Starts are not counted: one stop ends the playing after two starts, and the second stop
    // finds nothing to do.
    m_frame->stop_throbber();
    m_frame->stop_throbber();
    EXPECT_FALSE(m_frame->is_throbber_playing());
}

TEST_F(CoolBarTest, TheTreePaneComesBackAtItsWidthAndOnlyAfterItWasHidden)
{
    m_frame->show_tree_pane(true); // never hidden: nothing happens
    auto* splitter = dynamic_cast<wxSplitterWindow*>(m_frame->get_tree_view()->GetParent());
    ASSERT_NE(splitter, nullptr);
    EXPECT_TRUE(splitter->IsSplit());
    // A width set by hand, so that the check at the end proves it was remembered across hiding.
    splitter->SetSashPosition(220);
    m_frame->show_tree_pane(false);
    EXPECT_FALSE(splitter->IsSplit());
    m_frame->show_tree_pane(true);
    EXPECT_TRUE(splitter->IsSplit());
    EXPECT_EQ(splitter->GetSashPosition(), 220);
}

} // namespace
