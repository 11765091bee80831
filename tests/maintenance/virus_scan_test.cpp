// The virus scan of a local site: clamscan with a signature made here (no signatures are
// downloaded) finds the planted files, and its results reach the infected-files list.
#include "maintenance/virus_scan.h"

#include "core/link_values.h"
#include "engine/util/virus_scanner.h"
#include "tests/maintenance/maintenance_support.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace maintenance_test;
using namespace std::chrono_literals;

namespace
{
class VirusScan : public CSiteFixture
{
protected:
    void TearDown() override
    {
        CSiteVirusScan::set_listing_observer_for_testing({});
        CSiteFixture::TearDown();
    }
    /// A stand-in for clamscan, set as the scanner: it answers --version as clamscan does,
    /// creates started_marker() when a scan starts, and reports every listed file whose name
    /// holds "bad" as infected.
    void use_stand_in_scanner() const
    {
        const std::string bin = temp_path("bin");
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/clamscan")
            << "#!/bin/sh\n"
               "case \"$1\" in --version) echo 'ClamAV 1.0.0'; exit 0;; esac\n"
               ": >'"
            << started_marker()
            << "'\n"
               "for a; do case \"$a\" in --log=*) log=\"${a#--log=}\";;"
               " --file-list=*) list=\"${a#--file-list=}\";; esac; done\n"
               "while read -r f; do case \"$f\" in *bad*) echo \"$f: Fake.Sig FOUND\" >>\"$log\";;"
               " esac; done <\"$list\"\n"
               "exit 1\n";
        std::filesystem::permissions(bin + "/clamscan", std::filesystem::perms::owner_all);
        settings_store().key(kVirusScannerKey).set_string(kVirusScannerFolderValue, bin);
    }
    std::string started_marker() const { return temp_path("scanner started"); }
    /// A site of count small files, one of them "bad.html".
    void write_many_files(int count) const
    {
        Files files{{"/index.html", "<a href=\"bad.html\">b</a>"}, {"/bad.html", "bad"}};
        for (int i = 0; i < count; ++i)
            files["/many/f" + std::to_string(i) + ".txt"] = "x";
        write(files);
    }
};

TEST(VirusScanLog, FoundLinesNameTheFileAndTheVirus)
{
    const struct
    {
        std::string line, path, virus;
        bool found;
    } cases[] = {
        {"/s/a.html: Test.Planted.Sig FOUND", "/s/a.html", "Test.Planted.Sig", true},
        {"/s/odd: name.html: Win.Trojan-1 FOUND", "/s/odd: name.html", "Win.Trojan-1", true},
        {"/s/-dash.html: X FOUND", "/s/-dash.html", "X", true},
        {"/s/a.html: OK", "", "", false},
        {"Infected files: 1", "", "", false},
        {"/s/a.html: FOUND", "", "", false},
        {": X FOUND", "", "", false},
    };
    for (const auto& c : cases)
    {
        std::string path, virus;
        EXPECT_EQ(CSiteVirusScan::parse_found_line(c.line, path, virus), c.found) << c.line;
        if (c.found)
        {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(virus, c.virus);
        }
    }
}

TEST_F(VirusScan, ClamscanFindsThePlantedFilesAndTheInfectedListShowsThem)
{
    if (find_program_on_path("clamscan").empty())
        GTEST_SKIP() << "clamav is not installed";
    const std::string planted = "<html>planted-test-malware-body</html>";
    write({{"/index.html", "<a href=\"docs/bad.html\">b</a><a href=\"-dash.html\">d</a>"
                           "<a href=\"clean.html\">c</a>"},
           {"/docs/bad.html", planted},
           {"/-dash.html", planted},
           {"/clean.html", "<p>clean</p>"}});
    // A body signature (name:any type:any offset:hex bytes) of the planted text.
    std::string hex;
    for (const unsigned char c : std::string("planted-test-malware"))
    {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    const std::string sigs = temp_path("sig folder/test.ndb");
    std::filesystem::create_directories(temp_path("sig folder"));
    std::ofstream(sigs) << "Test.Planted.Sig:0:*:" << hex << "\n";
    settings_store()
        .key(kVirusScannerKey)
        .set_string(kVirusScannerOptionsValue, "--no-summary -d \"" + sigs + "\"");
    const CVirusScanner scanner;
    ASSERT_TRUE(scanner.is_installed());

    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(
        manager.Initialize(site_read::local_settings(site.root), kAccessLocalFolder, status));
    const std::string work = temp_path("work");
    std::filesystem::create_directories(work);
    std::ofstream(work + "/VScan.log") << "/old: Old.Sig FOUND\n"; // an earlier scan's log
    CSiteVirusScan scan;
    ASSERT_TRUE(scan.start(scanner, site.root, work)) << scan.why();
    EXPECT_TRUE(virus_scan_done());
    ASSERT_TRUE(site_read::wait_for_read(manager, window));
    ASSERT_TRUE(scan.wait_for(std::chrono::seconds(120)));
    EXPECT_EQ(scan.read_results(manager), 2);
    EXPECT_FALSE(std::filesystem::exists(scan.log_path()));
    EXPECT_FALSE(std::filesystem::exists(scan.list_path()));

    NodeList infected;
    manager.files_with_viruses(infected, all_elements_filter);
    std::vector<std::string> paths;
    {
        const auto lock = manager.graph().lock();
        for (const CGraphNode* node : infected)
            paths.push_back(node->path());
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/-dash.html", "/docs/bad.html"}));
    // clamscan marks a signature of a database of one's own.
    EXPECT_EQ(manager.file_text_of("/docs/bad.html"), "Test.Planted.Sig.UNOFFICIAL");
    EXPECT_EQ(manager.file_text_of("/clean.html"), "");
}

// A scanner that fails (here: no signature database it can load) finds nothing, and the site
// is left without virus information instead of every file reading as clean.
TEST_F(VirusScan, AScannerThatFailsLeavesNoVirusInformation)
{
    if (find_program_on_path("clamscan").empty())
        GTEST_SKIP() << "clamav is not installed";
    std::filesystem::create_directories(temp_path("no signatures"));
    settings_store()
        .key(kVirusScannerKey)
        .set_string(kVirusScannerOptionsValue, "-d \"" + temp_path("no signatures") + "\"");
    const CVirusScanner scanner;
    write({{"/index.html", "x"}});
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(
        manager.Initialize(site_read::local_settings(site.root), kAccessLocalFolder, status));
    CSiteVirusScan scan;
    ASSERT_TRUE(scan.start(scanner, site.root, temp_path("work")));
    ASSERT_TRUE(site_read::wait_for_read(manager, window));
    ASSERT_TRUE(scan.wait_for(std::chrono::seconds(60)));
    EXPECT_EQ(scan.read_results(manager), 0);
    EXPECT_FALSE(virus_scan_done());
}

// The start lists the files on a thread of its own: its caller goes on while the listing is
// held, and the findings arrive once the scanner has ended.
TEST_F(VirusScan, TheStartListsTheFilesBesideItsCallerAndTheFindingsFollow)
{
    use_stand_in_scanner();
    write_many_files(300);
    std::atomic<bool> released{false};
    std::atomic<bool> held_while_caller_ran{false};
    CSiteVirusScan::set_listing_observer_for_testing(
        [&](std::size_t listed, const std::stop_token&)
        {
            if (listed != 100)
                return;
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (!released && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
            held_while_caller_ran = released.load();
        });
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(
        manager.Initialize(site_read::local_settings(site.root), kAccessLocalFolder, status));
    CBackgroundVirusScan scan(site.root, temp_path("work"));
    EXPECT_TRUE(scan.is_running());
    EXPECT_FALSE(scan.is_start_finished());
    released = true;
    ASSERT_TRUE(site_read::wait_for_read(manager, window));
    ASSERT_TRUE(scan.wait_for(30s));
    EXPECT_TRUE(held_while_caller_ran);
    EXPECT_TRUE(scan.started()) << scan.scan().why();
    EXPECT_TRUE(virus_scan_done());
    EXPECT_EQ(scan.read_results(manager), 1);
    EXPECT_EQ(manager.file_text_of("/bad.html"), "Fake.Sig");
    EXPECT_FALSE(std::filesystem::exists(scan.scan().list_path()));
}

// A stop, or the end of the scan, while the files are still listed ends the listing at its
// next file, well within a second, and no scanner starts.
TEST_F(VirusScan, AStopOrAnEndWhileTheFilesAreListedStartsNoScanner)
{
    use_stand_in_scanner();
    write_many_files(1000);
    for (const bool terminate : {false, true})
    {
        SCOPED_TRACE(terminate ? "terminate" : "stop_start");
        std::atomic<std::size_t> calls{0};
        CSiteVirusScan::set_listing_observer_for_testing(
            [&](std::size_t, const std::stop_token&)
            {
                ++calls;
                std::this_thread::sleep_for(5ms); // 1,000 files: five seconds
            });
        std::filesystem::remove(started_marker());
        CBackgroundVirusScan scan(site.root, temp_path("work"));
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (calls < 10 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(calls.load(), 10u);
        const auto stop = std::chrono::steady_clock::now();
        if (terminate)
            scan.terminate();
        else
            scan.stop_start();
        ASSERT_TRUE(scan.wait_for(1s));
        EXPECT_LT(std::chrono::steady_clock::now() - stop, 1s);
        EXPECT_FALSE(scan.is_running());
        EXPECT_FALSE(scan.started());
        EXPECT_EQ(scan.scan().why(), "The scan was stopped.");
        EXPECT_LT(calls.load(), 500u);
        EXPECT_FALSE(virus_scan_done());
        EXPECT_FALSE(std::filesystem::exists(started_marker()));
    }
}

TEST_F(VirusScan, WithoutAScannerNothingStartsAndTheScanDoesNotCount)
{
    settings_store()
        .key(kVirusScannerKey)
        .set_string(kVirusScannerFolderValue, temp_path("no scanner here"));
    const CVirusScanner scanner;
    write({{"/index.html", "x"}});
    set_virus_scan_done(true);
    CSiteVirusScan scan;
    EXPECT_FALSE(scan.start(scanner, site.root, temp_path("work")));
    EXPECT_FALSE(scan.why().empty());
    EXPECT_FALSE(virus_scan_done());
}
} // namespace
