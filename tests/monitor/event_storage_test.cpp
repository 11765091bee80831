// Events in the settings store: every field and its default, the stored text's form, the hidden
// password, damaged values, and the whole list written in one step.
#include "monitor_test_support.h"

#include "monitor/monitor_event.h"

#include "engine/read/site_info.h"
#include "engine/storage/scrambler.h"
#include "platform/profile.h"

namespace
{
// An event in which the stored fields differ from the values a new event has, so that a field lost
// in saving or loading shows up in the comparison. Add any new stored field here and in
// expect_same.
CMonitorEvent full_event()
{
    CMonitorEvent e;
    e.kind = kEventCompare;
    // A negative schedule kind has to come back with its sign.
    e.schedule_kind = -kScheduleWeekdays;
    e.start = 0x7e90;
    e.every_count = 12;
    e.every_unit = 3;
    // An uneven pattern, so that days stored in reverse or shifted by one would not compare equal.
    e.weekdays = {1, 0, 1, 0, 1, 1, 0};
    e.id = 0x2a;
    e.result = 13;
    e.previous_result = 4;
    e.successes = 17;
    e.failures = 3;
    e.unseen_failure = 1;
    e.last_started = 0x386d4380;
    e.last_finished = 0x386d43bc;
    e.notify_mode = 2;
    e.recipient = "ann@example.org; bob@example.org";
    e.use_smtp = 1;
    e.smtp_server = "mail.example.org:2525";
    e.from_address = "monitor@example.org";
    e.limit_enabled = 1;
    e.limit_seconds = 900;
    // Larger than a signed 32-bit number can hold, so reading it back as a signed value would not
    // do.
    e.results_sum = 0xfedcba98u;
    e.previous_results_sum = 0x1234u;
    e.report_folder = "/home/ann/reports/";
    e.last_report = "/home/ann/reports/index.htm";
    e.report_url = "http://example.org/reports/";
    e.make_reports = 1;
    // The comma is also the separator of the stored fields, and a percent sign could be mistaken
    // for a format, so both must survive the way through the text.
    e.name = "Nightly, with a comma and 100% sure";
    e.log_source.server = "ftp://logs.example.org/access$(yyyymmdd).log";
    e.log_source.username = "logger";
    // The byte above 127 checks that the password's hidden form does not depend on whether char is
    // signed.
    e.log_source.password = "s3cr\xe9t";
    e.failed_logs = "a.log\r\nb.log";
    e.sites[0].address = "http://example.org/";
    // The length is given because the text holds zero bytes, at which a plain literal would end: 8
    // bytes up to the last zero and 9 for "blob zero" make 17.
    e.sites[0].blob = std::string("VPXF\x06\0\0\0blob zero", 17);
    e.sites[1].address = "/home/ann/site.vpx";
    e.sites[1].blob = "blob one";
    return e;
}

// Compares field by field, so that a failure names the field. The next run is left out because it
// is not stored.
void expect_same(const CMonitorEvent& a, const CMonitorEvent& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.schedule_kind, b.schedule_kind);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.every_count, b.every_count);
    EXPECT_EQ(a.every_unit, b.every_unit);
    EXPECT_EQ(a.weekdays, b.weekdays);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.previous_result, b.previous_result);
    EXPECT_EQ(a.successes, b.successes);
    EXPECT_EQ(a.failures, b.failures);
    EXPECT_EQ(a.unseen_failure, b.unseen_failure);
    EXPECT_EQ(a.last_started, b.last_started);
    EXPECT_EQ(a.last_finished, b.last_finished);
    EXPECT_EQ(a.notify_mode, b.notify_mode);
    EXPECT_EQ(a.recipient, b.recipient);
    EXPECT_EQ(a.use_smtp, b.use_smtp);
    EXPECT_EQ(a.smtp_server, b.smtp_server);
    EXPECT_EQ(a.from_address, b.from_address);
    EXPECT_EQ(a.limit_enabled, b.limit_enabled);
    EXPECT_EQ(a.limit_seconds, b.limit_seconds);
    EXPECT_EQ(a.results_sum, b.results_sum);
    EXPECT_EQ(a.previous_results_sum, b.previous_results_sum);
    EXPECT_EQ(a.report_folder, b.report_folder);
    EXPECT_EQ(a.last_report, b.last_report);
    EXPECT_EQ(a.report_url, b.report_url);
    EXPECT_EQ(a.make_reports, b.make_reports);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.log_source.server, b.log_source.server);
    EXPECT_EQ(a.log_source.username, b.log_source.username);
    EXPECT_EQ(a.log_source.password, b.log_source.password);
    EXPECT_EQ(a.failed_logs, b.failed_logs);
    EXPECT_EQ(a.sites[0].address, b.sites[0].address);
    EXPECT_EQ(a.sites[0].blob, b.sites[0].blob);
    EXPECT_EQ(a.sites[1].address, b.sites[1].address);
    EXPECT_EQ(a.sites[1].blob, b.sites[1].blob);
}

// The settings key under which save_events writes the events, as values named Task0000, Task0001
// and so on.
const char* const kKey = "Software\\Vorda\\Vorda Sentinex\\Scheduling Information";
} // namespace

using EventStorage = MonitorTest;

TEST_F(EventStorage, NewEventHasTheDefaultsAndTheMailDefaults)
{
    // Must be set before the event is made, since the constructor copies the mail defaults into
    // it.
    monitor_values().mail = {3, "ann@example.org", 1, "smtp.example.org", "me@example.org", 1};
    const CMonitorEvent e;
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.schedule_kind, 0);
    EXPECT_EQ(e.start, 0);
    EXPECT_EQ(e.every_count, 0);
    EXPECT_EQ(e.every_unit, 0);
    EXPECT_EQ(e.weekdays, (std::array<int, 7>{}));
    EXPECT_EQ(e.next_run, 0);
    // Result 7 is the state "not completed", as the status text below shows: a new event has not
    // run yet.
    EXPECT_EQ(e.result, 7);
    EXPECT_EQ(e.previous_result, 1);
    // None of these counters goes below 0 here, so a sum of 0 stands for each of them being 0.
    EXPECT_EQ(e.successes + e.failures + e.unseen_failure, 0);
    EXPECT_EQ(e.last_started + e.last_finished, 0);
    EXPECT_EQ(e.limit_enabled, 0);
    EXPECT_EQ(e.limit_seconds, 3600);
    EXPECT_EQ(e.make_reports, 0);
    EXPECT_EQ(e.results_sum + e.previous_results_sum, 0u);
    EXPECT_EQ(e.notify_mode, 3);
    EXPECT_EQ(e.recipient, "ann@example.org");
    EXPECT_EQ(e.use_smtp, 1);
    EXPECT_EQ(e.smtp_server, "smtp.example.org");
    EXPECT_EQ(e.from_address, "me@example.org");
    EXPECT_TRUE(e.name.empty() && e.report_folder.empty() && e.last_report.empty());
    EXPECT_TRUE(e.sites[0].blob.empty() && e.sites[1].blob.empty());
    EXPECT_EQ(e.status_text(), "Task execution was not completed");
    EXPECT_EQ(e.schedule_text(), "Not set");
}

TEST_F(EventStorage, EveryFieldComesBackFromTheStore)
{
    event_list().append(full_event());
    CMonitorEvent plain; // a second event with the defaults and no blobs
    plain.kind = kEventServerCheck;
    plain.sites[0].address = "https://example.org:8443/page";
    event_list().append(plain);
    ASSERT_TRUE(save_events());

    // Loading goes into a separate list, so the values compared come from the store and not from
    // the events still in memory.
    CEventList loaded;
    const CLoadReport report = load_events(loaded, settings_store());
    EXPECT_EQ(report.loaded, 2);
    EXPECT_TRUE(report.skipped.empty());
    ASSERT_EQ(loaded.size(), 2u);
    // full_event() builds the same event anew, with its id set by hand, so it can serve as the
    // expected value. The second event keeps the id its constructor gave it.
    expect_same(*loaded.begin(), full_event());
    expect_same(*std::next(loaded.begin()), plain);
    EXPECT_EQ(loaded.begin()->next_run, 0) << "the next run is worked out anew, never stored";
}

TEST_F(EventStorage, StoredTextHasTheFortyFieldsInTheirOrder)
{
    // The name without a comma and the empty password keep quoting and scrambling out of the
    // expected text, which can then be written out in full.
    CMonitorEvent e = full_event();
    e.name = "Nightly";
    e.log_source.password.clear();
    // The numbers have mixed bases. The id, the time limit, the start, the two times and the sums
    // are hexadecimal, so 900 seconds appear as 384 and id 0x2a as 2a. Counts, kinds and results
    // are decimal, such as 12, 17 and 13. The empty field after "logger" is the password. The
    // position alone tells the fields apart, so their order must not change.
    EXPECT_EQ(e.to_registry_string(),
              "http://example.org/,/home/ann/site.vpx,mail.example.org:2525,monitor@example.org,"
              "ann@example.org; bob@example.org,/home/ann/reports/,http://example.org/reports/,1,"
              "2a,1,384,1,2,3,-2,7e90,12,3,1,0,1,0,1,1,0,17,3,1,386d4380,386d43bc,13,4,fedcba98,"
              "1234,Nightly,/home/ann/reports/index.htm,"
              "ftp://logs.example.org/access$(yyyymmdd).log,logger,,a.log\r\nb.log");
}

TEST_F(EventStorage, HiddenPasswordForm)
{
    // An empty password stays empty and gets no prefix, so it cannot be mistaken for a stored one.
    EXPECT_EQ(encode_hidden_text(""), "");
    const std::string five = encode_hidden_text("abcde");
    // Four digits of prefix and three for each byte: five bytes give 4 + 15 = 19. The prefix is
    // not the plain number of bytes, as the next line shows.
    ASSERT_EQ(five.size(), 4u + 15u);
    EXPECT_EQ(five.substr(0, 4), "0010");
    EXPECT_EQ(decode_hidden_text(five), "abcde");
    // Bytes that scramble to 128 and above are three digits each as well.
    std::string high;
    // Takes the byte values from 1 to 255 and leaves out 0.
    for (int c = 1; c < 256; ++c)
        high += static_cast<char>(c);
    const std::string stored = encode_hidden_text(high);
    // A byte treated as a negative number would leave a minus sign among the digits.
    EXPECT_EQ(stored.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(decode_hidden_text(stored), high);
    EXPECT_EQ(stored.find("abcde"), std::string::npos);
}

TEST_F(EventStorage, ShortAndDamagedTexts)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // The kind is the 14th field and the id the 9th. An unreadable value in either refuses the
    // whole text, while fields missing at the end do not.
    const Case cases[] = {
        // 30 fields: the ones after read as empty or 0.
        {"a,b,c,d,e,f,g,1,1f,1,e10,0,1,2,1,0,1,1,1,1,1,1,1,1,1,5,6,0,386d4380,386d43bc", true},
        {"", false},
        {"garbage", false},
        {"a,b,c,d,e,f,g,1,1f,1,e10,0,1,9,1", false},   // no such kind
        {"a,b,c,d,e,f,g,1,zz,1,e10,0,1,2,1", false},   // the id is not hexadecimal
        {"a,b,c,d,e,f,g,1,1f,1,e10,0,1,two,1", false}, // the kind is not a number
    };
    for (const Case& c : cases)
    {
        // Each text gets a fresh event, so nothing read from one case can carry over to the next.
        CMonitorEvent e;
        EXPECT_EQ(e.from_registry_string(c.text), c.accepted) << c.text;
    }
    CMonitorEvent thirty;
    ASSERT_TRUE(thirty.from_registry_string(cases[0].text));
    // 1f is read as hexadecimal, which is 31, and the limit e10 as 3600. The successes after them
    // are decimal.
    EXPECT_EQ(thirty.id, 0x1f);
    EXPECT_EQ(thirty.limit_seconds, 3600);
    EXPECT_EQ(thirty.successes, 5);
    EXPECT_EQ(thirty.last_finished, 0x386d43bc);
    // The result is the 31st field and missing here. It becomes 0 and does not keep the 7 that the
    // constructor set.
    EXPECT_EQ(thirty.result, 0);
    EXPECT_EQ(thirty.previous_result, 0);
    EXPECT_TRUE(thirty.name.empty() && thirty.failed_logs.empty());
}

TEST_F(EventStorage, DamagedEventIsSkippedWithALogLineAndTheOthersLoad)
{
    for (int i = 0; i < 4; ++i)
    {
        CMonitorEvent e;
        // A comparison needs the settings of both sites. They are stored beside the event's text
        // as TaskNNNN-0 and TaskNNNN-1.
        e.kind = kEventCompare;
        e.name = "event " + std::to_string(i);
        e.sites[0].blob = "zero";
        e.sites[1].blob = "one";
        event_list().append(e);
    }
    ASSERT_TRUE(save_events());
    // The damage is done in the store itself, after a correct save, so that loading meets it just
    // as it would meet a damaged file.
    CSettingsKey key = settings_store().key(kKey);
    ASSERT_TRUE(key.delete_value("Task0001-1"));             // a comparison without its second site
    ASSERT_TRUE(key.set_string("Task0002", "not,an,event")); // an overwritten text

    CEventList loaded;
    const CLoadReport report = load_events(loaded, settings_store());
    ASSERT_EQ(loaded.size(), 2u);
    // The first and the last event surround the two damaged ones, so this also shows that loading
    // goes on after a skipped event and keeps the order.
    EXPECT_EQ(loaded.begin()->name, "event 0");
    EXPECT_EQ(std::next(loaded.begin())->name, "event 3");
    ASSERT_EQ(report.skipped.size(), 2u);
    const std::vector<std::string> lines = event_log_lines();
    // One log line for each skipped event, with the name of its value, so that a user can find out
    // which one was lost.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Task0001"), std::string::npos);
    EXPECT_NE(lines[1].find("Task0002"), std::string::npos);
}

TEST_F(EventStorage, SavingRebuildsTheKeyFromNothing)
{
    for (int i = 0; i < 4; ++i)
    {
        CMonitorEvent e;
        e.kind = kEventAnalyze;
        e.sites[0].blob = "site " + std::to_string(i);
        event_list().append(e);
    }
    ASSERT_TRUE(save_events());
    // Takes out the event whose settings are "site 1". On the next save the two after it move up
    // by one number.
    ASSERT_TRUE(event_list().remove(1));
    ASSERT_TRUE(save_events());
    std::vector<std::string> names;
    for (const CSettingsValueInfo& v : settings_store().key(kKey).values())
        names.push_back(v.name);
    // The first save wrote Task0003 and Task0003-0 as well. They would stay behind, and load as a
    // second copy of an event, if saving only overwrote values. An analysis has one site, so there
    // are no values ending in -1.
    EXPECT_EQ(names, (std::vector<std::string>{"Task0000", "Task0000-0", "Task0001", "Task0001-0",
                                               "Task0002", "Task0002-0"}));
    // "site 2" was under Task0002 before the removal and now stands under Task0001.
    EXPECT_EQ(settings_store().key(kKey).get_binary("Task0001-0"), "site 2");
}

TEST_F(EventStorage, NewIdsPassOverTheLoadedOnes)
{
    for (int id : {0, 1, 2, 3, 4})
    {
        CMonitorEvent e;
        // Replaces the id that the constructor gave, so the list holds exactly the ids 0 to 4.
        e.id = id;
        event_list().append(e);
    }
    // Starts the counter anew, as in a program just started with events already loaded. The
    // constructor then has to pass over ids in use, and the first free one is 5.
    reset_event_ids_for_testing();
    const CMonitorEvent fresh;
    EXPECT_EQ(fresh.id, 5);
}

TEST_F(EventStorage, ExitCodesGiveTheirResults)
{
    struct Case
    {
        int code;
        int result;
        int failures;
    };
    // Codes 100 to 107 each have a result. 103 is the success and raises the successes, the others
    // raise the failures. A code outside that range, such as 0 or 255, gives 7 and counts as
    // neither, so an agent that ends with the usual 0 has not reported a success.
    const Case cases[] = {{100, 4, 1},  {101, 5, 1},  {102, 6, 1},  {103, 0, 0}, {104, 1, 1},
                          {105, 11, 1}, {106, 10, 1}, {107, 13, 1}, {0, 7, 0},   {255, 7, 0}};
    for (const Case& c : cases)
    {
        CMonitorEvent e;
        e.kind = kEventServerCheck;
        e.result = 0;
        e.record_exit_code(c.code);
        EXPECT_EQ(e.result, c.result) << c.code;
        // The event starts with result 0, which moves to the previous result before the new one is
        // set.
        EXPECT_EQ(e.previous_result, 0) << c.code;
        EXPECT_EQ(e.failures, c.failures) << c.code;
        EXPECT_EQ(e.unseen_failure, c.failures) << c.code;
        EXPECT_EQ(e.successes, c.result == 0 ? 1 : 0) << c.code;
    }
    // An analysis that found problems: the results text is summed, its line ends counted once.
    CMonitorEvent analysis;
    // The results text is looked up under the event's id in hexadecimal, so the file name is built
    // in the same way here.
    analysis.kind = kEventAnalyze;
    analysis.result = 0;
    analysis.results_sum = 77;
    write_text_file(
        monitor_values().events_folder + "~t" +
            [&]
            {
                char t[16];
                std::snprintf(t, sizeof t, "%x", analysis.id);
                return std::string(t);
            }() +
            ".txt",
        "ab\r\n");
    analysis.record_exit_code(104);
    EXPECT_EQ(analysis.result, 1);
    // The old sum of 77 moves to the previous one before the new text is summed. A notification
    // after a change compares the two.
    EXPECT_EQ(analysis.previous_results_sum, 77u);
    // 97 + 98 + 10 = 205: the carriage return adds nothing.
    EXPECT_EQ(analysis.results_sum, static_cast<std::uint32_t>('a' + 'b' + '\n'));
}

TEST_F(EventStorage, ResultTexts)
{
    set_now(local_time(1999, 12, 15, 10, 30));
    CMonitorEvent e;
    e.last_finished = local_time(1999, 12, 15, 10, 30);
    const std::string when = date_time_text(e.last_finished);
    EXPECT_EQ(when, "10:30 12/15/99");
    e.result = 0;
    EXPECT_EQ(e.result_details(), "Task completed at " + when + ".\r\nResult: success.");
    // The text of result 4 depends on the source. A web address, in capitals or not, failed to
    // connect, and a local path has no home page. Once a log source is set, it decides the text,
    // even though the site address is still there.
    e.result = 4;
    e.sites[0].address = "HTTPS://example.org/";
    EXPECT_EQ(e.status_text(), "Failed to connect to site");
    e.sites[0].address = "/home/ann/site/";
    EXPECT_EQ(e.status_text(), "Unable to locate the home page");
    e.log_source.server = "ftp://logs/";
    EXPECT_EQ(e.status_text(), "Unable to retrieve the log file(s).");
    // Result 13 lists the logs from failed_logs after the sentence, separated from it by an empty
    // line.
    e.result = 13;
    e.failed_logs = "x.log";
    EXPECT_EQ(e.status_text(),
              "Analysis successful, but the following log files were not retrieved:\r\n\r\nx.log");
    // A result with no text of its own gives empty texts, and the details then leave out the time
    // as well.
    e.result = 14;
    EXPECT_EQ(e.status_text(), "");
    EXPECT_EQ(e.result_details(), "");
    e.result = 0;
    // A finish time of 0 means there is none, so it is written as an empty text and not as a date
    // in 1970.
    e.last_finished = 0;
    EXPECT_EQ(e.result_details(), "Task completed at .\r\nResult: success.");
}

TEST_F(EventStorage, DialupPasswordIsStoredScrambledAndShownAsAsterisks)
{
    // The profile has to know where it stores its values before the dial-up settings are saved
    // through it.
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    monitor_values().use_dialup = 1;
    monitor_values().dialup_connection = "Modem";
    monitor_values().dialup_password = "dial-secret";
    ASSERT_TRUE(save_dialup_settings());
    // If nothing was saved, the default "missing" comes back, and it would fail the check for
    // hexadecimal digits below.
    const std::string stored =
        app_profile().get_string("MonitorSettings", "DialupPassword", "missing");
    EXPECT_EQ(stored.find("dial-secret"), std::string::npos);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
    // Two hexadecimal digits for each of the 11 characters of the password.
    EXPECT_EQ(stored.size(), 22u);
    // Empties the values in memory, so that the password checked below can only have come from the
    // profile.
    monitor_values() = CMonitorValues{};
    load_monitor_values();
    EXPECT_EQ(monitor_values().dialup_password, "dial-secret");
    EXPECT_EQ(monitor_values().dialup_connection, "Modem");
    // Six asterisks for a password of 11 characters: the shown text does not give away the length.
    EXPECT_EQ(shown_password(monitor_values().dialup_password), "******");
}
