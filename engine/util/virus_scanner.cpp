/*
 * Locates the scanner once, in the constructor, and builds argument vectors from what was found
 * there. The folder comes from the settings or the PATH, the executable in it is run with
 * --version, and the first number of its answer picks the command form. A form other than 0 is
 * what counts as installed; without it both argument builders return an empty vector. No scan is
 * started here, and a list file named to list_scan_arguments has to be written first, which
 * write_file_list does.
 */
#include "engine/util/virus_scanner.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "platform/text_fields.h"

#include <cerrno>
#include <chrono>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// "--version" prints one line and reads no signatures: a scanner that takes longer than this
// is hanging, and counts as one whose version cannot be read.
constexpr auto kVersionTimeLimit = std::chrono::seconds(5);
constexpr std::size_t kMaxVersionBytes = 4096;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_executable_file(const std::string& path)
{
    struct stat st
    {
    };
    // A directory can pass the X_OK test too, so the regular-file test is needed; stat follows
    // symbolic links, so a link to an executable counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

/// The first line the program prints for "--version"; empty when it cannot be run or hangs.
std::string version_text_of(const std::string& program)
{
    // With a file instead of a pipe, the program cannot block on a full pipe while this function
    // waits for its exit before reading.
    const std::string output = make_temp_file("scanner-version-");
    if (output.empty())
        return {};
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = output;
    options.stderr_path = "/dev/null";
    CProcess process;
    std::string line;
    if (process.start({program, "--version"}, options))
    {
        // After a timeout or a nonzero exit code the output is ignored and line stays empty, which
        // form_of_version later turns into form 1.
        if (!process.wait_for(kVersionTimeLimit))
            process.terminate(std::chrono::seconds(1));
        else if (process.exit_code() == 0)
        {
            std::ifstream in(output, std::ios::binary);
            line.resize(kMaxVersionBytes);
            in.read(line.data(), static_cast<std::streamsize>(line.size()));
            // Cut to the bytes really read, or the zero padding of the buffer would stay in a text
            // that has no line break.
            line.resize(static_cast<std::size_t>(in.gcount()));
            line = line.substr(0, line.find_first_of("\r\n"));
        }
    }
    ::unlink(output.c_str());
    return line;
}

/// The number at text[at], which must start with a digit; at moves past it.
bool read_number(std::string_view text, std::size_t& at, unsigned long& value)
{
    if (at >= text.size() || !is_digit(text[at]))
        return false;
    value = 0;
    // Digits beyond the limit are passed over but no longer added, so value cannot overflow:
    // "12345678" gives 1234567, with at behind the 8.
    for (; at < text.size() && is_digit(text[at]); ++at)
        if (value < 1000000)
            value = value * 10 + static_cast<unsigned long>(text[at] - '0');
    return true;
}

} // namespace

CVirusScanner::CVirusScanner()
{
    const CSettingsKey key = settings_store().key(kVirusScannerKey);
    std::string native;
    // An existing folder value decides alone: when it leads to no executable, the PATH is not
    // tried.
    if (key.has_value(kVirusScannerFolderValue))
    {
        native = to_native_path(key.get_string(kVirusScannerFolderValue));
        // Folder values were often written with a trailing separator; the file name is
        // joined with one of its own.
        while (native.size() > 1 && native.back() == '/')
            native.pop_back();
    }
    else
    {
        const std::string found = find_program_on_path(kVirusScannerProgramName);
        const std::size_t slash = found.rfind('/');
        // For "/clamscan" the folder is "/", not an empty text, which would count as not found
        // below.
        if (slash != std::string::npos)
            native = found.substr(0, slash == 0 ? 1 : slash);
    }
    if (native.empty())
        return;
    std::string program = native;
    if (program.back() != '/')
        program += '/';
    program += kVirusScannerProgramName;
    // Leaving before any member is set keeps the form at 0 and the texts empty.
    if (!is_executable_file(program))
        return;

    m_program = std::move(program);
    m_folder = to_model_path(native);
    m_version = version_text_of(m_program);
    m_form = form_of_version(m_version);
    m_options = split_quoted_words(key.get_string(kVirusScannerOptionsValue));
}

int CVirusScanner::form_of_version(std::string_view version_text)
{
    // "ClamAV 1.4.6/27400/Mon Sep 30 08:34:35 2024": the version is the first number.
    std::size_t at = 0;
    while (at < version_text.size() && !is_digit(version_text[at]))
        ++at;
    unsigned long major = 0;
    unsigned long minor = 0;
    // The tests run left to right, so at steps over the dot only once it is known to be there.
    // "ClamAV 0.103.8" gives major 0 and minor 103; a number without a dot and a second number
    // gives form 1.
    if (!read_number(version_text, at, major) || at >= version_text.size() ||
        version_text[at] != '.' || !read_number(version_text, ++at, minor))
        return 1;
    if (major >= 1)
        return 3;
    // The minor number is compared as a whole, not digit by digit: 0.99 has minor 99, below 101,
    // and gives 1.
    return minor >= 101 ? 2 : 1;
}

std::vector<std::string> CVirusScanner::list_scan_arguments(const std::string& list_file,
                                                            const std::string& log_file) const
{
    if (!is_installed())
        return {};
    std::vector<std::string> arguments{m_program};
    arguments.insert(arguments.end(), m_options.begin(), m_options.end());
    arguments.push_back("--file-list=" + list_file);
    if (!log_file.empty())
        arguments.push_back("--log=" + log_file);
    return arguments;
}

std::vector<std::string> CVirusScanner::scan_arguments(const std::vector<std::string>& paths,
                                                       const std::string& log_file) const
{
    if (!is_installed())
        return {};
    std::vector<std::string> arguments{m_program};
    arguments.insert(arguments.end(), m_options.begin(), m_options.end());
    if (!log_file.empty())
        arguments.push_back("--log=" + log_file);
    // Whatever a file is called, it is never read as an option.
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    return arguments;
}

bool CVirusScanner::write_file_list(const std::vector<std::string>& paths,
                                    const std::string& list_file)
{
    std::string text;
    for (const std::string& path : paths)
    {
        // The paths are checked while the text is still in memory, so a bad last path leaves an
        // existing list file untouched.
        if (path.find_first_of("\r\n") != std::string::npos)
        {
            errno = EINVAL;
            return false;
        }
        text += path;
        text += '\n';
    }
    return write_file_atomically(list_file, text);
}

int find_virus_scanner(std::string& folder)
{
    // Each call repeats the whole search, including the wait for the version.
    const CVirusScanner scanner;
    folder = scanner.folder();
    return scanner.command_form();
}
