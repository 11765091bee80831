// What the link-fixing dialog counts before a file operation: the links to the items from other
// files (and which files hold them), and the links inside the items the operation rewrites.
#include "maintenance/site_operations.h"

#include "tests/maintenance/maintenance_support.h"

using namespace maintenance_test;

namespace
{
// Adds nothing to CSiteFixture; it only gives these tests their own suite name.
class LinkRepairPreview : public CSiteFixture
{
};

// The cases share one site and need no reset between them, because a preview only counts.
TEST_F(LinkRepairPreview, CountsTheLinksToTheItemsAndInsideThem)
{
    const Files site_files = {
        {"/index.html", "<a href=\"docs/a.html\">a</a><a href=\"docs/a.html#x\">a</a>"
                        "<img src=\"docs/b.html\"><a href=\"other.html\">o</a>"},
        {"/other.html", "<a href=\"/docs/a.html\">a</a>"},
        {"/docs/a.html", "<a href=\"b.html\">b</a><a href=\"../index.html\">i</a>"},
        {"/docs/b.html", "<a href=\"a.html\">a</a>"},
        {"/style.css", "body { background: url(docs/a.html) }"},
    };
    write(site_files);
    const std::string stub = temp_path("stub.htm");
    // The temporary stream closes at the end of the statement, so the template is complete before
    // a preview reads it. It lies beside the site folder and so stays out of files_in().
    std::ofstream(stub) << "%new_URL%";
    using Operation = CLinkRepairPreview::Operation;
    const struct
    {
        const char* name;
        Operation operation;
        std::pair<std::string, std::string> item;
        // code is the expected operation number, links counts links from other files and own those
        // inside the item that need rewriting. Moving /docs gives 3 + 1 + 1 = 5 and own 1: only
        // ../index.html changes, as the two pages inside move together. Copying leaves the
        // original in place, so links is 0, but both relative links of the copy need a new value.
        int code, links, own;
        // Holds a heading entry with count 0 next to one entry for each file with links to the
        // item.
        std::map<std::string, int> affected;
    } cases[] = {
        {"folder moved deeper",
         Operation::Move,
         {"/docs", "/deep/guide"},
         0,
         5,
         1,
         {{"When moving /docs", 0}, {"/index.html", 3}, {"/other.html", 1}, {"/style.css", 1}}},
        {"page renamed",
         Operation::Rename,
         {"/docs/a.html", "/docs/c.html"},
         0,
         5,
         0,
         {{"When renaming /docs/a.html", 0},
          {"/index.html", 2},
          {"/other.html", 1},
          {"/style.css", 1},
          {"/docs/b.html", 1}}},
        {"page deleted",
         Operation::Delete,
         {"/docs/b.html", ""},
         1,
         2,
         0,
         {{"When deleting /docs/b.html", 0}, {"/index.html", 1}, {"/docs/a.html", 1}}},
        {"page copied up",
         Operation::Copy,
         {"/docs/a.html", "/a.html"},
         2,
         0,
         2,
         {{"When copying /docs/a.html", 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CLinkRepairPreview p = preview_link_repair(site, c.operation, {c.item}, stub);
        EXPECT_EQ(p.item_count, 1);
        EXPECT_EQ(p.operation, c.code);
        EXPECT_EQ(p.link_count, c.links);
        EXPECT_EQ(p.own_link_count, c.own);
        EXPECT_EQ(p.affected_files, c.affected);
        // The heading entry is not a file, hence one less than the map's size.
        EXPECT_EQ(p.affected_file_count(), static_cast<int>(c.affected.size()) - 1);
        EXPECT_TRUE(p.moved_page_allowed);
    }
    // Nothing is written, and without a readable template no moved-page notice is offered.
    EXPECT_EQ(files_in(), site_files);
    EXPECT_FALSE(
        preview_link_repair(site, Operation::Move, {{"/docs", "/d"}}, "").moved_page_allowed);
    EXPECT_FALSE(
        preview_link_repair(site, Operation::Move, {{"/docs", "/d"}}, temp_path("none.htm"))
            .moved_page_allowed);

    // Two items moved together: the links between them stay right, and neither counts as
    // another file's.
    const CLinkRepairPreview both =
        preview_link_repair(site, Operation::Move,
                            {{"/docs/a.html", "/x/a.html"}, {"/docs/b.html", "/x/b.html"}}, stub);
    EXPECT_EQ(both.item_count, 2);
    // /index.html has three links to the pair, /other.html and /style.css one each.
    EXPECT_EQ(both.link_count, 5);
    // The link to ../index.html also stays right, since /x is as deep as /docs.
    EXPECT_EQ(both.own_link_count, 0);
    EXPECT_EQ(both.affected_file_count(), 3);
}
} // namespace
