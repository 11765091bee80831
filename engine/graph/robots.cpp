// robots.cpp: the link graph's robots.txt rules, the site's excluded paths and the scope test.
#include "engine/graph/link_graph.h"

#include "core/site_values.h"
#include "core/url.h"
#include "core/utilities.h"
#include "engine/io/internet_session.h"
#include "platform/ascii_case.h"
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
    return lower ? lower_ascii(c) : c;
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

// The lists are one snapshot, replaced whole: an agent reads robots.txt again when a redirect
// re-roots the site, while other agents and the views test addresses against the lists.
struct CLinkGraph::CScopeRules
{
    std::vector<std::string> excluded;
    std::vector<std::string> robots;       // as collected; shown and saved
    std::vector<std::string> robots_match; // the same as full URLs, folded unless case-sensitive
    bool robots_read = false;
};

std::shared_ptr<const CLinkGraph::CScopeRules> CLinkGraph::scope_rules() const
{
    std::lock_guard guard(m_scope_lock);
    return m_scope;
}

template <class F> void CLinkGraph::change_scope_rules(F&& change)
{
    // One writer at a time, so two changes never start from the same snapshot; readers only
    // wait for the swap.
    std::lock_guard writer(m_scope_write_lock);
    const std::shared_ptr<const CScopeRules> current = scope_rules();
    auto next = current ? std::make_shared<CScopeRules>(*current) : std::make_shared<CScopeRules>();
    change(*next);
    std::lock_guard guard(m_scope_lock);
    m_scope = std::move(next);
}

void CLinkGraph::parse_robots(std::string& text, const std::string* server)
{
    std::vector<std::string> added;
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
                added.clear();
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
                added.push_back(join_server_path(*server, value));
            else
                added.emplace_back(value);
        }
    }
    change_scope_rules(
        [&](CScopeRules& rules)
        {
            rules.robots_read = true;
            // The site's own file replaces the list; another server's rules join it.
            if (!server)
                rules.robots.clear();
            rules.robots.insert(rules.robots.end(), std::make_move_iterator(added.begin()),
                                std::make_move_iterator(added.end()));
            rebuild_robots_match(rules);
        });
}

void CLinkGraph::set_robots_list(std::vector<std::string> entries, bool read)
{
    change_scope_rules(
        [&](CScopeRules& rules)
        {
            rules.robots = std::move(entries);
            rules.robots_read = read;
            rebuild_robots_match(rules);
        });
}

// robots.txt paths are server paths, while internal keys are relative to the start root and
// external keys are full URLs: each rule is kept as the full URL it forbids, so one test serves
// both and a site below the server root is matched right.
void CLinkGraph::rebuild_robots_match(CScopeRules& rules)
{
    rules.robots_match.clear();
    const std::string server = site_base_url(get_start_root());
    for (const std::string& entry : rules.robots)
    {
        std::string full =
            entry.find("://") != std::string::npos ? entry : join_server_path(server, entry);
        normalise_url(full, 0);
        if (!is_case_sensitive())
            lower_unless_case_sensitive(full);
        rules.robots_match.push_back(std::move(full));
    }
}

std::size_t CLinkGraph::robots_text(std::string& out) const
{
    out.clear();
    const std::shared_ptr<const CScopeRules> rules = scope_rules();
    if (!rules || rules->robots.empty())
    {
        out = load_string(rules && rules->robots_read ? kStringNone : kStringNotAvailable);
        return 1;
    }
    for (std::size_t i = 0; i < rules->robots.size(); ++i)
    {
        if (i != 0)
            out += "\r\n";
        out += rules->robots[i];
    }
    return rules->robots.size();
}

std::vector<std::string> CLinkGraph::robots_list() const
{
    const std::shared_ptr<const CScopeRules> rules = scope_rules();
    return rules ? rules->robots : std::vector<std::string>{};
}

std::vector<std::string> CLinkGraph::excluded_paths() const
{
    const std::shared_ptr<const CScopeRules> rules = scope_rules();
    return rules ? rules->excluded : std::vector<std::string>{};
}

void CLinkGraph::set_excluded_paths(const std::vector<std::string>* paths)
{
    change_scope_rules(
        [&](CScopeRules& rules)
        {
            rules.excluded.clear();
            if (!paths)
                return;
            for (std::string entry : *paths)
            {
                lower_unless_case_sensitive(entry);
                rules.excluded.push_back(std::move(entry));
            }
        });
}

int CLinkGraph::scope_of(std::string_view address) const
{
    const std::shared_ptr<const CScopeRules> rules = scope_rules();
    if (!rules)
        return kInScope;
    if (!rules->robots_match.empty())
    {
        const bool lower = !is_case_sensitive();
        // An internal key is a path below the start root; anything else is a full address.
        const std::shared_ptr<const CSiteRoots> roots = get_site_roots();
        const std::string_view root =
            address.starts_with('/') ? std::string_view(roots->start_root) : std::string_view{};
        for (const std::string& rule : rules->robots_match)
        {
            if (joined_starts_with(root, address, rule, lower))
                return kDisallowedByRobots;
        }
    }
    for (const std::string& excluded : rules->excluded)
    {
        if (starts_with(address, excluded) || wildcard_match(address, excluded))
            return kExcludedBySite;
    }
    return kInScope;
}
