#include "maintenance/virus_scan.h"

#include "maintenance/site_files.h"

#include "core/link_values.h"
#include "core/url.h"
#include "engine/read/site_manager.h"
#include "engine/util/virus_scanner.h"
#include "platform/folders.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

bool CSiteVirusScan::start(const CVirusScanner& scanner, const std::string& site_folder,
                           const std::string& work_folder)
{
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
    for (const std::string& path : site_file_list(site_folder))
    {
        // The list holds one path a line: a name with a line break would read as two files.
        if (path.find_first_of("\r\n") != std::string::npos)
            m_skipped.push_back(path);
        else
            files.push_back(site_folder + path);
    }
    std::error_code ec;
    std::filesystem::create_directories(work_folder, ec);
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
    // An argument vector: no shell reads the paths, and the files reach the scanner through the
    // list, so a name beginning with "-" is never taken for an option.
    if (!m_process.start(scanner.list_scan_arguments(m_list, m_log), options))
    {
        m_why = "The virus scanner could not be started.";
        return false;
    }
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
            std::string model = to_model_path(path);
            lower_path_unless_case_sensitive(model);
            manager.set_file_text(model, virus);
            ++stored;
        }
    }
    std::remove(m_list.c_str());
    std::remove(m_log.c_str());
    const int code = m_process.exit_code();
    if (code != kVirusScanClean && code != kVirusScanFound)
        set_virus_scan_done(false);
    return stored;
}
