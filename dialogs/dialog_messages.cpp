// dialog_messages.cpp: one place where the settings dialogs' messages are shown.
#include "dialogs/dialog_messages.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace
{
// Sends a dialog's message either to a replaceable hook or to a wxMessageDialog, and builds the
// button row that ends a modal dialog. The hook is one function-local static: the setter writes it
// and dialog_message reads it on each call, so a new hook counts from the next message on.
std::function<int(int, const std::string&)>& message_hook()
{
    static std::function<int(int, const std::string&)> hook;
    return hook;
}
} // namespace

int dialog_message(wxWindow* parent, int number, const std::string& text, long style)
{
    if (message_hook())
        return message_hook()(number, text);
    wxMessageDialog box(parent, wxString::FromUTF8(text), "Vorda Plexarium", style);
    switch (box.ShowModal())
    {
    case wxID_YES:
        return wxID_YES;
    case wxID_NO:
        return wxID_NO;
    case wxID_CANCEL:
        return wxID_CANCEL;
    default:
        return wxID_OK;
    }
}

void set_dialog_message_hook_for_testing(std::function<int(int, const std::string&)> hook)
{
    message_hook() = std::move(hook);
}

void add_ok_cancel_buttons(wxDialog& dialog, wxSizer& sizer, std::function<bool()> press_ok)
{
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    // The handler does not call Skip, so wxDialog's own handling of wxID_OK does not run. A false
    // from press_ok therefore leaves the dialog open.
    ok->Bind(wxEVT_BUTTON,
             [&dialog, press_ok = std::move(press_ok)](wxCommandEvent&)
             {
                 if (press_ok() && dialog.IsModal())
                     dialog.EndModal(wxID_OK);
             });
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(&dialog, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    sizer.Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
}
