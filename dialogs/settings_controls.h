// settings_controls.h: the small pieces the settings dialogs build from: text conversion, the
// checks of typed values, a labelled edit in a two-column grid, and the OK and Cancel row.
#pragma once

#include "platform/ascii_case.h"

#include <wx/string.h>

#include <functional>
#include <string>
#include <string_view>

class wxDialog;
class wxFlexGridSizer;
class wxSizer;
class wxTextCtrl;
class wxWindow;

inline wxString wx_text(const std::string& text)
{
    return wxString::FromUTF8(text);
}
inline std::string utf8_text(const wxString& text)
{
    return text.utf8_string();
}

/// True when the text holds a carriage return, a line feed or a zero byte: a value that travels
/// in a request line or header would end it there.
bool has_line_break(std::string_view text);

/// A label in the grid's first column and an edit of the given id and style in its second.
wxTextCtrl* add_labelled_edit(wxFlexGridSizer* grid, wxWindow* parent, const char* label, int id,
                              long style = 0, int width = 260);
/// The right-aligned OK and Cancel buttons of a dialog; OK runs on_ok. A help context (0x20000
/// plus the dialog's template number) adds the "&Help" button (1299) that opens its topic.
wxSizer* ok_cancel_row(wxDialog* dialog, std::function<void()> on_ok, int help_context = 0);
