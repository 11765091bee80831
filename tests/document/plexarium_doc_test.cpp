// The document's statistics events, the command-line grammar and the user-only registration
// of the site-map type.
#include "document/command_line_info.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"
#include "tests/engine/site_read_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
namespace s = site_statistic;

// A site manager of the access mode: a local one over a folder of one page, an HTTP one whose
// server refuses every connection (nothing is read; only the mode counts here).
std::unique_ptr<CSiteManager> manager_of_mode(int mode, const std::string& folder)
{
    auto manager = std::make_unique<CSiteManager>(1);
    CSiteReadSettings settings;
    settings.default_page = "index.html";
    if (mode == kAccessLocalFolder)
    {
        fs::create_directories(folder);
        std::ofstream(folder + "/index.html") << "<html><body>page</body></html>";
        settings.address = site_read::folder_address(folder);
    }
    else
        settings.address = "http://127.0.0.1:1/index.html";
    CError status;
    manager->Initialize(settings, mode, status);
    manager->stop_parsing_agents();
    return manager;
}

TEST(DocumentStatistics, EachEventChangesItsCounters)
{
    // Ops 0 and 1 count pages and files only for a remote site (a local read counts them with
    // op 2), but their content flags count for every site; without a site manager the document
    // counts as a local read.
    char pattern[] = "/tmp/plexarium-stats-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const struct
    {
        const char* name;
        int mode; // -1: no site manager
        bool remote;
    } sites[] = {{"no site manager", -1, false},
                 {"local folder", kAccessLocalFolder, false},
                 {"HTTP", kAccessHTTP, true}};
    for (const auto& site : sites)
    {
        SCOPED_TRACE(site.name);
        CPlexariumDoc document;
        if (site.mode >= 0)
        {
            document.site().set_site_manager(manager_of_mode(site.mode, folder + "/site"));
            ASSERT_EQ(document.site_manager()->access_mode(), site.mode);
            ASSERT_EQ(document.is_local_site(), !site.remote);
        }
        const int remote = site.remote ? 1 : 0;
        const int local = 1 - remote;
        const struct
        {
            int op;
            int flags;
            std::vector<std::pair<std::size_t, int>> changes;
        } cases[] = {
            {0,
             0x01,
             {{s::kInternalPages, remote},
              {s::kInternalFiles, remote},
              {s::kFormPages, 1},
              {s::kActiveContentPages, 1}}},
            {1,
             0x08,
             {{s::kInternalFiles, remote}, {s::kJavaScriptPages, 1}, {s::kActiveContentPages, 1}}},
            // A frame page has no active content of its own.
            {0,
             0x02 | 0x20,
             {{s::kInternalPages, remote},
              {s::kInternalFiles, remote},
              {s::kFramePages, 1},
              {s::kAppletPages, 1}}},
            {1,
             0x04 | 0x10,
             {{s::kInternalFiles, remote},
              {s::kVBScriptPages, 1},
              {s::kActiveXPages, 1},
              {s::kActiveContentPages, 1}}},
            {0, 0, {{s::kInternalPages, remote}, {s::kInternalFiles, remote}}},
            {2, 0, {{s::kInternalPages, local}, {s::kInternalFiles, local}}},
            {3, 0, {{s::kJPEGImages, 1}, {s::kInternalFiles, 1}}},
            {4, 0, {{s::kGIFImages, 1}, {s::kInternalFiles, 1}}},
            {5, 0, {{s::kMailtoLinks, 1}}},
            {6, 0, {{s::kBrokenLinks, 1}}},
            {7, 0, {{s::kExternalLinks, 1}}},
            {8, 0, {{s::kInternalFiles, 1}}},
            {9, 0, {{s::kFailedTessals, 1}}},
            {10, 0, {{s::kBrokenLinks, -1}}},
            {11,
             0x01 | 0x08,
             {{s::kInternalPages, -1},
              {s::kInternalFiles, -1},
              {s::kFormPages, -1},
              {s::kJavaScriptPages, -1},
              {s::kActiveContentPages, -1}}},
            {11, 0x40, {{s::kInternalPages, -1}, {s::kInternalFiles, -1}}},
            {12, 0, {{s::kGIFImages, -1}, {s::kInternalFiles, -1}}},
            {13, 0, {{s::kJPEGImages, -1}, {s::kInternalFiles, -1}}},
            {14, 0, {{s::kExternalLinks, -1}}},
            {15, 0, {{s::kMailtoLinks, -1}}},
            {16, 0, {{s::kInternalFiles, -1}}},
            {17, 0, {{s::kFailedTessals, -1}}},
            {18, 0, {}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.op);
            const auto before = document.statistics_snapshot();
            document.count_statistics_event(c.op, c.flags);
            auto expected = before;
            for (const auto& [counter, step] : c.changes)
                expected[counter] += step;
            EXPECT_EQ(document.statistics_snapshot(), expected);
        }
        // The counts the Quorset offer and the site's properties rest on.
        EXPECT_GT(document.active_content_page_count(), 0);
    }
    fs::remove_all(folder);
}

TEST(CommandLine, SwitchesAndPlainArgumentsFillTheRecord)
{
    CPlexariumCommandLineInfo map;
    map.parse({"/home/ann/site.vpx"});
    EXPECT_EQ(map.m_strFileName, "/home/ann/site.vpx");
    EXPECT_TRUE(map.m_bSiteMapArgument);
    EXPECT_FALSE(map.m_bBadSwitch);
    EXPECT_EQ(map.m_nShellCommand, CPlexariumCommandLineInfo::FileOpen);

    CPlexariumCommandLineInfo html;
    html.parse({"/HTML", "http://example.test/", "-noopen", "second", "third"});
    EXPECT_FALSE(html.m_bSiteMapArgument);
    EXPECT_FALSE(html.m_bOpenAtStart);
    EXPECT_EQ(html.m_strFileName, "http://example.test/");
    EXPECT_EQ(html.m_strSecondArgument, "third");

    CPlexariumCommandLineInfo open;
    open.parse({"/open", "a.vpx", "b"});
    EXPECT_TRUE(open.m_bOpen);
    EXPECT_EQ(open.m_strOpenPath, "a.vpx");
    EXPECT_EQ(open.m_strFileName, "b");

    CPlexariumCommandLineInfo reg;
    reg.parse({"/launchsentix", "NETSCAPE4", "file"});
    EXPECT_TRUE(reg.m_bLaunchMonitor && reg.m_bRegister);
    EXPECT_EQ(reg.m_nBrowserKind, 5);
    EXPECT_TRUE(reg.m_strFileName.empty());

    CPlexariumCommandLineInfo config;
    config.parse({"/config", "\\server\\share\\site.cfg", "\\\\kept"});
    EXPECT_EQ(config.m_strConfigPath, "\\\\server\\share\\site.cfg");
    EXPECT_EQ(config.m_strConfigPath2, "\\\\kept");

    // The partner words take their paths in order and open nothing else.
    const struct
    {
        std::vector<std::string> arguments;
        int job;
        bool compare;
    } partner[] = {
        {{"/record", "a.vpx"}, CPlexariumCommandLineInfo::RecordTestCase, false},
        {{"/EditRecord", "a.vpx"}, CPlexariumCommandLineInfo::EditTestCase, false},
        {{"/playback", "a.vpx", "out.vpx", "log.txt"},
         CPlexariumCommandLineInfo::PlayTestCase,
         false},
        {{"/compare_record", "a.vpx", "b.vpx"}, CPlexariumCommandLineInfo::RecordTestCase, true},
        {{"-compare_editrecord", "a.vpx", "b.vpx"}, CPlexariumCommandLineInfo::EditTestCase, true},
        {{"/compare_playback", "a.vpx", "b.vpx", "out.vpx", "log.txt"},
         CPlexariumCommandLineInfo::PlayTestCase,
         true},
        {{"/compare_open", "a.vpx", "b.vpx"}, CPlexariumCommandLineInfo::OpenComparison, true},
    };
    for (const auto& row : partner)
    {
        CPlexariumCommandLineInfo line;
        line.parse(row.arguments);
        EXPECT_EQ(line.m_nTestCaseJob, row.job) << row.arguments[0];
        EXPECT_EQ(line.m_bCompare, row.compare) << row.arguments[0];
        EXPECT_EQ(line.m_testCasePaths,
                  std::vector<std::string>(row.arguments.begin() + 1, row.arguments.end()));
        EXPECT_TRUE(line.m_strFileName.empty() && !line.m_bOpen && !line.m_bOpenAtStart &&
                    !line.m_bBadSwitch)
            << row.arguments[0];
    }

    CPlexariumCommandLineInfo bad;
    bad.parse({"/dde", "x.vpx", "//net/path"});
    EXPECT_TRUE(bad.m_bBadSwitch);
    EXPECT_EQ(bad.m_strFileName, "x.vpx");
    EXPECT_EQ(bad.m_strSecondArgument, "//net/path");
}

TEST(Document, EmptiesOnlyItsOwnProcesssTemporaryFolder)
{
    const std::string own = temp_folder();
    const std::string other = user_temp_folder() + "1-notours/";
    ASSERT_FALSE(own.empty());
    fs::create_directories(other);
    std::ofstream(own + "left.txt") << "x";
    std::ofstream(other + "keep.txt") << "x";
    {
        CPlexariumDoc document;
    }
    EXPECT_FALSE(fs::exists(own + "left.txt"));
    EXPECT_TRUE(fs::exists(other + "keep.txt"));
    fs::remove_all(other);
}

} // namespace

namespace
{
/// Answers the document's questions from a script and records what the main window was told.
class CScriptedDocumentHost : public CDocumentHost
{
public:
    int ask_yes_no(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void begin_external_check() override { ++external_checks; }
    void stop_list_fill() override { ++fills_stopped; }
    bool has_ftp_progress() const override { return true; }
    void set_ftp_progress_position(int percent) override { positions.push_back(percent); }

    std::vector<std::string> questions;
    int answer = kDlgNo;
    int external_checks = 0;
    int fills_stopped = 0;
    std::vector<int> positions;
};

CGraphNode* put_node(CSiteManager& manager, const std::string& path, bool external)
{
    CElement element;
    element.set_path(path);
    element.set_type(1);
    element.set_link_status(kLinkFound);
    element.set_external(external);
    CError err;
    return manager.graph().node_for_element(element, err, false);
}

TEST(DocumentRecheck, MixedListsAskBeforeTheExternalOnesAreCheckedAgain)
{
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    CScriptedDocumentHost host;
    CPlexariumDoc document(&host);
    document.site().set_site_manager(std::make_unique<CSiteManager>(1));
    CSiteManager& manager = *document.site_manager();
    put_node(manager, "/page.html", false);
    put_node(manager, "http://far.example/a", true);

    // Declined: the external link stays queued, no check starts.
    document.recheck_external_links({"/page.html", "http://far.example/a"});
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_NE(host.questions[0].find("only the selected files that are external"),
              std::string::npos);
    EXPECT_EQ(host.external_checks, 0);
    EXPECT_EQ(manager.external_queue_count(), 1u);
    EXPECT_EQ(host.fills_stopped, 1);

    // Pages: the external one is dropped after the question; No reads nothing again.
    host.questions.clear();
    document.recheck_pages({"/page.html", "http://far.example/a"});
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_NE(host.questions[0].find("only the selected files that are internal"),
              std::string::npos);
}

TEST(DocumentFtpProgress, MovesByPercentAndNeverDividesByZero)
{
    CScriptedDocumentHost host;
    CPlexariumDoc document(&host);
    document.begin_ftp_progress(0);
    document.on_ftp_progress(100);
    EXPECT_TRUE(host.positions.empty()) << "a file of no size leaves the position";
    document.begin_ftp_progress(400);
    document.on_ftp_progress(100);
    document.on_ftp_progress(200);
    document.set_ftp_progress(100);
    EXPECT_EQ(host.positions, (std::vector<int>{25, 75, 100}));
}
} // namespace

namespace
{
class CSavingHost : public CDocumentHost
{
public:
    void show_error(int string_id, const std::string&) override { errors.push_back(string_id); }
    bool ask_save_path(std::string& path) override
    {
        ++prompts;
        if (answers.empty())
            return false;
        path = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    bool ask_open_path(std::string& name, const std::string& extension,
                       const std::string& filter) override
    {
        asked_name = name;
        asked_extension = extension;
        asked_filter = filter;
        return false;
    }
    std::vector<int> errors;
    std::vector<std::string> answers;
    int prompts = 0;
    std::string asked_name, asked_extension, asked_filter;
};

TEST(DocumentSave, AManagedSiteIsNeverSavedOntoItsServer)
{
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    CSavingHost host;
    CPlexariumDoc document(&host);
    document.site().ManagedSite = 1;
    document.site().ManagedSiteRoot = "/srv/Share/site/";
    EXPECT_TRUE(document.is_on_server_share("/SRV/share/site/map.vpx"));
    EXPECT_FALSE(document.is_on_server_share("/srv/share/other.vpx"));

    host.answers = {"/srv/share/site/again.vpx"};
    EXPECT_FALSE(document.DoSave("/srv/share/site/map.vpx"));
    EXPECT_EQ(host.errors, (std::vector<int>{932, 932}));
    EXPECT_EQ(host.prompts, 2) << "asked again each time, until the user cancels";
    EXPECT_FALSE(fs::exists("/srv/share/site/map.vpx"));
}

TEST(DocumentSave, TheFilePromptFiltersByTheFilesType)
{
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    CSavingHost host;
    CPlexariumDoc document(&host);
    std::string path = "/site/docs/page.html";
    EXPECT_FALSE(document.ask_file_name(path));
    EXPECT_TRUE(path.empty()) << "cancel empties the path";
    EXPECT_EQ(host.asked_name, "page.html");
    EXPECT_EQ(host.asked_extension, "*.html");
    EXPECT_EQ(host.asked_filter, "Files Of Type (*.html)|*.html|All files (*.*)|*.*)||");
    path = "/site/README";
    document.ask_file_name(path);
    EXPECT_EQ(host.asked_extension, "*.htm");
}
} // namespace

namespace
{
TEST(DocumentQueries, AnswerForTheOpenSiteAndForNoSite)
{
    CPlexariumDoc empty;
    EXPECT_EQ(empty.is_broken_link("/x.html"), 1);
    EXPECT_TRUE(empty.has_nothing_read());
    EXPECT_EQ(empty.node_of("/x.html"), nullptr);

    CPlexariumDoc document;
    document.site().set_site_manager(std::make_unique<CSiteManager>(1));
    CSiteManager& manager = *document.site_manager();
    CGraphNode* page = put_node(manager, "/docs/page.html", false);
    CGraphNode* moved = put_node(manager, "/old.html", false);
    {
        const auto lock = manager.graph().lock();
        moved->set_status_code(301);
        auto rule = std::make_unique<CAssertionNode>();
        rule->result = kTessalFailed;
        rule->text = "Welcome";
        page->own_tessals().push_back(std::move(rule));
    }
    EXPECT_EQ(document.is_broken_link("/docs/page.html"), 0);
    EXPECT_EQ(document.is_broken_link("/unknown.html"), 1);
    EXPECT_EQ(document.has_moved("/old.html"), 1);
    EXPECT_EQ(document.has_moved("/docs/page.html"), 0);
    std::vector<CAssertionNode> failed;
    EXPECT_EQ(document.failed_tessals_of("/docs/page.html", failed), 1);
    EXPECT_EQ(failed.at(0).text, "Welcome");
    NodeList under;
    document.nodes_under(under, "/docs/", all_elements_filter);
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under[0], page);

    CError err;
    ASSERT_TRUE(manager.remote_directory().insert_file("/docs/page.html", err));
    ASSERT_TRUE(manager.remote_directory().insert_file("/img/logo.gif", err));
    int found = 0;
    document.folder_has_pages("/", found, err);
    EXPECT_EQ(found, 1) << "a page in a sub-folder counts";
    found = 0;
    document.folder_has_pages("/img", found, err);
    EXPECT_EQ(found, 0);
}
} // namespace

namespace
{
TEST(DocumentSiteManager, ANewSiteManagerHasReadNothingAndTheSettingsAreStored)
{
    set_settings_store_for_testing(make_memory_settings_store());
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    CPlexariumDoc document;
    document.site().set_site_manager(std::make_unique<CSiteManager>(1));
    put_node(*document.site_manager(), "/old.html", false);

    CSiteInfo settings;
    settings.SiteAddress = "http://h.example/";
    settings.IsLocalSite = 0;
    settings.SlowThreshold = 7;
    ASSERT_EQ(document.create_site_manager(&settings, 0, 0), 1);
    ASSERT_NE(document.site_manager(), nullptr);
    EXPECT_TRUE(document.has_nothing_read());
    EXPECT_EQ(document.node_of("/old.html"), nullptr);
    EXPECT_EQ(document.site().SlowThreshold, 7);
    EXPECT_TRUE(app_profile().section_key(document.site().section()).exists())
        << "the settings are stored for the site";
    set_settings_store_for_testing(nullptr);
}
} // namespace

namespace
{
class CReportingHost : public CDocumentHost
{
public:
    void show_error(int, const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

TEST(DocumentReports, APageThatCannotBeWrittenIsToldAndNoReportIsOffered)
{
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    char pattern[] = "/tmp/plexarium-reports-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    CReportingHost host;
    CPlexariumDoc document(&host);
    document.site().set_site_manager(std::make_unique<CSiteManager>(1));
    put_node(*document.site_manager(), "/index.html", false);
    document.site().HtmlReports.do_report = 1;
    document.site().HtmlReports.path = folder;
    // A folder where the summary page is to go: the page cannot be written there.
    fs::create_directories(folder + "/summary.htm/held");

    document.generate_html_reports(0);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find(folder + "/summary.htm"), std::string::npos) << host.errors[0];
    EXPECT_NE(host.errors[0].find("Access denied"), std::string::npos) << host.errors[0];
    EXPECT_EQ(document.html_reports_available(), 0);

    // Once the page can be written the reports are there to be shown.
    fs::remove_all(folder + "/summary.htm");
    host.errors.clear();
    document.generate_html_reports(0);
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
    EXPECT_TRUE(fs::exists(folder + "/summary.htm"));
    EXPECT_EQ(document.html_reports_available(), 1);
    fs::remove_all(folder);
}

TEST(DocumentLoad, ALoadedSiteMapsServerDescriptionStandsUntilAReadBegins)
{
    set_settings_store_for_testing(make_memory_settings_store());
    char pattern[] = "/tmp/plexarium-load-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string path = folder + "/site.vpx";
    {
        CReportingHost host;
        CPlexariumDoc saving(&host);
        saving.site().set_site_manager(std::make_unique<CSiteManager>(1));
        put_node(*saving.site_manager(), "/index.html", false);
        saving.site().SiteAddress = "http://saved.example/";
        saving.site().ServerSoftware = "SavedServer/2.4";
        std::string error;
        ASSERT_TRUE(saving.save_site_map_to(path, error)) << error;
    }

    begin_internet_read(); // the read of another site cleared the first-answer flag
    CReportingHost host;
    CPlexariumDoc document(&host);
    ASSERT_EQ(document.OnOpenDocument(path), DocumentLoad::Loaded)
        << (host.errors.empty() ? std::string() : host.errors[0]);
    EXPECT_EQ(server_description(), "SavedServer/2.4");
    // The first answer after the load finds the flag set and leaves the description alone.
    EXPECT_FALSE(take_first_answer());
    // A read that begins clears it again, for its own first answer.
    begin_internet_read();
    EXPECT_TRUE(take_first_answer());

    begin_internet_read();
    fs::remove_all(folder);
    set_settings_store_for_testing(nullptr);
}
} // namespace

namespace
{
// Records the view's part in a swap, in order; the Page View shows `shown`.
class CSwappingHost : public CDocumentHost
{
public:
    std::string shown_page() const override { return shown; }
    void leave_quorset_view() override { calls.push_back("leave Quorset with " + site()); }
    void show_page(const std::string& path) override
    {
        calls.push_back("show '" + path + "' of " + site());
        shown = path.empty() ? "/index.html" : path;
    }
    std::string site() const { return document->site().SiteAddress; }

    CPlexariumDoc* document = nullptr;
    std::string shown;
    std::vector<std::string> calls;
};

TEST(DocumentSwap, EachSiteComesBackAtItsPageAndTheQuorsetViewIsLeftFirst)
{
    set_settings_store_for_testing(make_memory_settings_store());
    CSwappingHost host;
    CPlexariumDoc document(&host);
    host.document = &document;
    for (CSiteInfo* site : {&document.previous_site(), &document.site()})
    {
        site->set_site_manager(std::make_unique<CSiteManager>(1));
        put_node(*site->site_manager(), "/index.html", false);
    }
    document.previous_site().SiteAddress = "http://baseline.example/";
    document.site().SiteAddress = "http://comparison.example/";

    host.shown = "/comparison-page.html";
    document.swap_sites(); // to the baseline, which has shown no page yet
    host.shown = "/baseline-page.html";
    document.swap_sites(); // back to the comparison
    document.swap_sites(); // and to the baseline again
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "leave Quorset with http://comparison.example/",
                              "show '' of http://baseline.example/",
                              "leave Quorset with http://baseline.example/",
                              "show '/comparison-page.html' of http://comparison.example/",
                              "leave Quorset with http://comparison.example/",
                              "show '/baseline-page.html' of http://baseline.example/",
                          }));

    // Giving the open site up returns to the other one at its starting page.
    host.calls.clear();
    document.restore_previous_site();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"leave Quorset with http://baseline.example/",
                                                    "show '' of http://comparison.example/"}));
    set_settings_store_for_testing(nullptr);
}
} // namespace
