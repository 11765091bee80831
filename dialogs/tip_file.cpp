// tip_file.cpp: the tips file is small, so it is read whole and checked before a line is used.
#include "dialogs/tip_file.h"

#include "dialogs/dialog_texts.h"
#include "engine/storage/site_folders.h"
#include "platform/folders.h"
#include "platform/profile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// More than any tips file of ours; a larger file is not one.
constexpr std::uintmax_t kMaxTipsBytes = 1 << 20;

bool is_utf8(const std::string& text)
{
    // Each round starts at a lead byte and steps over its whole sequence: 0xC3 0xA9 gives more = 1
    // and moves i by 2.
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        if (c == 0)
            return false;
        // 0xC0 and 0xC1 could only start overlong forms, and a lead above 0xF4 would pass the last
        // Unicode code point.
        if (c < 0x80)
            more = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            more = 1;
        else if ((c & 0xF0) == 0xE0)
            more = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        // This must come before the loop, which reads up to text[i + more].
        if (more != 0 && i + more >= text.size())
            return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}
} // namespace

std::string tips_file_path()
{
    return resource_folder() + "/plexarium/vordatips.txt";
}

TipStatus read_next_tip(const std::string& path, std::string& tip)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // Opening a directory as a stream can succeed, so that case is tested by itself.
    if (!in || std::filesystem::is_directory(path, ec))
    {
        tip = dialog_text(107);
        return TipStatus::Missing;
    }
    // The size is asked first, so that an oversized file is never read into memory.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::string content;
    if (!ec && size <= kMaxTipsBytes)
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (ec || size > kMaxTipsBytes || in.bad() || !is_utf8(content))
    {
        tip = "The tips file " + path + " is damaged: it is not a text file.";
        return TipStatus::Damaged;
    }
    const std::vector<std::string_view> lines = text_lines(content);
    const int skip = app_profile().get_int("Tip", "FilePos", 0);
    // With 3 lines, position 2 shows the third and stores 3; the next call finds 3 out of range,
    // shows the first line and stores 1. A negative position wraps in the same way.
    if (skip >= 0 && static_cast<std::size_t>(skip) < lines.size())
    {
        tip = std::string(lines[static_cast<std::size_t>(skip)]);
        app_profile().write_int("Tip", "FilePos", skip + 1);
    }
    else
    {
        // An empty file gives an empty tip and still counts as shown.
        tip = lines.empty() ? std::string() : std::string(lines.front());
        app_profile().write_int("Tip", "FilePos", 1);
    }
    return TipStatus::Shown;
}
