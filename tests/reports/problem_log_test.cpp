// The plain-text problem log against its golden file, and the virus scanner's log.
#include "report_site_support.h"

#include "core/assertion_node.h"
#include "core/error.h"
#include "core/link_values.h"
#include "platform/process.h"
#include "reports/problem_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace report_test;

namespace
{
namespace et = element_type;

// Reads the whole file in one go through its stream buffer. A file that cannot be opened gives an
// empty string, not a failure, so a test that expects empty text has to check that the file exists
// as well.
std::string slurp(const std::string& path)
{
    // Binary mode keeps each "\r\n" as two bytes on platforms that would otherwise translate line
    // ends; the log is compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProblemLog : public CReportSiteTest
{
protected:
    std::string folder() const { return m_folder.root(); }

    // One problem of every kind; two spellings of a page that both link to broken targets.
    void build_problem_site()
    {
        CGraphNode* index = site.put("/index.html", et::kHTMLPage, kLinkFound);
        CGraphNode* about = site.put("/about.html", et::kHTMLPage, kLinkFound);
        CGraphNode* upper = site.put("/ABOUT.html", et::kHTMLPage, kLinkFound);
        CGraphNode* missing = site.put("/missing.html", et::kHTMLPage, kLinkBroken);
        CGraphNode* external = site.put("http://ext.example/x", et::kHTMLPage, kLinkBroken, true);
        site.link(index, missing);
        site.link(about, missing);
        site.link(upper, missing);
        site.link(upper, external);
        // The last argument marks the node as an orphan: put() then leaves its level unset, which
        // is what tells it from a page reached from the start page.
        site.put("/lonely.html", et::kHTMLPage, kLinkFound, false, true);
        site.put("/bad.html", et::kHTMLPage, kLinkFound);
        // The entry in the deployment tree gives the scanner's verdict on this page a place to be
        // stored; the graph node alone has none.
        site.file("/bad.html", 10);
        CGraphNode* moved = site.put("/moved.html", et::kHTMLPage, kLinkFound);
        site.put("/big.html", et::kHTMLPage, kLinkFound);
        site.file("/big.html", 100000); // about 35 s at 28.8
        // The large page's 35 s lies above this limit of 20, while the 10 bytes of /bad.html stay
        // far below it.
        site.info.SlowThreshold = 20;
        // put() and link() take this same lock themselves, so it is acquired only after the last
        // of those calls and then held to the end of the function.
        const auto lock = site.manager().graph().lock();
        // 301 is the HTTP status for a page that has moved permanently, which feeds the section of
        // that name.
        moved->set_status_code(301);
        // The rules are filled in the order flags, text, outcome, failure count. A passed rule
        // stands between two failed ones, so the outcome has to decide what the failed assertions
        // section lists.
        index->own_tessals().push_back(
            std::make_unique<CAssertionNode>(CAssertionNode{0x11, "welcome", kTessalFailed, 0}));
        index->own_tessals().push_back(
            std::make_unique<CAssertionNode>(CAssertionNode{0x10, "passed", kTessalPassed, 0}));
        index->own_tessals().push_back(
            std::make_unique<CAssertionNode>(CAssertionNode{0x22, "copyright", kTessalFailed, 1}));
    }

    CBuiltSite site;

private:
    site_read::CTempSite m_folder;
};

// The order matters: the scanner's log is read first because the problem log takes the virus
// verdicts from the file tree that this reading fills.
TEST_F(ProblemLog, MatchesGoldenFileByteForByte)
{
    build_problem_site();
    // The scanner's results reach the file tree through its log, as after a real scan.
    const std::string log = folder() + "/scan.log", task = folder() + "/scan.task";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // log is read. Two lines name files of the site, but just the one with a capital "Infected"
    // counts.
    std::ofstream(log, std::ios::binary) << "Scanning C:/site\r\n"
                                         << "infected\tC:/site/index.html\tlower case only\r\n"
                                         << "Found Infected\tC:/site/bad.html\tEICAR-Test\r\n";
    std::ofstream(task) << "list";
    // Reading consumes both files: the verdicts now live in the tree, and neither the log nor the
    // task list is left behind.
    EXPECT_EQ(CProblemLog::read_virus_log(site.info, log, task), 1);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(task));
    // The log names C:/site/bad.html; with the site root C:/site taken off, that is the tree's
    // /bad.html.
    EXPECT_EQ(site.manager().file_text_of("/bad.html"), "EICAR-Test");
    EXPECT_EQ(site.manager().file_text_of("/index.html"), "");

    const std::string path = folder() + "/testlog.txt";
    CError status;
    // The 1 says that the log has entries. Whether the file could be written is told by the status
    // alone.
    EXPECT_EQ(CProblemLog::write_problem_log(site.info, path, status), 1);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(slurp(path),
              slurp(std::string(SITE_SOURCE_DIR) + "/tests/fixtures/reports/problem_log.txt"));
}

TEST_F(ProblemLog, ChecksSwitchedOffOrNothingFound)
{
    // Starts as true so that the false expected below must have been set by the call.
    bool entries = true;
    // Every check on, nothing in the graph: the headers with their empty line, no section end.
    EXPECT_EQ(CProblemLog::problem_log_text(site.info, entries),
              "Broken Internal Links\r\n\r\nBroken External Links\r\n\r\n"
              "Pages With Broken Links\r\n\r\nOrphan Pages\r\n\r\nFiles With Viruses\r\n\r\n"
              "Pages That Have Permanently Moved\r\n\r\nSlowly Downloading Pages\r\n\r\n"
              "Failed Assertions\r\n\r\n");
    EXPECT_FALSE(entries);

    // Nodes but no slow page: the slow section still ends with its empty-line pair.
    site.put("/index.html", et::kHTMLPage, kLinkFound);
    // Seven of the eight checks go off and the slow-page check stays on, so the text consists of
    // that one section.
    site.info.CheckLinks = site.info.CheckExternal = site.info.CheckPagesWithBroken = 0;
    site.info.CheckOrphans = site.info.CheckViruses = site.info.CheckMoved = 0;
    site.info.CheckAssertions = 0;
    // The first two line ends close the header and add its empty line; the last two are the
    // section end, which appears now that the graph holds a node.
    EXPECT_EQ(CProblemLog::problem_log_text(site.info, entries),
              "Slowly Downloading Pages\r\n\r\n\r\n\r\n");
    EXPECT_FALSE(entries);

    // With the eighth check off too there is no text at all, yet the file is still created, with
    // no bytes in it.
    site.info.CheckSlow = 0;
    const std::string path = folder() + "/empty.txt";
    CError status;
    EXPECT_EQ(CProblemLog::write_problem_log(site.info, path, status), 0);
    EXPECT_TRUE(status.ok());
    // Needed before the text is compared, since slurp() returns an empty string for a missing file
    // too.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(slurp(path), "");
}

TEST_F(ProblemLog, LogThatCannotBeCreatedIsReported)
{
    build_problem_site();
    const std::string path = folder() + "/no/such/folder/testlog.txt";
    CError status;
    // Still 1, because the site has problems to list; the failure to create the file shows in the
    // status, with the full path as its subject.
    EXPECT_EQ(CProblemLog::write_problem_log(site.info, path, status), 1);
    EXPECT_EQ(status.get_code(), CError::kFileError);
    EXPECT_EQ(status.get_subject(), path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ProblemLog, MissingScannerLogStillDeletesTaskFile)
{
    const std::string task = folder() + "/scan.task";
    std::ofstream(task) << "list";
    // A log that does not exist gives 0, and the task file is removed all the same.
    EXPECT_EQ(CProblemLog::read_virus_log(site.info, folder() + "/none.log", task), 0);
    EXPECT_FALSE(std::filesystem::exists(task));

    std::string path, virus;
    // Without tabs there is no path field, so the path is emptied and the whole line becomes the
    // virus text.
    EXPECT_TRUE(CProblemLog::parse_infected_line("Infected no tabs", path, virus));
    EXPECT_EQ(path, "");
    EXPECT_EQ(virus, "Infected no tabs");
    // The fields are taken from the end: the last is the virus text and the one before it the
    // path, so "a" and "b" are dropped.
    EXPECT_TRUE(CProblemLog::parse_infected_line("a\tb\tc/d.htm\tW32 Infected", path, virus));
    EXPECT_EQ(path, "c/d.htm");
    EXPECT_EQ(virus, "W32 Infected");
    EXPECT_FALSE(CProblemLog::parse_infected_line("infected\tx\ty", path, virus));
}
} // namespace

namespace
{
TEST(VirusScanner, KillEndsTheScanAndItsVerdicts)
{
    // Set to true first, so that the false at the end proves that killing the scanner withdrew the
    // finished state.
    set_virus_scan_done(true);
    CProcess scanner;
    // Thirty seconds outlast the test, so the process can only have ended by then through the
    // kill.
    ASSERT_TRUE(scanner.start({"sleep", "30"}));
    CProblemLog::kill_virus_scanner(scanner);
    EXPECT_FALSE(scanner.is_running());
    EXPECT_FALSE(virus_scan_done());
}
} // namespace
