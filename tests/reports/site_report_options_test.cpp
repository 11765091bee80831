// site_report_options_test.cpp: a report set up from the site's options and settings, and the
// managed-site server that reports may not be written to.
#include "reports/site_report.h"

#include "platform/profile.h"
#include "tests/reports/report_fixture.h"
#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

using namespace report_test;

namespace
{
// Generates reports from a site's stored options for a two-page site, a found page linking to a
// broken one, and checks both the files written and what the host was told. SetUp points the
// report at a folder under the test temp directory. Each test then changes site.info or the
// profile before it calls apply_report_options or generate_site_report, which read them.
// CManagedHost stands in for the user where a folder is refused.
class SiteReportOptions : public CReportSiteTest
{
protected:
    void SetUp() override
    {
        CReportSiteTest::SetUp();
        out = std::filesystem::path(::testing::TempDir()) /
              ("site_report_options_" + std::to_string(::getpid()));
        // The tests assert that folders do not exist, so leftovers under the same process id would
        // make them fail; removing a missing folder is no error.
        std::filesystem::remove_all(out);
        site.put("/index.html", 1, kLinkFound);
        site.put("/gone.html", 1, kLinkBroken);
        site.link(site.graph_node("/index.html"), site.graph_node("/gone.html"));
        site.info.HtmlReports.do_report = 1;
        site.info.HtmlReports.path = (out / "report").string();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(out);
        CReportSiteTest::TearDown();
    }

    CBuiltSite site;
    std::filesystem::path out;
};

/// Answers the folder question from a script and records what it was told.
class CManagedHost : public CRecordingHost
{
public:
    bool is_on_server_share(const std::string& folder, const std::string& server) override
    {
        return folder.starts_with(server);
    }
    bool choose_other_folder(const std::string& error, const std::string&,
                             std::string& folder) override
    {
        errors.push_back(error);
        // With the script used up the answer is false, which means giving up, and folder keeps its
        // old value.
        if (answers.empty())
            return false;
        folder = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    // One entry in errors per question asked; answers are used up from the front.
    std::vector<std::string> errors, answers;
};

TEST_F(SiteReportOptions, RowsPerPageComeFromTheSettingReadAsADecimalNumber)
{
    // Blanks before the digits are skipped and letters after them end the number, so "  12abc"
    // gives 12. No digits, zero, a negative or a value too large for an int gives 10, whereas a
    // setting never written gives 50.
    const struct
    {
        const char* stored; // nullptr: never written
        int rows;
    } cases[] = {{nullptr, 50}, {"7", 7},   {"  12abc", 12},    {"abc", 10},
                 {"0", 10},     {"-3", 10}, {"99999999999", 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(unset)");
        // The unset case has to come first: once a case has written the setting, the following
        // cases can only overwrite it.
        if (c.stored != nullptr)
            app_profile().write_string("Settings", "NumProblemsPerPage", c.stored);
        CRecordingHost host;
        CHtmlReport report(host, shipped_templates(), report_site_of(site.info, nullptr));
        apply_report_options(report, site.info);
        EXPECT_EQ(report.get_problems_per_page(), c.rows);
    }
}

TEST_F(SiteReportOptions, OptionsChooseTheSectionsAndWhetherAReportIsWritten)
{
    CRecordingHost host;
    CError status;
    // The switched-off run comes first, while the folder cannot yet exist.
    site.info.HtmlReports.do_report = 0;
    EXPECT_FALSE(generate_site_report(site.info, host, nullptr, status));
    EXPECT_FALSE(std::filesystem::exists(out / "report"));

    site.info.HtmlReports.do_report = 1;
    site.info.HtmlReports.slow_pages = 0;
    site.info.HtmlReports.properties = 1;
    ASSERT_TRUE(generate_site_report(site.info, host, nullptr, status));
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(std::filesystem::exists(out / "report/broken.htm"));
    EXPECT_FALSE(std::filesystem::exists(out / "report/slowpages.htm"));
    EXPECT_TRUE(std::filesystem::exists(out / "report/properties/objprop0.htm"));
    // The same host served both calls, so exactly one entry also proves that the switched-off run
    // showed nothing.
    EXPECT_EQ(host.shown, std::vector<std::string>{(out / "report/summary.htm").string()});
}

TEST_F(SiteReportOptions, AFolderOnTheManagedServerIsRefusedUntilAnotherIsChosen)
{
    site.info.ManagedSite = 1;
    site.info.ManagedServerAddress = (out / "server").string();
    // The path begins with the server address, which is all is_on_server_share compares.
    site.info.HtmlReports.path = (out / "server/reports").string();
    CManagedHost host;
    CError status;
    // No answers are scripted yet, so the first refusal ends the run after one error.
    EXPECT_FALSE(generate_site_report(site.info, host, nullptr, status));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("Vorda Plexarium does not allow you to generate reports on the "
                                  "server"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out)) << "giving up writes and deletes nothing";

    // Cleared so that the count below covers the second run alone: one error for the original
    // path, one for server/again, and none for local, which is accepted.
    host.errors.clear();
    host.answers = {(out / "server/again").string(), (out / "local").string()};
    ASSERT_TRUE(generate_site_report(site.info, host, nullptr, status));
    EXPECT_EQ(host.errors.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(out / "local/summary.htm"));
    EXPECT_FALSE(std::filesystem::exists(out / "server"));
}
} // namespace
