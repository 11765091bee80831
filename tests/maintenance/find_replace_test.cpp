// Global find and replace over the site's text files.
#include "tests/maintenance/maintenance_support.h"

#include <cerrno>

namespace maintenance_test
{
namespace
{
using GlobalReplace = CSiteFixture;

// Matches do not overlap, so "aa" is found twice in "aaaa" and not three times. For whole words an
// underscore counts as part of a word, which leaves two of the three in "x_cat cat- (cat)", and so
// do the bytes of an accented letter, so "caf" is no whole word in "café". Text that starts and
// ends with brackets can still match as a whole word.
TEST(FindOccurrences, CaseAndWholeWordOptions)
{
    const struct
    {
        const char* text;
        const char* find;
        bool match_case, whole_word;
        std::size_t hits;
    } cases[] = {
        {"Cat cat CAT concat cats", "cat", false, false, 5},
        {"Cat cat CAT concat cats", "cat", true, false, 3},
        {"Cat cat CAT concat cats", "cat", false, true, 3},
        {"Cat cat CAT concat cats", "cat", true, true, 1},
        {"aaaa", "aa", false, false, 2},
        {"x_cat cat- (cat)", "cat", false, true, 2},
        {"caf\xc3\xa9 cafe", "caf", false, true, 0},
        {"<b>", "<b>", false, true, 1},
        {"", "a", false, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_occurrences(c.text, c.find, {c.match_case, c.whole_word}).size(), c.hits)
            << c.text << " / " << c.find << " " << c.match_case << c.whole_word;
}

TEST(FindOccurrences, EncodingCheck)
{
    // A text that declares no charset is checked as UTF-8: the two bytes c3 a9 form one letter,
    // while a lone e9 starts a sequence that never continues.
    EXPECT_TRUE(valid_in_own_encoding("plain caf\xc3\xa9"));
    EXPECT_FALSE(valid_in_own_encoding("caf\xe9"));
    // A declared charset decides instead. The same byte e9 is a letter in ISO-8859-1 and an error
    // once the page claims UTF-8.
    EXPECT_TRUE(valid_in_own_encoding("<meta charset=\"ISO-8859-1\">caf\xe9"));
    EXPECT_FALSE(valid_in_own_encoding("<meta charset=\"utf-8\">caf\xe9"));
    // A sequence cut off by the end of the text is invalid too.
    EXPECT_FALSE(valid_in_own_encoding("\xc3"));
}

// A thousand pages with known counts: each option finds the expected total, a replace changes
// only the matches, the backup tree mirrors the site's, and other files are left alone.
TEST_F(GlobalReplace, AThousandPagesEachOptionAndTheBackupTree)
{
    Files files;
    for (int i = 0; i < 1000; ++i)
    {
        const std::string folder = "/f" + std::to_string(i % 10);
        // Each even page has four matches when case is ignored: Widget, widget, widgets and
        // WIDGET. Matching case leaves widget and widgets, whole words leave Widget, widget and
        // WIDGET, and both options together leave one. That gives the factors 4, 2, 3 and 1 in the
        // totals below, over 500 even pages.
        files[folder + "/p" + std::to_string(i) + ".html"] =
            i % 2 == 0 ? "<p>Widget widget\r\nwidgets WIDGET</p>" : "<p>nothing</p>";
    }
    files["/img.gif"] = "widget";
    // The bytes ff and fe cannot occur in UTF-8, so this page is passed over and reported, and its
    // "widget" is missing from the totals.
    files["/bad.html"] = "widget \xff\xfe";
    files["/s.css"] = "/* widget */";
    write(files);
    // The 1 added to each total is the match in the CSS comment, which a plain search does not
    // treat differently from other text.
    const struct
    {
        CFindOptions options;
        int total;
    } cases[] = {{{false, false}, 500 * 4 + 1},
                 {{true, false}, 500 * 2 + 1},
                 {{false, true}, 500 * 3 + 1},
                 {{true, true}, 500 + 1}};
    for (const auto& c : cases)
    {
        std::vector<std::string> skipped;
        int total = 0;
        for (const CFindHit& hit : find_in_site(site, "widget", c.options, &skipped))
            total += hit.count;
        EXPECT_EQ(total, c.total) << c.options.match_case << c.options.whole_word;
        // A file that cannot be read in its encoding is reported, while the picture is left out
        // silently because of its type.
        EXPECT_EQ(skipped, (std::vector<std::string>{"/bad.html: not valid in its own encoding"}));
    }

    const COperationResult r = replace_in_site(site, "widget", "gadget", {true, true});
    ASSERT_TRUE(r.ok()) << r.message;
    // The done list has one entry for each changed file: 500 pages and the style sheet.
    EXPECT_EQ(r.done.size(), 501u);
    const Files after = files_in();
    // One of the four words changes under match case and whole word, and the CR LF between the
    // lines is kept.
    EXPECT_EQ(after.at("/f0/p0.html"), "<p>Widget gadget\r\nwidgets WIDGET</p>");
    EXPECT_EQ(after.at("/f1/p1.html"), "<p>nothing</p>");
    EXPECT_EQ(after.at("/img.gif"), "widget");
    EXPECT_EQ(after.at("/bad.html"), files.at("/bad.html"));
    EXPECT_EQ(after.at("/s.css"), "/* gadget */");
    const Files backup = files_in("data/Backup");
    // Changed files alone are backed up, under the same paths as in the site and with the bytes
    // they had before the replace.
    EXPECT_EQ(backup.size(), 501u);
    EXPECT_EQ(backup.at("/f0/p0.html"), files.at("/f0/p0.html"));
    EXPECT_EQ(backup.at("/s.css"), files.at("/s.css"));
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"/bad.html: not valid in its own encoding"}));
}

// The same thousand-page idea for the options of the find dialog: text inside and outside
// tags, files of no known type, a list of chosen files, and a replace without backup copies.
TEST_F(GlobalReplace, AThousandPagesWithTheTagScopeAndFileOptions)
{
    Files files;
    // Each even page has three matches: one in the href value and two, widget and Widget, in the
    // displayed text. Pages are spread by i % 7, so p8 lies in /d1 and p14 in /d0.
    for (int i = 0; i < 1000; ++i)
        files["/d" + std::to_string(i % 7) + "/p" + std::to_string(i) + ".html"] =
            i % 2 == 0 ? "<a href=\"widget.html\">widget Widget</a>" : "<p>nothing</p>";
    files["/notes"] = "a widget note";               // no extension: of no known type
    // The length is given because the string would otherwise end before the zero byte, and that
    // byte is what makes the file other than text.
    files["/data.qqq"] = std::string("widget\0", 7); // unknown type, not text
    files["/img.gif"] = "widget";
    write(files);
    CFindOptions display, tag, display_case, tag_word, unknown;
    display.display_text_only = true;
    tag.tag_text_only = true;
    display_case.display_text_only = display_case.match_case = true;
    tag_word.tag_text_only = tag_word.whole_word = true;
    unknown.search_unknown = true;
    // The totals follow from the three matches a page over 500 pages: 1500 in all, 1000 displayed,
    // 500 in tags. The tag match counts as a whole word because the dot of "widget.html" ends it.
    // Searching unknown types adds the one match in /notes and none from /data.qqq. A search for a
    // bracket finds nothing under the display option, as brackets belong to the tags.
    const struct
    {
        const char* name;
        CFindOptions options;
        std::string find;
        int total;
        std::size_t files;
    } cases[] = {
        {"every match", {}, "widget", 1500, 500},
        {"display text only", display, "widget", 1000, 500},
        {"tag text only", tag, "widget", 500, 500},
        {"display text, match case", display_case, "widget", 500, 500},
        {"tag text, whole word", tag_word, "widget", 500, 500},
        {"unknown file types", unknown, "widget", 1501, 501},
        {"a bracket with a tag option", display, "<a", 0, 0},
        {"a bracket without one", {}, "<a", 500, 500},
    };
    for (const auto& c : cases)
    {
        int total = 0;
        const auto hits = find_in_site(site, c.find, c.options);
        for (const CFindHit& hit : hits)
            total += hit.count;
        EXPECT_EQ(total, c.total) << c.name;
        EXPECT_EQ(hits.size(), c.files) << c.name;
    }

    // Chosen files: a text file, one without the text, one of another type, one outside.
    std::vector<std::string> skipped;
    // A scope is a list of chosen files and a flag that asks for backup copies.
    const CFindScope chosen{{"/d0/p0.html", "/d1/p1.html", "/img.gif", "/../x.html"}, true};
    const auto hits = find_in_site(site, "widget", {}, &skipped, chosen);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].path, "/d0/p0.html");
    // A path that leaves the site is reported. The picture and the page without a match are passed
    // over without a word.
    EXPECT_EQ(skipped, (std::vector<std::string>{"/../x.html: not a file of the site"}));

    // The empty argument before the scope stands where a progress callback would go. Both chosen
    // pages are even ones, so each has a match inside its tag.
    const COperationResult r =
        replace_in_site(site, "widget", "gadget", tag, {}, {{"/d0/p0.html", "/d1/p8.html"}, false});
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.pages, (std::vector<std::string>{"/d0/p0.html", "/d1/p8.html"}));
    const Files after = files_in();
    // With the tag option the href value changes and the displayed words stay.
    EXPECT_EQ(after.at("/d0/p0.html"), "<a href=\"gadget.html\">widget Widget</a>");
    EXPECT_EQ(after.at("/d0/p14.html"), files.at("/d0/p14.html")) << "not chosen";
    EXPECT_TRUE(files_in("data/Backup").empty()) << "no backup was asked for";
}

TEST_F(GlobalReplace, AFailurePartWayStopsWithTheDoneFilesListed)
{
    write({{"/a.html", "x"}, {"/b.html", "x"}, {"/c.html", "x"}});
    // The second file's backup and write fail: the first stays replaced and listed.
    int step = 0;
    const COperationResult failed =
        replace_in_site(site, "x", "y", {},
                        [&](const std::string&)
                        {
                            if (++step == 2)
                                set_file_fault_for_testing(FileOp::Write, EROFS);
                            return true;
                        });
    EXPECT_FALSE(failed.ok());
    // An entry of the done list is the file's path and its number of replacements.
    EXPECT_EQ(failed.done, (std::vector<std::string>{"/a.html: 1"}));
    EXPECT_EQ(files_in().at("/a.html"), "y");
    EXPECT_EQ(files_in().at("/b.html"), "x");
    // The run stops at the failure, so /c.html is not tried although nothing is wrong with it.
    EXPECT_EQ(files_in().at("/c.html"), "x");
    EXPECT_NE(failed.message.find("/b.html"), std::string::npos);
}
// A symbolic link inside the site that leads out of it is not followed: the file it names is
// neither searched nor changed, and no backup lands outside the backup folder.
TEST_F(GlobalReplace, LinksOutOfTheSiteAreNotFollowed)
{
    write({{"/a.html", "secret"}});
    std::filesystem::create_directories(temp_path("outside"));
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the replace runs.
        std::ofstream(temp_path("outside/b.html")) << "secret";
    }
    // The outside file can be reached in two ways, through a link to the file itself and through a
    // link to its folder, and neither may be followed.
    std::filesystem::create_symlink(temp_path("outside/b.html"), temp_path("site/b.html"));
    std::filesystem::create_directory_symlink(temp_path("outside"), temp_path("site/dir"));
    const COperationResult r = replace_in_site(site, "secret", "public", {});
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.pages, (std::vector<std::string>{"/a.html"}));
    // The outside file is read directly, because files_in lists the site and could not show a
    // change made there.
    std::ifstream in(temp_path("outside/b.html"));
    std::string outside;
    std::getline(in, outside);
    EXPECT_EQ(outside, "secret");
}
} // namespace
} // namespace maintenance_test
