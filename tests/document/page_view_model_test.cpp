// The Page View's model without a display: choosing the centre page, the column limit and
// de-duplication, frames first, the filter bits, expanding and collapsing on both sides, the
// rebuild, the layout at zoom 1 and in fit mode, and the box texts.
#include "document/page_view_model.h"

#include "core/site_values.h"
#include "platform/string_table.h"
#include "tests/engine/site_read_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace et = element_type;

class PageViewModel : public site_read::CSiteReadTest
{
protected:
    void SetUp() override
    {
        CSiteReadTest::SetUp();
        load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt");
        set_site_roots("C:/site", "C:/site");
        set_case_sensitive(1);
        manager.set_base_url("C:/site");
        manager.set_site_root("C:/site");
        manager.set_starting_page("/index.html");
        model.set_site_manager(&manager);
        model.set_site_address("C:/site/index.html");
    }
    void TearDown() override
    {
        model.set_site_manager(nullptr);
        set_site_roots("", "");
        CSiteReadTest::TearDown();
    }

    CGraphNode* put(const std::string& path, int type = et::kHTMLPage, bool external = false)
    {
        CElement e;
        e.set_path(path);
        e.set_type(type);
        e.set_link_status(kLinkFound);
        e.set_external(external);
        CError err;
        CGraphNode* node = manager.graph().node_for_element(e, err, false);
        EXPECT_NE(node, nullptr) << path;
        const auto lock = manager.graph().lock();
        node->state = NodeState::Done;
        return node;
    }
    void link(CGraphNode* page, CGraphNode* target,
              NodeList CGraphNode::*list = &CGraphNode::outbound)
    {
        const auto lock = manager.graph().lock();
        (page->*list).push_back(target);
        target->add_inbound(page);
    }
    std::vector<std::string> paths(int column) const
    {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(model.page_view_column_size(column)));
        for (int row = 0; row < model.page_view_column_size(column); ++row)
            out.push_back(model.page_view_node(column, row)->path());
        return out;
    }
    CPageViewNode* find(int column, const std::string& path) const
    {
        for (int row = 0; row < model.page_view_column_size(column); ++row)
            if (model.page_view_node(column, row)->path() == path)
                return model.page_view_node(column, row);
        return nullptr;
    }
    // A chain of pages each linking to the next: /c0.html -> /c1.html -> ...
    std::vector<CGraphNode*> chain(int count)
    {
        std::vector<CGraphNode*> nodes;
        nodes.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            nodes.push_back(put("/c" + std::to_string(i) + ".html"));
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
            link(nodes[i], nodes[i + 1]);
        return nodes;
    }

    CSiteManager manager{1};
    CPageViewModel model;
};

TEST_F(PageViewModel, TheCentrePageComesFromTheStartingPageOrAPathWrittenEitherWay)
{
    CGraphNode* index = put("/index.html");
    CGraphNode* about = put("/docs/about.html");
    link(index, about);
    ASSERT_EQ(model.select_page("NoSelection"), 1);
    EXPECT_EQ(model.column_count(), 3);
    EXPECT_EQ(model.centre_column(), 1);
    EXPECT_EQ(paths(1), std::vector<std::string>{"/index.html"});
    EXPECT_EQ(paths(2), std::vector<std::string>{"/docs/about.html"});
    EXPECT_EQ(model.selected_node(), model.page_view_node(1, 0));
    EXPECT_EQ(model.selected_path(), "C:/site/index.html");

    ASSERT_EQ(model.select_page("\\docs\\about.html"), 1);
    EXPECT_EQ(paths(1), std::vector<std::string>{"/docs/about.html"});
    EXPECT_EQ(paths(0), std::vector<std::string>{"/index.html"});
    EXPECT_EQ(model.page_view_node(0, 0)->kind, kNodeInbound);
    EXPECT_EQ(model.page_view_node(0, 0)->has_outbound(), 1);

    // An unknown page, or no open site, leaves the picture as it was.
    EXPECT_EQ(model.select_page("/missing.html"), 0);
    EXPECT_EQ(paths(1), std::vector<std::string>{"/docs/about.html"});
    model.set_site_address("");
    EXPECT_EQ(model.select_page("/index.html"), 0);
    EXPECT_EQ(paths(1), std::vector<std::string>{"/docs/about.html"});
}

TEST_F(PageViewModel, AColumnStopsAfterTwoHundredEntriesDuplicatesIncluded)
{
    CGraphNode* target = put("/index.html");
    for (int i = 0; i < 250; ++i)
        link(put("/in" + std::to_string(i) + ".html"), target);
    ASSERT_EQ(model.select_page("/index.html"), 1);
    EXPECT_EQ(model.page_view_column_size(0), 200);
    EXPECT_EQ(model.build_page_column(5, 0, model.page_view_node(1, 0)->element()), 1);

    // Fifty pages that link twice each come first: their second links still count.
    CGraphNode* other = put("/other.html");
    for (int i = 0; i < 50; ++i)
    {
        CGraphNode* page = put("/twice" + std::to_string(i) + ".html");
        link(page, other);
        link(page, other);
    }
    for (int i = 0; i < 150; ++i)
        link(put("/in" + std::to_string(i) + ".html"), other);
    ASSERT_EQ(model.select_page("/other.html"), 1);
    EXPECT_EQ(model.page_view_column_size(0), 50 + 100);
}

TEST_F(PageViewModel, DuplicatesShowOnceUnlessTheFilterAllowsThemAndFramesComeFirst)
{
    CGraphNode* index = put("/index.html");
    CGraphNode* page = put("/page.html");
    CGraphNode* frame = put("/frame.html");
    CGraphNode* picture = put("/logo.gif", et::kGIF);
    link(index, page);
    link(index, page);
    link(index, picture, &CGraphNode::contained);
    link(index, frame, &CGraphNode::frames);
    ASSERT_EQ(model.select_page("/index.html"), 1);
    EXPECT_EQ(paths(2), (std::vector<std::string>{"/frame.html", "/page.html", "/logo.gif"}));
    EXPECT_EQ(model.page_view_node(2, 0)->element().get_type(), et::kType26);
    EXPECT_EQ(model.page_view_node(2, 1)->element().get_type(), et::kHTMLPage);

    model.apply_page_view_filter(kDefaultPageViewFilter | kPageViewDuplicates);
    EXPECT_FALSE(model.deduplicates());
    EXPECT_EQ(paths(2),
              (std::vector<std::string>{"/frame.html", "/page.html", "/page.html", "/logo.gif"}));
}

TEST_F(PageViewModel, FilterBitsHideImagesUnknownFilesAndExternalLinks)
{
    CGraphNode* index = put("/index.html");
    link(index, put("/page.html"));
    link(index, put("/photo.jpg", et::kJPEG), &CGraphNode::contained);
    link(index, put("/data.xyz", et::kUnclassified));
    link(index, put("http://elsewhere.test/", et::kHTMLPage, true));
    ASSERT_EQ(model.select_page("/index.html"), 1);
    EXPECT_EQ(paths(2), (std::vector<std::string>{"/page.html", "/data.xyz",
                                                  "http://elsewhere.test/", "/photo.jpg"}));
    model.apply_page_view_filter(0);
    EXPECT_EQ(paths(2), std::vector<std::string>{"/page.html"});
    model.apply_page_view_filter(kPageViewImages);
    EXPECT_EQ(paths(2), (std::vector<std::string>{"/page.html", "/photo.jpg"}));
}

TEST_F(PageViewModel, ExpandingAndCollapsingOnTheLeftMovesTheCentre)
{
    // /c0 -> /c1 -> /c2 -> /c3 -> /c4: with /c4 in the centre the inbound side is the chain.
    chain(5);
    ASSERT_EQ(model.select_page("/c4.html"), 1);
    ASSERT_EQ(model.expand_node(model.page_view_node(0, 0)), 1); // /c3
    EXPECT_EQ(model.column_count(), 4);
    EXPECT_EQ(model.centre_column(), 2);
    EXPECT_EQ(paths(0), std::vector<std::string>{"/c2.html"});
    ASSERT_EQ(model.expand_node(model.page_view_node(0, 0)), 1); // /c2
    ASSERT_EQ(model.column_count(), 5);
    ASSERT_EQ(model.centre_column(), 3);
    EXPECT_EQ(paths(0), std::vector<std::string>{"/c1.html"});

    // The box in column 2 (/c3): columns 0 and 1 go, its column becomes 1, its links column 0.
    CPageViewNode* c3 = model.page_view_node(2, 0);
    ASSERT_EQ(c3->path(), "/c3.html");
    ASSERT_EQ(model.expand_node(c3), 1);
    EXPECT_EQ(model.column_count(), 4);
    EXPECT_EQ(model.centre_column(), 2);
    EXPECT_EQ(c3->column, 1);
    EXPECT_EQ(paths(0), std::vector<std::string>{"/c2.html"});
    for (int c = 0; c < model.column_count(); ++c)
        for (int row = 0; row < model.page_view_column_size(c); ++row)
            EXPECT_EQ(model.page_view_node(c, row)->column, c);

    // Collapsing it drops everything left of it.
    ASSERT_EQ(model.collapse_node(c3), 1);
    EXPECT_EQ(model.column_count(), 3);
    EXPECT_EQ(model.centre_column(), 1);
    EXPECT_EQ(c3->column, 0);
    EXPECT_EQ(c3->expanded, 0);
}

TEST_F(PageViewModel, ExpandingOnTheRightAddsOneColumnUpToThirty)
{
    const std::vector<CGraphNode*> nodes = chain(40);
    ASSERT_EQ(model.select_page("/c0.html"), 1);
    EXPECT_EQ(model.column_count(), 2 + 1); // the empty inbound column counts
    while (model.column_count() < kPageViewColumns)
    {
        const int last = model.column_count() - 1;
        ASSERT_EQ(model.expand_node(model.page_view_node(last, 0)), 1);
    }
    EXPECT_EQ(paths(29), std::vector<std::string>{"/c28.html"});
    EXPECT_EQ(model.expand_node(model.page_view_node(29, 0)), 0);
    EXPECT_EQ(model.column_count(), kPageViewColumns);

    // Expanding a box further in removes every column right of it and adds one of its links.
    CPageViewNode* c3 = model.page_view_node(4, 0);
    ASSERT_EQ(c3->path(), "/c3.html");
    model.collapse_node(c3);
    EXPECT_EQ(model.column_count(), 5);
    EXPECT_EQ(c3->expanded, 0);
    ASSERT_EQ(model.expand_node(c3), 1);
    EXPECT_EQ(model.column_count(), 6);
    EXPECT_EQ(paths(5), std::vector<std::string>{"/c4.html"});
    EXPECT_EQ(model.first_expanded_row(4), 0);
}

TEST_F(PageViewModel, ARebuildKeepsExpansionsAndSelectionAndDropsColumnsWhoseBoxIsHidden)
{
    CGraphNode* index = put("/index.html");
    CGraphNode* page = put("/page.html");
    CGraphNode* picture = put("/pic.gif", et::kGIF);
    CGraphNode* deeper = put("/deeper.html");
    link(index, page);
    link(index, picture, &CGraphNode::contained);
    link(page, deeper);
    link(picture, put("/never.html")); // a picture that links, so that it can be expanded
    ASSERT_EQ(model.select_page("/index.html"), 1);
    ASSERT_EQ(model.expand_node(find(2, "/page.html")), 1);
    model.set_selected_node(find(3, "/deeper.html"));
    model.rebuild_page_view();
    EXPECT_EQ(model.column_count(), 4);
    EXPECT_EQ(find(2, "/page.html")->expanded, 1);
    ASSERT_NE(model.selected_node(), nullptr);
    EXPECT_EQ(model.selected_node()->path(), "/deeper.html");

    // With the picture's column expanded, hiding images leaves its links unattached.
    ASSERT_EQ(model.expand_node(find(2, "/pic.gif")), 1);
    model.set_selected_node(find(3, "/never.html"));
    model.apply_page_view_filter(kPageViewUnknown);
    EXPECT_EQ(model.column_count(), 3);
    EXPECT_EQ(paths(2), std::vector<std::string>{"/page.html"});
    EXPECT_EQ(model.selected_node(), model.page_view_node(1, 0));
}

TEST_F(PageViewModel, TheCanvasAtZoomOneAndTheCentreBoxPlace)
{
    CGraphNode* index = put("/index.html");
    for (int i = 0; i < 10; ++i)
        link(index, put("/p" + std::to_string(i) + ".html"));
    model.set_client_size(100, 100);
    ASSERT_EQ(model.select_page("/index.html"), 1);
    EXPECT_EQ(model.canvas_width(), 3 * 190 + 64);
    EXPECT_EQ(model.canvas_height(), 10 * 32 + 64);
    EXPECT_EQ(model.canvas_width(), 634);
    EXPECT_EQ(model.canvas_height(), 384);
    const CPageViewNode* centre = model.page_view_node(1, 0);
    EXPECT_EQ(centre->x, 634 / 2 - 95);
    // A box's y is where its step begins: the centre's one step of 24 starts 12 above the middle.
    EXPECT_EQ(centre->y, 192 - 12);
    EXPECT_EQ(centre->get_box(), (CPageRect{centre->x, 180 - 64, centre->x + 168, 180 + 64}));
    EXPECT_EQ(model.centre_point(), (CPagePoint{centre->x + 84, 180}));
    // Paths without blanks step by 24: ten boxes take 240, centred on the canvas.
    EXPECT_EQ(model.page_view_node(2, 0)->y, 192 - 120);
    EXPECT_EQ(model.page_view_node(2, 1)->y, 192 - 96);
    EXPECT_EQ(model.page_view_node(2, 0)->x, 317 + 95);

    // A larger client area raises the canvas to 1.2 times its size.
    model.set_client_size(1000, 500);
    model.layout_page_view();
    EXPECT_EQ(model.canvas_width(), 1200);
    EXPECT_EQ(model.canvas_height(), 600);

    // The hit test: boxes overlap by 4 units and the upper one wins; a box's left edge belongs
    // to it, its right edge does not.
    const CPageViewNode* fourth = model.page_view_node(2, 3);
    const CPageRect box = fourth->get_box();
    EXPECT_EQ(model.node_at_point(box.left, fourth->y), fourth);
    EXPECT_EQ(model.node_at_point(box.left, box.top), model.page_view_node(2, 2));
    EXPECT_EQ(model.node_at_point(box.right, fourth->y), nullptr);
    EXPECT_EQ(model.node_at_point(box.left, box.bottom - 1), fourth);
    EXPECT_EQ(model.node_at_point(0, 0), nullptr);
}

TEST_F(PageViewModel, FitModeStartsFromAHundredthAndLeavesTheZoomWithoutBoxes)
{
    // Without columns there is nothing to fit.
    model.set_client_size(634, 384);
    model.set_fit(1);
    model.set_zoom(0.75f);
    model.layout_page_view();
    EXPECT_FLOAT_EQ(model.zoom(), 0.75f);
    const CPageRect page{0, 0, 800, 600};
    model.layout_page_view(&page);
    EXPECT_FLOAT_EQ(model.zoom(), 0.75f);
    EXPECT_EQ(model.canvas_width(), 800);

    CGraphNode* index = put("/index.html");
    for (int i = 0; i < 10; ++i)
        link(index, put("/p" + std::to_string(i) + ".html"));
    model.set_fit(0);
    model.set_zoom(1.0f);
    ASSERT_EQ(model.select_page("/index.html"), 1);
    model.set_fit(1);
    // At 0.001 the columns and rows are 1 unit each: 3 by 10, scaled from 0.01.
    model.set_zoom(0.001f);
    model.layout_page_view();
    EXPECT_NEAR(model.zoom(), std::min(634.0 / 3, 384.0 / 10) * 0.01, 1e-5);
    EXPECT_EQ(model.canvas_width(), 634);
    EXPECT_EQ(model.canvas_height(), 384);
    // From zoom 1 the picture of 570 by 320 fills 634 by 384 at 1.1125.
    model.set_zoom(1.0f);
    model.layout_page_view();
    EXPECT_NEAR(model.zoom(), 634.0 / 570, 1e-5);
}

TEST(PageViewTexts, LongPathsLoseTheirFirstFoldersThenTheirEnd)
{
    const auto up_to = [](std::size_t n)
    { return [n](const std::string& t) { return t.size() <= n; }; };
    EXPECT_EQ(shorten_box_label("pages/guide/index.html", up_to(30)), "pages/guide/index.html");
    EXPECT_EQ(shorten_box_label("pages/guide/index.html", up_to(20)), ".../guide/index.html");
    EXPECT_EQ(shorten_box_label("pages/guide/index.html", up_to(12)), ".../guid...");
    EXPECT_EQ(shorten_box_label(".../a/b/c.html", up_to(12)), ".../b/c.html");
    EXPECT_EQ(shorten_box_label("averyveryverylongname.html", up_to(10)), "averyv...");
    EXPECT_EQ(shorten_box_label("x", up_to(0)), "...");
    EXPECT_EQ(shorten_box_label("http://Ann:Secret@x.test/", up_to(40)),
              "http://Ann:******@x.test/");
}

TEST(PageViewTexts, TheCentreCaptionAndItsCut)
{
    load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt");
    CElement page;
    page.set_path("/docs/index.html");
    page.set_type(et::kHTMLPage);
    EXPECT_EQ(centre_caption(page), "index.html\rHypertext Document");
    page.set_title("Our\r\n Products");
    EXPECT_EQ(centre_caption(page), "Our Products\r (index.html)");
    page.set_type(et::kBookmark);
    EXPECT_EQ(centre_caption(page), "index.html\rVorda Plexarium Placeholder");
    CElement mail;
    mail.set_path("mailto:ann@example.test");
    mail.set_type(et::kMailto);
    EXPECT_EQ(centre_caption(mail), "ann@example.test\rMail To Link");
    EXPECT_EQ(type_name(28), "Unknown");
    EXPECT_EQ(type_name(99), "Unknown");
    EXPECT_EQ(type_name(26), "Frame");

    // One unit per character, one line: cut by three until it fits with "...".
    const PageTextMeasure measure = [](const std::string& t) {
        return CPagePoint{static_cast<int>(t.size()), 1};
    };
    EXPECT_EQ(fit_centre_caption("short", measure, 10, 4), "short");
    EXPECT_EQ(fit_centre_caption("abcdefghijklmno", measure, 10, 4), "abcdef...");
}

TEST(PageViewTexts, ActiveContentNeedsAFlagButNoFramesProtectionOrForbidden)
{
    const struct
    {
        std::int32_t flags;
        bool active;
    } cases[] = {{0, false},
                 {kContentForm, true},
                 {kContentJavaScript | kContentApplet, true},
                 {kContentForm | kContentFrames, false},
                 {kContentJavaScript | kContentPasswordProtected, false},
                 {kContentActiveX | kContentForbidden, false}};
    for (const auto& c : cases)
    {
        CElement e;
        e.set_content_flags(c.flags);
        EXPECT_EQ(is_active_content_page(e), c.active) << c.flags;
    }
}

} // namespace
