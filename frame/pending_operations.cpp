// pending_operations.cpp: stand-ins for what the main window's commands call in parts of the
// program that are not built yet: the file tree, the maintenance operations of the document
// and the dialogs they open. Each does nothing harmful: a test answers false, an action does
// nothing or says in the status bar that it is not available yet. Whoever builds one removes
// its stand-in here.
#include "frame/main_frame.h"

#include "core/element.h"
#include "platform/string_table.h"
#include "views/tree/web_tree_view.h"

#include <wx/msgdlg.h>

// ---- The file tree --------------------------------------------------------------------------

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
void CWebTreeView::expand_all(int) {}
bool CWebTreeView::has_items() const
{
    return false;
}
bool CWebTreeView::is_dragging() const
{
    return false;
}
void CWebTreeView::clear_drop_highlight() {}
void CWebTreeView::choose_drop_operation(int) {}

// ---- The document's maintenance operations --------------------------------------------------

void CPlexariumDoc::fix_link(const CElement*, const std::string&) {}
void CPlexariumDoc::deploy_site() {}
void CPlexariumDoc::mark_approved_for_deployment() {}
void CPlexariumDoc::global_find() {}
void CPlexariumDoc::global_replace() {}
bool CPlexariumDoc::fetch_for_editing(const std::string&, const std::string&)
{
    return false;
}

// ---- Dialogs and commands of other parts ----------------------------------------------------

namespace
{
void not_available_yet(CMainFrame& frame, const char* what)
{
    frame.set_status_text(format_string(9100, {what}));
}
} // namespace

bool CMainFrame::run_compare_sites_dialog(CCompareSitesChoice&)
{
    not_available_yet(*this, "Compare Sites");
    return false;
}

bool CMainFrame::ask_no_active_content()
{
    return message_box(0, "No Active Content in Selected File",
                       wxOK | wxCANCEL | wxICON_INFORMATION) == wxOK;
}

void CMainFrame::show_preferences(int)
{
    not_available_yet(*this, "Preferences");
}

void CMainFrame::report_defect(const std::string&)
{
    not_available_yet(*this, "Defect");
}

void CMainFrame::cmd_preferences(int)
{
    show_preferences(0);
}

void CMainFrame::cmd_send_mail(int)
{
    not_available_yet(*this, "Send Mail");
}

void CMainFrame::cmd_welcome(int)
{
    not_available_yet(*this, "Welcome Screen");
}

void CMainFrame::cmd_contributor_view(int)
{
    not_available_yet(*this, "Contributor View");
}

void CMainFrame::show_file_properties(const CElement&)
{
    not_available_yet(*this, "Properties");
}

void CMainFrame::show_tessals_dialog(const CElement*)
{
    not_available_yet(*this, "Tessals");
}

void CMainFrame::compare_sites(const std::string&)
{
    not_available_yet(*this, "Compare Sites");
}

// The maintenance commands: their operations of the document above are stand-ins, so the
// commands say so instead of doing nothing. Whoever builds an operation calls it here again.
void CMainFrame::cmd_global_find(int replace)
{
    not_available_yet(*this, replace != 0 ? "Global Replace" : "Global Find");
}

void CMainFrame::cmd_fix_link(int)
{
    not_available_yet(*this, "Fix Link");
}

void CMainFrame::cmd_deploy_site(int approved)
{
    not_available_yet(*this,
                      approved != 0 ? "Mark all Approved files for Deployment" : "Deploy Site");
}
