// server_check.cpp: the server-response check.
#include "monitor/server_check.h"

#include "monitor/monitor_values.h"

#include "engine/io/plain_requests.h"
#include "platform/ascii_case.h"
#include "platform/text_fields.h"

#include <cstdlib>

// Decides whether a web server responds, by probing the root page of the host named in an address.
// check_server_response() cuts the address into host and path, takes the port off the host, builds
// a fresh URL from these and judges the answer's status. The path is split off but not requested.
// Time limits and retries come from one shared object, read at each check, so a change to it
// applies to later checks.
bool split_address(const std::string& address, std::string& host, std::string& path)
{
    host.clear();
    path.clear();
    std::size_t b = address.find("://");
    if (b == std::string::npos)
        b = address.find(":\\\\");
    std::size_t host_start;
    if (b == 4 || (b == 5 && starts_with_no_case(address, "http")))
        host_start = b + 3;
    else if (b == 3 && starts_with_no_case(address, "ftp"))
        host_start = 6;
    else
        return false;
    host = address.substr(host_start);
    if (const std::size_t slash = host.find('/'); slash != std::string::npos)
    {
        path = host.substr(slash);
        host.erase(slash);
    }
    if (const std::size_t back = host.find('\\'); back != std::string::npos)
    {
        path = host.substr(back);
        host.erase(back);
    }
    return true;
}

void split_port(std::string& host, int& port)
{
    // A port of 0 means that none was given.
    port = 0;
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return;
    port = leading_decimal(std::string_view(host).substr(colon + 1));
    host.erase(colon);
}

CServerCheckTimes& server_check_times()
{
    static CServerCheckTimes times;
    return times;
}

bool check_server_response(const std::string& address)
{
    std::string host, path;
    if (!split_address(address, host, path))
        return false;
    int port = 0;
    split_port(host, port);
    if (host.empty())
        return false;
    const bool secure = starts_with_no_case(address, "https");
    const CServerCheckTimes& times = server_check_times();
    CServerProbe probe;
    // An address with "ftp" is probed over plain http as well. Without a port the URL names none,
    // which leaves the scheme's default.
    probe.url = std::string(secure ? "https://" : "http://") + host +
                (port != 0 ? ":" + std::to_string(port) : std::string()) + "/";
    probe.connect_ms = times.connect_ms;
    probe.connect_retries = times.connect_retries;
    probe.retry_backoff_ms = times.retry_backoff_ms;
    probe.receive_ms = times.receive_ms;
    probe.user_agent = std::string(kMonitorProductTitle) + " (Linux)";
    const CServerProbeAnswer answer = probe_server(probe);
    if (!answer.answered)
        return false;
    const int s = answer.status;
    // A redirect or a refused access still shows a working server, so no Server header is asked
    // for. A 2xx answer needs one, and other codes such as 404 or 500 count as a failure.
    if (s == 301 || s == 302 || s == 401 || s == 403)
        return true;
    return s >= 200 && s <= 299 && answer.has_server_header;
}
