// string_table.h: the texts a program shows, by number, from resources/<program>/strings.txt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Loads a string table file: one entry per line, the number, a tab, then the text in UTF-8.
/// The escapes "\n", "\r", "\t" and "\\" in a text stand for those characters. Blank lines and
/// lines starting with "#" are skipped. Replaces the process's table; false when the file cannot
/// be read (the table is then left as it was).
bool load_string_table(const std::string& path);

/// Loads resources/<program>/strings.txt from the program's resource folder.
bool load_program_strings(std::string_view program);

/// The text of entry number, or an empty text when the table has no such entry.
/// Safe from any thread once the table is loaded at start.
std::string load_string(int number);

/// A text with its "%s", "%d" and "%.2f"-like places filled in order by the given texts ("%%"
/// gives "%"); nothing else is interpreted, so a site's text cannot act as a format.
std::string format_text(const std::string& pattern, const std::vector<std::string>& args);
/// format_text of a string-table text.
std::string format_string(int number, const std::vector<std::string>& args);

/// Adds or replaces one entry; tests use it to work without a resource folder.
void set_string_for_testing(int number, std::string text);
