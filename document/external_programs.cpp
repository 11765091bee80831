// external_programs.cpp: finding and starting the desktop's programs for files.
#include "document/external_programs.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text_fields.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

// The first line a program writes, or empty when it fails or takes too long.
std::string first_output_line(const std::vector<std::string>& arguments)
{
    // When the program is not installed, the query ends here without making a temporary file.
    if (find_program_on_path(arguments.front()).empty())
        return {};
    // The output goes to a file and not to a pipe, so the program cannot block on a full pipe
    // while this function waits for it.
    const std::string out = make_temp_file("query", ".txt");
    if (out.empty())
        return {};
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = out;
    options.stderr_path = "/dev/null";
    CProcess process;
    std::string line;
    if (process.start(arguments, options))
    {
        // A query that takes over five seconds is ended, and a non-zero exit code discards the
        // output; both leave the line empty.
        if (!process.wait_for(std::chrono::seconds(5)))
            process.terminate();
        else if (process.exit_code() == 0)
        {
            std::ifstream in(out);
            std::getline(in, line);
        }
    }
    // This runs after a failed start or a timeout too, so no query leaves its file behind.
    std::remove(out.c_str());
    // getline removes the line feed but leaves a carriage return or trailing blanks, which would
    // spoil a MIME type or file name.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The folders the desktop keeps its application entries in, most personal first.
std::vector<std::string> application_folders()
{
    // The order matters: desktop_command_for takes the first folder whose entry has an Exec line.
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset, here and for XDG_DATA_DIRS below.
    if (home != nullptr && *home != '\0')
        folders.push_back(std::string(home) + "/applications");
    else if (const char* user = std::getenv("HOME"))
        folders.push_back(std::string(user) + "/.local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // "/a:/b" gives "/a" and then, with no colon left, "/b", where substr takes the rest of the
    // text. Empty parts between colons are skipped.
    while (start <= list.size())
    {
        const std::size_t colon = list.find(':', start);
        const std::string folder = list.substr(start, colon - start);
        if (!folder.empty())
            folders.push_back(folder + "/applications");
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return folders;
}

// The Exec line of a desktop entry's main group; empty when the entry has none.
std::string exec_line_of(const std::string& entry_path)
{
    std::ifstream in(entry_path);
    std::string line;
    bool main_group = false;
    while (std::getline(in, line))
    {
        // Other groups of an entry can have Exec lines of their own, so each group heading turns
        // the search on or off.
        if (!line.empty() && line.front() == '[')
            main_group = line.rfind("[Desktop Entry]", 0) == 0;
        else if (main_group && line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    }
    // A file that cannot be opened ends here as well, which lets the caller try the next folder.
    return {};
}

} // namespace

std::string desktop_mime_type(const std::string& native_path)
{
    return first_output_line({"xdg-mime", "query", "filetype", native_path});
}

std::vector<std::string> desktop_command_for(const std::string& mime_type, const std::string& file)
{
    // A failed desktop_mime_type gives an empty type, so its result can be passed straight in.
    if (mime_type.empty())
        return {};
    const std::string entry = first_output_line({"xdg-mime", "query", "default", mime_type});
    // A desktop entry's name is a file name: it never holds a "/".
    if (entry.empty() || entry.find('/') != std::string::npos)
        return {};
    for (const std::string& folder : application_folders())
    {
        std::string entry_path = folder;
        entry_path += '/';
        entry_path += entry;
        const std::string exec = exec_line_of(entry_path);
        // An entry without an Exec line does not stop the search; the same name in a later folder
        // may still give a command.
        if (!exec.empty())
            return expand_desktop_exec(exec, file);
    }
    return {};
}

std::vector<std::string> expand_desktop_exec(const std::string& exec, const std::string& file)
{
    // The entry format quotes its arguments as the command lines of the settings do.
    const std::vector<std::string> words = split_quoted_words(exec);

    std::vector<std::string> arguments;
    bool placed = false;
    for (const std::string& w : words)
    {
        if (w == "%f" || w == "%F" || w == "%u" || w == "%U")
        {
            arguments.push_back(file);
            placed = true;
            continue;
        }
        // Other field codes (%i, %c, %k, deprecated ones) stand for nothing here; "%%" is "%".
        std::string expanded;
        for (std::size_t i = 0; i < w.size(); ++i)
        {
            // A "%" at the very end of a word has no code letter after it and is kept as text.
            if (w[i] != '%' || i + 1 >= w.size())
            {
                expanded += w[i];
                continue;
            }
            if (w[i + 1] == '%')
                expanded += '%';
            // This skips the code letter, and the loop's own step skips the "%": "100%%" becomes
            // "100%", and "%i" becomes empty and is dropped below.
            ++i;
        }
        if (!expanded.empty())
            arguments.push_back(expanded);
    }
    // A line that expands to nothing stays empty; adding the file would make the file itself the
    // program to run.
    if (!arguments.empty() && !placed)
        arguments.push_back(file);
    return arguments;
}

bool start_detached(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.new_session = true;
    CProcess process;
    if (!process.start(arguments, options))
        return false;
    // The program is to outlive this call, so it is let go before the local process object goes
    // out of scope.
    process.detach();
    return true;
}

std::string local_copy_path(const std::string& temp_folder, const std::string& base_url,
                            const std::string& address)
{
    std::string relative = address;
    // An address that is not below the base URL is kept whole, and its parts become folders below
    // "Local".
    if (!base_url.empty() && relative.rfind(base_url, 0) == 0)
        relative = relative.substr(base_url.size());
    // The query goes before the path is split, so a ".." inside it does not count as a segment.
    const std::size_t query = relative.find_first_of("?#");
    if (query != std::string::npos)
        relative.resize(query);
    // Backslashes are turned first, so that "a\..\b" is split and its ".." is found.
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    // A remote site's path is the server's text: it must not reach outside the copy folder.
    std::string joined;
    // Empty and "." segments vanish: "a//./b.htm" gives "/a/b.htm". Each kept segment brings its
    // own leading slash.
    std::size_t start = 0;
    while (start <= relative.size())
    {
        const std::size_t slash = relative.find('/', start);
        const std::string segment = relative.substr(start, slash - start);
        if (segment == "..")
            return {};
        if (!segment.empty() && segment != ".")
            joined += "/" + segment;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (joined.empty())
        return {};
    // Trailing slashes come off because "/Local" starts with one.
    std::string folder = temp_folder;
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder + "/Local" + joined;
}

std::string extension_of(const std::string& path)
{
    const std::string before = path.substr(0, path.find('?'));
    const std::size_t dot = before.find_last_of('.');
    const std::size_t slash = before.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "site.v2/readme" has no extension, while
    // "a.tar.gz" has "gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return before.substr(dot + 1);
}
