// The outside virus scanner: where its settings say it is, the command form of its version, the
// argument vectors that start it, and a real clamscan run with a signature made here.
#include "site_read_support.h"

#include "engine/util/virus_scanner.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using site_read::CTempSite;

namespace
{

// Every test gets a fresh in-memory settings store, so a folder or options value written by one
// can't reach another. The tests that search the PATH depend on this: they write no folder value
// and would otherwise be sent to a stub's folder.
class VirusScanner : public ::testing::Test
{
protected:
    void SetUp() override { set_settings_store_for_testing(make_memory_settings_store()); }
    void TearDown() override { set_settings_store_for_testing(nullptr); }

    CSettingsKey scanner_key() { return settings_store().key(kVirusScannerKey); }

    /// A stand-in scanner in its own folder that answers --version with the text.
    std::string stub_scanner(const std::string& version_text)
    {
        // The folder is the same on every call within a test, so a second call overwrites the
        // first script and its version text.
        std::string folder = m_folder.native("scanner");
        std::filesystem::create_directories(folder);
        const std::string program = folder + "/clamscan";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // before it is made executable. The text lands inside single quotes of the shell and so
        // must not contain one itself.
        std::ofstream(program) << "#!/bin/sh\n[ \"$1\" = --version ] && printf '%s\\n' '"
                               << version_text << "'\nexit 0\n";
        ::chmod(program.c_str(), 0755);
        return folder;
    }

    CTempSite m_folder;
};

// A file that can't be opened gives an empty string, so a missing log shows up as a failed search
// in the caller.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(VirusScannerVersion, CommandFormOfTheVersionText)
{
    // The cases pin both boundaries: 0.100.3 is still form 1 and 0.101.0 is form 2, while 0.105.2
    // is form 2 and 1.0.0 is form 3. The parts must be compared as numbers, since as text "99"
    // would sort after "101". A lone "2" has no minor part and falls back to form 1 despite being
    // the larger number.
    const struct
    {
        const char* text;
        int form;
    } cases[] = {
        {"ClamAV 1.4.6/27400/Mon Sep 30 08:34:35 2024", 3},
        {"ClamAV 1.0.0", 3},
        {"ClamAV 0.105.2", 2},
        {"ClamAV 0.101.0", 2},
        {"ClamAV 0.100.3", 1},
        {"ClamAV 0.99.4", 1},
        {"ClamAV devel-20240101", 1}, // no version number: read as the oldest
        {"ClamAV 2", 1},
        {"", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CVirusScanner::form_of_version(c.text), c.form);
    }
}

TEST_F(VirusScanner, NoScannerWhereTheSettingsPointNowhere)
{
    const std::string empty_folder = m_folder.native("empty");
    std::filesystem::create_directories(empty_folder);
    // A folder that is missing, one that exists but is empty, and a drive path all give no
    // scanner. A folder value that leads nowhere must not fall back to the PATH, or this test
    // would fail on a machine with clamscan installed.
    for (const std::string& folder : {std::string("/nonexistent/clamav"),
                                      to_model_path(empty_folder), std::string("D:\\Scanner")})
    {
        SCOPED_TRACE(folder);
        scanner_key().set_string(kVirusScannerFolderValue, folder);
        // Starts non-empty to show that a failed search clears the result.
        std::string found = "left over";
        EXPECT_EQ(find_virus_scanner(found), kVirusScannerNone);
        EXPECT_EQ(found, "");
        const CVirusScanner scanner;
        EXPECT_FALSE(scanner.is_installed());
        EXPECT_TRUE(scanner.list_scan_arguments("/t/list", "/t/log").empty());
        EXPECT_TRUE(scanner.scan_arguments({"/t/a"}, "").empty());
    }
}

TEST_F(VirusScanner, NoScannerWhenThePathHasNone)
{
    const std::string empty_folder = m_folder.native("empty");
    std::filesystem::create_directories(empty_folder);
    const char* old_path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", empty_folder.c_str(), 1);
    std::string found = "left over";
    // The result is kept and checked only once the PATH is back, so the changed environment covers
    // nothing but the search.
    const int form = find_virus_scanner(found);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(form, kVirusScannerNone);
    EXPECT_EQ(found, "");
}

TEST_F(VirusScanner, StubScannerGivesItsFolderAndTheFormOfItsVersion)
{
    const struct
    {
        const char* version;
        int form;
    } cases[] = {{"ClamAV 0.99.2", 1}, {"ClamAV 0.103.8", 2}, {"ClamAV 1.2.1/27000", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        const std::string folder = stub_scanner(c.version);
        // The model form with a trailing separator, as a folder value was often written.
        scanner_key().set_string(kVirusScannerFolderValue, to_model_path(folder) + "\\");
        std::string found;
        EXPECT_EQ(find_virus_scanner(found), c.form);
        // The trailing separator is dropped and the folder comes back in the model form, whereas
        // program() gives the native path that can be started.
        EXPECT_EQ(found, to_model_path(folder));
        EXPECT_EQ(CVirusScanner().program(), folder + "/clamscan");
        EXPECT_EQ(CVirusScanner().version(), c.version);
    }
}

TEST_F(VirusScanner, ArgumentVectorsCarryTheOptionsAndTheFiles)
{
    const std::string folder = stub_scanner("ClamAV 1.4.6");
    scanner_key().set_string(kVirusScannerFolderValue, folder);
    // The quotes keep the path with the space together and are then removed, so this text becomes
    // three arguments: -d, /sig s/test.hdb and --no-summary.
    scanner_key().set_string(kVirusScannerOptionsValue, "-d \"/sig s/test.hdb\" --no-summary");
    const CVirusScanner scanner;
    ASSERT_TRUE(scanner.is_installed());
    const std::string program = folder + "/clamscan";
    EXPECT_EQ(scanner.list_scan_arguments("/t/list file", "/t/log"),
              (std::vector<std::string>{program, "-d", "/sig s/test.hdb", "--no-summary",
                                        "--file-list=/t/list file", "--log=/t/log"}));
    // With an empty log path there is no --log argument. The "--" ends the options, so that what
    // follows is taken as file names.
    EXPECT_EQ(scanner.scan_arguments({"/site/-x.html", "/site/a b"}, ""),
              (std::vector<std::string>{program, "-d", "/sig s/test.hdb", "--no-summary", "--",
                                        "/site/-x.html", "/site/a b"}));
}

TEST_F(VirusScanner, FileListsHoldOnePathALine)
{
    const std::string list = m_folder.native("list.txt");
    ASSERT_TRUE(CVirusScanner::write_file_list({"/site/a.html", "/site/b c.html"}, list));
    EXPECT_EQ(file_text(list), "/site/a.html\n/site/b c.html\n");

    // Cleared first, so that an EINVAL left by an earlier call can't satisfy the check. A path
    // with a line break would read as two entries in a list of one path a line, which is why it is
    // refused.
    errno = 0;
    EXPECT_FALSE(CVirusScanner::write_file_list({"/site/a.html", "/site/two\nlines"}, list));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(file_text(list), "/site/a.html\n/site/b c.html\n"); // the old list stays
}

// clamscan with a signature database of one test file's digest (md5:size:name), as no
// signatures are downloaded here.
TEST_F(VirusScanner, ClamscanFindsTheFileOfATestSignature)
{
    if (find_program_on_path("clamscan").empty())
        GTEST_SKIP() << "clamav is not installed";
    // The space in the name carries the quoting of the options through to a real scanner.
    const std::string sigs = m_folder.native("sig folder");
    std::filesystem::create_directories(sigs);
    // md5sum of the 34 bytes "plexarium virus scanner test file\n".
    std::ofstream(sigs + "/test.hdb")
        << "70df3bc78fc23f9ebef6cd5b15f3c4be:34:Plexarium.Test.File\n";
    scanner_key().set_string(kVirusScannerOptionsValue,
                             "--no-summary -d \"" + sigs + "/test.hdb\"");

    const CVirusScanner scanner; // found on the PATH: no folder value
    ASSERT_TRUE(scanner.is_installed()) << scanner.program();
    // Any installed version will do, so only the lowest form is required.
    EXPECT_GE(scanner.command_form(), 1);
    EXPECT_EQ(scanner.folder(),
              to_model_path(
                  std::filesystem::path(find_program_on_path("clamscan")).parent_path().string()));

    const std::string infected = "plexarium virus scanner test file\n";
    m_folder.write("site/infected.txt", infected);
    m_folder.write("site/-odd name.txt", infected);
    m_folder.write("site/clean.txt", "nothing to see\n");
    // The scanner's own output is discarded; the verdict comes from the exit code and the log. The
    // checks inside are EXPECT because ASSERT can't be used in a function that returns a value.
    const auto run = [&](const std::vector<std::string>& arguments)
    {
        CProcessOptions options;
        options.stdin_path = "/dev/null";
        options.stdout_path = "/dev/null";
        options.stderr_path = "/dev/null";
        CProcess process;
        EXPECT_TRUE(process.start(arguments, options));
        EXPECT_TRUE(process.wait_for(std::chrono::seconds(120)));
        return process.exit_code();
    };

    const std::string list = m_folder.native("list.txt");
    const std::string log = m_folder.native("scan.log");
    ASSERT_TRUE(CVirusScanner::write_file_list(
        {m_folder.native("site/infected.txt"), m_folder.native("site/clean.txt")}, list));
    // One infected file in the list is enough for this result, even with a clean one beside it.
    EXPECT_EQ(run(scanner.list_scan_arguments(list, log)), kVirusScanFound);
    const std::string report = file_text(log);
    EXPECT_NE(report.find(m_folder.native("site/infected.txt") + ": Plexarium.Test.File"),
              std::string::npos)
        << report;
    // Searches for the name together with a finding, since the log may also name a clean file.
    EXPECT_EQ(report.find("clean.txt: Plexarium"), std::string::npos) << report;

    EXPECT_EQ(run(scanner.scan_arguments({m_folder.native("site/clean.txt")}, "")),
              kVirusScanClean);
    // Reuses the earlier log path. The first list did not include this file, so its name in the
    // log can only come from this run.
    EXPECT_EQ(run(scanner.scan_arguments({m_folder.native("site/-odd name.txt")}, log)),
              kVirusScanFound);
    EXPECT_NE(file_text(log).find("-odd name.txt: Plexarium.Test.File"), std::string::npos);
}
