// site_property_rows_test.cpp: the Site Properties rows and the value texts they show.
#include "reports/site_property_rows.h"

#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Gives the rows everything they read from outside. The rows hold a pointer to it, so it must
// outlive them, and a change to its fields shows at the next reading of a value.
class CTestSource : public CSitePropertySource
{
public:
    const CSiteInfo* property_site() const override { return site; }
    bool is_scan_in_progress() const override { return in_progress; }
    const CProxySettings* proxy_settings() const override { return &proxy; }
    std::int64_t now() const override { return clock; }

    // Null until a test sets it; the order, caption and style of the rows must be available
    // without a site.
    const CSiteInfo* site = nullptr;
    bool in_progress = false;
    CProxySettings proxy;
    // A settable clock makes running times exact instead of dependent on the real time.
    std::int64_t clock = 0;
};

std::string value_of(const CSitePropertyRows& rows, int kind)
{
    for (const auto& row : rows)
        if (row->kind() == kind)
            return row->value_text();
    // Differs from the empty text of a heading, so a row that is absent cannot pass for one
    // without a value.
    return "<no row>";
}

TEST(SitePropertyRows, TheTwoOrdersHoldTheirKindsWithCaptionsPicturesAndStyles)
{
    CTestSource source;
    const CSiteStatisticsRows statistics(&source);
    std::vector<int> kinds;
    for (const auto& row : statistics)
        kinds.push_back(row->kind());
    // The order is the display order, not a numeric one. The indexes below refer to it: position 3
    // holds kind 0, position 4 kind 26 and position 10 kind 21.
    EXPECT_EQ(kinds, (std::vector<int>{1, 6,  4,  0, 26, 9,  2,  20, 3,  23, 21, 10, 11,
                                       7, 25, 12, 8, 24, 17, 18, 14, 19, 16, 15, 13}));
    EXPECT_EQ(statistics[0].style(), PropertyRowStyle::Title);
    EXPECT_TRUE(statistics[0].caption().empty());
    EXPECT_EQ(statistics[3].style(), PropertyRowStyle::Heading);
    EXPECT_EQ(statistics[3].caption(), "General Site Information");
    EXPECT_EQ(statistics[4].caption(), "Scan Status:");
    EXPECT_EQ(statistics[4].icon(), 0);
    EXPECT_EQ(statistics[10].caption(), "Total Number of HTML Pages:");
    EXPECT_EQ(statistics[10].icon(), 8);

    const CSiteSettingsRows settings(&source);
    EXPECT_EQ(settings.size(), 17u);
    EXPECT_EQ(settings[10].kind(), 27);
    EXPECT_EQ(settings[10].style(), PropertyRowStyle::List);
}

TEST(SitePropertyRows, ValueTextsFollowTheSiteAsItIsNow)
{
    CSiteInfo site;
    site.IsLocalSite = 0;
    site.set_site_manager(std::make_unique<CSiteManager>(1));
    site.statistics[site_statistic::kInternalFiles] = 12345;
    site.statistics[site_statistic::kBrokenLinks] = 7;
    // The start is 1000 and the clock stands at 4602, so 3602 seconds have passed: one hour and
    // two seconds. An end of 0 means that the reading has not finished.
    site.ReadStart = 1000;
    site.ReadEnd = 0;
    site.StopAfter = 3;
    site.ReadEntireSite = 0;
    site.CaseSensitive = 1;
    CTestSource source;
    source.site = &site;
    source.clock = 1000 + 3602;
    // Built once and then kept while the site changes below; the texts are worked out when they
    // are asked for.
    const CSiteStatisticsRows rows(&source);

    EXPECT_EQ(value_of(rows, 9), "12,345");
    EXPECT_EQ(value_of(rows, 7), "7");
    EXPECT_EQ(value_of(rows, 3), "1:00:02") << "no end yet: the scan time runs to now";
    EXPECT_EQ(value_of(rows, 4), "Server Type: Unknown");
    EXPECT_EQ(value_of(rows, 0), "") << "a heading has no value";

    // The first two cases differ in the progress flag alone and show that it outranks a stop by
    // the user.
    const struct
    {
        bool in_progress;
        int stopped;
        int entire;
        const char* status;
    } cases[] = {
        {true, 1, 0, "In Progress"}, // stopped, but its external links are still tested
        {false, 1, 0, "Scan Stopped By User"},
        {false, 0, 1, "Scan Complete"},
        {false, 0, 0, "Scan Complete"}, // one level read of a limit of 3
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        source.in_progress = c.in_progress;
        site.ReadStopped = c.stopped;
        site.ReadEntireSite = c.entire;
        EXPECT_EQ(value_of(rows, 26), c.status);
    }
    // The loop has left the site not in progress, not stopped and not read in full. Lowering the
    // limit from 3 to 1 is the single change: one level has been read, so the limit is now
    // reached.
    site.StopAfter = 1;
    EXPECT_EQ(value_of(rows, 26), "Scan Stopped At Level Limit");
}

TEST(SitePropertyRows, ListTextsAndTheirLineCounts)
{
    CSiteInfo site;
    site.IsLocalSite = 0;
    site.set_site_manager(std::make_unique<CSiteManager>(1));
    // The second realm has no password, yet its text shows the same six asterisks, so the display
    // does not tell how long a password is or whether there is one.
    site.realms = {{"A", "ann", "secret"}, {"B", "bob", ""}};
    // Two flags joined by a bitwise or; each one that is set adds a line to the list of Domino
    // actions.
    site.TreatLotusObjectsSame = 0x001 | 0x080;

    const CPropertyListText realms = realms_text(&site);
    EXPECT_EQ(realms.text, "Realm:       A\r\nUsername: ann\r\nPassword:  ******\r\n\r\n"
                           "Realm:       B\r\nUsername: bob\r\nPassword:  ******");
    // Four lines are counted for each realm, its separating blank line included, though the last
    // realm has none in the text. That is why the total further down takes one off again.
    EXPECT_EQ(realms.lines, 8);
    EXPECT_EQ(realms.text.find("secret"), std::string::npos);

    const CPropertyListText domino = domino_actions_text(&site);
    EXPECT_EQ(domino.text, "?OpenView\r\n?OpenNavigator");
    // Realms 4 * 2 - 1, the two fixed lines, no aliases, paths or servers; the Domino list
    // adds one line for its second action.
    EXPECT_EQ(extra_text_lines(&site), 7 + 2 + 1);

    CProxySettings proxy;
    proxy.address = "proxy:8080";
    // Semicolons separate the exceptions. The first stands beside its label and the next gets a
    // padded line of its own.
    proxy.exceptions = "a.example;b.example";
    proxy.password = "x";
    const CPropertyListText proxy_lines = proxy_text(&proxy);
    EXPECT_EQ(proxy_lines.text, " Server Address:    proxy:8080\r\n"
                                " Exceptions:           a.example\r\n" +
                                    std::string(30, ' ') +
                                    "b.example\r\n Username:            n/a\r\n"
                                    " Password:             ******");
    // The text has five lines; the count of 4 matches its line breaks.
    EXPECT_EQ(proxy_lines.lines, 4);

    // A local site has no FTP data, other servers, robots.txt rules or Domino actions.
    CSiteInfo local;
    // IsLocalSite is left at its default here, unlike above, and the site is then treated as
    // local.
    local.set_site_manager(std::make_unique<CSiteManager>(1));
    local.aliases = {{"/a", "/b"}};
    // All four lists fall back to the same text, while the aliases below are still shown for a
    // local site.
    for (const auto& text : {ftp_text(&local), servers_text(&local), robots_exclusions_text(&local),
                             domino_actions_text(&local)})
        EXPECT_EQ(text.text, "n/a");
    EXPECT_EQ(aliases_text(&local).text, "HTML Reference: /a\r\nReal Location:  /b");
    // A null site is accepted and reads like one without exclusions.
    EXPECT_EQ(exclusions_text(nullptr).text, "none");
}
} // namespace
