// partner_test.cpp: the managed-site tools of the main window under Xvfb: the "/config" switch
// applies a managed site's settings file or refuses a damaged one, and the server-side settings
// question is asked once per site. (Defect is tested on the List View, list_view_test.cpp.)
#include "app/plexarium_app.h"
#include "dialogs/dlg_message.h"
#include "document/plexarium_doc.h"
#include "engine/bus/subscriber.h"
#include "engine/read/managed_site_config.h"
#include "engine/read/site_info.h"
#include "frame/main_frame.h"
#include "platform/profile.h"
#include "tests/frame/command_line_jobs.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_whole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class TempFolder
{
public:
    explicit TempFolder(const std::string& name)
        : m_path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(ConfigSwitch, AppliesTheSettingsFileOrRefusesADamagedOneAndEnds)
{
    CMainFrame::set_quiet_for_testing(true);
    const std::string fixture = SITE_SOURCE_DIR "/tests/fixtures/managed/docs_site.cfg";
    TempFolder folder("config-switch");

    // A damaged copy for other addresses: an exclusion leaving the site is refused whole, so
    // not even its sound file-access block is stored.
    const fs::path damaged = folder.path() / "damaged.cfg";
    write_whole(damaged, replaced(replaced(read_whole(fixture), "docs", "other"), "/private",
                                  "/../private"));
    CManagedSiteConfig config;
    std::string expected;
    ASSERT_FALSE(read_managed_site_config(damaged.string(), config, expected));
    std::string message;
    EXPECT_EQ(run_until_closed({"/config", damaged.string()}, message), -2);
    EXPECT_EQ(message, expected);
    EXPECT_FALSE(message.empty());
    for (const char* address :
         {"C:/shares/other/index.html", "http://other.example.com/start.html"})
        EXPECT_EQ(app_profile().get_int(site_section(address), "ManagedSite", 0), 0) << address;

    // The fixture: both steps land in the site settings, and the program ends with 0.
    EXPECT_EQ(run_until_closed({"/config", fixture}, message), 0);
    EXPECT_TRUE(message.empty()) << message;
    CSiteInfo local;
    local.load_from_profile("C:/shares/docs/index.html", 0, 0);
    EXPECT_EQ(local.IsLocalSite, 1);
    EXPECT_EQ(local.SiteRoot, "C:/shares/docs");
    EXPECT_EQ(local.InternetSiteRoot, "http://docs.example.com/");
    EXPECT_EQ(local.DefaultPageFileName, "index.html");
    EXPECT_EQ(local.exclude_paths, (std::vector<std::string>{"/private", "/drafts"}));
    ASSERT_EQ(local.aliases.size(), 1u);
    EXPECT_EQ(local.aliases[0].alias, "/img");
    EXPECT_EQ(local.aliases[0].target, "/images");
    CSiteInfo http;
    http.load_from_profile("http://docs.example.com/start.html", 0, 0);
    EXPECT_EQ(http.IsLocalSite, 0);
    EXPECT_EQ(http.SiteRoot, "http://docs.example.com/");
    EXPECT_EQ(http.DefaultPageFileName, "start.html");
    EXPECT_EQ(http.CaseSensitive, 1);
    EXPECT_EQ(http.servers, (std::vector<std::string>{"*.cdn.example.com", "mirror.example.com"}));
    for (const char* address : {"C:/shares/docs/index.html", "http://docs.example.com/start.html"})
    {
        const std::string section = site_section(address);
        EXPECT_EQ(app_profile().get_int(section, "ManagedSite", 0), 1) << address;
        EXPECT_EQ(app_profile().get_string(section, "ManagedSiteName"), "Intranet Docs");
    }

    // A path that names no file is refused as well.
    EXPECT_EQ(run_until_closed({"/config", (folder.path() / "missing.cfg").string()}, message), -2);
    EXPECT_FALSE(message.empty());
}

// The window of a managed site's settings; the question needs no read of the site.
class ServerSettingsQuestion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMainFrame::set_quiet_for_testing(true);
        m_document.site().SiteAddress = "http://managed.example.com/";
        m_frame = new CMainFrame(m_document, CPlexariumCommandLineInfo{});
    }
    void TearDown() override
    {
        CDlgMessage::set_answer_for_testing(0, false);
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    CPlexariumDoc m_document;
    CMainFrame* m_frame = nullptr;
};

TEST_F(ServerSettingsQuestion, IsAnsweredOncePerSite)
{
    const std::string section = site_section(m_document.get_configured_root());
    const auto ask = [&]
    {
        CServerSettingsQuestion question;
        question.answer->store(-1);
        const auto answered =
            CSubscriber::instance().publish_question(kEventManagedSiteSettings, question);
        EXPECT_NE(answered, nullptr);
        if (!answered)
            return -1;
        EXPECT_TRUE(wait_while_pumping([&] { return answered->is_set(); }, 10s));
        return question.answer->load();
    };

    // No, with "Don't display this message" ticked: the site's decision is stored.
    CDlgMessage::set_answer_for_testing(kDlgNo, true);
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(app_profile().get_int(section, "ReadServerSideSettings", 1), 0);
    EXPECT_EQ(app_profile().get_int(section, "IsSagarionSite", 0), 1);
    EXPECT_EQ(app_profile().get_int(section, "SkipServerConfigAlert", 0), 1);
    // The next time nobody is asked: a Yes waiting in the dialog is not given.
    CDlgMessage::set_answer_for_testing(kDlgYes, false);
    EXPECT_EQ(ask(), 0);
    // Asked again (the box cleared by hand), Yes stands.
    app_profile().write_int(section, "SkipServerConfigAlert", 0);
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(app_profile().get_int(section, "ReadServerSideSettings", 0), 1);
}

} // namespace
