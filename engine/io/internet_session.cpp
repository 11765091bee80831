/*
 * Holds the process-wide network state that requests share: proxy, identity, realm logins,
 * time-outs, the libcurl share handle, the cache of server connections and what the first answer
 * of a read told. It all sits in one lazily built Session behind free functions that lock, copy in
 * or out and unlock, so callers get values or shared pointers and never references into it.
 * Settings and answer facts are under the state lock, the share handle and cache under the cache
 * lock. The proxy has to be set before open_internet_access makes the share handle;
 * begin_internet_read resets the answer facts before a read.
 */
#include "engine/io/internet_session.h"

#include "engine/io/fetch_stage.h"

#include "core/site_values.h"
#include "core/url.h"
#include "core/utilities.h"
#include "engine/io/network_request.h"
#include "engine/io/share_handle.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace
{
constexpr int kInitialUserAgent = 3;
// This platform presents the NT form of every identity, and its header says the same. Chosen
// from the start, so every program sends it, with or without a main window.
constexpr std::string_view kUaOsHeader = "UA-OS: Windows NT";

// Combines the four parts of a server key, so the same host under another realm, port or scheme
// normally falls elsewhere in the table. A field that takes no part in key equality must not be
// added here, or equal keys could hash apart.
struct ServerKeyHash
{
    std::size_t operator()(const CServerKey& key) const
    {
        std::size_t h = std::hash<std::string>{}(key.scheme);
        h = h * 31 + std::hash<std::string>{}(key.host);
        h = h * 31 + std::hash<int>{}(key.port);
        h = h * 31 + std::hash<std::string>{}(key.realm);
        return h;
    }
};

/// scheme ("http://"), host (lower case) and effective port of an address; false for one that
/// is not an http, https or ftp address.
struct Origin
{
    std::string scheme;
    std::string host;
    int port = 0;
    bool operator==(const Origin&) const = default;
};

// Brings an address to a form that can be compared field by field: scheme and host in lower case,
// the port always filled in. An http address without a port and the same one with ":80" therefore
// give equal origins. On failure the output is left as it was.
bool origin_of(std::string_view address, Origin& origin)
{
    std::string host;
    std::string path;
    std::string scheme;
    CError ignored;
    if (address.empty() || !crack_URL(address, host, path, scheme, ignored, 0) || host.empty())
        return false;
    int port = 0;
    split_host_port(host, scheme, port);
    origin.scheme = lowered(scheme);
    origin.host = lowered(host);
    origin.port = effective_port(origin.scheme, port);
    return true;
}

// Everything below is one object so that its lock order is plain: the state lock and the cache
// lock are never held together.
struct Session
{
    std::mutex state_lock; // proxy, identity, realms, time-outs, facts of the first answer
    CInternetProxy proxy;
    // Index and text are changed together under the lock, but an index without a text of its own
    // leaves the previous text standing.
    int user_agent_index = kInitialUserAgent;
    std::string user_agent_text = "Unknown";
    std::string ua_os_header{kUaOsHeader};
    // Starts with one nameless ROOT entry, and set_realms keeps the list from ever becoming empty.
    std::vector<CRealmCredentials> realms{CRealmCredentials{"ROOT", "", ""}};
    std::vector<Origin> realm_servers;
    CInternetTimeouts timeouts;
    std::string ca_file;
    std::string anonymous_password = "anonymous@";
    std::string server_description = "Unknown";
    bool first_answer_taken = false;
    std::int64_t time_zone_offset = 0;

    std::mutex cache_lock; // the share handle and the connection cache
    // Null means that Internet access is closed; is_internet_access_open tests nothing else.
    std::shared_ptr<CShareHandle> share;
    std::unordered_map<CServerKey, std::shared_ptr<CNetworkConnection>, ServerKeyHash> cache;
    std::int64_t connect_time = 0;
};

Session& session()
{
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive at once.
    static Session instance;
    return instance;
}

std::once_flag g_curl_once;
} // namespace

void internet_global_init()
{
    // libcurl's global set-up must come before its other use and need not be repeated; call_once
    // also makes late callers wait until a first call under way has finished.
    std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---- CNetworkConnection --------------------------------------------------------------------

bool CNetworkConnection::take_fresh()
{
    // Reading and clearing happen under one lock, so when several threads ask at once only one of
    // them sees a set flag.
    std::lock_guard lock(m_lock);
    const bool fresh = m_fresh;
    m_fresh = false;
    return fresh;
}

bool CNetworkConnection::take_measure_connect()
{
    // The same take-once pattern as take_fresh: the request that gets true is the one to measure
    // the connect, and later callers get false until the entry is marked again.
    std::lock_guard lock(m_lock);
    const bool measure = m_measure_connect;
    m_measure_connect = false;
    return measure;
}

// Marks the entry that starts an empty cache; the flag is set under the entry's own lock.
class CInternetSession
{
public:
    static void mark_measure(CNetworkConnection& connection)
    {
        // add_connection calls this with the cache lock held, so the order is cache lock first,
        // then the entry's lock. Code holding an entry's lock must not call the cache functions,
        // or two threads could block each other.
        std::lock_guard lock(connection.m_lock);
        connection.m_measure_connect = true;
    }
};

// ---- Proxy, identity and realms ------------------------------------------------------------

bool set_proxy(const CInternetProxy& proxy, CError& err)
{
    // The proxy is fixed while a share handle exists; close_internet_access has to run before
    // another can be set. This test takes and releases the cache lock before the state lock is
    // taken below.
    if (is_internet_access_open())
    {
        err.set(CError::kAlreadyConnected, "UNKNOWN", "UNKNOWN", "UNKNOWN");
        return false;
    }
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.proxy = proxy;
    return true;
}

bool proxy_is_empty()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.proxy.address.empty();
}

CInternetProxy get_proxy()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.proxy;
}

void set_user_agent(int index)
{
    // This platform presents the first (NT) form of each identity.
    const char* text = nullptr;
    switch (index)
    {
    case 1:
        text = "Mozilla/2.0 (compatible; MSIE 3.02; Windows NT)";
        break;
    case 2:
        text = "Mozilla/3.0 (WinNT; I)";
        break;
    case 4:
        text = "Mozilla/4.0 (compatible; MSIE 4.0; Windows NT)";
        break;
    case 5:
        text = "Mozilla/4.0 (WinNT; I)";
        break;
    case 6:
        text = "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT)";
        break;
    default:
        break;
    }
    // Built before the lock is taken, to keep the locked part down to plain assignments.
    const std::string product = product_agent_name() + " (Windows NT)";
    Session& s = session();
    {
        std::lock_guard lock(s.state_lock);
        // The index is stored whatever its value. Index 0 takes the program's own name, 1, 2, 4, 5
        // and 6 take a fixed text, and any other, 3 included, keeps the text already there.
        s.user_agent_index = index;
        if (index == 0)
            s.user_agent_text = product;
        else if (text != nullptr)
            s.user_agent_text = text;
    }
    // Called after the state lock is released, so no lock of this session is held while other code
    // runs.
    set_user_agent_index(index); // the address splitting follows the identity
}

int user_agent_index()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.user_agent_index;
}

bool user_agent_is_ie()
{
    const int index = user_agent_index();
    // These are the indexes whose text in set_user_agent contains "MSIE"; the two lists have to be
    // changed together.
    return index == 1 || index == 4 || index == 6;
}

std::string user_agent_text()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.user_agent_text;
}

std::string product_agent_name()
{
    return "Vorda Plexarium/" + format_file_version(kProgramVersion);
}

void set_ua_os_header()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.ua_os_header.assign(kUaOsHeader);
}

std::string ua_os_header()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.ua_os_header;
}

void set_realms(const std::vector<CRealmCredentials>& realms, CError& /*err*/)
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.realms = realms;
    // An empty list is replaced by the nameless ROOT entry, so readers can count on at least one
    // realm.
    if (s.realms.empty())
        s.realms.push_back(CRealmCredentials{"ROOT", "", ""});
}

std::vector<CRealmCredentials> get_realms()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.realms;
}

namespace
{
std::mutex& credentials_lock()
{
    // The provider has its own lock, apart from the session's two, so asking for a login does not
    // hold up requests that only read settings.
    static std::mutex lock;
    return lock;
}
CredentialsProvider& credentials_provider()
{
    static CredentialsProvider provider;
    return provider;
}
} // namespace

void set_credentials_provider(CredentialsProvider provider)
{
    std::lock_guard lock(credentials_lock());
    credentials_provider() = std::move(provider);
}

bool provide_credentials(const std::string& url, std::string& user_name, std::string& password)
{
    // The provider is copied out and called with the lock released. It may take long, or call
    // set_credentials_provider itself, without blocking others or deadlocking. With no provider
    // set, the answer is false.
    CredentialsProvider provider;
    {
        std::lock_guard lock(credentials_lock());
        provider = credentials_provider();
    }
    return provider && provider(url, user_name, password);
}

void set_realm_servers(const std::vector<std::string>& addresses)
{
    // Addresses are parsed before locking, and those that origin_of rejects are dropped silently.
    // The new list replaces the old one whole, so an empty input clears it.
    std::vector<Origin> origins;
    for (const auto& address : addresses)
    {
        Origin origin;
        if (origin_of(address, origin))
            origins.push_back(std::move(origin));
    }
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.realm_servers = std::move(origins);
}

bool is_realm_server(std::string_view scheme, std::string_view host, int port)
{
    // Normalised the same way as origin_of does, so letter case and an omitted default port make
    // no difference. The scheme has to be in the form crack_URL gives, since it is compared as a
    // whole string.
    const Origin asked{lowered(scheme), lowered(host), effective_port(scheme, port)};
    Origin root;
    // The start root and the site root count as realm servers without being listed. They are
    // looked up at each call, so a change of root takes effect at once, and before the state lock
    // is taken.
    if (origin_of(get_start_root(), root) && root == asked)
        return true;
    if (origin_of(get_site_root(), root) && root == asked)
        return true;
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return std::find(s.realm_servers.begin(), s.realm_servers.end(), asked) !=
           s.realm_servers.end();
}

void set_internet_timeouts(const CInternetTimeouts& timeouts)
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.timeouts = timeouts;
}

CInternetTimeouts get_internet_timeouts()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.timeouts;
}

void load_request_deadlines()
{
    const CInternetTimeouts defaults;
    // The profile holds seconds, the session milliseconds. Anything below one second is raised to
    // one: an entry of 0 or -5 gives 1000 ms, an entry of 30 gives 30000.
    const auto seconds = [](std::string_view entry, std::int64_t default_ms)
    {
        const std::int32_t value =
            app_profile().get_int("Http", entry, static_cast<std::int32_t>(default_ms / 1000));
        return std::max<std::int64_t>(1, value) * 1000;
    };
    const std::int64_t page = seconds("PageDeadline", defaults.page_deadline_ms);
    const std::int64_t check = seconds("CheckDeadline", defaults.check_deadline_ms);
    const std::int64_t robots = seconds("RobotsDeadline", defaults.robots_deadline_ms);
    // All three values are read first and stored under one lock, so get_internet_timeouts cannot
    // return a mix of old and new deadlines. The other time-outs keep their values.
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.timeouts.page_deadline_ms = page;
    s.timeouts.check_deadline_ms = check;
    s.timeouts.robots_deadline_ms = robots;
}

void set_ca_file(std::string_view path)
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.ca_file.assign(path);
}

std::string get_ca_file()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.ca_file;
}

void set_anonymous_password(std::string_view password)
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.anonymous_password.assign(password);
}

std::string get_anonymous_password()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.anonymous_password;
}

// ---- The Internet handle and the connection cache ------------------------------------------

std::shared_ptr<CShareHandle> open_internet_access()
{
    // Has to precede the share handle, which is a libcurl object.
    internet_global_init();
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    if (!s.share)
    {
        auto share = std::make_shared<CShareHandle>();
        // A handle that could not be made is not stored, so access stays closed and the next call
        // tries again. The caller has to check for null.
        if (share->handle() == nullptr)
            return nullptr;
        s.share = std::move(share);
    }
    // The caller becomes a co-owner, so the handle outlives close_internet_access for as long as a
    // request still holds it.
    return s.share;
}

bool is_internet_access_open()
{
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    return s.share != nullptr;
}

void close_internet_access()
{
    // Declared outside the inner block so that it takes over the session's reference under the
    // lock but lets go of it only when the function returns. The stage below is also called with
    // no session lock held.
    std::shared_ptr<CShareHandle> old;
    {
        Session& s = session();
        std::lock_guard lock(s.cache_lock);
        s.cache.clear();
        old = std::move(s.share);
    }
    // Released outside the lock: the last holder cleans the handle up. The requests made ahead
    // end, and the pool's idle connections close unless a reader's request still runs.
    CFetchStage& stage = CFetchStage::instance();
    stage.drop_ahead();
    stage.close_idle_connections();
}

void close_all_connections()
{
    // Declared before the lock guard on purpose: locals are destroyed in reverse order, so the
    // mutex is released first and the old share handle is let go afterwards.
    std::shared_ptr<CShareHandle> old;
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    s.cache.clear();
    // The share handle holds the looked-up host names and the TLS sessions: a new one takes its
    // place, and the old one goes once the requests still using it have ended.
    if (s.share)
    {
        auto fresh = std::make_shared<CShareHandle>();
        // If no new handle can be made, the old one stays in use. Access that was open therefore
        // remains open, unlike after close_internet_access, and access that was closed is not
        // opened.
        if (fresh->handle() != nullptr)
        {
            old = std::move(s.share);
            s.share = std::move(fresh);
        }
    }
}

std::size_t connection_count()
{
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    return s.cache.size();
}

std::shared_ptr<CNetworkConnection> find_connection(const CServerKey& key)
{
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    const auto it = s.cache.find(key);
    // The shared pointer keeps the entry alive for the caller even if another thread removes it
    // from the cache meanwhile.
    return it == s.cache.end() ? nullptr : it->second;
}

void add_connection(const std::shared_ptr<CNetworkConnection>& connection)
{
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    // Tested before the insertion, which would make the cache non-empty. Only the first entry
    // after a start or a clearing is marked for measuring the connect time.
    if (s.cache.empty())
        CInternetSession::mark_measure(*connection);
    // An entry already cached under the same key is replaced; requests that hold the old one keep
    // it.
    s.cache[connection->key] = connection;
}

void remove_connection(const CServerKey& key, const CNetworkConnection* connection)
{
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    const auto it = s.cache.find(key);
    // A null connection removes whatever is stored under the key. Otherwise the entry goes only if
    // it is still that same object, so a request that gives up its connection late cannot throw
    // out the replacement another thread has added.
    if (it != s.cache.end() && (connection == nullptr || it->second.get() == connection))
        s.cache.erase(it);
}

std::int64_t connect_time()
{
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    return s.connect_time;
}

void set_connect_time(std::int64_t milliseconds)
{
    Session& s = session();
    std::lock_guard lock(s.cache_lock);
    s.connect_time = milliseconds;
}

// ---- What the first answer of a read told ----------------------------------------------------

void begin_internet_read()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    // Both facts are reset together, so a description left from an earlier read is not taken for
    // this one's. The time zone offset is kept.
    s.server_description = "Unknown";
    s.first_answer_taken = false;
}

bool take_first_answer()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    // Test and set under one lock: of several answers arriving together, exactly one caller gets
    // true and the rest get false until begin_internet_read.
    const bool was_clear = !s.first_answer_taken;
    s.first_answer_taken = true;
    return was_clear;
}

void set_first_answer_taken()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.first_answer_taken = true;
}

std::string server_description()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.server_description;
}

void set_server_description(std::string_view description)
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.server_description.assign(description);
}

std::int64_t time_zone_offset()
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    return s.time_zone_offset;
}

void set_time_zone_offset(std::int64_t seconds)
{
    Session& s = session();
    std::lock_guard lock(s.state_lock);
    s.time_zone_offset = seconds;
}

std::int64_t local_time_zone_offset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    // tm_gmtoff is seconds east of UTC; whole hours only, the fraction dropped.
    return (static_cast<std::int64_t>(local.tm_gmtoff) / 3600) * 3600;
}

// ---- Helpers --------------------------------------------------------------------------------

void split_host_port(std::string& host, std::string_view scheme, int& port)
{
    std::size_t colon = std::string::npos;
    // A bracketed IPv6 address has colons of its own, so only one directly behind the closing
    // bracket starts a port: "[::1]:8080" gives host "[::1]" and port 8080, while "[::1]" alone
    // has no port.
    if (!host.empty() && host.front() == '[')
    {
        const std::size_t close = host.find(']');
        if (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':')
            colon = close + 1;
    }
    else
    {
        colon = host.rfind(':');
    }
    if (colon == std::string::npos)
    {
        // Without a port, only https gets its default here; 0 means none was given, and
        // effective_port turns it into the scheme's default.
        port = starts_with_no_case(scheme, "https") ? 443 : 0;
        return;
    }
    int value = 0;
    for (std::size_t i = colon + 1; i < host.size(); ++i)
    {
        const char c = host[i];
        // Testing the limit before each multiplication keeps the value at 655359 or less, so a
        // long run of digits cannot overflow. Reading stops at the first non-digit, and "host:"
        // gives 0.
        if (c < '0' || c > '9' || value > 65535)
            break;
        value = value * 10 + (c - '0');
    }
    port = value > 65535 ? 0 : value;
    // The port text is cut from the caller's string even when the number was out of range and
    // became 0.
    host.erase(colon);
}

int effective_port(std::string_view scheme, int port)
{
    if (port != 0)
        return port;
    // https has to be tested by itself before the fallback, because anything that is neither https
    // nor ftp is given the http port.
    if (starts_with_no_case(scheme, "https"))
        return 443;
    if (starts_with_no_case(scheme, "ftp"))
        return 21;
    return 80;
}
