#include "core/site_values.h"

#include "core/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
class SiteValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_case_sensitive(0);
        set_site_roots("http://h/site", "http://h/site");
        set_site_servers({});
        clear_aliases();
    }
    void TearDown() override
    {
        set_case_sensitive(1);
        set_site_servers({});
        clear_aliases();
        set_site_roots("", "");
    }
};

using Strings = std::vector<std::string>;
} // namespace

TEST_F(SiteValues, RootsAreStoredInOneFormWithTheirFlags)
{
    set_site_roots("C:\\home\\ann\\site\\", "C:/home/ann/site");
    EXPECT_EQ(get_start_root(), "C:/home/ann/site");
    EXPECT_EQ(get_site_root(), "C:/home/ann/site");
    EXPECT_TRUE(are_roots_equal());
    EXPECT_TRUE(is_local_folder_site());

    set_site_roots("http://h/site/dir/", "http://h/site");
    EXPECT_EQ(get_start_root(), "http://h/site/dir");
    EXPECT_FALSE(are_roots_equal());
    EXPECT_FALSE(is_local_folder_site());

    set_site_roots("http://H/site", "http://h/site"); // equal only by exact case
    EXPECT_FALSE(are_roots_equal());
}

TEST_F(SiteValues, DominoOptionBits)
{
    set_domino_options(0x01 | 0x100);
    EXPECT_TRUE(treat_open_view_same());
    EXPECT_TRUE(treat_open_document_same());
    EXPECT_FALSE(treat_read_form_same());
    EXPECT_FALSE(treat_open_database_same());
    EXPECT_FALSE(treat_open_navigator_same());
    set_domino_options(0x04 | 0x40 | 0x80);
    EXPECT_TRUE(treat_read_form_same());
    EXPECT_TRUE(treat_open_database_same());
    EXPECT_TRUE(treat_open_navigator_same());
    EXPECT_FALSE(treat_open_view_same());
    set_domino_options(0);
}

TEST_F(SiteValues, SetSiteServersNormalisesSortsAndSplitsPatterns)
{
    set_site_servers({"www.b.example", "http://a.example/", "HTTPS://c.example", "www.b.example/",
                      "*.h.example", "http://x?.example/"});
    // Only "*" makes a pattern: the entry with "?" is an ordinary server.
    EXPECT_EQ(get_other_servers(), (Strings{"HTTPS://c.example/", "http://a.example/",
                                            "http://www.b.example/", "http://x?.example/"}));
    EXPECT_EQ(get_server_patterns(), (Strings{"http://*.h.example/*"}));

    // What a site map saves (the servers followed by the patterns) sets the same lists again.
    std::vector<std::string> saved = get_other_servers();
    saved.insert(saved.end(), get_server_patterns().begin(), get_server_patterns().end());
    for (int round = 0; round < 2; ++round)
    {
        set_site_servers(saved);
        EXPECT_EQ(get_server_patterns(), (Strings{"http://*.h.example/*"})) << round;
        EXPECT_EQ(get_other_servers().size(), 4u);
    }

    clear_site_servers();
    EXPECT_TRUE(get_other_servers().empty());
    EXPECT_EQ(get_server_patterns().size(), 1u); // patterns stay until the next set
    set_site_servers({});
    EXPECT_TRUE(get_server_patterns().empty());
}

TEST_F(SiteValues, OtherServerTestFindsServersIgnoringCase)
{
    set_site_servers({"other"});
    std::string url = "HTTP://OTHER/dir/a.htm";
    std::string server;
    EXPECT_TRUE(is_other_server(url, server));
    EXPECT_EQ(server, "http://other/");
    EXPECT_EQ(url, "HTTP://OTHER/dir/a.htm");

    url = "http://other";
    EXPECT_TRUE(is_other_server(url, server)); // "/" behind the host is implied
    url = "http://third/a.htm";
    EXPECT_FALSE(is_other_server(url, server));
    url = "http://other\\dir\\a.htm";
    EXPECT_FALSE(is_other_server(url, server)); // the root ends in "\" and names no server
}

TEST_F(SiteValues, OtherServerTestStripsTrailingDots)
{
    set_site_servers({"other"});
    const struct
    {
        const char* url;
        bool accepted;
        const char* rewritten;
    } cases[] = {
        {"http://other./a.htm", true, "http://other/a.htm"},
        {"http://other../a.htm", true, "http://other/a.htm"},
        {"http://other.../a.htm", true, "http://other/a.htm"},
        {"http://other..../a.htm", true, "http://other..../a.htm"}, // four: the url is kept
        {"http://other...../a.htm", false, "http://other...../a.htm"},
        {"http://other..", true, "http://other/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        std::string url = c.url;
        std::string server;
        EXPECT_EQ(is_other_server(url, server), c.accepted);
        EXPECT_EQ(url, c.rewritten);
    }
}

TEST_F(SiteValues, PatternMatchesAreLearntOnce)
{
    set_site_servers({"*.h.example", "z.example"});
    std::string url = "http://a.h.example/x.htm";
    std::string server;
    EXPECT_TRUE(is_other_server(url, server));
    EXPECT_EQ(server, "http://a.h.example/");
    EXPECT_EQ(get_other_servers(), (Strings{"http://a.h.example/", "http://z.example/"}));

    url = "HTTP://A.H.EXAMPLE/y.htm"; // found by the case-blind exact test now
    EXPECT_TRUE(is_other_server(url, server));
    EXPECT_EQ(server, "http://a.h.example/");
    url = "http://a.h.example/z.htm";
    EXPECT_TRUE(is_other_server(url, server));
    EXPECT_EQ(get_other_servers().size(), 2u);

    url = "http://h.example/"; // the pattern wants a byte before ".h.example"
    EXPECT_FALSE(is_other_server(url, server));
}

TEST_F(SiteValues, ConcurrentPatternLearningKeepsTheArraySorted)
{
    set_site_servers({"*.h.example"});
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    std::string url =
                        "http://s" + std::to_string((i * 7 + t) % 20) + ".h.example/a.htm";
                    std::string server;
                    EXPECT_TRUE(is_other_server(url, server));
                }
            });
    }
    for (auto& th : threads)
        th.join();
    const Strings servers = get_other_servers();
    EXPECT_EQ(servers.size(), 20u);
    EXPECT_TRUE(std::is_sorted(servers.begin(), servers.end()));
}

TEST(WildcardMatch, Patterns)
{
    const struct
    {
        const char* text;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"abc", "a*c", true},
        {"abc", "a?c", true},
        {"abc", "a**", true},
        {"a", "a**", false}, // stars followed by more pattern need a byte
        {"a", "a*", true},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"abc", "abc", true},
        {"abc", "ABC", false},
        {"abcd", "a*c", false},
        {"", "", true},
        {"", "*", true},
        {"x", "", false},
        {"http://a.h.example/", "http://*.h.example/*", true},
        {"http://h.example/", "http://*.h.example/*", false},
        {"http://a.b.h.example/", "http://*.h.example/*", true},
        {"aXbXc", "*X*X*", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(wildcard_match(c.text, c.pattern), c.expected);
    }
}

TEST(WildcardMatch, ManyStarsOnALongTextStayFast)
{
    const std::string text(20000, 'a');
    EXPECT_FALSE(wildcard_match(text, "*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(wildcard_match(text + "b", "*a*a*a*a*a*a*a*a*a*b"));
}

TEST_F(SiteValues, AliasesMapBothWays)
{
    add_alias({"/docs", "http://h/site/manual"});
    add_alias({"/shared", "C:/common"});

    std::string path = "/docs/intro.htm";
    EXPECT_TRUE(map_alias_to_url(path));
    EXPECT_EQ(path, "/manual/intro.htm");

    path = "/shared/logo.gif";
    EXPECT_TRUE(map_alias_to_url(path));
    EXPECT_EQ(path, "C:/common/logo.gif");

    path = "C:/common/logo.gif";
    EXPECT_TRUE(map_alias_to_url(path)); // already at a target
    EXPECT_EQ(path, "C:/common/logo.gif");

    path = "/other/a.htm";
    EXPECT_FALSE(map_alias_to_url(path));
    path = "/docsx/a.htm"; // an alias matches whole segments only
    EXPECT_FALSE(map_alias_to_url(path));
    EXPECT_EQ(path, "/docsx/a.htm");

    path = "C:/common/img/logo.gif";
    EXPECT_TRUE(map_url_to_alias(path));
    EXPECT_EQ(path, "/shared/img/logo.gif");
    path = "/shared/x.gif";
    EXPECT_TRUE(map_url_to_alias(path));
    EXPECT_EQ(path, "/shared/x.gif");
    path = "/else/x.gif";
    EXPECT_FALSE(map_url_to_alias(path));

    EXPECT_EQ(get_aliases().size(), 2u);
    clear_aliases();
    EXPECT_TRUE(get_aliases().empty());
    path = "/docs/intro.htm";
    EXPECT_FALSE(map_alias_to_url(path));
}

TEST_F(SiteValues, PlainValues)
{
    set_default_page_name("index.html");
    EXPECT_EQ(get_default_page_name(), "index.html");
    set_internet_site_root("http://h");
    EXPECT_EQ(get_internet_site_root(), "http://h");
    set_internet_site_root("");

    add_net_data_mapping("C:\\db2www\\macro");
    add_net_data_mapping("/cgi-bin/db2www");
    EXPECT_EQ(get_net_data_mappings(), (Strings{"C:/db2www/macro", "/cgi-bin/db2www"}));
    clear_net_data_mappings();
    EXPECT_TRUE(get_net_data_mappings().empty());

    EXPECT_EQ(get_user_agent_index(), 0);
    set_user_agent_index(4);
    EXPECT_EQ(get_user_agent_index(), 4);
    set_user_agent_index(0);
}
