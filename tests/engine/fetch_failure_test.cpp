// What the reader records of a fetch that got no HTTP answer: the failure the listings name where
// a broken link has no status code, against the scripted server and ports nothing listens on.
#include "core/http_request_data.h"
#include "engine/io/internet_session.h"
#include "engine/io/vfile.h"
#include "tests/engine/test_servers.h"

#include <gtest/gtest.h>

#include <string>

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
        quick.connect_ms = 2000;
        quick.connect_retries = 0;
        quick.send_ms = 1000;
        quick.receive_ms = 500;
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
    const std::string plain = m_server.url("");
    const std::string secure_to_plain = "https" + plain.substr(4); // a handshake no one answers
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
        {secure_to_plain + "/page/a", CError::kInternetError, FetchFailure::TLS, 0},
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
