// After a repair operation the site's reading follows it: its link graph and deployment tree
// show what a fresh read of the folder shows, without the site being read again.
#include "maintenance/site_update.h"

#include "tests/maintenance/maintenance_support.h"

#include <algorithm>

using namespace maintenance_test;

namespace
{
// The links mix relative, parent-relative and root-relative forms, so an operation must rewrite
// each kind: after moving /docs/a.html to /a2.html, "../img/x.png" has to become "img/x.png". Two
// targets are absent from the start, /missing.html and /docs/gone.html, so there are broken links
// before any operation runs.
const Files kSite = {
    {"/index.html",
     "<a href=\"docs/a.html\">a</a><a href=\"docs/b.html\">b</a>"
     "<a href=\"missing.html\">m</a><img src=\"img/x.png\"><a href=\"other.html\">o</a>"},
    {"/docs/a.html",
     "<a href=\"b.html\">b</a><img src=\"../img/x.png\"><a href=\"/index.html\">i</a>"},
    {"/docs/b.html", "<a href=\"a.html\">a</a><a href=\"gone.html\">g</a>"},
    {"/img/x.png", "png"},
    {"/other.html", "<a href=\"/docs/a.html\">a</a><a href=\"img/x.png\">x</a>"},
};

// Turns a manager's reading into sorted text lines, so that two managers reading the same folder
// can be compared with one equality check.
class SiteUpdate : public CSiteFixture
{
protected:
    /// Every link as "page list target link-status", and every file the tree holds; sorted.
    static std::vector<std::string> graph_lines(CSiteManager& manager)
    {
        std::vector<std::string> lines;
        NodeList nodes;
        manager.graph().filtered_nodes(nodes, all_elements_filter, false);
        const std::string base = manager.base_url();
        {
            // The lock covers the walk over the node pointers. Its scope ends before
            // site_file_list_of below takes the lock itself.
            const auto lock = manager.graph().lock();
            for (const CGraphNode* page : nodes)
                for (const NodeList* list : {&page->frames, &page->outbound, &page->contained})
                    for (const CGraphNode* target : *list)
                        lines.push_back(site_read::portable(
                            page->path() + " -> " + target->path() + " " +
                                std::to_string(target->element.get_link_status()),
                            base));
        }
        // These lines hold no " -> ", which is how the test tells them from link lines.
        for (const std::string& file : site_file_list_of(manager))
            lines.push_back("file " + file);
        // The order of the nodes in a graph is not part of the comparison. Sorting keeps duplicate
        // lines, so a differing count still shows.
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Starts from the graph's nodes and keeps those with a file record, so a path must be known to
    // both the graph and the tree to be listed.
    static std::vector<std::string> site_file_list_of(CSiteManager& manager)
    {
        std::vector<std::string> files;
        NodeList nodes;
        manager.graph().filtered_nodes(nodes, all_elements_filter, false);
        const auto lock = manager.graph().lock();
        for (const CGraphNode* node : nodes)
            if (manager.has_file_record(node->path()))
                files.push_back(node->path());
        return files;
    }
    static std::set<std::string> broken_links(CSiteManager& manager)
    {
        std::set<std::string> broken;
        // The space before the number makes the whole status match: a status of 12 would not pass
        // for 2.
        for (const std::string& line : graph_lines(manager))
            if (line.ends_with(" " + std::to_string(kLinkBroken)))
                broken.insert(line);
        return broken;
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return. The wait must
    // succeed before the graph is looked at.
    void read(CSiteManager& manager)
    {
        CError status;
        ASSERT_TRUE(
            manager.Initialize(site_read::local_settings(site.root), kAccessLocalFolder, status));
        ASSERT_TRUE(site_read::wait_for_read(manager, m_window));
    }

    CHeadlessMainWindow m_window;
};

TEST_F(SiteUpdate, AfterEachOperationTheGraphIsWhatAFreshReadFinds)
{
    const std::string stub = temp_path("stub.htm");
    std::ofstream(stub) << "<a href=\"%new_URL%\">moved</a>";
    CLinkOptions no_fix;
    no_fix.fix_links = false;
    CLinkOptions with_stub;
    with_stub.leave_stub = true;
    with_stub.stub_template = stub;
    using Kind = CSiteChange::Kind;
    // The change and the call are written separately and must describe the same operation.
    // rename_item takes the bare name "y.png", for example, while its change holds the full path
    // "/img/y.png".
    const struct
    {
        const char* name;
        CSiteChange change;
        std::function<COperationResult(const CSiteContext&)> run;
    } cases[] = {
        {"move a folder",
         {Kind::Move, "/docs", "/guide"},
         [](const CSiteContext& s) { return move_item(s, "/docs", "/guide", {}); }},
        {"move without fixing",
         {Kind::Move, "/docs/a.html", "/a2.html"},
         [&](const CSiteContext& s) { return move_item(s, "/docs/a.html", "/a2.html", no_fix); }},
        {"move leaving a stub",
         {Kind::Move, "/docs/a.html", "/moved.html"},
         [&](const CSiteContext& s)
         { return move_item(s, "/docs/a.html", "/moved.html", with_stub); }},
        {"rename an image",
         {Kind::Move, "/img/x.png", "/img/y.png"},
         [](const CSiteContext& s) { return rename_item(s, "/img/x.png", "y.png", {}); }},
        {"copy a folder",
         {Kind::Copy, "/docs", "/docs2"},
         [](const CSiteContext& s) { return copy_item(s, "/docs", "/docs2", {}); }},
        {"delete a page",
         {Kind::Delete, "/docs/b.html", ""},
         [](const CSiteContext& s) { return delete_item(s, "/docs/b.html", {}); }},
        {"fix a link",
         {Kind::Rewrite, "", ""},
         [](const CSiteContext& s) { return fix_link(s, "/missing.html", "/other.html"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case alters the files, so both folders are emptied and the site is written anew; no
        // case sees the result of the one before.
        std::filesystem::remove_all(site.root);
        std::filesystem::remove_all(site.undo_folder);
        write(kSite);
        CSiteManager manager(1);
        read(manager);
        // The manager lives for one pass of the loop, so the context is pointed at the new one
        // before the operation uses it.
        site.manager = &manager;
        // Taken now, because the update below changes this same manager.
        const std::set<std::string> broken_before = broken_links(manager);
        const COperationResult result = c.run(site);
        ASSERT_TRUE(result.ok()) << result.message;
        CError status;
        ASSERT_TRUE(update_site_after(site, manager, c.change, result, status))
            << status.get_message();

        // Reads the folder as the operation left it, giving the expected side of the comparison.
        CSiteManager fresh(1);
        read(fresh);
        // A fresh read reads only the pages links lead to; the reading that followed the
        // operation still knows the links of a page nothing links to any more (a stub page, a
        // copy, a page moved without its links fixed). Those aside, both are the same.
        const std::vector<std::string> expected = graph_lines(fresh);
        std::set<std::string> read_pages;
        // The part before the arrow is the page that was read: "/index.html -> /img/x.png 1" gives
        // "/index.html".
        for (const std::string& line : expected)
            if (line.find(" -> ") != std::string::npos)
                read_pages.insert(line.substr(0, line.find(" -> ")));
        std::vector<std::string> got;
        for (const std::string& line : graph_lines(manager))
        {
            // File lines are compared in every case. A link line is set aside only if the fresh
            // read has no links from its page, and then that page must have no inbound links.
            const std::size_t arrow = line.find(" -> ");
            if (arrow == std::string::npos || read_pages.count(line.substr(0, arrow)) != 0)
                got.push_back(line);
            else
                EXPECT_FALSE(manager.has_inbound_links(line.substr(0, arrow), status)) << line;
        }
        // Filtering kept the sorted order, so the two lists can be compared directly.
        EXPECT_EQ(got, expected);
        // A move whose links are fixed breaks none (a broken link inside a moved folder moves
        // with it).
        if (c.change.kind == Kind::Move && c.name != std::string("move without fixing"))
        {
            // Counts are compared, not the lines, because paths may change: "/docs/b.html ->
            // /docs/gone.html" becomes "/guide/b.html -> /guide/gone.html" and is still one broken
            // link.
            EXPECT_EQ(broken_links(manager).size(), broken_before.size());
        }
    }
}
} // namespace
