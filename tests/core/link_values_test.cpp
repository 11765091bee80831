#include "core/link_values.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Parsed
{
    std::string value;
    std::string text; // the attribute text afterwards
    int code;
};

Parsed parse(const std::string& attribute, bool non_breaking_spaces)
{
    Parsed p{"old", attribute, 0};
    CError err;
    parse_primary_link(p.value, p.text, err, non_breaking_spaces);
    p.code = err.get_code();
    return p;
}

std::string decoded(std::string text)
{
    decode_link(text);
    return text;
}
} // namespace

TEST(ParsePrimaryLink, Values)
{
    const std::string nbsp(kNonBreakingSpace);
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
    const Parsed p = parse("src=\"a\r\nb.gif\" alt=x", false);
    EXPECT_EQ(p.value, "ab.gif");
    EXPECT_EQ(p.text, "src=\"ab.gif\" alt=x");
}

TEST(ParsePrimaryLink, Failures)
{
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

TEST(DecodeLink, ReferencesEscapesAndQuotes)
{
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

    std::string percent = "50%?%";
    escape_char(percent, '%');
    EXPECT_EQ(percent, "50%25?%");

    std::string control = "a\nb";
    escape_char(control, '\n');
    EXPECT_EQ(control, "a%0ab");
}

TEST(ParseHex, Digits)
{
    EXPECT_EQ(parse_hex("20"), 0x20u);
    EXPECT_EQ(parse_hex("aF"), 0xAFu);
    EXPECT_EQ(parse_hex("1z"), 0x10u);
    EXPECT_EQ(parse_hex(""), 0u);
}
