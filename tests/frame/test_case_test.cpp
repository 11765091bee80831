// test_case_test.cpp: the partner's test cases run from the command line under Xvfb: the
// Record Test Case wizard driven through its buttons records a fixture site, playback reads the
// recording again and ends with 0 for a clean site and -1 for a broken one, and the comparison
// forms do the same for two sites.
#include "app/plexarium_app.h"
#include "core/filter.h"
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_record_wizard.h"
#include "dialogs/dlg_site_pages.h"
#include "document/command_ids.h"
#include "document/list_kinds.h"
#include "document/plexarium_doc.h"
#include "engine/graph/graph_node.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/defect_entry.h"
#include "tests/dialogs/record_wizard_driving.h"
#include "tests/frame/command_line_window.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "views/main/plexarium_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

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

constexpr auto kReadPatience = 60s;

std::string read_whole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three pages that link to each other: nothing is missing, orphaned or slow. broken: the start
// page also links to a page that is not there.
void write_site(const fs::path& root, bool broken)
{
    fs::create_directories(root);
    std::ofstream(root / "index.html")
        << "<html><body><a href=\"a.html\">a</a> <a href=\"b.html\">b</a>"
        << (broken ? " <a href=\"gone.html\">gone</a>" : "") << "</body></html>";
    std::ofstream(root / "a.html") << "<html><body><a href=\"index.html\">home</a></body></html>";
    std::ofstream(root / "b.html") << "<html><body><a href=\"a.html\">a</a></body></html>";
}

// Copies a site with the files' times, so a comparison sees the same files.
void copy_site(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
    {
        fs::copy_file(entry.path(), to / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
        fs::last_write_time(to / entry.path().filename(), fs::last_write_time(entry.path()));
    }
}

// The site a site map holds: its address and how many nodes were read into it.
struct CMapContents
{
    std::string address;
    std::size_t nodes = 0;
};

CMapContents map_contents(const std::string& path)
{
    CPlexariumDoc document;
    auto* frame = new CMainFrame(document, CPlexariumCommandLineInfo{});
    CMapContents contents;
    if (frame->open_site_map(path, {}) == 1)
    {
        contents.address = document.site().SiteAddress;
        NodeList nodes;
        document.nodes_under(nodes, "", CFilter());
        contents.nodes = nodes.size();
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
    return contents;
}

// One playback of a recording: the site as it is then, and the code the run ends with.
struct CPlaybackRow
{
    const char* name;
    bool broken;
    int code;
};

class TestCaseRuns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("test-case-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        use_window_test_settings();
        CMainFrame::set_answer_for_testing(wxOK);
        app_profile().write_string("Settings", "ComparePath", (m_root / "compare").string());
        // A defect program is configured; the recording still has no Defect command.
        app_profile().write_string(kDefectProgramSection, kDefectProgramValue, "/bin/true");
        set_prompt_hook_for_testing(
            [this](const CPromptRecord& prompt)
            {
                m_prompts.push_back(prompt);
                return false;
            });
    }
    void TearDown() override
    {
        set_prompt_hook_for_testing(nullptr);
        CMainFrame::set_answer_for_testing(0);
        app_profile().write_string(kDefectProgramSection, kDefectProgramValue, "");
        fs::remove_all(m_root);
    }

    /// Runs the command line in a window until the window has gone; with wizard, the Record
    /// Test Case wizard is answered by it; with user_closes, the window is closed as the user
    /// closes it once the read has ended. The code the program ends with.
    int run(const std::vector<std::string>& arguments,
            const std::function<void(CDlgRecordWizard&)>& wizard = {}, bool user_closes = false)
    {
        CPlexariumDoc document;
        const CCommandLineWindow window(document, arguments);
        std::unique_ptr<CModalDriver<CDlgRecordWizard>> driver;
        if (wizard)
            driver = std::make_unique<CModalDriver<CDlgRecordWizard>>(wizard);
        set_program_exit_code(7);
        window.frame().run_command_line();
        if (driver)
        {
            EXPECT_TRUE(driver->done()) << "the wizard was shown";
        }
        if (user_closes && !window.destroyed())
        {
            EXPECT_TRUE(wait_while_pumping(
                [&]
                {
                    wxTheApp->ProcessPendingEvents();
                    return window.destroyed() ||
                           (window.frame().is_completion_handled() && !document.is_reading());
                },
                kReadPatience));
            m_pages_read = window.destroyed() ? -1 : document.internal_page_count();
            m_defect_enabled =
                !window.destroyed() && window.frame().query_command(kCmdDefect).enabled;
            if (!window.destroyed())
                window.frame().Close();
        }
        EXPECT_TRUE(window.wait_until_gone(kReadPatience));
        const int code = program_exit_code();
        set_program_exit_code(0);
        return code;
    }

    std::string start_page(const fs::path& site) const { return (site / "index.html").string(); }
    // The start page as a site record names it.
    static std::string address_of(const std::string& path)
    {
        std::string address = to_model_path(path);
        to_forward_slashes(address);
        return address;
    }

    fs::path m_root;
    std::vector<CPromptRecord> m_prompts;
    std::int64_t m_pages_read = -1; // the pages of the site a recording read
    bool m_defect_enabled = false;  // Defect, while the user works in a recording
};

// The user's way through the wizard for one site: its start page, Next, Next, the answer to
// the test tool's question (1201 Yes, 1202 No), Finish.
std::function<void(CDlgRecordWizard&)> answer_for_one_site(std::string start_page, int answer)
{
    return [start_page = std::move(start_page), answer](CDlgRecordWizard& wizard)
    {
        choose_local_site(*wizard.site_page()->hosted(0), start_page);
        click_button(wizard, wxID_FORWARD);
        click_button(wizard, wxID_FORWARD);
        click_radio(*wizard.scan_page()->hosted(0), answer);
        click_button(wizard, wxID_FORWARD);
    };
}

std::vector<std::string> tab_texts(const wxNotebook& sheet)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < sheet.GetPageCount(); ++i)
        texts.push_back(sheet.GetPageText(i).utf8_string());
    return texts;
}

TEST_F(TestCaseRuns, RecordsOneSiteThenPlaybackEndsWithZeroWhenCleanAndMinusOneWhenBroken)
{
    const fs::path site = m_root / "site";
    write_site(site, false);
    const std::string recording = (m_root / "recording.vpx").string();

    // The wizard: one tab per page with the hosted page's caption, Back off on the first page;
    // the local site typed, Next, Next, "Yes" to the test tool, Finish.
    std::vector<std::string> seen;
    const int recorded = run(
        {"/record", recording},
        [&](CDlgRecordWizard& wizard)
        {
            CDlgRecordWizardSite& first = *wizard.site_page();
            EXPECT_EQ(wizard.GetCurrentPage(), &first);
            EXPECT_EQ(wizard.GetTitle().utf8_string(), "Record Test Case");
            EXPECT_EQ(first.prompt()->GetLabel().utf8_string(),
                      "Please select the site you want to test.");
            EXPECT_FALSE(wizard.FindWindow(wxID_BACKWARD)->IsEnabled());
            EXPECT_EQ(tab_texts(*first.inner_sheet()), std::vector<std::string>{"Site Type"});
            choose_local_site(*first.hosted(0), start_page(site));
            click_button(wizard, wxID_FORWARD);
            ASSERT_EQ(wizard.GetCurrentPage(), wizard.advanced_page());
            EXPECT_EQ(tab_texts(*wizard.advanced_page()->inner_sheet()),
                      std::vector<std::string>{"Advanced Options"});
            click_button(wizard, wxID_FORWARD);
            CDlgRecordWizardScan& scan = *wizard.scan_page();
            ASSERT_EQ(wizard.GetCurrentPage(), &scan);
            EXPECT_EQ(tab_texts(*scan.inner_sheet()), std::vector<std::string>{"Scan Options"});
            click_radio(*scan.hosted(0), 1201);
            EXPECT_EQ(scan.run_now(0), 1);
            click_button(wizard, wxID_FORWARD);
        },
        true);
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(m_pages_read, 3);
    EXPECT_FALSE(m_defect_enabled);
    ASSERT_TRUE(fs::is_regular_file(recording));
    EXPECT_TRUE(m_prompts.empty()) << m_prompts.front().text;
    // The recording keeps the site's settings; playback reads the site itself again.
    const CMapContents recorded_map = map_contents(recording);
    EXPECT_EQ(recorded_map.address, address_of(start_page(site)));
    EXPECT_EQ(recorded_map.nodes, 0u);

    // Playback reads the recorded site again: the site map and the problem log are written.
    const CPlaybackRow rows[] = {{"clean", false, 0}, {"broken", true, -1}};
    for (const auto& row : rows)
    {
        write_site(site, row.broken);
        const fs::path out = m_root / (std::string(row.name) + ".vpx");
        const fs::path log = m_root / (std::string(row.name) + ".txt");
        EXPECT_EQ(run({"/playback", recording, out.string(), log.string()}), row.code) << row.name;
        EXPECT_TRUE(fs::is_regular_file(out)) << row.name;
        ASSERT_TRUE(fs::is_regular_file(log)) << row.name;
        EXPECT_EQ(read_whole(log).find("gone.html") != std::string::npos, row.broken)
            << read_whole(log);
        EXPECT_EQ(map_contents(out.string()).nodes, row.broken ? 4u : 3u) << row.name;
    }

    // A recording that is not there, a site whose start page or folder has gone: the playback
    // ends with -2 and writes no problem log.
    const struct
    {
        const char* name;
        std::function<void()> damage;
        std::string map;
    } failures[] = {
        {"missing recording", [] {}, (m_root / "missing.vpx").string()},
        {"start page gone", [&] { fs::remove(site / "index.html"); }, recording},
        {"folder gone", [&] { fs::remove_all(site); }, recording},
    };
    for (const auto& row : failures)
    {
        row.damage();
        EXPECT_EQ(
            run({"/playback", row.map, (m_root / "o.vpx").string(), (m_root / "o.txt").string()}),
            -2)
            << row.name;
        EXPECT_FALSE(fs::exists(m_root / "o.txt")) << row.name;
    }
}

TEST_F(TestCaseRuns, ARecordingWithoutTheToolKeepsTheSettingsAndPlaysBack)
{
    const fs::path site = m_root / "quick";
    write_site(site, true);
    const std::string recording = (m_root / "quick.vpx").string();
    EXPECT_EQ(run({"/record", recording}, answer_for_one_site(start_page(site), 1202)), 0);
    ASSERT_TRUE(fs::is_regular_file(recording));
    const fs::path log = m_root / "quick.txt";
    EXPECT_EQ(run({"/playback", recording, "", log.string()}), -1);
    EXPECT_NE(read_whole(log).find("gone.html"), std::string::npos);
}

TEST_F(TestCaseRuns, CancelAnEditAndAnUnknownSiteEndWithMinusTwo)
{
    const std::string recording = (m_root / "never.vpx").string();
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void(CDlgRecordWizard&)> wizard;
    } rows[] = {
        {"cancel",
         {"/record", recording},
         [](CDlgRecordWizard& wizard) { click_button(wizard, wxID_CANCEL); }},
        {"edit", {"/editrecord", recording}, {}},
        {"compare edit", {"/compare_editrecord", recording, recording + "2"}, {}},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(run(row.arguments, row.wizard), -2) << row.name;
        EXPECT_FALSE(fs::exists(recording)) << row.name;
    }

    // A start page that does not exist keeps the wizard on its first page with the Site Type
    // page's message.
    m_prompts.clear();
    EXPECT_EQ(run({"/record", recording},
                  [&](CDlgRecordWizard& wizard)
                  {
                      choose_local_site(*wizard.site_page()->hosted(0),
                                        (m_root / "nowhere" / "index.html").string());
                      click_button(wizard, wxID_FORWARD);
                      EXPECT_EQ(wizard.GetCurrentPage(), wizard.site_page());
                  }),
              -2);
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].id, 486);
}

TEST_F(TestCaseRuns, ComparisonRecordingAndPlaybackOfTwoSites)
{
    const fs::path baseline = m_root / "baseline";
    const fs::path comparison = m_root / "comparison";
    write_site(baseline, false);
    copy_site(baseline, comparison);
    const std::string baseline_map = (m_root / "baseline.vpx").string();
    const std::string comparison_map = (m_root / "comparison.vpx").string();

    // Two tabs per page; the same site twice is refused on the first page, then the
    // comparison site is changed and the wizard goes on. "No" for the comparison's tool.
    const int recorded = run(
        {"/compare_record", baseline_map, comparison_map},
        [&](CDlgRecordWizard& wizard)
        {
            CDlgRecordWizardSite& first = *wizard.site_page();
            const std::vector<std::string> tabs = {"Baseline Site", "Comparison Site"};
            EXPECT_EQ(first.prompt()->GetLabel().utf8_string(),
                      "Please select the sites you want to compare");
            EXPECT_EQ(tab_texts(*first.inner_sheet()), tabs);
            EXPECT_EQ(tab_texts(*wizard.advanced_page()->inner_sheet()), tabs);
            EXPECT_EQ(tab_texts(*wizard.scan_page()->inner_sheet()), tabs);
            choose_local_site(*first.hosted(0), start_page(baseline));
            choose_local_site(*first.hosted(1), start_page(baseline));
            click_button(wizard, wxID_FORWARD);
            EXPECT_EQ(wizard.GetCurrentPage(), &first);
            ASSERT_FALSE(m_prompts.empty());
            EXPECT_EQ(m_prompts.back().id, 3092);
            EXPECT_EQ(m_prompts.back().text,
                      "The baseline and comparison sites cannot be the same.");
            choose_local_site(*first.hosted(1), start_page(comparison));
            click_button(wizard, wxID_FORWARD);
            ASSERT_EQ(wizard.GetCurrentPage(), wizard.advanced_page());
            click_button(wizard, wxID_FORWARD);
            CDlgRecordWizardScan& scan = *wizard.scan_page();
            ASSERT_EQ(wizard.GetCurrentPage(), &scan);
            // The baseline is always read; the comparison's answer is the user's.
            EXPECT_EQ(scan.run_now(0), 1);
            click_radio(*scan.hosted(1), 1202);
            EXPECT_EQ(scan.run_now(1), 0);
            click_button(wizard, wxID_FORWARD);
        },
        true);
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(m_pages_read, 3); // the baseline, shown for the Quorset entries
    // The baseline's map holds its read site, the comparison's its settings for the playback.
    const CMapContents baseline_contents = map_contents(baseline_map);
    EXPECT_EQ(baseline_contents.address, address_of(start_page(baseline)));
    EXPECT_EQ(baseline_contents.nodes, 3u);
    const CMapContents comparison_contents = map_contents(comparison_map);
    EXPECT_EQ(comparison_contents.address, address_of(start_page(comparison)));
    EXPECT_EQ(comparison_contents.nodes, 0u);

    // The comparison site is read again and compared with the recorded baseline: the same
    // files give 0, a changed and broken comparison site -1.
    const CPlaybackRow rows[] = {{"same", false, 0}, {"broken", true, -1}};
    for (const auto& row : rows)
    {
        if (row.broken)
            write_site(comparison, true);
        const fs::path out = m_root / (std::string(row.name) + ".vpx");
        const fs::path log = m_root / (std::string(row.name) + ".txt");
        EXPECT_EQ(
            run({"/compare_playback", baseline_map, comparison_map, out.string(), log.string()}),
            row.code)
            << row.name;
        EXPECT_TRUE(fs::is_regular_file(out)) << row.name;
        EXPECT_TRUE(fs::is_regular_file(log)) << row.name;
        EXPECT_TRUE(fs::is_regular_file(m_root / "compare" / "index.htm")) << row.name;
    }
}

// The interactive forms: "open" shows a site map's problems list, "compare_open" compares two
// sites in the window.
TEST_F(TestCaseRuns, OpenSwitchesShowTheProblemsListAndTheComparison)
{
    const fs::path site = m_root / "shown";
    write_site(site, true);
    const std::string recording = (m_root / "shown.vpx").string();
    ASSERT_EQ(run({"/record", recording}, answer_for_one_site(start_page(site), 1201), true), 0);
    const fs::path read_map = m_root / "read.vpx";
    ASSERT_EQ(run({"/playback", recording, read_map.string(), (m_root / "r.txt").string()}), -1);

    CPlexariumDoc document;
    CPlexariumCommandLineInfo open;
    open.parse({"/open", read_map.string()});
    auto* frame = new CMainFrame(document, open);
    frame->run_command_line();
    EXPECT_EQ(frame->get_main_view()->get_view_mode(), kModeList);
    EXPECT_EQ(frame->get_main_view()->list_kind(), kKindAllProblems);
    frame->Destroy();
    wxTheApp->ProcessIdle();

    const fs::path other = m_root / "other";
    write_site(other, false);
    CPlexariumDoc compared;
    CPlexariumCommandLineInfo line;
    line.parse({"/compare_open", site.string(), other.string()});
    frame = new CMainFrame(compared, line);
    frame->run_command_line();
    EXPECT_TRUE(wait_while_pumping(
        [&]
        {
            wxTheApp->ProcessPendingEvents();
            return frame->get_main_view()->get_view_mode() == kModeComparison;
        },
        kReadPatience));
    EXPECT_EQ(frame->comparison_phase(), 2);
    EXPECT_FALSE(frame->exit_after_start());
    // No dialog chose a folder: the pages are in the default one, not the working folder.
    EXPECT_TRUE(fs::is_regular_file(m_root / "compare" / "index.htm"));
    EXPECT_FALSE(fs::exists("index.htm"));
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

} // namespace
