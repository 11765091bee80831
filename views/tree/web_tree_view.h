// web_tree_view.h: the file tree pane on the left of the main window. The tree itself comes
// with the tree view; until then the pane shows its name.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

class CWebTreeView final : public wxPanel
{
public:
    explicit CWebTreeView(wxWindow* parent);
    /// The window that has the keyboard focus when the tree pane has it.
    wxWindow* focus_window() { return this; }

    // ---- Operations the commands call (stand-ins in frame/pending_operations.cpp until the
    // file tree lands) ----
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
    void on_paint(wxPaintEvent& event);
};
