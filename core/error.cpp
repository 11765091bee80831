/*
 * Turns a status code and its subject into the text a user reads. One switch maps the code to a
 * string-table entry and a form, and get_message() loads that entry and joins the subject to it as
 * the form says. message_entry_for_code() reads the same switch, so a check of the string table
 * and the messages cannot disagree. A record holds one failure at a time: set() overwrites the one
 * before.
 */
#include "core/error.h"

#include "platform/string_table.h"

namespace
{
// How the subject joins the code's text.
enum class Form
{
    TextNewlineSubject, // text, CR LF, subject
    TextSubject,        // text immediately followed by the subject
    TextOnly,
    DiskNotReady, // "The disk ", the drive (two characters of the subject), " is not ready."
    NewlineSubject,
};

// Entry 0 means there is no text to load; the form then tells a code whose message is the subject
// alone from a code that is unknown.
struct MessageRow
{
    int entry;
    Form form;
};

constexpr int kUnknownErrorEntry = 6067;
// The two halves of one sentence; get_message() puts the drive between them.
constexpr int kDiskEntry = 6065;
constexpr int kNotReadyEntry = 6066;

// Recognised by entry 0 together with a form other than NewlineSubject, so that form must not be
// used here.
constexpr MessageRow kNoRow{0, Form::TextNewlineSubject};

// Entries do not follow the order of the codes (2 gives 6210, 3 gives 6001), so they cannot be
// computed from them. Codes left out, such as 27, 42 and 70, reach the default and read as
// unknown.
constexpr MessageRow row_for(int code)
{
    using F = Form;
    switch (code)
    {
    case 0:
        return {6063, F::TextNewlineSubject};
    case 1:
        return {6000, F::TextNewlineSubject};
    case 2:
        return {6210, F::TextOnly};
    case 3:
        return {6001, F::TextNewlineSubject};
    case 4:
        return {6010, F::TextSubject};
    case 5:
        return {6008, F::TextOnly};
    case 6:
        return {6009, F::TextOnly};
    case 7:
        return {6021, F::TextSubject};
    case 8:
        return {6002, F::TextSubject};
    case 9:
        return {6003, F::TextSubject};
    case 10:
        return {6004, F::TextSubject};
    case 11:
        return {6005, F::TextSubject};
    case 12:
        return {6006, F::TextNewlineSubject};
    case 13:
        return {6007, F::TextNewlineSubject};
    case 14:
        return {6022, F::TextSubject};
    case 15:
        return {6023, F::TextOnly};
    case 16:
        return {6024, F::TextSubject};
    case 17:
        return {6025, F::TextSubject};
    case 18:
        return {6026, F::TextSubject};
    case 19:
        return {6027, F::TextSubject};
    case 20:
        return {6028, F::TextSubject};
    case 21:
        return {kDiskEntry, F::DiskNotReady};
    case 22:
        return {6016, F::TextNewlineSubject};
    case 23:
        return {6017, F::TextNewlineSubject};
    case 24:
        return {6018, F::TextSubject};
    case 25:
        return {6019, F::TextNewlineSubject};
    case 26:
        return {6029, F::TextSubject};
    case 29:
        return {6011, F::TextOnly};
    case 30:
        return {6030, F::TextNewlineSubject};
    case 31:
        return {6012, F::TextNewlineSubject};
    case 32:
        return {6013, F::TextNewlineSubject};
    case 33:
        return {6031, F::TextNewlineSubject};
    case 34:
        return {6032, F::TextNewlineSubject};
    case 35:
        return {6033, F::TextNewlineSubject};
    case 36:
        return {6034, F::TextNewlineSubject};
    case 37:
        return {6035, F::TextNewlineSubject};
    case 38:
        return {6036, F::TextNewlineSubject};
    case 39:
        return {6037, F::TextNewlineSubject};
    case 41:
        return {6038, F::TextNewlineSubject};
    case 43:
        return {6039, F::TextNewlineSubject};
    case 44:
        return {6040, F::TextNewlineSubject};
    case 45:
        return {6041, F::TextNewlineSubject};
    case 46:
        return {6042, F::TextNewlineSubject};
    case 47:
        return {6043, F::TextNewlineSubject};
    case 48:
        return {6044, F::TextNewlineSubject};
    case 49:
        return {6045, F::TextNewlineSubject};
    case 50:
        return {6046, F::TextNewlineSubject};
    case 52:
        return {6047, F::TextNewlineSubject};
    case 53:
        return {6048, F::TextNewlineSubject};
    case 54:
        return {6049, F::TextNewlineSubject};
    case 55:
        return {6050, F::TextNewlineSubject};
    case 56:
        return {6051, F::TextNewlineSubject};
    case 57:
        return {6226, F::TextNewlineSubject};
    case 58:
        return {6052, F::TextNewlineSubject};
    case 59:
        return {6053, F::TextNewlineSubject};
    case 60:
        return {6054, F::TextNewlineSubject};
    case 61:
        return {6055, F::TextNewlineSubject};
    case 62:
        return {6056, F::TextNewlineSubject};
    case 63:
        return {6057, F::TextNewlineSubject};
    case 64:
        return {6058, F::TextNewlineSubject};
    case 66:
        return {6020, F::TextNewlineSubject};
    case 67:
        return {6059, F::TextNewlineSubject};
    case 69:
        return {6060, F::TextNewlineSubject};
    case 71:
        return {6061, F::TextNewlineSubject};
    // Has entry 0 like an unknown code, and only its form keeps get_message() from answering with
    // the unknown-error text.
    case 72:
        return {0, F::NewlineSubject};
    case 73:
        return {6064, F::TextNewlineSubject};
    case 81:
        return {6014, F::TextNewlineSubject};
    case CError::kNoError:
        return {6015, F::TextNewlineSubject};
    default:
        return kNoRow;
    }
}

// The English text of an entry, for a program started without its string table.
std::string text_of(int entry)
{
    std::string text = load_string(entry);
    // Only the fallback entry has a built-in text. Any other entry that loads empty stays empty,
    // and the message is then whatever its form adds, such as the line break and the subject.
    if (text.empty() && entry == kUnknownErrorEntry)
        text = "Unknown error";
    return text;
}
} // namespace

void CError::set(int code, std::string_view /*class_name*/, std::string_view /*method_name*/,
                 std::string_view subject)
{
    m_code = code;
    // Copies the characters, so the caller's buffer need not outlive the call. reset() changes the
    // code alone, and this text stays until the next set().
    m_subject.assign(subject);
}

// A list of single codes, not a range: 4, 8 to 13 and 20 give false. A new code counts as a file
// error only once it is added here.
bool CError::is_file_error() const
{
    switch (m_code)
    {
    case 3:
    case 5:
    case 6:
    case 7:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 21:
        return true;
    default:
        return false;
    }
}

std::string CError::get_message() const
{
    const MessageRow row = row_for(m_code);
    // Must come before the switch: the form of kNoRow is TextNewlineSubject, which would load
    // entry 0. Code 27 with subject "a.htm" gives the unknown-error text, CR LF, "a.htm".
    if (row.entry == 0 && row.form != Form::NewlineSubject)
        return text_of(kUnknownErrorEntry) + "\r\n" + m_subject;
    switch (row.form)
    {
    case Form::TextNewlineSubject:
        return text_of(row.entry) + "\r\n" + m_subject;
    case Form::TextSubject:
        return text_of(row.entry) + m_subject;
    case Form::TextOnly:
        return text_of(row.entry);
    case Form::DiskNotReady:
        // From "C:\site" this takes "C:". A shorter or empty subject gives what it has, since
        // substr from position 0 does not throw.
        return text_of(kDiskEntry) + m_subject.substr(0, 2) + text_of(kNotReadyEntry);
    case Form::NewlineSubject:
        return "\r\n" + m_subject;
    }
    return text_of(kUnknownErrorEntry) + "\r\n" + m_subject;
}

CError& process_error()
{
    // Built on the first call and shared by all callers, so a later set() replaces what an earlier
    // caller stored. Only its construction is guarded against concurrent calls, not its use.
    static CError record;
    return record;
}

// Code 72 gives 0 although it has a message form, and code 21 gives only 6065. Entries 6066 and
// 6067 are not returned for any code, so a table check must cover them separately.
int message_entry_for_code(int code)
{
    return row_for(code).entry;
}
