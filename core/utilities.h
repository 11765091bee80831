// utilities.h: small free functions that all three programs use: the system's kind, the
// program's folders, creating folder paths, the kind of disk a path lies on, handing a file or
// an address to its program, file-name checks, and texts for dates, sizes and the version.
//
// Paths in and out are in the model's drive form ("C:\home\ann\site\a.htm"); the translation to
// native paths happens inside. The GUI layer holds the folder browser and the dialog font.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CProcess;

// ---- The system --------------------------------------------------------------------------

/// Asks the system's kind and stores the NT flag. There is no Windows version to ask here, so
/// the answer is the one for a failed query: platform id 0, and the NT flag becomes 0.
int check_windows_nt();
/// The NT flag: false on this platform.
bool is_windows_nt();
/// False: texts are UTF-8, whose byte rules (no control or ASCII byte inside a character)
/// need none of the double-byte code-page handling that callers keep for that case.
bool is_mbcs_code_page();

// ---- Folders -----------------------------------------------------------------------------

/// The folder of the running program's file, ending in "\" ("C:\opt\vorda\bin\"); empty when
/// it cannot be found.
std::string program_folder();

/// Asks whether a missing folder may be created; gets the whole question text and answers
/// true for yes.
using CFolderQuestion = std::function<bool(const std::string& question)>;

/// Creates every missing folder of the path; only components followed by a separator are
/// folders, so a path that names a file creates the file's folders. With ask set, the first
/// missing folder asks once through confirm (string 33900 with the whole path); without a
/// confirm nobody can answer, which counts as declining. Returns 1 done, 0 a folder could not
/// be created (a "\\server\share" path has no meaning here and fails), -1 declined.
int create_folder_path(std::string_view path, bool ask, const CFolderQuestion& confirm = {});

/// True for a path that begins with "\" or has no drive colon as its second character (a
/// network or relative path), and for a local path on a network or optical file system (asked
/// of the file system that holds the path or its nearest existing folder). A leading double
/// quote is skipped.
bool is_remote_or_cdrom(std::string_view path);
/// The classifier behind is_remote_or_cdrom: the file-system type number of statfs and, for a
/// FUSE file system, its mount type from the mount table ("fuse.sshfs").
bool is_remote_or_optical_file_system(std::int64_t type, std::string_view mount_type);

/// There are no mapped network drives here: always empty.
std::string unc_name_of(std::string_view drive);

// ---- Starting programs -------------------------------------------------------------------

/// Starts a program or hands a file or address to the user's program for it, never through a
/// shell. A target with a URL scheme, or a file that is not an executable program, is opened
/// with the user's program (gio open or xdg-open; the parameters are not used). An executable
/// file, or a program name found on the PATH, is started with the parameters as its arguments,
/// in the target's folder, in a session of its own. The show state has no meaning here and
/// any verb ("open", "edit") opens a document with the user's program. True when it started;
/// process, when given, then receives the started program (a document handed on leaves it
/// not started), otherwise the program runs on by itself.
bool open_with_shell(std::string_view target, const std::vector<std::string>& parameters, int show,
                     std::string_view verb, CProcess* process = nullptr);

// ---- Texts -------------------------------------------------------------------------------

/// True when the name holds any of  " * / : < > ? \ |
bool has_invalid_file_name_chars(std::string_view name);

/// The part before the first carriage return; text keeps what follows it and its line feed,
/// less every further leading "\r\n" pair. Without a carriage return the whole text is
/// returned and text becomes empty.
std::string first_line_of(std::string& text);

/// When text holds the label (string-table entry label_string), value becomes the text behind
/// it, cut 4 bytes before the next "[" (empty when that leaves nothing), less its leading
/// "\r\n" pairs; otherwise value is left as it was. Always true.
bool value_after_label(int label_string, std::string_view text, std::string& value);

/// A time (seconds since 1970) as local date and time in the user's locale (the LANG/LC_*
/// settings). Time style 0 none, 1 without seconds, 2 with seconds; date style 0 none, 1 the
/// short form (the locale's date format), 2 the long form (weekday, month name, day, year, in
/// the locale's names). With both, time_first puts the time before the date. A time of 0 or
/// below gives string 6228 ("n/a").
std::string format_date_time_text(std::int64_t time, int date_style, int time_style,
                                  bool time_first);
inline std::string format_date_time(std::int64_t time, int date_style, int time_style,
                                    bool time_first)
{
    return format_date_time_text(time, date_style, time_style, time_first);
}

/// A byte count as "0 KB", "1.50 MB", "5.00 GB" ... (KB, MB, GB, TB); KB without decimals
/// unless two_decimals is set, the larger units always with two.
void size_text(double bytes, std::string& out, bool two_decimals);
std::string size_text_of(double bytes, bool two_decimals);

// ---- The program's version -----------------------------------------------------------------

/// A four-part file version, most significant first.
struct CFileVersion
{
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};

// ELF files carry no version resource, so the version of the product's programs is this
// build-time constant; a build may set SITE_VERSION_MAJOR and the others.
#ifndef SITE_VERSION_MAJOR
#define SITE_VERSION_MAJOR 1
#endif
#ifndef SITE_VERSION_MINOR
#define SITE_VERSION_MINOR 0
#endif
#ifndef SITE_VERSION_BUILD
#define SITE_VERSION_BUILD 0
#endif
#ifndef SITE_VERSION_REVISION
#define SITE_VERSION_REVISION 0
#endif
inline constexpr CFileVersion kProgramVersion{SITE_VERSION_MAJOR, SITE_VERSION_MINOR,
                                              SITE_VERSION_BUILD, SITE_VERSION_REVISION};

/// The version's text: "2.1" when build and revision are 0, "2.1.3" when only the revision is
/// 0, else "2.1.3.4".
std::string format_file_version(const CFileVersion& version);

/// For a file in the program's folder (one of the product's own programs and libraries) the
/// kept version text becomes kProgramVersion's and the answer is true. Any other file has no
/// version to read: false, and the kept text stays.
bool file_version_of(std::string_view file);
/// The version text kept by file_version_of (empty before the first success); short_form keeps
/// only the part before its second ".".
std::string version_text(bool short_form);
