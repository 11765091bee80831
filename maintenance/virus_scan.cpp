/*
 * Runs an outside scanner over a site's files and hands its findings to the site manager. A start
 * lists the files, writes that list and launches the scanner on it; after the scanner has ended,
 * its log is read line by line and each virus is stored under its file's path. The virus_scan_done
 * flag is cleared first, raised when the scanner starts and cleared again if it is ended early or
 * fails. The background class does the start on its own thread, then joins that thread before it
 * asks the scan anything.
 */
#include "maintenance/virus_scan.h"

#include "maintenance/site_files.h"

#include "core/link_values.h"
#include "core/url.h"
#include "engine/read/site_manager.h"
#include "engine/util/virus_scanner.h"
#include "platform/folders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace
{
std::mutex g_observer_lock;
std::function<void(std::size_t, const std::stop_token&)> g_listing_observer; // tests only

// Returns a copy made under the lock, so the observer itself runs unlocked and may block without
// holding up set_listing_observer_for_testing.
std::function<void(std::size_t, const std::stop_token&)> listing_observer()
{
    const std::lock_guard lock(g_observer_lock);
    return g_listing_observer;
}
} // namespace

void CSiteVirusScan::set_listing_observer_for_testing(
    std::function<void(std::size_t, const std::stop_token&)> observer)
{
    const std::lock_guard lock(g_observer_lock);
    g_listing_observer = std::move(observer);
}

bool CSiteVirusScan::start(const CVirusScanner& scanner, const std::string& site_folder,
                           const std::string& work_folder, std::stop_token stop)
{
    // Cleared before anything can fail, so each early return below leaves the site marked as not
    // scanned.
    set_virus_scan_done(false);
    m_skipped.clear();
    m_list = work_folder + "/" + std::string(kScanListName);
    m_log = work_folder + "/" + std::string(kScanLogName);
    if (!scanner.is_installed())
    {
        m_why = "No virus scanner is installed.";
        return false;
    }
    std::vector<std::string> files;
    // Fetched once for the whole walk: an observer replaced meanwhile takes effect at the next
    // start.
    const std::function<void(std::size_t, const std::stop_token&)> observer = listing_observer();
    const bool listed =
        for_each_site_file(site_folder,
                           [&](const std::filesystem::path& file)
                           {
                               // Returning false ends the walk, and the check after it then
                               // reports the scan as stopped.
                               if (stop.stop_requested())
                                   return false;
                               if (observer)
                                   observer(files.size(), stop);
                               std::string path = file.string();
                               // The list holds one path a line: a name with a line break would
                               // read as two files.
                               if (path.find_first_of("\r\n") != std::string::npos)
                                   m_skipped.push_back(path.substr(site_folder.size()));
                               else
                                   files.push_back(std::move(path));
                               return true;
                           });
    if (!listed || stop.stop_requested())
    {
        m_why = "The scan was stopped.";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(work_folder, ec);
    // A log left by an earlier scan would otherwise have its findings read as this scan's if the
    // scanner wrote none. A failure to create the folder is not checked above; it shows when the
    // list cannot be written.
    std::remove(m_log.c_str());
    if (!CVirusScanner::write_file_list(files, m_list))
    {
        m_why =
            "The list of files to scan could not be written: " + std::string(std::strerror(errno)) +
            ".";
        return false;
    }
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = "/dev/null";
    options.stderr_path = "/dev/null";
    // Last look at the stop before the launch. A stop requested later no longer prevents the
    // scanner from running; terminate() is then needed to end it.
    if (stop.stop_requested())
    {
        m_why = "The scan was stopped.";
        return false;
    }
    // An argument vector: no shell reads the paths, and the files reach the scanner through the
    // list, so a name beginning with "-" is never taken for an option.
    if (!m_process.start(scanner.list_scan_arguments(m_list, m_log), options))
    {
        m_why = "The virus scanner could not be started.";
        return false;
    }
    // Raised at the launch, not at the end, so it is provisional until read_results has seen the
    // exit code.
    set_virus_scan_done(true);
    m_why.clear();
    return true;
}

bool CSiteVirusScan::is_running()
{
    return m_process.is_running();
}

bool CSiteVirusScan::wait_for(std::chrono::milliseconds timeout)
{
    return m_process.wait_for(timeout);
}

void CSiteVirusScan::terminate()
{
    set_virus_scan_done(false);
    m_process.terminate();
}

bool CSiteVirusScan::parse_found_line(std::string_view line, std::string& path, std::string& virus)
{
    static constexpr std::string_view kFound = " FOUND";
    if (!line.ends_with(kFound))
        return false;
    line.remove_suffix(kFound.size());
    // The virus name holds no ": "; the file name may.
    const std::size_t colon = line.rfind(": ");
    // Searching from the right keeps a ": " inside the file name: "/s/a: b.htm: Eicar FOUND" gives
    // the path "/s/a: b.htm" and the virus "Eicar". A line with no separator, or with nothing
    // before it, is refused.
    if (colon == std::string_view::npos || colon == 0)
        return false;
    path.assign(line.substr(0, colon));
    virus.assign(line.substr(colon + 2));
    return !virus.empty();
}

int CSiteVirusScan::read_results(CSiteManager& manager)
{
    int stored = 0;
    {
        std::ifstream log(m_log, std::ios::binary);
        std::string line, path, virus;
        while (log && std::getline(log, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!parse_found_line(line, path, virus))
                continue;
            // The log names files as the list did, by native path, so the path is converted before
            // it serves as the key for set_file_text.
            std::string model = to_model_path(path);
            lower_path_unless_case_sensitive(model);
            manager.set_file_text(model, virus);
            ++stored;
        }
    }
    std::remove(m_list.c_str());
    std::remove(m_log.c_str());
    // Findings already stored stay in the manager and are counted even when the exit code clears
    // the flag.
    const int code = m_process.exit_code();
    if (code != kVirusScanClean && code != kVirusScanFound)
        set_virus_scan_done(false);
    return stored;
}

// ---- The start on a thread of its own ----------------------------------------------------------

CBackgroundVirusScan::CBackgroundVirusScan(std::string site_folder, std::string work_folder)
{
    set_virus_scan_done(false);
    // Started in the constructor's body, when the members it writes already exist. The folder
    // names are moved into the thread's function, so it does not depend on the caller's strings.
    m_start = std::jthread(
        [this, site = std::move(site_folder),
         work = std::move(work_folder)](const std::stop_token& stop)
        {
            try
            {
                if (!stop.stop_requested())
                {
                    const CVirusScanner scanner;
                    m_started = m_scan.start(scanner, site, work, stop);
                }
            }
            catch (const std::exception&)
            {
                // Out of memory listing a huge folder: the site has no virus information.
                m_started = false;
            }
            // Must stay the last step, after m_started and m_scan are written: the release pairs
            // with the acquire in is_start_finished, so a thread that sees true also sees both. It
            // is reached after a stop or a caught exception too, or the waiting side would wait
            // for ever.
            m_finished.store(true, std::memory_order_release);
        });
}

bool CBackgroundVirusScan::take_start()
{
    if (!is_start_finished())
        return false;
    // The join is short because the flag is set as the thread's last act. The joinable test lets
    // later calls pass once the thread has been joined.
    if (m_start.joinable())
        m_start.join();
    return true;
}

bool CBackgroundVirusScan::is_running()
{
    if (!take_start())
        return true;
    return m_started && m_scan.is_running();
}

bool CBackgroundVirusScan::started()
{
    return take_start() && m_started;
}

void CBackgroundVirusScan::stop_start()
{
    m_start.request_stop();
}

void CBackgroundVirusScan::terminate()
{
    m_start.request_stop();
    // Waits without a time limit, for the listing to reach its next file. After the join the
    // thread can no longer start a scanner behind the call below.
    if (m_start.joinable())
        m_start.join();
    m_scan.terminate();
}

bool CBackgroundVirusScan::wait_for(std::chrono::milliseconds timeout)
{
    // One deadline covers both phases: with a timeout of 100 ms and a start that takes 30 ms,
    // about 70 ms remain for the scanner.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!take_start())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!m_started)
        return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The start may be seen to end just after the deadline; the negative remainder then becomes 0,
    // a plain check.
    return m_scan.wait_for(std::max(left, std::chrono::milliseconds(0)));
}

int CBackgroundVirusScan::read_results(CSiteManager& manager)
{
    // A 0 here can also mean "not yet": nothing is read or deleted while the scan runs, so the
    // call can be repeated later.
    if (!started() || m_scan.is_running())
        return 0;
    return m_scan.read_results(manager);
}
