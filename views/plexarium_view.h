// plexarium_view.h: the main view, the right-hand pane of the main window, which switches
// between the view modes. The modes whose views come later show an empty pane with their name.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPlexariumDoc;
class CSiteListCtrl;
class CSiteListHost;
struct CListPrintLines;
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

    // ---- List View hosting
    ~CPlexariumView() override;
    /// Shows the List View with a kind 0-47; nothing more when the mode switch is refused.
    void show_list_view(int kind);
    /// The caption of a list kind (the export and the printing use it too).
    static std::string list_view_caption(int kind);
    /// The fill worker's message: code 0 working with count rows so far, 1 finished.
    void on_list_fill_progress(std::uintptr_t code, std::intptr_t count);
    /// The list control; null until the List View was first shown.
    CSiteListCtrl* list_control() const { return m_list; }
    int list_kind() const;
    /// Stops the List View's fill worker (the document is about to change the graph).
    void stop_list_fill();
    /// The site was closed or is read again: the fill stops and the list is emptied.
    void reset_list_view();
    /// The masks of a newly opened site, and the move away from kinds it cannot fill.
    void on_site_opened(int local);
    /// A column command (Add Column, 32901 Delete Column, 32902 Reset Columns); false when
    /// the List View is not shown or the command is none of them.
    bool list_column_command(int command);
    /// Export List View: the file dialog, then the writer its extension names.
    void export_list_view();
    /// The List View's rows as print lines for the printed page.
    int prepare_list_print_rows(CListPrintLines& lines, int page_width, int printer_text_width,
                                int selected_only) const;
    bool can_cut() const;
    bool can_copy() const;
    bool can_paste() const;
    bool can_delete() const;
    bool can_undo() const;
    bool can_select_all() const;
    void cut();
    void copy();
    void paste();
    void delete_selection();
    void undo();
    void select_all();
    /// Mark For Deployment (1) or UnMark (0) of the List View's selected rows.
    void set_deploy_marks(int mark);
    bool can_print_list() const;
    bool can_print_preview() const;
    bool can_export_list() const;
    /// The List View's selected paths (defect report, find and replace, Re-Check Link).
    std::vector<std::string> get_list_selected_paths() const;
    /// The List View's selected rows as mail text.
    std::string list_mail_text() const;
    /// The defect report's kind for the List View kind shown.
    int list_defect_kind() const;
    void set_list_row_image(const std::string& path, int has_entries, int flagged);
    void mark_list_rows(const std::vector<std::string>& paths, int marked);
    /// The page the List View made the current one (until the document keeps a selection).
    const std::string& list_selected_page() const { return m_list_page; }
    /// The caption of the List View (its static text).
    std::string list_caption_text() const;

private:
    void show_list_mode();
    void hide_list_mode();
    void list_view_update(int hint);
    void list_page_selected(const std::string& path);
    /// The list below the caption, over the whole width of the pane.
    void place_list_view();
    /// The masks of the kinds follow the open site (a folder or a web site).
    void sync_list_masks();
    CSiteListCtrl* m_list = nullptr;
    int m_list_local = -1; // the kind of site the masks were loaded for; -1 none yet
    std::shared_ptr<CSiteListHost> m_list_host; // shared: its type is complete in one file only
    std::string m_list_page;
    int m_list_progress = 0;
    // ---- end of List View hosting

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
