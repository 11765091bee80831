/*
 * Runs HTTP, FTP and nginx servers as child processes on loopback ports and gives tests their URLs
 * and what they logged. The server constructors share one path: claim a port, write the
 * configuration into a temporary folder of their own, start the process and poll until the port
 * accepts. The outcome is kept in m_running, so a test has to ask running() before it relies on a
 * server. The scripted HTTP servers report back through a log file in that folder, which is read
 * afresh for each question. Process and folder end with the object, while a claimed port stays
 * taken until the test program ends.
 */
#include "tests/support/test_servers.h"

#include "engine/io/internet_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace
{
const std::string kPython = "/usr/bin/python3";

// The result ends in a slash, so callers append a bare file name.
std::string servers_folder()
{
    return std::string(SITE_SOURCE_DIR) + "/tests/servers/";
}

// Gives the bytes unchanged. A file that cannot be opened gives an empty string, just like an
// empty file, so a log that is not there counts as one without entries.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        // Without the cast, a platform with signed char would see the bytes of a UTF-8 letter as
        // negative numbers and escape them as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Replaces from left to right in place. from must not be empty: an empty pattern is found at every
// position, the end included, and the loop would not finish.
void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    {
        text.replace(at, from.size(), to);
        // Steps over the inserted text, so a replacement that itself contains from is not replaced
        // again.
        at += to.size();
    }
}

// Waits for the program to end and gives true only for a normal exit with status 0; a failed start
// or another kind of end gives false. The output is dropped, so a caller learns that a step failed
// but not why.
bool run_quietly(const std::vector<std::string>& arguments)
{
    CProcess process;
    CProcessOptions options;
    options.stdout_path = "/dev/null";
    options.stderr_path = "/dev/null";
    if (!process.start(arguments, options))
        return false;
    process.wait();
    return process.state() == CProcess::State::Exited && process.exit_code() == 0;
}

// libcurl is started once for the whole test program, before any test thread runs.
class InternetEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { internet_global_init(); }
};
// Initialising this variable registers the environment before main runs, so a test program gets it
// by linking this code alone. Googletest takes ownership of the object and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new InternetEnvironment);
} // namespace

// ---- CTestFolder ---------------------------------------------------------------------------

CTestFolder::CTestFolder()
{
    // mkdtemp writes the chosen name over the six X in place, so it needs a string it may change.
    // The path is kept only on success; after a failure m_path stays empty.
    std::string templ = (std::filesystem::temp_directory_path() / "http_test.XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr)
        m_path = templ;
}

CTestFolder::~CTestFolder()
{
    // The error_code form of remove_all reports a failure instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

// name may contain folders: "a/b.txt" creates a first. An existing file is emptied and written
// again, which is how the logs are cleared.
std::string CTestFolder::write(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path file = std::filesystem::path(m_path) / name;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    {
        // The inner block closes the stream, so all bytes are in the file before its mode is set
        // and before a child process is started to read it.
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // ofstream creates files with the mode the umask leaves, so the owner-only mode is set
    // explicitly.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    return file.string();
}

std::string CTestFolder::read(const std::string& name) const
{
    return read_file(m_path + "/" + name);
}

// ---- Ports -----------------------------------------------------------------------------------

namespace
{
// Tries the port by binding a socket to it and closing that again. The socket never listens, so
// the probe cannot accept a connection meant for a server.
bool can_bind(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // With SO_REUSEADDR, a port that only has old connections in TIME_WAIT still counts as usable,
    // while one with a listening server is refused.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}
} // namespace

void set_test_timeouts(std::int64_t ms)
{
    CInternetTimeouts t;
    t.connect_ms = ms;
    t.send_ms = ms;
    t.receive_ms = ms;
    set_internet_timeouts(t);
}

// Draws up to 500 random ports until one can be both locked and bound. Gives 0 when the kernel's
// choice fails too; no server can be reached there, so a later wait_for_port() ends in false.
int free_port()
{
    // CTest runs many test programs at once, and a port is only free until a server binds
    // it: two programs asking the kernel for a free port at the same moment can be handed
    // the same one, and a test would then talk to another program's server (or find its
    // "dead" port alive). Each port handed out is therefore claimed machine-wide by a lock
    // on a file that this process holds until it ends (the kernel drops the lock even when
    // the process crashes). The ports come from below the kernel's range for outgoing
    // connections, so no client socket holds one either.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // The user id is part of the name because the folder has mode 0700: a second user could not
    // open claims in a folder made by the first.
    const std::string folder = "/tmp/site-test-ports-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    // The process id is mixed into the seed so that programs started at the same moment try
    // different ports first. The generator is shared by all callers, which the mutex above
    // protects.
    static std::mt19937 random(static_cast<unsigned>(::getpid()) ^
                               static_cast<unsigned>(std::random_device{}()));
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        const int port = pick(random);
        const std::string claim = folder + "/" + std::to_string(port);
        // O_CLOEXEC keeps the descriptor out of the server processes. A child that inherited it
        // would hold the lock on after the test program had ended. The file itself may stay
        // behind, since only the lock counts as a claim.
        const int fd = ::open(claim.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        // If this file cannot be opened, the folder is probably unusable for other numbers too, so
        // the search stops and the kernel chooses.
        if (fd < 0)
            break;
        // The lock comes first, so the bind is tried only by the holder of the claim. flock
        // belongs to the open descriptor, not the process, so a port handed out earlier by this
        // same program is refused here as well. The bind then rules out ports used by programs
        // that know nothing of the claims.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !can_bind(port))
        {
            ::close(fd);
            continue;
        }
        return port; // the descriptor stays open: the claim lasts as long as the process
    }
    // No claim could be made (a read-only /tmp): fall back on the kernel's choice.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one at the bind; getsockname reads the number back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Tries every 20 ms, by the steady clock so that a change of the system time does not matter. A
// time-out of 0 gives false without a try. Each success is a real connection, which the server
// sees and may log.
bool wait_for_port(int port, int timeout_ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until)
    {
        // A new socket for each try, because the state of a socket is unspecified after a failed
        // connect.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int thread_count()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line reads "Threads:", a tab and the number; 8 is the length of the label and atoi skips
    // the tab. The result is -1 when no such line can be read.
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// ---- The scripted HTTP server ------------------------------------------------------------------

namespace
{
// Starts one of tests/servers/ with its configuration (JSON) and an empty log in folder, and
// waits until its port accepts. The passwords travel in a 0600 file, never on a command line.
bool start_python_server(CProcess& process, const CTestFolder& folder, const std::string& script,
                         const std::string& config, int port)
{
    // Configuration and log are both written before the start, so the script finds them from its
    // first moment.
    const std::string config_file = folder.write("config.json", config);
    folder.write("log", "");
    CProcessOptions options;
    options.stdout_path = folder.path() + "/stdout";
    options.stderr_path = folder.path() + "/stderr";
    // A process that could not be started is not waited for. One that starts and ends early is
    // noticed only when the wait for its port times out, and its stderr file in the folder may
    // then tell why.
    return process.start({kPython, servers_folder() + script, config_file}, options) &&
           wait_for_port(port);
}
} // namespace

namespace
{
// Builds a fragment that starts with a comma, to be put after the port and the log. Default
// options give: , "realms": {}, "proxy": null, "robots": null.
std::string scripted_config(const CScriptedHttpServer::Options& options)
{
    std::ostringstream config;
    config << ", \"realms\": {";
    bool first = true;
    for (const auto& [realm, credentials] : options.realms)
    {
        config << (first ? "" : ", ") << json_text(realm) << ": [" << json_text(credentials.first)
               << ", " << json_text(credentials.second) << "]";
        first = false;
    }
    config << "}, \"proxy\": ";
    // The user name alone decides: when it is empty, a password beside it is ignored.
    if (options.proxy.first.empty())
        config << "null";
    else
        config << "[" << json_text(options.proxy.first) << ", " << json_text(options.proxy.second)
               << "]";
    // An empty text becomes null, which stands for no robots.txt, so an existing but empty file
    // cannot be asked for here.
    config << ", \"robots\": " << (options.robots.empty() ? "null" : json_text(options.robots));
    if (options.trickle_robots_ms > 0)
        config << ", \"trickle_robots_ms\": " << options.trickle_robots_ms;
    return config.str();
}
} // namespace

CScriptedHttpServer::CScriptedHttpServer(const Options& options)
    : CScriptedHttpServer("scripted_http.py", scripted_config(options))
{
}

CScriptedHttpServer::CScriptedHttpServer(const std::string& script, const std::string& more_config)
{
    m_port = free_port();
    // Closes the object around the fragment: port 20500 and an empty more_config give {"port":
    // 20500, "log": "<folder>/log"}. A fragment must therefore bring its own leading comma.
    const std::string config = "{\"port\": " + std::to_string(m_port) +
                               ", \"log\": " + json_text(m_folder.path() + "/log") + more_config +
                               "}";
    m_running = start_python_server(m_process, m_folder, script, config, m_port);
    if (m_running)
        clear_log(); // the readiness probe is not a test's connection
}

CScriptedHttpServer::~CScriptedHttpServer()
{
    // The body of a destructor runs before the members are destroyed, so the process is told to
    // end while the folder with its log still exists.
    m_process.terminate(std::chrono::milliseconds(500));
}

// path is appended directly after the port number, so it must be empty or start with a slash.
std::string CScriptedHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Counts from the last clear_log(), not from the start of the server.
int CScriptedHttpServer::accepted_connections() const
{
    int count = 0;
    std::istringstream log(m_folder.read("log"));
    std::string line;
    while (std::getline(log, line))
        if (line == "ACCEPT")
            ++count;
    return count;
}

// Replays the log in order: ACCEPT, ACCEPT, CLOSE, ACCEPT gives 1, 2, 1, 2 open connections and so
// a result of 2.
int CScriptedHttpServer::most_open_connections() const
{
    int open = 0;
    int most = 0;
    std::istringstream log(m_folder.read("log"));
    std::string line;
    while (std::getline(log, line))
    {
        // A connection accepted before the log was cleared can still write its CLOSE afterwards.
        // Without the test for open > 0 the count would fall to -1 and later peaks would come out
        // one too low.
        if (line == "ACCEPT")
            most = std::max(most, ++open);
        else if (line == "CLOSE" && open > 0)
            --open;
    }
    return most;
}

// Drops the four characters of the "REQ " mark and keeps the order in which the server logged the
// requests.
std::vector<std::string> CScriptedHttpServer::requests() const
{
    std::vector<std::string> lines;
    std::istringstream log(m_folder.read("log"));
    std::string line;
    while (std::getline(log, line))
        if (line.rfind("REQ ", 0) == 0)
            lines.push_back(line.substr(4));
    return lines;
}

void CScriptedHttpServer::clear_log() const
{
    // Give the server a moment to log the probe's accept before it is forgotten.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_folder.write("log", "");
}

// ---- The managed-site document server ---------------------------------------------------------

namespace
{
// Makes the same kind of fragment as scripted_config(). Empty settings are sent as null, but an
// empty upload_redirect is sent as an empty string.
std::string managed_config(const CManagedTestServer::Options& options)
{
    std::ostringstream config;
    config << ", \"user\": " << json_text(options.user)
           << ", \"password\": " << json_text(options.password)
           << ", \"refuse_login\": " << (options.refuse_login ? "true" : "false")
           << ", \"settings\": "
           << (options.settings.empty() ? "null" : json_text(options.settings)) << ", \"links\": [";
    // Writes arrays of two strings instead of an object, so the order of the entries and repeated
    // ids survive.
    const auto pairs = [&config](const std::vector<std::pair<std::string, std::string>>& list)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            config << (i == 0 ? "" : ", ") << "[" << json_text(list[i].first) << ", "
                   << json_text(list[i].second) << "]";
    };
    pairs(options.links);
    config << "], \"forms\": [";
    pairs(options.forms);
    config << "], \"upload_redirect\": " << json_text(options.upload_redirect);
    return config.str();
}
} // namespace

CManagedTestServer::CManagedTestServer(const Options& options)
    : CScriptedHttpServer("managed_server.py", managed_config(options))
{
}

// ---- Certificates -----------------------------------------------------------------------------

CTestCertificates make_test_certificates(const std::string& folder)
{
    // The folder and the authority's path are filled in even when openssl fails, so made has to be
    // checked before the files are used.
    CTestCertificates certs;
    certs.folder = folder;
    certs.ca_file = folder + "/ca.crt";
    const std::string openssl = "openssl";
    // Writes a private key on the P-256 curve to <name>.key.
    const auto ec_key = [&](const std::string& name)
    {
        return run_quietly({openssl, "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out",
                            folder + "/" + name + ".key"});
    };
    // Makes a request from the key and has the test authority sign it into <name>.crt. It needs
    // ca.key and ca.crt, so it works only after the authority exists.
    const auto sign =
        [&](const std::string& name, const std::string& subject, const std::string& alt_names)
    {
        // The unnamed stream is destroyed at the end of the statement, so the file is complete
        // before openssl reads it. The names are given at signing because openssl x509 -req does
        // not take extensions over from the request by default.
        std::ofstream(folder + "/" + name + ".ext")
            << "subjectAltName=" << alt_names << "\nbasicConstraints=CA:FALSE\n";
        return run_quietly({openssl, "req", "-new", "-key", folder + "/" + name + ".key", "-subj",
                            subject, "-out", folder + "/" + name + ".csr"}) &&
               run_quietly({openssl, "x509", "-req", "-in", folder + "/" + name + ".csr", "-CA",
                            certs.ca_file, "-CAkey", folder + "/ca.key", "-CAcreateserial", "-days",
                            "2", "-sha256", "-extfile", folder + "/" + name + ".ext", "-out",
                            folder + "/" + name + ".crt"});
    };
    // The chain stops at the first failure, and each step uses files of the ones before. The
    // server's address is an IP entry because clients do not match an address against DNS entries.
    // The "wrong" certificate comes from the same authority, so its host name is the one reason to
    // refuse it.
    certs.made = ec_key("ca") &&
                 run_quietly({openssl, "req", "-x509", "-new", "-key", folder + "/ca.key", "-subj",
                              "/CN=Reader Test Authority", "-days", "2", "-sha256", "-out",
                              certs.ca_file}) &&
                 ec_key("server") &&
                 sign("server", "/CN=127.0.0.1", "IP:127.0.0.1,DNS:localhost") && ec_key("wrong") &&
                 sign("wrong", "/CN=wrong.example", "DNS:wrong.example");
    return certs;
}

// ---- nginx
// ---------------------------------------------------------------------------------------

CNginxServer::CNginxServer(const std::string& root, const CTestCertificates& certificates,
                           int ftp_port, int other_port)
{
    std::string config = read_file(servers_folder() + "nginx.conf.in");
    // The earlier claims are still locked when the next port is drawn, so the three numbers
    // differ.
    m_http_port = free_port();
    m_https_port = free_port();
    m_wrong_host_port = free_port();
    // As root, nginx would hand its work to an unprivileged user that cannot read the
    // private fixture folder.
    replace_all(config, "@USER@", ::geteuid() == 0 ? "user root;" : "");
    replace_all(config, "@PREFIX@", m_folder.path());
    replace_all(config, "@ROOT@", root);
    replace_all(config, "@CERTS@", certificates.folder);
    replace_all(config, "@HTTP_PORT@", std::to_string(m_http_port));
    replace_all(config, "@HTTPS_PORT@", std::to_string(m_https_port));
    replace_all(config, "@WRONG_HOST_PORT@", std::to_string(m_wrong_host_port));
    replace_all(config, "@FTP_PORT@", std::to_string(ftp_port));
    replace_all(config, "@OTHER_PORT@", std::to_string(other_port));
    // {PLAIN} is nginx's mark for a password stored unhashed, which saves the tests from needing a
    // hash tool.
    m_folder.write("htpasswd", "ann:{PLAIN}pw1\n");
    const std::string config_file = m_folder.write("nginx.conf", config);
    CProcessOptions options;
    options.stdout_path = m_folder.path() + "/stdout";
    options.stderr_path = m_folder.path() + "/stderr";
    // -e names the error log on the command line, so messages from before the configuration is
    // read land in the folder too. The server counts as running only when all three ports accept.
    m_running = m_process.start({"/usr/sbin/nginx", "-p", m_folder.path(), "-c", config_file, "-e",
                                 m_folder.path() + "/error.log"},
                                options) &&
                wait_for_port(m_http_port) && wait_for_port(m_https_port) &&
                wait_for_port(m_wrong_host_port);
}

CNginxServer::~CNginxServer()
{
    m_process.terminate(std::chrono::milliseconds(1000));
}

std::string CNginxServer::http_url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_http_port) + path;
}

std::string CNginxServer::https_url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_https_port) + path;
}

std::string CNginxServer::wrong_host_url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_wrong_host_port) + path;
}

std::string CNginxServer::error_log() const
{
    // Both places are read because an early failure may reach only stderr; a missing file adds
    // nothing.
    return m_folder.read("error.log") + m_folder.read("stderr");
}

// ---- FTP ---------------------------------------------------------------------------------------

CFtpTestServer::CFtpTestServer(const std::string& root, const std::string& user,
                               const std::string& password, const std::string& login_folder,
                               const std::vector<std::string>& server_options)
{
    m_port = free_port();
    // The script gets the path of this file as its argument, so the password does not appear in
    // the process list.
    const std::string password_file = m_folder.write("password", password);
    std::vector<std::string> arguments = {kPython, servers_folder() + "ftp_server.py"};
    // Options come before the positional arguments, as in: --refuse-login 20500 <root> <user>
    // <password file> /site.
    arguments.insert(arguments.end(), server_options.begin(), server_options.end());
    arguments.insert(arguments.end(), {std::to_string(m_port), root, user, password_file});
    // The last argument is left out when there is no login folder, instead of being passed as an
    // empty string.
    if (!login_folder.empty())
        arguments.push_back(login_folder);
    CProcessOptions options;
    options.stdout_path = m_folder.path() + "/stdout";
    options.stderr_path = m_folder.path() + "/stderr";
    m_running = m_process.start(arguments, options) && wait_for_port(m_port);
}

CFtpTestServer::~CFtpTestServer()
{
    m_process.terminate(std::chrono::milliseconds(500));
}

std::string CFtpTestServer::url(const std::string& path) const
{
    return "ftp://127.0.0.1:" + std::to_string(m_port) + path;
}
