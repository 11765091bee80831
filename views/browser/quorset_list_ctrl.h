// quorset_list_ctrl.h: the Quorset View's list of a page's recorded requests: one row per
// request, its whole text in the first column and each query parameter's value in a column
// named after the parameter.
#pragma once

#include "core/element.h"

#include <wx/listctrl.h>

#include <string>
#include <vector>

class CPlexariumDoc;
class CPlexariumView;

class CQuorsetListCtrl final : public wxListCtrl
{
public:
    CQuorsetListCtrl(CPlexariumView* view, CPlexariumDoc& document, int id);

    /// Shows the page's recorded requests (the columns of an earlier page go).
    void load_entries(const CElement& page);
    /// Adds a captured request as a row, selected alone, and records it for the page.
    void add_recorded_entry(const CElement& request, bool posted);
    /// Makes the row of the request the only selection and scrolls to it.
    void select_entry(const std::string& text);
    void delete_entries();
    bool can_delete() const;
    bool has_one_selected() const;
    bool can_show_source() const;
    void view_links();
    void show_in_browser_view();
    void show_in_source_view();
    void show_entry_properties();
    void clear_selection();

    /// The parameter names in column order (name i has column i + 1).
    const std::vector<std::string>& column_names() const { return m_column_names; }
    const CElement& page() const { return m_page; }
    /// The number of selected rows, counted from the rows themselves (the generic control's
    /// own count is not kept up to date when rows are deleted).
    int selected_count() const;
    /// The text of a row's column.
    std::string cell_text(long row, int column) const;

private:
    /// Adds one request as a row (its columns made as needed); returns the row.
    long add_entry_row(const std::string& text);
    void select_only(long row);
    std::string first_selected_text() const;
    void open_entry(int mode);
    void on_item_state(wxListEvent& event);
    void on_right_up(wxMouseEvent& event);
    void on_double_click(wxMouseEvent& event);
    void on_key_down(wxKeyEvent& event);

    CPlexariumView* m_view;
    CPlexariumDoc& m_document;
    std::vector<std::string> m_column_names;
    CElement m_page;
    int m_selecting = 0;
};

/// The query of a request split into its parameters, in order: the name before the first "=",
/// the value up to the next "&" (a part without "=" has an empty name and the part as value).
std::vector<std::pair<std::string, std::string>> request_parameters(const std::string& request);
