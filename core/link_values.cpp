#include "core/link_values.h"

#include <cstddef>

namespace
{
bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The bytes that end an unquoted value and that are skipped in front of a value: spaces,
// control characters and every byte of a non-ASCII (UTF-8) character.
bool is_value_break(unsigned char c)
{
    return c == ' ' || is_control(c) || c >= 0x80;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The number the text begins with, as a standard decimal conversion reads it.
int leading_decimal(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
    {
        if (!is_digit(c))
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The UTF-8 form of a character code below 0x800 (numeric references have at most three
// digits).
std::string utf8_of(int code)
{
    std::string out;
    if (code < 0x80)
    {
        out.push_back(static_cast<char>(code));
    }
    else
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return out;
}

void decode_references(std::string& text)
{
    for (std::size_t i = text.find('&'); i != std::string::npos; i = text.find('&', i + 1))
    {
        const std::string_view rest = std::string_view(text).substr(i);
        std::size_t length = 0;
        std::string replacement;
        if (rest.size() >= 5 && rest[1] == '#' && rest[4] == ';')
        {
            length = 5;
        }
        else if (rest.size() >= 6 && rest[1] == '#' && rest[5] == ';')
        {
            length = 6;
        }
        if (length != 0)
        {
            const int code = leading_decimal(rest.substr(2, length - 3));
            // A reference that reads as 0 would put a NUL byte into a path.
            if (code == 0)
                continue;
            replacement = utf8_of(code);
        }
        else if (rest.substr(1, 4) == "amp;")
        {
            length = 5;
            replacement = "&";
        }
        else if (rest.substr(1, 5) == "quot;")
        {
            length = 6;
            replacement = "\"";
        }
        else
        {
            continue;
        }
        text.replace(i, length, replacement);
        i += replacement.size() - 1;
    }
}

void decode_escapes(std::string& text)
{
    for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1))
    {
        if (i + 1 >= text.size() || !is_digit(text[i + 1]))
            continue;
        const std::string_view digits = std::string_view(text).substr(i + 1, 2);
        const auto byte = static_cast<unsigned char>(parse_hex(digits) & 0xFF);
        // An escape for the byte 0 would end the path early at every file-system boundary.
        if (byte == 0)
            continue;
        text.replace(i, 1 + digits.size(), 1, static_cast<char>(byte));
    }
}
} // namespace

void parse_primary_link(std::string& value, std::string& text, CError& err,
                        bool non_breaking_spaces)
{
    value.clear();
    std::size_t i = 0;
    while (i < text.size() && text[i] != '=' && text[i] != '"' && text[i] != '\'')
        ++i;
    if (i >= text.size() || text[i] != '=')
    {
        err.set(32, "CParse", "parse_primary_link(no equal sign)", "UNKNOWN");
        return;
    }
    ++i;
    while (i < text.size() &&
           (is_value_break(static_cast<unsigned char>(text[i])) || text[i] == '>'))
        ++i;
    if (i >= text.size())
    {
        err.set(32, "CParse", "parse_primary_link(no opening char)", "UNKNOWN");
        return;
    }

    std::size_t end = i;
    if (text[i] == '"' || text[i] == '\'')
    {
        const char quote = text[i];
        const std::size_t start = i + 1;
        end = start;
        // Control characters inside a quoted value leave the caller's token, so that positions
        // the caller computes later agree with the value.
        while (end < text.size() && text[end] != quote)
        {
            if (is_control(static_cast<unsigned char>(text[end])))
                text.erase(end, 1);
            else
                ++end;
        }
        value.assign(text, start, end - start);
    }
    else
    {
        while (end < text.size() && !is_value_break(static_cast<unsigned char>(text[end])) &&
               text[end] != '>')
            ++end;
        value.assign(text, i, end - i);
    }

    const std::size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
    {
        value.clear();
    }
    else
    {
        value.erase(value.find_last_not_of(' ') + 1);
        value.erase(0, first);
    }
    if (non_breaking_spaces)
    {
        for (std::size_t s = value.find(' '); s != std::string::npos;
             s = value.find(' ', s + kNonBreakingSpace.size()))
            value.replace(s, 1, kNonBreakingSpace);
    }
    decode_link(value);
}

void decode_link(std::string& text)
{
    decode_references(text);
    decode_escapes(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    {
        text.pop_back();
        text.erase(0, 1);
    }
}

void escape_char(std::string& text, char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto code = static_cast<unsigned char>(c);
    const char escape[3] = {'%', kHex[code >> 4], kHex[code & 0x0F]};
    std::size_t query = text.find('?');
    for (std::size_t i = text.find(c); i != std::string::npos && i < query; i = text.find(c, i))
    {
        text.replace(i, 1, escape, 3);
        i += 3;
        if (query != std::string::npos)
            query += 2;
    }
}

std::uint32_t parse_hex(std::string_view text)
{
    std::uint32_t value = 0;
    for (const char c : text)
    {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        value = (value << 4) | digit;
    }
    return value;
}
