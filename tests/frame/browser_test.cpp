// The browser modes under Xvfb: the Browser View on an nginx site, the Quorset View catching a
// form sent by POST before it leaves and recording it so that the next reading follows it, the
// limits of local pages, the outside browser, and the contributor page's addresses and actions.
#include "core/url.h"
#include "dialogs/dlg_message.h"
#include "dialogs/quorset_tip.h"
#include "document/command_ids.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/read/managed_site_config.h"
#include "engine/read/managed_site_server.h"
#include "engine/read/site_manager.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"
#include "views/browser/contributor_page.h"
#include "views/browser/quorset_list_ctrl.h"
#include "views/browser/web_browser.h"
#include "views/main/plexarium_view.h"
#include "views/tree/web_tree_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/webview.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// WebKit's page loads here take well under a second; a wait this long means a broken test.
constexpr auto kPatience = 60s;

class BrowserTest : public CActiveLoopWindowTest
{
protected:
    void SetUp() override
    {
        CActiveLoopWindowTest::SetUp();
        make_frame({-1, -1, 1000, 800});
        CPlexariumView::set_browser_message_observer([this](int id, const std::string&)
                                                     { m_messages.push_back(id); });
    }

    void TearDown() override
    {
        CPlexariumView::set_browser_message_observer(nullptr);
        CActiveLoopWindowTest::TearDown();
    }

    CPlexariumView& view() { return *m_frame->get_main_view(); }

    bool read_site(const std::string& address)
    {
        return CMainWindowTest::read_site(address, kPatience);
    }

    // Waits until the browser shows a page whose address ends as given and has loaded it.
    bool wait_for_page(const std::string& tail)
    {
        return wait_while_pumping(
            [&]
            {
                CWebBrowser& browser = view().browser();
                if (!browser.exists() || browser.GetBusy())
                    return false;
                const std::string url = browser.loaded_url();
                return url.size() >= tail.size() &&
                       url.compare(url.size() - tail.size(), tail.size(), tail) == 0;
            },
            kPatience);
    }

    // Runs a script in the page and waits for its result.
    std::string run_script(const std::string& script)
    {
        wxWebView* web = view().browser().window();
        std::string result;
        bool done = false;
        auto handler = [&](wxWebViewEvent& event)
        {
            result = event.IsError() ? "error" : event.GetString().utf8_string();
            done = true;
        };
        web->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, handler);
        web->RunScriptAsync(wxString::FromUTF8(script));
        if (!wait_while_pumping([&] { return done; }, 20s))
            return "no answer";
        web->Unbind(wxEVT_WEBVIEW_SCRIPT_RESULT, handler);
        return result;
    }

    // A local site of four pages with a form each, linked from a plain start page; extra goes
    // into the start page. Returns the start page's address.
    static std::string write_form_site(CTestFolder& folder, const std::string& extra = {})
    {
        std::string links;
        for (int i = 1; i <= 4; ++i)
        {
            const std::string name = "p" + std::to_string(i) + ".html";
            folder.write("site/" + name, "<html><head><title>" + name +
                                             "</title></head><body><form action=\"done.html\">"
                                             "<input name=\"a\"></form></body></html>");
            links.append("<a href=\"").append(name).append("\">").append(name).append("</a>");
        }
        folder.write("site/done.html", "<html><body>done</body></html>");
        folder.write("site/index.html", "<html><body>" + links + extra + "</body></html>");
        return local_address(folder.path() + "/site/") + "index.html";
    }

    // The Quorset View entered anew at a page, once the page has loaded.
    bool enter_quorset_at(const std::string& page)
    {
        view().select_browser_page(page);
        if (view().set_view_mode(kModeQuorset) != 1 || view().get_view_mode() != kModeQuorset)
            return false;
        return wait_for_page(page);
    }

    bool enabled(int command) { return m_frame->query_command(command).enabled; }

    std::vector<int> m_messages;
};

class NginxBrowserTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        m_certificates = make_test_certificates(m_certificates_folder.path());
        ASSERT_TRUE(m_certificates.made);
        m_server =
            std::make_unique<CNginxServer>(SITE_SOURCE_DIR "/tests/fixtures/sites/quorset/site",
                                           m_certificates, free_port(), free_port());
        ASSERT_TRUE(m_server->running()) << m_server->error_log();
    }

    CTestFolder m_certificates_folder;
    CTestCertificates m_certificates;
    std::unique_ptr<CNginxServer> m_server;
};

TEST_F(NginxBrowserTest, TheBrowserViewShowsTheSelectedPageOfTheSite)
{
    ASSERT_TRUE(read_site(m_server->http_url("/index.html")));
    ASSERT_EQ(view().set_view_mode(kModeBrowser), 1);
    EXPECT_EQ(view().get_view_mode(), kModeBrowser);
    ASSERT_TRUE(wait_for_page("/index.html")) << view().browser().GetLocationURL();
    EXPECT_EQ(run_script("document.title"), "Quorset fixture");
    EXPECT_EQ(view().browser_caption(), m_server->http_url("/index.html"));
    EXPECT_EQ(view().get_can_go_back(), 0);

    // A link followed in the page is followed by the view, which can then go back.
    run_script("document.querySelector('a').click(); 1");
    ASSERT_TRUE(wait_for_page("/forms/plain.html"));
    EXPECT_EQ(view().get_view_mode(), kModeBrowser);
    EXPECT_EQ(view().browser_selected_path(), "/forms/plain.html");
    EXPECT_EQ(view().get_can_go_back(), 1);
    EXPECT_EQ(view().get_can_go_forward(), 0);

    // Leaving the mode destroys the browser window.
    ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_FALSE(view().browser().exists());
}

TEST_F(NginxBrowserTest, TheEndOfAReadOffersTheQuorsetViewForActiveContent)
{
    // Answered No: the view stays where it was. Answered Yes: the Quorset View of the first
    // page with active content. Ticking the box stops the question.
    struct Case
    {
        int answer;
        bool tick;
        int mode;
    };
    const Case cases[] = {{kDlgNo, false, kModePageView},
                          {kDlgYes, false, kModeQuorset},
                          {kDlgYes, true, kModeQuorset},
                          {kDlgYes, false, kModePageView}};
    app_profile().write_int("Settings", "StopQuorsetWarning", 0);
    for (const Case& c : cases)
    {
        CDlgMessage::set_answer_for_testing(c.answer, c.tick);
        ASSERT_TRUE(read_site(m_server->http_url("/index.html")));
        EXPECT_EQ(view().get_view_mode(), c.mode) << c.answer << c.tick;
        ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    }
    CDlgMessage::set_answer_for_testing(kDlgOK, false);
    EXPECT_EQ(app_profile().get_int("Settings", "StopQuorsetWarning", 0), 1);
    app_profile().write_int("Settings", "StopQuorsetWarning", 0);
}

TEST_F(NginxBrowserTest, IgnoreThisPageTogglesTheSelectedPagesQuorsetFlag)
{
    ASSERT_TRUE(read_site(m_server->http_url("/index.html")));
    ASSERT_EQ(m_frame->get_main_view()->select_page("/index.html"), 1);
    const std::string selected = m_frame->get_main_view()->selected_path();
    EXPECT_EQ(m_document->quorset_flag_of(selected), 0);
    for (const bool expected : {true, false})
    {
        ASSERT_TRUE(m_frame->run_command(kCmdIgnoreThisPage));
        EXPECT_EQ(m_document->quorset_flag_of(selected), expected ? 1 : 0);
        EXPECT_EQ(m_frame->query_command(kCmdIgnoreThisPage).checked, expected);
    }
}

TEST_F(NginxBrowserTest, AFormSentInTheQuorsetViewIsHeldRecordedAndReadNextTime)
{
    const std::string start = m_server->http_url("/index.html");
    ASSERT_TRUE(read_site(start));
    // The first reading knows the form's page only as it answers without the form's fields.
    ASSERT_NE(m_document->node_of("/forms/answer.html"), nullptr);
    ASSERT_EQ(m_document->node_of("/forms/behind.html"), nullptr);

    ASSERT_EQ(view().set_view_mode(kModeQuorset), 1);
    ASSERT_EQ(view().get_view_mode(), kModeQuorset) << (m_messages.empty() ? 0 : m_messages[0]);
    ASSERT_TRUE(wait_for_page("/index.html"));
    EXPECT_EQ(view().quorset_page(), "/index.html");
    ASSERT_EQ(view().quorset_pages().size(), 1u);
    EXPECT_EQ(view().quorset_index(), 0);
    CQuorsetListCtrl& list = *view().quorset_list();
    EXPECT_TRUE(list.IsShown());
    EXPECT_EQ(list.GetItemCount(), 0);

    // The user sends the form: it never leaves the page, and becomes an entry marked POST.
    run_script("document.querySelector('input[type=submit]').click(); 1");
    ASSERT_TRUE(wait_while_pumping([&] { return list.GetItemCount() == 1; }, kPatience));
    const std::string entry = "/forms/answer.html?q=hello&go=Send";
    EXPECT_EQ(list.cell_text(0, 0), entry);
    EXPECT_EQ(list.column_names(), (std::vector<std::string>{"q", "go"}));
    EXPECT_EQ(list.cell_text(0, 1), "hello");
    EXPECT_TRUE(list.has_one_selected());
    EXPECT_TRUE(m_document->site_manager()->is_posted(entry));
    CopyableStringList entries;
    m_document->quorset_entries_of("/index.html", entries);
    EXPECT_EQ(entries, CopyableStringList{entry});
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(wait_for_page("/index.html"));
    EXPECT_EQ(run_script("document.title"), "Quorset fixture");
    m_frame->Raise();
    m_frame->Refresh();
    EXPECT_TRUE(save_window_screenshot(*m_frame, SITE_TEST_BINARY_DIR "/quorset_view.png", 1000));
    // SITE_UPDATE_SCREENSHOTS=1 refreshes the picture kept with the documentation.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        std::filesystem::copy_file(SITE_TEST_BINARY_DIR "/quorset_view.png",
                                   SITE_SOURCE_DIR "/docs/screenshots/quorset_view.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // Sending it again records nothing new: the entry is selected instead.
    list.clear_selection();
    run_script("document.querySelector('input[type=submit]').click(); 1");
    ASSERT_TRUE(wait_while_pumping([&] { return list.has_one_selected(); }, kPatience));
    EXPECT_EQ(list.GetItemCount(), 1);

    // The entry shown in the Browser View is sent by POST with its fields.
    list.select_entry(entry);
    list.show_in_browser_view();
    EXPECT_EQ(view().get_view_mode(), kModeBrowser);
    ASSERT_TRUE(wait_for_page("/forms/answer.html"));
    EXPECT_EQ(run_script("document.title"), "Posted");

    // Reading the site again sends the form as recorded and reads the page behind it.
    ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    ASSERT_TRUE(read_site(start));
    const CGraphNode* behind = m_document->node_of("/forms/behind.html");
    ASSERT_NE(behind, nullptr);
    EXPECT_EQ(behind->element.get_link_status(), kLinkFound);
}

TEST_F(BrowserTest, LocalPagesRunNoScriptOfTheirOwnAndReadNoOtherFile)
{
    CTestFolder folder;
    folder.write("site/index.html",
                 "<html><head><title>local</title><script>document.title='ran';</script>"
                 "</head><body><form action=\"cgi.html\"><input name=\"a\"></form></body></html>");
    folder.write("site/secret.txt", "the secret");
    ASSERT_TRUE(read_site(local_address(folder.path() + "/site/") + "index.html"));
    const std::string read_other =
        "(function(){try{var x=new XMLHttpRequest();x.open('GET','secret.txt',false);x.send();"
        "return 'read:'+x.responseText;}catch(e){return 'blocked';}})()";

    ASSERT_EQ(view().set_view_mode(kModeBrowser), 1);
    ASSERT_TRUE(wait_for_page("/index.html")) << view().browser().GetLocationURL();
    EXPECT_EQ(run_script("document.title"), "local");
    EXPECT_EQ(run_script(read_other).find("the secret"), std::string::npos);

    // The Quorset View runs the page's scripts, which drive it, but still reads no other file.
    // Its tip window names what the page holds.
    app_profile().write_int("Settings", "ShowQuorsetTip", 1);
    ASSERT_EQ(view().set_view_mode(kModeQuorset), 1);
    app_profile().write_int("Settings", "ShowQuorsetTip", 0);
    ASSERT_NE(view().quorset_tip(), nullptr);
    EXPECT_TRUE(view().quorset_tip()->IsShown());
    EXPECT_NE(
        view().quorset_tip()->tip_text().find("The page /index.html contains: Forms, JavaScript."),
        std::string::npos)
        << view().quorset_tip()->tip_text();
    ASSERT_TRUE(wait_for_page("/index.html"));
    EXPECT_EQ(run_script("document.title"), "ran");
    EXPECT_EQ(run_script(read_other).find("the secret"), std::string::npos);

    // A local site cannot send form fields: message 842, and no entry.
    run_script("document.forms[0].submit(); 1");
    ASSERT_TRUE(wait_while_pumping([&] { return !m_messages.empty() && m_messages.back() == 842; },
                                   kPatience));
    EXPECT_EQ(view().quorset_list()->GetItemCount(), 0);

    // Leaving the Quorset View closes its tip window.
    ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_EQ(view().quorset_tip(), nullptr);
}

TEST_F(BrowserTest, WithTheIntegratedBrowserOffThePageGoesToTheUsersProgram)
{
    CTestFolder folder;
    folder.write("site/index.html", "<html><body><form action=\"a.cgi\"></form></body></html>");
    const std::string log = folder.path() + "/opened.txt";
    // A stand-in for gio that notes its arguments, first on the PATH.
    folder.write("bin/gio", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\n");
    std::filesystem::permissions(folder.path() + "/bin/gio", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.path() + "/bin:" + path).c_str(), 1);
    ASSERT_TRUE(read_site(local_address(folder.path() + "/site/") + "index.html"));
    app_profile().write_int("Settings", "UseIntegratedBrowser", 0);
    const int result = view().set_view_mode(kModeBrowser);
    app_profile().write_int("Settings", "UseIntegratedBrowser", 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(view().get_view_mode(), kModePageView);
    EXPECT_FALSE(view().browser().exists());
    ASSERT_TRUE(wait_while_pumping([&] { return std::filesystem::exists(log); }, kPatience));
    wait_while_pumping([] { return false; }, 200ms);
    std::ifstream in(log);
    std::string verb;
    std::string target;
    std::getline(in, verb);
    std::getline(in, target);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(verb, "open");
    EXPECT_EQ(target, folder.path() + "/site/index.html");
}

TEST_F(BrowserTest, TheQuorsetListMakesAColumnPerParameterAndSelectsTheNewRow)
{
    CQuorsetListCtrl& list = *view().quorset_list();
    struct Case
    {
        std::string request;
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    const std::vector<Case> cases = {
        {"/cgi/s.cgi?x=1&y=2", {{"x", "1"}, {"y", "2"}}},
        {"/cgi/s.cgi?Y=3&z=", {{"Y", "3"}, {"z", ""}}},
        {"/cgi/plain.cgi", {}},
        {"/cgi/s.cgi?lonely", {{"", "lonely"}}},
        // The value ends at the first "&"; what follows up to the next "=" is the next name.
        {"/cgi/s.cgi?a=b=c&&d=1", {{"a", "b=c"}, {"&d", "1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(request_parameters(c.request), c.parameters) << c.request;

    CElement page;
    page.set_path("/form.html");
    list.load_entries(page);
    for (const Case& c : cases)
    {
        CElement request;
        request.set_path(c.request);
        list.add_recorded_entry(request, false);
        // Each new row is the only selection, whatever was selected before.
        for (long row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list.add_recorded_entry(request, false);
        EXPECT_TRUE(list.has_one_selected()) << c.request;
    }
    // y and Y share the column of the name as it came first; the part without "=" made a column
    // with an empty title.
    EXPECT_EQ(list.column_names(), (std::vector<std::string>{"x", "y", "z", "", "a", "&d"}));
    EXPECT_EQ(list.GetColumnCount(), 7);
    // Rows are in ascending order of their text.
    EXPECT_EQ(list.cell_text(0, 0), "/cgi/plain.cgi");
    long row_y = -1;
    for (long row = 0; row < list.GetItemCount(); ++row)
        if (list.cell_text(row, 0) == "/cgi/s.cgi?Y=3&z=" && row_y == -1)
            row_y = row;
    ASSERT_NE(row_y, -1);
    EXPECT_EQ(list.cell_text(row_y, 2), "3");
    list.select_entry("/CGI/S.CGI?Y=3&Z=");
    EXPECT_TRUE(list.has_one_selected());
    EXPECT_EQ(list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), row_y);

    // Delete takes the selected rows only.
    const int rows = list.GetItemCount();
    list.clear_selection();
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list.SetItemState(row_y, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(list.can_delete());
    list.delete_entries();
    EXPECT_EQ(list.GetItemCount(), rows - 2);
    EXPECT_EQ(list.selected_count(), 0);
    EXPECT_FALSE(list.can_delete());

    // Another page's entries replace the columns of this one.
    page.set_path("/other.html");
    list.load_entries(page);
    EXPECT_EQ(list.GetColumnCount(), 1);
    EXPECT_TRUE(list.column_names().empty());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(BrowserTest, TheContributorPageChangesTheSiteOnlyThroughItsOwnServer)
{
    CTestFolder folder;
    folder.write("site/index.html", "<html><body><a href=\"a.html\">a</a>"
                                    "<a href=\"b.html\">b</a></body></html>");
    folder.write("site/a.html", "<html><body>a</body></html>");
    folder.write("site/b.html", "<html><body>b</body></html>");
    CScriptedHttpServer server;
    CScriptedHttpServer other;
    ASSERT_TRUE(server.running() && other.running());
    ASSERT_TRUE(read_site(local_address(folder.path() + "/site/") + "index.html"));
    m_document->site().ManagedSite = 1;
    m_document->site().ManagedServerAddress = server.url("/page/");
    ASSERT_NE(m_document->node_of("/a.html"), nullptr);
    ASSERT_NE(m_document->node_of("/b.html"), nullptr);

    ASSERT_EQ(view().set_view_mode(kModeContributor), 1);
    EXPECT_EQ(view().get_view_mode(), kModeContributor);
    ASSERT_TRUE(wait_for_page("/page/Contributor/Default.asp"));
    const auto go = [&](const std::string& url)
    {
        run_script("location.href='" + url + "'; 1");
        return wait_for_page(url);
    };
    const std::string delete_a = "/page/Update.asp?Action=DELETE&Path=%2F&Title=a.html";
    const std::string delete_b = "/page/Update.asp?Action=DELETE&Path=%2F&Title=b.html";

    // Another host naming the server's page changes nothing, nor does the server's page asked
    // for by a page of another host.
    ASSERT_TRUE(go(other.url(delete_a)));
    EXPECT_TRUE(view().server_action().empty());
    ASSERT_TRUE(go(server.url(delete_a)));
    EXPECT_TRUE(view().server_action().empty());
    EXPECT_TRUE(m_document->site_manager()->has_file_record("/a.html"));

    // From the server's own pages the action is noted and applied once its answer has loaded.
    ASSERT_TRUE(go(server.url("/page/Contributor/Default.asp")));
    ASSERT_TRUE(go(server.url(delete_b)));
    EXPECT_EQ(view().server_action().server_action, "DELETE");
    EXPECT_EQ(view().server_action().action_path, "/b.html");
    // The file leaves the deployment tree; the page that still links to it has a broken link.
    EXPECT_FALSE(m_document->site_manager()->has_file_record("/b.html"));
    ASSERT_NE(m_document->node_of("/b.html"), nullptr);
    EXPECT_EQ(m_document->node_of("/b.html")->element.get_link_status(), kLinkBroken);
    EXPECT_TRUE(m_document->site_manager()->has_file_record("/a.html"));
    EXPECT_EQ(m_document->node_of("/a.html")->element.get_link_status(), kLinkFound);
}

// A local site kept on the scripted managed server: its section marks it managed, with the
// server as its document server and the login realm's credentials.
class ManagedSiteTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        m_folder.write("site/index.html",
                       "<html><body><a href=\"a.html\">a</a><a href=\"b.html\">b</a>"
                       "<a href=\"docs/c.html\">c</a><a href=\"private/p.html\">p</a>"
                       "</body></html>");
        for (const char* page : {"a.html", "b.html", "docs/c.html", "private/p.html"})
            m_folder.write(std::string("site/") + page, "<html><body>page</body></html>");
        m_address = local_address(m_folder.path() + "/site/") + "index.html";
        m_stored.load_from_profile(m_address, 0, 0);
        m_stored.realms = {{std::string(kManagedLoginRealm), "editor", "pw"}};
        CError err;
        ASSERT_TRUE(m_stored.save_to_profile(0, err));
    }
    void TearDown() override
    {
        BrowserTest::TearDown();
        CDlgMessage::set_answer_for_testing(kDlgOK, false);
    }

    // The server-side settings of the site: its own block with other reading rules.
    std::string server_settings(const std::string& site_root) const
    {
        CManagedSiteBlock block;
        block.address = m_address;
        block.site_root = site_root;
        block.default_page = "index.html";
        block.case_sensitive = m_stored.CaseSensitive;
        block.exclude_paths = {"/private"};
        return compose_managed_site_config({}, "Docs", block);
    }

    void mark_managed(const CManagedTestServer& server)
    {
        CManagedSiteBlock block;
        block.address = m_address;
        block.site_root = m_stored.SiteRoot;
        block.internet_site_root = server.url("/");
        ASSERT_TRUE(mark_managed_site(block, ManagedSiteStep::FileAccess, "Docs"));
    }

    bool asked() const
    {
        return app_profile().get_int(site_section(m_document->get_configured_root()),
                                     "IsSagarionSite", 0) == 1;
    }

    // Follows a link of the page shown, as a click on it does.
    bool click(const std::string& id, const std::string& tail)
    {
        run_script("document.getElementById('" + id + "').click(); 1");
        return wait_for_page(tail);
    }

    CTestFolder m_folder;
    std::string m_address;
    CSiteInfo m_stored;
};

TEST_F(ManagedSiteTest, ServerSettingsAreUsedOnlyAfterTheQuestionAndOnlyForTheSiteOwnRoot)
{
    struct Case
    {
        const char* what;
        bool own_root;
        int answer;
        bool asked;
        std::vector<std::string> excludes;
    };
    const Case cases[] = {
        {"Yes", true, kDlgYes, true, {"/private"}},
        {"No", true, kDlgNo, true, {}},
        {"another root", false, kDlgYes, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CManagedTestServer::Options options;
        options.settings = server_settings(c.own_root ? m_stored.SiteRoot : "C:/elsewhere/");
        CManagedTestServer server(options);
        ASSERT_TRUE(server.running());
        mark_managed(server);
        app_profile().write_int(site_section(m_document->get_configured_root()), "IsSagarionSite",
                                0);
        CDlgMessage::set_answer_for_testing(c.answer, false);
        ASSERT_TRUE(read_site(m_address));
        EXPECT_EQ(asked(), c.asked);
        EXPECT_EQ(m_document->site().exclude_paths, c.excludes);
        EXPECT_EQ(m_document->site_manager()->has_file_record("/private/p.html"),
                  c.excludes.empty());
        // The login and the settings go to the configured server with the realm's credentials.
        const std::vector<std::string> requests = server.requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[0], "GET /Login.asp auth=yes");
        EXPECT_EQ(requests[1], "GET /Settings.asp auth=yes");
        // Nothing of the server's settings is stored.
        CSiteInfo stored;
        stored.load_from_profile(m_address, 0, 0);
        EXPECT_TRUE(stored.exclude_paths.empty());
    }
}

TEST_F(ManagedSiteTest, ARefusedLoginIsToldAndTheSiteOwnSettingsStand)
{
    CManagedTestServer::Options options;
    options.refuse_login = true;
    options.settings = server_settings(m_stored.SiteRoot);
    CManagedTestServer server(options);
    ASSERT_TRUE(server.running());
    mark_managed(server);
    CDlgMessage::set_answer_for_testing(kDlgYes, false);
    ASSERT_TRUE(read_site(m_address));
    EXPECT_TRUE(wait_while_pumping([&] { return m_frame->last_message_id() == 6245; }, 10s));
    EXPECT_EQ(m_frame->last_message(), load_string(6245));
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /Login.asp auth=bad"});
    EXPECT_TRUE(m_document->site().exclude_paths.empty());
    EXPECT_TRUE(m_document->site_manager()->has_file_record("/private/p.html"));
}

TEST_F(ManagedSiteTest, ContributorViewShowsTheServerPageWhoseActionsChangeTheSite)
{
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    CManagedTestServer::Options options;
    options.links = {{"other", other.url("/Update.asp?Action=DELETE&Path=%2F&Title=a.html")},
                     {"dirinfo", "/DirInfo.asp?Path=%2Fdocs%2F"},
                     {"rename", "/Update.asp?Action=FOLDERPROP&Path=%2Fdocs&Title=manuals"},
                     {"delete", "/Update.asp?Action=DELETE&Path=%2F&Title=b.html"}};
    CManagedTestServer server(options);
    ASSERT_TRUE(server.running());

    // Not a managed site: the command is disabled.
    ASSERT_TRUE(read_site(m_address));
    EXPECT_FALSE(enabled(kCmdContributorView));
    mark_managed(server);
    ASSERT_TRUE(read_site(m_address));
    ASSERT_TRUE(enabled(kCmdContributorView));
    EXPECT_FALSE(m_frame->query_command(kCmdContributorView).checked);

    ASSERT_TRUE(m_frame->run_command(kCmdContributorView));
    EXPECT_EQ(view().get_view_mode(), kModeContributor);
    EXPECT_TRUE(m_frame->query_command(kCmdContributorView).checked);
    // The page opens at the tree's selection.
    const std::vector<std::string> selected =
        m_frame->get_tree_view()->model().get_selected_paths(true);
    ASSERT_EQ(selected.size(), 1u);
    const std::string opened = view().contributor_page_address();
    EXPECT_EQ(opened, server.url("/Contributor/Default.asp?Bookmark=" + selected[0]));
    ASSERT_TRUE(wait_for_page(opened));
    const std::string page = "/Contributor/Default.asp";
    const auto back = [&]
    {
        run_script("location.href='" + server.url(page) + "'; 1");
        return wait_for_page(page);
    };

    // The server's page named from another host changes nothing.
    ASSERT_TRUE(click("other", "Title=a.html"));
    EXPECT_TRUE(view().server_action().empty());
    EXPECT_TRUE(m_document->site_manager()->has_file_record("/a.html"));

    // The folder details select the folder in the tree.
    ASSERT_TRUE(back());
    ASSERT_TRUE(click("dirinfo", "Path=%2Fdocs%2F"));
    EXPECT_EQ(m_frame->get_tree_view()->model().get_selected_paths(true),
              std::vector<std::string>{"/docs"});

    // A folder renamed on the server is renamed in the model, and the site's pages link to
    // its new place.
    ASSERT_TRUE(back());
    ASSERT_TRUE(click("rename", "Title=manuals"));
    EXPECT_EQ(view().server_action().server_action, "FOLDERPROP");
    EXPECT_TRUE(m_document->site_manager()->has_file_record("/manuals/c.html"));
    EXPECT_FALSE(m_document->site_manager()->has_file_record("/docs/c.html"));
    const std::string index = m_folder.read("site/index.html");
    EXPECT_NE(index.find("manuals/c.html"), std::string::npos) << index;
    EXPECT_EQ(index.find("docs/c.html"), std::string::npos) << index;

    // A file deleted on the server leaves the deployment tree.
    ASSERT_TRUE(back());
    ASSERT_TRUE(click("delete", "Title=b.html"));
    EXPECT_FALSE(m_document->site_manager()->has_file_record("/b.html"));
    const std::vector<std::string> requests = server.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "GET /Update.asp?Action=DELETE&Path=%2F&Title=b.html auth=no"),
              requests.end());

    // Leaving the mode shows the tree again and unchecks the command.
    ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_FALSE(m_frame->query_command(kCmdContributorView).checked);
}

TEST_F(ManagedSiteTest, AFilePublishedUnderANewNameTakesItsLinksAlong)
{
    // The server has placed the new file in the site's folder; the model still has the old one.
    m_folder.write("site/index.html", "<html><body><a href=\"old.html\">old</a></body></html>");
    m_folder.write("site/old.html", "<html><body>old</body></html>");
    m_folder.write("site/new.html", "<html><body>new</body></html>");
    CManagedTestServer::Options options;
    options.forms = {{"publish", "/Upload.asp"}};
    options.upload_redirect = "/Form.asp?Path=%2Fnew.html&OldPath=%2Fold.html";
    CManagedTestServer server(options);
    ASSERT_TRUE(server.running());
    mark_managed(server);
    ASSERT_TRUE(read_site(m_address));
    ASSERT_TRUE(m_frame->run_command(kCmdContributorView));
    ASSERT_TRUE(wait_for_page(view().contributor_page_address()));

    run_script("document.getElementById('publish').submit(); 1");
    ASSERT_TRUE(wait_for_page("OldPath=%2Fold.html"));
    EXPECT_EQ(view().server_action().server_action, "PUBLISH");
    EXPECT_TRUE(m_document->site_manager()->has_file_record("/new.html"));
    EXPECT_FALSE(m_document->site_manager()->has_file_record("/old.html"));
    const std::string index = m_folder.read("site/index.html");
    EXPECT_NE(index.find("new.html"), std::string::npos) << index;
    EXPECT_EQ(index.find("old.html"), std::string::npos) << index;
}

TEST(ContributorPage, AddressesActionsAndTheServerOfTheSite)
{
    load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt");
    const std::string server = "http://127.0.0.1:8081/sites/";
    EXPECT_EQ(contributor_page_address(server, {}),
              "http://127.0.0.1:8081/sites/Contributor/Default.asp");
    EXPECT_EQ(contributor_page_address(server, {"/"}),
              "http://127.0.0.1:8081/sites/Contributor/Default.asp");
    EXPECT_EQ(contributor_page_address(server, {"/docs/(no files)", "/x.html"}),
              "http://127.0.0.1:8081/sites/Contributor/Default.asp?Bookmark=/docs");
    EXPECT_EQ(contributor_page_address(server, {"\\my docs\\a&b.html"}),
              "http://127.0.0.1:8081/sites/Contributor/Default.asp?Bookmark=/my%20docs/a%26b.html");

    struct Case
    {
        std::string address;
        bool noted;
        CServerAction action;
    };
    const std::string update = server + "Update.asp?";
    const std::vector<Case> cases = {
        {server + "Upload.asp", true, {"PUBLISH", "", ""}},
        {update + "Action=NEWFOLDER&Path=&Title=New+folder&IsFolder=y",
         true,
         {"NEWFOLDER", "/New folder/", ""}},
        {update + "Action=DELETE&Path=%2Fdocs&Title=a.html&IsFolder=N",
         true,
         {"DELETE", "/docs/a.html", ""}},
        {update + "Action=FILEPROP&Path=/docs/a.html", true, {"FILEPROP", "/docs/a.html", ""}},
        {update + "Action=FOLDERPROP&Path=/docs/old&Title=new",
         true,
         {"FOLDERPROP", "/docs/old", "/docs/new"}},
        {server + "Form.asp?Action=DELETE&Path=/a", false, {}},
        {server + "index.html", false, {}},
    };
    for (const Case& c : cases)
    {
        CServerAction action;
        EXPECT_EQ(parse_server_request(c.address, action), c.noted) << c.address;
        EXPECT_EQ(action.server_action, c.action.server_action) << c.address;
        EXPECT_EQ(action.action_path, c.action.action_path) << c.address;
        EXPECT_EQ(action.action_new_path, c.action.action_new_path) << c.address;
    }
    EXPECT_EQ(query_value("OldPath=/a&Path=/b+c%2Fd", "Path="), "/b c/d");
    EXPECT_EQ(query_value("FileList=/a*/b*", "FileList="), "/a*/b*");
    EXPECT_EQ(query_value("x=1", "Path="), "");

    // Only the server itself may change the site, not another host or port.
    EXPECT_TRUE(is_managed_server_url(server, "HTTP://127.0.0.1:8081/sites/Update.asp?x"));
    EXPECT_FALSE(is_managed_server_url(server, "http://127.0.0.1:8082/sites/Update.asp"));
    EXPECT_FALSE(is_managed_server_url(server, "http://127.0.0.1.evil.test:8081/Update.asp"));
    EXPECT_FALSE(is_managed_server_url(server, "file:///sites/Update.asp"));
    EXPECT_FALSE(is_managed_server_url("", "http://127.0.0.1:8081/"));
}

TEST(BrowserPages, ThePostFormPageEscapesTheFieldsAndTheTipNamesTheContent)
{
    load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt");
    const std::string page =
        CWebBrowser::post_form_page("http://h/a.cgi?\"x", "n%22=%3Cb%3E+1&plain");
    EXPECT_NE(page.find("action=\"http://h/a.cgi?&quot;x\""), std::string::npos);
    EXPECT_NE(page.find("name=\"n&quot;\" value=\"&lt;b&gt; 1\""), std::string::npos);
    EXPECT_NE(page.find("name=\"plain\" value=\"\""), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);

    const std::string tip =
        CDlgQuorsetTip::tip_text_for("/f.html", kContentForm | kContentJavaScript);
    EXPECT_NE(tip.find("The page /f.html contains: Forms, JavaScript.\r\n\r\n"), std::string::npos);
    EXPECT_NE(tip.find("fill out the form"), std::string::npos);
    EXPECT_NE(tip.find("scrolling marquee"), std::string::npos);
    EXPECT_NE(CDlgQuorsetTip::tip_text_for("/p.html", 0).find("contains: No Active Content"),
              std::string::npos);
    EXPECT_TRUE(CPlexariumView::has_active_content(kContentForm));
    EXPECT_FALSE(CPlexariumView::has_active_content(kContentForm | kContentFrames));
    EXPECT_FALSE(CPlexariumView::has_active_content(0));
}

} // namespace

TEST_F(BrowserTest, TheQuorsetStepsSkipIgnoredPagesAndStopAtTheEnds)
{
    CTestFolder folder;
    ASSERT_TRUE(read_site(write_form_site(folder)));
    ASSERT_TRUE(enter_quorset_at("/p1.html"));
    const std::vector<std::string> pages = view().quorset_pages();
    ASSERT_EQ(pages.size(), 4u);
    struct Case
    {
        std::vector<int> ignored; // positions in the list of pages with active content
        int start;
        int next;     // where Next goes; -1: disabled
        int previous; // where Previous goes; -1: disabled
    };
    const std::vector<Case> cases = {
        {{}, 0, 1, -1},     {{}, 3, -1, 2},  {{1}, 0, 2, -1}, {{1, 2}, 3, -1, 0},
        {{1, 2}, 0, 3, -1}, {{3}, 2, -1, 1}, {{0}, 1, 2, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("start " + std::to_string(c.start) + ", " + std::to_string(c.ignored.size()) +
                     " ignored");
        for (const int i : c.ignored)
            m_document->toggle_quorset_flag(pages[static_cast<std::size_t>(i)]);
        for (const int command : {kCmdNextPageWithActiveContent, kCmdPreviousPageWithActiveContent})
        {
            const int expected = command == kCmdNextPageWithActiveContent ? c.next : c.previous;
            const std::string& start = pages[static_cast<std::size_t>(c.start)];
            ASSERT_TRUE(enter_quorset_at(start));
            EXPECT_EQ(view().quorset_index(), c.start);
            EXPECT_EQ(enabled(command), expected >= 0) << command;
            if (expected < 0)
            {
                EXPECT_FALSE(m_frame->run_command(command));
                EXPECT_EQ(view().quorset_page(), start);
                continue;
            }
            const std::string& found = pages[static_cast<std::size_t>(expected)];
            ASSERT_TRUE(m_frame->run_command(command));
            EXPECT_EQ(view().get_view_mode(), kModeQuorset);
            EXPECT_EQ(view().quorset_page(), found);
            EXPECT_EQ(view().quorset_index(), expected);
            EXPECT_EQ(view().selected_path(), found);
            EXPECT_TRUE(wait_for_page(found));
        }
        for (const int i : c.ignored)
            m_document->toggle_quorset_flag(pages[static_cast<std::size_t>(i)]);
    }

    // Refreshing the Quorset page loads it again as its own load: no entry comes of it.
    ASSERT_TRUE(enter_quorset_at(pages[0]));
    ASSERT_EQ(run_script("window.before_refresh = 1; 1"), "1");
    ASSERT_TRUE(enabled(kCmdRefreshThisPage));
    ASSERT_TRUE(m_frame->run_command(kCmdRefreshThisPage));
    EXPECT_TRUE(wait_while_pumping(
        [&]
        {
            return !view().browser().GetBusy() &&
                   run_script("typeof window.before_refresh") == "undefined";
        },
        kPatience));
    EXPECT_EQ(view().quorset_list()->GetItemCount(), 0);
    CopyableStringList entries;
    m_document->quorset_entries_of(pages[0], entries);
    EXPECT_TRUE(entries.empty());

    // Outside the Quorset View neither step is enabled.
    ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_FALSE(enabled(kCmdNextPageWithActiveContent));
    EXPECT_FALSE(enabled(kCmdPreviousPageWithActiveContent));
}

TEST_F(BrowserTest, TheBrowserCommandsFollowTheBrowserWindowAndItsHistory)
{
    CTestFolder folder;
    ASSERT_TRUE(read_site(write_form_site(folder)));
    struct Case
    {
        int command;
        bool page_view;     // before any browser window
        bool after_link;    // a link followed in the Browser View
        bool after_back;    // Back run from there
        bool after_leaving; // the Page View again
    };
    // Refresh is enabled while nothing loads, Stop while something does.
    const std::vector<Case> cases = {
        {kCmdGoBackToPreviousPage, false, true, false, false},
        {kCmdGoForwardToNextPage, false, false, true, false},
        {kCmdRefreshThisPage, true, true, true, true},
        {kCmdStopLoadingThisPage, false, false, false, false},
    };
    const auto expect_states = [&](bool Case::*state, const char* when)
    {
        for (const Case& c : cases)
            EXPECT_EQ(enabled(c.command), c.*state) << c.command << " " << when;
    };
    EXPECT_TRUE(view().is_browser_available());
    expect_states(&Case::page_view, "in the Page View");

    ASSERT_EQ(view().set_view_mode(kModeBrowser), 1);
    ASSERT_TRUE(wait_for_page("/index.html"));
    run_script("document.querySelector('a').click(); 1");
    ASSERT_TRUE(wait_for_page("/p1.html"));
    ASSERT_TRUE(wait_while_pumping([&] { return enabled(kCmdGoBackToPreviousPage); }, kPatience));
    expect_states(&Case::after_link, "after a link");

    ASSERT_TRUE(m_frame->run_command(kCmdGoBackToPreviousPage));
    ASSERT_TRUE(wait_for_page("/index.html"));
    ASSERT_TRUE(wait_while_pumping([&] { return enabled(kCmdGoForwardToNextPage); }, kPatience));
    expect_states(&Case::after_back, "after Back");

    ASSERT_TRUE(m_frame->run_command(kCmdGoForwardToNextPage));
    ASSERT_TRUE(wait_for_page("/p1.html"));

    // The history went with the window.
    ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    expect_states(&Case::after_leaving, "after leaving");
}

TEST_F(BrowserTest, QuorsetEntriesCannotBeDeletedWhileLinksAreCheckedAndOldEntriesWarnOnce)
{
    CScriptedHttpServer server;
    ASSERT_TRUE(server.running());
    const std::string slow = server.url("/slow/3000");
    CTestFolder folder;
    ASSERT_TRUE(read_site(write_form_site(folder, "<a href=\"" + slow + "\">slow</a>")));

    // Entries of a site map older than the site's folder: the first entry into the Quorset View
    // says so, the next one does not.
    m_document->site_manager()->graph().with_quorset_store([](CActivePageStore& store)
                                                           { store.set_change_counter(41); });
    ASSERT_TRUE(enter_quorset_at("/p1.html"));
    ASSERT_TRUE(enter_quorset_at("/p2.html"));
    EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), 324), 1);

    CQuorsetListCtrl& list = *view().quorset_list();
    CElement request;
    request.set_path("/done.html");
    list.add_recorded_entry(request, false);
    ASSERT_TRUE(list.has_one_selected());
    for (const int command :
         {kCmdQuorsetDelete, kCmdQuorsetViewLinks, kCmdQuorsetBrowserView, kCmdQuorsetProperties})
        EXPECT_TRUE(enabled(command)) << command;

    m_document->check_selected_links(slow);
    ASSERT_TRUE(wait_while_pumping([&] { return m_document->is_checking_external(); }, 10s));
    EXPECT_FALSE(enabled(kCmdQuorsetDelete));
    EXPECT_FALSE(m_frame->run_command(kCmdQuorsetDelete));
    view().delete_quorset_entries();
    EXPECT_EQ(list.GetItemCount(), 1);

    ASSERT_TRUE(wait_while_pumping([&] { return !m_document->is_checking_external(); }, kPatience));
    ASSERT_TRUE(enabled(kCmdQuorsetDelete));
    ASSERT_TRUE(m_frame->run_command(kCmdQuorsetDelete));
    EXPECT_EQ(list.GetItemCount(), 0);
    CopyableStringList entries;
    m_document->quorset_entries_of("/p2.html", entries);
    EXPECT_TRUE(entries.empty());

    // The list's commands belong to the Quorset View: elsewhere a selection left in the hidden
    // list enables nothing.
    list.add_recorded_entry(request, false);
    ASSERT_TRUE(list.has_one_selected());
    ASSERT_EQ(view().set_view_mode(kModePageView), 1);
    for (const int command :
         {kCmdQuorsetDelete, kCmdQuorsetViewLinks, kCmdQuorsetBrowserView, kCmdQuorsetProperties})
        EXPECT_FALSE(enabled(command)) << command;
}
