// ftp_access.h: the monitor's FTP operations behind the log-file settings and the FTP folder
// browser: checking that a log file can be opened, and one process-wide FTP connection for
// browsing folders. Used on the user-interface thread.
#pragma once

#include <string>
#include <vector>

class CError;
struct CFtpInfo;

/// One entry of a folder listing.
struct CFtpFolderEntry
{
    std::string name;
    int folder = 0; // 1 for a folder
    int link = 0;   // 1 for a link (a link to a folder reads "name -> folder")
};

/// Reports in status whether the log file of the source (server text "ftp://host[:port]/path",
/// date macros expanded) can be opened for reading with the source's login. A source without a
/// path gives code 37 with the expanded path as its subject.
void check_ftp_log_file(const CFtpInfo& source, CError& status);

/// Opens the process-wide FTP connection to the server ("host[:port]" or an ftp:// address) and
/// returns the folder the login placed it in; empty on failure, status saying why.
std::string ftp_connect(const std::string& server, const std::string& user_name,
                        const std::string& password, CError& status);
/// Makes the folder current on the connection; false when the server refuses or none is open.
bool ftp_set_folder(const std::string& folder);
/// The folder's entries, folders first; false, list empty and status saying why when the folder
/// cannot be listed (an empty folder is listed).
bool ftp_list_folder(const std::string& folder, std::vector<CFtpFolderEntry>& list, CError& status);
/// Closes the connection.
void ftp_disconnect();
