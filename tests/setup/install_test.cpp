// The installed layout: a per-user install and its removal by vorda-uninstall, and the Debian
// package unpacked and run (CI names the package it built in $VORDA_TEST_PACKAGE).
#include "tests/setup/setup_support.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/settings_store.h"

using namespace setup_test;

namespace
{
// Runs the build's install step, the uninstaller and the unpacked package's agent as child
// processes and compares the files they leave. run starts a program, waits for it and returns its
// exit code and output as a CRun. The Installed fixture sets environment variables that the
// children inherit, so their home, data and settings all lie in a temporary folder. tree_picture
// supplies the before and after states, and without_times evens out the clock times in which two
// reports may differ.
struct CRun
{
    int code = -1;
    std::string output;
};

// Output goes to files that are read after the wait, errors after normal output, so their order in
// time is lost. Problems here are recorded without ending the test; callers check the code, which
// stays -1 if the program never started.
CRun run(const std::vector<std::string>& argv, const std::string& output_file,
         std::chrono::seconds limit = std::chrono::seconds(120))
{
    CRun result;
    CProcess process;
    CProcessOptions options;
    // A program that asks a question gets end of input at once instead of waiting for the time
    // limit.
    options.stdin_path = "/dev/null";
    options.stdout_path = output_file;
    options.stderr_path = output_file + ".err";
    if (!process.start(argv, options))
    {
        ADD_FAILURE() << argv.front() << " could not be started";
        return result;
    }
    if (!process.wait_for(limit))
    {
        // The output is still collected after this, so the caller's message can show how far the
        // program got.
        ADD_FAILURE() << argv.front() << " did not end in time";
        process.terminate();
    }
    result.code = process.exit_code();
    result.output = read_file(output_file) + read_file(output_file + ".err");
    return result;
}

// A home of the test's own: settings, data folder and the installed programs' view of them.
class Installed : public ::testing::Test
{
protected:
    // The variables belong to the whole test process and must be set before a child is started.
    // m_data has to stay the vorda folder under XDG_DATA_HOME, or the tests would look in a
    // different place from the programs.
    void SetUp() override
    {
        m_home = m_root.path() + "/home";
        m_data = m_home + "/.local/share/vorda";
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
        ::setenv("VORDA_SETTINGS", (m_home + "/.config/vorda/settings.db").c_str(), 1);
        ::unsetenv("VORDA_RESOURCES"); // the programs must find their own
        fs::create_directories(m_home);
    }

    // Writes the AppPath setting as the program itself would, without starting it.
    void record_app_path(const std::string& program)
    {
        std::string error;
        // SQLite creates a missing database file but not the folders above it.
        fs::create_directories(m_home + "/.config/vorda");
        auto store = open_sqlite_settings_store(m_home + "/.config/vorda/settings.db", error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->key("Software\\Vorda\\Vorda Plexarium\\Settings")
                        .set_string("AppPath", to_model_path(program)));
    }

    CTempFolder m_root;
    std::string m_home;
    std::string m_data;
};

TEST_F(Installed, PerUserInstallThenUninstallLeavesPrefixAndDataFolderAsBefore)
{
    const std::string prefix = m_root.path() + "/prefix";
    // What was there before: a shared folder with someone else's entry, and the user's data.
    write_file(prefix + "/share/applications/other.desktop", "[Desktop Entry]\n");
    write_file(prefix + "/bin/other-tool", "#!/bin/sh\n");
    write_file(m_data + "/SiteRpts/summary.htm", "the user's reports");
    // Both pictures are taken after the earlier files are in place and before the install, so the
    // comparison at the end covers foreign files too.
    const auto prefix_before = tree_picture(prefix);
    const auto data_before = tree_picture(m_data);

    const CRun install = run({CMAKE_COMMAND_PATH, "--install", SITE_BINARY_DIR, "--prefix", prefix},
                             m_root.path() + "/install.txt");
    ASSERT_EQ(install.code, 0) << install.output;
    for (const char* file :
         {"/bin/vorda-uninstall", "/lib/vorda/skiffrel", "/lib/vorda/libuninstall.so",
          "/lib/vorda/libsetuphelp.so", "/lib/vorda/resources/reports/tplsummary.htm",
          "/lib/vorda/resources/skiffrel/strings.txt", "/share/mime/packages/vorda-plexarium.xml",
          "/share/doc/vorda/copyright"})
        EXPECT_TRUE(fs::exists(prefix + file)) << file;
    EXPECT_FALSE(fs::exists(prefix + "/lib/vorda/resources/desktop"));
    // These checks apply only when the build includes plexarium. The desktop entry must carry the
    // chosen prefix, and the line breaks in the search text tie each match to a whole line.
    if (fs::exists(prefix + "/lib/vorda/plexarium"))
    {
        EXPECT_EQ(fs::read_symlink(prefix + "/bin/plexarium"), "../lib/vorda/plexarium");
        const std::string entry = read_file(prefix + "/share/applications/vorda-plexarium.desktop");
        EXPECT_NE(entry.find("\nExec=" + prefix + "/bin/plexarium %f\n"), std::string::npos)
            << entry;
        EXPECT_NE(entry.find("\nIcon=vorda-plexarium\n"), std::string::npos) << entry;
        EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/scalable/apps/vorda-plexarium.svg"));
    }

    // The programs ran: plexarium recorded its path, the programs wrote their run-time files.
    record_app_path(prefix + "/lib/vorda/plexarium");
    write_file(m_data + "/SiteInfo/site1/settings.dat", "s");
    write_file(m_data + "/Events/event1.rec", "e");
    write_file(m_data + "/html/report/index.htm", "h");
    write_file(m_data + "/qxlog.txt", "log");

    // The uninstaller is started from the prefix it clears and must remove itself as well, since
    // its own file was not in prefix_before.
    const CRun uninstall = run({prefix + "/bin/vorda-uninstall"}, m_root.path() + "/remove.txt");
    ASSERT_EQ(uninstall.code, 0) << uninstall.output;
    EXPECT_NE(uninstall.output.find("Removed the files the programs made in " + m_data),
              std::string::npos)
        << uninstall.output;
    // Equality works both ways: it fails for a file left behind and for one removed that was there
    // before.
    EXPECT_EQ(tree_picture(prefix), prefix_before);
    EXPECT_EQ(tree_picture(m_data), data_before);
}

// Report pages with their times of day and the reading's duration ("10:27", "0:00:01") put as
// "<T>": the two runs need not end in the same minute.
std::string without_times(const std::string& page)
{
    // Positions past the end count as no digit, so the loop below may look up to three places
    // ahead.
    const auto is_digit = [&page](std::size_t i)
    { return i < page.size() && page[i] >= '0' && page[i] <= '9'; };
    std::string out;
    for (std::size_t i = 0; i < page.size();)
    {
        std::size_t end = i;
        while (is_digit(end))
            ++end;
        // A time starts with one or two digits; each further group must be a colon and exactly two
        // digits. For "0:00:01", at goes from 1 to 4 to 7 with two groups, and the whole text
        // becomes one "<T>". "10:275" has three digits after the colon and stays.
        bool time = end > i && end - i <= 2;
        std::size_t at = end;
        int groups = 0;
        while (time && at < page.size() && page[at] == ':' && is_digit(at + 1) &&
               is_digit(at + 2) && !is_digit(at + 3))
        {
            at += 3;
            ++groups;
        }
        // The look back keeps the tail of a longer number from passing as a time: in "123:45" the
        // 1 is copied first, and "23:45" is then refused because a digit precedes it.
        if (time && groups > 0 && (i == 0 || !is_digit(i - 1)))
        {
            out += "<T>";
            i = at;
            continue;
        }
        out += page[i];
        ++i;
    }
    return out;
}

TEST_F(Installed, AgentFromTheUnpackedPackageChecksTheSampleSiteAsTheBuildFolderOne)
{
    const char* package = std::getenv("VORDA_TEST_PACKAGE");
    if (package == nullptr || *package == '\0')
        GTEST_SKIP() << "no package: CI builds one and names it in VORDA_TEST_PACKAGE";
    const std::string root = m_root.path() + "/root";
    // dpkg-deb -x only unpacks the files: it needs no root rights, runs no package scripts and
    // does not register the package.
    const CRun unpack = run({"dpkg-deb", "-x", package, root}, m_root.path() + "/unpack.txt");
    ASSERT_EQ(unpack.code, 0) << unpack.output;
    const std::string installed = root + "/usr/lib/vorda/skiffrel";
    ASSERT_TRUE(fs::exists(installed));
    // SetUp has unset VORDA_RESOURCES, so the unpacked agent has to find these resources on its
    // own.
    ASSERT_TRUE(fs::is_directory(root + "/usr/lib/vorda/resources/reports"));

    const std::string record = m_root.path() + "/site.rec";
    // The record is made once and given to both agents, so a difference in their results cannot
    // come from the input.
    const CRun made = run(
        {MAKE_SITE_RECORD_PATH, std::string(SITE_SOURCE_DIR) + "/resources/sample-site", record},
        m_root.path() + "/record.txt");
    ASSERT_EQ(made.code, 0) << made.output;

    // Index 0 holds the build folder's agent, index 1 the package's.
    std::map<std::string, std::string> outputs[2];
    int codes[2] = {-1, -1};
    const std::string agents[2] = {SKIFFREL_PATH, installed};
    for (int i = 0; i < 2; ++i)
    {
        const std::string out = m_root.path() + "/out" + std::to_string(i);
        fs::create_directories(out);
        const CRun job = run({agents[i], "Analyze", out + "/list.txt", "5e7", "0", record,
                              out + "/site.vpx", out + "/results.txt", out + "/report"},
                             out + "/agent.txt");
        codes[i] = job.code;
        EXPECT_TRUE(fs::exists(out + "/site.vpx")) << agents[i] << job.output;
        // Names are relative to out and start with a slash; rfind from 0 tests for the beginning.
        // Only the report pages and results.txt are compared, while site.vpx just has to exist.
        for (const auto& [name, entry] : tree_picture(out))
            if (name.rfind("/report/", 0) == 0 || name == "/results.txt")
                outputs[i][name] = without_times(entry);
    }
    EXPECT_EQ(codes[0], 104);
    EXPECT_EQ(codes[1], codes[0]);
    // Without this, two runs that wrote nothing would compare as equal.
    EXPECT_GT(outputs[0].size(), 5u);
    EXPECT_EQ(outputs[1], outputs[0]);
}
} // namespace
