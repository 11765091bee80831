// web_tree_view_edit.cpp: the file tree's label edits and new items, the tests the main window's
// commands ask of it, and its small commands. A rename goes to the document with every link to
// the item rewritten; each rename and each new item leaves an entry on the undo stack.
#include "views/tree/web_tree_view.h"

#include "views/tree/tree_paths.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

using tree_paths::folder_part;
using tree_paths::name_part;
using tree_paths::unmarked;

/// The Edit menu's commands go to the label's edit box while a label is edited.
template <class F> void on_edit_box(wxTreeCtrl& ctrl, bool editing, F&& f)
{
    // The edit flag and the control's edit box must both be there; otherwise the command is
    // dropped without a word. The flag falls at the start of on_end_label_edit, so a command that
    // comes while the control is closing its box no longer reaches it.
    if (wxTextCtrl* edit = ctrl.GetEditControl(); editing && edit != nullptr)
        f(*edit);
}
} // namespace

// ---- Helpers ----------------------------------------------------------------------------------

std::string CWebTreeView::root_address() const
{
    // With no source the root is empty: site_path_of then strips nothing and full_path_of puts
    // nothing in front.
    return m_source ? m_source->root_address() : std::string();
}

// Cuts the site's root off a full path and keeps the leading blank that marks a folder. With the
// root /web/site, " /web/site/img" becomes " /img". A path outside the root comes back as it was.
std::string CWebTreeView::site_path_of(const std::string& full) const
{
    const bool folder = !full.empty() && full.front() == ' ';
    std::string path = unmarked(full);
    // The root counts as a prefix only where the path ends or a slash follows. With the root
    // /web/site, /web/site2/a.htm therefore stays whole and is not cut to "2/a.htm".
    const std::string root = root_address();
    if (!root.empty() && path.starts_with(root) &&
        (path.size() == root.size() || path[root.size()] == '/'))
        path.erase(0, root.size());
    // The root itself has nothing left after the cut and is written as "/"; full_path_of turns
    // that back into the bare root.
    if (path.empty())
        path = "/";
    return folder ? " " + path : path;
}

// The way back from site_path_of: the blank is set aside, the root goes in front, and the blank is
// put back. "/" adds nothing, so the root gets no slash at its end. A path with a URL scheme is
// taken as full already and gets no root.
std::string CWebTreeView::full_path_of(const std::string& site_path) const
{
    const bool folder = !site_path.empty() && site_path.front() == ' ';
    std::string path = unmarked(site_path);
    if (!has_url_scheme(path))
        path = root_address() + (path == "/" ? std::string() : path);
    return folder ? " " + path : path;
}

// A message handler, when one is set, takes the place of the message box and also gets the id,
// which the box ignores. Callers compare the answer with wxYES, so the handler has to answer with
// the wx button codes.
int CWebTreeView::tell(int id, const std::string& text, long style)
{
    if (m_message)
        return m_message(id, text, style);
    return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(kProductName), style, this);
}

bool CWebTreeView::local_and_idle() const
{
    return !m_document.is_busy() && m_document.is_local_site();
}

// Gathers the state that the command tests below hand to the model. It is built anew on each call,
// so nothing here has to be kept up to date. The three facts about the page keep their defaults
// when there is no manager, no current page, or no element for that page.
CTreeCommandContext CWebTreeView::command_context() const
{
    CTreeCommandContext c;
    c.busy = m_document.is_busy();
    c.local_site = m_document.is_local_site();
    const CSiteManager* manager = m_document.site_manager();
    c.has_starting_page = manager != nullptr && !manager->starting_page().empty();
    c.editing_label = m_editing;
    c.clipboard_empty = m_clipboard.empty();
    if (manager != nullptr)
    {
        CElement element;
        CError status;
        if (const std::string page = current_page();
            !page.empty() && manager->element_of(page, element, status))
        {
            c.selected_page_is_text = element.is_text_document();
            c.selected_page_disallowed = element.is_robots_excluded();
            c.selected_page_unchecked = element.get_link_status() == kLinkUnchecked;
        }
    }
    return c;
}

void CWebTreeView::make_page(const std::string& site_path)
{
    if (m_show_page && !site_path.empty())
        m_show_page(site_path);
}

// Replaces the selection with one path, given with or without the folder mark. Only a result of 2
// from select_path makes the item the page; after any other result the anchor is just scrolled
// into view, if it has a row.
void CWebTreeView::select_and_show(const std::string& full_path)
{
    m_model.deselect_all();
    if (m_model.select_path(unmarked(full_path), true) == 2)
        make_page(m_model.item_path(m_model.anchor()));
    if (const wxTreeItemId anchor = wx_item(m_model.anchor()); anchor.IsOk())
        m_ctrl->EnsureVisible(anchor);
}

// ---- Command tests ----------------------------------------------------------------------------

bool CWebTreeView::can_delete() const
{
    return m_model.can_delete(command_context());
}

bool CWebTreeView::can_paste() const
{
    return m_model.can_paste(command_context());
}

bool CWebTreeView::can_rename() const
{
    return m_model.can_rename(command_context());
}

bool CWebTreeView::can_show_source() const
{
    return m_model.can_show_source(command_context());
}

bool CWebTreeView::is_single_file_selected() const
{
    return m_model.is_single_file_selected();
}

bool CWebTreeView::has_single_selection() const
{
    return m_model.has_single_selection();
}

bool CWebTreeView::can_create_item() const
{
    return m_model.can_create_item(command_context());
}

bool CWebTreeView::can_edit_file() const
{
    return m_model.can_edit_file();
}

bool CWebTreeView::can_recheck() const
{
    return m_model.can_recheck(command_context());
}

bool CWebTreeView::can_mark_for_deployment() const
{
    return m_model.can_mark_for_deployment();
}

// While a label is edited the tree's own stack is closed, so Undo is left to undo_label_edit and
// the edit box. undo_last makes the same test again.
bool CWebTreeView::can_undo() const
{
    return m_undo.can_undo() && !m_editing;
}

// The drag flag is set only by a drag that began in this tree. The menu flag adds the time in
// which a right-button drop, from outside too, waits for its choice.
bool CWebTreeView::is_dragging() const
{
    return m_drag_flag || m_drop_menu_open;
}

bool CWebTreeView::can_save_external_changes() const
{
    // The copies fetched for an outside editor go by site path, so a folder holds one when
    // the copy's path lies below it, whether its folders were opened or not.
    const auto below_folder = [](const std::string& edited, const std::string& folder)
    { return edited.size() > folder.size() && edited.starts_with(folder); };
    // One hit is enough: the walk ends at the first selected file with an outside edit, or the
    // first selected folder with a copy below it.
    for (const TreeItemId id : m_model.selected_siblings())
    {
        const CTreeItem* data = m_model.item(id);
        if (data == nullptr || data->is_placeholder())
            continue;
        const std::string path = m_model.item_path(id);
        if (data->is_file())
        {
            if (m_document.find_external_edit(path) != 0)
                return true;
            continue;
        }
        // The slash keeps the prefix test inside this folder: "/img/" matches /img/a.png but not
        // /img2/a.png.
        const std::string folder = path + "/";
        for (const auto& [edited, copy] : m_document.fetched_copies())
            if (below_folder(edited, folder))
                return true;
        for (const std::string& edited : m_document.external_edits())
            if (below_folder(edited, folder))
                return true;
    }
    return false;
}

void CWebTreeView::save_external_changes()
{
    // The document sends those of the files that have a changed copy, and asks about the rest.
    std::vector<std::string> paths = m_model.collect_selected_files();
    m_document.save_external_changes(paths);
}

// ---- Small commands ---------------------------------------------------------------------------

void CWebTreeView::get_selected_paths(std::vector<std::string>& paths) const
{
    paths = m_model.get_selected_paths(true);
}

void CWebTreeView::recheck_label(std::string& text) const
{
    text = m_model.recheck_label(command_context());
}

// The files are gathered through the model, as for save_external_changes; a selection that yields
// none leaves the document alone.
void CWebTreeView::recheck_selection()
{
    std::vector<std::string> files = m_model.collect_selected_files();
    if (!files.empty())
        m_document.recheck_pages(std::move(files));
}

void CWebTreeView::set_deploy_mark(int mark)
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    for (const TreeItemId id : m_model.selected_siblings())
    {
        const CTreeItem* data = m_model.item(id);
        std::string path = m_model.item_path(id);
        // The manager gets a folder with a slash at its end, so /img goes in as /img/, while a
        // file's path is passed as it is.
        if (data->is_folder())
            path += "/";
        CError status;
        manager->mark_for_deployment(path, mark, status);
    }
    // The views are told once, after the loop, and not for each marked item.
    m_document.host().update_all_views(kHintSiteChanged);
}

// ---- Label edits ------------------------------------------------------------------------------

void CWebTreeView::rename()
{
    const TreeItemId anchor = m_model.anchor();
    if (anchor != kNoTreeItem && anchor != m_model.site_root() && can_rename())
        edit_label_of(anchor);
}

// Opens the label for editing with the given text, or with the item's own name when the text is
// empty. end_label_edit passes text when it reopens an edit, so that what was typed is not lost.
void CWebTreeView::edit_label_of(TreeItemId id, const std::string& text)
{
    const wxTreeItemId item = wx_item(id);
    if (!item.IsOk())
        return;
    m_ctrl->EnsureVisible(item);
    m_ctrl->SetFocus();
    // EditLabel raises the begin event, and on_begin_label_edit may veto it. No edit box exists
    // then, which is why the pointer is tested before the text is set.
    m_ctrl->EditLabel(item);
    if (wxTextCtrl* edit = m_ctrl->GetEditControl(); edit != nullptr)
    {
        // The label's own leading blank (a folder's mark) is no part of the name.
        const CTreeItem* data = m_model.item(id);
        edit->SetValue(
            wxString::FromUTF8(text.empty() && data != nullptr ? unmarked(data->label) : text));
        edit->SelectAll();
    }
}

void CWebTreeView::on_edit_timer(wxTimerEvent&)
{
    // A second, slower click on the only selected label: it becomes the page, then its label
    // opens for editing.
    const TreeItemId anchor = m_model.anchor();
    // The anchor, the root test and the document's state are read when the timer fires, not when
    // it was started, so an item that has gone or a document that has become busy ends the matter
    // here.
    const CTreeItem* data = m_model.item(anchor);
    if (data == nullptr || anchor == m_model.site_root() || !local_and_idle())
        return;
    // A file that is already the page is not shown a second time; a folder goes straight to the
    // edit.
    if (data->is_file() && m_model.item_path(anchor) != current_page())
        make_page(m_model.item_path(anchor));
    edit_label_of(anchor);
}

// Vetoes an edit of the root, of a placeholder, of the row that says there are no files, and of
// anything in a site that is not local. An edit that is let through sets the state that the rest
// of the class reads.
void CWebTreeView::on_begin_label_edit(wxTreeEvent& event)
{
    const TreeItemId id = model_id(event.GetItem());
    const CTreeItem* data = m_model.item(id);
    if (data == nullptr || id == m_model.site_root() || data->is_placeholder() ||
        data->label == kNoFilesLabel || !m_document.is_local_site())
    {
        event.Veto();
        return;
    }
    // A timer still running from a slow click would call edit_label_of again in the middle of this
    // edit.
    m_edit_timer->Stop();
    stop_hover();
    // From here the drag handlers refuse drops, tree undo is closed and the edit commands go to
    // the box. m_edited keeps the item so that cancel_label_edit can find its row.
    m_editing = true;
    m_edit_cancelled = false;
    m_edited = id;
}

void CWebTreeView::on_end_label_edit(wxTreeEvent& event)
{
    // The model gives the labels: the control keeps its own until the tree is shown again.
    event.Veto();
    const TreeItemId id = model_id(event.GetItem());
    // Either sign is enough: the control's own report, or the flag that cancel_label_edit set
    // before it ended the edit.
    const bool cancelled = event.IsEditCancelled() || m_edit_cancelled;
    // The text is copied out now because the event is gone by the time the deferred call runs; the
    // lambda holds its own copies of all it needs.
    const std::string text = event.GetLabel().utf8_string();
    m_editing = false;
    m_edited = kNoTreeItem;
    // The rename rebuilds the tree: not while the control still ends its edit.
    CallAfter([this, id, text, cancelled] { end_label_edit(id, text, cancelled); });
}

void CWebTreeView::cancel_label_edit()
{
    if (!m_editing)
        return;
    // The flag has to stand before EndEditLabel, since the end event may arrive inside that call
    // and on_end_label_edit reads the flag there.
    m_edit_cancelled = true;
    if (const wxTreeItemId item = wx_item(m_edited); item.IsOk())
        m_ctrl->EndEditLabel(item, true);
}

void CWebTreeView::cut_label_text()
{
    on_edit_box(*m_ctrl, m_editing, [](wxTextCtrl& edit) { edit.Cut(); });
}

void CWebTreeView::copy_label_text()
{
    on_edit_box(*m_ctrl, m_editing, [](wxTextCtrl& edit) { edit.Copy(); });
}

void CWebTreeView::paste_label_text()
{
    on_edit_box(*m_ctrl, m_editing, [](wxTextCtrl& edit) { edit.Paste(); });
}

void CWebTreeView::undo_label_edit()
{
    on_edit_box(*m_ctrl, m_editing, [](wxTextCtrl& edit) { edit.Undo(); });
}

// Does nothing unless a new item is waiting for its name, so a plain rename that was cancelled,
// refused or left unchanged adds no undo entry. The flag is lowered before the entry is pushed,
// and a creation is recorded once.
void CWebTreeView::created_item_bookkeeping(const std::string& path)
{
    // A new item keeps its first name when its naming ended without a rename: its creation is
    // recorded all the same.
    if (m_new_file_pending)
    {
        m_new_file_pending = false;
        push_undo(TreeUndoKind::CreatedFile, {path}, folder_part(path), 0, 0);
        m_document.refresh_page(full_path_of(path));
    }
    else if (m_new_folder_pending)
    {
        m_new_folder_pending = false;
        // The model's path carries no folder mark, so it is added here; finish_rename gets its
        // paths with the mark already on them.
        push_undo(TreeUndoKind::CreatedFolder, {" " + path}, folder_part(path), 0, 0);
    }
}

// Runs after the control has closed its edit, so the item is looked up again by its id. Each way
// out either records a waiting creation, opens the edit again, or goes on to the document's
// rename.
void CWebTreeView::end_label_edit(TreeItemId id, const std::string& text, bool cancelled)
{
    const CTreeItem* data = m_model.item(id);
    if (data == nullptr || !m_source)
    {
        // With the item or the source gone, the waiting creation is forgotten. A flag left
        // standing would make the next rename count as the naming of a new item.
        m_new_file_pending = m_new_folder_pending = false;
        return;
    }
    wxBusyCursor wait;
    if (cancelled)
        return created_item_bookkeeping(m_model.item_path(id));
    const bool folder = data->is_folder();
    const CRenameCheck check = check_rename(m_model.item_full_path(id), text, folder,
                                            m_source->case_sensitive(), m_new_file_pending);
    switch (check.outcome)
    {
    // The refusal is told first; the item then keeps its old name, and if it is new its creation
    // is still recorded under that name.
    case CRenameCheck::Outcome::Refused:
        tell(0, check.message, wxOK | wxICON_ERROR);
        return created_item_bookkeeping(m_model.item_path(id));
    case CRenameCheck::Outcome::Unchanged:
        return created_item_bookkeeping(m_model.item_path(id));
    case CRenameCheck::Outcome::AskExtension:
        // On No the pending flags stay set, so the reopened edit still counts as the naming of a
        // new item. Leading blanks and tabs are cut from the text: "  a.txt" comes back as
        // "a.txt". Text of nothing but blanks becomes empty, and edit_label_of then shows the
        // item's present name.
        if (tell(255, check.message, wxYES_NO | wxICON_INFORMATION) != wxYES)
        {
            // The edit opens again with what was typed.
            edit_label_of(id, text.substr(text.find_first_not_of(" \t") == std::string::npos
                                              ? text.size()
                                              : text.find_first_not_of(" \t")));
            return;
        }
        break;
    case CRenameCheck::Outcome::Rename:
        break;
    }
    // The document's paths are the site's; the check's may be lowered as a whole, root too.
    const std::string mark = folder ? " " : "";
    const std::string old_path = mark + m_model.item_path(id);
    // Only the last part is taken from the check; the folder comes from the old path. Renaming "
    // /img/old" to "new" gives " /img/new". No slash is added between the two, so folder_part has
    // to leave one at its end.
    const std::string new_path = mark + folder_part(old_path) + name_part(check.new_path);
    int leave_stub = 0;
    int fix_links = 0;
    // The last argument tells the document that this is the first naming of a new file. Only a
    // result of 1 counts as renamed.
    const int result = m_document.rename_file(old_path, new_path, leave_stub, fix_links,
                                              m_new_file_pending ? 1 : 0);
    if (result == 1)
        return finish_rename(old_path, new_path, fix_links, false);
    // Refused or failed: the old name stays (the document said why).
    created_item_bookkeeping(unmarked(old_path));
    if (!refresh_tree())
        on_update(kHintSelection);
    m_ctrl->SetFocus();
}

// Completes a rename that the document has carried out: undo entry, tree, selection, page. Both
// paths carry the folder mark where it applies. With entry_given set, no undo entry is pushed
// here.
void CWebTreeView::finish_rename(const std::string& old_path, const std::string& new_path,
                                 int fix_links, bool entry_given)
{
    const bool folder = !new_path.empty() && new_path.front() == ' ';
    if (!entry_given)
    {
        // Creating and naming make one entry: a new item is recorded as created under its final
        // name, and its first name is not kept. Only an item that existed before gets a Rename
        // entry, with the old path in the list and the new one as second path.
        if (m_new_file_pending)
            push_undo(TreeUndoKind::CreatedFile, {new_path}, folder_part(new_path), 0, 0);
        else if (m_new_folder_pending)
            push_undo(TreeUndoKind::CreatedFolder, {new_path}, folder_part(new_path), 0, 0);
        else
            push_undo(TreeUndoKind::Rename, {old_path}, new_path, 0, fix_links);
    }
    // The document rebuilt the tree from the changed site; the renamed item is chosen.
    refresh_tree();
    m_model.deselect_all();
    // The item is sought by its new path, because the rebuild has replaced the rows that the old
    // selection stood for.
    m_model.select_path(full_path_of(unmarked(new_path)), true);
    if (!folder)
        make_page(unmarked(new_path));
    if (const wxTreeItemId anchor = wx_item(m_model.anchor()); anchor.IsOk())
        m_ctrl->EnsureVisible(anchor);
    if (m_new_file_pending)
        m_document.refresh_page(full_path_of(unmarked(new_path)));
    // The flags are lowered last, since both the choice of undo entry and the refresh of a new
    // file's page depend on them.
    m_new_file_pending = m_new_folder_pending = false;
    m_ctrl->SetFocus();
}

// ---- New items --------------------------------------------------------------------------------

TreeItemId CWebTreeView::new_item_parent() const
{
    const TreeItemId anchor = m_model.anchor();
    const CTreeItem* data = m_model.item(anchor);
    if (data == nullptr)
        return m_model.site_root();
    return data->is_folder() ? anchor : data->parent;
}

// Takes the full path of an item that is already on disk, enters it in the site, shows it and
// opens its label for naming. A folder's path comes with its leading blank. Returns false, after a
// message, if the site did not take it.
bool CWebTreeView::add_created_item(const std::string& path, bool folder)
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return false;
    const std::string site = unmarked(site_path_of(path));
    CError status;
    bool ok = false;
    if (folder)
        ok = manager->insert_directory(site, status);
    else
    {
        CElement element;
        element.set_path(site);
        element.set_type_from_extension(url_extension(site));
        element.set_link_status(kLinkFound);
        // The file needs its node in the link graph before it is entered; if no node comes back,
        // insert_file is not tried and the failure is reported below.
        ok = manager->graph().node_for_element(element, status, false) != nullptr &&
             manager->insert_file(site, status);
    }
    if (!ok)
    {
        const int id = folder ? 798 : 822;
        tell(id, format_string(id, {kProductName}), wxOK | wxICON_ERROR);
        return false;
    }
    // The folder it went into is open, so the new item shows at once.
    const TreeItemId parent = m_model.find_item(unmarked(full_path_of(folder_part(site))));
    // toggle_folder would close a folder that is open, so it is called only on a closed one. This
    // comes before the refresh, so that the rebuilt tree has a row for the new item.
    if (const CTreeItem* data = m_model.item(parent); data != nullptr && !data->expanded)
        m_model.toggle_folder(parent);
    refresh_tree();
    m_model.deselect_all();
    m_model.select_path(unmarked(path), true);
    (folder ? m_new_folder_pending : m_new_file_pending) = true;
    if (!folder)
        make_page(site);
    // The pending flag was set before this call because the end of the edit reads it to tell a
    // first naming from a rename.
    edit_label_of(m_model.anchor());
    return true;
}

// Tries up to 49 numbered names in the selected folder and takes the first that can be made. Items
// marked as cut lose that mark first.
void CWebTreeView::new_folder()
{
    if (!local_and_idle() || !m_source)
        return;
    m_model.set_cut_items({});
    const TreeItemId parent = new_item_parent();
    const std::string folder = m_model.item_full_path(parent);
    const std::string native = to_native_path(folder);
    for (int attempt = 1; attempt <= 49; ++attempt)
    {
        const std::string name = new_folder_name(attempt);
        std::string made = native;
        made.append("/").append(name);
        std::error_code ec;
        // create_directory returns false without an error when the folder is already there, so a
        // taken name leads to the next number, just as an error does.
        if (fs::create_directory(made, ec) && !ec)
        {
            // The blank in front tells add_created_item's path helpers, and later the undo entry,
            // that this is a folder.
            std::string item = " ";
            item.append(folder).append("/").append(name);
            add_created_item(item, true);
            return;
        }
    }
}

// Makes a new page by copying the template under the first free of 49 numbered names. The template
// is checked before the loop, so a missing one gives one message and not 49 failed copies.
void CWebTreeView::new_html_file()
{
    if (!local_and_idle() || !m_source)
        return;
    m_model.set_cut_items({});
    const std::string templ = resource_folder() + "/plexarium/templates/vordanew.htm";
    std::error_code ec;
    if (!fs::is_regular_file(templ, ec))
    {
        tell(825, format_string(825, {kProductName, kProductName}), wxOK | wxICON_ERROR);
        return;
    }
    const TreeItemId parent = new_item_parent();
    const std::string folder = m_model.item_full_path(parent);
    for (int attempt = 1; attempt <= 49; ++attempt)
    {
        const std::string target = folder + "/" + new_file_name(attempt);
        const std::string native = to_native_path(target);
        if (fs::exists(native, ec))
            continue;
        // A file that turns up between the test above and this copy is not overwritten:
        // skip_existing makes copy_file return false, and the next number is tried.
        if (fs::copy_file(templ, native, fs::copy_options::skip_existing, ec) && !ec)
        {
            add_created_item(target, false);
            return;
        }
    }
}
