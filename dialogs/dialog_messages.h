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
