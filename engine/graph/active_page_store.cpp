/*
 * Keeps page entry sets in a map and mirrors them as small text files, one per page, beside a
 * version file holding the change counter. Loading walks the folder, parses each page file into
 * the map and then takes over the stored counter. Saving goes the other way: version file first,
 * then the page's file is written or, for an empty set, removed. The counter is not raised by
 * saving, so a change has to be counted before the save that should record it. Paths stay in model
 * form and are converted to native form just before a system call or write.
 */
#include "engine/graph/active_page_store.h"

#include "core/url.h"
#include "engine/io/file_errors.h"
#include "engine/storage/site_folders.h"
#include "platform/folders.h"
#include "platform/text_fields.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr std::string_view kReporter = "CActivePageStore";
constexpr std::string_view kVersionFile = "version.txt";
// No file we write comes near this; a larger one is not ours and is not read.
constexpr std::uintmax_t kMaxEntryFileBytes = std::uintmax_t{16} * 1024 * 1024;

// Adds a separator only when the folder lacks one, so "a" and "a\" both give "a\version.txt". An
// empty folder gives the bare name.
std::string in_folder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += name;
    return path;
}

// One text as one line: a CR or LF inside it would end the line early and let the rest pass
// for a line of its own.
void append_line(std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    out += "\r\n";
}

// The text exactly as append_line puts it in a file, less the closing CR LF: "a", LF, "b" becomes
// "a%0Ab". Page files are looked up by this form, because it is what their first line holds.
std::string as_line(std::string_view text)
{
    std::string line;
    append_line(line, text);
    line.resize(line.size() - 2);
    return line;
}

bool ensure_model_folder(std::string_view folder)
{
    std::string path(folder);
    // Trailing separators go, but a path that is only one separator keeps it.
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    const std::string native = to_native_path(path);
    return !native.empty() && ensure_folder_path(native, 0700);
}
} // namespace

// ---- Reading ---------------------------------------------------------------------------------

int CActivePageStore::read_entry_file(std::string& url, CActivePageNode& set,
                                      const std::string& path)
{
    // Both outputs are reset first, so a failed read leaves them empty rather than holding an
    // earlier page.
    set = CActivePageNode();
    url.clear();
    std::string content;
    if (!read_whole_file(path, kMaxEntryFileBytes, content))
        return 0;
    int line_number = 0;
    for (const std::string_view line : text_lines(content))
    {
        const int number = line_number++;
        if (number == 0)
            url.assign(line);
        else if (number == 1)
            set.ignore_flag = leading_decimal(line) != 0 ? 1 : 0;
        else
            set.entries.emplace_back(line);
    }
    return 1;
}

std::int64_t CActivePageStore::read_version_file() const
{
    std::string content;
    if (m_folder.empty() || !read_whole_file(in_folder(m_folder, kVersionFile), 4096, content))
        return 0;
    // Takes the first run of digits, with a minus sign directly before it: "v-12.5" gives -12. A
    // number too large for 64 bits gives 0, the same as no number.
    const std::size_t digit = content.find_first_of("0123456789");
    if (digit == std::string::npos)
        return 0;
    const std::size_t start = digit > 0 && content[digit - 1] == '-' ? digit - 1 : digit;
    std::int64_t value = 0;
    const auto result =
        std::from_chars(content.data() + start, content.data() + content.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// A missing version file reads as 0, so a store whose counter is still 0 counts as up to date with
// it.
bool CActivePageStore::is_up_to_date() const
{
    return m_counter == read_version_file();
}

void CActivePageStore::load_all()
{
    if (m_kept || m_folder.empty())
        return;
    const std::string native = to_native_path(m_folder);
    std::error_code ec;
    fs::directory_iterator it(native, ec);
    // The error_code forms keep a missing or unreadable folder from throwing. An error midway ends
    // the loop, and the sets read so far stay in the map.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        // Names beginning with "." are ".", ".." and what an interrupted save left behind.
        if (name.empty() || name.front() == '.' || name == kVersionFile)
            continue;
        std::string url;
        CActivePageNode set;
        if (read_entry_file(url, set, in_folder(m_folder, name)) == 1)
            m_map.set(url, set);
    }
    m_counter = read_version_file();
}

void CActivePageStore::entry_file_name(std::string_view url, std::string& path) const
{
    bool found = false;
    path = find_numbered_file(m_folder, as_line(url), found);
}

// ---- Writing ---------------------------------------------------------------------------------

bool CActivePageStore::write_entry_file(const std::string& path, std::string_view url,
                                        const CActivePageNode& set, CError& err) const
{
    std::string content;
    append_line(content, url);
    append_line(content, set.ignore_flag != 0 ? "1" : "0");
    for (const std::string& entry : set.entries)
        append_line(content, entry);
    if (write_file_atomically(to_native_path(path), content, 0600))
        return true;
    report_file_error(err, "save_entry", path, kReporter, errno);
    return false;
}

int CActivePageStore::save_entry(std::string_view url, const CActivePageNode* set, CError& err)
{
    if (m_folder.empty())
    {
        err.set(CError::kPathNotFound, kReporter, "save_entry", "Qrset");
        return 0;
    }
    // The version file goes first, so no page file changes while the folder still carries an older
    // counter that could not be replaced.
    const std::string version = in_folder(m_folder, kVersionFile);
    if (!ensure_model_folder(m_folder))
    {
        report_file_error(err, "save_entry", m_folder, kReporter, errno);
        return 0;
    }
    if (!write_file_atomically(to_native_path(version), std::to_string(m_counter) + "\r\n", 0600))
    {
        report_file_error(err, "save_entry", version, kReporter, errno);
        return 0;
    }

    std::string path;
    entry_file_name(url, path);
    // A null set means the one in the map. If the page has none there either, set stays null and
    // the file is removed below, as for an empty set.
    if (set == nullptr)
        set = find(url);
    if (set != nullptr && !set->is_empty())
        return write_entry_file(path, as_line(url), *set, err) ? 1 : 0;

    if (::unlink(to_native_path(path).c_str()) != 0)
    {
        if (errno != ENOENT)
            report_file_error(err, "save_entry", path, kReporter, errno);
        return 0; // no file: no gap either
    }
    // Only a real removal leaves a hole in the numbering, which is closed here. The result is
    // still 0 because no page file was written; err tells a failure apart.
    rename_numbered_file(path, err);
    return 0;
}

bool CActivePageStore::rename_entry(std::string_view old_url, std::string_view new_url, CError& err)
{
    const CActivePageNode* stored = find(old_url);
    if (stored == nullptr)
        return true;
    // A copy is needed because removing old_url destroys the set that stored points to.
    const CActivePageNode copy = *stored;
    // The removal and the insertion count as one change each: a counter of 7 becomes 9, and
    // save_entry below writes 9. Memory is moved before any file is touched, so a false return
    // still leaves the set under new_url.
    ++m_counter;
    m_map.remove(old_url);
    m_map.set(new_url, copy);
    ++m_counter;

    bool found = false;
    const std::string old_path = find_numbered_file(m_folder, as_line(old_url), found);
    if (found)
    {
        if (::unlink(to_native_path(old_path).c_str()) != 0 && errno != ENOENT)
        {
            report_file_error(err, "rename_entry", old_path, kReporter, errno);
            return false;
        }
        if (!rename_numbered_file(old_path, err))
            return false;
    }
    // The return value of save_entry is also 0 for an empty set, so failure is read from the error
    // instead. A fresh CError keeps an earlier failure in err from being taken for this one.
    CError save_err;
    save_entry(new_url, &copy, save_err);
    if (save_err.failed())
    {
        err = save_err;
        return false;
    }
    return true;
}

// ---- The folder of a site --------------------------------------------------------------------

std::string quorset_folder_of(std::string_view site_address)
{
    const std::string settings = site_info_folder();
    if (settings.empty())
        return {};
    std::string address(site_address);
    to_forward_slashes(address);
    // select_site_folder may have given this site another name than its own, when another site
    // had that one first; its marker tells.
    std::string name = current_site_folder_name();
    std::string marker;
    // The marker must equal the address with forward slashes, byte for byte. When it cannot be
    // read or differs, the name is derived from the address.
    if (!read_whole_file(in_folder(settings + name, "name.txt"), std::uintmax_t{64} * 1024,
                         marker) ||
        marker != address)
        name = site_folder_name(address);
    return settings + name + "\\Qrset\\";
}

// Nothing adds a separator after the root, so it must already end in one: "D:/s/" gives
// "D:\s\Config\Qrset\".
std::string managed_quorset_folder_of(std::string_view managed_site_root)
{
    std::string folder(managed_site_root);
    to_backslashes(folder);
    return folder + "Config\\Qrset\\";
}
