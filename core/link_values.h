// link_values.h: reading link values out of HTML attribute text, decoding and escaping them,
// telling kinds of links apart, download-time estimates and number texts, and two
// process-wide values that the reports and the drawing code share.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The UTF-8 form of the non-breaking space, which stands for a space inside link values.
inline constexpr std::string_view kNonBreakingSpace = "\xC2\xA0";

/// Reads the value of the attribute that begins text (at the attribute's name): after the
/// "=", quoted with " or ' or unquoted, trimmed of spaces and decoded with decode_link. Line
/// breaks and other control characters inside a quoted value are removed from text itself.
/// With non_breaking_spaces every space left in the value becomes kNonBreakingSpace. On failure
/// value is empty and err holds code 32 ("CParse").
void parse_primary_link(std::string& value, std::string& text, CError& err,
                        bool non_breaking_spaces);

/// As parse_primary_link's search for the "=" and the value's start (the same codes and
/// texts), then the text up to the first double quote, apostrophe or the end, control
/// characters dropped, trimmed and decoded. A value that begins with a quote is empty. Applied
/// to a META refresh content, "5; URL=page.htm" gives "page.htm".
void parse_primary_link_value(std::string& value, std::string_view text, CError& err);

/// The index of the last character of the attribute that begins text: the closing quote of a
/// quoted value, the last character of an unquoted one. value_start, when given, receives the
/// index where the value (or its opening quote) begins. A fault (no "=", a quote before the
/// "=", no value) ends the count where it is met and is not reported; the result is then the
/// index reached, at most the last index of text (-1 for an empty text).
std::ptrdiff_t parse_primary_link_extent(std::string_view text,
                                         std::ptrdiff_t* value_start = nullptr);

/// The text before the first "=", or all of it when it has none.
void attribute_name(std::string& name, std::string_view text);

/// The link of one line of a server-side image-map file, in the NCSA form ("rect url 0,0 9,9")
/// or the CERN form ("rect (0,0) (9,9) url"), trimmed and decoded. Returns the link's offset in
/// the line. A line that ends inside its first word gives code 32 ("CMapParse") and an empty
/// link; a line whose link cannot be found gives an empty link without a code.
std::ptrdiff_t parse_map_link(std::string& link, std::string_view line, CError& err);

/// The number of bytes before the first space, control character, byte of 128 and up, or
/// the end.
std::size_t word_length(std::string_view text);

/// Decodes, in this order: the character references "&#NN;", "&#NNN;", "&amp;" and "&quot;";
/// the escapes "%XX" whose first digit is decimal; one pair of surrounding double quotes.
/// Numeric references of 128 and up become their UTF-8 character. References and escapes
/// that would give the byte 0 are left as written.
void decode_link(std::string& text);

/// The bytes [first, last) of a raw text that one byte of its decoded form came from.
struct CDecodedSpan
{
    std::size_t first = 0;
    std::size_t last = 0;
};

/// The references and escapes of decode_link (not its quote step), with spans[k] the bytes of
/// text that byte k of the result came from: a match found in the decoded form can be rewritten
/// in the raw text alone, leaving every byte around it as written.
std::string decode_link_spans(std::string_view text, std::vector<CDecodedSpan>& spans);

/// Every occurrence of c before the first "?" becomes "%" and its code in lower-case
/// hexadecimal (a space becomes %20); the query is left alone.
void escape_char(std::string& text, char c);

/// Every "+" becomes a space (form data).
void plus_to_space(std::string& text);

/// escape_char for the space, the ampersand and the apostrophe (%20, %26, %27).
void escape_link_chars(std::string& text);

/// Every "%" followed by c's code in lower-case hexadecimal becomes c ("%22" for '"').
void unescape_char(std::string& text, char c);

/// The hexadecimal value of the text, four bits per character; characters other than 0-9,
/// a-f and A-F count 0.
std::uint32_t parse_hex(std::string_view text);

// ---- Classification (ASCII case ignored) ---------------------------------------------------

/// Begins with "http:" or "https:", has ":" as its second character (a drive letter), or begins
/// with "//".
bool is_absolute_url(std::string_view text);
/// Has ":" as its second character, or begins with "//".
bool is_absolute_path(std::string_view text);
/// Begins with "mailto:", "news:", "telnet:" or "gopher:".
bool is_other_scheme(std::string_view text);
/// Begins with "#" or "javascript:".
bool is_anchor_or_script(std::string_view text);
/// The file extension of a URL (without the dot, case kept): the text behind the last "."
/// before any query, when no "/" follows that "." and the last "/" is not the second of a
/// "//" (a bare host has none). A Domino element URL "...?OpenElement&FieldElemFormat=gif"
/// gives the text behind that marker. Empty when there is none.
std::string url_extension(std::string_view url);
/// The folder part of the URL (up to and including its last separator before any query)
/// followed by its query from the first "?": a default page name is dropped, the query kept.
std::string folder_with_query(std::string_view url);

// ---- Download estimates (each byte counts as 10 bits) --------------------------------------

/// Seconds to fetch the bytes at 28.8 kbit/s (23,040 bit/s after overhead).
double download_seconds_28k(std::int64_t bytes);
/// Seconds at ISDN speed (90,560 bit/s).
double download_seconds_isdn(std::int64_t bytes);
/// Seconds over a T1 line (1,200,000 bit/s).
double download_seconds_t1(std::int64_t bytes);
/// The bytes that arrive in that many seconds at 28.8 kbit/s; 0 for a negative or invalid
/// time, saturated at the largest 64-bit value.
std::int64_t bytes_in_seconds_28k(double seconds);

// ---- Number texts ----------------------------------------------------------------------------

/// The decimal text with "," between groups of three digits: 1234567 gives "1,234,567".
std::string format_thousands(std::int64_t value);
std::string format_thousands_unsigned(std::uint64_t value);

// ---- Process-wide values (any thread) ------------------------------------------------------

/// Whether a virus scan of the site ran since the current read began.
void set_virus_scan_done(bool done);
bool virus_scan_done();
/// The scale the Page View drawing stores and the dialog layout reads; 1.0 at start.
void set_display_scale(double scale);
double display_scale();
