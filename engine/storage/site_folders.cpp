// site_folders.cpp: per-site folders, numbered files, Tessal files and scratch folders.
#include "engine/storage/site_folders.h"

#include "core/site_values.h"
#include "core/url.h"
#include "engine/io/file_errors.h"
#include "platform/folders.h"
#include "platform/text_fields.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

constexpr std::string_view kReporter = "CSiteFolders";
// No file we write comes near this; a larger one is not ours and is not read.
constexpr std::uintmax_t kMaxTessalFileBytes = std::uintmax_t{16} * 1024 * 1024;
// A first line longer than this is not read whole and so matches no key.
constexpr std::size_t kMaxKeyLineBytes = std::size_t{1024} * 1024;
// Alternative site folder names tried before giving up.
constexpr int kMaxSiteFolderCandidates = 100000;

// Names are appended to this folder with no separator between, so a value without its closing "\"
// would make "SiteInfo" and "03294" run together as "SiteInfo03294".
std::string g_site_info_folder; // ends in "\" once set
std::string g_site_folder_name;

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Adds a "\" only when the folder is not empty and does not already end in a separator, so "C:\a"
// and "C:\a\" both give "C:\a\x" for the name "x". An empty folder gives the name alone.
std::string join_model(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && !is_separator(path.back()))
        path += '\\';
    path += name;
    return path;
}

// The folder part of a model path, without its last separator.
std::string folder_of(std::string_view path)
{
    const std::size_t sep = path.find_last_of("\\/");
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

// The value of a generic or system error is an errno number here and can be passed on as it is. A
// value from another category has its own numbering, so it is reported as a plain input/output
// error.
int errno_of(const std::error_code& ec)
{
    return ec.category() == std::generic_category() || ec.category() == std::system_category()
               ? ec.value()
               : EIO;
}

// Fills err and returns false, so that a caller can report and leave in one return statement. The
// error number is taken as an argument, which fixes it before the reporting can change errno.
bool fail_with(CError& err, std::string_view method, std::string_view path, int error_number)
{
    report_file_error(err, method, path, kReporter, error_number);
    return false;
}

// The first line of a file without its line end. False when the file cannot be opened; a line
// over the limit comes back cut, which matches no key.
bool read_first_line(const std::string& model_path, std::string& line)
{
    line.clear();
    std::FILE* file = std::fopen(to_native_path(model_path).c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    bool done = false;
    // The limit is tested before each read, so a line is given up after 256 full chunks of 4096
    // bytes. An empty file leaves the line empty and still counts as read.
    while (!done && line.size() < kMaxKeyLineBytes)
    {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got == 0)
            break;
        std::string_view chunk(buffer, got);
        const std::size_t end = chunk.find('\n');
        if (end != std::string_view::npos)
        {
            chunk = chunk.substr(0, end);
            done = true;
        }
        line.append(chunk);
    }
    std::fclose(file);
    // The file is opened in binary mode, so the CR of a CR LF line end is still there. It has to
    // go, or the first line of a Tessal file would never equal its key.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool model_file_exists(const std::string& model_path)
{
    struct stat info
    {
    };
    return ::stat(to_native_path(model_path).c_str(), &info) == 0;
}

// Creates the folders above a model file path.
bool ensure_folders_of(const std::string& model_path)
{
    // A path without a folder part needs nothing created. New folders get mode 0700, so other
    // users cannot look into them. Callers read errno right after a false result.
    const std::string folder = folder_of(model_path);
    if (folder.empty())
        return true;
    const std::string native = to_native_path(folder);
    return !native.empty() && ensure_folder_path(native, 0700);
}

// Builds the result in one pass and does not scan it again. For a%22b the piece "a" is copied,
// then a quote, and from moves to 4, where the tail "b" starts. A text without the mark returns
// before anything is allocated.
void unescape_quotes(std::string& text)
{
    std::size_t at = text.find("%22");
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find("%22", from))
    {
        out.append(text, from, at - from);
        out += '"';
        from = at + 3;
    }
    out.append(text, from);
    text = std::move(out);
}

// One Tessal line; null for a line without a comma.
std::unique_ptr<CAssertionNode> parse_tessal_line(std::string_view line)
{
    // The first comma ends the flag word, so the text may hold further commas.
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return nullptr;
    auto node = std::make_unique<CAssertionNode>();
    const std::size_t after = line.size() - comma - 1;
    // Both quotes must be there, or the length computed below would wrap around. A shorter rest
    // leaves the node's text as it was constructed, and the flags are still read.
    if (after >= 2)
    {
        // Skips the comma and the opening quote, then drops the last character as the closing
        // quote; neither is checked to be one. For 5,"ab" the comma is at 1, start is 3 and the
        // length is 6 - 3 - 1 = 2, which gives ab.
        const std::size_t start = comma + 2;
        node->text.assign(line.substr(start, line.size() - start - 1));
        unescape_quotes(node->text);
    }
    node->flags = leading_decimal(line.substr(0, comma));
    return node;
}

// Without a "?" the position is npos and the head is the whole text. The part from the first "?"
// on is copied unchanged, so a"b?c"d becomes a%22b?c"d. The inner quote does not upset
// parse_tessal_line, which cuts by position and does not search for quotes.
void append_escaped(std::string& out, std::string_view text)
{
    const std::size_t query = text.find('?');
    const std::string_view head = text.substr(0, query);
    for (const char c : head)
    {
        if (c == '"')
            out += "%22";
        else
            out += c;
    }
    if (query != std::string_view::npos)
        out.append(text.substr(query));
}

// The path of an entry of a native folder, in model form.
std::string model_child(std::string_view model_folder, const std::string& name)
{
    return join_model(model_folder, name);
}

// Works depth first, since rmdir succeeds only on an empty folder. The native path is used for the
// system calls, and the model path beside it serves the error reports. The first failure ends the
// whole recursion.
bool delete_folder_contents(const fs::path& folder, const std::string& model_folder,
                            bool keep_folder, CError& err)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return fail_with(err, "delete_tree", model_folder, errno_of(ec));
    // The entries are collected before the first deletion, because changing a folder while
    // iterating over it may or may not show in the iteration.
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec)
            return fail_with(err, "delete_tree", model_folder, errno_of(ec));
        entries.push_back(*it);
    }
    for (const fs::directory_entry& entry : entries)
    {
        const std::string name = entry.path().filename().string();
        // A skipped name stays on disk, so the rmdir of its folder then fails and the deletion
        // ends with an error, unless that folder is the one to be kept.
        if (name.empty() || name.front() == '.')
            continue;
        const std::string model = model_child(model_folder, name);
        // Looked at without following a link: a link is removed, never what it leads to.
        const fs::file_status status = entry.symlink_status(ec);
        if (!ec && fs::is_directory(status))
        {
            if (!delete_folder_contents(entry.path(), model, false, err))
                return false;
        }
        else if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT)
        {
            return fail_with(err, "delete_tree", model, errno);
        }
    }
    if (!keep_folder && ::rmdir(folder.c_str()) != 0)
        return fail_with(err, "delete_tree", model_folder, errno);
    return true;
}

// Copies src over dst through a temporary file beside dst, so a failed copy leaves dst as it
// was. errno says why on failure.
bool copy_file_replacing(const std::string& native_src, const std::string& native_dst)
{
    // The temporary file lies in the same folder as the target, so the rename stays within one
    // file system and swaps the file in a single step. mkstemp writes the unique name over the six
    // X characters, which is why it gets the string's own buffer.
    std::string temp = native_dst + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    ::close(fd);
    std::error_code ec;
    fs::copy_file(native_src, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
    {
        fs::rename(temp, native_dst, ec);
        if (!ec)
            return true;
    }
    // Taken before the unlink below, which may change errno; the caller reports the reason of the
    // copy or rename.
    const int saved = errno_of(ec);
    ::unlink(temp.c_str());
    errno = saved;
    return false;
}

// Numbers the scratch folders of this process from 1. It is incremented atomically, so two objects
// cannot get the same number.
std::atomic<unsigned> g_scratch_count{0};

} // namespace

// ---- Site-settings folder ------------------------------------------------------------------

bool init_site_info_folder()
{
    const std::string data = user_data_folder();
    if (data.empty())
    {
        g_site_info_folder.clear();
        return false;
    }
    // The closing "\" is part of the name on purpose, since site_folder and select_site_folder
    // append the site's name directly.
    g_site_info_folder = join_model(to_model_path(data), "SiteInfo\\");
    return true;
}

void set_site_info_folder(std::string_view folder)
{
    // The text is taken as given, so the caller must supply the closing "\" whenever a site name
    // is to follow it.
    g_site_info_folder.assign(folder);
}

std::string site_info_folder()
{
    return g_site_info_folder;
}

bool use_temp_site_info_folder()
{
    const std::string temp = temp_folder();
    if (temp.empty())
    {
        g_site_info_folder.clear();
        return false;
    }
    g_site_info_folder = join_model(to_model_path(temp), "SiteInfo\\");
    return true;
}

void reset_site_folder_name()
{
    g_site_folder_name.clear();
}

std::string current_site_folder_name()
{
    return g_site_folder_name;
}

std::string site_folder()
{
    if (g_site_info_folder.empty())
        return {};
    // With an empty site name the result still ends in "\", while with a name it does not.
    // tessal_folder therefore joins through join_model, which copes with both.
    return g_site_info_folder + g_site_folder_name;
}

std::string tessal_folder()
{
    const std::string folder = site_folder();
    return folder.empty() ? folder : join_model(folder, "Tessal");
}

// The name is a weak hash and different addresses can share it: "ab" and "ba" both give 97 + 98 =
// 195 and so "02195". Callers tell them apart by the full address stored in the file. Changing the
// formula would cut existing data off from its addresses.
std::string site_folder_name(std::string_view address)
{
    std::size_t length = address.size();
    // A length of 205 becomes 5 and is written "05"; a length of 100 becomes 0 and is written
    // "00".
    if (length > 99)
        length %= 100;
    std::int64_t sum = 0;
    // The cast fixes the sign whatever the platform's char is. Bytes above 127 count as negative,
    // so the UTF-8 bytes C3 A9 add -61 and -87, and an address of just these two gives "02-148".
    for (const char c : address)
        sum += static_cast<signed char>(c);
    std::string name;
    if (length < 10)
        name += '0';
    name += std::to_string(length);
    name += std::to_string(sum);
    return name;
}

// Must run after the site-settings folder is set and before the site's folders are used. Slashes
// are unified first, so both spellings of an address lead to the same folder and the same marker
// text.
bool select_site_folder(std::string_view address, CError& err)
{
    std::string normalised(address);
    to_forward_slashes(normalised);
    if (g_site_info_folder.empty())
    {
        err.set(CError::kPathNotFound, kReporter, "select_site_folder", "SiteInfo");
        return false;
    }
    std::string name = site_folder_name(normalised);
    std::string marker = join_model(g_site_info_folder + name, "name.txt");
    std::string line;
    // Stops at the first marker that cannot be opened, which means a free name, or that holds this
    // very address. The plain name is tried first, then the prefixes 0 to 99999. The prefix
    // changes both length and sum: "abc" gives "03294", while "0abc" gives 4 bytes and 294 + 48 =
    // 342, hence "04342".
    for (int i = 0; read_first_line(marker, line) && line != normalised; ++i)
    {
        if (i == kMaxSiteFolderCandidates)
        {
            err.set(CError::kFileError, kReporter, "select_site_folder", g_site_info_folder);
            return false;
        }
        name = site_folder_name(std::to_string(i) + normalised);
        marker = join_model(g_site_info_folder + name, "name.txt");
    }
    g_site_folder_name = name;
    if (!ensure_folders_of(marker))
        return fail_with(err, "select_site_folder", marker, errno);
    // The marker is rewritten even when it was found with the right content. It has no line end,
    // which read_first_line accepts as a line.
    if (!write_file_atomically(to_native_path(marker), normalised, 0600))
        return fail_with(err, "select_site_folder", marker, errno);
    return true;
}

// ---- Numbered files ------------------------------------------------------------------------

std::string numbered_file_path(std::string_view stem, std::uint64_t number)
{
    // Pads to three digits: 7 gives ".007", 42 gives ".042" and 100 gives ".100".
    std::string path(stem);
    path += '.';
    if (number < 10)
        path += "00";
    else if (number < 100)
        path += '0';
    path += std::to_string(number);
    return path;
}

// Undoes numbered_file_path: "x.007" gives the stem "x" and the number 7. The stem is set only on
// success, but number may be overwritten even when the result is false.
bool split_numbered_path(std::string_view path, std::string& stem, std::uint64_t& number)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= path.size())
        return false;
    const std::string_view digits = path.substr(dot + 1);
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole rest must be digits. A sign, a trailing letter, a separator after the dot or a
    // number beyond 64 bits makes the split fail.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        return false;
    stem.assign(path.substr(0, dot));
    return true;
}

// Walks the family from 000 and compares first lines, since unlike keys can share a stem: "ab" may
// lie in 02195.000 and "ba" in 02195.001. The first file that cannot be opened ends the search, so
// a gap would hide all files behind it. This is why removals are followed by rename_numbered_file.
std::string find_numbered_file(std::string_view folder, std::string_view key, bool& found)
{
    const std::string stem = join_model(folder, site_folder_name(key));
    std::string line;
    for (std::uint64_t n = 0;; ++n)
    {
        std::string path = numbered_file_path(stem, n);
        if (!read_first_line(path, line))
        {
            found = false;
            return path;
        }
        if (line == key)
        {
            found = true;
            return path;
        }
    }
}

// Tests whether the path exists and reads nothing, so a file already holding this key is passed
// over as well. find_numbered_file is the one to use when such a file should be reused.
std::string next_free_numbered_file(std::string_view folder, std::string_view key)
{
    const std::string stem = join_model(folder, site_folder_name(key));
    for (std::uint64_t n = 0;; ++n)
    {
        std::string path = numbered_file_path(stem, n);
        if (!model_file_exists(path))
            return path;
    }
}

// The file at path must be gone before the call, because the first rename would replace it. After
// 001 is removed, 002 moves to 001 and 003 to 002, and a missing 004 ends the loop. Working
// upwards keeps each target free. Paths remembered for the later files of the family are out of
// date afterwards.
bool rename_numbered_file(const std::string& path, CError& err)
{
    std::string stem;
    std::uint64_t number = 0;
    if (!split_numbered_path(path, stem, number))
    {
        err.set(CError::kFileError, kReporter, "rename_numbered_file", path);
        return false;
    }
    for (std::uint64_t k = number + 1;; ++k)
    {
        const std::string from = numbered_file_path(stem, k);
        if (!model_file_exists(from))
            return true;
        const std::string to = numbered_file_path(stem, k - 1);
        if (std::rename(to_native_path(from).c_str(), to_native_path(to).c_str()) != 0)
            return fail_with(err, "rename_numbered_file", from, errno);
    }
}

// ---- Tessal files --------------------------------------------------------------------------

bool read_whole_file(const std::string& model_path, std::uintmax_t limit, std::string& content)
{
    content.clear();
    std::FILE* file = std::fopen(to_native_path(model_path).c_str(), "rb");
    if (!file)
        return false;
    char buffer[8192];
    bool too_large = false;
    for (;;)
    {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got == 0)
            break;
        // Checked before appending, so content never grows beyond the limit. A file of exactly
        // limit bytes is accepted.
        if (content.size() + got > limit)
        {
            too_large = true;
            break;
        }
        content.append(buffer, got);
    }
    const bool read_failed = std::ferror(file) != 0;
    // fclose may change errno, so the reason of a failed read is kept across it. errno is then set
    // in each case, to 0 on success, and read_tessal_file relies on it to tell EFBIG from other
    // failures.
    const int saved = errno;
    std::fclose(file);
    errno = read_failed ? saved : too_large ? EFBIG : 0;
    return !read_failed && !too_large;
}

// The result points into content, which must outlive it and stay unchanged. "a\r\nb\n" gives "a"
// and "b", while an empty line in the middle is kept as an empty view.
std::vector<std::string_view> text_lines(std::string_view content)
{
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from < content.size())
    {
        std::size_t end = content.find('\n', from);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// The first line is the address and the others go through parse_tessal_line, which drops those
// without a comma. An empty file gives an empty address and no error, so callers should test err
// and not the returned text.
std::string read_tessal_file(const std::string& path, TessalList& tessals, CError& err)
{
    tessals.clear();
    std::string content;
    if (!read_whole_file(path, kMaxTessalFileBytes, content))
    {
        if (errno == EFBIG)
            err.set(CError::kFileError, kReporter, "read_tessal_file", path);
        else
            fail_with(err, "read_tessal_file", path, errno);
        return {};
    }

    std::string address;
    bool first = true;
    for (const std::string_view line : text_lines(content))
    {
        if (first)
        {
            address.assign(line);
            first = false;
            continue;
        }
        if (auto node = parse_tessal_line(line))
            tessals.push_back(std::move(node));
    }
    return address;
}

namespace
{

bool load_from_folder(std::string_view folder, std::string_view page_address, TessalList& tessals,
                      std::string& path, CError& err)
{
    tessals.clear();
    if (folder.empty())
    {
        err.set(CError::kPathNotFound, kReporter, "load_tessals", "Tessal");
        return false;
    }
    bool found = false;
    // path is set even when nothing is found, so the caller can pass it straight to
    // write_tessal_file for a new page.
    path = find_numbered_file(folder, page_address, found);
    if (!found)
        return true;
    // A fresh error object shows whether this read failed, whatever err held on entry.
    CError read_err;
    read_tessal_file(path, tessals, read_err);
    if (read_err.failed())
    {
        err = read_err;
        return false;
    }
    return true;
}

} // namespace

bool load_tessals(std::string_view page_address, TessalList& tessals, std::string& path,
                  CError& err)
{
    return load_from_folder(tessal_folder(), page_address, tessals, path, err);
}

// The path should come from load_tessals, find_tessal_file or next_free_tessal_file, so that its
// stem fits the address. Other files of the family keep their numbers unless the list is empty.
bool write_tessal_file(const std::string& path, std::string_view page_address,
                       const TessalList& tessals, CError& err)
{
    if (!ensure_folders_of(path))
        return fail_with(err, "write_tessal_file", path, errno);
    const std::string native = to_native_path(path);
    if (tessals.empty())
    {
        // A page that never had a file is no failure. The family is closed up in either case,
        // since a gap would end later searches too early.
        if (::unlink(native.c_str()) != 0 && errno != ENOENT)
            return fail_with(err, "write_tessal_file", path, errno);
        return rename_numbered_file(path, err);
    }
    // The address must be written exactly as it is later looked up, since find_numbered_file
    // compares this line byte for byte. One Tessal with flags 5 and the text ab follows as 5,"ab".
    std::string content(page_address);
    content += "\r\n";
    for (const auto& node : tessals)
    {
        if (!node)
            continue;
        content += std::to_string(node->flags);
        content += ",\"";
        append_escaped(content, node->text);
        content += "\"\r\n";
    }
    if (!write_file_atomically(native, content, 0600))
        return fail_with(err, "write_tessal_file", path, errno);
    return true;
}

bool find_tessal_file(std::string_view page_address, std::string& path)
{
    const std::string folder = tessal_folder();
    if (folder.empty())
        return false;
    bool found = false;
    // Whether the page has a file is not passed on: true says that path is usable, not that
    // something exists there.
    path = find_numbered_file(folder, page_address, found);
    return true;
}

bool next_free_tessal_file(std::string_view page_address, std::string& path)
{
    const std::string folder = tessal_folder();
    if (folder.empty())
        return false;
    path = next_free_numbered_file(folder, page_address);
    return true;
}

bool clear_tessal_folder(CError& err)
{
    const std::string folder = tessal_folder();
    if (folder.empty())
    {
        err.set(CError::kPathNotFound, kReporter, "clear_tessal_folder", "Tessal");
        return false;
    }
    const fs::path native = to_native_path(folder);
    std::error_code ec;
    fs::directory_iterator it(native, ec);
    // A missing folder counts as already clear, because the Tessal folder is created with the
    // first file written to it.
    if (ec)
        return ec == std::errc::no_such_file_or_directory
                   ? true
                   : fail_with(err, "clear_tessal_folder", folder, errno_of(ec));
    std::vector<fs::path> names;
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec)
            return fail_with(err, "clear_tessal_folder", folder, errno_of(ec));
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            names.push_back(it->path());
    }
    // Subfolders are not entered. unlink refuses a folder, so one whose name does not begin with
    // "." ends the clearing with an error.
    for (const fs::path& entry : names)
    {
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT)
            return fail_with(err, "clear_tessal_folder",
                             join_model(folder, entry.filename().string()), errno);
    }
    return true;
}

bool rename_tessal_file(const std::string& path, CError& err)
{
    return rename_numbered_file(path, err);
}

// ---- Deleting trees ------------------------------------------------------------------------

bool delete_tree(std::string_view pattern, bool keep_folder, CError& err)
{
    const std::size_t star = pattern.find('*');
    // Everything before the first "*" is the folder, and a pattern without one is taken whole.
    // "C:\x\*.*" gives "C:\x\" and then "C:\x". One character is left standing, so that a lone
    // separator still names the root.
    std::string folder(pattern.substr(0, star));
    while (folder.size() > 1 && is_separator(folder.back()))
        folder.pop_back();
    const std::string native = to_native_path(folder);
    if (folder.empty() || native.empty())
    {
        err.set(CError::kPathNotFound, kReporter, "delete_tree", pattern);
        return false;
    }
    return delete_folder_contents(fs::path(native), folder, keep_folder, err);
}

bool delete_report_pages(std::string_view folder, const std::vector<std::string>& names,
                         CError& err)
{
    const std::string native_folder = to_native_path(std::string(folder));
    if (native_folder.empty())
    {
        err.set(CError::kPathNotFound, kReporter, "delete_report_pages", folder);
        return false;
    }
    for (const std::string& name : names)
    {
        // A name with a separator could lead out of the folder, so such names are passed over
        // without an error.
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of("\\/") != std::string::npos)
            continue;
        const std::size_t dot = name.rfind('.');
        // Looks at the three characters after the last dot, in lower case: "a.htm" and "a.html"
        // pass, "a.HTM" and "a.htm.bak" do not.
        if (dot == std::string::npos || name.compare(dot + 1, 3, "htm") != 0)
            continue;
        std::string native = native_folder;
        native.append("/").append(name);
        struct stat info
        {
        };
        // lstat looks at a link itself, so a link to a folder is removed like a file, while a real
        // folder is left alone.
        if (::lstat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (::unlink(native.c_str()) != 0 && errno != ENOENT)
            return fail_with(err, "delete_report_pages", join_model(folder, name), errno);
    }
    return true;
}

// ---- Scratch folders -------------------------------------------------------------------------

CScratchFolders::CScratchFolders()
{
    const std::string temp = temp_folder();
    if (!temp.empty())
        m_root =
            join_model(to_model_path(temp), "Scratch" + std::to_string(++g_scratch_count) + "\\");
}

CScratchFolders::~CScratchFolders()
{
    // The two subfolders must go first, since rmdir removes the root only when it is empty. A root
    // that was never created makes rmdir fail, which does no harm.
    clear_undo_and_local();
    if (!m_root.empty())
        ::rmdir(to_native_path(m_root).c_str());
}

std::string CScratchFolders::undo_folder() const
{
    return m_root.empty() ? m_root : m_root + "Undo";
}

std::string CScratchFolders::local_folder() const
{
    return m_root.empty() ? m_root : m_root + "Local";
}

bool CScratchFolders::undo_path_of(std::string_view site_path, std::string& undo_path) const
{
    if (m_root.empty())
        return false;
    std::string start_root = get_start_root();
    to_forward_slashes(start_root);
    std::string relative(site_path);
    to_forward_slashes(relative);
    // A full path inside the start root is cut down to its part below it. Anything else must
    // already be site-relative, beginning with a single "/"; a drive path elsewhere or one
    // beginning with "//" is refused.
    if (!start_root.empty() && has_path_prefix(relative, start_root))
        make_site_relative(start_root, relative);
    else if (relative.empty() || relative.front() != '/' || starts_with(relative, "//"))
        return false;
    // A ".." segment would climb out of the undo folder.
    std::size_t from = 0;
    // Whole segments are compared, so "/a/../b" and "/a/.." are refused while "/a..b" passes.
    // After the last segment from becomes size + 1, which ends the loop.
    while (from <= relative.size())
    {
        std::size_t end = relative.find('/', from);
        if (end == std::string::npos)
            end = relative.size();
        if (relative.compare(from, end - from, "..") == 0)
            return false;
        from = end + 1;
    }
    to_backslashes(relative);
    // The relative path brings its own leading separator: "/img/a.gif" gives "...\Undo\img\a.gif".
    // restore_from_undo cuts the same prefix off again, so the two must stay in step.
    undo_path = undo_folder() + relative;
    return true;
}

bool CScratchFolders::save_to_undo(std::string_view site_file_path, CError& err)
{
    std::string undo_path;
    if (!undo_path_of(site_file_path, undo_path))
    {
        err.set(CError::kPathNotFound, kReporter, "save_to_undo", site_file_path);
        return false;
    }
    if (!ensure_folders_of(undo_path))
        return fail_with(err, "save_to_undo", undo_path, errno);
    std::string source(site_file_path);
    std::error_code ec;
    // An earlier undo copy of the same file is overwritten, so one step back is kept for each
    // path.
    fs::copy_file(to_native_path(source), to_native_path(undo_path),
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
        return fail_with(err, "save_to_undo", source, errno_of(ec));
    return true;
}

// Calls itself for each entry of a folder. The leading blank is the only mark of a folder, both in
// the argument and in restored, and is taken off before the path is used.
bool CScratchFolders::restore_from_undo(std::string_view site_path,
                                        std::vector<std::string>& restored, CError& err)
{
    restored.emplace_back(site_path);
    const bool is_folder = !site_path.empty() && site_path.front() == ' ';
    std::string path(site_path);
    if (is_folder)
        path.erase(0, path.find_first_not_of(" \t"));

    std::string undo_path;
    if (!undo_path_of(path, undo_path))
    {
        err.set(CError::kPathNotFound, kReporter, "restore_from_undo", path);
        return false;
    }
    // The site file lies at the start root + the same relative path, whatever form the
    // caller used.
    std::string start_root = get_start_root();
    to_forward_slashes(start_root);
    // Taking the undo folder's length off leaves the path below it with its leading separator,
    // already checked for ".." segments by undo_path_of.
    std::string relative = undo_path.substr(undo_folder().size());
    to_forward_slashes(relative);
    std::string target;
    join_path(start_root, relative, target);
    to_backslashes(target);

    if (!is_folder)
    {
        if (!ensure_folders_of(target))
            return fail_with(err, "restore_from_undo", target, errno);
        const std::string native_undo = to_native_path(undo_path);
        // The undo copy is removed only after the target has been replaced, so a failed restore
        // can be tried again.
        if (!copy_file_replacing(native_undo, to_native_path(target)))
            return fail_with(err, "restore_from_undo", target, errno);
        ::unlink(native_undo.c_str());
        return true;
    }

    // The folder itself is created first, so one that was empty is restored too.
    const std::string native_target = to_native_path(target);
    if (native_target.empty() || !ensure_folder_path(native_target))
        return fail_with(err, "restore_from_undo", target, errno);
    std::error_code ec;
    const fs::path native_undo = to_native_path(undo_path);
    fs::directory_iterator it(native_undo, ec);
    if (ec)
        return fail_with(err, "restore_from_undo", undo_path, errno_of(ec));
    // Collected before any is restored, because each restore removes its entry from the very
    // folder being listed.
    std::vector<std::string> children;
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec)
            return fail_with(err, "restore_from_undo", undo_path, errno_of(ec));
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        std::string child;
        join_path(path, name, child);
        const fs::file_status status = it->symlink_status(ec);
        if (!ec && fs::is_directory(status))
            child.insert(0, " ");
        children.push_back(std::move(child));
    }
    // Every entry is tried; the first failure is the one reported.
    bool ok = true;
    for (const std::string& child : children)
    {
        CError child_err;
        if (!restore_from_undo(child, restored, child_err) && ok)
        {
            ok = false;
            err = child_err;
        }
    }
    ::rmdir(native_undo.c_str());
    return ok;
}

void CScratchFolders::clear_undo_and_local()
{
    if (m_root.empty())
        return;
    // Errors are dropped because a folder that was never created also reports one. Both deletions
    // run, whatever the first gives.
    CError ignored;
    delete_tree(undo_folder() + "\\*.*", false, ignored);
    delete_tree(local_folder() + "\\*.*", false, ignored);
}
