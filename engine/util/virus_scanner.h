// virus_scanner.h: where the outside virus scanner (clamscan) is installed, which form of
// command suits its version, and the argument vectors that start it on a site's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The scanner's own settings, read as the entries of its installation: the key
/// "Software\ClamAV\ClamScan" with the string values "Folder" (the folder that holds clamscan,
/// native or model form; when the value is missing, the folder where the PATH finds clamscan)
/// and "Options" (arguments put before the files, separated by white space; double quotes group
/// an argument that holds spaces, nothing else is special: no shell ever reads them).
constexpr std::string_view kVirusScannerKey = "Software\\ClamAV\\ClamScan";
constexpr std::string_view kVirusScannerFolderValue = "Folder";
constexpr std::string_view kVirusScannerOptionsValue = "Options";
constexpr std::string_view kVirusScannerProgramName = "clamscan";

/// The scanner's exit codes.
constexpr int kVirusScanClean = 0;
constexpr int kVirusScanFound = 1;
constexpr int kVirusScanFailed = 2;

/// The command forms the scan driver and the preference pages tell apart:
///  0  no scanner;
///  1  a scanner whose version cannot be read or is older than 0.101 (the older option names):
///     the first configuration template, folders keep their trailing separator;
///  2  0.101 up to 1.0 (the current option names): the second template;
///  3  1.0 and later: the second template, folders without a trailing separator.
constexpr int kVirusScannerNone = 0;

/// The installed scanner. Locating runs "clamscan --version" (an argument vector, at most a few
/// seconds) to learn the version; everything else is read from the settings at construction.
class CVirusScanner
{
public:
    /// Locates the scanner through its settings.
    CVirusScanner();

    /// 0 when no scanner was found, else the command form 1, 2 or 3.
    int command_form() const { return m_form; }
    bool is_installed() const { return m_form != kVirusScannerNone; }
    /// The scanner's folder in the model's form, without a trailing separator; empty when none.
    const std::string& folder() const { return m_folder; }
    /// The native path of the executable; empty when none.
    const std::string& program() const { return m_program; }
    /// The version text the scanner gave ("ClamAV 1.4.6/27400/..."); empty when none.
    const std::string& version() const { return m_version; }
    /// The arguments of the Options value.
    const std::vector<std::string>& options() const { return m_options; }

    /// The argument vector that scans the files and folders listed in list_file (native, one
    /// path a line, see write_file_list) and writes its report to log_file (native; none when
    /// empty): the program, the options, "--file-list=", "--log=". Empty when no scanner.
    std::vector<std::string> list_scan_arguments(const std::string& list_file,
                                                 const std::string& log_file) const;
    /// The argument vector that scans the given native paths: the program, the options,
    /// "--log=" when log_file is not empty, "--", then the paths.
    std::vector<std::string> scan_arguments(const std::vector<std::string>& paths,
                                            const std::string& log_file) const;

    /// Writes the native paths into a list file, one a line. False, and nothing written, when
    /// a path holds a line break (it could not be listed as itself) or the file cannot be
    /// written; errno says which (EINVAL for a line break).
    static bool write_file_list(const std::vector<std::string>& paths,
                                const std::string& list_file);

    /// The command form of a scanner version text: "ClamAV 0.103.8" gives 2, "ClamAV 1.4.6/..."
    /// 3, a text without a version 1.
    static int form_of_version(std::string_view version_text);

private:
    int m_form = kVirusScannerNone;
    std::string m_folder;
    std::string m_program;
    std::string m_version;
    std::vector<std::string> m_options;
};

/// Finds the scanner: 0 when none was found (folder is emptied), otherwise the command form 1, 2
/// or 3, and folder holds the scanner's folder in the model's form.
int find_virus_scanner(std::string& folder);
