#include "core/site_values.h"

#include "core/url.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace
{
// Replaced whole, never changed in place: a reader holding the old snapshot keeps a valid one.
std::mutex g_roots_lock;
std::shared_ptr<const CSiteRoots> g_roots = std::make_shared<const CSiteRoots>();
// Counts the replacements of g_roots (written under g_roots_lock). Every link an agent reads
// asks for the roots several times, so each thread keeps the snapshot it last took and takes
// the lock only when the count shows a newer one.
std::atomic<std::uint64_t> g_roots_version{1};
std::string g_internet_site_root;
std::string g_default_page_name;
std::atomic<unsigned> g_domino_options{0};
std::vector<CAlias> g_aliases;
std::vector<std::string> g_server_patterns;
std::vector<std::string> g_net_data_mappings;
std::atomic<int> g_user_agent_index{0};

// The other-server array grows from the reading threads (a root matching a pattern is
// learnt), so unlike the values above it is guarded.
std::shared_mutex g_servers_lock;
std::vector<std::string> g_other_servers; // ascending byte order, no duplicates

constexpr unsigned kOpenView = 0x01;
constexpr unsigned kReadForm = 0x04;
constexpr unsigned kOpenDatabase = 0x40;
constexpr unsigned kOpenNavigator = 0x80;
constexpr unsigned kOpenDocument = 0x100;

// Caller holds g_servers_lock exclusively.
void insert_sorted_server(const std::string& server)
{
    const auto at = std::lower_bound(g_other_servers.begin(), g_other_servers.end(), server);
    if (at == g_other_servers.end() || *at != server)
        g_other_servers.insert(at, server);
}

std::string root_form(std::string_view root)
{
    std::string out(root);
    to_forward_slashes(out);
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

bool has_option(unsigned bit)
{
    return (g_domino_options.load(std::memory_order_relaxed) & bit) != 0;
}
} // namespace

void set_site_roots(std::string_view start_root, std::string_view site_root)
{
    auto roots = std::make_shared<CSiteRoots>();
    roots->start_root = root_form(start_root);
    roots->site_root = root_form(site_root);
    roots->roots_equal = roots->start_root == roots->site_root;
    roots->local_folder = !starts_with(roots->start_root, "http");
    const std::lock_guard lock(g_roots_lock);
    g_roots = std::move(roots);
    g_roots_version.fetch_add(1, std::memory_order_release);
}

namespace
{
// The calling thread's snapshot of the roots, brought up to date when they were replaced. The
// reference stays valid until this thread asks again.
const std::shared_ptr<const CSiteRoots>& thread_site_roots()
{
    thread_local std::uint64_t seen = 0;
    thread_local std::shared_ptr<const CSiteRoots> roots;
    if (seen != g_roots_version.load(std::memory_order_acquire))
    {
        const std::lock_guard lock(g_roots_lock);
        roots = g_roots;
        seen = g_roots_version.load(std::memory_order_relaxed);
    }
    return roots;
}
} // namespace

std::shared_ptr<const CSiteRoots> get_site_roots()
{
    return thread_site_roots();
}

std::string get_site_root()
{
    return thread_site_roots()->site_root;
}
std::string get_start_root()
{
    return thread_site_roots()->start_root;
}
bool are_roots_equal()
{
    return thread_site_roots()->roots_equal;
}
bool is_local_folder_site()
{
    return thread_site_roots()->local_folder;
}

void set_internet_site_root(std::string_view root)
{
    g_internet_site_root.assign(root);
}
const std::string& get_internet_site_root()
{
    return g_internet_site_root;
}

void set_default_page_name(std::string_view name)
{
    g_default_page_name.assign(name);
}
const std::string& get_default_page_name()
{
    return g_default_page_name;
}

void set_domino_options(unsigned options)
{
    g_domino_options = options;
}
unsigned get_domino_options()
{
    return g_domino_options;
}
bool treat_open_view_same()
{
    return has_option(kOpenView);
}
bool treat_read_form_same()
{
    return has_option(kReadForm);
}
bool treat_open_document_same()
{
    return has_option(kOpenDocument);
}
bool treat_open_database_same()
{
    return has_option(kOpenDatabase);
}
bool treat_open_navigator_same()
{
    return has_option(kOpenNavigator);
}

void add_alias(const CAlias& alias)
{
    g_aliases.push_back(alias);
}

void clear_aliases()
{
    std::vector<CAlias>().swap(g_aliases);
}

const std::vector<CAlias>& get_aliases()
{
    return g_aliases;
}

// Aliases match whole segments (has_path_prefix): an alias "/doc" says nothing about
// "/docs/a.htm".
bool map_alias_to_url(std::string& path)
{
    for (const CAlias& a : g_aliases)
    {
        if (has_path_prefix(path, a.alias))
        {
            make_site_relative(a.alias, path);
            join_path(a.target, path, path);
            make_site_relative(get_start_root() + "/", path);
            return true;
        }
        if (has_path_prefix(path, a.target))
            return true;
    }
    return false;
}

bool map_url_to_alias(std::string& path)
{
    for (const CAlias& a : g_aliases)
    {
        if (has_path_prefix(path, a.target))
        {
            make_site_relative(a.target, path);
            join_path(a.alias, path, path);
            return true;
        }
        if (has_path_prefix(path, a.alias))
            return true;
    }
    return false;
}

void set_site_servers(const std::vector<std::string>& servers)
{
    std::vector<std::string> others;
    std::vector<std::string> patterns;
    for (const std::string& entry : servers)
    {
        std::string server;
        if (!starts_with_no_case(entry, "http://") && !starts_with_no_case(entry, "https://"))
            server = "http://";
        server += entry;
        // A pattern saved in its finished form (a site map stores the patterns as they are
        // used) is taken as it is, so it does not grow by "/*" on every save and load.
        if (server.find('*') != std::string::npos && server.ends_with("/*"))
        {
            patterns.push_back(std::move(server));
            continue;
        }
        if (server.back() != '/')
            server.push_back('/');
        if (server.find('*') == std::string::npos)
        {
            const auto at = std::lower_bound(others.begin(), others.end(), server);
            if (at == others.end() || *at != server)
                others.insert(at, std::move(server));
        }
        else
        {
            server.push_back('*');
            patterns.push_back(std::move(server));
        }
    }
    g_server_patterns = std::move(patterns);
    const std::unique_lock lock(g_servers_lock);
    g_other_servers = std::move(others);
}

void clear_site_servers()
{
    const std::unique_lock lock(g_servers_lock);
    g_other_servers.clear();
}

std::vector<std::string> get_other_servers()
{
    const std::shared_lock lock(g_servers_lock);
    return g_other_servers;
}

const std::vector<std::string>& get_server_patterns()
{
    return g_server_patterns;
}

void add_net_data_mapping(std::string_view mapping)
{
    std::string m(mapping);
    to_forward_slashes(m);
    g_net_data_mappings.push_back(std::move(m));
}

void clear_net_data_mappings()
{
    g_net_data_mappings.clear();
}

const std::vector<std::string>& get_net_data_mappings()
{
    return g_net_data_mappings;
}

void set_user_agent_index(int index)
{
    g_user_agent_index = index;
}
int get_user_agent_index()
{
    return g_user_agent_index;
}

bool is_other_server(std::string& url, std::string& server)
{
    // The root runs to the third separator; "\" counts like "/".
    std::size_t rest_start = url.size();
    int separators = 0;
    for (std::size_t i = 0; i < url.size(); ++i)
    {
        if ((url[i] == '/' || url[i] == '\\') && ++separators == 3)
        {
            rest_start = i + 1;
            break;
        }
    }
    std::string root = url.substr(0, rest_start);
    if (root.empty() || root.back() != '/')
    {
        if (separators < 3)
            root.push_back('/');
    }

    // Trailing dots of the host name ("http://h../") name the same server.
    int dots = 0;
    while (dots < 4 && root.size() >= 4 && root[root.size() - 2] == '.')
    {
        root.erase(root.size() - 2, 1);
        ++dots;
    }

    bool found = false;
    {
        const std::shared_lock lock(g_servers_lock);
        for (const std::string& other : g_other_servers)
        {
            if (equals_no_case(root, other))
            {
                server = other;
                found = true;
                break;
            }
        }
    }
    if (!found)
    {
        const auto match =
            std::find_if(g_server_patterns.begin(), g_server_patterns.end(),
                         [&](const std::string& p) { return wildcard_match(root, p); });
        if (match == g_server_patterns.end())
            return false;
        server = root;
        const std::unique_lock lock(g_servers_lock);
        insert_sorted_server(root);
    }
    if (dots >= 1 && dots <= 3)
        url = root + url.substr(rest_start);
    return true;
}

bool wildcard_match(std::string_view text, std::string_view pattern)
{
    // Dynamic programming over pattern positions, from the end: column j holds for every
    // text position i whether pattern[j..] matches text[i..]. Linear in memory and
    // text × pattern in time, whatever the stars, so a hostile host name cannot stall it.
    const std::size_t n = text.size();
    std::vector<char> next(n + 1, 0);
    std::vector<char> cur(n + 1, 0);
    next[n] = 1; // the empty pattern matches only the empty rest
    for (std::size_t j = pattern.size(); j-- > 0;)
    {
        const char p = pattern[j];
        if (p == '*' && j + 1 == pattern.size())
        {
            std::fill(cur.begin(), cur.end(), 1);
        }
        else if (p == '*')
        {
            // The rest of the pattern may start here or later, but only where a text byte is
            // left.
            cur[n] = 0;
            char any = 0;
            for (std::size_t i = n; i-- > 0;)
            {
                any = static_cast<char>(any | next[i]);
                cur[i] = any;
            }
        }
        else
        {
            cur[n] = 0;
            for (std::size_t i = 0; i < n; ++i)
                cur[i] = static_cast<char>((p == '?' || text[i] == p) && next[i + 1]);
        }
        std::swap(cur, next);
    }
    return next[0] != 0;
}
