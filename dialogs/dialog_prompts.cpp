// dialog_prompts.cpp: message boxes and the input dialog behind the settings dialogs' prompts.
#include "dialogs/dialog_prompts.h"

#include "dialogs/shared_dialogs.h"

#include <wx/msgdlg.h>

namespace
{
std::function<bool(const CPromptRecord&)> g_prompt_hook;
std::function<bool(const std::string&, std::string&)> g_input_hook;

std::string& prompt_title()
{
    static std::string title = "Vorda Plexarium";
    return title;
}
} // namespace

void set_prompt_title(std::string title)
{
    prompt_title() = std::move(title);
}

void set_prompt_hook_for_testing(std::function<bool(const CPromptRecord&)> hook)
{
    g_prompt_hook = std::move(hook);
}

void set_input_hook_for_testing(std::function<bool(const std::string&, std::string&)> hook)
{
    g_input_hook = std::move(hook);
}

void show_prompt(wxWindow* parent, PromptKind kind, int id, const std::string& text)
{
    if (g_prompt_hook)
    {
        g_prompt_hook({kind, id, text});
        return;
    }
    const long icon = kind == PromptKind::Warning ? wxICON_WARNING : wxICON_ERROR;
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(prompt_title()), wxOK | icon, parent);
}

bool ask_prompt(wxWindow* parent, int id, const std::string& text)
{
    if (g_prompt_hook)
        return g_prompt_hook({PromptKind::Question, id, text});
    return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(prompt_title()),
                        wxYES_NO | wxICON_INFORMATION, parent) == wxYES;
}

bool input_prompt(wxWindow* parent, const std::string& caption, std::string& value,
                  const std::string& empty_message)
{
    if (g_input_hook)
        return g_input_hook(caption, value);
    CDlgInput input(parent);
    input.caption = caption;
    input.value = value;
    input.empty_value_message = empty_message;
    if (input.DoModal() != wxID_OK)
        return false;
    value = input.value;
    return true;
}
