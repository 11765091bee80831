// The notification mail: its text and headers (golden files), the recipient list, the
// "host:port" server, header values that could break the header block, and delivery to a real
// SMTP server (aiosmtpd) on 127.0.0.1.
#include "monitor_test_support.h"

#include "monitor/event_files.h"
#include "monitor/monitor_event.h"
#include "monitor/notification_mail.h"
#include "smtp_sink.h"
#include "tests/support/test_servers.h"

#include "platform/process.h"

#include <chrono>
#include <thread>

namespace
{
// Undoes the quoted-printable encoding of a received body so that it can be compared with plain
// text. For example, "a=3D=\r\nb" becomes "a=b": "=3D" is the byte 0x3D, and the "=" before the
// line end is a soft break that leaves nothing behind.
std::string decode_quoted_printable(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '=' && i + 2 < text.size() + 1)
        {
            if (text.compare(i + 1, 2, "\r\n") == 0)
            {
                // Skips the line end; the loop's own increment passes the "=", so three characters
                // go in total.
                i += 2;
                continue;
            }
            // std::stoi throws when no hex digit follows, so a malformed escape ends the test with
            // an exception instead of a wrong text.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Finds the first line that starts with the name, in exactly this case, and returns the rest of
// that line, or an empty string if there is none. The match needs a line break in front, so the
// very first line of a message is found only if the caller puts "\r\n" before it.
std::string header_value(const std::string& message, const std::string& name)
{
    const std::size_t at = message.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    // The 4 counts the "\r\n" before the name and the ": " after it.
    const std::size_t start = at + name.size() + 4;
    return message.substr(start, message.find("\r\n", start) - start);
}

// Headers end at the first empty line; a message without one gives an empty body.
std::string body_of(const std::string& message)
{
    const std::size_t at = message.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : message.substr(at + 4);
}
} // namespace

class NotificationMail : public MonitorTest
{
protected:
    // The base set-up must run first: it sets the time zone that local_time() reads, and it
    // replaces monitor_values(), which would wipe a local address set earlier.
    void SetUp() override
    {
        MonitorTest::SetUp();
        set_now(local_time(1999, 12, 15, 10, 30));
        monitor_values().local_address = "192.0.2.7";
    }

    // An event with three recipients and SMTP delivery, which the tests then vary. It also writes
    // the event's results file, so each call has an effect on disk.
    CMonitorEvent analysis()
    {
        CMonitorEvent e;
        e.kind = kEventAnalyze;
        e.name = "Nightly";
        e.sites[0].address = "http://www.example.org/";
        e.make_reports = 1;
        e.report_folder = "/home/ann/Reports/MySite/";
        e.last_report = "/home/ann/Reports/MySite/";
        e.report_url = "http://www.example.org/reports/";
        e.recipient = "ann@example.org; bob@example.org; carl@example.org";
        e.from_address = "monitor@example.org";
        e.use_smtp = 1;
        e.result = event_result::kFailure;
        // The line holding only "." is deliberate: in SMTP such a line ends the message, so the
        // sender has to escape it for the lines after it to arrive.
        write_text_file(results_text_path(e), "Results of the scan\r\nBroken links: 3\r\n.\r\n"
                                              "Slow pages: 1\r\n");
        return e;
    }
};

TEST_F(NotificationMail, TextsAndHeadersAsTheGoldenFiles)
{
    struct Case
    {
        const char* golden;
        CMonitorEvent event;
        bool high_priority;
    };
    std::vector<Case> cases;
    {
        CMonitorEvent e;
        e.kind = kEventServerCheck;
        e.sites[0].address = "https://www.example.org:8443/";
        e.result = 0;
        e.recipient = "ann@example.org";
        e.from_address = kMonitorProductTitle; // no at sign: the local address is the sender
        cases.push_back({"mail_server_check.txt", e, true});
    }
    cases.push_back({"mail_analysis_failure.txt", analysis(), true});
    {
        // The same event after a success and with no report address, to pin the text for that
        // combination.
        CMonitorEvent e = analysis();
        e.report_url.clear();
        e.result = event_result::kSuccess;
        cases.push_back({"mail_analysis_success.txt", e, true});
    }
    {
        CMonitorEvent e = analysis();
        e.result = event_result::kNoConnection;
        cases.push_back({"mail_analysis_no_connection.txt", e, false});
    }
    {
        CMonitorEvent e;
        e.kind = kEventCompare;
        e.name = "Compare";
        e.sites[0].address = "/home/ann/base$(yyyymmdd).vpx";
        e.sites[1].address = "http://www.example.org/";
        e.report_folder = "/home/ann/Reports/Cmp/";
        e.last_report = "/home/ann/Reports/Cmp/index.htm";
        e.recipient = "ann@example.org";
        e.from_address = "monitor@example.org";
        e.result = event_result::kFailure;
        cases.push_back({"mail_compare.txt", e, false});
    }
    {
        // The log name carries a date variable; on the test's date, 15 December 1999, $(yyyymmdd)
        // stands for 19991215, as in the failed log's name below.
        CMonitorEvent e;
        e.kind = kEventLogFiles;
        e.log_source.server = "ftp://logs.example.org/access$(yyyymmdd).log";
        e.recipient = "ann@example.org";
        e.result = event_result::kLogsNotFetched;
        e.failed_logs = "access19991215.log";
        cases.push_back({"mail_log_files.txt", e, false});
    }
    // Setting UPDATE_GOLDEN, even to an empty value, rewrites the golden files in the source tree.
    // The comparison then reads back what was just written, so such a run checks nothing about the
    // text.
    const bool update = std::getenv("UPDATE_GOLDEN") != nullptr;
    for (const Case& c : cases)
    {
        const std::string text = notification_headers(c.event, local_time(1999, 12, 15, 10, 30),
                                                      c.high_priority, "192.0.2.7") +
                                 notification_body(c.event, local_time(1999, 12, 15, 10, 30));
        if (update)
            write_text_file(kData + c.golden, text);
        EXPECT_EQ(text, read_text_file(kData + c.golden)) << c.golden;
    }
}

TEST_F(NotificationMail, DateIsLocalStandardTime)
{
    std::string date, zone;
    // Wednesday 10:30:05 in winter is already standard time, so only the format is at stake here.
    mail_date_text(local_time(2000, 1, 12, 10, 30, 5), date, zone);
    EXPECT_EQ(date, "Wed, 12 Jan 2000 10:30:05");
    EXPECT_EQ(zone, "+0100");
    // In summer time the text is moved back to standard time, 00:30 becoming 23:30 the day before.
    mail_date_text(local_time(2000, 7, 12, 0, 30), date, zone);
    EXPECT_EQ(date, "Tue, 11 Jul 2000 23:30:00");
    EXPECT_EQ(zone, "+0100");
}

TEST_F(NotificationMail, RecipientListsAndServers)
{
    std::string list = "a@x.org; b@x.org;c@x.org";
    std::string address;
    take_first_recipient(list, address);
    EXPECT_EQ(address, "a@x.org");
    EXPECT_EQ(list, "b@x.org;c@x.org");
    take_first_recipient(list, address);
    EXPECT_EQ(address, "b@x.org");
    EXPECT_EQ(list, "@x.org") << "two characters after the semicolon, as the list is stored";
    take_first_recipient(list, address);
    EXPECT_EQ(list, "");

    struct Case
    {
        const char* server;
        const char* host;
        int port;
    };
    // A port counts only if it is a number in range: "notaport" and 70000, above 65535, leave the
    // whole text as host with port 25. An IPv6 address needs brackets to carry a port; cutting the
    // bare "::1" at its last colon would give host ":" and port 1.
    const Case cases[] = {{"mail.example.org", "mail.example.org", 25},
                          {"mail.example.org:2525", "mail.example.org", 2525},
                          {"127.0.0.1:1025", "127.0.0.1", 1025},
                          {"mail.example.org:notaport", "mail.example.org:notaport", 25},
                          {"mail.example.org:70000", "mail.example.org:70000", 25},
                          {"[::1]:2525", "::1", 2525},
                          {"::1", "::1", 25}};
    for (const Case& c : cases)
    {
        std::string host;
        // Starts at 0, which no case expects, so a port left unset shows up.
        int port = 0;
        split_smtp_server(c.server, host, port);
        EXPECT_EQ(host, c.host) << c.server;
        EXPECT_EQ(port, c.port) << c.server;
    }
}

// A line break inside a value would start a new header or SMTP command. Each call spoils one
// argument and keeps the others valid; a lone "\n" is refused like "\r\n", and so is a URL given
// as server.
TEST_F(NotificationMail, HeaderValuesWithLineBreaksAreRefused)
{
    std::string reason;
    EXPECT_TRUE(check_mail_values("a@x.org; b@x.org", "me@x.org", "mail:25", reason));
    EXPECT_FALSE(check_mail_values("a@x.org\r\nBcc: evil@x.org", "me@x.org", "mail", reason));
    EXPECT_FALSE(check_mail_values("a@x.org", "me@x.org\nSubject: x", "mail", reason));
    EXPECT_FALSE(check_mail_values("a@x.org", "me@x.org", "mail\r\nRCPT TO:<x>", reason));
    EXPECT_FALSE(check_mail_values("a@x.org", "me@x.org", "smtp://mail/", reason));
    EXPECT_FALSE(reason.empty());
}

// Follows one event through compose_notification() to the sink: three recipients must give three
// messages, in list order. The test's clock stands still, so the body built afterwards for
// comparison carries the same time.
TEST_F(NotificationMail, EachRecipientGetsOneMessageFromTheServer)
{
    CSmtpSink sink;
    ASSERT_TRUE(sink.running());
    CMonitorEvent e = analysis();
    e.smtp_server = sink.server();
    monitor_values().mail.send_high_priority = 1;
    compose_notification(e);
    const std::vector<std::string> messages = sink.messages(3);
    ASSERT_EQ(messages.size(), 3u);
    const char* const to[] = {"ann@example.org", "bob@example.org", "carl@example.org"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const std::string& m = messages[i];
        // The added "\r\n" lets header_value() find this header even on the first line.
        EXPECT_EQ(header_value("\r\n" + m, "X-Envelope-To"), "<" + std::string(to[i]) + ">");
        EXPECT_EQ(m.find("X-Envelope-To", m.find("X-Envelope-To") + 1), std::string::npos)
            << "one RCPT per connection";
        EXPECT_NE(m.find("X-Envelope-From: <monitor@example.org>"), std::string::npos);
        EXPECT_EQ(header_value(m, "Subject"), "Vorda Sentinex notice");
        // Each message shows the full list in one pair of angle brackets; only the envelope
        // differs between recipients.
        EXPECT_EQ(header_value(m, "To"), "<ann@example.org; bob@example.org; carl@example.org>");
        EXPECT_EQ(header_value(m, "X-Priority"), "1 (Highest)");
        EXPECT_EQ(header_value(m, "Reply-To"), "monitor@example.org");
        // The sender introduces itself with the local address from SetUp().
        EXPECT_EQ(header_value(m, "X-Helo"), "192.0.2.7");
        // The body, with its "." line, arrives whole.
        EXPECT_EQ(decode_quoted_printable(body_of(m)),
                  notification_body(e, monitor_now()) + "\r\n");
    }
}

TEST_F(NotificationMail, ABrokenHeaderValueNeverReachesTheServer)
{
    CSmtpSink sink;
    ASSERT_TRUE(sink.running());
    CMonitorEvent e = analysis();
    e.smtp_server = sink.server();
    // The value closes the angle bracket and adds a recipient command on its own line; nothing may
    // be sent, and one log line must tell of it.
    e.recipient = "ann@example.org>\r\nRCPT TO:<evil@example.org";
    compose_notification(e);
    EXPECT_TRUE(sink.messages(1).empty());
    const std::vector<std::string> lines = event_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Notification mail not sent"), std::string::npos);
}

TEST_F(NotificationMail, UnreachableServerIsLoggedAndTheNextAddressTried)
{
    CMonitorEvent e = analysis();
    // No sink is started here, so the connection fails for both addresses. Two log lines in list
    // order prove that the first failure does not end the run.
    e.smtp_server = "127.0.0.1:" + std::to_string(free_port());
    e.recipient = "ann@example.org; bob@example.org";
    compose_notification(e);
    const std::vector<std::string> lines = event_log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ann@example.org not sent"), std::string::npos);
    EXPECT_NE(lines[1].find("bob@example.org not sent"), std::string::npos);
}

TEST_F(NotificationMail, ServerCheckOfTheSmtpPage)
{
    CSmtpSink sink;
    ASSERT_TRUE(sink.running());
    EXPECT_TRUE(verify_smtp_server(sink.server()));
    EXPECT_FALSE(verify_smtp_server("127.0.0.1:" + std::to_string(free_port())));
    // The .invalid top-level domain is reserved and never resolves, so this covers a failed name
    // lookup, next to the refused connection above.
    EXPECT_FALSE(verify_smtp_server("no-such-host.invalid"));
}

TEST_F(NotificationMail, WithoutSmtpTheMessageGoesToTheMailProgram)
{
    const std::string args = root() + "/handoff-args";
    // The stub writes each argument followed by a "--" line, which shows where one ends and the
    // next begins: the subject must come as a single argument and each recipient as its own. The
    // output path needs no quotes, as the test folder's name has no spaces.
    const std::string stub = write_script(
        root() + "/xdg-email",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > " + args + "\n");
    set_mail_handoff_program_for_testing(stub);
    CMonitorEvent e = analysis();
    e.use_smtp = 0;
    compose_notification(e);
    // TearDown() does not reset this program, so it is done here; otherwise a later test could
    // start a script whose folder is gone.
    set_mail_handoff_program_for_testing({});
    // Reading straight away relies on compose_notification() returning only after the stub has
    // finished.
    const std::string seen = read_text_file(args);
    EXPECT_NE(seen.find("--subject\n--\nVorda Sentinex notice\n--\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("ann@example.org\n--\nbob@example.org\n--\ncarl@example.org\n--\n"),
              std::string::npos)
        << seen;
    EXPECT_TRUE(event_log_lines().empty());
}
