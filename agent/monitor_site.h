// monitor_site.h: the agent's document of one site: its settings, the reading they own once it
// has started or been loaded, and the problems collected from that reading.
#pragma once

#include "engine/read/site_info.h"
#include "engine/read/site_record_file.h"
#include "reports/site_property_rows.h"

#include <cstdint>
#include <string>
#include <vector>

class CSiteManager;

/// One entry of a result list.
struct CMonitorResult
{
    std::string first;  // the page the entry is about (for pairs: the referring page; for a
                        // moved page: its old address)
    std::string second; // for pairs: the broken link or the Tessal's description; for a moved
                        // page: where it is now (empty when not known)
    double seconds = 0; // slow pages only: the estimated download time
};

using MonitorResults = std::vector<CMonitorResult>;

/// The agent's site document. Made, filled once from a site file, read by the engine, collected
/// once per reading, written out and deleted with the job; all on the agent's one thread.
/// Addresses in the lists are as a user reads them: URLs as they are, files of a local site as
/// native paths. As a property source it gives the report's site page its statistics rows.
class CMonitorSite final : public CSitePropertySource
{
public:
    /// Empty lists, both flags 0, the settings at their defaults with every check on.
    CMonitorSite();

    /// Reads a site file of either kind (engine/read/site_record_file.h). A file that cannot be
    /// read leaves the settings at their defaults without a reading.
    SiteFileKind open(const std::string& path, CSiteMapError& error);
    /// Saves the site map: the settings with their reading.
    bool save(const std::string& path, CSiteMapError& error);

    /// Fills the lists from the reading, as far as the settings' checks ask. A broken start page
    /// marks the site failed and stops the collection there.
    void collect_results(CSiteManager& manager);
    /// Longest download time first.
    void sort_slow_pages();
    /// The text of a Tessal's kind: "Presence Of " or "Absence Of ", the kind, and
    /// " (Case Sensitive)" for that bit.
    static std::string describe_tessal(std::int32_t flags);

    /// The address a user reads for a graph key of this site's reading.
    static std::string display_address(const CSiteManager& manager, const std::string& path);
    /// The site's address as the results show it (native for a local folder).
    std::string site_address() const;

    const CSiteInfo* property_site() const override { return &m_settings; }
    /// The rows are read once the reading has ended.
    bool is_scan_in_progress() const override { return false; }
    /// The agent's own forms of the scan time, the server type, the site root, the user agent
    /// and the scan status.
    std::optional<std::string> own_value_text(int kind) const override;

    CSiteInfo& settings() { return m_settings; }
    const CSiteInfo& settings() const { return m_settings; }
    bool failed() const { return m_failed != 0; }
    /// Why the start page of a failed reading could not be read ("Host name not resolved",
    /// "Connection refused", "Request timed out", "Secure connection failed", an HTTP status,
    /// "not found"); empty when unknown.
    const std::string& failure_reason() const { return m_failure_reason; }
    void set_failed() { m_failed = 1; }
    bool second_pass_done() const { return m_second_pass != 0; }
    void set_second_pass_done() { m_second_pass = 1; }

    const MonitorResults& broken_internal() const { return m_broken_internal; }
    const MonitorResults& broken_external() const { return m_broken_external; }
    const MonitorResults& orphans() const { return m_orphans; }
    const MonitorResults& moved() const { return m_moved; }
    const MonitorResults& failed_tessals() const { return m_failed_tessals; }
    const MonitorResults& slow_pages() const { return m_slow; }
    /// Tests fill the lists directly.
    MonitorResults& list_for_testing(int index);

private:
    int m_failed = 0;
    std::string m_failure_reason;
    int m_second_pass = 0;
    MonitorResults m_broken_internal;
    MonitorResults m_broken_external;
    MonitorResults m_orphans;
    MonitorResults m_moved;
    MonitorResults m_failed_tessals;
    MonitorResults m_slow;
    CSiteInfo m_settings;
};

/// The site whose report is being written, or was last; null before the first report. Set by the
/// report step before the generator runs and never cleared, as the rows may read it until the
/// agent ends.
CMonitorSite* current_report_site();
void set_current_report_site(CMonitorSite* site);

/// The results text of an Analyze job (the file sentix mails and checksums): a title, its
/// underline, then one section per kind of problem whose check is on, or "No Problems
/// Detected.", or "Failed to connect to site" for a failed site. A stopped reading's text says
/// "Scan Stopped By User" after the underline and never "No Problems Detected.". Lines end in
/// CR LF.
std::string results_text(const CMonitorSite& site);
/// The exit code of an analysis whose results file could not be written (a full disk, a folder
/// that cannot be written to): no verdict reached the monitor, which records the run as not
/// completed, as for every code it does not know.
constexpr int kExitResultsNotWritten = 108;

/// The exit code the results propose: 100 failed site, 104 when a section was written, else
/// 103.
int results_code(const CMonitorSite& site);
/// Writes results_text to path (a temporary file renamed over it, mode 0600). An empty path
/// writes nothing. Returns results_code, or kExitResultsNotWritten when the file cannot be
/// written (and then a line goes to standard error).
int write_results_file(const CMonitorSite& site, const std::string& path);
