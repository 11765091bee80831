#include "engine/io/directory.h"

#include "engine/io/file_errors.h"
#include "file_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

namespace
{
struct Seen
{
    std::uint64_t size;
    bool is_directory;
    std::int32_t attributes;
};

std::map<std::string, Seen> list(const std::string& pattern, CError& err)
{
    std::map<std::string, Seen> seen;
    CDirectory find(pattern, err);
    while (err.ok())
    {
        seen[find.name()] = {find.size(), find.is_directory(), find.attribute_flags()};
        find.next_file(err);
    }
    return seen;
}
} // namespace

TEST(Directory, ListsEveryEntryWithItsValues)
{
    TempFolder dir;
    dir.write("a.htm", "12345");
    dir.write("b.gif", "");
    ASSERT_EQ(::mkdir(dir.native("sub").c_str(), 0755), 0);
    CError err;
    const auto seen = list(dir.model("*.*"), err);
    EXPECT_EQ(err.get_code(), 31);
    ASSERT_EQ(seen.size(), 5u) << "., .., a.htm, b.gif, sub";
    EXPECT_EQ(seen.at("a.htm").size, 5u);
    EXPECT_FALSE(seen.at("a.htm").is_directory);
    EXPECT_TRUE(seen.at("sub").is_directory);
    EXPECT_TRUE(seen.at("..").is_directory);
    EXPECT_EQ(seen.at("a.htm").attributes, 1);

    // Forward slashes and the native form work the same.
    err.reset();
    EXPECT_EQ(list(dir.model_forward("*.*"), err).size(), 5u);
    err.reset();
    EXPECT_EQ(list(dir.native("*"), err).size(), 5u);
}

TEST(Directory, NamePatterns)
{
    TempFolder dir;
    for (const char* name : {"a.htm", "b.htm", "c.html", "ab.txt", "x.txt", "[1].htm"})
        dir.write(name, "");
    const struct
    {
        const char* pattern;
        std::size_t count;
    } cases[] = {
        {"*.htm", 3},  {"?.txt", 1},   {"*.txt", 2}, {"a*", 2},
        {"c.html", 1}, {"[1].htm", 1}, {"*.h*", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        CError err;
        EXPECT_EQ(list(dir.model(c.pattern), err).size(), c.count);
        EXPECT_EQ(err.get_code(), 31);
    }
}

TEST(Directory, NextFileAfterTheLastKeepsTheLastEntry)
{
    TempFolder dir;
    dir.write("only.htm", "x");
    CError err;
    CDirectory find(dir.model("only.htm"), err);
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(find.name(), "only.htm");
    EXPECT_FALSE(find.next_file(err));
    EXPECT_EQ(err.get_code(), 31);
    EXPECT_EQ(find.name(), "only.htm");
    EXPECT_EQ(find.size(), 1u);
    find.close();
    EXPECT_FALSE(find.is_open());
}

TEST(Directory, FailuresToStart)
{
    TempFolder dir;
    dir.write("a.htm", "");
    CError err;
    CDirectory missing_folder(dir.model("nothere\\*.*"), err);
    EXPECT_EQ(err.get_code(), 18);
    EXPECT_EQ(err.get_subject(), dir.model("nothere\\*.*"));
    EXPECT_FALSE(missing_folder.is_open());

    err.reset();
    CDirectory find;
    EXPECT_FALSE(find.initialize(dir.model("*.gif"), err));
    EXPECT_EQ(err.get_code(), 3);
    EXPECT_FALSE(find.is_open());

    const struct
    {
        FileOp op;
        int error_number;
        int code;
    } faults[] = {
        {FileOp::OpenFolder, EACCES, 14},
        {FileOp::OpenFolder, ENOMEDIUM, 7}, // no not-ready row for folders
        {FileOp::OpenFolder, EMFILE, 5},
        {FileOp::ReadEntry, EIO, 7},
    };
    for (const auto& f : faults)
    {
        SCOPED_TRACE(f.error_number);
        set_file_fault_for_testing(f.op, f.error_number);
        err.reset();
        EXPECT_FALSE(find.initialize(dir.model("*.*"), err));
        EXPECT_EQ(err.get_code(), f.code);
        clear_file_faults_for_testing();
    }
    EXPECT_FALSE(is_sharing_problem(err));
}

TEST(Directory, AttributesAndTimes)
{
    TempFolder dir;
    dir.write("plain.htm", "");
    dir.write("ro.htm", "");
    dir.write(".hidden", "");
    ASSERT_EQ(::chmod(dir.native("ro.htm").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.native(".hidden").c_str(), 0444), 0);
    CError err;
    const auto seen = list(dir.model("*"), err);
    EXPECT_EQ(seen.at("plain.htm").attributes, 1);
    EXPECT_EQ(seen.at("ro.htm").attributes, 3);
    EXPECT_EQ(seen.at(".hidden").attributes, 11); // read-only and hidden
    EXPECT_EQ(seen.at(".").attributes, 1);

    struct stat st
    {
    };
    ASSERT_EQ(::stat(dir.native("plain.htm").c_str(), &st), 0);
    err.reset();
    CDirectory find(dir.model("plain.htm"), err);
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(find.write_time(), st.st_mtime);
    EXPECT_GT(find.create_time(), 0);
    EXPECT_LE(find.create_time(), find.write_time() + 1);
}
