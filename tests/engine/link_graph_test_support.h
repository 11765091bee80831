// link_graph_test_support.h: a fake site manager, the site values of a small HTTP site and a
// recorder of statistics events for the link-graph tests.
#pragma once

#include "core/element.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/graph/graph_owner.h"
#include "engine/graph/link_graph.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// What the graph asks of its site manager, answered from plain fields.
class CFakeOwner : public CGraphOwner
{
public:
    void wake_idle_agent() override { ++wakes; }
    void count_queued_node() override
    {
        ++counted;
        // The queue as an agent could see it when the node is counted.
        if (graph != nullptr)
            queue_when_counted.push_back(graph->queue_count());
    }
    int access_mode() const override { return mode; }
    std::int32_t level_limit() const override { return limit; }
    std::string starting_page() const override { return start; }
    bool has_virus_text(const std::string& path, std::string& text) const override
    {
        const auto it = viruses.find(path);
        if (it == viruses.end())
            return false;
        text = it->second;
        return true;
    }
    int deploy_flag_of(const std::string& path) const override
    {
        std::lock_guard guard(lock);
        return std::count(marked.begin(), marked.end(), path) ? 1 : 0;
    }
    bool mark_for_deployment(const std::string& path, int /*mark*/, CError& /*status*/) override
    {
        std::lock_guard guard(lock);
        marked.push_back(path);
        return true;
    }
    std::uint64_t file_size_of(const std::string& /*path*/) const override { return 0; }

    std::atomic<int> wakes{0};
    std::atomic<int> counted{0};
    const CLinkGraph* graph = nullptr; // set by a test that records queue_when_counted
    std::vector<std::size_t> queue_when_counted;
    int mode = kModeHTTP;
    std::int32_t limit = 500000;
    std::string start = "/index.html";
    std::map<std::string, std::string> viruses;
    std::vector<std::string> marked;
    mutable std::mutex lock;
};

/// Collects the statistics ops (event 12) published while it lives; read with ops().
class CStatRecorder
{
public:
    CStatRecorder()
    {
        m_window = create_window(
            [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT
            {
                if (msg == kMsgStatistics)
                    m_ops.push_back({static_cast<int>(w), static_cast<std::int32_t>(l)});
                else if (msg == kMsgReadDone)
                    ++m_read_done;
                return 0;
            });
        CError err;
        CSubscriber::instance().subscribe(kEventStatistics, m_window, kMsgStatistics, err);
        CSubscriber::instance().subscribe(kEventReadDone, m_window, kMsgReadDone, err);
    }
    ~CStatRecorder()
    {
        CSubscriber::instance().cancel_all(m_window);
        destroy_window(m_window);
    }
    CStatRecorder(const CStatRecorder&) = delete;
    CStatRecorder& operator=(const CStatRecorder&) = delete;

    struct COp
    {
        int op;
        std::int32_t flags;
        bool operator==(const COp&) const = default;
    };
    /// The ops delivered so far, oldest first, and forgets them.
    std::vector<int> take_ops()
    {
        pump_messages();
        std::vector<int> out;
        for (const COp& op : m_ops)
            out.push_back(op.op);
        m_ops.clear();
        return out;
    }
    std::vector<COp> take_ops_with_flags()
    {
        pump_messages();
        std::vector<COp> out;
        out.swap(m_ops);
        return out;
    }
    int read_done()
    {
        pump_messages();
        return m_read_done;
    }

private:
    HWND m_window = 0;
    std::vector<COp> m_ops;
    int m_read_done = 0;
};

/// A graph of the HTTP site http://h/site with the fake owner, and the site values it needs.
class LinkGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        init_extension_types();
        set_site_roots("http://h/site", "http://h/site");
        set_internet_site_root("");
        set_default_page_name("index.html");
        set_case_sensitive(1);
        set_slashes_important(0);
        set_user_agent_index(0);
        set_domino_options(0);
        set_site_servers({});
        clear_aliases();
        graph.set_owner(&owner);
    }
    void TearDown() override
    {
        set_site_roots("", "");
        set_default_page_name("");
        set_case_sensitive(1);
    }

    /// The node of a site path, added as the site manager adds the starting page.
    CGraphNode* add(const std::string& path)
    {
        CError err;
        CGraphNode* node = graph.node_for_element(CElement(path, "/"), err, false);
        EXPECT_TRUE(err.ok());
        return node;
    }
    /// An anchor from the page to the address, resolved against the site root.
    void link(CGraphNode* page, const std::string& url)
    {
        graph.add_link(url, kLinkAnchor, "", "/", page, false);
    }
    std::vector<std::string> paths_of(const NodeList& nodes)
    {
        auto lock = graph.lock();
        std::vector<std::string> out;
        for (const CGraphNode* n : nodes)
            out.push_back(n->path());
        return out;
    }

    CFakeOwner owner;
    CLinkGraph graph;
};
