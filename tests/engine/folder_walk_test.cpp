// The walk of a local site folder: what it enters, what it skips, the entries it cannot read,
// its progress events, its cancel, and symbolic links.
#include "site_read_support.h"

#include "engine/bus/events.h"
#include "engine/io/file_errors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

using namespace site_read;

namespace
{
using FolderWalk = CSiteReadTest;

const char* const kPage = "<html><body>page</body></html>";

bool has_node(CSiteManager& manager, const std::string& path)
{
    const auto lock = manager.graph().lock();
    return manager.graph().lookup(path) != nullptr;
}

std::size_t node_count(CSiteManager& manager)
{
    return manager.graph().node_count();
}
} // namespace

TEST_F(FolderWalk, SkipsTheMarkerFileAndExcludedFolders)
{
    CTempSite site;
    site.write("index.html", kPage);
    site.write("_PXPTR.DAT", "marker");
    site.write("private/secret.html", kPage);
    site.write("private/deeper/more.html", kPage);
    site.write("public/open.html", kPage);

    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CSiteReadSettings settings = local_settings(site.root());
    settings.exclude_paths = {"/private"};
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    EXPECT_TRUE(has_node(manager, "/index.html"));
    EXPECT_TRUE(has_node(manager, "/public/open.html"));
    EXPECT_FALSE(has_node(manager, "/_PXPTR.DAT"));
    EXPECT_FALSE(has_node(manager, "/private/secret.html"));
    EXPECT_EQ(node_count(manager), 2u);
    // Neither the excluded folder nor anything under it is recorded.
    EXPECT_TRUE(manager.has_file_record("/public/"));
    EXPECT_FALSE(manager.has_file_record("/private/"));
    EXPECT_FALSE(manager.has_file_record("/private/deeper/"));
    CRemoteDirectoryNode record;
    ASSERT_TRUE(manager.file_record("/index.html", record));
    EXPECT_EQ(record.size, std::string(kPage).size());
    EXPECT_TRUE(manager.has_file_record("/"));
}

TEST_F(FolderWalk, PublishesProgressEveryHundredFiles)
{
    CTempSite site;
    site.write("index.html", kPage);
    for (int i = 0; i < 249; ++i)
        site.write("files/f" + std::to_string(i) + ".txt", "x");

    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    EXPECT_EQ(window.count_of(kMsgDlgFolderWalk), 2u); // after the 100th and the 200th file
    EXPECT_EQ(node_count(manager), 250u);
}

TEST_F(FolderWalk, ListsUnreadableEntriesAndGoesOnOnceAnswered)
{
    CTempSite site;
    site.write("index.html", "<a href=\"ok.html\">ok</a>");
    site.write("ok.html", kPage);
    ASSERT_EQ(::symlink("nowhere.html", site.native("dangling.html").c_str()), 0);
    ASSERT_EQ(::symlink("self.html", site.native("self.html").c_str()), 0);

    CHeadlessMainWindow window;
    std::size_t read_done_when_answered = 99;
    window.set_on_message(
        [&](UINT message, WPARAM, LPARAM)
        {
            if (message == kMsgReadErrors)
                read_done_when_answered = window.count_of(kMsgReadDone);
        });
    CSiteManager manager(2);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    EXPECT_EQ(window.count_of(kMsgReadErrors), 1u);
    EXPECT_EQ(read_done_when_answered, 0u) << "the read began before the question was answered";
    CUnreadableEntries entries = window.unreadable_entries();
    std::sort(entries.begin(), entries.end(),
              [](const CUnreadableEntry& a, const CUnreadableEntry& b) { return a.path < b.path; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, site.native("dangling.html"));
    EXPECT_EQ(entries[0].code, 3); // "File not found: "
    EXPECT_EQ(entries[1].path, site.native("self.html"));
    EXPECT_NE(entries[1].code, CError::kNoError);
    EXPECT_TRUE(has_node(manager, "/ok.html"));
    EXPECT_EQ(manager.link_status_of("/ok.html"), kLinkFound);
}

TEST_F(FolderWalk, FoldersThatCannotBeOpenedAreListedWithASlash)
{
    CTempSite site;
    site.write("index.html", kPage);
    for (int i = 0; i < 120; ++i)
        site.write("a" + std::to_string(i) + ".txt", "x");
    for (int i = 0; i < 5; ++i)
        site.write("sub" + std::to_string(i) + "/page.html", kPage);

    CHeadlessMainWindow window;
    // From the first progress event on, no folder can be opened.
    window.set_on_message(
        [](UINT message, WPARAM, LPARAM)
        {
            if (message == kMsgDlgFolderWalk)
                set_file_fault_for_testing(FileOp::OpenFolder, EIO);
            if (message == kMsgReadErrors)
                clear_file_faults_for_testing();
        });
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status))
        << status.get_code();
    ASSERT_TRUE(wait_for_read(manager, window));
    const CUnreadableEntries entries = window.unreadable_entries();
    std::size_t folders_read = 0;
    for (int i = 0; i < 5; ++i)
        folders_read += has_node(manager, "/sub" + std::to_string(i) + "/page.html") ? 1 : 0;
    EXPECT_EQ(entries.size() + folders_read, 5u) << "each folder is read or listed, once";
    for (const CUnreadableEntry& e : entries)
    {
        EXPECT_EQ(e.path.back(), '/') << e.path;
        EXPECT_EQ(e.code, 7) << e.path; // "File Error: "
    }
}

TEST_F(FolderWalk, SharingProblemsAreSkippedSilently)
{
    CTempSite site;
    site.write("index.html", kPage);
    site.write("sub/page.html", kPage);

    CHeadlessMainWindow window;
    set_file_fault_for_testing(FileOp::ReadEntry, EBUSY); // "Sharing violation"
    CSiteManager manager(1);
    CError status;
    // Every entry is skipped, the start page among them: the read has nothing to begin with.
    EXPECT_FALSE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    EXPECT_EQ(status.get_code(), 3);
    clear_file_faults_for_testing();
    EXPECT_EQ(window.count_of(kMsgReadErrors), 0u);
    pump_messages();
    EXPECT_EQ(window.count_of(kMsgReadErrors), 0u);
}

TEST_F(FolderWalk, CancelEndsInitializeWithCode73AndNoMessage)
{
    CTempSite site;
    site.write("index.html", kPage);
    for (int i = 0; i < 450; ++i)
        site.write("files/f" + std::to_string(i) + ".txt", "x");

    CHeadlessMainWindow window;
    CSiteManager manager(4);
    window.set_on_message(
        [&](UINT message, WPARAM, LPARAM)
        {
            if (message == kMsgDlgFolderWalk)
                manager.stop_transfer();
        });
    CError status;
    EXPECT_FALSE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    EXPECT_EQ(status.get_code(), 73);
    pump_messages();
    EXPECT_EQ(window.count_of(kMsgDlgFolderWalk), 1u) << "the walk went on after the cancel";
    EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    EXPECT_EQ(window.count_of(kMsgReadErrors), 0u);
    EXPECT_TRUE(manager.graph().is_queue_empty());
    EXPECT_EQ(manager.running_agents(), 0);
    EXPECT_LT(node_count(manager), 451u);
}

TEST_F(FolderWalk, SymbolicLinksDoNotLoopOrReadAFolderTwice)
{
    CTempSite site;
    site.write("index.html", "<a href=\"a/page.html\">a</a>");
    site.write("a/page.html", "<a href=\"loop/page.html\">loop</a>");
    site.write("b/other.html", kPage);
    CTempSite outside;
    outside.write("shared/note.html", kPage);
    // a/loop points back at the site's root, a/b_again at a folder the walk reaches by its own
    // name, and ext at a folder outside the site, which is read once under the link's name.
    ASSERT_EQ(::symlink("..", site.native("a/loop").c_str()), 0);
    ASSERT_EQ(::symlink("../b", site.native("a/b_again").c_str()), 0);
    ASSERT_EQ(::symlink(outside.native("shared").c_str(), site.native("ext").c_str()), 0);
    ASSERT_EQ(::symlink(outside.native("shared").c_str(), site.native("ext2").c_str()), 0);

    CHeadlessMainWindow window;
    CSiteManager manager(4);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    EXPECT_TRUE(has_node(manager, "/a/page.html"));
    EXPECT_TRUE(has_node(manager, "/b/other.html"));
    EXPECT_FALSE(manager.has_file_record("/a/loop/"));
    EXPECT_FALSE(manager.has_file_record("/a/b_again/"));
    EXPECT_NE(manager.has_file_record("/ext/note.html"),
              manager.has_file_record("/ext2/note.html"));
    // index, a/page, b/other, the outside note once, and the link into the loop that the page
    // makes (found through the link, as the file system resolves it).
    EXPECT_EQ(window.count_of(kMsgReadErrors), 0u);
    EXPECT_LE(node_count(manager), 5u);
}

TEST_F(FolderWalk, AListingThatFailsPartWayIsListedAndTheWalkGoesOn)
{
    CTempSite site;
    site.write("index.html", "<a href=\"other/page.html\">other</a>");
    site.write("other/page.html", kPage);
    for (int i = 0; i < 250; ++i)
        site.write("big/f" + std::to_string(i) + ".txt", "x");

    CHeadlessMainWindow window;
    // The 100th file is in big/, whose listing then fails once: the error would come back at
    // every retry on a lost network file system.
    window.set_on_message(
        [](UINT message, WPARAM, LPARAM)
        {
            if (message == kMsgDlgFolderWalk)
                set_file_fault_once_for_testing(FileOp::ReadEntry, EIO);
        });
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status))
        << status.get_code();
    ASSERT_TRUE(wait_for_read(manager, window));

    const CUnreadableEntries entries = window.unreadable_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, site.native("big/"));
    EXPECT_EQ(entries[0].code, 7);
    // What was read of big/ stays; the rest of the site is walked and read.
    EXPECT_GE(node_count(manager), 100u);
    EXPECT_LT(node_count(manager), 252u);
    EXPECT_EQ(manager.link_status_of("/other/page.html"), kLinkFound);
}

TEST_F(FolderWalk, AnEntryThatCannotBeExaminedFirstCostsOnlyItself)
{
    CTempSite site;
    site.write("index.html", kPage);
    site.write("a.html", kPage);
    site.write("sub/page.html", kPage);

    CHeadlessMainWindow window;
    // The first entry of the site's folder (".", or whichever the listing gives first).
    set_file_fault_once_for_testing(FileOp::ExamineEntry, ELOOP);
    CSiteManager manager(1);
    CError status;
    const bool started =
        manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status);
    if (started)
        ASSERT_TRUE(wait_for_read(manager, window));
    else
        pump_messages();

    const CUnreadableEntries entries = window.unreadable_entries();
    ASSERT_LE(entries.size(), 1u);
    std::string lost;
    if (!entries.empty())
    {
        EXPECT_NE(entries[0].path.back(), '/') << "the folder was given up";
        lost = entries[0].path;
    }
    for (const char* name : {"index.html", "a.html", "sub/page.html"})
    {
        SCOPED_TRACE(name);
        if (site.native(name) != lost)
        {
            EXPECT_TRUE(has_node(manager, std::string("/") + name));
        }
    }
    // Only a lost start page stops the read, and then with its own path.
    EXPECT_EQ(started, lost != site.native("index.html"));
    if (!started)
    {
        EXPECT_EQ(status.get_code(), 3);
        EXPECT_EQ(status.get_subject(), site.native("index.html"));
    }
}

// Links that lead out of the site: the walk neither leaves the site's file system nor walks a
// folder that holds the site, and ends quickly.
TEST_F(FolderWalk, LinksOutOfTheSiteStayBounded)
{
    CTempSite site;
    site.write("index.html", kPage);
    CTempSite outside;
    outside.write("shared/note.html", kPage);
    const std::string parent = std::filesystem::path(site.root()).parent_path().string();
    const struct
    {
        const char* name;
        std::string target;
    } links[] = {
        {"root", "/"},       {"parent", parent},
        {"proc", "/proc"},   {"sys", "/sys"},
        {"dev", "/dev"},     {"map_files", "/proc/1/map_files"},
        {"shm", "/dev/shm"}, {"ext", outside.native("shared")},
    };
    for (const auto& link : links)
        ASSERT_EQ(::symlink(link.target.c_str(), site.native(link.name).c_str()), 0) << link.name;
    // Inside the outside folder, a link up to the folder that holds it.
    ASSERT_EQ(::symlink(outside.root().c_str(), outside.native("shared/up").c_str()), 0);

    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    EXPECT_TRUE(manager.has_file_record("/ext/"));
    EXPECT_TRUE(has_node(manager, "/ext/note.html"));
    EXPECT_FALSE(manager.has_file_record("/ext/up/"));
    for (const auto& link : links)
    {
        if (std::string(link.name) != "ext")
        {
            EXPECT_FALSE(manager.has_file_record("/" + std::string(link.name) + "/")) << link.name;
        }
    }
    EXPECT_EQ(node_count(manager), 2u);
    EXPECT_EQ(window.count_of(kMsgReadErrors), 0u);
}

// On a local disk ".nsf" is only a name: a folder called so is walked and linked to like any
// other, and a site whose own folder is called so is read from that folder.
TEST_F(FolderWalk, AFolderNamedLikeADatabaseIsAnOrdinaryFolder)
{
    CTempSite holder;
    holder.write("site.nsf/index.html",
                 "<a href=\"docs.nsf/\">docs</a> <a href=\"docs.nsf/readme\">readme</a>"
                 " <a href=\"docs.nsf/sub/page.html\">page</a>");
    holder.write("site.nsf/docs.nsf/index.html", kPage);
    holder.write("site.nsf/docs.nsf/readme", "text");
    holder.write("site.nsf/docs.nsf/sub/page.html", kPage);
    holder.write("outside.html", kPage);

    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(
        manager.Initialize(local_settings(holder.native("site.nsf")), kAccessLocalFolder, status))
        << status.get_code() << " " << status.get_subject();
    ASSERT_TRUE(wait_for_read(manager, window));

    EXPECT_EQ(manager.base_url(),
              folder_address(holder.native("site.nsf"))
                  .substr(0, folder_address(holder.native("site.nsf")).size() - 1));
    EXPECT_FALSE(has_node(manager, "/outside.html"));
    for (const char* path : {"/docs.nsf/index.html", "/docs.nsf/readme", "/docs.nsf/sub/page.html"})
        EXPECT_EQ(manager.link_status_of(path), kLinkFound) << path;
    EXPECT_EQ(node_count(manager), 4u) << "a link became a database view";
}

// The site manager's record of one file reads that file's values, found by its literal name,
// and on a site whose keys are lower-cased whatever the case on the disk.
TEST_F(FolderWalk, FileRecordsOfOneFile)
{
    CTempSite site;
    site.write("index.html", kPage);
    site.write("Docs/Read Me.HTML", "12345");
    site.write("a*.htm", "1");
    site.write("ab.htm", "22");

    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CSiteReadSettings settings = local_settings(site.root());
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    CRemoteDirectoryNode record;
    ASSERT_TRUE(manager.insert_file("/a*.htm", status));
    ASSERT_TRUE(manager.file_record("/a*.htm", record));
    EXPECT_EQ(record.size, 1u);

    set_case_sensitive(0);
    ASSERT_TRUE(manager.insert_file("/docs/read me.html", status));
    ASSERT_TRUE(manager.file_record("/docs/read me.html", record));
    EXPECT_EQ(record.size, 5u);
    set_case_sensitive(1);
}
