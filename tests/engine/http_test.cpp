// The reader over HTTP and HTTPS against real servers on 127.0.0.1: nginx over a fixture
// folder, the scripted server for the answers nginx will not give, and the FTP server for
// redirects to FTP.
#include "engine/io/fetch_stage.h"
#include "engine/io/vfile.h"

#include "core/site_values.h"
#include "engine/graph/link_graph.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "platform/profile.h"
#include "tests/engine/web_read_support.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

std::int64_t ms_since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads what is left of the open source.
std::string read_all(CVFile& file, CError& err)
{
    std::string out;
    char piece[4096];
    for (;;)
    {
        std::size_t count = sizeof piece;
        const bool end = file.read(piece, count, err);
        out.append(piece, count);
        if (count == 0 || (end && file.at_end()))
            break;
    }
    return out;
}

CInternetTimeouts short_timeouts()
{
    CInternetTimeouts t;
    t.connect_ms = 2000;
    t.connect_retries = 0;
    t.connect_backoff_ms = 50;
    t.send_ms = 1000;
    t.receive_ms = 1000;
    return t;
}

class Http : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_site = new CTestFolder();
        s_site->write("index.html", "<html><a href=\"target.html\">t</a></html>");
        s_site->write("target.html", "<html>target</html>");
        s_site->write("folder/index.html", "<html>folder</html>");
        s_site->write("notes.txt", "plain notes");
        s_site->write("pub/a.txt", "hello over ftp");
        std::string big;
        for (int i = 0; i < 100000; ++i)
            big += static_cast<char>('a' + i % 26);
        s_site->write("big.txt", big);
        ::chmod(s_site->path().c_str(), 0755);

        s_certs_folder = new CTestFolder();
        s_certs = new CTestCertificates(make_test_certificates(s_certs_folder->path()));
        s_ftp = new CFtpTestServer(s_site->path(), "ann", "ftp-secret");
        CScriptedHttpServer::Options options;
        options.realms["Secret"] = {"ann", "pw1"};
        options.proxy = {"proxyuser", "proxypw"};
        s_scripted = new CScriptedHttpServer(options);
        CScriptedHttpServer::Options other_options;
        other_options.realms["Secret"] = {"ann", "pw1"};
        s_other = new CScriptedHttpServer(other_options);
        s_nginx = new CNginxServer(s_site->path(), *s_certs, s_ftp->port(), s_other->port());
    }

    static void TearDownTestSuite()
    {
        delete s_nginx;
        delete s_other;
        delete s_scripted;
        delete s_ftp;
        delete s_certs;
        delete s_certs_folder;
        delete s_site;
        s_nginx = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_certs->made) << "openssl could not make the test certificates";
        ASSERT_TRUE(s_nginx->running()) << s_nginx->error_log();
        ASSERT_TRUE(s_scripted->running());
        ASSERT_TRUE(s_other->running());
        ASSERT_TRUE(s_ftp->running());
        close_internet_access();
        CError err;
        set_proxy(CInternetProxy{}, err);
        set_realms({}, err);
        set_realm_servers({});
        set_internet_timeouts(short_timeouts());
        set_ca_file(s_certs->ca_file);
        set_site_roots(s_scripted->url("/"), s_scripted->url("/"));
        set_user_agent(0); // the operating-system header is never chosen here: it comes anyway
        begin_internet_read();
        s_scripted->clear_log();
        s_other->clear_log();
    }

    void TearDown() override
    {
        close_internet_access();
        set_site_roots("", "");
        set_ca_file("");
    }

    static CTestFolder* s_site;
    static CTestFolder* s_certs_folder;
    static CTestCertificates* s_certs;
    static CFtpTestServer* s_ftp;
    static CScriptedHttpServer* s_scripted;
    static CScriptedHttpServer* s_other;
    static CNginxServer* s_nginx;
};

CTestFolder* Http::s_site = nullptr;
CTestFolder* Http::s_certs_folder = nullptr;
CTestCertificates* Http::s_certs = nullptr;
CFtpTestServer* Http::s_ftp = nullptr;
CScriptedHttpServer* Http::s_scripted = nullptr;
CScriptedHttpServer* Http::s_other = nullptr;
CNginxServer* Http::s_nginx = nullptr;
} // namespace

TEST_F(Http, PageIsReadWithItsHeadersAndTheServerDescription)
{
    CVFile file;
    CError err;
    const std::string url = s_nginx->http_url("/index.html");
    EXPECT_EQ(file.open_page(url, err), url);
    ASSERT_TRUE(err.ok()) << err.get_subject();
    EXPECT_EQ(file.content_type(), "text/html");
    EXPECT_EQ(file.request_data().get_status_code(), 200);
    EXPECT_EQ(file.request_data().get_failure_kind(), 0);
    EXPECT_FALSE(file.unread().empty()); // an HTML page fills the buffer at once
    const std::string body = read_all(file, err);
    EXPECT_EQ(body, s_site->read("index.html"));
    EXPECT_EQ(file.content_length(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(file.total_read(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(server_description().rfind("nginx", 0), 0u) << server_description();

    // nginx dates the file by its modification time, in UTC.
    struct stat st
    {
    };
    ASSERT_EQ(::stat((s_site->path() + "/index.html").c_str(), &st), 0);
    EXPECT_EQ(file.last_modified(), static_cast<std::int64_t>(st.st_mtime));

    // A big file arrives whole through the small buffer.
    err.reset();
    file.open_url(s_nginx->http_url("/big.txt"), err);
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(read_all(file, err), s_site->read("big.txt"));
    EXPECT_TRUE(err.ok());
}

TEST_F(Http, LastModifiedIsReadAsUTCWhateverTheLocalZone)
{
    const char* old_tz = std::getenv("TZ");
    const std::string saved = old_tz != nullptr ? old_tz : "";
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    CVFile file;
    CError err;
    file.open_url(s_scripted->url("/lastmod"), err);
    if (old_tz != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(file.last_modified(), 784887151); // Tue, 15 Nov 1994 08:12:31 GMT
}

TEST_F(Http, EveryStatusGetsItsCode)
{
    const struct
    {
        int status;
        int code;
        int recorded;
    } cases[] = {
        {200, 82, 200}, {204, 82, 204}, {301, 59, 404}, {302, 59, 404}, // no Location
        {304, 54, 304}, {400, 55, 400}, {401, 56, 401}, {403, 58, 403},
        {404, 59, 404}, {407, 57, 407}, {418, 64, 418}, {500, 60, 500},
        {501, 61, 501}, {502, 62, 502}, {503, 63, 503}, {505, 64, 505},
    };
    CVFile file;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        CError err;
        file.open_url(s_scripted->url("/status/" + std::to_string(c.status)), err);
        EXPECT_EQ(err.get_code(), c.code);
        EXPECT_EQ(file.request_data().get_status_code(), c.recorded);
    }
    CError err;
    file.open_url(s_nginx->http_url("/missing.html"), err);
    EXPECT_EQ(err.get_code(), 59);
    EXPECT_EQ(err.get_subject(), s_nginx->http_url("/missing.html"));
}

TEST_F(Http, RedirectsAreFollowedByTheReader)
{
    const std::string to_other = s_other->url("/page/away");
    const struct
    {
        std::string url;
        std::string result;
        int code;
        int recorded;
    } cases[] = {
        {s_nginx->http_url("/moved.html"), s_nginx->http_url("/target.html"), 82, 301},
        {s_nginx->http_url("/temporary.html"), s_nginx->http_url("/target.html"), 82, 302},
        // Only a trailing slash added: not a moved page.
        {s_nginx->http_url("/folder"), s_nginx->http_url("/folder/"), 82, 200},
        {s_nginx->http_url("/to-root"), s_nginx->http_url("/"), 82, 302},
        {s_nginx->http_url("/off-site"), to_other, 82, 302},
        {s_scripted->url("/redirect/10"), s_scripted->url("/redirect/0"), 82, 302},
        // The tenth redirect followed, the eleventh refused: the result is where it stopped.
        {s_scripted->url("/redirect/11"), s_scripted->url("/redirect/1"), 59, 404},
        {s_scripted->url("/loop"), s_scripted->url("/loop"), 59, 404},
        {s_scripted->url("/location?to=page/rel"), s_scripted->url("/page/rel"), 82, 302},
        {s_scripted->url("/location?to=http:page/rel"), s_scripted->url("/page/rel"), 82, 302},
        {s_scripted->url("/location?to=/page/b%23anchor"), s_scripted->url("/page/b"), 82, 302},
        {s_scripted->url("/location?to=mailto:ann@example.test"), "mailto:ann@example.test", 82,
         302},
        // A probe of a server-side image map is answered with a redirect by design.
        {s_scripted->url("/x.map?1,1"), s_scripted->url("/x.map?1,1"), 82, 200},
    };
    CVFile file;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        CError err;
        EXPECT_EQ(file.open_url(c.url, err), c.result);
        EXPECT_EQ(err.get_code(), c.code) << err.get_subject();
        EXPECT_EQ(file.request_data().get_status_code(), c.recorded);
    }
}

TEST_F(Http, LocationIsRequestedAsSentAndRedirectToFTPIsRead)
{
    CVFile file;
    CError err;
    // The server sends "Location: /page/a%20b%2Fc": that exact path is asked for.
    file.open_url(s_scripted->url("/location?to=/page/a%2520b%252Fc"), err);
    EXPECT_TRUE(err.ok());
    const auto requests = s_scripted->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("GET /page/a%20b%2Fc ", 0), 0u) << requests[1];

    err.reset();
    const std::string ftp_url = "ftp://127.0.0.1:" + std::to_string(s_ftp->port()) + "/pub/a.txt";
    EXPECT_EQ(file.open_url(s_nginx->http_url("/to-ftp"), err), ftp_url);
    ASSERT_TRUE(err.ok()) << err.get_subject();
    EXPECT_EQ(read_all(file, err), "hello over ftp");
}

TEST_F(Http, RealmCredentialsGoOnlyToTheSiteServers)
{
    CError err;
    set_realms({{"Secret", "ann", "pw1"}}, err);
    CVFile file;
    file.open_url(s_scripted->url("/auth/Secret/a.html"), err);
    EXPECT_TRUE(err.ok()) << err.get_code();
    auto requests = s_scripted->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("auth=- "), std::string::npos); // asked first without any
    EXPECT_NE(requests[1].find("auth=Basic "), std::string::npos);
    EXPECT_EQ(connection_count(), 2u); // one entry per realm of the server

    // A realm the settings do not know: one more attempt, then 56.
    s_scripted->clear_log();
    err.reset();
    file.open_url(s_scripted->url("/auth/Other/a.html"), err);
    EXPECT_EQ(err.get_code(), 56);
    EXPECT_EQ(s_scripted->requests().size(), 2u);

    // Another server naming the same realm never sees the credentials, nor does a server
    // reached by a redirect from the site.
    err.reset();
    file.open_url(s_other->url("/auth/Secret/a.html"), err);
    EXPECT_EQ(err.get_code(), 56);
    err.reset();
    file.open_url(s_scripted->url("/location?to=" + s_other->url("/auth/Secret/b.html")), err);
    EXPECT_EQ(err.get_code(), 56);
    requests = s_other->requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& line : requests)
        EXPECT_NE(line.find("auth=- "), std::string::npos) << line;

    // A reader checking an external link withholds them even on the site's own server, and
    // does not borrow the connection entry that carries them.
    s_scripted->clear_log();
    CVFile checker;
    checker.set_withhold_credentials(true);
    err.reset();
    checker.open_url(s_scripted->url("/auth/Secret/a.html"), err);
    EXPECT_EQ(err.get_code(), 56);
    requests = s_scripted->requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& line : requests)
        EXPECT_NE(line.find("auth=- "), std::string::npos) << line;

    // Refused credentials are retried once per realm in the list: asked without credentials,
    // then with the realm's, then once more with them, and no further.
    set_realms({{"Secret", "ann", "wrong"}}, err);
    close_all_connections();
    s_scripted->clear_log();
    err.reset();
    file.open_url(s_scripted->url("/auth/Secret/a.html"), err);
    EXPECT_EQ(err.get_code(), 56);
    requests = s_scripted->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].find("auth=- "), std::string::npos) << requests[0];
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_NE(requests[i].find("auth=Basic "), std::string::npos) << requests[i];
}

TEST_F(Http, ProvidedCredentialsGetOneAttemptAfterTheStoredRealms)
{
    int asked = 0;
    std::string user = "ann", password = "pw1";
    set_credentials_provider(
        [&](const std::string&, std::string& u, std::string& p)
        {
            ++asked;
            u = user;
            p = password;
            return true;
        });
    struct CReset
    {
        ~CReset() { set_credentials_provider(nullptr); }
    } reset;

    CVFile file;
    CError err;
    file.open_url(s_scripted->url("/auth/Secret/a.html"), err);
    EXPECT_TRUE(err.ok()) << err.get_code();
    auto requests = s_scripted->requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_NE(requests.front().find("auth=- "), std::string::npos);
    EXPECT_NE(requests.back().find("auth=Basic "), std::string::npos);
    EXPECT_EQ(asked, 1);

    // Wrong credentials: one attempt with them, then the page stays refused.
    password = "wrong";
    close_all_connections();
    s_scripted->clear_log();
    err.reset();
    file.open_url(s_scripted->url("/auth/Secret/b.html"), err);
    EXPECT_EQ(err.get_code(), 56);
    requests = s_scripted->requests();
    const auto with_credentials =
        std::count_if(requests.begin(), requests.end(),
                      [](const auto& l) { return l.find("auth=Basic ") != std::string::npos; });
    EXPECT_EQ(with_credentials, 1);

    // No user name: nothing more is sent.
    user.clear();
    s_scripted->clear_log();
    err.reset();
    file.open_url(s_scripted->url("/auth/Secret/c.html"), err);
    EXPECT_EQ(err.get_code(), 56);
    for (const auto& line : s_scripted->requests())
        EXPECT_NE(line.find("auth=- "), std::string::npos) << line;

    // Another server never sees them.
    user = "ann";
    password = "pw1";
    err.reset();
    s_other->clear_log();
    file.open_url(s_other->url("/auth/Secret/a.html"), err);
    EXPECT_EQ(err.get_code(), 56);
    for (const auto& line : s_other->requests())
        EXPECT_NE(line.find("auth=- "), std::string::npos) << line;
}

TEST_F(Http, ProxyCredentialsAreOfferedOnceAfter407)
{
    CError err;
    CInternetProxy proxy{"127.0.0.1:" + std::to_string(s_scripted->port()), "", "proxyuser",
                         "proxypw"};
    ASSERT_TRUE(set_proxy(proxy, err));
    EXPECT_FALSE(proxy_is_empty());
    CVFile file;
    file.open_url("http://site.example/a.html", err);
    EXPECT_TRUE(err.ok()) << err.get_code();
    auto requests = s_scripted->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET http://site.example/a.html ", 0), 0u);
    EXPECT_NE(requests[0].find("proxy=-"), std::string::npos);
    EXPECT_NE(requests[1].find("proxy=Basic "), std::string::npos);

    // While the access is open the proxy cannot change.
    err.reset();
    EXPECT_FALSE(set_proxy(CInternetProxy{}, err));
    EXPECT_EQ(err.get_code(), 39);
    EXPECT_EQ(get_proxy().address, proxy.address);

    // Wrong proxy credentials: one repeat, then 57.
    close_internet_access();
    proxy.password = "wrong";
    ASSERT_TRUE(set_proxy(proxy, err));
    s_scripted->clear_log();
    err.reset();
    file.open_url("http://site.example/b.html", err);
    EXPECT_EQ(err.get_code(), 57);
    EXPECT_EQ(s_scripted->requests().size(), 2u);

    // A host in the exceptions is reached directly, and the environment's proxy is ignored.
    close_internet_access();
    proxy.exceptions = "localhost;127.0.0.1";
    ASSERT_TRUE(set_proxy(proxy, err));
    ::setenv("http_proxy", "http://127.0.0.1:9/", 1);
    err.reset();
    file.open_url(s_nginx->http_url("/target.html"), err);
    EXPECT_TRUE(err.ok()) << err.get_code();
    close_internet_access();
    ASSERT_TRUE(set_proxy(CInternetProxy{}, err));
    err.reset();
    file.open_url(s_nginx->http_url("/target.html"), err);
    EXPECT_TRUE(err.ok()) << err.get_code();
    ::unsetenv("http_proxy");
}

TEST_F(Http, RequestsCarryTheirBodyHeadersAndEscapedSpaces)
{
    CVFile file;
    CError err;
    file.open_url(s_scripted->url("/echo/form.cgi?a=1&b=2"), err, true);
    ASSERT_TRUE(err.ok());
    std::string echo = read_all(file, err);
    EXPECT_EQ(echo.rfind("POST /echo/form.cgi HTTP/1.0\n", 0), 0u) << echo;
    EXPECT_NE(echo.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(echo.find("a=1&b=2"), std::string::npos);
    EXPECT_NE(echo.find("UA-OS: Windows NT"), std::string::npos);
    EXPECT_NE(echo.find("User-Agent: Vorda Plexarium/"), std::string::npos);

    err.reset();
    file.open_url(s_scripted->url("/echo/a b.html?x y"), err);
    ASSERT_TRUE(err.ok());
    echo = read_all(file, err);
    EXPECT_EQ(echo.rfind("GET /echo/a%20b.html?x%20y HTTP/1.0\n", 0), 0u) << echo;

    set_user_agent(4);
    EXPECT_TRUE(user_agent_is_ie());
    err.reset();
    file.open_url(s_scripted->url("/echo"), err);
    echo = read_all(file, err);
    EXPECT_NE(echo.find("User-Agent: Mozilla/4.0 (compatible; MSIE 4.0; Windows NT)"),
              std::string::npos);
}

TEST_F(Http, HTTPSVerifiesThePeerAndTheHostName)
{
    CVFile file;
    CError err;
    file.open_page(s_nginx->https_url("/index.html"), err);
    ASSERT_TRUE(err.ok()) << err.get_subject();
    EXPECT_EQ(read_all(file, err), s_site->read("index.html"));

    // A certificate for another host is a broken link with its reason.
    err.reset();
    const std::string wrong = s_nginx->wrong_host_url("/index.html");
    file.open_url(wrong, err);
    EXPECT_EQ(err.get_code(), 33);
    EXPECT_EQ(err.get_subject().rfind(wrong + " - ", 0), 0u) << err.get_subject();
    EXPECT_GT(err.get_subject().size(), wrong.size() + 3);
    EXPECT_EQ(file.request_data().get_failure_kind(), 2);

    // Without the test authority the peer is not trusted. Loading the system's authorities
    // can take seconds on a busy machine: the connect time-out must not decide this one.
    close_internet_access();
    set_ca_file("");
    CInternetTimeouts patient = short_timeouts();
    patient.connect_ms = 20000;
    set_internet_timeouts(patient);
    err.reset();
    file.open_url(s_nginx->https_url("/index.html"), err);
    EXPECT_EQ(err.get_code(), 33);
}

TEST_F(Http, ConnectionsAreReusedAcrossRequestsAndReaders)
{
    CVFile first;
    CVFile second;
    for (int i = 0; i < 20; ++i)
    {
        CVFile& file = i % 2 == 0 ? first : second;
        CError err;
        file.open_page(s_scripted->url("/page/" + std::to_string(i)), err);
        ASSERT_TRUE(err.ok());
        read_all(file, err);
    }
    // Link checks that leave a small answer unread keep the connection too.
    for (int i = 0; i < 5; ++i)
    {
        CError err;
        first.open_url(s_scripted->url("/status/404"), err);
        EXPECT_EQ(err.get_code(), 59);
    }
    // At most one connection for each of the fetch stage's lanes, whose pools keep them between
    // the readers' requests, and the server's entry in the cache is one.
    const int kept = s_scripted->accepted_connections();
    EXPECT_GE(kept, 1);
    EXPECT_LE(kept, CFetchStage::kLanes);
    EXPECT_EQ(connection_count(), 1u);

    // An emptied cache makes new connections.
    close_all_connections();
    EXPECT_EQ(connection_count(), 0u);
    CError err;
    first.open_url(s_scripted->url("/page/again"), err);
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(s_scripted->accepted_connections(), kept + 1);
    first.drop_connection();
    EXPECT_EQ(connection_count(), 0u);
    first.open_url(s_scripted->url("/page/again"), err);
    EXPECT_EQ(s_scripted->accepted_connections(), kept + 2);
}

TEST_F(Http, BadServersEndWithTheirCodeInTime)
{
    CInternetTimeouts quick = short_timeouts();
    quick.receive_ms = 500;
    set_internet_timeouts(quick);
    const int threads_before = thread_count();
    const struct
    {
        const char* path;
        int open_code;
        int read_code;     // the buffer status after reading everything
        std::size_t bytes; // bytes read
    } cases[] = {
        {"/hang", 41, 82, 0},       {"/drip", 82, 42, 10},        {"/close-mid-body", 82, 42, 100},
        {"/long-body", 82, 82, 10}, // only what Content-Length says
        {"/no-type", 82, 82, 20},   {"/huge-headers", 33, 82, 0}, {"/garbage", 33, 82, 0},
        {"/nothing", 35, 82, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        CVFile file;
        CError err;
        const auto start = Clock::now();
        file.open_url(s_scripted->url(c.path), err);
        EXPECT_EQ(err.get_code(), c.open_code) << "subject: " << err.get_subject();
        std::string body;
        if (err.ok())
        {
            body = read_all(file, err);
            CError status;
            file.copy_status(status);
            EXPECT_EQ(status.get_code(), c.read_code);
            if (c.read_code == 42)
            {
                EXPECT_EQ(file.request_data().get_failure_kind(), 3);
            }
        }
        EXPECT_EQ(body.size(), c.bytes);
        EXPECT_LT(ms_since(start), 3500);
    }
    CVFile file;
    CError err;
    file.open_page(s_scripted->url("/no-type"), err);
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(file.content_type(), "");
    EXPECT_TRUE(file.unread().empty()); // not HTML: the buffer is not filled
    file.open_url(s_scripted->url("/hang"), err);
    EXPECT_EQ(file.request_data().get_failure_kind(), 1);

    // Nothing listens: cannot connect, at once. The connect retries stand for the addresses
    // of the host, which libcurl tries each once; the back-off adds no wait.
    CInternetTimeouts t = quick;
    t.connect_retries = 2;
    t.connect_backoff_ms = 1000;
    set_internet_timeouts(t);
    err.reset();
    const auto start = Clock::now();
    file.open_url("http://127.0.0.1:" + std::to_string(free_port()) + "/", err);
    EXPECT_EQ(err.get_code(), 34);
    EXPECT_EQ(file.request_data().get_fetch_failure(), FetchFailure::Refused);
    EXPECT_LT(ms_since(start), 500);
    err.reset();
    file.open_url("http://[::1", err);
    EXPECT_NE(err.get_code(), 82);
    EXPECT_EQ(thread_count(), threads_before); // no thread left behind
}

TEST_F(Http, CancelFromAnotherThreadEndsTheOpenWithCode36)
{
    CInternetTimeouts t = short_timeouts();
    t.receive_ms = 30000;
    set_internet_timeouts(t);
    const struct
    {
        const char* path;
        bool during_read;
    } cases[] = {{"/hang", false}, {"/drip", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        CVFile file;
        std::thread canceller(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                CError ignored;
                file.set_cancel(1, ignored);
            });
        CError err;
        const auto start = Clock::now();
        file.open_url(s_scripted->url(c.path), err);
        std::string body;
        if (c.during_read)
        {
            EXPECT_TRUE(err.ok());
            body = read_all(file, err);
            CError status;
            file.copy_status(status);
            EXPECT_EQ(status.get_code(), 36);
        }
        else
        {
            EXPECT_EQ(err.get_code(), 36);
        }
        EXPECT_LT(ms_since(start), 3000);
        canceller.join();
        // The next open starts afresh.
        err.reset();
        file.open_url(s_scripted->url("/page/after"), err);
        EXPECT_TRUE(err.ok()) << err.get_code();
    }
}

// A stop can land between the owner's last look at its state and the open: the open must not
// forget it. A cancel counts until the reader has reported it (36) or the owner cleared it.
TEST_F(Http, CancelBeforeTheOpenIsNotLost)
{
    CInternetTimeouts t = short_timeouts();
    t.receive_ms = 30000; // a lost cancel would wait for the hanging answer
    set_internet_timeouts(t);
    const std::string hang = s_scripted->url("/hang");
    const std::string page = s_scripted->url("/page/after");
    const std::string ftp = s_ftp->url("/pub/a.txt");
    using Open = void (*)(CVFile&, const std::string&, CError&);
    const struct
    {
        const char* name;
        Open open;
        const std::string& cancelled_url;
        const std::string& next_url;
    } cases[] = {
        {"open_url", [](CVFile& f, const std::string& u, CError& e) { f.open_url(u, e); }, hang,
         page},
        {"open_page", [](CVFile& f, const std::string& u, CError& e) { f.open_page(u, e); }, hang,
         page},
        {"open_ftp_anonymous",
         [](CVFile& f, const std::string& u, CError& e) { f.open_ftp_anonymous(u, e); }, ftp, ftp},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVFile file;
        CError err;
        c.open(file, c.next_url, err); // the reader has been used before
        ASSERT_TRUE(err.ok()) << err.get_code();
        s_scripted->clear_log();

        CError ignored;
        file.set_cancel(1, ignored); // the stop comes between two opens
        err.reset();
        const auto start = Clock::now();
        c.open(file, c.cancelled_url, err);
        EXPECT_EQ(err.get_code(), 36);
        EXPECT_LT(ms_since(start), 1000);
        if (c.cancelled_url == hang)
        {
            EXPECT_TRUE(s_scripted->requests().empty()); // nothing was sent
        }

        // Reported once, the cancel is spent: the next open runs.
        err.reset();
        c.open(file, c.next_url, err);
        EXPECT_TRUE(err.ok()) << err.get_code();

        // A cancel the owner takes back, or a reset, is not reported at all.
        file.set_cancel(1, ignored);
        file.set_cancel(0, ignored);
        err.reset();
        c.open(file, c.next_url, err);
        EXPECT_TRUE(err.ok()) << err.get_code();
        file.set_cancel(1, ignored);
        file.reset();
        err.reset();
        c.open(file, c.next_url, err);
        EXPECT_TRUE(err.ok()) << err.get_code();
    }
}

TEST_F(Http, ServerDescriptionComesFromTheFirstAnswer)
{
    CVFile file;
    CError err;
    file.open_url(s_scripted->url("/page/a"), err); // a link check takes no description
    EXPECT_EQ(server_description(), "Unknown");
    begin_internet_read();
    file.open_page(s_scripted->url("/page/a"), err);
    EXPECT_EQ(server_description(), "ScriptedTest/1.0");
    file.open_page(s_nginx->http_url("/index.html"), err);
    EXPECT_EQ(server_description(), "ScriptedTest/1.0");
    EXPECT_GE(connect_time(), 0);
}

TEST(HttpHelpers, SplitHostPortKeepsIPv6Brackets)
{
    const struct
    {
        const char* host;
        const char* scheme;
        const char* bare;
        int port;
    } cases[] = {
        {"h:8080", "http://", "h", 8080},    {"h", "http://", "h", 0},
        {"h", "https://", "h", 443},         {"[::1]:8080", "http://", "[::1]", 8080},
        {"[::1]", "https://", "[::1]", 443}, {"[fe80::1]", "http://", "[fe80::1]", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        std::string host = c.host;
        int port = -1;
        split_host_port(host, c.scheme, port);
        EXPECT_EQ(host, c.bare);
        EXPECT_EQ(port, c.port);
    }
    // Parts that would run together as text stay apart as fields.
    EXPECT_FALSE((CServerKey{"http://", "a", 1, "2x"} == CServerKey{"http://", "a", 12, "x"}));
}

// A server that sends a byte now and then never trips the idle time-out: each kind of fetch
// ends at its own deadline, counted from the start of the open (redirects included), with the
// bytes that came before it delivered.
TEST_F(Http, EveryFetchEndsAtItsDeadline)
{
    CInternetTimeouts t = short_timeouts();
    t.receive_ms = 5000; // no ending below is an idle time-out
    t.page_deadline_ms = 2000;
    t.check_deadline_ms = 1200;
    set_internet_timeouts(t);
    const struct
    {
        const char* name;
        bool page; // open_page, else open_url
        const char* path;
        std::int64_t own_deadline_ms; // set_deadline; 0 for the deadline of the kind
        int open_code;
        std::int64_t deadline_ms;
    } cases[] = {
        {"page body", true, "/trickle/100", 0, 82, 2000},
        {"check headers", false, "/trickle-head/100", 0, 41, 1200},
        {"check body", false, "/trickle/100", 0, 82, 1200},
        {"check through a redirect", false, "/location?to=/trickle-head/100", 0, 41, 1200},
        {"own deadline", true, "/trickle/100", 700, 82, 700},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVFile file;
        file.set_deadline(c.own_deadline_ms);
        CError err;
        const auto start = Clock::now();
        if (c.page)
            file.open_page(s_scripted->url(c.path), err);
        else
            file.open_url(s_scripted->url(c.path), err);
        EXPECT_EQ(err.get_code(), c.open_code) << err.get_subject();
        if (err.ok())
        {
            const std::string body = read_all(file, err);
            EXPECT_FALSE(body.empty()); // what came in time was read
            CError status;
            file.copy_status(status);
            EXPECT_EQ(status.get_code(), 42);
            EXPECT_EQ(file.request_data().get_failure_kind(), 3);
        }
        else
        {
            EXPECT_EQ(file.request_data().get_failure_kind(), 1);
        }
        const std::int64_t elapsed = ms_since(start);
        EXPECT_GE(elapsed, c.deadline_ms - 5);
        EXPECT_LT(elapsed, c.deadline_ms + 1500);
    }
}

// The first request on a kept connection waits the idle time-out, not the connect time-out
// on top of it.
TEST_F(Http, AKeptConnectionWaitsTheIdleTimeOutAlone)
{
    CInternetTimeouts t = short_timeouts();
    t.connect_ms = 4000;
    t.receive_ms = 500;
    set_internet_timeouts(t);
    CVFile file;
    CError err;
    file.open_page(s_scripted->url("/page/first"), err);
    ASSERT_TRUE(err.ok());
    read_all(file, err);
    const auto start = Clock::now();
    file.open_url(s_scripted->url("/hang"), err);
    const std::int64_t elapsed = ms_since(start);
    EXPECT_EQ(err.get_code(), 41);
    EXPECT_EQ(s_scripted->accepted_connections(), 1); // the hang came on the kept connection
    EXPECT_GE(elapsed, 495);
    EXPECT_LT(elapsed, 2500);
}

// The User-Agent header carries the product's agent name, the one robots.txt records are
// matched against, and every request carries the operating-system header without anyone
// having chosen it first.
TEST_F(Http, RequestsCarryTheAgentNameThatRobotsRulesMatch)
{
    CVFile file;
    CError err;
    file.open_url(s_scripted->url("/echo"), err);
    ASSERT_TRUE(err.ok());
    const std::string echo = read_all(file, err);
    EXPECT_NE(echo.find("\nUA-OS: Windows NT\n"), std::string::npos) << echo;
    const std::string prefix = "\nUser-Agent: ";
    const std::size_t at = echo.find(prefix);
    ASSERT_NE(at, std::string::npos) << echo;
    std::string sent = echo.substr(at + prefix.size());
    sent.erase(sent.find('\n'));
    EXPECT_EQ(sent, product_agent_name() + " (Windows NT)");

    // A record naming exactly what the server saw as the product, with the version, wins
    // over the "*" record.
    const std::string product = sent.substr(0, sent.find(" ("));
    CLinkGraph graph;
    std::string robots =
        "User-agent: *\nDisallow: /all/\n\nUser-agent: " + product + "\nDisallow: /ours/\n";
    graph.parse_robots(robots, nullptr);
    EXPECT_EQ(graph.robots_list(), std::vector<std::string>{"/ours/"});
}

// The four moments of a fetch: the request sent, the answer back, the last read's start and
// end, in that order and within the test's own clock readings.
TEST_F(Http, FetchTimeStampsAreTakenInOrder)
{
    CVFile file;
    CError err;
    const std::int64_t before = CTimeStamp::now().to_milliseconds();
    file.open_page(s_scripted->url("/slow/300"), err);
    ASSERT_TRUE(err.ok());
    read_all(file, err);
    const std::int64_t after = CTimeStamp::now().to_milliseconds();
    const CHTTPRequestData& data = file.request_data();
    const std::int64_t stamps[] = {
        data.request_time().to_milliseconds(), data.response_time().to_milliseconds(),
        data.read_start_time().to_milliseconds(), data.read_end_time().to_milliseconds()};
    EXPECT_GE(stamps[0], before);
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(stamps[i], stamps[i - 1]) << i;
    EXPECT_LE(stamps[3], after);
    // The server took its 300 ms between the request and the answer.
    EXPECT_GE(stamps[1] - stamps[0], 290);
    for (const CTimeStamp* stamp : {&data.request_time(), &data.response_time(),
                                    &data.read_start_time(), &data.read_end_time()})
        EXPECT_NE(stamp->seconds, 0);
}

namespace
{
// A read whose robots.txt never ends.
using RobotsDeadline = web_read::CSettingsWebReadTest;
} // namespace

TEST_F(RobotsDeadline, ATricklingRobotsTxtEndsAtTheDeadlineOfTheSettings)
{
    CScriptedHttpServer::Options options;
    options.trickle_robots_ms = 50;
    CScriptedHttpServer server(options);
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(app_profile().write_int("Http", "RobotsDeadline", 1));
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    const auto start = Clock::now();
    const bool initialized =
        manager.Initialize(web_read::http_settings(server.url("/page/start")), kAccessHTTP, status);
    const std::int64_t elapsed = ms_since(start);
    EXPECT_TRUE(initialized) << status.get_code();
    EXPECT_EQ(get_internet_timeouts().robots_deadline_ms, 1000);
    EXPECT_GE(elapsed, 995);
    EXPECT_LT(elapsed, 3500);
    EXPECT_EQ(web_read::requests_starting(server, "GET /robots.txt"), 1);
    // A robots.txt cut off by its deadline gives no rules, not the part that came.
    EXPECT_TRUE(manager.graph().robots_list().empty());
    EXPECT_TRUE(site_read::wait_for_read(manager, window));
}
