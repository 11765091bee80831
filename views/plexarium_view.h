// plexarium_view.h: the main view, the right-hand pane of the main window, which switches
// between the view modes. The modes whose views come later show an empty pane with their name.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

class CPlexariumDoc;
class wxStaticText;
class wxTextCtrl;

/// The view modes.
enum ViewMode
{
    kModePageView = 0,
    kModeBrowser = 1,
    kModeSource = 2,
    kModeList = 3,
    kModeSiteProperties = 4,
    kModeQuorset = 5,
    kModeComparison = 6,
    kModeContributor = 7,
};

/// The update hints: 1 the site changed, 2 the selection changed, 3 the slow-page lists.
constexpr int kHintSiteChanged = 1;
constexpr int kHintSelection = 2;
constexpr int kHintSlowPages = 3;

class CPlexariumView final : public wxPanel
{
public:
    /// status shows a text in the main window's status bar (pane 0).
    CPlexariumView(wxWindow* parent, CPlexariumDoc& document,
                   std::function<void(const std::string&)> status);

    /// 1 when handled, 0 when refused (no open site, or the Source View's question cancelled).
    int set_view_mode(int mode);
    /// 0 when the switch must not happen.
    int leave_view_mode(int mode, int keep);
    int get_view_mode() const { return m_mode; }
    /// 0 cancel, 1 nothing to save or discarded, 2 saved. The Source View is read-only here,
    /// so there is never anything to save.
    int query_save_source() const { return 1; }
    void OnUpdate(int hint);
    int show_page_view();
    int show_source_view();
    void focus_active_pane();
    void clear_source_path() { m_source_path.clear(); }
    /// The pane's caption (the mode's name, or the Source View's file line).
    std::string caption_text() const;
    /// The text the Source View shows.
    std::string source_text() const;
    /// The site path the view shows: the start page until the Page View can select others.
    std::string selected_path() const;

    // ---- Operations the commands call (stand-ins until their views land) ---------------------
    // Defined in plexarium_view_pending.cpp, one trivial stand-in each; a view that implements
    // one removes its stand-in.
    void show_list_view(int kind);
    int list_kind() const;
    void update_and_center();
    void center_on_selected();
    float zoom() const;
    bool set_zoom(float zoom);
    bool is_fit() const;
    void set_fit(bool fit);
    int site_props_order() const;
    void set_site_props_order(int order);
    bool is_browser_available() const;
    bool can_browser_back() const;
    bool can_browser_forward() const;
    bool is_browser_busy() const;
    void browser_back();
    void browser_forward();
    void browser_refresh();
    void browser_stop();
    void cut();
    void copy();
    void paste();
    void delete_selection();
    bool can_cut() const;
    bool can_copy() const;
    bool can_paste() const;
    bool can_delete() const;
    bool can_undo() const;
    void undo();
    void select_all();
    bool can_select_all() const;
    bool can_rename() const;
    bool can_show_source() const;
    bool can_show_browser() const;
    bool can_show_quorset_view() const;
    bool can_show_properties() const;
    bool can_edit_file() const;
    bool can_view_links() const;
    bool can_recheck() const;
    void recheck_label(std::string& text) const;
    void recheck_external();
    void recheck_selection();
    bool can_mark_for_deployment() const;
    void set_deploy_marks(int mark);
    bool can_fix_link() const;
    bool can_open_list_selection() const;
    bool is_source_loaded() const;
    bool has_source_text() const;
    bool can_replace() const;
    bool can_save_source() const;
    void save_source();
    void show_find_dialog();
    void find_next();
    void show_replace_dialog();
    void check_source_changed();
    bool can_print() const;
    bool can_print_preview() const;
    void on_file_print();
    void print_preview();
    bool can_export_list() const;
    void export_list_view();
    bool can_fetch_source() const;
    void show_in_source_view(int fetch_for_editing);
    bool can_save_external_changes() const;
    void save_external_changes();
    void show_list_column(int column);
    void hide_list_column();
    void reset_list_columns();
    std::string first_quorset_page() const;
    void next_quorset_page();
    void previous_quorset_page();
    bool has_next_quorset_page() const;
    bool has_previous_quorset_page() const;
    void delete_quorset_entries();
    bool quorset_has_one_selected() const;
    bool quorset_can_delete() const;
    bool quorset_can_show_source() const;
    void quorset_view_links();
    void quorset_show_in_source_view();
    void quorset_show_in_browser_view();
    void quorset_show_entry_properties();
    void source_link_recheck();
    void source_link_page_view();
    void source_link_source_view();
    void source_link_browser_view();
    void source_link_quorset_view();
    void source_link_editor();
    void source_link_notepad();
    void source_link_wordpad();
    void source_link_other_editor();
    void source_link_properties();
    void source_link_defect();
    void source_link_tessals();
    void source_link_save_external();
    void source_link_fix();
    std::string source_link_check_text() const;
    bool source_link_can_recheck() const;
    bool source_link_is_text() const;
    bool source_link_has_browser() const;
    bool source_link_can_quorset() const;
    bool source_link_is_local_file() const;
    bool source_link_is_page() const;
    bool source_link_is_external_edit() const;
    bool source_link_is_broken() const;
    // ---- end of the operations the commands call ---------------------------------------------

private:
    void show_placeholder(int name_id);
    void on_paint(wxPaintEvent& event);

    CPlexariumDoc& m_document;
    std::function<void(const std::string&)> m_status;
    int m_mode = kModePageView;
    wxStaticText* m_caption = nullptr;
    wxTextCtrl* m_source = nullptr;
    std::string m_source_path;
    std::string m_placeholder;
};
