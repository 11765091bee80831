/*
 * Walks one local folder entry by entry and reads the size, times and attributes of the current
 * entry. Starting a find splits the pattern into a folder, which is opened, and a name pattern;
 * one shared stepping routine then skips entries that do not match, both for the first entry and
 * for later ones. The open stream, the folder, the name and the last details live in the object,
 * and a new find closes the earlier one first. A second entrance looks up a single path without
 * opening a find, and falls back to a search ignoring case when the exact spelling is missing.
 */
#include "engine/io/directory.h"

#include "core/url.h"
#include "engine/io/file_errors.h"
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace
{

DIR* as_dir(void* dir)
{
    return static_cast<DIR*>(dir);
}

// "*" any run of characters, "?" any one; everything else literally. Iterative, with one
// backtrack point, so a hostile pattern costs at most name length times pattern length.
bool matches_wildcard(std::string_view pattern, std::string_view name)
{
    // Without this shortcut a name with no dot, such as "README", would fail on the literal ".".
    if (pattern == "*.*")
        return true;
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_n = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n]))
        {
            ++p;
            ++n;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            // The star first stands for nothing; its position and the current name position are
            // kept for a retry.
            star = p++;
            star_n = n;
        }
        else if (star != std::string_view::npos)
        {
            // On a mismatch the latest star takes one more character. "*.txt" on "a.b.txt" fails
            // at "b" after the first dot, restarts behind the star and succeeds from the second
            // dot.
            p = star + 1;
            n = ++star_n;
        }
        else
        {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && starts_with_no_case(a, b);
}

// The name in folder that equals name ignoring ASCII case: the exact name when it is there,
// else the first such name in byte order, so the answer does not depend on the listing's order.
bool name_ignoring_case(const std::string& folder, const std::string& name, std::string& found)
{
    // Joined without a separator, so folder must be empty or end in "/".
    const std::string exact = folder + name;
    struct stat info
    {
    };
    // lstat does not follow links, so a dangling symbolic link still counts as an exact name.
    if (::lstat(exact.c_str(), &info) == 0)
    {
        found = name;
        return true;
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return false;
    found.clear();
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string_view candidate = entry->d_name;
        // An empty found means no match yet. For "readme", with "Readme" and "README" on disk,
        // "README" wins because "E" sorts before "e".
        if (equals_ignoring_case(candidate, name) && (found.empty() || candidate < found))
            found.assign(candidate);
    }
    ::closedir(dir);
    return !found.empty();
}

// native with each level matched ignoring case where the exact name is missing; false when a
// level has no match at all.
bool resolve_ignoring_case(const std::string& native, std::string& resolved)
{
    resolved = native[0] == '/' ? "/" : "";
    std::size_t start = resolved.size();
    while (start < native.size())
    {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        const std::string level = native.substr(start, end - start);
        // After the last level start is one past the size, which is how the later test knows to
        // add no "/". For "a/B" the levels end at 1 and 3, so start becomes 2, then 4.
        start = end + 1;
        if (level.empty())
            continue;
        std::string found;
        if (level == "." || level == "..")
            found = level;
        else if (!name_ignoring_case(resolved, level, found))
            return false;
        resolved += found;
        if (start <= native.size())
            resolved += '/';
    }
    while (resolved.size() > 1 && resolved.back() == '/')
        resolved.pop_back();
    return true;
}
} // namespace

CDirectory::CDirectory(const std::string& pattern, CError& err)
{
    start(pattern, err, "constructor");
}

CDirectory::~CDirectory()
{
    close();
}

bool CDirectory::initialize(const std::string& pattern, CError& err)
{
    // start overwrites m_dir, so a stream still open here would leak.
    close();
    return start(pattern, err, "initialize");
}

void CDirectory::close()
{
    if (m_dir != nullptr)
        ::closedir(as_dir(m_dir));
    m_dir = nullptr;
}

void CDirectory::report_error(CError& err, std::string_view method, std::string_view subject,
                              int error_number)
{
    err.set(code_for_errno(error_number, FileErrorTable::Folders), "CDirectory", method, subject);
}

bool CDirectory::start(const std::string& pattern, CError& err, std::string_view method)
{
    std::string converted = pattern;
    // With a single separator one search finds the last level in both forms; pattern itself stays
    // unchanged for the error messages.
    std::replace(converted.begin(), converted.end(), '/', '\\');
    const auto last = converted.find_last_of('\\');
    std::string folder_part;
    if (last == std::string::npos)
    {
        // "C:name" or a bare name: the pattern names entries of the drive's root or of the
        // current folder.
        if (converted.size() >= 2 && converted[1] == ':')
        {
            folder_part = converted.substr(0, 2) + "\\";
            m_name_pattern = converted.substr(2);
        }
        else
        {
            folder_part = ".";
            m_name_pattern = converted;
        }
    }
    else
    {
        // "C:\site\*.htm" gives "C:\site\" and "*.htm". A pattern ending in a separator leaves an
        // empty name pattern, which matches no entry.
        folder_part = converted.substr(0, last + 1);
        m_name_pattern = converted.substr(last + 1);
    }
    std::string native = to_native_path(folder_part);
    if (native.empty())
    {
        err.set(CError::kPathNotFound, "CDirectory", method, pattern);
        return false;
    }
    if (native.back() != '/')
        native += '/';
    m_folder = native;

    DIR* dir = nullptr;
    int error_number = injected_file_fault(FileOp::OpenFolder);
    if (error_number == 0)
    {
        dir = ::opendir(m_folder.c_str());
        error_number = errno;
    }
    if (dir == nullptr)
    {
        // A missing folder is a path that was not found, not a file.
        if (error_number == ENOENT)
            error_number = ENOTDIR;
        report_error(err, method, pattern, error_number);
        return false;
    }
    // Must be set before advance, which reads the stream from it.
    m_dir = dir;
    bool found = false;
    if (!advance(err, method, found))
    {
        if (!found)
        {
            close();
            // advance sets err when the listing fails but not at a plain end, so a status still
            // good means nothing matched. This relies on err being good on entry.
            if (err.ok())
                err.set(CError::kFileNotFound, "CDirectory", method, pattern);
            return false;
        }
        return false; // the first entry is current, but its details could not be read
    }
    return true;
}

bool CDirectory::next_file(CError& err)
{
    if (m_dir == nullptr)
    {
        err.set(CError::kIteratorOutOfBounds, "CDirectory", "next_file", "UNKNOWN");
        return false;
    }
    bool found = false;
    if (advance(err, "next_file", found))
        return true;
    // Reaching the end does not close the stream, so is_open() stays true and a further call ends
    // here again.
    if (!found && err.ok())
        err.set(CError::kIteratorOutOfBounds, "CDirectory", "next_file", "UNKNOWN");
    return false;
}

bool CDirectory::advance(CError& err, std::string_view method, bool& found)
{
    DIR* dir = as_dir(m_dir);
    for (;;)
    {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        int fault = injected_file_fault(FileOp::ReadEntry);
        const dirent* entry = fault == 0 ? ::readdir(dir) : nullptr;
        if (entry == nullptr)
        {
            if (fault == 0)
                fault = errno;
            if (fault != 0)
            {
                // The listing itself failed. Asking again fails again (a lost network file
                // system, a /proc folder that refuses its listing), so the find ends here:
                // a caller that loops while entries come must not spin on the same error.
                close();
                report_error(err, method, m_folder, fault);
            }
            return false;
        }
        const std::string_view name = entry->d_name;
        if (!matches_wildcard(m_name_pattern, name))
            continue;
        found = true;
        // Copied before examine runs, because examine takes the hidden flag from m_name.
        m_name.assign(name);
        if (const int error_number = examine(::dirfd(dir), entry->d_name))
        {
            report_error(err, method, m_folder + m_name, error_number);
            return false;
        }
        return true;
    }
}

int CDirectory::examine(int dir_fd, const char* name)
{
    // Reset first, so an entry that cannot be examined does not show the details of the one before
    // it.
    m_size = 0;
    m_create_time = m_access_time = m_write_time = 0;
    m_attributes = 1;
    m_is_directory = false;
    if (const int fault = injected_file_fault(FileOp::ExamineEntry))
        return fault;
    struct statx st
    {
    };
    if (::statx(dir_fd, name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return errno;
    m_size = st.stx_size;
    m_access_time = st.stx_atime.tv_sec;
    m_write_time = st.stx_mtime.tv_sec;
    // The mask tells whether the file system supplied a birth time.
    m_create_time = (st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime.tv_sec : m_write_time;
    m_is_directory = S_ISDIR(st.stx_mode);
    if ((st.stx_mode & S_IWUSR) == 0)
        m_attributes += 2;
    // "." and ".." are not hidden. A file ".cfg" with mode 0444 gets 1 + 2 + 8 = 11.
    if (m_name.size() > 1 && m_name[0] == '.' && m_name != "..")
        m_attributes += 8;
    return 0;
}

bool CDirectory::initialize_entry(const std::string& path, CError& err)
{
    close();
    std::string native = to_native_path(path);
    // Trailing slashes would leave an empty last level; the root "/" is kept.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
    {
        err.set(CError::kPathNotFound, "CDirectory", "initialize", path);
        return false;
    }
    const std::size_t cut = native.rfind('/');
    m_folder = cut == std::string::npos ? std::string("./") : native.substr(0, cut + 1);
    m_name = cut == std::string::npos ? native : native.substr(cut + 1);
    m_name_pattern.clear();
    int error_number = examine(AT_FDCWD, native.c_str());
    // Only a missing path leads to the search ignoring case; other errors, such as a denied
    // permission, are reported at once. If the search finds nothing, the first error stands.
    if ((error_number == ENOENT || error_number == ENOTDIR) && is_case_sensitive() != 1)
    {
        std::string on_disk;
        if (resolve_ignoring_case(native, on_disk))
        {
            const std::size_t slash = on_disk.rfind('/');
            m_folder =
                slash == std::string::npos ? std::string("./") : on_disk.substr(0, slash + 1);
            m_name = slash == std::string::npos ? on_disk : on_disk.substr(slash + 1);
            error_number = examine(AT_FDCWD, on_disk.c_str());
        }
    }
    if (error_number != 0)
    {
        report_error(err, "initialize", path, error_number);
        return false;
    }
    return true;
}
