// The uninstall library, loaded with dlopen as the uninstaller loads it: it empties the
// run-time folders and files of the list from the user's data folder, and nothing else.
#include "tests/setup/setup_support.h"

#include "platform/process.h"
#include "platform/settings_store.h"

#include <algorithm>
#include <cstdlib>

using namespace setup_test;

namespace
{
constexpr const char* kListedFiles[] = {
    "qxlog.txt",     "sentix.gid",      "importdomains.exe", "nettracker.exe",
    "ntadtrack.exe", "ntlinktrack.exe", "ntmaincgi.dll",     "NetTracker.cfg",
    "arctop.html",   "rpttop.html",     "readme.txt",
};

class UninstallLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = m_root.path() + "/home/ann";
        m_data = m_home + "/.local/share/vorda";
        m_outside = m_root.path() + "/outside";
        m_settings = m_home + "/.config/vorda/settings.db";
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
        ::setenv("VORDA_SETTINGS", m_settings.c_str(), 1);
        write_file(m_outside + "/keep/precious.txt", "mine");
        write_file(m_outside + "/keep/deeper/more.txt", "mine too");
    }

    // The path plexarium records at its start, in the model's drive form.
    void write_app_path(const std::string& value)
    {
        std::string error;
        fs::create_directories(fs::path(m_settings).parent_path());
        auto store = open_sqlite_settings_store(m_settings, error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(
            store->key("Software\\Vorda\\Vorda Plexarium\\Settings").set_string("AppPath", value));
    }

    // A data folder as the programs leave it: every listed folder but Events, with read-only
    // files and folders, nested folders, names that begin with ".", a link that leads outside,
    // every listed file, and files the list does not name.
    void fill_data_folder()
    {
        write_file(m_data + "/SiteInfo/site1/settings.dat", "s");
        write_file(m_data + "/SiteInfo/readonly.dat", "r");
        ::chmod((m_data + "/SiteInfo/readonly.dat").c_str(), 0444);
        write_file(m_data + "/SiteInfo/locked/inside.dat", "l");
        ::chmod((m_data + "/SiteInfo/locked").c_str(), 0555);
        fs::create_directory_symlink(m_outside + "/keep", m_data + "/SiteInfo/outside-link");
        write_file(m_data + "/Compare/a/b/c/page.htm", "c");
        write_file(m_data + "/data/.hidden", "dot");
        write_file(m_data + "/data/results.txt", "d");
        write_file(m_data + "/html/nested/deeper/page.htm", "h");
        write_file(m_data + "/html/top.htm", "h");
        write_file(m_data + "/html/.sub/x.htm", "dot folder");
        for (const char* name : kListedFiles)
            write_file(m_data + "/" + name, name);
        write_file(m_data + "/SiteRpts/summary.htm", "not listed");
        write_file(m_data + "/recovery/site.vpx", "not listed");
        write_file(m_data + "/keep.txt", "not listed");
        write_file(m_data + "/.dotfile", "not listed");
    }

    int initialize()
    {
        auto* call = m_library.symbol<int()>("UninstInitialize");
        return call != nullptr ? call() : -1;
    }

    CTempFolder m_root;
    std::string m_home;
    std::string m_data;
    std::string m_outside;
    std::string m_settings;
    CLibrary m_library{UNINSTALL_LIBRARY};
};

TEST_F(UninstallLibrary, EmptiesTheListedEntriesOfTheDataFolderAndNothingElse)
{
    fill_data_folder();
    // The installation folder need not exist any more: the run-time files are in the data folder.
    write_app_path("C:\\opt\\gone\\lib\\vorda\\plexarium");
    const auto outside = tree_picture(m_outside);

    EXPECT_EQ(initialize(), 1);

    // SiteInfo, Compare and the listed files are gone, read-only ones and a link's own entry
    // included; data and html keep only what begins with ".", and so stay themselves.
    EXPECT_EQ(names_below(m_data),
              (std::vector<std::string>{"/.dotfile", "/SiteRpts", "/SiteRpts/summary.htm", "/data",
                                        "/data/.hidden", "/html", "/html/.sub", "/html/.sub/x.htm",
                                        "/keep.txt", "/recovery", "/recovery/site.vpx"}));
    EXPECT_EQ(tree_picture(m_outside), outside);
    EXPECT_EQ(m_library.symbol<int()>("UninstUnInitialize")(), 1);
}

TEST_F(UninstallLibrary, ListedFolderThatIsALinkLosesTheLinkOnly)
{
    fill_data_folder();
    fs::remove_all(m_data + "/Compare");
    fs::create_directory_symlink(m_outside + "/keep", m_data + "/Compare");
    fs::remove(m_data + "/readme.txt");
    write_file(m_data + "/readme.txt/inside.txt", "a folder where a listed file was");
    write_app_path("C:\\usr\\lib\\vorda\\plexarium");
    const auto outside = tree_picture(m_outside);

    EXPECT_EQ(initialize(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_data + "/Compare")));
    EXPECT_FALSE(fs::exists(m_data + "/SiteInfo"));
    EXPECT_TRUE(fs::exists(m_data + "/readme.txt/inside.txt")); // files only, never folders
    EXPECT_EQ(tree_picture(m_outside), outside);
}

TEST_F(UninstallLibrary, ForgedOrMissingProgramPathDeletesNothing)
{
    fill_data_folder();
    const auto before = tree_picture(m_data);
    EXPECT_EQ(initialize(), 0) << "no settings file";
    EXPECT_FALSE(fs::exists(m_settings)) << "the settings file was made";
    EXPECT_EQ(tree_picture(m_data), before);

    const std::string home_model = "C:" + std::string(m_home);
    std::string home_backslashed = home_model;
    std::replace(home_backslashed.begin(), home_backslashed.end(), '/', '\\');
    const std::string cases[] = {
        "",                                                  // empty
        "plexarium",                                         // no folder
        "opt\\vorda\\plexarium",                             // not a full path
        "C:\\plexarium",                                     // a program in "/"
        "/plexarium",                                        // the same, native
        "C:",                                                // the root itself
        "C:\\opt\\vorda\\",                                  // a folder, no program
        "C:\\opt\\..\\plexarium",                            // ".." back to "/"
        "C:\\opt\\.\\vorda\\\\plexarium",                    // "." and an empty part
        "D:\\vorda\\plexarium",                              // no such drive here
        "\\\\server\\share\\plexarium",                      // a network path
        home_backslashed + "\\plexarium",                    // the home folder
        home_backslashed + "\\..\\plexarium",                // above it by ".."
        m_root.path() + "/home/plexarium",                   // above it, native
        "C:\\opt\\" + std::string(250, 'v') + "\\plexarium", // longer than 255 bytes
    };
    for (const std::string& value : cases)
    {
        write_app_path(value);
        EXPECT_EQ(initialize(), 0) << value;
        EXPECT_EQ(tree_picture(m_data), before) << value;
    }
}

TEST_F(UninstallLibrary, DataFolderThatIsALinkTheHomeFolderOrMissingDeletesNothing)
{
    write_app_path("C:\\usr\\lib\\vorda\\plexarium");
    // No data folder: nothing to do, and none is made.
    EXPECT_EQ(initialize(), 1);
    EXPECT_FALSE(fs::exists(m_data));

    // A link in the data folder's place, leading outside.
    write_file(m_outside + "/elsewhere/SiteInfo/site.dat", "s");
    write_file(m_outside + "/elsewhere/qxlog.txt", "q");
    fs::create_directories(fs::path(m_data).parent_path());
    fs::create_directory_symlink(m_outside + "/elsewhere", m_data);
    const auto outside = tree_picture(m_outside);
    EXPECT_EQ(initialize(), 0);
    EXPECT_EQ(tree_picture(m_outside), outside);

    // $XDG_DATA_HOME set so that the data folder is the home folder itself.
    const std::string home = m_root.path() + "/users/vorda";
    write_file(home + "/qxlog.txt", "the user's own file");
    write_file(home + "/SiteInfo/notes.txt", "the user's own folder");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_root.path() + "/users").c_str(), 1);
    const auto users = tree_picture(m_root.path() + "/users");
    EXPECT_EQ(initialize(), 0);
    EXPECT_EQ(tree_picture(m_root.path() + "/users"), users);
}

// A folder mounted inside SiteInfo is another file system: it is not entered, so it and the
// folders above it stay, and the rest of the list goes on. Needs a mount namespace of our own.
TEST_F(UninstallLibrary, NeverEntersAnotherFileSystem)
{
    const std::string unshare = find_program_on_path("unshare");
    CProcess probe;
    CProcessOptions quiet;
    quiet.stdout_path = quiet.stderr_path = "/dev/null";
    if (unshare.empty() || !probe.start({unshare, "-rm", "true"}, quiet) || !probe.wait() ||
        probe.exit_code() != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    fill_data_folder();
    write_file(m_data + "/SiteInfo/a-first.dat", "before the mount in name order");
    write_file(m_data + "/SiteInfo/zz-last.dat", "after the mount in name order");
    fs::create_directories(m_data + "/SiteInfo/mnt");
    write_app_path("C:\\usr\\lib\\vorda\\plexarium");
    const std::string script = "mount -t tmpfs tmpfs \"$1\" || exit 77\n"
                               "echo kept > \"$1/on-other-fs.txt\"\n"
                               "\"$2\" >/dev/null || exit 1\n"
                               "test -f \"$1/on-other-fs.txt\" || exit 2\n";
    CProcess process;
    CProcessOptions options;
    options.stdout_path = m_root.path() + "/out.txt";
    options.stderr_path = m_root.path() + "/err.txt";
    ASSERT_TRUE(process.start({unshare, "-rm", "/bin/sh", "-c", script, "sh",
                               m_data + "/SiteInfo/mnt", VORDA_UNINSTALL_PATH},
                              options));
    ASSERT_TRUE(process.wait_for(std::chrono::seconds(60)));
    if (process.exit_code() == 77)
        GTEST_SKIP() << "no mount namespace here: " << read_file(m_root.path() + "/err.txt");
    ASSERT_EQ(process.exit_code(), 0)
        << read_file(m_root.path() + "/err.txt") << read_file(m_root.path() + "/out.txt");
    EXPECT_FALSE(fs::exists(m_data + "/SiteInfo/a-first.dat"));
    EXPECT_TRUE(fs::exists(m_data + "/SiteInfo/mnt"));
    EXPECT_TRUE(fs::exists(m_data + "/SiteInfo/zz-last.dat"));
    EXPECT_FALSE(fs::exists(m_data + "/Compare"));
    EXPECT_FALSE(fs::exists(m_data + "/qxlog.txt"));
}
} // namespace
