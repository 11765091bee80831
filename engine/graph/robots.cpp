// robots.cpp: the link graph's robots.txt rules, the site's excluded paths and the scope test.
#include "engine/graph/link_graph.h"

#include "core/site_values.h"
#include "core/url.h"
#include "engine/io/internet_session.h"
#include "platform/string_table.h"

namespace
{
constexpr int kStringNotAvailable = 6228; // "n/a"
constexpr int kStringNone = 6229;         // "none"

std::string_view trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The server and a robots.txt path with one "/" between them; unlike join_path a trailing "/"
// stays, since "/private/" must not forbid "/privateer.html".
std::string join_server_path(std::string_view server, std::string_view path)
{
    std::string out(server);
    const bool server_sep = !out.empty() && out.back() == '/';
    const bool path_sep = !path.empty() && path.front() == '/';
    if (server_sep && path_sep)
        out.pop_back();
    else if (!server_sep && !path_sep && !out.empty())
        out.push_back('/');
    out.append(path);
    return out;
}

char fold(char c, bool lower)
{
    return lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether root followed by key begins with prefix, without building the joined text: the scope
// test runs for every new node.
bool joined_starts_with(std::string_view root, std::string_view key, std::string_view prefix,
                        bool lower)
{
    if (prefix.size() > root.size() + key.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        const char c = i < root.size() ? root[i] : key[i - root.size()];
        if (fold(c, lower) != prefix[i])
            return false;
    }
    return true;
}
} // namespace

void CLinkGraph::parse_robots(std::string& text, const std::string* server)
{
    m_robots_read = true;
    if (!server)
        m_robots.clear();
    const std::size_t first_added = m_robots.size();
    // The name the program's requests carry; a record for it wins over the "*" record.
    const std::string own = product_agent_name();
    bool applies = false;
    bool own_record_seen = false;

    std::size_t pos = 0;
    while (pos < text.size())
    {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        // A line end is one CR or LF, with one more CR or LF directly behind it.
        std::size_t next = end;
        if (next < text.size())
        {
            text[next++] = '\0';
            if (next < text.size() && (text[next] == '\r' || text[next] == '\n'))
                text[next++] = '\0';
        }
        pos = next;

        if (starts_with_no_case(line, "user-agent:"))
        {
            const std::string_view value = trim(line.substr(11));
            if (own_record_seen)
                break;
            applies = true;
            if (value == "*")
                continue;
            if (!value.empty() && starts_with_no_case(own, value))
            {
                // A record for the program replaces what the "*" record gave.
                m_robots.resize(first_added);
                own_record_seen = true;
                continue;
            }
            applies = false;
        }
        else if (applies && starts_with_no_case(line, "disallow:"))
        {
            std::string_view value = line.substr(9);
            value = trim(value.substr(0, value.find('#')));
            if (value.empty())
                continue;
            if (server)
                m_robots.push_back(join_server_path(*server, value));
            else
                m_robots.emplace_back(value);
        }
    }
    rebuild_robots_match();
}

void CLinkGraph::set_robots_list(std::vector<std::string> entries, bool read)
{
    m_robots = std::move(entries);
    m_robots_read = read;
    rebuild_robots_match();
}

// robots.txt paths are server paths, while internal keys are relative to the start root and
// external keys are full URLs: each rule is kept as the full URL it forbids, so one test serves
// both and a site below the server root is matched right.
void CLinkGraph::rebuild_robots_match()
{
    m_robots_match.clear();
    const std::string server = site_base_url(get_start_root());
    for (const std::string& entry : m_robots)
    {
        std::string full =
            entry.find("://") != std::string::npos ? entry : join_server_path(server, entry);
        normalise_url(full, 0);
        if (!is_case_sensitive())
            lower_unless_case_sensitive(full);
        m_robots_match.push_back(std::move(full));
    }
}

std::size_t CLinkGraph::robots_text(std::string& out) const
{
    out.clear();
    if (m_robots.empty())
    {
        out = load_string(m_robots_read ? kStringNone : kStringNotAvailable);
        return 1;
    }
    for (std::size_t i = 0; i < m_robots.size(); ++i)
    {
        if (i != 0)
            out += "\r\n";
        out += m_robots[i];
    }
    return m_robots.size();
}

void CLinkGraph::set_excluded_paths(const std::vector<std::string>* paths)
{
    m_excluded.clear();
    if (!paths)
        return;
    for (std::string entry : *paths)
    {
        lower_unless_case_sensitive(entry);
        m_excluded.push_back(std::move(entry));
    }
}

int CLinkGraph::scope_of(std::string_view address) const
{
    if (!m_robots_match.empty())
    {
        const bool lower = !is_case_sensitive();
        // An internal key is a path below the start root; anything else is a full address.
        const std::string_view root =
            address.starts_with('/') ? std::string_view(get_start_root()) : std::string_view{};
        for (const std::string& rule : m_robots_match)
        {
            if (joined_starts_with(root, address, rule, lower))
                return kDisallowedByRobots;
        }
    }
    for (const std::string& excluded : m_excluded)
    {
        if (starts_with(address, excluded) || wildcard_match(address, excluded))
            return kExcludedBySite;
    }
    return kInScope;
}
