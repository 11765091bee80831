// The event log's lines, their marking, the failures file, and the field reader of the lines.
#include "monitor_test_support.h"

#include "monitor/monitor_utilities.h"

#include "platform/folders.h"

#include <thread>

#include <sys/stat.h>

using EventLog = MonitorTest;

TEST_F(EventLog, LinesOfAnEventAndTheirMarking)
{
    CMonitorEvent e;
    // Ids are written as eight hexadecimal digits with leading zeros, so 0x1a begins its lines
    // with 0000001a.
    e.id = 0x1a;
    e.kind = kEventAnalyze;
    e.name = "Nightly";
    e.result = 1;
    // The clock is set by hand, so the time in the lines is known in advance.
    set_now(local_time(1999, 12, 15, 10, 30));
    e.log_message(110);
    e.log_message(111);
    // This call puts only the id and a comma before the text, so the caller supplies the time and
    // the other fields. The event's own log_text adds the time, the kind and the name itself.
    append_event_log(kDialupLogId, "10:31 12/15/99,Connection established,Dial-up connection,");
    e.log_text("a line\nbreak cannot split a line");
    const std::vector<std::string> lines = event_log_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "0000001a,10:30 12/15/99,Starting,Analyze site,Nightly");
    EXPECT_EQ(lines[1], "0000001a,10:30 12/15/99,Failure,Analyze site,Nightly");
    EXPECT_EQ(lines[2], "000fffff,10:31 12/15/99,Connection established,Dial-up connection,");
    EXPECT_EQ(lines[3],
              "0000001a,10:30 12/15/99,a line break cannot split a line,Analyze site,Nightly");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(event_log_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Marking replaces the first character of the event's lines with an asterisk and keeps their
    // length. Lines with another id stay as they were.
    mark_event_log_entries(0x1a);
    const std::vector<std::string> marked = event_log_lines();
    EXPECT_EQ(marked[0], "*000001a,10:30 12/15/99,Starting,Analyze site,Nightly");
    EXPECT_EQ(marked[2], lines[2]);

    std::FILE* file = open_event_log(0);
    ASSERT_NE(file, nullptr);
    std::string text;
    EXPECT_EQ(read_event_log_entry(file, text, true), static_cast<long>(kDialupLogId));
    EXPECT_EQ(text, "10:31 12/15/99,Connection established,Dial-up connection,");
    EXPECT_EQ(read_event_log_entry(file, text, true), -1);
    std::fclose(file);
}

TEST_F(EventLog, AShortLineEndsAReadingPass)
{
    // The middle line is shorter than the nine characters of an id and its comma. Reading gives -1
    // there, the same as at the end, so the third line is not reached.
    write_text_file(event_log_path(), "00000001,first\nshort\n00000002,never read\n");
    std::FILE* file = open_event_log(0);
    ASSERT_NE(file, nullptr);
    std::string text;
    EXPECT_EQ(read_event_log_entry(file, text, false), 1);
    EXPECT_EQ(read_event_log_entry(file, text, false), -1);
    std::fclose(file);
}

// Four threads write 200 lines each, and each thread uses one letter throughout. A line made of
// two writes would show a wrong length or a second letter.
TEST_F(EventLog, AppendsFromThreadsNeverInterleave)
{
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 200; ++i)
                    append_event_log(static_cast<std::uint32_t>(t),
                                     std::string(100, static_cast<char>('a' + t)));
            });
    for (std::thread& t : threads)
        t.join();
    const std::vector<std::string> lines = event_log_lines();
    ASSERT_EQ(lines.size(), 800u);
    for (const std::string& line : lines)
    {
        // Eight digits, a comma and 100 letters make 109 characters, so the letters begin at index
        // 9.
        ASSERT_EQ(line.size(), 109u);
        EXPECT_EQ(line.substr(9), std::string(100, line[9]));
    }
}

TEST_F(EventLog, FailuresFileIsReadOnceAndGone)
{
    const std::uint32_t job = 0x7a31;
    // Clears what an earlier run may have left under this fixed job number, so that the next line
    // reads a missing file, which gives an empty text.
    remove_job_folder(job);
    EXPECT_EQ(read_failures_file(job), "");
    const std::string path = job_failures_path(job);
    write_text_file(path, "ftp://a/x.log\r\nftp://b/y.log");
    // Reading also deletes the file, so the same failures cannot be reported twice.
    EXPECT_EQ(read_failures_file(job), "ftp://a/x.log\r\nftp://b/y.log");
    EXPECT_FALSE(std::filesystem::exists(path));
    remove_job_folder(job);
}

TEST_F(EventLog, FieldsOfALine)
{
    // The empty field between the two commas is passed over and gives no entry, so four fields
    // come out. A quoted field keeps its comma and loses its quotes.
    std::string_view cursor = "10:30 12/15/99,,Starting,\"Analyze, site\",Nightly";
    std::string field;
    std::vector<std::string> fields;
    while (next_csv_field(cursor, field, ','))
        fields.push_back(field);
    EXPECT_EQ(fields,
              (std::vector<std::string>{"10:30 12/15/99", "Starting", "Analyze, site", "Nightly"}));
    // A quote that is never closed ends the reading with false, and the caller's field keeps its
    // old value.
    std::string_view unclosed = "\"open,field";
    field = "unchanged";
    EXPECT_FALSE(next_csv_field(unclosed, field, ','));
    EXPECT_EQ(field, "unchanged");
}

TEST(MonitorUtilities, AddressesAndFolders)
{
    // The scheme and the host are lowered, and an address without a path gets a slash.
    std::string address = "HTTP://WWW.Example.ORG";
    lower_url_host(address, false);
    EXPECT_EQ(address, "http://www.example.org/");
    address = "HTTP://Example.ORG/Path/Page.HTM?Q=A";
    lower_url_host(address, false);
    EXPECT_EQ(address, "http://example.org/Path/Page.HTM?Q=A");
    // With true the path is lowered as well, but the query after the question mark keeps its case.
    lower_url_host(address, true);
    EXPECT_EQ(address, "http://example.org/path/page.htm?Q=A");
    address = "no-scheme/Path";
    lower_url_host(address, true);
    EXPECT_EQ(address, "no-scheme/Path");

    EXPECT_EQ(site_base_url("https://example.org/a/b.htm"), "https://example.org/");
    // A local path gives its folder, with backslashes turned into slashes. A text with neither a
    // scheme nor a folder gives an empty result.
    EXPECT_EQ(site_base_url("C:\\sites\\ann\\index.htm"), "C:/sites/ann/");
    EXPECT_EQ(site_base_url("nothing"), "");

    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/monitor-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    EXPECT_TRUE(create_folder_path(base + "/a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b/c"));
    EXPECT_TRUE(create_folder_path(base + "/a/b/c/"));
    // Only the part up to the last slash is created. What follows it is taken as a file name, and
    // the call still succeeds.
    EXPECT_TRUE(create_folder_path(base + "/x/last-part-not-made"));
    EXPECT_FALSE(std::filesystem::exists(base + "/x/last-part-not-made"));
    write_text_file(base + "/file", "x");
    // A plain file stands where a folder is needed, so the call fails.
    EXPECT_FALSE(create_folder_path(base + "/file/sub/"));
    std::filesystem::remove_all(base);
}
