// Reading the link sources of today's pages and style sheets on whole sites: the fixture under
// tests/fixtures/sites/modern with each construct once present and once missing, read as a
// folder and over HTTP from nginx; style sheets that import each other in long chains and
// loops; and a generated site whose absolute links carry queries, read as a folder with its
// Internet site root.
#include "web_read_support.h"

#include "core/site_values.h"
#include "engine/bus/events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace site_read;
using namespace web_read;

namespace
{
using Paths = std::set<std::string>;
using LinkTest = CWebReadTest;

const CTestCertificates& certificates()
{
    static CTestFolder* folder = new CTestFolder();
    static const CTestCertificates certs = make_test_certificates(folder->path());
    return certs;
}

struct CReadResult
{
    Paths broken;     // internal targets that are missing
    Paths found;      // internal files found
    Paths unread;     // links of schemes that are not read
    Paths orphans;    // files no page or sheet uses
    Paths suspicious; // a scheme read as a path of the site ("/file:...", "/tel:...")
};

CReadResult result_of(CSiteManager& manager)
{
    CReadResult r;
    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    NodeList orphans;
    manager.orphan_files(orphans, all_elements_filter);
    const auto lock = manager.graph().lock();
    for (const CGraphNode* node : nodes)
    {
        const CElement& e = node->element;
        const std::string& path = node->path();
        if (e.is_never_fetched() && has_unread_scheme(path))
            r.unread.insert(path);
        else if (e.get_link_status() == kLinkBroken && !e.is_external())
            r.broken.insert(path);
        else if (e.get_link_status() == kLinkFound && !e.is_external())
            r.found.insert(path);
        for (const char* scheme :
             {"file:", "tel:", "sms:", "irc:", "data:", "javascript:", "vbscript:", "x-unknown"})
            if (path.find(std::string("/") + scheme) != std::string::npos)
                r.suspicious.insert(path);
    }
    for (const CGraphNode* node : orphans)
        r.orphans.insert(node->path());
    return r;
}

Paths expected_broken()
{
    const std::vector<std::string> lines =
        read_lines(fixture_folder("modern") + "/expected_broken.txt");
    return Paths(lines.begin(), lines.end());
}

// Every file of the fixture's folder, as site paths.
Paths files_of(const std::string& root)
{
    Paths files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert("/" + std::filesystem::relative(entry.path(), root).string());
    return files;
}

const Paths kUnread = {
    "file:///usr/share/doc/modern/html/index.html",
    "file:///usr/share/doc/modern/html/other.html",
    "irc://irc.example/chan",
    "mailto:someone@example.invalid",
    "sms:+15550100?body=hi",
    "tel:+1-555-0100",
    "vbscript:msgbox",
    "x-unknown+v2:thing",
};
} // namespace

// Each construct of the fixture once present, once missing: every missing target is found,
// nothing present is called missing, every file a page or a sheet uses is reached (only the
// one file nothing uses is an orphan), and no link of another scheme is a file of the site or
// asked of the server.
TEST_F(LinkTest, EveryLinkSourceIsReadAsAFolderAndOverHTTP)
{
    CTempSite site;
    site.copy_from(fixture_folder("modern") + "/site");
    open_for_nginx(site.root());
    ASSERT_TRUE(certificates().made);
    CNginxServer nginx(site.root(), certificates(), free_port(), free_port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();
    Paths present = files_of(site.root());
    present.insert("/index.html");

    for (int mode : {kAccessLocalFolder, kAccessHTTP})
    {
        SCOPED_TRACE(mode == kAccessHTTP ? "HTTP" : "folder");
        CHeadlessMainWindow window;
        CSiteManager manager(4);
        CSiteReadSettings settings =
            mode == kAccessHTTP ? http_settings(nginx.http_url("/")) : local_settings(site.root());
        CError status;
        ASSERT_TRUE(manager.Initialize(settings, mode, status))
            << status.get_code() << " " << status.get_subject();
        ASSERT_TRUE(wait_for_read(manager, window));
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);

        const CReadResult r = result_of(manager);
        EXPECT_EQ(r.broken, expected_broken());
        EXPECT_EQ(r.unread, kUnread);
        EXPECT_TRUE(r.suspicious.empty()) << *r.suspicious.begin();
        Paths used = present;
        used.erase("/img/orphan.png");
        for (const std::string& file : used)
            EXPECT_EQ(r.found.count(file), 1u) << file << " was not reached";
        if (mode == kAccessLocalFolder)
        {
            EXPECT_EQ(r.orphans, Paths{"/img/orphan.png"});
        }
        else
        {
            // The server was asked for every missing target and for no link of another scheme.
            const std::string log = nginx.error_log();
            for (const std::string& missing : expected_broken())
                EXPECT_NE(log.find(missing.substr(missing.rfind('/'))), std::string::npos)
                    << missing;
            for (const char* scheme :
                 {"file:", "tel:", "sms:", "irc:", "data:", "script:", "x-unknown", "mailto:"})
                EXPECT_EQ(log.find(scheme), std::string::npos) << scheme;
        }
        // A style sheet is linked to what it names, its own imports included.
        const auto graph_lock = manager.graph().lock();
        const CGraphNode* main = manager.graph().lookup("/css/main.css");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->contained.size(), 4u);
    }
    expect_no_thread_left();
}

// Sheets that import each other 300 deep, each importing the first again, and one importing
// itself: every sheet is read once, the image at the end of the chain is reached, the read ends.
TEST_F(CSiteReadTest, ImportChainsAndLoopsAreReadOnce)
{
    constexpr int kDepth = 300;
    CTempSite site;
    site.write("index.html", "<html><head><link rel=stylesheet href=\"css/c0.css\">"
                             "<style>@import url(css/self.css);</style></head></html>");
    site.write("css/self.css", "@import url(self.css); @import 'self.css';\n");
    for (int i = 0; i < kDepth; ++i)
    {
        std::string css = "@import url(c0.css);\n";
        if (i + 1 < kDepth)
            css += "@import \"c" + std::to_string(i + 1) + ".css\";\n";
        else
            css += "body { background: url(../end.png) }\n";
        site.write("css/c" + std::to_string(i) + ".css", css);
    }
    site.write("end.png", "\x89PNG\r\n\x1a\n");

    CHeadlessMainWindow window;
    CSiteManager manager(4);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    const CReadResult r = result_of(manager);
    EXPECT_TRUE(r.broken.empty()) << *r.broken.begin();
    EXPECT_TRUE(r.orphans.empty()) << *r.orphans.begin();
    EXPECT_EQ(r.found.count("/end.png"), 1u);
    EXPECT_EQ(r.found.count("/css/c" + std::to_string(kDepth - 1) + ".css"), 1u);
    const auto lock = manager.graph().lock();
    const CGraphNode* self = manager.graph().lookup("/css/self.css");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->state, NodeState::Done);
}

// A sheet of 10 MB naming a different missing image in every url(): the sheet is read to its
// end, and no more than the bound of links one sheet gives enter the graph.
TEST_F(CSiteReadTest, AFloodOfLinksInASheetStaysWithinItsBound)
{
    CTempSite site;
    site.write("index.html", "<html><head><link rel=stylesheet href=\"flood.css\"></head></html>");
    std::string css;
    css.reserve(std::size_t{11} * 1024 * 1024);
    for (int i = 0; css.size() < std::size_t{10} * 1024 * 1024; ++i)
        css += "a{background:url(m" + std::to_string(i) + ".png)}\n";
    site.write("flood.css", css);

    CHeadlessMainWindow window;
    CSiteManager manager(4);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    const auto lock = manager.graph().lock();
    const CGraphNode* sheet = manager.graph().lookup("/flood.css");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->contained.size(), CLinkGraph::kMaxStyleSheetLinks);
    EXPECT_EQ(manager.graph().state_of("/m0.png"), NodeState::Done);
}

// A site generated with its Internet site root, read as a folder with that root: links to its
// pages by absolute address with a query read the folder's files, so the broken links are
// exactly the ones the generator seeded. The root is a port nothing listens on, as a site's
// published address is unreachable from where its folder is checked.
TEST_F(LinkTest, AQueryNeverMakesAFileOfTheFolderMissing)
{
    CTempSite site;
    const std::string root = "http://127.0.0.1:" + std::to_string(free_port());
    const std::string broken_list = site.root() + "/seeded.txt";
    const std::string command = "python3 '" + std::string(SITE_SOURCE_DIR) +
                                "/bench/make_site.py' --pages 300 --site-url " + root +
                                " --broken-list '" + broken_list + "' '" + site.root() +
                                "/site' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Paths seeded;
    for (const std::string& line : read_lines(broken_list))
    {
        const std::size_t tab = line.find('\t');
        seeded.insert("/" + line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    ASSERT_FALSE(seeded.empty());

    CHeadlessMainWindow window;
    CSiteManager manager(4);
    CSiteReadSettings settings = local_settings(site.root() + "/site");
    settings.internet_site_root = root;
    CError status;
    ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    const CReadResult r = result_of(manager);
    EXPECT_EQ(r.broken, seeded);
    std::size_t with_query = 0;
    for (const std::string& path : r.found)
        with_query += path.find("?ref=q") != std::string::npos ? 1 : 0;
    EXPECT_GT(with_query, 0u);
}
