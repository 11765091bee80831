// source_text_test.cpp: the Source View's text as bytes: line ends taken on loading, the line
// end typed, UTF-8 or byte mode, and the search of the find dialog.
#include "views/source/source_text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(SourceText, LoadedLineEndsKeepTheirFormExceptALoneCarriageReturn)
{
    struct Case
    {
        std::string in;
        std::string out;
        SourceLineEnd typed;
    };
    const Case cases[] = {
        {"a\nb\n", "a\nb\n", SourceLineEnd::Lf},
        {"a\r\nb\r\n", "a\r\nb\r\n", SourceLineEnd::CrLf},
        {"a\rb\r", "a\r\nb\r\n", SourceLineEnd::CrLf},
        {"a\r\nb\nc", "a\r\nb\nc", SourceLineEnd::Lf},
        {"", "", SourceLineEnd::CrLf},
        {"\n", "\n", SourceLineEnd::Lf},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(normalise_loaded_text(c.in), c.out) << c.in;
        EXPECT_EQ(typed_line_end(normalise_loaded_text(c.in)), c.typed) << c.in;
    }
}

TEST(SourceText, OnlyValidUtf8IsShownAsUtf8)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii", true},      {"caf\xc3\xa9", true}, {"\xe2\x82\xac euro", true},
        {"\xf0\x9f\x98\x80", true}, {"caf\xe9", false}, // Latin-1
        {"\xc0\xaf", false},                            // an overlong form
        {"\xed\xa0\x80", false},                        // a surrogate
        {"\xe2\x82", false},                            // cut short
        {"\xf4\x90\x80\x80", false}                     // past the last code point
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(SourceText, TheSearchHonoursCaseWholeWordsAndItsRange)
{
    const std::string text = "Apple apple pineapple apple_pie apple";
    struct Case
    {
        CSourceSearch search;
        std::size_t from;
        std::size_t to;
        std::size_t found;
    };
    const Case cases[] = {
        {{"apple", false, false}, 0, text.size(), 0},
        {{"apple", true, false}, 0, text.size(), 6},
        {{"apple", true, true}, 7, text.size(), 32},
        {{"apple", false, false}, 13, text.size(), 16},
        {{"apple", false, false}, 13, 20, std::string::npos},
        {{"APPLE", false, true}, 1, text.size(), 6},
        {{"", false, false}, 0, text.size(), std::string::npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_in_source(text, c.search, c.from, c.to), c.found)
            << c.search.text << " " << c.from;
}
} // namespace
