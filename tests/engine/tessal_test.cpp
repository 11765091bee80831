// tessal_test.cpp: Tessal rules on scanned pages (text, link and feature, plug-in rules, page
// and global), their results and failure counts, which plug-in libraries are loaded, and the
// Tessal folder read into and written from the graph.
#include "engine/graph/link_graph.h"

#include "engine/host/dialog_services.h"
#include "engine/html/parse.h"
#include "engine/storage/site_folders.h"
#include "engine/storage/tessal_folder.h"
#include "engine/util/engine_utilities.h"
#include "file_test_support.h"
#include "link_graph_test_support.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "web_read_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

constexpr std::int32_t kPresent = kTessalPresence;
// Zero, because a must-not-occur rule is simply one without the presence bit. Writing it out keeps
// the tables readable.
constexpr std::int32_t kAbsent = 0;

// Result and failure count keep the node's defaults, so the rule starts out as kTessalUndecided
// until a page is checked against it.
std::unique_ptr<CAssertionNode> rule(std::int32_t flags, std::string text)
{
    auto node = std::make_unique<CAssertionNode>();
    node->flags = flags;
    node->text = std::move(text);
    return node;
}

// Takes plain pairs and builds the nodes itself, because the elements of an initializer_list are
// const and a unique_ptr could not be moved out of one.
TessalList rules_of(std::initializer_list<std::pair<std::int32_t, std::string>> list)
{
    TessalList out;
    for (const auto& [flags, text] : list)
        out.push_back(rule(flags, text));
    return out;
}

/// The graph's owner for a local read, with the deployment tree's file sizes.
class CSizedOwner : public CFakeOwner
{
public:
    // A size entered for the path wins over the default of 1 MiB. An entry of 0 is a real answer
    // too, standing for a size that is not known.
    std::uint64_t file_size_of(const std::string& path) const override
    {
        const auto it = sizes.find(path);
        return it == sizes.end() ? default_size : it->second;
    }
    std::map<std::string, std::uint64_t> sizes;
    std::uint64_t default_size = 1 << 20;
};

/// Answers every question with a fixed answer and counts them.
class CCountingDialogs final : public CDialogServices
{
public:
    explicit CCountingDialogs(bool yes) : m_yes(yes) {}
    bool run_ftp_info_dialog(CFtpInfo&) override { return false; }
    // The text is stored before the answer is given, so a test can check both how often the user
    // was asked and what was shown.
    bool ask_yes_no(const std::string& text) override
    {
        questions.push_back(text);
        return m_yes;
    }
    std::vector<std::string> questions;

private:
    bool m_yes;
};

/// A graph of a local site with its own Tessal folder, a settings store in memory and a plug-in
/// folder that holds a copy of the test plug-in.
class Tessals : public LinkGraphTest
{
protected:
    // If an ASSERT fails here, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        LinkGraphTest::SetUp();
        // Set before the first profile access below, so the settings and plug-in approvals of a
        // test stay in memory and do not carry over from other runs.
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
        sized.mode = CGraphOwner::kModeLocalFolder;
        graph.set_owner(&sized);
        // Remembered before it is replaced, because the folder is a program-wide setting that
        // TearDown has to put back.
        m_saved_folder = site_info_folder();
        set_site_info_folder(m_temp.model("SiteInfo") + "\\");
        CError err;
        ASSERT_TRUE(select_site_folder("http://h/site", err));

        std::filesystem::create_directories(m_temp.native("plugins"));
        std::filesystem::create_directories(m_temp.native("elsewhere"));
        plugin = m_temp.native("plugins/verify.so");
        std::filesystem::copy_file(SITE_TESSAL_PLUGIN, plugin);
        // The same library as a second file beside the plug-in folder. The loader treats the two
        // files as separate libraries, so each has its own state and can be loaded or refused by
        // itself.
        outside = m_temp.native("elsewhere/verify.so");
        std::filesystem::copy_file(SITE_TESSAL_PLUGIN, outside);
        // The setting holds the model form of the path, while the file operations above use the
        // native form.
        app_profile().write_string("Settings", "TessalPluginFolder", m_temp.model("plugins"));
    }
    void TearDown() override
    {
        // Cleared first, since it may still point to a dialog object that was local to the test
        // body and is gone by now.
        set_dialog_services(nullptr);
        set_site_info_folder(m_saved_folder);
        reset_site_folder_name();
        set_settings_store_for_testing(nullptr);
        LinkGraphTest::TearDown();
    }

    /// Scans the text as the page at path, after giving the page the rules.
    CGraphNode* scan(const std::string& path, const std::string& html, const TessalList& rules = {})
    {
        // Kept in a member, so the text lives on beside the parser after this call returns.
        m_html = html;
        CGraphNode* page = add(path);
        // An empty list leaves the page's rules alone. Tests rely on that when the rules are to
        // come from the Tessal folder or from the global list.
        if (!rules.empty())
            graph.set_tessals(path, rules);
        // The parser is shared by the scans of a test and must forget the page before.
        m_parser.reset();
        m_parser.parse_buffer(m_html);
        CError status;
        graph.process_page(page, m_parser, status);
        return page;
    }
    // Copies the results while holding the graph's lock, so the caller can compare them after the
    // lock is released. A global rule that failed on the page shows up here as an additional
    // entry.
    std::vector<std::int32_t> results_of(const CGraphNode* node)
    {
        auto lock = graph.lock();
        std::vector<std::int32_t> out;
        for (const auto& t : node->tessals())
            out.push_back(t->result);
        return out;
    }
    // Reads the counts from copies of the global rules. They come in the order of the copies, link
    // and feature rules before text rules, and not in the order in which a test listed them.
    std::vector<std::int32_t> global_counts()
    {
        TessalList globals;
        graph.copy_global_tessals(globals);
        std::vector<std::int32_t> out;
        for (const auto& t : globals)
            out.push_back(t->failure_count);
        return out;
    }
    /// Writes a Tessal file of the current site's folder.
    void write_file(const std::string& address, const TessalList& rules)
    {
        std::string path;
        // The address may be a page path, a full URL or the caption of the global rules. It is
        // passed on to the file as well, so reading the folder can tell whose rules these are.
        ASSERT_TRUE(next_free_tessal_file(address, path));
        CError err;
        ASSERT_TRUE(write_tessal_file(path, address, rules, err));
    }
    // Gives the rules as "flags:text" under their address, with the flags in decimal: a present
    // display text rule for hello reads "17:hello". An address whose file holds no rules gets no
    // entry.
    std::map<std::string, std::vector<std::string>> folder_contents()
    {
        std::vector<CTessalFile> files;
        CError err;
        EXPECT_TRUE(read_tessal_folder(tessal_folder(), files, err));
        std::map<std::string, std::vector<std::string>> out;
        for (const CTessalFile& f : files)
            for (const auto& t : f.tessals)
                out[f.address].push_back(std::to_string(t->flags) + ":" + t->text);
        return out;
    }
    /// What the plug-in library at path saw last (the loaded copy of that file).
    static long last_content_length(const std::string& path)
    {
        // RTLD_NOLOAD yields a handle only if the library is already loaded, so asking does not
        // load it. The value -100 therefore means not loaded, or no such function, and stays apart
        // from the -1 the plug-in reports for a null text.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return -100;
        auto function = reinterpret_cast<long (*)()>(::dlsym(handle, "LastContentLength"));
        // Called before dlclose gives back the reference that the dlopen above added.
        const long length = function ? function() : -100;
        ::dlclose(handle);
        return length;
    }

    CSizedOwner sized;
    TempFolder m_temp;
    std::string plugin;
    std::string outside;
    CParse m_parser;
    std::string m_html;

private:
    std::string m_saved_folder;
};

// ---- Text rules -----------------------------------------------------------------------------

TEST_F(Tessals, TextRulesLookAtTheirOwnTextClass)
{
    // Display text is what a reader sees, the page title included; tag text is what stands inside
    // the tags. That is why the title attribute with contact does not satisfy the display rule,
    // while the title element with Welcome does, without regard to case.
    const struct
    {
        std::int32_t flags;
        const char* text;
        const char* html;
        std::int32_t result;
        int failures; // op 9 published
    } cases[] = {
        {kPresent | kTessalDisplayText, "contact", "<p>Contact Us</p>", kTessalPassed, 0},
        {kPresent | kTessalDisplayText, "contact", "<a title=\"contact\" href=\"x.html\">x</a>",
         kTessalFailed, 1},
        {kAbsent | kTessalTagText, "blink", "<blink>a</blink><p><blink>b</blink>", kTessalFailed,
         1},
        {kAbsent | kTessalTagText, "blink", "<b>a</b>", kTessalPassed, 0},
        {kPresent | kTessalDisplayText | kTessalCaseSensitive, "Contact", "<p>contact</p>",
         kTessalFailed, 1},
        {kPresent | kTessalDisplayText | kTessalCaseSensitive, "Contact", "<p>Contact</p>",
         kTessalPassed, 0},
        {kPresent | kTessalDisplayText, "welcome", "<title>Welcome Home</title>", kTessalPassed, 0},
        // A comment's lines are part of no text class.
        {kPresent | kTessalDisplayText, "secret", "<!-- <b> secret -->", kTessalFailed, 1},
        {kPresent | kTessalTagText, "secret", "<!-- <b> secret -->", kTessalFailed, 1},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " in " + c.html);
        // Created anew for each case, so the operations counted below come from this one scan.
        CStatRecorder stats;
        // The running number gives each case its own page, so no rule or result of an earlier case
        // is left on the node.
        CGraphNode* page =
            scan("/text" + std::to_string(n++) + ".html", c.html, rules_of({{c.flags, c.text}}));
        EXPECT_THAT(results_of(page), ElementsAre(c.result));
        const auto ops = stats.take_ops();
        // One operation per failing rule. A passing rule publishes no failure.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), kStatFailedTessal), c.failures);
        // With a single rule on the page, the page's result is that rule's result.
        EXPECT_EQ(graph.tessal_result_of(page->path()), c.result);
    }
}

// ---- Link and feature rules -------------------------------------------------------------------

TEST_F(Tessals, LinkAndFeatureRulesLookAtFlagsAndLists)
{
    const std::string form = "<form action=\"s.cgi\"></form>";
    // An empty text asks whether the feature occurs at all, a text whether it occurs with that
    // address. Addresses are resolved against the page first: s.cgi on /dir/p0.html becomes
    // /dir/s.cgi. The list matters too, as a plain link to /dir/s.cgi does not satisfy a form
    // rule, whereas a frame's source does count as a link.
    const struct
    {
        std::int32_t flags;
        const char* text;
        std::string html;
        std::int32_t result;
    } cases[] = {
        {kPresent | kTessalForm, "", form, kTessalPassed},
        {kPresent | kTessalForm, "", "<p>none</p>", kTessalFailed},
        {kPresent | kTessalForm, "/dir/s.cgi", form, kTessalPassed},
        {kPresent | kTessalForm, "/dir/other.cgi", form, kTessalFailed},
        {kPresent | kTessalForm, "/dir/s.cgi", "<a href=\"s.cgi\">no form</a>", kTessalFailed},
        {kAbsent | kTessalForm, "", form, kTessalFailed},
        {kPresent | kTessalLink, "/dir/a.html", "<a href=\"a.html\">a</a>", kTessalPassed},
        {kPresent | kTessalLink, "/dir/a.html", "<img src=\"a.gif\">", kTessalFailed},
        {kAbsent | kTessalLink, "/dir/a.html", "<frame src=\"a.html\">", kTessalFailed},
        {kPresent | kTessalFrame, "", "<frame src=\"f.html\">", kTessalPassed},
        {kPresent | kTessalFrame, "/dir/f.html", "<a href=\"f.html\">not a frame</a>",
         kTessalFailed},
        {kAbsent | kTessalJavaApplet, "", "<applet code=\"A.class\"></applet>", kTessalFailed},
        {kPresent | kTessalJavaScript, "", "<script>go()</script>", kTessalPassed},
        {kPresent | kTessalVBScript, "", "<script>go()</script>", kTessalFailed},
        {kPresent | kTessalVBScript, "", "<script language=\"vbscript\">go</script>",
         kTessalPassed},
        // No kind bit: nothing decides the rule.
        {kPresent, "", "<p>x</p>", kTessalUndecided},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.text + " in " + c.html);
        // The pages lie in /dir so that the relative addresses in the table resolve to the /dir
        // addresses of the rules.
        CGraphNode* page =
            scan("/dir/p" + std::to_string(n++) + ".html", c.html, rules_of({{c.flags, c.text}}));
        EXPECT_THAT(results_of(page), ElementsAre(c.result));
    }
}

// ---- Results ----------------------------------------------------------------------------------

TEST_F(Tessals, PageResultSumsUpTheEntries)
{
    // One failure decides the page; without a failure, one undecided rule keeps it undecided, and
    // it passes only when its rules have all passed. A page without rules gives 0.
    const struct
    {
        std::vector<std::int32_t> results;
        int expected;
    } cases[] = {
        {{}, 0},
        {{kTessalUndecided, kTessalPassed}, kTessalUndecided},
        {{kTessalUndecided, kTessalPassed, kTessalFailed}, kTessalFailed},
        {{kTessalPassed, kTessalPassed}, kTessalPassed},
    };
    CGraphNode* page = add("/r.html");
    CGraphNode* moved = add("/moved.html");
    {
        auto lock = graph.lock();
        // A redirected page answers with the result of its target, so both paths must agree in
        // each case below.
        moved->state = NodeState::Redirect;
        moved->set_target("/r.html");
    }
    for (const auto& c : cases)
    {
        {
            auto lock = graph.lock();
            page->clear_tessals();
            for (std::int32_t r : c.results)
            {
                page->own_tessals().push_back(rule(kPresent | kTessalDisplayText, "x"));
                // Results are written straight into the entries, which tests the summing up
                // without parsing a page.
                page->tessals().back()->result = r;
            }
        }
        EXPECT_EQ(graph.tessal_result_of("/r.html"), c.expected);
        EXPECT_EQ(graph.tessal_result_of("/moved.html"), c.expected);
    }
    // An unknown path gives the same 0 as a page without rules.
    EXPECT_EQ(graph.tessal_result_of("/unknown.html"), 0);
}

// ---- Global rules -----------------------------------------------------------------------------

TEST_F(Tessals, GlobalRulesLeaveFailureRecordsAndCounts)
{
    // The caption takes the place of a page path and addresses the global list.
    graph.set_tessals("Global Tessals", rules_of({{kPresent | kTessalDisplayText, "copyright"},
                                                  {kAbsent | kTessalForm, ""}}));
    CStatRecorder stats;
    CGraphNode* a = scan("/a.html", "<p>no notice</p>");
    CGraphNode* b = scan("/b.html", "<p>none here</p><form action=\"f.cgi\"></form>");
    CGraphNode* c = scan("/c.html", "<p>nothing</p>");
    CGraphNode* good = scan("/good.html", "<p>Copyright 2024</p>");
    // Link and feature rules come first in the copies, then text rules.
    EXPECT_THAT(global_counts(), ElementsAre(1, 3));
    for (CGraphNode* page : {a, c})
        EXPECT_THAT(results_of(page), ElementsAre(kTessalFailed));
    EXPECT_THAT(results_of(b), ElementsAre(kTessalFailed, kTessalFailed));
    EXPECT_THAT(results_of(good), IsEmpty()) << "a page that passes leaves no trace";
    auto ops = stats.take_ops();
    // One operation for each record: 1 for the form and 3 for the missing notice.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), kStatFailedTessal), 4);

    // The records go with their page's results, and take their failures along.
    graph.reset_tessal_results(a, true);
    EXPECT_THAT(results_of(a), IsEmpty());
    EXPECT_THAT(global_counts(), ElementsAre(1, 2));
    ops = stats.take_ops();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), kStatFailedTessalFewer), 1);
    CError status;

    // A page read again is counted again, not twice.
    graph.clear_node_links(c);
    {
        auto lock = graph.lock();
        // Put back by hand to the state of a page that waits for parsing, so process_page can work
        // on it a second time.
        c->state = NodeState::ToParse;
    }
    EXPECT_THAT(global_counts(), ElementsAre(1, 1));
    m_html = "<p>nothing</p>";
    m_parser.reset();
    m_parser.parse_buffer(m_html);
    graph.process_page(c, m_parser, status);
    // The page fails once more and the count returns to 2. Had the old failure not been taken
    // back, it would be 3.
    EXPECT_THAT(global_counts(), ElementsAre(1, 2));
    EXPECT_THAT(results_of(c), ElementsAre(kTessalFailed));

    // Image maps are no pages: global rules leave them alone.
    m_html = "x.html\n";
    CGraphNode* map = add("/nav.map");
    // The node gets its image map state from being added under this path, and process_image_map is
    // the counterpart of process_page for it.
    ASSERT_EQ(map->state, NodeState::ImageMap);
    m_parser.reset();
    // The text is a map file and not HTML, so the parser is switched over before it reads.
    m_parser.set_reading_mode(CParse::kReadImageMap);
    m_parser.parse_buffer(m_html);
    graph.process_image_map(map, m_parser, status);
    EXPECT_THAT(results_of(map), IsEmpty());
}

TEST_F(Tessals, SettingRulesKeepsTheResultsOfRulesThatStay)
{
    CGraphNode* page = scan("/p.html", "<p>hello</p>",
                            rules_of({{kPresent | kTessalDisplayText, "hello"},
                                      {kPresent | kTessalDisplayText, "bye"}}));
    ASSERT_THAT(results_of(page), ElementsAre(kTessalPassed, kTessalFailed));
    CStatRecorder stats;
    // "bye" stays, "hello" is edited into "hi".
    graph.set_tessals("/p.html", rules_of({{kPresent | kTessalDisplayText, "bye"},
                                           {kPresent | kTessalDisplayText, "hi"}}));
    // Old and new rules are matched by what they say and not by position. "bye" moves from second
    // to first place and keeps its failure; "hi" matches no old rule and starts undecided.
    EXPECT_THAT(results_of(page), ElementsAre(kTessalFailed, kTessalUndecided));
    EXPECT_THAT(stats.take_ops(), IsEmpty()) << "the failure that stays is counted once";
    // An empty list drops both rules. Only "bye" had failed, so one failure is taken back.
    graph.set_tessals("/p.html", {});
    EXPECT_THAT(results_of(page), IsEmpty());
    EXPECT_THAT(stats.take_ops(), ElementsAre(kStatFailedTessalFewer));

    // Global rules keep their counts; the records of a rule taken away go.
    const std::string caption = "Global Tessals";
    graph.set_tessals(caption, rules_of({{kPresent | kTessalDisplayText, "copyright"},
                                         {kPresent | kTessalDisplayText, "contact"}}));
    CGraphNode* other = scan("/o.html", "<p>contact</p>");
    EXPECT_THAT(results_of(other), ElementsAre(kTessalFailed));
    // Empties the recorder, so the last check below sees just what the two following calls
    // publish.
    stats.take_ops();
    graph.set_tessals(caption, rules_of({{kPresent | kTessalDisplayText, "contact"},
                                         {kPresent | kTessalDisplayText, "copyright"}}));
    EXPECT_THAT(global_counts(), ElementsAre(0, 1));
    EXPECT_THAT(results_of(other), ElementsAre(kTessalFailed));
    graph.set_tessals(caption, rules_of({{kPresent | kTessalDisplayText, "contact"}}));
    EXPECT_THAT(results_of(other), IsEmpty());
    EXPECT_THAT(stats.take_ops(), ElementsAre(kStatFailedTessalFewer));

    // An unknown page changes nothing.
    graph.set_tessals("/nowhere.html", rules_of({{kPresent | kTessalDisplayText, "x"}}));
    // Setting rules does not create a node for a path the graph does not hold.
    EXPECT_EQ(graph.lookup("/nowhere.html"), nullptr);
}

// ---- Plug-ins ----------------------------------------------------------------------------------

TEST_F(Tessals, PluginRulesPassAndFailPages)
{
    const std::string page_text = "<p>all fine</p>";
    // For a kTessalCustom rule the text is the path of the library that judges the page.
    CGraphNode* passing = scan("/ok.html", page_text, rules_of({{kTessalCustom, plugin}}));
    EXPECT_THAT(results_of(passing), ElementsAre(kTessalPassed));
    // The 15 characters of the page and not the 1 MiB the owner reports for it: the plug-in is
    // told the real length.
    EXPECT_EQ(last_content_length(plugin), static_cast<long>(page_text.size()))
        << "the plug-in gets the page's text";
    // The library is named here in the model form with a backslash, and has to be found just as by
    // its native path.
    CGraphNode* failing =
        scan("/bad.html", "<p>FAIL</p>",
             rules_of({{kTessalCustom, m_temp.model("plugins") + "\\verify.so"}}));
    EXPECT_THAT(results_of(failing), ElementsAre(kTessalFailed));

    // The deployment tree does not know the size: no text, a null pointer.
    sized.sizes["/unsized.html"] = 0;
    scan("/unsized.html", "<p>x</p>", rules_of({{kTessalCustom, plugin}}));
    // The value -1 is how the test plug-in reports that it was given a null pointer, which differs
    // from an empty text.
    EXPECT_EQ(last_content_length(plugin), -1);

    // A size announced far beyond the page's: the page's text, nothing more.
    sized.sizes["/huge.html"] = 4ull << 30;
    scan("/huge.html", page_text, rules_of({{kTessalCustom, plugin}}));
    EXPECT_EQ(last_content_length(plugin), static_cast<long>(page_text.size()));

    // As a global rule: a failing page gets a record, a passing page none.
    graph.set_global_tessals(rules_of({{kTessalCustom, plugin}}));
    CGraphNode* global_ok = scan("/g.html", page_text);
    // Same text as the page above, but another path, and it fails: the plug-in judges by the
    // page's address as well as by its text.
    CGraphNode* global_bad = scan("/g-fail.html", page_text);
    EXPECT_THAT(results_of(global_ok), IsEmpty());
    EXPECT_THAT(results_of(global_bad), ElementsAre(kTessalFailed));
    // The passing page adds nothing to the rule's count.
    EXPECT_THAT(global_counts(), ElementsAre(1));
}

TEST_F(Tessals, PluginsLoadOnlyFromTheFolderOrWhenApproved)
{
    std::filesystem::copy_file(SITE_TESSAL_PLUGIN_WITHOUT_VERIFY,
                               m_temp.native("plugins/other.so"));
    // The link itself lies in the plug-in folder but its target does not, so the path has to be
    // followed before it is compared with the folder.
    std::filesystem::create_symlink(outside, m_temp.native("plugins/link.so"));
    // Only the library that really lies in the folder and exports the function gets to judge. The
    // others leave the rule undecided and not failed, because nothing was checked.
    const struct
    {
        std::string path;
        std::int32_t result;
    } cases[] = {
        {plugin, kTessalPassed},
        {outside, kTessalUndecided},
        {m_temp.native("plugins/link.so"), kTessalUndecided},                // leads outside
        {m_temp.native("plugins/../elsewhere/verify.so"), kTessalUndecided}, // climbs out
        {m_temp.native("plugins/other.so"), kTessalUndecided},               // no "Verify"
        {m_temp.native("plugins/missing.so"), kTessalUndecided},
        {"plugins/verify.so", kTessalUndecided}, // relative: means nothing here
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Named by a Tessal file, and so never put to the user.
        CCountingDialogs dialogs(true);
        set_dialog_services(&dialogs);
        const std::string page = "/named" + std::to_string(n++) + ".html";
        // The rule reaches the page by way of the folder: written here, read by
        // load_global_tessals, and taken over when scan adds the node, which is why scan gets no
        // rules.
        write_file(page, rules_of({{kTessalCustom, c.path}}));
        CError err;
        ASSERT_TRUE(graph.load_global_tessals(err));
        CGraphNode* node = scan(page, "<p>x</p>");
        EXPECT_THAT(results_of(node), ElementsAre(c.result));
        EXPECT_THAT(dialogs.questions, IsEmpty());
        // The dialog object dies at the end of this round, so the pointer to it has to go first.
        set_dialog_services(nullptr);
    }

    // A global rule from the folder's global file is no more trusted.
    write_file("Global Tessals", rules_of({{kTessalCustom, outside}}));
    CError err;
    ASSERT_TRUE(graph.load_global_tessals(err));
    // A global rule leaves a record only when it fails, so the empty list would fit a pass as
    // well. The can_verify check below shows that the library was not accepted.
    EXPECT_THAT(results_of(scan("/global.html", "<p>x</p>")), IsEmpty());
    EXPECT_FALSE(graph.tessal_plugins().can_verify(outside));
}

TEST_F(Tessals, ApprovalIsAskedOnceAndRemembered)
{
    // Without a window every question is answered No.
    scan("/a.html", "<p>x</p>", rules_of({{kTessalCustom, outside}}));
    EXPECT_FALSE(graph.tessal_plugins().can_verify(outside));
    EXPECT_THAT(CTessalPlugins::approved_paths(), IsEmpty());

    CCountingDialogs no(false);
    set_dialog_services(&no);
    // Setting the same rule again asks again, because the No given before was not stored.
    graph.set_tessals("/a.html", rules_of({{kTessalCustom, outside}}));
    EXPECT_EQ(no.questions.size(), 1u);
    EXPECT_FALSE(graph.tessal_plugins().can_verify(outside));

    CCountingDialogs yes(true);
    set_dialog_services(&yes);
    graph.set_tessals("/a.html", rules_of({{kTessalCustom, outside}}));
    // An ASSERT, as the next check reads the first question.
    ASSERT_EQ(yes.questions.size(), 1u);
    // The question shows the canonical path, with links and dots resolved, and the approval is
    // stored under that same path. The user therefore agrees to the file that is really loaded.
    EXPECT_NE(yes.questions[0].find(std::filesystem::canonical(outside).string()),
              std::string::npos);
    EXPECT_TRUE(graph.tessal_plugins().can_verify(outside)) << "a refusal is forgotten";
    EXPECT_THAT(CTessalPlugins::approved_paths(),
                ElementsAre(std::filesystem::canonical(outside).string()));

    // Approved once: another graph loads it from a file without asking.
    CLinkGraph second;
    second.set_owner(&sized);
    write_file("/b.html", rules_of({{kTessalCustom, outside}}));
    CError err;
    ASSERT_TRUE(second.load_global_tessals(err));
    // The scan helper works on the fixture's graph, so its steps are repeated here for the second
    // one: make the node, which takes its rule from the folder read above, then parse and process.
    CElement e("b.html", "/");
    CGraphNode* node = second.node_for_element(e, err, false);
    ASSERT_NE(node, nullptr);
    m_html = "<p>x</p>";
    m_parser.reset();
    m_parser.parse_buffer(m_html);
    second.process_page(node, m_parser, err);
    {
        auto lock = second.lock();
        ASSERT_EQ(node->tessals().size(), 1u);
        EXPECT_EQ(node->tessals()[0]->result, kTessalPassed);
    }
    // Still one question, so the stored approval was enough.
    EXPECT_EQ(yes.questions.size(), 1u);
}

// ---- Page text ----------------------------------------------------------------------------------

TEST(TessalContent, AnnouncedSizeIsCappedAndMemoryFollowsTheText)
{
    // Content made without a size, or with size 0, ignores what is appended and keeps a null
    // pointer, which is what a plug-in then receives.
    CTessalContent none;
    EXPECT_EQ(none.data(), nullptr);
    none.append("text");
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(CTessalContent(0).data(), nullptr);

    // The announced 4 GiB become kMaxTessalContentBytes as the limit. Storage follows what is
    // appended: 12 characters here, well under the 4096 checked below.
    CTessalContent huge(4ull << 30);
    EXPECT_EQ(huge.limit(), kMaxTessalContentBytes);
    huge.append("<p>small</p>");
    EXPECT_STREQ(huge.data(), "<p>small</p>");
    EXPECT_LT(huge.capacity(), 4096u) << "memory grows with the text, not the announcement";

    // With a limit of 5, "abc" fits and leaves room for two more characters, so "defgh" is cut to
    // "de".
    CTessalContent small(5);
    small.append("abc");
    small.append("defgh");
    EXPECT_STREQ(small.data(), "abcde");
}

TEST(TessalText, SearchesTagOrDisplayText)
{
    // The first flag chooses between two separate texts. When it is false the search looks inside
    // tags alone and not everywhere, so the word blink in a paragraph is not found but the blink
    // tag is.
    const struct
    {
        bool display_only;
        bool case_sensitive;
        const char* text;
        const char* search;
        bool found;
    } cases[] = {
        {true, false, "<b>Contact</b> us", "contact", true},
        {true, true, "<b>Contact</b> us", "contact", false},
        {true, false, "<a title=contact>x</a>", "contact", false},
        {false, false, "<a title=contact>x</a>", "contact", true},
        {false, false, "<p>blink</p>", "blink", false},
        {false, false, "<blink>", "blink", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.search) + " in " + c.text);
        EXPECT_EQ(text_contains(c.display_only, c.case_sensitive, c.text, c.search), c.found);
    }
}

// ---- The Tessal folder --------------------------------------------------------------------------

TEST_F(Tessals, NewNodesTakeTheirRulesFromTheFolderReadBeforehand)
{
    // Four pages that will get their nodes in different ways: by a link, by being added, by an
    // external link and as the target of a redirect.
    write_file("/dir/linked.html", rules_of({{kPresent | kTessalDisplayText, "hello"}}));
    write_file("/added.html", rules_of({{kPresent | kTessalForm, ""}}));
    write_file("http://x.test/out.html", rules_of({{kPresent | kTessalDisplayText, "x"}}));
    write_file("/moved-to.html", rules_of({{kAbsent | kTessalDisplayText, "y"}}));
    CError err;
    ASSERT_TRUE(graph.load_global_tessals(err));
    // The files are read: the nodes made from now on take the rules from memory.
    std::filesystem::remove_all(m_temp.native("SiteInfo"));

    CGraphNode* start = add("/index.html");
    link(start, "dir/linked.html");
    link(start, "http://x.test/out.html");
    CGraphNode* added = add("/added.html");
    CGraphNode* moved = add("/moved.html");
    CGraphNode* target = nullptr;
    {
        auto lock = graph.lock();
        // Called with the lock held, unlike the add and link helpers above.
        target = graph.redirect_node(moved, "/moved-to.html");
    }
    ASSERT_NE(target, nullptr);
    const auto texts = [&](const std::string& path)
    {
        std::vector<std::string> out;
        auto lock = graph.lock();
        // The lookup and the walk over the rules stay under one lock, so the node cannot change
        // between them. An unknown path gives an empty list.
        if (const CGraphNode* node = graph.lookup(path))
            for (const auto& t : node->tessals())
                out.push_back(t->text);
        return out;
    };
    EXPECT_THAT(texts("/dir/linked.html"), ElementsAre("hello"));
    EXPECT_THAT(texts("http://x.test/out.html"), ElementsAre("x"));
    // One rule whose text is empty, the form rule, which is not the same as having no rules.
    EXPECT_THAT(texts("/added.html"), ElementsAre(""));
    EXPECT_THAT(texts("/moved-to.html"), ElementsAre("y"));
    EXPECT_THAT(texts("/index.html"), IsEmpty());
    // The page was added but not scanned, so its rule has no result yet.
    EXPECT_THAT(results_of(added), ElementsAre(kTessalUndecided));
}

TEST_F(Tessals, SavingRewritesTheFolderAndKeepsResults)
{
    // A page the graph does not hold keeps its file; a stale file of a held page goes.
    write_file("/deep/unread.html", rules_of({{kPresent | kTessalDisplayText, "deep"}}));
    write_file("/p.html", rules_of({{kPresent | kTessalDisplayText, "stale"}}));
    CError err;
    ASSERT_TRUE(graph.load_global_tessals(err));
    // Replaces the global rules after the folder was read, so the file for them can only come from
    // the save.
    graph.set_global_tessals(rules_of({{kPresent | kTessalDisplayText, "copyright"}}));
    CGraphNode* page = scan("/p.html", "<p>hello</p>",
                            rules_of({{kPresent | kTessalDisplayText, "hello"},
                                      {kPresent | kTessalDisplayText, "say \"bye\""}}));
    ASSERT_THAT(results_of(page), ElementsAre(kTessalPassed, kTessalFailed, kTessalFailed));

    CStatRecorder stats;
    ASSERT_TRUE(graph.save_all_tessals(err)) << err.get_subject();
    // Saving writes the rules out and leaves the graph as it was: same results, same global count
    // and no operation published.
    EXPECT_THAT(results_of(page), ElementsAre(kTessalPassed, kTessalFailed, kTessalFailed));
    EXPECT_THAT(global_counts(), ElementsAre(1));
    EXPECT_THAT(stats.take_ops(), IsEmpty());

    const auto contents = folder_contents();
    EXPECT_EQ(contents.size(), 3u);
    // The page has three entries but two are written, because the failure record belongs to the
    // global rule. The quotation marks have to survive the writing and reading back.
    EXPECT_THAT(contents.at("/p.html"), ElementsAre("17:hello", "17:say \"bye\""));
    EXPECT_THAT(contents.at("/deep/unread.html"), ElementsAre("17:deep"));
    EXPECT_THAT(contents.at("Global Tessals"), ElementsAre("17:copyright"));
    // Nothing is left beside the folder.
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(to_native_path(tessal_folder())).parent_path()))
        beside.push_back(entry.path().filename().string());
    // The site's folder holds nothing else, so no temporary folder from the save was left behind.
    EXPECT_THAT(beside, ::testing::UnorderedElementsAre("Tessal", "name.txt"));

    // A page whose rules all went loses its file at the next save.
    graph.set_tessals("/p.html", {});
    ASSERT_TRUE(graph.save_all_tessals(err));
    EXPECT_FALSE(folder_contents().contains("/p.html"));
}

TEST_F(Tessals, AGraphThatReadNoFolderKeepsTheFilesOfPagesItLacks)
{
    write_file("/other.html", rules_of({{kPresent | kTessalDisplayText, "other"}}));
    // As a site map brings it: a node with its rules, and no folder read.
    CGraphNode* page = add("/p.html");
    {
        auto lock = graph.lock();
        // Put into the node directly, without load_global_tessals, so the graph has no knowledge
        // of what the folder contains.
        page->own_tessals().push_back(rule(kPresent | kTessalDisplayText, "mine"));
    }
    CError err;
    ASSERT_TRUE(graph.save_all_tessals(err));
    const auto contents = folder_contents();
    // A graph that did not read the folder must not take a file it does not know for one whose
    // page lost its rules.
    EXPECT_THAT(contents.at("/other.html"), ElementsAre("17:other"));
    EXPECT_THAT(contents.at("/p.html"), ElementsAre("17:mine"));
    // Classified again, the node keeps its rules.
    EXPECT_EQ(graph.node_for_element(CElement("p.html", "/"), err, true), page);
    EXPECT_THAT(results_of(page), ElementsAre(kTessalUndecided));
}

TEST_F(Tessals, AFailedSaveLeavesTheOldFiles)
{
    write_file("/p.html", rules_of({{kPresent | kTessalDisplayText, "old"}}));
    const auto before = folder_contents();
    CError err;
    ASSERT_TRUE(graph.load_global_tessals(err));
    add("/p.html");
    graph.set_tessals("/p.html",
                      rules_of({{kPresent | kTessalDisplayText, "new " + std::string(4096, 'x')}}));

    // Files may not grow beyond a few bytes: the new file cannot be written.
    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is stored and checked after the limit is restored, because the limit holds for
    // the whole process and would also hit files the test framework writes.
    const bool saved_ok = graph.save_all_tessals(err);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved_ok);
    EXPECT_TRUE(err.failed());
    EXPECT_EQ(folder_contents(), before);
    std::size_t beside = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(to_native_path(tessal_folder())).parent_path()))
        ++beside;
    // The two are the Tessal folder and name.txt.
    EXPECT_EQ(beside, 2u) << "the half-written folder is gone";
}

TEST_F(Tessals, LoadAllGivesPageFilesTheirNodes)
{
    write_file("/a.html", rules_of({{kPresent | kTessalDisplayText, "a"}}));
    write_file("Global Tessals", rules_of({{kPresent | kTessalForm, ""}}));
    std::filesystem::create_directories(to_native_path(tessal_folder()));
    // A file that is not ours is left out; the others load.
    std::filesystem::create_directory(to_native_path(tessal_folder()) + "/.hidden");
    CError err;
    // No page was added or linked before, so the node for /a.html comes from its file alone.
    ASSERT_TRUE(graph.load_all_tessals("http://h/site", err));
    CGraphNode* a = graph.lookup("/a.html");
    ASSERT_NE(a, nullptr);
    EXPECT_THAT(results_of(a), ElementsAre(kTessalUndecided));
    EXPECT_THAT(global_counts(), ElementsAre(0));
    // The file of the global rules must fill the global list and not turn its caption into a page.
    EXPECT_EQ(graph.lookup("Global Tessals"), nullptr);
}

TEST_F(Tessals, AReadTakesTheRulesOfTheSiteFolder)
{
    // Both files are written before the manager starts, as the read is expected to pick them up by
    // itself.
    write_file("Global Tessals", rules_of({{kPresent | kTessalDisplayText, "copyright"}}));
    write_file("/index.html", rules_of({{kPresent | kTessalLink, "/other.html"}}));
    site_read::CTempSite site;
    site.write("index.html", "<a href=\"other.html\">other</a>");
    site.write("other.html", "<p>Copyright 2024</p>");
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(
        manager.Initialize(site_read::local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(site_read::wait_for_read(manager, window));
    CLinkGraph& read = manager.graph();
    TessalList own;
    read.tessals_of("/index.html", own);
    // The first entry is the page's own rule, the second the failure record of the global rule.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0]->result, kTessalPassed);
    EXPECT_EQ(own[1]->failure_count, 1) << "the global rule failed here";
    EXPECT_EQ(read.tessal_result_of("/index.html"), kTessalFailed);
    // The other page has no rules of its own and passes the global one, so it has no entry and
    // gives 0.
    EXPECT_EQ(read.tessal_result_of("/other.html"), 0);
}

// ---- Threads ------------------------------------------------------------------------------------

TEST_F(Tessals, AgentsCountGlobalFailuresWhileTheUserWorksWithTheRules)
{
    graph.set_global_tessals(
        rules_of({{kPresent | kTessalDisplayText, "copyright"}, {kTessalCustom, plugin}}));
    // Four agents with 25 pages each, so 100 failures are expected in the end.
    constexpr int kThreads = 4;
    constexpr int kPages = 25;
    // Filled before the threads start and not changed afterwards, so they can read it without a
    // lock.
    std::vector<CGraphNode*> pages;
    for (int t = 0; t < kThreads; ++t)
        for (int p = 0; p < kPages; ++p)
            pages.push_back(add("/t" + std::to_string(t) + "/p" + std::to_string(p) + ".html"));
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            // The user looks at results and sets the same global rules again meanwhile.
            while (!done.load())
            {
                TessalList copies;
                graph.copy_global_tessals(copies);
                graph.tessal_result_of(pages.front()->path());
                // The rules that are set again equal the current ones, so this must neither lose
                // nor double a failure that an agent counts at the same moment.
                graph.set_tessals("Global Tessals", copies);
            }
        });
    std::vector<std::thread> agents;
    agents.reserve(static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t)
        agents.emplace_back(
            [&, t]
            {
                // Each agent has a parser of its own, since a parser holds the state of one page.
                CParse parser;
                const std::string html = "<p>no notice</p>";
                for (int p = 0; p < kPages; ++p)
                {
                    parser.reset();
                    parser.parse_buffer(html);
                    CError status;
                    // The index t * 25 + p gives each agent its own stretch, for example pages 50
                    // to 74 for agent 2, so no page is processed twice.
                    graph.process_page(
                        pages[static_cast<std::size_t>(t) * kPages + static_cast<std::size_t>(p)],
                        parser, status);
                }
            });
    for (std::thread& a : agents)
        a.join();
    // Set after the agents are joined, so the reader keeps interfering for as long as they run.
    done.store(true);
    reader.join();
    EXPECT_THAT(global_counts(), ElementsAre(kThreads * kPages, 0));
    for (CGraphNode* page : pages)
        EXPECT_THAT(results_of(page), ElementsAre(kTessalFailed));
}

// ---- External pages ---------------------------------------------------------------------------

const CTestCertificates& certificates()
{
    // Made at the first call and reused afterwards. The folder is held by a pointer and not
    // removed when the function's statics are destroyed, so the certificates in it remain for the
    // whole run.
    static CTestFolder* folder = new CTestFolder();
    static const CTestCertificates certs = make_test_certificates(folder->path());
    return certs;
}

class ExternalPageTessals : public web_read::CWebReadTest
{
protected:
    void SetUp() override
    {
        web_read::CWebReadTest::SetUp();
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
        // The site roots are program-wide and are emptied again in TearDown.
        set_site_roots("http://h/site", "http://h/site");
    }
    void TearDown() override
    {
        set_site_roots("", "");
        web_read::CWebReadTest::TearDown();
    }
    CGraphNode* external(const std::string& url)
    {
        // A page asked for twice gives the same node, so its rules and results stay together.
        if (CGraphNode* node = graph.lookup(url))
            return node;
        CElement e;
        e.set_path(url);
        // The element is built by hand from a full URL and marked external, and the node starts in
        // ToFetch because nothing has been read from the server yet.
        e.set_external(true);
        auto node = std::make_unique<CGraphNode>(e);
        node->state = NodeState::ToFetch;
        // The graph takes over the node; the returned pointer stays valid only as long as the
        // graph keeps it.
        return graph.register_node(std::move(node));
    }

    CLinkGraph graph;
};

TEST_F(ExternalPageTessals, TextRulesSearchThePageAndItsFrames)
{
    CTestFolder served;
    // One frame has a relative address and the other starts at the server's root, so both forms
    // have to be resolved against the page's URL.
    served.write("frames.html", "<html><frameset><frame src=\"left.html\">"
                                "<frame src=\"/sub/right.html\"></frameset>"
                                "<noframes>Plain words</noframes></html>");
    served.write("left.html", "<p>Hello from the left</p>");
    served.write("sub/right.html", "<p>Right <b>side</b></p>");
    served.write("broken.html", "<frame src=\"missing.html\"><p>Plain</p>");
    // Done before the server starts, so it can read the files written above.
    web_read::open_for_nginx(served.path());
    ASSERT_TRUE(certificates().made);
    CNginxServer nginx(served.path(), certificates(), free_port(), free_port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();

    CTestFolder plugins;
    const std::string plugin = plugins.path() + "/verify.so";
    std::filesystem::copy_file(SITE_TESSAL_PLUGIN, plugin);
    // This fixture sets up no plug-in folder, so the test names its own; without it the plug-in
    // rule in the table would stay undecided.
    app_profile().write_string("Settings", "TessalPluginFolder", plugins.path());

    const std::int32_t frames = kTessalCheckFrames;
    // The words "hello from the left" stand only in left.html, so they are found with the frames
    // flag and missed without it. The word "side" is display text of the right frame and not tag
    // text. The noframes words belong to the page itself and need no flag.
    const struct
    {
        std::int32_t flags;
        std::string text;
        std::int32_t result;
    } cases[] = {
        {kPresent | kTessalDisplayText | frames, "hello from the left", kTessalPassed},
        {kPresent | kTessalDisplayText, "hello from the left", kTessalFailed},
        {kPresent | kTessalDisplayText, "plain words", kTessalPassed},
        {kPresent | kTessalDisplayText | frames, "side", kTessalPassed},
        {kPresent | kTessalTagText | frames, "side", kTessalFailed},
        {kAbsent | kTessalTagText, "frameset", kTessalFailed},
        {kAbsent | kTessalDisplayText, "frameset", kTessalPassed},
        {kTessalCustom, plugin, kTessalPassed},
    };
    const std::string url = nginx.http_url("/frames.html");
    CGraphNode* node = external(url);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text + " " + std::to_string(c.flags));
        // All cases share one node. The new list replaces the rule of the round before, and
        // check_link has to decide the new one although the link was already checked.
        graph.set_tessals(url, rules_of({{c.flags, c.text}}));
        CError status;
        graph.check_link(node, 0, status);
        // Taken after check_link has returned, and held while the node is read.
        auto lock = graph.lock();
        EXPECT_EQ(node->element.get_link_status(), kLinkFound);
        ASSERT_EQ(node->tessals().size(), 1u);
        EXPECT_EQ(node->tessals()[0]->result, c.result);
    }

    // A frame that cannot be read ends the check: the link counts as broken, the rule stays
    // undecided.
    const std::string broken = nginx.http_url("/broken.html");
    CGraphNode* page = external(broken);
    // The word does occur in the page itself. The rule still stays undecided, because it also
    // covers the frames and missing.html does not exist on the server.
    graph.set_tessals(broken, rules_of({{kPresent | kTessalDisplayText | frames, "plain"}}));
    CError status;
    graph.check_link(page, 0, status);
    auto lock = graph.lock();
    EXPECT_EQ(page->element.get_link_status(), kLinkBroken);
    EXPECT_EQ(page->tessals()[0]->result, kTessalUndecided);
}

} // namespace
