// help_pages.h: the program's help: HTML pages beside the program, opened in the user's
// browser, and the table from help context numbers to them.
#pragma once

#include <string>

/// The context of the file tree's topic, and the base of the view modes' topics (the mode is
/// added).
constexpr int kHelpContextFileTree = 0x20000;
constexpr int kHelpContextViewBase = 0x20100;
/// A command's context is 0x10000 plus its number.
constexpr int kHelpContextCommandBase = 0x10000;

/// The help page of a context ("index.html" for 0 and for contexts the table lacks).
std::string help_page_for_context(int context);
/// The native path of a help page in the resource folder.
std::string help_page_path(const std::string& page);
