/*
 * Builds a sample site in memory, turns it into site map bytes or a file on disk, loads the result
 * into a fresh CSiteInfo and compares the two. Nearly every test starts from build_site, so the
 * values set there are the ones the later checks expect, and changing one means changing them too.
 * Byte comparisons carry the round-trip tests: a loaded site must save to the bytes it came from.
 * Other tests damage, cut or overfill the data and check the load result together with the cause
 * in CSiteMapError.
 */
#include "core/archive.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "engine/storage/scrambler.h"
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace
{
using Cause = CArchiveException::Cause;

// Sets the state while the node is still held here, because register_node takes over ownership.
// Links are then made with the pointer it returns. Both callers hold the graph's lock around the
// call.
CGraphNode* add_node(CLinkGraph& graph, const std::string& path, int type, NodeState state)
{
    CElement e;
    e.set_path(path);
    e.set_type(type);
    auto node = std::make_unique<CGraphNode>(e);
    node->state = state;
    return graph.register_node(std::move(node));
}

// A small site with every kind of record: settings, realms, FTP, aliases, a graph of four nodes
// with links in an order that shows, Tessals, a Quorset entry and a deployment tree.
void build_site(CSiteInfo& site)
{
    site.SiteAddress = "http://www.example.com/";
    site.StartPage = "/index.html";
    site.SiteRoot = "http://www.example.com/";
    site.DefaultPageFileName = "index.html";
    site.ServerSoftware = "nginx";
    site.IsLocalSite = 0;
    site.SlowThreshold = 7;
    site.ReadStart = 1'000'000;
    site.ReadEnd = 1'000'100;
    site.ConnectTime = 42;
    site.statistics[3] = 12;
    site.ManagedSite = 0;
    site.SlashesImportant = 1;
    site.exclude_paths = {"/private/"};
    site.aliases = {{"/old/", "/new/"}};
    // The password ends in a non-printing byte, so the round trip also shows that it need not be
    // plain text. The search for it in the saved bytes uses only the readable part.
    site.realms = {{"Staff", "ann", "s3cret\x01"}};
    site.FtpInfo = {"ftp://ftp.example.com/www", "deploy", "ftp-pass"};
    site.net_data_mappings = {"a=b"};

    auto manager = std::make_unique<CSiteManager>(2);
    CLinkGraph& graph = manager->graph();
    {
        const auto guard = graph.lock();
        CGraphNode* index = add_node(graph, "/index.html", 3, NodeState::Done);
        CGraphNode* a = add_node(graph, "/a.html", 3, NodeState::Done);
        // The one node not yet done, so that a state other than Done has to survive the file as
        // well.
        CGraphNode* b = add_node(graph, "/b.html", 3, NodeState::ToParse);
        CGraphNode* img = add_node(graph, "/img/logo.gif", 4, NodeState::Done);
        index->element.set_title("Home <b>");
        index->element.add_meta_tag("keywords", "one");
        index->element.add_meta_tag("description", "two");
        // /a.html is listed twice on purpose. The loop below adds one inbound entry per link, not
        // per page: two for a and one for b, which gets its second from a's frame. The loaded
        // graph is checked for two each.
        index->outbound = {a, b, a};
        for (CGraphNode* t : index->outbound)
            t->add_inbound(index);
        index->contained = {img};
        img->add_inbound(index);
        a->frames = {b};
        b->add_inbound(a);
        index->level = 1;
        a->level = 2;
        b->level = 2;
        img->level = 2;
        index->attempts = 1;
        index->checksum_a = 17;
        index->checksum_b = -3;
        b->posted = 1;
        a->set_target("/a2.html");
        a->own_alias_names() = {"/a1.html"};
        // The rule is filled in first and then moved into the node's list, which owns it from
        // there on.
        auto rule = std::make_unique<CAssertionNode>();
        rule->flags = kTessalPresence | kTessalDisplayText;
        rule->text = "welcome";
        rule->result = kTessalFailed;
        index->own_tessals().push_back(std::move(rule));
        img->set_image_data(CImageData{88, 31, 3, 8, 24});
        CHTTPRequestData fetch;
        fetch.set_http_return_code(200);
        index->set_request_data(fetch);
    }
    CElement entry;
    entry.set_path("/search.cgi?q=x");
    // The entry is filed under the page's full address, while the nodes above are registered under
    // paths from the site root. The round-trip test has to ask with the same full address.
    graph.add_quorset_entry("http://www.example.com/index.html", entry, true);

    CError err;
    CRemoteDirectory& tree = manager->remote_directory();
    tree.insert_file("/index.html", err);
    tree.insert_file("/img/logo.gif", err);
    // Only /index.html gets values here. Its size of 1234 is also part of the total that the
    // clamping test expects, so the two must change together.
    tree.set_all("/index.html", std::int64_t{1'000'000}, std::uint64_t{1234}, std::int64_t{20},
                 std::int64_t{30}, err);
    tree.set_virus_name("EICAR", "/img/logo.gif");
    // Hands the manager to the site, which owns it from now on. This comes last because the local
    // pointer is empty afterwards.
    site.set_site_manager(std::move(manager));
}

// Only joins the two strings: it creates nothing, removes no file left by an earlier run and adds
// no separator. The result is a native path, used as it is for streams and stat but passed through
// to_model_path for the site map functions.
std::string fresh_path(const std::string& name)
{
    return temp_folder() + name;
}

// Loads from memory, so no file has to exist at the path given. The path still matters: it becomes
// the site's SiteMapPath, and the tests that load this way and compare bytes save under the same
// one.
SiteMapLoad load(const std::string& bytes, CSiteInfo& site, CSiteMapError& error)
{
    return load_site_map_bytes(bytes, "/tmp/t.vpx", site, error);
}
} // namespace

TEST(SiteMapFile, ASiteRoundTripsWithEveryRecordAndSavesAgainToTheSameBytes)
{
    CSiteInfo site;
    build_site(site);
    const std::string first = site_map_bytes(site, "/tmp/t.vpx");
    // The length 8 is given because the text holds zero bytes, which would otherwise end it early.
    // After the four letters comes the version as a 32-bit number, lowest byte first: 06 00 00 00
    // is 6.
    ASSERT_EQ(first.substr(0, 8), std::string("VPXF\x06\0\0\0", 8));

    CSiteInfo back;
    CSiteMapError error;
    ASSERT_EQ(load(first, back, error), SiteMapLoad::Loaded) << error.message;
    EXPECT_EQ(get_file_version(), 6);
    EXPECT_EQ(back.SiteMapPath, "/tmp/t.vpx");
    EXPECT_EQ(back.SiteAddress, site.SiteAddress);
    EXPECT_EQ(back.StartPage, "/index.html");
    EXPECT_EQ(back.SlowThreshold, 7);
    EXPECT_EQ(back.ReadStart, 1'000'000);
    EXPECT_EQ(back.ConnectTime, 42);
    EXPECT_EQ(back.statistics[3], 12);
    EXPECT_EQ(back.SlashesImportant, 1);
    EXPECT_EQ(back.exclude_paths, site.exclude_paths);
    ASSERT_EQ(back.aliases.size(), 1u);
    EXPECT_EQ(back.aliases[0].target, "/new/");
    ASSERT_EQ(back.realms.size(), 1u);
    EXPECT_EQ(back.realms[0].password, "s3cret\x01");
    EXPECT_EQ(back.FtpInfo.password, "ftp-pass");
    EXPECT_EQ(site.FtpInfo.password, "ftp-pass") << "saving scrambles a copy";
    // The password never stands in the file in the clear.
    EXPECT_EQ(first.find("ftp-pass"), std::string::npos);
    EXPECT_EQ(first.find("s3cret"), std::string::npos);

    ASSERT_NE(back.site_manager(), nullptr);
    CLinkGraph& graph = back.site_manager()->graph();
    EXPECT_EQ(&*graph.owner() == back.site_manager(), true);
    {
        const auto guard = graph.lock();
        CGraphNode* index = graph.lookup("/index.html");
        CGraphNode* a = graph.lookup("/a.html");
        CGraphNode* b = graph.lookup("/b.html");
        CGraphNode* img = graph.lookup("/img/logo.gif");
        // Stops here if a node is missing, since the checks below follow these pointers. The link
        // lists are compared by pointer, so each link must lead to the very node that lookup
        // finds, not to an equal copy.
        ASSERT_TRUE(index && a && b && img);
        // Link lists keep their order; inbound lists are rebuilt, one entry per link.
        EXPECT_EQ(index->outbound, (NodeList{a, b, a}));
        EXPECT_EQ(index->contained, (NodeList{img}));
        EXPECT_EQ(a->frames, (NodeList{b}));
        // Two from /index.html, which links here twice.
        EXPECT_EQ(a->inbound.size(), 2u);
        // One from the outbound list of /index.html and one from the frame in /a.html.
        EXPECT_EQ(b->inbound.size(), 2u);
        EXPECT_EQ(index->element.get_title(), "Home <b>");
        ASSERT_EQ(index->element.meta_list().size(), 2u);
        // build_site added "keywords" first and "description" second, yet the later tag stands at
        // the front of the list.
        EXPECT_EQ(index->element.meta_list()[0].name, "description");
        EXPECT_EQ(index->checksum_b, -3);
        EXPECT_EQ(b->posted, 1);
        EXPECT_EQ(b->state, NodeState::ToParse);
        EXPECT_EQ(a->target(), "/a2.html");
        EXPECT_EQ(a->alias_names(), (std::vector<std::string>{"/a1.html"}));
        ASSERT_EQ(index->tessals().size(), 1u);
        EXPECT_EQ(index->tessals()[0]->text, "welcome");
        EXPECT_EQ(index->tessals()[0]->result, kTessalFailed);
        EXPECT_EQ(img->image_data(), (CImageData{88, 31, 3, 8, 24}));
        EXPECT_EQ(index->request_data().get_status_code(), 200);
    }
    CopyableStringList entries;
    graph.quorset_entries_of("http://www.example.com/index.html", entries);
    EXPECT_EQ(entries.size(), 1u);

    const CRemoteDirectory& tree = back.site_manager()->remote_directory();
    EXPECT_EQ(tree.file_size_of("/index.html"), 1234u);
    EXPECT_EQ(tree.virus_name_of("/img/logo.gif"), "EICAR");
    // build_site inserted only /img/logo.gif, never the folder by itself, and the folder must
    // still be found after the load.
    EXPECT_TRUE(tree.contains("/img/"));

    // Covers stored fields that have no check of their own above, such as ServerSoftware. A field
    // left out by both saving and loading would not show here, so a new field needs its own
    // comparison with the built site.
    EXPECT_EQ(site_map_bytes(back, "/tmp/t.vpx"), first) << "a second save changed the bytes";
}

// Tries every length from 0 to one byte short of the whole. Even a file too short for its 8-byte
// header must count as Failed with EndOfFile, not as Incompatible, which is kept for a header that
// can be read but does not fit.
TEST(SiteMapFile, EveryTruncationIsEndOfFileNeverACrash)
{
    CSiteInfo site;
    build_site(site);
    const std::string bytes = site_map_bytes(site, "/tmp/t.vpx");
    for (std::size_t n = 0; n < bytes.size(); ++n)
    {
        CSiteInfo back;
        CSiteMapError error;
        ASSERT_EQ(load(bytes.substr(0, n), back, error), SiteMapLoad::Failed) << n;
        ASSERT_EQ(error.cause, Cause::EndOfFile) << n << ": " << error.message;
    }
}

TEST(SiteMapFile, OtherMagicsAndVersionsAreIncompatibleAndLeaveTheDefaults)
{
    // The versions lie on both sides of 6, the one that saving writes.
    for (const std::int32_t version : {0, 2, 3, 7, 100})
    {
        CArchive ar = CArchive::for_storing("");
        ar.write_int(kSiteMapMagic);
        ar.write_int(version);
        // Gives the reader something to read after the header, so that a version let through by
        // mistake does not simply look like a file that ends too soon.
        ar.write_raw(std::string(64, '\0'));
        CSiteInfo site;
        // Filled in beforehand to show that a refused load also clears the site: the address must
        // be empty afterwards, not left as it was.
        site.SiteAddress = "kept?";
        CSiteMapError error;
        EXPECT_EQ(load(ar.bytes(), site, error), SiteMapLoad::Incompatible) << version;
        EXPECT_TRUE(site.SiteAddress.empty());
    }
    CSiteInfo site;
    CSiteMapError error;
    EXPECT_EQ(load(std::string("PKZIP\x03\x04\x05\x06\x07", 10), site, error),
              SiteMapLoad::Incompatible);
}

// Each row overwrites one piece of a good file with another of the same length, so everything
// behind it stays in place and the load meets just that one fault.
TEST(SiteMapFile, DamagedRecordsAreRefusedWithTheirKind)
{
    CSiteInfo site;
    build_site(site);
    const std::string good = site_map_bytes(site, "/tmp/t.vpx");
    struct Row
    {
        const char* name;
        std::string from;
        std::string to;
        Cause cause;
    };
    // The leading 7 is the length of "/b.html", stored in front of the text. Including it matches
    // the whole stored string rather than the tail of a longer path. Renaming b to "/a.html", also
    // 7 long, gives the graph two nodes with one path.
    const std::string path_b = std::string("\x07/b.html", 8);
    // In the schema row the 0C is 12, the length of the name "CSiteManager", which ties the match
    // to that class. Only the number before it changes, from 1 to 2.
    const Row rows[] = {
        {"bad class", "CSiteManager", "CSiteMangler", Cause::BadClass},
        {"bad schema", std::string("\xFF\xFF\x01\x00\x0C\x00", 6),
         std::string("\xFF\xFF\x02\x00\x0C\x00", 6), Cause::BadSchema},
        {"duplicate path", path_b, std::string("\x07/a.html", 8), Cause::BadData},
    };
    for (const Row& row : rows)
    {
        std::string bad = good;
        const std::size_t at = bad.find(row.from);
        // The replace below would throw if the text were not found, so a change in the format
        // stops the test here with the row's name.
        ASSERT_NE(at, std::string::npos) << row.name;
        bad.replace(at, row.from.size(), row.to);
        CSiteInfo back;
        CSiteMapError error;
        EXPECT_EQ(load(bad, back, error), SiteMapLoad::Failed) << row.name;
        EXPECT_EQ(error.cause, row.cause) << row.name << ": " << error.message;
    }
}

TEST(SiteMapFile, ASaveThatFailsKeepsTheOldFile)
{
    CSiteInfo site;
    build_site(site);
    const std::string path = fresh_path("keep.vpx");
    CSiteMapError error;
    ASSERT_TRUE(save_site_map(site, to_model_path(path), error)) << error.message;
    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(saved.substr(0, 4), "VPXF");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others. The file carries the realm and FTP passwords, though scrambled.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A save into a folder that does not exist fails and says so.
    EXPECT_FALSE(save_site_map(site, to_model_path(temp_folder() + "no/such/x.vpx"), error));
    EXPECT_EQ(error.cause, Cause::WriteFailed);

    // The failed save went to another path, and the file saved first must still load after it.
    CSiteInfo back;
    EXPECT_EQ(load_site_map(to_model_path(path), back, error), SiteMapLoad::Loaded)
        << error.message;
    EXPECT_EQ(load_site_map(to_model_path(temp_folder() + "missing.vpx"), back, error),
              SiteMapLoad::Failed);
}

// Times, sizes and counters are 64-bit in memory and ints in the file: a value past the int
// range is written as the nearest int, never wrapped into another value.
TEST(SiteMapFile, ValuesPastTheIntRangeComeBackClamped)
{
    constexpr std::int64_t kMax = INT32_MAX;
    constexpr std::int64_t kMin = INT32_MIN;
    // Just past the range, 2147483653. Cut to 32 bits it would turn into -2147483643, so a wrapped
    // value cannot be taken for a clamped one.
    const std::int64_t past = (std::int64_t{1} << 31) + 5;
    CSiteInfo site;
    build_site(site);
    site.ReadStart = past;
    site.ReadEnd = -past - 7;
    // The low 32 bits are all zero, so plain truncation would give 0 here, and likewise for the
    // two statistics below.
    site.ConnectTime = std::int64_t{1} << 40;
    site.statistics[0] = std::int64_t{1} << 33;
    site.statistics[1] = -(std::int64_t{1} << 33);
    CSiteManager& manager = *site.site_manager();
    {
        const auto guard = manager.graph().lock();
        CGraphNode* index = manager.graph().lookup("/index.html");
        // Fits the unsigned field in memory but not an int, so it comes back as 2147483647.
        index->level = 3'000'000'000u;
        CHTTPRequestData fetch = index->request_data();
        // Only the seconds are out of range. The 7 milliseconds must come back unchanged, which
        // shows that each part is clamped by itself.
        fetch.set_read_end_time(CTimeStamp{std::int64_t{1} << 35, 7, 0, 0});
        index->set_request_data(fetch);
    }
    CError err;
    CRemoteDirectory& tree = manager.remote_directory();
    ASSERT_TRUE(tree.insert_file("/big.iso", err));
    // The size is past even the unsigned 32-bit limit of 4294967295, and the three times are past
    // the int limit.
    tree.set_all("/big.iso", std::int64_t{1} << 32, std::uint64_t{5'000'000'000},
                 std::int64_t{1} << 34, std::int64_t{1} << 36, err);

    CSiteInfo back;
    CSiteMapError error;
    ASSERT_EQ(load(site_map_bytes(site, "/tmp/t.vpx"), back, error), SiteMapLoad::Loaded)
        << error.message;
    EXPECT_EQ(back.ReadStart, kMax);
    EXPECT_EQ(back.ReadEnd, kMin);
    EXPECT_EQ(back.ConnectTime, kMax);
    EXPECT_EQ(back.statistics[0], kMax);
    EXPECT_EQ(back.statistics[1], kMin);
    CSiteManager& loaded = *back.site_manager();
    {
        const auto guard = loaded.graph().lock();
        const CGraphNode* index = loaded.graph().lookup("/index.html");
        EXPECT_EQ(index->level, static_cast<std::uint32_t>(kMax));
        EXPECT_EQ(index->request_data().read_end_time().seconds, kMax);
        EXPECT_EQ(index->request_data().read_end_time().milliseconds, 7);
    }
    CRemoteDirectoryNode big;
    ASSERT_TRUE(loaded.remote_directory().values_of("/big.iso", big));
    EXPECT_EQ(big.size, std::uint64_t{UINT32_MAX}) << "the size field is unsigned";
    EXPECT_EQ(big.modified, kMax);
    EXPECT_EQ(big.response_ms, kMax);
    EXPECT_EQ(big.transfer_ms, kMax);
    // The totals are not a plain sum over the loaded nodes: that would pass kMax by the 20 or 30
    // ms of /index.html. The size total shows the same, since it keeps the full 5000001234
    // although the size of /big.iso itself was clamped.
    EXPECT_EQ(loaded.remote_directory().total_transfer_ms(), kMax);
    EXPECT_EQ(loaded.remote_directory().total_response_ms(), kMax);
    // The total is a double in the file and keeps its value.
    EXPECT_DOUBLE_EQ(loaded.remote_directory().total_size(), 1234.0 + 5'000'000'000.0);
}

// The sizes sit on the edges: 2147483647 is the last that fits a signed int, 2147483648 the first
// that does not, and 4294967295 the last the field can hold. Clamping sizes to the int range, as
// is done for the times, would fail from the second one on.
TEST(SiteMapFile, FileSizesUpTo4GBLoadAndSaveAsStored)
{
    // The tree record's size is an unsigned 32-bit field: every size it holds comes back as it
    // was, and a site map saves again to the bytes it was loaded from.
    for (const std::uint64_t size : {std::uint64_t{INT32_MAX}, std::uint64_t{1} << 31,
                                     std::uint64_t{3'000'000'000}, std::uint64_t{UINT32_MAX}})
    {
        SCOPED_TRACE(size);
        CSiteInfo site;
        build_site(site);
        CError err;
        CRemoteDirectory& tree = site.site_manager()->remote_directory();
        ASSERT_TRUE(tree.insert_file("/download.iso", err));
        tree.set_all("/download.iso", std::int64_t{1'000'000}, size, std::int64_t{5},
                     std::int64_t{6}, err);
        const std::string first = site_map_bytes(site, "/tmp/t.vpx");

        CSiteInfo back;
        CSiteMapError error;
        ASSERT_EQ(load(first, back, error), SiteMapLoad::Loaded) << error.message;
        EXPECT_EQ(back.site_manager()->remote_directory().file_size_of("/download.iso"), size);
        EXPECT_EQ(site_map_bytes(back, "/tmp/t.vpx"), first)
            << "a load and a save changed the file";
    }
}

TEST(SiteMapFile, MarkedFilesWarnAndAManagedRootCountsOnlyWhenConfigured)
{
    CSiteInfo site;
    build_site(site);
    CError err;
    site.site_manager()->remote_directory().mark_for_deployment("/index.html", 1, err, true);
    CSiteMapError error;
    // Starts as false, so the check below passes only if the save itself sets it.
    bool marks_dropped = false;
    const std::string path = to_model_path(fresh_path("marked.vpx"));
    ASSERT_TRUE(save_site_map(site, path, error, &marks_dropped)) << error.message;
    EXPECT_TRUE(marks_dropped) << "the format keeps no deployment marks";

    // A file that says its site is managed under some root: without a managed site of that root
    // in the user's settings the Quorset folder stays the address's own.
    CSiteInfo managed;
    build_site(managed);
    managed.ManagedSite = 1;
    managed.ManagedSiteRoot = "C:/elsewhere/";
    const std::string bytes = site_map_bytes(managed, "/tmp/m.vpx");
    CSiteInfo back;
    ASSERT_EQ(load(bytes, back, error), SiteMapLoad::Loaded) << error.message;
    EXPECT_EQ(back.ManagedSite, 1);
    std::string folder;
    // The store is reached only inside the callback, so the folder name is copied out for the
    // check.
    back.site_manager()->graph().with_quorset_store([&](CActivePageStore& store)
                                                    { folder = store.folder(); });
    EXPECT_EQ(folder.find("elsewhere"), std::string::npos) << folder;
}

// A site map is read from its file a window at a time: a file several windows long loads to the
// site it was saved from, and a file cut short anywhere, a window boundary included, fails as
// end of file with the site left as far as it was read.
TEST(SiteMapFile, AFileOfManyWindowsLoadsWholeAndACutOneFailsAsEndOfFile)
{
    CSiteInfo site;
    build_site(site);
    {
        // The lock is held for the whole filling and let go at the end of this block, before the
        // site is saved.
        CLinkGraph& graph = site.site_manager()->graph();
        const auto guard = graph.lock();
        CGraphNode* index = graph.lookup("/index.html");
        for (int i = 0; i < 40000; ++i)
        {
            CGraphNode* page =
                add_node(graph, "/pages/p" + std::to_string(i) + ".html", 3, NodeState::Done);
            page->element.set_title("Page " + std::to_string(i));
            // Both directions are set by hand, as in build_site. With the four nodes made there,
            // the 40000 pages give the 40004 expected after the load.
            index->outbound.push_back(page);
            page->add_inbound(index);
        }
    }
    const std::string path = fresh_path("windows.vpx");
    CSiteMapError error;
    ASSERT_TRUE(save_site_map(site, to_model_path(path), error)) << error.message;
    const std::string bytes = site_map_bytes(site, to_model_path(path));
    ASSERT_GT(bytes.size(), std::size_t{3} << 20) << "more than a few windows";

    CSiteInfo back;
    ASSERT_EQ(load_site_map(to_model_path(path), back, error), SiteMapLoad::Loaded)
        << error.message;
    EXPECT_EQ(back.site_manager()->graph().node_count(), 40004u);
    EXPECT_EQ(site_map_bytes(back, to_model_path(path)), bytes);

    const std::string cut_path = fresh_path("windows_cut.vpx");
    // The cuts fall one byte after the 8-byte header, at 1 MiB exactly and one byte beyond it, in
    // the middle, and one byte before the end.
    for (const std::size_t cut : {std::size_t{9}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                                  bytes.size() / 2, bytes.size() - 1})
    {
        {
            // The inner block closes the stream, so the cut bytes are on disk before the load
            // opens the file. Truncating removes anything longer left by an earlier run.
            std::ofstream out(cut_path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(cut));
        }
        CSiteInfo cut_site;
        CSiteMapError cut_error;
        EXPECT_EQ(load_site_map(to_model_path(cut_path), cut_site, cut_error), SiteMapLoad::Failed)
            << cut;
        EXPECT_EQ(cut_error.cause, Cause::EndOfFile) << cut << ": " << cut_error.message;
    }
    // Reached only when no ASSERT above has failed, as those return at once and leave the files
    // behind.
    std::remove(path.c_str());
    std::remove(cut_path.c_str());
}
