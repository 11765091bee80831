// partner_test.cpp: the managed-site tools of the main window under Xvfb: the "/config" switch
// configures a managed site in the Open Site dialog's two steps over its settings file or
// refuses a damaged one, and the server-side settings
// question is asked once per site. (Defect is tested on the List View, list_view_test.cpp.)
#include "app/plexarium_app.h"
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_message.h"
#include "dialogs/dlg_open_site.h"
#include "dialogs/shared_dialogs.h"
#include "document/plexarium_doc.h"
#include "engine/bus/subscriber.h"
#include "engine/read/managed_site_config.h"
#include "engine/read/site_info.h"
#include "frame/main_frame.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "tests/frame/command_line_jobs.h"
#include "tests/frame/command_line_window.h"
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/timer.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Answers the managed Open Site dialog at each step as it shows (OK unless the step's action
// says otherwise); a step whose dialog the action left open is cancelled.
class CManagedStepDriver
{
public:
    explicit CManagedStepDriver(std::function<void(CDlgOpenSite&)> action = {})
        : m_action(std::move(action))
    {
        m_timer.Bind(wxEVT_TIMER,
                     [this](wxTimerEvent&)
                     {
                         for (wxWindow* window : wxTopLevelWindows)
                             if (auto* dialog = dynamic_cast<CDlgOpenSite*>(window);
                                 dialog != nullptr && dialog->IsModal() &&
                                 dialog->managed_step() != m_last_step)
                             {
                                 m_last_step = dialog->managed_step();
                                 m_steps.push_back(m_last_step);
                                 m_titles.push_back(dialog->GetTitle().utf8_string());
                                 m_cancel_enabled.push_back(dialog->cancel_enabled());
                                 if (m_action)
                                     m_action(*dialog);
                                 else
                                 {
                                     int message = 0;
                                     dialog->press_ok(message);
                                 }
                                 if (dialog->IsModal())
                                     dialog->EndModal(wxID_CANCEL);
                                 return;
                             }
                     });
        m_timer.Start(50);
    }
    const std::vector<int>& steps() const { return m_steps; }
    const std::vector<std::string>& titles() const { return m_titles; }
    const std::vector<bool>& cancel_enabled() const { return m_cancel_enabled; }

private:
    std::function<void(CDlgOpenSite&)> m_action;
    wxTimer m_timer;
    int m_last_step = -1;
    std::vector<int> m_steps;
    std::vector<std::string> m_titles;
    std::vector<bool> m_cancel_enabled;
};

TEST(ConfigSwitch, AppliesTheSettingsFileOrRefusesADamagedOneAndEnds)
{
    CMainFrame::set_quiet_for_testing(true);
    std::vector<std::string> messages;
    set_dialog_message_hook_for_testing(
        [&](int, const std::string& text)
        {
            messages.push_back(text);
            return wxID_OK;
        });
    TempFolder folder("config-switch");
    // The fixture's file-access block names a folder that exists here.
    fs::create_directories(folder.path() / "docs");
    write_whole(folder.path() / "docs" / "index.html", "<html><body>docs</body></html>");
    std::string docs = to_model_path((folder.path() / "docs").string());
    to_forward_slashes(docs);
    const fs::path fixture = folder.path() / "docs_site.cfg";
    const std::string original =
        replaced(read_whole(SITE_SOURCE_DIR "/tests/fixtures/managed/docs_site.cfg"),
                 "C:/shares/docs", docs);
    write_whole(fixture, original);
    const std::string local_address = docs + "/index.html";

    // A damaged copy for other addresses: an exclusion leaving the site is refused whole, so
    // not even its sound file-access block is stored, and no dialog shows.
    const fs::path damaged = folder.path() / "damaged.cfg";
    write_whole(damaged, replaced(replaced(read_whole(fixture), "docs", "other"), "/private",
                                  "/../private"));
    CManagedSiteConfig config;
    std::string expected;
    ASSERT_FALSE(read_managed_site_config(damaged.string(), config, expected));
    std::string message;
    {
        CManagedStepDriver driver;
        EXPECT_EQ(run_until_closed({"/config", damaged.string()}, message), -2);
        EXPECT_TRUE(driver.steps().empty());
    }
    EXPECT_EQ(messages, std::vector<std::string>{expected});
    for (const std::string& address : {replaced(local_address, "docs", "other"),
                                       std::string("http://other.example.com/start.html")})
        EXPECT_EQ(app_profile().get_int(site_section(address), "ManagedSite", 0), 0) << address;

    // The fixture: both steps show the file's values, OK in each lands them in the site
    // settings, and the program ends with 0. The file is written back as it was.
    messages.clear();
    {
        CManagedStepDriver driver(
            [&](CDlgOpenSite& dialog)
            {
                const bool local = dialog.managed_step() == 1;
                const auto shown = [&](int id) { return dialog.FindWindow(id)->IsShown(); };
                const auto enabled = [&](int id) { return dialog.FindWindow(id)->IsEnabled(); };
                // The step's own type only; a managed site is read whole, and its reports,
                // realms and FTP settings are not the dialog's.
                EXPECT_EQ(enabled(1114), !local);
                EXPECT_EQ(enabled(1115), local);
                EXPECT_FALSE(enabled(1184));
                for (const int id : {1105, 1150, 1106, 1098, 1120, 1121})
                    EXPECT_FALSE(shown(id)) << id;
                for (const int id : {1108, 1109, 1241, 1102})
                    EXPECT_TRUE(shown(id)) << id;
                EXPECT_EQ(dialog.form().address,
                          local ? local_address : "http://docs.example.com/start.html");
                EXPECT_EQ(dialog.friendly_name(), "Intranet Docs");
                int id = 0;
                EXPECT_TRUE(dialog.press_ok(id)) << id;
            });
        EXPECT_EQ(run_until_closed({"/config", fixture.string()}, message), 0);
        EXPECT_EQ(driver.steps(), (std::vector<int>{1, 0}));
        EXPECT_EQ(driver.titles(), (std::vector<std::string>{load_string(782), load_string(783)}));
        EXPECT_EQ(driver.cancel_enabled(), (std::vector<bool>{true, true}));
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    // OK stores the values as the Open Site dialog always does: the paths of a site whose
    // names are not case-sensitive in lower case, the Internet site root without its "/".
    std::string lower_docs = docs;
    lower_ascii(lower_docs);
    EXPECT_EQ(read_whole(fixture),
              replaced(replaced(original, docs, lower_docs),
                       "http://docs.example.com/\r\n\r\n[DEFAULT PAGE]\r\nindex.html",
                       "http://docs.example.com\r\n\r\n[DEFAULT PAGE]\r\nindex.html"));
    CSiteInfo local;
    local.load_from_profile(local_address, 0, 0);
    EXPECT_EQ(local.IsLocalSite, 1);
    EXPECT_EQ(local.SiteRoot, lower_docs);
    EXPECT_EQ(local.InternetSiteRoot, "http://docs.example.com");
    EXPECT_EQ(local.DefaultPageFileName, "index.html");
    EXPECT_EQ(local.exclude_paths, (std::vector<std::string>{"/private", "/drafts"}));
    ASSERT_EQ(local.aliases.size(), 1u);
    EXPECT_EQ(local.aliases[0].alias, "/img");
    EXPECT_EQ(local.aliases[0].target, "/images");
    EXPECT_EQ(local.ManagedSite, 1);
    EXPECT_EQ(local.ManagedServerAddress, "http://docs.example.com/");
    CSiteInfo http;
    http.load_from_profile("http://docs.example.com/start.html", 0, 0);
    EXPECT_EQ(http.IsLocalSite, 0);
    EXPECT_EQ(http.SiteRoot, "http://docs.example.com/");
    EXPECT_EQ(http.DefaultPageFileName, "start.html");
    EXPECT_EQ(http.CaseSensitive, 1);
    EXPECT_EQ(http.servers, (std::vector<std::string>{"*.cdn.example.com", "mirror.example.com"}));
    for (const std::string& address :
         {local_address, std::string("http://docs.example.com/start.html")})
    {
        const std::string section = site_section(address);
        EXPECT_EQ(app_profile().get_int(section, "ManagedSite", 0), 1) << address;
        EXPECT_EQ(app_profile().get_string(section, "ManagedSiteName"), "Intranet Docs");
    }

    // A path that names no file is a first configuration: the file-access step cannot be
    // cancelled and asks no friendly name; Cancel at the HTTP step leaves the bare marker.
    const fs::path fresh = folder.path() / "new" / "site.cfg";
    {
        CManagedStepDriver driver(
            [&](CDlgOpenSite& dialog)
            {
                if (dialog.managed_step() == 0)
                    return;
                dialog.set_address_text(to_native_path(local_address));
                int id = 0;
                EXPECT_TRUE(dialog.press_ok(id)) << id;
            });
        EXPECT_EQ(run_until_closed({"/config", fresh.string()}, message), 0);
        EXPECT_EQ(driver.steps(), (std::vector<int>{1, 0}));
        EXPECT_EQ(driver.cancel_enabled(), (std::vector<bool>{false, false}));
    }
    const std::string written = read_whole(fresh);
    EXPECT_TRUE(written.starts_with("[FRIENDLY NAME]\r\n\r\n\r\n[LOCAL]\r\n\r\n[URL]\r\n" +
                                    lower_docs + "/index.html\r\n\r\n[SITE ROOT]\r\n" + lower_docs +
                                    "\r\n"))
        << written;
    EXPECT_TRUE(written.ends_with("[SERVERS]\r\n\r\n[HTTP]\r\n\r\n")) << written;

    // The file now has an empty friendly name: the file-access step asks for one first.
    {
        CModalDriver<CDlgInput> name(
            [](CDlgInput& prompt)
            {
                EXPECT_EQ(prompt.caption, load_string(906));
                EXPECT_TRUE(prompt.cancel_disabled);
                prompt.value = "Fresh Site";
                prompt.EndModal(wxID_OK);
            });
        CManagedStepDriver driver;
        EXPECT_EQ(run_until_closed({"/config", fresh.string()}, message), 0);
        EXPECT_TRUE(name.done());
    }
    EXPECT_TRUE(read_whole(fresh).starts_with("[FRIENDLY NAME]\r\nFresh Site\r\n\r\n[LOCAL]"));
    set_dialog_message_hook_for_testing(nullptr);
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
