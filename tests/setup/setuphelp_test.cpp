// The setup helper library, loaded with dlopen as an installer's script loads it: starting
// programs with the words of a parameter string and no shell, and making folder paths.
#include "tests/setup/setup_support.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace setup_test;

namespace
{
using StartExternalApp = int(const char*, const char*, int, int);
using EnsureDirectoryExists = int(int, const char*);

// One start of the stub as stub_run decodes it: the working folder comes first in the record, and
// all later parts are the arguments, with argv[0] at the front.
struct CStubRun
{
    std::string folder;
    std::vector<std::string> argv;
};

class SetupHelper : public ::testing::Test
{
protected:
    // The settings go through the environment of the test process, which the stub inherits and
    // reads with getenv. They must be in place before m_start is called.
    void SetUp() override
    {
        m_record = m_root.path() + "/record";
        ::setenv("STUB_RECORD", m_record.c_str(), 1);
        ::unsetenv("STUB_SLEEP_MS");
        ::setenv("STUB_EXIT", "3", 1); // the program's own exit code does not change the result
    }
    void TearDown() override
    {
        ::unsetenv("STUB_RECORD");
        ::unsetenv("STUB_SLEEP_MS");
        ::unsetenv("STUB_EXIT");
    }

    // What the stub recorded, waiting for it up to limit.
    bool stub_run(CStubRun& run, std::chrono::milliseconds limit = std::chrono::milliseconds(0))
    {
        // With the default limit of zero the loop never sleeps, so the call is a single look at
        // the disk. Tests use that to show that the stub had already finished, or had not finished
        // yet.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(m_record) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // On this path run keeps whatever it held before, so callers check the result before they
        // read it.
        if (!fs::exists(m_record))
            return false;
        const std::string bytes = read_file(m_record);
        std::vector<std::string> parts;
        // Cuts the record at its zero bytes: "/x", "a" and an empty argument are stored as
        // "/x\0a\0\0" and come back as three parts, the empty one kept. The last part ends in a
        // zero byte too, which brings start to bytes.size() and ends the loop.
        for (std::size_t start = 0; start < bytes.size();)
        {
            const std::size_t end_of = bytes.find('\0', start);
            parts.push_back(bytes.substr(start, end_of - start));
            start = end_of + 1;
        }
        // An empty record has no first part to take, so folder and argv both become empty.
        run.folder = parts.empty() ? std::string() : parts.front();
        run.argv.assign(parts.begin() + (parts.empty() ? 0 : 1), parts.end());
        // Consumes the record. Left in place, it would satisfy the next stub_run at once with the
        // words of the earlier start.
        fs::remove(m_record);
        return true;
    }

    CTempFolder m_root;
    std::string m_record;
    // Declared before the two function pointers because their initialisers look the symbols up in
    // it. The pointers may be used only while this member keeps the library open.
    CLibrary m_library{SETUPHELP_LIBRARY};
    StartExternalApp* m_start = m_library.symbol<StartExternalApp>("StartExternalApp");
    EnsureDirectoryExists* m_ensure =
        m_library.symbol<EnsureDirectoryExists>("EnsureDirectoryExists");
};

TEST_F(SetupHelper, ParametersReachTheProgramAsTheWordsAShellMakesAndNothingRuns)
{
    // This file would appear if any part of the tricky text below were run as a command.
    const std::string mark = m_root.path() + "/ran";
    struct
    {
        // Written as C++ literals, so one level of backslashes belongs to the compiler. The fifth
        // text really reads "a\"b" "\$HOME" '$HOME' "" x''y and gives five words: the empty quotes
        // make a word of their own, while those inside x''y only join x and y. In the last case a
        // backslash before n or q inside double quotes stays, as does one at the very end.
        const char* parameters;
        std::vector<std::string> words;
    } const cases[] = {
        {nullptr, {}},
        {"", {}},
        {"  plain\twords  ", {"plain", "words"}},
        {"\"two words\" 'single $(x)' a\\ b \\;", {"two words", "single $(x)", "a b", ";"}},
        {"\"a\\\"b\" \"\\$HOME\" '$HOME' \"\" x''y", {"a\"b", "$HOME", "$HOME", "", "xy"}},
        {"\"keep \\n and \\q\" end\\", {"keep \\n and \\q", "end\\"}},
    };
    const std::string stub = STUB_PROGRAM_PATH;
    const std::string stub_folder = fs::path(stub).parent_path().string();
    for (const auto& c : cases)
    {
        ASSERT_EQ(m_start(stub.c_str(), c.parameters, 1, 1), 1) << c.parameters;
        CStubRun run;
        ASSERT_TRUE(stub_run(run)) << "the wait returned before the program ended";
        // argv[0] is the program's path exactly as it was passed in, followed by the words of the
        // case.
        std::vector<std::string> expected{stub};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run.argv, expected) << (c.parameters ? c.parameters : "(null)");
        EXPECT_EQ(run.folder, stub_folder); // the program starts in its own folder
    }

    // What a shell would run is only text: nothing but the program is started.
    const std::string tricky = "$(touch " + mark + ") `touch " + mark + "` ; touch " + mark +
                               " | touch " + mark + " && touch " + mark;
    ASSERT_EQ(m_start(stub.c_str(), tricky.c_str(), 1, 1), 1);
    CStubRun run;
    ASSERT_TRUE(stub_run(run));
    // The text is cut at blanks alone, so "$(touch " and the path with its ")" become two words.
    // This expectation holds as long as the temporary folder's path has no blank, quote or
    // backslash in it.
    EXPECT_EQ(run.argv,
              (std::vector<std::string>{stub, "$(touch", mark + ")", "`touch", mark + "`", ";",
                                        "touch", mark, "|", "touch", mark, "&&", "touch", mark}));
    EXPECT_FALSE(fs::exists(mark));

    // A quote that never ends is refused, as a shell refuses it: nothing starts.
    EXPECT_EQ(m_start(stub.c_str(), "\"open $(touch x)", 1, 1), 0);
    EXPECT_EQ(m_start(stub.c_str(), "it's", 1, 1), 0);
    // Waits 300 ms because a program started by mistake would need a moment to leave its record.
    EXPECT_FALSE(stub_run(run, std::chrono::milliseconds(300)));
}

TEST_F(SetupHelper, WaitFlagDecidesWhetherTheCallWaitsForTheProgram)
{
    ::setenv("STUB_SLEEP_MS", "1500", 1);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(m_start(STUB_PROGRAM_PATH, "no-wait", 1, 0), 1);
    // The limit lies below the stub's 1500 ms sleep, so a call that waited for the program could
    // not pass, and 300 ms are left for the next line to find no record yet.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
    CStubRun run;
    EXPECT_FALSE(stub_run(run)) << "the program had ended already";
    // Returns as soon as the record appears; 20 seconds is only the upper bound for a slow
    // machine. It also clears the record before the second half starts the stub again.
    ASSERT_TRUE(stub_run(run, std::chrono::seconds(20)));
    EXPECT_EQ(run.argv.back(), "no-wait");

    ::setenv("STUB_SLEEP_MS", "700", 1);
    started = std::chrono::steady_clock::now();
    ASSERT_EQ(m_start(STUB_PROGRAM_PATH, "wait", 1, 1), 1);
    // The stub sleeps before it writes and exits, so a call that really waits cannot return in
    // under 700 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
    ASSERT_TRUE(stub_run(run));
    EXPECT_EQ(run.argv.back(), "wait");
}

TEST_F(SetupHelper, ProgramsOnThePathDocumentsAndMissingFiles)
{
    const std::string bin = m_root.path() + "/bin";
    fs::create_directories(bin);
    // Both names lead to the stub, and PATH is then cut down to this one folder, so a lookup can
    // find nothing but these links.
    fs::create_symlink(STUB_PROGRAM_PATH, bin + "/stubby");
    fs::create_symlink(STUB_PROGRAM_PATH, bin + "/gio"); // the user's program for documents
    const char* old_path = std::getenv("PATH");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = old_path != nullptr ? old_path : "";
    ::setenv("PATH", bin.c_str(), 1);

    CStubRun run;
    EXPECT_EQ(m_start("stubby", "x", 1, 1), 1);
    EXPECT_TRUE(stub_run(run));
    // A program found on the path keeps the bare name it was called by as argv[0], unlike the
    // opener below, which is started by its full path.
    EXPECT_EQ(run.argv, (std::vector<std::string>{"stubby", "x"}));

    // A file that is no program is opened by the user's program for it; an opener that finds
    // no program for it fails the call.
    const std::string document = m_root.path() + "/notes.txt";
    write_file(document, "text");
    ::setenv("STUB_EXIT", "0", 1);
    // The wait flag is 0 here, yet the opener's exit code still decides the result: 0 gives 1, and
    // the 4 set below gives 0. The parameter string is not handed on, as the recorded arguments
    // show.
    EXPECT_EQ(m_start(document.c_str(), "ignored", 1, 0), 1);
    ASSERT_TRUE(stub_run(run, std::chrono::seconds(20)));
    EXPECT_EQ(run.argv, (std::vector<std::string>{bin + "/gio", "open", document}));
    ::setenv("STUB_EXIT", "4", 1);
    EXPECT_EQ(m_start(document.c_str(), "ignored", 1, 0), 0);
    // The failed call did run the opener, so its record has to be taken away here or the last
    // check of this test would find it.
    ASSERT_TRUE(stub_run(run, std::chrono::seconds(20)));

    EXPECT_EQ(m_start((m_root.path() + "/missing").c_str(), "", 1, 1), 0);
    EXPECT_EQ(m_start("no-such-program-here", "", 1, 1), 0);
    EXPECT_EQ(m_start(nullptr, "", 1, 1), 0);
    EXPECT_FALSE(stub_run(run, std::chrono::milliseconds(300)));
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(SetupHelper, EnsureDirectoryExistsMakesTheFoldersBeforeEachSlash)
{
    const std::string root = m_root.path();
    fs::create_directories(root + "/existing/inner");
    write_file(root + "/file", "not a folder");
    fs::create_directories(root + "/readonly");
    ::chmod((root + "/readonly").c_str(), 0555);
    // For root the folder under the 0555 one can be made, so both the expected result and the
    // check after the loop depend on this.
    const bool root_user = ::geteuid() == 0; // permissions do not stop root

    // The longest path taken: 259 bytes, ending in "/".
    std::string longest = root + "/long/";
    // Fills up to 258 bytes and adds the slash: with 40 bytes so far, 259 - 40 - 1 = 218 letters
    // follow, then "/".
    longest += std::string(259 - longest.size() - 1, 'x') + "/";
    ASSERT_EQ(longest.size(), 259u);
    // Swaps the final slash for "y/", which makes 260 bytes, one more than is taken.
    const std::string too_long = longest.substr(0, 258) + "y/";

    // The cases run in order in one shared root. The overlong path has to come before the longest
    // one, because it expects "/long" to be absent and the longest path creates it. In "/d/e/f" no
    // slash follows f, so only d and d/e are made.
    struct
    {
        std::string path;
        int result;
        std::vector<std::string> made;     // folders that exist afterwards
        std::vector<std::string> not_made; // and those that do not
    } const cases[] = {
        {root + "/existing/inner/", 1, {"/existing/inner"}, {}},
        {root + "/a/b/c/", 1, {"/a", "/a/b", "/a/b/c"}, {}},
        {root + "/d/e/f", 1, {"/d", "/d/e"}, {"/d/e/f"}},
        {root + "/g//h/", 1, {"/g/h"}, {}},
        {too_long, 0, {}, {"/long"}}, // refused whole, not cut
        {longest, 1, {"/long"}, {}},
        {root + "/file/sub/", 0, {}, {"/file/sub"}},
        {root + "/file/", 0, {}, {}},
        {root + "/readonly/sub/", root_user ? 1 : 0, {}, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(m_ensure(0, c.path.c_str()), c.result) << c.path;
        for (const std::string& made : c.made)
            EXPECT_TRUE(fs::is_directory(root + made)) << c.path << ": " << made;
        for (const std::string& not_made : c.not_made)
            EXPECT_FALSE(fs::exists(root + not_made)) << c.path << ": " << not_made;
    }
    EXPECT_TRUE(fs::is_directory(longest));
    if (!root_user)
    {
        EXPECT_FALSE(fs::exists(root + "/readonly/sub"));
    }

    // No "/" at all: nothing is made, wherever the current folder is.
    const fs::path here = fs::current_path();
    // Moves into the temporary folder so that a folder made from a bare name would show up under
    // root, where the check looks.
    fs::current_path(root);
    EXPECT_EQ(m_ensure(0, "plain-name"), 1);
    EXPECT_FALSE(fs::exists(root + "/plain-name"));
    // The current folder belongs to the whole process, so it is put back for the tests that follow
    // and before the temporary folder is removed.
    fs::current_path(here);
    // A null path fails with 0, whereas a name without any slash counts as success with nothing to
    // make.
    EXPECT_EQ(m_ensure(0, nullptr), 0);
}
} // namespace
