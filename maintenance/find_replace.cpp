/*
 * Searches the text files of a site for a string and, on request, rewrites each file that holds
 * it. Both operations run through one file walk, which picks the files, reads them whole and
 * passes over those whose bytes do not fit their declared encoding. Each file's bytes then go to
 * one matcher that returns byte offsets, so finding and replacing agree on what a match is.
 * Finding only counts the offsets, while replacing builds the new contents from them and, if a
 * backup is asked for, stores the old bytes first. A callback that returns false ends the walk,
 * which is how cancelling and failed writes stop the remaining files.
 */
#include "maintenance/safe_write.h"
#include "maintenance/site_files.h"
#include "maintenance/site_operations.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace
{
char fold(char c)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char holds for bytes from 0x80 up where char is signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Bytes of a multi-byte character count as word characters, so a word is never split there.
bool is_word_byte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// The caller must make sure that at + find.size() does not pass the end of text, because the
// case-blind loop indexes without a check.
bool matches_at(std::string_view text, std::size_t at, std::string_view find, bool match_case)
{
    if (match_case)
        return text.compare(at, find.size(), find) == 0;
    for (std::size_t i = 0; i < find.size(); ++i)
        if (fold(text[at + i]) != fold(find[i]))
            return false;
    return true;
}

// The charset a page or an XML file declares in its first kilobytes, lowered; empty for none.
std::string declared_charset(std::string_view bytes)
{
    // A copy is taken because it is lowered in place. A declaration that starts after the first
    // 4096 bytes goes unseen.
    std::string head(bytes.substr(0, 4096));
    std::transform(head.begin(), head.end(), head.begin(), fold);
    // The keys are tried in this order over the whole head, so a "charset=" wins even where an
    // "encoding=" stands before it.
    for (const std::string_view key : {"charset=", "encoding="})
    {
        std::size_t at = head.find(key);
        if (at == std::string::npos)
            continue;
        at += key.size();
        // Opening quotes and blanks are passed over, so charset="UTF-8" yields utf-8. If no name
        // follows, the result is empty, the same as for no declaration.
        while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' '))
            ++at;
        std::size_t end = at;
        while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) ||
                                     head[end] == '-' || head[end] == '_'))
            ++end;
        return head.substr(at, end - at);
    }
    return {};
}

bool valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes;
        // 0xE2 >> 4 is 14, so three. A continuation byte such as 0x80 fits no row and gets 0,
        // which is refused below.
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        // 0xC0 and 0xC1 could only encode characters that fit in one byte, so they are refused.
        // The last test catches a sequence cut off by the end of the text and keeps the loop below
        // in range.
        if (length == 0 || c == 0xC0 || c == 0xC1 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2)
                return false;
        i += length;
    }
    return true;
}

/// Whether the byte at lies between a "<" and the ">" that closes it: the last "<" before it
/// comes after the last ">" before it. Finding and replacing both use this one rule, so a
/// replace changes exactly the matches a find counted.
bool inside_tag(std::string_view text, std::size_t at)
{
    // The search starts at the byte before, so a bracket at the position itself does not count.
    // Position 0 needs its own case, since 0 - 1 would wrap round and search the whole text. In
    // "<b>hi", position 1 is inside and position 3 is outside.
    const std::size_t open = at == 0 ? std::string_view::npos : text.rfind('<', at - 1);
    const std::size_t close = at == 0 ? std::string_view::npos : text.rfind('>', at - 1);
    return open != std::string_view::npos && (close == std::string_view::npos || open > close);
}

bool holds_nul(std::string_view bytes)
{
    return bytes.find('\0') != std::string_view::npos;
}
} // namespace

// Returns the offsets of the matches in rising order and without overlap, which the replacing code
// relies on when it copies the text between them. An empty search text gives no matches.
std::vector<std::size_t> find_occurrences(std::string_view text, std::string_view find,
                                          const CFindOptions& options)
{
    std::vector<std::size_t> hits;
    if (find.empty())
        return hits;
    const bool tags_matter = options.display_text_only || options.tag_text_only;
    // A text that holds a tag's own brackets lies neither wholly inside nor outside a tag.
    if (tags_matter && find.find_first_of("<>") != std::string_view::npos)
        return hits;
    // Adding on the left, rather than subtracting from the text size, keeps the unsigned
    // arithmetic from wrapping when the search text is longer than the text.
    for (std::size_t at = 0; at + find.size() <= text.size();)
    {
        // A word edge is broken only when the bytes on both sides of it are word bytes: "cat" is
        // refused in "cats", but "C++" is accepted in "C++11" because "+" is no word byte. If both
        // tag options are set, tag_text_only decides.
        if (matches_at(text, at, find, options.match_case) &&
            (!options.whole_word ||
             ((at == 0 || !is_word_byte(text[at - 1]) || !is_word_byte(find.front())) &&
              (at + find.size() == text.size() || !is_word_byte(text[at + find.size()]) ||
               !is_word_byte(find.back())))) &&
            (!tags_matter || inside_tag(text, at) == options.tag_text_only))
        {
            hits.push_back(at);
            // Continuing after the match prevents overlaps: "aa" in "aaaa" is found at 0 and 2,
            // not at 1.
            at += find.size();
        }
        else
            ++at;
    }
    return hits;
}

// Decides whether a file may be searched at all. Without a declaration the bytes must pass as
// UTF-8, and a declared charset outside the ones named here gives false, so its files are skipped.
bool valid_in_own_encoding(std::string_view bytes)
{
    const std::string charset = declared_charset(bytes);
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii")
        return valid_utf8(bytes);
    // A single-byte character set gives every byte a meaning.
    return charset.starts_with("iso-8859") || charset.starts_with("windows-125") ||
           charset == "latin1" || charset == "koi8-r";
}

namespace
{
/// Writes the file with the matches at the offsets replaced; false (result saying why) when it
/// could not be written, and the file is then unchanged.
bool write_replaced(const std::string& file, const std::string& path, const std::string& bytes,
                    const std::vector<std::size_t>& at, const std::string& find,
                    const std::string& replacement, COperationResult& result)
{
    // For "a cat, cat" with hits 2 and 7 and "dog" for "cat", this appends "a ", "dog", ", ",
    // "dog" and then an empty tail from offset 10, which append allows because it equals the size.
    std::string out;
    std::size_t copied = 0;
    for (const std::size_t hit : at)
    {
        out.append(bytes, copied, hit - copied).append(replacement);
        copied = hit + find.size();
    }
    out.append(bytes, copied, std::string::npos);
    if (!replace_file_contents(file, out, result.status))
    {
        result.message =
            "The file " + path + " could not be written: " + std::strerror(errno) + ".";
        return false;
    }
    result.done.push_back(path + ": " + std::to_string(at.size()));
    result.pages.push_back(path);
    return true;
}

/// The site's text files of the scope, each with its bytes; a visit returning false stops the
/// walk. With search_unknown a file of no known type counts as text unless it holds a NUL byte.
template <typename Visit>
void for_each_text_file(const CSiteContext& site, const CFindOptions& options,
                        const CFindScope& scope, std::vector<std::string>* skipped, Visit visit)
{
    const auto skip = [skipped](const std::string& path, const char* why)
    {
        if (skipped != nullptr)
            skipped->push_back(path + ": " + why);
    };
    // An empty path list means the whole site.
    const bool listed = !scope.paths.empty();
    for (const std::string& path : listed ? scope.paths : site_file_list(site.root))
    {
        const bool unknown = options.search_unknown && is_unknown_type_file(path);
        if (!is_text_file(path) && !unknown)
            continue;
        // The refusal stays local, so one unusable path puts a line in the skipped list and does
        // not mark the whole operation as failed.
        COperationResult refusal;
        const auto file = path_below(site.root, path, refusal);
        std::error_code ec;
        // Named paths get this extra check: symbolic links, folders and files that are gone are
        // reported as skipped.
        if (!file || (listed && (std::filesystem::is_symlink(*file, ec) ||
                                 !std::filesystem::is_regular_file(*file, ec))))
        {
            skip(path, "not a file of the site");
            continue;
        }
        std::string bytes;
        CError err;
        if (!read_file_bytes(*file, bytes, err))
        {
            skip(path, "could not be read");
            continue;
        }
        // Left out without an entry in the skipped list, since a NUL byte means the file does not
        // count as text.
        if (unknown && holds_nul(bytes))
            continue;
        if (!valid_in_own_encoding(bytes))
        {
            skip(path, "not valid in its own encoding");
            continue;
        }
        if (!visit(path, *file, bytes))
            return;
    }
}
} // namespace

std::vector<CFindHit> find_in_site(const CSiteContext& site, const std::string& find,
                                   const CFindOptions& options, std::vector<std::string>* skipped,
                                   const CFindScope& scope, const ProgressCallback& progress,
                                   bool* cancelled)
{
    std::vector<CFindHit> hits;
    if (cancelled != nullptr)
        *cancelled = false;
    for_each_text_file(site, options, scope, skipped,
                       [&](const std::string& path, const std::string&, const std::string& bytes)
                       {
                           // Asked before each file is searched, with or without matches. After a
                           // cancel, the hits gathered so far are still returned.
                           if (progress && !progress(path))
                           {
                               if (cancelled != nullptr)
                                   *cancelled = true;
                               return false;
                           }
                           const auto at = find_occurrences(bytes, find, options);
                           if (!at.empty())
                               hits.push_back({path, static_cast<int>(at.size())});
                           return true;
                       });
    return hits;
}

// Changes files one at a time, with no rollback: after a cancel or a failure, files already
// rewritten stay so and remain listed in the result.
COperationResult replace_in_site(const CSiteContext& site, const std::string& find,
                                 const std::string& replacement, const CFindOptions& options,
                                 const ProgressCallback& progress, const CFindScope& scope)
{
    COperationResult result;
    if (!site_ready_for_changes(site, result))
        return result;
    if (find.empty())
    {
        result.fail(CError::kGeneralError, "replace", "", "There is no text to find.");
        return result;
    }
    for_each_text_file(
        site, options, scope, &result.skipped,
        [&](const std::string& path, const std::string& file, const std::string& bytes)
        {
            const auto at = find_occurrences(bytes, find, options);
            if (at.empty())
                return true;
            // Asked only for files that have matches, just before anything is written for them.
            if (progress && !progress(path))
            {
                result.fail(CError::kGeneralError, "replace", path,
                            "The replace was cancelled before " + path + ".");
                return false;
            }
            if (!scope.backup)
                return write_replaced(file, path, bytes, at, find, replacement, result);
            const auto backup = path_below(site.backup_folder, path, result);
            if (!backup)
                return false;
            std::error_code ec;
            // The error code is not looked at here, because a folder that could not be made shows
            // up as a failed backup write next.
            std::filesystem::create_directories(std::filesystem::path(*backup).parent_path(), ec);
            // The backup must be on disk before the original is touched. If it fails, the walk
            // stops with this file unchanged.
            if (!replace_file_contents(*backup, bytes, result.status))
            {
                result.message = "No backup of " + path + " could be written to " + *backup + ": " +
                                 std::strerror(errno) + "; it was left unchanged.";
                return false;
            }
            return write_replaced(file, path, bytes, at, find, replacement, result);
        });
    return result;
}
