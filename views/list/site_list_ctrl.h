// site_list_ctrl.h: the List View's list control. A virtual report list: the fill worker builds
// the rows as texts on its own thread, the control keeps them and the list asks for the texts
// of the rows it draws, so a list of 100,000 rows opens as fast as one of 100.
#pragma once

#include "document/command_ids.h"
#include "document/list_column_layout.h"
#include "document/list_fill_thread.h"
#include "document/list_kinds.h"

#include "reports/list_export.h"

#include <wx/listctrl.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class wxMenu;
class CPlexariumDoc;
class CWxMessageAdapter;

/// The header menu's commands: Add Column commands lie in this range, with Delete Column and
/// Reset Columns.
constexpr int kCmdFirstColumn = kCmdColumnTitle;
constexpr int kCmdLastColumn = kCmdColumnVirus;
class wxImageList;

/// What the list asks of the view that holds it; every call runs on the user-interface thread.
class CSiteListHost
{
public:
    virtual ~CSiteListHost() = default;
    virtual CPlexariumDoc& list_document() = 0;
    /// The fill message (kMsgListFill): code 0 working, 1 complete, with the row count.
    virtual void on_list_fill_progress(WPARAM code, LPARAM count) = 0;
    /// A single page was selected: it becomes the document's current page and the Page View
    /// re-centres on it.
    virtual void list_page_selected(const std::string& path) = 0;
    /// No row is selected any more: every view shows the document again.
    virtual void list_selection_cleared() = 0;
    /// The main view switches to the Page View (a double click, an Alt-click).
    virtual void list_show_page_view() = 0;
    /// The file tree's tests for the commands when no row is selected.
    virtual bool tree_can_delete() const { return false; }
    virtual bool tree_is_single_file_selected() const { return false; }
    virtual bool tree_can_edit_file() const { return false; }
    virtual bool tree_can_rename() const { return false; }
    virtual bool tree_can_show_source() const { return false; }
    /// Sets a path's deployment mark through the document.
    virtual void set_deploy_mark(const std::string& /*path*/, int /*mark*/) {}
    /// Every view shows the document again after the marks changed (hint 1).
    virtual void list_marks_changed() {}
};

/// The print lines of the shown rows (prepare_print_rows).
struct CListPrintLines
{
    std::vector<std::string> rows;     // per printed row, one line per group
    std::vector<std::string> headers;  // one per group
    std::vector<std::uint32_t> widths; // printer units, per shown column in display order
    std::vector<int> alignment;        // 0 left (Path, Filename, Title, Author), 1 the others
    std::vector<int> columns_per_line;
};

class CSiteListCtrl final : public wxListCtrl
{
public:
    /// The row's context menu; null for a row that does not exist.
    std::unique_ptr<wxMenu> make_row_menu(long item) const;
    CSiteListCtrl(wxWindow* parent, CSiteListHost& host, wxWindowID id = 1102);
    ~CSiteListCtrl() override;

    /// Refills the list for the current kind; rebuild 1 also rebuilds the columns.
    void fill_list(int rebuild);
    /// Stops and deletes the running fill worker; the rows it built stay.
    void stop_fill();
    /// Stops the fill and empties the list (the site is closed or read again).
    void clear_rows();
    /// The masks for a local-folder site (1) or a web site (0).
    void load_kind_masks(int local);
    std::uint32_t kind_mask(int kind) const;
    int get_kind() const { return m_kind; }
    void set_kind(int kind) { m_kind = kind; }
    bool is_filling() const;

    /// Selects, focuses and shows the row whose path is text; the selection is notified.
    void select_row(const std::string& text);
    /// Gives the rows of the paths image 16 (marked) or 0.
    void mark_rows(const std::vector<std::string>& paths, int marked);
    /// Kind 11: the Active Content image of a page's row.
    void set_active_row_image(const std::string& path, int has_entries, int flagged);
    void clear_selection();

    // ---- Columns
    /// Deletes and inserts the shown columns of the kind in the layout's order.
    void rebuild_columns();
    /// The logical column at a control index; -1 past the last.
    int logical_column(int index) const;
    int column_count() const { return static_cast<int>(m_columns.size()); }
    /// Reads the shown columns' widths back into the layout and saves it (not in kinds 44-47).
    void save_column_widths();
    CListColumnLayout& layout() { return m_layout; }
    /// A column command of the header menu or the main window: an Add Column command,
    /// Delete Column (kCmdDeleteColumn, the column chosen on the header) or Reset Columns
    /// (kCmdResetColumns). The layout is saved and the list filled again. False for a command that
    /// is none of them.
    bool run_column_command(int command);
    void set_chosen_header_column(int column) { m_chosen_header_column = column; }
    /// The header menu of the column chosen on the header: Add Column, Delete <title> Column
    /// (not for the Path column, nor in kinds 44-47) and Reset Columns; null when no column was
    /// chosen (a click right of the last one).
    std::unique_ptr<wxMenu> make_header_menu() const;
    /// A header dragged from one control index to another: the layout takes the new order, is
    /// saved, and the list is filled again. False when the column did not move.
    bool move_header_column(int from_index, int to_index);
    /// The header's window, which takes the mouse for header drags.
    wxWindow* header_window() const { return m_header; }

    // ---- Rows as shown
    std::size_t row_count() const { return m_rows.size(); }
    const CListItem& row(std::size_t index) const { return m_rows[index]; }
    /// The text of a row in a control column.
    std::string cell_text(std::size_t row, int index) const;
    bool is_row_selected(std::size_t row) const;
    /// The selected rows' indexes in list order.
    std::vector<long> selected_rows() const;

    // ---- Sorting, clipboard, print lines, export
    /// Sorts by a control column as a header click does: flips its direction, sorts, shows
    /// the arrow.
    void sort_by_column(int index);
    /// The comparison of two rows by the current sort column and direction.
    int compare_rows(const CListItem& first, const CListItem& second) const;
    /// The selected rows' paths, each followed by CR LF.
    std::string paths_text() const;
    void copy_paths_to_clipboard();
    int prepare_print_rows(CListPrintLines& lines, int page_width, int printer_text_width,
                           int selected_only) const;
    /// The shown rows and titles in display order for the writers of reports/list_export.
    CExportTable export_table() const;
    bool export_csv(std::FILE* file, const std::string& caption, const std::string& site_address,
                    int selected_only) const;
    bool export_html(std::FILE* file, const std::string& caption, const std::string& site_address,
                     int selected_only) const;

    // ---- Selection queries and command tests
    bool is_single_page_selected() const;
    int get_selected_paths(std::vector<std::string>& paths) const;
    void get_selected_paths_text(std::string& text) const;
    void select_all();
    void mark_selection(int mark);
    std::string check_link_menu_text() const;
    int has_rows() const;
    int can_copy() const;
    int has_single_page_target() const;
    int has_single_page_target_strict() const;
    int can_view_links() const;
    /// The page of the one selected row, as the graph names it (empty: none or several).
    std::string selected_page() const;
    /// Places the rows now and repaints them (not at the toolkit's next idle time).
    void show_rows_now();
    int can_open_with() const;
    int can_rename() const;
    int can_show_source() const;
    int can_fix_link() const;
    /// The current element of a single selected page (its link status, type, robots state).
    bool selected_element(class CElement& element) const;
    int can_recheck_link() const;
    int selection_has_files() const;
    int can_save_external_changes() const;

    /// Puts rows in the list as a finished fill would.
    void set_rows_for_testing(std::vector<CListItem> rows);

    /// The process-wide sort state: direction flags by control column (1 descending) and the
    /// column sorted last (-1 none).
    static std::array<int, kListColumnCount>& sort_directions();
    static int sorted_column();

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    void on_fill_message(WPARAM message, LPARAM count);
    void take_worker_rows();
    void stop_worker();
    void on_item_selected(wxListEvent& event);
    void on_item_deselected(wxListEvent& event);
    void on_column_click(wxListEvent& event);
    void on_column_end_drag(wxListEvent& event);
    void on_right_click(wxListEvent& event);
    void on_header_right_click(wxListEvent& event);
    void on_header_left_down(wxMouseEvent& event);
    void on_header_left_up(wxMouseEvent& event);
    /// The control index of the header at a point of the header window; border is set when
    /// the point is on a divider, which resizes instead of dragging. -1 past the last header.
    int header_index_at(int x, bool& border) const;
    void on_column_command(wxCommandEvent& event);
    void on_left_down(wxMouseEvent& event);
    void on_left_double_click(wxMouseEvent& event);
    void on_key_down(wxKeyEvent& event);
    void on_set_cursor(wxSetCursorEvent& event);
    void on_selection_changed();
    void show_row_menu(long item, const wxPoint& point);
    bool hits_row(const wxPoint& point, long& item) const;
    std::string first_selected_path() const;

    CSiteListHost& m_host;
    wxWindow* m_header = nullptr;
    int m_header_drag_from = -1; // the control index pressed on the header; -1 none
    int m_header_drag_x = 0;
    std::array<std::uint32_t, kListKindCount> m_masks{};
    int m_stopping = 0;
    int m_suppress_selection = 0;
    int m_alt_click = 0;
    int m_kind = kKindHTMLPages;
    int m_chosen_header_column = 0;
    std::unique_ptr<wxImageList> m_images;
    std::unique_ptr<CListFillThread> m_fill;
    std::uint32_t m_fill_id = 0; // the number of the last fill started
    CListColumnLayout m_layout;
    std::recursive_mutex m_fill_lock;
    std::vector<int> m_columns; // the logical column of each control column
    // A deque: batches are appended without moving the rows already there, so the
    // user-interface thread's share of a long fill stays small.
    std::deque<CListItem> m_rows;
    long m_last_selected = -1; // the row of the last selection notification
    std::unique_ptr<CWxMessageAdapter> m_messages;
};
