// problem_log.h: the plain-text problem log of a checked site, and the virus scanner's results
// taken into the site's file tree.
#pragma once

#include <string>
#include <string_view>

class CError;
class CProcess;
class CSiteInfo;

/// Writes and reads the plain files of a site check. Runs after the reading threads ended.
class CProblemLog
{
public:
    /// The log's text: one section per check switched on in the site's settings, lines ended
    /// by "\r\n". entries says whether any section named a problem.
    static std::string problem_log_text(const CSiteInfo& site, bool& entries);

    /// Writes the log to path ("testlog.txt" in the program folder when empty), replacing the
    /// file in one step. Returns 1 when the log names at least one problem, else 0. A file
    /// that cannot be written sets status (code 7, the path as subject) and leaves any old
    /// log as it was; the result still says whether problems were found.
    static int write_problem_log(const CSiteInfo& site, std::string_view path, CError& status);

    /// Stores the virus text of every "Infected" line of the scanner's log for its file, then
    /// deletes the log and the scanner's task file, whether or not the log could be read.
    /// Returns the number of infected files stored.
    static int read_virus_log(CSiteInfo& site, const std::string& log_path,
                              const std::string& task_path);

    /// Gives up on a running scan: the scan no longer counts as done (the reports then show
    /// "n/a" for the virus counts), and the scanner's process is ended.
    static void kill_virus_scanner(CProcess& scanner);

    /// The path and virus text of one "Infected" line: the text after the last tab is the
    /// virus, the path the field before it. False for a line without the word.
    static bool parse_infected_line(std::string_view line, std::string& path, std::string& virus);
};
