// url.h: the free functions that normalise, split, join, compare and resolve the site's
// addresses, in both of its notations (URLs and drive-form local paths), and the process-wide
// flags that steer them.
#pragma once

#include "core/error.h"
#include "platform/ascii_case.h"

#include <cstddef>
#include <string>
#include <string_view>

// The process-wide flags and the site-map file version. They are written on the user-interface
// thread before a read starts or a site-map file is opened, and read without a lock by every
// thread; nothing resets them between sites except the next setting.

/// 1: the site's paths differ by case; 0: paths are compared and stored in lower case.
void set_case_sensitive(int flag);
int is_case_sensitive();
/// 0: backslashes in the site's links are turned into slashes when elements are built.
void set_slashes_important(int flag);
int is_slashes_important();
/// The version number of the site-map file being read or written.
void set_file_version(int version);
int get_file_version();

/// Byte comparison (negative, 0, positive); case-blind (ASCII) while the site is not
/// case-sensitive.
int compare_names(std::string_view a, std::string_view b);
/// Lower-cases the whole text unless the site is case-sensitive.
void lower_unless_case_sensitive(std::string& text);
/// Unless the site is case-sensitive, lower-cases the part before the first "?"; the query
/// keeps its case.
void lower_path_unless_case_sensitive(std::string& text);
/// Lower-cases the folder part (up to the last "/" or "\" before any query), whatever the flag.
void lower_folder_part(std::string& text);

/// True when prefix begins s, byte for byte; an empty prefix begins every text.
bool starts_with(std::string_view s, std::string_view prefix);
/// The same, ignoring ASCII case.
// starts_with_no_case and the other case helpers: platform/ascii_case.h
/// True when path begins with prefix (exact case) and the prefix ends at a segment boundary:
/// the prefix ends in "/" or "\", or the path ends or continues with "/" or "\" behind it.
bool has_path_prefix(std::string_view path, std::string_view prefix);
/// Begins with "http:" or "https:", ignoring case.
bool is_http_url(std::string_view text);
/// The length of the scheme the text begins with, its ":" included, or 0 when it begins with
/// none. A scheme is ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) followed by ":" (RFC 3986); a
/// single letter before the ":" is the drive of a local path ("C:\home\..."), never a scheme,
/// and a ":" behind a "/" ("a/b:c") or behind any other character is no scheme's.
std::size_t url_scheme_length(std::string_view text);
/// The text begins with a scheme (url_scheme_length): it is an address, never a relative path.
bool has_url_scheme(std::string_view text);
/// Begins with a scheme the site is never read over: any but "http:", "https:" and "ftp:"
/// ("mailto:", "tel:", "file:", a scheme not known here).
bool has_unread_scheme(std::string_view text);
/// A link that names no file at all, so it is no link of the graph: a script to run
/// ("javascript:") or data written into the link itself ("data:"), spaces in front allowed.
bool names_no_file(std::string_view link);
/// True when the text's last "/" is followed by a "." or "?" (a name, not a folder), or the
/// text has no "/" but a "." or "?"; false for a bare host behind "//".
bool has_file_name(std::string_view text);

void to_forward_slashes(std::string& text);
void to_backslashes(std::string& text);

/// Splits at the last separator ("/" or "\") before any query: folder keeps that separator
/// and its own spelling, file is the rest with the query. A text without a separator gives
/// two empty parts.
void split_url(std::string_view url, std::string& folder, std::string& file);
/// Folder and name with exactly one separator between them; the result ends in a separator
/// only when it is a single separator. out may be the same string as folder or name.
void join_path(std::string_view folder, std::string_view name, std::string& out);
/// "http://host/" (or "https://host/") of an address; for a local path the text up to its
/// last separator. Backslashes become slashes.
std::string site_base_url(std::string_view address);
/// Lower-cases the scheme and host of a URL (a user name and password before the host keep
/// their case) and makes sure a "/" follows the host; with
/// lower_path non-zero and a site that is not case-sensitive, also the path before any query.
/// Texts that do not contain "//" at their first "/" (local paths, relative links) are left.
void normalise_url(std::string& url, int lower_path);
/// The address as it may be shown or written: a password in it ("http://user:secret@host/")
/// becomes six asterisks ("http://user:******@host/"); any other address comes back as it is.
std::string without_password(std::string_view url);

/// Splits an address into host (a port stays in it), path and scheme ("http://", "ftp://";
/// empty in mode 3). Mode is the user-agent index (1 accepts backslashes as separators), or 3
/// for the lenient split. False on failure, with code 37 "Invalid URL" or 55 "Bad request"
/// set in err ("Helper", "crack_URL", the url); the outputs then hold what was split before
/// the fault.
bool crack_URL(std::string_view url, std::string& host, std::string& path, std::string& scheme,
               CError& err, int mode);

/// Reads the segment starting at position: the text up to and including the next separator,
/// "//" at the start of a network path, or the rest. Returns the position behind it, or -1
/// (segment unchanged) when position is at or beyond the end.
std::ptrdiff_t next_path_segment(std::string_view path, std::ptrdiff_t position,
                                 std::string& segment);
/// Extends a folder path (ending in "/") by one segment; "../" climbs one folder but never
/// above the site root or the server root.
void apply_path_segment(std::string_view segment, std::string& path);
/// Turns a link found on a page into the site's canonical form. root is the start root, base
/// the folder of the page holding the link. Returns 1 when the link was resolved against one
/// of the site's other servers, else 0. err is passed on unchanged.
int resolve_link(std::string_view root, std::string_view base, std::string& link, CError& err);
/// Strips a leading root from the path and makes the rest begin with a separator (a path
/// equal to the root becomes "/"). The root must end at a segment boundary of the path
/// (has_path_prefix); any other path is left unchanged.
void make_site_relative(std::string_view root, std::string& path);
/// The relative link from a page in source_folder to target (both site paths); a target with
/// a URL scheme is returned as it is.
void make_relative_link(std::string_view target, std::string_view source_folder, std::string& out);
/// Replaces old_link (without its query and fragment) by new_link (likewise, spaces written
/// %20, forward slashes) in one attribute value of an HTML text (a tag, or a bare link, which
/// is its own value): the first value whose link is old_link, else the first value holding it.
/// Values are compared as links are read (decoded, backslashes as slashes), and only the bytes
/// that hold the old link change: the value's query and fragment and every other byte of the
/// text stay as written.
void replace_link_in_text(std::string& text, std::string_view old_link, std::string_view new_link);
/// Writes a moved applet's new codebase and code into its tag.
void replace_applet_link(std::string& tag, std::string_view new_codebase,
                         std::string_view new_code);
/// The file system's short form of a path. Linux has none, so out is the long path.
void short_path_name(std::string_view long_path, std::string& out);
