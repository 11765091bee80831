/*
 * Parses small text fields without keeping state between calls: one function reads the number a
 * text begins with, the other splits a command line in a single pass.
 */
#include "platform/text_fields.h"

#include <charconv>

namespace
{
bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrower than is_c_space: a vertical tab or form feed stays part of a word.
bool is_word_break(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

std::int32_t leading_decimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i]))
        ++i;
    // from_chars takes a "-" but no "+".
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
        ++i;
    std::int32_t value = 0;
    // A lone "+" or a "+-5" still has its plus sign here, so from_chars fails and the answer is 0.
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

std::vector<std::string> split_quoted_words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word so that an empty pair of quotes counts: x "" y gives three words, the
    // second empty.
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quoted)
        {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < text.size() &&
                     std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos)
                word += text[++i];
            else
                word += c;
        }
        else if (c == '"')
        {
            quoted = true;
            in_word = true;
        }
        else if (is_word_break(c))
        {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
        }
        else
        {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}
