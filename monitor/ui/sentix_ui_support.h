// sentix_ui_support.h: what sentix's dialogs share: the message box (which tests answer), the
// texts, and the little helpers of building a page.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>

class wxWindow;

/// A message box with the product title: style as wxMessageBox's; the answer is wxOK, wxYES,
/// wxNO or wxCANCEL.
int sentix_message(wxWindow* parent, const std::string& text, long style);
/// Tests answer the boxes instead of the user: the hook gets the text and the style.
void set_sentix_message_hook_for_testing(std::function<int(const std::string&, long)> hook);

/// A text of the string table, or the fallback when the table has none.
std::string sentix_text(int number, const char* fallback);
wxString wxu(const std::string& text);
std::string utf8(const wxString& text);
std::string trimmed(const std::string& text);
/// True when text holds a line break or another control character but tab.
bool has_control_but_tab(const std::string& text);
