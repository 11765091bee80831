// engine_utilities.h: free functions the reading engine, the document and the views share: the
// free-memory check, Domino database addresses, the page summary of tool tips, server lists,
// file links for reports, the registered program of a file type and small text helpers.
//
// The other-server and wildcard tests live with the site values (core/site_values.h) and the
// message pump with the worker control (engine/bus/worker_control.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CElement;
class CGraphNode;

// ---- Memory ---------------------------------------------------------------------------------

constexpr std::uint64_t kMemoryExhausted = 2ull * 1024 * 1024;  // below: reading stops
constexpr std::uint64_t kMemoryLow = 50ull * 1024 * 1024;       // below: low-memory mode
constexpr std::uint64_t kMemoryRecovered = 70ull * 1024 * 1024; // above: normal mode again

/// Available physical memory plus free swap, in bytes (/proc/meminfo); 64-bit, so a large
/// machine does not wrap to a small number.
std::uint64_t available_memory();
/// False when memory is nearly exhausted: the main window is then told (kMsgOutOfMemory posted
/// to the main window of main_window_services()), and the caller stops. Between 2 and 50 MB the
/// allocator's low-memory mode is switched on, above 70 MB off again. Any thread, no lock.
bool check_free_memory();
/// True while check_free_memory has put the allocator into low-memory mode.
bool is_low_memory_mode();
/// From now on available_memory reports bytes (0 restores the real figure).
void set_available_memory_for_testing(std::uint64_t bytes);

// ---- Paths and addresses ----------------------------------------------------------------------

/// True when the extension after the path's last "." is "vpx" (any case), or "v" followed by
/// nothing but decimal digits.
bool is_site_map_path(std::string_view path);
/// Appends what a Domino or CGI address of the element type needs before it is fetched.
void apply_domino_url_options(int element_type, std::string& url);
/// Separates a Domino database address into the part up to the database's folder (url) and
/// the part from the database name on, put in front of rest.
void split_domino_url(std::string& url, std::string& rest);
/// The index at which text would be inserted into the sorted array (byte order); -1 when the
/// array holds it already.
std::ptrdiff_t sorted_insert_position(const std::vector<std::string>& sorted,
                                      std::string_view text);
/// The absolute URL of a path found on a page of the given host: "https://" when scheme begins
/// with "https", else "http://". Empty when a relative path has no base folder.
std::string absolute_page_url(std::string_view path, std::string_view scheme, std::string_view host,
                              std::string_view base_path);
/// The report templates and their pictures: the read-only "reports" folder of the program's
/// resources (a native path).
std::string template_folder();

/// What file_url needs to know of the open site; absent for links outside any site.
struct CFileURLSite
{
    bool local_folder = false;      // the site is read from a local folder
    std::string internet_site_root; // where that folder is published; may be empty
    std::string base_url;           // the site manager's base URL
};
/// A default page's address in its folder form: the address up to and including the last "/"
/// before any query, then the query ("http://h/d/index.html?q" gives "http://h/d/?q").
std::string folder_url_with_query(std::string_view url);
/// The address under which a report links to a file.
std::string file_url(std::string_view path, const CFileURLSite* site);
/// "<a href = \"" + file_url(target) + "\">" + label (the target when absent) + "</a>".
std::string html_link(std::string_view target, const std::string* label, const CFileURLSite* site);

// ---- Elements and nodes -----------------------------------------------------------------------

/// Appends the multi-line tool-tip summary of an element (title, author, location, status
/// texts, "Not Parsed"/"Not Verified", the content it uses) to text.
void page_summary_text(const CElement& element, std::string& text);
/// True when the latest level pass (number level_pass) missed the node and it is an internal
/// element of a fetched type: an orphan candidate.
bool node_in_scope(const CGraphNode& node, std::int32_t level_pass);

// ---- Texts -----------------------------------------------------------------------------------

/// The part of text after the first occurrence of key, up to delimiter or the end; empty when
/// the key does not occur.
std::string value_after(std::string_view text, std::string_view key, char delimiter);

/// Loads the caption of the global Tessal list (string 6230) once at start-up.
void load_global_tessals_caption();
/// A copy of that caption.
std::string global_tessals_caption();

// ---- Outside programs and files -----------------------------------------------------------------

/// The user's program for a file extension (".htm"). Our own settings come first: the key
/// "Classes\<extension>" (its default value names the file type) and the type's
/// "shell\edit\command" or "shell\open\command" value. Without such an entry, the desktop's MIME
/// defaults: the extension's type from the shared MIME database, the default program that gio
/// (else xdg-mime) names for it, and that program's desktop entry (Exec); the desktop has
/// no edit verb, so prefer_edit does not matter there, and its program is the one the PATH
/// finds, in the model's drive form. program gets the program, arguments the command's
/// arguments with "%1" (the desktop's file code) replaced by the given arguments, which stay
/// empty when given empty. False when neither names a program. The desktop tools are started
/// with an argument vector and waited for at most a few seconds.
bool associated_program(std::string_view extension, std::string& program, std::string& arguments,
                        bool prefer_edit);
/// The first four characters of a program file's product version. This platform's programs
/// carry no version resource: always false, with both outputs 0.
bool product_version_prefix(const std::string& file, std::uint16_t& first, std::uint16_t& second);
/// The target of a symbolic link (this platform's shortcut), in the model's drive form. False,
/// and target unchanged, when path is not a link or its target cannot be resolved.
bool resolve_shortcut(const std::string& shortcut, std::string& target);
/// For a managed site: the report folder the managed server keeps under the site's
/// "Reports\" folder (the one whose "_id.dat" begins with "Sagarion"), joined with
/// "lvchange.dat"; empty when none.
std::string managed_report_folder(const std::string& managed_site_root);
/// Called by file operations and comparisons after they changed files; nothing to tell here.
inline void notify_file_change(const std::vector<std::string>& /*paths*/) {}
