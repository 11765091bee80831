// directory.h: the entries of a local folder, one at a time.
#pragma once

#include "core/error.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

/// An iterator over the entries of a local folder that match a name pattern ("*" and "?"
/// wildcards; "*.*" matches every name), as in "C:\home\ann\site\*.*". The first entry is
/// current once the find has started; callers loop on next_file while the status is good.
/// The folder's "." and ".." entries are listed too. Symbolic links are described by what they
/// point to. Owned by one thread.
///
/// Two kinds of failure, told apart by is_open() afterwards:
/// - an entry that cannot be examined (a dangling or looping symbolic link, an entry removed
///   meanwhile): its name is current, err holds its code and the find stays open, so the next
///   next_file goes on with the following entry;
/// - the folder itself cannot be read any further (an I/O error, a lost network file system, a
///   folder of /proc that refuses its listing): the find closes itself and err holds the code;
///   a later next_file gives 31, so a caller's loop ends.
class CDirectory
{
public:
    /// No find open.
    CDirectory() = default;
    /// Starts a find over the pattern (model or native form); failure as report_error with
    /// method "constructor" and the pattern as subject.
    CDirectory(const std::string& pattern, CError& err);
    ~CDirectory();
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;

    /// Closes an open find, then starts one as the constructor does; failure method
    /// "initialize". A folder that does not exist gives 18 "Path not found: ", a pattern that
    /// matches nothing 3 "File not found: ". When the first matching entry cannot be examined
    /// the result is false but the find is open with that entry current (see above).
    bool initialize(const std::string& pattern, CError& err);
    /// The entry of the one file or folder that path names (model or native form), for a
    /// caller that wants its size, times and attributes: its name is taken literally, so a "*"
    /// or "?" in it matches only itself. When the site is not case-sensitive (its keys are
    /// lower-cased, core's is_case_sensitive), a name on disk that differs only in case matches
    /// too, for every level of the path; the exact spelling wins where both exist. No find is
    /// left open: next_file gives 31. Failure method "initialize", the path as subject.
    bool initialize_entry(const std::string& path, CError& err);
    /// Makes the next matching entry current. After the last one err gets code 31 "Iterator out
    /// of bounds" and the last entry stays current. When an entry's details cannot be read, its
    /// name is current and err holds the translated code; when the folder cannot be read any
    /// further, the find is closed and err holds the code.
    bool next_file(CError& err);
    /// Ends the find, if one is open.
    void close();
    bool is_open() const { return m_dir != nullptr; }

    const std::string& name() const { return m_name; }
    std::uint64_t size() const { return m_size; }
    /// Seconds since 1970. The creation time is the last-write time where the file system keeps
    /// no birth time.
    std::int64_t create_time() const { return m_create_time; }
    std::int64_t access_time() const { return m_access_time; }
    std::int64_t write_time() const { return m_write_time; }
    /// 1 always; +2 read-only (no write permission for the owner); +8 hidden (a name beginning
    /// with "."). This file system keeps no archive or system bits, so +4 and +16 never occur.
    std::int32_t attribute_flags() const { return m_attributes; }
    bool is_directory() const { return m_is_directory; }

    /// The folders table of the translation of errno values, with reporter "CDirectory".
    static void report_error(CError& err, std::string_view method, std::string_view subject,
                             int error_number = errno);

private:
    bool start(const std::string& pattern, CError& err, std::string_view method);
    // Moves to the next entry whose name matches; false at the end or on a failure (err set).
    // found: an entry was made current (its examination may still have failed).
    bool advance(CError& err, std::string_view method, bool& found);
    // Takes the values of the entry name of the folder open as dir_fd; an errno value on failure.
    int examine(int dir_fd, const char* name);

    void* m_dir = nullptr; // the open DIR
    std::string m_folder;  // native, ending in "/"
    std::string m_name_pattern;
    std::string m_name;
    std::uint64_t m_size = 0;
    std::int64_t m_create_time = 0;
    std::int64_t m_access_time = 0;
    std::int64_t m_write_time = 0;
    std::int32_t m_attributes = 0;
    bool m_is_directory = false;
};
