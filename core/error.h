// error.h: the status record that carries every expected failure, and its message texts.
#pragma once

#include <string>
#include <string_view>

/// A status code and the subject it concerns. 82 means no error. A plain value, owned by one
/// thread; a thread reporting to another copies its record into one the other thread owns.
class CError
{
public:
    static constexpr int kNoError = 82;

    CError() = default;

    /// Stores the code and the subject. The class and method name the reporting site ("UNKNOWN"
    /// where the reporter cannot name one); callers always pass them so a call reads as a
    /// report, but the record keeps only the code and the subject.
    void set(int code, std::string_view class_name, std::string_view method_name,
             std::string_view subject);
    void reset() { m_code = kNoError; }

    bool ok() const { return m_code == kNoError; }
    bool failed() const { return m_code != kNoError; }
    /// True for the codes that file-system errors are translated into.
    bool is_file_error() const;

    int get_code() const { return m_code; }
    std::string get_subject() const { return m_subject; }
    /// The user-facing text of the code, with the subject placed as the code's form says.
    /// Texts come from the program's string table; a code without a text gives "Unknown error".
    std::string get_message() const;

private:
    int m_code = kNoError;
    std::string m_subject;
};

/// The one process-wide record: filled and thrown (as a pointer) only where a failure must
/// leave a constructor, when a file reader cannot allocate its buffers.
CError& process_error();

/// The string-table entry that holds the text of a code, or 0 when the code has no text of its
/// own. Exposed so the string table can be checked against the codes.
int message_entry_for_code(int code);
