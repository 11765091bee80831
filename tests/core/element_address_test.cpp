/*
 * Checks how an element turns a link and its base into a path, a type, an internal or external
 * flag and a link status. The outcome depends on settings shared by the whole process: roots, case
 * and slash rules, user agent, Domino options, servers and aliases. A row therefore names a Site,
 * and apply must install it before the element is constructed, because the constructor reads those
 * settings. The fixture fills the extension table beforehand and puts the settings back
 * afterwards. Later tests set paths and types directly, to check full addresses and the predicates
 * that consult the current site.
 */
#include "core/element.h"
#include "core/site_values.h"
#include "core/url.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// One complete set of site settings. The constants below fill it by position, so a new field
// belongs at the end or they must all be revised.
struct Site
{
    // Used only in failure traces; no setting is made from it.
    const char* name;
    const char* start_root;
    const char* site_root;
    const char* internet_root = "";
    int case_sensitive = 0;
    int slashes_important = 1;
    int agent = 0;
    unsigned domino = 0;
    std::vector<std::string> servers = {};
    std::vector<CAlias> aliases = {};
};

// Passes on every setting, defaults included, so a row cannot inherit a value from the row before
// it. Aliases are added one at a time and so have to be cleared first; the server list is replaced
// as a whole.
void apply(const Site& site)
{
    set_site_roots(site.start_root, site.site_root);
    set_internet_site_root(site.internet_root);
    set_default_page_name("index.html");
    set_case_sensitive(site.case_sensitive);
    set_slashes_important(site.slashes_important);
    set_user_agent_index(site.agent);
    set_domino_options(site.domino);
    set_site_servers(site.servers);
    clear_aliases();
    for (const auto& alias : site.aliases)
        add_alias(alias);
}

class ElementAddress : public ::testing::Test
{
protected:
    // Types are looked up by extension, so the built-in rows have to be in the table before an
    // element is made.
    void SetUp() override { init_extension_types(); }
    void TearDown() override
    {
        // The settings outlive the test object, and without this the last site applied would still
        // hold in the next test of the same process. Case sensitivity goes back to 1, not to the 0
        // that Site has as its default.
        set_site_roots("", "");
        set_internet_site_root("");
        set_default_page_name("");
        set_case_sensitive(1);
        set_slashes_important(1);
        set_user_agent_index(0);
        set_domino_options(0);
        set_site_servers({});
        clear_aliases();
    }
};

const Site kHttp{"http", "http://h/site", "http://h/site"};
const Site kHttpCaseSensitive{"http case-sensitive", "http://h/site", "http://h/site", "", 1};
const Site kHttpAgent4{"http agent 4", "http://h/site", "http://h/site", "", 0, 1, 4};
// "other" names one host, while the second entry is a pattern for hosts below h.example. So
// a.h.example is internal, but h.example itself is not, and neither is b.other.
const Site kHttpServers{"http servers",
                        "http://h/site",
                        "http://h/site",
                        "",
                        0,
                        1,
                        0,
                        0,
                        {"other", "http://*.h.example"}};
const Site kHttpAliases{"http aliases",
                        "http://h/site",
                        "http://h/site",
                        "",
                        0,
                        1,
                        0,
                        0,
                        {},
                        {{"/docs", "http://h/site/manual"}, {"/ext", "http://x.test/lib"}}};
// The start page lies below the configured root.
const Site kHttpSubRoot{"http sub-root", "http://h/site/sub", "http://h/site"};
// A local folder in the model's drive form, published under http://h.
const Site kLocal{"local", "C:\\home\\ann\\site", "C:\\home\\ann\\site", "http://h", 0, 0};
// With no address under which the folder is published, no page counts as made by a server:
// page.htm?x=1 loses its query and page.asp is a plain page, whereas kLocal keeps the query and
// sets the flag.
const Site kLocalNoInternet{
    "local without internet root", "C:/home/ann/site", "C:/home/ann/site", "", 0, 0};
// Differs from kLocal in the slash rule. Backslashes are then not taken as separators, so
// C:\home\ann\site\a.htm no longer matches the root and becomes external.
const Site kLocalSlashes{
    "local, slashes important", "C:/home/ann/site", "C:/home/ann/site", "http://h", 0, 1};
// The options decide which arguments of a command survive. From ?OpenView&Start=1 this site keeps
// ?openview, while the one without options keeps ?openview&start=1.
const Site kDomino{"domino", "http://h/dir", "http://h/dir", "", 0, 1, 0, 0x1FF};
const Site kDominoPlain{"domino without options", "http://h/dir", "http://h/dir"};

// Integers rather than bool, so the column reads apart from the flags after it; the check converts
// is_external() to 1 or 0 to match.
constexpr int kInt = 0;
constexpr int kExt = 1;
} // namespace

TEST_F(ElementAddress, Examples)
{
    // The fields with defaults come last, so a row states them only where it departs from an
    // ordinary page that has not been checked yet.
    const struct
    {
        const Site* site;
        const char* url;
        const char* base;
        // An address inside the start root is given relative to it, with a leading "/"; others
        // keep scheme and host, including internal ones on a listed server.
        const char* path;
        int type;
        int external;
        bool default_page = false;
        bool server_side = false;
        // The mail and news rows expect kLinkFound, as such a link counts as found from the moment
        // it is constructed.
        int status = kLinkUnchecked;
    } cases[] = {
        // An HTTP site.
        {&kHttp, "http://h/site/dir/a.htm", "/", "/dir/a.htm", 1, kInt},
        {&kHttp, "http://h/site", "/", "/index.html", 1, kInt, true},
        {&kHttp, "http://h/site/", "/", "/index.html", 1, kInt, true},
        {&kHttp, "http://H/SITE/Dir/A.htm", "/", "/dir/a.htm", 1, kInt},
        {&kHttpCaseSensitive, "http://H/SITE/Dir/A.htm", "/", "/Dir/A.htm", 1, kInt},
        {&kHttp, "http://other/x.gif", "/", "http://other/x.gif", 3, kExt},
        {&kHttp, "http://other.example", "/", "http://other.example/", 1, kExt},
        {&kHttp, "http://other", "/", "http://other/", 0, kExt},
        {&kHttp, "http://h/site2/a.htm", "/", "http://h/site2/a.htm", 1, kExt},
        {&kHttp, "http://other/search?q=A", "/", "http://other/search?q=A", 10, kExt},
        {&kHttp, "//other.example/x.htm", "/", "http://other.example/x.htm", 1, kExt},
        {&kHttp, "img/b.gif", "http://h/site/dir/", "/dir/img/b.gif", 3, kInt},
        {&kHttp, "../x.htm", "/dir/", "/x.htm", 1, kInt},
        {&kHttp, "  a.htm#top \r\n", "/", "/a.htm", 1, kInt},
        {&kHttp, "page.cgi?a=B", "/", "/page.cgi?a=B", 10, kInt},
        {&kHttp, "sub/", "/", "/sub/index.html", 1, kInt, true},
        {&kHttp, "MAILTO:Ann@X.COM", "/", "mailto:ann@x.com", 9, kInt, false, false, kLinkFound},
        {&kHttp, "news:comp.Lang", "/", "news:comp.lang", 21, kInt, false, false, kLinkFound},
        {&kHttp, "", "/", "/index.html", 1, kInt, true},
        {&kHttp, "ftp://Host/Dir/f.zip", "/", "ftp://host/Dir/f.zip", 16, kExt},
        {&kHttp, "ftp:x", "/", "ftp:x", 16, kExt}, // cannot be split: kept as written
        {&kHttpAgent4, "dir\\a.htm", "/", "/dir/a.htm", 1, kInt},
        // Other servers and wildcard patterns.
        {&kHttpServers, "http://other/x.htm", "/", "http://other/x.htm", 1, kInt},
        {&kHttpServers, "http://OTHER/", "/", "http://other/index.html", 1, kInt, true},
        {&kHttpServers, "http://a.h.example/x.htm", "/", "http://a.h.example/x.htm", 1, kInt},
        {&kHttpServers, "http://h.example/x.htm", "/", "http://h.example/x.htm", 1, kExt},
        {&kHttpServers, "http://b.other/x.htm", "/", "http://b.other/x.htm", 1, kExt},
        // Aliases: a site path under an alias moves to the alias's target.
        {&kHttpAliases, "/docs/a.htm", "/", "/manual/a.htm", 1, kInt},
        {&kHttpAliases, "/ext/a.htm", "/", "http://x.test/lib/a.htm", 1, kInt},
        {&kHttpAliases, "/manual/b.htm", "/", "/manual/b.htm", 1, kInt},
        // A site path is taken from the configured root, which may lie outside the start root.
        {&kHttpSubRoot, "/sub/a.htm", "/", "/a.htm", 1, kInt},
        {&kHttpSubRoot, "/sub", "/", "/index.html", 1, kInt, true},
        {&kHttpSubRoot, "/top.htm", "/", "http://h/site/top.htm", 1, kExt},
        // A local site with an Internet root.
        {&kLocal, "http://h/dir/page.asp", "/", "/dir/page.asp", 1, kInt, false, true},
        {&kLocal, "http://h", "/", "/index.html", 1, kInt, true},
        {&kLocal, "C:/home/ann/site/a.htm", "/", "/a.htm", 1, kInt},
        {&kLocal, "C:\\home\\ann\\site\\a.htm", "/", "/a.htm", 1, kInt},
        {&kLocal, "C:/home/ann/other/a.htm", "/", "c:/home/ann/other/a.htm", 1, kExt},
        {&kLocal, "sub\\B.htm", "/", "/sub/b.htm", 1, kInt},
        {&kLocal, "page.htm?x=1", "/", "/page.htm?x=1", 1, kInt, false, true},
        {&kLocal, "run.pl?x=1", "/", "/run.pl?x=1", 10, kInt, false, true},
        {&kLocal, "pic.gif?x=1", "/", "/pic.gif", 3, kInt},
        {&kLocal, "http://x.test/a.htm", "/", "http://x.test/a.htm", 1, kExt},
        {&kLocalNoInternet, "page.htm?x=1", "/", "/page.htm", 1, kInt},
        {&kLocalNoInternet, "page.asp", "/", "/page.asp", 1, kInt},
        {&kLocalSlashes, "C:\\home\\ann\\site\\a.htm", "/", "c:\\home\\ann\\site\\a.htm", 1, kExt},
        // Domino commands.
        {&kDomino, "db.nsf", "/", "/db.nsf?opendatabase", 32, kInt},
        {&kDomino, "db.nsf/", "/", "/db.nsf?opendatabase", 32, kInt},
        {&kDomino, "db.nsf?OpenDatabase", "/", "/db.nsf?opendatabase", 32, kInt},
        {&kDomino, "db.nsf?Open", "/", "/db.nsf?opendatabase", 32, kInt},
        {&kDomino, "db.nsf/All?OpenView&Start=1", "/", "/db.nsf/all?openview", 34, kInt},
        {&kDominoPlain, "db.nsf/All?OpenView&Start=1", "/", "/db.nsf/all?openview&start=1", 34,
         kInt},
        {&kDomino, "db.nsf/All?OpenView&Login", "/", "/db.nsf/all?openview&login", 34, kInt},
        {&kDomino, "db.nsf/v/Doc1?OpenDocument&x", "/", "/db.nsf/v/doc1?opendocument", 33, kInt},
        {&kDomino, "db.nsf/view", "/", "/db.nsf/view?open", 34, kInt},
        {&kDomino, "db.nsf/view/doc", "/", "/db.nsf/view/doc?opendocument", 33, kInt},
        {&kDomino, "db.nsf/$about", "/", "/db.nsf/$about?openabout", 33, kInt},
        {&kDomino, "db.nsf/$$search", "/", "/db.nsf/$$search?openform", 35, kInt},
        {&kDomino, "db.nsf?OpenHelp", "/", "/db.nsf/$help?openhelp", 33, kInt},
        {&kDomino, "db.nsf/f?ReadForm", "/", "/db.nsf/f?readform", 35, kInt},
        {&kDomino, "db.nsf/f?CreateDocument", "/", "/db.nsf/f?createdocument", 33, kInt},
        {&kDomino, "db.nsf/f?EditDocument&y", "/", "/db.nsf/f?editdocument", 33, kInt},
        {&kDomino, "db.nsf/n?OpenNavigator", "/", "/db.nsf/n?opennavigator", 36, kInt},
        {&kDomino, "db.nsf/a?OpenAgent", "/", "/db.nsf/a?openagent", 38, kInt},
        {&kDomino, "db.nsf?SearchView&Query=X", "/", "/db.nsf?searchview&query=x", 37, kInt},
        {&kDomino, "db.nsf/p.gif?OpenElement&FieldElemFormat=gif", "/",
         "/db.nsf/p.gif?openelement&fieldelemformat=gif", 3, kInt},
        {&kDomino, "http://x.test/db.nsf/V?OpenView", "/", "http://x.test/db.nsf/V?openview", 34,
         kExt},
        {&kDomino, "http://x.test/db.nsf/v/d", "/", "http://x.test/db.nsf/v/d", 33, kExt},
        {&kDomino, "http://x.test/db.nsf?Bogus", "/", "http://x.test/db.nsf?Bogus", 10, kExt},
    };
    for (const auto& c : cases)
    {
        // The rows share the checks below, so the trace is what tells which site and link failed.
        SCOPED_TRACE(testing::Message() << c.site->name << ": \"" << c.url << "\"");
        // Has to come before the constructor, which resolves the link against the settings in
        // force at that moment.
        apply(*c.site);
        const CElement e(c.url, c.base);
        EXPECT_EQ(e.get_path(), c.path);
        EXPECT_EQ(e.get_type(), c.type);
        EXPECT_EQ(e.is_external() ? 1 : 0, c.external);
        EXPECT_EQ(e.is_default_page(), c.default_page);
        EXPECT_EQ(e.is_server_side(), c.server_side);
        EXPECT_EQ(e.get_link_status(), c.status);
    }
}

TEST_F(ElementAddress, PatternMatchAddsTheServer)
{
    apply(kHttpServers);
    const CElement e("http://a.h.example/x.htm", "/");
    EXPECT_FALSE(e.is_external());
    const auto servers = get_other_servers();
    EXPECT_NE(std::find(servers.begin(), servers.end(), "http://a.h.example/"), servers.end());
}

// The agent decides whether the fragment is cut before the query is looked for. For /a.htm#f?x=1,
// agent 0 drops everything from "#" and finds no command, while agent 2 removes only #f and still
// returns ?x=1. When the query comes first, as in /a.htm?x=1#f, agents 0 and 5 give the same
// result.
TEST_F(ElementAddress, FindDominoCommandCutsFragmentByAgent)
{
    const struct
    {
        int agent;
        const char* in;
        const char* path;
        const char* command;
        // Starts after the first dot of the name, not the last one: /db.nsf/p.gif gives
        // "nsf/p.gif", which keeps the database visible to the caller. Without a dot it is empty.
        const char* extension;
    } cases[] = {
        {0, "/a.htm?x=1#f", "/a.htm", "?x=1", "htm"},
        {0, "/a.htm#f?x=1", "/a.htm", "", "htm"}, // the fragment takes the query with it
        {2, "/a.htm#f?x=1", "/a.htm", "?x=1", "htm"},
        {5, "/a.htm?x=1#f", "/a.htm", "?x=1", "htm"},
        {0, "/dir/file", "/dir/file", "", ""},
        {0, "/db.nsf/p.gif?OpenElement&FieldElem", "/db.nsf/p.gif", "?OpenElement&FieldElem",
         "nsf/p.gif"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        set_user_agent_index(c.agent);
        // The path goes in and comes back shortened, so a fresh copy is needed for each row;
        // command and extension are results.
        std::string path = c.in;
        std::string command;
        std::string extension;
        CElement::find_domino_command(path, command, extension);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(extension, c.extension);
    }
}

TEST_F(ElementAddress, TypeFromExtension)
{
    apply(kHttp);
    // The same element serves all rows. After "Gif" has set type 3, "nosuch" must bring it back to
    // 0, which shows that an unknown extension does not leave the earlier type in place. "HTM" is
    // found although the table holds lower-case keys.
    CElement e;
    const struct
    {
        const char* extension;
        int type;
    } cases[] = {{"HTM", 1}, {"Gif", 3}, {"nosuch", 0}, {"", 0}, {"png", 30}, {"wpd", 42}};
    for (const auto& c : cases)
    {
        e.set_type_from_extension(c.extension);
        EXPECT_EQ(e.get_type(), c.type) << c.extension;
    }
    EXPECT_FALSE(e.is_server_side());

    apply(kLocal); // "asp" is made by the server only where the folder is published
    e.set_type_from_extension("ASP");
    EXPECT_EQ(e.get_type(), 1);
    EXPECT_TRUE(e.is_server_side());
    apply(kLocalNoInternet);
    // A new element, because e already carries the server-side flag from the check above.
    CElement plain;
    plain.set_type_from_extension("asp");
    EXPECT_EQ(plain.get_type(), 1);
    EXPECT_FALSE(plain.is_server_side());
}

// A link of any scheme the site is not read over is the link itself, found and never fetched,
// on a site read over HTTP as on a folder; a ":" inside a later segment leaves a relative path.
TEST_F(ElementAddress, LinksOfEveryScheme)
{
    const struct
    {
        const Site* site;
        const char* url;
        const char* base;
        const char* path;
        int type;
        int status;
        // Type 0 is not a never-fetched type in itself, so for tel: or irc: the answer has to come
        // from the scheme in the path.
        bool never_fetched;
    } cases[] = {
        {&kHttp, "tel:+1-555-0100", "/dir/", "tel:+1-555-0100", 0, kLinkFound, true},
        {&kHttp, "SMS:+15550100?body=Hi", "/", "sms:+15550100?body=Hi", 0, kLinkFound, true},
        {&kHttp, "irc://irc.example/Chan", "/", "irc://irc.example/Chan", 0, kLinkFound, true},
        {&kHttp, "file:///usr/share/doc/A.html", "/library/", "file:///usr/share/doc/A.html", 0,
         kLinkFound, true},
        {&kLocal, "file:///usr/share/doc/a.html", "/library/", "file:///usr/share/doc/a.html", 0,
         kLinkFound, true},
        {&kLocal, "vbscript:msgbox", "/", "vbscript:msgbox", 0, kLinkFound, true},
        {&kLocal, "x-unknown+v2:thing", "/", "x-unknown+v2:thing", 0, kLinkFound, true},
        {&kLocal, "urn:isbn:0451450523", "/", "urn:isbn:0451450523", 0, kLinkFound, true},
        {&kHttp, "mailto:Ann@X.com", "/", "mailto:ann@x.com", 9, kLinkFound, true},
        {&kHttp, "news:comp.lang", "/", "news:comp.lang", 21, kLinkFound, true},
        // Paths that look like schemes: a ":" behind a "/", a drive of the model.
        {&kHttp, "dir/a:b.htm", "/", "/dir/a:b.htm", 1, kLinkUnchecked, false},
        {&kHttp, "./a:b.htm", "/dir/", "/dir/a:b.htm", 1, kLinkUnchecked, false},
        {&kHttp, "/x/a:b.htm", "/dir/", "/x/a:b.htm", 1, kLinkUnchecked, false},
        {&kLocal, "sub/a:b.htm", "/", "/sub/a:b.htm", 1, kLinkUnchecked, false},
        {&kLocal, "C:\\home\\ann\\site\\a.htm", "/", "/a.htm", 1, kLinkUnchecked, false},
        {&kLocalNoInternet, "C:/home/ann/site/sub/a.htm", "/", "/sub/a.htm", 1, kLinkUnchecked,
         false},
    };
    // Only the scheme is lowered in SMS:+15550100?body=Hi, which becomes sms:+15550100?body=Hi,
    // whereas a mail address is lowered as a whole. The base has no effect on such links. In
    // dir/a:b.htm the "/" comes before the ":", so the text in front of the colon is no scheme and
    // the link is joined to its base.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.site->name << ": \"" << c.url << "\"");
        apply(*c.site);
        const CElement e(c.url, c.base);
        EXPECT_EQ(e.get_path(), c.path);
        EXPECT_EQ(e.get_type(), c.type);
        EXPECT_FALSE(e.is_external());
        EXPECT_EQ(e.get_link_status(), c.status);
        EXPECT_EQ(e.is_never_fetched(), c.never_fetched);
        if (c.never_fetched)
        {
            EXPECT_EQ(e.full_url(), c.path); // never joined to the start root
        }
    }
}

// Paths are set directly here, without passing through link resolution. A path beginning with a
// single "/" is appended to the start root, whose backslashes come out as "/"; "/" alone gives the
// root without a closing slash. Paths with a drive, a host or a scheme are returned unchanged even
// when the element is internal, and an empty path stays empty.
TEST_F(ElementAddress, FullPath)
{
    apply(kLocal);
    const struct
    {
        const char* path;
        bool external;
        const char* full;
    } cases[] = {
        {"/dir/a.htm", false, "C:/home/ann/site/dir/a.htm"},
        {"/", false, "C:/home/ann/site"},
        {"http://x.test/a.htm", true, "http://x.test/a.htm"},
        {"c:/other/a.htm", true, "c:/other/a.htm"},
        {"D:/x.htm", false, "D:/x.htm"},
        {"//srv/x.htm", false, "//srv/x.htm"},
        {"mailto:a@b", false, "mailto:a@b"},
        {"", false, ""},
    };
    for (const auto& c : cases)
    {
        CElement e;
        e.set_path(c.path);
        e.set_external(c.external);
        EXPECT_EQ(e.full_url(), c.full) << c.path;
    }
}

// The predicates look at the site when they are called, so the answers change with apply although
// the element stays the same. An image map is a text document in a local folder but not on a site
// read over HTTP.
TEST_F(ElementAddress, PredicatesThatReadTheSite)
{
    CElement e;
    e.set_link_status(kLinkFound);
    e.set_type(element_type::kImageMap);
    apply(kLocal);
    EXPECT_TRUE(e.is_text_document());
    EXPECT_TRUE(e.is_local_page_or_domino());
    EXPECT_TRUE(e.is_found_local_page_or_domino());
    e.set_type(element_type::kCGI);
    // A server program in a local folder has no page to parse while the argument is 0 and the
    // server-side flag is unset.
    EXPECT_FALSE(e.is_parsable_page(0));
    EXPECT_FALSE(e.is_local_page_or_domino());
    e.set_external(true); // external elements of a local site count as on a server
    EXPECT_TRUE(e.is_local_page_or_domino());
    EXPECT_FALSE(e.is_text_document());
    e.set_external(false);

    apply(kHttp);
    e.set_type(element_type::kImageMap);
    EXPECT_FALSE(e.is_text_document());
    EXPECT_FALSE(e.is_local_page_or_domino());
    // A Domino view takes the opposite side: it counts on the HTTP site, where the image map does
    // not.
    e.set_type(element_type::kDominoView);
    EXPECT_TRUE(e.is_text_document());
    EXPECT_TRUE(e.is_found_local_page_or_domino());
    // The type is unchanged, so these three refusals come from the link status alone.
    e.set_link_status(kLinkBroken);
    EXPECT_FALSE(e.is_text_document());
    EXPECT_FALSE(e.is_local_page_or_domino());
    EXPECT_FALSE(e.is_found_local_page_or_domino());
}

// No particular result is expected, only that construction returns and the type stays within 0 and
// kCount, so that it can serve as an index. The 19 addresses are tried with 4 bases, 76 elements
// in all, on the Domino site so that command handling takes part too.
TEST_F(ElementAddress, HostileAddressesDoNotCrash)
{
    apply(kDomino);
    // Mostly separators or schemes with nothing after them, where a search for the next part finds
    // none. The last one has bytes that are not valid UTF-8.
    const char* inputs[] = {"?",
                            "#",
                            ".",
                            "..",
                            "/",
                            "\\",
                            "http:",
                            "http://",
                            "https://?",
                            "ftp://",
                            "//",
                            "///",
                            "db.nsf?",
                            "?Open",
                            ".nsf?OpenElement&FieldElem",
                            ":",
                            "a:",
                            "http://h/dir.",
                            "\xff\xfe.\x80?\x01"};
    for (const char* in : inputs)
    {
        SCOPED_TRACE(in);
        // The bases cover a site path, nothing at all, a full address and a drive.
        for (const char* base : {"/", "", "http://h/dir/", "C:/x/"})
        {
            const CElement e(in, base);
            EXPECT_GE(e.get_type(), 0);
            EXPECT_LT(e.get_type(), element_type::kCount);
        }
    }
}
