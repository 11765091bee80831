// The Open Site dialog's storage and checks, the recent-site list, the message dialog's
// remembered choice and the report folder check.
#include "dialogs/dlg_html_reporting.h"
#include "dialogs/dlg_message.h"
#include "dialogs/dlg_open_site.h"
#include "platform/folders.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Runs the dialogs, the recent-site lists and the report folder check without a user, by setting
// their inputs in code, then compares the results with what the profile or the disk holds. The
// profile is shared by the tests, so those that depend on list contents or a stored choice first
// clear or set them. Local paths appear in two forms, the native one and the model's with "C:" in
// front. Files go into numbered folders below VORDA_TEST_ROOT, which must be set in the
// environment.
std::string fresh_folder()
{
    // Counts up over all tests of the process, so the first call gets case1 and the next case2.
    static int counter = 0;
    std::string path =
        std::string(std::getenv("VORDA_TEST_ROOT")) + "/case" + std::to_string(++counter);
    fs::create_directories(path);
    return path;
}

// Empties each slot from History-0 up to kHistorySize - 1, since one entry left by an earlier test
// would shift the positions and counts the list tests expect.
void clear_history()
{
    for (int i = 0; i < kHistorySize; ++i)
        app_profile().section_key("Settings").delete_value("History-" + std::to_string(i));
}

TEST(OpenSiteDialog, StoresANewInternetSiteUnderItsNormalisedKey)
{
    CDlgOpenSite dialog(nullptr);
    dialog.choose_type(kSiteInternet);
    // The blanks go and the missing scheme is added as soon as the address is set, but the form's
    // root keeps the host's capitals. The lower-case host is checked after press_ok(); the path
    // keeps its case throughout, so Dir/Page.htm stays as typed.
    dialog.set_address_text("  Shop.Example.TEST/Dir/Page.htm ");
    EXPECT_EQ(dialog.form().site_root, "http://Shop.Example.TEST/");
    int message = -1;
    ASSERT_TRUE(dialog.press_ok(message));
    EXPECT_EQ(dialog.get_url(), "http://shop.example.test/Dir/Page.htm");
    const std::string section = "Sites\\http:__shop.example.test_Dir_Page.htm";
    const std::string stored = site_section("http://shop.example.test/Dir/Page.htm");
    CProfile& profile = app_profile();
    ASSERT_TRUE(profile.section_key(stored).exists()) << stored;
    EXPECT_EQ(profile.get_string(stored, "SiteRoot"), "http://shop.example.test/");
    EXPECT_EQ(profile.get_string(stored, "DefaultPageFileName"), "Page.htm");
    // The fallback "unset" tells a value stored as empty from one that was not stored; the -1
    // below does the same for numbers.
    EXPECT_EQ(profile.get_string(stored, "InternetSiteRoot", "unset"), "");
    EXPECT_EQ(profile.get_int(stored, "CaseSensitive", -1), 1);
    EXPECT_EQ(profile.get_int(stored, "StopAfter", -1), 5);
    EXPECT_EQ(profile.get_int("Settings", "OpenHTTP", -1), 0);
    (void)section;

    // The same address typed again in another spelling finds the stored values.
    CDlgOpenSite again(nullptr);
    again.choose_type(kSiteInternet);
    // Written after the first dialog stored 5 and before the address is set, so a 7 in the form
    // can only have been read from the profile through the normalised key.
    profile.write_int(stored, "StopAfter", 7);
    again.set_address_text("http://SHOP.example.test/Dir/Page.htm");
    EXPECT_EQ(again.form().stop_after, "7");
}

TEST(OpenSiteDialog, RefusesALocalPathThatIsMissingOrAFolderWithoutItsDefaultPage)
{
    const std::string folder = fresh_folder();
    // The first path lies in a folder that does not exist; the second is a folder that exists but
    // is still empty. Both get message 807, and neither may leave a section in the profile.
    for (const std::string& path : {folder + "/no-such-folder/index.html", folder})
    {
        SCOPED_TRACE(path);
        CDlgOpenSite dialog(nullptr);
        dialog.choose_type(kSiteLocal);
        dialog.set_address_text(path);
        int message = 0;
        EXPECT_FALSE(dialog.press_ok(message));
        EXPECT_EQ(message, 807);
        EXPECT_FALSE(app_profile().section_key(site_section(to_model_path(path))).exists());
    }
    // An existing page is accepted, in the model's drive form.
    std::ofstream(folder + "/index.html") << "<html></html>";
    CDlgOpenSite dialog(nullptr);
    dialog.choose_type(kSiteLocal);
    dialog.set_address_text(folder + "/index.html");
    int message = 0;
    ASSERT_TRUE(dialog.press_ok(message));
    EXPECT_EQ(dialog.get_url(), "C:" + folder + "/index.html");
    EXPECT_EQ(app_profile().get_string(site_section(dialog.get_url()), "SiteRoot"),
              "C:" + folder + "/");

    // The folder itself, with or without its "/", opens its default page, rooted in the folder
    // and not in the one it lies in; the dialog's root box shows the folder's native path.
    for (const std::string& typed : {folder, folder + "/"})
    {
        SCOPED_TRACE(typed);
        CDlgOpenSite chosen(nullptr);
        chosen.choose_type(kSiteLocal);
        chosen.set_address_text(typed);
        EXPECT_EQ(chosen.form().site_root, "C:" + folder + "/");
        EXPECT_EQ(chosen.form().default_page, "index.html");
        const auto* root = wxDynamicCast(chosen.FindWindow(1102), wxTextCtrl);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetValue().utf8_string(), folder + "/");
        ASSERT_TRUE(chosen.press_ok(message));
        EXPECT_EQ(chosen.get_url(), "C:" + folder + "/index.html");
    }
}

TEST(OpenSiteDialog, RefusesASiteRootOfAnotherServerAndABadLevel)
{
    CDlgOpenSite dialog(nullptr);
    dialog.choose_type(kSiteInternet);
    dialog.set_address_text("http://a.example/x.htm");
    COpenSiteForm form = dialog.form();
    form.site_root = "http://b.example/";
    int message = 0;
    std::string text;
    EXPECT_FALSE(store_open_site(form, message, text));
    EXPECT_EQ(message, 153);
    // A new copy brings back the matching root, so the next refusal, 250, comes from the level
    // alone: 0 is refused unless the whole site is read.
    form = dialog.form();
    form.read_entire_site = 0;
    form.stop_after = "0";
    EXPECT_FALSE(store_open_site(form, message, text));
    EXPECT_EQ(message, 250);
    form.read_entire_site = 1;
    EXPECT_TRUE(store_open_site(form, message, text)); // level 0 with the whole site
}

TEST(RecentSites, KeepTheirOrderLengthAndOneEntryPerSite)
{
    clear_history();
    // 22 additions go through 20 places: s0 and s1 fall off the end, s21 is first and s2 last.
    // Backslashes come back as slashes.
    for (int i = 0; i < 22; ++i)
        add_to_history("C:\\sites\\s" + std::to_string(i) + "\\index.html", false);
    std::vector<std::string> list = read_history();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front(), "C:/sites/s21/index.html");
    EXPECT_EQ(list.back(), "C:/sites/s2/index.html");
    // The fourth entry again, in other case and slashes: it moves to the top, nothing is lost.
    add_to_history("c:\\SITES/s18\\index.html", false);
    // s18 stood at index 3, behind s21, s20 and s19. Its new spelling replaces the old one at the
    // top, so s21 moves to index 1 and the length stays 20.
    list = read_history();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[0], "c:/SITES/s18/index.html");
    EXPECT_EQ(list[1], "C:/sites/s21/index.html");
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const std::string& e)
                            { return e.find("s18") != std::string::npos; }),
              1);
    // replace_top drops the entry that was first.
    add_to_history("http://new.example/", true);
    list = read_history();
    EXPECT_EQ(list[0], "http://new.example/");
    EXPECT_EQ(list[1], "C:/sites/s21/index.html");
    // The dialog lists each type's entries only.
    EXPECT_EQ(history_of_type(kSiteInternet), std::vector<std::string>{"http://new.example/"});
    EXPECT_EQ(history_of_type(kSiteLocal).size(), 18u);
    EXPECT_TRUE(history_of_type(kSiteMap).empty());
}

TEST(RecentSites, TheLogSourcesAreAListOfTheirOwnUnderTheSameRules)
{
    clear_history();
    // kLogSourceHistory is a prefix for value names, so both lists lie side by side in the
    // Settings section and each has to be cleared by itself.
    for (int i = 0; i < kHistorySize; ++i)
        app_profile().section_key("Settings").delete_value(kLogSourceHistory + std::to_string(i));
    add_to_history("http://site.example/", false);
    for (int i = 0; i < 21; ++i)
        add_to_history("ftp://logs.example/w" + std::to_string(i) + ".log", false,
                       kLogSourceHistory);
    // After 21 additions w1 to w20 are left. w3 is recognised despite the capitals and moves up
    // with its new spelling, so w20 becomes second and nothing drops out.
    add_to_history("FTP://LOGS.example/w3.log", false, kLogSourceHistory);
    const std::vector<std::string> logs = read_history(kLogSourceHistory);
    ASSERT_EQ(logs.size(), 20u);
    EXPECT_EQ(logs[0], "FTP://LOGS.example/w3.log");
    EXPECT_EQ(logs[1], "ftp://logs.example/w20.log");
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& e)
                            { return e.find("w3.") != std::string::npos; }),
              1);
    EXPECT_EQ(app_profile().get_string("Settings", "StatsHistory-0"), "FTP://LOGS.example/w3.log");
    // The recent sites are untouched.
    EXPECT_EQ(read_history(), std::vector<std::string>{"http://site.example/"});
}

TEST(MessageDialog, RemembersTheChoiceNotToBeAsked)
{
    CProfile& profile = app_profile();
    // Asks one question with a prepared answer and tick, then takes both back so they cannot reach
    // a later dialog. The result is the answer, or 0 when the stored TestWarning value keeps the
    // question from being shown.
    const auto ask = [](int answer, bool tick)
    {
        CDlgMessage::set_answer_for_testing(answer, tick);
        CDlgMessage dialog(nullptr);
        dialog.set_text(4, "Vorda Plexarium", "Stop?", "Settings", "TestWarning");
        const int result = dialog.DoModal();
        CDlgMessage::set_answer_for_testing(0, false);
        return result;
    };
    profile.write_int("Settings", "TestWarning", 0);
    EXPECT_EQ(ask(2, true), 2); // Escape stores nothing
    EXPECT_EQ(profile.get_int("Settings", "TestWarning", 0), 0);
    EXPECT_EQ(ask(7, true), 7); // No with the box ticked stores 1 just as Yes does
    EXPECT_EQ(profile.get_int("Settings", "TestWarning", 0), 1);
    // The 0 does not tell whether Yes or No was given earlier; the stored 1 is the same for both.
    EXPECT_EQ(ask(6, false), 0); // not shown any more
    profile.write_int("Settings", "TestWarning", 5);
    EXPECT_EQ(ask(6, false), 0); // any nonzero value
}

TEST(ReportFolder, IsCheckedCreatedAndStoredAsANativeFolder)
{
    std::string stored;
    int message = 0;
    EXPECT_FALSE(check_report_folder("", stored, message));
    EXPECT_EQ(message, 397);
    EXPECT_FALSE(check_report_folder("reports/here", stored, message));
    EXPECT_EQ(message, 398);
    // Neither "new" nor "reports" exists yet, so the check has to create both levels.
    const std::string folder = fresh_folder() + "/new/reports";
    ASSERT_TRUE(check_report_folder(folder, stored, message));
    EXPECT_EQ(stored, folder + "/");
    EXPECT_TRUE(fs::is_directory(folder));
    // The model's form of the same folder, ending in a backslash, gives the same native path with
    // a single "/".
    ASSERT_TRUE(check_report_folder("C:" + folder + "\\", stored, message));
    EXPECT_EQ(stored, folder + "/");
}

} // namespace
