// site_commands.cpp: the site, file and link commands of the panes' popups and the Tools menu, Fix
// Link and deployment.
#include "document/command_ids.h"
#include "frame/commands/command_row.h"
#include "frame/main_frame.h"

#include "app/wx_menus.h"
#include "core/element.h"
#include "document/help_pages.h"
#include "document/menu_resources.h"
#include "document/open_site_form.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "frame/cool_bar.h"
#include "frame/info_status_bar.h"
#include "maintenance/remote_site.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/defect_entry.h"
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

// ---- Site commands --------------------------------------------------------------------------

void CMainFrame::upd_global_find(CCommandUI& ui, int replace)
{
    // Replacing has stricter conditions than finding: the site must be local and the document not
    // busy. Finding needs only an open site that is not being read.
    if (replace != 0)
        return ui.enable(site_open() && !m_document.is_busy() && m_document.is_local_site());
    ui.enable(site_open() && !is_reading());
}

void CMainFrame::cmd_reload(int)
{
    // Without a comparison only the open site is reloaded. The rest of the method starts a whole
    // comparison again.
    if (m_comparison_phase == 0)
    {
        reload_site(1, 0);
        return;
    }
    CProfile& profile = app_profile();
    const std::string baseline = profile.get_string("Settings", "LastBaseline");
    const std::string comparison = profile.get_string("Settings", "LastComparison");
    // Both addresses are needed. If either is missing from the profile, the method leaves before
    // it touches the comparison state.
    if (baseline.empty() || comparison.empty())
        return;
    // This is the same state that cmd_compare_sites() sets when neither site is already open:
    // phase 1, the baseline shown first and the comparison address kept for later. It is set
    // before open_site() so that the read starts with it in place.
    m_reversed = false;
    m_comparison_phase = 1;
    m_comparison_address = comparison;
    m_shown_site = 1;
    open_site(baseline, 0);
}

void CMainFrame::upd_reload(CCommandUI& ui, int)
{
    // Only the File menu's item changes its text with the comparison state. Other places that show
    // the command keep their own label.
    if (ui.in_file_menu())
        ui.set_text(load_string(m_comparison_phase == 0 ? 544 : 545));
    ui.enable(site_open() && stop_state() == 0);
}

void CMainFrame::cmd_show_column(int column)
{
    m_view->show_list_column(column);
}

void CMainFrame::cmd_list_columns(int reset)
{
    if (reset != 0)
        m_view->reset_list_columns();
    else
        m_view->hide_list_column();
}

// ---- Fix link and deployment ----------------------------------------------------------------

void CMainFrame::upd_fix_link(CCommandUI& ui, int)
{
    ui.enable(!is_tree_focused() && site_open() && !is_reading() && !is_checking() &&
              m_document.is_local_site() && m_view->can_fix_link());
}

void CMainFrame::cmd_fix_link(int)
{
    CElement element;
    // The view fills the element and returns true only if there is a link to fix; otherwise the
    // document is not called.
    if (m_view->fix_link_element(element))
        m_document.fix_link(&element, {});
}

void CMainFrame::cmd_deploy_site(int approved)
{
    if (approved != 0)
    {
        m_document.mark_approved_for_deployment();
        return;
    }
    m_document.deploy_site();
}

void CMainFrame::upd_deploy_site(CCommandUI& ui, int)
{
    ui.enable(site_open() && m_document.is_local_site() && !is_reading() && !is_checking());
}

void CMainFrame::cmd_deploy_mark(int mark)
{
    // The mark goes to the selection of the pane that has the focus. upd_deploy_mark() asks the
    // same pane, so both must choose it in the same way.
    if (is_tree_focused())
        m_tree->set_deploy_mark(mark);
    else
        m_view->set_deploy_marks(mark);
}

void CMainFrame::upd_deploy_mark(CCommandUI& ui, int)
{
    const bool target =
        is_tree_focused() ? m_tree->can_mark_for_deployment() : m_view->can_mark_for_deployment();
    ui.enable(m_document.is_local_site() && !is_reading() && !is_checking() && target);
}

// ---- Site, file and link-popup commands -----------------------------------------------------

void CMainFrame::cmd_switch_site(int target)
{
    // The sites must not be exchanged while one is being read or checked, so the test is made here
    // as well as in the update handler.
    if (is_reading() || is_checking())
        return;
    // A target of 0 means the other site: with site 1 shown it gives 2, and with site 2 shown it
    // gives 1. Any other target names the site itself.
    const int wanted = target == 0 ? (m_shown_site == 1 ? 2 : 1) : target;
    if (wanted == m_shown_site)
        return;
    // The number and the swap must change together. The early return above matters for the same
    // reason: swapping when the wanted site is already shown would bring up the other one. The
    // views are told last, once the document holds the new site.
    m_shown_site = wanted;
    m_document.swap_sites();
    update_all_views(kHintSiteChanged);
}

void CMainFrame::upd_switch_site(CCommandUI& ui, int target)
{
    if (target != 0)
        ui.set_check(m_shown_site == target);
    // A named site needs no comparison, but the toggle does, since without one there is no second
    // site to turn to.
    ui.enable(!is_reading() && !is_checking() && (target != 0 || m_comparison_phase != 0));
}

void CMainFrame::cmd_escape(int)
{
    // An open label edit is cancelled first. A drag is looked at only when no label is being
    // edited, and with neither the key does nothing.
    if (is_label_editing())
        m_tree->cancel_label_edit();
    else if (m_tree->is_dragging())
        m_tree->clear_drop_highlight();
}

void CMainFrame::cmd_nothing(int) {}

void CMainFrame::upd_enabled(CCommandUI& ui, int)
{
    ui.enable(true);
}

void CMainFrame::upd_disabled(CCommandUI& ui, int)
{
    ui.enable(false);
}

void CMainFrame::cmd_tessals(int whole_site)
{
    // A null element stands for the whole site. Otherwise the dialog gets a pointer to a local
    // copy, which lives only until this method returns.
    if (whole_site != 0)
        return show_tessals_dialog(nullptr);
    const CElement element = selected_element();
    show_tessals_dialog(&element);
}

void CMainFrame::upd_tessals(CCommandUI& ui, int)
{
    const CElement element = selected_element();
    // The element must be a local page or domino that robots exclusion does not rule out. Only
    // then is the focused pane asked about its selection.
    if (!site_open() || view_mode() == kModeContributor || !element.is_local_page_or_domino() ||
        element.is_robots_excluded())
        return ui.enable(false);
    ui.enable(is_tree_focused() ? m_tree->is_single_file_selected()
                                : m_view->can_open_list_selection());
}

void CMainFrame::cmd_monitor(int)
{
    start_monitor_program({}, false);
}

void CMainFrame::cmd_save_external(int)
{
    if (is_tree_focused())
        m_tree->save_external_changes();
    else
        m_view->save_external_changes();
}

void CMainFrame::upd_save_external(CCommandUI& ui, int)
{
    ui.enable(is_tree_focused() ? m_tree->can_save_external_changes()
                                : m_view->can_save_external_changes());
}

void CMainFrame::cmd_fetch_source(int)
{
    m_view->show_in_source_view(1);
}

void CMainFrame::upd_fetch_source(CCommandUI& ui, int)
{
    ui.enable(!is_reading() && !is_checking() && m_view->can_fetch_source());
}

void CMainFrame::cmd_expand_all(int expand)
{
    m_tree->expand_all(expand);
}

void CMainFrame::upd_expand_all(CCommandUI& ui, int)
{
    ui.enable(site_open() && m_tree->has_items() && view_mode() != kModeContributor);
}

void CMainFrame::cmd_drag_choice(int operation)
{
    // Operation 0 drops nothing and only clears the highlight; other values are passed to the tree
    // as the chosen drop operation.
    if (operation == 0)
        m_tree->clear_drop_highlight();
    else
        m_tree->choose_drop_operation(operation);
}

void CMainFrame::cmd_source_link(int command)
{
    CPlexariumView& view = *m_view;
    switch (command)
    {
    case kCmdSourceLinkRecheck:
        return view.source_link_recheck();
    case kCmdSourceLinkPageView:
        return view.source_link_page_view();
    case kCmdSourceLinkSourceView:
        return view.source_link_source_view();
    case kCmdSourceLinkBrowserView:
        return view.source_link_browser_view();
    case kCmdSourceLinkQuorsetView:
        return view.source_link_quorset_view();
    case kCmdSourceLinkOpenWithEditor:
        return view.source_link_editor();
    case kCmdSourceLinkOpenWithNotepad:
        return view.source_link_notepad();
    case kCmdSourceLinkOpenWithWordpad:
        return view.source_link_wordpad();
    case kCmdSourceLinkOpenWithOther:
        return view.source_link_other_editor();
    case kCmdSourceLinkProperties:
        return view.source_link_properties();
    case kCmdSourceLinkDefect:
        return view.source_link_defect();
    case kCmdSourceLinkTessals:
        return view.source_link_tessals();
    case kCmdSourceLinkSaveExternalChanges:
        return view.source_link_save_external();
    default:
        // Fix link is the default, so a new command in this popup needs its own case above or it
        // would start a fix.
        return view.source_link_fix();
    }
}

void CMainFrame::upd_source_link(CCommandUI& ui, int command)
{
    const CPlexariumView& view = *m_view;
    switch (command)
    {
    case kCmdSourceLinkRecheck:
        // The recheck item takes its text from the view, as well as its enabled state, so the
        // label can follow the link under the popup.
        ui.set_text(view.source_link_check_text());
        return ui.enable(view.source_link_can_recheck());
    case kCmdSourceLinkSourceView:
        return ui.enable(view.source_link_is_text());
    case kCmdSourceLinkBrowserView:
        return ui.enable(view.source_link_has_browser());
    case kCmdSourceLinkQuorsetView:
        return ui.enable(view.source_link_can_quorset());
    case kCmdSourceLinkOpenWithEditor:
    case kCmdSourceLinkOpenWithNotepad:
    case kCmdSourceLinkOpenWithWordpad:
    case kCmdSourceLinkOpenWithOther:
        // The four editors share one rule: the link must lead to a local file and the document
        // must not be busy.
        return ui.enable(!m_document.is_busy() && view.source_link_is_local_file());
    case kCmdSourceLinkDefect:
        return ui.enable(m_defect_tool_configured);
    case kCmdSourceLinkTessals:
        return ui.enable(view.source_link_is_page());
    case kCmdSourceLinkSaveExternalChanges:
        return ui.enable(view.source_link_is_external_edit());
    case kCmdSourceLinkFixLink:
        return ui.enable(site_open() && !is_reading() && !is_checking() &&
                         m_document.is_local_site() && view.source_link_is_broken());
    default:
        // Commands without a case of their own, such as Page View and Properties, are enabled for
        // any link.
        return ui.enable(true);
    }
}

void CMainFrame::cmd_reports(int show)
{
    if (show != 0)
        m_document.show_html_reports();
    else
        m_document.generate_html_reports(1);
}

void CMainFrame::upd_reports(CCommandUI& ui, int show)
{
    // Generating needs only an open, idle site. Showing also needs reports that already exist.
    ui.enable(site_open() && !is_reading() && !is_checking() &&
              (show == 0 || m_document.html_reports_available() != 0));
}

void CMainFrame::cmd_exit(int)
{
    // Close() sends a close event rather than destroying the frame at once, so a close handler can
    // still run and may veto it.
    Close();
}

void CMainFrame::upd_exit(CCommandUI& ui, int)
{
    ui.enable(!m_document.is_serialising());
}

void CMainFrame::cmd_defect(int)
{
    // An empty path makes report_defect() take its files from the current selection.
    report_defect({});
}

void CMainFrame::upd_defect(CCommandUI& ui, int)
{
    ui.enable(site_open() && !m_partner_record && !m_automatic && !defect_program_path().empty());
}

namespace
{
std::vector<std::string> paths_of(const CSiteManager& manager, const NodeList& nodes)
{
    std::vector<std::string> paths;
    // The lock is held while the node pointers are followed. The addresses are copied into
    // strings, so the result can be used after the lock is released.
    const auto lock = manager.graph().lock();
    for (const CGraphNode* node : nodes)
        paths.push_back(node->element.full_url());
    return paths;
}
} // namespace

CDefectFacts CMainFrame::defect_facts(const std::string& path) const
{
    CDefectFacts facts;
    facts.path = path;
    const CSiteManager* manager = m_document.site_manager();
    // With no site manager only the path is filled in, and the other facts keep their defaults.
    if (manager == nullptr)
        return facts;
    facts.broken_link = m_document.is_broken_link(path) != 0;
    NodeList nodes;
    // The two lists exclude each other. A broken link gets the pages that refer to it; a page that
    // is not broken itself but has broken links gets their targets. Any other path gets neither.
    if (facts.broken_link)
    {
        m_document.inbound_nodes_of(nodes, path, all_elements_filter);
        facts.referenced_by = paths_of(*manager, nodes);
    }
    else if (manager->has_broken_links(path))
    {
        CError status;
        m_document.all_nodes_of(nodes, path, status,
                                CFilter(CFilter::kStatusBroken, CFilter::kLocationAll));
        facts.broken_targets = paths_of(*manager, nodes);
    }
    // The result of node_exists() is kept as a number here, not reduced to yes or no.
    facts.inbound_links = static_cast<std::int64_t>(manager->node_exists(path));
    CElement element;
    CError status;
    if (manager->element_of(path, element, status))
    {
        facts.element_type = element.get_type();
        // The starting page is matched by the element's own path or by the path passed in, since
        // the two may be written differently.
        facts.starting_page =
            element.get_path() == manager->starting_page() || path == manager->starting_page();
    }
    facts.total_page_size = static_cast<std::int64_t>(manager->total_page_size(path));
    // The slow-page test's estimate: the page with its parts at 2,304 bytes a second.
    const CSiteInfo& site = m_document.site();
    // Multiplying by 10 and dividing by 23040 gives seconds: 23,040 bytes take 10 seconds. The
    // test is strict, so with a threshold of 10 that page is not slow, but one of 23,041 bytes is.
    // The cast to double keeps the fraction. A zero CheckSlow turns the test off.
    facts.slow = site.CheckSlow != 0 &&
                 static_cast<double>(facts.total_page_size) * 10.0 / 23040.0 > site.SlowThreshold;
    facts.virus = manager->file_text_of(path);
    facts.moved = m_document.has_moved(path) != 0;
    std::vector<CAssertionNode> failed;
    m_document.failed_tessals_of(path, failed);
    for (const CAssertionNode& tessal : failed)
        facts.failed_tessals.push_back({tessal.flags, tessal.text, tessal.failure_count == 1});
    return facts;
}

void CMainFrame::report_defect(const std::string& path)
{
    std::vector<std::string> paths;
    int kind = kDefectKindOther;
    // A given path comes first. Next comes the list's selection, if the list is shown and the tree
    // lacks the focus; this is the only case that sets a kind from the list. Otherwise the tree's
    // selection is used when it has the focus, with the selected element as a fallback.
    if (!path.empty())
        paths.push_back(path);
    else if (view_mode() == kModeList && !is_tree_focused())
    {
        paths = m_view->get_list_selected_paths();
        kind = list_defect_kind(m_view->list_kind());
    }
    else
    {
        if (is_tree_focused())
            m_tree->get_selected_paths(paths);
        const CElement element = selected_element();
        if (paths.empty() && !element.get_path().empty())
            paths.push_back(element.full_url());
    }
    // Exactly one path gets the full set of facts. Any other number, including none, goes to the
    // general form: three selected rows give one defect with three paths and the list's kind.
    const CDefectText defect = paths.size() == 1 ? single_file_defect(defect_facts(paths.front()))
                                                 : multiple_file_defect(kind, paths);
    std::string message;
    if (!hand_defect_to_program(defect, message))
        message_box(815, message, wxOK | wxICON_ERROR);
}

void CMainFrame::cmd_about(int)
{
    show_about();
}

void CMainFrame::cmd_compare_sites(int)
{
    CCompareSitesChoice choice;
    if (m_document.site_manager() != nullptr)
    {
        choice.current_site = m_document.site().SiteAddress;
        // A site without a stored address is offered under its configured root instead.
        if (choice.current_site.empty())
            choice.current_site = m_document.get_configured_root();
    }
    m_reversed = false;
    if (!run_compare_sites_dialog(choice))
        return;
    m_comparison_report_folder = choice.report_folder;
    // Phase 2 means one side is already open, so only the other is read. Here the open site is the
    // baseline, and the site being read is shown as number 2.
    if (choice.use_current_as_baseline)
    {
        m_comparison_phase = 2;
        m_shown_site = 2;
        open_site(choice.comparison, 0);
    }
    else if (choice.use_current_as_comparison)
    {
        // The open site is the comparison, so the baseline is read second. m_reversed records that
        // the sites arrive in the opposite order.
        m_reversed = true;
        m_comparison_phase = 2;
        m_shown_site = 1;
        open_site(choice.baseline, 0);
    }
    else
    {
        // Neither side is open yet. The baseline is read first, and the comparison's address is
        // kept for the second read.
        m_comparison_phase = 1;
        m_comparison_address = choice.comparison;
        m_shown_site = 1;
        open_site(choice.baseline, 0);
    }
}

void CMainFrame::upd_compare_sites(CCommandUI& ui, int)
{
    ui.enable(!is_reading() && !is_checking());
}
