// monitor_utilities.h: the monitor's forms of shared address and folder helpers, and the field
// reader of the event log's comma-separated lines.
#pragma once

#include <string>
#include <string_view>

/// Creates every missing folder of a native or model path; a last part without a trailing
/// separator is not created. Never asks. False when a folder cannot be created.
bool create_folder_path(const std::string& path);
/// "http(s)://host/" for an address that begins with "http", otherwise the text up to and
/// including its last "/" (or, without one, its last "\"), backslashes turned into slashes.
std::string site_base_url(const std::string& address);
/// Lower-cases the scheme and host of an address (and, with lower_path, the path before "?").
void lower_url_host(std::string& address, bool lower_path);
/// The next field at cursor up to separator; a field in double quotes loses them, and the
/// cursor then skips every separator that follows. False at the end, on an empty field or on an
/// unclosed quote (field then unchanged).
bool next_csv_field(std::string_view& cursor, std::string& field, char separator);
