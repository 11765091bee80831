// virus_scan.h: the outside virus scanner (clamscan) run over a local site's files while the
// site is read: the list of the files it is to check, its start by argument vector, and its
// "FOUND" lines taken into the site's deployment tree, where the infected-files list reads them.
#pragma once

#include "platform/process.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

class CSiteManager;
class CVirusScanner;

/// The file list and the log, in the work folder the document gives.
constexpr std::string_view kScanListName = "VScan.vsc";
constexpr std::string_view kScanLogName = "VScan.log";

/// One scan, belonging to one read. Used on one thread.
class CSiteVirusScan
{
public:
    /// Lists every file below the site folder (symbolic links not followed; a name that holds a
    /// line break cannot be listed and goes to skipped()), deletes an old log and starts the
    /// scanner on the list, its log going to the work folder. The scan-ran flag
    /// (virus_scan_done) is set on a start and cleared otherwise. False, with why() saying
    /// why, when there is no scanner, the list cannot be written or the scanner cannot start.
    bool start(const CVirusScanner& scanner, const std::string& site_folder,
               const std::string& work_folder);
    bool is_running();
    /// Waits at most timeout for the scanner to end; true when it has.
    bool wait_for(std::chrono::milliseconds timeout);
    /// Gives up on the scan: the scanner is ended and the scan no longer counts as done.
    void terminate();
    /// After the scanner ended: stores the virus of every "FOUND" line of its log for its file
    /// (set_file_text), then deletes the log and the list whether or not the log could be
    /// read. Returns the number of infected files stored. A scanner that failed (its error
    /// exit code, or killed) leaves the site without virus information: the scan-ran flag is
    /// cleared, so no file reads as clean.
    int read_results(CSiteManager& manager);

    const std::string& list_path() const { return m_list; }
    const std::string& log_path() const { return m_log; }
    const std::vector<std::string>& skipped() const { return m_skipped; }
    const std::string& why() const { return m_why; }

    /// The file and the virus of one log line "<path>: <virus> FOUND"; false for other lines.
    static bool parse_found_line(std::string_view line, std::string& path, std::string& virus);

private:
    CProcess m_process;
    std::string m_list;
    std::string m_log;
    std::vector<std::string> m_skipped;
    std::string m_why;
};
