// The main window on real reads under Xvfb: a local folder and an nginx site read to the end
// through the reading dialog, a stop, save and reopen, damaged and failed site maps, the
// stop-and-close request from other processes, and a picture of the window.
#include "app/plexarium_app.h"
#include "core/link_values.h"
#include "core/url.h"
#include "dialogs/dlg_read_progress.h"
#include "document/command_ids.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/host/main_window_services.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "frame/info_status_bar.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_messages.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "tests/frame/command_line_jobs.h"
#include "tests/frame/command_line_window.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/monitor/ui/sentix_processes.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"
#include "views/main/plexarium_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A reading site far too slow for these bounds means a broken test, not a slow machine.
constexpr auto kPatience = 120s;

std::string model_folder(const std::string& native)
{
    std::string model = to_model_path(native + "/");
    to_forward_slashes(model);
    return model;
}

// A site of count pages: index.html links to every page, each page links to the next one,
// to an image and to one page that is missing.
std::string write_site(const CTestFolder& folder, int count)
{
    std::string index = "<html><body>";
    for (int i = 0; i < count; ++i)
    {
        index += "<a href=\"p" + std::to_string(i) + ".html\">p</a>\n";
        folder.write("site/p" + std::to_string(i) + ".html",
                     "<html><head><title>p" + std::to_string(i) +
                         "</title></head><body>"
                         "<a href=\"p" +
                         std::to_string(i + 1) +
                         ".html\">next</a>"
                         "<img src=\"pic.gif\"></body></html>");
    }
    index += "<a href=\"missing.html\">gone</a></body></html>";
    folder.write("site/index.html", index);
    folder.write("site/pic.gif", "GIF89a");
    return folder.path() + "/site";
}

class MainFrameTest : public CMainWindowTest
{
protected:
    void SetUp() override
    {
        make_frame();
        CDlgReadProgress::set_observer_for_testing(
            [this](CDlgReadProgress& dialog)
            {
                m_counters.insert(dialog.counter_text());
                m_dialog_texts.insert(dialog.progress_text());
                m_counter_shown = dialog.is_counter_shown();
            });
    }

    void TearDown() override
    {
        CDlgReadProgress::set_observer_for_testing(nullptr);
        destroy_frame();
    }

    std::string status() const { return m_frame->status_text(); }

    std::set<std::string> m_counters;
    std::set<std::string> m_dialog_texts;
    bool m_counter_shown = true;
};

TEST_F(MainFrameTest, ReadsALocalFolderToTheEndWithTheTextsOfEachStage)
{
    CTestFolder folder;
    const std::string site = write_site(folder, 250);
    ASSERT_EQ(m_frame->open_site(model_folder(site), 1), 1);
    ASSERT_NE(m_document->site_manager(), nullptr);
    // Right after the reading dialog: the band shows the reading; the status bar said level 1
    // before the view switched to the Page View.
    EXPECT_TRUE(m_frame->is_progress_shown());
    EXPECT_EQ(m_frame->progress_text().rfind("Reading Site Information - ", 0), 0u);
    ASSERT_TRUE(wait_for_completion());
    const auto& seen = m_frame->status_history();
    const auto at = [&](const std::string& text)
    { return std::find(seen.begin(), seen.end(), text) - seen.begin(); };
    EXPECT_LT(at("Reading site information..."), at("Reading level 1...."));
    EXPECT_LT(at("Reading level 1...."), at("Parsing orphan files..."));
    EXPECT_LT(at("Parsing orphan files..."), static_cast<std::ptrdiff_t>(seen.size()));

    // The walk counted 100 files at a time; the counter and its label are shown for a folder.
    EXPECT_TRUE(m_counter_shown);
    EXPECT_TRUE(m_counters.count("100") == 1 && m_counters.count("200") == 1);
    EXPECT_EQ(m_counters.count("300"), 0u);
    const CSiteManager& manager = *m_document->site_manager();
    EXPECT_EQ(status(), "Finished reading " + display_address(manager.base_url()) + ".  " +
                            std::to_string(manager.current_level()) + " levels read.");
    EXPECT_FALSE(m_frame->is_progress_shown());
    EXPECT_GE(manager.current_level(), 3u);

    // The totals the bus events built up equal a recount over the link graph.
    const auto counted = m_document->statistics_snapshot();
    m_document->refresh_statistics();
    EXPECT_EQ(counted, m_document->statistics_snapshot());
    EXPECT_EQ(counted[site_statistic::kInternalPages], 251);
    EXPECT_EQ(counted[site_statistic::kBrokenLinks], 2); // missing.html and p250.html
    EXPECT_EQ(counted[site_statistic::kGIFImages], 1);
    EXPECT_TRUE(m_document->IsModified());
    // The band's text follows the read at a bounded rate, not once per page.
    EXPECT_LT(m_frame->progress_text_updates(), 100u);
}

TEST_F(MainFrameTest, ReadsAnNginxSiteGivenOnTheCommandLine)
{
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    ASSERT_TRUE(certificates.made);
    CNginxServer server(SITE_SOURCE_DIR "/tests/fixtures/sites/web/site", certificates, free_port(),
                        free_port());
    ASSERT_TRUE(server.running()) << server.error_log();
    CPlexariumCommandLineInfo line;
    line.parse({"/html", server.http_url("/index.html")});
    ASSERT_FALSE(line.m_bSiteMapArgument);
    m_frame->Destroy();
    wxTheApp->ProcessIdle();
    m_frame = new CMainFrame(*m_document, line);
    m_frame->Show();
    m_frame->run_command_line();
    ASSERT_NE(m_document->site_manager(), nullptr) << m_frame->last_message();
    ASSERT_TRUE(wait_for_completion());

    // Over HTTP the dialog hides the counter and names each robots.txt server.
    EXPECT_FALSE(m_counter_shown);
    std::string server_root = server.http_url("/");
    server_root.pop_back();
    const std::string robots = "Attempting to read Robots.txt for:\n" + server_root;
    EXPECT_EQ(m_dialog_texts.count(robots), 1u) << *m_dialog_texts.begin();
    const CSiteManager& manager = *m_document->site_manager();
    EXPECT_EQ(status(), "Finished reading " + display_address(manager.base_url()) + ".  " +
                            std::to_string(manager.current_level()) + " levels read.");
    const auto counted = m_document->statistics_snapshot();
    m_document->refresh_statistics();
    EXPECT_EQ(counted, m_document->statistics_snapshot());
    EXPECT_GT(counted[site_statistic::kInternalPages], 2);
    // The title names the site without its scheme, between the document's title and the
    // product's name.
    const std::string address = server.http_url("/index.html").substr(7);
    EXPECT_NE(m_frame->GetTitle().utf8_string().find("(" + address + ") - Vorda Plexarium"),
              std::string::npos)
        << m_frame->GetTitle().utf8_string();
    // The Open Site dialog offers the address read last.
    EXPECT_EQ(app_profile().get_string("Settings", "NewLastHomePage"),
              server.http_url("/index.html"));
}

TEST_F(MainFrameTest, AStopEndsTheReadWithTheStopTexts)
{
    CTestFolder folder;
    const std::string site = write_site(folder, 3000);
    // The virus scan lists the folder's 3,000 files beside the read, which the stop still finds
    // with pages to read.
    ASSERT_EQ(m_frame->open_site(model_folder(site), 1), 1);
    // Stop as soon as the agents have read something.
    ASSERT_TRUE(wait_while_pumping(
        [this] { return m_document->site_manager()->processed_count() > 20; }, kPatience));
    std::set<std::string> band;
    ASSERT_EQ(m_document->stop_reading(0), 1);
    band.insert(m_frame->progress_text());
    ASSERT_TRUE(wait_for_completion());
    EXPECT_EQ(band.size(), 1u);
    EXPECT_EQ(band.begin()->rfind("Stop request acknowledged.  ", 0), 0u) << *band.begin();
    EXPECT_EQ(m_document->site().ReadStopped, 1);
    EXPECT_EQ(m_frame->stop_state(), 0);
    EXPECT_EQ(status().rfind("Finished reading ", 0), 0u) << status();
    EXPECT_LT(m_document->site_manager()->processed_count(), 3000);
}

TEST_F(MainFrameTest, AStopOfTheExternalCheckSaysSoAndNotThatItFinished)
{
    // Links that hang keep the external check busy until the stop.
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    CTestFolder folder;
    std::string index = "<html><body>";
    for (int i = 0; i < 50; ++i)
        index += "<a href=\"" + other.url("/hang?" + std::to_string(i)) + "\">h</a>\n";
    folder.write("site/index.html", index + "</body></html>");
    // The suite leaves external links unchecked; this test checks them, until it ends.
    struct CCheckExternal
    {
        CCheckExternal() { app_profile().write_int("Settings", "CheckExternal", 1); }
        ~CCheckExternal() { app_profile().write_int("Settings", "CheckExternal", 0); }
    } check_external;
    ASSERT_EQ(m_frame->open_site(model_folder(folder.path() + "/site"), 1), 1);
    ASSERT_TRUE(wait_while_pumping([&] { return other.requests().size() >= 5; }, 30s));
    ASSERT_TRUE(m_document->is_checking_external());
    ASSERT_EQ(m_document->stop_reading(0), 1);
    ASSERT_TRUE(wait_for_completion());
    EXPECT_EQ(m_document->site().ReadStopped, 1);
    EXPECT_EQ(status(), "Scan Stopped By User");
    const auto& seen = m_frame->status_history();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& text)
                            { return text.rfind("Finished reading ", 0) == 0; }),
              1)
        << "only the read of the pages finished";
}

TEST_F(MainFrameTest, SaveAndReopenGiveTheSameStatisticsAndDamageKeepsTheOpenSite)
{
    ASSERT_EQ(
        m_frame->open_site(model_folder(SITE_SOURCE_DIR "/tests/fixtures/sites/basic/site"), 1), 1);
    ASSERT_TRUE(wait_for_completion());
    const auto read = m_document->statistics_snapshot();
    CTestFolder folder;
    const std::string path = folder.path() + "/basic.vpx";
    ASSERT_TRUE(m_document->DoSave(path));
    EXPECT_FALSE(m_document->IsModified());

    ASSERT_EQ(m_frame->open_site_map(path, {}), 1);
    EXPECT_EQ(m_document->statistics_snapshot(), read);
    EXPECT_EQ(m_document->title(), "basic");
    EXPECT_EQ(m_document->path_name(), path);

    // A damaged file: the loader's error is shown and the open site stays as it was.
    std::string bytes = folder.read("basic.vpx");
    const std::string damaged = folder.write("damaged.vpx", bytes.substr(0, bytes.size() / 2));
    const std::string address = m_document->site().SiteAddress;
    EXPECT_EQ(m_frame->open_site_map(damaged, {}), 0);
    EXPECT_EQ(m_frame->last_message_id(), 9002);
    EXPECT_NE(m_frame->last_message().find(damaged), std::string::npos);
    ASSERT_NE(m_document->site_manager(), nullptr);
    EXPECT_EQ(m_document->site().SiteAddress, address);
    EXPECT_EQ(m_document->statistics_snapshot(), read);

    // A save that fails half-way (the file-size limit) says so and keeps the old file whole.
    const std::string before = folder.read("basic.vpx");
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = m_document->DoSave(path);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(m_frame->last_message_id(), 9001);
    EXPECT_EQ(folder.read("basic.vpx"), before);
}

TEST_F(MainFrameTest, TheSampleSiteIsReadToItsEndAndItsPictureIsWritten)
{
    m_frame->SetSize(40, 40, 1000, 700);
    const std::string sample = SITE_SOURCE_DIR "/resources/sample-site/index.html";
    std::string address = to_model_path(sample);
    to_forward_slashes(address);
    ASSERT_EQ(m_frame->open_site(address, 1), 1);
    ASSERT_TRUE(wait_for_completion());
    m_frame->Raise();
    m_frame->Refresh();
    const std::string path = SITE_TEST_BINARY_DIR "/main_window.png";
    ASSERT_TRUE(save_window_screenshot(*m_frame, path, 1000));
    // Only that a picture was written: what it shows is for a person to look at, since a grab
    // of a display shared with other tests may catch their windows, or ours not yet painted.
    EXPECT_GT(fs::file_size(path), 0u);
    EXPECT_EQ(status().rfind("Finished reading ", 0), 0u);

    // The Source View shows the start page's text under its caption.
    CPlexariumView& view = *m_frame->get_main_view();
    ASSERT_EQ(view.set_view_mode(kModeSource), 1);
    EXPECT_EQ(view.caption_text(), "Source View - " + sample);
    EXPECT_NE(view.source_text().find("<h1>Sample site</h1>"), std::string::npos);
    EXPECT_EQ(status(), "Source View");
    ASSERT_EQ(view.set_view_mode(kModeList), 1);
    EXPECT_EQ(view.caption_text(), "List View");
    EXPECT_EQ(status(), "List View");
}

TEST_F(MainFrameTest, CancelDuringTheFolderWalkLeavesAnEmptyDocumentWithoutAMessage)
{
    CTestFolder folder;
    const std::string site = write_site(folder, 400);
    std::string cancel_text;
    CDlgReadProgress::set_observer_for_testing(
        [&](CDlgReadProgress& dialog)
        {
            if (dialog.files_counter() >= 100 && cancel_text.empty())
            {
                dialog.OnCancel();
                cancel_text = dialog.progress_text();
            }
        });
    EXPECT_EQ(m_frame->open_site(model_folder(site), 1), 1);
    EXPECT_EQ(cancel_text, "Canceling Initialization...\n");
    EXPECT_TRUE(m_document->no_site());
    EXPECT_EQ(m_frame->last_message_id(), 0) << m_frame->last_message();
    EXPECT_EQ(m_document->title(), "Untitled");
}

TEST_F(MainFrameTest, ASiteWithAutomaticReportsGetsThemWhenTheReadEnds)
{
    CTestFolder folder;
    const std::string site = write_site(folder, 30);
    const std::string address = model_folder(site);
    CReportOptions options;
    options.do_report = 1;
    options.path = folder.path() + "/reports/";
    // As the Open Site dialog stores a site: its root, then its report options.
    CError err;
    ASSERT_TRUE(app_profile().write_string(site_section(address), "SiteRoot", address));
    ASSERT_TRUE(save_report_options(site_section(address), options, err));
    ASSERT_EQ(m_frame->open_site(address, 1), 1);
    ASSERT_TRUE(wait_for_completion());
    EXPECT_EQ(m_document->html_reports_available(), 1);
    EXPECT_TRUE(fs::exists(folder.path() + "/reports/summary.htm"));
    const std::string broken = folder.read("reports/broken.htm");
    EXPECT_NE(broken.find("missing.html"), std::string::npos);
}

TEST_F(MainFrameTest, AForcedCloseKeepsTheUnsavedSiteInARecoveryFile)
{
    CTestFolder folder;
    const std::string site = write_site(folder, 12);
    ASSERT_EQ(m_frame->open_site(model_folder(site), 1), 1);
    ASSERT_TRUE(wait_for_completion());
    ASSERT_TRUE(m_document->IsModified());
    const fs::path recovery = fs::path(std::getenv("XDG_DATA_HOME")) / "vorda/recovery";
    const auto files = [&]
    {
        std::set<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(recovery, ec))
            found.insert(entry.path());
        return found;
    };
    const std::set<fs::path> before = files();

    // A close the window cannot refuse, as when the desktop session ends.
    m_frame->Close(true);
    std::vector<fs::path> added;
    for (const fs::path& path : files())
        if (before.count(path) == 0)
            added.push_back(path);
    ASSERT_EQ(added.size(), 1u) << "no recovery file of the unsaved site";
    CSiteInfo loaded;
    CSiteMapError error;
    EXPECT_EQ(load_site_map(added.front().string(), loaded, error), SiteMapLoad::Loaded)
        << error.message;
    EXPECT_EQ(loaded.statistics[site_statistic::kInternalPages], 13);
    fs::remove(added.front());
}

TEST_F(MainFrameTest, SwitchingSitesLeavesTheQuorsetViewAndBringsEachSiteBackAtItsPage)
{
    CTestFolder folder;
    const std::string site = write_site(folder, 6);
    // A page with a form: the Quorset View has a page to show.
    folder.write("site/p3.html", "<html><body><form action=\"go.cgi\"><input name=\"q\"></form>"
                                 "<a href=\"p4.html\">next</a></body></html>");
    std::vector<int> messages;
    CPlexariumView::set_browser_message_observer([&](int id, const std::string&)
                                                 { messages.push_back(id); });
    ASSERT_EQ(m_frame->open_site(model_folder(site), 1), 1);
    ASSERT_TRUE(wait_for_completion());
    EXPECT_GT(m_document->active_content_page_count(), 0);
    // The other reading of a comparison, kept as the previous site.
    auto other = std::make_unique<CSiteManager>(1);
    {
        CElement element;
        element.set_path("/other.html");
        element.set_type(1);
        element.set_link_status(kLinkFound);
        CError err;
        ASSERT_NE(other->graph().node_for_element(element, err, false), nullptr);
    }
    m_document->previous_site().set_site_manager(std::move(other));
    m_document->previous_site().SiteAddress = "http://other.example/";

    CPlexariumView& view = *m_frame->get_main_view();
    std::string page = m_document->site_manager()->starting_page();
    page = page.substr(0, page.rfind('/') + 1) + "p3.html";
    ASSERT_EQ(view.select_page(page), 1) << page;
    const std::string shown = view.selected_path();
    ASSERT_NE(shown.find("p3.html"), std::string::npos) << shown;
    ASSERT_EQ(view.set_view_mode(kModeQuorset), 1) << (messages.empty() ? 0 : messages[0]);

    ASSERT_TRUE(m_frame->run_command(kCmdComparisonSite)); // the comparison site
    EXPECT_EQ(m_frame->shown_site(), 2);
    EXPECT_EQ(view.get_view_mode(), kModePageView) << "the Quorset View was left";
    EXPECT_EQ(m_document->site().SiteAddress, "http://other.example/");
    ASSERT_TRUE(m_frame->run_command(kCmdBaselineSite)); // Baseline Site
    EXPECT_EQ(m_frame->shown_site(), 1);
    EXPECT_EQ(view.selected_path(), shown) << "the baseline came back at its page";
    CPlexariumView::set_browser_message_observer(nullptr);
}

// ---- The stop-and-close request from other processes --------------------------------------

// Sends the 32-byte message datagram to a socket with forged credentials: what a process of
// another user would look like to the receiver (only root can claim another uid).
bool send_as_user(const std::string& socket_path, UINT message, uid_t uid)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    unsigned char data[32] = {};
    // The message's mark is four bytes with no terminator after it.
    constexpr unsigned char kMark[] = {'V', 'W', 'M', '1'};
    std::memcpy(data, kMark, sizeof kMark);
    std::memcpy(data + 4, &message, 4);
    iovec io{data, sizeof data};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr header{};
    header.msg_name = &address;
    header.msg_namelen = sizeof address;
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* cmsg = CMSG_FIRSTHDR(&header);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_CREDENTIALS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred credentials{::getpid(), uid, uid};
    std::memcpy(CMSG_DATA(cmsg), &credentials, sizeof credentials);
    const bool sent = ::sendmsg(fd, &header, 0) == static_cast<ssize_t>(sizeof data);
    ::close(fd);
    return sent;
}

TEST(StopAndClose, AnotherUsersRequestIsRefusedAndTheUsersOwnEndsWith254)
{
    const std::string program = SITE_BINARY_DIR "/frame/plexarium";
    ASSERT_TRUE(fs::exists(program));
    const std::string sample = SITE_SOURCE_DIR "/resources/sample-site/index.html";
    CProcess process;
    CProcessOptions options;
    options.stdout_path = "/dev/null";
    ASSERT_TRUE(process.start({program, "/html", sample}, options));
    std::optional<CWindowAddress> target;
    ASSERT_TRUE(wait_while_pumping(
        [&]
        {
            target = find_process_window(kPlexariumWindowClass);
            return target.has_value() || !process.is_running();
        },
        kPatience));
    ASSERT_TRUE(target.has_value());
    // Let the small site be read to its end, so the program holds unsaved work.
    const std::string recovery = std::string(std::getenv("XDG_DATA_HOME")) + "/vorda/recovery";
    process.wait_for(3s);

    const UINT message = register_window_message(kStopScanAndCloseName);
    if (::geteuid() == 0)
    {
        ASSERT_TRUE(send_as_user(target->socket_path, message, 65534));
        EXPECT_FALSE(process.wait_for(1500ms)) << "another user's request closed the program";
    }
    ASSERT_TRUE(post_process_message(*target, message, 0, 0));
    ASSERT_TRUE(process.wait_for(60s));
    EXPECT_EQ(process.exit_code(), 254);

    // The read site was not lost at the other program's word: it is in a recovery file that
    // loads again.
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(recovery, ec))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    CSiteInfo loaded;
    CSiteMapError error;
    EXPECT_EQ(load_site_map(files.front().string(), loaded, error), SiteMapLoad::Loaded)
        << error.message;
    EXPECT_GT(loaded.statistics[site_statistic::kInternalPages], 3);
}

TEST(SetupJobs, RegisterAndLaunchSentixEndTheProgramWithoutQuestions)
{
    const CSentixProcessesGuard guard;
    CMainFrame::set_quiet_for_testing(true);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/register", "IE"}, {"/regserver"}, {"/launchsentix"}})
    {
        CPlexariumDoc document;
        const CCommandLineWindow window(document, arguments);
        set_program_exit_code(7);
        window.frame().run_command_line();
        EXPECT_TRUE(window.frame().exit_after_start()) << arguments.front();
        ASSERT_TRUE(window.wait_until_gone(5s)) << arguments.front();
        EXPECT_EQ(program_exit_code(), 0) << arguments.front();
        EXPECT_EQ(document.site_manager(), nullptr);
    }
    // "/launchsentix" started the scheduler beside the program, hidden.
    if (std::filesystem::exists(SITE_BINARY_DIR "/frame/sentix"))
    {
        EXPECT_TRUE(wait_for_sentix_window(std::chrono::seconds(60)));
        EXPECT_EQ(end_sentix_processes(), 1u);
    }
    set_program_exit_code(0);
}

TEST(SetupJobs, RegisterStoresTheSystemProxyTheBrowserWordAsksFor)
{
    CMainFrame::set_quiet_for_testing(true);
    const char* names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                           "HTTPS_PROXY", "no_proxy",   "NO_PROXY"};
    for (const char* name : names)
        ::unsetenv(name);
    // A desktop whose settings name a manual proxy, for the rows without the environment's.
    CTestFolder folder;
    const std::string stub = folder.write("bin/gsettings", "#!/bin/sh\n"
                                                           "case \"$2 $3\" in\n"
                                                           "'org.gnome.system.proxy mode') "
                                                           "echo \"'manual'\" ;;\n"
                                                           "'org.gnome.system.proxy.http host') "
                                                           "echo \"'desk.test'\" ;;\n"
                                                           "'org.gnome.system.proxy.http port') "
                                                           "echo 8081 ;;\n"
                                                           "*) exit 1 ;;\n"
                                                           "esac\n");
    fs::permissions(stub, fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    const struct
    {
        std::vector<std::string> arguments;
        const char* http_proxy; // null: none in the environment
        const char* no_proxy;
        bool desktop;        // gsettings on PATH
        const char* address; // what is stored; null: the earlier value stays
        const char* exceptions;
    } rows[] = {
        {{"/register", "IE"},
         "http://ann:pw@env.test:3128/",
         "localhost,.lan",
         false,
         "env.test:3128",
         "localhost;.lan"},
        {{"/regserver", "netscape4"},
         "http://other.test:8080",
         nullptr,
         true,
         "other.test:8080",
         ""},
        {{"/register", "NETSCAPE3"}, nullptr, nullptr, true, "desk.test:8081", ""},
        // Nothing found: empty settings are stored.
        {{"/register", "IE"}, nullptr, nullptr, false, "", ""},
        // A value the reads cannot use is not stored.
        {{"/register", "IE"}, "http://bad.test:99999/", nullptr, false, "", ""},
        {{"/register", "IE"}, "http://inj.test:80\r\nX-Header: 1", nullptr, false, "", ""},
        // "PROXY" imports and stores nothing.
        {{"/register", "PROXY"}, "http://ignored.test:1/", nullptr, true, nullptr, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.arguments.back() + " " + (row.http_proxy ? row.http_proxy : "-"));
        app_profile().write_string("Http", "ProxyAddress", "before.test:1");
        app_profile().write_string("Http", "Exceptions", "before");
        if (row.http_proxy != nullptr)
            ::setenv("http_proxy", row.http_proxy, 1);
        if (row.no_proxy != nullptr)
            ::setenv("no_proxy", row.no_proxy, 1);
        ::setenv("PATH", row.desktop ? (folder.path() + "/bin").c_str() : "/nonexistent", 1);
        std::string message;
        EXPECT_EQ(run_until_closed(row.arguments, message), 0);
        ::setenv("PATH", path.c_str(), 1);
        for (const char* name : names)
            ::unsetenv(name);
        EXPECT_EQ(app_profile().get_string("Http", "ProxyAddress"),
                  row.address != nullptr ? row.address : "before.test:1");
        EXPECT_EQ(app_profile().get_string("Http", "Exceptions"),
                  row.exceptions != nullptr ? row.exceptions : "before");
    }
    app_profile().write_string("Http", "ProxyAddress", "");
    app_profile().write_string("Http", "Exceptions", "");
}

TEST(StopAndClose, TheMarkerTravelsInLParamFromTheHandlerToTheWindow)
{
    // The application's handler publishes the exit request; the window's handler reads the
    // marker from lParam and turns it into -2 (254 for the parent).
    CHeadlessMainWindow window;
    handle_stop_scan_and_close();
    ASSERT_TRUE(wait_while_pumping([&] { return window.count_of(kMsgExitRequest) > 0; }, 5s));
    const auto received = window.received();
    const auto exit = std::find_if(received.begin(), received.end(),
                                   [](const auto& m) { return m.message == kMsgExitRequest; });
    ASSERT_NE(exit, received.end());
    EXPECT_EQ(exit->wparam, 0u);
    EXPECT_EQ(exit->lparam, kStopAndCloseMarker);
    EXPECT_EQ(exit_status_of(-2), 254);

    // The window's end: the marker gives -2, any other exit request its wParam.
    CMainFrame::set_quiet_for_testing(true);
    for (const auto& [wparam, lparam, code] :
         {std::tuple<WPARAM, LPARAM, int>{0, kStopAndCloseMarker, -2}, {5, 0, 5}})
    {
        CPlexariumDoc document;
        auto* frame = new CMainFrame(document, CPlexariumCommandLineInfo{});
        set_program_exit_code(0);
        ASSERT_TRUE(post_message(frame->main_window(), kMsgExitRequest, wparam, lparam));
        ASSERT_TRUE(wait_while_pumping([&] { return program_exit_code() != 0; }, 5s));
        EXPECT_EQ(program_exit_code(), code);
        wxTheApp->ProcessIdle();
    }
    set_program_exit_code(0);
}

} // namespace

namespace
{

// The window must not slow the engine down. Not a pass/fail figure (a shared machine's
// timings vary): run by hand with --gtest_also_run_disabled_tests, it prints the seconds of a
// read of a 10,000-page site from nginx in the window and without one, as bench/read_site
// reads it.
TEST_F(MainFrameTest, DISABLED_ReadingTenThousandPagesCostsTheWindowLittle)
{
    CTestFolder folder;
    CProcess make;
    ASSERT_TRUE(
        make.start({"/usr/bin/python3", std::string(SITE_SOURCE_DIR) + "/bench/make_site.py",
                    "--pages", "10000", folder.path() + "/site"}));
    ASSERT_TRUE(make.wait_for(120s));
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    CNginxServer server(folder.path() + "/site", certificates, free_port(), free_port());
    ASSERT_TRUE(server.running()) << server.error_log();
    const std::string url = server.http_url("/index.html");
    using Clock = std::chrono::steady_clock;
    const auto headless = [&]
    {
        CHeadlessMainWindow window(false);
        CSiteManager manager(4);
        CSiteReadSettings settings;
        settings.address = url;
        settings.default_page = "index.html";
        CError status;
        const auto start = Clock::now();
        EXPECT_TRUE(manager.Initialize(settings, kAccessHTTP, status));
        wait_while_pumping(
            [&] { return window.count_of(kMsgReadDone) > 0 && manager.running_agents() == 0; },
            kPatience);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const double before = headless();
    const auto start = Clock::now();
    ASSERT_EQ(m_frame->open_site(url, 1), 1);
    ASSERT_TRUE(wait_for_completion());
    const double in_window = std::chrono::duration<double>(Clock::now() - start).count();
    const double after = headless();
    // The window's document also counted the headless reads' events (one bus, one process).
    m_document->refresh_statistics();
    std::printf("pages %lld\nheadless seconds %.3f and %.3f\nwindow seconds %.3f\n"
                "progress text updates %zu\n",
                static_cast<long long>(m_document->statistic(site_statistic::kInternalPages)),
                before, after, in_window, m_frame->progress_text_updates());
    EXPECT_GT(m_document->statistic(site_statistic::kInternalPages), 9000);
}

} // namespace
