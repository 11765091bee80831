// test_servers.h: real servers on 127.0.0.1 for the network reader's tests: nginx over a fixture
// folder (HTTP, HTTPS with a certificate of a test authority, and HTTPS with a certificate for
// another host), the scripted HTTP server and the FTP server. Each is started as a child
// process at a free port, waited for until its port accepts, and stopped by its process when
// the object goes, also when a test failed.
#pragma once

#include "platform/process.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// A fresh temporary folder (mode 0700), removed with its contents afterwards.
class CTestFolder
{
public:
    CTestFolder();
    ~CTestFolder();
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    const std::string& path() const { return m_path; }
    /// Writes a file below the folder (making its folders), mode 0600; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string m_path;
};

/// Short connect, send and receive time-outs for every later request, as tests against local
/// servers want them.
void set_test_timeouts(std::int64_t ms = 3000);

/// A port on 127.0.0.1 that nothing listens on right now.
int free_port();
/// Polls until the port accepts a connection; false after the time-out.
bool wait_for_port(int port, int timeout_ms = 10000);

/// The scripted HTTP server (tests/servers/scripted_http.py).
class CScriptedHttpServer
{
public:
    struct Options
    {
        std::map<std::string, std::pair<std::string, std::string>> realms; // realm -> user, pw
        std::pair<std::string, std::string> proxy;                         // empty: no proxy
        std::string robots;        // the text of /robots.txt; empty: none (404)
        int trickle_robots_ms = 0; // not 0: /robots.txt sends a byte every this many ms
    };
    explicit CScriptedHttpServer(const Options& options);
    CScriptedHttpServer() : CScriptedHttpServer(Options{}) {}
    ~CScriptedHttpServer();

    bool running() const { return m_running; }
    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path) const;
    /// Connections the server has accepted so far.
    int accepted_connections() const;
    /// The most connections that were open at once so far (a connection counts as open until
    /// the server's handler for it is done).
    int most_open_connections() const;
    /// The request lines logged so far: "<method> <target> auth=<...> proxy=<...>".
    std::vector<std::string> requests() const;
    /// Forgets the log.
    void clear_log() const;

protected:
    /// Starts another server script built on scripted_http.py with its config's entries after
    /// the port and the log (", \"name\": value..." or empty).
    CScriptedHttpServer(const std::string& script, const std::string& more_config);

private:
    CTestFolder m_folder;
    CProcess m_process;
    int m_port = 0;
    bool m_running = false;
};

/// The scripted managed-site document server (tests/servers/managed_server.py): its login, its
/// server-side settings and the contributor page with its action pages. Its requests() are
/// "<method> <target> auth=<yes|no|bad>".
class CManagedTestServer : public CScriptedHttpServer
{
public:
    struct Options
    {
        std::string user = "editor";
        std::string password = "pw";
        bool refuse_login = false;
        std::string settings; // the text of Settings.asp; empty: none (404)
        std::vector<std::pair<std::string, std::string>> links; // contributor page: id, href
        std::vector<std::pair<std::string, std::string>> forms; // POST forms: id, action
        std::string upload_redirect; // not empty: a POST to Upload.asp is sent on there
    };
    explicit CManagedTestServer(const Options& options);
};

/// Certificates made with openssl for one test run: a test authority (ca.crt), a server
/// certificate for 127.0.0.1 and localhost signed by it, and one for another host name.
struct CTestCertificates
{
    std::string folder;
    std::string ca_file;
    bool made = false;
};
CTestCertificates make_test_certificates(const std::string& folder);

/// nginx over a folder: plain HTTP, HTTPS with the right certificate and HTTPS with the
/// certificate of another host; the configured redirects are in tests/servers/nginx.conf.in.
/// The folder's private/ is password-protected over HTTP: realm "Secret", "ann", "pw1".
class CNginxServer
{
public:
    /// ftp_port and other_port fill the redirects to an FTP server and to another server.
    CNginxServer(const std::string& root, const CTestCertificates& certificates, int ftp_port,
                 int other_port);
    ~CNginxServer();

    bool running() const { return m_running; }
    std::string http_url(const std::string& path) const;
    std::string https_url(const std::string& path) const;
    std::string wrong_host_url(const std::string& path) const;
    int http_port() const { return m_http_port; }
    /// The error log, for a failure message.
    std::string error_log() const;

private:
    CTestFolder m_folder;
    CProcess m_process;
    int m_http_port = 0;
    int m_https_port = 0;
    int m_wrong_host_port = 0;
    bool m_running = false;
};

/// The FTP server (tests/servers/ftp_server.py): "anonymous" reads the root; the user reads
/// and writes it, and finds itself in login_folder (a server path such as "/site") after
/// logging in, or in "/" when that is empty. options are the server's own ("--tls=CERT,KEY",
/// "--refuse-login", "--drop-after=BYTES").
class CFtpTestServer
{
public:
    CFtpTestServer(const std::string& root, const std::string& user, const std::string& password,
                   const std::string& login_folder = {},
                   const std::vector<std::string>& options = {});
    ~CFtpTestServer();

    bool running() const { return m_running; }
    int port() const { return m_port; }
    std::string url(const std::string& path) const;

private:
    CTestFolder m_folder;
    CProcess m_process;
    int m_port = 0;
    bool m_running = false;
};

/// How many threads this process has, from /proc: a test compares it before and after.
int thread_count();
