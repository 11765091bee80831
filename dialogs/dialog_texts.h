// dialog_texts.h: the texts of the settings dialogs by their string numbers. The program's
// string table wins where it holds a number; the rest are kept here so that every message of
// these dialogs has its text even where the table has not caught up.
#pragma once

#include <string>
#include <vector>

/// The text of the number: the string table's, else the built-in one, else empty.
std::string dialog_text(int number);
/// dialog_text with its "%s" places filled in order (format_text).
std::string dialog_text(int number, const std::vector<std::string>& args);
