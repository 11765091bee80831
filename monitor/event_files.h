// event_files.h: the files of an event in the events folder, their clean-up, the report-folder
// clean-up and the date macros of log-file names and site-map paths.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class CMonitorEvent;

/// Native paths in the events folder; ID is the id in lower-case hexadecimal, N in decimal.
std::string temp_list_path(const CMonitorEvent& event);              // ~tID.qxl
std::string site_map_path(const CMonitorEvent& event);               // ~tID.vpx
std::string results_text_path(const CMonitorEvent& event);           // ~tID.txt
std::string site_record_path(const CMonitorEvent& event, int entry); // ~t0-N.rec, ~t1-N.rec
std::string compare_page_path(const CMonitorEvent& event);           // ~tID.htm

// CMonitorEvent::delete_temp_files, delete_result_files and clean_report_folder are defined in
// event_files.cpp.
/// Deletes everything inside the folder; the folder stays. Symbolic links are removed, never
/// followed.
void delete_folder_tree(const std::string& folder);

/// Replaces each "$(...)" group of text by its date.
std::string expand_name_macros(const std::string& text);
/// Removes blanks and tabs of the file part, then replaces every group (nested parentheses
/// counted).
void expand_macros_in_place(std::string& text);
/// One group's inside ("yyyymmdd-1d") as the date it stands for, from the given local time.
std::string expand_date_macro(const std::string& inside, const std::tm& local_now);
