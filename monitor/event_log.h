// event_log.h: the event log file "qxlog.txt": one line per job start, job result, failed start
// of a program and dial-up step; lines of an event can be marked deleted in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/// The identifier of dial-up lines.
constexpr std::uint32_t kDialupLogId = 0xfffff;

/// The log file's native path: the events folder's parent folder + "qxlog.txt".
std::string event_log_path();
/// Makes the log file another one (tests); empty: back to event_log_path()'s rule.
void set_event_log_path_for_testing(std::string path);

/// Opens the file with mode 0 "r", 1 "a", 2 "w" or 3 "r+"; null when it cannot be opened.
/// A new file is made 0600.
std::FILE* open_event_log(int mode);
/// Appends "%.8lx,%s\n" with the id and the text. Safe from any thread: the appends of this
/// process never interleave within a line. A line break inside text is written as a blank, so
/// one append is always one line.
void append_event_log(std::uint32_t id, const std::string& text);
/// The next entry's id, or -1 at the end (or at a line shorter than 9 characters). text gets
/// the text after the id and its comma; position, when not null, the line's start offset.
long read_event_log_entry(std::FILE* file, std::string& text, bool skip_deleted,
                          long* position = nullptr);
/// Marks every live line of the event as deleted ("*" over the first digit of the id).
void mark_event_log_entries(std::uint32_t id);
/// Deletes the file.
void delete_event_log();
/// The job's list of log sources that could not be fetched (job_failures_path), after which the
/// file is gone; empty when there is none.
std::string read_failures_file(std::uint32_t job_id);
