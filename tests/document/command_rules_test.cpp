// The rules the commands share that need no window: the address bar's typed addresses, the
// outside programs' arguments and local copies, the menu labels' keys and the help pages.
#include "document/command_ids.h"
#include "document/external_programs.h"
#include "document/help_pages.h"
#include "document/menu_resources.h"
#include "document/typed_address.h"

#include <gtest/gtest.h>

#include <filesystem>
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
        if (!typed.address.empty())
        {
            EXPECT_EQ(typed.open_http, c.open_http);
        }
    }
}

TEST(ExternalPrograms, DesktopEntriesGiveOneArgumentForTheFile)
{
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

TEST(ExternalPrograms, ALocalCopyStaysInsideItsFolder)
{
    const std::string temp = "/tmp/vorda-1/";
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/a/b.html?x=1"),
              "/tmp/vorda-1/Local/a/b.html");
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/a/../../etc/passwd"),
              "");
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/a\\..\\..\\x"), "");
    EXPECT_EQ(local_copy_path(temp, "http://s.example/", "http://s.example/"), "");
    EXPECT_EQ(extension_of("http://s.example/page.HTML?a.b"), "HTML");
    EXPECT_EQ(extension_of("/a.b/file"), "");
}

TEST(CommandRules, MenuLabelsKeepOnlyTheCommandsOwnKeys)
{
    EXPECT_EQ(wx_menu_label("&Open Site...\tCtrl+O", "Ctrl+O"), "&Open Site...\tCtrl+O");
    EXPECT_EQ(wx_menu_label("&Delete\tDel", ""), "&Delete"); // Del belongs to the panes
    EXPECT_EQ(wx_menu_label("Launch &Editor\bCtrl-E", "Ctrl+E"), "Launch &Editor\tCtrl+E");
    EXPECT_EQ(wx_menu_label("&Copy\tCtrl+C", "Ctrl+C,Ctrl+Insert"), "&Copy\tCtrl+C");
    EXPECT_EQ(wx_menu_label("Baseline S&ite\bCtrl+T", ""), "Baseline S&ite");
}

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

} // namespace
