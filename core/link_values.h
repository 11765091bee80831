// link_values.h: reading link values out of HTML attribute text, and decoding and escaping
// them.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <string>
#include <string_view>

/// The UTF-8 form of the non-breaking space, which stands for a space inside link values.
inline constexpr std::string_view kNonBreakingSpace = "\xC2\xA0";

/// Reads the value of the attribute that begins text (at the attribute's name): after the
/// "=", quoted with " or ' or unquoted, trimmed of spaces and decoded with decode_link. Line
/// breaks and other control characters inside a quoted value are removed from text itself.
/// With non_breaking_spaces every space left in the value becomes kNonBreakingSpace. On failure
/// value is empty and err holds code 32 ("CParse").
void parse_primary_link(std::string& value, std::string& text, CError& err,
                        bool non_breaking_spaces);

/// Decodes, in this order: the character references "&#NN;", "&#NNN;", "&amp;" and "&quot;";
/// the escapes "%XX" whose first digit is decimal; one pair of surrounding double quotes.
/// Numeric references of 128 and up become their UTF-8 character. References and escapes
/// that would give the byte 0 are left as written.
void decode_link(std::string& text);

/// Every occurrence of c before the first "?" becomes "%" and its code in lower-case
/// hexadecimal (a space becomes %20); the query is left alone.
void escape_char(std::string& text, char c);

/// The hexadecimal value of the text, four bits per character; characters other than 0-9,
/// a-f and A-F count 0.
std::uint32_t parse_hex(std::string_view text);
