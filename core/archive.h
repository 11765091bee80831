// archive.h: the byte encodings of the site-map file: numbers, texts, counts, ids and the one
// object reference of the stream, read from or written to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// Why a load or save failed. The numbers are those the program's messages and the dump tool
/// print; `Generic` covers a failed memory check and an archive the program itself refused.
class CArchiveException : public std::exception
{
public:
    enum class Cause
    {
        None = 0,
        Generic = 1,
        ReadOnly = 2,
        EndOfFile = 3,
        WriteOnly = 4,
        BadIndex = 5,
        BadClass = 6,
        BadSchema = 7,
        BadData = 8, // a record that contradicts another: a duplicate id or path, a cycle
        WriteFailed = 9,
    };

    CArchiveException(Cause cause, std::string detail);

    Cause cause() const { return m_cause; }
    /// The kind in words ("end of file", "bad class", ...), for messages and the dump tool.
    static const char* cause_name(Cause cause);
    const std::string& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Cause m_cause;
    std::string m_detail;
    std::string m_what;
};

/// One direction of one site-map stream. A loading archive reads from bytes it is given (the
/// whole file) or from a source it asks for them a window at a time, so a big file is never
/// held whole; a storing archive collects bytes that its owner then writes to the file in one
/// atomic step. Every read checks the bytes left first and throws end of file, so a length or
/// count that runs past the end is refused before anything is allocated for it.
class CArchive
{
public:
    /// Gives up to size bytes at out and returns how many it gave (0 only at the end of its
    /// bytes); throws what it likes on a read error, which the archive lets through.
    using ByteSource = std::function<std::size_t(char* out, std::size_t size)>;

    static CArchive for_loading(std::string bytes, std::string file_path);
    /// An archive over total_bytes bytes that source gives in order. A source that ends early
    /// makes the read that needs the missing bytes fail as end of file.
    static CArchive for_loading(ByteSource source, std::uint64_t total_bytes,
                                std::string file_path);
    static CArchive for_storing(std::string file_path);

    bool is_loading() const { return m_loading; }
    bool is_storing() const { return !m_loading; }
    /// The path of the file the archive stands for (a site map records where it was saved).
    const std::string& file_path() const { return m_path; }

    // ---- Writing ------------------------------------------------------------------------------
    void write_int(std::int32_t value);
    /// A 64-bit value in the format's 32-bit field: values past the range are clamped to it.
    void write_int_clamped(std::int64_t value);
    void write_word(std::uint16_t value);
    void write_short(std::int16_t value);
    void write_byte(std::uint8_t value);
    void write_double(double value);
    /// Seconds since 1970 in the format's int: 0 stays "no time"; a time past 2038 is clamped.
    void write_time(std::int64_t seconds);
    void write_text(std::string_view text);
    void write_count(std::size_t count);
    void write_text_array(const std::vector<std::string>& texts);
    void write_raw(std::string_view bytes);
    /// Room for about that many bytes, so a big stream does not grow by copying; what is not
    /// written is never touched.
    void reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
    /// The object reference: absent (word 0), or a new object of class_name with schema 1.
    void write_object_reference(std::string_view class_name, bool present);

    // ---- Either direction: writes the value when storing, reads it into value when loading ----
    void serialize(std::int32_t& value);
    void serialize(std::string& text);
    void serialize(std::vector<std::string>& texts);
    void serialize_time(std::int64_t& seconds);

    // ---- Reading ------------------------------------------------------------------------------
    std::int32_t read_int();
    std::uint16_t read_word();
    std::int16_t read_short();
    std::uint8_t read_byte();
    double read_double();
    std::int64_t read_time();
    /// A text in the one-byte, word or int length form, or the wide form (UTF-16LE, made UTF-8).
    std::string read_text();
    /// A count, checked against the bytes left: each entry takes at least min_entry_bytes.
    std::size_t read_count(std::size_t min_entry_bytes = 1);
    /// A count held in a plain int (the older versions' realm and alias numbers), checked the
    /// same way; a negative number is refused.
    std::size_t read_int_count(std::size_t min_entry_bytes = 1);
    std::vector<std::string> read_text_array();
    std::string read_raw(std::size_t length);
    /// Reads an object reference and checks its class: false when the reference is the word 0.
    /// A class other than expected_class is "bad class", another schema "bad schema"; a
    /// back-reference is accepted when it names a class read before (a new object of it follows),
    /// and refused as "bad index" when it names an object (the stream holds one object at most).
    bool read_object_reference(std::string_view expected_class);

    /// Bytes not read yet (loading), or written so far (storing).
    std::size_t bytes_left() const
    {
        return m_loading ? static_cast<std::size_t>(m_total - m_window_start - m_position)
                         : m_bytes.size();
    }
    /// Bytes read so far (loading); 0 when storing.
    std::size_t position() const { return static_cast<std::size_t>(m_window_start + m_position); }
    /// The bytes written so far; the storing archive's result.
    const std::string& bytes() const { return m_bytes; }
    std::string take_bytes() { return std::move(m_bytes); }

    /// Throws end of file unless n more bytes can be read.
    void require(std::size_t n, std::string_view what);
    [[noreturn]] static void fail(CArchiveException::Cause cause, std::string detail);

private:
    CArchive(bool loading, std::string bytes, std::string path);
    void check_storing() const;
    void check_loading() const;
    std::size_t read_length(std::uint8_t first, std::string_view what);
    /// Moves the window on so that it holds at least n bytes from the read position.
    void fill_window(std::size_t n);

    bool m_loading;
    // Loading: the bytes from m_window_start of the stream on (the whole stream without a
    // source); m_position is the read position in them. Storing: the bytes written.
    std::string m_bytes;
    std::size_t m_position = 0;
    ByteSource m_source;
    std::uint64_t m_total = 0;        // the stream's length (loading)
    std::uint64_t m_window_start = 0; // where m_bytes begins in the stream
    std::string m_path;
    // Classes and objects of object references, counted together from 1 in order of appearance.
    std::vector<std::string> m_reference_classes; // "" for an object entry
};

/// Converts UTF-16LE units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16le_to_utf8(std::string_view units);
