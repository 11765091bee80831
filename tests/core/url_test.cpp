#include "core/url.h"

#include "core/site_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The URL functions read the process-wide site values; every test starts from the same ones.
class Url : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_case_sensitive(0);
        set_slashes_important(1);
        set_site_roots("http://h/site", "http://h/site");
        set_site_servers({});
        clear_aliases();
    }
    void TearDown() override
    {
        set_case_sensitive(1);
        set_site_servers({});
        set_site_roots("", "");
    }
};

struct Cracked
{
    bool ok;
    std::string scheme, host, path;
    int code;
};

Cracked crack(const std::string& url, int mode)
{
    Cracked c;
    CError err;
    c.ok = crack_URL(url, c.host, c.path, c.scheme, err, mode);
    c.code = err.get_code();
    return c;
}

std::string resolved(std::string_view root, std::string_view base, std::string link,
                     int* result = nullptr)
{
    CError err;
    const int r = resolve_link(root, base, link, err);
    EXPECT_TRUE(err.ok());
    if (result)
        *result = r;
    return link;
}
} // namespace

TEST_F(Url, CompareNamesFollowsTheCaseFlag)
{
    EXPECT_EQ(compare_names("/Dir/A.htm", "/dir/a.htm"), 0);
    EXPECT_LT(compare_names("/a", "/b"), 0);
    EXPECT_GT(compare_names("/ab", "/a"), 0);
    // Bytes of UTF-8 characters compare unsigned and are never folded.
    EXPECT_GT(compare_names("/\xC3\xA9", "/z"), 0);
    EXPECT_NE(compare_names("/\xC3\x89", "/\xC3\xA9"), 0);
    set_case_sensitive(1);
    EXPECT_NE(compare_names("/Dir/A.htm", "/dir/a.htm"), 0);
    EXPECT_EQ(compare_names("/dir", "/dir"), 0);
}

TEST_F(Url, LowerCasingKeepsQueriesAndUtf8)
{
    std::string path = "/Dir/\xC3\x89t\xC3\xA9.HTM?Q=Abc";
    lower_path_unless_case_sensitive(path);
    EXPECT_EQ(path, "/dir/\xC3\x89t\xC3\xA9.htm?Q=Abc");

    std::string whole = "/Dir/A?B";
    lower_unless_case_sensitive(whole);
    EXPECT_EQ(whole, "/dir/a?b");

    set_case_sensitive(1);
    std::string kept = "/Dir/A?B";
    lower_unless_case_sensitive(kept);
    lower_path_unless_case_sensitive(kept);
    EXPECT_EQ(kept, "/Dir/A?B");

    // The folder part is lowered whatever the flag; a bare name has no folder and stays.
    std::string folder = "HTTP://H/Dir/Page.HTM?X=/Y";
    lower_folder_part(folder);
    EXPECT_EQ(folder, "http://h/dir/Page.HTM?X=/Y");
    std::string bare = "Page.HTM";
    lower_folder_part(bare);
    EXPECT_EQ(bare, "Page.HTM");
}

TEST_F(Url, PrefixAndSchemeTests)
{
    EXPECT_TRUE(starts_with("abc", ""));
    EXPECT_TRUE(starts_with("abc", "ab"));
    EXPECT_FALSE(starts_with("abc", "AB"));
    EXPECT_FALSE(starts_with("ab", "abc"));
    EXPECT_TRUE(starts_with_no_case("HTTP://h", "http:"));
    EXPECT_FALSE(starts_with_no_case("ht", "http"));

    EXPECT_TRUE(is_http_url("HTTPS://h/"));
    EXPECT_TRUE(is_http_url("http:x"));
    EXPECT_FALSE(is_http_url("ftp://h/"));
    for (const char* s : {"http:", "HTTPS://", "mailto:a@b", "ftp://", "News:x", "telnet://",
                          "gopher://", "javascript:x", "file:///a"})
        EXPECT_TRUE(has_url_scheme(s)) << s;
    for (const char* s : {"/a.htm", "C:/a", ""})
        EXPECT_FALSE(has_url_scheme(s)) << s;

    EXPECT_TRUE(has_path_prefix("http://h/site/a", "http://h/site"));
    EXPECT_TRUE(has_path_prefix("http://h/site", "http://h/site"));
    EXPECT_TRUE(has_path_prefix("C:/site\\a", "C:/site"));
    EXPECT_TRUE(has_path_prefix("http://h/site2", "http://h/"));
    EXPECT_FALSE(has_path_prefix("http://h/site2/a", "http://h/site"));
}

// Any scheme of RFC 3986's form begins an address; the model's drive forms and a ":" that
// stands behind a "/" or any character a scheme cannot hold begin a path.
TEST_F(Url, SchemeRule)
{
    const struct
    {
        const char* text;
        std::size_t length; // of the scheme with its ":", 0 for none
        bool unread;        // a scheme the site is never read over
        bool no_file;       // no link of the graph at all
    } cases[] = {
        {"http://h/a.htm", 5, false, false},
        {"HTTPS://h/", 6, false, false},
        {"ftp://h/f.zip", 4, false, false},
        {"mailto:a@b", 7, true, false},
        {"news:comp.lang", 5, true, false},
        {"tel:+1-555-0100", 4, true, false},
        {"sms:+15550100?body=hi", 4, true, false},
        {"irc://irc.example/chan", 4, true, false},
        {"file:///usr/share/doc/a.html", 5, true, false},
        {"FILE:///C:/a.html", 5, true, false},
        {"javascript:void(0)", 11, true, true},
        {"  JavaScript:go()", 0, false, true},
        {"vbscript:msgbox", 9, true, false},
        {"data:image/png;base64,iVBOR", 5, true, true},
        {"\tdata:,x", 0, false, true},
        {"urn:isbn:0451450523", 4, true, false},
        {"x-custom+v1.2-beta:payload", 19, true, false},
        {"z39.50s://host/db", 8, true, false},
        {"about:blank", 6, true, false},
        {"ab:", 3, true, false},
        // Paths: drives, a ":" behind a "/" or another character, no ":" at all.
        {"C:\\home\\ann\\site\\a.htm", 0, false, false},
        {"C:/home/ann/site/a.htm", 0, false, false},
        {"d:a.htm", 0, false, false},
        {"a:b", 0, false, false},
        {"dir/a:b.htm", 0, false, false},
        {"./a:b", 0, false, false},
        {"../x/a:b", 0, false, false},
        {"/a:b", 0, false, false},
        {"a b:c", 0, false, false},
        {"a_b:c", 0, false, false},
        {"1abc:x", 0, false, false},
        {"+abc:x", 0, false, false},
        {"a%3Ab:c", 0, false, false},
        {"page.htm?x=a:b", 0, false, false},
        {"#frag:x", 0, false, false},
        {"//h/a:b", 0, false, false},
        {":x", 0, false, false},
        {"abc", 0, false, false},
        {"", 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(url_scheme_length(c.text), c.length);
        EXPECT_EQ(has_url_scheme(c.text), c.length != 0);
        EXPECT_EQ(has_unread_scheme(c.text), c.unread);
        EXPECT_EQ(names_no_file(c.text), c.no_file);
    }
}

TEST_F(Url, HasFileName)
{
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"http://h", false},
        {"http://h/dir/", false},
        {"http://h/dir/a.htm", true},
        {"a.htm", true},
        {"http://h.com", false},
        {"/a.htm", true},
        {"/dir/page?x", true},
        {"dir", false},
        {"", false},
        {"http://h/dir.d/x", false},
        {"C:\\dir/a.htm", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(has_file_name(c.text), c.expected);
    }
}

TEST_F(Url, SlashConversions)
{
    std::string s = "C:\\a/b\\c";
    to_forward_slashes(s);
    EXPECT_EQ(s, "C:/a/b/c");
    to_backslashes(s);
    EXPECT_EQ(s, "C:\\a\\b\\c");
}

TEST_F(Url, SplitUrl)
{
    const struct
    {
        const char* url;
        const char* folder;
        const char* file;
    } cases[] = {
        {"http://h/d/p.asp?x=/y", "http://h/d/", "p.asp?x=/y"},
        {"page.htm", "", ""},
        {"/a/b.htm", "/a/", "b.htm"},
        {"C:\\site\\dir\\a.htm", "C:\\site\\dir\\", "a.htm"},
        {"/a\\b/c.htm", "/a\\b/", "c.htm"},
        {"/dir/", "/dir/", ""},
        {"p.asp?x=/y", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        std::string folder = "old", file = "old";
        split_url(c.url, folder, file);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
    }
    // The url may be one of the outputs.
    std::string text = "/a/b.htm", file;
    split_url(text, text, file);
    EXPECT_EQ(text, "/a/");
    EXPECT_EQ(file, "b.htm");
}

TEST_F(Url, JoinPath)
{
    const struct
    {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"", "b/", "b"},
        {"a", "", "a"},
        {"a\\", "b", "a\\b"},
        {"a", "\\b", "a\\b"},
        {"a/", "b/", "a/b"},
        {"/", "", "/"},
        {"", "/", "/"},
        {"", "", ""},
        {"http://h/", "x", "http://h/x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        std::string out = "old";
        join_path(c.folder, c.name, out);
        EXPECT_EQ(out, c.expected);
    }
    std::string self = "a/";
    join_path(self, "b", self);
    EXPECT_EQ(self, "a/b");
    std::string name = "/c";
    join_path("a", name, name);
    EXPECT_EQ(name, "a/c");
}

TEST_F(Url, SiteBaseUrl)
{
    EXPECT_EQ(site_base_url("http://H:8080/a/b.htm"), "http://H:8080/");
    EXPECT_EQ(site_base_url("https://h/a"), "https://h/");
    EXPECT_EQ(site_base_url("http://h"), "http://h/");
    EXPECT_EQ(site_base_url("httpx"), "httpx"); // cannot be split: the address itself
    EXPECT_EQ(site_base_url("C:\\site\\dir\\a.htm"), "C:/site/dir/");
    EXPECT_EQ(site_base_url("C:/site/a.htm"), "C:/site/");
    EXPECT_EQ(site_base_url("a.htm"), "");
}

TEST_F(Url, NormaliseUrl)
{
    const struct
    {
        const char* url;
        int lower_path;
        const char* expected;
    } cases[] = {
        {"HTTP://H", 0, "http://h/"},
        {"HTTP://H/Dir/A.htm?Q=1", 1, "http://h/dir/a.htm?Q=1"},
        {"HTTP://H/Dir/A.htm?Q=1", 0, "http://h/Dir/A.htm?Q=1"},
        {"C:\\Site\\Dir\\A.htm", 1, "C:\\Site\\Dir\\A.htm"},
        {"C:/Site/A.htm", 1, "C:/Site/A.htm"},
        {"Dir/A.htm", 1, "Dir/A.htm"},
        {"FTP://Host/Dir/f.zip", 0, "ftp://host/Dir/f.zip"},
        {"//Srv/Share/A", 1, "//srv/share/a"},
        {"http://h/", 1, "http://h/"},
        {"x/", 1, "x/"},
        // A user name and password keep their case: Basic authentication compares them.
        {"HTTP://Ann:PaSS@Host.EXAMPLE/A", 0, "http://Ann:PaSS@host.example/A"},
        {"HTTP://Ann:PaSS@Host", 0, "http://Ann:PaSS@host/"},
        {"http://Ann@H:8080/X", 1, "http://Ann@h:8080/x"},
        {"FTP://Ann:Pw@Host/F", 0, "ftp://Ann:Pw@host/F"},
        {"http://H/Dir@Mail/A", 0, "http://h/Dir@Mail/A"}, // an "@" of the path is the path's
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        std::string url = c.url;
        normalise_url(url, c.lower_path);
        EXPECT_EQ(url, c.expected);
    }
    set_case_sensitive(1);
    std::string url = "HTTP://H/Dir/A.htm";
    normalise_url(url, 1);
    EXPECT_EQ(url, "http://h/Dir/A.htm");
}

TEST_F(Url, APasswordIsNeverShown)
{
    const struct
    {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://Ann:PaSS@host/a.html", "http://Ann:******@host/a.html"},
        {"https://Ann:p%40ss:w@host:8443", "https://Ann:******@host:8443"},
        {"ftp://Ann:Pw@host/", "ftp://Ann:******@host/"},
        {"http://Ann@host/", "http://Ann@host/"}, // a user name alone is no secret
        {"http://Ann:@host/", "http://Ann:******@host/"},
        {"http://host/a@b:c", "http://host/a@b:c"},
        {"http://host/?u=a:b@c", "http://host/?u=a:b@c"},
        {"/site/a:b@c.html", "/site/a:b@c.html"},
        {"mailto:ann@host", "mailto:ann@host"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(without_password(c.url), c.shown) << c.url;
}

TEST_F(Url, CrackUrlLenientMode)
{
    const struct
    {
        const char* url;
        bool ok;
        const char* host;
        const char* path;
    } cases[] = {
        {"http://h:8080/a/b.htm", true, "h:8080", "/a/b.htm"},
        {"HTTPS://H/x", true, "H", "/x"},
        {"http://h", true, "h", ""},
        {"http:\\\\h\\a\\b", true, "h", "\\a\\b"},
        {"http://h\\a/b", true, "h", "\\a/b"},
        {"ftp://f/pub/x.zip", true, "f", "/pub/x.zip"},
        {"gopher://g/", false, "", ""},
        {"http:/h/", false, "", ""},
        {"C:/site/a.htm", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        const Cracked r = crack(c.url, 3);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.code, c.ok ? CError::kNoError : 37);
        EXPECT_EQ(r.scheme, "");
        if (c.ok)
        {
            EXPECT_EQ(r.host, c.host);
            EXPECT_EQ(r.path, c.path);
        }
    }
}

TEST_F(Url, CrackUrlStrictAndBackslashModes)
{
    const struct
    {
        const char* url;
        int mode;
        int code; // 82: split
        const char* scheme;
        const char* host;
        const char* path;
    } cases[] = {
        {"http://h:8080/a/b.htm", 0, 82, "http://", "h:8080", "/a/b.htm"},
        {"HTTP://H/A", 0, 82, "HTTP://", "H", "/A"},
        {"https://h/x?y=/z", 0, 82, "https://", "h", "/x?y=/z"},
        {"http://h", 0, 82, "http://", "h", ""},
        {"http://h\\", 0, 82, "http://", "h", "\\"},
        {"http://h\\a\\b.htm", 0, 55, "", "", ""},
        {"http://h\\a\\b.htm", 1, 82, "http://", "h", "\\a\\b.htm"},
        {"http://h\\a/b.htm", 0, 55, "", "", ""},
        {"http://h\\a/b.htm", 1, 82, "http://", "h", "\\a/b.htm"},
        {"http://h/a\\b", 0, 82, "http://", "h", "/a\\b"},
        {"http:/h/a", 0, 37, "", "", ""},
        {"httpfoo://h/", 0, 37, "", "", ""},
        {"ftp://Host/Dir/f.zip", 0, 82, "ftp://", "Host", "/Dir/f.zip"},
        {"ftp://h", 0, 37, "", "", ""}, // seven bytes
        {"ftp:/\\h/x", 0, 37, "", "", ""},
        {"ftp:/\\h/x", 1, 82, "ftp://", "h", "/x"},
        {"ftp:\\\\h/x", 1, 37, "", "", ""},
        {"ftp:x//h/x", 0, 37, "", "", ""},
        {"ftp://h\\a\\b", 1, 55, "", "", ""}, // slashes form: no backslash path in mode 1
        {"ftp://h\\a\\", 1, 82, "ftp://", "h", "\\a\\"}, // ... unless it ends in one
        {"ftp://h\\a\\", 0, 55, "", "", ""},
        {"ftp:\\/h\\a\\b", 1, 82, "ftp://", "h", "\\a\\b"},
        {"gopher://h/", 0, 37, "", "", ""},
        {"mailto:a@b", 1, 37, "", "", ""},
        {"", 0, 37, "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.url) + " mode " + std::to_string(c.mode));
        const Cracked r = crack(c.url, c.mode);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.ok, c.code == 82);
        if (c.code == 82)
        {
            EXPECT_EQ(r.scheme, c.scheme);
            EXPECT_EQ(r.host, c.host);
            EXPECT_EQ(r.path, c.path);
        }
    }
}

TEST_F(Url, CrackUrlNamesItselfAndEmptiesOutputs)
{
    CError err;
    std::string host = "x", path = "x", scheme = "x";
    EXPECT_FALSE(crack_URL("gopher://g/", host, path, scheme, err, 0));
    EXPECT_EQ(err.get_code(), 37);
    EXPECT_EQ(err.get_subject(), "gopher://g/");
    EXPECT_EQ(host + path + scheme, "");

    // An address that is one of the outputs is read before they are emptied.
    std::string url = "http://h/a.htm";
    err.reset();
    EXPECT_TRUE(crack_URL(url, url, path, scheme, err, 0));
    EXPECT_EQ(url, "h");
    EXPECT_EQ(path, "/a.htm");
}

TEST_F(Url, NextPathSegment)
{
    const std::string path = "//srv/dir/file";
    std::vector<std::string> segments;
    std::string segment;
    std::ptrdiff_t pos = 0;
    while ((pos = next_path_segment(path, pos, segment)) != -1)
        segments.push_back(segment);
    EXPECT_EQ(segments, (std::vector<std::string>{"//", "srv/", "dir/", "file"}));

    segment = "kept";
    EXPECT_EQ(next_path_segment("a/b\\c", 2, segment), 4);
    EXPECT_EQ(segment, "b\\");
    EXPECT_EQ(next_path_segment("a/b", 3, segment), -1);
    EXPECT_EQ(next_path_segment("a/b", -5, segment), -1);
    EXPECT_EQ(next_path_segment("", 0, segment), -1);
    EXPECT_EQ(segment, "b\\");
    EXPECT_EQ(next_path_segment("//", 0, segment), 1); // too short for a network path
    EXPECT_EQ(segment, "/");
    EXPECT_EQ(next_path_segment("/a", 0, segment), 1);
    EXPECT_EQ(segment, "/");
}

TEST_F(Url, ApplyPathSegment)
{
    const struct
    {
        const char* segment;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/", "http://h/site/a/", "http://h/site/a/"},
        {"./", "http://h/site/a/", "http://h/site/a/"},
        {".\\", "http://h/site/a/", "http://h/site/a/"},
        {"//", "http://h/site/a/", "//"},
        {"D:/", "http://h/site/a/", "D:/"},
        {"b/", "http://h/site/a/", "http://h/site/a/b/"},
        {"../", "http://h/site/a/b/", "http://h/site/a/"},
        {"..\\", "http://h/site/a/", "http://h/site/"},
        {"../", "http://h/site/", "http://h/site/"}, // the site root followed by "/"
        {"../", "HTTP://H/SITE/", "HTTP://H/SITE/"}, // the root test ignores case
        {"../", "http://other/", "http://other/"},   // a server root
        {"../", "http://other/x/", "http://other/"},
        {"../", "http://h/elsewhere/", "http://h/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.segment) + " on " + c.path);
        std::string path = c.path;
        apply_path_segment(c.segment, path);
        EXPECT_EQ(path, c.expected);
    }
    // Without a site root the climb stops at "/".
    set_site_roots("", "");
    std::string path = "/a/b/";
    apply_path_segment("../", path);
    EXPECT_EQ(path, "/a/");
    apply_path_segment("../", path);
    EXPECT_EQ(path, "/");
    apply_path_segment("../", path);
    EXPECT_EQ(path, "/");
}

TEST_F(Url, ResolveLinkWithinTheSite)
{
    const std::string root = "http://h/site";
    const struct
    {
        const char* base;
        const char* link;
        const char* expected;
    } cases[] = {
        {"http://h/site/dir/", "../img/a.gif", "/img/a.gif"},
        {"http://h/site/dir/", "../../x.htm", "/x.htm"}, // the climb stops at the site root
        {"http://h/site/dir/", "/a.htm", "/a.htm"},
        {"http://h/site/dir/", "b/c.htm", "/dir/b/c.htm"},
        {"http://h/site/dir/", "./b/./c.htm", "/dir/b/c.htm"},
        {"http://h/site/dir/", "b/.", "/dir/b/"},
        {"http://h/site/dir/", "b/..", "/dir/"},
        {"http://h/site/dir/", "b/", "/dir/b/"},
        {"http://h/site/dir/", "sub/x.htm?q=a/b", "/dir/sub/x.htm?q=a/b"},
        {"/dir/", "a.htm", "/dir/a.htm"},
        {"/dir/", ".", "/dir/"},
        {"/dir/sub/", "..", "/dir/"},
        {"/dir/", "../a.htm", "/a.htm"},
        {"/", "../../a.htm", "/a.htm"},
        {"/dir/page.asp?x=/y", "b/c.htm", "/dir/b/c.htm"},
        {"/dir/", "/sub/a.htm", "/sub/a.htm"},
        {"/dir/", "b\\c.htm", "/dir/b\\c.htm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.base) + " + " + c.link);
        int result = -1;
        EXPECT_EQ(resolved(root, c.base, c.link, &result), c.expected);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(Url, ResolveLinkLeavesAbsoluteFormsAlone)
{
    for (const char* link : {"C:/x/a.htm", "//srv/a.htm", ""})
    {
        SCOPED_TRACE(link);
        int result = -1;
        EXPECT_EQ(resolved("http://h/site", "http://h/site/dir/", link, &result), link);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(Url, ResolveLinkLocalFolderSite)
{
    set_site_roots("C:/site", "C:/site");
    EXPECT_EQ(resolved("C:/site", "/dir/", "../a.htm"), "/a.htm");
    EXPECT_EQ(resolved("C:/site", "/dir/", "../../a.htm"), "/a.htm");
    EXPECT_EQ(resolved("C:/site", "/dir/", "x/y.htm"), "/dir/x/y.htm");
    EXPECT_EQ(resolved("C:/site", "/dir/", ".."), "/");
}

TEST_F(Url, ResolveLinkOnOtherServers)
{
    set_site_servers({"other"});
    int result = -1;
    // A site-relative link on a page of another server stays on that server.
    EXPECT_EQ(resolved("http://h/site", "http://other/dir/", "/a.htm", &result),
              "http://other/a.htm");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(resolved("http://h/site", "http://other/dir/", "../b/c.htm", &result),
              "http://other/b/c.htm");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(resolved("http://h/site", "http://other/dir/", "c.htm", &result),
              "http://other/dir/c.htm");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(resolved("http://h/site", "http://other/a/b/", "..", &result), "http://other/a/");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(resolved("http://h/site", "http://other/", "../../x.htm", &result),
              "http://other/x.htm");
    // A server that is not the site's: the link is still resolved, with result 0.
    EXPECT_EQ(resolved("http://h/site", "http://third/d/", "x/y.htm", &result),
              "http://third/d/x/y.htm");
    EXPECT_EQ(result, 0);
}

TEST_F(Url, MakeSiteRelative)
{
    const struct
    {
        const char* root;
        const char* path;
        const char* expected;
    } cases[] = {
        {"http://h/site", "http://h/site/a.htm", "/a.htm"},
        {"http://h/site", "http://h/site", "/"},
        {"http://h/site/", "http://h/site/a.htm", "/a.htm"},
        {"C:/site", "C:/site\\a.htm", "\\a.htm"},
        {"http://h/site", "HTTP://H/SITE/a.htm", "HTTP://H/SITE/a.htm"}, // exact case
        {"http://h/site", "http://h/site2/a.htm", "http://h/site2/a.htm"},
        {"", "/a.htm", "/a.htm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.root) + " | " + c.path);
        std::string path = c.path;
        make_site_relative(c.root, path);
        EXPECT_EQ(path, c.expected);
    }
}

TEST_F(Url, MakeRelativeLink)
{
    const struct
    {
        const char* target;
        const char* source;
        const char* expected;
    } cases[] = {
        {"/a/c/d.htm", "/a/b/", "../c/d.htm"},
        {"/a/c/d.htm", "/a/b", "../c/d.htm"},
        {"/a/b/d.htm", "/a/b/", "d.htm"},
        {"/a/b/c/d.htm", "/a/", "b/c/d.htm"},
        {"/x.htm", "/a/b/c/", "../../../x.htm"},
        {"/x.htm", "/", "x.htm"},
        {"/A/C/d.htm", "/a/b/", "../C/d.htm"}, // case-blind match, target keeps its case
        {"http://other/x.htm", "/a/", "http://other/x.htm"},
        {"mailto:a@b", "/a/", "mailto:a@b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.target) + " from " + c.source);
        std::string out = "old";
        make_relative_link(c.target, c.source, out);
        EXPECT_EQ(out, c.expected);
    }
    set_case_sensitive(1);
    std::string out;
    make_relative_link("/A/c.htm", "/a/", out);
    EXPECT_EQ(out, "../A/c.htm");
}

TEST_F(Url, ReplaceLinkInText)
{
    const struct
    {
        const char* text;
        const char* old_link;
        const char* new_link;
        const char* expected;
    } cases[] = {
        {"href=\"old.htm?x=1#top\"", "old.htm?y", "new.htm?z", "href=\"new.htm?x=1#top\""},
        {"href=\"old.htm#frag\"", "old.htm#other", "n.htm", "href=\"n.htm#frag\""},
        {"href=\"my%20page.htm\"", "my page.htm", "your page.htm", "href=\"your%20page.htm\""},
        {"href=\"a b.htm\"",
         "a\xC2\xA0"
         "b.htm",
         "c\xC2\xA0"
         "d.htm",
         "href=\"c%20d.htm\""},
        {"src=\"dir\\a.gif\" x=\"c\\d\"", "dir\\a.gif", "b.gif", "src=\"b.gif\" x=\"c\\d\""},
        {"src=\"x.gif\" alt=\"x.gif\"", "x.gif", "y.gif", "src=\"y.gif\" alt=\"x.gif\""},
        {"href=\"&amp;a.htm\"", "&a.htm", "b.htm", "href=\"b.htm\""},
        {"href=\"a.htm\"", "", "b.htm", "href=\"a.htm\""},
        // UTF-8 characters holding the byte 0xA0 stay whole.
        {"href=\"caf\xC3\xA0.htm\"", "caf\xC3\xA0.htm", "th\xC3\xA9 1.htm",
         "href=\"th\xC3\xA9%201.htm\""},
        // Only the bytes of the old link change: escapes, references and backslashes elsewhere
        // in the tag, and the value's own query and fragment, stay as written.
        {"<a href=\"old.htm\" onclick=\"go('a%41b')\" title=\"x\\y &amp; z\">", "old.htm",
         "new.htm", "<a href=\"new.htm\" onclick=\"go('a%41b')\" title=\"x\\y &amp; z\">"},
        {"<a href=\"my%20page.htm?q=a%41&amp;b#f\">", "my page.htm", "other.htm",
         "<a href=\"other.htm?q=a%41&amp;b#f\">"},
        {"href=\"a&amp;b.htm?x=&amp;\"", "a&b.htm", "c.htm", "href=\"c.htm?x=&amp;\""},
        {"href=\"&#37;41.htm\"", "A.htm", "b.htm", "href=\"b.htm\""},
        // Separators compare alike; the new link is written with slashes.
        {"<img src=\"dir\\a.gif\">", "dir/a.gif", "b\\c.gif", "<img src=\"b/c.gif\">"},
        // A line break inside the value is read past, as the link reader does.
        {"href=\"old\n.htm\"", "old.htm", "new.htm", "href=\"new.htm\""},
        // The value that is the link wins over an earlier value that only holds it.
        {"<img alt=\"see x.gif\" src=\"x.gif\">", "x.gif", "y.gif",
         "<img alt=\"see x.gif\" src=\"y.gif\">"},
        {"<a href=\"../old.htm\">", "old.htm", "new.htm", "<a href=\"../new.htm\">"},
        // Text outside the values is no link.
        {"<a href=\"a.htm\">old.htm</a>", "old.htm", "new.htm", "<a href=\"a.htm\">old.htm</a>"},
        {"<a href=old.htm target=_top>", "old.htm", "new.htm", "<a href=new.htm target=_top>"},
        // The new link cannot end its value early.
        {"<a href='old.htm'>", "old.htm", "it's.htm", "<a href='it%27s.htm'>"},
        // A text without attributes is a bare link.
        {"old.htm#top", "old.htm", "new.htm", "new.htm#top"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        replace_link_in_text(text, c.old_link, c.new_link);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(Url, ReplaceAppletLink)
{
    const struct
    {
        const char* tag;
        const char* codebase;
        const char* code;
        const char* expected;
    } cases[] = {
        {"<applet code=\"old/A.class\" width=10>", "new", "B.class",
         "<applet code=\"new/B.class\" width=10>"},
        {"<APPLET CODEBASE=\"old\" CODE=\"A.class\">", "newbase", "B.class",
         "<APPLET CODEBASE=\"newbase\" CODE=\"B.class\">"},
        {"<applet codebase=\"\" code=\"A.class\">", "lib", "B.class",
         "<applet codebase=\"\" code=\"lib/B.class\">"},
        {"<applet width=10>", "lib", "B.class", "<applet width=10>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        std::string tag = c.tag;
        replace_applet_link(tag, c.codebase, c.code);
        EXPECT_EQ(tag, c.expected);
    }
}

TEST_F(Url, FlagsAndShortPath)
{
    set_slashes_important(0);
    EXPECT_EQ(is_slashes_important(), 0);
    set_file_version(6);
    EXPECT_EQ(get_file_version(), 6);
    std::string out;
    short_path_name("C:\\home\\ann\\a long name.htm", out);
    EXPECT_EQ(out, "C:\\home\\ann\\a long name.htm");
}
