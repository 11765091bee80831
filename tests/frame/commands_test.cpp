// The main window's commands under Xvfb: the command table against the menus, disabled
// commands that their keys cannot run, the edit commands' choice of target, the recent sites
// and the address bar, the outside editor's argument, and the zoom steps and popup items the
// commands share. The rules without a window are tests/document/command_rules_test.cpp's.
#include "app/wx_menus.h"
#include "document/command_ids.h"
#include "document/help_pages.h"
#include "document/menu_resources.h"
#include "document/open_site_form.h"
#include "document/plexarium_doc.h"
#include "frame/commands/command_row.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/monitor/ui/sentix_processes.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"
#include "views/main/plexarium_view.h"
#include "views/tree/web_tree_view.h"

#include <gtest/gtest.h>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/menu.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

void clear_history()
{
    CSettingsKey settings = app_profile().section_key("Settings");
    for (int i = 0; i < 20; ++i)
        settings.delete_value("History-" + std::to_string(i));
}

class CommandsTest : public CMainWindowTest
{
protected:
    void SetUp() override
    {
        clear_history();
        make_frame();
        wxTheApp->ProcessPendingEvents();
    }

    void TearDown() override
    {
        CMainFrame::set_answer_for_testing(0);
        destroy_frame();
    }

    // The window the commands take for the focused one: Xvfb has no window manager to give
    // the main window the keyboard focus.
    bool focus(wxWindow* window)
    {
        m_frame->set_focus_for_testing(window);
        return true;
    }
};

// Every command number the menus, keys and toolbars send, by the part of the design that
// names it.
const std::vector<int>& named_commands()
{
    static const std::vector<int> ids = {
        // edit commands
        kCmdCut, kCmdCopy, kCmdPaste, kCmdDelete, kCmdRename, kCmdShiftDelete, kCmdViewCut,
        kCmdViewCopy, kCmdViewPaste, kCmdViewDelete,
        // views, list kinds, new items, properties
        kCmdPageView, kCmdListView, kCmdSourceView, kCmdSitePropertiesView, kCmdBrowserView,
        kCmdComparisonReports, kCmdPropertiesOrderStatistics, kCmdPropertiesOrderSettings,
        kCmdLinksNotFound, kCmdLinksToExternalSites, kCmdImageFiles, kCmdJava, kCmdAllFilesAndLinks,
        kCmdAllFiles, kCmdHTMLPages, kCmdOrphanFiles, kCmdPagesWithBrokenLinks, kCmdMailtoLinks,
        kCmdJavaScript, kCmdSlowlyDownloadingPages, kCmdFilesWithViruses, kCmdPermanentlyMovedPages,
        kCmdAllProblems, kCmdPagesWithBrokenLinksDetails, kCmdVideoFiles, kCmdSoundFiles,
        kCmdCGIScripts, kCmdJavaApplets, kCmdActiveXControls, kCmdImageMaps, kCmdListTessals,
        kCmdFailedTessals, kCmdListNetDataMacros, kCmdListNetDataMacroPages, kCmdFrames,
        kCmdListForms, kCmdVBScript, kCmdActiveX, kCmdActiveContent, kCmdAdobeAcrobatDocuments,
        kCmdDocuments, kCmdCascadingStyleSheets, kCmdDatabases, kCmdViews, kCmdNotesForms,
        kCmdNavigators, kCmdSearches, kCmdAgents, kCmdMarkedForDeployment, kCmdWorkInProgress,
        kCmdAwaitingApproval, kCmdApproved, kCmdDeployed, kCmdAddedFiles, kCmdDeletedFiles,
        kCmdModifiedFiles, kCmdCreateANewFolder, kCmdCreateANewHTMLFile, kCmdProperties,
        kCmdFolderProperties, kCmdTipOfTheDayOnStartUp,
        // editors, find, print preview
        kCmdOpenWithEditor, kCmdLaunchEditor, kCmdOpenWithNotepad, kCmdOpenWithWordpad,
        kCmdOpenWithOther, kCmdFind, kCmdFindNext, kCmdReplace, kCmdSaveSourceChanges,
        kCmdPrintPreview,
        // Page View, browser, site, columns
        kCmdGoToHomePage, kCmdMoveToCenter, kCmdViewLinks, kCmdRecheckLink, kCmdShowLinksToImages,
        kCmdShowUnrecognizedFiles, kCmdShowExternalLinks, kCmdShowDuplicateLinks, kCmdZoom50,
        kCmdZoom75, kCmdZoom100, kCmdZoom150, kCmdZoom200, kCmdZoomToFit, kCmdZoomIn, kCmdZoomOut,
        kCmdGoBackToPreviousPage, kCmdGoForwardToNextPage, kCmdRefreshThisPage,
        kCmdStopLoadingThisPage, kCmdGlobalFind, kCmdGlobalReplace, kCmdPrint, kCmdSaveSite,
        kCmdSaveSiteAs, kCmdReloadSite, kCmdExportListView, kCmdColumnFilename, kCmdColumnExtension,
        kCmdColumnHTTPCode, kCmdColumnTitle, kCmdColumnAuthor, kCmdColumnBackground,
        kCmdColumnFileSize, kCmdColumnLastModified, kCmdColumnDateCreated, kCmdColumnWidth,
        kCmdColumnHeight, kCmdColumnTotalFileSize, kCmdColumnVirus, kCmdColumnStatus,
        kCmdColumnGroup, kCmdColumnReleaseDate, kCmdColumnInboundLinks, kCmdColumnOutboundLinks,
        kCmdColumnExternalLinks, kCmdColumnActualDownloadSpeed, kCmdColumn288DownloadSpeed,
        kCmdColumnISDNDownloadSpeed, kCmdColumnT1DownloadSpeed, kCmdDeleteColumn, kCmdResetColumns,
        // Quorset View
        kCmdQuorsetView, kCmdQuorsetViewPopup, kCmdQuorsetViewLinks, kCmdQuorsetDelete,
        kCmdQuorsetSourceView, kCmdQuorsetBrowserView, kCmdQuorsetProperties,
        kCmdNextPageWithActiveContent, kCmdPreviousPageWithActiveContent, kCmdIgnoreThisPage,
        // help, fix and deployment
        kCmdHelpTopics, kCmdDefaultHelp, kCmdHelp, kCmdContextHelp, kCmdTipsAndTechniques,
        kCmdFixLink, kCmdDeploySite, kCmdMarkForDeployment, kCmdUnMarkForDeployment,
        kCmdMarkAllApprovedFilesForDeployment,
        // opening and reading, recent sites
        kCmdOpenSite, kCmdPreferences, kCmdSendMail, kCmdWelcomeScreen, kCmdCheckExternalLinksNow,
        kCmdStopReading, kCmdRecentSite1, kCmdRecentSite2, kCmdRecentSite3, kCmdRecentSite4,
        // site, file and link-popup commands
        kCmdSwitchSites, kCmdEscape, kCmdFilenameHeading, kCmdBaselineSite, kCmdComparisonSite,
        kCmdTessals, kCmdGlobalTessals, kCmdSentinex, kCmdSaveExternalChanges, kCmdFetchForEditing,
        kCmdSelectAll, kCmdExpandAllFolders, kCmdCollapseAllFolders, kCmdWebSite,
        kCmdOnlineTutorial, kCmdMoveHere, kCmdCopyHere, kCmdCancelDrag, kCmdSourceLinkRecheck,
        kCmdSourceLinkPageView, kCmdSourceLinkSourceView, kCmdSourceLinkBrowserView,
        kCmdSourceLinkQuorsetView, kCmdSourceLinkOpenWithEditor, kCmdSourceLinkOpenWithNotepad,
        kCmdSourceLinkOpenWithWordpad, kCmdSourceLinkOpenWithOther, kCmdSourceLinkProperties,
        kCmdSourceLinkDefect, kCmdSourceLinkTessals, kCmdSourceLinkSaveExternalChanges,
        kCmdGenerateSiteHTMLReports, kCmdSiteHTMLReports, kCmdSourceLinkFixLink,
        kCmdLogAnalysisHTMLReports, kCmdCompareSites, kCmdUndo, kCmdExit,
        // partner tools
        kCmdDefect, kCmdContributorView};
    return ids;
}

void collect_menu_ids(const std::vector<CMenuEntry>& entries, std::set<int>& ids)
{
    for (const CMenuEntry& entry : entries)
        if (entry.id == -1)
            collect_menu_ids(entry.entries, ids);
        else if (entry.id != 0)
            ids.insert(entry.id);
}

TEST_F(CommandsTest, EveryCommandOfTheMenusKeysAndToolbarsIsBound)
{
    const std::set<int> named(named_commands().begin(), named_commands().end());
    // The design counts 206 ids: these and the three status-bar panes, which have update
    // handlers only.
    EXPECT_EQ(named.size() + 3, 206u);
    for (const int id : named)
    {
        SCOPED_TRACE(id);
        const CCommandRow* row = find_command_row(id);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->run, nullptr);
        EXPECT_FALSE(command_text_of(id).empty());
        EXPECT_EQ(command_of_wx_id(wx_id_of(id)), id);
    }
    // Whatever a menu sends, the table answers.
    std::set<int> in_menus;
    for (const int resource : {kMenuMain, kMenuPageView, kMenuFileTree, kMenuListColumns,
                               kMenuQuorset, kMenuDrag, kMenuSourceLink})
        collect_menu_ids(menu_resource(resource), in_menus);
    for (const int id : in_menus)
        EXPECT_NE(find_command_row(id), nullptr) << id;
    // Every key of the table is one wx understands.
    for (const CCommandRow& row : CMainFrame::command_table())
    {
        if (row.keys == nullptr)
            continue;
        std::string keys = row.keys;
        for (std::size_t start = 0; start <= keys.size();)
        {
            const std::size_t comma = keys.find(',', start);
            wxAcceleratorEntry entry;
            EXPECT_TRUE(entry.FromString(keys.substr(start, comma - start))) << row.id;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }

    // A menu item's event reaches the handler: the Tip of the Day toggle flips its value.
    const int before = app_profile().get_int("Tip", "StartUp", 0);
    wxCommandEvent event(wxEVT_MENU, wx_id_of(kCmdTipOfTheDayOnStartUp));
    m_frame->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(m_frame->last_command(), kCmdTipOfTheDayOnStartUp);
    EXPECT_EQ(app_profile().get_int("Tip", "StartUp", 0), before == 0 ? 1 : 0);
    EXPECT_EQ(m_frame->query_command(kCmdTipOfTheDayOnStartUp).checked, before != 0);
}

TEST_F(CommandsTest, ADisabledCommandDoesNotRunFromItsKey)
{
    // No site is open: Save (Ctrl+S), the site switch (Ctrl+T) and Stop Reading are disabled,
    // and what their keys send runs nothing.
    for (const int id : {kCmdSaveSite, kCmdSwitchSites, kCmdStopReading, kCmdPageView})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(m_frame->query_command(id).enabled);
        wxCommandEvent event(wxEVT_MENU, wx_id_of(id));
        m_frame->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(m_frame->last_command(), 0);
        EXPECT_FALSE(m_frame->run_command(id));
    }
    // An enabled one runs.
    EXPECT_TRUE(m_frame->run_command(kCmdTipsAndTechniques));
    EXPECT_EQ(m_frame->last_command(), kCmdTipsAndTechniques);
    EXPECT_EQ(m_frame->last_help_page(), help_page_path("tips.html"));
}

TEST_F(CommandsTest, EditCommandsPickTheirTargetByTheFocus)
{
    wxBitmapComboBox* address = m_frame->address_bar();
    if (!focus(address))
        GTEST_SKIP() << "the display gives no keyboard focus";
    // In the address bar, Cut cuts the address bar's text and the Edit menu keeps its label.
    address->SetValue("http://cut.example/");
    address->SelectAll();
    const CCommandUI in_address = m_frame->query_command(kCmdCut, 2);
    EXPECT_TRUE(in_address.enabled);
    EXPECT_FALSE(in_address.text_set);
    ASSERT_TRUE(m_frame->run_command(kCmdCut));
    EXPECT_EQ(address->GetValue(), "");
    // Undo is left to the edit field itself.
    EXPECT_FALSE(m_frame->query_command(kCmdUndo).enabled);

    // With the tree focused the items name the file tree, and its tests decide.
    if (!focus(m_frame->get_tree_view()->focus_window()))
        GTEST_SKIP() << "the tree pane takes no focus here";
    for (const auto& [id, label] :
         {std::pair{kCmdCut, 512}, {kCmdCopy, 516}, {kCmdPaste, 520}, {kCmdDelete, 524}})
    {
        const CCommandUI ui = m_frame->query_command(id, 2);
        EXPECT_EQ(ui.text, load_string(label)) << id;
        EXPECT_FALSE(ui.enabled) << id; // an empty tree has nothing to cut, copy or paste
    }
    // Outside the Edit menu nothing is relabelled.
    EXPECT_FALSE(m_frame->query_command(kCmdCut, 0).text_set);

    // In the main view in the Page View: no cut target, the label stays as it was.
    if (!focus(m_frame->get_main_view()))
        GTEST_SKIP() << "the main view takes no focus here";
    const CCommandUI in_view = m_frame->query_command(kCmdCut, 2);
    EXPECT_FALSE(in_view.text_set);
    EXPECT_FALSE(in_view.enabled);
}

TEST_F(CommandsTest, RecentSitesFillTheFileMenuAndTheAddressBar)
{
    m_frame->add_to_history("C:\\sites\\one\\index.html", 0);
    m_frame->add_to_history("http://two.example/", 0);
    wxMenu* file = m_frame->file_menu();
    EXPECT_EQ(file->GetLabel(wx_id_of(kCmdRecentSite1)), "&1. http://two.example/");
    // A local entry is kept in the model's drive form and shown as the native path.
    EXPECT_EQ(read_history().at(1), "C:/sites/one/index.html");
    EXPECT_EQ(file->GetLabel(wx_id_of(kCmdRecentSite2)), "&2. /sites/one/index.html");
    EXPECT_EQ(m_frame->address_bar()->GetString(1), "/sites/one/index.html");
    EXPECT_TRUE(m_frame->query_command(kCmdRecentSite2).enabled);
    EXPECT_FALSE(m_frame->query_command(kCmdRecentSite3).enabled);
    EXPECT_FALSE(file->IsEnabled(wx_id_of(kCmdRecentSite4)));
    EXPECT_EQ(m_frame->address_bar()->GetCount(), 2u);
    EXPECT_EQ(m_frame->address_bar()->GetSelection(), 0);

    // Twenty entries: a new one drops the oldest; one already there moves up, whatever its case.
    for (int i = 0; i < 20; ++i)
        m_frame->add_to_history("http://s" + std::to_string(i) + ".example/", 0);
    m_frame->add_to_history("http://NEW.example/", 0);
    std::vector<std::string> entries = read_history();
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries.front(), "http://NEW.example/");
    EXPECT_EQ(entries.back(), "http://s1.example/");
    m_frame->add_to_history("http://S5.EXAMPLE/", 0);
    entries = read_history();
    EXPECT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries.front(), "http://S5.EXAMPLE/");
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& e) { return e == "http://s5.example/"; }),
              0);
    // An "&" in an address is shown, not taken as a mnemonic.
    m_frame->add_to_history("http://a.example/?x=1&y=2", 0);
    EXPECT_EQ(file->GetLabel(wx_id_of(kCmdRecentSite1)), "&1. http://a.example/?x=1&&y=2");

    // While a stop is under way the recent-site commands are disabled.
    m_frame->set_stopping(1);
    EXPECT_FALSE(m_frame->query_command(kCmdRecentSite1).enabled);
    EXPECT_FALSE(m_frame->query_command(kCmdOpenSite).enabled);
    m_frame->set_stopping(0);
    EXPECT_TRUE(m_frame->query_command(kCmdRecentSite1).enabled);
}

TEST_F(CommandsTest, TypingTheOpenSitesAddressShowsMessage272AndChangesNothing)
{
    m_frame->add_to_history("http://other.example/", 0);
    m_document->site().SiteAddress = "http://open.example/";
    const std::string typed = "  http://open.example/ ";
    m_frame->open_address(&typed);
    EXPECT_EQ(m_frame->last_message_id(), 272);
    EXPECT_EQ(read_history(), std::vector<std::string>{"http://other.example/"});
    EXPECT_EQ(app_profile().get_int("Settings", "OpenHTTP", -1), 0);
    // An empty text opens nothing.
    const std::string blank = "   ";
    m_frame->open_address(&blank);
    EXPECT_EQ(read_history().size(), 1u);
}

// ---- The outside editor -------------------------------------------------------------------

TEST_F(CommandsTest, TheEditorGetsTheFileNameAsOneArgumentWhateverItHolds)
{
    CTestFolder folder;
    const std::string out = folder.path() + "/arguments.txt";
    // A name with blanks, quotes, a command substitution and a leading "-" in its folder.
    const std::string native =
        folder.write("-site/it's \"a\" $(touch ran) `touch ran2`.html", "<html></html>");
    ::setenv("STUB_EDITOR_OUT", out.c_str(), 1);
    CProfile& profile = app_profile();
    profile.write_int("Settings", "UseDefaultHtmlEditor", 0);
    profile.write_string("Settings", "HtmlEditor", SITE_SOURCE_DIR "/tests/frame/stub_editor.sh");
    std::string model = to_model_path(native);
    m_frame->open_in_html_editor(model);
    ASSERT_TRUE(wait_while_pumping([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 10s))
        << m_frame->last_message();
    std::ifstream in(out);
    std::string count;
    std::string argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, native);
    EXPECT_FALSE(fs::exists(folder.path() + "/ran"));
    EXPECT_FALSE(fs::exists("ran2"));

    // An editor that cannot be started is named in message 800.
    profile.write_string("Settings", "HtmlEditor", folder.path() + "/no-such-editor");
    m_frame->open_in_html_editor(model);
    EXPECT_EQ(m_frame->last_message_id(), 800);
    EXPECT_NE(m_frame->last_message().find("no-such-editor"), std::string::npos);

    // No editor configured: message 119; Cancel starts nothing.
    profile.write_string("Settings", "HtmlEditor", "");
    fs::remove(out);
    m_frame->open_in_html_editor(model);
    EXPECT_EQ(m_frame->last_message_id(), 119);
    EXPECT_FALSE(fs::exists(out));
    profile.write_int("Settings", "UseDefaultHtmlEditor", 1);
}

// ---- Rules the commands share -------------------------------------------------------------

TEST(CommandRules, ZoomStepsCompareExactly)
{
    const struct
    {
        float zoom;
        float in;
        float out;
    } cases[] = {
        {0.25f, 0.5f, 0.25f}, {0.5f, 0.75f, 0.5f}, {0.75f, 1.0f, 0.5f},   {1.0f, 1.5f, 0.75f},
        {1.5f, 2.0f, 1.0f},   {2.0f, 2.0f, 1.5f},  {0.63f, 0.63f, 0.63f}, // after Zoom to Fit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(zoom_in_step(c.zoom), c.in);
        EXPECT_EQ(zoom_out_step(c.zoom), c.out);
    }
}

TEST(CommandRules, PopupItemsAreFoundByTheirCommand)
{
    wxMenu* popup = build_popup_menu(kMenuFileTree);
    EXPECT_EQ(find_menu_item_position(*popup, kCmdViewLinks), 0);
    EXPECT_EQ(find_menu_item_position(*popup, kCmdCut), 20);
    EXPECT_EQ(find_menu_item_position(*popup, kCmdOpenWithEditor),
              -1); // only in the "Open With" submenu
    delete popup;
}

TEST_F(CommandsTest, TheTitleNamesTheSiteWithoutItsScheme)
{
    m_document->set_title("Untitled");
    const struct
    {
        const char* address;
        const char* title;
    } cases[] = {
        {"http://www.example.com/", "Untitled (www.example.com) - Vorda Plexarium"},
        {"HTTPS://secure.example/a/", "Untitled (secure.example/a) - Vorda Plexarium"},
        {"C:/maps/site.vpx", "Untitled - Vorda Plexarium"},
        {"", "Untitled - Vorda Plexarium"},
    };
    for (const auto& c : cases)
    {
        m_frame->set_title(c.address);
        EXPECT_EQ(m_frame->GetTitle().utf8_string(), c.title);
    }
}

TEST_F(CommandsTest, HelpAndWebLinksOpenTheProgramsOwnPages)
{
    ASSERT_TRUE(m_frame->run_command(kCmdWebSite));
    EXPECT_EQ(m_frame->last_help_page(), help_page_path("index.html"));
    ASSERT_TRUE(m_frame->run_command(kCmdOnlineTutorial));
    EXPECT_EQ(m_frame->last_help_page(), help_page_path("tutorial.html"));
    ASSERT_TRUE(m_frame->run_command(kCmdHelpTopics));
    EXPECT_EQ(m_frame->last_help_page(), help_page_path("index.html"));
    // F1 in the main view's Page View.
    ASSERT_TRUE(m_frame->run_command(kCmdHelp));
    EXPECT_EQ(m_frame->last_help_page(), help_page_path("page_view.html"));
}

TEST_F(CommandsTest, TheMonitorCommandStartsTheSchedulerOrReportsItMissing)
{
    if (!fs::exists(SITE_BINARY_DIR "/frame/sentix"))
    {
        m_frame->start_monitor_program("/hide", true);
        EXPECT_EQ(m_frame->last_message_id(), 0);
        ASSERT_TRUE(m_frame->run_command(kCmdSentinex));
        EXPECT_EQ(m_frame->last_message_id(), 849);
        return;
    }
    // The scheduler beside the program starts hidden (as the setup's "/launchsentix" starts
    // it); the command then starts it again, and that second start hands its request to the
    // first one and ends.
    const CSentixProcessesGuard guard;
    m_frame->start_monitor_program("/hide", true);
    ASSERT_TRUE(wait_for_sentix_window(std::chrono::seconds(60)));
    ASSERT_TRUE(m_frame->run_command(kCmdSentinex));
    EXPECT_EQ(m_frame->last_message_id(), 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(sentix_processes_of_this_run().size(), 1u) << "one scheduler per user";
    EXPECT_EQ(end_sentix_processes(), 1u);
}

TEST_F(CommandsTest, ComparisonMenuItemsAppearOnlyDuringAComparison)
{
    wxMenu* view = m_frame->view_menu();
    EXPECT_EQ(view->FindItem(wx_id_of(kCmdBaselineSite)), nullptr);
    EXPECT_EQ(view->FindItem(wx_id_of(kCmdComparisonSite)), nullptr);
    // Ctrl+T is still a key of the program, disabled outside a comparison.
    EXPECT_NE(find_command_row(kCmdSwitchSites), nullptr);
    EXPECT_FALSE(m_frame->query_command(kCmdSwitchSites).enabled);
    // Reload reads "&Reload Current Site" in the File menu outside a comparison.
    EXPECT_EQ(m_frame->query_command(kCmdReloadSite, 1).text, "&Reload Current Site");
    EXPECT_FALSE(m_frame->query_command(kCmdReloadSite).enabled);
}

// The whole window with the sample site open through the address bar, in the List View.
TEST_F(CommandsTest, TheSampleSiteOpensFromTheAddressBarAndItsPictureIsWritten)
{
    m_frame->SetSize(40, 40, 1100, 720);
    std::string address = to_model_path(SITE_SOURCE_DIR "/resources/sample-site/index.html");
    for (char& c : address)
        if (c == '\\')
            c = '/';
    // Before any site is open the view and list-kind commands are disabled.
    for (const int id : {kCmdPageView, kCmdListView, kCmdSitePropertiesView, kCmdAllFilesAndLinks,
                         kCmdAllProblems, kCmdOrphanFiles, kCmdPermanentlyMovedPages})
        EXPECT_FALSE(m_frame->query_command(id).enabled) << id;
    m_frame->open_address(&address);
    ASSERT_NE(m_document->site_manager(), nullptr) << m_frame->last_message();
    ASSERT_TRUE(wait_while_pumping(
        [this]
        {
            return m_frame->is_completion_handled() && !m_document->is_reading() &&
                   !m_document->is_checking_external();
        },
        120s));
    // The address bar shows the local site as its native path.
    EXPECT_EQ(m_frame->address_bar()->GetValue().utf8_string(), to_native_path(address));
    // A local folder: Orphan Files and Files with Viruses, not Permanently Moved Pages.
    for (const auto& [id, enabled] : {std::pair{kCmdPageView, true},
                                      {kCmdAllFilesAndLinks, true},
                                      {kCmdOrphanFiles, true},
                                      {kCmdFilesWithViruses, true},
                                      {kCmdPermanentlyMovedPages, false},
                                      {kCmdAddedFiles, false}})
        EXPECT_EQ(m_frame->query_command(id).enabled, enabled) << id;
    EXPECT_EQ(app_profile().get_int("Settings", "OpenHTTP", -1), 1);
    ASSERT_TRUE(m_frame->run_command(kCmdAllProblems)); // All Problems
    // The list-kind item of the kind shown is checked; in the List View the Edit menu names
    // the list.
    EXPECT_TRUE(m_frame->query_command(kCmdAllProblems).checked);
    EXPECT_FALSE(m_frame->query_command(kCmdAllFilesAndLinks).checked);
    focus(m_frame->get_main_view());
    EXPECT_EQ(m_frame->query_command(kCmdCopy, 2).text, load_string(517));
    EXPECT_EQ(m_frame->query_command(kCmdDelete, 2).text, load_string(525));
    m_frame->set_focus_for_testing(nullptr);
    const std::string path = SITE_TEST_BINARY_DIR "/plexarium_main_window.png";
    ASSERT_TRUE(save_window_screenshot(*m_frame, path, 1500));
    EXPECT_EQ(m_frame->current_view_toolbar(), 233); // the view band follows the List View
    // Only that a picture was written: what it shows is for a person to look at, since a grab
    // of a display shared with other tests may catch their windows, or ours not yet painted.
    EXPECT_GT(fs::file_size(path), 0u);
    // SITE_UPDATE_SCREENSHOTS=1 refreshes the picture kept with the documentation.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/plexarium_main_window.png",
                      fs::copy_options::overwrite_existing);
}

} // namespace
