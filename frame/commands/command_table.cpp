// command_table.cpp: the command table of the main window (every command number with its keys,
// handler and update rule), how menu items, keys and buttons reach it, and the tests the
// handlers share. The handlers are in one file per menu beside it (*_commands.cpp).
#include "document/command_ids.h"
#include "frame/commands/command_row.h"
#include "frame/main_frame.h"

#include "app/wx_menus.h"
#include "core/element.h"
#include "document/help_pages.h"
#include "document/menu_resources.h"
#include "document/open_site_form.h"
#include "engine/read/site_manager.h"
#include "frame/cool_bar.h"
#include "frame/info_status_bar.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"
#include "views/tree/web_tree_view.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/cshelp.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <map>

namespace
{

// Text is kept as UTF-8 in std::string and crosses to wxWidgets here. The conversion is explicit
// because the plain wxString constructor reads narrow text in the current locale's encoding, which
// would garble letters outside ASCII.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

using F = CMainFrame;

// Rows with a handler of their own and no update rule.
#define ROW_ALWAYS(id, keys, tip, run, arg)                                                        \
    {                                                                                              \
        id, keys, tip, &F::run, nullptr, arg, 0                                                    \
    }
// Fills a CCommandRow by position, so the order of values here must follow the order of the
// struct's fields. The handler and the update rule are written as bare names and become pointers
// to CMainFrame members; both are given the same arg, so one pair of functions can serve a whole
// group of rows.
#define ROW(id, keys, tip, run, update, arg)                                                       \
    {                                                                                              \
        id, keys, tip, &F::run, &F::update, arg, 0                                                 \
    }
// As ROW, with the check-mark flag. The flag counts twice: build_menu asks for it when the items
// are created, and on_update_command asks for it when the control to be checked is not in a menu.
// A row made with plain ROW gets no mark there, even if its update rule sets one.
#define ROW_CHECK(id, keys, tip, run, update, arg)                                                 \
    {                                                                                              \
        id, keys, tip, &F::run, &F::update, arg, kCommandCheckable                                 \
    }

} // namespace

// Works on the flags alone, so the caller decides what an element without a path means;
// selected_has_active_content tests the path first.
bool has_active_content(const CElement& element)
{
    const std::int32_t flags = element.get_content_flags();
    // At least one flag must be set, and none of 0x02, 0x40 and 0x80 may be. So 0x01 gives true,
    // 0x41 gives false because of its 0x40 part, and 0 gives false. One excluded bit outweighs
    // whatever other bits are set.
    return flags != 0 && (flags & (0x02 | 0x40 | 0x80)) == 0;
}

// Built on the first call and kept until the program ends, so the addresses find_command_row hands
// out stay valid. A command needs a row here to be bound to keys, run or updated. Rows that differ
// only in a value share a handler: kCmdZoom75 calls cmd_zoom(75) and asks upd_zoom with 75, while
// the source link rows pass their own command number. The meaning of arg therefore belongs to the
// handler and its update rule, and the two must agree on it. Lookup goes by number, so the
// position of a row matters only if a number appears twice.
const std::vector<CCommandRow>& CMainFrame::command_table()
{
    // clang-format off
    static const std::vector<CCommandRow> table = {
        // Edit commands routed to the focused pane.
        ROW(kCmdCut, "Ctrl+X", nullptr, cmd_cut, upd_cut, 0),
        ROW(kCmdCopy, "Ctrl+C,Ctrl+Insert", nullptr, cmd_copy, upd_copy, 0),
        ROW(kCmdPaste, "Ctrl+V,Shift+Insert", nullptr, cmd_paste, upd_paste, 0),
        ROW(kCmdDelete, nullptr, nullptr, cmd_delete, upd_delete, 0),
        ROW(kCmdRename, "F2", nullptr, cmd_rename, upd_rename, 0),
        ROW_ALWAYS(kCmdShiftDelete, "Shift+Delete", "Delete", cmd_shift_delete, 0),
        ROW(kCmdViewCut, nullptr, nullptr, cmd_view_edit, upd_view_edit, 0),
        ROW(kCmdViewCopy, nullptr, nullptr, cmd_view_edit, upd_view_edit, 1),
        ROW(kCmdViewPaste, nullptr, nullptr, cmd_view_edit, upd_view_edit, 2),
        ROW(kCmdViewDelete, nullptr, "Delete", cmd_view_edit, upd_view_edit, 3),
        // View modes, list kinds, new items, properties.
        ROW_CHECK(kCmdPageView, "F5", nullptr, cmd_view_mode, upd_view_mode, kModePageView),
        ROW_CHECK(kCmdListView, "F6", nullptr, cmd_list_view, upd_view_mode, kModeList),
        ROW_CHECK(kCmdSourceView, "F7", nullptr, cmd_view_mode, upd_view_mode, kModeSource),
        ROW_CHECK(kCmdSitePropertiesView, "F8", nullptr, cmd_view_mode, upd_view_mode, kModeSiteProperties),
        ROW_CHECK(kCmdBrowserView, "F9", nullptr, cmd_view_mode, upd_view_mode, kModeBrowser),
        ROW(kCmdComparisonReports, nullptr, nullptr, cmd_view_mode, upd_comparison_reports, kModeComparison),
        ROW_CHECK(kCmdPropertiesOrderStatistics, nullptr, "Statistics", cmd_site_props_order, upd_site_props_order, 0),
        ROW_CHECK(kCmdPropertiesOrderSettings, nullptr, "Settings", cmd_site_props_order, upd_site_props_order, 1),
        ROW_CHECK(kCmdAllFilesAndLinks, nullptr, nullptr, cmd_list_kind, upd_list_kind, 0),
        ROW_CHECK(kCmdAllFiles, nullptr, nullptr, cmd_list_kind, upd_list_kind, 1),
        ROW_CHECK(kCmdHTMLPages, nullptr, nullptr, cmd_list_kind, upd_list_kind, 2),
        ROW_CHECK(kCmdOrphanFiles, nullptr, nullptr, cmd_list_kind, upd_list_kind, 3),
        ROW_CHECK(kCmdPagesWithBrokenLinks, nullptr, nullptr, cmd_list_kind, upd_list_kind, 4),
        ROW_CHECK(kCmdFrames, nullptr, nullptr, cmd_list_kind, upd_list_kind, 5),
        ROW_CHECK(kCmdListForms, nullptr, nullptr, cmd_list_kind, upd_list_kind, 6),
        ROW_CHECK(kCmdJava, nullptr, nullptr, cmd_list_kind, upd_list_kind, 7),
        ROW_CHECK(kCmdVBScript, nullptr, nullptr, cmd_list_kind, upd_list_kind, 8),
        ROW_CHECK(kCmdJavaScript, nullptr, nullptr, cmd_list_kind, upd_list_kind, 9),
        ROW_CHECK(kCmdActiveX, nullptr, nullptr, cmd_list_kind, upd_list_kind, 10),
        ROW_CHECK(kCmdActiveContent, nullptr, nullptr, cmd_list_kind, upd_list_kind, 11),
        ROW_CHECK(kCmdSlowlyDownloadingPages, nullptr, nullptr, cmd_list_kind, upd_list_kind, 12),
        ROW_CHECK(kCmdFilesWithViruses, nullptr, nullptr, cmd_list_kind, upd_list_kind, 13),
        ROW_CHECK(kCmdPermanentlyMovedPages, nullptr, nullptr, cmd_list_kind, upd_list_kind, 14),
        ROW_CHECK(kCmdListNetDataMacroPages, nullptr, "List Pages Using Net.Data Macros", cmd_list_kind, upd_list_kind, 15),
        ROW_CHECK(kCmdMarkedForDeployment, nullptr, nullptr, cmd_list_kind, upd_list_kind, 16),
        ROW_CHECK(kCmdWorkInProgress, nullptr, "Work in Progress", cmd_list_kind, upd_list_kind, 17),
        ROW_CHECK(kCmdAwaitingApproval, nullptr, "Awaiting Approval", cmd_list_kind, upd_list_kind, 18),
        ROW_CHECK(kCmdApproved, nullptr, "Approved", cmd_list_kind, upd_list_kind, 19),
        ROW_CHECK(kCmdDeployed, nullptr, "Deployed", cmd_list_kind, upd_list_kind, 20),
        ROW_CHECK(kCmdAddedFiles, nullptr, "Added Files", cmd_list_kind, upd_list_kind, 21),
        ROW_CHECK(kCmdModifiedFiles, nullptr, "ModifiedFiles", cmd_list_kind, upd_list_kind, 22),
        ROW_CHECK(kCmdListNetDataMacros, nullptr, "List Net.Data Macros", cmd_list_kind, upd_list_kind, 23),
        ROW_CHECK(kCmdDocuments, nullptr, nullptr, cmd_list_kind, upd_list_kind, 24),
        ROW_CHECK(kCmdDatabases, nullptr, nullptr, cmd_list_kind, upd_list_kind, 25),
        ROW_CHECK(kCmdNotesForms, nullptr, nullptr, cmd_list_kind, upd_list_kind, 26),
        ROW_CHECK(kCmdViews, nullptr, nullptr, cmd_list_kind, upd_list_kind, 27),
        ROW_CHECK(kCmdNavigators, nullptr, nullptr, cmd_list_kind, upd_list_kind, 28),
        ROW_CHECK(kCmdSearches, nullptr, nullptr, cmd_list_kind, upd_list_kind, 29),
        ROW_CHECK(kCmdAgents, nullptr, nullptr, cmd_list_kind, upd_list_kind, 30),
        ROW_CHECK(kCmdCGIScripts, nullptr, nullptr, cmd_list_kind, upd_list_kind, 31),
        ROW_CHECK(kCmdDeletedFiles, nullptr, "Deleted Files", cmd_list_kind, upd_list_kind, 32),
        ROW_CHECK(kCmdJavaApplets, nullptr, nullptr, cmd_list_kind, upd_list_kind, 33),
        ROW_CHECK(kCmdVideoFiles, nullptr, nullptr, cmd_list_kind, upd_list_kind, 34),
        ROW_CHECK(kCmdSoundFiles, nullptr, nullptr, cmd_list_kind, upd_list_kind, 35),
        ROW_CHECK(kCmdActiveXControls, nullptr, nullptr, cmd_list_kind, upd_list_kind, 36),
        ROW_CHECK(kCmdAdobeAcrobatDocuments, nullptr, nullptr, cmd_list_kind, upd_list_kind, 37),
        ROW_CHECK(kCmdCascadingStyleSheets, nullptr, nullptr, cmd_list_kind, upd_list_kind, 38),
        ROW_CHECK(kCmdLinksNotFound, nullptr, nullptr, cmd_list_kind, upd_list_kind, 39),
        ROW_CHECK(kCmdMailtoLinks, nullptr, nullptr, cmd_list_kind, upd_list_kind, 40),
        ROW_CHECK(kCmdLinksToExternalSites, nullptr, nullptr, cmd_list_kind, upd_list_kind, 41),
        ROW_CHECK(kCmdImageFiles, nullptr, nullptr, cmd_list_kind, upd_list_kind, 42),
        ROW_CHECK(kCmdImageMaps, nullptr, nullptr, cmd_list_kind, upd_list_kind, 43),
        ROW_CHECK(kCmdAllProblems, nullptr, nullptr, cmd_list_kind, upd_list_kind, 44),
        ROW_CHECK(kCmdPagesWithBrokenLinksDetails, nullptr, nullptr, cmd_list_kind, upd_list_kind, 45),
        ROW_CHECK(kCmdListTessals, nullptr, nullptr, cmd_list_kind, upd_list_kind, 46),
        ROW_CHECK(kCmdFailedTessals, nullptr, nullptr, cmd_list_kind, upd_list_kind, 47),
        ROW(kCmdCreateANewFolder, nullptr, nullptr, cmd_new_item, upd_new_item, 0),
        ROW(kCmdCreateANewHTMLFile, nullptr, nullptr, cmd_new_item, upd_new_item, 1),
        ROW(kCmdProperties, "Alt+Enter", nullptr, cmd_properties, upd_properties, 0),
        ROW(kCmdFolderProperties, nullptr, nullptr, cmd_folder_properties, upd_folder_properties, 0),
        ROW_CHECK(kCmdTipOfTheDayOnStartUp, nullptr, "Show the Tip of the Day on start up", cmd_tip_toggle,
                  upd_tip_toggle, 0),
        // External editors, find, print preview.
        ROW(kCmdOpenWithEditor, nullptr, nullptr, cmd_editor, upd_editor, 0),
        ROW(kCmdLaunchEditor, "Ctrl+E", nullptr, cmd_editor, upd_editor, 0),
        ROW(kCmdOpenWithNotepad, nullptr, nullptr, cmd_open_with, upd_editor, 0),
        ROW(kCmdOpenWithWordpad, nullptr, nullptr, cmd_open_with, upd_editor, 1),
        ROW(kCmdOpenWithOther, nullptr, nullptr, cmd_open_with, upd_editor, 2),
        ROW(kCmdFind, "Ctrl+F", nullptr, cmd_find, upd_find, 0),
        ROW(kCmdFindNext, "F3", nullptr, cmd_find, upd_find, 1),
        ROW(kCmdReplace, "Ctrl+H", nullptr, cmd_find, upd_find, 2),
        ROW(kCmdSaveSourceChanges, nullptr, nullptr, cmd_save_source, upd_save_source, 0),
        ROW(kCmdPrintPreview, nullptr, nullptr, cmd_print_preview, upd_print_preview, 0),
        // Page View, browser, site and list columns.
        ROW(kCmdGoToHomePage, nullptr, nullptr, cmd_home_page, upd_home_page, 0),
        ROW_ALWAYS(kCmdMoveToCenter, nullptr, nullptr, cmd_move_to_center, 0),
        ROW(kCmdViewLinks, nullptr, nullptr, cmd_view_links, upd_view_links, 0),
        ROW(kCmdRecheckLink, nullptr, nullptr, cmd_recheck, upd_recheck, 0),
        ROW_CHECK(kCmdShowDuplicateLinks, nullptr, "Show Duplicate Links", cmd_link_filter, upd_link_filter, 1),
        ROW_CHECK(kCmdShowExternalLinks, nullptr, "Show External Links", cmd_link_filter, upd_link_filter, 2),
        ROW_CHECK(kCmdShowLinksToImages, nullptr, "Show Links to Images", cmd_link_filter, upd_link_filter, 4),
        ROW_CHECK(kCmdShowUnrecognizedFiles, nullptr, "Show Unrecognized Files", cmd_link_filter, upd_link_filter, 8),
        ROW_CHECK(kCmdZoom50, nullptr, nullptr, cmd_zoom, upd_zoom, 50),
        ROW_CHECK(kCmdZoom75, nullptr, nullptr, cmd_zoom, upd_zoom, 75),
        ROW_CHECK(kCmdZoom100, nullptr, nullptr, cmd_zoom, upd_zoom, 100),
        ROW_CHECK(kCmdZoom150, nullptr, nullptr, cmd_zoom, upd_zoom, 150),
        ROW_CHECK(kCmdZoom200, nullptr, nullptr, cmd_zoom, upd_zoom, 200),
        ROW_CHECK(kCmdZoomToFit, nullptr, nullptr, cmd_zoom_fit, upd_zoom_fit, 0),
        ROW(kCmdZoomIn, nullptr, "Zoom In", cmd_zoom_step, upd_zoom_step, 1),
        ROW(kCmdZoomOut, nullptr, "Zoom Out", cmd_zoom_step, upd_zoom_step, 0),
        ROW(kCmdGoBackToPreviousPage, nullptr, "Go Back to Previous Page", cmd_browser, upd_browser, 0),
        ROW(kCmdGoForwardToNextPage, nullptr, "Go Forward to Next Page", cmd_browser, upd_browser, 1),
        ROW(kCmdRefreshThisPage, nullptr, "Refresh This Page", cmd_browser, upd_browser, 2),
        ROW(kCmdStopLoadingThisPage, nullptr, "Stop Loading This Page", cmd_browser, upd_browser, 3),
        ROW(kCmdGlobalFind, nullptr, nullptr, cmd_global_find, upd_global_find, 0),
        ROW(kCmdGlobalReplace, nullptr, nullptr, cmd_global_find, upd_global_find, 1),
        ROW(kCmdPrint, "Ctrl+P", nullptr, cmd_print, upd_print, 0),
        ROW(kCmdSaveSite, "Ctrl+S", nullptr, cmd_save, upd_save, 0),
        ROW(kCmdSaveSiteAs, nullptr, nullptr, cmd_save, upd_save, 1),
        ROW(kCmdReloadSite, nullptr, nullptr, cmd_reload, upd_reload, 0),
        ROW(kCmdExportListView, nullptr, nullptr, cmd_export_list, upd_export_list, 0),
        ROW_ALWAYS(kCmdColumnFilename, nullptr, nullptr, cmd_show_column, 1),
        ROW_ALWAYS(kCmdColumnExtension, nullptr, nullptr, cmd_show_column, 2),
        ROW_ALWAYS(kCmdColumnHTTPCode, nullptr, nullptr, cmd_show_column, 3),
        ROW_ALWAYS(kCmdColumnTitle, nullptr, nullptr, cmd_show_column, 4),
        ROW_ALWAYS(kCmdColumnAuthor, nullptr, nullptr, cmd_show_column, 5),
        ROW_ALWAYS(kCmdColumnBackground, nullptr, nullptr, cmd_show_column, 6),
        ROW_ALWAYS(kCmdColumnFileSize, nullptr, nullptr, cmd_show_column, 7),
        ROW_ALWAYS(kCmdColumnLastModified, nullptr, nullptr, cmd_show_column, 8),
        ROW_ALWAYS(kCmdColumnDateCreated, nullptr, nullptr, cmd_show_column, 9),
        ROW_ALWAYS(kCmdColumnWidth, nullptr, nullptr, cmd_show_column, 10),
        ROW_ALWAYS(kCmdColumnHeight, nullptr, nullptr, cmd_show_column, 11),
        ROW_ALWAYS(kCmdColumnTotalFileSize, nullptr, nullptr, cmd_show_column, 12),
        ROW_ALWAYS(kCmdColumnVirus, nullptr, nullptr, cmd_show_column, 13),
        ROW_ALWAYS(kCmdColumnStatus, nullptr, nullptr, cmd_show_column, 14),
        ROW_ALWAYS(kCmdColumnGroup, nullptr, nullptr, cmd_show_column, 15),
        ROW_ALWAYS(kCmdColumnReleaseDate, nullptr, nullptr, cmd_show_column, 16),
        ROW_ALWAYS(kCmdColumnInboundLinks, nullptr, nullptr, cmd_show_column, 17),
        ROW_ALWAYS(kCmdColumnOutboundLinks, nullptr, nullptr, cmd_show_column, 18),
        ROW_ALWAYS(kCmdColumnExternalLinks, nullptr, nullptr, cmd_show_column, 19),
        ROW_ALWAYS(kCmdColumnActualDownloadSpeed, nullptr, nullptr, cmd_show_column, 20),
        ROW_ALWAYS(kCmdColumn288DownloadSpeed, nullptr, nullptr, cmd_show_column, 21),
        ROW_ALWAYS(kCmdColumnISDNDownloadSpeed, nullptr, nullptr, cmd_show_column, 22),
        ROW_ALWAYS(kCmdColumnT1DownloadSpeed, nullptr, nullptr, cmd_show_column, 23),
        ROW_ALWAYS(kCmdDeleteColumn, nullptr, nullptr, cmd_list_columns, 0),
        ROW_ALWAYS(kCmdResetColumns, nullptr, nullptr, cmd_list_columns, 1),
        // Quorset View.
        ROW_CHECK(kCmdQuorsetView, "F10", nullptr, cmd_quorset_view, upd_quorset_view, 0),
        ROW(kCmdQuorsetViewPopup, nullptr, nullptr, cmd_quorset_view, upd_quorset_view, 1),
        ROW(kCmdQuorsetViewLinks, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 0),
        ROW(kCmdQuorsetDelete, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 1),
        ROW(kCmdQuorsetSourceView, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 2),
        ROW(kCmdQuorsetBrowserView, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 3),
        ROW(kCmdQuorsetProperties, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 4),
        ROW(kCmdNextPageWithActiveContent, nullptr, "Next Page with Active Content", cmd_quorset_step, upd_quorset_step, 1),
        ROW(kCmdPreviousPageWithActiveContent, nullptr, "Previous Page with Active Content", cmd_quorset_step,
            upd_quorset_step, 0),
        ROW_CHECK(kCmdIgnoreThisPage, nullptr, nullptr, cmd_ignore_page, upd_ignore_page, 0),
        // Help, fix link, deployment.
        ROW_ALWAYS(kCmdHelpTopics, nullptr, nullptr, cmd_help, 0),
        ROW_ALWAYS(kCmdDefaultHelp, nullptr, "Help", cmd_help, 0),
        ROW_ALWAYS(kCmdHelp, "F1", "Help", cmd_help, 1),
        ROW_ALWAYS(kCmdContextHelp, "Shift+F1", "Help", cmd_help, 2),
        ROW_ALWAYS(kCmdTipsAndTechniques, nullptr, nullptr, cmd_help, 3),
        ROW(kCmdFixLink, nullptr, nullptr, cmd_fix_link, upd_fix_link, 0),
        ROW(kCmdDeploySite, nullptr, nullptr, cmd_deploy_site, upd_deploy_site, 0),
        ROW(kCmdMarkForDeployment, nullptr, nullptr, cmd_deploy_mark, upd_deploy_mark, 1),
        ROW(kCmdUnMarkForDeployment, nullptr, nullptr, cmd_deploy_mark, upd_deploy_mark, 0),
        ROW(kCmdMarkAllApprovedFilesForDeployment, nullptr, "Mark all Approved files for Deployment", cmd_deploy_site,
            upd_deploy_site, 1),
        // Opening, reading, recent sites.
        ROW(kCmdOpenSite, "Ctrl+O", nullptr, cmd_open_site, upd_open_site, 0),
        ROW_ALWAYS(kCmdPreferences, nullptr, nullptr, cmd_preferences, 0),
        ROW(kCmdSendMail, nullptr, nullptr, cmd_send_mail, upd_site_manager, 0),
        ROW_ALWAYS(kCmdWelcomeScreen, nullptr, nullptr, cmd_welcome, 0),
        ROW(kCmdCheckExternalLinksNow, nullptr, nullptr, cmd_check_external, upd_check_external, 0),
        ROW(kCmdStopReading, nullptr, nullptr, cmd_stop_reading, upd_stop_reading, 0),
        ROW(kCmdRecentSite1, nullptr, nullptr, cmd_recent_site, upd_recent_site, 0),
        ROW(kCmdRecentSite2, nullptr, nullptr, cmd_recent_site, upd_recent_site, 1),
        ROW(kCmdRecentSite3, nullptr, nullptr, cmd_recent_site, upd_recent_site, 2),
        ROW(kCmdRecentSite4, nullptr, nullptr, cmd_recent_site, upd_recent_site, 3),
        // Site, file and link-popup commands.
        ROW(kCmdSwitchSites, "Ctrl+T", "Switch Sites", cmd_switch_site, upd_switch_site, 0),
        ROW_ALWAYS(kCmdEscape, "Escape", "Cancel", cmd_escape, 0),
        ROW(kCmdFilenameHeading, nullptr, nullptr, cmd_nothing, upd_enabled, 0),
        ROW_CHECK(kCmdBaselineSite, nullptr, nullptr, cmd_switch_site, upd_switch_site, 1),
        ROW_CHECK(kCmdComparisonSite, nullptr, nullptr, cmd_switch_site, upd_switch_site, 2),
        ROW(kCmdTessals, nullptr, nullptr, cmd_tessals, upd_tessals, 0),
        ROW(kCmdGlobalTessals, nullptr, nullptr, cmd_tessals, upd_site_manager, 1),
        ROW_ALWAYS(kCmdSentinex, nullptr, nullptr, cmd_monitor, 0),
        ROW(kCmdSaveExternalChanges, nullptr, nullptr, cmd_save_external, upd_save_external, 0),
        ROW(kCmdFetchForEditing, nullptr, "Load through FTP for editing", cmd_fetch_source, upd_fetch_source, 0),
        ROW(kCmdSelectAll, "Ctrl+A", nullptr, cmd_select_all, upd_select_all, 0),
        ROW(kCmdExpandAllFolders, nullptr, nullptr, cmd_expand_all, upd_expand_all, 1),
        ROW(kCmdCollapseAllFolders, nullptr, nullptr, cmd_expand_all, upd_expand_all, 0),
        ROW_ALWAYS(kCmdWebSite, nullptr, nullptr, cmd_web_link, 0),
        ROW_ALWAYS(kCmdOnlineTutorial, nullptr, nullptr, cmd_web_link, 1),
        ROW_ALWAYS(kCmdMoveHere, nullptr, nullptr, cmd_drag_choice, 2),
        ROW_ALWAYS(kCmdCopyHere, nullptr, nullptr, cmd_drag_choice, 1),
        ROW_ALWAYS(kCmdCancelDrag, nullptr, nullptr, cmd_drag_choice, 0),
        ROW(kCmdSourceLinkRecheck, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkRecheck),
        ROW(kCmdSourceLinkPageView, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkPageView),
        ROW(kCmdSourceLinkSourceView, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkSourceView),
        ROW(kCmdSourceLinkBrowserView, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkBrowserView),
        ROW(kCmdSourceLinkQuorsetView, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkQuorsetView),
        ROW(kCmdSourceLinkOpenWithEditor, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkOpenWithEditor),
        ROW(kCmdSourceLinkOpenWithNotepad, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkOpenWithNotepad),
        ROW(kCmdSourceLinkOpenWithWordpad, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkOpenWithWordpad),
        ROW(kCmdSourceLinkOpenWithOther, nullptr, "Open With Other", cmd_source_link, upd_source_link, kCmdSourceLinkOpenWithOther),
        ROW(kCmdSourceLinkProperties, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkProperties),
        ROW(kCmdSourceLinkDefect, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkDefect),
        ROW(kCmdSourceLinkTessals, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkTessals),
        ROW(kCmdSourceLinkSaveExternalChanges, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkSaveExternalChanges),
        ROW(kCmdSourceLinkFixLink, nullptr, nullptr, cmd_source_link, upd_source_link, kCmdSourceLinkFixLink),
        ROW(kCmdGenerateSiteHTMLReports, nullptr, nullptr, cmd_reports, upd_reports, 0),
        ROW(kCmdSiteHTMLReports, nullptr, nullptr, cmd_reports, upd_reports, 1),
        ROW(kCmdLogAnalysisHTMLReports, nullptr, "Log Analysis HTML Reports", cmd_nothing, upd_disabled, 0),
        ROW(kCmdCompareSites, nullptr, nullptr, cmd_compare_sites, upd_compare_sites, 0),
        ROW(kCmdUndo, "Ctrl+Z", nullptr, cmd_undo, upd_undo, 0),
        ROW(kCmdExit, nullptr, nullptr, cmd_exit, upd_exit, 0),
        // The partner tools and the application's own.
        ROW(kCmdDefect, nullptr, nullptr, cmd_defect, upd_defect, 0),
        ROW_CHECK(kCmdContributorView, "F11", "Contributor View", cmd_contributor_view, upd_contributor_view, 0),
        ROW_ALWAYS(kCmdAbout, nullptr, nullptr, cmd_about, 0),
        ROW_ALWAYS(kCmdPrintSetup, nullptr, nullptr, cmd_print_setup, 0),
    };
    // clang-format on
    return table;
}

// Lookups are frequent, as each menu event and each update event makes at least one for a known
// command, so the table is indexed once instead of being searched each time.
const CCommandRow* find_command_row(int command)
{
    // The lambda runs on the first call only. The index then stays as it is, which suits a table
    // that is const and never grows.
    static const std::map<int, const CCommandRow*> index = []
    {
        std::map<int, const CCommandRow*> rows;
        // The loop variable must be a reference: the address stored is that of the row inside the
        // table. With a copy, the map would be left holding pointers to a variable that is gone
        // after each turn.
        for (const CCommandRow& row : CMainFrame::command_table())
            rows.emplace(row.id, &row);
        return rows;
    }();
    const auto found = index.find(command);
    // Null is an ordinary answer here, not a failure. Callers test for it, since wxWidgets also
    // sends events for ids that belong to no row.
    return found == index.end() ? nullptr : found->second;
}

// The form build_menu needs for its callback: a plain function from a command number to the keys
// text. It returns the whole list, so Copy gives "Ctrl+C,Ctrl+Insert" and splitting it is left to
// the user of the text.
std::string command_keys_of(int command)
{
    const CCommandRow* row = find_command_row(command);
    // Two cases end in an empty string: no such row, and a row without keys. The null test on keys
    // is required, because constructing a std::string from a null pointer is undefined.
    return row != nullptr && row->keys != nullptr ? row->keys : std::string();
}

// Passed to build_menu as a callback, so the kind of each menu item is settled when it is created.
// An unknown number counts as not checkable.
bool is_command_checkable(int command)
{
    const CCommandRow* row = find_command_row(command);
    return row != nullptr && (row->flags & kCommandCheckable) != 0;
}

// The menu text wins over the row's tip, so a tip given to a command that also has a menu entry
// with text is not used here. The tip serves commands reached only by a key or a button, such as
// kCmdZoomIn with "Zoom In".
std::string command_text_of(int command)
{
    std::string text = menu_text_of(command);
    if (!text.empty())
        return text;
    const CCommandRow* row = find_command_row(command);
    // Reached only without a menu text. As with the keys, a null tip must become an empty string
    // before a std::string is made from it.
    return row != nullptr && row->tip != nullptr ? row->tip : std::string();
}

// ---- Dispatch -------------------------------------------------------------------------------

void CMainFrame::bind_commands()
{
    // Collects one accelerator for each key, not for each command: Copy adds two entries, both
    // leading to the same wxWidgets id.
    std::vector<wxAcceleratorEntry> keys;
    for (const CCommandRow& row : command_table())
    {
        // Many commands have no keys, and a std::string cannot be made from their null pointer.
        if (row.keys == nullptr)
            continue;
        std::string list = row.keys;
        std::size_t start = 0;
        // Splits the list at its commas. For "Ctrl+C,Ctrl+Insert" the first turn finds the comma
        // at 6, takes the six characters before it and moves start to 7; the second finds no
        // comma, takes the rest and leaves the loop.
        while (start <= list.size())
        {
            const std::size_t comma = list.find(',', start);
            // Without a further comma this is npos minus start, still far more than the length of
            // the text, and substr cuts the count down to what is left.
            const std::string key = list.substr(start, comma - start);
            wxAcceleratorEntry entry;
            // A key that wxWidgets cannot parse is left out without a message. The command itself
            // stays usable from its menu or button, so a misspelt key in the table shows only as a
            // key that does nothing.
            if (entry.FromString(wx(key)))
            {
                // FromString supplies the flags and the key code; the entry still needs its
                // command. It takes the wxWidgets id, not the table's number, because
                // on_menu_command turns event ids back through command_of_wx_id.
                entry.Set(entry.GetFlags(), entry.GetKeyCode(), wx_id_of(row.id));
                keys.push_back(entry);
            }
            if (comma == std::string::npos)
                break;
            // Steps over the comma. If the list ended with one, start would equal the length,
            // which substr accepts, and the empty key would simply fail to parse.
            start = comma + 1;
        }
    }
    // One call sets the whole table, replacing any the frame had before, so the keys must all be
    // collected first.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    // Bound without an id, so one handler receives the menu events of all ids that reach the
    // frame. Accelerators arrive as the same event type as menu choices, and so do toolbar
    // buttons, which is why one path serves all three.
    Bind(wxEVT_MENU, &CMainFrame::on_menu_command, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::on_update_command, this);
}

// Translates a wxWidgets id back to a command number and leaves the rest to run_command, which is
// also the way to run a command without an event.
void CMainFrame::on_menu_command(wxCommandEvent& event)
{
    const int command = command_of_wx_id(event.GetId());
    // The table is asked even for a number that translates, since an id can belong to a command
    // without a row. Zero stands for an id that is no command.
    if (command == 0 || find_command_row(command) == nullptr)
    {
        // Lets other handlers see an event that is not ours. Without it the frame would swallow
        // menu events meant for them, because a bound handler ends the search unless it skips.
        event.Skip();
        return;
    }
    // The result is not used: a command that is disabled counts as handled, so its event goes no
    // further.
    run_command(command);
}

// Looks up the row, asks its update rule, then calls the handler. False means that nothing ran,
// because the number is unknown or the command is disabled; true means that the handler was
// called, not that it succeeded.
bool CMainFrame::run_command(int command)
{
    const CCommandRow* row = find_command_row(command);
    if (row == nullptr)
        return false;
    // A disabled command does not run, whether it comes from a menu, a key or a button: the
    // keys reach here without the menu having been updated first.
    if (row->update != nullptr)
    {
        // A fresh state for this one question. Its menu field is left at its initial value, so a
        // rule that sets a label for a certain menu is not told of one here. Rules are run at each
        // attempt and at each update, so they should only read the frame's state, not change it.
        CCommandUI ui;
        (this->*row->update)(ui, row->arg);
        if (!ui.enabled)
            return false;
    }
    // Set before the call, so the handler and whatever it calls already see the current command. A
    // refused command returns earlier and leaves the previous number in place.
    m_last_command = command;
    (this->*row->run)(row->arg);
    return true;
}

// Asks a command's update rule without a menu or a control, and runs nothing. The menu value is
// the one on_update_command uses, 1 for the File menu and 2 for the Edit menu, and lets a rule
// choose its label as it would there. A command without a rule, or without a row, gives back the
// initial state.
CCommandUI CMainFrame::query_command(int command, int menu)
{
    CCommandUI ui;
    ui.menu = menu;
    const CCommandRow* row = find_command_row(command);
    if (row != nullptr && row->update != nullptr)
        (this->*row->update)(ui, row->arg);
    return ui;
}

// wxWidgets sends this for a menu item or a tool when its look may be out of date. The row's rule
// fills a CCommandUI, and the steps after it carry over the enabled state, the check mark and the
// label, each under its own condition.
void CMainFrame::on_update_command(wxUpdateUIEvent& event)
{
    const int command = command_of_wx_id(event.GetId());
    // Zero is not looked up, since it is the answer for an id that is no command.
    const CCommandRow* row = command != 0 ? find_command_row(command) : nullptr;
    if (row == nullptr)
    {
        // As in on_menu_command, an unknown id is passed on so that another handler can update its
        // control.
        event.Skip();
        return;
    }
    CCommandUI ui;
    const wxObject* source = event.GetEventObject();
    // Tells the rule which menu is asking, as some labels change only in the File or Edit menu.
    // The null test matters before build_menu has run: an event without a source would otherwise
    // equal a menu pointer that is still null.
    if (source != nullptr && source == m_file_menu)
        ui.menu = 1;
    else if (source != nullptr && source == m_edit_menu)
        ui.menu = 2;
    // Without a rule the state keeps its initial values, and those are what is applied below.
    if (row->update != nullptr)
        (this->*row->update)(ui, row->arg);
    event.Enable(ui.enabled);
    // Only items made checkable may be checked: a popup built without the table's flags, or a
    // plain toolbar button, keeps its look.
    const auto* menu = dynamic_cast<const wxMenu*>(source);
    // FindItem is asked of the menu that sent the event, because the same command can stand in
    // several menus with items of different kinds.
    const wxMenuItem* menu_item = menu != nullptr ? menu->FindItem(event.GetId()) : nullptr;
    // A menu item is judged by how it was really created, and one that cannot be found counts as
    // not checkable. Outside a menu there is no item to ask, so the row's flag decides. wxWidgets
    // asserts when an item of the plain kind is checked.
    const bool checkable = menu != nullptr ? menu_item != nullptr && menu_item->IsCheckable()
                                           : (row->flags & kCommandCheckable) != 0;
    // Both are needed: a rule that says nothing about the mark must not clear it, and an item
    // without a mark must not be given one.
    if (ui.check_set && checkable)
        event.Check(ui.checked);
    // Labels are replaced only in the File and Edit menus. A button or a popup item keeps its text
    // even when the rule has set another.
    if (ui.text_set && ui.menu != 0)
    {
        const wxMenuItem* item =
            (ui.menu == 1 ? m_file_menu : m_edit_menu)->FindItem(event.GetId());
        const std::string keys = row->keys != nullptr ? row->keys : "";
        // The label is rebuilt with the row's keys because setting an item's text replaces the
        // whole label, including the part that shows the shortcut.
        const wxString label = wx(wx_menu_label(ui.text, keys));
        // The comparison uses GetItemLabel, which keeps the mnemonic and the shortcut, so it
        // compares like with like. Equal labels are left alone, which spares the menu a change
        // each time the event comes.
        if (item != nullptr && item->GetItemLabel() != label)
            event.SetText(label);
    }
}

// Builds the menu bar from the menu resource and keeps pointers to its first three menus. It has
// to run before show_comparison_menu_items and before labels are updated, as both use those
// pointers.
void CMainFrame::build_menu()
{
    auto* bar = new wxMenuBar;
    for (const CMenuEntry& popup : menu_resource(kMenuMain))
    {
        auto* menu = new wxMenu;
        // The two functions passed along link the resource to the command table: one gives the
        // keys to show, the other says which items are created with a check mark.
        append_menu_entries(*menu, popup.entries, &command_keys_of, &is_command_checkable);
        // The bar owns the menu from here on and deletes it with itself, so the frame's menu
        // pointers must not be deleted or used after the bar is gone.
        bar->Append(menu, wx(popup.text));
    }
    SetMenuBar(bar);
    // Taken by position, so the resource must keep File, Edit and View as its first three popups,
    // in that order. A popup inserted before them would shift the labels and the site entries to
    // the wrong menus.
    m_file_menu = bar->GetMenu(0);
    m_edit_menu = bar->GetMenu(1);
    m_view_menu = bar->GetMenu(2);
    // The resource may carry the two site entries, so the menu starts with them removed. This has
    // to follow the assignment of the View menu, which the call uses.
    show_comparison_menu_items(false);
}

// Adds or removes the separator and the two site entries at the end of the View menu. Removal goes
// by position, so these three must stay its last items; an entry appended after them would be
// destroyed in place of the separator.
void CMainFrame::show_comparison_menu_items(bool shown)
{
    const int baseline = wx_id_of(kCmdBaselineSite);
    // The menu itself is the record of whether the entries are shown, so there is no flag that
    // could disagree with it.
    const bool present = m_view_menu->FindItem(baseline) != nullptr;
    // Makes repeated calls harmless: a second true would add the entries twice, and a second false
    // would destroy three other items.
    if (shown == present)
        return;
    if (!shown)
    {
        // The separator before the two site entries goes with them.
        const std::size_t count = m_view_menu->GetMenuItemCount();
        // Works from the end with the count taken beforehand. With 12 items it destroys positions
        // 11, 10 and 9; each removal leaves the lower positions unchanged, so the old count stays
        // right. Going upward would shift the items under the loop.
        for (int i = 0; i < 3 && count >= 3; ++i)
            m_view_menu->Destroy(m_view_menu->FindItemByPosition(count - 1 - i));
        return;
    }
    // The same three items as the removal takes away, in the order that keeps the separator first.
    m_view_menu->AppendSeparator();
    m_view_menu->Append(baseline, wx(wx_menu_label(menu_text_of(kCmdBaselineSite), "")));
    m_view_menu->Append(wx_id_of(kCmdComparisonSite),
                        wx(wx_menu_label(menu_text_of(kCmdComparisonSite), "")));
}

// ---- Shared tests ---------------------------------------------------------------------------

bool CMainFrame::site_open() const
{
    return !m_document.no_site();
}

bool CMainFrame::is_reading() const
{
    return m_document.is_reading();
}

bool CMainFrame::is_checking() const
{
    return m_document.is_checking_external();
}

wxWindow* CMainFrame::focused_window() const
{
    // A window set for testing replaces the real focus, which a test cannot control reliably.
    // Focus tests in the frame should ask here, not wxWindow::FindFocus, or they would ignore it.
    return m_focus_for_testing != nullptr ? m_focus_for_testing : wxWindow::FindFocus();
}

// The address bar is a composite control, and the focus can lie in a child of it, so comparing the
// focused window alone is not enough.
bool CMainFrame::is_address_bar_focused() const
{
    const wxWindow* focus = focused_window();
    // Looks at the focused window, its parent and its grandparent, three windows at most. A text
    // field directly inside the bar matches on the second turn. The null test ends the walk at a
    // top-level window and also covers the case where nothing has the focus.
    for (int depth = 0; focus != nullptr && depth < 3; ++depth, focus = focus->GetParent())
        if (focus == m_address)
            return true;
    return false;
}

bool CMainFrame::is_label_editing() const
{
    return m_tree->is_editing_label();
}

int CMainFrame::view_mode() const
{
    return m_view->get_view_mode();
}

// Gives the element of the view's selected path by value, so the caller's copy stays usable if the
// selection changes. Without a site manager, a path or a match, it gives an element with no path
// and link status 2; callers recognise that by the empty path.
CElement CMainFrame::selected_element() const
{
    CElement element;
    // Set before the early return, so an answer for no selection carries this status too.
    element.set_link_status(2);
    const CSiteManager* manager = m_document.site_manager();
    const std::string path = m_view->selected_path();
    if (manager == nullptr || path.empty())
        return element;
    CError status;
    if (!manager->element_of(path, element, status))
    {
        // The failed lookup was given this element to fill, so it is replaced by a new one.
        // Anything left in it, a path above all, would make is_page_selected report a selection.
        element = CElement();
        element.set_link_status(2);
    }
    return element;
}

bool CMainFrame::is_page_selected() const
{
    // The path is the test, since selected_element returns an object even when nothing is
    // selected.
    return !selected_element().get_path().empty();
}

bool CMainFrame::selected_has_active_content() const
{
    // Kept in a local so that both tests look at the same element and the lookup is made once.
    const CElement element = selected_element();
    return !element.get_path().empty() && has_active_content(element);
}
