// One external link's check: the answers that count as found, the attempts of a broken link,
// redirects, and a check that finds link checking switched off.
#include "web_read_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace site_read;
using namespace web_read;

namespace
{
using LinkCheckOverNetwork = CWebReadTest;

// The certificates are built on the first call and shared by later ones, so a caller must still
// check `made` before handing them to a server.
const CTestCertificates& certificates()
{
    // Held by a pointer that is never deleted, so the folder object outlives each user of the
    // certificates instead of being destroyed with the other statics at exit.
    static CTestFolder* folder = new CTestFolder();
    static const CTestCertificates certs = make_test_certificates(folder->path());
    return certs;
}
} // namespace

TEST_F(LinkCheckOverNetwork, AnswersAttemptsAndRedirects)
{
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    CTestFolder served;
    served.write("folder/index.html", "<html></html>");
    open_for_nginx(served.path());
    ASSERT_TRUE(certificates().made);
    CNginxServer nginx(served.path(), certificates(), free_port(), other.port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();

    const struct
    {
        std::string url;
        // An address that exists but refuses access still counts as found, with the reason in the
        // flags; 404 and 500 count as broken.
        std::int32_t link_status;
        std::int32_t flags;
        int requests; // GETs the server saw; -1: not counted
        // Stays empty unless the link redirects, in which case it holds the address redirected to.
        std::string target;
    } cases[] = {
        {other.url("/page/fine"), kLinkFound, 0, 1, ""},
        {other.url("/status/404"), kLinkBroken, 0, 3, ""},
        {other.url("/status/500"), kLinkBroken, 0, 3, ""},
        {other.url("/auth/Members/x.html"), kLinkFound, kContentPasswordProtected, -1, ""},
        {other.url("/status/403"), kLinkFound, kContentForbidden, 1, ""},
        {other.url("/location?to=/page/else"), kLinkFound, 0, -1, other.url("/page/else")},
    };
    CTempSite site;
    // The page links to each address under test, so that reading the site puts a node for it in
    // the graph; the lookups below depend on that.
    std::string page;
    for (const auto& c : cases)
        page += "<a href=\"" + c.url + "\">x</a>";
    page += "<a href=\"" + nginx.http_url("/folder") + "\">folder</a>";
    site.write("index.html", page);
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
    CLinkGraph& graph = manager.graph();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        // Without this, requests from the site read or an earlier case would be counted too.
        other.clear_log();
        CGraphNode* node = graph.lookup(c.url);
        ASSERT_NE(node, nullptr);
        graph.check_link(node, 3, status);
        EXPECT_TRUE(status.ok()) << "a check leaves the status good";
        // Taken only after check_link returns, and released at the end of each pass, before the
        // next check begins.
        const auto lock = graph.lock();
        EXPECT_EQ(node->state, NodeState::Done);
        EXPECT_EQ(node->element.get_link_status(), c.link_status);
        EXPECT_EQ(node->element.get_content_flags(), c.flags);
        EXPECT_EQ(node->target(), c.target);
        if (c.requests >= 0)
        {
            // Cutting off the server's base address leaves the path, such as "/status/404"; the
            // space after it in the search text keeps longer paths from matching.
            std::string path = c.url.substr(other.url("").size());
            EXPECT_EQ(requests_starting(other, "GET " + path + " "), c.requests);
        }
    }

    // A folder that answers with the same address and "/": the folder's node stands for it.
    const std::string folder = nginx.http_url("/folder");
    // The node is not kept in a variable, because after the check both addresses must lead to the
    // slash node.
    graph.check_link(graph.lookup(folder), 0, status);
    {
        const auto lock = graph.lock();
        CGraphNode* slash = graph.lookup(folder + "/");
        ASSERT_NE(slash, nullptr);
        EXPECT_EQ(graph.lookup(folder), slash);
        EXPECT_EQ(slash->element.get_link_status(), kLinkFound);
        EXPECT_EQ(slash->state, NodeState::Done);
        EXPECT_FALSE(slash->inbound.empty()) << "the linking page moved over";
    }

    // With checking switched off a check changes nothing.
    graph.abort_link_checks();
    // The loop above left this node broken. Setting it back to unchecked makes a check that still
    // ran visible as a changed status.
    CGraphNode* fine = graph.lookup(other.url("/status/404"));
    {
        const auto lock = graph.lock();
        fine->element.set_link_status(kLinkUnchecked);
    }
    other.clear_log();
    graph.check_link(fine, 0, status);
    EXPECT_EQ(manager.link_status_of(other.url("/status/404")), kLinkUnchecked);
    EXPECT_TRUE(other.requests().empty());
}
