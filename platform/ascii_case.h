// ascii_case.h: the one place that folds and compares letters without case, and that trims
// blanks. Case rules here are ASCII only: every byte of a UTF-8 sequence is 0x80 or above and
// passes through unchanged, so a character is never split or changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline char lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char upper_ascii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Lowers text[begin, end) in place (end is cut to the text's size).
inline void lower_ascii_range(std::string& text, std::size_t begin = 0,
                              std::size_t end = std::string::npos)
{
    if (end > text.size())
        end = text.size();
    for (std::size_t i = begin; i < end; ++i)
        text[i] = lower_ascii(text[i]);
}

inline std::string lowered(std::string_view text)
{
    std::string out(text);
    lower_ascii_range(out);
    return out;
}

inline std::string uppered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upper_ascii(c);
    return out;
}

/// Byte order of the lowered texts: negative, zero or positive.
inline int compare_no_case(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto ca = static_cast<unsigned char>(lower_ascii(a[i]));
        const auto cb = static_cast<unsigned char>(lower_ascii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

inline bool equals_no_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compare_no_case(a, b) == 0;
}

inline bool starts_with_no_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equals_no_case(text.substr(0, prefix.size()), prefix);
}

/// Lowers the whole text in place.
inline void lower_ascii(std::string& text)
{
    lower_ascii_range(text);
}

/// The text without blanks (spaces, tabs, carriage returns, line feeds) at either end.
inline std::string trim_blanks(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    text.erase(0, start);
    return text;
}
