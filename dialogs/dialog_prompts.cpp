// dialog_prompts.cpp: the one message box behind the dialogs' prompts, the input dialog, and
// the Help buttons.
#include "dialogs/dialog_prompts.h"

#include "dialogs/shared_dialogs.h"
#include "document/help_pages.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/msgdlg.h>

namespace
{
// Routes the dialogs' messages, questions and one-field inputs to a box or to a test hook.
// show_prompt, ask_prompt and prompt_box all go through dialog_message, which asks g_prompt_hook
// first and opens a wxMessageDialog only when it is empty. Both message hook setters write that
// one variable, so the later call replaces the earlier. Inputs have their own hook, and a help
// topic that does not open ends as an ordinary error prompt.
std::function<int(const CPromptRecord&)> g_prompt_hook;
std::function<bool(const std::string&, std::string&)> g_input_hook;

std::string& prompt_title()
{
    static std::string title = "Vorda Plexarium";
    return title;
}

bool is_question(long style)
{
    return (style & (wxYES_NO | wxCANCEL)) != 0;
}
} // namespace

void set_prompt_title(std::string title)
{
    prompt_title() = std::move(title);
}

void set_prompt_hook_for_testing(std::function<bool(const CPromptRecord&)> hook)
{
    // An empty function must be caught here. Wrapped in the lambda below it would make
    // g_prompt_hook look set, and the first message would throw std::bad_function_call.
    if (!hook)
    {
        g_prompt_hook = nullptr;
        return;
    }
    g_prompt_hook = [hook = std::move(hook)](const CPromptRecord& record)
    {
        // The hook runs before the style is looked at, so it sees plain notices too; for those its
        // answer is dropped and wxID_OK returned.
        const bool yes = hook(record);
        if (!is_question(record.style))
            return static_cast<int>(wxID_OK);
        // Yes/No is tested before OK/Cancel, so a false answer to a box with Yes, No and Cancel
        // gives wxID_NO, not wxID_CANCEL.
        if ((record.style & wxYES_NO) != 0)
            return static_cast<int>(yes ? wxID_YES : wxID_NO);
        return static_cast<int>(yes ? wxID_OK : wxID_CANCEL);
    };
}

void set_dialog_message_hook_for_testing(std::function<int(int, const std::string&)> hook)
{
    if (!hook)
    {
        g_prompt_hook = nullptr;
        return;
    }
    g_prompt_hook = [hook = std::move(hook)](const CPromptRecord& record)
    { return hook(record.id, record.text); };
}

void set_input_hook_for_testing(std::function<bool(const std::string&, std::string&)> hook)
{
    g_input_hook = std::move(hook);
}

int dialog_message(wxWindow* parent, int number, const std::string& text, long style)
{
    if (g_prompt_hook)
    {
        // The buttons decide before the icon: a Yes/No box with a warning icon is recorded as a
        // Question.
        const PromptKind kind = is_question(style)              ? PromptKind::Question
                                : (style & wxICON_WARNING) != 0 ? PromptKind::Warning
                                                                : PromptKind::Error;
        return g_prompt_hook({kind, number, text, style});
    }
    wxMessageDialog box(parent, wxString::FromUTF8(text), wxString::FromUTF8(prompt_title()),
                        style);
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

int prompt_box(wxWindow* parent, int number, const std::string& text, long style)
{
    switch (dialog_message(parent, number, text, style))
    {
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    case wxID_CANCEL:
        return wxCANCEL;
    default:
        return wxOK;
    }
}

void show_prompt(wxWindow* parent, PromptKind kind, int id, const std::string& text)
{
    dialog_message(parent, id, text,
                   wxOK | (kind == PromptKind::Warning ? wxICON_WARNING : wxICON_ERROR));
}

bool ask_prompt(wxWindow* parent, int id, const std::string& text)
{
    return dialog_message(parent, id, text, wxYES_NO | wxICON_INFORMATION) == wxID_YES;
}

bool input_prompt(wxWindow* parent, const std::string& caption, std::string& value,
                  const std::string& empty_message)
{
    // The hook writes straight into value, and empty_message plays no part on this path.
    if (g_input_hook)
        return g_input_hook(caption, value);
    CDlgInput input(parent);
    input.caption = caption;
    input.value = value;
    input.empty_value_message = empty_message;
    if (input.DoModal() != wxID_OK)
        return false;
    // The caller's value is written only after OK, so a cancelled input leaves it as it was.
    value = input.value;
    return true;
}

void show_help_topic(wxWindow* parent, int context)
{
    if (!open_help_topic(context))
        show_prompt(parent, PromptKind::Error, 161, load_string(161));
}

wxButton* make_help_button(wxWindow* parent, int context, int id)
{
    auto* button = new wxButton(parent, id, wxString::FromUTF8("&Help"));
    button->Bind(wxEVT_BUTTON,
                 [parent, context](wxCommandEvent&) { show_help_topic(parent, context); });
    return button;
}
