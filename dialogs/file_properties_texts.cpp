// file_properties_texts.cpp: read-only is the owner's write permission and hidden a name that
// begins with ".", as the folder reader reports them; archive and system have no meaning here.
#include "dialogs/file_properties_texts.h"

#include "core/link_values.h"
#include "core/url.h"
#include "core/utilities.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/list_entry_rules.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"

#include <cmath>
#include <cstdio>

#include <sys/stat.h>

// Formats sizes, counts, load times and locations for display, and maps two file attributes onto
// POSIX file modes and names. The text functions only compute values and put them into table
// strings, whereas the attribute functions go to the file system on each call. Those two share one
// rule, that the owner's write bit alone decides read-only, so a change made by set_read_only
// shows in the next file_attribute_word.
std::string size_with_bytes_text(std::uint64_t bytes)
{
    return dialog_text(
        886, {size_text_of(static_cast<double>(bytes), true), format_thousands_unsigned(bytes)});
}

std::string folder_totals_text(std::uint64_t files, std::uint64_t folders)
{
    return dialog_text(888, {format_thousands_unsigned(files), format_thousands_unsigned(folders)});
}

std::string load_time_text(std::uint64_t bytes)
{
    const double seconds = download_seconds_28k(static_cast<std::int64_t>(bytes));
    if (seconds < 60)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", seconds);
        return dialog_text(891, {text});
    }
    // Fractions are cut, not rounded: 125.9 seconds counts as 125, which gives 2 minutes and 5
    // seconds.
    const auto whole = static_cast<std::int64_t>(seconds);
    const std::int64_t minutes = whole / 60;
    const std::int64_t rest = whole - minutes * 60;
    std::string text = minutes == 1
                           ? dialog_text(893, {std::to_string(rest)})
                           : dialog_text(892, {std::to_string(minutes), std::to_string(rest)});
    // Dropping the last character makes the singular, so strings 892 and 893 must both end in the
    // "s" of "seconds".
    if (rest == 1)
        text.pop_back(); // "1 second"
    return text;
}

void name_and_location(std::string path, bool folder, bool external, const std::string& root_url,
                       std::string& name, std::string& location)
{
    if (folder && !path.empty() && path.back() == '/')
        path.pop_back();
    split_url(path, location, name);
    if (lowered(location) == "http://")
    {
        location = "http://" + name + "/";
        name.clear();
    }
    if (name.empty())
    {
        name = dialog_text(external ? 889 : 890);
        if (!external && location.compare(0, 4, "http") != 0)
            location = root_url;
    }
}

std::int32_t file_attribute_word(const std::string& native_path)
{
    struct stat st
    {
    };
    if (::stat(native_path.c_str(), &st) != 0)
        return 0;
    // The 1 keeps a file that could be examined apart from the 0 of a failure. A read-only dot
    // file gives 1 + 2 + 8 = 11.
    std::int32_t word = 1;
    if ((st.st_mode & S_IWUSR) == 0)
        word |= 2;
    // Starts at the second last character to pass over a final slash: "/a/.b/" finds the slash at
    // 2 and tests the "." at 3.
    const std::size_t slash = native_path.find_last_of(
        '/', native_path.size() > 1 ? native_path.size() - 2 : std::string::npos);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start < native_path.size() && native_path[start] == '.')
        word |= 8;
    return word;
}

bool set_read_only(const std::string& native_path, bool read_only)
{
    struct stat st
    {
    };
    if (::stat(native_path.c_str(), &st) != 0)
        return false;
    const mode_t mode =
        read_only ? (st.st_mode & ~static_cast<mode_t>(S_IWUSR)) : (st.st_mode | S_IWUSR);
    // st_mode also holds the file type, which the mask removes. Mode 0644 becomes 0444 and back.
    return ::chmod(native_path.c_str(), mode & 07777) == 0;
}
