// dialog_messages.h: the message boxes of the settings dialogs, which a test answers instead of
// a user.
#pragma once

#include <functional>
#include <string>

class wxWindow;

/// Shows text in a message box with the wx style (wxOK, wxYES_NO, wxICON_ERROR, ...) over
/// parent; returns wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL. number is the text's string
/// number (0 for none), for the test hook.
int dialog_message(wxWindow* parent, int number, const std::string& text, long style);

/// What a test answers: the hook gets each message's number and text and returns the answer
/// (wxID_YES, ...). Null shows message boxes again.
void set_dialog_message_hook_for_testing(std::function<int(int, const std::string&)> hook);

class wxDialog;
class wxSizer;

/// Adds the OK and Cancel buttons at the bottom of the dialog's sizer: OK runs press_ok and
/// closes a modal dialog with wxID_OK when it answers true; Cancel closes it with nothing done.
void add_ok_cancel_buttons(wxDialog& dialog, wxSizer& sizer, std::function<bool()> press_ok);
