// The background transfer job: one source into a file, a buffer or the Source View, lists of
// sources with their failures file, stopping, and the messages to the owner window. Local
// sources for most; the scripted HTTP server and the FTP server for the network paths.
#include "engine/read/transfer_job.h"

#include "engine/host/source_view_services.h"
#include "engine/io/internet_session.h"
#include "engine/io/vfile.h"
#include "platform/folders.h"
#include "tests/engine/file_test_support.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
constexpr auto kPatience = 20s; // only reached when a test is broken

struct CPosted
{
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

// A window of the test's thread that keeps what was posted to it.
class CTestWindow
{
public:
    CTestWindow()
        : m_window(create_window(
              [this](UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT
              {
                  m_posted.push_back({msg, wparam, lparam});
                  return 0;
              }))
    {
    }
    ~CTestWindow() { destroy_window(m_window); }
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND handle() const { return m_window; }
    std::vector<CPosted> of(UINT msg) const
    {
        std::vector<CPosted> out;
        for (const CPosted& p : m_posted)
            if (p.msg == msg)
                out.push_back(p);
        return out;
    }
    /// Delivers messages until the job's done or failed message came.
    bool wait_for_outcome()
    {
        return wait_while_pumping(
            [this] { return !of(kMsgTransferDone).empty() || !of(kMsgTransferFailed).empty(); },
            kPatience);
    }
    bool wait_for(UINT msg)
    {
        return wait_while_pumping([this, msg] { return !of(msg).empty(); }, kPatience);
    }
    /// Delivers whatever else arrives in the next moments.
    void drain()
    {
        wait_while_pumping([] { return false; }, 50ms);
    }

private:
    std::vector<CPosted> m_posted;
    HWND m_window;
};

std::string pattern(std::size_t n)
{
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return bytes;
}

// A source far larger than any test lets a copy run: a sparse file of 8 GB reads as zeros at
// once and takes no disk space, so a stop always lands while the copy is under way. (Special
// files such as FIFOs are refused by the reader, so they cannot stand in for an endless source.)
class CEndlessFile
{
public:
    explicit CEndlessFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, off_t{8} << 30) != 0)
            ADD_FAILURE() << "the sparse source could not be made";
        if (fd >= 0)
            ::close(fd);
    }
};

// Every test gets its own folder, and the user's shared temporary folder lies inside it, so a
// failures file never reaches the real one.
class TransferJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        m_had_tmpdir = old != nullptr;
        if (m_had_tmpdir)
            m_old_tmpdir = old;
        std::filesystem::create_directory(m_folder.native("tmp"));
        ::setenv("TMPDIR", m_folder.native("tmp").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_had_tmpdir)
            ::setenv("TMPDIR", m_old_tmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Runs the job to its end with the test window as owner.
    void run(CTransferJob& job)
    {
        job.set_owner_window(m_window.handle());
        ASSERT_TRUE(job.start()) << job.status().get_code();
        ASSERT_TRUE(m_window.wait_for_outcome());
        ASSERT_TRUE(
            wait_while_pumping([&] { return job.get_state() == kWorkerFinished; }, kPatience));
    }

    TempFolder m_folder;
    CTestWindow m_window;
    bool m_had_tmpdir = false;
    std::string m_old_tmpdir;
};

std::string native_of(const std::string& model_path)
{
    return to_native_path(model_path);
}
} // namespace

TEST_F(TransferJob, CopiesAFileInBlocksWithProgressAndCanBeStartedAgain)
{
    CTransferJob job;
    EXPECT_EQ(job.get_state(), kWorkerIdle);
    job.stop(); // never started: returns at once
    EXPECT_EQ(job.get_state(), kWorkerIdle);

    const std::string bytes = pattern(10000);
    m_folder.write("source.bin", bytes);
    job.set_source(m_folder.model("source.bin"), 0);
    job.set_destination(m_folder.model("new\\folder\\copy.bin")); // folders are made
    run(job);
    EXPECT_TRUE(job.status().ok()) << job.status().get_code();
    EXPECT_EQ(m_folder.contents("new/folder/copy.bin"), bytes);
    const auto progress = m_window.of(kMsgTransferProgress);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0].lparam, 4096);
    EXPECT_EQ(progress[1].lparam, 8192);
    EXPECT_EQ(progress[2].lparam, 10000);
    EXPECT_EQ(progress[2].wparam, 0u);
    const auto done = m_window.of(kMsgTransferDone);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].wparam, 0u);
    EXPECT_TRUE(m_window.of(kMsgTransferFailed).empty());

    // Started again from finished: a new thread, a new transfer. A source of whole blocks
    // gives no empty last block, and an empty source an empty file.
    const struct
    {
        std::size_t size;
        std::size_t progress_messages;
    } cases[] = {{8192, 2}, {0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        CTestWindow window;
        m_folder.write("again.bin", pattern(c.size));
        job.set_source(m_folder.model("again.bin"), 0);
        job.set_owner_window(window.handle());
        ASSERT_TRUE(job.start());
        ASSERT_TRUE(window.wait_for_outcome());
        window.drain();
        EXPECT_EQ(window.of(kMsgTransferDone).size(), 1u);
        EXPECT_EQ(window.of(kMsgTransferProgress).size(), c.progress_messages);
        EXPECT_EQ(m_folder.contents("new/folder/copy.bin"), pattern(c.size));
    }
}

TEST_F(TransferJob, MissingSourceOrUnwritableDestinationFails)
{
    CTransferJob job;
    job.set_source(m_folder.model("missing.bin"), 0);
    job.set_destination(m_folder.model("copy.bin"));
    run(job);
    const auto failed = m_window.of(kMsgTransferFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].wparam, reinterpret_cast<WPARAM>(&job));
    EXPECT_EQ(job.status().get_code(), CError::kFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(m_folder.native("copy.bin")));

    // The destination's folder cannot be made: a file stands in its way.
    CTestWindow window;
    m_folder.write("source.bin", "abc");
    m_folder.write("blocker", "x");
    job.set_source(m_folder.model("source.bin"), 0);
    job.set_destination(m_folder.model("blocker\\copy.bin"));
    job.set_owner_window(window.handle());
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(window.wait_for_outcome());
    EXPECT_EQ(window.of(kMsgTransferFailed).size(), 1u);
    EXPECT_TRUE(job.status().failed());
}

TEST_F(TransferJob, BufferTransferTakesAtMostTheBufferAndSaysWhenItWasCut)
{
    const struct
    {
        std::size_t source_size;
        std::size_t buffer_size;
        std::size_t expected;
        bool truncated;
    } cases[] = {
        // 16382 bytes end exactly where a reader fill ends, so the end is only found by asking.
        {250, 100, 100, true}, {100, 100, 100, false},       {50, 100, 50, false},
        {0, 100, 0, false},    {16382, 16382, 16382, false}, {16383, 16382, 16382, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source_size);
        const std::string bytes = pattern(c.source_size);
        m_folder.write("source.bin", bytes);
        std::vector<char> buffer(c.buffer_size + 1, 'Z'); // the byte behind it must stay
        CTransferJob job;
        job.set_source(m_folder.model("source.bin"), 0);
        job.set_buffer(buffer.data(), c.buffer_size);
        ASSERT_TRUE(job.start());
        // No owner: the caller polls the state, as the robots fetch does.
        ASSERT_TRUE(
            wait_while_pumping([&] { return job.get_state() == kWorkerFinished; }, kPatience));
        EXPECT_TRUE(job.status().ok());
        EXPECT_EQ(job.bytes_read(), c.expected);
        EXPECT_EQ(job.truncated(), c.truncated);
        EXPECT_EQ(std::string(buffer.data(), c.expected), bytes.substr(0, c.expected));
        EXPECT_EQ(buffer[c.buffer_size], 'Z');
        if (c.expected < c.buffer_size)
        {
            EXPECT_EQ(buffer[c.expected], '\0');
        }
    }

    // A source that cannot be opened leaves the buffer untouched, with no message.
    std::vector<char> buffer(64, 'Z');
    CTransferJob job;
    job.set_source(m_folder.model("missing.txt"), 1);
    job.set_buffer(buffer.data(), buffer.size());
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(wait_while_pumping([&] { return job.get_state() == kWorkerFinished; }, kPatience));
    EXPECT_EQ(job.status().get_code(), CError::kFileNotFound);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(64, 'Z'));
}

TEST_F(TransferJob, SourceViewGetsTheWholePageOrIsToldItWasCut)
{
    const std::size_t limit = CSourceViewServices::kLoadLimit;
    const struct
    {
        std::size_t size;
        bool truncated;
    } cases[] = {{1000, false}, {limit, false}, {limit + 1, true}, {600000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const std::string bytes = pattern(c.size);
        m_folder.write("page.html", bytes);
        CMemorySourceView editor;
        CTestWindow window;
        CTransferJob job;
        job.set_source(m_folder.model("page.html"), 0);
        job.set_editor(&editor);
        job.set_owner_window(window.handle());
        ASSERT_TRUE(job.start());
        ASSERT_TRUE(window.wait_for_outcome());
        ASSERT_EQ(window.of(kMsgTransferDone).size(), 1u);
        EXPECT_EQ(editor.text_limit(), limit);
        EXPECT_EQ(editor.loads(), 1);
        EXPECT_EQ(editor.truncated(), c.truncated);
        const std::size_t shown = std::min(c.size, limit);
        EXPECT_EQ(editor.text().size(), shown);
        EXPECT_TRUE(editor.text() == bytes.substr(0, shown));
    }
}

TEST_F(TransferJob, ListTransferWritesItsFailuresWithCRLFAndGoesOn)
{
    m_folder.write("a.htm", "first");
    m_folder.write("c.htm", "third");
    const std::string missing = m_folder.model("b.htm");
    CTransferJob job;
    job.set_transfer_list(
        {m_folder.model("a.htm"), missing, m_folder.model("c.htm")},
        {m_folder.model("out\\a.htm"), m_folder.model("out\\b.htm"), m_folder.model("out\\c.htm")});
    run(job);
    const auto done = m_window.of(kMsgTransferDone);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].wparam, 1u); // one source failed
    EXPECT_EQ(job.failed_count(), 1);
    EXPECT_EQ(job.transfer_index(), 3);
    EXPECT_EQ(m_folder.contents("out/a.htm"), "first");
    EXPECT_EQ(m_folder.contents("out/c.htm"), "third"); // the failure did not end the list
    EXPECT_FALSE(std::filesystem::exists(m_folder.native("out/b.htm")));

    // The job's own file in the user's shared temporary folder, private to the user.
    ASSERT_FALSE(job.failures_path().empty());
    const std::string failures = native_of(job.failures_path());
    EXPECT_EQ(failures.rfind(user_temp_folder(), 0), 0u) << failures;
    EXPECT_EQ(std::filesystem::path(failures).filename(), "failures.txt");
    std::ifstream in(failures, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, missing + "\r\n");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(failures.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second job has a file of its own.
    CTestWindow window;
    CTransferJob other;
    other.set_transfer_list({missing}, {m_folder.model("out\\b.htm")});
    other.set_owner_window(window.handle());
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(window.wait_for_outcome());
    EXPECT_EQ(window.of(kMsgTransferFailed).size(), 1u); // nothing succeeded
    ASSERT_FALSE(other.failures_path().empty());
    EXPECT_NE(other.failures_path(), job.failures_path());

    // Run again with nothing failing, the job's old failures file goes.
    CTestWindow window2;
    m_folder.write("b.htm", "second");
    job.set_owner_window(window2.handle());
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(window2.wait_for_outcome());
    ASSERT_EQ(window2.of(kMsgTransferDone).size(), 1u);
    EXPECT_EQ(window2.of(kMsgTransferDone)[0].wparam, 0u);
    EXPECT_TRUE(job.failures_path().empty());
    EXPECT_FALSE(std::filesystem::exists(failures));
}

TEST_F(TransferJob, StopDuringTransferReportsCancelledAndPostsNoOutcome)
{
    CEndlessFile endless(m_folder.native("endless"));
    CTransferJob job;
    job.set_source(m_folder.model("endless"), 0);
    job.set_destination(m_folder.model("copy.bin"));
    job.set_owner_window(m_window.handle());
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(m_window.wait_for(kMsgTransferProgress)); // the copy is under way
    job.stop();
    EXPECT_EQ(job.get_state(), kWorkerFinished);
    EXPECT_EQ(job.status().get_code(), CError::kConnectionCancelled);
    m_window.drain();
    EXPECT_TRUE(m_window.of(kMsgTransferDone).empty());
    EXPECT_TRUE(m_window.of(kMsgTransferFailed).empty());

    // A job destroyed while it runs stops first.
    {
        CTestWindow window;
        CTransferJob running;
        running.set_source(m_folder.model("endless"), 0);
        running.set_destination(m_folder.model("copy2.bin"));
        running.set_owner_window(window.handle());
        ASSERT_TRUE(running.start());
        ASSERT_TRUE(window.wait_for(kMsgTransferProgress));
    }
}

TEST_F(TransferJob, StoppedListTransferLeavesItsLoop)
{
    CEndlessFile endless(m_folder.native("endless"));
    m_folder.write("b.htm", "second");
    CTransferJob job;
    job.set_transfer_list({m_folder.model("endless"), m_folder.model("b.htm")},
                          {m_folder.model("out\\a.bin"), m_folder.model("out\\b.htm")});
    job.set_owner_window(m_window.handle());
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(m_window.wait_for(kMsgTransferProgress));
    job.stop();
    EXPECT_EQ(job.status().get_code(), CError::kConnectionCancelled);
    EXPECT_EQ(job.transfer_index(), 1);
    EXPECT_FALSE(std::filesystem::exists(m_folder.native("out/b.htm")));
    EXPECT_EQ(job.failed_count(), 0); // cancelled is not failed
    EXPECT_TRUE(job.failures_path().empty());
    m_window.drain();
    EXPECT_TRUE(m_window.of(kMsgTransferDone).empty());
    EXPECT_TRUE(m_window.of(kMsgTransferFailed).empty());
}

TEST_F(TransferJob, ReadersThatCannotBeMadeFailWithOutOfMemory)
{
    m_folder.write("source.bin", "abc");
    CTransferJob job;
    job.set_source(m_folder.model("source.bin"), 0);
    job.set_destination(m_folder.model("copy.bin"));
    CVFile::fail_allocation_for_testing(true);
    job.set_owner_window(m_window.handle());
    const bool started = job.start();
    const bool ended = started && m_window.wait_for_outcome();
    CVFile::fail_allocation_for_testing(false);
    ASSERT_TRUE(ended);
    const auto failed = m_window.of(kMsgTransferFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].wparam, reinterpret_cast<WPARAM>(&job));
    EXPECT_EQ(job.status().get_code(), CError::kOutOfMemory);
}

namespace
{
// The network paths against the scripted HTTP server and the FTP server.
class TransferJobNetwork : public TransferJob
{
protected:
    static void SetUpTestSuite()
    {
        s_root = new CTestFolder();
        s_root->write("pub/a.txt", "hello over ftp");
        s_root->write("pub/c.txt", std::string(5000, 'c'));
        ::chmod(s_root->path().c_str(), 0755);
        s_ftp = new CFtpTestServer(s_root->path(), "ann", "ftp-secret");
        s_http = new CScriptedHttpServer();
    }
    static void TearDownTestSuite()
    {
        delete s_http;
        delete s_ftp;
        delete s_root;
    }
    void SetUp() override
    {
        TransferJob::SetUp();
        ASSERT_TRUE(s_http->running());
        ASSERT_TRUE(s_ftp->running());
        close_internet_access();
        CError err;
        set_proxy(CInternetProxy{}, err);
        set_realms({}, err);
        CInternetTimeouts t;
        t.connect_ms = 2000;
        t.connect_retries = 0;
        t.send_ms = 2000;
        t.receive_ms = 20000; // a stop must not wait for a time-out
        set_internet_timeouts(t);
        set_user_agent(0);
        begin_internet_read();
    }
    void TearDown() override
    {
        close_internet_access();
        TransferJob::TearDown();
    }

    static CTestFolder* s_root;
    static CFtpTestServer* s_ftp;
    static CScriptedHttpServer* s_http;
};
CTestFolder* TransferJobNetwork::s_root = nullptr;
CFtpTestServer* TransferJobNetwork::s_ftp = nullptr;
CScriptedHttpServer* TransferJobNetwork::s_http = nullptr;
} // namespace

TEST_F(TransferJobNetwork, HTTPPageIntoTheSourceViewAndAStoppedFetch)
{
    CMemorySourceView editor;
    CTransferJob job;
    job.set_source(s_http->url("/big/600000"), 0);
    job.set_editor(&editor);
    run(job);
    ASSERT_EQ(m_window.of(kMsgTransferDone).size(), 1u) << job.status().get_code();
    EXPECT_EQ(editor.text(), pattern(CSourceViewServices::kLoadLimit));
    EXPECT_TRUE(editor.truncated());
    EXPECT_EQ(job.final_address(), s_http->url("/big/600000"));

    // The server sends 10 bytes of 100 and then nothing: the stop ends the fetch at once.
    CTestWindow window;
    CTransferJob dripping;
    dripping.set_source(s_http->url("/drip"), 0);
    dripping.set_destination(m_folder.model("drip.txt"));
    dripping.set_owner_window(window.handle());
    ASSERT_TRUE(dripping.start());
    ASSERT_TRUE(wait_while_pumping([] { return !s_http->requests().empty(); }, kPatience));
    std::this_thread::sleep_for(100ms);
    const auto before = std::chrono::steady_clock::now();
    dripping.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(dripping.status().get_code(), CError::kConnectionCancelled);
    window.drain();
    EXPECT_TRUE(window.of(kMsgTransferDone).empty());
    EXPECT_TRUE(window.of(kMsgTransferFailed).empty());
}

TEST_F(TransferJobNetwork, FTPListOverOneConnectionAndAFailedLogin)
{
    CTransferJob job;
    job.set_ftp_user("ann");
    job.set_ftp_password("ftp-secret");
    const std::string missing = s_ftp->url("/pub/b.txt");
    job.set_transfer_list(
        {s_ftp->url("/pub/a.txt"), missing, s_ftp->url("/pub/c.txt")},
        {m_folder.model("a.txt"), m_folder.model("b.txt"), m_folder.model("c.txt")});
    run(job);
    const auto done = m_window.of(kMsgTransferDone);
    ASSERT_EQ(done.size(), 1u) << job.status().get_code();
    EXPECT_EQ(done[0].wparam, 1u);
    EXPECT_EQ(m_window.of(kMsgTransferConnected).size(), 1u);
    const auto sizes = m_window.of(kMsgTransferFileSize);
    ASSERT_EQ(sizes.size(), 2u); // the two files that opened
    EXPECT_EQ(sizes[0].wparam, 0u);
    EXPECT_EQ(sizes[0].lparam, 14);
    EXPECT_EQ(sizes[1].wparam, 2u);
    EXPECT_EQ(sizes[1].lparam, 5000);
    EXPECT_EQ(m_folder.contents("a.txt"), "hello over ftp");
    EXPECT_EQ(m_folder.contents("c.txt"), std::string(5000, 'c'));
    std::ifstream in(native_of(job.failures_path()), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, missing + "\r\n");

    // A refused login transfers nothing and leaves no failures file.
    CTestWindow window;
    CTransferJob refused;
    refused.set_ftp_user("ann");
    refused.set_ftp_password("wrong");
    refused.set_transfer_list({s_ftp->url("/pub/a.txt")}, {m_folder.model("refused.txt")});
    refused.set_owner_window(window.handle());
    ASSERT_TRUE(refused.start());
    ASSERT_TRUE(window.wait_for_outcome());
    EXPECT_EQ(window.of(kMsgTransferFailed).size(), 1u);
    EXPECT_EQ(refused.status().get_code(), CError::kLoginFailed);
    EXPECT_TRUE(refused.failures_path().empty());
    EXPECT_FALSE(std::filesystem::exists(m_folder.native("refused.txt")));
}
