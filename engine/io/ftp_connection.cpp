#include "engine/io/ftp_connection.h"

#include <algorithm>
#include <cstdint>

namespace
{
bool is_unreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}
} // namespace

void CFtpConnection::prepare(const std::string& url)
{
    request.prepare(true);
    CURL* easy = request.easy();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, user_name.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    // Paths go to the server whole, so the connection's current folder never matters.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    const CInternetTimeouts timeouts = get_internet_timeouts();
    const long response_seconds = static_cast<long>(
        std::max<std::int64_t>(1, (std::max(timeouts.receive_ms, timeouts.send_ms) + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, response_seconds);
}

std::string CFtpConnection::url_for(std::string_view path) const
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = base_url;
    url += '/';
    if (!path.empty() && path.front() == '/')
    {
        url += "%2F";
        path.remove_prefix(1);
    }
    for (const char c : path)
    {
        if (is_unreserved(c))
        {
            url += c;
        }
        else
        {
            const auto byte = static_cast<unsigned char>(c);
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}
