// view_commands.cpp: the View and List View menus' commands: the modes, the list kinds, the Page
// View, the browser and the Quorset View.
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

// ---- View and list-kind commands ------------------------------------------------------------

void CMainFrame::cmd_view_mode(int mode)
{
    m_view->set_view_mode(mode);
}

// The managed site's contributor page: only for a managed site, and not while the site is read
// or its links checked, since the page's actions change the site's model.
void CMainFrame::cmd_contributor_view(int)
{
    // The tree's selection is handed over before the mode changes, so the contributor page already
    // has it when it is shown.
    m_view->set_contributor_selection(m_tree->model().get_selected_paths(true));
    m_view->set_view_mode(kModeContributor);
}

void CMainFrame::upd_contributor_view(CCommandUI& ui, int)
{
    ui.set_check(view_mode() == kModeContributor);
    ui.enable(m_document.site_manager() != nullptr && m_document.site().ManagedSite != 0 &&
              !is_reading() && !is_checking());
}

void CMainFrame::cmd_list_view(int)
{
    // Passing the current kind brings the list back as it was last shown.
    m_view->show_list_view(m_view->list_kind());
}

void CMainFrame::upd_view_mode(CCommandUI& ui, int mode)
{
    const int current = view_mode();
    if (mode == kModeBrowser)
    {
        // Comparison mode also counts as the browser here, so the item stays checked while a
        // comparison is displayed.
        ui.set_check(current == kModeBrowser || current == kModeComparison);
        const bool target =
            is_tree_focused() ? m_tree->is_single_file_selected() : m_view->can_show_browser();
        return ui.enable(is_page_selected() && target);
    }
    ui.set_check(current == mode);
    // Source depends on the focused pane having something to show. The modes that reach the last
    // line need only an open site.
    if (mode == kModeSource)
        return ui.enable(site_open() && (is_tree_focused() ? m_tree->can_show_source()
                                                           : m_view->can_show_source()));
    ui.enable(site_open());
}

void CMainFrame::upd_comparison_reports(CCommandUI& ui, int)
{
    ui.enable(site_open() && !is_reading() && !is_checking() && m_comparison_phase != 0);
}

void CMainFrame::cmd_site_props_order(int order)
{
    m_view->set_site_props_order(order);
}

void CMainFrame::upd_site_props_order(CCommandUI& ui, int order)
{
    ui.set_check(m_view->get_site_props_order() == order);
    ui.enable(site_open());
}

void CMainFrame::cmd_list_kind(int kind)
{
    m_view->show_list_view(kind);
}

void CMainFrame::upd_list_kind(CCommandUI& ui, int kind)
{
    ui.set_check(m_view->list_kind() == kind);
    const bool open = site_open();
    // Kinds 3 and 13 need a local site and kind 14 needs one that is not local, so 14 is never
    // enabled together with them. Kinds 21, 22 and 32 need change data for a managed site and are
    // off during a comparison. The rest need only an open site.
    switch (kind)
    {
    case 3:
    case 13:
        return ui.enable(open && m_document.is_local_site());
    case 14:
        return ui.enable(open && !m_document.is_local_site());
    case 21:
    case 22:
    case 32:
        return ui.enable(open && m_document.site().ManagedSite != 0 && m_comparison_phase == 0 &&
                         m_document.has_managed_change_data());
    default:
        return ui.enable(open);
    }
}

void CMainFrame::cmd_new_item(int html)
{
    // The new item is made in the tree, so the tree takes the focus first, whichever pane had it.
    m_tree->SetFocus();
    if (html != 0)
        m_tree->new_html_file();
    else
        m_tree->new_folder();
}

void CMainFrame::upd_new_item(CCommandUI& ui, int)
{
    ui.enable(m_tree->can_create_item() && view_mode() != kModeContributor &&
              view_mode() != kModeQuorset);
}

void CMainFrame::cmd_properties(int)
{
    const CSiteManager* manager = m_document.site_manager();
    if (view_mode() != kModeContributor)
    {
        if (manager == nullptr)
            return;
        // The selected element supplies only the path. The properties shown come from the
        // manager's own entry, and if there is none the command ends without a message.
        const CElement chosen = selected_element();
        CElement element;
        CError status;
        if (!manager->element_of(chosen.get_path(), element, status))
            return;
        return show_file_properties(element);
    }
    std::vector<std::string> paths;
    m_tree->get_selected_paths(paths);
    // In contributor mode the tree's selection is used instead, and only its first path. Here
    // failures are reported to the user.
    if (paths.empty())
    {
        message_box(961, load_string(961), wxOK | wxICON_ERROR);
        return;
    }
    CElement element;
    CError status;
    // After a failed lookup the element is made empty again, so that the path tests below can tell
    // whether anything was found.
    if (manager == nullptr || !manager->element_of(paths.front(), element, status))
        element = CElement();
    // A path with no element of its own may still be a folder. It then gets an element built from
    // the path with type 20, as in cmd_folder_properties().
    if (element.get_path().empty() && manager != nullptr &&
        manager->directory_lookup(paths.front()))
    {
        element.set_path(paths.front());
        element.set_type(20);
    }
    if (!element.get_path().empty())
        return show_file_properties(element);
    message_box(968, format_string(968, {kProductName}), wxOK | wxICON_INFORMATION);
}

void CMainFrame::upd_properties(CCommandUI& ui, int)
{
    ui.enable(is_tree_focused() ? m_tree->is_single_file_selected()
                                : m_view->can_show_properties());
}

void CMainFrame::cmd_folder_properties(int)
{
    std::vector<std::string> paths;
    m_tree->get_selected_paths(paths);
    if (paths.empty())
    {
        message_box(961, load_string(961), wxOK | wxICON_ERROR);
        return;
    }
    // No lookup is made: the first selected path is taken as a folder, so this also works for a
    // folder the site has no element for.
    CElement element;
    element.set_path(paths.front());
    element.set_type(20);
    show_file_properties(element);
}

void CMainFrame::upd_folder_properties(CCommandUI& ui, int)
{
    ui.enable(m_tree->has_single_selection());
}

void CMainFrame::cmd_tip_toggle(int)
{
    CProfile& profile = app_profile();
    // The stored value is flipped: 0 becomes 1 and anything else becomes 0.
    profile.write_int("Tip", "StartUp", profile.get_int("Tip", "StartUp", 0) == 0 ? 1 : 0);
}

void CMainFrame::upd_tip_toggle(CCommandUI& ui, int)
{
    // A check mark stands for 0, not for 1. A profile without the entry reads as 0, so the item
    // starts checked and the first use writes 1.
    ui.set_check(app_profile().get_int("Tip", "StartUp", 0) == 0);
}

// ---- Page View ------------------------------------------------------------------------------

void CMainFrame::cmd_home_page(int)
{
    wxBusyCursor wait;
    const CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    // The page is selected before the view is updated, so that the centering works on the new
    // selection.
    m_view->select_page(manager->starting_page());
    m_view->SetFocus();
    m_view->update_and_center();
}

void CMainFrame::upd_home_page(CCommandUI& ui, int)
{
    ui.enable(site_open() && view_mode() != kModeContributor);
}

void CMainFrame::cmd_move_to_center(int)
{
    m_view->center_on_selected();
}

void CMainFrame::cmd_view_links(int)
{
    m_view->view_links();
}

void CMainFrame::upd_view_links(CCommandUI& ui, int)
{
    ui.enable(m_view->can_view_links());
}

void CMainFrame::cmd_link_filter(int bit)
{
    wxBusyCursor wait;
    const int bits = m_view->page_view_filter();
    // Only the given bit is flipped. With bits 5, bit 4 gives 1 and bit 2 gives 7.
    m_view->apply_page_view_filter((bits & bit) != 0 ? bits & ~bit : bits | bit);
    m_view->Refresh(true);
}

void CMainFrame::upd_link_filter(CCommandUI& ui, int bit)
{
    ui.set_check((m_view->page_view_filter() & bit) != 0);
    ui.enable(view_mode() == kModePageView && site_open());
}

void CMainFrame::apply_zoom(float zoom)
{
    m_view->set_zoom(zoom);
    // A fixed zoom ends fitting. Both values must be set before the layout, and the layout must be
    // done before the view is centered on its result.
    m_view->set_fit(false);
    m_view->layout_page_view();
    m_view->update_and_center();
}

void CMainFrame::cmd_zoom(int percent)
{
    apply_zoom(static_cast<float>(percent) / 100.0f);
}

void CMainFrame::upd_zoom(CCommandUI& ui, int percent)
{
    // The exact comparison works because cmd_zoom() computes the value with the same expression:
    // 75 gives the same float in both places. While fitting is on no percentage is checked, even
    // if the zoom happens to match.
    ui.set_check(!m_view->is_fit() &&
                 m_view->zoom() == static_cast<float>(percent) / 100.0f); // exact, as set
    ui.enable(view_mode() == kModePageView && site_open());
}

void CMainFrame::cmd_zoom_fit(int)
{
    m_view->set_fit(true);
    m_view->layout_page_view();
    update_all_views(kHintSiteChanged);
}

void CMainFrame::upd_zoom_fit(CCommandUI& ui, int)
{
    ui.set_check(m_view->is_fit());
    ui.enable(view_mode() == kModePageView && site_open());
}

void CMainFrame::cmd_zoom_step(int in)
{
    const float zoom = m_view->zoom();
    const float next = in != 0 ? zoom_in_step(zoom) : zoom_out_step(zoom);
    // An unchanged zoom means there is no further step. Nothing is laid out again, and fitting
    // stays as it was because apply_zoom() is not called.
    if (next != zoom)
        apply_zoom(next);
}

void CMainFrame::upd_zoom_step(CCommandUI& ui, int in)
{
    const float zoom = m_view->zoom();
    // The steps end at 0.5 and 2.0. At 2.0 only zooming out is enabled, at 0.5 only zooming in.
    ui.enable((in != 0 ? zoom < 2.0f : zoom > 0.5f) && view_mode() == kModePageView && site_open());
}

void CMainFrame::cmd_recheck(int)
{
    const CElement element = selected_element();
    // An external element is rechecked through the view even when the tree has the focus. Only
    // other elements are handled by the focused pane.
    if (element.is_external())
    {
        m_view->recheck_external();
        update_all_views(kHintSiteChanged);
    }
    else if (is_tree_focused())
        m_tree->recheck_selection();
    else
        m_view->recheck_selection();
}

void CMainFrame::upd_recheck(CCommandUI& ui, int)
{
    if (is_reading())
        return ui.enable(false);
    std::string label;
    if (is_tree_focused())
        m_tree->recheck_label(label);
    else
        m_view->recheck_label(label);
    // An empty label leaves the item's present text alone.
    if (!label.empty())
        ui.set_text(label);
    ui.enable(is_tree_focused() ? m_tree->can_recheck() : m_view->can_recheck());
}

// ---- Browser --------------------------------------------------------------------------------

void CMainFrame::cmd_browser(int which)
{
    switch (which)
    {
    case 0:
        return m_view->browser_back();
    case 1:
        return m_view->browser_forward();
    case 2:
        return m_view->browser_refresh();
    default:
        return m_view->browser_stop();
    }
}

void CMainFrame::upd_browser(CCommandUI& ui, int which)
{
    switch (which)
    {
    case 0:
        return ui.enable(m_view->can_browser_back());
    case 1:
        return ui.enable(m_view->can_browser_forward());
    case 2:
        // Refresh and stop test the same state in opposite ways, so exactly one of them is enabled
        // at a time.
        return ui.enable(!m_view->is_browser_busy());
    default:
        return ui.enable(m_view->is_browser_busy());
    }
}

// ---- Quorset View ---------------------------------------------------------------------------

void CMainFrame::cmd_quorset_view(int)
{
    // A site without any such page gets message 230 and the mode stays as it is.
    if (m_document.has_quorset_pages() == 0)
    {
        message_box(230, load_string(230), wxOK | wxICON_INFORMATION);
        return;
    }
    if (!selected_has_active_content())
    {
        // The selected page has nothing to show here, so the user is asked before the selection
        // moves to the first suitable page. Declining leaves both the selection and the mode
        // unchanged.
        if (!ask_no_active_content())
            return;
        const std::string path = m_view->first_quorset_page();
        if (path.empty())
        {
            message_box(231, load_string(231), wxOK | wxICON_INFORMATION);
            return;
        }
        m_view->select_page(path);
        m_view->update_and_center();
    }
    m_view->set_view_mode(kModeQuorset);
    // The menu and toolbar states are refreshed at once rather than at the next idle time, so they
    // match the new mode.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::show_quorset_view()
{
    // Unlike cmd_quorset_view(), this moves to the first suitable page without asking.
    if (!selected_has_active_content())
    {
        const std::string path = m_view->first_quorset_page();
        if (path.empty())
        {
            // Message 231 is for a site that has such pages although the view returned none; 230
            // is for a site that has none.
            const int id = m_document.has_quorset_pages() != 0 ? 231 : 230;
            message_box(id, load_string(id), wxOK | wxICON_INFORMATION);
            return;
        }
        m_view->select_page(path);
        m_view->update_and_center();
    }
    m_view->set_view_mode(kModeQuorset);
}

void CMainFrame::upd_quorset_view(CCommandUI& ui, int popup)
{
    if (popup == 0)
        ui.set_check(view_mode() == kModeQuorset);
    const bool target =
        is_tree_focused() ? m_tree->is_single_file_selected() : m_view->can_show_quorset_view();
    // Only the popup requires active content in the selection. The menu item can do without it,
    // because its command finds a page itself.
    ui.enable(m_view->is_browser_available() && target &&
              (popup == 0 || selected_has_active_content()));
}

void CMainFrame::cmd_quorset_list(int which)
{
    switch (which)
    {
    case 0:
        return m_view->quorset_view_links();
    case 1:
        return m_view->delete_quorset_entries();
    case 2:
        return m_view->quorset_show_in_source_view();
    case 3:
        return m_view->quorset_show_in_browser_view();
    default:
        return m_view->quorset_show_entry_properties();
    }
}

void CMainFrame::upd_quorset_list(CCommandUI& ui, int which)
{
    if (which == 1)
        return ui.enable(m_view->quorset_can_delete() && !is_reading() && !is_checking());
    if (which == 2)
        return ui.enable(m_view->quorset_can_show_source());
    // Viewing links, the browser and the properties each act on a single row, so exactly these
    // fall through to the one-row test.
    ui.enable(m_view->quorset_has_one_selected());
}

void CMainFrame::cmd_quorset_step(int next)
{
    if (next != 0)
        m_view->next_quorset_page();
    else
        m_view->previous_quorset_page();
}

void CMainFrame::upd_quorset_step(CCommandUI& ui, int next)
{
    ui.enable(view_mode() == kModeQuorset &&
              (next != 0 ? m_view->has_next_quorset_page() : m_view->has_previous_quorset_page()));
}

void CMainFrame::cmd_ignore_page(int)
{
    m_document.toggle_quorset_flag(m_view->selected_path());
}

void CMainFrame::upd_ignore_page(CCommandUI& ui, int)
{
    // The check mark is set before the mode is tested, so a disabled item still shows the page's
    // flag.
    ui.set_check(m_document.quorset_flag_of(m_view->selected_path()) != 0);
    if (view_mode() == kModeContributor)
        return ui.enable(false);
    const bool target =
        is_tree_focused() ? m_tree->is_single_file_selected() : m_view->can_open_list_selection();
    ui.enable(site_open() && selected_has_active_content() && target);
}
