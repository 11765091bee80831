// virus_scan.h: the outside virus scanner (clamscan) run over a local site's files while the
// site is read: the list of the files it is to check, its start by argument vector (on a thread
// of its own, so a large folder never holds the user interface), and its "FOUND" lines taken
// into the site's deployment tree, where the infected-files list reads them.
#pragma once

#include "platform/process.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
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
    /// Once stop is requested the listing ends at its next file and nothing starts.
    bool start(const CVirusScanner& scanner, const std::string& site_folder,
               const std::string& work_folder, std::stop_token stop = {});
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

    /// Tests: called on the listing's thread before each file is listed, with the number of
    /// files listed so far and the listing's stop (a test holds or slows the walk there).
    /// Empty: none.
    static void set_listing_observer_for_testing(
        std::function<void(std::size_t, const std::stop_token&)> observer);

private:
    CProcess m_process;
    std::string m_list;
    std::string m_log;
    std::vector<std::string> m_skipped;
    std::string m_why;
};

/// A scan whose start runs on a thread of its own: locating the scanner (which asks it for its
/// version), listing every file below the site folder and starting the scanner on the list, so
/// the thread that asks for it (the user interface) never waits on the disk. Created, asked and
/// destroyed on one thread; the start hands its scan over when it has ended and shares nothing
/// else. Destroying it stops a start that still lists (waiting for it, which ends at its next
/// file) and leaves a started scanner running, as CSiteVirusScan does.
class CBackgroundVirusScan
{
public:
    CBackgroundVirusScan(std::string site_folder, std::string work_folder);
    CBackgroundVirusScan(const CBackgroundVirusScan&) = delete;
    CBackgroundVirusScan& operator=(const CBackgroundVirusScan&) = delete;

    /// True while the start lists the files or the started scanner runs.
    bool is_running();
    /// True once the start has ended, whether or not the scanner started.
    bool is_start_finished() const { return m_finished.load(std::memory_order_acquire); }
    /// Ends the listing if it still runs: the scanner then never starts and the scan does not
    /// count as done. A scanner that already started runs on. Does not wait.
    void stop_start();
    /// Ends the listing (waiting for it) and the scanner; the scan no longer counts as done.
    void terminate();
    /// Waits at most timeout for the start and then the scanner to end; true when both have.
    bool wait_for(std::chrono::milliseconds timeout);
    /// Once it is no longer running: the findings of a scanner that started
    /// (CSiteVirusScan::read_results); 0 when none started.
    int read_results(CSiteManager& manager);
    /// Whether the scanner started; false until the start has ended.
    bool started();
    /// The scan, for its paths, skipped() and why(); read only once the start has ended.
    const CSiteVirusScan& scan() const { return m_scan; }

private:
    /// Joins the start once it has ended; false while it still runs.
    bool take_start();

    CSiteVirusScan m_scan;
    bool m_started = false; // written by the start before m_finished, read after it
    std::atomic<bool> m_finished{false};
    std::jthread m_start; // last: stopped and joined before the scan it writes goes
};
