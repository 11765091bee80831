// Fixing a broken link in every page of a small site.
#include "tests/maintenance/maintenance_support.h"

#include <cerrno>

namespace maintenance_test
{
namespace
{
using FixLink = CSiteFixture;

// Runs one fix_link call over pages that name the same target as a quoted, unquoted,
// parent-relative and url() link. The complete file map is compared, so quote style, letter case
// and every byte outside the link values have to survive.
TEST_F(FixLink, EveryOccurrenceIsFixedKeepingQueriesAndFragments)
{
    const Files site_files = {
        {"/index.html",
         "<a href=\"missing.html?x=1\">q</a><A HREF='/missing.html#part'>f</A>\n"
         "<frameset><frame src=\"missing.html\"></frameset>\n"
         "<map name=m><area shape=rect coords=\"0,0,1,1\" href=missing.html></map>\n"
         "<meta http-equiv=\"Refresh\" content=\"3; URL=missing.html\">\n"
         "<div style=\"background: url('missing.html')\"></div><a href=\"found.html\">ok</a>\n"},
        {"/sub/page.htm", "<a href=\"../missing.html\">up</a> <a href=\"missing.html\">own</a>\n"},
        {"/sub/s.css", "p { background: url(../missing.html) }\n"},
        {"/found.html", "<p>here</p>\n"},
    };
    write(site_files);
    const COperationResult r = fix_link(site, "/missing.html", "/found.html");
    ASSERT_TRUE(r.ok()) << r.message;
    Files expected = site_files;
    expected["/index.html"] =
        "<a href=\"/found.html?x=1\">q</a><A HREF='/found.html#part'>f</A>\n"
        "<frameset><frame src=\"/found.html\"></frameset>\n"
        "<map name=m><area shape=rect coords=\"0,0,1,1\" href=/found.html></map>\n"
        "<meta http-equiv=\"Refresh\" content=\"3; URL=/found.html\">\n"
        "<div style=\"background: url('/found.html')\"></div><a href=\"found.html\">ok</a>\n";
    // /sub/missing.html is another address: that link stays.
    expected["/sub/page.htm"] = "<a href=\"/found.html\">up</a> <a href=\"missing.html\">own</a>\n";
    // From /sub the value ../missing.html resolves to /missing.html, so it matches and is replaced
    // by the new address exactly as it was passed in.
    expected["/sub/s.css"] = "p { background: url(/found.html) }\n";
    EXPECT_EQ(files_in(), expected);
    // Each page once, however many links it held.
    EXPECT_EQ(r.pages, (std::vector<std::string>{"/index.html", "/sub/page.htm", "/sub/s.css"}));
    // The number counts links replaced in that one page. The stylesheet holds one, while
    // /index.html holds six and is still a single entry in pages.
    EXPECT_EQ(r.done.back(), "Fixed 1 link(s) in /sub/s.css");
}

TEST_F(FixLink, AnAddressWithASchemeIsWrittenEncodedAndARelativeOneRefused)
{
    write({{"/index.html", "<a href=\"gone.html\">g</a><p style=\"background:url(gone.html)\">"}});
    // gone2.html has neither a scheme nor a leading slash, so it is refused. The page must still
    // hold gone.html afterwards, because the next call looks for it.
    EXPECT_EQ(fix_link(site, "/gone.html", "gone2.html").status.get_code(), CError::kInvalidURL);
    const COperationResult r =
        fix_link(site, "/gone.html", "http://example.com/a b\"><script>(x)?q=1&r=2");
    ASSERT_TRUE(r.ok()) << r.message;
    // The space, quote and angle brackets are percent-encoded so the address cannot end the
    // attribute, and the ampersand becomes an entity. Parentheses stay plain in href but become
    // %28 and %29 inside url(), where a bare closing one would end the value.
    EXPECT_EQ(files_in().at("/index.html"),
              "<a href=\"http://example.com/a%20b%22%3E%3Cscript%3E(x)?q=1&amp;r=2\">g</a>"
              "<p style=\"background:url(http://example.com/a%20b%22%3E%3Cscript%3E%28x%29?q=1&amp;"
              "r=2)\">");
}

TEST_F(FixLink, APageThatCannotBeWrittenIsListedAndTheOthersAreFixed)
{
    write({{"/a.html", "<a href=\"/x.html\">1</a>"}, {"/b.html", "<a href=\"x.html\">2</a>"}});
    // The fault strikes a single write. /a.html is rewritten first and takes it, so /b.html is
    // written normally.
    set_file_fault_once_for_testing(FileOp::Write, EACCES);
    const COperationResult r = fix_link(site, "/x.html", "/y.html");
    EXPECT_FALSE(r.ok());
    ASSERT_EQ(r.unfixed.size(), 1u);
    EXPECT_EQ(r.unfixed[0].page, "/a.html");
    EXPECT_EQ(files_in().at("/a.html"), "<a href=\"/x.html\">1</a>");
    EXPECT_EQ(files_in().at("/b.html"), "<a href=\"/y.html\">2</a>");
    // Only pages that were really rewritten are listed here; the failed one appears in unfixed
    // instead.
    EXPECT_EQ(r.pages, (std::vector<std::string>{"/b.html"}));
}
} // namespace
} // namespace maintenance_test
