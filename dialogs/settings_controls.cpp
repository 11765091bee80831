// settings_controls.cpp: the settings dialogs' shared pieces.
#include "dialogs/settings_controls.h"

#include "dialogs/dialog_prompts.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Checks typed values for characters that would end a line, and builds the labelled edits and the
// button row of settings dialogs. The controls belong to the parent window, while the sizers only
// arrange them; the caller puts the returned row into its own layout.
bool has_line_break(std::string_view text)
{
    // The explicit length 3 keeps the zero byte in the set; without it the view would end there.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

wxTextCtrl* add_labelled_edit(wxFlexGridSizer* grid, wxWindow* parent, const char* label, int id,
                              long style, int width)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition,
                                wxSize(parent->FromDIP(width), -1), style);
    grid->Add(edit, 1, wxEXPAND);
    return edit;
}

wxSizer* ok_cancel_row(wxDialog* dialog, std::function<void()> on_ok, int help_context)
{
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(dialog, wxID_OK, "OK");
    // The event is not skipped, so the dialog's own OK handling does not run: on_ok has to close
    // the dialog itself.
    ok->Bind(wxEVT_BUTTON, [on_ok = std::move(on_ok)](wxCommandEvent&) { on_ok(); });
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(dialog, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    if (help_context == 0)
        return buttons;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(buttons, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(make_help_button(dialog, help_context), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    return row;
}
