#include "engine/graph/remote_directory.h"

#include <gtest/gtest.h>

#include <string>

TEST(RemoteDirectory, NestedFileCreatesItsFoldersLinkedTopDown)
{
    CRemoteDirectory tree;
    CError status;
    EXPECT_TRUE(tree.insert_file("/a/b/c.htm", status));
    EXPECT_TRUE(status.ok());
    EXPECT_FALSE(tree.insert_file("/a/b/c.htm", status));

    EXPECT_EQ(tree.node_count(), 4u);
    EXPECT_EQ(tree.file_count(), 1);
    for (const char* folder : {"/", "/a/", "/a/b/"})
    {
        CRemoteDirectoryNode values;
        ASSERT_TRUE(tree.values_of(folder, values)) << folder;
        EXPECT_TRUE(values.folder) << folder;
    }
    CRemoteDirectoryNode file;
    ASSERT_TRUE(tree.values_of("/a/b/c.htm", file));
    EXPECT_FALSE(file.folder);
    EXPECT_EQ(file.path, "/a/b/c.htm");
    // The folders are linked root to file: marking the root's subtree reaches the file.
    EXPECT_TRUE(tree.mark_for_deployment("/", 1, status, false));
    EXPECT_EQ(tree.deploy_mark_of("/a/b/c.htm"), 1);
}

TEST(RemoteDirectory, SetAllAndInfoOfRoundTripWithTotals)
{
    CRemoteDirectory tree;
    CError status;
    tree.insert_file("/x.htm", status);
    tree.set_all("/x.htm", 0x20, 1000, 2000, 100, status);
    EXPECT_TRUE(status.ok());
    EXPECT_DOUBLE_EQ(tree.total_size(), 100.0);
    tree.set_all("/x.htm", 0x20, 1000, 3000, 40, status);
    EXPECT_DOUBLE_EQ(tree.total_size(), 40.0); // the old size is taken off

    std::uint64_t size = 0;
    std::int64_t created = 0;
    std::int64_t modified = 0;
    std::string virus = "stale";
    ASSERT_TRUE(tree.info_of("/x.htm", size, created, modified, virus));
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(created, 1000);
    EXPECT_EQ(modified, 3000);
    EXPECT_EQ(virus, "");
    EXPECT_TRUE(tree.contains("/x.htm"));
    EXPECT_EQ(tree.file_size_of("/x.htm"), 40u);

    // The fetched form adds without subtracting and counts the timed file.
    tree.insert_file("/y.htm", status);
    const std::int64_t modified_y = 5000;
    const std::uint64_t size_y = 10;
    tree.set_all("/y.htm", modified_y, size_y, std::int64_t{7}, std::int64_t{9}, status);
    EXPECT_DOUBLE_EQ(tree.total_size(), 50.0);
    EXPECT_EQ(tree.total_response_ms(), 7);
    EXPECT_EQ(tree.total_transfer_ms(), 9);
    EXPECT_EQ(tree.timed_file_count(), 1);
    EXPECT_TRUE(status.ok());

    tree.remove_all();
    EXPECT_EQ(tree.node_count(), 0u);
    EXPECT_EQ(tree.file_count(), 0);
    EXPECT_DOUBLE_EQ(tree.total_size(), 0.0);
    EXPECT_EQ(tree.timed_file_count(), 0);
    EXPECT_FALSE(tree.contains("/x.htm"));
}

TEST(RemoteDirectory, VirusNameAndDeployMarkRoundTrip)
{
    CRemoteDirectory tree;
    CError status;
    tree.insert_file("/a/one.htm", status);
    tree.insert_file("/a/sub/two.htm", status);
    tree.insert_file("/b.htm", status);

    tree.set_virus_name("EICAR-Test", "/a/one.htm");
    EXPECT_EQ(tree.virus_name_of("/a/one.htm"), "EICAR-Test");
    tree.set_virus_name("", "/a/one.htm");
    EXPECT_EQ(tree.virus_name_of("/a/one.htm"), "");

    EXPECT_TRUE(tree.mark_for_deployment("/b.htm", 1, status, true));
    EXPECT_EQ(tree.deploy_mark_of("/b.htm"), 1);

    // Only the folder itself, then the folder and everything below it.
    EXPECT_TRUE(tree.mark_for_deployment("/a/", 1, status, true));
    EXPECT_EQ(tree.deploy_mark_of("/a/"), 1);
    EXPECT_EQ(tree.deploy_mark_of("/a/one.htm"), 0);
    EXPECT_TRUE(tree.mark_for_deployment("/a/", 1, status, false));
    for (const char* path : {"/a/one.htm", "/a/sub/", "/a/sub/two.htm"})
        EXPECT_EQ(tree.deploy_mark_of(path), 1) << path;
    EXPECT_EQ(tree.deploy_mark_of("/"), 0);
    EXPECT_TRUE(status.ok());
}

TEST(RemoteDirectory, UnknownPathsAnswerDefaultsAndChangesReportKeyNotFound)
{
    CRemoteDirectory tree;
    CError status;
    tree.insert_file("/known.htm", status);

    EXPECT_FALSE(tree.contains("/missing.htm"));
    EXPECT_EQ(tree.file_size_of("/missing.htm"), 0u);
    EXPECT_EQ(tree.deploy_mark_of("/missing.htm"), 0);
    EXPECT_EQ(tree.virus_name_of("/missing.htm"), "");
    std::uint64_t size = 7;
    std::int64_t created = 7;
    std::int64_t modified = 7;
    std::string virus;
    EXPECT_FALSE(tree.info_of("/missing.htm", size, created, modified, virus));
    tree.set_virus_name("X", "/missing.htm");
    EXPECT_FALSE(tree.contains("/missing.htm"));

    EXPECT_FALSE(tree.mark_for_deployment("/missing.htm", 1, status, false));
    EXPECT_EQ(status.get_code(), 66);
    status.reset();
    tree.set_all("/missing.htm", 1, 2, 3, 4, status);
    EXPECT_EQ(status.get_code(), 66);
    EXPECT_DOUBLE_EQ(tree.total_size(), 0.0);

    // A new node's defaults.
    CRemoteDirectoryNode values;
    ASSERT_TRUE(tree.values_of("/known.htm", values));
    EXPECT_EQ(values.modified, -1);
    EXPECT_EQ(values.created, -1);
    EXPECT_EQ(values.attributes, 1);
    EXPECT_EQ(values.size, 0u);
    EXPECT_EQ(values.deploy_mark, 0);
}

TEST(RemoteDirectory, ServerAddressesAndOddPathsStayConsistent)
{
    CRemoteDirectory tree;
    CError status;
    // Folders start behind the scheme; a path ending in "/" is not its own child.
    EXPECT_TRUE(tree.insert_file("HTTP://host/a/x.htm", status));
    EXPECT_TRUE(tree.contains("HTTP://host/"));
    EXPECT_TRUE(tree.contains("HTTP://host/a/"));
    EXPECT_FALSE(tree.contains("HTTP:/"));
    EXPECT_TRUE(tree.insert_file("/odd/", status));
    EXPECT_TRUE(tree.insert_file("plain.htm", status));
    EXPECT_TRUE(tree.mark_for_deployment("/", 2, status, false)); // ends: no cycles
    EXPECT_EQ(tree.deploy_mark_of("HTTP://host/a/x.htm"), 0);     // another server's subtree
    EXPECT_TRUE(status.ok());
}
