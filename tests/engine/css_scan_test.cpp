// The CSS scanner: the links of each construct, the same links whatever the pieces the sheet
// comes in, the golden link lists of the fixture sheets, and hostile sheets that must stay
// bounded.
#include "engine/html/css_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Links = std::vector<std::string>;

// "import:" marks a link of @import.
Links lines_of(const std::vector<CCssLink>& links)
{
    Links out;
    for (const CCssLink& link : links)
        out.push_back((link.import ? "import:" : "") + link.url);
    return out;
}

Links scan(std::string_view css, std::size_t piece = 0)
{
    CCssScanner scanner;
    std::vector<CCssLink> all;
    const std::size_t step = piece == 0 ? css.size() : piece;
    for (std::size_t at = 0; at < css.size(); at += step)
    {
        scanner.feed(css.substr(at, step));
        for (CCssLink& link : scanner.take_links())
            all.push_back(std::move(link));
    }
    scanner.finish();
    for (CCssLink& link : scanner.take_links())
        all.push_back(std::move(link));
    return lines_of(all);
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fixture(const std::string& name)
{
    return std::string(SITE_SOURCE_DIR) + "/tests/fixtures/css/" + name;
}
} // namespace

TEST(CssScan, EachConstructGivesItsLinks)
{
    const struct
    {
        const char* css;
        Links links;
    } cases[] = {
        {"a{background:url(x.png)}", {"x.png"}},
        {"a{background:url( x.png )}", {"x.png"}},
        {"a{background:url(\"x y.png\")}", {"x y.png"}},
        {"a{background:url('x.png')}", {"x.png"}},
        {"a{background:URL(X.png)}", {"X.png"}},
        {"a{background:url(x.png) , url(y.png)}", {"x.png", "y.png"}},
        {"@import \"a.css\";", {"import:a.css"}},
        {"@import 'a.css' screen;", {"import:a.css"}},
        {"@import url(a.css);", {"import:a.css"}},
        {"@import url(\"a.css\") print;", {"import:a.css"}},
        {"@IMPORT \"A.css\";", {"import:A.css"}},
        {"@import;a{background:url(b.png)}", {"b.png"}},
        {"@importx \"a.css\";", {}},
        {"@media print{@import \"p.css\";}", {"import:p.css"}},
        {"@charset \"utf-8\";", {}},
        // Comments and strings hide what looks like a link.
        {"/* url(a.png) */", {}},
        {"/** url(a.png) **/b{background:url(b.png)}", {"b.png"}},
        {"a{content:\"url(a.png)\"}", {}},
        {"a{content:'it\\'s url(a.png)'}", {}},
        {"a{content:\"/*\"}b{background:url(b.png)}", {"b.png"}},
        // Escapes.
        {"a{background:u\\72l(e.png)}", {"e.png"}},
        {"a{background:url(a\\)b.png)}", {"a)b.png"}},
        {"a{background:url(\"q\\\"d.png\")}", {"q\"d.png"}},
        {"a{background:url('\\2e dot.png')}", {".dot.png"}},
        {"a{background:url('\\2e  dot.png')}", {". dot.png"}},
        {"a{background:url(\\0 x.png)}", {"\xEF\xBF\xBDx.png"}},
        {"a{background:url(\"long\\\nline.png\")}", {"longline.png"}},
        {"a{background:url(\"\\e9t\\E9.png\")}", {"\xC3\xA9t\xC3\xA9.png"}},
        // Bad URLs and broken strings give nothing, and the sheet goes on behind them.
        {"a{background:url(a b.png)}c{background:url(c.png)}", {"c.png"}},
        {"a{background:url(a\"b.png)}c{background:url(c.png)}", {"c.png"}},
        {"a{background:url(a(b.png)}c{background:url(c.png)}", {"c.png"}},
        {"a{background:url(a\\\nb.png)}c{background:url(c.png)}", {"c.png"}},
        {"a{background:url(\"a\nb.png\")}\nc{background:url(c.png)}", {"c.png"}},
        {"a{background:url(a\\)b c)d{background:url(d.png)}", {"d.png"}},
        {"a{background:myurl(x.png) x-url(y.png) url (z.png)}", {}},
        {"a{background:url()}", {}},
        {"a{background:url(  )}", {}},
        // What is still open at the end of the sheet is taken as it stands.
        {"a{background:url(open.png", {"open.png"}},
        {"a{background:url(\"open.png", {"open.png"}},
        {"@import \"open.css", {"import:open.css"}},
        {"/* url(a.png)", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(scan(c.css), c.links);
        // Fed a byte at a time and in pieces of three, the sheet gives the same links.
        EXPECT_EQ(scan(c.css, 1), c.links);
        EXPECT_EQ(scan(c.css, 3), c.links);
    }
}

TEST(CssScan, FixtureSheetsGiveTheirGoldenLinks)
{
    for (const char* name : {"theme", "doxygen", "tricky"})
    {
        SCOPED_TRACE(name);
        const std::string css = read_text(fixture(std::string(name) + ".css"));
        ASSERT_FALSE(css.empty());
        Links expected;
        std::istringstream lines(read_text(fixture(std::string(name) + ".links")));
        for (std::string line; std::getline(lines, line);)
            expected.push_back(line);
        EXPECT_EQ(scan(css), expected);
        EXPECT_EQ(scan(css, 7), expected);
    }
}

TEST(CssScan, HostileSheetsStayBounded)
{
    constexpr std::size_t kTenMegabytes = std::size_t{10} * 1024 * 1024;
    const auto repeated = [&](std::string_view unit)
    {
        std::string text;
        text.reserve(kTenMegabytes + unit.size());
        while (text.size() < kTenMegabytes)
            text.append(unit);
        return text;
    };
    const auto started = std::chrono::steady_clock::now();
    // 10 MB of "url(": each opens a bad URL that never closes.
    EXPECT_TRUE(scan(repeated("url("), 65536).empty());
    // One unquoted and one quoted value of 10 MB: longer than any value kept, so dropped.
    EXPECT_TRUE(scan("a{background:url(" + repeated("a"), 65536).empty());
    EXPECT_TRUE(scan("a{background:url(" + repeated("a") + ")}", 65536).empty());
    EXPECT_TRUE(scan("@import \"" + repeated("b") + "\";", 65536).empty());
    // An unclosed comment and an unclosed string hide the rest of the sheet.
    EXPECT_TRUE(scan("/*" + repeated("url(a.png) "), 65536).empty());
    EXPECT_TRUE(scan("a{content:'" + repeated("url(a.png) "), 65536).empty());
    // 10 MB of escapes and of at-keywords.
    EXPECT_TRUE(scan(repeated("\\"), 65536).empty());
    EXPECT_TRUE(scan(repeated("@import"), 65536).empty());
    // A value just within the bound is kept.
    const std::string longest(CCssScanner::kMaxValue, 'c');
    EXPECT_EQ(scan("a{background:url(" + longest + ")}", 100), Links{longest});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST(CssScan, ResetForgetsTheSheetBefore)
{
    CCssScanner scanner;
    scanner.feed("/* open comment url(a.png)");
    scanner.reset();
    scanner.feed("b{background:url(b.png)}");
    EXPECT_EQ(lines_of(scanner.take_links()), Links{"b.png"});
    EXPECT_TRUE(scanner.links().empty());
}
