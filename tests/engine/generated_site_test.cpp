// A generated site of every link kind, read with 1, 4 and 9 agents, dumped node by node in a
// stable order and compared with a committed dump: the graph, its lists in their order, levels,
// states, page data and counts must stay what they are while the reading is made faster.
#include "site_read_support.h"
#include "web_read_support.h"

#include "engine/bus/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace site_read;

namespace
{
constexpr int kFolders = 4;
constexpr int kPagesPerFolder = 30;

std::string page_name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "d%d/page%03d.html", i / kPagesPerFolder, i);
    return name;
}

// The pages of one folder, each with a different mix of links chosen by its number: relative,
// site-absolute and parent links, fragments, queries, self links, duplicates, mail and script
// addresses, external addresses, images (present and missing), scripts, style sheets, objects,
// applets with and without a code base, frames, forms, a refresh, a base address, image maps,
// META data and a background.
std::string page_text(int i, int pages)
{
    const int folder = i / kPagesPerFolder;
    std::ostringstream out;
    const bool frameset = i % 17 == 5;
    out << "<html><head><title>Page " << i << " &amp; more</title>\n";
    if (i % 7 == 0)
        out << "<meta name=\"author\" content=\"Author " << i % 3 << "\">\n"
            << "<meta name=\"keywords\" content=\"k" << i << "\">\n"
            << "<meta name=\"generator\" content=\"gen\">\n";
    if (i % 23 == 11)
        out << "<meta http-equiv=\"refresh\" content=\"5; url=../" << page_name((i + 3) % pages)
            << "\">\n";
    if (i % 19 == 4)
        out << "<base href=\"/d" << (folder + 1) % kFolders << "/\">\n";
    if (i % 5 == 1)
        out << "<script src=\"../js/s" << i % 4 << ".js\"></script>\n"
            << "<link rel=\"stylesheet\" href=\"/css/c" << i % 3 << ".css\">\n";
    out << "</head>\n";
    if (frameset)
    {
        out << "<frameset cols=\"50%,50%\"><frame src=\"../" << page_name((i + 1) % pages)
            << "\"><frame src=\"missing_frame" << i << ".html\"></frameset>\n</html>\n";
        return out.str();
    }
    out << "<body" << (i % 6 == 2 ? " background=\"../img/back.gif\"" : "") << ">\n";
    out << "<p>Text of page " << i << ", " << std::string(static_cast<std::size_t>(i % 9), 'x')
        << "</p>\n";
    out << "<a href=\"index.html\">folder</a>\n";
    out << "<a href=\"../index.html#top\">home</a>\n";
    out << "<a href=\"../" << page_name((i + 1) % pages) << "\">next</a>\n";
    out << "<a href=\"/" << page_name((i * 7 + 3) % pages) << "\">far</a>\n";
    out << "<a href=\"../" << page_name((i + 1) % pages) << "\">next again</a>\n";
    if (i % 4 == 0)
        out << "<a href=\"" << page_name(i).substr(3) << "\">myself</a>\n";
    if (i % 9 == 2)
        out << "<a href=\"gone" << i << ".html\">missing</a>\n"
            << "<img src=\"../img/none" << i << ".gif\">\n";
    if (i % 8 == 3)
        out << "<a href=\"mailto:p" << i % 5 << "@example.invalid\">mail</a>\n"
            << "<a href=\"javascript:void(0)\">script</a>\n"
            << "<a href=\"#local\">here</a>\n";
    if (i % 10 == 6)
        out << "<a href=\"http://example.invalid/e" << i % 4 << ".html\">out</a>\n";
    if (i % 11 == 7)
        out << "<a href=\"../../above" << i << ".html\">above</a>\n";
    if (i % 12 == 1)
        out << "<a href=\"Page" << i << ".HTML\">case</a>\n";
    if (i % 13 == 8)
        out << "<a href=\"search.cgi?q=" << i << "\">query</a>\n";
    out << "<img src=\"../img/i" << i % 5 << ".gif\" alt=\"\">\n";
    out << "<img src=\"/img/p" << i % 3 << ".png\">\n";
    if (i % 14 == 9)
        out << "<applet code=\"Clock\" codebase=\"../applets/\" archive=\"clock.jar\"></applet>\n"
            << "<applet code=\"Plain.class\"></applet>\n";
    if (i % 15 == 10)
        out << "<object data=\"../media/m" << i % 2 << ".swf\"></object>\n"
            << "<embed src=\"../media/e.mov\">\n"
            << "<iframe src=\"../" << page_name((i + 5) % pages) << "\"></iframe>\n";
    if (i % 16 == 12)
        out << "<form action=\"../cgi/send" << i % 2 << ".cgi\" method=\"post\">"
            << "<input type=\"image\" src=\"../img/button.gif\"></form>\n"
            << "<form action=\"../" << page_name((i + 2) % pages) << "\"></form>\n";
    if (i % 18 == 13)
        out << "<img src=\"../img/i1.gif\" usemap=\"#m\"><map name=\"m\">"
            << "<area href=\"../" << page_name((i + 9) % pages) << "\">"
            << "<area href=\"nowhere" << i << ".html\"></map>\n"
            << "<a href=\"../maps/m.map\"><img src=\"../img/i2.gif\" ismap></a>\n";
    out << "</body></html>\n";
    return out.str();
}

void write_generated_site(const CTempSite& site)
{
    const int pages = kFolders * kPagesPerFolder;
    std::string home = "<html><head><title>Home</title></head><body>\n";
    for (int d = 0; d < kFolders; ++d)
    {
        home += "<a href=\"d" + std::to_string(d) + "/index.html\">folder</a>\n";
        std::string index = "<html><head><title>Folder " + std::to_string(d) + "</title></head>" +
                            "<body><a name=\"top\"></a>\n";
        for (int i = d * kPagesPerFolder; i < (d + 1) * kPagesPerFolder; ++i)
            index += "<a href=\"" + page_name(i).substr(3) + "\">p</a>\n";
        index += "<a href=\"../index.html\">home</a></body></html>\n";
        site.write("d" + std::to_string(d) + "/index.html", index);
    }
    home += "<a href=\"orphans/\">a folder without a default page</a></body></html>\n";
    site.write("index.html", home);
    for (int i = 0; i < pages; ++i)
        site.write(page_name(i), page_text(i, pages));
    // A whole 16 x 16 GIF: the literal holds NUL bytes, so its length is given.
    static constexpr char kGif[] = "GIF89a\x10\x00\x10\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00"
                                   "\x00\x00\x00\x10\x00\x10\x00\x00\x02\x02D\x01\x00;";
    const std::string gif(kGif, sizeof kGif - 1);
    for (int k = 0; k < 5; ++k)
        site.write("img/i" + std::to_string(k) + ".gif", gif);
    site.write("img/back.gif", gif);
    site.write("img/button.gif", gif);
    site.write("img/p0.png", "\x89PNG\r\n\x1a\n");
    site.write("img/p1.png", "\x89PNG\r\n\x1a\n");
    for (int k = 0; k < 4; ++k)
        site.write("js/s" + std::to_string(k) + ".js", "var x = 1;\n");
    site.write("css/c0.css", "body { color: black; }\n");
    site.write("css/c2.css", "body { color: black; }\n");
    site.write("media/m0.swf", "FWS");
    site.write("applets/Clock.class", "\xca\xfe\xba\xbe");
    site.write("maps/m.map", "rect ../index.html 0,0,10,10\nrect ../d1/page031.html 0,0,5,5\n");
    site.write("orphans/lost.html", "<html><body><a href=\"../index.html\">x</a></body></html>\n");
    site.write("unlinked.html", "<html><body>nobody links here</body></html>\n");
}

std::string joined_paths(const NodeList& list, const std::string& base)
{
    std::string out;
    for (const CGraphNode* n : list)
        out += " " + portable(n->path(), base);
    return out;
}

// Every node sorted by path: its element, state, shortest level, link counts and page data, then
// its frame, outbound and contained lists in their order and its linking pages sorted (their
// order follows the order the agents read the pages in); then the counts of the read.
std::vector<std::string> graph_dump(CSiteManager& manager)
{
    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    const auto distance = link_distances(manager);
    const std::string base = manager.base_url();
    std::vector<std::pair<std::string, std::vector<std::string>>> records;
    {
        const auto lock = manager.graph().lock();
        for (const CGraphNode* node : nodes)
        {
            const CElement& e = node->element;
            const auto it = distance.find(node);
            std::ostringstream head;
            head << portable(node->path(), base) << " type " << e.get_type() << " state "
                 << static_cast<int>(node->state) << " status " << e.get_link_status() << " level "
                 << (it == distance.end() ? kUnreachedLevel : it->second) << " external "
                 << e.is_external() << " default " << e.is_default_page() << " robots "
                 << e.is_robots_excluded() << " server " << e.is_server_side() << " flags "
                 << e.get_content_flags() << " posted " << node->posted;
            std::vector<std::string> lines{head.str()};
            if (!e.get_title().empty() || !e.get_author().empty() || !e.get_generator().empty() ||
                !e.get_background().empty())
                lines.push_back("  title [" + e.get_title() + "] author [" + e.get_author() +
                                "] generator [" + e.get_generator() + "] background [" +
                                portable(e.get_background(), base) + "]");
            for (const CMetaData& m : e.meta_list())
                lines.push_back("  meta [" + m.name + "] [" + m.content + "]");
            if (!node->target().empty())
                lines.push_back("  target " + portable(node->target(), base));
            for (const std::string& alias : node->alias_names())
                lines.push_back("  alias " + portable(alias, base));
            if (!node->frames.empty())
                lines.push_back("  frames" + joined_paths(node->frames, base));
            if (!node->outbound.empty())
                lines.push_back("  outbound" + joined_paths(node->outbound, base));
            if (!node->contained.empty())
                lines.push_back("  contained" + joined_paths(node->contained, base));
            if (!node->local_calls().empty())
                lines.push_back("  calls" + joined_paths(node->local_calls(), base));
            std::vector<std::string> inbound;
            for (const CGraphNode* p : node->inbound)
                inbound.push_back(portable(p->path(), base));
            std::sort(inbound.begin(), inbound.end());
            if (!inbound.empty())
            {
                std::string text = "  inbound";
                for (const std::string& p : inbound)
                    text += " " + p;
                lines.push_back(text);
            }
            records.emplace_back(portable(node->path(), base), std::move(lines));
        }
    }
    std::sort(records.begin(), records.end());
    std::vector<std::string> dump;
    for (const auto& r : records)
        dump.insert(dump.end(), r.second.begin(), r.second.end());
    for (const std::string& line : statistics_lines(manager))
        dump.push_back(line);
    return dump;
}

// The messages of the read in order, with their values where they carry numbers (the others carry
// tickets of texts, which differ from read to read).
std::vector<std::string> event_lines(const CHeadlessMainWindow& window)
{
    std::vector<std::string> lines;
    for (const auto& m : window.received())
    {
        std::ostringstream line;
        line << std::hex << "0x" << m.message << std::dec;
        switch (m.message)
        {
        case kMsgStatistics:
        case kMsgNewLevel:
        case kMsgReadDone:
        case kMsgAgentEnded:
        case kMsgSiteKnown:
            line << " " << m.wparam << " " << m.lparam;
            break;
        default:
            break;
        }
        lines.push_back(line.str());
    }
    return lines;
}

// Only the statistics: which agent reads which page first changes the other events' number.
std::vector<std::string> sorted_statistics(const std::vector<std::string>& events)
{
    std::vector<std::string> out;
    std::ostringstream prefix;
    prefix << std::hex << "0x" << kMsgStatistics << " ";
    for (const std::string& e : events)
        if (e.starts_with(prefix.str()))
            out.push_back(e);
    std::sort(out.begin(), out.end());
    return out;
}

class GeneratedSite : public CSiteReadTest, public ::testing::WithParamInterface<int>
{
};

// How many nodes have the extras record and how many its rare records; each is made only for
// the nodes that hold one of its records (expected here node by node).
struct CRecordsMade
{
    std::size_t extras = 0;
    std::size_t rare = 0;
};
CRecordsMade records_made(CSiteManager& manager)
{
    CRecordsMade made;
    manager.graph().for_each_node(
        [&](const CGraphNode& node)
        {
            const CHTTPRequestData fetch = node.request_data();
            const bool holds_rare = !node.alias_names().empty() || !node.local_calls().empty() ||
                                    !node.tessals().empty() || node.image_data() != CImageData{};
            const bool holds = holds_rare || !node.target().empty() ||
                               node.read_deadline() != std::chrono::steady_clock::time_point{} ||
                               fetch.request_time() != CTimeStamp{} ||
                               fetch.read_end_time() != CTimeStamp{};
            EXPECT_EQ(node.has_extras(), holds) << node.path();
            EXPECT_EQ(node.has_rare_records(), holds_rare) << node.path();
            made.extras += node.has_extras() ? 1 : 0;
            made.rare += node.has_rare_records() ? 1 : 0;
        });
    return made;
}

class GeneratedSiteOverHttp : public web_read::CWebReadTest,
                              public ::testing::WithParamInterface<int>
{
protected:
    // Reads the site nginx serves with the agents: its graph dump and statistics events.
    void read(const CNginxServer& nginx, int agents, std::vector<std::string>& dump,
              std::vector<std::string>& statistics)
    {
        CHeadlessMainWindow window;
        CSiteManager manager(agents);
        CError status;
        ASSERT_TRUE(manager.Initialize(web_read::http_settings(nginx.http_url("/index.html")),
                                       kAccessHTTP, status))
            << status.get_code();
        ASSERT_TRUE(wait_for_read(manager, window));
        EXPECT_EQ(window.count_of(kMsgReadDone), 1u);
        EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
        dump = graph_dump(manager);
        statistics = sorted_statistics(event_lines(window));
        // Over HTTP every fetched node keeps its time stamps, but few the rare records.
        const CRecordsMade made = records_made(manager);
        EXPECT_GT(made.extras, made.rare);
        EXPECT_LT(made.rare * 4, manager.graph().node_count());
    }
};
} // namespace

TEST_P(GeneratedSite, ReadsToTheCommittedDump)
{
    CTempSite site;
    write_generated_site(site);
    CHeadlessMainWindow window;
    CSiteManager manager(GetParam());
    CError status;
    CSiteReadSettings settings = local_settings(site.root());
    ASSERT_TRUE(manager.Initialize(settings, kAccessLocalFolder, status))
        << status.get_code() << " " << status.get_subject();
    ASSERT_TRUE(wait_for_read(manager, window));
    expect_lines(graph_dump(manager), fixture_folder("generated") + "/expected_dump.txt");
    // The rarely used records are made only for the nodes that hold one of them.
    const CRecordsMade made = records_made(manager);
    EXPECT_LT(made.extras * 4, manager.graph().node_count()) << "most nodes need none";
    // One agent reads breadth first, so its levels are the shortest link paths.
    if (GetParam() == 1)
    {
        EXPECT_EQ(node_lines(manager, false), node_lines(manager, true));
    }
    EXPECT_EQ(window.count_of(kMsgReadDone), 1u);
    EXPECT_EQ(window.count_of(kMsgReadFailed), 0u);
    // One agent gives one order of events; any number of agents the same statistics.
    const std::string events_file = fixture_folder("generated") + "/expected_events.txt";
    const std::vector<std::string> events = event_lines(window);
    if (GetParam() == 1)
        expect_lines(events, events_file);
    else
        EXPECT_EQ(sorted_statistics(events), sorted_statistics(read_lines(events_file)));
}

INSTANTIATE_TEST_SUITE_P(Agents, GeneratedSite, ::testing::Values(1, 4, 9));

// Over HTTP the agents take requests made ahead of them: with any number of agents the graph,
// its states and the statistics are those of one agent, twice in a row.
TEST_P(GeneratedSiteOverHttp, AnyNumberOfAgentsGivesTheGraphOfOne)
{
    CTempSite site;
    write_generated_site(site);
    web_read::open_for_nginx(site.root());
    static CTestFolder* folder = new CTestFolder();
    static const CTestCertificates certificates = make_test_certificates(folder->path());
    ASSERT_TRUE(certificates.made);
    CNginxServer nginx(site.root(), certificates, free_port(), free_port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();
    std::vector<std::string> one_dump;
    std::vector<std::string> one_statistics;
    read(nginx, 1, one_dump, one_statistics);
    EXPECT_GT(one_dump.size(), 100u);
    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::string> dump;
        std::vector<std::string> statistics;
        read(nginx, GetParam(), dump, statistics);
        EXPECT_EQ(dump, one_dump);
        EXPECT_EQ(statistics, one_statistics);
    }
}

INSTANTIATE_TEST_SUITE_P(Agents, GeneratedSiteOverHttp, ::testing::Values(1, 4, 9));
