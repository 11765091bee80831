/*
 * Exercises CVFile on real files in a temporary folder: bytes are written out directly, opened
 * through CVFile by a backslash model path or as a forward-slash link, then read, written or
 * cancelled and compared with the original. A CError passed to the calls carries the outcome, so
 * the tests check its numeric code and subject as well as the returned data. Many sizes are chosen
 * around the 8191-byte fill of the internal buffer, because position, sums and end of file must
 * not depend on where a fill stops. Injected faults, the allocation switch and the case flag
 * outlive a single object, so each must be put back before the next test relies on normal
 * behaviour.
 */
#include "engine/io/vfile.h"

#include "core/url.h"
#include "engine/io/directory.h"
#include "engine/io/file_errors.h"
#include "file_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Collects everything from the current position to the end. Bytes are appended by count and not as
// a C string, so zero bytes in the data survive. The buffer has one place more than the piece,
// which leaves room for the terminator that read adds when it fits.
std::string read_all(CVFile& file, std::size_t piece, CError& err)
{
    std::string out;
    std::vector<char> buffer(piece + 1);
    for (;;)
    {
        std::size_t count = piece;
        const bool end = file.read(buffer, count, err);
        out.append(buffer.data(), count);
        // A true result alone does not stop the loop, since at_end must agree; a count of zero
        // does, so a file that yields nothing cannot keep it turning.
        if (count == 0 || (end && file.at_end()))
            break;
    }
    return out;
}

// Returns the remaining lines without their line breaks. Each call gets a fresh CError, so a
// failure is reported for the line that caused it.
std::vector<std::string> read_lines(CVFile& file, std::size_t capacity = 64)
{
    std::vector<std::string> lines;
    std::vector<char> line(capacity);
    while (!file.at_end())
    {
        CError err;
        const std::size_t n = file.read_line(line.data(), capacity, err);
        EXPECT_TRUE(err.ok()) << err.get_code();
        // A length of zero has two meanings: at the end it means there was no line, while before
        // the end it is a real empty line and is kept.
        if (n == 0 && file.at_end())
            break;
        lines.emplace_back(line.data(), n);
    }
    return lines;
}
} // namespace

TEST(VFile, ReadsExactBytesInPieces)
{
    TempFolder dir;
    // The sizes surround the fill of 8191 bytes: 8191 is one full fill, 8192 needs a second one
    // for a single byte, 16382 is exactly two, and 20001 is two fills and 3619 bytes.
    for (const std::size_t size : {0u, 1u, 8191u, 8192u, 16382u, 20001u})
    {
        SCOPED_TRACE(size);
        const std::string bytes = pattern_bytes(size);
        dir.write("f.bin", bytes);
        CVFile file;
        CError err;
        ASSERT_TRUE(file.open(dir.model("f.bin"), CVFile::kModeRead, err));
        // Opening for reading already fills the buffer, so an empty file is known to be at its end
        // before any read.
        EXPECT_EQ(file.at_end(), size == 0);
        EXPECT_EQ(read_all(file, 4096, err), bytes);
        EXPECT_TRUE(err.ok());
        // The 'x' bytes show that a read at the end still writes its terminator: buffer[0] has to
        // turn into zero although no data arrives.
        std::vector<char> buffer(4097, 'x');
        std::size_t count = 4096;
        EXPECT_TRUE(file.read(buffer, count, err));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_TRUE(file.at_end());
    }
}

TEST(VFile, AFileThatGrowsWhileItIsReadIsReadToItsNewEnd)
{
    TempFolder dir;
    const std::string first = pattern_bytes(20001);
    dir.write("f.bin", first);
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("f.bin"), CVFile::kModeRead, err)); // the first fill
    const std::string more(100, 'z');
    {
        std::FILE* out = std::fopen(dir.native("f.bin").c_str(), "ab");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(more.data(), 1, more.size(), out), more.size());
        // Closing flushes the stdio buffer, so the 100 extra bytes are in the file before reading
        // goes on. The reader holds only the first 8191 bytes then and has to find the new end
        // itself.
        std::fclose(out);
    }
    EXPECT_EQ(read_all(file, 4096, err), first + more);
    EXPECT_TRUE(err.ok());
    EXPECT_TRUE(file.at_end());
}

TEST(VFile, ReadNeverWritesPastItsDestination)
{
    TempFolder dir;
    dir.write("f.txt", "abcdefgh");
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("f.txt"), CVFile::kModeRead, err));
    char block[4];
    std::size_t count = 100; // more than the block holds
    file.read(block, count, err);
    // The count of 100 is cut to the size of the array. All four places hold data and no
    // terminator follows, so the string below is built with an explicit length.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(block, 4), "abcd");
    char text[8];
    // Reading goes on at the fifth byte, so the three bytes are "efg" and 'h' stays unread.
    count = 3;
    file.read(text, count, err);
    EXPECT_STREQ(text, "efg"); // room for the terminator, so it is written
}

TEST(VFile, ReadLineEndsAndCapacity)
{
    TempFolder dir;
    const struct
    {
        // Each row gives file bytes and the lines expected from them. CR, LF and a zero byte all
        // end a line, so the row with the zero byte needs an explicit length of 3. In "a\n\n\nb"
        // the first two breaks belong to "a" and the third ends an empty line; the last CR in
        // "a\rb\r" adds no further line.
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb", {"a", "b"}}, // one further line break is taken with the line end
        {"a\n\n\nb", {"a", "", "b"}},
        {"a", {"a"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        dir.write("l.txt", c.bytes);
        CVFile file;
        CError err;
        ASSERT_TRUE(file.open(dir.model("l.txt"), CVFile::kModeRead, err));
        EXPECT_EQ(read_lines(file), c.lines);
    }
}

TEST(VFile, ReadLineCapacityCountsTheTerminator)
{
    TempFolder dir;
    dir.write("l.txt", "abcdef\nabc\n");
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("l.txt"), CVFile::kModeRead, err));
    char line[5] = {'x', 'x', 'x', 'x', 'G'}; // a guard byte behind the capacity of 4
    EXPECT_EQ(file.read_line(line, 4, err), 3u);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(line[4], 'G');
    // A line cut for lack of room is still delivered, terminated within the capacity, and code 29
    // tells the caller that more of it follows.
    EXPECT_EQ(err.get_code(), 29);

    err.reset(); // the rest of the line stayed unread
    // "def" fills the three usable places, and its line feed is taken in the same call. Were it
    // left behind, the next call would return an empty line instead of "abc".
    EXPECT_EQ(file.read_line(line, 4, err), 3u);
    EXPECT_STREQ(line, "def");
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(file.read_line(line, 4, err), 3u); // exactly fits
    EXPECT_STREQ(line, "abc");
    EXPECT_TRUE(err.ok());
}

TEST(VFile, ReadLineAcrossFills)
{
    TempFolder dir;
    // The CR LF falls on the boundary of the first fill (8191 bytes).
    const std::string first(8190, 'x');
    // The 8190 letters and the CR make up 8191 bytes, so the LF is the first byte of the second
    // fill. A reader that forgot the CR when refilling would report an empty line between the two.
    dir.write("l.txt", first + "\r\nsecond");
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("l.txt"), CVFile::kModeRead, err));
    // The capacity of 9000 leaves room for the 8190 characters and the terminator, so only the
    // fill boundary is tested here and not a cut line.
    EXPECT_EQ(read_lines(file, 9000), (std::vector<std::string>{first, "second"}));
}

TEST(VFile, ReadQuotedLine)
{
    TempFolder dir;
    // A break inside quotes belongs to the record and is kept as CR LF. The four bytes CR LF CR LF
    // after the first record produce no empty record, and the last record ends with its quote
    // still open.
    dir.write("q.txt", "1,\"a\r\nb\"\r\n\r\n2,\"c\"\n3,\"open");
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("q.txt"), CVFile::kModeRead, err));
    char line[64];
    file.read_quoted_line(line, sizeof line, err);
    EXPECT_STREQ(line, "1,\"a\r\nb\"");
    file.read_quoted_line(line, sizeof line, err);
    EXPECT_STREQ(line, "2,\"c\"");
    file.read_quoted_line(line, sizeof line, err);
    EXPECT_STREQ(line, "3,\"open\""); // the closing quote is supplied
    EXPECT_TRUE(err.ok());
    EXPECT_TRUE(file.at_end());

    ASSERT_TRUE(file.open(dir.model("q.txt"), CVFile::kModeRead, err));
    // With three usable places the cut falls right after the opening quote. No closing quote is
    // supplied here, unlike at the end of the file, and the cut is reported with code 29.
    EXPECT_EQ(file.read_quoted_line(line, 4, err), 3u);
    EXPECT_STREQ(line, "1,\"");
    EXPECT_EQ(err.get_code(), 29);
}

TEST(VFile, ContentSumsDependOnlyOnTheBytes)
{
    TempFolder dir;
    const std::string bytes = pattern_bytes(20001); // fills of 8191 bytes start at odd positions
    dir.write("s.bin", bytes);
    // The pair holds the odd sum first and the even sum second, computed from the whole content at
    // once as the reference for every piece size.
    const auto expected = expected_sums(bytes);
    // Since 8191 is odd, the second fill starts at an odd file position. Counting odd and even
    // from the start of the buffer would swap the sums there, whatever the piece size.
    for (const std::size_t piece : {1u, 7u, 4096u, 30000u})
    {
        SCOPED_TRACE(piece);
        CVFile file;
        CError err;
        ASSERT_TRUE(file.open(dir.model("s.bin"), CVFile::kModeRead, err));
        read_all(file, piece, err);
        EXPECT_EQ(file.odd_sum(), expected.first);
        EXPECT_EQ(file.even_sum(), expected.second);
    }

    // Small fills first (read_byte takes 15 bytes at a time and is not counted), then the rest
    // through read: each byte still goes to the sum of its position in the file.
    CVFile file;
    CError err;
    // This call opens without filling, so the first fill is made by read_byte and has its small
    // size.
    ASSERT_TRUE(file.verify_local_external(dir.model_forward("s.bin"), err));
    // Twenty single bytes need two fills of 15, which leaves 10 bytes in the buffer. The read that
    // follows must hand these out first and count them at their positions in the file.
    for (int i = 0; i < 20; ++i)
        file.read_byte();
    const std::string rest = read_all(file, 4096, err);
    ASSERT_EQ(rest, bytes.substr(20));
    // The expected sums are those of the whole file less those of its first 20 bytes. The
    // subtraction is valid because the head starts at position 0, so its odd and even places match
    // those of the file.
    auto tail = expected_sums(bytes);
    const auto head = expected_sums(bytes.substr(0, 20));
    tail.first -= head.first;
    tail.second -= head.second;
    EXPECT_EQ(file.odd_sum(), tail.first);
    EXPECT_EQ(file.even_sum(), tail.second);

    file.reset();
    EXPECT_EQ(file.odd_sum(), 0);
    EXPECT_EQ(file.even_sum(), 0);
}

TEST(VFile, OpenModes)
{
    TempFolder dir;
    dir.write("a.htm", "old contents");
    CVFile file;
    CError err;

    ASSERT_TRUE(file.open(dir.model("a.htm"), CVFile::kModeCreate, err));
    ASSERT_TRUE(file.write("new", 3, err));
    ASSERT_TRUE(file.close(err));
    EXPECT_EQ(dir.contents("a.htm"), "new"); // mode 2 empties an existing file
    EXPECT_EQ(file.path(), dir.model("a.htm"));

    ASSERT_TRUE(file.open(dir.model_forward("a.htm"), CVFile::kModeWriteExisting, err));
    ASSERT_TRUE(file.write("N", 1, err));
    ASSERT_TRUE(file.close(err));
    EXPECT_EQ(dir.contents("a.htm"), "New");    // mode 1 writes from the start, keeps the rest
    EXPECT_EQ(file.path(), dir.model("a.htm")); // stored with backslashes

    // Code 3 means the last name is missing from a folder that exists. Code 18 means the way to it
    // fails, also when a file stands where a folder is needed, as in a.htm\b.htm, or when the path
    // names a network share. Another drive gives 19.
    const struct
    {
        std::string path;
        int mode;
        int code;
    } failures[] = {
        {dir.model("missing.htm"), CVFile::kModeWriteExisting, 3},
        {dir.model("missing.htm"), CVFile::kModeRead, 3},
        {dir.model("no\\such\\a.htm"), CVFile::kModeRead, 18},
        {dir.model("no\\a.htm"), CVFile::kModeCreate, 18},
        {dir.model("a.htm\\b.htm"), CVFile::kModeRead, 18},
        {dir.model(""), CVFile::kModeRead, 14}, // a folder is not a file
        {"D:\\site\\a.htm", CVFile::kModeRead, 19},
        {"\\\\host\\share\\a.htm", CVFile::kModeRead, 18},
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE(c.path);
        err.reset();
        EXPECT_FALSE(file.open(c.path, c.mode, err));
        EXPECT_EQ(err.get_code(), c.code);
        // The same object is used for all rows, so a failed open must leave it closed and ready
        // for the next attempt.
        EXPECT_FALSE(file.is_local_open());
    }
}

TEST(VFile, CopyThroughReadAndWriteIsExact)
{
    TempFolder dir;
    const std::string bytes = pattern_bytes(50000);
    dir.write("src.bin", bytes);
    CVFile in;
    CVFile out;
    CError err;
    ASSERT_TRUE(in.open(dir.model("src.bin"), CVFile::kModeRead, err));
    ASSERT_TRUE(out.open(dir.model("dst.bin"), CVFile::kModeCreate, err));
    char block[4096];
    for (;;)
    {
        std::size_t count = sizeof block;
        const bool end = in.read(block, count, err);
        // The block is written before the end is tested, because the read that reports the end can
        // still have delivered bytes. 50000 bytes are twelve blocks of 4096 and 848 more, and that
        // remainder must not be lost.
        ASSERT_TRUE(out.write(block, count, err));
        if (end && in.at_end())
            break;
    }
    ASSERT_TRUE(out.close(err));
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(dir.contents("dst.bin"), bytes);
}

TEST(VFile, LocalLinksMustUseForwardSlashes)
{
    TempFolder dir;
    dir.write("a.htm", "<html>");
    CVFile file;
    CError err;
    // Refused at once, though the file exists.
    EXPECT_FALSE(file.verify_local_external(dir.model("a.htm"), err));
    EXPECT_EQ(err.get_code(), 12);
    EXPECT_EQ(err.get_subject(), dir.model("a.htm"));
    err.reset();
    EXPECT_FALSE(file.open_local_link(dir.model("a.htm"), err));
    EXPECT_EQ(err.get_code(), 12);

    err.reset();
    ASSERT_TRUE(file.verify_local_external(dir.model_forward("a.htm"), err));
    EXPECT_TRUE(file.is_local_open());
    EXPECT_EQ(file.unread().size(), 0u); // not filled
    // Peeking makes the first fill and does not take the byte.
    EXPECT_EQ(file.peek_byte(), '<');

    EXPECT_FALSE(file.verify_local_external(dir.model_forward("b.htm"), err));
    EXPECT_EQ(err.get_code(), 12);
    EXPECT_EQ(err.get_subject(), dir.model_forward("b.htm"));
    EXPECT_FALSE(file.verify_local_external(dir.model_forward(""), err)); // a folder
    EXPECT_EQ(err.get_code(), 12);

    err.reset();
    // Unlike verify_local_external, this call reads the first fill itself, so the content is
    // visible without a peek or a read.
    ASSERT_TRUE(file.open_local_link(dir.model_forward("a.htm"), err));
    EXPECT_EQ(file.unread(), "<html>"); // filled at once
}

TEST(VFile, EmptyFileIsAtEndAtOnce)
{
    TempFolder dir;
    dir.write("e.htm", "");
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("e.htm"), CVFile::kModeRead, err));
    EXPECT_TRUE(file.at_end());
    char buffer[8];
    std::size_t count = 7;
    EXPECT_TRUE(file.read(buffer, count, err));
    EXPECT_EQ(count, 0u);
    // A zero from read_byte could also be a byte of the file. take_byte reports the end through
    // its result instead, and reaching the end leaves the error record ok.
    EXPECT_EQ(file.read_byte(), 0);
    unsigned char byte = 1;
    EXPECT_FALSE(file.take_byte(byte));
    EXPECT_TRUE(err.ok());
}

TEST(VFile, InjectedFaultsGiveTheirCodes)
{
    TempFolder dir;
    dir.write("a.htm", "contents");
    const struct
    {
        FileOp op;
        int error_number;
        int code;
    } cases[] = {
        {FileOp::Open, EACCES, 14},  {FileOp::Open, EPERM, 14},     {FileOp::Open, EBUSY, 16},
        {FileOp::Open, ETXTBSY, 16}, {FileOp::Open, ENOLCK, 17},    {FileOp::Open, EROFS, 15},
        {FileOp::Open, EMFILE, 5},   {FileOp::Open, ENOMEDIUM, 21},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error_number);
        // A fault stays set for its operation until it is cleared, so it is placed right before
        // the open it is meant for.
        set_file_fault_for_testing(c.op, c.error_number);
        CVFile file;
        CError err;
        EXPECT_FALSE(file.open(dir.model("a.htm"), CVFile::kModeRead, err));
        EXPECT_EQ(err.get_code(), c.code);
        EXPECT_EQ(err.get_subject(), dir.model("a.htm"));
        // Codes 14 to 17 count as sharing problems, so EMFILE (5) and ENOMEDIUM (21) are file
        // errors but not sharing problems.
        EXPECT_EQ(is_sharing_problem(err), c.code >= 14 && c.code <= 17);
        EXPECT_TRUE(err.is_file_error());
        // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line and
        // the fault does not leak into the next row or test.
        clear_file_faults_for_testing();
    }
}

TEST(VFile, FailedReadIsAFileErrorNotTheEnd)
{
    TempFolder dir;
    dir.write("a.htm", pattern_bytes(20000));
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("a.htm"), CVFile::kModeRead, err));
    // The open has already made the first fill, so the fault hits the second one. The fault
    // remains set and also meets the open of the other file below.
    set_file_fault_for_testing(FileOp::Read, EIO);
    std::vector<char> buffer(30001);
    std::size_t count = 30000;
    EXPECT_TRUE(file.read(buffer, count, err)); // stops: no reader loops on a broken file
    EXPECT_EQ(count, 8191u);                    // the first fill arrived before the fault
    EXPECT_EQ(err.get_code(), 7);
    EXPECT_EQ(err.get_subject(), dir.model("a.htm"));
    CError status;
    // The file keeps the failure as its own status, so it can be asked for later without the
    // CError that was passed to read.
    file.copy_status(status);
    EXPECT_EQ(status.get_code(), 7);

    // A failure on the first fill fails the open itself.
    CVFile other;
    err.reset();
    EXPECT_FALSE(other.open(dir.model("a.htm"), CVFile::kModeRead, err));
    EXPECT_EQ(err.get_code(), 7);

    // And a line reader reports it too.
    clear_file_faults_for_testing();
    // Opening in this way reads nothing, so the fault can be set between the open and the first
    // fill that read_line makes.
    ASSERT_TRUE(other.verify_local_external(dir.model_forward("a.htm"), err));
    set_file_fault_for_testing(FileOp::Read, EIO);
    char line[16];
    err.reset();
    other.read_line(line, sizeof line, err);
    EXPECT_EQ(err.get_code(), 7);
}

TEST(VFile, WriteAndCloseFailures)
{
    TempFolder dir;
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("w.txt"), CVFile::kModeCreate, err));
    set_file_fault_for_testing(FileOp::Write, ENOSPC);
    EXPECT_FALSE(file.write("abc", 3, err));
    EXPECT_EQ(err.get_code(), 6);
    // The write fault is removed first, so the close below meets only its own fault.
    clear_file_faults_for_testing();

    set_file_fault_for_testing(FileOp::Close, EIO);
    err.reset();
    EXPECT_FALSE(file.close(err));
    EXPECT_EQ(err.get_code(), 7);
    EXPECT_FALSE(file.is_local_open()); // released all the same
    clear_file_faults_for_testing();

    // Nothing open: nothing can be written.
    err.reset();
    EXPECT_FALSE(file.write("abc", 3, err));
    EXPECT_EQ(err.get_code(), 8);
}

TEST(VFile, ErrnoTable)
{
    // The file and folder columns differ only for ENOMEDIUM, which is 21 for a file and 7 for a
    // folder. EINVAL and even 0 give the general code 7.
    const struct
    {
        int error_number;
        int file_code;
        int folder_code;
    } cases[] = {
        {ENOENT, 3, 3},  {ENOTDIR, 18, 18}, {EMFILE, 5, 5},   {ENFILE, 5, 5},    {EACCES, 14, 14},
        {EPERM, 14, 14}, {EISDIR, 14, 14},  {ENODEV, 19, 19}, {EROFS, 15, 15},   {ENOMEDIUM, 21, 7},
        {EBUSY, 16, 16}, {ETXTBSY, 16, 16}, {ENOLCK, 17, 17}, {EDEADLK, 17, 17}, {ENOSPC, 6, 6},
        {EDQUOT, 6, 6},  {EIO, 7, 7},       {EINVAL, 7, 7},   {0, 7, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error_number);
        EXPECT_EQ(code_for_errno(c.error_number), c.file_code);
        EXPECT_EQ(code_for_errno(c.error_number, FileErrorTable::Folders), c.folder_code);
    }
    CError err;
    EXPECT_TRUE(report_file_error(err, "copy", "C:\\a.htm", "CTransaction", EACCES));
    EXPECT_EQ(err.get_code(), 14);
    EXPECT_EQ(err.get_subject(), "C:\\a.htm");
    // Code 4 is a sharing problem too, although no errno in the table above leads to it.
    for (const int code : {4, 14, 15, 16, 17})
    {
        err.set(code, "Test", "t", "");
        EXPECT_TRUE(is_sharing_problem(err)) << code;
    }
    // 82 is the code of a record without an error, so success must not be taken for a sharing
    // problem either.
    for (const int code : {3, 5, 6, 7, 18, 82})
    {
        err.set(code, "Test", "t", "");
        EXPECT_FALSE(is_sharing_problem(err)) << code;
    }
}

// Each failed construction throws a record of its own, so readers that fail together on
// several threads never share one (the process-wide record stays untouched).
TEST(VFile, OutOfMemoryInTheConstructorThrowsARecordByValue)
{
    // Starting from a clean process-wide record makes the check at the end meaningful: it is still
    // ok only if no thread wrote its failure there.
    process_error().reset();
    CVFile::fail_allocation_for_testing(true);
    constexpr int kThreads = 4;
    // Both vectors get their full size before any thread starts, and each thread writes only to
    // its own index, so no lock is needed and no element moves.
    std::vector<CError> caught(kThreads);
    std::vector<int> throws(kThreads, 0);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    try
                    {
                        CVFile file;
                    }
                    catch (const CError& err)
                    {
                        // The record is copied out because the thrown object does not outlive its
                        // handler.
                        caught[static_cast<std::size_t>(t)] = err;
                        ++throws[static_cast<std::size_t>(t)];
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    // The switch is turned back only after all threads have joined; earlier, some of the 50
    // constructions per thread could succeed and the counts would fall short.
    CVFile::fail_allocation_for_testing(false);
    for (int t = 0; t < kThreads; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(throws[static_cast<std::size_t>(t)], 50);
        EXPECT_EQ(caught[static_cast<std::size_t>(t)].get_code(), 29);
        EXPECT_EQ(caught[static_cast<std::size_t>(t)].get_subject(), "UNKNOWN");
    }
    EXPECT_TRUE(process_error().ok());
    CVFile file; // construction works again
    EXPECT_FALSE(file.is_local_open());
}

TEST(VFile, CancelClosesTheFileAndEndsTheData)
{
    TempFolder dir;
    dir.write("a.htm", pattern_bytes(20000));
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("a.htm"), CVFile::kModeRead, err));
    // Cancelling closes the file but keeps the bytes already buffered. Of the 20000 bytes only the
    // first fill of 8191 can still be read, and then the data ends without an error.
    file.set_cancel(1, err);
    EXPECT_EQ(file.cancel_flag(), 1);
    EXPECT_FALSE(file.is_local_open());
    std::vector<char> buffer(30001);
    std::size_t count = 30000;
    EXPECT_TRUE(file.read(buffer, count, err));
    EXPECT_EQ(count, 8191u); // what was already in the buffer
    EXPECT_TRUE(file.at_end());
    EXPECT_TRUE(err.ok());
    file.reset();
    EXPECT_EQ(file.cancel_flag(), 0);
}

TEST(VFile, TokenReaderBufferAccess)
{
    TempFolder dir;
    // The content is 8503 bytes long. The first fill ends 188 letters into the run of 'c', and the
    // second brings the other 312.
    const std::string bytes = std::string(8000, 'a') + "<b>" + std::string(500, 'c');
    dir.write("t.htm", bytes);
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("t.htm"), CVFile::kModeRead, err));
    std::string seen;
    while (file.fill_if_used_up())
    {
        const std::string_view part = file.unread();
        // Looking one place behind the view is allowed only because each fill ends with a zero
        // that is not counted in its size.
        EXPECT_EQ(part.data()[part.size()], '\0'); // the fill is zero-terminated
        seen.append(part);
        // The part is appended before it is consumed, since the view points into the buffer that
        // the next fill overwrites. Without consume the buffer would not be used up and the loop
        // would see the same part again.
        file.consume(part.size());
    }
    EXPECT_EQ(seen, bytes);
    EXPECT_TRUE(file.at_end());
    const auto expected = expected_sums(bytes);
    EXPECT_EQ(file.odd_sum(), expected.first);
    EXPECT_EQ(file.even_sum(), expected.second);
    EXPECT_TRUE(file.buffer_status().ok());
}

TEST(VFile, CancelFromAnotherThreadWhileReading)
{
    TempFolder dir;
    // 4 MiB are 65536 blocks of 64 bytes, which makes it likely that the reader is still at work
    // when the cancel arrives.
    dir.write("big.bin", pattern_bytes(std::size_t{4} * 1024 * 1024));
    CVFile file;
    CError err;
    ASSERT_TRUE(file.open(dir.model("big.bin"), CVFile::kModeRead, err));
    std::atomic<bool> started{false};
    std::thread reader(
        [&]
        {
            // The reader has its own record, so the two threads share the file but no CError.
            CError read_err;
            char block[64];
            std::size_t total = 0;
            for (;;)
            {
                std::size_t count = sizeof block;
                const bool end = file.read(block, count, read_err);
                total += count;
                // Set after the first completed read, so the cancel cannot come before reading has
                // begun.
                started = true;
                if (end && file.at_end())
                    break;
            }
            EXPECT_TRUE(read_err.ok());
            // The reader may finish before the cancel or be cut off by it, so only an upper limit
            // can be checked.
            EXPECT_LE(total, 4u * 1024 * 1024);
        });
    while (!started)
        std::this_thread::yield();
    CError cancel_err;
    file.set_cancel(1, cancel_err);
    reader.join();
    EXPECT_TRUE(cancel_err.ok());
    EXPECT_FALSE(file.is_local_open());
}

namespace
{
// Runs an open that must not wait; should it wait all the same, the FIFO gets a peer so the
// test fails instead of hanging.
bool open_without_waiting(const std::string& fifo, const std::function<bool()>& open)
{
    std::promise<bool> result;
    std::future<bool> done = result.get_future();
    std::thread opener([&] { result.set_value(open()); });
    const bool in_time = done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!in_time)
    {
        // On Linux, opening a FIFO for both reading and writing does not wait and provides both
        // ends, which releases an opener stuck in either direction.
        const int peer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (peer >= 0)
            ::close(peer);
    }
    // The thread uses locals of this function by reference, so it has to be joined before the
    // return, also after a timeout.
    opener.join();
    done.get();
    return in_time;
}

// Sets the case flag for a scope and restores the old value at its end, also when a failed ASSERT
// leaves the test early. It cannot be copied, since a second object would restore the flag again.
class CaseSensitivity
{
public:
    explicit CaseSensitivity(int flag) : m_old(is_case_sensitive()) { set_case_sensitive(flag); }
    ~CaseSensitivity() { set_case_sensitive(m_old); }
    CaseSensitivity(const CaseSensitivity&) = delete;
    CaseSensitivity& operator=(const CaseSensitivity&) = delete;

private:
    int m_old;
};
} // namespace

TEST(VFile, OnlyRegularFilesOpenAndSpecialOnesNeverBlock)
{
    TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.native("pipe.htm").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.native("sock.htm");
    // sun_path is a short fixed array, so the length is checked before the copy, which includes
    // the terminator.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // Binding alone creates the socket file; nothing has to listen on it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    dir.write("page.htm", "<html>page</html>");

    const std::string fifo = dir.native("pipe.htm");
    const std::string special[] = {dir.model("pipe.htm"), dir.model("sock.htm"), "C:\\dev\\null"};
    for (const std::string& path : special)
    {
        SCOPED_TRACE(path);
        for (const int mode : {CVFile::kModeRead, CVFile::kModeWriteExisting, CVFile::kModeCreate})
        {
            SCOPED_TRACE(mode);
            CVFile file;
            CError err;
            EXPECT_TRUE(open_without_waiting(fifo, [&] { return !file.open(path, mode, err); }));
            EXPECT_EQ(err.get_code(), 14);
            EXPECT_FALSE(file.is_local_open());
        }
        CVFile file;
        CError err;
        std::string forward = path;
        // Links with backslashes are refused with code 12 whatever they name, so the slashes are
        // turned to make the kind of file the reason for the refusal.
        std::replace(forward.begin(), forward.end(), '\\', '/');
        EXPECT_TRUE(
            open_without_waiting(fifo, [&] { return !file.verify_local_external(forward, err); }));
        EXPECT_EQ(err.get_code(), 12);
    }
    ::close(listener);

    // A walk over the folder reads past them: each entry that is not a folder is opened, the
    // special ones are refused and the page is read.
    CError err;
    CDirectory find(dir.model("*.*"), err);
    ASSERT_TRUE(err.ok());
    std::vector<std::pair<std::string, int>> seen;
    // The constructor already stands on the first entry, so the body runs before next_file. The
    // record ends the loop once there are no more entries, which is why the opens use a separate
    // one.
    for (; err.ok(); find.next_file(err))
    {
        if (find.is_directory())
            continue;
        CVFile file;
        CError open_err;
        EXPECT_TRUE(open_without_waiting(fifo,
                                         [&]
                                         {
                                             file.open(dir.model(find.name()), CVFile::kModeRead,
                                                       open_err);
                                             return true;
                                         }));
        seen.emplace_back(find.name(), open_err.get_code());
    }
    // A folder walk promises no particular order, so the entries are sorted before the comparison.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::string, int>> expected = {
        {"page.htm", 82}, {"pipe.htm", 14}, {"sock.htm", 14}};
    EXPECT_EQ(seen, expected);
}

TEST(VFile, NamesAreFoundCaseBlindWhileTheSiteIsNotCaseSensitive)
{
    TempFolder dir;
    dir.write("Index.HTML", "index");
    std::filesystem::create_directory(dir.native("Images"));
    dir.write("Images/Logo.GIF", "logo");
    dir.write("Dup.txt", "upper first"); // "D" sorts before "d"
    // This is a second file only where the file system itself distinguishes case; both names match
    // dup.txt, and the one that sorts first must win.
    dir.write("dUP.txt", "lower first");
    dir.write("DATA", "a file, not the folder"); // sorts before "Data" but is no folder
    std::filesystem::create_directory(dir.native("Data"));
    dir.write("Data/x.txt", "in the folder");

    // With exact names a wrong case in the file name gives 3, and in a folder name 18. For
    // images/none.gif the blind search finds the folder and misses only the file, so 18 becomes 3.
    const struct
    {
        const char* name;
        int blind_code;      // with the flag 0 (82: opened)
        const char* content; // what the blind open reads
        int exact_code;      // with the flag 1
    } cases[] = {
        {"index.html", 82, "index", 3},      {"images/logo.gif", 82, "logo", 18},
        {"IMAGES/LOGO.gif", 82, "logo", 18}, {"Images/Logo.GIF", 82, "logo", 82},
        {"dup.txt", 82, "upper first", 3},   {"data/x.txt", 82, "in the folder", 18},
        {"images/none.gif", 3, "", 18},      {"nothing/logo.gif", 18, "", 18},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            CaseSensitivity blind(0);
            CVFile file;
            CError err;
            file.open(dir.model(c.name), CVFile::kModeRead, err);
            EXPECT_EQ(err.get_code(), c.blind_code);
            if (err.ok())
            {
                EXPECT_EQ(read_all(file, 100, err), c.content);
            }
            CVFile link;
            CError link_err;
            // Links follow the same flag, so one verifies exactly when the open of the same name
            // succeeded.
            EXPECT_EQ(link.verify_local_external(dir.model_forward(c.name), link_err),
                      c.blind_code == 82);
        }
        CaseSensitivity exact(1);
        CVFile file;
        CError err;
        file.open(dir.model(c.name), CVFile::kModeRead, err);
        EXPECT_EQ(err.get_code(), c.exact_code);
    }

    // A created file goes into the real folder under the name it was given.
    CaseSensitivity blind(0);
    CVFile file;
    CError err;
    // "images" is resolved to the existing folder Images, while the new file name has no match and
    // is used as given.
    ASSERT_TRUE(file.open(dir.model("images/new.txt"), CVFile::kModeCreate, err));
    ASSERT_TRUE(file.write("new", 3, err));
    ASSERT_TRUE(file.close(err));
    EXPECT_EQ(dir.contents("Images/new.txt"), "new");
}
