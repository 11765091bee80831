// report_text.cpp: escaping, the fixed date form and the report's built-in texts.
#include "reports/report_text.h"

#include "platform/string_table.h"

#include <array>
#include <ctime>
#include <map>

namespace
{
/// The length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i)
{
    // Goes through unsigned char because plain char may be signed; a byte such as 0xC3 would then
    // be negative and fail every range test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        // After 0xF0 a smaller second byte would be an overlong form, and after 0xF4 a larger one
        // would lie beyond U+10FFFF, the last code point.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    // Must precede the reads below: a sequence cut off at the end of the text would otherwise be
    // read past its last byte.
    if (i + length > text.size())
        return 0;
    // Only the second byte has the narrowed range; the loop tests the rest against the plain 0x80
    // to 0xBF.
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}
} // namespace

// Copies valid sequences whole and moves on by a single byte after an invalid one, so reading
// resumes at the next good character. The bytes "a", E2, 82, "z" become "a", two replacement
// characters and "z": the cut-off sequence does not swallow the letter after it.
std::string clean_site_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        // Tested first, because a NUL counts as a valid one-byte sequence and would otherwise be
        // copied.
        if (text[i] == '\0')
        {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0)
        {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string escape_html(std::string_view text)
{
    std::string out;
    // Going byte by byte is enough: in valid UTF-8 the bytes of a longer sequence are all 0x80 or
    // above and cannot match a case.
    for (char c : clean_site_text(text))
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Encodes in two layers, first for the URI and then for HTML: "a b&c" becomes "a%20b&c" and then
// "a%20b&amp;c". A "%" passes unchanged, so a target that is already encoded is not encoded twice.
std::string encode_attribute(std::string_view target)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : clean_site_text(target))
    {
        const auto byte = static_cast<unsigned char>(c);
        // Blanks, controls, characters a URI never holds and bytes beyond ASCII are escaped,
        // so the target is a valid URI whatever the site wrote.
        if (byte <= 0x20 || byte >= 0x7F ||
            std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
        {
            // Writes one escape per byte, high half first, so a two-byte character such as C3 A9
            // becomes "%C3%A9".
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
        else
            encoded += c;
    }
    // Still needed after the percent-encoding, which leaves "&" and the apostrophe as they are.
    return escape_html(encoded);
}

std::string report_link(std::string_view target, std::string_view label)
{
    return "<a href = \"" + encode_attribute(target) + "\">" + escape_html(label) + "</a>";
}

std::string format_report_time(std::int64_t time)
{
    if (time <= 0)
        return report_string(6228);
    static constexpr std::array<const char*, 12> kMonths = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    // The month is checked as well because it indexes kMonths below.
    if (localtime_r(&seconds, &local) == nullptr || local.tm_mon < 0 || local.tm_mon > 11)
        return {};
    // Turns the 24-hour clock into 12 hours: 0:07 becomes 12:07 AM, 12:07 stays 12:07 PM and 15:07
    // becomes 3:07 PM.
    int hour = local.tm_hour % 12;
    if (hour == 0)
        hour = 12;
    return std::string(kMonths[static_cast<std::size_t>(local.tm_mon)]) + " " +
           std::to_string(local.tm_mday) + ", " + std::to_string(local.tm_year + 1900) + " " +
           std::to_string(hour) + ":" + (local.tm_min < 10 ? "0" : "") +
           std::to_string(local.tm_min) + (local.tm_hour < 12 ? " AM" : " PM");
}

std::string format_short_time(std::int64_t time)
{
    if (time <= 0)
        return report_string(6228);
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    char buffer[64];
    // strftime returns 0 when the result does not fit, and the buffer's content is then
    // unspecified, so it must not be used.
    return std::strftime(buffer, sizeof buffer, "%x %X", &local) != 0 ? buffer : "";
}

// Unlike the two forms above, it answers a time of 0 or below with an empty string, not "n/a". The
// year comes first and month and day are padded, so the texts sort by date.
std::string format_tree_date(std::int64_t time)
{
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (time <= 0 || localtime_r(&seconds, &local) == nullptr)
        return {};
    char buffer[32];
    return std::strftime(buffer, sizeof buffer, "%Y/%m/%d", &local) != 0 ? buffer : "";
}

std::string report_string(int number)
{
    return load_string(number);
}
