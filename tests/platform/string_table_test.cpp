/*
 * Checks that numbered strings load from tab-separated text files and that argument texts fill the
 * places in a pattern. The fixture gives each table test a folder of its own, where it writes the
 * files it then loads. Lookups name no table: they read one that the whole process shares and that
 * the fixture does not reset, so each test loads its own before it looks anything up.
 */
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace
{
class StringTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string name =
            (std::filesystem::temp_directory_path() / "string-table-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so it needs a writable
        // buffer, and m_folder can be set only afterwards.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_folder = name;
        // The value is copied because a later setenv may invalidate the pointer. An empty optional
        // records that the variable was not set at all, so TearDown can tell that from an empty
        // value.
        if (const char* old = std::getenv("VORDA_RESOURCES"))
            m_old_resources = old;
    }
    void TearDown() override
    {
        if (m_old_resources)
            ::setenv("VORDA_RESOURCES", m_old_resources->c_str(), 1);
        else
            ::unsetenv("VORDA_RESOURCES");
        std::filesystem::remove_all(m_folder);
    }
    std::string write(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = m_folder / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps "\r\n" and the byte order mark exactly as given. The temporary stream
        // closes at the end of this statement, so the file is complete before a test loads it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path m_folder;
    std::optional<std::string> m_old_resources;
};
} // namespace

TEST_F(StringTable, ReadsEntriesEscapesAndSkipsWhatIsNoEntry)
{
    // Only the first tab separates number from text, so 102 keeps its second one but loses the
    // carriage return. The unknown escape \q and a lone backslash at the end of a line stay as
    // written.
    const std::string path = write("strings.txt", "# a comment\n"
                                                  "\n"
                                                  "100\tplain text\n"
                                                  "101\tline\\nbreak\\ttab\\\\slash \\q\n"
                                                  "102\twith\ttab and crlf\r\n"
                                                  "103\t\n"
                                                  "-5\tnegative\n"
                                                  "no tab here\n"
                                                  "12x\tnot a number\n"
                                                  " 104\tleading blank\n"
                                                  "105\ttrailing backslash\\\n"
                                                  "100\tlater wins\n"
                                                  "106\tno final line break");
    ASSERT_TRUE(load_string_table(path));
    // A number without an entry reads as an empty string, just like 103, whose text is empty. So
    // 12 and 104 show that "12x" and " 104" gave no entry.
    const struct
    {
        int number;
        const char* text;
    } cases[] = {
        {100, "later wins"},
        {101, "line\nbreak\ttab\\slash \\q"},
        {102, "with\ttab and crlf"},
        {103, ""},
        {-5, "negative"},
        {12, ""},
        {104, ""},
        {105, "trailing backslash\\"},
        {106, "no final line break"},
        {999, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(load_string(c.number), c.text);
    }
}

TEST_F(StringTable, ByteOrderMarkDoesNotHideTheFirstEntry)
{
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
    // and the "1" would become part of it.
    ASSERT_TRUE(load_string_table(write("bom.txt", "\xEF\xBB\xBF"
                                                   "1\tfirst\n2\tsecond\n")));
    EXPECT_EQ(load_string(1), "first");
    EXPECT_EQ(load_string(2), "second");
}

TEST_F(StringTable, FailedLoadKeepsTheTable)
{
    ASSERT_TRUE(load_string_table(write("a.txt", "7\tseven\n")));
    EXPECT_FALSE(load_string_table((m_folder / "missing.txt").string()));
    EXPECT_EQ(load_string(7), "seven");

    ASSERT_TRUE(load_string_table(write("b.txt", "8\teight\n")));
    EXPECT_EQ(load_string(7), ""); // a load replaces the table as a whole
    set_string_for_testing(7, "again");
    EXPECT_EQ(load_string(7), "again");
    EXPECT_EQ(load_string(8), "eight");
}

TEST_F(StringTable, ProgramStringsComeFromTheResourceFolder)
{
    // The path is the resource folder, then the program's name, then strings.txt.
    write("res/agent/strings.txt", "42\tfrom the agent's table\n");
    ::setenv("VORDA_RESOURCES", (m_folder / "res").c_str(), 1);
    ASSERT_TRUE(load_program_strings("agent"));
    EXPECT_EQ(load_string(42), "from the agent's table");
    EXPECT_FALSE(load_program_strings("nonesuch"));
    EXPECT_EQ(load_string(42), "from the agent's table");
}

TEST(FormatText, FillsEachPlaceInOrderAndNothingElse)
{
    // Arguments are ready-made text: "%.2f" takes "3.50" as it stands. In "Failed %ss" the second
    // s is plain text, and a place with no argument left becomes empty.
    const struct
    {
        const char* pattern;
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {"%s%s - Site Properties", {"http://h", "/a.htm"}, "http://h/a.htm - Site Properties"},
        {"Http Return Code: %d", {"404"}, "Http Return Code: 404"},
        {"%.2f Second(s) to Load", {"3.50"}, "3.50 Second(s) to Load"},
        {"Failed %ss", {"Tessal"}, "Failed Tessals"},
        {"100%% of %s", {"%s"}, "100% of %s"}, // a value is never read as a format
        {"%s and %s", {"one"}, "one and "},
        {"50% off", {}, "50% off"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_text(c.pattern, c.args), c.expected) << c.pattern;
}
