// The document's statistics events, the command-line grammar and the user-only registration
// of the site-map type.
#include "app/command_line_info.h"
#include "app/plexarium_app.h"
#include "app/plexarium_doc.h"
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
namespace s = site_statistic;

// Four independent groups of checks on the application's non-visual parts. Statistics events are
// sent to one document and its whole set of counters is compared before and after; argument lists
// are parsed into new records whose fields are then read. The last two work on real folders: one
// lets a document come and go and looks at which temporary files remain, the other registers the
// site-map type under a temporary data folder and reads what was written. Those two remove the
// folders they made themselves.
TEST(DocumentStatistics, EachEventChangesItsCounters)
{
    // Without a site manager the document counts as a local read: ops 0 and 1 are the remote
    // ones and change nothing.
    CPlexariumDoc document;
    // All cases run on the same document, so their order matters to the totals but not to the
    // checks, which compare with the snapshot just before. Counters are not held at their starting
    // value: kFormPages is only ever lowered here.
    const struct
    {
        int op;
        // Matters for op 11: with 0x01 | 0x08 the form, script and active content counters drop as
        // well, with 0x40 only the page and file counters do.
        int flags;
        std::vector<std::pair<std::size_t, int>> changes;
    } cases[] = {
        {0, 0x01, {}},
        {1, 0x08, {}},
        {2, 0, {{s::kInternalPages, 1}, {s::kInternalFiles, 1}}},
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
        // Starting from a full copy means that a counter the case does not list must stay
        // unchanged.
        auto expected = before;
        for (const auto& [counter, step] : c.changes)
            expected[counter] += step;
        EXPECT_EQ(document.statistics_snapshot(), expected);
    }
}

TEST(CommandLine, SwitchesAndPlainArgumentsFillTheRecord)
{
    CPlexariumCommandLineInfo map;
    // An absolute path starts with "/" like a switch, yet must be taken as a file name.
    map.parse({"/home/ann/site.vpx"});
    EXPECT_EQ(map.m_strFileName, "/home/ann/site.vpx");
    EXPECT_TRUE(map.m_bSiteMapArgument);
    EXPECT_FALSE(map.m_bBadSwitch);
    EXPECT_EQ(map.m_nShellCommand, CPlexariumCommandLineInfo::FileOpen);

    CPlexariumCommandLineInfo html;
    // Switches may start with "/" or "-" and be in capitals. The first plain argument stays the
    // file name, while a later one replaces the second, so "third" wins over "second".
    html.parse({"/HTML", "http://example.test/", "-noopen", "second", "third"});
    EXPECT_FALSE(html.m_bSiteMapArgument);
    EXPECT_FALSE(html.m_bOpenAtStart);
    EXPECT_EQ(html.m_strFileName, "http://example.test/");
    EXPECT_EQ(html.m_strSecondArgument, "third");

    CPlexariumCommandLineInfo open;
    // The switch takes the next argument as its own path, which leaves "b" as the first plain one.
    open.parse({"/open", "a.vpx", "b"});
    EXPECT_TRUE(open.m_bOpen);
    EXPECT_EQ(open.m_strOpenPath, "a.vpx");
    EXPECT_EQ(open.m_strFileName, "b");

    CPlexariumCommandLineInfo reg;
    // Both arguments after the switch belong to it, so no file name is left.
    reg.parse({"/launchsentix", "NETSCAPE4", "file"});
    EXPECT_TRUE(reg.m_bLaunchMonitor && reg.m_bRegister);
    EXPECT_EQ(reg.m_nBrowserKind, 5);
    EXPECT_TRUE(reg.m_strFileName.empty());

    CPlexariumCommandLineInfo config;
    // Without the C++ escapes the first path is \server\share\site.cfg, and it gains the second
    // leading backslash of a network path. The other already has two and is left alone.
    config.parse({"/config", "\\server\\share\\site.cfg", "\\\\kept"});
    EXPECT_EQ(config.m_strConfigPath, "\\\\server\\share\\site.cfg");
    EXPECT_EQ(config.m_strConfigPath2, "\\\\kept");

    CPlexariumCommandLineInfo bad;
    // An unknown switch is noted but does not stop the parsing, and a double slash marks a plain
    // argument.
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
        // The block ends the document's life before the files are looked at.
        CPlexariumDoc document;
    }
    EXPECT_FALSE(fs::exists(own + "left.txt"));
    EXPECT_TRUE(fs::exists(other + "keep.txt"));
    fs::remove_all(other);
}

TEST(SiteMapType, IsRegisteredInTheUsersOwnDataFolderOnly)
{
    // mkdtemp writes the final name into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/plexarium-xdg-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const char* old = std::getenv("XDG_DATA_HOME");
    // A copy, because the setenv call may invalidate the pointer from getenv.
    const std::string kept = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    const bool registered = register_site_map_type("/opt/odd path/plexarium");
    if (old != nullptr)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    // Checked only after the variable is restored, since a failing ASSERT leaves the test at once.
    ASSERT_TRUE(registered);
    std::ifstream desktop(root + "/applications/vorda-plexarium.desktop");
    std::stringstream text;
    text << desktop.rdbuf();
    // The path has a space, so the Exec entry must put it in quotes; %f stands for the file to
    // open.
    EXPECT_NE(text.str().find("Exec=\"/opt/odd path/plexarium\" %f"), std::string::npos);
    EXPECT_NE(text.str().find("MimeType=application/x-vorda-plexarium-sitemap;"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(root + "/mime/packages/vorda-plexarium.xml"));
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_EQ(entry.path().string().rfind(root, 0), 0u);
    fs::remove_all(root);
}

} // namespace
