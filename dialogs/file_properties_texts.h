// file_properties_texts.h: the texts of the file properties pages (sizes, load times, totals,
// name and location) and the attributes of a file as this system keeps them, without a window.
#pragma once

#include <cstdint>
#include <string>

/// "1.50 KB (1,536 bytes)".
std::string size_with_bytes_text(std::uint64_t bytes);
/// "3 Files, 1 Folders".
std::string folder_totals_text(std::uint64_t files, std::uint64_t folders);
/// The time a page of that many bytes takes over a 28.8 kbit/s line: "45.00 seconds",
/// "1 minute and 1 second", "2 minutes and 5 seconds".
std::string load_time_text(std::uint64_t bytes);

/// The name and the location shown for a path: a folder's path without its final "/" is
/// split at its last "/"; a bare server address becomes the location with an empty name, which
/// is shown as "Default Document" (external) or "Home Directory" (internal, whose location is
/// then the site's root unless it is an address).
void name_and_location(std::string path, bool folder, bool external, const std::string& root_url,
                       std::string& name, std::string& location);

/// The attribute word of a file here: 1, +2 when the owner may not write it (read-only), +8
/// when its name begins with "." (hidden). 0 when it cannot be examined.
std::int32_t file_attribute_word(const std::string& native_path);
/// Makes the file read-only (no write permission for the owner) or writable again; every other
/// permission stays. False when the file system refused.
bool set_read_only(const std::string& native_path, bool read_only);
