// site_manager.h: the reading of one site: its link graph, the records of its files, the parsing
// agents that read it, the counters the user interface shows, and the preparation of a read.
#pragma once

#include "core/error.h"
#include "core/filter.h"
#include "core/site_values.h"
#include "engine/bus/events.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/graph_owner.h"
#include "engine/graph/remote_directory.h"
#include "engine/io/internet_session.h"
#include "engine/read/made_ahead.h"
#include "engine/read/site_info.h"
#include "engine/storage/site_folders.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CDirectory;
class CElement;
struct CImageData;
class CExternalLinkChecker;
class CGraphNode;
class CLinkGraph;
class CParse;
class CParsingAgent;
class CScratchFolders;
class CSiteInfo;
class CTransferJob;
class CVFile;
struct CProxySettings;

/// Access modes of a read.
constexpr int kAccessNone = CGraphOwner::kModeNone;
constexpr int kAccessLocalFolder = CGraphOwner::kModeLocalFolder;
constexpr int kAccessHTTP = CGraphOwner::kModeHTTP;

/// The level limit that stands for the whole site.
constexpr std::int32_t kWholeSite = 500000;

/// The external-link checkers a site manager owns.
constexpr int kExternalCheckers = 10;

/// The most of one robots.txt file that is read; a longer file is cut at its last whole line.
constexpr std::size_t kRobotsLimit = 512 * 1024;

/// Sets the process-wide count of walked files, which drives the progress event, back to 0.
void reset_folder_walk_count_for_testing();

/// The values of a site's settings that a read uses: taken from its CSiteInfo, or given directly
/// by the agent program, the benchmark and the tests.
struct CSiteReadSettings
{
    std::string address;                  // start address: a URL, or a local path in drive form
    std::string default_page;             // DefaultPageFileName
    std::string site_root;                // SiteRoot; empty: the start address's folder
    std::string internet_site_root;       // InternetSiteRoot
    int case_sensitive = 1;               // CaseSensitive
    int slashes_important = 0;            // SlashesImportant (local folders; HTTP always 1)
    std::int32_t stop_after = kWholeSite; // StopAfter: the level limit
    std::vector<std::string> exclude_paths;
    std::vector<std::string> net_data_mappings;
    std::vector<std::string> servers; // the site's other servers and server patterns
    std::vector<CAlias> aliases;
    unsigned domino_options = 0; // TreatLotusObjectsSame
    int user_agent = 0;          // UserAgent
    std::string quorset_folder;  // the site's Quorset folder; empty: none
    // HTTP reads only.
    CInternetProxy proxy;                  // the program's proxy settings
    std::vector<CRealmCredentials> realms; // offered only to the site's own servers
    int robots = 1;                        // Http\Robots: honour the servers' robots.txt
};

/// The reading of one site. Owned by the open site's CSiteInfo; created and destroyed on the
/// user-interface thread; when it is gone no agent thread of it is left.
///
/// Threads: the public operations run on the user-interface thread, except wake_idle_agent, the
/// counters, the current address, the roots, the deployment tree and the scanning forwards, which
/// the agents (and the graph on their behalf) call. Counters have their own lock or are atomic,
/// so agents updating them per node do not contend.
///
/// Lock order: the graph's main lock before any lock here; the agent-array lock before an
/// agent's lock; no lock here is held while a thread is waited for, while the graph is called,
/// or while the bus is published to from under the agent-array lock.
class CSiteManager final : public CGraphOwner
{
public:
    /// Four agents.
    CSiteManager();
    /// A count outside 1 to 9 becomes 4.
    explicit CSiteManager(int agent_count);
    /// Stops and joins every agent, then frees the graph.
    ~CSiteManager() override;
    CSiteManager(const CSiteManager&) = delete;
    CSiteManager& operator=(const CSiteManager&) = delete;

    // ---- Preparing a read -----------------------------------------------------------------

    /// Prepares one read and queues the start page; in local-folder mode the folder is walked
    /// first, over HTTP the robots.txt files are fetched first. UI thread: it delivers the
    /// thread's messages while it walks, fetches and waits for the answer to the
    /// unreadable-entries question. False with the reason in status: 73 "Initialization
    /// cancelled" after stop_transfer or when memory ran out (no message is shown for it), 1 "Bad
    /// Site Root" (a local folder is still walked, nothing is queued), 3 "File not found" when
    /// the start page is missing from the folder or lies outside the scope. Over HTTP the start
    /// page is only queued here: whether it can be read shows once an agent has fetched it.
    bool Initialize(const CSiteReadSettings& settings, int mode, CError& status);
    /// The same from the open site's settings.
    bool Initialize(CSiteInfo& site, int mode, const CProxySettings& proxy, CError& status);
    /// Splits the start address into base URL and starting page and settles the site root and
    /// the default page name. default_page_added is set when the address named a folder.
    bool assign_root_and_starting_page(std::string address, std::string default_page_file,
                                       const std::string& site_root, bool& default_page_added,
                                       CError& status);
    /// Chooses the site's settings folder and Quorset folder from its settings (a managed
    /// site's under its root) and hands the Quorset folder to the graph, reading its entry files
    /// with load. UI thread, while no read runs.
    void set_quorset_folder(const CSiteInfo& site, bool load);
    /// The same from a site address, or with managed from a managed site's root folder.
    void set_quorset_folder_to(std::string_view folder, bool load, bool managed);
    /// Cancels the preparation of a read: the folder walk returns after its current entry, a
    /// robots.txt fetch is stopped, and Initialize ends with code 73. Any thread.
    void stop_transfer();
    bool is_cancelled() const { return m_cancel_count.load(std::memory_order_acquire) != 0; }

    // ---- Agents -----------------------------------------------------------------------------

    /// Called by the graph after each append to the parse queue: pending + 1, and one idle agent
    /// is started unless all run or the manager is busy. Any thread.
    void wake_idle_agent() override;
    /// pending + 1 (any thread, under the graph's main lock).
    void count_queued_node() override;
    /// wake_idle_agent for a node count_queued_node counted.
    void wake_counted_agent() override;
    /// The agents whose thread is alive (counted when it is started, uncounted as it ends).
    void agent_started();
    /// Returns the agents still running.
    int agent_finished();
    int running_agents() const;
    /// Starts every agent again for what is queued; code 72 when the queue is empty, the manager
    /// is busy or there are no agents.
    bool resume_parsing_agent(CError& status);
    /// Stops every agent, empties the queue, zeroes processed and pending, publishes the
    /// reading-finished event.
    void stop_parsing_agents();
    /// 1 while busy or some agent runs, 2 when all live agents are pausing or paused, 3 idle.
    int parsing_state() const;
    /// 2 when the queue is empty and every agent is idle or finished, else 1.
    int read_state() const;
    /// Replaces the agent of the slot (event 8) and starts the new one.
    void restart_parsing_agent(int slot);
    /// Replaces every agent after a lost connection (event 9) and starts as many as needed.
    void restart_all_agents();
    int agent_count() const { return m_agent_count; }
    /// The state word of one agent; 0 for a slot out of range.
    int agent_state(int slot) const;

    // ---- Counters and current addresses (any thread) ----------------------------------------

    /// The level rule: when level is above the current level, the current level rises by one
    /// and the new-level event is published, as one step. True when it rose.
    bool next_level(std::uint32_t level);
    std::uint32_t current_level() const;
    void set_current_url(std::string_view url);
    std::string current_url() const;
    /// One node done: processed + 1 (the first publishes the first-node event).
    void node_done();
    /// A node that goes back into the queue: processed - 1.
    void node_requeued();
    /// A node taken from the queue has been dealt with (read, skipped or requeued): pending - 1.
    /// Pending rises once per append to the queue, in wake_idle_agent or count_queued_node.
    void node_left_queue();
    std::int64_t processed_count() const;
    std::int64_t pending_count() const;

    // ---- Roots and site texts ---------------------------------------------------------------

    /// Stored with forward slashes, normalised and without one trailing "/". An agent changes
    /// them when a redirect re-roots the site while others read them: readers get a copy.
    void set_base_url(std::string_view text);
    void set_site_root(std::string_view text);
    /// Both at once, stored as the two setters store them and handed to the element module
    /// (set_site_roots), so that no reader sees one root moved and the other not: a redirect
    /// that re-roots the site (agent thread). Returns the site root it replaced.
    std::string move_roots(std::string_view base_url, std::string_view site_root);
    std::string base_url() const;
    std::string site_root() const;
    std::string third_root() const { return m_third_root; }
    std::string starting_page() const override;
    std::string default_page() const;
    std::int32_t level_limit() const override { return m_level_limit; }
    int access_mode() const override { return m_access_mode; }
    bool has_no_site() const { return m_access_mode == kAccessNone; }
    int read_image_data() const { return m_read_image_data; }
    void set_read_image_data(int flag) { m_read_image_data = flag; }

    // ---- What the agents call ----------------------------------------------------------------

    void parse_page(CGraphNode* node, CParse& tokenizer, CError& status);
    void parse_image_map(CGraphNode* node, CParse& tokenizer, CError& status);
    void parse_document(CGraphNode* node, CParse& tokenizer, CError& status);
    void parse_style_sheet(CGraphNode* node, CVFile& file, CError& status);
    /// The graph's redirect of a node to a location; the node that now stands for it.
    CGraphNode* redirect_node(CGraphNode* node, const std::string& location);
    /// Fetches and parses the robots.txt of the site root's server and of each other server of
    /// the site (patterns have none), each from its server's root, while the read is not
    /// cancelled; event 21 with the server's text before each. HTTP reads with the Robots
    /// setting on only. Without a reader the robots job fetches, and the caller waits for it,
    /// delivering its messages unless no_pump; an agent that re-roots the site passes its own
    /// reader instead, so that stopping the agent cancels the fetch.
    void read_robots_txt(bool no_pump, CVFile* reader = nullptr);
    /// The starting page after a redirect re-rooted the site (agent thread).
    void set_starting_page(std::string_view page);

    // ---- Deployment tree (the site's own files; a read fills it) ------------------------------
    // Paths are site paths ("/a/b.html", folders ending in "/"). The tree has its own lock; the
    // graph's main lock, where both are held, comes first.

    /// The tree itself, for the folder walk and the agents that fill it.
    CRemoteDirectory& remote_directory() { return m_directory; }
    /// The queued nodes whose fetch the agents started ahead.
    CMadeAhead& made_ahead() { return m_made_ahead; }
    /// Enters a site-relative file in the tree, then stores what the disk says of it (base URL
    /// + path); false when the disk does not know it.
    bool insert_file(const std::string& path, CError& status);
    /// Enters a folder ("/" appended, lowered unless case-sensitive) as insert_file does.
    bool insert_directory(std::string path, CError& status);
    /// Removes a file or a folder with everything below it; with_graph removes their nodes
    /// from the link graph too. Code 66 when the path is not in the tree.
    bool remove_from_directory(const std::string& path, CError& status, bool with_graph);
    /// Moves a folder's entries, and their graph nodes, to a new folder (both get a "/" and are
    /// lowered unless case-sensitive); renamed is emptied, then records each moved file.
    bool rename_in_directory(std::string old_folder, std::string new_folder, CRenameMap& renamed,
                             CError& status);
    /// Starts iterating a folder (lowered in its path part unless case-sensitive, "/" appended).
    bool set_current_directory(std::string folder, CError& status);
    /// Puts the iteration on an entry (lowered unless case-sensitive) of its folder.
    bool first_file_in(std::string path, CError& status);
    bool next_file(CError& status) { return m_directory.next_file(status); }
    std::string current_file_name() const { return m_directory.current_entry_name(); }
    /// 1 folder, 0 file, 2 when the iteration has no entry.
    int current_is_directory() const { return m_directory.current_is_folder(); }
    /// The current entry's deployment mark.
    int current_entry_value() const { return m_directory.current_deploy_mark(); }
    bool has_file_record(const std::string& path) const { return m_directory.contains(path); }
    /// A copy of the node's values (no children); false when the path is not in the tree.
    bool file_record(const std::string& path, CRemoteDirectoryNode& out) const
    {
        return m_directory.values_of(path, out);
    }
    /// Folders and files in the tree.
    std::size_t file_record_count() const { return m_directory.node_count(); }
    std::uint64_t file_size_of(const std::string& path) const override
    {
        return m_directory.file_size_of(path);
    }
    std::int64_t file_create_time_of(const std::string& path) const
    {
        return m_directory.created_time_of(path);
    }
    std::int64_t file_time_of(const std::string& path) const
    {
        return m_directory.modified_time_of(path);
    }
    std::int32_t file_attributes_of(const std::string& path) const
    {
        return m_directory.attributes_of(path);
    }
    /// The size of the files below a folder; publishes kEventFolderTotals as it counts.
    std::uint64_t count_directory(const std::string& folder, CError& status)
    {
        return m_directory.folder_totals(folder, status);
    }
    /// The virus name stored for a path; empty when none.
    std::string file_text_of(const std::string& path) const
    {
        return m_directory.virus_name_of(path);
    }
    bool has_virus_text(const std::string& path, std::string& text) const override;
    /// Stores the virus name of a file given by its full path or address (made relative to the
    /// base URL, with forward slashes).
    void set_file_text(std::string path, const std::string& text);
    /// Size, creation and modification time and virus name of a path; false when unknown.
    bool directory_entry_values(const std::string& path, std::uint64_t& size, std::int64_t& created,
                                std::int64_t& modified, std::string& virus_name) const
    {
        return m_directory.info_of(path, size, created, modified, virus_name);
    }
    /// Whether the tree holds a path given in full (made relative to the site root).
    bool directory_lookup(std::string path) const;
    int deploy_flag_of(const std::string& path) const override
    {
        return m_directory.deploy_mark_of(path);
    }
    /// The mark of the path's own tree entry only (the graph marks its nodes one by one).
    bool mark_for_deployment(const std::string& path, int mark, CError& status) override;
    /// The mark of a path, and with only_this_node false of everything below a folder.
    bool mark_for_deployment(const std::string& path, int mark, CError& status, bool only_this_node)
    {
        return m_directory.mark_for_deployment(path, mark, status, only_this_node);
    }
    /// The paths marked for deployment (folders with a space in front, with_folders only).
    void files_to_deploy(std::vector<std::string>& out, bool with_folders) const
    {
        m_directory.marked_paths(out, with_folders);
    }
    /// The sum of the sizes of all files.
    double total_size() const { return m_directory.total_size(); }

    // ---- Queries and statistics -------------------------------------------------------------
    // The forwards to the graph take its locks themselves. The list operations empty the
    // caller's list first. Addresses are graph keys (site paths or full URLs).

    /// The fifteen site totals, each incremented (never reset here).
    struct CSiteTotals
    {
        std::int64_t mail_links = 0, external_links = 0, files = 0, pages = 0, broken = 0;
        std::int64_t gif_images = 0, jpeg_images = 0;
        std::int64_t forms = 0, frames = 0, applets = 0, javascript = 0, activex = 0, vbscript = 0;
        std::int64_t active_content = 0, failed_tessals = 0;
    };
    /// Counts over every node under the graph's main lock (the agents wait meanwhile).
    void site_totals(CSiteTotals& totals) const;
    /// Counters 0 to 13 of a site's statistics (CSiteInfo::statistics order) from the site
    /// totals; the failed-Tessal counter keeps its value. The caller holds the document's lock.
    void refresh_statistics(std::array<std::int64_t, kSiteStatisticsCount>& counters) const;
    /// The link status of the address's node; 2 when unknown.
    int link_status_of(const std::string& address) const;
    /// The element of the address (path lowered unless case-sensitive, then as given); code 66
    /// when neither is known.
    bool element_of(const std::string& address, CElement& element, CError& status) const;

    bool links_to(const std::string& page, const std::string& address) const;
    bool has_inbound_links(const std::string& address, CError& status,
                           const CFilter& filter = all_elements_filter) const;
    bool has_outbound_links(const std::string& address, CError& status,
                            const CFilter& filter = all_elements_filter) const;
    void orphan_files(NodeList& out, const CFilter& filter) const;
    void permanently_moved_pages(NodeList& out, const CFilter& filter) const;
    void files_with_viruses(NodeList& out, const CFilter& filter) const;
    void html_pages(NodeList& out, const CFilter& filter) const;
    void outbound_nodes_of(const std::string& page, NodeList& out, CError& status,
                           const CFilter& filter) const;
    void contained_nodes_of(const std::string& page, NodeList& out, CError& status,
                            const CFilter& filter) const;
    void frame_nodes_of(const std::string& page, NodeList& out, CError& status,
                        const CFilter& filter) const;
    /// Outbound, then contained targets.
    void outbound_and_contained_nodes_of(const std::string& page, NodeList& out, CError& status,
                                         const CFilter& filter) const;
    /// Frame, outbound, then contained targets.
    void all_nodes_of(const std::string& page, NodeList& out, CError& status,
                      const CFilter& filter) const;
    /// The pages linking to the address that pass the filter.
    void inbound_nodes_of(NodeList& out, const std::string& address, const CFilter& filter) const;
    bool locals_calls_with_params_of(NodeList& out, const std::string& page, CError& status) const;
    /// Replaces the page's local calls with the list.
    bool set_local_calls_with_params(const std::string& page, const NodeList& calls);
    void filtered_nodes(NodeList& out, const CFilter& filter, bool in_scope) const;
    void nodes_with_deploy_status(NodeList& out, const std::string& text,
                                  const CFilter& filter) const;
    /// Nodes holding Tessal entries.
    void tessal_failures(NodeList& out) const;
    void copy_global_tessals(TessalList& out) const;
    void nodes_marked_for_deployment(NodeList& out) const;
    /// The number of pages linking to the address (0 for an unknown one).
    std::size_t node_exists(const std::string& address) const;
    /// Adds the node's internal and external link entries to the two counts.
    void count_link_kinds(const CGraphNode* node, std::int64_t& internal,
                          std::int64_t& external) const;
    bool is_broken(const std::string& address) const;
    bool has_broken_links(const std::string& address) const;
    bool is_moved(const std::string& address) const;
    int http_status_of(const std::string& address) const;
    int failure_kind_of(const std::string& address) const;
    void image_data_of(const std::string& address, CImageData& out) const;
    void quorset_entries_of(const std::string& page, CopyableStringList& out) const;
    void add_quorset_entry(const std::string& page, const CElement& link, bool posted);
    void remove_quorset_entry(const std::string& page, const std::string& entry);
    bool is_posted(const std::string& address) const;
    std::int32_t quorset_flag_of(const std::string& page) const;
    bool has_quorset_entries(const std::string& page) const;
    void toggle_quorset_flag(const std::string& page);
    /// The node's target field (redirects); empty with code 66 when unknown.
    std::string redirect_target_of(const std::string& address, CError& status) const;
    void alias_names_of(const std::string& address, std::vector<std::string>& out,
                        CError& status) const;
    NodeState state_of(const std::string& address) const;
    /// The graph's re-rooting of the starting page (publishes event 20).
    CGraphNode* reroot(CGraphNode* node, const std::string& location);
    void set_tessals(const std::string& address, const TessalList& rules);
    int tessal_result_of(const std::string& address) const;
    bool mark_by_deploy_status(const std::string& text, CError& status);

    /// The address's stored size plus, for a page without frames, the sizes of its distinct
    /// contained files; a frameset sums its frames (each page once, so frames that frame each
    /// other end).
    std::uint64_t total_page_size(const std::string& address) const;
    /// Frame, outbound and contained targets that are internal (any link status).
    std::int64_t count_internal_links(const std::string& address) const;
    /// Contained targets that are found and internal.
    std::int64_t count_contained_of(const std::string& address) const;
    /// Frame, outbound and contained targets that are external (any link status).
    std::int64_t count_external_links(const std::string& address) const;
    /// Seconds per kilobyte and seconds per file from the deployment tree's totals (whole
    /// seconds); both 0 below one second of transfer time.
    void update_transfer_rate();
    float transfer_rate() const;
    float average_time_per_file() const;
    /// 1 when the two addresses name the same page: equal names, B a redirect or alias of A, or
    /// equal once their queries are cut off.
    int is_same_page(const std::string& a, const std::string& b) const;

    /// Reads pages again after a finished read: unknown addresses are dropped from the list
    /// (the others made relative to the base URL), each node is rebuilt and queued. Code 70
    /// while agents run.
    bool refresh(std::vector<std::string>& addresses, CError& status);
    /// Replaces the address's node by a fresh one that keeps its element, level, posted flag and
    /// alias names, ready to be read; null for an unknown or robots-disallowed address.
    CGraphNode* rebuild_node(std::string address, CError& status);
    /// Reads one page again in place (its links, title and flags), without queueing what it
    /// links to. For a node made ready to read (state 0, 1 or 5) while no agent runs.
    bool refresh_node(CGraphNode* node, CError& status);

    // ---- External links (UI thread unless said) -----------------------------------------------

    /// A full checking phase: every external node inside the read's scope is queued, link
    /// checking is switched on and as many checkers as queued links (at least one, at most ten)
    /// are started. The last checker to end publishes event 5.
    void check_external_links();
    /// Puts the node of the address (redirects followed) at the head of the queue; an unknown
    /// address is ignored. Always true.
    bool queue_external_link(std::string_view address);
    /// Starts checkers for what is queued (re-checking chosen links).
    void start_external_check();
    /// Checker threads: the node at the head of the queue; null with code 66 when it is empty.
    CGraphNode* remove_next_external_link(CError& status);
    /// The graph's call when a node leaves it: the node leaves the queue too.
    void forget_node(const CGraphNode* node) override;
    bool external_queue_empty() const;
    std::size_t external_queue_count() const;
    /// The checker threads alive (counted when started, uncounted as they end). Any thread.
    void external_agent_started();
    int external_agent_finished();
    int running_external_agents() const;
    /// Stops every checker (aborting the checks in progress) and empties the queue.
    void stop_external_agents();
    /// True once the phase under way or last ended was stopped, until the next one starts:
    /// event 5 of a stopped phase carries 1, so its end is not taken for a finished check.
    bool external_phase_stopped() const { return m_external_stopped.load(); }
    /// 3 when no checker runs, 1 when one is running, else 2.
    int external_state() const;
    /// Any thread.
    void count_external_checked();
    std::int64_t external_checked_count() const;
    std::int64_t external_remaining_count() const;
    void set_current_external_url(std::string_view url);
    std::string current_external_url() const;

    // ---- The folder walk ---------------------------------------------------------------------

    /// Walks a local folder (model form) and its subfolders into the graph and the deployment tree.
    /// True when the walk ended (all entries, or a cancel); false when it stopped because memory
    /// ran short (status 29). Entries it could not read are appended to unreadable.
    bool build_link_graph_based_on_files(const std::string& folder, CUnreadableEntries& unreadable,
                                         CError& status);
    /// One entry the folder walk found (folder_walk.cpp).
    struct CWalkItem;

    CLinkGraph& graph() { return *m_graph; }
    const CLinkGraph& graph() const { return *m_graph; }

    // ---- The site-map file -------------------------------------------------------------------

    /// The site-manager record: the link graph, the deployment tree, then the manager's own
    /// fields. Writes version 6; reads the process-wide file version. Runs while no read does.
    void Serialize(CArchive& ar);
    /// FTP access as files of version 1 and 4 kept it in this record; the password as stored.
    struct CStoredFtp
    {
        std::string server;
        std::string username;
        std::string password;
    };
    const CStoredFtp& stored_ftp() const { return m_stored_ftp; }
    /// Two values the site map carries for other modules; the reading engine never sets them.
    const std::string& fourth_text() const { return m_fourth_text; }
    void set_fourth_text(std::string_view text) { m_fourth_text.assign(text); }
    const std::vector<std::string>& text_list() const { return m_text_list; }
    void set_text_list(std::vector<std::string> list) { m_text_list = std::move(list); }
    /// This manager's own "Undo" and "Local" folders, deleted with it (and never another
    /// process's or another manager's).
    CScratchFolders& scratch_folders() { return *m_scratch; }

private:
    struct CWalk;
    void walk_folder(CWalk& walk, const std::string& folder);
    bool enter_item(CWalk& walk, const CWalkItem& item, CError& status);
    void enter_file(CWalk& walk, const CWalkItem& item);
    void enter_into_tree(CWalk& walk);
    void enter_chunk_into_tree(const std::vector<CWalkItem>& chunk);
    void reset(int agent_count);
    std::vector<CParsingAgent*> agents_snapshot() const;
    std::vector<CExternalLinkChecker*> checkers_snapshot() const;
    bool initialize_local(CError& status);
    bool initialize_http(bool default_page_added, CError& status);
    void clear_site_values_if_active();
    void fetch_robots(const std::string& server_root, const std::string* server, bool no_pump,
                      CVFile* reader, std::string& buffer);
    void start_checkers();

    std::atomic<int> m_cancel_count{0};
    std::unique_ptr<CLinkGraph> m_graph;
    std::unique_ptr<CScratchFolders> m_scratch;
    int m_access_mode = kAccessNone;
    int m_robots_setting = 1;

    mutable std::mutex m_roots_lock; // base URL, site root, starting page, default page
    std::string m_base_url;
    std::string m_site_root;
    std::string m_starting_page;
    std::string m_default_page;
    std::string m_third_root;
    std::string m_fourth_text;
    std::vector<std::string> m_text_list;
    CStoredFtp m_stored_ftp;
    std::int32_t m_level_limit = kWholeSite;
    int m_read_image_data = 0;

    mutable std::mutex m_agents_lock; // the agent array and the busy flag
    std::vector<std::unique_ptr<CParsingAgent>> m_agents;
    int m_agent_count = 4;
    bool m_busy = false;

    std::atomic<int> m_running_agents{0};

    mutable std::mutex m_counters_lock; // processed and the current level
    std::int64_t m_processed = 0;
    std::uint32_t m_current_level = 1;
    std::atomic<std::int64_t> m_pending{0};

    mutable std::mutex m_url_lock;
    std::string m_current_url;

    mutable std::mutex m_statistics_lock; // the two averages
    float m_transfer_rate = 0;            // seconds per kilobyte
    float m_time_per_file = 0;            // seconds

    CRemoteDirectory m_directory; // has its own lock
    CMadeAhead m_made_ahead;      // has its own lock

    mutable std::mutex m_external_lock; // the external-link queue
    std::deque<CGraphNode*> m_external_queue;
    mutable std::mutex m_checkers_lock; // the checker array
    std::vector<std::unique_ptr<CExternalLinkChecker>> m_checkers;
    std::atomic<int> m_running_checkers{0};
    std::atomic<bool> m_external_stopped{false};
    std::int64_t m_external_total = 0; // under m_counters_lock
    std::int64_t m_external_done = 0;  // under m_counters_lock
    mutable std::mutex m_external_url_lock;
    std::string m_current_external_url;

    // Last: stopped (it waits for its thread) before the data above go.
    std::unique_ptr<CTransferJob> m_robots_job;
};
