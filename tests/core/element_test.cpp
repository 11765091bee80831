/*
 * Checks the table that maps extensions to types, and the element's own data: META tags, copying,
 * resetting and the predicates on type and status. The table and the list of user extensions are
 * shared by the whole process, so tests that add entries also take them out again. An element
 * keeps its META entries newest first and hands them out through a position that each read moves
 * on. Copying and assigning turn that order round, which is why many checks compare whole lists of
 * names.
 */
#include "core/element.h"
#include "core/html_extensions.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace
{
// The loop has no step of its own: next_meta_name takes the position by reference and moves it on,
// to kNoMetaPosition after the last entry.
std::vector<std::string> meta_names(const CElement& e)
{
    std::vector<std::string> names;
    for (auto pos = e.first_meta_position(); pos != CElement::kNoMetaPosition;)
        names.push_back(e.next_meta_name(pos));
    return names;
}

// Returns -1 for a missing extension because 0 is itself a valid type and would hide the
// difference.
int table_type(std::string_view extension)
{
    int type = -1;
    return find_extension_type(extension, type) ? type : -1;
}
} // namespace

TEST(ExtensionTable, BuiltinRowsAndUserExtensions)
{
    init_extension_types();
    EXPECT_EQ(builtin_extension_types().size(), 62u);
    EXPECT_EQ(table_type("htm"), 1);
    EXPECT_EQ(table_type("nsf"), 32);
    EXPECT_EQ(table_type("jfif"), 4);
    EXPECT_EQ(table_type("z"), 25);
    EXPECT_EQ(table_type("wpd"), 42);
    EXPECT_EQ(table_type("docx"), 39);
    EXPECT_EQ(table_type("txt"), 2);
    // Keys are lower case and looked up exactly as written.
    EXPECT_TRUE(is_known_extension("gif"));
    EXPECT_FALSE(is_known_extension("GIF"));
    EXPECT_FALSE(is_known_extension(""));

    // User extensions are stored in lower case as type 1. "txt" shows that they override a
    // built-in row, which had type 2.
    const std::vector<std::string> user = {"XYZ", "txt"};
    init_extension_types(user);
    EXPECT_EQ(table_type("xyz"), 1);
    EXPECT_FALSE(is_known_extension("XYZ"));
    EXPECT_EQ(table_type("txt"), 1); // a built-in extension can be made a page too

    // A rebuild restores the built-in rows but keeps entries nobody removed.
    init_extension_types();
    EXPECT_EQ(table_type("txt"), 2);
    EXPECT_EQ(table_type("xyz"), 1);
    // Also tidies up: a rebuild keeps added entries, so xyz would otherwise remain for later
    // tests. The second call returns false as there is nothing left to remove.
    EXPECT_TRUE(remove_extension_type("xyz"));
    EXPECT_FALSE(remove_extension_type("xyz"));
    EXPECT_FALSE(is_known_extension("xyz"));
}

TEST(ExtensionTable, HTMLExtensionListIsAPlainSetting)
{
    set_html_extensions({"php", "jsp"});
    EXPECT_EQ(html_extensions(), (std::vector<std::string>{"php", "jsp"}));
    EXPECT_FALSE(is_known_extension("php")); // the table changes only through init
    init_extension_types(html_extensions());
    EXPECT_EQ(table_type("php"), 1);
    // Clearing the list does not touch the table, so both entries have to be removed there one by
    // one.
    remove_extension_type("php");
    remove_extension_type("jsp");
    set_html_extensions({});
}

TEST(ExtensionTable, LoadsUserExtensionsFromTheProfile)
{
    // The profile is given only a pointer, so the store is declared first and is destroyed after
    // it.
    const auto store = make_memory_settings_store();
    CProfile profile(store.get(), "Vorda", "Vorda Plexarium");
    load_html_extensions(profile);
    EXPECT_TRUE(html_extensions().empty());

    // The values are numbered from EXT1, with their number in Items. The list comes back as jsp,
    // php, not in the order of the keys, and the comparison depends on that order.
    profile.write_int("HTMLExtensions", "Items", 2);
    profile.write_string("HTMLExtensions", "EXT1", "php");
    profile.write_string("HTMLExtensions", "EXT2", "jsp");
    load_html_extensions(profile);
    EXPECT_EQ(html_extensions(), (std::vector<std::string>{"jsp", "php"}));

    // A count far beyond the stored values stops at the first missing one.
    profile.write_int("HTMLExtensions", "Items", 2000000000);
    load_html_extensions(profile);
    EXPECT_EQ(html_extensions().size(), 2u);
    set_html_extensions({});
}

TEST(ElementTypes, MeaningsCoverEveryCode)
{
    EXPECT_EQ(element_type_meaning(1), "HTML page");
    EXPECT_EQ(element_type_meaning(42), "WordPerfect document");
    // 43 is one past the last code and -1 lies before the first; both must give a text.
    EXPECT_EQ(element_type_meaning(43), "unclassified");
    EXPECT_EQ(element_type_meaning(-1), "unclassified");
}

TEST(Element, NewElement)
{
    const CElement e;
    EXPECT_TRUE(e.get_path().empty());
    EXPECT_EQ(e.get_type(), 0);
    EXPECT_EQ(e.get_link_status(), kLinkUnchecked);
    EXPECT_FALSE(e.is_external() || e.is_default_page() || e.is_server_side() ||
                 e.is_robots_excluded());
    EXPECT_EQ(e.get_content_flags(), 0);
    EXPECT_EQ(e.first_meta_position(), CElement::kNoMetaPosition);
}

TEST(Element, MetaTags)
{
    // Sets the text that names the bookmark tag, so the test does not depend on a string table
    // having been loaded.
    set_string_for_testing(kBookmarkMetaString, "plexarium bookmark");
    CElement e;
    e.set_type(element_type::kHTMLPage);
    e.add_meta_tag("Author", "Ann");
    e.add_meta_tag("GENERATOR", "ed 1.0");
    EXPECT_EQ(e.get_author(), "Ann");
    EXPECT_EQ(e.get_generator(), "ed 1.0");
    // Author and generator, matched without regard to case, go into fields of their own and leave
    // the META list empty.
    EXPECT_EQ(e.first_meta_position(), CElement::kNoMetaPosition);

    e.add_meta_tag("a", "1");
    e.add_meta_tag("b", "2");
    // A new entry goes to the front, so b, added last, is read first.
    EXPECT_EQ(meta_names(e), (std::vector<std::string>{"b", "a"}));
    auto pos = e.first_meta_position();
    // Moves from b to a without reading it. The next call returns the content of a, "1", and
    // leaves the position at the end.
    e.skip_meta(pos);
    EXPECT_EQ(e.next_meta_content(pos), "1");
    EXPECT_EQ(pos, CElement::kNoMetaPosition);
    EXPECT_EQ(e.next_meta_name(pos), ""); // reading past the end is harmless
    EXPECT_EQ(e.get_type(), element_type::kHTMLPage);

    // The name matches in any case. It changes the type and, unlike author and generator, also
    // stays in the list.
    e.add_meta_tag("PLEXARIUM BOOKMARK", "x");
    EXPECT_EQ(e.get_type(), element_type::kBookmark);
    EXPECT_EQ(meta_names(e).front(), "PLEXARIUM BOOKMARK");
}

// The program's own table carries the tag name, so a page marked with it is a bookmark page
// whatever the built-in fallback says.
TEST(Element, BookmarkTagNameIsInTheProgramsStringTable)
{
    // SITE_SOURCE_DIR has to be a string literal supplied by the build, since it is joined to the
    // path at compile time. ASSERT stops here because the lookup below means nothing without the
    // file.
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    EXPECT_EQ(load_string(kBookmarkMetaString), "plexarium bookmark");
}

TEST(Element, CopyReversesMetaListAndAssignmentReplacesIt)
{
    CElement e;
    e.set_path("/a.htm");
    e.set_type(1);
    e.set_link_status(kLinkFound);
    e.set_external(true);
    e.set_robots_excluded(true);
    e.set_server_side(true);
    e.set_default_page(true);
    e.set_content_flags(0x21);
    e.set_title("T");
    e.set_background("bg.gif");
    e.set_deploy_status_text("checked in");
    e.set_group("g");
    e.set_eighth_text("8");
    e.set_release_date("1999-01-01");
    e.add_meta_tag("a", "1");
    e.add_meta_tag("b", "2");

    const CElement copy(e);
    // The source lists b, a and the copy a, b. Code that relies on the order of META entries has
    // to allow for this.
    EXPECT_EQ(meta_names(copy), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(copy.get_path(), "/a.htm");
    EXPECT_EQ(copy.get_link_status(), kLinkFound);
    EXPECT_TRUE(copy.is_external() && copy.is_robots_excluded() && copy.is_server_side() &&
                copy.is_default_page());
    EXPECT_EQ(copy.get_content_flags(), 0x21);
    EXPECT_EQ(copy.get_release_date(), "1999-01-01");
    EXPECT_EQ(copy.get_eighth_text(), "8");

    CElement target;
    target.add_meta_tag("old", "x");
    target = e;
    EXPECT_EQ(meta_names(target), (std::vector<std::string>{"a", "b"}));
    // Self-assignment must leave the element alone. If the list were cleared first it would end up
    // empty, and if it were copied as usual it would turn into b, a.
    const CElement& self = target;
    target = self;
    EXPECT_EQ(meta_names(target), (std::vector<std::string>{"a", "b"}));

    // Reset keeps what identifies the element, its path, type and external flag, and drops what a
    // check of the link found: status, flags, texts and META entries.
    target.reset();
    EXPECT_EQ(target.get_path(), "/a.htm");
    EXPECT_EQ(target.get_type(), 1);
    EXPECT_TRUE(target.is_external());
    EXPECT_EQ(target.get_link_status(), kLinkUnchecked);
    EXPECT_EQ(target.get_content_flags(), 0);
    EXPECT_TRUE(target.get_title().empty() && target.get_release_date().empty());
    EXPECT_EQ(target.first_meta_position(), CElement::kNoMetaPosition);
}

// Elements without author, generator, background, deployment texts or META data keep none of
// them, so assigning or copying one must take away what the target had.
TEST(Element, AnElementWithoutTextsClearsThoseOfTheTarget)
{
    CElement with;
    with.set_author("Ann");
    with.set_group("g");
    with.add_meta_tag("a", "1");
    CElement target = with;
    // Assigning from an element that has no texts must not skip the target's old ones: "Ann" and
    // "g" have to disappear.
    target = CElement();
    EXPECT_TRUE(target.get_author().empty() && target.get_group().empty());
    EXPECT_EQ(target.first_meta_position(), CElement::kNoMetaPosition);

    CElement emptied = with;
    // Emptying the texts one by one must not take the META list with them.
    emptied.set_author("");
    emptied.set_group("");
    EXPECT_TRUE(emptied.get_author().empty());
    EXPECT_EQ(meta_names(emptied), (std::vector<std::string>{"a"}));
    const CElement plain;
    EXPECT_TRUE(CElement(plain).get_background().empty());
    EXPECT_TRUE(plain.meta_list().empty());
}

TEST(Element, PredicatesOfTypeAndStatus)
{
    CElement e;
    // Changes the one shared element and returns a reference to it, so path and server-side flag
    // carry over from one check to the next. Calls joined by && are still sound, because the left
    // side is evaluated before the right one sets a new type.
    const auto with = [&](int type, std::int32_t status = kLinkFound) -> const CElement&
    {
        e.set_type(type);
        e.set_link_status(status);
        return e;
    };
    EXPECT_TRUE(with(30).is_image());
    EXPECT_TRUE(with(5).is_image());
    EXPECT_FALSE(with(6).is_image());
    EXPECT_TRUE(with(10).is_cgi_script());
    for (int type : {9, 17, 20, 21, 22})
        EXPECT_TRUE(with(type).is_never_fetched()) << type;
    EXPECT_FALSE(with(16).is_never_fetched());
    for (int type : {1, 10, 19, 27, 32, 38})
        EXPECT_TRUE(with(type).is_page_type()) << type;
    EXPECT_FALSE(with(26).is_page_type());
    EXPECT_TRUE(with(32).is_domino_type() && with(38).is_domino_type());
    EXPECT_FALSE(with(39).is_domino_type());

    // A server program or Domino element is parsed only over HTTP or when the server makes it.
    EXPECT_TRUE(with(26).is_parsable_page(0));
    EXPECT_FALSE(with(10).is_parsable_page(0));
    EXPECT_TRUE(with(10).is_parsable_page(1));
    EXPECT_TRUE(with(33).is_parsable_page(1));
    // Stays set for the rest of the test. It makes type 10 parsable even with argument 0, but not
    // an image of type 3.
    e.set_server_side(true);
    EXPECT_TRUE(with(10).is_parsable_page(0));
    EXPECT_FALSE(with(3).is_parsable_page(1));

    e.set_path("/a.htm");
    // Both conditions are needed: the status must be kLinkFound and the path must start at the
    // site, so a full http address fails even when found.
    EXPECT_TRUE(with(1, kLinkFound).is_found_absolute());
    EXPECT_FALSE(with(1, kLinkUnchecked).is_found_absolute());
    e.set_path("http://h/a.htm");
    EXPECT_FALSE(with(1, kLinkFound).is_found_absolute());

    e.set_path("/db.nsf/view?OpenView");
    EXPECT_TRUE(e.is_in_domino_database());
    // The .nsf here stands in the query and not in the path, so it must not count.
    e.set_path("/search.asp?db=x.nsf");
    EXPECT_FALSE(e.is_in_domino_database());
    e.set_path("/DB.NSF");
    EXPECT_FALSE(e.is_in_domino_database()); // exact case
}
