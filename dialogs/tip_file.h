// tip_file.h: the tip of the day: the next line of the tips file, whose place is kept in the
// settings (Tip\FilePos, the number of lines before the one shown next).
#pragma once

#include <string>

/// The tips file shipped with the program.
std::string tips_file_path();

enum class TipStatus
{
    Shown,   // a line of the file (the first again after the last)
    Missing, // the file cannot be opened: the tip is string 107
    Damaged, // the file is not text (a zero byte, or not UTF-8): the tip says so
};

/// The next tip of the file; advances Tip\FilePos when a line was read (to 1 after wrapping
/// to the first line). A missing or damaged file leaves the position and gives a text that
/// says what is wrong.
TipStatus read_next_tip(const std::string& path, std::string& tip);
