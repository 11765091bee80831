#include "core/link_values.h"

#include "core/url.h"
#include "platform/ascii_case.h"
#include "platform/hex_digits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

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

// The reference that begins rest ("&#NN;", "&#NNN;", "&amp;" or "&quot;"): its length, with
// what it stands for in out (out_length bytes); 0 when rest begins with none.
std::size_t reference_at(std::string_view rest, char (&out)[2], std::size_t& out_length)
{
    if (rest.empty() || rest[0] != '&')
        return 0;
    std::size_t length = 0;
    if (rest.size() >= 5 && rest[1] == '#' && rest[4] == ';')
        length = 5;
    else if (rest.size() >= 6 && rest[1] == '#' && rest[5] == ';')
        length = 6;
    if (length != 0)
    {
        const int code = leading_decimal(rest.substr(2, length - 3));
        // A reference that reads as 0 would put a NUL byte into a path.
        if (code == 0)
            return 0;
        const std::string utf8 = utf8_of(code);
        out_length = utf8.size();
        std::copy(utf8.begin(), utf8.end(), out);
        return length;
    }
    if (rest.substr(1, 4) == "amp;")
    {
        out[0] = '&';
        out_length = 1;
        return 5;
    }
    if (rest.substr(1, 5) == "quot;")
    {
        out[0] = '"';
        out_length = 1;
        return 6;
    }
    return 0;
}

// One pass that writes the decoded text over itself: a reference is never shorter than what it
// decodes to, so the write position never passes the read position.
void decode_references(std::string& text)
{
    // Every link value of every page passes through here, and few hold a reference: the bytes
    // before the first "&" stay as they are.
    const std::size_t first = text.find('&');
    if (first == std::string::npos)
        return;
    const std::size_t n = text.size();
    std::size_t w = first;
    char replacement[2];
    std::size_t replacement_length = 0;
    for (std::size_t r = first; r < n;)
    {
        const std::size_t length =
            reference_at(std::string_view(text).substr(r), replacement, replacement_length);
        if (length == 0)
        {
            text[w++] = text[r++];
            continue;
        }
        for (std::size_t k = 0; k < replacement_length; ++k)
            text[w++] = replacement[k];
        r += length;
    }
    text.resize(w);
}

// Steps shared by the value readers: the "=" (before any quote) and the value's first
// character behind it. Returns that character's index, or npos with err set.
std::size_t find_value_start(std::string_view text, CError& err)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] != '=' && text[i] != '"' && text[i] != '\'')
        ++i;
    if (i >= text.size() || text[i] != '=')
    {
        err.set(32, "CParse", "parse_primary_link(no equal sign)", "UNKNOWN");
        return std::string_view::npos;
    }
    ++i;
    while (i < text.size() &&
           (is_value_break(static_cast<unsigned char>(text[i])) || text[i] == '>'))
        ++i;
    if (i >= text.size())
    {
        err.set(32, "CParse", "parse_primary_link(no opening char)", "UNKNOWN");
        return std::string_view::npos;
    }
    return i;
}

void trim_spaces(std::string& value)
{
    const std::size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
    {
        value.clear();
        return;
    }
    value.erase(value.find_last_not_of(' ') + 1);
    value.erase(0, first);
}

// Digits of the value with "," before every third one from the right.
std::string group_thousands(const char* digits)
{
    std::string text(digits);
    const std::size_t first_digit = text.find_first_of("0123456789");
    if (first_digit == std::string::npos)
        return text;
    for (std::size_t pos = text.size(); pos > first_digit + 3;)
    {
        pos -= 3;
        text.insert(pos, 1, ',');
    }
    return text;
}

std::atomic<bool> g_virus_scan_done{false};
std::atomic<double> g_display_scale{1.0};

// The escape "%XX" (its first digit decimal) that begins rest: its length, with the byte in
// out; 0 when rest begins with none.
std::size_t escape_at(std::string_view rest, char& out)
{
    if (rest.size() < 2 || rest[0] != '%' || !is_digit(rest[1]))
        return 0;
    const std::string_view digits = rest.substr(1, 2);
    const auto byte = static_cast<unsigned char>(parse_hex(digits) & 0xFF);
    // An escape for the byte 0 would end the path early at every file-system boundary.
    if (byte == 0)
        return 0;
    out = static_cast<char>(byte);
    return 1 + digits.size();
}

void decode_escapes(std::string& text)
{
    // As decode_references: the bytes before the first "%" stay as they are.
    const std::size_t first = text.find('%');
    if (first == std::string::npos)
        return;
    const std::size_t n = text.size();
    std::size_t w = first;
    for (std::size_t r = first; r < n;)
    {
        char byte = 0;
        const std::size_t length = escape_at(std::string_view(text).substr(r), byte);
        if (length == 0)
        {
            text[w++] = text[r++];
            continue;
        }
        text[w++] = byte;
        r += length;
    }
    text.resize(w);
}
} // namespace

void parse_primary_link(std::string& value, std::string& text, CError& err,
                        bool non_breaking_spaces)
{
    value.clear();
    const std::size_t i = find_value_start(text, err);
    if (i == std::string_view::npos)
        return;

    std::size_t end = i;
    if (text[i] == '"' || text[i] == '\'')
    {
        const char quote = text[i];
        const std::size_t start = i + 1;
        // Control characters inside a quoted value leave the caller's token, so that positions
        // the caller computes later agree with the value. One pass moves the value's other
        // bytes down over them.
        std::size_t read = start;
        end = start;
        while (read < text.size() && text[read] != quote)
        {
            if (!is_control(static_cast<unsigned char>(text[read])))
                text[end++] = text[read];
            ++read;
        }
        text.erase(end, read - end);
        value.assign(text, start, end - start);
    }
    else
    {
        while (end < text.size() && !is_value_break(static_cast<unsigned char>(text[end])) &&
               text[end] != '>')
            ++end;
        value.assign(text, i, end - i);
    }

    trim_spaces(value);
    if (non_breaking_spaces)
    {
        // Widened in place from the back, so a value full of spaces costs one pass.
        const auto spaces = static_cast<std::size_t>(std::count(value.begin(), value.end(), ' '));
        if (spaces != 0)
        {
            std::size_t r = value.size();
            value.resize(r + spaces * (kNonBreakingSpace.size() - 1));
            std::size_t w = value.size();
            while (r-- > 0)
            {
                if (value[r] != ' ')
                {
                    value[--w] = value[r];
                    continue;
                }
                w -= kNonBreakingSpace.size();
                value.replace(w, kNonBreakingSpace.size(), kNonBreakingSpace);
            }
        }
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

std::string decode_link_spans(std::string_view text, std::vector<CDecodedSpan>& spans)
{
    // The two passes of decode_link, each keeping where its bytes came from: the escapes are
    // read from the text the references gave, so "&#37;41" is an "A" as decode_link reads it.
    std::string references;
    std::vector<CDecodedSpan> reference_spans;
    references.reserve(text.size());
    reference_spans.reserve(text.size());
    char replacement[2];
    std::size_t replacement_length = 0;
    for (std::size_t r = 0; r < text.size();)
    {
        std::size_t length = reference_at(text.substr(r), replacement, replacement_length);
        if (length == 0)
        {
            references.push_back(text[r]);
            replacement_length = 1;
            length = 1;
        }
        else
            references.append(replacement, replacement_length);
        reference_spans.insert(reference_spans.end(), replacement_length, {r, r + length});
        r += length;
    }

    std::string out;
    out.reserve(references.size());
    spans.clear();
    spans.reserve(references.size());
    for (std::size_t r = 0; r < references.size();)
    {
        char byte = 0;
        const std::size_t length = escape_at(std::string_view(references).substr(r), byte);
        if (length == 0)
        {
            out.push_back(references[r]);
            spans.push_back(reference_spans[r]);
            ++r;
            continue;
        }
        out.push_back(byte);
        spans.push_back({reference_spans[r].first, reference_spans[r + length - 1].last});
        r += length;
    }
    return out;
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
        // A stray byte counts as a zero digit.
        const int digit = hex_digit_value(c);
        value = (value << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    return value;
}

void parse_primary_link_value(std::string& value, std::string_view text, CError& err)
{
    value.clear();
    const std::size_t start = find_value_start(text, err);
    if (start == std::string_view::npos)
        return;
    for (std::size_t i = start; i < text.size() && text[i] != '"' && text[i] != '\''; ++i)
    {
        if (!is_control(static_cast<unsigned char>(text[i])))
            value.push_back(text[i]);
    }
    trim_spaces(value);
    decode_link(value);
}

std::ptrdiff_t parse_primary_link_extent(std::string_view text, std::ptrdiff_t* value_start)
{
    const auto last = static_cast<std::ptrdiff_t>(text.size()) - 1;
    const auto stop = [last](std::size_t i)
    { return std::min(static_cast<std::ptrdiff_t>(i), last); };
    std::size_t i = 0;
    while (i < text.size() && text[i] != '=' && text[i] != '"' && text[i] != '\'')
        ++i;
    if (i >= text.size() || text[i] != '=')
        return stop(i);
    ++i;
    while (i < text.size() &&
           (is_value_break(static_cast<unsigned char>(text[i])) || text[i] == '>'))
        ++i;
    if (i >= text.size())
        return last;
    if (value_start != nullptr)
        *value_start = static_cast<std::ptrdiff_t>(i);
    if (text[i] == '"' || text[i] == '\'')
    {
        const std::size_t close = text.find(text[i], i + 1);
        return close == std::string_view::npos ? last : static_cast<std::ptrdiff_t>(close);
    }
    while (i < text.size() && !is_value_break(static_cast<unsigned char>(text[i])) &&
           text[i] != '>')
        ++i;
    return static_cast<std::ptrdiff_t>(i) - 1;
}

void attribute_name(std::string& name, std::string_view text)
{
    name.assign(text.substr(0, text.find('=')));
}

std::ptrdiff_t parse_map_link(std::string& link, std::string_view line, CError& err)
{
    link.clear();
    const auto is_space = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t i = 0;
    while (i < line.size() && !is_space(line[i]))
        ++i;
    if (i >= line.size())
    {
        err.set(32, "CMapParse", "parse_map_link(no opening space)", "UNKNOWN");
        return static_cast<std::ptrdiff_t>(i);
    }
    while (i < line.size() && (is_space(line[i]) || line[i] == '(' || line[i] == ')' ||
                               line[i] == ',' || is_digit(line[i])))
        ++i;
    // The CERN form's "(0,0)x" has no link: it must stand apart from the coordinates.
    if (i >= line.size() || !is_space(line[i - 1]))
        return static_cast<std::ptrdiff_t>(i);
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i]))
        ++i;
    link.assign(line.substr(start, i - start));
    trim_spaces(link);
    decode_link(link);
    return static_cast<std::ptrdiff_t>(start);
}

std::size_t word_length(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && !is_value_break(static_cast<unsigned char>(text[n])))
        ++n;
    return n;
}

void plus_to_space(std::string& text)
{
    for (char& c : text)
        if (c == '+')
            c = ' ';
}

void escape_link_chars(std::string& text)
{
    escape_char(text, ' ');
    escape_char(text, '&');
    escape_char(text, '\'');
}

void unescape_char(std::string& text, char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto code = static_cast<unsigned char>(c);
    const char escape[3] = {'%', kHex[code >> 4], kHex[code & 0x0F]};
    const std::string_view pattern(escape, 3);
    for (std::size_t i = text.find(pattern); i != std::string::npos; i = text.find(pattern, i + 1))
        text.replace(i, 3, 1, c);
}

bool is_absolute_url(std::string_view text)
{
    return starts_with_no_case(text, "http:") || starts_with_no_case(text, "https:") ||
           is_absolute_path(text);
}

bool is_absolute_path(std::string_view text)
{
    return (text.size() >= 2 && text[1] == ':') || text.substr(0, 2) == "//";
}

bool is_other_scheme(std::string_view text)
{
    return starts_with_no_case(text, "mailto:") || starts_with_no_case(text, "news:") ||
           starts_with_no_case(text, "telnet:") || starts_with_no_case(text, "gopher:");
}

bool is_anchor_or_script(std::string_view text)
{
    return (!text.empty() && text[0] == '#') || starts_with_no_case(text, "javascript:");
}

std::string url_extension(std::string_view url)
{
    static constexpr std::string_view kDominoElement = "?OpenElement&FieldElemFormat=";
    const std::size_t query = url.find('?');
    if (query != std::string_view::npos && starts_with_no_case(url.substr(query), kDominoElement))
        return std::string(url.substr(query + kDominoElement.size()));
    const std::string_view head = url.substr(0, query);
    const std::size_t dot = head.rfind('.');
    const std::size_t slash = head.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return {};
    // "http://www.host.com" has dots but no file name.
    if (slash != std::string_view::npos && slash > 0 &&
        (head[slash - 1] == '/' || head[slash - 1] == '\\'))
        return {};
    return std::string(head.substr(dot + 1));
}

std::string folder_with_query(std::string_view url)
{
    std::string folder;
    std::string file;
    split_url(url, folder, file);
    const std::size_t query = url.find('?');
    if (query != std::string_view::npos)
        folder.append(url.substr(query));
    return folder;
}

double download_seconds_28k(std::int64_t bytes)
{
    return static_cast<double>(bytes) * 10.0 / 23040.0;
}

double download_seconds_isdn(std::int64_t bytes)
{
    return static_cast<double>(bytes) * 10.0 / 90560.0;
}

double download_seconds_t1(std::int64_t bytes)
{
    return static_cast<double>(bytes) * 10.0 / 1200000.0;
}

std::int64_t bytes_in_seconds_28k(double seconds)
{
    const double bits = std::trunc(seconds * 28800.0 * 0.8);
    if (!(bits > 0.0)) // also NaN
        return 0;
    // 2^63 is the first double past the largest 64-bit value.
    if (bits >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max() / 10;
    return static_cast<std::int64_t>(bits) / 10;
}

std::string format_thousands(std::int64_t value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    return group_thousands(digits);
}

std::string format_thousands_unsigned(std::uint64_t value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    return group_thousands(digits);
}

void set_virus_scan_done(bool done)
{
    g_virus_scan_done.store(done);
}

bool virus_scan_done()
{
    return g_virus_scan_done.load();
}

void set_display_scale(double scale)
{
    g_display_scale.store(scale);
}

double display_scale()
{
    return g_display_scale.load();
}
