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
    /// matches nothing 3 "File not found: ".
    bool initialize(const std::string& pattern, CError& err);
    /// Makes the next matching entry current. After the last one err gets code 31 "Iterator out
    /// of bounds" and the last entry stays current. When an entry's details cannot be read, its
    /// name is current and err holds the translated code.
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
    bool advance(CError& err, std::string_view method, bool& found);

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
