/*
 * Checks the bytes an archive stores, the values it loads from them and the cause it reports when
 * they are bad. The round-trip tests store values, compare the stream with hex written out by
 * hand, then load the same bytes and read the values back in the order they were written.
 * Malformed streams go through a helper that turns the exception into a value to compare. The last
 * test feeds the archive from a callback in pieces of odd sizes and expects the same values as
 * from memory.
 */
#include "core/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
// Stops at the shorter of n and the text, so a stream that came out too short gives a failed
// comparison and not a read past its end.
std::string hex_prefix(const std::string& bytes, std::size_t n)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n && i < bytes.size(); ++i)
    {
        // Goes through unsigned char because plain char may be signed: 0xFE would then be -2 and
        // its shift a negative index. As 254 it gives digits 15 and 14, "FE".
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

CArchive loading(std::string bytes)
{
    return CArchive::for_loading(std::move(bytes), "/tmp/x.vpx");
}

// Gives None when the reader finishes without throwing, so accepting bad bytes fails the caller's
// comparison. A plain function pointer is enough because the lambdas passed in capture nothing.
CArchiveException::Cause cause_of_reading(std::string bytes, void (*read)(CArchive&))
{
    CArchive ar = loading(std::move(bytes));
    try
    {
        read(ar);
    }
    catch (const CArchiveException& e)
    {
        return e.cause();
    }
    return CArchiveException::Cause::None;
}
} // namespace

// The prefix takes 1, 3 or 7 bytes. Up to 254 the length is a single byte; 255 is written as FF
// and the word 00FF, low byte first. The word form ends at 65533, since 0xFFFE marks wide text and
// 0xFFFF announces a 32-bit length: 65534 becomes FF, FFFF, FEFF0000. The rows sit on both sides
// of each switch.
TEST(Archive, TextLengthsTakeTheirThreeForms)
{
    struct Row
    {
        std::size_t length;
        std::string prefix; // hex of the bytes before the text
    };
    const Row rows[] = {
        {0, "00"},
        {254, "FE"},
        {255, "FFFF00"},
        {65533, "FFFDFF"},
        {65534, "FFFFFFFEFF0000"},
        {70000, "FFFFFF70110100"},
    };
    for (const Row& row : rows)
    {
        CArchive out = CArchive::for_storing("/tmp/x.vpx");
        out.write_text(std::string(row.length, 'a'));
        EXPECT_EQ(hex_prefix(out.bytes(), row.prefix.size() / 2), row.prefix) << row.length;
        // Two hex digits stand for one byte, so length 255 with "FFFF00" must give 255 + 3 = 258
        // bytes in total.
        EXPECT_EQ(out.bytes().size(), row.length + row.prefix.size() / 2);
        CArchive in = loading(out.bytes());
        EXPECT_EQ(in.read_text(), std::string(row.length, 'a'));
        EXPECT_EQ(in.bytes_left(), 0u);
    }
}

TEST(Archive, NumbersAreLittleEndianAndCountsGrowPastAWord)
{
    CArchive out = CArchive::for_storing("");
    out.write_int(-2);
    out.write_word(0x1234);
    out.write_short(-1);
    out.write_byte(7);
    out.write_double(1.5);
    out.write_count(3);
    out.write_count(0xFFFF);
    EXPECT_EQ(hex_prefix(out.bytes(), 9), "FEFFFFFF3412FFFF07");
    // The first nine bytes are 4 + 2 + 2 + 1 and the double takes eight more, so the counts begin
    // at offset 17. 3 fits in a word; 0xFFFF is itself the escape value and so is written as FFFF
    // followed by the 32-bit FFFF0000.
    EXPECT_EQ(hex_prefix(out.bytes().substr(17), 8), "0300FFFFFFFF0000");

    // A count is checked against the bytes that remain, so 65536 bytes of padding follow to leave
    // room for the 65535 entries announced last.
    CArchive in = loading(out.bytes() + std::string(0x10000, 'x'));
    EXPECT_EQ(in.read_int(), -2);
    EXPECT_EQ(in.read_word(), 0x1234);
    EXPECT_EQ(in.read_short(), -1);
    EXPECT_EQ(in.read_byte(), 7);
    EXPECT_EQ(in.read_double(), 1.5);
    EXPECT_EQ(in.read_count(), 3u);
    EXPECT_EQ(in.read_count(), 0xFFFFu);
}

TEST(Archive, ValuesPastTheInt32RangeAreClamped)
{
    // 2^40 does not fit in 32 bits, and keeping its low half would give 0. The stored value must
    // stick at the nearest limit instead, for times as for integers.
    CArchive out = CArchive::for_storing("");
    out.write_time(std::int64_t{1} << 40);
    out.write_int_clamped(-(std::int64_t{1} << 40));
    out.write_int_clamped(5'000'000'000);
    CArchive in = loading(out.bytes());
    EXPECT_EQ(in.read_time(), INT32_MAX);
    EXPECT_EQ(in.read_int(), INT32_MIN);
    EXPECT_EQ(in.read_int(), INT32_MAX);
}

// The length byte 4 counts UTF-16 units, not characters: the first two characters take one unit
// each and the surrogate pair D83D DE00 takes two. With 4 bytes of prefix and 8 of text the stream
// has 12 bytes, a size given explicitly because the literal contains zero bytes.
TEST(Archive, WideTextsAreReadAsUtf8)
{
    // 0xFF, the wide tag 0xFFFE, 3 units: "é", "€", then a pair for U+1F600.
    const std::string bytes("\xFF\xFE\xFF\x04\xE9\x00\xAC\x20\x3D\xD8\x00\xDE", 12);
    CArchive in = loading(bytes);
    EXPECT_EQ(in.read_text(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(in.bytes_left(), 0u);
    // A lone surrogate becomes the replacement character.
    EXPECT_EQ(utf16le_to_utf8(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");
}

TEST(Archive, LengthsAndCountsPastTheEndAreRefusedBeforeAllocating)
{
    using Cause = CArchiveException::Cause;
    struct Row
    {
        const char* name;
        std::string bytes;
        void (*read)(CArchive&);
    };
    // The announced sizes are far beyond what follows: 0x7FFFFFFF characters, as many entries of 8
    // bytes, 0x10000000 texts, or 16 wide units with two bytes left. An int count of -1 must fail
    // the same way. The literals are split before "ab" because a hex escape would otherwise take a
    // and b as further digits.
    const Row rows[] = {
        {"truncated int", std::string("\x01\x02", 2), [](CArchive& a) { a.read_int(); }},
        {"2 GB text", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7),
         [](CArchive& a) { a.read_text(); }},
        {"text one byte short",
         std::string("\x03"
                     "ab",
                     3),
         [](CArchive& a) { a.read_text(); }},
        {"2^31 entries", std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6),
         [](CArchive& a) { a.read_count(8); }},
        {"huge text array", std::string("\xFF\xFF\x00\x00\x00\x10", 6),
         [](CArchive& a) { a.read_text_array(); }},
        {"negative int count", std::string("\xFF\xFF\xFF\xFF", 4),
         [](CArchive& a) { a.read_int_count(); }},
        {"wide text past the end",
         std::string("\xFF\xFE\xFF\x10"
                     "ab",
                     6),
         [](CArchive& a) { a.read_text(); }},
        {"empty stream", std::string(), [](CArchive& a) { a.read_byte(); }},
    };
    for (const Row& row : rows)
        EXPECT_EQ(cause_of_reading(row.bytes, row.read), Cause::EndOfFile) << row.name;
}

TEST(Archive, ObjectReferencesCheckClassSchemaAndIndex)
{
    using Cause = CArchiveException::Cause;
    // A null reference is the word 0. A new class is FFFF, then schema 1, name length 12 (0C00)
    // and the name, so the two references put 2 + 6 = 8 bytes before the text.
    CArchive out = CArchive::for_storing("");
    out.write_object_reference("CSiteManager", false);
    out.write_object_reference("CSiteManager", true);
    EXPECT_EQ(hex_prefix(out.bytes(), 8), "0000FFFF01000C00");
    EXPECT_EQ(out.bytes().substr(8), "CSiteManager");

    CArchive in = loading(out.bytes());
    EXPECT_FALSE(in.read_object_reference("CSiteManager"));
    EXPECT_TRUE(in.read_object_reference("CSiteManager"));
    EXPECT_EQ(in.bytes_left(), 0u);

    // Each stream below differs from the valid one in one respect: another class name, schema 2,
    // an index with nothing behind it, or a name of 5 bytes where 12 are announced.
    const auto read_ref = [](CArchive& a) { a.read_object_reference("CSiteManager"); };
    EXPECT_EQ(cause_of_reading(std::string("\xFF\xFF\x01\x00\x05\x00"
                                           "CNode",
                                           11),
                               read_ref),
              Cause::BadClass);
    EXPECT_EQ(cause_of_reading(std::string("\xFF\xFF\x02\x00\x0C\x00"
                                           "CSiteManager",
                                           18),
                               read_ref),
              Cause::BadSchema);
    // A back-reference to an object, or to a class not read before.
    EXPECT_EQ(cause_of_reading(std::string("\x01\x00", 2), read_ref), Cause::BadIndex);
    EXPECT_EQ(cause_of_reading(std::string("\x01\x80", 2), read_ref), Cause::BadIndex);
    // The word 7FFF introduces a 32-bit tag, here 0x80000001: the top bit marks a class and the
    // rest is index 1, which no earlier read has filled.
    EXPECT_EQ(cause_of_reading(std::string("\xFF\x7F\x01\x00\x00\x80", 6), read_ref),
              Cause::BadIndex);
    EXPECT_EQ(cause_of_reading(std::string("\xFF\xFF\x01\x00\x0C\x00"
                                           "CSite",
                                           11),
                               read_ref),
              Cause::EndOfFile);

    // A class read before may be named again by its index (1), with a new object following.
    CArchive twice = loading(out.bytes().substr(2) + std::string("\x01\x80", 2));
    // The stream starts after the null reference. This read enters the class as index 1, which the
    // next one finds through the word 0x8001.
    EXPECT_TRUE(twice.read_object_reference("CSiteManager"));
    EXPECT_TRUE(twice.read_object_reference("CSiteManager"));
}

TEST(Archive, DirectionIsEnforced)
{
    CArchive out = CArchive::for_storing("/a/b.vpx");
    EXPECT_TRUE(out.is_storing());
    EXPECT_EQ(out.file_path(), "/a/b.vpx");
    EXPECT_THROW(out.read_int(), CArchiveException);
    CArchive in = loading("abcd");
    EXPECT_THROW(in.write_int(1), CArchiveException);
}

// A loading archive over a source reads what the same bytes in memory give, whatever pieces
// the source hands over, and one whose source ends early fails as end of file at the read that
// needs the missing bytes.
TEST(Archive, AStreamReadsAsTheBytesInMemoryAcrossItsWindows)
{
    CArchive out = CArchive::for_storing("/tmp/x.vpx");
    const std::string long_text(3 << 20, 'x'); // longer than a window
    // Every thousandth text has 0, 1000, 2000, 3000 or 4000 characters, which mixes the one-byte
    // and three-byte length prefixes among the short texts.
    for (int i = 0; i < 300000; ++i)
    {
        out.write_int(i);
        out.write_text(i % 1000 == 0 ? long_text.substr(0, static_cast<std::size_t>(i) % 5000)
                                     : "t" + std::to_string(i));
    }
    out.write_text(long_text);
    out.write_double(2.5);
    const std::string bytes = out.bytes();

    // Pieces of 7 and 4099 bytes do not line up with the values, so integers and texts are split
    // between two calls of the source.
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{7}, std::size_t{4096 + 3}})
    {
        std::size_t at = 0;
        CArchive in = CArchive::for_loading(
            [&](char* to, std::size_t n)
            {
                // The source may return fewer bytes than asked for, and returns 0 at the end.
                // Since at grows by no more than what remains, the subtraction cannot wrap.
                const std::size_t given = std::min({n, piece, bytes.size() - at});
                std::copy_n(bytes.data() + at, given, to);
                at += given;
                return given;
            },
            bytes.size(), "/tmp/x.vpx");
        CArchive memory = loading(bytes);
        for (int i = 0; i < 300000; ++i)
        {
            // ASSERT stops at the first mismatch; after one, the two archives could be out of step
            // for the rest of the 300000 records.
            ASSERT_EQ(in.read_int(), memory.read_int()) << piece;
            ASSERT_EQ(in.read_text(), memory.read_text()) << piece;
        }
        EXPECT_EQ(in.read_text(), long_text);
        EXPECT_EQ(in.read_double(), 2.5);
        EXPECT_EQ(in.bytes_left(), 0u);
        EXPECT_EQ(in.position(), bytes.size());
    }

    // The source gives a third of what the archive was told it holds.
    std::size_t at = 0;
    CArchive short_in = CArchive::for_loading(
        [&](char* to, std::size_t n)
        {
            const std::size_t given = std::min(n, bytes.size() / 3 - at);
            std::copy_n(bytes.data() + at, given, to);
            at += given;
            return given;
        },
        bytes.size(), "/tmp/x.vpx");
    try
    {
        // Only an exception ends this loop. The stream is about 7.2 MB and its records about 4.1
        // MB, so a third, about 2.4 MB, runs out while integers and texts still alternate.
        for (;;)
        {
            short_in.read_int();
            short_in.read_text();
        }
    }
    catch (const CArchiveException& e)
    {
        EXPECT_EQ(e.cause(), CArchiveException::Cause::EndOfFile);
        // The message must name the byte where the source really stopped, not the size the archive
        // was told.
        EXPECT_NE(std::string(e.what()).find("ended at byte " + std::to_string(bytes.size() / 3)),
                  std::string::npos)
            << e.what();
    }
}
