// open_site_form.h: the values of the Open Site dialog and the rules behind it, without a
// window: the site key, the recent-site list, the per-site defaults, and the check and storage
// of OK.
#pragma once

#include "engine/read/site_info.h"

#include <string>
#include <vector>

/// Site types of the dialog.
constexpr int kSiteInternet = 0;
constexpr int kSiteLocal = 1;
constexpr int kSiteMap = 2;

/// The recent sites: "History-0" (newest) to "History-19" of "Settings".
constexpr int kHistorySize = 20;
/// The value names of the recent lists in "Settings": the sites, which plexarium and sentix
/// share, and sentix's log-file sources ("StatsHistory-0" to "StatsHistory-19").
constexpr const char* kSiteHistory = "History-";
constexpr const char* kLogSourceHistory = "StatsHistory-";

/// What the dialog edits.
struct COpenSiteForm
{
    int type = kSiteInternet;
    std::string address;            // as typed: a URL, or a native path
    std::string site_root;          // "SiteRoot"
    std::string internet_site_root; // "InternetSiteRoot"
    std::string default_page = "index.html";
    int case_sensitive = 1;
    int read_entire_site = 1;
    std::string stop_after = "5"; // the level box's text
    bool edited = false;          // an advanced value was changed since the last type change
    int show_at_start = 1;
    std::vector<CRealm> realms;
    std::vector<std::string> net_data_mappings;
    std::vector<std::string> net_data_macropaths;
    std::vector<std::string> exclude_paths;
    std::vector<CAlias> aliases;
    std::vector<std::string> servers;
    CFtpInfo ftp;
    CReportOptions reports;
};

/// The registry key of an address of a type: slashes forward, blanks trimmed; an Internet
/// address gets "http://" when it has no scheme and its scheme and host lower-cased; a local
/// path is lower-cased only where the site is not case-sensitive (files here differ by case).
std::string open_site_key(std::string text, int type, int case_sensitive = 1);
/// True for a path whose extension after its last "." is "vpx" in any case.
bool is_site_map_path(const std::string& path);
/// A recent list (the sites unless another list's value name is given), newest first, with
/// forward slashes.
std::vector<std::string> read_history(const std::string& list = kSiteHistory);
/// Moves path to the top of a recent list (an entry equal to it without regard to case and
/// slashes leaves its place); with replace_top the entry that was first before is removed.
void add_to_history(std::string path, bool replace_top, const std::string& list = kSiteHistory);
/// The recent sites of a type, newest first, without repeats.
std::vector<std::string> history_of_type(int type);
/// The per-site defaults for the address in the form: a site stored before gets its stored
/// values, a new one the defaults derived from the address (the advanced lists only when
/// nothing was edited).
void apply_site_defaults(COpenSiteForm& form);
/// The checks and storage of OK. True when the values were stored: form.address then holds
/// the address the document opens (a URL, or a local path in the model's drive form with
/// forward slashes). False with the message's string id and text (id 0: no message, as for an
/// empty address).
bool store_open_site(COpenSiteForm& form, int& message_id, std::string& message);
