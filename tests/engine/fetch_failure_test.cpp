// What the reader records of a fetch that got no HTTP answer: the failure the listings name where
// a broken link has no status code, against the scripted server and ports nothing listens on.
#include "core/http_request_data.h"
#include "engine/io/internet_session.h"
#include "engine/io/vfile.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace
{
class FetchFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.running());
        m_saved = get_internet_timeouts();
        CInternetTimeouts quick;
        quick.connect_ms = 5000;
        quick.connect_retries = 0;
        quick.send_ms = 2000;
        quick.receive_ms = 2000; // room for loading the CA file under load; /hang waits for it
        set_internet_timeouts(quick);
        close_internet_access();
        CError err;
        set_proxy(CInternetProxy{}, err);
    }

    void TearDown() override
    {
        close_internet_access();
        set_internet_timeouts(m_saved);
    }

    CScriptedHttpServer m_server;
    CInternetTimeouts m_saved;
};

// A server on 127.0.0.1 that answers each connection with a line of plain text at once and
// closes it, whatever the client sends: to a TLS client, a handshake that fails the same way every
// time.
class CPlainTextServer
{
public:
    CPlainTextServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread(
            [this]
            {
                for (;;)
                {
                    const int client = ::accept(m_socket, nullptr, nullptr);
                    if (client < 0)
                        return; // the listening socket was shut down
                    constexpr char kText[] = "not a secure server\r\n";
                    [[maybe_unused]] const auto sent = ::send(client, kText, sizeof kText - 1, 0);
                    ::close(client);
                }
            });
    }
    ~CPlainTextServer()
    {
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    CPlainTextServer(const CPlainTextServer&) = delete;
    CPlainTextServer& operator=(const CPlainTextServer&) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Reads the open source to its end.
void drain(CVFile& file, CError& err)
{
    char piece[4096];
    for (;;)
    {
        std::size_t count = sizeof piece;
        const bool end = file.read(piece, count, err);
        if (count == 0 || (end && file.at_end()))
            return;
    }
}
} // namespace

TEST_F(FetchFailureTest, EachWayAFetchFailsIsNamed)
{
    const CPlainTextServer plain;
    ASSERT_NE(plain.port(), 0);
    const struct
    {
        std::string url;
        int code;
        FetchFailure failure;
        int status;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(free_port()) + "/a.html", CError::kCannotConnect,
         FetchFailure::Refused, 0},
        {"http://no-such-host.invalid/a.html", CError::kHostNotResolved, FetchFailure::HostNotFound,
         0},
        {m_server.url("/nothing"), CError::kConnectionReset, FetchFailure::Reset, 0},
        {m_server.url("/hang"), CError::kRequestTimedOut, FetchFailure::TimedOut, 0},
        {"https://127.0.0.1:" + std::to_string(plain.port()) + "/a.html", CError::kInternetError,
         FetchFailure::TLS, 0},
        // An answer is not a network failure, whatever its status.
        {m_server.url("/status/404"), CError::kPageNotFound, FetchFailure::None, 404},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        CVFile file;
        CError err;
        file.open_url(c.url, err);
        EXPECT_EQ(err.get_code(), c.code) << err.get_subject();
        EXPECT_EQ(file.request_data().get_fetch_failure(), c.failure);
        EXPECT_EQ(file.request_data().get_status_code(), c.status);
    }
}

TEST_F(FetchFailureTest, ABodyCutShortIsAResetAndAnotherOpenForgetsIt)
{
    CVFile file;
    CError err;
    file.open_url(m_server.url("/close-mid-body"), err);
    ASSERT_TRUE(err.ok()) << err.get_code();
    drain(file, err);
    EXPECT_EQ(file.request_data().get_failure_kind(), CHTTPRequestData::kDataReadTimedOut);
    EXPECT_EQ(file.request_data().get_fetch_failure(), FetchFailure::Reset);
    file.close(err);

    // The same reader, as a link check retries with it: a later answer leaves no stale failure.
    err.reset();
    file.open_url(m_server.url("/page/a"), err);
    EXPECT_TRUE(err.ok()) << err.get_code();
    EXPECT_EQ(file.request_data().get_fetch_failure(), FetchFailure::None);
}
