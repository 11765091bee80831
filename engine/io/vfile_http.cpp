// CVFile over HTTP and HTTPS: one request per open, with the program's own handling of
// redirects, of server and proxy authentication by the configured realms, of cancellation from
// another thread, and of the HTTP status, which becomes a status code.
#include "engine/io/fetch_stage.h"
#include "engine/io/network_request.h"
#include "engine/io/vfile.h"

#include "core/link_values.h"
#include "core/url.h"
#include "platform/ascii_case.h"

#include <cstdio>
#include <new>

namespace
{
constexpr int kMaxRedirects = 10;

constexpr std::string_view kRootRealm = "ROOT";
// The realm name under which a connection carries the provider's credentials.
constexpr std::string_view kProvidedRealm = "\x02provided";
constexpr std::string_view kProxyRealm = "VPX_Proxy_Realm";
// A realm name that carries an attempt count: "CQXAdd" and the count in four places.
constexpr std::string_view kAttemptMarker = "CQXAdd";
constexpr std::size_t kMarkerLength = 10;

bool has_attempt_marker(std::string_view realm)
{
    return realm.size() >= kMarkerLength &&
           realm.substr(realm.size() - kMarkerLength, kAttemptMarker.size()) == kAttemptMarker;
}

int attempt_of(std::string_view realm)
{
    int count = 0;
    for (const char c : realm.substr(realm.size() - 4))
        if (c >= '0' && c <= '9')
            count = count * 10 + (c - '0');
    return count;
}

// The request line cannot carry a space: every one is sent as %20, the query's too.
std::string escape_spaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

// A "#" part before the query and a "#" part inside the query are cut; the query stays.
void strip_anchor(std::string& url)
{
    const std::size_t hash = url.find('#');
    if (hash == std::string::npos)
        return;
    const std::size_t query = url.find('?');
    if (query != std::string::npos && hash < query)
    {
        url.erase(hash, query - hash);
        strip_anchor(url);
        return;
    }
    url.erase(hash);
}

// The proxy's bypass list in curl's form: names separated by commas, "*." wildcards as a
// leading dot.
std::string no_proxy_list(std::string_view exceptions)
{
    std::string out;
    std::string name;
    const auto flush = [&]
    {
        if (name.rfind("*.", 0) == 0)
            name.erase(0, 1);
        if (!name.empty() && name != "<local>")
        {
            if (!out.empty())
                out += ',';
            out += name;
        }
        name.clear();
    };
    for (const char c : exceptions)
    {
        if (c == ';' || c == ',' || c == ' ' || c == '\t')
            flush();
        else
            name += c;
    }
    flush();
    return out;
}

// What a request to one address through one connection entry is known by: a request made ahead
// is taken only by a reader that would send the very same one.
std::string ahead_key(const std::string& request_url, const CNetworkConnection& connection)
{
    char entry[32];
    std::snprintf(entry, sizeof entry, "\n%p", static_cast<const void*>(&connection));
    return request_url + entry;
}

// Sets the request's options for a GET or POST through the connection entry; false when memory
// for its headers ran out.
bool configure_http_request(CNetworkRequest& request, const std::string& target,
                            const std::string* body, bool form,
                            const CNetworkConnection& connection,
                            const std::shared_ptr<CShareHandle>& share, bool fresh)
{
    const CInternetProxy proxy = get_proxy();
    const std::string agent = user_agent_text();
    const std::string os_header = ua_os_header();
    request.prepare(false);
    request.attach_share(share);
    CURL* easy = request.easy();
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTPS offers HTTP/2 where the server does, whose requests share one connection; plain
    // HTTP stays HTTP/1.0 with kept connections.
    const bool secure = starts_with_no_case(target, "https:");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     secure ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_0);
    if (secure)
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (fresh)
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    if (!proxy.address.empty())
    {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.address.c_str());
        const std::string bypass = no_proxy_list(proxy.exceptions);
        if (!bypass.empty())
            curl_easy_setopt(easy, CURLOPT_NOPROXY, bypass.c_str());
    }
    if (connection.proxy_credentials)
    {
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, connection.user_name.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, connection.password.c_str());
    }
    else if (!connection.user_name.empty())
    {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, connection.user_name.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, connection.password.c_str());
    }
    // HTTP/1.0 keeps a connection only when asked to; later versions keep it anyway.
    curl_slist* headers = secure ? curl_slist_append(nullptr, "Connection:")
                                 : curl_slist_append(nullptr, "Connection: Keep-Alive");
    if (!os_header.empty() && headers != nullptr)
        headers = curl_slist_append(headers, os_header.c_str());
    if (body != nullptr && headers != nullptr)
    {
        headers = curl_slist_append(
            headers, form ? "Content-Type: application/x-www-form-urlencoded" : "Content-Type:");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->c_str());
    }
    if (headers == nullptr)
        return false;
    request.set_headers(headers);
    return true;
}
} // namespace

void CVFile::drop_made_ahead()
{
    CFetchStage::instance().drop_ahead();
}

bool CVFile::wants_more_ahead()
{
    return CFetchStage::instance().ahead_count() < CFetchStage::kFetchAhead;
}

namespace
{
// The request an open_url or open_page of the address would send first, and the connection
// entry it would go through; false when it cannot be made ahead: not HTTP, or the entry for its
// server and the site's realm does not stand yet (the first request to a server makes it).
bool ahead_request(const std::string& url, std::string& request_url,
                   std::shared_ptr<CNetworkConnection>& connection)
{
    if (url.size() > kMaxAddressLength)
        return false;
    std::string host;
    std::string path;
    std::string scheme;
    CError split_err;
    if (!crack_URL(url, host, path, scheme, split_err, user_agent_index() == 1 ? 1 : 0) ||
        !is_http_url(scheme) || host.empty())
        return false;
    std::string bare_host = host;
    int port = 0;
    split_host_port(bare_host, scheme, port);
    connection = find_connection({lowered(scheme), lowered(bare_host), effective_port(scheme, port),
                                  std::string(kRootRealm)});
    if (!connection || connection->proxy_credentials)
        return false;
    request_url = lowered(scheme) + host + escape_spaces(path.empty() ? std::string("/") : path);
    return true;
}
} // namespace

std::string CVFile::ahead_key_of(const std::string& url)
{
    std::string request_url;
    std::shared_ptr<CNetworkConnection> connection;
    return ahead_request(url, request_url, connection) ? ahead_key(request_url, *connection)
                                                       : std::string();
}

bool CVFile::reserve_ahead(const std::string& key)
{
    return !key.empty() && CFetchStage::instance().reserve_ahead(key);
}

void CVFile::make_ahead(const std::string& url, const std::string& key)
{
    CFetchStage& stage = CFetchStage::instance();
    std::string request_url;
    std::shared_ptr<CNetworkConnection> connection;
    std::shared_ptr<CShareHandle> share = open_internet_access();
    std::unique_ptr<CNetworkRequest> request = stage.take_spare();
    if (!request)
        request.reset(new (std::nothrow) CNetworkRequest());
    if (!request || !share || !ahead_request(url, request_url, connection) ||
        ahead_key(request_url, *connection) != key || !request->valid() ||
        !configure_http_request(*request, request_url, nullptr, false, *connection, share, false))
    {
        stage.abandon_ahead(key);
        return;
    }
    // Bounded as the reader's own would be, until a reader takes it with its page's deadline.
    request->set_deadline(std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(get_internet_timeouts().page_deadline_ms));
    if (!request->start())
    {
        stage.abandon_ahead(key);
        return;
    }
    stage.keep_ahead(key, std::move(request));
}

// What every HTTP open starts from.
void CVFile::clear_for_http_open()
{
    m_realm_index = 0;
    m_redirect_count = 0;
    m_proxy_realm_tried = false;
    m_provided_tried = false;
    m_pos = 0;
    m_fill = 0;
    m_fill_start = 0;
    m_total_read = 0;
    m_content_type.clear();
    // The failure of an earlier attempt says nothing about this one.
    m_request_data.set_fetch_failure(FetchFailure::None);
    // A new open forgets a cancel that an earlier open or fill already reported; one that was
    // not reported yet, or that comes during this open, ends it with code 36.
    forget_reported_cancel();
}

void CVFile::close_for_network_open()
{
    CError ignored;
    finish_request(ignored);
    {
        std::lock_guard lock(m_lock);
        close_handles_locked(ignored, true);
    }
    close_ftp_by_url();
    m_end = false;
    m_reading_time = 0;
    m_pos = 0;
    m_fill = 0;
    m_fill_start = 0; // the content sums count from the new source's first byte
    m_buffer[0] = 0;
    m_buffer_status.reset();
}

std::string CVFile::open_url(const std::string& url, CError& err, bool post)
{
    start_deadline(get_internet_timeouts().check_deadline_ms);
    clear_for_http_open();
    std::string result = open_http(url, err, post, std::string(kRootRealm), false);
    if (cancel_flag() == 0)
        m_request_data.set_failure_kind(err);
    return result;
}

std::string CVFile::open_page(const std::string& url, CError& err, bool post)
{
    start_deadline(get_internet_timeouts().page_deadline_ms);
    clear_for_http_open();
    std::string result = open_http(url, err, post, std::string(kRootRealm), true);
    if (cancel_flag() == 0)
        m_request_data.set_failure_kind(err);
    if (err.ok() && m_request != nullptr && m_content_type.rfind("text/html", 0) == 0)
    {
        fill(kBufferSize);
        if (m_buffer_status.get_code() == CError::kConnectionCancelled)
            err = m_buffer_status;
    }
    return result;
}

void CVFile::drop_connection()
{
    if (m_server_key.empty())
        return;
    remove_connection(m_server_key, m_connection.get());
    m_connection.reset();
}

std::string CVFile::open_http(const std::string& url, CError& err, bool post,
                              const std::string& realm, bool take_server_description)
{
    // 1. What the previous open left is closed.
    close_for_network_open();
    m_path = url;
    m_proxy_request = false;

    // 2. The Internet access.
    std::shared_ptr<CShareHandle> share = open_internet_access();
    if (!share)
    {
        err.set(CError::kNoInternetHandle, "CVFile", "open.InternetOpen", url);
        return url;
    }

    // An address longer than any server takes is not asked for.
    if (url.size() > kMaxAddressLength)
    {
        err.set(CError::kInvalidURL, "CVFile", "open.InternetConnect", url.substr(0, 200));
        m_request_data.set_fetch_failure(FetchFailure::AddressTooLong);
        return url;
    }

    // 3. Host, path and scheme.
    CHttpTarget target;
    if (!split_http_url(url, target, err))
        return url;

    // 4. The cached connection of the server and realm, or 5. a new one.
    std::shared_ptr<CNetworkConnection> connection = connection_for(target, realm);
    m_connection = connection;
    m_server_key = connection->key;
    m_proxy_request = connection->proxy_credentials;

    // 6.
    if (cancel_flag() != 0)
    {
        report_cancelled(err, "open.InternetConnect", url);
        return url;
    }

    // 7. The request: GET of the whole path, or POST of the part before the last "?" with the
    // rest as its body.
    std::string object = target.path.empty() ? std::string("/") : target.path;
    std::string body;
    bool form = false;
    if (post)
    {
        const std::size_t query = object.rfind('?');
        if (query != std::string::npos)
        {
            body = object.substr(query + 1);
            object.erase(query);
            form = true;
        }
    }
    const std::string request_url = lowered(target.scheme) + target.host + escape_spaces(object);

    // 8 and 9. Send it and read the status.
    if (!run_http_request(request_url, post ? &body : nullptr, form, *connection, share, err))
        return url;
    const int status = m_request->status();
    m_request_data.set_http_return_code(status);
    if (cancel_flag() != 0)
    {
        report_cancelled(err, "open.HttpSendRequest", url);
        return url;
    }

    // 10. By status.
    if (status >= 200 && status <= 299)
    {
        take_success_headers(take_server_description);
        err.reset();
        return url;
    }
    report_http_status(status, err);
    if (status == 301 || status == 302)
        return follow_redirect(url, target.path, target.bare_host, target.port, status, err);
    if (status == 401)
        return answer_server_authentication(url, err, post, realm, take_server_description);
    // A 407 on the attempt that already carried the proxy's credentials is final: the proxy
    // refused them.
    if (status == 407 && !m_proxy_realm_tried && realm != kProxyRealm &&
        !get_proxy().user_name.empty())
        return retry_with_proxy_credentials(url, err, post, take_server_description);
    return url;
}

bool CVFile::split_http_url(const std::string& url, CHttpTarget& target, CError& err)
{
    CError split_err;
    const int mode = user_agent_index() == 1 ? 1 : 0;
    if (!crack_URL(url, target.host, target.path, target.scheme, split_err, mode))
    {
        m_request_data.set_http_return_code(split_err.get_code() == 55 ? 400 : 404);
        err = split_err;
        return false;
    }
    if (!is_http_url(target.scheme) || target.host.empty())
    {
        err.set(CError::kUnrecognizedScheme, "CVFile", "open.InternetConnect", url);
        return false;
    }
    target.bare_host = target.host;
    split_host_port(target.bare_host, target.scheme, target.port);
    return true;
}

std::shared_ptr<CNetworkConnection> CVFile::connection_for(const CHttpTarget& target,
                                                           const std::string& realm)
{
    // A reader that withholds credentials uses entries of its own, so it never picks up a
    // connection that carries them.
    CServerKey key{lowered(target.scheme), lowered(target.bare_host),
                   effective_port(target.scheme, target.port),
                   m_withhold_credentials ? "\x01" + realm : realm};
    if (std::shared_ptr<CNetworkConnection> cached = find_connection(key))
        return cached;

    auto connection = std::make_shared<CNetworkConnection>();
    connection->key = std::move(key);
    if (realm == kProxyRealm && !m_proxy_realm_tried)
    {
        const CInternetProxy proxy = get_proxy();
        connection->user_name = proxy.user_name;
        connection->password = proxy.password;
        connection->proxy_credentials = true;
        m_proxy_realm_tried = true;
        m_realm_index = 0;
    }
    else if (realm == kProvidedRealm)
    {
        if (!m_withhold_credentials &&
            is_realm_server(target.scheme, target.bare_host, target.port))
        {
            connection->user_name = m_provided_user_name;
            connection->password = m_provided_password;
        }
    }
    else
    {
        const std::string wanted =
            has_attempt_marker(realm) ? realm.substr(0, realm.size() - kMarkerLength) : realm;
        const std::vector<CRealmCredentials> realms = get_realms();
        // Credentials go only to the site's own servers; any other server is asked with none,
        // whatever realm it names.
        const bool own_server = !m_withhold_credentials &&
                                is_realm_server(target.scheme, target.bare_host, target.port);
        const auto count = static_cast<int>(realms.size());
        while (m_realm_index < count)
        {
            const CRealmCredentials& candidate = realms[static_cast<std::size_t>(m_realm_index)];
            if (candidate.realm == wanted)
            {
                if (own_server)
                {
                    connection->user_name = candidate.user_name;
                    connection->password = candidate.password;
                }
                break;
            }
            ++m_realm_index;
        }
        if (realm == kRootRealm)
            m_realm_index = 0;
    }
    add_connection(connection);
    return connection;
}

std::string CVFile::answer_server_authentication(const std::string& url, CError& err, bool post,
                                                 const std::string& realm,
                                                 bool take_server_description)
{
    const CError saved = err;
    err.reset();
    std::string answer_realm;
    {
        std::string text = m_request->www_authenticate();
        CError parse_err;
        if (!text.empty())
            parse_primary_link(answer_realm, text, parse_err, false);
        if (parse_err.failed())
            answer_realm.clear();
    }
    std::string next;
    int attempt = -1;
    if (m_proxy_request)
    {
        take_success_headers(take_server_description);
        next = kRootRealm;
    }
    else if (has_attempt_marker(realm))
    {
        attempt = attempt_of(realm) + 1;
        char number[16];
        std::snprintf(number, sizeof number, "%4d", attempt);
        next = realm.substr(0, realm.size() - 4) + std::string(number).substr(0, 4);
    }
    else if (answer_realm == realm)
    {
        next = answer_realm + "CQXAdd   1";
    }
    else
    {
        next = answer_realm;
    }
    const auto count = static_cast<int>(get_realms().size());
    if (err.ok() && m_realm_index < count && attempt < count && realm != kProvidedRealm)
        return open_http(url, err, post, next, true);
    // No stored realm opened the page: the provider's credentials get one more attempt, on the
    // site's own servers only; a second refusal is final.
    if (!m_provided_tried && !m_proxy_request && !m_withhold_credentials)
    {
        m_provided_tried = true;
        CHttpTarget target;
        CError split_err;
        if (split_http_url(url, target, split_err) &&
            is_realm_server(target.scheme, target.bare_host, target.port) &&
            provide_credentials(url, m_provided_user_name, m_provided_password) &&
            !m_provided_user_name.empty())
        {
            err.reset();
            return open_http(url, err, post, std::string(kProvidedRealm), true);
        }
    }
    err = saved;
    return url;
}

std::string CVFile::retry_with_proxy_credentials(const std::string& url, CError& err, bool post,
                                                 bool take_server_description)
{
    err.reset();
    {
        std::lock_guard lock(m_lock);
        CError ignored;
        close_request_locked(ignored, true);
    }
    drop_connection();
    return open_http(url, err, post, std::string(kProxyRealm), take_server_description);
}

bool CVFile::run_http_request(const std::string& target, const std::string* body, bool form,
                              CNetworkConnection& connection,
                              const std::shared_ptr<CShareHandle>& share, CError& err)
{
    CNetworkRequest* request = http_request(err);
    if (request == nullptr)
        return false;
    bool fresh = connection.take_fresh();
    bool retried_reused = false;
    // A GET that a reader made ahead for this very request stands for its first attempt.
    std::unique_ptr<CNetworkRequest> ahead;
    if (!fresh && body == nullptr)
        ahead = CFetchStage::instance().take_ahead(ahead_key(target, connection));

    for (;;)
    {
        bool answered = false;
        if (ahead)
        {
            std::unique_ptr<CNetworkRequest> own = std::move(m_http);
            m_http = std::move(ahead);
            request = m_http.get();
            set_active_request(request);
            CFetchStage::instance().give_spare(std::move(own));
            m_request_data.set_request_time(request->sent_stamp());
            request->set_deadline(m_deadline);
            answered = request->pump(NetworkGoal::Answer);
            // The moments are the transfer's own: when it was sent and when its answer came.
            const bool came = request->answer_stamp().seconds != 0;
            m_request_data.set_response_time(came ? request->answer_stamp() : CTimeStamp::now());
            m_response_wait = came ? request->answer_wait_ms() : 0;
        }
        else
        {
            if (!configure_http_request(*request, target, body, form, connection, share, fresh))
            {
                err.set(CError::kNoInternetHandle, "CVFile", "open.HttpOpenRequest", m_path);
                return false;
            }
            m_request_data.set_request_time(CTimeStamp::now());
            const auto sent = std::chrono::steady_clock::now();
            answered = start_request(*request, NetworkGoal::Answer);
            m_request_data.set_response_time(CTimeStamp::now());
            m_response_wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - sent)
                                  .count();
        }
        fresh = false;
        // An answer without a closing blank line that ends with the connection still counts.
        if (!answered && request->is_done() && request->result() == CURLE_OK &&
            request->status() > 0)
            answered = true;
        if (answered)
            break;
        // A kept connection can hold what a server sent beyond an answer's length, or have been
        // closed by it: a request that failed on one is made once more on a new connection. A
        // request that never reached a connection (its host did not resolve or refused) made no
        // new one either, and is not a kept connection's failure: asking again would only
        // repeat the lookup.
        const long new_connects = request->new_connects();
        const CURLcode result = request->result();
        const bool reached_no_server = result == CURLE_COULDNT_RESOLVE_HOST ||
                                       result == CURLE_COULDNT_RESOLVE_PROXY ||
                                       result == CURLE_COULDNT_CONNECT;
        if (new_connects == 0 && !reached_no_server && !retried_reused && !request->cancelled() &&
            !request->timed_out() && cancel_flag() == 0)
        {
            retried_reused = true;
            fresh = true;
            continue;
        }
        if (request->is_done() && request->result() == CURLE_OK)
        {
            // The connection ended without any HTTP answer.
            err.set(CError::kInternetError, "CVFile", "open.HttpSendRequest",
                    m_path + " - the server sent no HTTP answer");
            m_request_data.set_failure_kind(err);
            return false;
        }
        // A refused connection is final: libcurl has tried every address of the host once,
        // which is all the connect-retry count stands for.
        report_internet_error(*request, err, "open.HttpSendRequest");
        return false;
    }
    if (connection.take_measure_connect())
        set_connect_time(request->connect_time_us() / 1000);
    return true;
}

void CVFile::take_success_headers(bool take_server_description)
{
    if (take_first_answer())
    {
        if (take_server_description)
        {
            const std::string& server = m_request->server();
            set_server_description(server.empty() ? std::string_view("Unknown") : server);
        }
        set_time_zone_offset(local_time_zone_offset());
    }
    m_content_length = m_request->has_content_length() ? m_request->content_length() : 0;
    // An HTTP date is UTC by definition: it is read as such, with no zone offset applied.
    m_last_modified = -1;
    if (!m_request->last_modified().empty())
    {
        const time_t when = curl_getdate(m_request->last_modified().c_str(), nullptr);
        m_last_modified = when < 0 ? -1 : static_cast<std::int64_t>(when);
    }
    if (m_request->has_content_type())
        m_content_type = m_request->content_type();
}

std::string CVFile::follow_redirect(const std::string& url, const std::string& request_path,
                                    const std::string& bare_host, int port, int http_status,
                                    CError& err)
{
    // A probe of a server-side image map answers with a redirect by design.
    if (request_path.find(".map?1,1") != std::string::npos)
    {
        m_request_data.set_http_return_code(200);
        err.reset();
        return url;
    }
    // The location is requested as the server sent it: decoding it first would turn an
    // escaped character into a different address.
    std::string location = m_request->location();
    if (starts_with_no_case(location, "http:") && !starts_with_no_case(location, "http://"))
        location.erase(0, 5);
    else if (starts_with_no_case(location, "https:") && !starts_with_no_case(location, "https://"))
        location.erase(0, 6);
    if (location.empty() || m_redirect_count >= kMaxRedirects)
    {
        m_request_data.set_http_return_code(404);
        err.set(CError::kPageNotFound, "CVFile", "connect_and_make_http_request - page not found",
                url);
        return url;
    }
    ++m_redirect_count;
    err.reset();

    if (starts_with(location, "ftp:"))
    {
        // Still inside this open: a cancel that came meanwhile is kept.
        open_ftp_impl(location, false, err, "anonymous", get_anonymous_password(), false, false,
                      false);
        return location;
    }
    if (!starts_with(location, "http"))
    {
        if (has_url_scheme(location))
            return location; // mailto: and the like: recorded as moved, not followed
        std::string absolute = starts_with(url, "https") ? "https://" : "http://";
        absolute += bare_host;
        if (port != 0 && port != 443)
            absolute += ":" + std::to_string(port);
        for (char& c : location)
            if (c == '\\')
                c = '/';
        if (location.front() != '/')
        {
            const std::string without_query = request_path.substr(0, request_path.find('?'));
            const std::size_t slash = without_query.rfind('/');
            absolute +=
                slash == std::string::npos ? std::string("/") : without_query.substr(0, slash + 1);
        }
        absolute += location;
        location = std::move(absolute);
    }
    strip_anchor(location);
    normalise_url(location, 0);
    std::string result = open_http(location, err, false, std::string(kRootRealm), true);
    // A redirect that only adds a trailing slash is not a move. A chain that failed keeps the
    // failure's status.
    if (err.ok() && (result.empty() || result.compare(0, result.size() - 1, url) != 0 ||
                     result.size() - 1 != url.size()))
        m_request_data.set_http_return_code(http_status);
    return result;
}

void CVFile::report_http_status(int http_status, CError& err) const
{
    int code = 64;
    const char* method = "connect_and_make_http_request - service unavailable";
    switch (http_status)
    {
    case 301:
        code = 52;
        method = "connect_and_make_http_request - page has moved permanently";
        break;
    case 302:
        code = 53;
        method = "connect_and_make_http_request - page has moved temporarily";
        break;
    case 304:
        code = 54;
        method = "connect_and_make_http_request - page not modified";
        break;
    case 400:
        code = 55;
        method = "connect_and_make_http_request - bad request";
        break;
    case 401:
        code = 56;
        method = "connect_and_make_http_request - unauthorized access";
        break;
    case 403:
        code = 58;
        method = "connect_and_make_http_request - access to page is forbidden";
        break;
    case 404:
        code = 59;
        method = "connect_and_make_http_request - page not found";
        break;
    case 407:
        code = 57;
        method = "connect_and_make_http_request - unauthorized access";
        break;
    case 500:
        code = 60;
        method = "connect_and_make_http_request - internal server error";
        break;
    case 501:
        code = 61;
        method = "connect_and_make_http_request - server not implemented error";
        break;
    case 502:
        code = 62;
        method = "connect_and_make_http_request - bad gateway";
        break;
    case 503:
        code = 63;
        method = "connect_and_make_http_request - service unavailable";
        break;
    default:
        break;
    }
    err.set(code, "CVFile", method, m_path);
}
