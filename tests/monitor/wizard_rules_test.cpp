// The rules of sentix's wizard and dialogs that need no window: the recipient list's form and
// the address check, event names, the default report folder, the time limit's units, the size
// estimate, the report address, the FTP log address, the start-with-the-session entry and what
// an edit keeps of an event.
#include "monitor/event_files.h"
#include "monitor/event_list.h"
#include "monitor/wizard_rules.h"

#include "tests/monitor/monitor_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The check is strict and runs on a list that normalize_recipients has already tidied or that was
// typed in the same form, so the two functions are tested side by side: one cleans separators, the
// other judges each part.
TEST(WizardRules, RecipientsAreSeparatedByOneSemicolonAndABlankAndEachMustBeAnAddress)
{
    struct Case
    {
        const char* typed;
        const char* stored;
    };
    // Commas and semicolons both separate, and empty parts are dropped. In the second case the run
    // " ;, " before ann and " ;,; " between the names leave two parts, joined again by "; ". The
    // last case has no part at all and gives an empty string.
    for (const Case& c :
         {Case{"ann@example.org,bob@example.org", "ann@example.org; bob@example.org"},
          {" ;, ann@example.org ;,; bob@example.org ,", "ann@example.org; bob@example.org"},
          {"ann@example.org", "ann@example.org"},
          {" , ; ", ""}})
        EXPECT_EQ(normalize_recipients(c.typed), c.stored) << c.typed;

    // A host without a dot is enough, as in root@localhost. Empty labels in the host, a second @,
    // blanks, line breaks and the display-name form are refused.
    for (const char* good : {"ann@example.org", "a.b+c@mail.example.org", "root@localhost"})
        EXPECT_TRUE(is_mail_address(good)) << good;
    for (const char* bad : {"ann", "@example.org", "ann@", "ann@@example.org", "a@b@c",
                            "ann@example..org", "ann@.example.org", "ann@example.org.",
                            "ann@exa\r\nmple.org", "Ann <ann@example.org>", "ann@exam ple.org"})
        EXPECT_FALSE(is_mail_address(bad)) << bad;
    std::string bad;
    EXPECT_TRUE(check_recipients("ann@example.org; bob@example.org", bad));
    // The out parameter names the part that failed, here "bob", so that a message can quote it.
    EXPECT_FALSE(check_recipients("ann@example.org; bob", bad));
    EXPECT_EQ(bad, "bob");
}

class WizardEvents : public MonitorTest
{
};

// check_event_name returns 0 for a usable name and otherwise the number of a message: 631 for an
// empty name, 632 for a taken one, 633 for one with quotes. The last argument is the id of the
// event being named, which is left out of the search for duplicates; 999 must therefore differ
// from shop.id.
TEST_F(WizardEvents, NamesMustBeGivenUniqueWithCaseAndWithoutQuotes)
{
    CMonitorEvent shop;
    shop.name = "Shop";
    event_list().append(shop);
    EXPECT_EQ(check_event_name("", event_list(), 999), 631);
    EXPECT_EQ(check_event_name("Shop", event_list(), 999), 632);
    EXPECT_EQ(check_event_name("shop", event_list(), 999), 0) << "letter case tells names apart";
    EXPECT_EQ(check_event_name("Shop", event_list(), shop.id), 0) << "its own name";
    EXPECT_EQ(check_event_name("The \"shop\"", event_list(), 999), 633);
    EXPECT_EQ(event_name_message(632),
              "The event with the same name already exists. Please select another name.");
    // The list is reached through a function and is not a local of this test, so the event is
    // taken out again by hand.
    event_list().clear();
}

TEST(WizardRules, TheDefaultReportFolderIsMadeFromTheNameAndTheKindOfSite)
{
    // The colon and the question mark become underscores while the blank stays. The scheme is
    // matched without regard to case, and HTTPS shares the HTTP folder.
    EXPECT_EQ(default_report_folder("/opt/vorda", "Shop: new?", "HTTPS://shop.example/"),
              "/opt/vorda/Reports/Shop_ new_/HTTP/");
    // The slash at the end of the program folder is not doubled, and each of the seven characters
    // between the letters becomes one underscore. A drive path counts as a file.
    EXPECT_EQ(default_report_folder("/opt/vorda/", "a/b\\c|d*e\"f<g>h", "C:\\site\\index.html"),
              "/opt/vorda/Reports/a_b_c_d_e_f_g_h/File/");
}

TEST(WizardRules, TimeLimitsAreShownInTheLargestWholeUnit)
{
    struct Case
    {
        int seconds, unit, count;
    };
    // Unit 0 is hours, 1 minutes and 2 seconds. 5400 seconds is one and a half hours, so it falls
    // to 90 minutes; 61 is no whole number of minutes and stays in seconds.
    for (const Case& c : {Case{5400, 1, 90}, {3600, 0, 1}, {45, 2, 45}, {7200, 0, 2}, {61, 2, 61}})
    {
        // Neither -1 is a valid answer, so an output that is not written fails the test.
        int unit = -1;
        int count = -1;
        split_time_limit(c.seconds, unit, count);
        EXPECT_EQ(unit, c.unit) << c.seconds;
        EXPECT_EQ(count, c.count) << c.seconds;
        // Going back must give the same seconds, or opening and closing the dialog would change
        // the limit.
        EXPECT_EQ(time_limit_seconds(unit, count), c.seconds);
    }
    EXPECT_EQ(time_limit_maximum(0), 48);
    EXPECT_EQ(time_limit_maximum(1), 120);
    EXPECT_EQ(time_limit_maximum(2), 120);
}

TEST(WizardRules, StartsOutsideTheYears1998To2037AreRefusedAndNewEventsStartAtMidnight)
{
    EXPECT_TRUE(start_in_range(local_time(1998, 1, 1, 12, 0)));
    EXPECT_TRUE(start_in_range(local_time(2037, 12, 31, 12, 0)));
    EXPECT_FALSE(start_in_range(local_time(1997, 12, 31, 12, 0)));
    EXPECT_FALSE(start_in_range(local_time(2040, 6, 1, 12, 0)));
    // The result is the midnight strictly after the given time: 259205 goes to 345600, and so does
    // 259200, which is a midnight itself.
    EXPECT_EQ(next_midnight_utc(86400 * 3 + 5), 86400 * 4);
    EXPECT_EQ(next_midnight_utc(86400 * 3), 86400 * 4);
}

TEST(WizardRules, TheSlowPageEstimateAndTheReportAddress)
{
    // Both figures fit 2.25 KB for each second, with the fraction cut: 20 gives 45, and 999 gives
    // 2247.75, shown as 2,247.
    EXPECT_EQ(size_estimate_text("20"), "(Approx. 45 KB based on 28.8 bps throughput)");
    EXPECT_EQ(size_estimate_text("999"), "(Approx. 2,247 KB based on 28.8 bps throughput)");
    EXPECT_EQ(size_estimate_text(""), "");
    EXPECT_EQ(size_estimate_text("0"), "");
    EXPECT_EQ(prepare_report_url("reports.example.org\\shop"), "http://reports.example.org/shop/");
    // A scheme in capitals is recognised and kept as typed, so no second one is put in front.
    EXPECT_EQ(prepare_report_url("FILE:///srv/reports"), "FILE:///srv/reports/");
    EXPECT_EQ(prepare_report_url("https://r.example/"), "https://r.example/");
    EXPECT_EQ(prepare_report_url(""), "");
}

TEST(WizardRules, TheLogFilesFtpAddressIsSplitAndJoinedWithOneSeparator)
{
    std::string host, path;
    // The path keeps its leading slash, and the blanks inside $(...) pass through unchanged.
    split_ftp_address("ftp://logs.example.org/w3/$(yymmdd - 1d).log", host, path);
    EXPECT_EQ(host, "logs.example.org");
    EXPECT_EQ(path, "/w3/$(yymmdd - 1d).log");
    // Without a path the result is "/", not the path left in the variable by the call before.
    split_ftp_address("logs.example.org", host, path);
    EXPECT_EQ(path, "/");
    EXPECT_EQ(join_ftp_address("logs.example.org", "/w3/a.log"), "ftp://logs.example.org/w3/a.log");
    // Joining drops the slash at the end of either part, so a path of "/" alone adds nothing to
    // the host.
    EXPECT_EQ(join_ftp_address("FTP://logs.example.org/", "/w3/"), "FTP://logs.example.org/w3");
    EXPECT_EQ(join_ftp_address("logs.example.org", "/"), "ftp://logs.example.org");
    EXPECT_EQ(join_ftp_address("logs.example.org", "w3\\a.log"), "ftp://logs.example.org/w3/a.log");
}

TEST_F(WizardEvents, TheStartWithTheSessionEntryIsMadeOnceAndRemoved)
{
    ::setenv("XDG_CONFIG_HOME", (root() + "/config").c_str(), 1);
    // The path follows XDG_CONFIG_HOME, which has to be set before any of the entry functions is
    // called.
    const std::string entry = root() + "/config/autostart/sentix.desktop";
    EXPECT_EQ(autostart_entry_path(), entry);
    EXPECT_FALSE(autostart_entry_exists());
    ASSERT_TRUE(create_autostart_entry("/opt/vorda programs/sentix"));
    const std::string text = read_text_file(entry);
    // The program path holds a blank, so it must be quoted in Exec; the /hide argument stays
    // outside the quotes.
    EXPECT_NE(text.find("Exec=\"/opt/vorda programs/sentix\" /hide\n"), std::string::npos) << text;
    // An entry that exists is left as it is.
    write_text_file(entry, "[Desktop Entry]\nExec=mine\n");
    // True means that an entry is there, not that this call wrote it.
    ASSERT_TRUE(create_autostart_entry("/opt/sentix"));
    EXPECT_EQ(read_text_file(entry), "[Desktop Entry]\nExec=mine\n");
    EXPECT_TRUE(remove_autostart_entry());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(remove_autostart_entry()) << "nothing to remove";
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(WizardEvents, AnEditKeepsTheResultsUnlessTheKindOrASiteChanged)
{
    CMonitorEvent stored;
    stored.kind = kEventServerCheck;
    stored.sites[0].address = "http://a.example/";
    stored.successes = 3;
    stored.result = event_result::kSuccess;
    stored.last_finished = 1000;
    stored.next_run = 5000;
    // The log line carries the event's id, which is how a later reset finds the lines that belong
    // to it.
    append_event_log(static_cast<std::uint32_t>(stored.id), "t,Starting,Check server response,A");

    CMonitorEvent copy(stored);
    copy.every_count = 9;
    // False means that the history was kept. Only the interval differs here, so the counters and
    // the log stay while next_run is cleared.
    EXPECT_FALSE(apply_event_edit(stored, copy));
    EXPECT_EQ(stored.every_count, 9);
    EXPECT_EQ(stored.successes, 3);
    EXPECT_EQ(stored.next_run, 0) << "worked out afresh";
    EXPECT_EQ(event_log_lines().size(), 1u);

    // The copy starts again from the stored event, so the address is the one difference under
    // test.
    copy = stored;
    copy.sites[0].address = "http://b.example/";
    EXPECT_TRUE(apply_event_edit(stored, copy));
    EXPECT_EQ(stored.sites[0].address, "http://b.example/");
    // Results of the old address say nothing about the new one, so counters, results and times
    // return to their starting values.
    EXPECT_EQ(stored.successes, 0);
    EXPECT_EQ(stored.result, event_result::kNotCompleted);
    EXPECT_EQ(stored.previous_result, event_result::kFailure);
    EXPECT_EQ(stored.last_finished, 0);
    // The line stays in the log, and its first character becomes an asterisk.
    ASSERT_EQ(event_log_lines().size(), 1u);
    EXPECT_EQ(event_log_lines()[0][0], '*') << "the history lines are marked removed";
}
} // namespace
