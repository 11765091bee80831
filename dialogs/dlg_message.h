// dlg_message.h: the message box with a "Don't display this message in the future." choice.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxCheckBox;

/// A question or notice the user can switch off. The choice is an integer setting of the
/// program's profile: while it is 0 (or missing) the dialog is shown; ticking the box and
/// answering writes 1, and later calls return 0 without showing anything.
class CDlgMessage final : public wxDialog
{
public:
    explicit CDlgMessage(wxWindow* parent);

    /// mode 0: OK only; any other mode: Yes and No. The message comes from the string table.
    void set_text_from_resource(int mode, const std::string& caption, int string_id,
                                const std::string& section, const std::string& value_name);
    void set_text(int mode, const std::string& caption, const std::string& text,
                  const std::string& section, const std::string& value_name);
    /// 0 not shown (the setting is on), 1 OK, 6 Yes, 7 No, 2 closed with Escape.
    int DoModal();

    /// The answer a test or a headless run gives instead of showing the dialog (0: show it).
    static void set_answer_for_testing(int answer, bool tick);
    static bool has_answer_for_testing();

private:
    void finish(int result);

    int m_mode = 0;
    std::string m_section;
    std::string m_value;
    std::string m_caption;
    std::string m_message;
    wxCheckBox* m_check = nullptr;
    wxWindow* m_parent_window = nullptr;
};
