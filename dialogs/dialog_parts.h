// dialog_parts.h: what the settings dialogs share: their OK and Cancel buttons and their
// two-column lists (their messages are dialog_prompts.h's).
#pragma once

#include "dialogs/dialog_prompts.h" // the dialogs' messages

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/gdicmn.h>

class wxWindow;

class wxDialog;
class wxSizer;

/// Adds the OK and Cancel buttons at the bottom of the dialog's sizer: OK runs press_ok and
/// closes a modal dialog with wxID_OK when it answers true; Cancel closes it with nothing done.
/// A help context adds the Help button (ok_cancel_row).
void add_ok_cancel_buttons(wxDialog& dialog, wxSizer& sizer, std::function<bool()> press_ok,
                           int help_context = 0);

class wxButton;
class wxListCtrl;

/// The rows of a two-column report list as texts.
std::vector<std::pair<std::string, std::string>> two_column_rows(const wxListCtrl& list);
/// Appends a row; its index.
long append_two_column_row(wxListCtrl& list, const std::string& first, const std::string& second);
/// Selects the row alone (-1: none).
void select_only_row(wxListCtrl& list, long row);
/// The first selected row, or -1.
long first_selected_row(const wxListCtrl& list);
/// The Add, Edit and Remove buttons of a list (ids 1039, 1212, 1038) in a column.
wxSizer* add_edit_remove_buttons(wxWindow* parent, wxButton*& add, wxButton*& edit,
                                 wxButton*& remove);

class wxItemContainerImmutable;
/// The texts of a list box's or combo box's items, in their order.
std::vector<std::string> item_texts(const wxItemContainerImmutable& items);
/// A two-column report list whose first column takes percent of its width.
wxListCtrl* make_two_column_list(wxWindow* parent, int id, wxSize size, int first_heading,
                                 int second_heading, int percent);
