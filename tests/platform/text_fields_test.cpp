/*
 * Feeds tables of input and expected output to two parsers: one reads a number from the start of a
 * text, the other cuts a command line into words. Each row runs under its own trace, so a failure
 * names the text that caused it. The rows share no state, so a new case needs only a new row.
 */
#include "platform/text_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

TEST(TextFields, LeadingDecimalReadsAsTheCLibraryDoesAndRefusesWhatDoesNotFit)
{
    // Refused input and a real zero both read as 0, so a caller cannot tell them apart. Both ends
    // of the 32-bit range are still accepted.
    const struct
    {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"20", 20},
        {"  12abc", 12},    // digits up to the first other character
        {"\t\r\n\v\f7", 7}, // every C white-space byte before the number
        {"+5", 5},
        {"-3", -3},
        {"+-3", 0}, // one sign at most
        {"- 3", 0},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"0x1F", 0}, // decimal only
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", 0}, // one past the largest: not read as a wrapped value
        {"99999999999999999999", 0},
        {"007", 7},
        {"1 2", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(leading_decimal(c.text), c.value);
    }
}

TEST(TextFields, QuotedWordsSplitAtBlanksAndKeepQuotedTextWhole)
{
    // Quoted text joins what touches it, so x"y z" is one word. Within double quotes a backslash
    // disappears before a quote, backtick, dollar or backslash but stays before n; single quotes
    // group nothing.
    const struct
    {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"-d /db/test.hdb --max-filesize=10M", {"-d", "/db/test.hdb", "--max-filesize=10M"}},
        {"  -d \"/my sigs/a b.hdb\"\t-i ", {"-d", "/my sigs/a b.hdb", "-i"}},
        {"a\r\nb", {"a", "b"}},
        {"--exclude=\"\" x\"y z\"", {"--exclude=", "xy z"}},
        {"\"\" x", {"", "x"}},
        {R"("/opt/my app/bin" --open %f)", {"/opt/my app/bin", "--open", "%f"}},
        {R"("say \"hi\" \`id\` \$HOME \\ \n")", {R"(say "hi" `id` $HOME \ \n)"}},
        {R"(C:\dir\file x)", {R"(C:\dir\file)", "x"}}, // outside quotes a backslash is itself
        {"\"unclosed  quote", {"unclosed  quote"}},
        {"$(touch pwned) ; | `id` 'a b'", {"$(touch", "pwned)", ";", "|", "`id`", "'a", "b'"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_quoted_words(c.text), c.words);
    }
}
