// parsing_agent.h: one page-reading thread of a site manager and its controller.
#pragma once

#include "core/error.h"
#include "engine/bus/worker_control.h"
#include "engine/graph/graph_node.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CLinkGraph;
class CParse;
class CSiteManager;
class CVFile;

/// One parsing agent: a thread that takes nodes from the graph's parse queue until it is empty,
/// reads each (a local file, or over HTTP) and hands pages to the graph.
///
/// The controller side (start, pause, stop, cancel) runs on the user-interface thread; start is
/// also called by the graph's wake-up from an agent thread. The thread creates its tokenizer and
/// reader when it begins and deletes them when it ends, under the controller's lock, so that a
/// stop from another thread cancels them safely.
class CParsingAgent
{
public:
    CParsingAgent(CSiteManager& owner, std::int32_t level_limit, int slot_index);
    /// Cancels a live thread and waits for it.
    ~CParsingAgent();
    CParsingAgent(const CParsingAgent&) = delete;
    CParsingAgent& operator=(const CParsingAgent&) = delete;

    /// Stores the limit and sets the continue flag; resumes a live thread, or begins a new one
    /// (counted as running by the owner before it exists). False when no thread runs afterwards.
    /// With counted the caller has counted the new thread already (starting several at once).
    bool start(std::int32_t level_limit, bool counted = false);
    void request_pause() { m_control.request_pause(); }
    void pause() { m_control.pause(); }
    /// Ends the whole read (the graph's reading flag is cleared) and waits for this thread.
    void stop() { m_control.stop(); }
    /// Ends this thread only and waits for it.
    void cancel() { m_control.cancel(); }
    int get_state() const { return m_control.get_state(); }
    int slot_index() const { return m_control.slot_index(); }
    std::int32_t level_limit() const { return m_level_limit.load(std::memory_order_relaxed); }

private:
    void thread_body(CWorkerControl& control);
    void on_stop(StopKind kind);
    void run_local_reading(CWorkerControl& control, CError& status);
    void run_http_reading(CWorkerControl& control, CError& status);
    /// What a pass copies of its node under the graph's lock before reading it.
    struct CNodeRead
    {
        std::string path;
        std::string url; // HTTP: the full address to fetch
        NodeState state = NodeState::Done;
        std::uint32_t level = 0;
        int type = 0;
        bool posted = false;
        bool default_page = false;
    };

    /// Reads one node of a local read; node may be replaced by the node that stands for it.
    void read_local_node(CGraphNode* node, const std::string& base_url, CError& status);
    /// The level test, the level rule and the current address; false when the node is not read.
    bool begin_local_node(CGraphNode* node, CNodeRead& n);
    static std::string local_full_path(const std::string& path, const std::string& base_url);
    /// A file to check (state 2); returns the node that stands for it afterwards (a folder's
    /// default page, still to be read).
    CGraphNode* check_local_file(CGraphNode* node, const std::string& full,
                                 const std::string& base_url);
    /// A page (state 0); full becomes the default page's path when that stood in.
    CGraphNode* read_local_page(CGraphNode* node, std::string& full, const std::string& base_url,
                                CError& status);
    /// Reads an image map's lines, or (document) a word-processor document's hyperlinks.
    void read_local_image_map(CGraphNode* node, const std::string& full, bool document);
    /// The node becomes a redirect to its folder's default page (full path with_default), an
    /// HTML page with the default-page flag; returns the page (node when that failed).
    CGraphNode* redirect_to_default_page(CGraphNode* node, const std::string& with_default,
                                         const std::string& base_url);

    /// Starts the requests of the nodes at the front of the parse queue, which the agents take
    /// next, ahead of them (CVFile::make_ahead); each node once.
    void make_requests_ahead();
    /// Reads one node of an HTTP read; base_url is refreshed when the node re-rooted the site.
    void read_http_node(CGraphNode* node, std::string& base_url, CError& status);
    /// As begin_local_node; a node already done is counted done here.
    bool begin_http_node(CGraphNode* node, CNodeRead& n);
    /// A fetch or read that failed: the failure policy, the request data, the node counted done.
    void fail_http_node(CGraphNode* node, CError& failure, CError& status);
    /// An address written with backslashes redirects the node to its slashed form when needed;
    /// false when the node that stands for it is done (nothing more to read).
    bool settle_backslashed_address(CGraphNode*& node, std::string& url, const std::string& reached,
                                    const std::string& base_url);
    /// Scans an HTML page (following its redirect) or reads an image's header.
    void scan_http_content(CGraphNode*& node, const CNodeRead& n, const std::string& reached,
                           std::string& base_url, CError& status);
    /// A fetch that succeeded: link status, checksums, request data, the deployment tree.
    void record_http_node(CGraphNode* node);
    /// A page whose fetch ended at its target address: re-roots the site (the starting page),
    /// makes it external (moved off the site) or redirects it within the site and scans it.
    /// Returns the node that stands for the page afterwards.
    CGraphNode* follow_redirect(CGraphNode* node, CError& status);
    /// Requeues, pauses, or marks broken or found by the failure's code; status is reset unless
    /// it is 29 "Out of memory" or 36 "Connection cancelled", which end the agent.
    void handle_fetch_failure(CGraphNode* node, CError& status);
    void requeue(CGraphNode* node);
    /// Bounds the coming fetch of the node by what is left of its one page deadline.
    void arm_read_deadline(CGraphNode* node);
    void record_local_file(CGraphNode* node, const std::string& full_path);
    bool open_local_stand_in(const std::string& full, CError& open_status);
    bool is_style_sheet_of_site(CGraphNode* node, std::string_view content_type);
    void read_local_style_sheet(CGraphNode* node, const std::string& full);

    CSiteManager& m_owner;
    CLinkGraph& m_graph;
    std::atomic<std::int32_t> m_level_limit;
    // Created and deleted by the thread under the controller's lock; the stop hook cancels them.
    std::unique_ptr<CParse> m_parse;
    std::unique_ptr<CVFile> m_file;
    CWorkerControl m_control; // last: the thread is joined before the members above go
};
