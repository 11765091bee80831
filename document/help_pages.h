// help_pages.h: the program's help: HTML pages beside the program, opened in the user's
// browser, and the table from help context numbers to them.
#pragma once

#include <functional>
#include <string>

/// The context of the file tree's topic, and the base of the view modes' topics (the mode is
/// added).
constexpr int kHelpContextFileTree = 0x20000;
constexpr int kHelpContextViewBase = 0x20100;
/// A command's context is 0x10000 plus its number.
constexpr int kHelpContextCommandBase = 0x10000;
/// A dialog's context is 0x20000 plus its template number; its topic is a section of the
/// dialogs' page.
constexpr int kHelpContextDialogBase = 0x20000;

/// The help page of a context ("index.html" for 0 and for contexts the table lacks).
std::string help_page_for_context(int context);
/// The native path of a help page in the resource folder, among the pages of the program
/// that shows the help.
std::string help_page_path(const std::string& page);
/// The program whose pages help_page_path names ("plexarium" unless a host sets its own).
void set_help_program(std::string program);

/// What the desktop's browser is given for a context: a file URL of its page, with the
/// dialog's section as the fragment for a dialog's context.
std::string help_topic_url(int context);
/// Opens the help topic of a context in the desktop's program for HTML pages, apart from this
/// process. False when no program could be started.
bool open_help_topic(int context);
/// Tests: the URL goes to the hook instead of a browser, and its answer is the result.
void set_help_opener_for_testing(std::function<bool(const std::string& url)> hook);
