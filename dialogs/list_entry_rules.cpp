// list_entry_rules.cpp: the normalisations keep the forms the engine compares with.
#include "dialogs/list_entry_rules.h"

#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>

namespace
{
// Brings typed paths into one spelling for each kind of list by unifying slashes and adding or
// removing them at the ends. The normalising functions share no state, and an empty entry stays
// empty in all of them. The forms differ by kind: macro paths use "\" inside and the others "/",
// and only alias and exclude values lose their outer blanks.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
} // namespace

bool has_control_characters(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c)
                       {
                           // As a signed char, a UTF-8 byte from 0x80 up would be negative and
                           // count as a control character.
                           const auto u = static_cast<unsigned char>(c);
                           return u < 0x20 || u == 0x7F;
                       });
}

std::string control_characters_message()
{
    return "The value may not contain line breaks, tabs or other control characters.";
}

std::string normalize_alias_value(std::string value, bool case_sensitive)
{
    std::replace(value.begin(), value.end(), '\\', '/');
    if (!case_sensitive)
        lower_ascii(value);
    value = trimmed(value);
    // Tested after trimming, so that index 1 is the second real character. "C:\Docs" keeps its
    // drive start, while "docs" becomes "/docs".
    const bool drive_path = value.size() >= 2 && value[1] == ':';
    if (!value.empty() && value.front() != '/' && !drive_path)
        value.insert(0, 1, '/');
    return value;
}

std::string normalize_exclude_path(std::string value)
{
    value = trimmed(value);
    std::replace(value.begin(), value.end(), '\\', '/');
    // The bare root becomes an empty entry, and so does "\", since the slashes were unified first.
    return value == "/" ? std::string() : value;
}

std::string normalize_net_data_mapping(const std::string& value)
{
    std::size_t start = value.find_first_not_of("/\\");
    // Keeps substr in range for a value of slashes alone, which then returns empty.
    if (start == std::string::npos)
        start = value.size();
    // Takes what lies between the leading slashes and the first "*": "\cgi\*.x" gives "cgi\" and
    // in the end "/cgi/".
    std::string body = value.substr(start, value.find('*', start) == std::string::npos
                                               ? std::string::npos
                                               : value.find('*', start) - start);
    std::replace(body.begin(), body.end(), '\\', '/');
    while (!body.empty() && body.back() == '/')
        body.pop_back();
    if (body.empty())
        return std::string();
    return "/" + body + "/";
}

std::string normalize_macro_path(const std::string& value)
{
    std::size_t start = value.find_first_not_of("/\\");
    if (start == std::string::npos)
        return std::string();
    std::string body = value.substr(start);
    std::replace(body.begin(), body.end(), '/', '\\');
    while (!body.empty() && body.back() == '\\')
        body.pop_back();
    // The first slash is "/" although the inner ones are "\": "/a/b/" becomes "/a\b".
    return body.empty() ? std::string() : "/" + body;
}

std::string normalize_link_value(std::string value, const std::string& default_page)
{
    if (value.empty())
        return value;
    std::replace(value.begin(), value.end(), '\\', '/');
    // The slashes are already unified, so "\\srv\x" is recognised here as "//srv/x". Such
    // addresses return without a default page.
    const bool absolute = starts_with_no_case(value, "http:") ||
                          starts_with_no_case(value, "https:") || value.compare(0, 2, "//") == 0 ||
                          (value.size() >= 2 && value[1] == ':');
    const bool other_scheme =
        starts_with_no_case(value, "mailto:") || starts_with_no_case(value, "ftp:") ||
        starts_with_no_case(value, "news:") || starts_with_no_case(value, "telnet:") ||
        starts_with_no_case(value, "gopher:");
    if (absolute || other_scheme)
        return value;
    if (value.front() != '/')
        value.insert(0, 1, '/');
    // With the default page "index.htm", "docs\" becomes "/docs/index.htm" and "/" becomes
    // "/index.htm".
    if (value.back() == '/')
        value += default_page;
    return value;
}
