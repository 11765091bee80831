// server_check.h: whether a site's web server answers, and the address splitting it uses.
#pragma once

#include <string>

/// Splits "scheme://host/path" (or "scheme:\\host\path") into host and path; false for an
/// address without a scheme, or with a five-letter scheme other than http(s) or a three-letter
/// one other than ftp.
bool split_address(const std::string& address, std::string& host, std::string& path);
/// Splits ":port" off the host; port 0 when there is none (the service's default).
void split_port(std::string& host, int& port);

/// Time-outs of the check (connect 10 s with 5 retries 1 s apart, answer 20 s); tests shorten
/// the retries.
struct CServerCheckTimes
{
    long long connect_ms = 10000;
    int connect_retries = 5;
    long long retry_backoff_ms = 1000;
    long long receive_ms = 20000;
};
CServerCheckTimes& server_check_times();

/// True when the server of the site address answered "GET /": a status of 301, 302, 401 or 403,
/// or one from 200 to 299 with a "Server" header. Any failure is false. Blocks the calling
/// thread (the server-check job's worker).
bool check_server_response(const std::string& address);
