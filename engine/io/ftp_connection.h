// ftp_connection.h: the FTP connection that one reader owns.
#pragma once

#include "engine/io/network_request.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The address of a path on the FTP server at base ("ftp://" and the host with its port). An
/// absolute path keeps its leading "/" (written %2F, so it is not taken relative to the login
/// folder); every other byte that an address cannot carry as it stands is escaped, so the
/// server sees the path exactly as given.
std::string ftp_url_for(std::string_view base, std::string_view path);

/// What one line of a folder listing names.
enum class FtpEntryKind
{
    File,
    Folder,
    Link
};

/// One line of a listing in the Unix form ("drwxr-xr-x 2 o g 4096 Jan 01 12:00 name") or the
/// DOS form ("01-01-20 12:00PM <DIR> name"); a link's name is cut before its " -> ". False for
/// lines that are neither ("total 3").
bool parse_ftp_listing_line(std::string_view line, std::string& name, FtpEntryKind& kind);

/// The entries of a whole listing, in its order: lines ended by LF or CR LF, each parsed as
/// parse_ftp_listing_line; lines of neither form and the entries "." and ".." left out.
std::vector<std::pair<std::string, FtpEntryKind>> parse_ftp_listing(std::string_view listing);

/// The FTP connection that one reader owns: its own easy and multi handle, whose connection
/// cache keeps the control connection between transfers, and the login it was made with.
class CFtpConnection
{
public:
    /// Readies the request for one command or transfer on this connection: the address, the
    /// login, the FTP protocol only, and the server's time to answer a command, bounded by the
    /// longer of the send and receive time-outs.
    void prepare(const std::string& url);
    /// The address of a path on this connection's server (ftp_url_for).
    std::string url_for(std::string_view path) const { return ftp_url_for(base_url, path); }

    CNetworkRequest request;
    std::string base_url; // "ftp://" and the host with its port
    std::string user_name;
    std::string password;
    std::string entry_folder; // the server's current folder right after the login
    bool by_url = false;      // made by a URL open, closed with the next open or close
};
