// dlg_message.cpp: the dialog is built when it is run, after the setting has been read, so a
// suppressed question never creates a window.
#include "dialogs/dlg_message.h"

#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace
{
// Shows a notice or question that the user can switch off through a profile setting. A caller sets
// the texts and the setting's name first, then runs DoModal(), which checks the setting, then the
// preset answer below, and only then creates the window. The buttons end the dialog through
// finish(), which stores the tick. The preset answer and its tick are shared by all instances and
// stay in force until they are set again.
int g_test_answer = 0;
bool g_test_tick = false;
} // namespace

CDlgMessage::CDlgMessage(wxWindow* parent) : m_parent_window(parent) {}

void CDlgMessage::set_answer_for_testing(int answer, bool tick)
{
    g_test_answer = answer;
    g_test_tick = tick;
}

bool CDlgMessage::has_answer_for_testing()
{
    return g_test_answer != 0;
}

void CDlgMessage::set_text_from_resource(int mode, const std::string& caption, int string_id,
                                         const std::string& section, const std::string& value_name)
{
    set_text(mode, caption, load_string(string_id), section, value_name);
}

void CDlgMessage::set_text(int mode, const std::string& caption, const std::string& text,
                           const std::string& section, const std::string& value_name)
{
    m_mode = mode;
    m_caption = caption;
    m_message = text;
    m_section = section;
    m_value = value_name;
}

// The buttons pass 1, 6 or 7 here. The 1 written for a ticked box is what makes the next DoModal()
// with the same section and value return 0 at once.
void CDlgMessage::finish(int result)
{
    if (result != wxID_CANCEL && m_check != nullptr && m_check->GetValue())
        app_profile().write_int(m_section, m_value, 1);
    EndModal(result);
}

int CDlgMessage::DoModal()
{
    if (app_profile().get_int(m_section, m_value, 0) != 0)
        return 0;
    if (g_test_answer != 0)
    {
        // Follows the rule of finish(): a tick is stored with a real answer, but not with 2, the
        // closed dialog.
        if (g_test_tick && g_test_answer != 2)
            app_profile().write_int(m_section, m_value, 1);
        return g_test_answer;
    }
    // The constructor used the default wxDialog constructor, so the window comes into being only
    // here; the controls below need it as their parent.
    Create(m_parent_window, wxID_ANY, wxString::FromUTF8(m_caption));
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(
                 this, wxID_ANY,
                 wxArtProvider::GetBitmap(m_mode == 0 ? wxART_INFORMATION : wxART_QUESTION,
                                          wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    auto* text = new wxStaticText(this, 1087, wxString::FromUTF8(m_message));
    text->Wrap(FromDIP(380));
    row->Add(text, 1, wxALL | wxEXPAND, 10);
    top->Add(row, 1, wxEXPAND);
    m_check = new wxCheckBox(this, 1086, wxString::FromUTF8(load_string(9012)));
    top->Add(m_check, 0, wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const auto add = [&](int id, int result, const char* label)
    {
        auto* button = new wxButton(this, id, label);
        // The handler doesn't skip the event, so wxDialog's own OK handling doesn't run and the
        // modal result is the small number, not the button's id.
        button->Bind(wxEVT_BUTTON, [this, result](wxCommandEvent&) { finish(result); });
        buttons->Add(button, 0, wxALL, 5);
        return button;
    };
    if (m_mode == 0)
        add(wxID_OK, 1, "OK")->SetDefault();
    else
    {
        add(wxID_YES, 6, "&Yes")->SetDefault();
        add(wxID_NO, 7, "&No");
    }
    // By default a dialog without a Cancel button falls back to its OK button when it is closed.
    // Naming wxID_CANCEL prevents that, so closing a notice isn't taken for OK.
    SetEscapeId(wxID_CANCEL);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizerAndFit(top);
    CentreOnParent();
    const int result = ShowModal();
    return result == wxID_CANCEL ? 2 : result;
}
