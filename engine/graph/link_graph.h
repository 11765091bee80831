// link_graph.h: the pages and files of one site and the links between them, the queue of pages
// still to read, and the site-wide scope rules (excluded paths, robots.txt).
#pragma once

#include "core/element.h"
#include "core/error.h"
#include "core/filter.h"
#include "core/image_data.h"
#include "engine/graph/active_page_store.h"
#include "engine/graph/global_tessals.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/tessal_page_check.h"
#include "engine/graph/tessal_plugins.h"
#include "engine/html/word_document.h"
#include "engine/storage/site_folders.h"
#include "engine/storage/tessal_folder.h"
#include "platform/adaptive_mutex.h"
#include "platform/string_map.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CArchive;
class CGraphOwner;
class CParse;
class CVFile;

/// Link kinds of add_link: which list of the page receives the link.
constexpr int kLinkApplet = 0;    // contained; type 14, ".class" added to a bare code name
constexpr int kLinkObject = 1;    // contained; type 15
constexpr int kLinkForm = 2;      // outbound; type 10, Quorset entries applied
constexpr int kLinkFrame = 3;     // frames
constexpr int kLinkAnchor = 4;    // outbound
constexpr int kLinkSource = 5;    // contained
constexpr int kLinkSecondRef = 6; // contained
constexpr int kLinkRefresh = 7;   // contained

/// Masks of is_linked_by_kind.
constexpr int kLinkedByFrame = 1;
constexpr int kLinkedByOutbound = 2;
constexpr int kLinkedByContained = 4;

/// Answers of scope_of.
constexpr int kInScope = 0;
constexpr int kExcludedBySite = 1;
constexpr int kDisallowedByRobots = 2;

/// The link graph of one site. Shared by the parsing agents, the external-link checkers and the
/// user-interface thread.
///
/// Locks, in the only order they nest: the main lock (re-entrant; node map, every node's fields
/// and lists, the external-result cache), then the parse-queue lock (innermost, released before
/// an agent is woken) or the owner's locks (taken inside CGraphOwner::wake_idle_agent and the
/// deployment-tree lookups) or the plug-in lock of the global Tessals (innermost); the
/// checker-slot lock and the scope-rules lock before nothing else. The Quorset lock is never
/// held while the main lock is taken, nor the other way round. No operation takes the main lock
/// while the caller holds a site-manager or agent lock.
///
/// Unknown URLs: operations whose documentation says "code 66" report "Key not found" as
/// "CLinkGraph" with their own name as method; the others answer with the default they name.
class CLinkGraph
{
public:
    static constexpr std::size_t kNodeBuckets = 50023;
    static constexpr std::size_t kQuorsetBuckets = 1009;

    CLinkGraph();
    /// Deletes every node.
    ~CLinkGraph();
    CLinkGraph(const CLinkGraph&) = delete;
    CLinkGraph& operator=(const CLinkGraph&) = delete;

    /// The site manager, set after construction; gives the reading mode, the level limit and
    /// the deployment-tree lookups. Without one the graph reads as a local folder with no limit
    /// and queues without waking anybody.
    void set_owner(CGraphOwner* owner) { m_owner = owner; }
    CGraphOwner* owner() const { return m_owner; }

    /// The link-graph record of the site-map file: the Quorset store, the rule lists, then every
    /// node under an id; a load re-links the nodes and rebuilds the inbound lists. Runs on the
    /// user-interface thread while no read runs. A load refuses a duplicate path or id.
    void Serialize(CArchive& ar);

    /// The main lock, for callers that read or change node fields themselves.
    std::unique_lock<CAdaptiveRecursiveMutex> lock() const { return std::unique_lock(m_lock); }

    // ---- Map access and node creation -----------------------------------------------------

    /// The node of the URL, redirect and alias nodes followed to the node they stand for; null
    /// when a key on the way is missing (or the redirects go round in a circle).
    CGraphNode* lookup(std::string_view url) const;
    /// A copy of the node's element; a redirect or alias node gives its target's element (one
    /// step). found is false, and the element default, when the URL or its target is unknown.
    CElement element_of(std::string_view url, bool& found) const;
    /// The node's state; Done for an unknown URL.
    NodeState state_of(std::string_view url) const;
    /// The node of an element the site manager adds itself (the starting page, the files of a
    /// folder walk, the targets of file operations): created and classified when new, with
    /// reset dropped of its links and classified again. A redirect or alias node found at the
    /// path becomes an ordinary node again, since a real file now stands there. The element is
    /// copied over the node's. Null only when memory runs out (code 29).
    CGraphNode* node_for_element(const CElement& element, CError& err, bool reset);
    /// The node of a link's target, created and classified when new; records the page as
    /// linking to it, lowers its level and queues it when due. Null only when memory runs out;
    /// the caller then makes no link entry. The page must be a node of this graph.
    CGraphNode* link_target(const CElement& element, CGraphNode* page, bool posted);
    /// Enters the node under its element's path. A different node that held the path is merged
    /// into the new one (its linking pages and link entries move over, its own links are dropped)
    /// and deleted, so afterwards the map's node is the only valid pointer for the path.
    CGraphNode* register_node(std::unique_ptr<CGraphNode> node);
    std::size_t node_count() const;
    /// The state a node inside the scope takes from its element when it is (again) to be read:
    /// ToParse for a page to parse (by the reading mode), Done for a link that is never fetched,
    /// ImageMap for an image map, WordDocument while the word processor can read the document,
    /// else ToFetch. Classification and every requeue decide with it.
    NodeState state_for_element(const CElement& element) const;
    /// Calls f(const CGraphNode&) for every node in the map's order (the order a site map
    /// writes), under the main lock; f must not change the graph.
    template <class F> void for_each_node(F&& f) const
    {
        const auto guard = lock();
        for (const CGraphNode* node : m_nodes)
            f(*node);
    }

    // ---- Parse queue and reading flag -----------------------------------------------------

    /// Appends the node to the parse queue and wakes an idle agent; does nothing while queueing
    /// is disabled. With reset the node's attempts become 0 first (under the main lock).
    void enqueue(CGraphNode* node, bool reset);
    /// The first node of the queue, or null when it is empty.
    CGraphNode* dequeue();
    /// Copies up to count nodes from the front of the queue, the next to be taken, into out;
    /// returns how many.
    std::size_t peek_queue(CGraphNode** out, std::size_t count) const;
    bool is_queue_empty() const;
    std::size_t queue_count() const;
    /// Empties the queue; the nodes stay in the graph.
    void clear_queue();
    /// While disabled, link_target and enqueue add nothing to the queue (new targets are still
    /// created, classified and linked). The site manager disables it around re-processing one
    /// page.
    void set_queueing_enabled(bool enabled) { m_queueing.store(enabled); }
    bool is_queueing_enabled() const { return m_queueing.load(); }
    void stop_scanning() { m_reading.store(false); }
    void resume_scanning() { m_reading.store(true); }
    bool is_scanning() const { return m_reading.load(); }

    // ---- Per-URL queries ------------------------------------------------------------------

    /// True when the outbound, frame or contained list holds a target that passes the filter.
    /// Unknown URL: false, code 66.
    bool has_outbound_links(std::string_view url, CError& err, const CFilter& filter) const;
    /// True when the node is no redirect and one of its linking pages passes. Unknown: code 66.
    bool has_inbound_links(std::string_view url, CError& err, const CFilter& filter) const;
    /// Append the targets of that list that pass the filter; nothing for a node still to parse.
    /// Unknown URL: code 66.
    void outbound_nodes_of(std::string_view url, NodeList& out, const CFilter& filter,
                           CError& err) const;
    void contained_nodes_of(std::string_view url, NodeList& out, const CFilter& filter,
                            CError& err) const;
    void frame_nodes_of(std::string_view url, NodeList& out, const CFilter& filter,
                        CError& err) const;
    /// Adds each linking page that passes the filter at the head of out.
    void inbound_nodes_of(std::string_view url, NodeList& out, const CFilter& filter) const;
    /// Adds each local call at the head of out. Unknown: false, code 66 with subject "UNKNOWN".
    bool locals_calls_with_params_of(std::string_view url, NodeList& out, CError& err) const;
    /// Replaces the local-calls list. Unknown: false, code 66 with subject "UNKNOWN".
    bool set_local_calls_with_params(std::string_view url, const NodeList& calls, CError& err);
    std::size_t inbound_count(std::string_view url) const;
    /// Adds each outbound, contained and frame entry to the external or the internal count.
    void count_internal_external(const CGraphNode* page, std::int64_t& internal,
                                 std::int64_t& external) const;
    /// True when an outbound, contained or frame target is broken.
    bool has_broken_targets(const CGraphNode* page) const;
    bool has_broken_links(std::string_view url) const;               // false when unknown
    bool is_external(std::string_view url) const;                    // false when unknown
    bool is_found(std::string_view url) const;                       // false when unknown
    bool is_broken(std::string_view url) const;                      // true when unknown
    bool has_active_content(std::string_view url) const;             // true when unknown
    bool is_moved(std::string_view url) const;                       // HTTP status 301
    int http_status_of(std::string_view url) const;                  // 404 when unknown
    int failure_kind_of(std::string_view url) const;                 // 0 when unknown
    void image_data_of(std::string_view url, CImageData& out) const; // untouched when unknown
    bool is_posted(std::string_view url) const;
    /// The node's target field. Unknown: empty, code 66.
    void get_redirected_location(std::string& out, std::string_view url, CError& err) const;
    /// The node's alias names. Unknown: code 66 (method "get_redirected_location").
    void alias_names_of(std::string_view url, std::vector<std::string>& out, CError& err) const;
    /// True when the page's outbound list holds the URL's node (or the node its target names).
    bool links_to(std::string_view url, std::string_view page_url) const;
    /// True when the URL's node is in the page's lists chosen by the kLinkedBy* mask.
    bool is_linked_by_kind(const CGraphNode* page, std::string_view url, int mask) const;

    // ---- Whole-graph queries --------------------------------------------------------------
    // One hold of the main lock each; the map is visited bucket by bucket, newest entry of a
    // bucket first, and each chosen node is added at the head of out (so out holds them in the
    // reverse visiting order). Redirect and alias nodes are never chosen unless said.

    /// Nodes that pass the filter; with scope_only only those inside the scope.
    void filtered_nodes(NodeList& out, const CFilter& filter, bool scope_only) const;
    /// Internal found files of fetched types that pass and that the latest level pass missed.
    void orphan_nodes(NodeList& out, const CFilter& filter) const;
    /// Pages that moved permanently: the node an old address answering 301 leads to (an old
    /// address linked before the page itself was reached included), or a node whose own status
    /// is 301.
    void moved_nodes(NodeList& out, const CFilter& filter) const;
    /// Of a moved page (see moved_nodes): its old addresses that answered 301, in the order the
    /// node took them, and the pages passing the filter that link to one of them, each once.
    /// After a site map is loaded the pages that linked to an old address are not known, and
    /// then the pages that link to the moved page itself are given.
    void permanent_moves_of(const CGraphNode* page, std::vector<std::string>& old_addresses,
                            NodeList& referring, const CFilter& filter) const;
    /// Files with a virus verdict in the deployment tree.
    void virus_nodes(NodeList& out, const CFilter& filter) const;
    /// Types 1, 10, 19, 27 and 32 to 38.
    void page_nodes(NodeList& out, const CFilter& filter) const;
    /// Nodes with at least one Tessal entry (redirect nodes included, no filter).
    void nodes_with_tessals(NodeList& out) const;
    /// Nodes marked for deployment (redirect nodes included).
    void nodes_marked_for_deployment(NodeList& out) const;
    /// Nodes that pass and whose deployment status text begins with text (without case).
    void nodes_with_deploy_status(NodeList& out, std::string_view text,
                                  const CFilter& filter) const;
    /// Marks for deployment every node whose deployment status text equals text (without
    /// case); true when at least one was marked.
    bool mark_by_deploy_status(std::string_view text, CError& err);

    // ---- Page scanning (agent threads) ----------------------------------------------------

    /// Scans a page that is still to parse: every link becomes a link of the graph, and title,
    /// background, META data and page flags are recorded; then the statistics are published.
    /// The page is set done first, so two agents never scan the same page. Tokenizer errors
    /// stay in status for the caller.
    void process_page(CGraphNode* page, CParse& parser, CError& status);
    /// Each line of an open image-map file becomes an outbound link.
    void process_image_map(CGraphNode* node, CParse& parser, CError& status);
    /// Each hyperlink of the document the parser has opened in document mode becomes an
    /// outbound link, in the document's order. Nothing happens while word-processor documents
    /// are not read. A document that cannot be read gives no links and its reason in status.
    void process_word_document(CGraphNode* node, CParse& parser, CError& status);
    /// Each url() and @import target of an open style sheet (a .css file of the site, or a
    /// file served as text/css) becomes a link contained in the sheet, resolved against the
    /// sheet's own folder; a sheet it imports is read in its turn. The sheet is read to its end
    /// in pieces; at most kMaxStyleSheetLinks different links are taken from one sheet.
    void process_style_sheet(CGraphNode* sheet, CVFile& file, CError& status);
    static constexpr std::size_t kMaxStyleSheetLinks = 10000;
    /// Adds one link of a page: link resolved against base (or folder when base is empty).
    void add_link(std::string_view link, int kind, std::string_view base, std::string_view folder,
                  CGraphNode* page, bool posted);
    /// Adds one stored Quorset entry of the page as a link.
    void add_quorset_link(std::string_view entry, CGraphNode* page);

    // ---- Quorset entries (guarded by the Quorset lock) ---------------------------------------

    /// Sets the store's folder; with load, reads every entry file of the folder into the store
    /// (unless the store is kept). Runs while no reading thread is active.
    void set_active_page_folder(std::string_view folder, bool load = false);
    /// Writes the page's entry file (and "version.txt") from its stored set, or removes the file
    /// when the page has none. False, with err, when a file could not be written.
    bool save_active_page_entry(std::string_view page_url, CError& err);
    /// True when the Quorset folder's "version.txt" holds the store's change counter, so the
    /// folder and the store hold the same entries.
    bool is_quorset_up_to_date() const;
    /// The page's stored entries (out is emptied first).
    void quorset_entries_of(std::string_view page_url, CopyableStringList& out) const;
    /// Stores an entry for the page and links the page to it.
    void add_quorset_entry(std::string_view page_url, const CElement& link, bool posted);
    /// Removes an entry and the page's link to it.
    void remove_quorset_entry(std::string_view page_url, std::string_view entry_url);
    /// The ignore flag of the page's entry set; 0 when it has none.
    std::int32_t quorset_flag_of(std::string_view page_url) const;
    /// Inverts that flag (a page without a set gets one), counts the change and writes the
    /// page's entry file.
    void toggle_quorset_flag(std::string_view page_url);
    bool has_quorset_entries(std::string_view page_url) const;
    /// Runs f on the store under the Quorset lock (the site-map file and the store's files).
    template <class F> void with_quorset_store(F&& f)
    {
        std::lock_guard guard(m_quorset_lock);
        f(m_quorset);
    }

    // ---- Link checking, levels and statistics ---------------------------------------------

    /// Tests one external link with its own file reader in checker slot index: up to three
    /// HTTP or FTP attempts, or one test of a local path outside the site. The node ends done;
    /// what the check found (attempts, target, the 0x40 and 0x80 flags, request data, link
    /// status) is written only when checking is still on at its end. status is back at 82 when
    /// it returns.
    void check_link(CGraphNode* node, int index, CError& status);
    /// Switches link checking off and cancels every check in progress. Any thread.
    void abort_link_checks();
    /// Cancels the check in progress in one checker slot; link checking stays on. Any thread.
    void abort_link_check(int index);
    /// Switches link checking on for a new external-link phase, which forgets the hosts found
    /// dead in the one before.
    void enable_link_checks();
    bool is_link_checking() const { return m_link_checking.load(); }
    /// A new level pass from the starting page: lowers the levels along first reaching paths
    /// of outbound links (contained targets are marked, not descended; frames not followed).
    void compute_levels();
    /// Queues the pages that the latest level pass missed and that still have to be read; when
    /// nothing is queued afterwards, publishes reading finished at once.
    void queue_unparsed_nodes();
    /// Publishes the statistics ops of a node entering (in) or leaving the counted site.
    /// Called with the main lock held or on a graph no thread shares.
    void count_node(const CGraphNode* node, bool in) const;
    /// Forgets the link statuses kept for dropped external nodes.
    void clear_external_results();
    std::int32_t level_pass_number() const;

    // ---- Links between nodes (called with the main lock held) -----------------------------

    /// Removes the newest inbound entry of the page from the target; a target that nothing
    /// links to any more is dropped unless keep is set, it is to be read again, or it is a found
    /// internal file (which stays as an orphan).
    void unlink_inbound(CGraphNode* target, CGraphNode* page, bool keep);
    /// Removes every entry of the target from the page's outbound, contained and frame lists.
    void unlink_target(CGraphNode* page, const CGraphNode* target);
    /// In the page's outbound, contained and frame lists every entry of old_node becomes
    /// new_node.
    void retarget_links(CGraphNode* page, CGraphNode* old_node, CGraphNode* new_node);
    /// Turns the node into a redirect to the node of the location (created when new), which
    /// takes over its linking pages; returns the location's node (the node itself when the
    /// location is its own path; null when memory runs out, the graph unchanged).
    CGraphNode* redirect_node(CGraphNode* node, std::string_view location);
    /// redirect_node for the starting page, then event 20 (the site was re-rooted).
    CGraphNode* reroot(CGraphNode* node, std::string_view location);
    /// Drops the node's links before it is read again: each target loses the node's inbound
    /// entry (kept in the graph even when nothing else links to it), the node is counted out,
    /// and its target field and three lists are emptied.
    void clear_node_links(CGraphNode* node);

    // ---- robots.txt and the scope test ----------------------------------------------------

    /// Collects the disallowed paths of a robots.txt text (changed in place) for the program's
    /// own agent name, or the "*" record. With no server the list is replaced (the site's own
    /// file); with a server its entries are that server joined with the paths. Any thread: an
    /// agent reads robots.txt again when a redirect re-roots the site.
    void parse_robots(std::string& text, const std::string* server);
    /// The robots list as one text (entries separated by CR LF) and its count; "n/a" before any
    /// robots.txt text was parsed, "none" when it gave nothing, and the count 1.
    std::size_t robots_text(std::string& out) const;
    /// Replaces the excluded paths, lower-cased unless the site is case-sensitive.
    void set_excluded_paths(const std::vector<std::string>* paths);
    /// 2 disallowed by robots.txt, 1 excluded by the site's settings, 0 inside the scope. Any
    /// thread: the lists are read from one snapshot, which an agent that reads robots.txt again
    /// after a re-rooting redirect replaces whole.
    int scope_of(std::string_view address) const;
    /// Copies of the lists; any thread.
    std::vector<std::string> robots_list() const;
    std::vector<std::string> excluded_paths() const;
    /// Restores the robots list as a site-map file holds it. Like parse_robots, it reads the
    /// start root (the site's own entries are matched as paths of its server), so the site's
    /// roots are set first.
    void set_robots_list(std::vector<std::string> entries, bool read);

    /// True when word-processor documents are read for their hyperlinks (ParseWordDocs, read
    /// when the graph is made); their nodes are then classified as documents to read.
    bool is_word_processor_available() const { return m_word_documents; }

    // ---- Tessals (link_graph_tessals.cpp) -----------------------------------------------
    // The rules of the current site's Tessal folder are read whole, once per read, and kept:
    // a new node takes its rules from memory, so no file is read under the main lock. Page
    // results change under the main lock; global failure counts under the plug-in lock, which
    // nests inside it. Plug-in libraries are opened and called with no lock held.

    /// Reads the Tessal folder: its global file becomes the global rules (none without one),
    /// the others the page rules that new nodes take; then loads the plug-in libraries of the
    /// global rules that may be loaded. Before a read starts. False, with err, when a file or
    /// the folder could not be read (what could be read is used).
    bool load_global_tessals(CError& err);
    /// Replaces the global rules by copies of the given ones (undecided, failure counts as
    /// given) and loads their plug-in libraries that may be loaded. No lock held by the caller.
    void set_global_tessals(const TessalList& rules);
    /// Empties out, then fills it with copies of the global rules: link and feature rules,
    /// text rules, plug-in rules.
    void copy_global_tessals(TessalList& out) const;
    /// The user's new rules for a page, or for the whole site when the URL is the global
    /// caption. A page's rule that is one of its old ones (same flag word and text) keeps its
    /// result, a new or edited one starts undecided; its failure records stay. New global
    /// rules keep the failure counts of the old ones they equal, and the failure records of
    /// global rules that are gone are dropped. A plug-in library that may not be loaded yet is
    /// put to the user first. User-interface thread, no lock held; an unknown URL changes
    /// nothing.
    void set_tessals(std::string_view url, const TessalList& rules);
    /// Empties out; then copies of the entries of the URL's final node, when there is one.
    void tessals_of(std::string_view url, TessalList& out) const;
    /// 0 no Tessal entries (or an unknown URL), 1 one failed, 3 none failed and one is
    /// undecided, 2 all passed. A redirect node answers for its target (one step).
    int tessal_result_of(std::string_view url) const;
    /// Takes the node's own rules back to undecided and deletes its failure records; with
    /// release each failed record takes one failure from its global rule. Publishes op 17 for
    /// each failure that goes (for records only with release).
    void reset_tessal_results(CGraphNode* node, bool release);
    /// Rewrites the Tessal folder: every node's own rules and the global rules, and the files
    /// of pages the graph does not hold, as read. Written to a new folder that then replaces
    /// the old one, so a failed save leaves the old files; results stay as they are. False,
    /// with err, on failure.
    bool save_all_tessals(CError& err);
    /// Reads the Tessal folder as load_global_tessals does, and gives each page file's rules
    /// to the node of its address, which is created when the graph has none. For a graph that
    /// is not read. The folder is the current site's (chosen for the address beforehand).
    bool load_all_tessals(std::string_view site_address, CError& err);
    /// The plug-in libraries loaded for the rules.
    const CTessalPlugins& tessal_plugins() const { return m_plugins; }

    // ---- Removal, moves and copies of nodes; node holds -----------------------------------
    // Each takes the main lock itself (a caller may hold it already) and never calls into the
    // deployment tree, so the tree may call these with its own lock released.

    /// A thread that keeps node pointers while it works without the main lock (a parsing agent,
    /// an external-link checker, a view filling a list) holds one for as long as it does: a node
    /// that leaves the graph meanwhile is retired, not freed, until the last hold ends.
    class CNodeHold
    {
    public:
        explicit CNodeHold(CLinkGraph& graph);
        ~CNodeHold();
        CNodeHold(const CNodeHold&) = delete;
        CNodeHold& operator=(const CNodeHold&) = delete;

    private:
        CLinkGraph& m_graph;
    };
    /// Nodes that have left the graph and wait for the last hold to end.
    std::size_t retired_node_count() const;

    /// A deleted file: its links go; a node that other pages still link to stays as a broken
    /// link (state to parse, its data reset, op 6), otherwise it is dropped with its alias nodes.
    /// Removing the address of a redirect node ends that alias only. Unknown URL: nothing.
    void remove_node(std::string_view url);
    /// A moved file: the node of the old URL takes the element (found, internal) and its path,
    /// takes over the linking pages of a node that stood there, loses its alias nodes, and with
    /// an alias (which may be the old URL) leaves a redirect node under it. Its Tessal file, its
    /// Quorset entries and its local calls follow it. Unknown URL: nothing. Called without the
    /// main lock held: those files are written after it is released.
    void move_node(std::string_view old_url, const CElement& element, std::string_view alias = {});
    /// A copied file: a copy of the source's node (its links, its Tessals undecided) under the
    /// destination's path, taking over the linking pages and the level of a node that stood
    /// there (level 0 otherwise). Unknown source, or the source's own path: nothing.
    void copy_node(const CElement& source, const CElement& destination);
    /// A fixed link: every entry of the old URL's node in the page's lists becomes the new URL's
    /// node; the old node may then be dropped. Either URL unknown: code 66, nothing changes.
    void change_link(CGraphNode* page, std::string_view old_url, std::string_view new_url,
                     CError& err);
    /// Sets the node's deployment status text. Unknown URL: code 66.
    void set_deploy_status(std::string_view url, std::string_view text, CError& err);

private:
    /// Removes one inbound entry of the page from the target and from the redirect nodes that
    /// stand for it. Main lock held.
    void remove_inbound_entry(CGraphNode* target, const CGraphNode* page);
    /// The name is a redirect node whose address answered 301. Main lock held.
    bool is_permanent_alias(std::string_view name) const;
    /// Unhooks a node that has left the map from everything that points to it and parks it
    /// until no hold is left. Main lock held.
    void retire_node(CGraphNode* node, CGraphNode* successor);
    void release_hold();
    /// The node a link entry of the page made by link_target must point to now, or null when
    /// the entry must not be made (the page or the target has left the graph meanwhile).
    CGraphNode* settle_link(CGraphNode* page, CGraphNode* target);
    /// Removes every inbound entry of the page from the target and from the redirect nodes that
    /// stand for it.
    void forget_inbound(CGraphNode* target, const CGraphNode* page);
    /// from's linking pages become into's, their link entries re-pointed.
    void take_over_inbound(CGraphNode* from, CGraphNode* into);
    /// unlink_inbound for every entry of the list; a target may only be dropped with its last
    /// entry, and keep_node never.
    void unlink_all(const NodeList& targets, CGraphNode* page, const CGraphNode* keep_node);
    /// Takes out a node that another one replaces at its path: its links go, it is counted out
    /// (a redirect node leaves its target's alias names instead) and it is retired.
    void replace_node(CGraphNode* old_node, CGraphNode* successor);

    /// For a retired node: the node that took over its place and its linking pages (a node moved
    /// or copied onto its path), or null when it was dropped. Main lock held.
    CGraphNode* successor_of(const CGraphNode* node) const;

    std::vector<std::unique_ptr<CGraphNode>> m_retired; // under m_retired_lock (a leaf lock)
    // Each parked node's successor, kept here rather than in every node; parked and freed with
    // the nodes, under m_retired_lock.
    std::unordered_map<const CGraphNode*, CGraphNode*> m_successors;
    mutable std::mutex m_retired_lock;
    std::atomic<int> m_holds{0};

private:
    // The site-map record's parts (link_graph_serialize.cpp).
    void write_nodes(CArchive& ar);
    void read_nodes(CArchive& ar);
    void serialize_global_tessals(CArchive& ar, int version);
    CGraphNode* find_node(std::string_view key) const;
    CGraphNode* final_node(CGraphNode* node) const;
    /// Classification of a node the site manager adds (the op of its kind is published).
    void classify_added_node(CGraphNode* node);
    void classify_linked_node(CGraphNode* node, bool posted);
    bool classify_out_of_scope(CGraphNode* node);
    void revive_alias_node(CGraphNode* node);
    void drop_node(CGraphNode* node);
    void merge_into(CGraphNode* from, CGraphNode* into);
    bool is_over_http() const;
    std::int32_t level_limit() const;
    void append_to_queue(CGraphNode* node);
    template <class Pred> void choose_nodes(NodeList& out, Pred&& pred) const;
    void list_nodes_of(std::string_view url, NodeList CGraphNode::*list, NodeList& out,
                       const CFilter& filter, CError& err, std::string_view method) const;
    void add_self_link(CGraphNode* page, int kind);
    void append_link(CGraphNode* page, CGraphNode* target, int kind);
    /// link_target without the wake-up: the main lock is held, and queued counts the nodes it
    /// queued (counted pending already), for which the caller calls wake_counted_agent each once
    /// the lock is released.
    /// key_hash is the map's hash of the element's path, computed before the lock was taken.
    CGraphNode* link_target_locked(const CElement& element, std::uint32_t key_hash,
                                   CGraphNode* page, bool posted, int& queued);
    /// The links of one page as the scan finds them, linked once the page is read to its end:
    /// their texts side by side in one buffer, so a page costs a few allocations, not one a link.
    /// The links of one page as its scan found them, bounded: the same link (its text, base and
    /// kind) is kept at most kMaxRepeats times, and a page keeps at most kMaxEntries links, so a
    /// page that repeats one link millions of times costs what a page of a few links costs. Every
    /// target the page names up to the bound keeps its entries, which is what the lists, the
    /// referring pages and Fix Link's rewriting need.
    class CPageLinks
    {
    public:
        static constexpr std::uint32_t kMaxRepeats = 16;
        static constexpr std::size_t kMaxEntries = 100000;
        struct CEntry
        {
            std::size_t link_at, link_size, base_at, base_size;
            int kind;
            bool posted;
        };
        void add(std::string_view link, std::string_view base, int kind, bool posted);
        std::string_view link_of(const CEntry& e) const { return text_at(e.link_at, e.link_size); }
        std::string_view base_of(const CEntry& e) const { return text_at(e.base_at, e.base_size); }
        const std::vector<CEntry>& entries() const { return m_entries; }

    private:
        std::string_view text_at(std::size_t at, std::size_t size) const
        {
            return std::string_view(m_text).substr(at, size);
        }
        std::string m_text;
        std::vector<CEntry> m_entries;
        std::unordered_map<std::string, std::uint32_t> m_repeats; // by kind, base and text
    };
    /// add_link for each of a page's links in their order, the common kinds in one hold of the
    /// main lock (forms and applets, which read the Quorset store or make alias nodes, one by
    /// one as add_link does).
    /// What a page's scan found besides its links, written to its element.
    struct CPageRecord
    {
        std::vector<CMetaData> meta;
        std::string title;
        std::int32_t flags = 0;
        std::string background;
        bool is_html_page = false; // set when written: the page's type was the HTML page's
    };
    /// page_path is the page's path as the scan began, which sizes the lists (a page moved
    /// meanwhile only leaves them a little off). A record, when given, is written to the page
    /// in the same hold as its last links.
    void add_page_links(const CPageLinks& links, std::string_view folder,
                        std::string_view page_path, CGraphNode* page,
                        CPageRecord* record = nullptr);
    void add_applet_link(CElement& e, CGraphNode* page);
    void add_form_link(CElement& e, CGraphNode* page, bool posted);
    struct CScopeRules;
    std::shared_ptr<const CScopeRules> scope_rules() const;
    template <class F> void change_scope_rules(F&& change);
    void rebuild_robots_match(CScopeRules& rules);

    // Tessals (link_graph_tessals.cpp). load_tessals runs with the main lock held.
    void load_tessals(CGraphNode* node);
    CTessalPageCheck prepare_page_tessals(CGraphNode* page, const CParse& parser);
    /// The two halves of prepare_page_tessals: what the page holds (main lock held), then the
    /// global rules, plug-ins and content buffer (no lock held).
    void collect_page_tessals(CGraphNode* page, CTessalPageCheck& check);
    void complete_page_tessals(CTessalPageCheck& check, const CParse& parser);
    void check_tessal_text(CTessalPageCheck& check, std::string_view text,
                           TessalTextClass text_class);
    void finish_page_tessals(CTessalPageCheck& check);
    void check_external_page_tessals(CVFile& reader, CGraphNode* node, CError& status);
    void record_global_failure(const CAssertionNode& rule, CGraphNode* page);
    bool apply_tessal_files(std::vector<CTessalFile> files, bool to_nodes);
    void set_own_tessals(CGraphNode* node, const TessalList& rules);
    void drop_stale_failure_records();

    // Each node under its own path, which the map reads rather than copies; owned; the saved
    // file's order. A node's path changes only while the node is out of the map.
    struct CNodePathKey
    {
        std::string_view operator()(const CGraphNode* node) const { return node->path(); }
    };
    using NodeMap = CStringMap<CGraphNode*, CNodePathKey>;
    NodeMap m_nodes{kNodeBuckets};
    // Re-entrant: the removal operations call each other. Spins before it sleeps: every agent
    // takes it a few times a page.
    mutable CAdaptiveRecursiveMutex m_lock;

    std::deque<CGraphNode*> m_queue;
    mutable std::mutex m_queue_lock;

    CActivePageStore m_quorset{kQuorsetBuckets};
    mutable std::mutex m_quorset_lock;

    // Link statuses of external nodes dropped because nothing linked to them; under the main
    // lock (clearing it too, so it never races with the lookups in link_target).
    std::unordered_map<std::string, std::int32_t> m_external_results;

    // The flags are atomics: each is read and written alone, and the checker-slot lock orders a
    // check's start against abort_link_checks.
    std::atomic<bool> m_link_checking{true};
    std::atomic<bool> m_reading{true};
    std::atomic<bool> m_queueing{true};

    std::vector<CVFile*> m_checker_slots;
    std::mutex m_slot_lock;

    // The hosts found dead (no address, refused) in this external-link phase, by scheme, host
    // and port, with the failure their first link got: the host's other links fail the same
    // way without asking it again.
    struct CDeadHost
    {
        CError status;
        CHTTPRequestData request_data;
    };
    bool dead_host_answer(const std::string& host, CError& status,
                          CHTTPRequestData& request_data) const;
    void remember_dead_host(const std::string& host, const CError& status,
                            const CHTTPRequestData& request_data);
    std::unordered_map<std::string, CDeadHost> m_dead_hosts;
    mutable std::mutex m_dead_host_lock;

    // The excluded paths and the robots.txt rules (robots.cpp). m_scope_lock guards the pointer
    // only and is innermost (scope_of runs under the main lock); writers take the write lock
    // around copying, changing and swapping in a snapshot.
    std::shared_ptr<const CScopeRules> m_scope;
    mutable std::mutex m_scope_lock;
    std::mutex m_scope_write_lock;

    CGraphOwner* m_owner = nullptr;
    std::int32_t m_level_pass = 0; // under the main lock

    CGlobalTessals m_global_tessals; // its own lock, the plug-in lock
    CTessalPlugins m_plugins;
    // The page rules of the Tessal folder by address, as last read or saved, with the rules the
    // user set since; an empty list means "no rules". Under the main lock. Until the folder
    // was read once, a node's own rules (from a site map) are kept.
    std::unordered_map<std::string, TessalList> m_tessal_files;
    bool m_tessal_files_read = false;
    const bool m_word_documents = CWordDocument::is_enabled();
};
