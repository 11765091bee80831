// dialog_prompts.h: the messages, questions and one-field inputs of the dialogs, in one place so
// that a test can answer them in place of the user and a second program can host the dialogs
// with its own title; and the dialogs' Help buttons, which open the program's help pages.
#pragma once

#include <functional>
#include <string>

class wxButton;
class wxWindow;

/// What a prompt is: a refusal or notice (OK only) or a question (Yes/No, OK/Cancel).
enum class PromptKind
{
    Error,
    Warning,
    Question,
};

/// One prompt as the user would see it.
struct CPromptRecord
{
    PromptKind kind = PromptKind::Error;
    int id = 0; // the string's number, 0 for a text without one
    std::string text;
    long style = 0; // the wx style the box is shown with
};

/// Shows text in a message box with the wx style (wxOK, wxYES_NO, wxOK | wxCANCEL, an icon)
/// and the program's title over parent; returns wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL.
/// number is the text's string number (0 for none). Every prompt below goes through it.
int dialog_message(wxWindow* parent, int number, const std::string& text, long style);
/// dialog_message with the answer in the form wxMessageBox gives it (wxOK, wxYES, wxNO or
/// wxCANCEL), for the windows written against that form.
int prompt_box(wxWindow* parent, int number, const std::string& text, long style);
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

/// A "&Help" button (id 1299 unless given) that opens the help topic of the context
/// (kHelpContextDialogBase plus the dialog's template number).
wxButton* make_help_button(wxWindow* parent, int context, int id = 1299);
/// Opens the help topic of the context; without a program for HTML pages the user is told.
void show_help_topic(wxWindow* parent, int context);

/// Tests: every message goes to the one hook instead of a box. The prompt form answers a
/// question by its return value (true: Yes or OK); the message form gets the string number and
/// text and returns the answer (wxID_YES, ...). Either null shows message boxes again.
void set_prompt_hook_for_testing(std::function<bool(const CPromptRecord&)> hook);
void set_dialog_message_hook_for_testing(std::function<int(int, const std::string&)> hook);
/// Tests: every input goes to the hook (its return value is OK or Cancel).
void set_input_hook_for_testing(
    std::function<bool(const std::string& caption, std::string& value)> hook);
