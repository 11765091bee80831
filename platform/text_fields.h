// text_fields.h: the one reader of each small text form that settings, stored files and
// desktop entries share: the number a value begins with, and the words of a command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The number text begins with, read as the C library's decimal conversion reads it: white space
/// (space, tab, CR, LF, VT, FF) skipped, an optional "+" or "-", then the digits up to the first
/// other character. 0 when there are no digits, and also when the number does not fit 32 bits
/// (where that conversion has no defined result).
std::int32_t leading_decimal(std::string_view text);

/// The words of a command line: split at spaces, tabs and line breaks; double quotes keep what
/// they enclose in one word and may stand anywhere in it (a"b c"d is the word ab cd); inside
/// quotes a backslash before '"', '`', '$' or '\' stands for that character, any other backslash
/// for itself. An unclosed quote runs to the end. A word that was only quotes is an empty word.
std::vector<std::string> split_quoted_words(std::string_view text);
