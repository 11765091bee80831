// ftp_connection.h: the FTP connection that one reader owns.
#pragma once

#include "engine/io/network_request.h"

#include <string>
#include <string_view>

/// The FTP connection that one reader owns: its own easy and multi handle, whose connection
/// cache keeps the control connection between transfers, and the login it was made with.
class CFtpConnection
{
public:
    /// Readies the request for one command or transfer on this connection: the address, the
    /// login, the FTP protocol only, and the server's time to answer a command, bounded by the
    /// longer of the send and receive time-outs.
    void prepare(const std::string& url);
    /// The address of a path on the server. An absolute path keeps its leading "/" (written
    /// %2F, so it is not taken relative to the login folder); every other byte that an address
    /// cannot carry as it stands is escaped, so the server sees the path exactly as given.
    std::string url_for(std::string_view path) const;

    CNetworkRequest request;
    std::string base_url; // "ftp://" and the host with its port
    std::string user_name;
    std::string password;
    std::string entry_folder; // the server's current folder right after the login
    bool by_url = false;      // made by a URL open, closed with the next open or close
};
