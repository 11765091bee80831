// source_links_test.cpp: the Source View's colouring ranges and hit testing on a fixture page
// holding every kind of link in every state, read against a hand-built link graph.
#include "document/source_links.h"

#include "core/site_values.h"
#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace report_test;

namespace
{
std::string fixture(const std::string& name)
{
    // Binary mode keeps the line ends as they are, so offsets in the string are the file's byte
    // offsets. A file that can't be opened gives an empty text, which shows up as failed
    // expectations in the tests, not as an error here.
    std::ifstream in(SITE_SOURCE_DIR "/tests/fixtures/source_view/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SourceLinks : public CReportSiteTest
{
protected:
    void SetUp() override
    {
        CReportSiteTest::SetUp();
        // The address rules are process-wide; a document test that opened a site before this
        // one leaves its default page name behind, which would make "obj/" a page address.
        set_default_page_name("");
        for (const char* path :
             {"/found.html", "/found.gif", "/next.html", "/style.css", "/back.gif", "/frame.html",
              "/obj/", "/java/Main.class", "/java/a.jar"})
            site.put(path, 1, kLinkFound);
        for (const char* path : {"/broken.html", "/broken.gif", "/broken.cgi", "/java/b.jar"})
            site.put(path, 1, kLinkBroken);
        site.put("/unchecked.html", 1, kLinkUnchecked);
        text = fixture("links.html");
        // Done after the entries above are in place, because the state of each link is looked up
        // in this graph. The result holds offsets into text, so text must not change afterwards.
        colouring = colour_source(text, 1, "/", link_graph_status(site.manager()));
    }
    std::string bytes(std::size_t begin, std::size_t end) const
    {
        // Takes a half-open range, the form in which links and runs give their positions: end is
        // the first byte after the range.
        return text.substr(begin, end - begin);
    }

    CBuiltSite site;
    std::string text;
    CSourceColouring colouring;
};

const char* name(SourceLinkState s)
{
    // There is no default label, so a compiler that checks enum switches can point out a state
    // added later. The "?" is reached only by a value outside the four.
    switch (s)
    {
    case SourceLinkState::Found:
        return "found";
    case SourceLinkState::Broken:
        return "broken";
    case SourceLinkState::Unchecked:
        return "unchecked";
    case SourceLinkState::Script:
        return "script";
    }
    return "?";
}

TEST_F(SourceLinks, EveryLinkValueIsARangeWithItsState)
{
    std::vector<std::string> got;
    // Value and state are joined into one string, so a failure prints readable lines; the
    // comparison also fixes the order of the links.
    for (const CSourceLink& link : colouring.links)
        got.push_back(bytes(link.begin, link.end) + " " + name(link.state));
    // unknown.html has no entry in the graph and counts as unchecked, not as broken. Main.class
    // and the two jars were entered under /java/, yet their ranges cover only the bytes written in
    // the attribute, without the codebase.
    const std::vector<std::string> expected = {
        "next.html found",
        "style.css found",
        "back.gif found",
        "found.html found",
        "broken.html broken",
        "unchecked.html unchecked",
        "unknown.html unchecked",
        "JavaScript:go('found.html') script",
        "#top found",
        "found.gif found",
        "broken.gif broken",
        "broken.cgi broken",
        "frame.html found",
        "obj/ found",
        "Main.class found",
        "a.jar found",
        "b.jar broken",
    };
    EXPECT_EQ(got, expected);
}

TEST_F(SourceLinks, TagsTextScriptsAndCommentsGetTheirStyles)
{
    ASSERT_TRUE(colouring.coloured);
    // Gives the style of the run that covers the needle's first byte, at its first occurrence in
    // the text. A missing needle or an uncovered byte gives -1, which matches no style. EXPECT_NE
    // is used because the ASSERT macros can't be used in a function that returns a value.
    const auto style_at = [&](const std::string& needle)
    {
        const std::size_t at = text.find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        for (const CSourceStyleRun& run : colouring.runs)
            if (at >= run.begin && at < run.end)
                return static_cast<int>(run.style);
        return -1;
    };
    EXPECT_EQ(style_at("<a href=\"found"), static_cast<int>(SourceStyle::Tag));
    // The needle starts at the closing bracket of the tag, which still belongs to the tag and not
    // to the link's text.
    EXPECT_EQ(style_at(">found</a>"), static_cast<int>(SourceStyle::Tag));
    EXPECT_EQ(style_at("not in the graph"), static_cast<int>(SourceStyle::Text));
    EXPECT_EQ(style_at(" -->"), static_cast<int>(SourceStyle::Text)) << "a comment line";
    EXPECT_EQ(style_at("document.write"), static_cast<int>(SourceStyle::Script));
    EXPECT_EQ(style_at("Every link"), static_cast<int>(SourceStyle::Text)) << "the title's text";
    // Equal bounds are allowed, so runs may touch, and a gap between two runs passes as well.
    for (std::size_t i = 1; i < colouring.runs.size(); ++i)
        EXPECT_LE(colouring.runs[i - 1].end, colouring.runs[i].begin) << "runs do not overlap";
}

TEST_F(SourceLinks, AnAppletsCodebaseTakesTheColourOfCodebasePlusCode)
{
    // The search includes the closing quote, so it finds the codebase value itself and not a
    // longer path that begins with java/.
    const std::size_t codebase = text.find("java/\"");
    const CSourceLink* hit = link_at(colouring, codebase + 1);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->link, "java/Main.class");
    // One link can own two ranges: the codebase is the second, and a hit in it returns the joined
    // address. A codebase alone therefore gets its state from the class it leads to.
    EXPECT_EQ(bytes(hit->second_begin, hit->second_end), "java/");
    EXPECT_EQ(hit->state, SourceLinkState::Found);
}

TEST_F(SourceLinks, HitTestingFindsTheLinkUnderAByte)
{
    const std::size_t broken = text.find("broken.html");
    // The name has 11 bytes, so offsets 0, 5 and 10 are its first, a middle and its last byte.
    // Offset 11, tested below, is already outside.
    for (std::size_t at : {broken, broken + 5, broken + 10})
    {
        const CSourceLink* hit = link_at(colouring, at);
        ASSERT_NE(hit, nullptr) << at;
        EXPECT_EQ(hit->link, "broken.html");
        EXPECT_EQ(hit->target, "/broken.html");
    }
    EXPECT_EQ(link_at(colouring, broken - 1), nullptr) << "the quote is not the link";
    EXPECT_EQ(link_at(colouring, broken + 11), nullptr);
    EXPECT_EQ(link_at(colouring, text.find("commented.html")), nullptr) << "inside a comment";

    // The same from the edited text alone, reading only the tag around the byte.
    const auto again =
        link_at_text(text, broken + 3, 1, colouring.base, link_graph_status(site.manager()));
    ASSERT_TRUE(again);
    // The position is counted from the start of the whole text, although only one tag was read, so
    // it can be compared with the ranges from colour_source.
    EXPECT_EQ(again->begin, broken);
    EXPECT_EQ(again->state, SourceLinkState::Broken);
    // An empty status function is enough here, since no link is found whose state would have to be
    // looked up.
    EXPECT_FALSE(link_at_text(text, text.find("not in the graph"), 1, colouring.base, {}));
    const std::size_t b_jar = text.find("b.jar");
    const auto archive =
        link_at_text(text, b_jar + 1, 1, colouring.base, link_graph_status(site.manager()));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->link, "java/b.jar") << "the entry on the cursor's side of the comma";
}

TEST_F(SourceLinks, ATagReachingPastTheSearchFindsNothing)
{
    // The cursor stands at byte 1118: 10 bytes up to the title's value, 1100 of filler and 8 up to
    // the address. The start of the tag is out of reach, and the answer is then no link, not a
    // guess from half a tag.
    const std::string long_tag = "<a title=\"" + std::string(1100, 'x') + "\" href=\"found.html\">";
    const std::size_t at = long_tag.find("found.html");
    EXPECT_FALSE(link_at_text(long_tag, at, 1, "/", link_graph_status(site.manager())));
    const std::string short_tag = "<a href=\"found.html\">";
    // The address starts at byte 9, so byte 10 is its second letter. The same link in a short tag
    // is found, which shows that the length made the difference above.
    EXPECT_TRUE(link_at_text(short_tag, 10, 1, "/", link_graph_status(site.manager())));
}

TEST_F(SourceLinks, PlainTextIsNotColouredAndImageMapsColourEachLine)
{
    // The second argument selects how the text is read: 1 as a page, 2 as plain text and 18 as an
    // image map. The same tag that gives a link in a page gives none here.
    const CSourceColouring plain =
        colour_source("<a href=\"found.html\">", 2, "/", link_graph_status(site.manager()));
    EXPECT_FALSE(plain.coloured);
    EXPECT_TRUE(plain.links.empty());

    const std::string map = "rect found.html 0,0 10,10\nrect broken.html 10,10 20,20\n";
    const CSourceColouring lines = colour_source(map, 18, "/", link_graph_status(site.manager()));
    ASSERT_EQ(lines.links.size(), 2u);
    // Offsets count from the start of the whole map, not of the line. In the first line the
    // address follows "rect ", so its range is 5 to 15.
    EXPECT_EQ(map.substr(lines.links[0].begin, lines.links[0].end - lines.links[0].begin),
              "found.html");
    EXPECT_EQ(lines.links[1].state, SourceLinkState::Broken);
}

TEST_F(SourceLinks, ABaseTagChangesWhereLinksLead)
{
    const std::string page = "<base href=\"C:/site/java/\"><a href=\"a.jar\">";
    const CSourceColouring c = colour_source(page, 1, "/", link_graph_status(site.manager()));
    // Only the anchor counts: the base tag's own address changes how links are resolved but is not
    // listed as a link.
    ASSERT_EQ(c.links.size(), 1u);
    EXPECT_EQ(c.links[0].target, "/java/a.jar");
    EXPECT_EQ(c.links[0].state, SourceLinkState::Found);
    EXPECT_FALSE(c.base.empty());
    // The base is the folder of the page, so the file name is cut off and the slash kept. When a
    // second address is given, as in the next check, it takes the place of the first.
    EXPECT_EQ(source_base_url("C:/site/docs/page.html", ""), "C:/site/docs/");
    EXPECT_EQ(source_base_url("C:/site/old.html", "C:/site/new/page.html"), "C:/site/new/");
}
} // namespace
