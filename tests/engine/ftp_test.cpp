// The reader over FTP against a real FTP server on 127.0.0.1: opens by URL, series of transfers
// on one login, uploads that create their folders, listings and the login folder.
#include "engine/io/vfile.h"

#include "engine/io/internet_session.h"
#include "tests/engine/file_test_support.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string read_all(CVFile& file, CError& err)
{
    std::string out;
    char piece[4096];
    for (;;)
    {
        std::size_t count = sizeof piece;
        file.read(piece, count, err);
        out.append(piece, count);
        if (count == 0)
            break;
    }
    return out;
}

class Ftp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_root = new CTestFolder();
        s_root->write("pub/a.txt", "hello over ftp");
        s_root->write("pub/thousand.bin", std::string(1000, 'k'));
        s_root->write("list/a.htm", "a");
        s_root->write("list/b/x.htm", "x");
        s_root->write("list/c/y.htm", "y");
        s_root->write("site/index.html", "<html>site</html>");
        s_root->write("sums/odd.bin", pattern_bytes(1001));
        s_root->write("sums/next.bin", pattern_bytes(5000).substr(17));
        std::filesystem::create_directories(s_root->path() + "/sitex");
        ::symlink("../pub", (s_root->path() + "/list/linked").c_str());
        ::symlink("a.htm", (s_root->path() + "/list/also.htm").c_str());
        ::chmod(s_root->path().c_str(), 0755);
        s_server = new CFtpTestServer(s_root->path(), "ann", "ftp-secret", "/site");
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_root;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->running());
        CInternetTimeouts t;
        t.connect_ms = 2000;
        t.connect_retries = 0;
        t.send_ms = 2000;
        t.receive_ms = 2000;
        set_internet_timeouts(t);
    }

    static CTestFolder* s_root;
    static CFtpTestServer* s_server;
};
CTestFolder* Ftp::s_root = nullptr;
CFtpTestServer* Ftp::s_server = nullptr;
} // namespace

TEST_F(Ftp, OpensFilesAndFoldersByURL)
{
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open_ftp_anonymous(s_server->url("/pub/a.txt"), err)) << err.get_subject();
    EXPECT_EQ(read_all(file, err), "hello over ftp");
    EXPECT_TRUE(err.ok());

    // With the size flag the size is asked first; sizes are 64-bit.
    ASSERT_TRUE(
        file.open_ftp(s_server->url("/pub/thousand.bin"), false, err, "anonymous", "a@", true));
    EXPECT_EQ(file.content_length(), 1000);
    EXPECT_EQ(read_all(file, err).size(), 1000u);

    // A missing file: no size, and the failure with the server's words.
    err.reset();
    EXPECT_FALSE(
        file.open_ftp(s_server->url("/pub/missing.txt"), false, err, "anonymous", "a@", true));
    EXPECT_EQ(file.content_length(), 0);
    EXPECT_EQ(err.get_code(), 33);
    EXPECT_EQ(err.get_subject().rfind(s_server->url("/pub/missing.txt") + " - 550", 0), 0u)
        << err.get_subject();

    // A folder URL opens the folder and leaves no file open.
    err.reset();
    EXPECT_TRUE(file.open_ftp_anonymous(s_server->url("/pub/"), err));
    EXPECT_TRUE(err.ok());
    EXPECT_TRUE(read_all(file, err).empty());
    err.reset();
    EXPECT_FALSE(file.open_ftp_anonymous(s_server->url("/nowhere/"), err));
    EXPECT_EQ(err.get_code(), 33);

    // open_ftp_and_read fills the buffer at once.
    err.reset();
    EXPECT_TRUE(file.open_ftp_and_read(s_server->url("/pub/a.txt"), false, err, "anonymous", "a@"));
    EXPECT_EQ(file.unread(), "hello over ftp");
}

TEST_F(Ftp, LoginFailureAndRefusedUploadHaveTheirCodes)
{
    CVFile file;
    CError err;
    EXPECT_FALSE(file.open_ftp(s_server->url("/pub/a.txt"), false, err, "ann", "wrong"));
    EXPECT_EQ(err.get_code(), 49);
    err.reset();
    EXPECT_FALSE(file.connect_ftp(s_server->url("/"), err, "ann", "wrong"));
    EXPECT_EQ(err.get_code(), 49);
    EXPECT_TRUE(file.ftp_folder().empty());

    // The anonymous account may not write.
    err.reset();
    EXPECT_FALSE(file.open_ftp(s_server->url("/pub/new.txt"), true, err, "anonymous", "a@"));
    EXPECT_EQ(err.get_code(), 33);
    EXPECT_FALSE(std::filesystem::exists(s_root->path() + "/pub/new.txt"));

    err.reset();
    EXPECT_FALSE(
        file.open_ftp_anonymous("ftp://127.0.0.1:" + std::to_string(free_port()) + "/a", err));
    EXPECT_EQ(err.get_code(), 34);
    err.reset();
    EXPECT_FALSE(file.open_ftp_anonymous(s_server->url("/pub/a\r\nDELE x.txt"), err));
    EXPECT_EQ(err.get_code(), 37);
}

TEST_F(Ftp, SeriesUploadCreatesMissingFoldersBelowTheLoginFolder)
{
    CVFile file;
    CError err;
    ASSERT_TRUE(file.connect_ftp(s_server->url("/"), err, "ann", "ftp-secret"))
        << err.get_subject();
    EXPECT_EQ(file.ftp_folder(), "/site");

    std::string bytes;
    for (int i = 0; i < 10000; ++i)
        bytes += static_cast<char>(i % 251);
    ASSERT_TRUE(file.open_remote_file("/site/dir1/dir2/file.htm", true, err)) << err.get_subject();
    EXPECT_TRUE(file.write(bytes.data(), bytes.size(), err));
    EXPECT_TRUE(file.close(err)) << err.get_subject();
    EXPECT_EQ(s_root->read("site/dir1/dir2/file.htm"), bytes);

    // A relative path is below the login folder; reading back on the same connection.
    ASSERT_TRUE(file.open_remote_file("dir1/dir2/file.htm", false, err, true));
    EXPECT_EQ(file.content_length(), 10000);
    EXPECT_EQ(read_all(file, err), bytes);

    // "/sitex" only looks like it starts with the login folder: its folders are made where it
    // says, not below "/site".
    ASSERT_TRUE(file.open_remote_file("/sitex/new/page.htm", true, err)) << err.get_subject();
    EXPECT_TRUE(file.write("p", 1, err));
    EXPECT_TRUE(file.close(err));
    EXPECT_EQ(s_root->read("sitex/new/page.htm"), "p");
    EXPECT_FALSE(std::filesystem::exists(s_root->path() + "/site/x"));

    EXPECT_TRUE(file.set_ftp_directory("/site/dir1"));
    EXPECT_FALSE(file.set_ftp_directory("/site/none"));
    file.close_connection();
    file.close_connection(); // a second time does nothing
    err.reset();
    EXPECT_FALSE(file.open_remote_file("/site/index.html", false, err));
    EXPECT_EQ(err.get_code(), 33);

    EXPECT_EQ(file.connect_ftp_home("127.0.0.1:" + std::to_string(s_server->port()), err, "ann",
                                    "ftp-secret"),
              "/site");
}

TEST_F(Ftp, ListingPutsFoldersFirstAndProbesLinks)
{
    CVFile file;
    CError err;
    ASSERT_TRUE(file.connect_ftp(s_server->url("/"), err, "ann", "ftp-secret"));
    std::vector<CVFile::CFtpListEntry> list;
    ASSERT_TRUE(file.list_ftp_directory("/list", list, err)) << err.get_subject();
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const auto& entry : list)
        names.push_back(entry.name + (entry.folder ? "/" : "") + (entry.link ? "@" : ""));
    // Folders in listing order, then files; a link to a folder shows where it leads.
    std::string all;
    for (const auto& name : names)
        all += name + "|";
    SCOPED_TRACE(all);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], "a.htm");
    EXPECT_EQ(names[4], "also.htm -> @");
    std::vector<std::string> folders(names.begin(), names.begin() + 3);
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders[0], "b/");
    EXPECT_EQ(folders[1], "c/");
    EXPECT_EQ(folders[2].rfind("linked -> /", 0), 0u) << folders[2];
    EXPECT_EQ(folders[2].back(), '@');

    // A folder the server will not list is an error, not an empty folder.
    list.push_back({"stale", 0, 0});
    err.reset();
    EXPECT_FALSE(file.list_ftp_directory("/no/such/folder", list, err));
    EXPECT_NE(err.get_code(), 82);
    EXPECT_TRUE(list.empty());
}

// A folder name goes to the server in a command: a line break or a zero byte in it would end
// that command and start another, whoever called.
TEST_F(Ftp, FolderCreationRefusesLineBreaksAndZeroBytes)
{
    CVFile file;
    CError err;
    ASSERT_TRUE(file.connect_ftp(s_server->url("/"), err, "ann", "ftp-secret"));
    const std::string hostile[] = {
        "/site/a\r\nMKD /site/evil/f.htm",
        "/site/b\nMKD /site/evil/f.htm",
        "/site/c\rMKD /site/evil/f.htm",
        std::string("/site/d\0MKD /site/evil/f.htm", 28),
    };
    for (const std::string& path : hostile)
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(file.create_ftp_path(path));
    }
    EXPECT_FALSE(std::filesystem::exists(s_root->path() + "/site/evil"));
    for (const char* made : {"a", "b", "c", "d"})
        EXPECT_FALSE(std::filesystem::exists(s_root->path() + "/site/" + made)) << made;

    EXPECT_TRUE(file.create_ftp_path("/site/made/deeper/f.htm"));
    EXPECT_TRUE(std::filesystem::is_directory(s_root->path() + "/site/made/deeper"));
}

// Each file's bytes are summed by their position in that file, whatever was read before it on
// the same reader.
TEST_F(Ftp, ContentSumsCountFromEachFilesFirstByte)
{
    // An odd length: counting the next file on from the first's bytes would swap its sums.
    ASSERT_EQ(s_root->read("sums/odd.bin").size(), 1001u);
    const std::string next = s_root->read("sums/next.bin");
    const auto expected = expected_sums(next);
    const auto delta_after = [&](CVFile& file, auto&& open_next)
    {
        CError err;
        read_all(file, err);
        const std::int64_t odd_before = file.odd_sum();
        const std::int64_t even_before = file.even_sum();
        EXPECT_TRUE(open_next(err)) << err.get_subject();
        EXPECT_EQ(read_all(file, err), next);
        return std::make_pair(file.odd_sum() - odd_before, file.even_sum() - even_before);
    };

    CVFile series;
    CError err;
    ASSERT_TRUE(series.connect_ftp(s_server->url("/"), err, "ann", "ftp-secret"));
    ASSERT_TRUE(series.open_remote_file("/sums/odd.bin", false, err));
    EXPECT_EQ(delta_after(series, [&](CError& e)
                          { return series.open_remote_file("/sums/next.bin", false, e); }),
              expected);

    CVFile by_url;
    ASSERT_TRUE(by_url.open_ftp_anonymous(s_server->url("/sums/odd.bin"), err));
    EXPECT_EQ(
        delta_after(by_url, [&](CError& e)
                    { return by_url.open_ftp_anonymous(s_server->url("/sums/next.bin"), e); }),
        expected);
}
