// monitor_event.h: one scheduled event of the monitor (CMonitorEvent) with its result codes and
// texts, its stored text form, its hidden password form and the agent's exit codes.
#pragma once

#include "engine/read/site_info.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

class CSiteInfo;

/// Event kinds.
constexpr int kEventNotSet = 0;
constexpr int kEventServerCheck = 1;
constexpr int kEventAnalyze = 2;
constexpr int kEventCompare = 3;
constexpr int kEventLogFiles = 4;

/// Schedule kinds; a disabled schedule holds the negative of its kind.
constexpr int kScheduleNotSet = 0;
constexpr int kScheduleEvery = 1;
constexpr int kScheduleWeekdays = 2;
constexpr int kScheduleOnce = 3;
constexpr int kScheduleAfterEvent = 4;

/// Result codes of a run.
namespace event_result
{
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kStopped = 2;
constexpr int kTimedOut = 3;
constexpr int kNoConnection = 4;
constexpr int kBaselineUnreachable = 5;
constexpr int kComparisonUnreachable = 6;
constexpr int kNotCompleted = 7;
constexpr int kSiteMapNotFound = 8;
constexpr int kReportFolderMissing = 9;
constexpr int kAnalyserFailed = 10;
constexpr int kAnalyserNotStarted = 11;
constexpr int kAnalysisRunning = 12;
constexpr int kLogsNotFetched = 13;
} // namespace event_result

/// One site of an event: its address (URL, local folder or site-map path) and its settings as
/// the bytes of a site record file (empty: none).
struct CEventSite
{
    std::string address;
    std::string blob;
};

/// One scheduled event. Copying copies everything but the lock and row_current.
class CMonitorEvent
{
public:
    /// A new event: a fresh id (see below), the defaults, the mail values of the monitor's
    /// current mail defaults.
    CMonitorEvent();
    CMonitorEvent(const CMonitorEvent& other);
    CMonitorEvent& operator=(const CMonitorEvent& other);

    int kind = kEventNotSet;
    int schedule_kind = kScheduleNotSet;
    /// Every/once: start time; weekdays: time of day in seconds (UTC); after: the followed id.
    std::int64_t start = 0;
    int every_count = 0;
    int every_unit = 0;            // 0 minute, 1 hour, 2 day, 3 week
    std::array<int, 7> weekdays{}; // Monday first
    int id = 0;
    /// Next start time; 0 for none or not yet computed. Not stored.
    std::int64_t next_run = 0;
    /// Guards result, previous_result, the counters, unseen_failure and row_current against
    /// the server-check thread.
    mutable std::mutex lock;
    int result = event_result::kNotCompleted;
    int previous_result = event_result::kFailure;
    int successes = 0;
    int failures = 0;
    int unseen_failure = 0;
    std::int64_t last_started = 0;
    std::int64_t last_finished = 0;
    int row_current = 0;   // not stored, not copied
    int notify_mode = 0;   // 0 never, 1 after a failure, 2 on a change, 3 always
    std::string recipient; // addresses separated by "; "
    int use_smtp = 0;
    std::string smtp_server; // "host" or "host:port"
    std::string from_address;
    int limit_enabled = 0;
    int limit_seconds = 3600;
    std::uint32_t results_sum = 0;
    std::uint32_t previous_results_sum = 0;
    std::string report_folder;
    std::string last_report;
    std::string report_url;
    int make_reports = 0;
    std::string name;
    CFtpInfo log_source;
    std::string failed_logs;
    std::array<CEventSite, 2> sites;

    // ---- Texts ---------------------------------------------------------------------------
    /// The event list's short result text; empty for codes outside 0 to 13.
    std::string status_text() const;
    /// The results view's detail text.
    std::string result_details() const;
    /// "Not set", "Check server response", ...; empty for an unknown kind.
    std::string action_name() const;
    /// The event list's URL column and the mail's site.
    std::string address_text() const;

    // ---- Stored form ---------------------------------------------------------------------
    /// The 40 comma-separated fields of the stored text value.
    std::string to_registry_string() const;
    /// Reads the fields back; missing trailing fields read as empty or 0. False (the event left
    /// in an unknown state) when the text cannot be an event's: see the .cpp.
    bool from_registry_string(const std::string& text);

    /// The site's settings into entry's blob (a site record file's bytes); false and the old
    /// blob kept when the record could not be written.
    static bool site_to_blob(CEventSite& entry, CSiteInfo& settings);
    /// The blob back into settings; false (settings untouched) when there is no blob or it does
    /// not read as a record.
    static bool blob_to_site(const CEventSite& entry, CSiteInfo& settings);

    // ---- Runs ----------------------------------------------------------------------------
    /// Applies an agent exit code: the result, the results sums, the counters.
    void record_exit_code(int exit_code);
    /// The agent's results text of the last run for the mail; false (text empty) when the kind
    /// or result has none or the file cannot be read.
    bool read_results_text(std::string& text) const;
    /// Shifts results_sum and sets it to the byte sum of the results text ("\r\n" counted as one
    /// "\n"); 0 when the file is missing.
    void sum_results_text();
    /// Event-log lines: "time,text,action,name" under the event's id. log_message takes a
    /// string-table number (111 "Done" becomes status_text()).
    void log_message(int string_number) const;
    void log_text(const std::string& text) const;

    // ---- Files (event_files.cpp) ---------------------------------------------------------
    /// Deletes every file the temporary-file list names (a line a file), then the list.
    void delete_temp_files() const;
    /// Deletes all per-event files (the compare pages only when the event writes no reports
    /// into a report folder).
    void delete_result_files() const;
    /// Deletes entries of the report folder older than days_for_reports whole days ("_id.dat"
    /// stays whatever its age).
    void clean_report_folder(int days_for_reports) const;

    // ---- Schedules (schedule.cpp) --------------------------------------------------------
    /// Computes, stores and returns the next start time from the current time; 0 for none.
    std::int64_t compute_next_run();
    /// The same from a given time (seconds since 1970).
    std::int64_t compute_next_run_at(std::int64_t time);
    /// True when this event may follow the candidate without a cycle.
    bool can_follow(int candidate_id) const;
    /// The event list's "Scheduled at" text.
    std::string schedule_text() const;

private:
    void copy_from(const CMonitorEvent& other);
};

/// The date and time text of the detail texts, the event log, the event list and the mail: the
/// time without seconds, a blank, the short date; "Error" when the time cannot be converted.
std::string date_time_text(std::int64_t time);

/// The hidden form of a secret in the stored text: "%.4d" of twice its length, then each
/// scrambled byte as "%.3d". Empty for an empty secret.
std::string encode_hidden_text(const std::string& text);
/// The secret back; empty when the text is not of that form.
std::string decode_hidden_text(const std::string& text);

/// Resets the counter that new events take their id from (tests).
void reset_event_ids_for_testing();
