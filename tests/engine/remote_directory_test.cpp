/*
 * Exercises a tree of folders and files addressed by path: building it, storing values and marks,
 * walking one folder with a cursor, removing, renaming and keeping running totals. The first tests
 * use the tree alone; fill builds a small site, walk turns the cursor into a list of names, and
 * CTotalsRecorder collects the progress events of folder_totals. The last group adds a link graph,
 * whose address goes to remove and rename_path so that tree and graph change together; nullptr
 * leaves the graph alone. Failing calls report through a CError, which is clean or reset before
 * its code is checked.
 */
#include "engine/graph/remote_directory.h"

#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "link_graph_test_support.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

TEST(RemoteDirectory, NestedFileCreatesItsFoldersLinkedTopDown)
{
    CRemoteDirectory tree;
    CError status;
    EXPECT_TRUE(tree.insert_file("/a/b/c.htm", status));
    EXPECT_TRUE(status.ok());
    // Inserting a known path again is refused, and the counts below show that it added nothing.
    EXPECT_FALSE(tree.insert_file("/a/b/c.htm", status));

    // Four nodes are "/", "/a/", "/a/b/" and the file; file_count leaves the three folders out.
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
    // This form takes attributes, creation time, modification time and size, in that order.
    tree.set_all("/x.htm", 0x20, 1000, 2000, 100, status);
    EXPECT_TRUE(status.ok());
    EXPECT_DOUBLE_EQ(tree.total_size(), 100.0);
    tree.set_all("/x.htm", 0x20, 1000, 3000, 40, status);
    EXPECT_DOUBLE_EQ(tree.total_size(), 40.0); // the old size is taken off

    std::uint64_t size = 0;
    std::int64_t created = 0;
    std::int64_t modified = 0;
    // The start value shows that info_of overwrites the string even when the node has no virus
    // name.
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
    // Both forms of set_all take four numbers between path and status, so the argument types alone
    // pick one. The fixed-width types here select the form with modification time, size, response
    // time and transfer time.
    const std::int64_t modified_y = 5000;
    const std::uint64_t size_y = 10;
    tree.set_all("/y.htm", modified_y, size_y, std::int64_t{7}, std::int64_t{9}, status);
    // 40 for /x.htm plus 10 for /y.htm, which had size 0 until now.
    EXPECT_DOUBLE_EQ(tree.total_size(), 50.0);
    EXPECT_EQ(tree.total_response_ms(), 7);
    EXPECT_EQ(tree.total_transfer_ms(), 9);
    // /x.htm was set through the form without times and is not counted.
    EXPECT_EQ(tree.timed_file_count(), 1);
    EXPECT_TRUE(status.ok());

    // Clears the totals along with the nodes; not even the root folder "/" is left.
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
    // An empty name takes the earlier one away.
    tree.set_virus_name("", "/a/one.htm");
    EXPECT_EQ(tree.virus_name_of("/a/one.htm"), "");

    // The last argument limits the mark to the named node; false extends it to everything below.
    EXPECT_TRUE(tree.mark_for_deployment("/b.htm", 1, status, true));
    EXPECT_EQ(tree.deploy_mark_of("/b.htm"), 1);

    // Only the folder itself, then the folder and everything below it.
    EXPECT_TRUE(tree.mark_for_deployment("/a/", 1, status, true));
    EXPECT_EQ(tree.deploy_mark_of("/a/"), 1);
    EXPECT_EQ(tree.deploy_mark_of("/a/one.htm"), 0);
    EXPECT_TRUE(tree.mark_for_deployment("/a/", 1, status, false));
    for (const char* path : {"/a/one.htm", "/a/sub/", "/a/sub/two.htm"})
        EXPECT_EQ(tree.deploy_mark_of(path), 1) << path;
    // Marks spread downwards and leave the parent folder alone.
    EXPECT_EQ(tree.deploy_mark_of("/"), 0);
    // A mark beyond what a node holds still marks the file.
    EXPECT_TRUE(tree.mark_for_deployment("/b.htm", 1 << 20, status, true));
    // 1 << 20 is 1048576, whose low 16 bits are all zero: simply cutting it down to a narrower
    // type could store 0, which means unmarked.
    EXPECT_NE(tree.deploy_mark_of("/b.htm"), 0);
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
    // This call has no CError to report through; an unknown path is ignored and no node is created
    // for it.
    tree.set_virus_name("X", "/missing.htm");
    EXPECT_FALSE(tree.contains("/missing.htm"));

    EXPECT_FALSE(tree.mark_for_deployment("/missing.htm", 1, status, false));
    EXPECT_EQ(status.get_code(), 66);
    // Without the reset, the code left by mark_for_deployment would satisfy the next check even if
    // set_all reported nothing.
    status.reset();
    tree.set_all("/missing.htm", 1, 2, 3, 4, status);
    EXPECT_EQ(status.get_code(), 66);
    // The size 4 of the refused call must not reach the total.
    EXPECT_DOUBLE_EQ(tree.total_size(), 0.0);

    // A new node's defaults.
    CRemoteDirectoryNode values;
    ASSERT_TRUE(tree.values_of("/known.htm", values));
    // A known file without times holds -1, while the time getters answer 0 for an unknown path, so
    // the two cases can be told apart.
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
    // Cutting the address at every slash would have created this folder out of the scheme.
    EXPECT_FALSE(tree.contains("HTTP:/"));
    EXPECT_TRUE(tree.insert_file("/odd/", status));
    // A path without any slash has no folder part and is still accepted.
    EXPECT_TRUE(tree.insert_file("plain.htm", status));
    EXPECT_TRUE(tree.mark_for_deployment("/", 2, status, false)); // ends: no cycles
    EXPECT_EQ(tree.deploy_mark_of("HTTP://host/a/x.htm"), 0);     // another server's subtree
    EXPECT_TRUE(status.ok());
}

namespace
{
// A tree of one site:
//   /            sub/ y.htm x.htm     (newest first)
//   /sub/        deep/ z.htm
//   /sub/deep/   w.htm
//   /empty/      (no entries)
void fill(CRemoteDirectory& tree)
{
    CError status;
    // The order of insertion fixes the order of the listing, since new entries go to the head.
    // /sub/ takes its place in the root with /sub/z.htm; the later w.htm adds deep/ inside it
    // without moving it.
    for (const char* path : {"/x.htm", "/y.htm", "/sub/z.htm", "/sub/deep/w.htm"})
        tree.insert_file(path, status);
    tree.insert_directory("/empty/", status);
    // A fatal assertion needs a function that returns void. It ends fill but not the calling test,
    // which goes on with whatever was built.
    ASSERT_TRUE(status.ok());
}

// The entries of a folder as the cursor walks them: name, then "/" for a folder.
std::vector<std::string> walk(CRemoteDirectory& tree, const std::string& folder)
{
    std::vector<std::string> names;
    CError status;
    // An unknown folder and an empty one both give an empty list; tests that need to tell them
    // apart look at the error code of set_current_directory themselves.
    if (!tree.set_current_directory(folder, status))
        return names;
    // set_current_directory already stands on the first entry, so the name is taken before the
    // cursor moves. Names come without a slash; it is added when current_is_folder answers 1.
    do
        names.push_back(tree.current_entry_name() + (tree.current_is_folder() == 1 ? "/" : ""));
    while (tree.next_file(status));
    return names;
}

// Collects the folder totals published on the bus while it lives.
class CTotalsRecorder
{
public:
    CTotalsRecorder()
    {
        // The handler stores through this, so the object must stay in place while the window
        // lives. The window is made in the constructor body, when m_totals already exists.
        m_window = create_window(
            [this](UINT msg, WPARAM w, LPARAM) -> LRESULT
            {
                if (msg == kMsgDlgFolderTotals)
                    if (auto totals = take_event_payload<CFolderTotals>(w))
                        m_totals.push_back(*totals);
                return 0;
            });
        CError err;
        CSubscriber::instance().subscribe(kEventFolderTotals, m_window, kMsgDlgFolderTotals, err);
    }
    // The subscription is cancelled first, so that no event is sent to a window that is already
    // gone.
    ~CTotalsRecorder()
    {
        CSubscriber::instance().cancel_all(m_window);
        destroy_window(m_window);
    }
    // A copy would share the window, whose handler refers to the first object, and both
    // destructors would destroy it.
    CTotalsRecorder(const CTotalsRecorder&) = delete;
    CTotalsRecorder& operator=(const CTotalsRecorder&) = delete;

    std::vector<CFolderTotals> take()
    {
        // The events reach the handler as window messages, so they have to be pumped before the
        // list is complete.
        pump_messages();
        // Hands over the list and leaves an empty one, so the next call returns only what arrived
        // since.
        return std::exchange(m_totals, {});
    }

private:
    HWND m_window = 0;
    std::vector<CFolderTotals> m_totals;
};

// The same value a new node holds for its times. The 64-bit type also helps to select the fetched
// form of set_all.
constexpr std::int64_t kNoTime = -1;
} // namespace

TEST(RemoteDirectory, IterationWalksAFolderNewestFirstAndEndsWithoutACursor)
{
    CRemoteDirectory tree;
    fill(tree);
    EXPECT_EQ(walk(tree, "/"), (std::vector<std::string>{"empty/", "sub/", "y.htm", "x.htm"}));
    EXPECT_EQ(walk(tree, "/sub"), (std::vector<std::string>{"deep/", "z.htm"})); // "/" added

    // Past the last entry: code 31 and no cursor.
    CError status;
    ASSERT_TRUE(tree.set_current_directory("/sub/deep/", status));
    // The mark 3 makes the later 0 meaningful: it shows that the value is no longer read from the
    // last entry.
    tree.mark_for_deployment("/sub/deep/w.htm", 3, status, true);
    EXPECT_EQ(tree.current_deploy_mark(), 3);
    EXPECT_FALSE(tree.next_file(status));
    EXPECT_EQ(status.get_code(), CError::kIteratorOutOfBounds);
    // The answer 2 means that there is no current entry, as opposed to 1 for a folder.
    EXPECT_EQ(tree.current_is_folder(), 2);
    EXPECT_EQ(tree.current_entry_name(), "");
    EXPECT_EQ(tree.current_deploy_mark(), 0);

    // An empty folder is known but has no first entry to stand on, so it gets a different code
    // than an unknown path.
    const struct
    {
        const char* folder;
        int code;
    } refusals[] = {
        {"/missing/", CError::kKeyNotFound},
        {"/empty/", CError::kIteratorOutOfBounds},
        {"/x.htm", CError::kKeyNotFound}, // a file is no folder: "/x.htm/" is unknown
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.folder);
        CError err;
        EXPECT_FALSE(tree.set_current_directory(r.folder, err));
        EXPECT_EQ(err.get_code(), r.code);
        EXPECT_EQ(tree.current_is_folder(), 2);
    }

    // A server's folder, asked for with the "/" that site paths carry in front.
    tree.insert_file("http://host/a/p.htm", status);
    EXPECT_EQ(walk(tree, "/http://host/a"), (std::vector<std::string>{"p.htm"}));
}

TEST(RemoteDirectory, NextFileWithAPathStartsAtThatEntry)
{
    CRemoteDirectory tree;
    fill(tree);
    CError status;
    // With a path the call stands on that entry itself; without one it moves to the entry after
    // the current one.
    ASSERT_TRUE(tree.next_file("/y.htm", status));
    EXPECT_EQ(tree.current_entry_name(), "y.htm");
    ASSERT_TRUE(tree.next_file(status));
    EXPECT_EQ(tree.current_entry_name(), "x.htm");
    // A folder entry is found in the folder that lists it.
    ASSERT_TRUE(tree.next_file("/sub/deep/", status));
    EXPECT_EQ(tree.current_entry_name(), "deep");
    EXPECT_EQ(tree.current_is_folder(), 1);

    CError missing_entry;
    // Here the folder /sub/ exists and lacks the entry; below, the folder itself is unknown, which
    // gives the other code.
    EXPECT_FALSE(tree.next_file("/sub/nope.htm", missing_entry));
    EXPECT_EQ(missing_entry.get_code(), CError::kIteratorOutOfBounds);
    EXPECT_EQ(tree.current_is_folder(), 2);
    CError missing_folder;
    EXPECT_FALSE(tree.next_file("/nowhere/a.htm", missing_folder));
    EXPECT_EQ(missing_folder.get_code(), CError::kKeyNotFound);
}

// Changes around the cursor must neither move it nor make it skip or repeat entries. It is lost
// only when its own entry or the folder it walks is removed.
TEST(RemoteDirectory, CursorStaysOnItsEntryWhileTheFolderChanges)
{
    CRemoteDirectory tree;
    fill(tree);
    CError status;
    ASSERT_TRUE(tree.next_file("/y.htm", status)); // root: empty/ sub/ [y.htm] x.htm

    tree.insert_file("/new.htm", status); // at the head, before the cursor
    EXPECT_EQ(tree.current_entry_name(), "y.htm");
    tree.remove("/empty/", status, nullptr); // before the cursor
    EXPECT_EQ(tree.current_entry_name(), "y.htm");
    tree.remove("/x.htm", status, nullptr); // after it
    EXPECT_EQ(tree.current_entry_name(), "y.htm");
    // y.htm was followed by x.htm alone, so after that removal the walk ends here.
    EXPECT_FALSE(tree.next_file(status)) << "x.htm is gone";

    ASSERT_TRUE(tree.next_file("/y.htm", status));
    tree.remove("/y.htm", status, nullptr); // the entry itself
    EXPECT_EQ(tree.current_is_folder(), 2);
    // The cursor does not slip to a neighbour when its entry goes: sub/ is still in the root, yet
    // the walk cannot go on.
    EXPECT_FALSE(tree.next_file(status));

    CError folder_status;
    // The cursor now stands inside the folder that is removed next.
    ASSERT_TRUE(tree.set_current_directory("/sub/", folder_status));
    EXPECT_TRUE(tree.remove("/sub/", folder_status, nullptr)); // the folder itself
    EXPECT_EQ(tree.current_is_folder(), 2);
    EXPECT_EQ(tree.current_entry_name(), "");
}

TEST(RemoteDirectory, RemovingAFolderTakesEverythingBelowAndItsShareOfTheTotals)
{
    CRemoteDirectory tree;
    CError status;
    for (const char* path : {"/a/one.htm", "/a/sub/two.htm", "/a/sub/three.htm", "/b.htm"})
        tree.insert_file(path, status);
    // one.htm and b.htm were fetched (timed); two.htm and three.htm come from the disk.
    tree.set_all("/a/one.htm", kNoTime, std::uint64_t{100}, std::int64_t{10}, std::int64_t{20},
                 status);
    tree.set_all("/b.htm", kNoTime, std::uint64_t{7}, std::int64_t{1}, std::int64_t{2}, status);
    tree.set_all("/a/sub/two.htm", 0x20, 1, 2, std::uint64_t{50}, status);
    tree.set_all("/a/sub/three.htm", 0x20, 1, 2, std::uint64_t{5}, status);
    // Before the removal the totals are 162 bytes (100 + 7 + 50 + 5), 11 ms of response and 22 ms
    // of transfer.
    ASSERT_EQ(tree.file_count(), 4);
    ASSERT_EQ(tree.timed_file_count(), 2);

    // Three files with 155 bytes go, which leaves the 7 bytes of /b.htm. Of the times, 10 and 20
    // ms go with one.htm.
    ASSERT_TRUE(tree.remove("/a/", status, nullptr));
    EXPECT_TRUE(status.ok());
    for (const char* gone : {"/a/", "/a/one.htm", "/a/sub/", "/a/sub/two.htm", "/a/sub/three.htm"})
        EXPECT_FALSE(tree.contains(gone)) << gone;
    EXPECT_EQ(tree.file_count(), 1);
    EXPECT_DOUBLE_EQ(tree.total_size(), 7.0);
    // Only one.htm was timed: the disk files take nothing from the timed count.
    EXPECT_EQ(tree.timed_file_count(), 1);
    EXPECT_EQ(tree.total_response_ms(), 1);
    EXPECT_EQ(tree.total_transfer_ms(), 2);
    EXPECT_EQ(walk(tree, "/"), (std::vector<std::string>{"b.htm"}));

    EXPECT_FALSE(tree.remove("/a/", status, nullptr));
    EXPECT_EQ(status.get_code(), CError::kKeyNotFound);
}

TEST(RemoteDirectory, FetchingAFileAgainReplacesItsShareOfTheTotals)
{
    CRemoteDirectory tree;
    CError status;
    tree.insert_file("/p.htm", status);
    tree.set_all("/p.htm", kNoTime, std::uint64_t{100}, std::int64_t{10}, std::int64_t{20}, status);
    // The second fetch takes the first one out before it adds its own: 100 - 100 + 60 bytes and 10
    // - 10 + 3 ms. The file was timed already, so the count stays at 1.
    tree.set_all("/p.htm", kNoTime, std::uint64_t{60}, std::int64_t{3}, std::int64_t{4}, status);
    EXPECT_DOUBLE_EQ(tree.total_size(), 60.0);
    EXPECT_EQ(tree.timed_file_count(), 1);
    EXPECT_EQ(tree.total_response_ms(), 3);
    EXPECT_EQ(tree.total_transfer_ms(), 4);
    tree.remove("/p.htm", status, nullptr);
    EXPECT_DOUBLE_EQ(tree.total_size(), 0.0);
    EXPECT_EQ(tree.timed_file_count(), 0);
    EXPECT_EQ(tree.total_response_ms(), 0);
    EXPECT_EQ(tree.total_transfer_ms(), 0);

    // A time past what a node holds counts at the largest it holds, in and out of the totals.
    tree.insert_file("/slow.htm", status);
    // 100 days are 8640000000 ms, more than the 2147483647 of a signed 32-bit number. The 64-bit
    // first factor keeps the product itself from overflowing.
    const std::int64_t days = std::int64_t{100} * 24 * 3600 * 1000;
    tree.set_all("/slow.htm", kNoTime, std::uint64_t{1}, days, std::int64_t{5}, status);
    EXPECT_EQ(tree.total_response_ms(), std::numeric_limits<std::int32_t>::max());
    tree.remove("/slow.htm", status, nullptr);
    // The removal has to subtract the limited value that was added. Subtracting the full
    // 8640000000 would leave -6492516353.
    EXPECT_EQ(tree.total_response_ms(), 0);
    EXPECT_EQ(tree.total_transfer_ms(), 0);
}

TEST(RemoteDirectory, RenamingAFolderMovesItsEntriesAndRecordsEachFile)
{
    CRemoteDirectory tree;
    CError status;
    for (const char* path : {"/a/x.htm", "/a/sub/y.htm", "/keep.htm"})
        tree.insert_file(path, status);
    tree.set_all("/a/sub/y.htm", 0x20, 1, 2, std::uint64_t{42}, status);

    CRenameMap renamed;
    ASSERT_TRUE(tree.rename_path("/a/", "/c/", renamed, status, nullptr));
    EXPECT_TRUE(status.ok());
    // The map leads from old to new path and holds files only: the folders /a/ and /a/sub/ moved
    // as well but are not recorded.
    EXPECT_EQ(renamed, (CRenameMap{{"/a/x.htm", "/c/x.htm"}, {"/a/sub/y.htm", "/c/sub/y.htm"}}));
    for (const char* gone : {"/a/", "/a/x.htm", "/a/sub/", "/a/sub/y.htm"})
        EXPECT_FALSE(tree.contains(gone)) << gone;
    EXPECT_EQ(tree.file_size_of("/c/sub/y.htm"), 42u);
    // c/ stands where a/ stood, behind keep.htm; a newly inserted folder would have come first.
    EXPECT_EQ(walk(tree, "/"), (std::vector<std::string>{"keep.htm", "c/"}));
    EXPECT_EQ(walk(tree, "/c/"), (std::vector<std::string>{"sub/", "x.htm"}));
    EXPECT_EQ(walk(tree, "/c/sub/"), (std::vector<std::string>{"y.htm"}));
    EXPECT_EQ(tree.file_count(), 3);
}

TEST(RemoteDirectory, RenamingIntoAnotherFolderLinksItThere)
{
    CRemoteDirectory tree;
    CError status;
    tree.insert_file("/a/x.htm", status);
    tree.insert_file("/a/y.htm", status);
    CRenameMap renamed;
    // Neither /b/ nor /b/deep/ exists yet; the rename creates both on the way.
    ASSERT_TRUE(tree.rename_path("/a/x.htm", "/b/deep/x2.htm", renamed, status, nullptr));
    EXPECT_EQ(walk(tree, "/a/"), (std::vector<std::string>{"y.htm"}));
    EXPECT_EQ(walk(tree, "/b/deep/"), (std::vector<std::string>{"x2.htm"}));
    EXPECT_EQ(walk(tree, "/b/"), (std::vector<std::string>{"deep/"}));
    EXPECT_EQ(renamed, (CRenameMap{{"/a/x.htm", "/b/deep/x2.htm"}}));

    // The last row would hang a folder below itself and cut the whole branch off from the root.
    const struct
    {
        const char* from;
        const char* to;
        int code;
    } refusals[] = {
        {"/missing.htm", "/z.htm", CError::kKeyNotFound},
        {"/a/y.htm", "/b/deep/x2.htm", CError::kInvalidDestination}, // taken
        {"/b/", "/b/deep/b/", CError::kInvalidDestination},          // into itself
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.from);
        // Counted before the call, so that a refused rename which had already created folders for
        // its destination would be noticed.
        const std::size_t nodes = tree.node_count();
        CRenameMap none;
        CError err;
        EXPECT_FALSE(tree.rename_path(r.from, r.to, none, err, nullptr));
        EXPECT_EQ(err.get_code(), r.code);
        EXPECT_EQ(tree.node_count(), nodes);
        EXPECT_TRUE(none.empty());
    }
    EXPECT_TRUE(tree.contains("/a/y.htm"));
    EXPECT_TRUE(tree.contains("/b/deep/x2.htm"));
}

TEST(RemoteDirectory, UnlinkingAnEntryKeepsTheNode)
{
    CRemoteDirectory tree;
    fill(tree);
    CError status;
    // Takes the entry out of the folder's list only. Lookup by path does not go through that list,
    // so the file is still found while the walk no longer shows it.
    ASSERT_TRUE(tree.remove_file_from_directory("/", "/y.htm", status));
    EXPECT_TRUE(tree.contains("/y.htm"));
    EXPECT_EQ(walk(tree, "/"), (std::vector<std::string>{"empty/", "sub/", "x.htm"}));
    EXPECT_FALSE(tree.remove_file_from_directory("/sub/", "/y.htm", status));
    EXPECT_EQ(status.get_code(), CError::kKeyNotFound);
    // The subject names the folder that was searched, not the entry that was not found there.
    EXPECT_EQ(status.get_subject(), "/sub/");
}

TEST(RemoteDirectory, MarkedPathsListFilesAndOnRequestFoldersWithASpace)
{
    CRemoteDirectory tree;
    fill(tree);
    CError status;
    tree.mark_for_deployment("/sub/", 1, status, false);
    tree.mark_for_deployment("/x.htm", 1, status, true);

    // The old content shows that marked_paths replaces the list instead of appending to it.
    std::vector<std::string> paths{"stale"};
    tree.marked_paths(paths, false);
    // The test does not rely on the order in which the tree lists its nodes.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/sub/deep/w.htm", "/sub/z.htm", "/x.htm"}));
    tree.marked_paths(paths, true);
    std::sort(paths.begin(), paths.end());
    // The leading space tells folders from files and sorts before "/", which puts the folders
    // first here.
    EXPECT_EQ(paths, (std::vector<std::string>{" /sub/", " /sub/deep/", "/sub/deep/w.htm",
                                               "/sub/z.htm", "/x.htm"}));
}

TEST(RemoteDirectory, FolderTotalsSumBelowTheFolderIn64BitsWithProgress)
{
    CRemoteDirectory tree;
    fill(tree);
    CError status;
    // The two sizes add up to 5000000000, beyond the 4294967295 of an unsigned 32-bit number; a
    // sum of that width would come out as 705032704.
    tree.set_all("/sub/z.htm", 0x20, 1, 2, std::uint64_t{3'000'000'000}, status);
    tree.set_all("/sub/deep/w.htm", 0x20, 1, 2, std::uint64_t{2'000'000'000}, status);
    tree.set_all("/x.htm", 0x20, 1, 2, std::uint64_t{11}, status);

    // Must exist before the first call, since it receives only what is published after it has
    // subscribed.
    CTotalsRecorder recorder;
    EXPECT_EQ(tree.folder_totals("/sub", status), 5'000'000'000u);
    EXPECT_TRUE(status.ok());
    auto progress = recorder.take();
    ASSERT_EQ(progress.size(), 2u); // after /sub/deep/, then at the end
    EXPECT_EQ(progress[0].folders, 1u);
    EXPECT_EQ(progress.back().bytes, 5'000'000'000u);
    EXPECT_EQ(progress.back().files, 2u);
    // The folder that was asked for is not counted itself: below /sub/ there is just deep/.
    EXPECT_EQ(progress.back().folders, 1u);

    EXPECT_EQ(tree.folder_totals("/", status), 5'000'000'011u);
    progress = recorder.take();
    ASSERT_EQ(progress.size(), 4u); // empty/, deep/, sub/, the end
    // y.htm has no size yet and still counts as a file, next to x.htm, z.htm and w.htm.
    EXPECT_EQ(progress.back().files, 4u);
    EXPECT_EQ(progress.back().folders, 3u);

    EXPECT_EQ(tree.folder_totals("/nowhere/", status), 0u);
    EXPECT_EQ(status.get_code(), CError::kKeyNotFound);
    // An unknown folder publishes no progress at all, not even a final zero.
    EXPECT_TRUE(recorder.take().empty());
}

TEST(RemoteDirectory, GettersOfTheStoredTimesAndAttributes)
{
    CRemoteDirectory tree;
    CError status;
    tree.insert_file("/f.htm", status);
    tree.set_all("/f.htm", 0x21, 1000, 2000, std::uint64_t{9}, status);
    EXPECT_EQ(tree.created_time_of("/f.htm"), 1000);
    EXPECT_EQ(tree.modified_time_of("/f.htm"), 2000);
    EXPECT_EQ(tree.attributes_of("/f.htm"), 0x21);
    EXPECT_EQ(tree.created_time_of("/none.htm"), 0);
    EXPECT_EQ(tree.modified_time_of("/none.htm"), 0);
    EXPECT_EQ(tree.attributes_of("/none.htm"), 0);
}

// ---- With a link graph -------------------------------------------------------------------------

using RemoteDirectoryWithGraph = LinkGraphTest;

TEST_F(RemoteDirectoryWithGraph, RemovingFilesRemovesTheirNodes)
{
    CRemoteDirectory tree;
    CError status;
    for (const char* path : {"/a/one.htm", "/a/two.gif", "/b.htm"})
    {
        tree.insert_file(path, status);
        // insert_file changes the tree alone, so a test that uses both has to add the node to the
        // graph itself.
        add(path);
    }
    ASSERT_TRUE(tree.remove("/a/", status, &graph));
    EXPECT_EQ(graph.lookup("/a/one.htm"), nullptr);
    EXPECT_EQ(graph.lookup("/a/two.gif"), nullptr);
    EXPECT_NE(graph.lookup("/b.htm"), nullptr);
    // Without a graph only the tree changes.
    ASSERT_TRUE(tree.remove("/b.htm", status, nullptr));
    EXPECT_NE(graph.lookup("/b.htm"), nullptr);
}

TEST_F(RemoteDirectoryWithGraph, RenamingMovesTheNodesWithTheirLinks)
{
    CRemoteDirectory tree;
    CError status;
    tree.insert_file("/a/page.htm", status);
    tree.insert_file("/index.htm", status);
    CGraphNode* index = add("/index.htm");
    add("/a/page.htm");
    // The link is relative to /index.htm and so leads to /a/page.htm.
    link(index, "a/page.htm");

    CRenameMap renamed;
    ASSERT_TRUE(tree.rename_path("/a/", "/c/", renamed, status, &graph));
    EXPECT_EQ(graph.lookup("/a/page.htm"), nullptr);
    CGraphNode* moved = graph.lookup("/c/page.htm");
    ASSERT_NE(moved, nullptr);
    // Taken before the link list of the node is read directly.
    const auto lock = graph.lock();
    // The index page was not renamed, yet its one link now leads to the node under its new path.
    EXPECT_EQ(index->outbound, NodeList{moved});
}

// Three threads share the tree: asker holds the graph lock and calls into the tree, walker sums
// folders without the graph, and the test's own thread changes both. A deadlock shows as a test
// that never ends rather than as a failed expectation.
TEST_F(RemoteDirectoryWithGraph, TreeAndGraphLocksNeverWaitForEachOther)
{
    // One thread asks the tree while it holds the graph's main lock (as the graph asks its
    // owner); the other removes and re-inserts files with the graph. A tree that called the
    // graph under its own lock would deadlock here.
    CRemoteDirectory tree;
    CError status;
    for (int i = 0; i < 50; ++i)
    {
        const std::string path = "/d/f" + std::to_string(i) + ".htm";
        tree.insert_file(path, status);
        add(path);
    }
    std::atomic<bool> done{false};
    std::thread asker(
        [&]
        {
            while (!done.load())
            {
                // The lock is held across both tree calls, which is the order of locks that the
                // changes below must not reverse.
                const auto lock = graph.lock();
                tree.file_size_of("/d/f1.htm");
                tree.deploy_mark_of("/d/f2.htm");
            }
        });
    std::thread walker(
        [&]
        {
            CError err;
            // Sums keep running while folders vanish and come back; the result and the error code
            // are not checked, because /d/ may be missing at that moment.
            while (!done.load())
                tree.folder_totals("/", err);
        });
    for (int round = 0; round < 20; ++round)
    {
        CError err;
        // Each round starts with all 50 files under /d/, in the tree and in the graph, and has to
        // leave them that way for the next one.
        tree.remove("/d/", err, &graph);
        for (int i = 0; i < 50; ++i)
        {
            const std::string path = "/d/f" + std::to_string(i) + ".htm";
            tree.insert_file(path, err);
            add(path);
        }
        CRenameMap renamed;
        tree.rename_path("/d/", "/e/", renamed, err, &graph);
        // Renames back, so that the next removal finds /d/ again.
        tree.rename_path("/e/", "/d/", renamed, err, &graph);
    }
    // The flag must be set before the joins, as both loops run until they see it. No fatal
    // assertion may stand between the thread starts and the joins: an early return would destroy a
    // joinable thread, which ends the program.
    done.store(true);
    asker.join();
    walker.join();
    EXPECT_EQ(tree.file_count(), 50);
    EXPECT_NE(graph.lookup("/d/f49.htm"), nullptr);
}
