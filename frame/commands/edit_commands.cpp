// edit_commands.cpp: the Edit menu's commands (cut, copy, paste, delete, rename, undo, select all)
// and the panes' edit targets.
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

// ---- Edit commands --------------------------------------------------------------------------

void CMainFrame::edit_in_focus(int operation)
{
    // The order of the tests decides who gets the operation: address bar, label being edited,
    // tree, then view. The label comes before the tree because it is edited inside it; the other
    // way round, Ctrl+C while renaming could act on the file instead of the text.
    if (is_address_bar_focused())
    {
        if (operation == 0)
            m_address->Cut();
        else if (operation == 1)
            m_address->Copy();
        else
            m_address->Paste();
        return;
    }
    if (is_label_editing())
    {
        if (operation == 0)
            m_tree->cut_label_text();
        else if (operation == 1)
            m_tree->copy_label_text();
        else
            m_tree->paste_label_text();
        return;
    }
    if (is_tree_focused())
    {
        if (operation == 0)
            m_tree->cut_selection();
        else if (operation == 1)
            m_tree->copy_selection();
        else
            m_tree->paste_selection();
        return;
    }
    if (operation == 0)
        m_view->cut();
    else if (operation == 1)
        m_view->copy();
    else
        m_view->paste();
}

void CMainFrame::cmd_cut(int)
{
    edit_in_focus(0);
}

void CMainFrame::cmd_copy(int)
{
    edit_in_focus(1);
}

void CMainFrame::cmd_paste(int)
{
    edit_in_focus(2);
}

// The Edit-menu label of an edit command for the focused pane: first the tree's, then by mode
// 2, 3 and 5; 0 when the label stays as it is.
int CMainFrame::edit_label_id(int tree_label, int source, int list, int quorset) const
{
    // The tree is asked first because the view keeps its mode while the tree has the focus.
    if (is_tree_focused())
        return tree_label;
    switch (view_mode())
    {
    case kModeSource:
        return source;
    case kModeList:
        return list;
    case kModeQuorset:
        return quorset;
    // The other modes have no label of their own, and callers take 0 as leave the text alone.
    default:
        return 0;
    }
}

void CMainFrame::update_edit(CCommandUI& ui, int operation)
{
    // Both text fields are always allowed the operation, and the label is left untouched for them.
    // This stands first, as edit_in_focus also serves them first.
    if (is_address_bar_focused() || is_label_editing())
        return ui.enable(true);
    // Within each group of four the order is tree, list, source, Quorset. Copy in the List View
    // has operation 1, so base is 516 and the label 517. The calls pass base + 2 before base + 1
    // because edit_label_id takes the source label before the list one.
    const int base = 512 + operation * 4; // Cut 512.., Copy 516.., Paste 520..
    if (ui.in_edit_menu())
        if (const int label = edit_label_id(base, base + 2, base + 1, base + 3); label != 0)
            ui.set_text(load_string(label));
    if (is_tree_focused())
        return ui.enable(operation == 2 ? m_tree->can_paste() : m_tree->can_delete());
    ui.enable(operation == 0   ? m_view->can_cut()
              : operation == 1 ? m_view->can_copy()
                               : m_view->can_paste());
}

void CMainFrame::upd_cut(CCommandUI& ui, int)
{
    update_edit(ui, 0);
}

void CMainFrame::upd_copy(CCommandUI& ui, int)
{
    update_edit(ui, 1);
}

void CMainFrame::upd_paste(CCommandUI& ui, int)
{
    update_edit(ui, 2);
}

void CMainFrame::cmd_delete(int)
{
    if (is_tree_focused())
        m_tree->delete_selection(0, 0);
    else
        m_view->delete_selection();
}

void CMainFrame::upd_delete(CCommandUI& ui, int)
{
    // Continues the numbering of update_edit: 524 is what its formula gives for operation 3, with
    // the same order inside the group.
    if (ui.in_edit_menu())
        if (const int label = edit_label_id(524, 526, 525, 527); label != 0)
            ui.set_text(load_string(label));
    ui.enable(is_tree_focused() ? m_tree->can_delete() : m_view->can_delete());
}

void CMainFrame::cmd_shift_delete(int)
{
    if (is_tree_focused())
        m_tree->delete_selection(0, 0);
    else
        m_view->cut();
}

void CMainFrame::cmd_rename(int)
{
    // A row of the List View or the Page View's page is renamed by name: the tree's own
    // selection may be another file than the one the user chose there.
    if (!is_tree_focused())
        return rename_selected_file();
    m_tree->rename();
}

void CMainFrame::upd_rename(CCommandUI& ui, int)
{
    ui.enable(is_tree_focused() ? m_tree->can_rename() : m_view->can_rename());
}

// These commands go to the view whatever has the focus, unlike edit_in_focus. The numbers are the
// args of the table's rows, 0 to 3, and upd_view_edit reads them the same way.
void CMainFrame::cmd_view_edit(int operation)
{
    switch (operation)
    {
    case 0:
        return m_view->cut();
    case 1:
        return m_view->copy();
    case 2:
        return m_view->paste();
    default:
        return m_view->delete_selection();
    }
}

void CMainFrame::upd_view_edit(CCommandUI& ui, int operation)
{
    ui.enable(operation == 0   ? m_view->can_cut()
              : operation == 1 ? m_view->can_copy()
              : operation == 2 ? m_view->can_paste()
                               : m_view->can_delete());
}

void CMainFrame::cmd_undo(int)
{
    // Nothing is undone from the address bar; going on would undo a file operation while the user
    // is typing an address.
    if (is_address_bar_focused())
        return;
    if (is_label_editing())
        return m_tree->undo_label_edit();
    // Only the Source View has an undo of its own. In other modes, and when the tree has the
    // focus, the command falls through to the tree's last operation. upd_undo must use the same
    // condition, or the item would be enabled for one undo and run the other.
    if (!is_tree_focused() && view_mode() == kModeSource)
        return m_view->undo();
    m_tree->undo_last();
}

void CMainFrame::upd_undo(CCommandUI& ui, int)
{
    // The mode is tested before the label, so in the Contributor View undo is disabled even while
    // a label is being edited.
    if (is_address_bar_focused() || view_mode() == kModeContributor)
        return ui.enable(false);
    if (is_label_editing())
        return ui.enable(true);
    if (!is_tree_focused() && view_mode() == kModeSource)
        return ui.enable(m_view->can_undo());
    ui.enable(m_tree->can_undo());
}

void CMainFrame::cmd_select_all(int)
{
    // Ctrl+A in the address bar is its own: the text there is selected, so typing replaces it.
    if (is_address_bar_focused())
        return m_address->SelectAll();
    m_view->select_all();
}

void CMainFrame::upd_select_all(CCommandUI& ui, int)
{
    if (is_address_bar_focused())
        return ui.enable(true);
    // The tree has no select all, so the command is off while it has the focus; run_command asks
    // this rule first, so the key does nothing there either.
    ui.enable(!is_tree_focused() && m_view->can_select_all());
}

void CMainFrame::on_activate(wxActivateEvent& event)
{
    // Skipped first, so that wxWidgets does its own activation work on both paths, including the
    // early return.
    event.Skip();
    if (!event.GetActive())
    {
        // Noted while the frame is losing activation, because on return the focus no longer tells
        // which pane the user was in.
        m_remembered_tree_focus = is_tree_focused();
        return;
    }
    if (m_remembered_tree_focus)
        m_tree->SetFocus();
    else
        m_view->focus_active_pane();
    // Runs each time the frame becomes active, once the focus is back in its pane, since a file
    // may have been changed in another program meanwhile.
    m_view->check_source_changed();
}
