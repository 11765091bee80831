/*
 * Reads and writes a binary stream of little-endian numbers, length-prefixed texts, counted lists
 * and tagged object references, laid out the way MFC's CArchive does it. An archive works in one
 * direction, fixed when it is made: writes are appended to m_bytes through write_raw, while reads
 * go through require, which checks the direction and the bytes left and refills the window from a
 * source if there is one. Errors leave as CArchiveException. Nothing in the stream names its
 * fields, so a reader has to ask for them in the order they were written.
 */
#include "core/archive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
// The tag word of an object reference: 0 is no object, 0xFFFF a class described in full, 0x7FFF an
// index that follows in 32 bits. Otherwise the top bit tells a class from an object and the low 15
// bits are the index. 0xFFFF and 0x7FFF have to be tested before the bits are taken apart.
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kBigIndexTag = 0x7FFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000u;

// Appends one code point in one to four bytes: the first byte carries the length in its high bits,
// the others six bits each. U+20AC takes three: 0xE2, 0x82, 0xAC. Surrogates are not rejected
// here; utf16le_to_utf8 replaces them before it calls.
void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out.push_back(static_cast<char>(code));
    }
    else if (code < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}
} // namespace

// ---- CArchiveException
// ---------------------------------------------------------------------------

CArchiveException::CArchiveException(Cause cause, std::string detail)
    : m_cause(cause), m_detail(std::move(detail))
{
    m_what = cause_name(cause);
    if (!m_detail.empty())
        m_what += ": " + m_detail;
}

const char* CArchiveException::cause_name(Cause cause)
{
    switch (cause)
    {
    case Cause::None:
        return "none";
    case Cause::Generic:
        return "generic";
    case Cause::ReadOnly:
        return "read only";
    case Cause::EndOfFile:
        return "end of file";
    case Cause::WriteOnly:
        return "write only";
    case Cause::BadIndex:
        return "bad index";
    case Cause::BadClass:
        return "bad class";
    case Cause::BadSchema:
        return "bad schema";
    case Cause::BadData:
        return "bad data";
    case Cause::WriteFailed:
        return "write failed";
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return "generic";
}

// ---- CArchive
// ------------------------------------------------------------------------------------

// How much a streaming archive asks its source for at a time: large enough that the calls cost
// nothing beside the records, small enough to stay in the caches.
constexpr std::size_t kWindowBytes = 1 << 20;

// Bytes given here are the whole stream, so the total is their size. The streaming for_loading
// sets the total again afterwards.
CArchive::CArchive(bool loading, std::string bytes, std::string path)
    : m_loading(loading), m_bytes(std::move(bytes)), m_path(std::move(path))
{
    m_total = m_bytes.size();
}

CArchive CArchive::for_loading(std::string bytes, std::string file_path)
{
    return CArchive(true, std::move(bytes), std::move(file_path));
}

// The window starts empty, and the first read that needs bytes calls the source. total_bytes is
// the limit that lengths and counts are checked against before the data has arrived.
CArchive CArchive::for_loading(ByteSource source, std::uint64_t total_bytes, std::string file_path)
{
    CArchive ar(true, {}, std::move(file_path));
    ar.m_source = std::move(source);
    ar.m_total = total_bytes;
    return ar;
}

// Makes at least n unread bytes available in m_bytes. With 6 bytes left in the window and 8
// needed, those 6 move to the front and the source is asked for the rest of a full window, or of
// the stream if that is shorter. Pointers into m_bytes are invalid afterwards.
void CArchive::fill_window(std::size_t n)
{
    // What was read goes; what is left moves to the front and the rest comes from the source.
    m_bytes.erase(0, m_position);
    // The window's start grows by what position loses, so the place in the stream stays the same.
    m_window_start += m_position;
    m_position = 0;
    // A single read larger than the window enlarges it to n. require has made sure that n is
    // within the bytes left and above what the window holds, so the resize below never cuts off
    // unread bytes.
    const std::size_t want = std::min<std::size_t>(std::max(n, kWindowBytes), bytes_left());
    std::size_t have = m_bytes.size();
    m_bytes.resize(want);
    while (have < want)
    {
        // The source may deliver less than asked; the loop goes on until the window is full. Only
        // 0 means the end.
        const std::size_t got = m_source ? m_source(m_bytes.data() + have, want - have) : 0;
        if (got == 0)
        {
            // The unfilled tail is dropped and the total lowered to what really came, before the
            // exception leaves.
            m_bytes.resize(have);
            m_total = m_window_start + have;
            fail(CArchiveException::Cause::EndOfFile,
                 "the file ended at byte " + std::to_string(m_total) + " while it was read");
        }
        have += got;
    }
}

CArchive CArchive::for_storing(std::string file_path)
{
    return CArchive(false, {}, std::move(file_path));
}

// Never returns. Callers rely on that: the code after a failed check goes on as if the check had
// held.
void CArchive::fail(CArchiveException::Cause cause, std::string detail)
{
    throw CArchiveException(cause, std::move(detail));
}

void CArchive::check_storing() const
{
    if (m_loading)
        fail(CArchiveException::Cause::ReadOnly, "write to a loading archive");
}

void CArchive::check_loading() const
{
    if (!m_loading)
        fail(CArchiveException::Cause::WriteOnly, "read from a storing archive");
}

// Each read passes through here before it touches m_bytes. The test against the whole stream comes
// first, so a damaged length fails before the window is enlarged for it.
void CArchive::require(std::size_t n, std::string_view what)
{
    check_loading();
    if (n > bytes_left())
        fail(CArchiveException::Cause::EndOfFile,
             std::string(what) + " at byte " + std::to_string(position()) + " needs " +
                 std::to_string(n) + " bytes, " + std::to_string(bytes_left()) + " left");
    if (m_bytes.size() - m_position < n)
        fill_window(n);
}

// Other write methods end here, so this one direction check covers them.
void CArchive::write_raw(std::string_view bytes)
{
    check_storing();
    m_bytes.append(bytes);
}

void CArchive::write_int(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    write_raw(std::string_view(b, 4));
}

// Values outside 32 bits are stored as the nearest limit instead of wrapping: 3,000,000,000
// becomes 2,147,483,647.
void CArchive::write_int_clamped(std::int64_t value)
{
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    write_int(static_cast<std::int32_t>(value < lo ? lo : (value > hi ? hi : value)));
}

void CArchive::write_word(std::uint16_t value)
{
    const char b[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    write_raw(std::string_view(b, 2));
}

void CArchive::write_short(std::int16_t value)
{
    write_word(static_cast<std::uint16_t>(value));
}

void CArchive::write_byte(std::uint8_t value)
{
    const char b = static_cast<char>(value);
    write_raw(std::string_view(&b, 1));
}

// The bits are copied to an integer and written lowest byte first by shifts, so the stream does
// not depend on the machine's byte order.
void CArchive::write_double(double value)
{
    std::uint64_t u = 0;
    static_assert(sizeof u == sizeof value);
    std::memcpy(&u, &value, sizeof u);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    write_raw(std::string_view(b, 8));
}

// Times take 32 bits in the stream, so seconds past 2,147,483,647 are stored as that limit.
void CArchive::write_time(std::int64_t seconds)
{
    write_int_clamped(seconds);
}

// Uses the shortest of three length forms: 5 bytes of text get the byte 5, 300 get 0xFF and the
// word 300, and 70,000 get 0xFF, 0xFFFF and a 32-bit length.
void CArchive::write_text(std::string_view text)
{
    const std::size_t n = text.size();
    if (n < 255)
    {
        write_byte(static_cast<std::uint8_t>(n));
    }
    else if (n < 0xFFFE)
    {
        write_byte(0xFF);
        write_word(static_cast<std::uint16_t>(n));
    }
    else
    {
        if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            fail(CArchiveException::Cause::Generic, "a text of more than 2 GB");
        write_byte(0xFF);
        write_word(0xFFFF);
        write_int(static_cast<std::int32_t>(n));
    }
    write_raw(text);
}

// Up to 65,534 entries fit in the word; 0xFFFF announces a 32-bit count, so a count of 65,535
// itself takes the long form.
void CArchive::write_count(std::size_t count)
{
    if (count < 0xFFFF)
    {
        write_word(static_cast<std::uint16_t>(count));
        return;
    }
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        fail(CArchiveException::Cause::Generic, "a collection of more than 2^31 entries");
    write_word(0xFFFF);
    write_int(static_cast<std::int32_t>(count));
}

void CArchive::write_text_array(const std::vector<std::string>& texts)
{
    write_count(texts.size());
    for (const std::string& t : texts)
        write_text(t);
}

// Writes only the head of the reference; the object's own fields are the caller's to write next.
// The class is described in full each time, never by index, though read_object_reference accepts
// both.
void CArchive::write_object_reference(std::string_view class_name, bool present)
{
    if (!present)
    {
        write_word(0);
        return;
    }
    write_word(kNewClassTag);
    write_word(1); // schema
    write_word(static_cast<std::uint16_t>(class_name.size()));
    write_raw(class_name);
}

// The serialize methods serve both directions, so one sequence of calls describes a record for
// loading and storing and the field order cannot drift apart.
void CArchive::serialize(std::int32_t& value)
{
    if (m_loading)
        value = read_int();
    else
        write_int(value);
}

void CArchive::serialize(std::string& text)
{
    if (m_loading)
        text = read_text();
    else
        write_text(text);
}

void CArchive::serialize(std::vector<std::string>& texts)
{
    if (m_loading)
        texts = read_text_array();
    else
        write_text_array(texts);
}

void CArchive::serialize_time(std::int64_t& seconds)
{
    if (m_loading)
        seconds = read_time();
    else
        write_time(seconds);
}

std::string CArchive::read_raw(std::size_t length)
{
    require(length, "bytes");
    // A copy, since the next refill erases the bytes already read.
    std::string out = m_bytes.substr(m_position, length);
    m_position += length;
    return out;
}

std::uint8_t CArchive::read_byte()
{
    require(1, "byte");
    return static_cast<std::uint8_t>(m_bytes[m_position++]);
}

std::uint16_t CArchive::read_word()
{
    require(2, "word");
    // The pointer is taken after require, which may have moved the buffer.
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
    m_position += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int16_t CArchive::read_short()
{
    return static_cast<std::int16_t>(read_word());
}

std::int32_t CArchive::read_int()
{
    require(4, "int");
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
    m_position += 4;
    const std::uint32_t u =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

double CArchive::read_double()
{
    require(8, "double");
    std::uint64_t u = 0;
    // Goes from the highest byte down, undoing the order of write_double.
    for (int i = 7; i >= 0; --i)
        u = (u << 8) |
            static_cast<unsigned char>(m_bytes[m_position + static_cast<std::size_t>(i)]);
    m_position += 8;
    double value = 0;
    std::memcpy(&value, &u, sizeof value);
    return value;
}

std::int64_t CArchive::read_time()
{
    return read_int();
}

// The length after a first byte of 0xFF (or the byte itself below it), without the wide tag.
std::size_t CArchive::read_length(std::uint8_t first, std::string_view what)
{
    // A byte below 0xFF is the length itself. Otherwise a word follows, and if that is 0xFFFF, a
    // 32-bit length: 0xFF, 0x2C, 0x01 gives 300.
    if (first < 0xFF)
        return first;
    const std::uint16_t word = read_word();
    if (word < 0xFFFF)
        return word;
    const std::int32_t length = read_int();
    if (length < 0)
        fail(CArchiveException::Cause::EndOfFile, std::string(what) + " with a negative length");
    return static_cast<std::size_t>(length);
}

// Returns narrow text byte for byte and turns wide text into UTF-8. The length is compared with
// the bytes left before the text is read, so the message can name the length.
std::string CArchive::read_text()
{
    const std::uint8_t first = read_byte();
    if (first == 0xFF)
    {
        // Peek for the wide tag 0xFFFE, which only a wide text has after the first 0xFF.
        require(2, "text length");
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
        if (p[0] == 0xFE && p[1] == 0xFF)
        {
            m_position += 2;
            const std::size_t units = read_length(read_byte(), "wide text");
            // The bytes left are halved rather than the units doubled, so the comparison cannot
            // overflow.
            if (units > bytes_left() / 2)
                fail(CArchiveException::Cause::EndOfFile,
                     "a wide text of " + std::to_string(units) + " units at byte " +
                         std::to_string(position()) + " runs past the end");
            return utf16le_to_utf8(read_raw(units * 2));
        }
    }
    const std::size_t length = read_length(first, "text");
    if (length > bytes_left())
        fail(CArchiveException::Cause::EndOfFile,
             "a text of " + std::to_string(length) + " bytes at byte " +
                 std::to_string(position()) + " runs past the end");
    return read_raw(length);
}

// min_entry_bytes is the least an entry can take in the stream. With 3,000 bytes left and entries
// of at least 4, a count above 750 is refused before the caller makes room for it. 0 turns the
// test off.
std::size_t CArchive::read_count(std::size_t min_entry_bytes)
{
    std::size_t count = read_word();
    if (count == 0xFFFF)
    {
        const std::int32_t big = read_int();
        if (big < 0)
            fail(CArchiveException::Cause::EndOfFile, "a negative count");
        count = static_cast<std::size_t>(big);
    }
    if (min_entry_bytes > 0 && count > bytes_left() / min_entry_bytes)
        fail(CArchiveException::Cause::EndOfFile, "a count of " + std::to_string(count) +
                                                      " at byte " + std::to_string(position()) +
                                                      " runs past the end");
    return count;
}

// For counts stored as a plain 32-bit number; unlike read_count there is no short form. The two
// are not interchangeable on the same data.
std::size_t CArchive::read_int_count(std::size_t min_entry_bytes)
{
    const std::int32_t n = read_int();
    if (n < 0)
        fail(CArchiveException::Cause::EndOfFile, "a negative count");
    const auto count = static_cast<std::size_t>(n);
    if (min_entry_bytes > 0 && count > bytes_left() / min_entry_bytes)
        fail(CArchiveException::Cause::EndOfFile, "a count of " + std::to_string(count) +
                                                      " at byte " + std::to_string(position()) +
                                                      " runs past the end");
    return count;
}

std::vector<std::string> CArchive::read_text_array()
{
    const std::size_t n = read_count(1); // a text takes at least its one-byte length
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(read_text());
    return out;
}

// Returns false for no object and true when the object's fields come next; a class other than the
// expected one throws. Classes and objects share one numbering from 1: the first object's class
// gets 1 and the object 2, so a tag of 0x8001 later means that class again, and its object gets 3.
bool CArchive::read_object_reference(std::string_view expected_class)
{
    const std::uint16_t tag = read_word();
    if (tag == 0)
        return false;
    std::string class_name;
    if (tag == kNewClassTag)
    {
        const std::uint16_t schema = read_word();
        const std::uint16_t length = read_word();
        class_name = read_raw(length);
        if (class_name != expected_class)
            fail(CArchiveException::Cause::BadClass, "class \"" + class_name + "\"");
        if (schema != 1)
            fail(CArchiveException::Cause::BadSchema,
                 "class \"" + class_name + "\" with schema " + std::to_string(schema));
        // Recorded only once name and schema are accepted, and before the object, because the
        // class takes the lower number.
        m_reference_classes.push_back(class_name);
    }
    else
    {
        std::uint32_t index = 0;
        bool is_class = false;
        if (tag == kBigIndexTag)
        {
            const auto big = static_cast<std::uint32_t>(read_int());
            is_class = (big & kBigClassTag) != 0;
            index = big & ~kBigClassTag;
        }
        else
        {
            is_class = (tag & kClassTag) != 0;
            index = tag & ~static_cast<std::uint32_t>(kClassTag);
        }
        if (!is_class)
            fail(CArchiveException::Cause::BadIndex, "a reference to object " +
                                                         std::to_string(index) +
                                                         ", which the stream cannot hold");
        // Index 0 is never given out, and an empty entry marks a number that belongs to an object,
        // not a class.
        if (index == 0 || index > m_reference_classes.size() ||
            m_reference_classes[index - 1].empty())
            fail(CArchiveException::Cause::BadIndex,
                 "a reference to class " + std::to_string(index) + ", which was not read before");
        if (m_reference_classes[index - 1] != expected_class)
            fail(CArchiveException::Cause::BadClass,
                 "class \"" + m_reference_classes[index - 1] + "\"");
    }
    // Leaving this entry out would shift the later class indexes by one.
    m_reference_classes.emplace_back(); // the object itself takes the next index
    return true;
}

// Converts pairs of bytes, low byte first. An odd last byte is left out, because the unit count is
// the size halved.
std::string utf16le_to_utf8(std::string_view units)
{
    std::string out;
    out.reserve(units.size());
    const auto unit_at = [&](std::size_t i)
    {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(units[2 * i]) |
                                          (static_cast<unsigned char>(units[2 * i + 1]) << 8));
    };
    const std::size_t n = units.size() / 2;
    for (std::size_t i = 0; i < n; ++i)
    {
        std::uint32_t u = unit_at(i);
        // A high surrogate joins with the low one after it: 0xD83D and 0xDE00 give 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The extra ++i steps over the second half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n)
        {
            const std::uint32_t low = unit_at(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD, the replacement character, since UTF-8
        // has no valid form for it. The unit after it is still converted by itself.
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        append_utf8(out, u);
    }
    return out;
}
