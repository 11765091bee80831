// The log-file check and the folder browsing against the FTP test server on 127.0.0.1.
#include "monitor_test_support.h"

#include "monitor/ftp_access.h"
#include "tests/support/test_servers.h"

#include "core/error.h"
#include "engine/read/site_info.h"

using FtpAccess = MonitorTest;

TEST_F(FtpAccess, LogFileCheckAndFolders)
{
    CTestFolder root;
    root.write("logs/access19991215.log", "127.0.0.1 - - GET /\n");
    root.write("logs/old/access.log", "x");
    CFtpTestServer server(root.path(), "ann", "ftp-secret");
    ASSERT_TRUE(server.running());
    // The date in the address is filled in from this clock, so the pattern in the next address
    // becomes access19991215.log, which the server has.
    set_now(local_time(1999, 12, 15, 12, 0));
    const std::string host = "127.0.0.1:" + std::to_string(server.port());

    CFtpInfo source;
    source.server = "ftp://" + host + "/logs/access$(yyyymmdd).log";
    source.username = "ann";
    source.password = "ftp-secret";
    CError status;
    check_ftp_log_file(source, status);
    EXPECT_TRUE(status.ok()) << status.get_code();

    // One day less gives access19991214.log, which is not there.
    source.server = "ftp://" + host + "/logs/access$(yyyymmdd-1d).log";
    check_ftp_log_file(source, status);
    EXPECT_TRUE(status.failed());

    source.server = "ftp://" + host + "/logs/access.log";
    source.password = "wrong";
    check_ftp_log_file(source, status);
    EXPECT_TRUE(status.failed());

    // An address without a path names no file and gets its own error code.
    source.server = "ftp://" + host;
    check_ftp_log_file(source, status);
    EXPECT_EQ(status.get_code(), CError::kInvalidURL);

    // Returns the folder after the log-in, or an empty text on failure. The calls below take no
    // connection, so they share this one until ftp_disconnect.
    const std::string home = ftp_connect(host, "ann", "ftp-secret", status);
    EXPECT_EQ(home, "/") << status.get_code();
    EXPECT_TRUE(ftp_set_folder("/logs"));
    EXPECT_FALSE(ftp_set_folder("/no-such-folder"));
    std::vector<CFtpFolderEntry> entries;
    EXPECT_TRUE(ftp_list_folder("/logs", entries, status));
    ASSERT_EQ(entries.size(), 2u);
    // Folders come before files: by name alone "access19991215.log" would be first.
    EXPECT_EQ(entries[0].name, "old");
    EXPECT_EQ(entries[0].folder, 1);
    EXPECT_EQ(entries[1].name, "access19991215.log");
    EXPECT_EQ(entries[1].folder, 0);
    ftp_disconnect();
    EXPECT_FALSE(ftp_list_folder("/logs", entries, status));
    // A failed listing also empties the caller's list, so the entries from before do not remain.
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ftp_connect(host, "ann", "wrong", status), "");
    EXPECT_TRUE(status.failed());
}
