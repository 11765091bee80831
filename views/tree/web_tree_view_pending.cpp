// web_tree_view_pending.cpp: stand-ins for what the main window's commands call in the file tree,
// which is not built yet. Each does nothing harmful: a test answers false, an action does
// nothing. Whoever builds one removes its stand-in here.
#include "views/tree/web_tree_view.h"

bool CWebTreeView::is_editing_label() const
{
    return false;
}
void CWebTreeView::cut_label_text() {}
void CWebTreeView::copy_label_text() {}
void CWebTreeView::paste_label_text() {}
void CWebTreeView::undo_label_edit() {}
void CWebTreeView::cancel_label_edit() {}
void CWebTreeView::cut_selection() {}
void CWebTreeView::copy_selection() {}
void CWebTreeView::paste_selection() {}
void CWebTreeView::delete_selection(int, int) {}
bool CWebTreeView::can_delete() const
{
    return false;
}
bool CWebTreeView::can_paste() const
{
    return false;
}
void CWebTreeView::rename() {}
bool CWebTreeView::can_rename() const
{
    return false;
}
bool CWebTreeView::can_show_source() const
{
    return false;
}
bool CWebTreeView::is_single_file_selected() const
{
    return false;
}
bool CWebTreeView::has_single_selection() const
{
    return false;
}
bool CWebTreeView::can_create_item() const
{
    return false;
}
void CWebTreeView::new_folder() {}
void CWebTreeView::new_html_file() {}
void CWebTreeView::get_selected_paths(std::vector<std::string>& paths) const
{
    paths.clear();
}
bool CWebTreeView::can_edit_file() const
{
    return false;
}
void CWebTreeView::recheck_label(std::string& text) const
{
    text.clear();
}
bool CWebTreeView::can_recheck() const
{
    return false;
}
void CWebTreeView::recheck_selection() {}
void CWebTreeView::set_deploy_mark(int) {}
bool CWebTreeView::can_mark_for_deployment() const
{
    return false;
}
bool CWebTreeView::can_save_external_changes() const
{
    return false;
}
void CWebTreeView::save_external_changes() {}
void CWebTreeView::undo_last() {}
bool CWebTreeView::can_undo() const
{
    return false;
}
bool CWebTreeView::is_dragging() const
{
    return false;
}
void CWebTreeView::clear_drop_highlight() {}
void CWebTreeView::choose_drop_operation(int) {}
