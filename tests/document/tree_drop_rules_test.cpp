// tree_drop_rules_test.cpp: the effect of a drag over the tree, and the checks of files and
// folders dropped from the file manager, on real folders and symbolic links.
#include "document/tree_drop_rules.h"

#include "tests/engine/site_read_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Each row is one combination of where the drag started, which button is held and whether Ctrl is
// down. Ctrl turns a move into a copy only for a left-button drag inside the tree; with the right
// button it changes nothing. Drags from outside copy with either button.
TEST(TreeDragEffect, OutsideAlwaysCopiesInsideCtrlCopies)
{
    const struct
    {
        bool outside, right, ctrl;
        int effect;
    } cases[] = {
        {true, false, false, kDropCopy},  {true, true, false, kDropCopy},
        {false, false, false, kDropMove}, {false, false, true, kDropCopy},
        {false, true, true, kDropMove}, // the right button asks with its menu instead
        {false, true, false, kDropMove},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree_drag_effect(c.outside, c.right, c.ctrl), c.effect)
            << c.outside << c.right << c.ctrl;
}

// The layout gives each rule something to catch: the site is home/site, home/other is a sibling
// inside the same parent, and secret lies outside home altogether. GoogleTest builds a new fixture
// object for each test, so SetUp writes this tree again every time.
class OutsideDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp.write("home/site/index.html", "i");
        temp.write("home/site/docs/a.html", "a");
        temp.write("home/other/page.html", "p");
        temp.write("home/other/img/logo.gif", "g");
        temp.write("secret/passwords.txt", "s");
        site = temp.native("home/site");
    }
    std::string at(const std::string& name) const { return temp.native(name); }
    // Both names are relative to the temporary root, target first as in create_symlink. The
    // overload used here throws when the link cannot be made, so the test fails at once instead of
    // running on without its link.
    void link(const std::string& target, const std::string& name) const
    {
        fs::create_symlink(at(target), at(name));
    }

    site_read::CTempSite temp;
    std::string site;
};

TEST_F(OutsideDrop, FilesFromElsewhereAreCopiedAndSiteFilesStayInside)
{
    // The destination is a path within the site, while the dropped items are native paths as a
    // file manager would give them.
    const COutsideDrop drop = check_outside_drop(
        site, "/docs",
        {at("home/other/page.html"), at("home/other/img"), at("home/site/index.html")});
    ASSERT_FALSE(drop.refused) << drop.message;
    // A dropped folder counts as one item: page.html and img make two, and img/logo.gif is not
    // listed by itself.
    EXPECT_EQ(drop.outside_items.size(), 2u);
    // An item already in the site comes back as a site path, with the native prefix of the site's
    // folder cut off.
    EXPECT_EQ(drop.site_items, std::vector<std::string>{"/index.html"});
}

TEST_F(OutsideDrop, RefusedDrops)
{
    // This link affects only the row that drops the whole of home/other. The row that drops
    // home/other/page.html is refused for its destination instead.
    link("secret", "home/other/escape");      // a folder's link that leads out of it
    link("secret", "home/site/outside-link"); // a destination that leaves the site
    // The folder must exist first, since creating a link does not create its parent folders.
    fs::create_directories(at("home/withlink"));
    link("secret/passwords.txt", "home/withlink/p.txt");
    const struct
    {
        const char* what;
        std::string destination;
        std::vector<std::string> dropped;
        const char* message;
    } cases[] = {
        {"a folder that holds the site", "/docs", {at("home")}, "holds the site itself"},
        {"the site's folder itself", "/docs", {site}, "holds the site itself"},
        {"a folder onto itself", "/docs", {at("home/site/docs")}, "onto itself"},
        {"a folder with a link out of it", "/", {at("home/other")}, "leads out of it"},
        {"a folder with a linked file", "/", {at("home/withlink")}, "leads out of it"},
        {"a destination through a link",
         "/outside-link",
         {at("home/other/page.html")},
         "only be copied into the site's folder"},
        {"a destination above the site",
         "/../other",
         {at("secret/passwords.txt")},
         "only be copied into the site's folder"},
        {"a missing file", "/", {at("home/nothing.html")}, "cannot be found"},
    };
    // EXPECT is used throughout the loop, so one failing row does not hide the others. Each row
    // looks for just a part of the message, enough to tell which rule refused the drop.
    for (const auto& c : cases)
    {
        const COutsideDrop drop = check_outside_drop(site, c.destination, c.dropped);
        EXPECT_TRUE(drop.refused) << c.what;
        EXPECT_NE(drop.message.find(c.message), std::string::npos)
            << c.what << ": " << drop.message;
        // A refusal is all or nothing: both lists must be empty, so a caller cannot carry out part
        // of a refused drop.
        EXPECT_TRUE(drop.outside_items.empty() && drop.site_items.empty()) << c.what;
    }
}

// A link dropped by itself is followed, unlike a link found inside a dropped folder, which gets
// the whole drop refused when it leads out of that folder.
TEST_F(OutsideDrop, ADroppedLinkStandsForWhatItLeadsTo)
{
    link("home/other/page.html", "home/shortcut.html");
    link("home/site/docs", "home/docs-link");
    const COutsideDrop drop =
        check_outside_drop(site, "/", {at("home/shortcut.html"), at("home/docs-link")});
    ASSERT_FALSE(drop.refused) << drop.message;
    // The expected path goes through canonical too, because the temporary folder's own path may
    // contain links and would then differ from the resolved one.
    EXPECT_EQ(drop.outside_items,
              std::vector<std::string>{fs::canonical(at("home/other/page.html")).string()});
    // The link lies outside the site but its target is inside, so the item is sorted by its
    // target. The leading space marks the path as a folder.
    EXPECT_EQ(drop.site_items, std::vector<std::string>{" /docs"});
}
} // namespace
