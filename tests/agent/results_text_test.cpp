// The results text of a site's problems and the exit code it proposes, from the agent's site
// document with its lists filled by hand.
#include "agent/monitor_site.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace
{
// Exact-text checks of results_text and results_code on a CMonitorSite that reads no site: the
// tests push entries straight into its problem lists through list_for_testing and change its
// settings. The words come from the string table, which the fixture loads once for the suite,
// while a new site with the same address is set up per test. The text passes through text_of,
// which checks the line ends and hands back plain line feeds, so the expected strings can use
// "\n". The proposed codes seen here are 100 for a failed site, 103 for nothing to report and 104
// for problems.
enum List
{
    // The position is the value, from 0 here to 5 for kSlow, and it is what list_for_testing
    // takes; reordering these names would fill the wrong lists.
    kBrokenInternal,
    kBrokenExternal,
    kOrphans,
    kMoved,
    kTessals,
    kSlow
};

class ResultsText : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(
            load_string_table(std::string(SITE_BINARY_DIR) + "/resources/skiffrel/strings.txt"));
    }
    // Without the CR of each line end, which every line must have.
    static std::string text_of(const CMonitorSite& site)
    {
        const std::string text = results_text(site);
        std::string lf;
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            // The CR is checked against its successor and dropped, so "a\r\nb" becomes "a\nb".
            if (text[i] == '\r')
            {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n');
                continue;
            }
            if (text[i] == '\n')
            {
                // The i > 0 test keeps a text that begins with a line feed from reading before its
                // start.
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
            }
            lf += text[i];
        }
        return lf;
    }
    CMonitorSite site;
    void SetUp() override { site.settings().SiteAddress = "http://www.example.test/50%/"; }
};
} // namespace

TEST_F(ResultsText, NoProblemIsTitleUnderlineAndOneLine)
{
    // The "%" of the address is written as it stands; the underline has one "-" per byte.
    const std::string title = "Site checking results for http://www.example.test/50%/";
    // The address adds 28 bytes to the 26 before it, so 54 dashes are expected.
    EXPECT_EQ(text_of(site),
              title + "\n" + std::string(title.size(), '-') + "\nNo Problems Detected.\n");
    EXPECT_EQ(results_code(site), 103);
}

TEST_F(ResultsText, SectionsInOrderEachWhenItsCheckIsOn)
{
    site.list_for_testing(kBrokenInternal).push_back({"http://h/a.html", "http://h/x.html", 0});
    site.list_for_testing(kBrokenExternal).push_back({"http://h/a.html", "http://o/y", 0});
    site.list_for_testing(kOrphans).push_back({"http://h/orphan.html", "", 0});
    site.list_for_testing(kMoved).push_back({"http://h/old.html", "http://h/new.html", 0});
    // With no new address the line ends after the page, without " -- moved to".
    site.list_for_testing(kMoved).push_back({"http://h/gone.html", "", 0});
    site.list_for_testing(kTessals).push_back(
        {"http://h/a.html", "Presence Of Display Text \"x\"", 0});
    // The seconds are shown rounded up: 20.3 becomes 21, while 45.0 stays 45. The faster page goes
    // in first so that the expected order depends on sort_slow_pages.
    site.list_for_testing(kSlow).push_back({"http://h/slow.html", "", 20.3});
    site.list_for_testing(kSlow).push_back({"http://h/slower.html", "", 45.0});
    site.sort_slow_pages();
    const std::string text = text_of(site);
    // The inner find stops at the end of the title and the outer one at the end of the underline,
    // so the comparison starts with the first section.
    EXPECT_EQ(text.substr(text.find('\n', text.find('\n') + 1) + 1),
              "\nPages with Broken Internal Links\n"
              "\thttp://h/a.html -- refers to http://h/x.html\n"
              "\nPages with Broken External Links\n"
              "\thttp://h/a.html -- refers to http://o/y\n"
              // No orphans: a site read over HTTP has none to show.
              "\nPermanently Moved Pages\n"
              "\thttp://h/old.html -- moved to http://h/new.html\n"
              "\thttp://h/gone.html\n"
              "\nFailed Tessals\n"
              "\thttp://h/a.html - Presence Of Display Text \"x\"\n"
              "\nSlowly Downloading Pages (threshold 20 seconds)\n"
              "\thttp://h/slower.html - 45 sec. to download\n"
              "\thttp://h/slow.html - 21 sec. to download\n");
    EXPECT_EQ(results_code(site), 104);

    // Lists whose check is off neither show nor count.
    CSiteInfo& s = site.settings();
    // The lists stay filled. The orphan needs no switch here, as it does not count for an HTTP
    // address.
    s.CheckPagesWithBroken = s.CheckExternal = s.CheckMoved = s.CheckAssertions = s.CheckSlow = 0;
    EXPECT_EQ(results_code(site), 103);
}

TEST_F(ResultsText, OrphansShowForFoldersOnly)
{
    site.list_for_testing(kOrphans).push_back({"/srv/site/a.html", "", 0});
    site.list_for_testing(kOrphans).push_back({"/srv/site/b.html", "", 0});
    for (const char* address : {"/srv/site/", "HTTP://www.example.test/"})
    {
        SCOPED_TRACE(address);
        site.settings().SiteAddress = address;
        const bool folder = address[0] == '/';
        const std::string text = text_of(site);
        EXPECT_EQ(text.find("\nOrphan Files\n\t/srv/site/a.html\n\t/srv/site/b.html\n") !=
                      std::string::npos,
                  folder)
            << text;
        EXPECT_EQ(results_code(site), folder ? 104 : 103);
    }
}

TEST_F(ResultsText, FailedSiteSaysSoWhateverItsLists)
{
    // An entry that alone would give 104; the failure must win with 100, and no section may follow
    // its line.
    site.list_for_testing(kBrokenInternal).push_back({"a", "b", 0});
    site.set_failed();
    const std::string text = text_of(site);
    EXPECT_EQ(text.substr(text.find('\n', text.find('\n') + 1) + 1), "Failed to connect to site\n");
    EXPECT_EQ(results_code(site), 100);
}

TEST(TessalDescription, KindAndCaseButNeverTheFramesNote)
{
    EXPECT_EQ(CMonitorSite::describe_tessal(0x11), "Presence Of Display Text");
    // With no kind set, the prefix stands alone and keeps its trailing space.
    EXPECT_EQ(CMonitorSite::describe_tessal(0x00), "Absence Of ");
    // Differs from 0x11 in bit 0x02 alone, which adds the note on case.
    EXPECT_EQ(CMonitorSite::describe_tessal(0x13), "Presence Of Display Text (Case Sensitive)");
    EXPECT_EQ(CMonitorSite::describe_tessal(0x1005), "Presence Of Link");
}

TEST_F(ResultsText, StoppedReadingSaysSoAndNeverThatThereIsNoProblem)
{
    site.settings().ReadStopped = 1;
    // Builds the text anew at each call, so the same lambda serves before and after the list is
    // filled.
    const auto body = [this]
    {
        const std::string text = text_of(site);
        return text.substr(text.find('\n', text.find('\n') + 1) + 1);
    };
    EXPECT_EQ(body(), "Scan Stopped By User\n");
    site.list_for_testing(kBrokenInternal).push_back({"http://h/a.html", "http://h/x.html", 0});
    EXPECT_EQ(body(), "Scan Stopped By User\n"
                      "\nPages with Broken Internal Links\n"
                      "\thttp://h/a.html -- refers to http://h/x.html\n");
}

TEST_F(ResultsText, AResultsFileThatCannotBeWrittenIsAFailure)
{
    // A folder that is a file: no user, root included, can write below it.
    const std::string blocker =
        ::testing::TempDir() + "results-blocker-" + std::to_string(::getpid());
    {
        // The unnamed stream is closed at the end of the statement, so the file exists before the
        // write below is tried. The process id in its name keeps parallel runs apart.
        std::ofstream(blocker) << "x";
    }
    EXPECT_EQ(write_results_file(site, blocker + "/results.txt"), kExitResultsNotWritten);
    EXPECT_NE(kExitResultsNotWritten, 103);
    std::remove(blocker.c_str());
}
