// web_tree_view.h: the file tree pane on the left of the main window: a tree control over the
// document's CFileTreeModel (one root per server, folders filled when first opened, the
// model's own selection drawn as highlighted). A chosen file becomes the main view's page.
#pragma once

#include "document/file_tree_model.h"
#include "document/tree_undo_stack.h"

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/treebase.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPlexariumDoc;
class CTipPopups;
class CSiteDropTarget;
class CSiteManager;
class wxImageList;
class wxMenu;
class wxTimer;
class wxTimerEvent;
class wxTreeCtrl;
class wxTreeEvent;

class CWebTreeView final : public wxPanel
{
public:
    CWebTreeView(wxWindow* parent, CPlexariumDoc& document);
    ~CWebTreeView() override;
    /// The window that has the keyboard focus when the tree pane has it.
    wxWindow* focus_window();

    /// What the tree asks of the main view: its current page (a site path) and to show a page.
    void set_page_hooks(std::function<std::string()> current_page,
                        std::function<void(const std::string&)> show_page);
    /// The document changed: hint 1 the site (the tree is built or refreshed), any other the
    /// current page (its item is selected).
    void on_update(int hint);
    /// Selects the item of a full address below the site's root (its folders opened).
    void select_address(const std::string& full);
    /// The site went or another is read: no item stays, and what the undo stack holds can no
    /// longer be undone.
    void clear();
    /// How the tree asks and tells the user: the text's string id, the text and wx's message box
    /// style; the answer is wx's (wxYES, wxNO, wxOK, wxCANCEL).
    void set_message_hook(std::function<int(int, const std::string&, long)> message);
    /// The program's node pictures by element type; the tree's folders and files show them,
    /// with its own marks (open, active content, deployment) drawn over them.
    void set_picture_source(std::function<wxBitmap(int)> source);
    /// The main window's tip and thumbnail popups, which the tree's hover tip uses.
    void set_tip_popups(CTipPopups* tips) { m_tips = tips; }
    /// The text the tip shows for an item: a folder's location, a page's summary.
    std::string hover_text(TreeItemId id) const;
    /// Runs a drag of these native paths from the tree and answers its effect (kDropCopy,
    /// kDropMove or 0); wx's own drag and drop unless a test drives the drop target itself.
    void set_drag_runner(std::function<int(const std::vector<std::string>&)> runner);
    /// Shows the drop menu at a point of the control and returns once it is closed; the
    /// control's own popup unless a test answers it as the user would.
    void set_menu_runner(std::function<void(wxMenu&, const wxPoint&)> runner);

    // For the tests and the commands' update rules.
    const CFileTreeModel& model() const { return m_model; }
    wxTreeCtrl* tree_ctrl() const { return m_ctrl; }
    /// The control's item of a model item; not ok when the control does not show it.
    wxTreeItemId wx_item(TreeItemId id) const;

    const CTreeUndoStack& undo_stack() const { return m_undo; }
    const std::vector<std::string>& clipboard_paths() const { return m_clipboard; }
    /// The drop target registered for the tree control.
    CSiteDropTarget* drop_target() const { return m_drop_target; }

    // ---- Operations the commands call ----
    bool is_editing_label() const { return m_editing; }
    void cut_label_text();
    void copy_label_text();
    void paste_label_text();
    void undo_label_edit();
    void cancel_label_edit();
    void cut_selection();
    void copy_selection();
    void paste_selection();
    /// preset: no questions and no undo entry (what an undo removes).
    void delete_selection(int preset, int gathered);
    bool can_delete() const;
    bool can_paste() const;
    void rename();
    bool can_rename() const;
    bool can_show_source() const;
    bool is_single_file_selected() const;
    bool has_single_selection() const;
    bool can_create_item() const;
    void new_folder();
    void new_html_file();
    void get_selected_paths(std::vector<std::string>& paths) const;
    bool can_edit_file() const;
    void recheck_label(std::string& text) const;
    bool can_recheck() const;
    void recheck_selection();
    void set_deploy_mark(int mark);
    bool can_mark_for_deployment() const;
    bool can_save_external_changes() const;
    void save_external_changes();
    void undo_last();
    bool can_undo() const;
    void expand_all(int expand);
    /// A full expand is still opening folders.
    bool is_expanding() const;
    /// The tree is read again after a change of the site, in steps; the first step leaves
    /// the selection right (false: nothing is selected any more).
    bool refresh_tree();
    bool has_items() const;
    bool is_dragging() const;
    void clear_drop_highlight();
    void choose_drop_operation(int operation);
    /// Moves (1) or copies (0) the clipboard paths into the target's folder; true when done.
    bool move_or_copy_selection(int operation, TreeItemId target, int preset, int fix_links,
                                bool outside);
    /// Starts dragging the selection from the item (the mouse moved with a button down).
    void begin_drag(TreeItemId item, bool right_button);

private:
    void rebuild();
    void make_pictures();
    void expand_step();
    void refresh_step(bool read);
    void on_model_change(TreeChange change, TreeItemId id);
    void add_children(const wxTreeItemId& parent, TreeItemId id);
    void forget_children(const wxTreeItemId& parent);
    void merge_children(const wxTreeItemId& parent, TreeItemId id);
    void show_item(const wxTreeItemId& item, const CTreeItem& data);
    void show_expansion(TreeItemId id);
    TreeItemId model_id(const wxTreeItemId& item) const;
    std::string current_page() const;
    void show_file(TreeItemId file);

    void on_left_down(wxMouseEvent& event);
    void on_left_up(wxMouseEvent& event);
    void on_left_double_click(wxMouseEvent& event);
    void on_expanding_or_collapsing(wxTreeEvent& event);
    void on_right_down(wxMouseEvent& event);
    void on_motion(wxMouseEvent& event);
    void on_key_down(wxKeyEvent& event);
    void on_context_menu(wxContextMenuEvent& event);
    void on_edit_timer(wxTimerEvent& event);
    void on_page_timer(wxTimerEvent& event);
    void on_hover_timer(wxTimerEvent& event);
    void hover(const wxPoint& at);
    void stop_hover();
    void on_begin_label_edit(wxTreeEvent& event);
    void on_end_label_edit(wxTreeEvent& event);

    // Label edits and new items (web_tree_view_edit.cpp).
    void end_label_edit(TreeItemId id, const std::string& text, bool cancelled);
    void created_item_bookkeeping(const std::string& path);
    void finish_rename(const std::string& old_path, const std::string& new_path, int fix_links,
                       bool entry_given);
    bool add_created_item(const std::string& path, bool folder);
    void edit_label_of(TreeItemId id, const std::string& text = {});
    TreeItemId new_item_parent() const;

    // Drag and drop, clipboard, delete and undo (web_tree_view_ops.cpp).
    int drag_over_target(int x, int y);
    int on_drag_enter(int x, int y);
    int on_drag_over(int x, int y);
    void on_drag_leave();
    int on_drop(const std::vector<std::string>& files, int x, int y, int effect);
    int drop_outside_files(const std::vector<std::string>& files, TreeItemId target, int effect);
    void set_drop_item(TreeItemId id);
    void end_drag();
    void restore_previous_selection();
    void push_undo(TreeUndoKind kind, std::vector<std::string> paths, std::string second,
                   int leave_stub, int fix_links);
    void update_after_undo(const CUndoStep& step, const COperationResult& result);

    // Helpers.
    CTreeCommandContext command_context() const;
    bool local_and_idle() const;
    std::string root_address() const;
    /// A full path ("C:/site/a.html", a folder's with its leading blank) as a site path.
    std::string site_path_of(const std::string& full) const;
    std::string full_path_of(const std::string& site_path) const;
    int tell(int id, const std::string& text, long style);
    void make_page(const std::string& site_path);
    void select_and_show(const std::string& full_path);

    CPlexariumDoc& m_document;
    wxTreeCtrl* m_ctrl = nullptr;
    std::unique_ptr<wxImageList> m_images;
    std::function<wxBitmap(int)> m_pictures;
    std::unique_ptr<CSiteTreeSource> m_source;
    const CSiteManager* m_manager = nullptr; // the manager m_source reads
    CFileTreeModel m_model;
    std::unordered_map<TreeItemId, wxTreeItemId> m_items;
    std::function<std::string()> m_current_page;
    std::function<void(const std::string&)> m_show_page;
    std::function<int(int, const std::string&, long)> m_message;
    std::function<int(const std::vector<std::string>&)> m_drag_runner;
    std::function<void(wxMenu&, const wxPoint&)> m_menu_runner;
    bool m_syncing = false; // the control's expansion follows the model: its events are ours
    long long m_last_click_ms = 0;

    std::deque<TreeItemId> m_expand_queue; // folders a full expand has still to open
    bool m_refresh_scheduled = false;
    CTreeUndoStack m_undo;
    std::vector<std::string> m_clipboard; // full paths, folders with a leading blank
    bool m_cut_pending = false;
    // Label edits.
    bool m_editing = false;
    bool m_edit_cancelled = false;
    bool m_new_file_pending = false;
    bool m_new_folder_pending = false;
    TreeItemId m_edited = kNoTreeItem;
    std::unique_ptr<wxTimer> m_edit_timer;  // a second click on the only selected label
    std::unique_ptr<wxTimer> m_page_timer;  // the anchor becomes the page after keyboard moves
    std::unique_ptr<wxTimer> m_hover_timer; // the tip shows when the mouse rests on an item
    CTipPopups* m_tips = nullptr;
    TreeItemId m_hovered = kNoTreeItem;
    wxPoint m_hover_point;
    // Drag and drop.
    CSiteDropTarget* m_drop_target = nullptr; // owned by the control
    wxPoint m_press_point;
    bool m_drag_armed = false;
    bool m_popup_allowed = false;
    bool m_drag_flag = false; // an item of this tree is being dragged
    bool m_right_drag = false;
    bool m_drop_menu_open = false;
    int m_drop_choice = 0;
    bool m_drop_chosen = false;
    TreeItemId m_dragged = kNoTreeItem;
    TreeItemId m_drop_item = kNoTreeItem;
    std::vector<std::string> m_drag_paths; // the internal drag's items, as m_clipboard
};
