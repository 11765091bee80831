// report_text.h: making site texts safe for a report page, and the report's fixed text forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The text as valid UTF-8 without NUL bytes: each invalid byte becomes U+FFFD, each NUL is
/// dropped.
std::string clean_site_text(std::string_view text);
/// clean_site_text, then "&", "<", ">", '"' and "'" as character references: the text shows as
/// text, never as markup, in element content and in quoted attribute values alike.
std::string escape_html(std::string_view text);
/// A link target for an href: cleaned, blanks, controls, non-ASCII bytes and the characters a
/// URI never holds percent-encoded, then
/// HTML-escaped, so that it cannot leave its quoted attribute.
std::string encode_attribute(std::string_view target);
/// "<a href = \"" + encoded target + "\">" + escaped label + "</a>".
std::string report_link(std::string_view target, std::string_view label);
/// A time (seconds since 1970) in one fixed form, "May 5, 1999 3:07 PM", in local time and
/// independent of the user's locale; "n/a" for 0 or below, empty when it cannot be formatted.
std::string format_report_time(std::int64_t time);
/// A time in the user's locale's short date and time form, to the second; "n/a" for 0 or below,
/// empty when it cannot be formatted.
std::string format_short_time(std::int64_t time);
/// A file-tree time as "%Y/%m/%d" in local time; empty for 0 or when it cannot be formatted.
std::string format_tree_date(std::int64_t time);
/// A report text by its string number, from the string table the program loaded at start.
std::string report_string(int number);
