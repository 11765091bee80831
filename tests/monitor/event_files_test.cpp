// The per-event files, their clean-up, the report-folder clean-up and the date macros.
#include "monitor_test_support.h"

#include "monitor/event_files.h"
#include "monitor/monitor_event.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

// Sets the time stamp to the exact second, so that an age right at a day boundary cannot drift
// across it while the test runs.
void set_age(const std::string& path, std::int64_t now, std::int64_t seconds)
{
    // The first entry is the access time and the second the modification time; the nanoseconds
    // stay zero. A link would get the stamp itself, not its target.
    timespec times[2]{};
    times[0].tv_sec = static_cast<time_t>(now - seconds);
    times[1].tv_sec = static_cast<time_t>(now - seconds);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}
} // namespace

using EventFiles = MonitorTest;

// The id 26 is 1a in hexadecimal. In the record names the digit after "~t" is the record's index,
// and the decimal id follows the dash.
TEST_F(EventFiles, NamesCarryTheIdInHexadecimalAndTheRecordsInDecimal)
{
    CMonitorEvent e;
    e.id = 26;
    const std::string folder = monitor_values().events_folder;
    EXPECT_EQ(temp_list_path(e), folder + "~t1a.qxl");
    EXPECT_EQ(site_map_path(e), folder + "~t1a.vpx");
    EXPECT_EQ(results_text_path(e), folder + "~t1a.txt");
    EXPECT_EQ(compare_page_path(e), folder + "~t1a.htm");
    EXPECT_EQ(site_record_path(e, 0), folder + "~t0-26.rec");
    EXPECT_EQ(site_record_path(e, 1), folder + "~t1-26.rec");
}

// The list holds one path per line. The missing file stands between the two real ones to show that
// a failed removal does not stop the rest.
TEST_F(EventFiles, TemporaryFilesGoWithTheirList)
{
    CMonitorEvent e;
    e.id = 26;
    const std::string a = root() + "/heap-a";
    const std::string b = root() + "/heap-b";
    const std::string kept = root() + "/not-listed";
    for (const std::string& p : {a, b, kept})
        write_text_file(p, "x");
    // The last line has no line break: its file goes as well.
    write_text_file(temp_list_path(e), a + "\n" + root() + "/missing\n" + b);
    e.delete_temp_files();
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(exists(temp_list_path(e)));
    EXPECT_TRUE(exists(kept));
    e.delete_temp_files(); // no list: nothing happens
}

TEST_F(EventFiles, ResultFilesOfAnEvent)
{
    CMonitorEvent e;
    e.id = 26;
    const std::string folder = monitor_values().events_folder;
    const std::vector<std::string> own = {"~t1a.vpx",   "~t1a.txt",   "~t0-26.rec",
                                          "~t1-26.rec", "~t1a.qxl",   "~t1a.htm",
                                          "~t1a_a.htm", "~t1a_d.htm", "~t1a_m.htm"};
    for (const std::string& name : own)
        write_text_file(folder + name, "x");
    // Id 27 is 1b, so this name differs from the event's own in a single digit and shows that the
    // clean-up matches the whole id.
    write_text_file(folder + "~t1b.vpx", "another event's");
    e.make_reports = 1;
    e.delete_result_files();
    EXPECT_TRUE(exists(folder + "~t1a.htm")) << "an event with reports leaves the pages";
    EXPECT_FALSE(exists(folder + "~t1a.vpx"));
    // The second call finds some files already gone and must still remove the pages the first one
    // left.
    e.make_reports = 0;
    e.delete_result_files();
    for (const std::string& name : own)
        EXPECT_FALSE(exists(folder + name)) << name;
    EXPECT_TRUE(exists(folder + "~t1b.vpx"));
}

TEST_F(EventFiles, ReportFolderKeepsWhatIsYoungerThanTheLimit)
{
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    set_now(now);
    const std::string reports = root() + "/reports/";
    std::filesystem::create_directories(reports + "old/inner/readonly");
    write_text_file(reports + "old/inner/readonly/page.htm", "x");
    write_text_file(reports + "young.htm", "x");
    write_text_file(reports + "old.htm", "x");
    write_text_file(reports + "_id.dat", "x");
    // Age counts in whole days: 10 days and 23 hours is still 10, within the limit, while exactly
    // 11 days is over it.
    set_age(reports + "young.htm", now, 10L * 86400 + 23L * 3600);
    set_age(reports + "old.htm", now, 11L * 86400);
    // Far beyond the limit, yet it stays, so its name and not its age decides.
    set_age(reports + "_id.dat", now, 400L * 86400);
    // Only the outer folder is aged. What lies inside was just created, so the folder's own stamp
    // decides for the whole of it. The stamp is set after filling, because adding entries to a
    // folder renews it.
    set_age(reports + "old", now, 30L * 86400);
    ::chmod((reports + "old/inner/readonly").c_str(), 0500);
    CMonitorEvent e;
    e.report_folder = reports;
    e.clean_report_folder(10);
    EXPECT_TRUE(exists(reports + "young.htm"));
    EXPECT_FALSE(exists(reports + "old.htm"));
    EXPECT_TRUE(exists(reports + "_id.dat"));
    EXPECT_FALSE(exists(reports + "old")) << "a read-only folder inside goes with its content";
}

// The given folder itself stays and only its content goes. The link sits one level down, so the
// recursion has to recognise it too.
TEST_F(EventFiles, FolderTreeRemovesLinksWithoutFollowingThem)
{
    const std::string outside = root() + "/outside";
    std::filesystem::create_directories(outside);
    write_text_file(outside + "/precious", "x");
    const std::string tree = root() + "/tree";
    std::filesystem::create_directories(tree + "/sub");
    std::filesystem::create_directory_symlink(outside, tree + "/sub/link");
    delete_folder_tree(tree);
    EXPECT_TRUE(exists(tree));
    EXPECT_FALSE(exists(tree + "/sub"));
    EXPECT_TRUE(exists(outside + "/precious"));
}

TEST_F(EventFiles, DateMacros)
{
    struct Case
    {
        int year, month, day;
        const char* text;
        const char* expected;
    };
    // An offset moves the date before it is formatted. One month before 31 March is 31 February,
    // which runs over into March: the 3rd in 2001, the 2nd in the leap year 2000. An offset
    // without a unit, or with an unknown one such as "2x9", leaves the date alone. "%H" gives the
    // hour, 12, and a macro with no closing bracket runs to the end of the text.
    const Case cases[] = {
        {1999, 12, 15, "access$(yyyymmdd).log", "access19991215.log"},
        {2000, 3, 1, "$(yyyymmdd-1d)", "20000229"},
        {2001, 3, 31, "$(mmdd-1m)", "0303"},
        {2000, 3, 31, "$(mmdd-1m)", "0302"},
        {1999, 12, 25, "$(yymmdd+2w)", "000108"},
        {2000, 1, 1, "ex$(yyyymmdd-1d).log", "ex19991231.log"},
        {1999, 12, 15, "$(yyyymm+1m)", "200001"},
        {2000, 1, 15, "$(yyyymm-13m)", "199812"},
        {2000, 2, 29, "$(yyyymmdd+1m)", "20000329"},
        {1999, 12, 15, "$(yyyymmdd-3)", "19991215"},
        {1999, 12, 15, "$(yyyymmdd+2x9)", "19991215"},
        {1999, 12, 15, "$(dd.mm.yy) and $(yyyy)", "15.12.99 and 1999"},
        {1999, 12, 15, "log$(%Hyy).txt", "log1299.txt"},
        {1999, 12, 15, "no macros at all", "no macros at all"},
        {1999, 12, 15, "open$(yyyy", "open1999"},
    };
    for (const Case& c : cases)
    {
        // Noon keeps the date clear of a day boundary and supplies the 12 that the "%H" case
        // expects.
        set_now(local_time(c.year, c.month, c.day, 12, 0));
        EXPECT_EQ(expand_name_macros(c.text), c.expected) << c.text;
    }
    set_now(local_time(1999, 12, 15, 12, 0));
    // Blanks inside the macro and the one right before it both disappear, so this gives the same
    // name as the form without blanks.
    std::string with_blanks = "/var/log/ex $(yy mm dd).log";
    std::string without = "/var/log/ex$(yymmdd).log";
    expand_macros_in_place(with_blanks);
    expand_macros_in_place(without);
    EXPECT_EQ(with_blanks, "/var/log/ex991215.log");
    EXPECT_EQ(without, with_blanks);
    // The macro ends at the bracket that matches its first one, so the inner pair stays in the
    // result. The blank in the folder name is not next to the macro and is kept.
    std::string nested = "C:\\logs dir\\a$(yy(mm))";
    expand_macros_in_place(nested);
    EXPECT_EQ(nested, "C:\\logs dir\\a99(12)");
}
