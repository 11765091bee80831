/*
 * Exercises the path, size, date, version and program-starting helpers against the real file
 * system, environment and child processes rather than against mocks. Tests that touch the disk
 * work in a temporary folder which is addressed in two forms: native paths for checking results
 * and model paths, with backslashes, for calling the helpers. Texts that a helper looks up by
 * number are set in the string table before the call. Programs under test are small shell scripts
 * that write down what they received, and the test then reads their output file.
 */
#include "core/utilities.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// A fresh native folder, removed afterwards.
class Scratch
{
public:
    Scratch()
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable string
        // and holds the folder's real name afterwards.
        std::string templ = (fs::temp_directory_path() / "utilities_test.XXXXXX").string();
        // A constructor cannot use ASSERT macros, because they return from the function, so a
        // failure is recorded here without stopping the test.
        if (::mkdtemp(templ.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        m_root = templ;
    }
    ~Scratch()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec; an exception leaving a
        // destructor would end the whole test run.
        fs::remove_all(m_root, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path native(const std::string& name = {}) const
    {
        // Joining an empty name would add a trailing slash to the path, which would break
        // comparisons such as the one with the output of pwd.
        return name.empty() ? m_root : m_root / name;
    }
    std::string model(const std::string& name = {}) const
    {
        // On Linux a backslash is an ordinary character to fs::path, so names such as a\b reach
        // to_model_path unchanged.
        return to_model_path(native(name).string());
    }

private:
    fs::path m_root;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv runs, since that call may invalidate the pointer
        // from getenv. m_old stays without a value if the variable was unset, which lets the
        // destructor tell unset from empty.
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Holds the caller's pointer, not a copy, so the name must outlive this object; string
    // literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

void write_script(const fs::path& path, const std::string& body)
{
    // The temporary stream closes at the end of this statement. The script is therefore complete,
    // and no longer open for writing, before it is started; Linux refuses to execute a file that
    // is open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// Waits for a file written by a process the test has no handle to. It tries 500 times with 10 ms
// between tries, about five seconds, and returns an empty string when time runs out, so that the
// caller's comparison fails.
std::string read_when_written(const fs::path& path)
{
    for (int i = 0; i < 500; ++i)
    {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The final newline marks a finished write; without this check a half-written line could
        // be returned.
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}
} // namespace

TEST(SizeText, Units)
{
    // The flag matters for KB: 500 / 1024 is 0.488, shown as 0 KB or 0.49 KB, and 1536 / 1024 is
    // 1.5, shown as 2 KB or 1.50 KB. The MB and GB rows have two decimals even with the flag off.
    const struct
    {
        double bytes;
        bool two_decimals;
        const char* expected;
    } cases[] = {
        {500, false, "0 KB"},
        {500, true, "0.49 KB"},
        {1536, false, "2 KB"},
        {1536, true, "1.50 KB"},
        {1572864, false, "1.50 MB"},
        {5.0 * 1073741824.0, false, "5.00 GB"},
        {3.0 * 1099511627776.0, true, "3.00 TB"},
        {0, false, "0 KB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(size_text_of(c.bytes, c.two_decimals), c.expected);
    }
}

TEST(FormatDateTime, StylesAndOrder)
{
    // Zero and negative times are answered with string 6228, so it is set to a known text first.
    set_string_for_testing(6228, "n/a");
    EXPECT_EQ(format_date_time_text(0, 1, 1, false), "n/a");
    EXPECT_EQ(format_date_time_text(-5, 2, 2, true), "n/a");

    // The C library reads TZ when tzset is called; fixing it to UTC keeps the expected hour and
    // minute independent of the machine.
    ScopedEnv tz("TZ", "UTC");
    ::tzset();
    const std::int64_t t = 1000030837; // 2001-09-09 10:20:37 UTC
    // The second argument is the date style and the third the time style, where 0 leaves that part
    // out. Time style 2 includes the seconds and 1 drops them; the checks below look for 37, which
    // occurs in no other part of 10:20:37.
    const std::string time_only = format_date_time(t, 0, 2, false);
    const std::string no_seconds = format_date_time(t, 0, 1, false);
    const std::string date_only = format_date_time(t, 1, 0, false);
    EXPECT_NE(time_only.find("37"), std::string::npos) << time_only;
    EXPECT_EQ(no_seconds.find("37"), std::string::npos) << no_seconds;
    EXPECT_NE(no_seconds.find("20"), std::string::npos) << no_seconds;
    EXPECT_FALSE(date_only.empty());
    EXPECT_NE(format_date_time(t, 2, 0, false).find("2001"), std::string::npos);
    // The last argument puts the time before the date. Comparing with the separately made parts
    // avoids fixing the exact date layout in the test.
    EXPECT_EQ(format_date_time(t, 1, 2, true), time_only + " " + date_only);
    EXPECT_EQ(format_date_time(t, 1, 2, false), date_only + " " + time_only);
    EXPECT_EQ(format_date_time(t, 0, 0, false), "");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(FileNames, InvalidCharacters)
{
    EXPECT_TRUE(has_invalid_file_name_chars("what?.htm"));
    // Each name is harmless but for one character, so a miss points straight at the character that
    // was let through.
    for (const char* name : {"a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a\\b", "a|b"})
        EXPECT_TRUE(has_invalid_file_name_chars(name)) << name;
    EXPECT_FALSE(has_invalid_file_name_chars("my page.htm"));
    EXPECT_EQ(unc_name_of("X:"), "");
}

TEST(System, LinuxAnswers)
{
    EXPECT_EQ(check_windows_nt(), 0);
    EXPECT_FALSE(is_windows_nt());
    EXPECT_FALSE(is_mbcs_code_page());
}

TEST(RemoteOrCdrom, PathsAndFileSystems)
{
    Scratch scratch;
    // Surrounding quotes must not hide the drive, and the next line shows that folders which do
    // not exist yet are judged as well.
    EXPECT_FALSE(is_remote_or_cdrom("\"" + scratch.model("a\\b.htm") + "\""));
    EXPECT_FALSE(is_remote_or_cdrom(scratch.model("not\\yet\\made\\")));
    // Network paths, relative paths and the empty string count as remote, whereas a drive letter
    // that leads nowhere does not.
    EXPECT_TRUE(is_remote_or_cdrom("\\\\server\\share\\x"));
    EXPECT_TRUE(is_remote_or_cdrom("relative\\x"));
    EXPECT_TRUE(is_remote_or_cdrom(""));
    EXPECT_FALSE(is_remote_or_cdrom("D:\\x")); // no such drive here

    // Both FUSE rows carry the same type number and expect different answers, so the mount type's
    // name has to decide between them.
    const struct
    {
        std::int64_t type;
        const char* mount_type;
        bool remote;
    } cases[] = {
        {0x6969, "nfs4", true},           {0xFF534D42, "cifs", true},
        {0xFE534D42, "smb3", true},       {0x517B, "smbfs", true},
        {0x9660, "iso9660", true},        {0x15013346, "udf", true},
        {0x65735546, "fuse.sshfs", true}, {0x65735546, "fuse.ntfs-3g", false},
        {0xEF53, "ext4", false},          {0x01021994, "tmpfs", false},
        {0x9123683E, "btrfs", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mount_type);
        EXPECT_EQ(is_remote_or_optical_file_system(c.type, c.mount_type), c.remote);
    }
}

TEST(CreateFolderPath, CreatesTheFoldersOfAFilePath)
{
    Scratch scratch;
    // Both kinds of separator are accepted in one path. What follows the last separator is taken
    // as a file name and is not created; a path ending in a separator names folders throughout.
    EXPECT_EQ(create_folder_path(scratch.model("a\\b/c\\page.htm"), false), 1);
    EXPECT_TRUE(fs::is_directory(scratch.native("a/b/c")));
    EXPECT_FALSE(fs::exists(scratch.native("a/b/c/page.htm")));
    EXPECT_EQ(create_folder_path(scratch.model("a\\b\\"), false), 1); // all there already
}

TEST(CreateFolderPath, AsksOnceAndHonoursNo)
{
    Scratch scratch;
    // The %s is filled with the folder's native path, as the check on the question's text shows.
    set_string_for_testing(33900, "The Folder:\n\n%s\n\ndoes not exist.");
    int questions = 0;
    std::string question;
    const auto no = [&](const std::string& text)
    {
        ++questions;
        question = text;
        return false;
    };
    const std::string path = scratch.model("x\\y\\z\\");
    // A refusal gives -1, distinct from 0 for a failure, and leaves not even the first folder x
    // behind.
    EXPECT_EQ(create_folder_path(path, true, no), -1);
    EXPECT_FALSE(fs::exists(scratch.native("x")));
    EXPECT_EQ(questions, 1);
    EXPECT_NE(question.find(scratch.native("x/y/z/").string()), std::string::npos) << question;

    const auto yes = [&](const std::string&)
    {
        ++questions;
        return true;
    };
    EXPECT_EQ(create_folder_path(path, true, yes), 1);
    EXPECT_EQ(questions, 2); // one question for all three folders
    EXPECT_TRUE(fs::is_directory(scratch.native("x/y/z")));
    // With asking requested but no callback given, the result is the same as a refusal.
    EXPECT_EQ(create_folder_path(scratch.model("q\\"), true), -1); // nobody to answer
}

TEST(CreateFolderPath, Failures)
{
    Scratch scratch;
    // An ordinary file stands where a folder would be needed, so nothing can be created below it
    // and the result is 0.
    std::ofstream(scratch.native("file")) << "x";
    EXPECT_EQ(create_folder_path(scratch.model("file\\below\\"), false), 0);
    EXPECT_EQ(create_folder_path("\\\\server\\share\\dir\\", false), 0);
}

TEST(TextHelpers, FirstLineOf)
{
    // The function returns the first line and leaves the remainder in its argument. A run of line
    // ends after the line is swallowed whole, so blank lines vanish; a leading line end still
    // yields an empty first line.
    const struct
    {
        const char* text;
        const char* line;
        const char* rest;
    } cases[] = {
        {"one\r\ntwo\r\n", "one", "two\r\n"},
        {"one\r\n\r\n\r\ntwo", "one", "two"},
        {"one\rtwo", "one", "two"},
        {"only", "only", ""},
        {"\r\nx", "", "x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(first_line_of(text), c.line);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(TextHelpers, ValueAfterLabel)
{
    set_string_for_testing(61001, "Server:");
    std::string value = "old";
    // The value may stand on a later line than its label: the line ends in between are skipped and
    // reading stops at the next one.
    EXPECT_TRUE(value_after_label(61001, "Name: x\r\nServer:\r\n\r\nnginx\r\n\r\n[Next]", value));
    EXPECT_EQ(value, "nginx");
    EXPECT_TRUE(value_after_label(61001, "Server: a[", value)); // cut before the text starts
    EXPECT_EQ(value, "");
    value = "kept";
    // A missing label also returns true and leaves the value untouched. The result therefore does
    // not tell whether the label was found, which is why value is preset to a known text.
    EXPECT_TRUE(value_after_label(61001, "no label here", value));
    EXPECT_EQ(value, "kept");
}

TEST(Version, TextsOfTheProgramsOwnVersion)
{
    const struct
    {
        CFileVersion version;
        const char* text;
    } cases[] = {
        {{2, 1, 0, 0}, "2.1"},
        {{2, 1, 3, 0}, "2.1.3"},
        {{2, 1, 3, 4}, "2.1.3.4"},
        {{2, 1, 0, 4}, "2.1.0.4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_file_version(c.version), c.text);

    const std::string folder = program_folder();
    // This must stop the test on failure, because back() on an empty string is undefined.
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder.substr(0, 3), "C:\\");
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_FALSE(file_version_of("C:\\usr\\bin\\ls"));
    ASSERT_TRUE(file_version_of(folder + "plexarium"));
    EXPECT_EQ(version_text(false), format_file_version(kProgramVersion));
    const std::string full = version_text(false);
    // The short form ends before the second dot: 2.1.3 has it at index 3, giving 2.1. With no
    // second dot find returns npos and the whole text is expected.
    EXPECT_EQ(version_text(true), full.substr(0, full.find('.', full.find('.') + 1)));
}

TEST(OpenWithShell, StartsProgramsWithAnArgumentVector)
{
    Scratch scratch;
    const fs::path out = scratch.native("out.txt");
    // The script prints each argument followed by a bar and then its working folder, so the output
    // shows where one argument ends and the next begins.
    write_script(scratch.native("tool"),
                 "printf '%s|' \"$@\" > '" + out.string() + "'; pwd >> '" + out.string() + "'\n");
    CProcess process;
    ASSERT_TRUE(
        open_with_shell(scratch.model("tool"), {"a b", "$(touch pwned);x"}, 1, "open", &process));
    // The output is read only after the program has ended; before that the file may be missing or
    // incomplete.
    ASSERT_TRUE(process.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(process.exit_code(), 0);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The arguments arrive unsplit and unexpanded, and the program runs in its own folder. Had a
    // shell expanded the second one, a file named pwned would have appeared there.
    EXPECT_EQ(text, "a b|$(touch pwned);x|" + scratch.native().string() + "\n");
    EXPECT_FALSE(fs::exists(scratch.native("pwned")));
    EXPECT_FALSE(open_with_shell(scratch.model("missing"), {}, 1, "open"));
}

TEST(OpenWithShell, HandsDocumentsAndAddressesToTheUsersProgram)
{
    Scratch scratch;
    const fs::path bin = scratch.native("bin");
    fs::create_directory(bin);
    const fs::path log = scratch.native("opened.txt");
    // A stand-in for "gio open": records what it was asked to open.
    write_script(bin / "gio", "echo \"$@\" >> '" + log.string() + "'\n");
    // With bin first in PATH, a lookup of gio by name finds the script before an installed one.
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    std::ofstream(scratch.native("notes.txt")) << "x";

    // For a document the extra arguments are dropped, and the edit verb ends in the same open
    // request.
    EXPECT_TRUE(open_with_shell(scratch.model("notes.txt"), {"ignored"}, 1, "edit"));
    EXPECT_EQ(read_when_written(log), "open " + scratch.native("notes.txt").string() + "\n");
    // The script appends, so a log left from the first call would satisfy the second wait at once
    // with the old line.
    fs::remove(log);
    EXPECT_TRUE(open_with_shell("http://example.test/a b", {}, 1, "open"));
    EXPECT_EQ(read_when_written(log), "open http://example.test/a b\n");
}
