// wizard_rules.h: the rules of sentix's event wizard and dialogs that need no window: the
// recipient list's form, the name and address checks, the time limit's units, the report folder
// and address, the FTP log address, the start-with-the-session entry, and the edit of an event.
#pragma once

#include <cstdint>
#include <string>

class CEventList;
class CMonitorEvent;

/// Blank, comma and semicolon separate recipients.
bool is_recipient_separator(char c);
/// Any mix of separators between addresses becomes "; "; separators at the start or end go.
std::string normalize_recipients(const std::string& text);
/// A mail address a job can hand to a server: local part, "@", a domain with a dot-free or
/// dotted name, no blank, no control character, no "<", ">", ",", ";" or quote.
bool is_mail_address(const std::string& text);
/// Every address of a "; " list is one; bad gets the first that is not.
bool check_recipients(const std::string& list, std::string& bad);

/// 0 when the name is good for the event with own_id, else the string number of its message
/// (631 empty, 632 taken by another event, 633 holds a double quote).
int check_event_name(const std::string& name, const CEventList& list, int own_id);
/// The texts of those messages.
std::string event_name_message(int number);

/// The report folder an event gets when it has none: the program folder, "Reports/", the name
/// with the characters a file name cannot hold turned into "_", then "/HTTP/" for an Internet
/// site or "/File/".
std::string default_report_folder(const std::string& program_folder, const std::string& name,
                                  const std::string& first_address);

/// Time limit units: 0 hours, 1 minutes, 2 seconds.
void split_time_limit(int seconds, int& unit, int& count);
int time_limit_seconds(int unit, int count);
int time_limit_maximum(int unit);

/// The next midnight UTC after now.
std::int64_t next_midnight_utc(std::int64_t now);
/// True when the time lies in the local years 1998 to 2037.
bool start_in_range(std::int64_t time);

/// The slow-page threshold's estimate: "(Approx. N KB based on 28.8 bps throughput)", empty for 0.
std::string size_estimate_text(const std::string& threshold_text);

/// The report address as stored: slashes, "http://" unless it has a scheme, a final "/".
std::string prepare_report_url(const std::string& text);

/// "ftp://host/path" split into host and path (from its first "/"; "/" when none).
void split_ftp_address(const std::string& address, std::string& host, std::string& path);
/// Host and path joined into the stored address ("ftp://" added, one separator, no trailing one).
std::string join_ftp_address(const std::string& host, const std::string& path);

/// The start-with-the-session entry: $XDG_CONFIG_HOME/autostart/sentix.desktop (or
/// ~/.config/autostart/...). Empty when there is no folder for it.
std::string autostart_entry_path();
bool autostart_entry_exists();
/// Writes the entry that starts program with "/hide"; nothing when it exists. False when it
/// could not be written.
bool create_autostart_entry(const std::string& program);
/// Deletes the entry when it exists; false when it could not be deleted.
bool remove_autostart_entry();

/// Applies a finished edit (copy) to the stored event, keeping its id: the next run is worked
/// out again, and when the kind or a site address changed the results, the result files and the
/// event's history lines go. True when they were reset.
bool apply_event_edit(CMonitorEvent& stored, CMonitorEvent copy);
