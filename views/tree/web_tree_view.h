// web_tree_view.h: the file tree pane on the left of the main window: a tree control over the
// document's CFileTreeModel (one root per server, folders filled when first opened, the
// model's own selection drawn as highlighted). A chosen file becomes the main view's page.
#pragma once

#include "document/file_tree_model.h"

#include <wx/panel.h>
#include <wx/treebase.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CPlexariumDoc;
class CSiteManager;
class wxImageList;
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
    /// The site went or another is read: no item stays.
    void clear();

    // For the tests and the commands' update rules.
    const CFileTreeModel& model() const { return m_model; }
    wxTreeCtrl* tree_ctrl() const { return m_ctrl; }
    /// The control's item of a model item; not ok when the control does not show it.
    wxTreeItemId wx_item(TreeItemId id) const;

    // ---- Operations the commands call (stand-ins in web_tree_view_pending.cpp for those
    // not built yet) ----
    bool is_editing_label() const;
    void cut_label_text();
    void copy_label_text();
    void paste_label_text();
    void undo_label_edit();
    void cancel_label_edit();
    void cut_selection();
    void copy_selection();
    void paste_selection();
    void delete_selection(int ask, int quiet);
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
    bool has_items() const;
    bool is_dragging() const;
    void clear_drop_highlight();
    void choose_drop_operation(int operation);

private:
    void rebuild();
    void on_model_change(TreeChange change, TreeItemId id);
    void add_children(const wxTreeItemId& parent, TreeItemId id);
    void forget_children(const wxTreeItemId& parent);
    void show_item(const wxTreeItemId& item, const CTreeItem& data);
    void show_expansion(TreeItemId id);
    TreeItemId model_id(const wxTreeItemId& item) const;
    std::string current_page() const;
    void show_file(TreeItemId file);

    void on_left_down(wxMouseEvent& event);
    void on_left_up(wxMouseEvent& event);
    void on_left_double_click(wxMouseEvent& event);
    void on_expanding_or_collapsing(wxTreeEvent& event);

    CPlexariumDoc& m_document;
    wxTreeCtrl* m_ctrl = nullptr;
    std::unique_ptr<wxImageList> m_images;
    std::unique_ptr<CSiteTreeSource> m_source;
    const CSiteManager* m_manager = nullptr; // the manager m_source reads
    CFileTreeModel m_model;
    std::unordered_map<TreeItemId, wxTreeItemId> m_items;
    std::function<std::string()> m_current_page;
    std::function<void(const std::string&)> m_show_page;
    bool m_syncing = false; // the control's expansion follows the model: its events are ours
    long long m_last_click_ms = 0;
};
