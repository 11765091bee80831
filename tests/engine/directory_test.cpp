#include "engine/io/directory.h"

#include "core/url.h"
#include "engine/io/file_errors.h"
#include "file_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

// A folder whose listing fails part-way (an I/O error, a lost network file system) must end a
// caller's loop instead of failing the same way for ever.
TEST(Directory, AListingThatFailsPartWayClosesTheFind)
{
    TempFolder dir;
    for (int i = 0; i < 5; ++i)
        dir.write("f" + std::to_string(i) + ".htm", "");
    CError err;
    CDirectory find(dir.model("*.*"), err);
    ASSERT_TRUE(err.ok());
    set_file_fault_for_testing(FileOp::ReadEntry, EIO);
    EXPECT_FALSE(find.next_file(err));
    EXPECT_EQ(err.get_code(), 7);
    EXPECT_EQ(err.get_subject(), dir.native(""));
    EXPECT_FALSE(find.is_open());
    err.reset();
    EXPECT_FALSE(find.next_file(err));
    EXPECT_EQ(err.get_code(), 31) << "a closed find has no more entries";
}

// /proc/1/map_files lets a process without the right to trace pid 1 open it but not list it.
TEST(Directory, AKernelFolderThatRefusesItsListingEnds)
{
    if (!std::filesystem::is_directory("/proc/1/map_files"))
        GTEST_SKIP() << "no /proc/1/map_files here";
    CError err;
    CDirectory find("/proc/1/map_files/*.*", err);
    int steps = 0;
    // A caller's loop: an entry that fails is skipped, the end stops it.
    while (err.get_code() != CError::kIteratorOutOfBounds && steps < 100000)
    {
        if (err.failed() && !find.is_open())
            break; // the folder failed: a caller lists it and moves on
        err.reset();
        find.next_file(err);
        ++steps;
    }
    EXPECT_LT(steps, 100000);
    EXPECT_FALSE(find.is_open());
}

// A dangling or looping link costs its own entry only, also when it is the first one met.
TEST(Directory, AnEntryThatCannotBeExaminedCostsOnlyThatEntry)
{
    TempFolder dir;
    dir.write("page.htm", "12");
    ASSERT_EQ(::symlink("nowhere.htm", dir.native("dangling.htm").c_str()), 0);
    ASSERT_EQ(::symlink("loop.htm", dir.native("loop.htm").c_str()), 0);
    std::map<std::string, int> seen; // name: code (82 for an entry read well)
    CError err;
    CDirectory find(dir.model("*.htm"), err);
    for (int step = 0; step < 10 && err.get_code() != CError::kIteratorOutOfBounds; ++step)
    {
        ASSERT_TRUE(find.is_open()) << "an entry failure closed the find";
        seen[find.name()] = err.get_code();
        err.reset();
        find.next_file(err);
    }
    const std::map<std::string, int> expected = {
        {"dangling.htm", 3}, {"loop.htm", 7}, {"page.htm", 82}};
    EXPECT_EQ(seen, expected);

    // The first entry fails: the start reports it, but the find is open and goes on.
    set_file_fault_once_for_testing(FileOp::ExamineEntry, ELOOP);
    err.reset();
    EXPECT_FALSE(find.initialize(dir.model("*.*"), err));
    EXPECT_EQ(err.get_code(), 7);
    EXPECT_TRUE(find.is_open());
    const std::string first = find.name();
    EXPECT_FALSE(first.empty());
    err.reset();
    find.next_file(err); // the next entry, which may be one of the links above
    EXPECT_TRUE(find.is_open());
    EXPECT_NE(find.name(), first);
}

// One file's entry: its name is literal, and on a site whose keys are lower-cased it is found
// whatever the case of its name, and of the folders above it, on the disk.
TEST(Directory, TheEntryOfOneFile)
{
    TempFolder dir;
    dir.write("a*b.htm", "1");
    dir.write("axb.htm", "22");
    dir.write("q?.htm", "333");
    dir.write("qz.htm", "4444");
    dir.write("Index.HTML", "55555");
    dir.write("Same.htm", "666666");
    dir.write("same.htm", "7777777");
    ASSERT_EQ(::mkdir(dir.native("Docs").c_str(), 0755), 0);
    dir.write("Docs/Page.htm", "88888888");
    const struct
    {
        int case_sensitive;
        const char* path;
        int code;
        const char* name;
        std::uint64_t size;
    } cases[] = {
        {1, "a*b.htm", 82, "a*b.htm", 1},
        {1, "q?.htm", 82, "q?.htm", 3},
        {1, "index.html", 3, "", 0},
        {1, "docs\\page.htm", 3, "", 0},
        {0, "a*b.htm", 82, "a*b.htm", 1},
        {0, "index.html", 82, "Index.HTML", 5},
        {0, "same.htm", 82, "same.htm", 7}, // the exact spelling wins
        {0, "SAME.HTM", 82, "Same.htm", 6}, // else the first in byte order
        {0, "docs\\page.htm", 82, "Page.htm", 8},
        {0, "docs", 82, "Docs", 0},
        {0, "nothere.htm", 3, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + (c.case_sensitive ? " exact" : " any case"));
        set_case_sensitive(c.case_sensitive);
        CError err;
        CDirectory find;
        EXPECT_EQ(find.initialize_entry(dir.model(c.path), err), c.code == 82);
        EXPECT_EQ(err.get_code(), c.code);
        if (c.code == 82)
        {
            EXPECT_EQ(find.name(), c.name);
            if (find.is_directory())
            {
                EXPECT_STREQ(c.name, "Docs");
            }
            else
            {
                EXPECT_EQ(find.size(), c.size);
            }
            EXPECT_FALSE(find.next_file(err));
            EXPECT_EQ(err.get_code(), 31);
        }
        else
        {
            EXPECT_EQ(err.get_subject(), dir.model(c.path));
        }
    }
    set_case_sensitive(1);
}
