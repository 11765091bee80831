// site_map_versions_test.cpp: site-map files of every version the loader reads, written field by
// field by tests/fixtures/sitemap/make_fixtures.py (not by the program's writer), and the
// damaged files it must refuse.
#include "core/archive.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/graph/remote_directory.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "engine/storage/scrambler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
using Cause = CArchiveException::Cause;

// The path starts from the source directory given by a build macro, so the fixtures are found from
// whatever directory the tests run in. The closing slash matters, because file names are appended
// to it directly.
const std::string kFolder = std::string(SITE_SOURCE_DIR) + "/tests/fixtures/sitemap/";

// Reads a whole fixture in binary mode, so zero bytes and line-end bytes arrive unchanged. A file
// that cannot be opened is reported by name and gives an empty string, so the caller's own check
// fails next. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value.
std::string fixture_bytes(const std::string& name)
{
    std::ifstream in(kFolder + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixtures are scrambled with test keys; the loader takes them through the override.
class SiteMapVersions : public ::testing::Test
{
protected:
    // A fatal failure here keeps gtest from running the test body, so no test loads a site map
    // without the test keys in place.
    void SetUp() override
    {
        ASSERT_TRUE(
            set_scrambler_keys_override(fixture_bytes("current.key"), fixture_bytes("older.key")));
    }
    // The override is set through a free function and outlives the fixture object. Clearing it
    // keeps the test keys from reaching later tests in the same process.
    void TearDown() override { clear_scrambler_keys_override(); }

    // Loads from bytes in memory. The path is made up and names no file that the test opens; it
    // gives the loader something to record, which the version six test reads back as SiteMapPath.
    SiteMapLoad load(const std::string& name, CSiteInfo& site, CSiteMapError& error)
    {
        return load_site_map_bytes(fixture_bytes(name), "C:\\maps\\" + name, site, error);
    }
};

// The graph's nodes by path, redirect nodes included (lookup would follow them).
std::map<std::string, const CGraphNode*> nodes_of(const CLinkGraph& graph)
{
    // The pointers belong to the graph, so the map is usable only while the site that was loaded
    // lives. Two nodes with one path would share an entry, and the size checks on the map would
    // then come out short.
    std::map<std::string, const CGraphNode*> out;
    graph.for_each_node([&](const CGraphNode& node) { out[node.path()] = &node; });
    return out;
}

// Order and repeats are kept: a page that links to a, b and a again gives three paths, which lets
// the tests tell a lost duplicate from a reordered list.
std::vector<std::string> paths_of(const NodeList& list)
{
    std::vector<std::string> out;
    for (const CGraphNode* node : list)
        out.push_back(node->path());
    return out;
}

// Folders and files share this map; folder paths end in a slash, as in "/dir/". The pointers are
// borrowed from the tree.
std::map<std::string, const CRemoteDirectoryNode*> tree_of(const CRemoteDirectory& tree)
{
    std::map<std::string, const CRemoteDirectoryNode*> out;
    tree.for_each_node([&](const CRemoteDirectoryNode& node) { out[node.path] = &node; });
    return out;
}

// Keeps the order of the child list, so the tests also check the order in which the loader
// attached the children.
std::vector<std::string> children_of(const CRemoteDirectoryNode& node)
{
    std::vector<std::string> out;
    for (const CRemoteDirectoryNode* child : node.children)
        out.push_back(child->path);
    return out;
}

using Paths = std::vector<std::string>;
} // namespace

// What every version holds alike: the graph's nodes, links and rebuilt inbound lists, the tree
// with its children, and the site manager's roots with "/" separators.
TEST_F(SiteMapVersions, EveryVersionLoadsTheSameGraphAndTree)
{
    // The trace names the version in each failure message. An ASSERT that fails in this loop ends
    // the test, so the versions after it are not tried.
    for (const int version : {1, 4, 5, 6})
    {
        SCOPED_TRACE("version " + std::to_string(version));
        CSiteInfo site;
        CSiteMapError error;
        ASSERT_EQ(load("site_v" + std::to_string(version) + ".vpx", site, error),
                  SiteMapLoad::Loaded)
            << error.message;
        // The version is read from a free function, not from the site: after a load it holds the
        // number of the file just read.
        EXPECT_EQ(get_file_version(), version);
        ASSERT_NE(site.site_manager(), nullptr);
        CSiteManager& manager = *site.site_manager();
        EXPECT_EQ(manager.current_level(), 3u);
        EXPECT_EQ(manager.default_page(), "index.html");
        const auto nodes = nodes_of(manager.graph());
        // Four files of the site, a call with a query, an external page and a redirect make the
        // seven.
        ASSERT_EQ(nodes.size(), 7u);
        for (const char* path : {"/index.html", "/dir/a.htm", "/dir/b.htm", "/img/logo.gif",
                                 "/dir/b.htm?q=1", "http://other.example/x", "/old.htm"})
            ASSERT_TRUE(nodes.contains(path)) << path;
        const CGraphNode& index = *nodes.at("/index.html");
        const CGraphNode& a = *nodes.at("/dir/a.htm");
        const CGraphNode& b = *nodes.at("/dir/b.htm");
        // The link to a appears twice and the order is a, b, a, so a loader that merged repeated
        // links or sorted them would fail here.
        EXPECT_EQ(paths_of(index.outbound), (Paths{"/dir/a.htm", "/dir/b.htm", "/dir/a.htm"}));
        EXPECT_EQ(paths_of(index.contained), (Paths{"/img/logo.gif"}));
        EXPECT_EQ(paths_of(a.frames), (Paths{"/dir/b.htm"}));
        // One inbound entry per link: index links to a twice, and a links back.
        EXPECT_EQ(a.inbound.size(), 2u);
        EXPECT_EQ(paths_of(index.inbound), (Paths{"/dir/a.htm"}));
        // One entry comes from the link in index and one from the frame in a: frames make inbound
        // entries just as links do.
        EXPECT_EQ(paths_of(b.inbound).size(), 2u);
        EXPECT_EQ(nodes.at("/dir/b.htm?q=1")->inbound.size(), 0u) << "calls make no inbound";
        // A redirect keeps its goal as a path string, not as a pointer to the node. That is why
        // the version one test checks the separators of the target too.
        EXPECT_EQ(nodes.at("/old.htm")->target(), "/dir/a.htm");
        EXPECT_EQ(nodes.at("/old.htm")->state, NodeState::Redirect);
        EXPECT_EQ(b.state, NodeState::ToParse);
        EXPECT_EQ(b.posted, 1);
        // Negative values here and in the time zone below show that these fields are read as
        // signed.
        EXPECT_EQ(b.attempts, -1);
        EXPECT_EQ(index.level, 1u);
        EXPECT_EQ(nodes.at("/dir/b.htm?q=1")->level, kUnreachedLevel);
        EXPECT_EQ(index.request_data().get_status_code(), 200);
        EXPECT_EQ(index.request_data().read_end_time().seconds, 1700000010);
        EXPECT_EQ(index.request_data().request_time().milliseconds, 200);
        EXPECT_EQ(index.request_data().read_start_time().time_zone, -60);
        ASSERT_EQ(index.element.meta_list().size(), 2u);
        EXPECT_EQ(index.element.meta_list()[0].name, "keywords");
        EXPECT_EQ(index.element.meta_list()[1].content, "A test site");
        // The title holds a byte above 127, a control byte and angle brackets. They must come back
        // as stored, with no conversion or escaping.
        EXPECT_EQ(index.element.get_title(), "Caf\xe9 \x01 <home>");
        EXPECT_EQ(index.element.get_content_flags(), 0x21);
        EXPECT_TRUE(nodes.at("http://other.example/x")->element.is_external());

        CopyableStringList entries;
        // The question is put with a full address, while the graph's own nodes go by path; the
        // entries of the page must be found all the same.
        manager.graph().quorset_entries_of("http://www.example.com/index.html", entries);
        EXPECT_EQ(entries, (CopyableStringList{"/search.cgi?q=a", "/search.cgi?q=b"}));

        const CRemoteDirectory& tree = manager.remote_directory();
        const auto tnodes = tree_of(tree);
        // The folders "/", "/dir/" and "/img/" and three files. The page /dir/b.htm is in the
        // graph but not in the tree, so the two must be loaded apart from each other.
        ASSERT_EQ(tnodes.size(), 6u);
        ASSERT_TRUE(tnodes.contains("/") && tnodes.contains("/dir/a.htm"));
        EXPECT_EQ(children_of(*tnodes.at("/")), (Paths{"/index.html", "/dir/", "/img/"}));
        EXPECT_EQ(children_of(*tnodes.at("/img/")), (Paths{"/img/logo.gif"}));
        const CRemoteDirectoryNode& page = *tnodes.at("/index.html");
        EXPECT_EQ(page.size, 1234u);
        EXPECT_EQ(page.modified, 1600000000);
        EXPECT_EQ(page.created, 1500000000) << "the spare int before it is skipped";
        EXPECT_EQ(page.response_ms, 20);
        EXPECT_EQ(page.transfer_ms, 30);
        EXPECT_EQ(page.attributes, 32);
        // This is 2 to the power 31, one more than a signed 32-bit number can hold; read as signed
        // it would turn negative.
        EXPECT_EQ(tnodes.at("/dir/a.htm")->size, 2147483648u) << "sizes are unsigned";
        EXPECT_EQ(tnodes.at("/img/logo.gif")->virus_name, "EICAR-Test");
        EXPECT_EQ(tree.current_folder_path(), "/dir/");
        EXPECT_EQ(tree.file_count(), 3);
        // The total equals the 30 ms of /index.html, which agrees with one timed file out of
        // three.
        EXPECT_EQ(tree.total_transfer_ms(), 30);
        EXPECT_EQ(tree.timed_file_count(), 1);
    }
}

// The fields only some versions hold, and what the older ones leave at their defaults.
TEST_F(SiteMapVersions, VersionSixHoldsEverything)
{
    CSiteInfo site;
    CSiteMapError error;
    ASSERT_EQ(load("site_v6.vpx", site, error), SiteMapLoad::Loaded) << error.message;
    // The path passed to the loader is recorded as given, backslashes included.
    EXPECT_EQ(site.SiteMapPath, "C:\\maps\\site_v6.vpx");
    ASSERT_EQ(site.realms.size(), 2u);
    EXPECT_EQ(site.realms[0].password, "s3cret!") << "current key";
    // A control byte inside the password must survive the unscrambling.
    EXPECT_EQ(site.realms[1].password, "pa\x01ss");
    EXPECT_EQ(site.FtpInfo.server, "ftp://ftp.example.com/www");
    EXPECT_EQ(site.FtpInfo.password, "ftp-pass");
    EXPECT_EQ(site.exclude_paths, (Paths{"/private/", "/tmp/"}));
    EXPECT_EQ(site.servers, (Paths{"http://mirror.example.com/", "http://*.example.org/*"}));
    ASSERT_EQ(site.aliases.size(), 2u);
    EXPECT_EQ(site.aliases[1].alias, "/legacy/");
    EXPECT_EQ(site.net_data_macropaths, (Paths{"/macros/"}));
    // Four settings compared as one list, so a failure prints them side by side and a swap of two
    // neighbours is easy to see.
    EXPECT_EQ((std::vector<int>{site.CheckExternal, site.CheckLinks, site.CheckAssertions,
                                site.SlowThreshold}),
              (std::vector<int>{1, 0, 0, 9}));
    // Each counter holds its own position plus one, from 1 to 15, so a read that slips by one slot
    // gives a wrong number in the first counter already.
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(site.statistics[static_cast<std::size_t>(k)], k + 1) << k;
    EXPECT_EQ(site.UserAgent, 2);
    EXPECT_EQ(site.StopAfter, 7);
    EXPECT_EQ(site.ReadEntireSite, 0);
    EXPECT_EQ(site.IsLocalSite, 0);
    EXPECT_EQ(site.StartPage, "/index.html");
    EXPECT_EQ(site.CaseSensitive, 1);
    // Not a plain yes or no: the value is 5 here, 3 in the version four file and 0 in the version
    // one file, so it must be kept as a number.
    EXPECT_EQ(site.TreatLotusObjectsSame, 5);
    EXPECT_EQ(site.InternetSiteRoot, "http://public.example.com/");
    EXPECT_EQ(site.ServerSoftware, "nginx/1.22");
    EXPECT_EQ(site.ConnectTime, 42);
    EXPECT_EQ(site.ReadStart, 1700000000);
    EXPECT_EQ(site.ReadEnd, 1700000100);
    EXPECT_EQ(site.ReadStopped, 1);
    EXPECT_EQ(site.ManagedSite, 1);
    EXPECT_EQ(site.ManagedSiteRoot, "C:/cms/demo/");
    EXPECT_EQ(site.ManagedSiteName, "Demo");
    EXPECT_EQ(site.SlashesImportant, 1);

    CSiteManager& manager = *site.site_manager();
    EXPECT_EQ(manager.access_mode(), 2);
    EXPECT_EQ(manager.text_list(), (Paths{"first", "second"}));
    const CLinkGraph& graph = manager.graph();
    // The graph has its own list of excluded paths beside the site's. Here it holds one path and
    // the site's holds two, so a list read into the wrong place shows.
    EXPECT_EQ(graph.excluded_paths(), (Paths{"/private/"}));
    EXPECT_EQ(graph.robots_list(), (Paths{"/cgi-bin/"}));
    const auto nodes = nodes_of(graph);
    const CGraphNode& index = *nodes.at("/index.html");
    EXPECT_EQ(paths_of(nodes.at("/dir/b.htm")->local_calls()), (Paths{"/dir/b.htm?q=1"}));
    EXPECT_EQ(nodes.at("/img/logo.gif")->image_data(), (CImageData{88, 31, 3, 8, 24}));
    EXPECT_EQ(index.element.get_background(), "bg.gif");
    EXPECT_TRUE(nodes.at("/dir/b.htm")->element.is_server_side());
    EXPECT_TRUE(nodes.at("/dir/a.htm")->element.is_robots_excluded());
    EXPECT_EQ(nodes.at("http://other.example/x")->request_data().get_failure_kind(), 2);
    ASSERT_EQ(index.tessals().size(), 2u);
    // The second entry is checked because reaching it right depends on the first having been read
    // to its exact end.
    EXPECT_EQ(index.tessals()[1]->text, "http://other.example/x");
    EXPECT_EQ(index.tessals()[1]->failure_count, 3);
    EXPECT_EQ(index.checksum_b, -5);
    EXPECT_EQ(nodes.at("/dir/a.htm")->alias_names(), (Paths{"/dir/old-a.htm"}));
    // The sum is 2147484981, beyond a signed 32-bit number; a double holds it exactly.
    EXPECT_DOUBLE_EQ(manager.remote_directory().total_size(), 1234.0 + 2147483648.0 + 99.0);
}

// Checks both sides of the gap: fields absent in version five keep their defaults, and the items
// around them still have their values, which shows that nothing was read from the wrong position.
TEST_F(SiteMapVersions, VersionFiveLacksTheManagedSiteFieldsLocalCallsAndImageData)
{
    CSiteInfo site;
    CSiteMapError error;
    ASSERT_EQ(load("site_v5.vpx", site, error), SiteMapLoad::Loaded) << error.message;
    // Items 21 to 23 are absent: the defaults of the reset stand.
    EXPECT_EQ(site.ManagedSite, 0);
    EXPECT_EQ(site.ManagedServerAddress, "");
    EXPECT_EQ(site.ManagedSiteRoot, "");
    EXPECT_EQ(site.SlashesImportant, 0);
    EXPECT_EQ(site.ReadStopped, 1) << "the item before them is read";
    EXPECT_EQ(site.statistics[14], 15);
    const auto nodes = nodes_of(site.site_manager()->graph());
    // Only the list of calls is absent. The node /dir/b.htm?q=1 itself is loaded in this version
    // too, as the shared test shows.
    EXPECT_TRUE(nodes.at("/dir/b.htm")->local_calls().empty());
    EXPECT_EQ(nodes.at("/img/logo.gif")->image_data(), CImageData{});
    // The two flags of the element part ways here: version six gives true for both, version five
    // only for the robots flag.
    EXPECT_FALSE(nodes.at("/dir/b.htm")->element.is_server_side());
    EXPECT_TRUE(nodes.at("/dir/a.htm")->element.is_robots_excluded());
    EXPECT_EQ(nodes.at("/dir/a.htm")->element.get_title(), "Page A") << "the wide form";
    EXPECT_EQ(nodes.at("/index.html")->tessals().size(), 2u);
    EXPECT_TRUE(site.site_manager()->graph().robots_list().empty());
    // Starts at -1, a value the file does not hold, so a callback that was not run could not pass
    // for a counter that was read.
    std::int64_t counter = -1;
    site.site_manager()->graph().with_quorset_store([&](const CActivePageStore& store)
                                                    { counter = store.change_counter(); });
    EXPECT_EQ(counter, 7);
}

TEST_F(SiteMapVersions, VersionFourTakesFtpFromTheSiteManagerAndLeavesTheRestAtDefaults)
{
    CSiteInfo site;
    CSiteMapError error;
    ASSERT_EQ(load("site_v4.vpx", site, error), SiteMapLoad::Loaded) << error.message;
    EXPECT_EQ(site.CheckAssertions, 1);
    EXPECT_EQ(site.CheckSlow, 1);
    EXPECT_EQ(site.CheckLinks, 0);
    // This version brings no totals, so the counters must stand at zero and not at what other
    // versions store there.
    for (const std::int64_t counter : site.statistics)
        EXPECT_EQ(counter, 0);
    EXPECT_EQ(site.ReadEntireSite, 1);
    EXPECT_EQ(site.ReadStart, 1600000000);
    // Start and end of the reading are the same moment here, 1600000000, where version six has two
    // times 100 seconds apart.
    EXPECT_EQ(site.ReadEnd, site.ReadStart);
    EXPECT_EQ(site.SlowThreshold, 11);
    EXPECT_EQ(site.UserAgent, 1);
    EXPECT_EQ(site.TreatLotusObjectsSame, 3);
    EXPECT_EQ(site.DefaultPageFileName, "default.htm");
    EXPECT_EQ(site.ServerSoftware, "IIS/4.0");
    EXPECT_EQ(site.ConnectTime, 0);
    EXPECT_EQ(site.InternetSiteRoot, "");
    EXPECT_TRUE(site.servers.empty());
    // FTP from the site manager, unscrambled with the current key; realms with the older key.
    EXPECT_EQ(site.FtpInfo.server, "ftp://ftp.example.com/v4");
    EXPECT_EQ(site.FtpInfo.username, "deployer");
    EXPECT_EQ(site.FtpInfo.password, "v4-ftp-pass");
    ASSERT_EQ(site.realms.size(), 2u);
    // The same two passwords as in version six come out, although these were scrambled with the
    // other key. Choosing the wrong key for the version would give other text.
    EXPECT_EQ(site.realms[0].password, "s3cret!");
    EXPECT_EQ(site.realms[1].password, "pa\x01ss");
    EXPECT_EQ(site.net_data_mappings, (Paths{"a=b", "c=d"}));
    EXPECT_EQ(site.exclude_paths, (Paths{"/private/"}));
    EXPECT_EQ(site.aliases.size(), 2u);
    const auto nodes = nodes_of(site.site_manager()->graph());
    EXPECT_EQ(nodes.at("/dir/a.htm")->alias_names(), (Paths{"/dir/old-a.htm"}));
    // These fields have values in version six for the same nodes, so the defaults here come from
    // the version and not from an empty page.
    EXPECT_TRUE(nodes.at("/index.html")->tessals().empty());
    EXPECT_EQ(nodes.at("/index.html")->checksum_a, 0);
    EXPECT_EQ(nodes.at("http://other.example/x")->request_data().get_failure_kind(), 0);
    EXPECT_FALSE(nodes.at("/dir/a.htm")->element.is_robots_excluded());
    EXPECT_EQ(site.site_manager()->graph().excluded_paths(), (Paths{"/private/"}));
}

TEST_F(SiteMapVersions, VersionOneTurnsBackslashesAndReadsTheTotalSizeAsAnInt)
{
    // Taken before the load because a version one site gets the time of loading as its read time.
    // The check is "not earlier" and not "equal", since the clock may pass to the next second in
    // between.
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    CSiteInfo site;
    CSiteMapError error;
    ASSERT_EQ(load("site_v1.vpx", site, error), SiteMapLoad::Loaded) << error.message;
    EXPECT_EQ(site.StartPage, "index.html") << "the leading backslash is dropped";
    EXPECT_GE(site.ReadStart, before);
    EXPECT_EQ(site.ReadEnd, site.ReadStart);
    EXPECT_EQ(site.CaseSensitive, 1);
    EXPECT_EQ(site.TreatLotusObjectsSame, 0);
    EXPECT_EQ(site.SlowThreshold, 13);
    EXPECT_EQ(site.StopAfter, 4);
    EXPECT_TRUE(site.aliases.empty());
    EXPECT_TRUE(site.exclude_paths.empty());
    EXPECT_EQ(site.FtpInfo.password, "plain-ftp") << "as stored, up to its zero byte";
    ASSERT_EQ(site.realms.size(), 1u);
    EXPECT_EQ(site.realms[0].password, "s3cret!") << "older key";

    CSiteManager& manager = *site.site_manager();
    EXPECT_EQ(manager.access_mode(), 1);
    // These four were stored with backslashes and must come back with forward slashes, the drive
    // letter untouched.
    EXPECT_EQ(manager.base_url(), "C:/sites/demo/");
    EXPECT_EQ(manager.site_root(), "C:/sites/demo/");
    EXPECT_EQ(manager.fourth_text(), "C:/sites/demo/extra/");
    EXPECT_EQ(manager.starting_page(), "C:/sites/demo/index.html");
    EXPECT_TRUE(manager.text_list().empty());
    // Element paths, targets, Quorset entries and tree paths were written with backslashes;
    // the shared test above finds them all under "/" paths.
    const auto nodes = nodes_of(manager.graph());
    EXPECT_EQ(nodes.at("/old.htm")->target(), "/dir/a.htm");
    EXPECT_TRUE(nodes.at("/dir/a.htm")->alias_names().empty());
    // As a signed 32-bit number this would be -1294967296. It is not the sum of the file sizes
    // either, so it shows that the stored total is used.
    EXPECT_DOUBLE_EQ(manager.remote_directory().total_size(), 3000000000.0)
        << "an int read as unsigned";
}

TEST_F(SiteMapVersions, IdsThatNameNoNodeAreDropped)
{
    CSiteInfo site;
    CSiteMapError error;
    ASSERT_EQ(load("unknown_ids_v6.vpx", site, error), SiteMapLoad::Loaded) << error.message;
    CSiteManager& manager = *site.site_manager();
    const auto nodes = nodes_of(manager.graph());
    // Two links remain, in their old order, where the shared fixtures have three: dropping one
    // must not disturb its neighbours.
    EXPECT_EQ(paths_of(nodes.at("/index.html")->outbound), (Paths{"/dir/a.htm", "/dir/b.htm"}));
    EXPECT_EQ(paths_of(nodes.at("/dir/b.htm")->local_calls()), (Paths{"/dir/b.htm?q=1"}));
    // Adding up the inbound lists of the whole graph catches a stray entry on whichever node it
    // landed.
    std::size_t inbound = 0;
    for (const auto& [path, node] : nodes)
        inbound += node->inbound.size();
    // index: a, b, logo; a: b (frame), index; b: external: 6 links, 6 inbound entries.
    EXPECT_EQ(inbound, 6u) << "the dropped link left no inbound entry";
    const auto tnodes = tree_of(manager.remote_directory());
    EXPECT_EQ(children_of(*tnodes.at("/")), (Paths{"/index.html", "/dir/", "/img/"}));
    EXPECT_EQ(manager.remote_directory().current_folder_path(), "") << "unknown current folder";
}

TEST_F(SiteMapVersions, ContradictoryAndHugeRecordsAreRefused)
{
    // Each row gives the file, the cause the error must carry and a piece of its message. The
    // piece with the count proves that the intended record was refused, and not an earlier one.
    const struct
    {
        const char* file;
        Cause cause;
        const char* says;
    } rows[] = {
        {"refused_duplicate_id_v6.vpx", Cause::BadData, "names two nodes"},
        {"refused_duplicate_tree_id_v6.vpx", Cause::BadData, "names two nodes"},
        {"refused_tree_cycle_v6.vpx", Cause::BadData, "contains itself"},
        // Counts far past the end: refused before anything is allocated for them.
        {"huge_realms_v6.vpx", Cause::EndOfFile, "a count of 268435456"},
        {"huge_text_array_v6.vpx", Cause::EndOfFile, "a count of 2147483632"},
        {"huge_nodes_v6.vpx", Cause::EndOfFile, "a count of 2147483647"},
        {"huge_meta_v6.vpx", Cause::EndOfFile, "a count of 2147483647"},
        {"huge_links_v6.vpx", Cause::EndOfFile, "a count of 1073741824"},
        {"huge_tree_v6.vpx", Cause::EndOfFile, "a count of 2147483647"},
    };
    // Site and error are new for each row, so a cause or message left by one file cannot satisfy
    // the next.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.file);
        CSiteInfo site;
        CSiteMapError error;
        // The steady clock is not moved by changes to the system time. The two-second limit
        // catches a loader that works through a huge count before it refuses, and the EXPECT
        // checks let the remaining rows run.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(load(row.file, site, error), SiteMapLoad::Failed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(error.cause, row.cause) << error.message;
        EXPECT_NE(error.message.find(row.says), std::string::npos) << error.message;
    }
}

// A plain TEST, since nothing is loaded here and no keys are needed.
TEST(SiteMapFixtures, CommittedFilesAreWhatTheScriptWrites)
{
    // Without Python the comparison cannot be made, so the test is skipped and not failed. The
    // output is thrown away because only the exit status counts.
    if (std::system("python3 --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // The check option makes the script's exit status the answer: zero passes, and any other
    // status fails the test.
    const std::string command = "python3 " + kFolder + "make_fixtures.py --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run make_fixtures.py and commit the files";
}
