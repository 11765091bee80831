// common_tags_test.cpp: the figures, links and times every report page shares.
#include "reports/html_report.h"
#include "reports/report_text.h"
#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
std::vector<CReportRow> rows(int count)
{
    std::vector<CReportRow> result(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        result[static_cast<std::size_t>(k)].object.address = "http://h/" + std::to_string(k);
    return result;
}

// Takes the text by value because the tags are replaced in place, and hands back the changed copy.
std::string filled(const CHtmlReport& report, std::string text)
{
    CError status;
    // Begins as an error, so the ok() check fails unless fill_common_tags resets the status
    // itself.
    status.set(CError::kGeneralError, "t", "t", "UNKNOWN");
    report.fill_common_tags(text, status);
    EXPECT_TRUE(status.ok());
    return text;
}
} // namespace

TEST(CommonTags, PercentagesCountsAndLinksFollowTheSectionSwitch)
{
    CRecordingHost host;
    CReportSite site;
    site.address = "http://example.com/";
    CHtmlReport report(host, shipped_templates(), site);
    report.set_section_rows(CHtmlReport::kBroken, rows(3));
    // Serves as the number of possible broken links: 3 of 7 is 0.42857, shown as 42.86%.
    report.all_nodes = 7;

    EXPECT_EQ(
        filled(report, "<NUMBROKENLINKS>/<NUMPOSSIBLEBROKENLINKS> <BROKENPRCNT> <NUMBROKENLINKS>"),
        "3/7 42.86% 3");
    EXPECT_EQ(filled(report, "<BROKENPAGES>"), "<a href = \"broken.htm\">Broken Links</a>&nbsp;");
    EXPECT_EQ(filled(report, "<ORPHANPRCNT>"), "0.00%"); // nothing possible
    // Tag names match by exact case, and text that matches no tag stays as it is.
    EXPECT_EQ(filled(report, "<numbrokenlinks>"), "<numbrokenlinks>");

    // Switched off, the count turns into a question mark while the percentage and link become
    // empty. The link to the scan details does not depend on this switch.
    report.enable_broken(0);
    EXPECT_EQ(filled(report, "[<NUMBROKENLINKS>][<BROKENPRCNT>][<BROKENPAGES>]"), "[?][][]");
    EXPECT_EQ(filled(report, "<SCANDETAILS>"), "<a href = \"sitestats.htm\">Scan Details</a>");
}

TEST(CommonTags, TessalAndVirusFiguresHaveTheirOwnForms)
{
    CRecordingHost host;
    CHtmlReport report(host, shipped_templates(), CReportSite{});
    // A total of zero gives a plain 0%, without the decimals that the other percentages show, and
    // no division takes place.
    EXPECT_EQ(filled(report, "<PERCENTTESSALFAILURES>"), "0%");
    report.tessal_total = 3;
    report.tessal_failed = 1;
    EXPECT_EQ(filled(report, "<PERCENTTESSALFAILURES>"), "33.33%");
    report.enable_tessal_failures(0);
    EXPECT_EQ(filled(report, "<PERCENTTESSALFAILURES> <NUMTOTALTESSALS>"), "? ?");

    // Without a virus scan the count is "n/a" whatever the switch; the percentage follows it.
    report.enable_viruses(0);
    EXPECT_EQ(filled(report, "<NUMVIRUSES>|<VIRUSPRCNT>"), "n/a|");
    report.enable_viruses(1);
    EXPECT_EQ(filled(report, "<NUMVIRUSES>|<VIRUSPRCNT>"), "n/a|0.00%");
}

TEST(CommonTags, SiteTextsAreEscapedAndTimesUseOneForm)
{
    CRecordingHost host;
    CReportSite site;
    site.address = "http://h/<script>alert(1)</script>\"";
    site.internal_files_found = 12345;
    CHtmlReport report(host, shipped_templates(), site);
    const std::string link = filled(report, "<THEWEBSITE>");
    EXPECT_EQ(link.find("<script>"), std::string::npos);
    // The quote is escaped along with the angle brackets, so an address cannot end an attribute it
    // is written into.
    EXPECT_NE(link.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;"), std::string::npos);
    EXPECT_EQ(filled(report, "<NUMPAGES> <TIMECOMPLETED>"), "12,345 n/a");

    const char* old_tz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. The pointer is still
    // tested for null afterwards, so that a TZ that was unset is unset again instead of being left
    // empty.
    const std::string saved = old_tz != nullptr ? old_tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(format_report_time(925873620), "May 5, 1999 3:07 AM");
    EXPECT_EQ(format_report_time(925916820), "May 5, 1999 3:07 PM");
    // Midnight prints as 12 and not 0; the first time is 11,220 seconds later, which is 3:07.
    EXPECT_EQ(format_report_time(925862400), "May 5, 1999 12:00 AM");
    if (old_tz != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(ReportText, InvalidUtf8AndNulNeverReachAPage)
{
    // The explicit length keeps the NUL, which would otherwise end the literal after the a.
    const std::string hostile =
        std::string("a\0b", 3) + "\xC3\x28" + "\xE2\x82\xAC" + "\xED\xA0\x80";
    // C3 lacks its second byte, so it alone is replaced and the bracket after it survives. The
    // euro sign is valid and passes. ED A0 80 encodes a surrogate, which UTF-8 forbids, and yields
    // one replacement for each of its three bytes.
    EXPECT_EQ(clean_site_text(hostile),
              "ab\xEF\xBF\xBD(\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(escape_html("<a href='x'>&</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;");
    // Bytes that cannot stand in an address are percent-encoded one by one, so the two-byte é
    // gives two escapes. The ampersand stays a separator and is escaped for HTML only.
    EXPECT_EQ(encode_attribute("a b\"c\n<&\xC3\xA9"), "a%20b%22c%0A%3C&amp;%C3%A9");
}
