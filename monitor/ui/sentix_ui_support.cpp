/*
 * Shows sentix's message boxes, with an optional hook that answers in their place, and holds small
 * helpers for looking up, converting, trimming and checking dialog texts.
 */
#include "monitor/ui/sentix_ui_support.h"

#include "monitor/monitor_values.h"

#include "dialogs/dialog_prompts.h"

#include "platform/string_table.h"

#include <wx/msgdlg.h>

namespace
{
std::function<int(const std::string&, long)> g_hook;
}

int sentix_message(wxWindow* parent, const std::string& text, long style)
{
    if (g_hook)
        return g_hook(text, style);
    // The shared dialogs' box, under the title the program gave them.
    return prompt_box(parent, 0, text, style);
}

void set_sentix_message_hook_for_testing(std::function<int(const std::string&, long)> hook)
{
    g_hook = std::move(hook);
}

std::string sentix_text(int number, const char* fallback)
{
    std::string text = load_string(number);
    return text.empty() ? std::string(fallback) : text;
}

wxString wxu(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string utf8(const wxString& text)
{
    return text.utf8_string();
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // The guard above means a non-blank exists, so the last search succeeds: "  ab " gives
    // positions 2 and 3, hence length 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool has_control_but_tab(const std::string& text)
{
    // The unsigned cast keeps UTF-8 bytes of 0x80 and above from counting as negative, and so
    // below 0x20, where char is signed.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return true;
    return false;
}
