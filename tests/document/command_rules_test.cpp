// The rules the commands share that need no window: the address bar's typed addresses, the
// outside programs' arguments and local copies, the menu labels' keys and the help pages.
#include "document/command_ids.h"
#include "document/external_programs.h"
#include "document/help_pages.h"
#include "document/menu_resources.h"
#include "document/typed_address.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

TEST(TypedAddress, RulesOfTheAddressBar)
{
    const struct
    {
        const char* typed;
        const char* opened;
        int open_http;
    } cases[] = {
        {"www.example.com", "http://www.example.com", 0},
        {"intranet", "http://intranet", 0},
        {"  http://a.example/x.html  ", "http://a.example/x.html", 0},
        {"C:\\home\\ann\\site\\", "C:/home/ann/site/", 1},
        {"HTTP://caps.example/", "HTTP://caps.example/", 1}, // the test has regard to case
        {"C:/maps/site.VPX", "C:/maps/site.VPX", 2},
        {"wwwsite/index.html", "http://wwwsite/index.html", 0},
        {"", "", 0},
        {"    ", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        const CTypedAddress typed = read_typed_address(c.typed);
        EXPECT_EQ(typed.address, c.opened);
        // Blank input gives an empty address, and open_http is then not compared, so the 0 in the
        // last two rows promises nothing.
        if (!typed.address.empty())
        {
            EXPECT_EQ(typed.open_http, c.open_http);
        }
    }
}

// The file replaces %U, %f or %F as a single argument, %i and %c vanish, and %% becomes one
// percent sign, so "tool 100%% %F" gives "tool", "100%" and the file. Quoted parts lose their
// quotes and their backslash escapes, and $HOME stays as text.
TEST(ExternalPrograms, DesktopEntriesGiveOneArgumentForTheFile)
{
    // The name holds a blank, double quotes and $(x), so splitting it at blanks or expanding it as
    // a shell would do changes the result and fails the rows.
    const std::string file = "/tmp/a b/\"q\" $(x).html";
    const struct
    {
        const char* exec;
        std::vector<std::string> arguments;
    } cases[] = {
        {"gedit %U", {"gedit", file}},
        {"\"/opt/my editor/bin/ed\" --new-window %f",
         {"/opt/my editor/bin/ed", "--new-window", file}},
        {"viewer %i %c -x", {"viewer", "-x", file}}, // no field for the file: it goes last
        {"tool 100%% %F", {"tool", "100%", file}},
        {"\"/opt/ed \\\"q\\\" \\$HOME\" %f", {"/opt/ed \"q\" $HOME", file}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(expand_desktop_exec(c.exec, file), c.arguments);
    }
}

// The part of the address below the site's address is put under "Local/" in the temporary folder,
// without its query. An empty string is the refusal, so a caller has to test for it before
// writing.
TEST(ExternalPrograms, ALocalCopyStaysInsideItsFolder)
{
    const std::string temp = "/tmp/vorda-1/";
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/a/b.html?x=1"),
              "/tmp/vorda-1/Local/a/b.html");
    // Two steps up from a/ would leave the Local folder, so the whole address is refused rather
    // than shortened.
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/a/../../etc/passwd"),
              "");
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/a\\..\\..\\x"), "");
    // Nothing is left after the site's address, so there is no file name to copy to.
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/"), "");
    // The dot in the query does not count, and the extension keeps its case.
    EXPECT_EQ(extension_of("http://s.example/page.HTML?a.b"), "HTML");
    // A dot in a folder's name is no extension.
    EXPECT_EQ(extension_of("/a.b/file"), "");
}

// The keys shown come from the second argument, not from the label: text after a tab or a \b is
// cut off, and the command's key is put back after a tab. That is how "Ctrl-E" turns into
// "Ctrl+E". Of a list parted by commas one key is shown.
TEST(CommandRules, MenuLabelsKeepOnlyTheCommandsOwnKeys)
{
    EXPECT_EQ(wx_menu_label("&Open Site...\tCtrl+O", "Ctrl+O"), "&Open Site...\tCtrl+O");
    EXPECT_EQ(wx_menu_label("&Delete\tDel", ""), "&Delete"); // Del belongs to the panes
    EXPECT_EQ(wx_menu_label("Launch &Editor\bCtrl-E", "Ctrl+E"), "Launch &Editor\tCtrl+E");
    EXPECT_EQ(wx_menu_label("&Copy\tCtrl+C", "Ctrl+C,Ctrl+Insert"), "&Copy\tCtrl+C");
    EXPECT_EQ(wx_menu_label("Baseline S&ite\bCtrl+T", ""), "Baseline S&ite");
}

// A context is a base plus an offset, such as a command's id. The pages must exist on disk where
// help_page_path looks, so the test needs the help files as well as the code.
TEST(CommandRules, HelpContextsHavePages)
{
    for (const int context :
         {0, kHelpContextFileTree, kHelpContextViewBase, kHelpContextViewBase + 3,
          kHelpContextViewBase + 7, kHelpContextCommandBase + kCmdTipsAndTechniques,
          kHelpContextCommandBase + kCmdPageView, kHelpContextCommandBase + kCmdOnlineTutorial})
    {
        SCOPED_TRACE(context);
        EXPECT_TRUE(fs::exists(help_page_path(help_page_for_context(context))));
    }
    EXPECT_EQ(help_page_for_context(kHelpContextCommandBase + kCmdTipsAndTechniques), "tips.html");
}

TEST(CommandRules, EachDialogsHelpButtonOpensItsSectionOfItsProgramsDialogsPage)
{
    // The templates whose dialogs have a Help button, in the program that shows them.
    const struct
    {
        const char* program;
        std::vector<int> templates;
    } programs[] = {
        {"plexarium", {106, 125, 126, 134, 138, 141, 142, 144, 146, 147, 148, 151, 152, 251}},
        {"sentix", {117, 125, 130, 133, 134, 135, 151, 153, 155, 295, 310, 311, 313, 1242}},
    };
    for (const auto& row : programs)
    {
        SCOPED_TRACE(row.program);
        // The program is shared state: help_page_path and help_topic_url below answer for the one
        // set last.
        set_help_program(row.program);
        std::ifstream file(help_page_path("dialogs.html"));
        // Without the page each section search below would fail too, so the test stops here.
        ASSERT_TRUE(file.good()) << help_page_path("dialogs.html");
        std::stringstream page;
        page << file.rdbuf();
        for (const int number : row.templates)
        {
            SCOPED_TRACE(number);
            const std::string section = "t" + std::to_string(number);
            EXPECT_EQ(help_topic_url(kHelpContextDialogBase + number),
                      "file://" + help_page_path("dialogs.html") + "#" + section);
            // The closing quote is part of the search text, so a longer number such as t1242
            // cannot pass for t124.
            EXPECT_NE(page.str().find("id=\"" + section + "\""), std::string::npos);
        }
        // The program's contents page is its own.
        EXPECT_EQ(help_topic_url(0), "file://" + help_page_path("index.html"));
        EXPECT_TRUE(fs::exists(help_page_path("index.html")));
    }
    // The URL expected at the end lies in plexarium's folder, so the program is set back before
    // the next part.
    set_help_program("plexarium");

    // The opener gets the URL; a folder's blank and "#" do not end up as the URL's own.
    const char* resources = std::getenv("VORDA_RESOURCES");
    // A copy is taken because setenv may make the pointer from getenv invalid.
    const std::string kept = resources != nullptr ? resources : "";
    ::setenv("VORDA_RESOURCES", "/opt/odd #1/res", 1);
    std::vector<std::string> opened;
    // The opener holds a reference to the local vector and is therefore removed before the test
    // ends. Its false comes back as the result of open_help_topic.
    set_help_opener_for_testing(
        [&](const std::string& url)
        {
            opened.push_back(url);
            return false;
        });
    EXPECT_FALSE(open_help_topic(kHelpContextDialogBase + 146));
    set_help_opener_for_testing(nullptr);
    if (resources != nullptr)
        ::setenv("VORDA_RESOURCES", kept.c_str(), 1);
    else
        ::unsetenv("VORDA_RESOURCES");
    // The folder's blank becomes %20 and its "#" becomes %23, which leaves the last "#" as the
    // only one that starts a section.
    EXPECT_EQ(opened, std::vector<std::string>{
                          "file:///opt/odd%20%231/res/plexarium/help/dialogs.html#t146"});
}

} // namespace
