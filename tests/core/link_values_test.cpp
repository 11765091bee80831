/*
 * Checks the text routines that take links out of attributes, refresh values and image map lines,
 * decode, escape and classify them, and format sizes and download times. Most tests run a table
 * and trace the input, so a failure names its row. Routines with an output parameter are given a
 * string that already holds "old", which shows that the result is replaced even when nothing is
 * found. The last test changes values shared by the whole process and has to put them back.
 */
#include "core/link_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace
{
// Keeps the attribute text next to the value because the parser edits that text in place.
struct Parsed
{
    std::string value;
    std::string text; // the attribute text afterwards
    int code;
};

Parsed parse(const std::string& attribute, bool non_breaking_spaces)
{
    // A failed parse must clear the value; starting from "old" tells a cleared value from an
    // untouched one.
    Parsed p{"old", attribute, 0};
    CError err;
    parse_primary_link(p.value, p.text, err, non_breaking_spaces);
    p.code = err.get_code();
    return p;
}

// Takes the text by value, as the decoder works in place and the table rows are constants.
std::string decoded(std::string text)
{
    decode_link(text);
    return text;
}
} // namespace

TEST(ParsePrimaryLink, Values)
{
    const std::string nbsp(kNonBreakingSpace);
    // A quoted value ends at the same kind of quote that opened it, so it's.htm keeps its
    // apostrophe. An unquoted one ends at a blank, at ">" or with the text. Blanks just inside the
    // quotes are trimmed.
    const struct
    {
        const char* text;
        bool nbsp;
        std::string expected;
    } cases[] = {
        {"href=\"a b.htm\">", true, "a" + nbsp + "b.htm"},
        {"href=\"a b.htm\">", false, "a b.htm"},
        {"href=page.htm>", false, "page.htm"},
        {"href=page.htm", false, "page.htm"},
        {"href=\"it's.htm\"", false, "it's.htm"},
        {"href='say \"hi\".htm'", false, "say \"hi\".htm"},
        {"href = \t \"  padded.htm  \"", false, "padded.htm"},
        {"href=a.htm b=c", false, "a.htm"},
        {"href=\"\"", false, ""},
        {"href=\"a&amp;b&#65;c%20d.htm\"", false, "a&bAc d.htm"},
        {"href=\"unterminated.htm", false, "unterminated.htm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Parsed p = parse(c.text, c.nbsp);
        EXPECT_EQ(p.code, CError::kNoError);
        EXPECT_EQ(p.value, c.expected);
    }
}

TEST(ParsePrimaryLink, LineBreaksLeaveTheValueAndTheToken)
{
    // The caller's text gets two characters shorter here, so an offset past the break taken before
    // the call no longer fits afterwards.
    const Parsed p = parse("src=\"a\r\nb.gif\" alt=x", false);
    EXPECT_EQ(p.value, "ab.gif");
    EXPECT_EQ(p.text, "src=\"ab.gif\" alt=x");
}

TEST(ParsePrimaryLink, Failures)
{
    // Code 32 covers a missing "=", a quote in front of it, and nothing but blanks or ">" after
    // it. An empty quoted value is no failure, as the table of values above shows, so callers must
    // look at the code and not at the empty value.
    const struct
    {
        const char* text;
    } cases[] = {{"href"}, {"href\"=x\""}, {"href'x'=y"}, {"href="}, {"href=  >"}, {""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Parsed p = parse(c.text, false);
        EXPECT_EQ(p.code, 32);
        EXPECT_EQ(p.value, "");
    }
}

// Decoding makes a single pass and doesn't look at its own output again: %2541 becomes %41 and
// stays so, and &amp;amp; becomes &amp;. Quotes around the whole text are dropped after decoding,
// which is why &quot;x&quot; ends up as x.
TEST(DecodeLink, ReferencesEscapesAndQuotes)
{
    // Anything not understood stays as written, including escapes that would put a zero byte into
    // the text. Numeric references work up to three digits, and an escape has to start with a
    // decimal digit.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a&amp;b&#65;c", "a&bAc"},
        {"&#1234;", "&#1234;"}, // four digits stay
        {"&#123;", "{"},
        {"&quot;x&quot;", "x"}, // the decoded quotes then surround the text
        {"&lt;", "&lt;"},
        {"&", "&"},
        {"&amp;amp;", "&amp;"},
        {"%41%42", "AB"},
        {"%zz", "%zz"},
        {"%A0", "%A0"}, // a letter first: left
        {"%2F", "/"},
        {"%", "%"},
        {"100%", "100%"},
        {"%2541", "%41"},
        {"\"quoted\"", "quoted"},
        {"\"", "\""},
        {"&#233;", "\xC3\xA9"}, // a character of 128 and up in its UTF-8 form
        {"&#160;", "\xC2\xA0"},
        {"a&#ab;b", "a&#ab;b"}, // would be the byte 0
        {"a%00b", "a%00b"},
        {"a%0", "a%0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decoded(c.text), c.expected);
    }
}

TEST(EscapeChar, OnlyBeforeTheQuery)
{
    std::string text = "my page one.htm?a b";
    escape_char(text, ' ');
    EXPECT_EQ(text, "my%20page%20one.htm?a b");

    std::string apostrophe = "it's?x'";
    escape_char(apostrophe, '\'');
    EXPECT_EQ(apostrophe, "it%27s?x'");

    // The "%" that an escape itself begins with must not be escaped again, or 50% would never
    // settle at 50%25.
    std::string percent = "50%?%";
    escape_char(percent, '%');
    EXPECT_EQ(percent, "50%25?%");

    // A small code is padded to two digits, in lower case: 10 becomes %0a.
    std::string control = "a\nb";
    escape_char(control, '\n');
    EXPECT_EQ(control, "a%0ab");
}

TEST(ParseHex, Digits)
{
    EXPECT_EQ(parse_hex("20"), 0x20u);
    EXPECT_EQ(parse_hex("aF"), 0xAFu);
    // A bad digit counts as 0 but keeps its place, giving 0x10; stopping at it would give 0x01.
    EXPECT_EQ(parse_hex("1z"), 0x10u);
    EXPECT_EQ(parse_hex(""), 0u);
}

TEST(ParsePrimaryLinkValue, RefreshContent)
{
    // Since a quote ends the value, one directly after "=" leaves it empty, and that still counts
    // as success. A missing "=" or nothing after it gives 32.
    const struct
    {
        const char* text;
        const char* expected;
        int code;
    } cases[] = {
        {"5; URL=page.htm", "page.htm", CError::kNoError},
        {"0;url= a&amp;b.htm ", "a&b.htm", CError::kNoError},
        {"5; URL=page.htm\">", "page.htm", CError::kNoError}, // ends at the quote
        {"5; URL=pa\r\nge.htm", "page.htm", CError::kNoError},
        {"5;URL='page.htm'", "", CError::kNoError}, // a quoted value is empty
        {"5", "", 32},
        {"5; URL=", "", 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string value = "old";
        CError err;
        parse_primary_link_value(value, c.text, err);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(err.get_code(), c.code);
    }
}

TEST(ParsePrimaryLinkExtent, LastCharacterAndValueStart)
{
    // The result is the index of the last character that belongs to the attribute, not one past
    // it, hence -1 for empty text. In href="a.htm" the opening quote is at 5 and the closing one
    // at 11, so the value start points at the quote and not at the first letter behind it.
    const struct
    {
        const char* text;
        std::ptrdiff_t last;
        std::ptrdiff_t value_start; // -1: not reached
    } cases[] = {
        {"href=\"a.htm\" x=y", 11, 5},
        {"href = 'a b' x", 11, 7},
        {"href=a.htm>", 9, 5},
        {"href=a.htm", 9, 5},
        {"href=\"open", 9, 5}, // no closing quote: to the end
        {"href", 3, -1},
        {"h\"ref=x", 1, -1}, // a quote before "="
        {"href=  ", 6, -1},
        {"", -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Stays at -1 unless the parser reaches a value.
        std::ptrdiff_t start = -1;
        EXPECT_EQ(parse_primary_link_extent(c.text, &start), c.last);
        EXPECT_EQ(start, c.value_start);
    }
}

TEST(AttributeName, BeforeTheEqualSign)
{
    std::string name;
    attribute_name(name, "action method=post>");
    // Everything before "=" is taken, blanks and all, so two words come back as one name.
    EXPECT_EQ(name, "action method");
    attribute_name(name, "selected");
    EXPECT_EQ(name, "selected");
}

TEST(ParseMapLink, NcsaAndCernLines)
{
    // The link stands either right after the shape or after the coordinates. The offset counts
    // characters of the raw line, so %20 before decoding is three. Without a link it tells where
    // the scan stopped: 14 is the end of "rect 0,0 10,10". That case reports no error, so callers
    // have to test for an empty link as well as for the code.
    const struct
    {
        const char* line;
        const char* link;
        std::ptrdiff_t offset;
        int code;
    } cases[] = {
        {"rect a.htm 0,0 10,10", "a.htm", 5, CError::kNoError},
        {"rect (0,0) (10,10) a.htm", "a.htm", 19, CError::kNoError},
        {"default\tb%20c.htm", "b c.htm", 8, CError::kNoError},
        {"circle (5,5),3 x.htm\r", "x.htm", 15, CError::kNoError},
        {"poly (1,2)x.htm", "", 10, CError::kNoError}, // not apart from the coordinates
        {"rect 0,0 10,10", "", 14, CError::kNoError},  // only coordinates
        {"rect", "", 4, 32},
        {"", "", 0, 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::string link = "old";
        CError err;
        // This call fills link and err, so it has to come before the two checks below.
        EXPECT_EQ(parse_map_link(link, c.line, err), c.offset);
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(err.get_code(), c.code);
    }
}

TEST(LinkText, SmallConversions)
{
    EXPECT_EQ(word_length("abc def"), 3u);
    // Counting stops at the first byte of a non-ASCII character, as it does at a blank.
    EXPECT_EQ(word_length("ab\xC3\xA9"), 2u);
    EXPECT_EQ(word_length("a\tb"), 1u);
    EXPECT_EQ(word_length(""), 0u);

    std::string form = "a+b++c";
    plus_to_space(form);
    EXPECT_EQ(form, "a b  c");

    std::string link = "my page&it's.htm?q=a b&c";
    escape_link_chars(link);
    EXPECT_EQ(link, "my%20page%26it%27s.htm?q=a b&c");

    std::string tessal = "say %22hi%22 %2F";
    // Only escapes of the given character are undone; %2F stays.
    unescape_char(tessal, '"');
    EXPECT_EQ(tessal, "say \"hi\" %2F");
    // The quote after "?" is never escaped, so undoing the escape restores the text exactly.
    std::string round = "a\"b?c\"";
    escape_char(round, '"');
    unescape_char(round, '"');
    EXPECT_EQ(round, "a\"b?c\"");
}

TEST(LinkClassification, Table)
{
    const struct
    {
        const char* text;
        bool absolute_url, absolute_path, other_scheme, anchor_or_script;
    } cases[] = {
        {"http://a/b", true, false, false, false},
        {"HTTPS://a/b", true, false, false, false},
        {"C:/site/a.htm", true, true, false, false},
        {"//host/share", true, true, false, false},
        {"../a.htm", false, false, false, false},
        {"/a.htm", false, false, false, false},
        {"ftp://h/", false, false, false, false},
        {"MailTo:ann@x.test", false, false, true, false},
        {"news:comp.lang", false, false, true, false},
        {"telnet://h", false, false, true, false},
        {"gopher://h", false, false, true, false},
        {"#top", false, false, false, true},
        {"JavaScript:go()", false, false, false, true},
        {"", false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_absolute_url(c.text), c.absolute_url);
        EXPECT_EQ(is_absolute_path(c.text), c.absolute_path);
        EXPECT_EQ(is_other_scheme(c.text), c.other_scheme);
        EXPECT_EQ(is_anchor_or_script(c.text), c.anchor_or_script);
    }
}

TEST(UrlExtension, Table)
{
    const struct
    {
        const char* url;
        const char* extension;
    } cases[] = {
        {"http://h/dir/", ""},
        {"page.HTM?x=1", "HTM"},
        {"http://h/db.nsf/x?OpenElement&FieldElemFormat=gif", "gif"},
        {"http://h/db.nsf/x?openelement&fieldelemformat=jpg", "jpg"},
        {"http://www.host.com", ""}, // a bare host
        {"http://www.host.com/a.b/c", ""},
        {"dir\\file.txt", "txt"},
        {"a.b\\c", ""},
        {"archive.tar.gz", "gz"},
        {"noext", ""},
        {"x.htm?a.b", "htm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(url_extension(c.url), c.extension);
    }
}

TEST(FolderWithQuery, DropsTheDefaultPageKeepsTheQuery)
{
    // The folder ends at the last slash before "?"; the one in a=1/2 must not count.
    EXPECT_EQ(folder_with_query("http://h/dir/index.html?a=1/2"), "http://h/dir/?a=1/2");
    EXPECT_EQ(folder_with_query("/dir/index.html"), "/dir/");
    EXPECT_EQ(folder_with_query("page.htm?x"), "?x");
}

TEST(DownloadEstimates, SixtyFourBitSizes)
{
    // Each size is ten seconds' worth: 2,304 bytes a second for the first, 9,056 for the second
    // and 120,000 for the third.
    EXPECT_DOUBLE_EQ(download_seconds_28k(23040), 10.0);
    EXPECT_DOUBLE_EQ(download_seconds_isdn(90560), 10.0);
    EXPECT_DOUBLE_EQ(download_seconds_t1(1200000), 10.0);
    // Five gigabytes: size times ten no longer fits 32 bits.
    const std::int64_t big = 5'000'000'000;
    EXPECT_NEAR(download_seconds_28k(big), 5e10 / 23040.0, 1e-6);
    EXPECT_GT(download_seconds_t1(big), 0.0);

    EXPECT_EQ(bytes_in_seconds_28k(10.0), 23040);
    EXPECT_EQ(bytes_in_seconds_28k(0.0), 0);
    EXPECT_EQ(bytes_in_seconds_28k(-3.0), 0);
    EXPECT_EQ(bytes_in_seconds_28k(std::nan("")), 0);
    // The cap is the largest size that can still be multiplied by ten within 64 bits.
    EXPECT_EQ(bytes_in_seconds_28k(1e300), std::numeric_limits<std::int64_t>::max() / 10);
    EXPECT_EQ(bytes_in_seconds_28k(1e6), 2'304'000'000);
}

TEST(FormatThousands, Groups)
{
    EXPECT_EQ(format_thousands(1000), "1,000");
    EXPECT_EQ(format_thousands(999), "999");
    EXPECT_EQ(format_thousands(1234567), "1,234,567");
    EXPECT_EQ(format_thousands(0), "0");
    EXPECT_EQ(format_thousands(-1234), "-1,234");
    // The sign doesn't count as a digit, so no comma follows it.
    EXPECT_EQ(format_thousands(-123), "-123");
    // The lowest value has no positive counterpart in 64 bits, so simply negating it would
    // overflow.
    EXPECT_EQ(format_thousands(std::numeric_limits<std::int64_t>::min()),
              "-9,223,372,036,854,775,808");
    EXPECT_EQ(format_thousands_unsigned(std::numeric_limits<std::uint64_t>::max()),
              "18,446,744,073,709,551,615");
    EXPECT_EQ(format_thousands_unsigned(100000), "100,000");
}

TEST(ProcessWideValues, SetAndRead)
{
    // Nothing else in the program's tests sets them: these are the values at start.
    EXPECT_FALSE(virus_scan_done());
    EXPECT_DOUBLE_EQ(display_scale(), 1.0);

    // One value for the whole process: what one thread writes, every other thread reads.
    for (const bool done : {true, false, true})
    {
        // The join ensures that the write is complete before this thread reads.
        std::thread([done] { set_virus_scan_done(done); }).join();
        EXPECT_EQ(virus_scan_done(), done);
    }
    for (const double scale : {1.5, 0.75})
    {
        set_display_scale(scale);
        double seen = 0;
        std::thread([&seen] { seen = display_scale(); }).join();
        EXPECT_DOUBLE_EQ(seen, scale);
    }
    // The test starts by expecting these values, so without this a repeated run in the same
    // process would fail.
    set_virus_scan_done(false);
    set_display_scale(1.0);
}
