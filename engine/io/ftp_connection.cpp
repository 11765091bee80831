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
std::string_view next_field(std::string_view& rest)
{
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t')
        ++end;
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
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

std::string ftp_url_for(std::string_view base, std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url(base);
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

bool parse_ftp_listing_line(std::string_view line, std::string& name, FtpEntryKind& kind)
{
    std::string_view rest = line;
    const std::string_view first = next_field(rest);
    if (first.size() >= 10 && std::string_view("-dlcbps").find(first[0]) != std::string_view::npos)
    {
        for (int i = 0; i < 7; ++i) // links, owner, group, size, month, day, time or year
            if (next_field(rest).empty())
                return false;
        if (!rest.empty())
            rest.remove_prefix(1); // the one blank before the name
        if (rest.empty())
            return false;
        kind = first[0] == 'd' ? FtpEntryKind::Folder
                               : (first[0] == 'l' ? FtpEntryKind::Link : FtpEntryKind::File);
        if (kind == FtpEntryKind::Link)
        {
            const std::size_t arrow = rest.find(" -> ");
            if (arrow != std::string_view::npos)
                rest = rest.substr(0, arrow);
        }
        name.assign(rest);
        return true;
    }
    if (first.size() >= 8 && first[2] == '-' && first[5] == '-')
    {
        if (next_field(rest).empty())
            return false;
        const std::string_view size = next_field(rest);
        if (size.empty())
            return false;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty())
            return false;
        kind = size == "<DIR>" ? FtpEntryKind::Folder : FtpEntryKind::File;
        name.assign(rest);
        return true;
    }
    return false;
}

std::vector<std::pair<std::string, FtpEntryKind>> parse_ftp_listing(std::string_view listing)
{
    std::vector<std::pair<std::string, FtpEntryKind>> entries;
    while (!listing.empty())
    {
        const std::size_t end = std::min(listing.find('\n'), listing.size());
        std::string_view line = listing.substr(0, end);
        listing.remove_prefix(std::min(end + 1, listing.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string name;
        FtpEntryKind kind = FtpEntryKind::File;
        if (parse_ftp_listing_line(line, name, kind) && name != "." && name != "..")
            entries.emplace_back(std::move(name), kind);
    }
    return entries;
}
