// web_tree_view_ops.cpp: the file tree's cut, copy, paste and delete, its drag and drop (inside
// the tree and from the desktop's file manager), and its undo stack. The tree gathers paths; the
// document moves, copies and deletes with the links rewritten; the tree records each operation
// as site paths only and takes it back on Undo.
#include "views/tree/web_tree_view.h"

#include "views/tree/tree_paths.h"

#include "app/site_drop_target.h"
#include "app/wx_menus.h"
#include "document/command_ids.h"
#include "document/plexarium_doc.h"
#include "document/tree_drop_rules.h"
#include "engine/read/site_manager.h"
#include "maintenance/site_files.h"
#include "maintenance/site_update.h"
#include "platform/folders.h"
#include "platform/string_table.h"

#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

using tree_paths::below;
using tree_paths::name_part;
using tree_paths::unmarked;
} // namespace

// ---- Cut, copy, paste, delete -----------------------------------------------------------------

void CWebTreeView::cut_selection()
{
    // Cutting moves nothing yet: the full paths are kept and the rows marked, and the move waits
    // for paste_selection. It therefore asks for a local, idle site, which copy_selection does
    // not.
    if (!local_and_idle())
        return;
    wxBusyCursor wait;
    m_cut_pending = true;
    m_clipboard = m_model.gather_selected_full_paths();
    m_model.set_cut_items(m_model.selected_siblings());
}

// Takes back a cut that was not pasted: the flag is lowered and the marks removed, so the next
// paste copies.
void CWebTreeView::copy_selection()
{
    wxBusyCursor wait;
    m_cut_pending = false;
    m_model.set_cut_items({});
    m_clipboard = m_model.gather_selected_full_paths();
}

void CWebTreeView::paste_selection()
{
    if (!can_paste())
        return;
    // 1 moves and 0 copies. After a copy the paths stay on the clipboard and can be pasted again;
    // a move empties it.
    move_or_copy_selection(m_cut_pending ? 1 : 0, m_model.anchor(), 0, 0, false);
}

// Carries out paste and both kinds of drop. The caller puts the items on m_clipboard first, as
// full paths. The target may be any row, since the model finds the folder that it stands for.
// Returns true only when the document reports 1.
bool CWebTreeView::move_or_copy_selection(int operation, TreeItemId target, int preset,
                                          int fix_links, bool outside)
{
    const TreeItemId destination = m_model.destination_folder(target);
    if (m_clipboard.empty() || destination == kNoTreeItem || !m_source)
        return false;
    // The page is read before the document acts, because afterwards its old path is needed to work
    // out where it went.
    const std::string page = current_page();
    const std::string folder = unmarked(site_path_of(m_model.item_full_path(destination)));
    std::vector<std::string> items;
    for (const std::string& path : m_clipboard)
        items.push_back(site_path_of(path));
    int leave_stub = 0;
    const int result = operation == 1
                           ? m_document.move_files(items, folder, leave_stub, fix_links, preset)
                           : m_document.copy_files(items, folder, leave_stub, fix_links, preset);
    // Nothing was carried out to the end, so the state of a drop is put back as
    // clear_drop_highlight does. The views are told to renew the selection, except after a result
    // of 3.
    if (result != 1)
    {
        m_drop_chosen = true;
        m_drop_menu_open = false;
        m_drop_choice = 0;
        set_drop_item(kNoTreeItem);
        if (result != 3)
            m_document.host().update_all_views(kHintSelection);
        m_ctrl->SetFocus();
        return false;
    }
    // A call with a preset leaves no undo entry unless outside is set.
    if (preset == 0 || outside)
        push_undo(operation == 1 ? TreeUndoKind::Move : TreeUndoKind::Copy, items, " " + folder,
                  leave_stub, fix_links);
    // The document rebuilt the tree; the first item is chosen where it went, and a page that
    // moved with a folder stays the page under its new path.
    std::string chosen = below(folder, name_part(items.front()));
    std::string new_page;
    for (const std::string& item : items)
    {
        const std::string from = unmarked(item);
        // Finds the page's new path. With the page /a/img/x.htm and " /a/img" moved into /b, the
        // rest "/x.htm" is put after /b/img. The slash in the test keeps a page under /a/img2 from
        // matching.
        if (operation == 1 && (page == from || page.starts_with(from + "/")))
            new_page = below(folder, name_part(from)) + page.substr(from.size());
    }
    if (operation == 1)
    {
        // The cut paths no longer exist after a move, so a second paste must not find them.
        m_clipboard.clear();
        m_model.set_cut_items({});
    }
    m_model.deselect_all();
    const int found = m_model.select_path(full_path_of(chosen), true);
    // A moved or copied file becomes the page itself. Otherwise a page that went along with a
    // folder is shown again under its new path, and in the remaining case the page is left as it
    // is.
    if (found == 2)
        make_page(chosen);
    else if (!new_page.empty())
        make_page(new_page);
    if (const wxTreeItemId anchor = wx_item(m_model.anchor()); anchor.IsOk())
        m_ctrl->EnsureVisible(anchor);
    m_ctrl->SetFocus();
    return true;
}

// Deletes the selection, or with gathered set the paths the caller has already put on m_clipboard.
// Either way the clipboard is empty afterwards, even if the document refused.
void CWebTreeView::delete_selection(int preset, int gathered)
{
    if (!local_and_idle())
        return;
    wxBusyCursor wait;
    if (gathered == 0)
    {
        m_clipboard = m_model.gather_selected_full_paths();
        m_model.set_cut_items({});
    }
    if (m_clipboard.empty())
        return;
    std::vector<std::string> items;
    for (const std::string& path : m_clipboard)
        items.push_back(site_path_of(path));
    // The parent and its path are taken before the delete, while the items still stand in the
    // tree; later the folder is found again by that path.
    const TreeItemId folder = m_model.anchor_parent();
    const std::string folder_path = m_model.item_full_path(folder);
    int leave_stub = 0;
    int fix_links = 0;
    const int result = m_document.delete_files(items, leave_stub, fix_links, preset);
    // A delete with a preset is recorded only if the caller gathered the paths itself.
    if (result == 1 && (preset == 0 || gathered != 0))
        push_undo(TreeUndoKind::Delete, items, {}, leave_stub, fix_links);
    m_clipboard.clear();
    m_model.set_cut_items({});
    if (result == 1)
    {
        // The folder the items stood in is chosen, and its first file becomes the page; with
        // none left the site's starting page does.
        m_model.deselect_all();
        // The root is the fallback, for when there was no parent folder or its path is no longer
        // found.
        TreeItemId at = m_model.site_root();
        if (folder != kNoTreeItem && m_model.select_path(folder_path, true) != 0)
            at = m_model.anchor();
        TreeItemId file = kNoTreeItem;
        for (const TreeItemId child : m_model.children(at))
            if (const CTreeItem* data = m_model.item(child);
                data != nullptr && data->is_file() && data->label != kNoFilesLabel)
            {
                file = child;
                break;
            }
        // The folder was selected only to reach its children; without this it would stay selected
        // beside the file chosen below.
        m_model.deselect_all();
        const CSiteManager* manager = m_document.site_manager();
        if (file != kNoTreeItem)
        {
            m_model.select_item(file);
            make_page(m_model.item_path(file));
        }
        else
        {
            m_model.select_item(at);
            if (manager != nullptr)
                make_page(unmarked(site_path_of(manager->starting_page())));
        }
    }
    m_ctrl->SetFocus();
}

// ---- Drag and drop ----------------------------------------------------------------------------

void CWebTreeView::set_drop_item(TreeItemId id)
{
    // Drag-over calls come again and again for the same row; leaving early spares the row a redraw
    // each time.
    if (id == m_drop_item)
        return;
    if (const wxTreeItemId old = wx_item(m_drop_item); old.IsOk())
    {
        const CTreeItem* data = m_model.item(m_drop_item);
        m_ctrl->SetItemDropHighlight(old, false);
        // show_item gives the old row back the look that the model holds for it. A row whose item
        // has gone from the model only loses the highlight.
        if (data != nullptr)
            show_item(old, *data);
    }
    m_drop_item = id;
    if (const wxTreeItemId item = wx_item(id); item.IsOk())
        m_ctrl->SetItemDropHighlight(item, true);
}

// Runs a whole drag from start to end. DoDragDrop returns only when the drag is over, so a drop on
// this same tree is handled by on_drop inside that call, while the flag and m_drag_paths still
// stand.
void CWebTreeView::begin_drag(TreeItemId item, bool right_button)
{
    if (item == kNoTreeItem)
        return;
    m_drag_flag = true;
    m_right_drag = right_button;
    m_dragged = item;
    set_drop_item(kNoTreeItem);
    m_clipboard.clear();
    m_model.set_cut_items({});
    m_drag_paths = m_model.gather_selected_full_paths();
    // The drag carries native paths without folder marks, for other programs to read. A drop
    // inside the tree does not use them but takes m_drag_paths, which still have the marks.
    std::vector<std::string> natives;
    for (const std::string& path : m_drag_paths)
        natives.push_back(to_native_path(unmarked(path)));
    if (m_drag_runner)
        m_drag_runner(natives);
    else
    {
        wxFileDataObject data;
        for (const std::string& native : natives)
            data.AddFile(wxString::FromUTF8(native));
        wxDropSource source(data, m_ctrl);
        source.DoDragDrop(wxDrag_AllowMove);
    }
    // Clears the drag's state whatever came of it, whether the drop landed here, went to another
    // program or was cancelled.
    end_drag();
}

void CWebTreeView::end_drag()
{
    m_drag_flag = false;
    m_right_drag = false;
    m_dragged = kNoTreeItem;
    m_drag_paths.clear();
    set_drop_item(kNoTreeItem);
    set_drop_move_allowed(0);
}

int CWebTreeView::drag_over_target(int x, int y)
{
    int flags = 0;
    const TreeItemId id = model_id(m_ctrl->HitTest(wxPoint(x, y), flags));
    const CTreeItem* data = m_model.item(id);
    // Only the label and the icon count as a hit; over the empty space beside a row, or over a
    // placeholder, no drop is offered.
    const bool on_item = (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON)) != 0;
    set_drop_item(data != nullptr && on_item && !data->is_placeholder() ? id : kNoTreeItem);
    if (m_drop_item == kNoTreeItem)
        return kDropNone;
    return tree_drag_effect(!m_drag_flag, m_right_drag, wxGetKeyState(WXK_CONTROL));
}

int CWebTreeView::on_drag_enter(int x, int y)
{
    set_drop_item(kNoTreeItem);
    set_drop_move_allowed(1);
    // A drag from outside never went through begin_drag, so the button that drives it is read from
    // the mouse as it enters.
    if (!m_drag_flag)
        m_right_drag = wxGetMouseState().RightIsDown();
    return on_drag_over(x, y);
}

int CWebTreeView::on_drag_over(int x, int y)
{
    set_drop_move_allowed(1);
    // The state is tested on every move, so a site that becomes busy during the drag stops
    // offering itself as a target.
    if (!m_source || !local_and_idle() || m_editing)
    {
        set_drop_item(kNoTreeItem);
        return kDropNone;
    }
    return drag_over_target(x, y);
}

void CWebTreeView::on_drag_leave()
{
    set_drop_move_allowed(0);
    set_drop_item(kNoTreeItem);
}

int CWebTreeView::on_drop(const std::vector<std::string>& files, int x, int y, int effect)
{
    if (!m_source)
        return 1;
    m_press_point = wxPoint(x, y);
    // The target is the row that the last drag-over marked, not one looked up from x and y, which
    // only place the menu. Both values are kept here because the members are reset before the
    // function ends.
    const TreeItemId drop = m_drop_item;
    const bool internal = m_drag_flag;
    if (drop == kNoTreeItem || m_editing || files.empty() ||
        (internal && m_model.refuses_internal_drop(drop, m_dragged)))
    {
        set_drop_item(kNoTreeItem);
        m_drag_flag = false;
        return 0;
    }
    if (m_right_drag)
    {
        // Move Here, Copy Here or Cancel; a drag from outside the program is only copied.
        std::unique_ptr<wxMenu> menu(build_popup_menu(kMenuDrag));
        if (!internal)
            if (wxMenuItem* move = menu->FindItem(wx_id_of(kCmdMoveHere)))
                menu->Destroy(move);
        m_drop_menu_open = true;
        // The choice is cleared before the menu runs. If the menu closes and choose_drop_operation
        // was not called, the effect becomes kDropNone and nothing is done.
        m_drop_chosen = false;
        m_drop_choice = 0;
        if (m_menu_runner)
            m_menu_runner(*menu, m_press_point);
        else
            m_ctrl->PopupMenu(menu.get(), m_press_point);
        m_drop_menu_open = false;
        effect = m_drop_chosen ? m_drop_choice : kDropNone;
    }
    int done = 0;
    if (effect != kDropNone && internal)
    {
        // move_or_copy_selection works on the clipboard, which begin_drag emptied; the paths
        // gathered at the start of the drag go in now.
        m_clipboard = m_drag_paths;
        done = move_or_copy_selection((effect & kDropCopy) != 0 ? 0 : 1, drop, 0, 0, false) ? 1 : 0;
    }
    else if (effect != kDropNone)
        done = drop_outside_files(files, drop, effect);
    set_drop_item(kNoTreeItem);
    m_drag_flag = false;
    return done;
}

// Splits a drop from outside in two: items that already lie in the site go through
// move_or_copy_selection, the others are copied in on disk and then read into the site. Returns 1
// when all went through and 0 when something was refused or failed.
int CWebTreeView::drop_outside_files(const std::vector<std::string>& files, TreeItemId target,
                                     int effect)
{
    CSiteManager* manager = m_document.site_manager();
    CSiteContext site;
    COperationResult refused;
    if (manager == nullptr || !site_context_for(*manager, site, refused))
        return 0;
    const TreeItemId destination = m_model.destination_folder(target);
    const std::string folder = unmarked(site_path_of(m_model.item_full_path(destination)));
    // Only what lies in the site's own folder may be moved or copied inside it; everything else
    // is copied in, and nothing that holds the site or leads out of what it copies.
    const COutsideDrop drop = check_outside_drop(site.root, folder, files);
    if (drop.refused)
    {
        tell(671, drop.message, wxOK | wxICON_ERROR);
        return 0;
    }
    int done = 1;
    if (!drop.site_items.empty())
    {
        // The check gives site paths, while the clipboard holds full ones, so each is turned back
        // before the call.
        m_clipboard.clear();
        for (const std::string& item : drop.site_items)
            m_clipboard.push_back(full_path_of(item));
        done =
            move_or_copy_selection((effect & kDropCopy) != 0 ? 0 : 1, target, 0, 0, false) ? 1 : 0;
    }
    // If the items from the site itself could not be moved or copied, the outside ones are not
    // begun.
    if (drop.outside_items.empty() || done == 0)
        return done;
    if (!m_document.host().prompt_source_changes())
        return 0;
    m_document.host().stop_list_fill();
    COperationResult copied;
    std::vector<std::string> made;
    // The first taken name or failed copy ends the loop, but items copied before it stay: they are
    // still read in and recorded for Undo below.
    for (const std::string& item : drop.outside_items)
    {
        const std::string name = fs::path(item).filename().string();
        const std::string to = below(folder, name);
        COperationResult checked;
        const std::optional<std::string> native = path_below(site.root, to, checked);
        std::error_code ec;
        // An existing item is never overwritten. The two cases share one message box: a native
        // path means the name is taken, and none means path_below refused, with its reason in
        // checked.
        if (!native || fs::exists(*native, ec))
        {
            tell(0, native ? to + " is already in the site: it was not copied." : checked.message,
                 wxOK | wxICON_ERROR);
            done = 0;
            break;
        }
        const bool is_folder = fs::is_directory(item, ec);
        fs::copy(item, *native, fs::copy_options::recursive, ec);
        if (ec)
        {
            tell(0, item + " could not be copied into the site: " + ec.message(),
                 wxOK | wxICON_ERROR);
            done = 0;
            break;
        }
        // The folder mark goes into the undo entry, whose paths tell folders from files by it.
        made.push_back(is_folder ? " " + to : to);
        CError status;
        if (is_folder)
        {
            manager->insert_directory(to, status);
            // A folder's files are listed from the copy and named below its site path: for /img, a
            // listed "/a.png" becomes /img/a.png. Each joins the pages to be read.
            for (const std::string& file : site_file_list(*native))
                copied.pages.push_back(to + file);
        }
        else
            copied.pages.push_back(to);
    }
    // The copies are read as the folder walk reads new files.
    CError status;
    update_site_after(site, *manager, {CSiteChange::Kind::Rewrite, {}, {}}, copied, status);
    // The entry covers just what was made, so a drop that stopped halfway can still be taken back.
    if (!made.empty())
        push_undo(TreeUndoKind::Copy, made, " " + folder, 0, 0);
    m_document.host().update_all_views(kHintSiteChanged);
    if (!made.empty())
        select_and_show(full_path_of(unmarked(made.front())));
    m_ctrl->SetFocus();
    return done;
}

void CWebTreeView::clear_drop_highlight()
{
    m_drop_menu_open = false;
    m_drop_choice = 0;
    m_drop_chosen = true;
    set_drop_item(kNoTreeItem);
}

// Called while the drag menu is open, and on_drop reads the result when the menu returns. Anything
// other than kDropMove counts as a copy.
void CWebTreeView::choose_drop_operation(int operation)
{
    // The drag menu's Move Here (2) and Copy Here (1).
    m_drop_menu_open = false;
    m_drop_choice = operation == kDropMove ? kDropMove : kDropCopy;
    m_drop_chosen = true;
}

// Puts back the selection from before the press that began the drag. Items that have since left
// the model are passed over.
void CWebTreeView::restore_previous_selection()
{
    m_model.deselect_item(m_dragged);
    for (const TreeItemId id : m_model.previous_selection())
        if (m_model.item(id) != nullptr)
            m_model.select_item(id);
}

// ---- Undo -------------------------------------------------------------------------------------

void CWebTreeView::push_undo(TreeUndoKind kind, std::vector<std::string> paths, std::string second,
                             int leave_stub, int fix_links)
{
    CTreeUndoEntry entry;
    entry.kind = kind;
    entry.paths = std::move(paths);
    entry.second_path = std::move(second);
    entry.leave_stub = leave_stub != 0;
    entry.fix_links = fix_links != 0;
    m_undo.push(std::move(entry));
}

// Brings the site in line with one step that the undo stack has taken back; undo_last hands it to
// the stack as a callback. Without a manager or a usable site context it changes nothing.
void CWebTreeView::update_after_undo(const CUndoStep& step, const COperationResult& result)
{
    CSiteManager* manager = m_document.site_manager();
    CSiteContext site;
    COperationResult unused;
    if (manager == nullptr || !site_context_for(*manager, site, unused))
        return;
    CError status;
    switch (step.action)
    {
    case CUndoStep::Action::Remove:
        update_site_after(site, *manager, {CSiteChange::Kind::Delete, step.from, {}}, result,
                          status);
        break;
    case CUndoStep::Action::Move:
        update_site_after(site, *manager, {CSiteChange::Kind::Move, step.from, step.to}, result,
                          status);
        break;
    case CUndoStep::Action::Restore:
    {
        // What came back is read as the folder walk reads new files.
        COperationResult restored;
        // Folders are entered one by one as they are met, while files are collected and read
        // together in the single update after the loop.
        for (const std::string& path : result.done)
            if (!path.empty() && path.front() == ' ')
                manager->insert_directory(unmarked(path), status);
            else
                restored.pages.push_back(path);
        update_site_after(site, *manager, {CSiteChange::Kind::Rewrite, {}, {}}, restored, status);
        break;
    }
    }
}

// Takes back the newest entry after asking. The undo stack does the work and calls
// update_after_undo for its steps; the views and the selection follow once it is done.
void CWebTreeView::undo_last()
{
    const CTreeUndoEntry* newest = m_undo.newest();
    if (newest == nullptr || m_editing)
        return;
    CSiteManager* manager = m_document.site_manager();
    CSiteContext site;
    COperationResult unusable;
    // An entry counts only if its generation is still the stack's and the open site gives a usable
    // context. Otherwise no question is asked, and the stack is called just for its refusal and
    // the reason.
    const bool current = newest->generation == m_undo.generation() && manager != nullptr &&
                         site_context_for(*manager, site, unusable);
    if (current)
    {
        if (tell(766, undo_question(*newest), wxYES_NO | wxICON_QUESTION) != wxYES)
            return;
        // The question comes first, so that a user who says No is not also asked about source
        // changes. Nothing has been altered up to this point, and both returns leave the entry on
        // the stack.
        if (!m_document.host().prompt_source_changes())
            return;
        m_document.host().stop_list_fill();
    }
    wxBusyCursor wait;
    // An entry of an earlier reading (or of a site no longer open) is refused, with its reason.
    const CUndoOutcome outcome =
        m_undo.undo_last(site, [this](const CUndoStep& step, const COperationResult& result)
                         { update_after_undo(step, result); });
    if (!outcome.ok)
        tell(0, outcome.message, wxOK | wxICON_ERROR);
    if (!current)
        return;
    // The views are renewed before the selection, so that an item that came back has its row when
    // it is looked for. This also runs after a failed undo.
    m_document.host().update_all_views(kHintSiteChanged);
    if (!outcome.select_path.empty())
        select_and_show(full_path_of(outcome.select_path));
    m_ctrl->SetFocus();
}
