// dialog_prompts.h: the messages, questions and one-field inputs of the settings dialogs, in one
// place so that a test can answer them in place of the user and a second program can host the
// dialogs with its own title.
#pragma once

#include <functional>
#include <string>

class wxWindow;

/// What a prompt is: a refusal or notice (OK only) or a Yes/No question.
enum class PromptKind
{
    Error,
    Warning,
    Question,
};

/// One prompt as the user would see it; answer_yes is what a test answers to a question.
struct CPromptRecord
{
    PromptKind kind = PromptKind::Error;
    int id = 0; // the string's number, 0 for a text without one
    std::string text;
};

/// Shows a refusal or notice with the program's title; the id is the string's number.
void show_prompt(wxWindow* parent, PromptKind kind, int id, const std::string& text);
/// Asks Yes or No with the information icon; true for Yes.
bool ask_prompt(wxWindow* parent, int id, const std::string& text);
/// The one-field input dialog: true on OK with value set. empty_message, when set, refuses an
/// empty value in the input dialog itself.
bool input_prompt(wxWindow* parent, const std::string& caption, std::string& value,
                  const std::string& empty_message = {});

/// The title of the message boxes; the program sets its product name at start.
void set_prompt_title(std::string title);

/// Tests: every prompt goes to the hook (a question is answered by its return value) and every
/// input to the input hook (its return value is OK or Cancel); null hooks show dialogs again.
void set_prompt_hook_for_testing(std::function<bool(const CPromptRecord&)> hook);
void set_input_hook_for_testing(
    std::function<bool(const std::string& caption, std::string& value)> hook);
