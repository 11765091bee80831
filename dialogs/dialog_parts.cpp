// dialog_parts.cpp: the shared parts of the settings dialogs.
#include "dialogs/dialog_parts.h"

#include "dialogs/dialog_texts.h"
#include "dialogs/settings_controls.h"

#include <wx/button.h>
#include <wx/ctrlsub.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

// Builds the pieces the settings dialogs reuse: the row that ends a dialog, the column of list
// buttons, and two-column report lists with helpers to read, append and select rows. Text goes
// into the lists as UTF-8 and comes out as UTF-8, so a row reads back as it was appended. The
// functions keep no state of their own; what they work on comes in through their arguments.
void add_ok_cancel_buttons(wxDialog& dialog, wxSizer& sizer, std::function<bool()> press_ok,
                           int help_context)
{
    sizer.Add(ok_cancel_row(
                  &dialog,
                  [&dialog, press_ok = std::move(press_ok)]
                  {
                      if (press_ok() && dialog.IsModal())
                          dialog.EndModal(wxID_OK);
                  },
                  help_context),
              0, wxALL | wxALIGN_RIGHT, 8);
}

std::vector<std::pair<std::string, std::string>> two_column_rows(const wxListCtrl& list)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (long i = 0; i < list.GetItemCount(); ++i)
        out.emplace_back(list.GetItemText(i, 0).utf8_string(),
                         list.GetItemText(i, 1).utf8_string());
    return out;
}

long append_two_column_row(wxListCtrl& list, const std::string& first, const std::string& second)
{
    // The second text goes to the index InsertItem returns, not to the one asked for, so both
    // texts land in the same row.
    const long row = list.InsertItem(list.GetItemCount(), wxString::FromUTF8(first));
    list.SetItem(row, 1, wxString::FromUTF8(second));
    return row;
}

void select_only_row(wxListCtrl& list, long row)
{
    // The last argument is a mask: only the selected bit changes and the focus stays where it was.
    // A row of -1 matches no index, so every row is deselected.
    for (long i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

long first_selected_row(const wxListCtrl& list)
{
    // A start of -1 makes the search include row 0.
    return list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

wxSizer* add_edit_remove_buttons(wxWindow* parent, wxButton*& add, wxButton*& edit,
                                 wxButton*& remove)
{
    // The sizer is not attached to parent here; the caller has to add it to a layout.
    auto* column = new wxBoxSizer(wxVERTICAL);
    add = new wxButton(parent, 1039, "&Add...");
    edit = new wxButton(parent, 1212, "&Edit...");
    remove = new wxButton(parent, 1038, "&Remove");
    for (wxButton* b : {add, edit, remove})
        column->Add(b, 0, wxBOTTOM | wxEXPAND, 4);
    return column;
}

std::vector<std::string> item_texts(const wxItemContainerImmutable& items)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < items.GetCount(); ++i)
        out.push_back(items.GetString(i).utf8_string());
    return out;
}

wxListCtrl* make_two_column_list(wxWindow* parent, int id, wxSize size, int first_heading,
                                 int second_heading, int percent)
{
    auto* list = new wxListCtrl(parent, id, wxDefaultPosition, size, wxLC_REPORT);
    const int width = list->GetClientSize().GetWidth();
    list->InsertColumn(0, wxString::FromUTF8(dialog_text(first_heading)), wxLIST_FORMAT_LEFT,
                       width * percent / 100);
    // The second column takes what the first leaves, so rounding loses no pixel: a width of 333 at
    // 40 percent gives 133 and 200.
    list->InsertColumn(1, wxString::FromUTF8(dialog_text(second_heading)), wxLIST_FORMAT_LEFT,
                       width - width * percent / 100);
    return list;
}
