// list_entry_rules.h: how the entries of the site's lists and of Tessals are written before
// they are kept, and which entries are refused, without a window.
#pragma once

#include <string>

/// True when the text holds a character below 0x20 or DEL (a line break, a tab, a NUL): such a
/// value would break the line-based files and settings it is stored in.
bool has_control_characters(const std::string& text);
/// The message for such a value.
std::string control_characters_message();

/// An alias or its real location: "\" becomes "/", lower case unless case_sensitive, blanks
/// trimmed; a value that is not a drive path ("C:...") and does not begin with "/" gets one.
std::string normalize_alias_value(std::string value, bool case_sensitive);
/// An excluded path: blanks trimmed, "\" becomes "/"; "/" alone becomes empty.
std::string normalize_exclude_path(std::string value);
/// A Net.Data mapping: "/", the entry after its leading slashes up to its first "*", with "/"
/// for "\", and exactly one "/" at its end; "/" alone becomes empty.
std::string normalize_net_data_mapping(const std::string& value);
/// A Net.Data macro path: "/", then the entry after its leading slashes with "\" for "/",
/// trailing backslashes cut; "/" alone becomes empty.
std::string normalize_macro_path(const std::string& value);
/// A Tessal's link value: empty stays empty; "\" becomes "/"; absolute addresses (a scheme of
/// a link, "//", a drive) stay; others get a leading "/" and, when they end with "/", the
/// default page name.
std::string normalize_link_value(std::string value, const std::string& default_page);
