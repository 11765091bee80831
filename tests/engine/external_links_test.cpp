// The external-link phase: as many checkers as links up to ten, event 5 from the last one only,
// HTTP, FTP and local targets, re-checking chosen links, a stop that aborts the checks, and
// hosts found dead asked once.
#include "web_read_support.h"

#include "engine/bus/events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace site_read;
using namespace web_read;

namespace
{
using ExternalLinks = CWebReadTest;

// Reads a local site whose start page is the given text.
void read_local(CSiteManager& manager, const CHeadlessMainWindow& window, const CTempSite& site,
                const std::string& page)
{
    site.write("index.html", page);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));
}

// The wParam of the last event 5 the window received.
WPARAM last_phase_end(const CHeadlessMainWindow& window)
{
    WPARAM last = 99;
    for (const auto& m : window.received())
        if (m.message == kMsgExternalCheckDone)
            last = m.wparam;
    return last;
}
} // namespace

TEST_F(ExternalLinks, FifteenLinksRunTenCheckersAndTheLastReportsTheEnd)
{
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    CTempSite site;
    std::string page;
    for (int i = 0; i < 15; ++i)
        page += "<a href=\"" + other.url("/slow/" + std::to_string(50 + i)) + "\">x</a>";
    {
        CHeadlessMainWindow window;
        CSiteManager manager(2);
        read_local(manager, window, site, page);
        const std::size_t ended_before = window.count_of(kMsgAgentEnded);
        manager.check_external_links();
        ASSERT_TRUE(wait_for_external_checks(manager, window));
        EXPECT_EQ(window.count_of(kMsgExternalCheckDone), 1u);
        // Ten checkers: the nine that did not end last report event 16.
        EXPECT_EQ(window.count_of(kMsgAgentEnded) - ended_before, 9u);
        EXPECT_EQ(manager.external_checked_count(), 15);
        EXPECT_EQ(manager.external_remaining_count(), 0);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(manager.link_status_of(other.url("/slow/" + std::to_string(50 + i))),
                      kLinkFound);
    }
    expect_no_thread_left();
}

TEST_F(ExternalLinks, ASiteWithoutExternalLinksEndsThePhaseAtOnce)
{
    CTempSite site;
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    read_local(manager, window, site, "<a href=\"index.html\">self</a>");
    const std::size_t ended_before = window.count_of(kMsgAgentEnded);
    manager.check_external_links();
    ASSERT_TRUE(wait_for_external_checks(manager, window));
    EXPECT_EQ(window.count_of(kMsgExternalCheckDone), 1u);
    EXPECT_EQ(window.count_of(kMsgAgentEnded), ended_before);
}

TEST_F(ExternalLinks, FTPAndLocalTargetsAreCheckedAndChosenLinksRechecked)
{
    CTestFolder ftp_root;
    ftp_root.write("pub/a.txt", "over ftp");
    CFtpTestServer ftp(ftp_root.path(), "ann", "ftp-pw");
    ASSERT_TRUE(ftp.running());
    CTempSite outside;
    outside.write("there.txt", "outside the site");
    const std::string there = folder_address(outside.root()) + "there.txt";
    const std::string missing = folder_address(outside.root()) + "not-there.txt";
    CTempSite site;
    CHeadlessMainWindow window;
    CSiteManager manager(2);
    read_local(manager, window, site,
               "<a href=\"" + ftp.url("/pub/a.txt") + "\">f</a><a href=\"" +
                   ftp.url("/pub/missing.txt") + "\">m</a><a href=\"" + there +
                   "\">t</a><a href=\"" + missing + "\">n</a>");
    manager.check_external_links();
    ASSERT_TRUE(wait_for_external_checks(manager, window));
    EXPECT_EQ(manager.link_status_of(ftp.url("/pub/a.txt")), kLinkFound);
    EXPECT_EQ(manager.link_status_of(ftp.url("/pub/missing.txt")), kLinkBroken);
    EXPECT_EQ(manager.link_status_of(there), kLinkFound);
    EXPECT_EQ(manager.link_status_of(missing), kLinkBroken);

    // Two chosen links go to the head of the queue; an unknown address queues nothing.
    ftp_root.write("pub/missing.txt", "here now");
    EXPECT_TRUE(manager.queue_external_link("http://nowhere.test/unknown.html"));
    EXPECT_TRUE(manager.queue_external_link(ftp.url("/pub/missing.txt")));
    EXPECT_TRUE(manager.queue_external_link(there));
    EXPECT_EQ(manager.external_queue_count(), 2u);
    const std::size_t ended_before = window.count_of(kMsgAgentEnded);
    manager.start_external_check();
    ASSERT_TRUE(wait_for_external_checks(manager, window, 2));
    EXPECT_EQ(window.count_of(kMsgAgentEnded) - ended_before, 1u) << "two checkers ran";
    EXPECT_EQ(manager.link_status_of(ftp.url("/pub/missing.txt")), kLinkFound);
}

TEST_F(ExternalLinks, StopAbortsTheChecksInProgressAndEmptiesTheQueue)
{
    // A thousand links that hang: the stop ends the phase within two seconds, and its end says
    // it was stopped, not finished.
    set_internet_timeouts(test_timeouts(60000));
    CScriptedHttpServer other;
    ASSERT_TRUE(other.running());
    CTempSite site;
    std::string page;
    for (int i = 0; i < 1000; ++i)
        page += "<a href=\"" + other.url("/hang?" + std::to_string(i)) + "\">h</a>\n";
    {
        CHeadlessMainWindow window;
        CSiteManager manager(1);
        read_local(manager, window, site, page);
        manager.check_external_links();
        ASSERT_TRUE(wait_while_pumping([&] { return other.requests().size() >= 10; },
                                       std::chrono::seconds(20)));
        const auto asked = std::chrono::steady_clock::now();
        manager.stop_external_agents();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
        EXPECT_TRUE(manager.external_queue_empty());
        EXPECT_EQ(manager.running_external_agents(), 0);
        EXPECT_FALSE(manager.graph().is_link_checking());
        // The aborted checks keep what the links had: nothing was learnt of them.
        EXPECT_EQ(manager.link_status_of(other.url("/hang?0")), kLinkUnchecked);
        ASSERT_TRUE(wait_for_external_checks(manager, window));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
        EXPECT_LT(other.requests().size(), 100u);
        EXPECT_TRUE(manager.external_phase_stopped());
        EXPECT_EQ(last_phase_end(window), 1u) << "a stopped phase does not end as finished";

        // The next phase that runs to its end says so.
        manager.start_external_check();
        ASSERT_TRUE(wait_for_external_checks(manager, window, 2));
        EXPECT_FALSE(manager.external_phase_stopped());
        EXPECT_EQ(last_phase_end(window), 0u);
    }
    expect_no_thread_left();
}

TEST_F(ExternalLinks, ADeadHostIsAskedOncePerPhaseAndARefusalIsNotRetried)
{
    // Nothing listens on the port: every link is refused. With up to ten checkers at once a
    // few may meet the host before the first refusal is known; the rest are answered by it.
    const std::string refused = "http://127.0.0.1:" + std::to_string(free_port());
    CTempSite site;
    std::string page;
    for (int i = 0; i < 40; ++i)
        page += "<a href=\"" + refused + "/p" + std::to_string(i) + ".html\">r</a>\n";
    page += "<a href=\"http://no-such-host.invalid/a.html\">d</a>";
    page += "<a href=\"http://no-such-host.invalid/b.html\">d</a>";
    // A server that closes every connection without an answer lives: its link gets its three
    // tries, and its other links are asked for as well.
    CScriptedHttpServer closing;
    ASSERT_TRUE(closing.running());
    page += "<a href=\"" + closing.url("/nothing") + "\">n</a>";
    page += "<a href=\"" + closing.url("/nothing?2") + "\">n</a>";
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    read_local(manager, window, site, page);
    const auto start = std::chrono::steady_clock::now();
    manager.check_external_links();
    ASSERT_TRUE(wait_for_external_checks(manager, window));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(last_phase_end(window), 0u);
    const auto lock = manager.graph().lock();
    for (int i = 0; i < 40; ++i)
    {
        const CGraphNode* node =
            manager.graph().lookup(refused + "/p" + std::to_string(i) + ".html");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->element.get_link_status(), kLinkBroken);
        EXPECT_EQ(node->attempts, 1) << "a refusal is final for the phase";
        EXPECT_EQ(node->request_data().get_fetch_failure(), FetchFailure::Refused);
        EXPECT_EQ(node->request_data().get_failure_kind(), CHTTPRequestData::kOtherFailure);
    }
    for (const std::string& address : {closing.url("/nothing"), closing.url("/nothing?2")})
    {
        const CGraphNode* node = manager.graph().lookup(address);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->element.get_link_status(), kLinkBroken);
        EXPECT_EQ(node->attempts, 3);
        EXPECT_EQ(node->request_data().get_fetch_failure(), FetchFailure::Reset);
    }
    EXPECT_EQ(requests_starting(closing, "GET /nothing"), 6);
    for (const char* name : {"a", "b"})
    {
        const CGraphNode* node =
            manager.graph().lookup(std::string("http://no-such-host.invalid/") + name + ".html");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->element.get_link_status(), kLinkBroken);
        EXPECT_EQ(node->request_data().get_fetch_failure(), FetchFailure::HostNotFound);
    }
}
