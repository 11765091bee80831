// internet_session.h: the process-wide state of the Internet access that every reader shares:
// the library's one-time start, the share handle through which readers share host-name lookups
// and TLS sessions, the connection cache, the user-agent identity, the proxy, the realm list of
// the site being read, the time-outs and deadlines, and the facts noted from the first answer of
// a read.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

/// Starts libcurl for the whole process. Call once in main before any thread starts (tests call
/// it from a global environment); later calls do nothing.
void internet_global_init();

/// One realm of the site: the credentials offered when a server asks for that realm.
struct CRealmCredentials
{
    std::string realm;
    std::string user_name;
    std::string password;
};

/// The program's proxy: an address ("host:port", empty for none), the hosts reached without it
/// (separated by ";", "," or spaces), and the credentials offered when the proxy asks for them.
struct CInternetProxy
{
    std::string address;
    std::string exceptions;
    std::string user_name;
    std::string password;
};

/// How long each step of a request may take, and how long a whole fetch may last. Every network
/// wait is bounded by one of the idle time-outs, and every open with the reads that follow it by
/// one of the deadlines, so a server that sends a byte now and then cannot hold a reader.
struct CInternetTimeouts
{
    std::int64_t connect_ms = 30000; // opening a connection, TLS handshake included
    // The connection options' retry count and back-off. A connect tries each address of the
    // host once (libcurl does so by itself), which is what the count stands for; the back-off
    // is not used: a refused connection is not tried again.
    int connect_retries = 3;
    std::int64_t connect_backoff_ms = 1000;
    std::int64_t send_ms = 30000;    // a request or an upload that makes no progress
    std::int64_t receive_ms = 30000; // an answer or data that do not come

    // Deadlines, from the start of an open to the end of its data, redirects and
    // authentication included ("Http" settings in seconds: see load_request_deadlines).
    std::int64_t page_deadline_ms = 300000;  // a page or file that is read: "PageDeadline"
    std::int64_t check_deadline_ms = 60000;  // a link check, which reads no body: "CheckDeadline"
    std::int64_t robots_deadline_ms = 30000; // a server's robots.txt: "RobotsDeadline"
};

/// The longest address that is asked for. Servers refuse longer request lines (8 KB is the
/// common limit) and no real site links to one; a link past it is broken without a request,
/// which also ends a page that links deeper without end ("a/" from every "a/").
constexpr std::size_t kMaxAddressLength = 8192;

/// Which server and realm a cached connection serves. Every part is its own field, so no two
/// servers or realms can share an entry. The host is lower-cased and an IPv6 literal keeps its
/// brackets; the port is the one the URL gave or the scheme's default.
struct CServerKey
{
    std::string scheme; // "http://" or "https://"
    std::string host;
    int port = 0;
    std::string realm;

    bool empty() const { return host.empty(); }
    bool operator==(const CServerKey&) const = default;
};

/// One entry of the connection cache: the credentials that requests to its server and realm
/// carry. The sockets themselves live in the fetch stage's pool (engine/io/fetch_stage.h), which
/// keeps them between the requests of every reader; an entry made anew (after the cache was
/// emptied or the entry dropped) makes the first request through it on a fresh connection.
class CNetworkConnection
{
public:
    CServerKey key;
    std::string user_name;
    std::string password;
    bool proxy_credentials = false; // the credentials are the proxy's, offered to the proxy

    /// True once, for the first request made through a new entry.
    bool take_fresh();
    /// True once, for the first request made through the entry that started an empty cache:
    /// that request's connect time becomes the process-wide connect time.
    bool take_measure_connect();

private:
    friend class CInternetSession;
    std::mutex m_lock;
    bool m_fresh = true;
    bool m_measure_connect = false;
};

/// The libcurl share handle of one Internet session (engine/io/share_handle.h).
class CShareHandle;

// ---- Proxy, identity and realms (set on the user-interface thread while no read runs) ------

/// Copies the proxy settings. While the Internet access is open nothing is copied and err gets
/// code 39 "Internet connection already established".
bool set_proxy(const CInternetProxy& proxy, CError& err);
/// True when no proxy address is set.
bool proxy_is_empty();
/// A copy of the current proxy settings.
CInternetProxy get_proxy();

/// Sets the identity: index 0 the product's own name, 1 to 6 the browser identities of the
/// table; any other index keeps the current text. Also steers how addresses are split.
void set_user_agent(int index);
int user_agent_index();
/// True for the Internet Explorer identities 1, 4 and 6.
bool user_agent_is_ie();
/// The text sent as User-Agent ("Unknown" until an identity is chosen).
std::string user_agent_text();
/// The product's agent name: "Vorda Plexarium/" and the program's version text. The one place
/// it is made: identity 0 sends it, and robots.txt records are matched against it.
std::string product_agent_name();
/// Chooses the operating-system header sent with every request. The session starts with it
/// chosen, so every request carries it whether or not a main window called this.
void set_ua_os_header();
/// The operating-system header line ("UA-OS: Windows NT"), without its line break.
std::string ua_os_header();

/// Replaces the realm list with copies of the site's realms; with none, the list holds one
/// realm "ROOT" with empty credentials. Realm credentials are only ever offered to the site's
/// own servers (is_realm_server).
void set_realms(const std::vector<CRealmCredentials>& realms, CError& err);
/// A copy of the realm list.
std::vector<CRealmCredentials> get_realms();
/// Where a reader takes a user name and password for a page that its server refused and that no
/// stored realm opened: the windowless agent's stored credentials. It is given the page's
/// address and returns false when it has none. Unset, nothing is asked and the page stays
/// refused. Called on reading threads; set once at start.
using CredentialsProvider =
    std::function<bool(const std::string& url, std::string& user_name, std::string& password)>;
void set_credentials_provider(CredentialsProvider provider);
/// Asks the provider; false without one.
bool provide_credentials(const std::string& url, std::string& user_name, std::string& password);
/// Further servers that may receive realm credentials, by each address's scheme, host and
/// port. The site's start root and root (core/site_values.h) always may.
void set_realm_servers(const std::vector<std::string>& addresses);
/// True when the scheme, host and port are those of the start root, the site root or one of
/// the realm servers. Safe from any thread.
bool is_realm_server(std::string_view scheme, std::string_view host, int port);

/// Sets the time-outs of every later request.
void set_internet_timeouts(const CInternetTimeouts& timeouts);
CInternetTimeouts get_internet_timeouts();
/// Reads the three deadlines from the program's "Http" settings, whole seconds each:
/// "PageDeadline" (default 300), "CheckDeadline" (60) and "RobotsDeadline" (30). A value below
/// 1 counts as 1: no fetch goes without a deadline. The idle time-outs are left as they are.
/// Called when a read over HTTP is prepared.
void load_request_deadlines();
/// A file of certificate authorities that HTTPS peers are verified against, instead of the
/// system's; empty for the system's. Peers and host names are verified either way.
void set_ca_file(std::string_view path);
std::string get_ca_file();
/// The password given with the user name "anonymous" on FTP ("anonymous@" unless set).
void set_anonymous_password(std::string_view password);
std::string get_anonymous_password();

// ---- The Internet handle and the connection cache ------------------------------------------

/// Opens the Internet access when it is closed and returns its share handle; null when libcurl
/// could not make one.
std::shared_ptr<CShareHandle> open_internet_access();
/// True while the Internet access is open.
bool is_internet_access_open();
/// close_all_connections, then closes the Internet access: the requests made ahead end, and the
/// pool's idle connections close unless a request still runs. Requests still running keep the
/// old share handle until they end.
void close_internet_access();
/// Empties the connection cache, so every reader's next request to a server opens a new
/// connection; the pool's idle connections stay until libcurl retires them or the access
/// closes. The share handle is replaced as well, so host names are looked up
/// and TLS sessions negotiated afresh.
void close_all_connections();
/// The number of entries in the connection cache.
std::size_t connection_count();
/// The entry for the key, or null.
std::shared_ptr<CNetworkConnection> find_connection(const CServerKey& key);
/// Adds (or replaces) the entry for its key. The first entry of an empty cache measures the
/// connect time.
void add_connection(const std::shared_ptr<CNetworkConnection>& connection);
/// Removes the key's entry when it is the given one (a null connection removes any).
void remove_connection(const CServerKey& key, const CNetworkConnection* connection = nullptr);

/// Milliseconds that the first connection of the cache took to open.
std::int64_t connect_time();
void set_connect_time(std::int64_t milliseconds);

// ---- What the first answer of a read told ----------------------------------------------------

/// Called when a read begins: the server description becomes "Unknown" and the first-answer
/// flag is cleared.
void begin_internet_read();
/// Sets the first-answer flag; true when it was clear (the caller takes the answer's facts).
bool take_first_answer();
/// Sets the first-answer flag, as loading a site map does.
void set_first_answer_taken();
/// The Server header of the first successful answer of the read; "Unknown" when none.
std::string server_description();
void set_server_description(std::string_view description);
/// Seconds east of UTC of the local zone, in whole hours, noted with the first answer.
std::int64_t time_zone_offset();
void set_time_zone_offset(std::int64_t seconds);
/// The local zone's offset as the first answer notes it.
std::int64_t local_time_zone_offset();

// ---- Helpers shared by the readers -------------------------------------------------------------

/// Splits a port off the host: an IPv6 literal in brackets keeps its brackets and loses only a
/// ":port" behind them; otherwise the number after the last ":" is the port. Without a port the
/// result is 443 for a scheme beginning with "https" (any case), else 0 (the scheme's default).
void split_host_port(std::string& host, std::string_view scheme, int& port);
/// The port a request really uses: the given one, else 443 for https, 21 for ftp, 80 otherwise.
int effective_port(std::string_view scheme, int port);
