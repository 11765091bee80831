// monitor_values.h: the scheduler's process-wide values (where its files live, the mail
// defaults, the sound, report-age and dial-up settings), its clock, and its settings sections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// The product title, string 57344, which the mail and the event log name.
constexpr const char* kMonitorProductTitle = "Vorda Sentinex";
/// The key that holds the stored events ("Task0000", ...), a key of the monitor's own.
constexpr const char* kSchedulingKey = "Software\\Vorda\\Vorda Sentinex\\Scheduling Information";
/// Sections of the programs' profile (app_profile(), plexarium's root) that the monitor uses.
constexpr const char* kMailPrefsSection = "MailPrefs";
constexpr const char* kMonitorSettingsSection = "MonitorSettings";
/// The key whose unnamed value names the sound file played when an event fails.
constexpr const char* kFailureSoundKey = "AppEvents\\Schemes\\Apps\\sentix\\EventFailure\\.current";

/// The mail rule and transport a new event starts with (section MailPrefs).
struct CMailDefaults
{
    int notify_mode = 0; // "Mode"; 0 when the recipient is empty
    std::string recipient;
    int use_smtp = 0;
    std::string smtp_server;
    std::string from_address;
    int send_high_priority = 0;
};

/// Values every part of the monitor reads. Set on the user-interface thread at start (and by the
/// preference commands); the server-check and dial-up threads only read them.
struct CMonitorValues
{
    /// Native folder of the programs; skiffrel is started from it.
    std::string program_folder;
    /// Native folder of the per-event files, ending in "/": user_data_folder() + "/events/".
    std::string events_folder;
    /// The agent program; empty means "skiffrel" in program_folder.
    std::string agent_program;
    int days_for_reports = 10; // "DaysForReports"
    CMailDefaults mail;
    /// The host's first IPv4 address in dotted form, empty when the lookup failed.
    std::string local_address;
    int play_sound = 1;   // "PlaySound"
    int play_default = 1; // "PlayDefault": the desktop's own warning sound
    /// The sound file chosen for a failure (kFailureSoundKey), played by paplay or aplay.
    std::string failure_sound;
    // Dial-up (Part of the job queue): "UseDialup", "DialupConnectionName", "DialupUserName",
    // "DialupDomain"; the password is kept in the clear only in memory ("DialupPassword" holds
    // it scrambled as upper-case hexadecimal text).
    int use_dialup = 0;
    std::string dialup_connection;
    std::string dialup_user;
    std::string dialup_domain;
    std::string dialup_password;
};

/// The process's values.
CMonitorValues& monitor_values();

/// Fills monitor_values() from the settings (MailPrefs, MonitorSettings) and the folders of this
/// user; the events folder is created. Called once at start.
void load_monitor_values();
/// Writes the mail defaults to MailPrefs; false when a value could not be written.
bool save_mail_defaults();
/// Writes the dial-up values (the password scrambled); false when one could not be written.
bool save_dialup_settings();

/// The agent program's path as it is started.
std::string agent_program_path();

/// The current time in seconds since 1970 (UTC). Tests replace the clock.
std::int64_t monitor_now();
/// Replaces the clock (an empty function: the system's again).
void set_monitor_clock_for_testing(std::function<std::int64_t()> clock);

/// True when text can go into a mail header: it holds no carriage return or line feed (nor any
/// other control character but tab), so no value from the settings or a site can add a header
/// line or end the header block.
bool is_safe_header_text(const std::string& text);
