// Whole-file FTP transfers against pyftpdlib on 127.0.0.1: anonymous and password logins, a
// server with TLS, one that refuses every login and one that drops an upload part-way.
#include "engine/io/ftp_transfer.h"

#include "engine/io/internet_session.h"
#include "tests/engine/file_test_support.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
const std::string kUser = "deployer";
const std::string kPassword = "s3cret-Pw";

class FtpTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::chmod(m_root.path().c_str(), 0755);
        set_test_timeouts();
        set_ca_file("");
    }
    void TearDown() override { set_ca_file(""); }

    CFtpLogin login(const CFtpTestServer& server, bool anonymous = false) const
    {
        const std::string url = server.url("");
        return anonymous ? CFtpLogin{url, "", ""} : CFtpLogin{url, kUser, kPassword};
    }

    CTestFolder m_root;
    CTestFolder m_local;
};

TEST_F(FtpTransfer, UploadsDownloadsAndListsByteExact)
{
    const CFtpTestServer server(m_root.path(), kUser, kPassword);
    ASSERT_TRUE(server.running());
    const std::string bytes = pattern_bytes(300001); // many pieces, every byte value
    const std::string local = m_local.write("big.bin", bytes);

    CFtpSession session(login(server));
    CError err;
    ASSERT_TRUE(session.connect(err)) << err.get_subject();
    std::uint64_t reported = 0;
    int pieces = 0;
    ASSERT_TRUE(session.upload(local, "/deep/new folder/big.bin", err,
                               [&](std::size_t, std::uint64_t sum)
                               {
                                   reported = sum;
                                   ++pieces;
                                   return true;
                               }))
        << err.get_subject();
    EXPECT_EQ(m_root.read("deep/new folder/big.bin"), bytes);
    EXPECT_EQ(reported, bytes.size());
    EXPECT_GT(pieces, 1);

    // A second file on the same login, then both back.
    ASSERT_TRUE(session.upload(m_local.write("a.html", "<p>a</p>\r\n"), "/deep/a.html", err));
    std::string back;
    ASSERT_TRUE(session.download("/deep/new folder/big.bin", back, err)) << err.get_subject();
    EXPECT_EQ(back, bytes);
    std::vector<CFtpEntry> entries;
    ASSERT_TRUE(session.list("/deep", entries, err)) << err.get_subject();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.html");
    EXPECT_FALSE(entries[0].folder);
    EXPECT_EQ(entries[1].name, "new folder");
    EXPECT_TRUE(entries[1].folder);

    // The plain server had no TLS: the password went in the clear, and the session says so.
    EXPECT_FALSE(session.tls_used());
    EXPECT_TRUE(session.password_sent_in_clear());

    // A download beyond its limit fails and keeps nothing.
    EXPECT_FALSE(session.download("/deep/new folder/big.bin", back, err, {}, 1000));
    EXPECT_EQ(err.get_code(), CError::kInternetError);
    EXPECT_TRUE(back.empty());
    // A missing file is an error, not an empty file.
    EXPECT_FALSE(session.download("/deep/missing.html", back, err));
    EXPECT_TRUE(err.failed());
}

TEST_F(FtpTransfer, AnonymousLoginReadsAndIsRefusedWrites)
{
    m_root.write("pub/page.html", "<html>anonymous</html>");
    const CFtpTestServer server(m_root.path(), kUser, kPassword);
    ASSERT_TRUE(server.running());
    CFtpSession session(login(server, true));
    CError err;
    ASSERT_TRUE(session.connect(err)) << err.get_subject();
    std::string bytes;
    ASSERT_TRUE(session.download("/pub/page.html", bytes, err));
    EXPECT_EQ(bytes, "<html>anonymous</html>");
    // The anonymous password is no secret of the user's.
    EXPECT_FALSE(session.password_sent_in_clear());
    EXPECT_FALSE(session.upload(m_local.write("x.html", "x"), "/pub/x.html", err));
    EXPECT_TRUE(err.failed());
    EXPECT_FALSE(std::filesystem::exists(m_root.path() + "/pub/x.html"));
}

TEST_F(FtpTransfer, TlsIsUsedWhenTheServerOffersItAndItsCertificateIsVerified)
{
    const CTestCertificates certs = make_test_certificates(m_local.path());
    ASSERT_TRUE(certs.made);
    const CFtpTestServer server(
        m_root.path(), kUser, kPassword, {},
        {"--tls=" + certs.folder + "/server.crt," + certs.folder + "/server.key"});
    ASSERT_TRUE(server.running());
    const std::string bytes = pattern_bytes(70000);
    const std::string local = m_local.write("tls.bin", bytes);

    {
        // Without the test authority the certificate does not verify: the login fails, and no
        // password went out in plain text instead.
        CFtpSession session(login(server));
        CError err;
        EXPECT_FALSE(session.connect(err));
        EXPECT_TRUE(err.failed());
        EXPECT_FALSE(session.password_sent_in_clear());
    }
    set_ca_file(certs.ca_file);
    CFtpSession session(login(server));
    CError err;
    ASSERT_TRUE(session.connect(err)) << err.get_subject();
    EXPECT_TRUE(session.tls_used());
    ASSERT_TRUE(session.upload(local, "/secure/tls.bin", err)) << err.get_subject();
    EXPECT_EQ(m_root.read("secure/tls.bin"), bytes);
    EXPECT_FALSE(session.password_sent_in_clear());
}

TEST_F(FtpTransfer, RefusedLoginDroppedConnectionAndCancelFailWithTheirCodes)
{
    {
        const CFtpTestServer server(m_root.path(), kUser, kPassword, {}, {"--refuse-login"});
        ASSERT_TRUE(server.running());
        CFtpSession session(login(server));
        CError err;
        EXPECT_FALSE(session.connect(err));
        EXPECT_EQ(err.get_code(), CError::kLoginFailed);
        // The subject names the server, never the password, not even one written into the
        // server's address.
        EXPECT_EQ(err.get_subject().find(kPassword), std::string::npos);
        CFtpSession with_login(
            {"ftp://" + kUser + ":" + kPassword + "@127.0.0.1:" + std::to_string(server.port()),
             kUser, kPassword});
        EXPECT_FALSE(with_login.connect(err));
        EXPECT_EQ(err.get_subject().find(kPassword), std::string::npos) << err.get_subject();
    }
    const std::string local = m_local.write("drop.bin", pattern_bytes(400000));
    {
        const CFtpTestServer server(m_root.path(), kUser, kPassword, {}, {"--drop-after=50000"});
        ASSERT_TRUE(server.running());
        CFtpSession session(login(server));
        CError err;
        ASSERT_TRUE(session.connect(err)) << err.get_subject();
        EXPECT_FALSE(session.upload(local, "/dropped.bin", err));
        EXPECT_TRUE(err.failed());
        EXPECT_NE(err.get_code(), CError::kConnectionCancelled);
    }
    const CFtpTestServer server(m_root.path(), kUser, kPassword);
    ASSERT_TRUE(server.running());
    CFtpSession session(login(server));
    CError err;
    ASSERT_TRUE(session.connect(err));
    EXPECT_FALSE(session.upload(local, "/cancelled.bin", err,
                                [](std::size_t, std::uint64_t sum) { return sum < 20000; }));
    EXPECT_EQ(err.get_code(), CError::kConnectionCancelled);
    // A local file that is not there fails before anything is sent.
    EXPECT_FALSE(session.upload(m_local.path() + "/none.bin", "/none.bin", err));
    EXPECT_EQ(err.get_code(), CError::kFileNotFound);
}
} // namespace
