/*
 * Prepares the reading of one site and runs the workers that carry it out. Initialize sets the
 * process-wide site values, splits the address into base, root and starting page, fetches
 * robots.txt and queues the starting page in the link graph at level 1. Parsing agents work
 * through the graph's queue, and external link checkers work through a queue of their own. Agents,
 * checkers, counters, roots and the external queue each have their own lock. m_busy marks a stop
 * or restart that is working on the agents with their lock released, and other functions then
 * leave the agents alone.
 */
#include "engine/read/site_manager.h"

#include "core/element.h"
#include "core/url.h"
#include "engine/bus/subscriber.h"
#include "engine/bus/worker_control.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/html/parse.h"
#include "engine/io/directory.h"
#include "engine/io/vfile.h"
#include "engine/read/external_link_checker.h"
#include "engine/read/parsing_agent.h"
#include "engine/read/transfer_job.h"
#include "engine/storage/site_folders.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"
#include "platform/window_messages.h"

#include <algorithm>
#include <span>
#include <thread>
#include <utility>

namespace
{
// Also the replacement for a requested count outside 1 to kMaxAgents.
constexpr int kDefaultAgents = 4;
constexpr int kMaxAgents = 9;

// The manager whose Initialize last set the process-wide site values. Only it clears them when
// it is destroyed, so that deleting the previous site's manager leaves the open site's values.
std::atomic<const CSiteManager*> g_active_manager{nullptr};

void strip_one_trailing_slash(std::string& text)
{
    if (!text.empty() && text.back() == '/')
        text.pop_back();
}

// A robots.txt that was cut at the read limit ends inside a line, which might be a rule cut
// short ("Disallow: /" from "Disallow: /private"): everything after the last line end goes.
void drop_incomplete_last_line(std::string& text)
{
    // Either character counts as a line end. "User-agent: *\nDisallow: /pri" keeps its first 14
    // characters, up to and including the line feed; a text with no line end at all becomes empty.
    const std::size_t end = text.find_last_of("\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
}

// Reads what is left of an open source into text, at most limit bytes; truncated tells whether
// more was there.
void read_whole(CVFile& source, std::string& text, std::size_t limit, bool& truncated)
{
    text.clear();
    truncated = false;
    char block[CVFile::kBufferSize];
    while (text.size() < limit)
    {
        // The request is cut to the room left, so text cannot grow past limit. After the read,
        // count is taken as the number of bytes that arrived in block.
        std::size_t count = std::min(sizeof block, limit - text.size());
        CError err;
        const bool end = source.read(std::span<char>(block, sizeof block), count, err);
        if (err.failed())
        {
            // A read error drops what had arrived before it, so the caller gets an empty text and
            // not half a file; truncated stays false.
            text.clear();
            return;
        }
        text.append(block, count);
        if (end || count == 0)
            return;
    }
    // Reached only once text has filled up to limit. One more byte is tried, so a source that ends
    // exactly at the limit is not reported as truncated, while one that is a single byte longer
    // is.
    unsigned char extra = 0;
    truncated = !source.at_end() && source.take_byte(extra);
}
} // namespace

CSiteManager::CSiteManager() : CSiteManager(kDefaultAgents) {}

CSiteManager::CSiteManager(int agent_count)
{
    // An unusable count falls back to the default and not to the nearest bound: 0 and 12 both give
    // 4 agents.
    if (agent_count < 1 || agent_count > kMaxAgents)
        agent_count = kDefaultAgents;
    reset(agent_count);
}

// Builds every working part anew, with nothing started and all counts at 0. No agent or checker
// may be at work when it is called, since the graph is replaced before the old checkers and agents
// are dropped.
void CSiteManager::reset(int agent_count)
{
    m_cancel_count.store(0);
    m_graph = std::make_unique<CLinkGraph>();
    m_graph->set_owner(this);
    m_scratch = std::make_unique<CScratchFolders>();
    m_agent_count = agent_count;
    m_running_agents.store(0);
    m_running_checkers.store(0);
    m_pending.store(0);
    m_processed = 0;
    m_external_total = 0;
    m_external_done = 0;
    {
        const std::lock_guard lock(m_checkers_lock);
        m_checkers.clear();
        for (int slot = 0; slot < kExternalCheckers; ++slot)
            m_checkers.push_back(std::make_unique<CExternalLinkChecker>(*this, slot));
    }
    m_robots_job = std::make_unique<CTransferJob>();
    {
        const std::lock_guard lock(m_agents_lock);
        m_busy = false;
        m_agents.clear();
        // When the constructor runs this, Initialize has not yet set the level limit of a read.
        // That does no harm, because each later start hands the agent the current m_level_limit
        // again.
        for (int slot = 0; slot < agent_count; ++slot)
            m_agents.push_back(std::make_unique<CParsingAgent>(*this, m_level_limit, slot));
    }
    m_access_mode = kAccessNone;
    m_read_image_data = 0;
}

// Ends the workers before the things they work on: first the agents, then the checkers and the
// robots job, and after them the graph and the scratch folders. The workers hold a reference to
// this manager and use its graph, so a different order would leave them with deleted objects.
CSiteManager::~CSiteManager()
{
    // A stop or restart in progress further up this thread's stack owns the agents for now.
    for (;;)
    {
        {
            const std::lock_guard lock(m_agents_lock);
            if (!m_busy)
            {
                // Claiming m_busy keeps wake_counted_agent, resume_parsing_agent and the restart
                // functions from starting an agent again behind the stops below.
                m_busy = true;
                break;
            }
        }
        pump_waiting_messages();
        std::this_thread::yield();
    }
    for (CParsingAgent* agent : agents_snapshot())
        agent->stop();
    std::vector<std::unique_ptr<CParsingAgent>> agents;
    {
        const std::lock_guard lock(m_agents_lock);
        // The list is emptied under the lock, but the agents are destroyed after it is released,
        // so no agent's destructor runs while the lock is held. With the list empty, m_busy can be
        // given up: there is nothing left for anyone to start.
        agents.swap(m_agents);
        m_busy = false;
    }
    agents.clear();

    for (CExternalLinkChecker* checker : checkers_snapshot())
        checker->stop();
    {
        const std::lock_guard lock(m_external_lock);
        m_external_queue.clear();
    }
    std::vector<std::unique_ptr<CExternalLinkChecker>> checkers;
    {
        const std::lock_guard lock(m_checkers_lock);
        checkers.swap(m_checkers);
    }
    checkers.clear();
    m_robots_job.reset(); // stops a fetch that still runs

    m_graph.reset();
    m_scratch.reset(); // deletes this manager's Undo and Local folders
    // The internet access is shared by the whole process. A previous site's manager that is
    // deleted late must not close the connections of the site that is open now.
    if (g_active_manager.load() == this)
        close_internet_access();
    clear_site_values_if_active();
}

void CSiteManager::clear_site_values_if_active()
{
    // The exchange tests and clears in one step, so a manager that initializes at the same moment
    // keeps its claim. It needs a local variable, because a failed exchange writes the current
    // owner into it.
    const CSiteManager* self = this;
    if (!g_active_manager.compare_exchange_strong(self, nullptr))
        return;
    clear_net_data_mappings();
    clear_aliases();
    clear_site_servers();
}

// ---- Preparing a read
// ----------------------------------------------------------------------------

bool CSiteManager::Initialize(const CSiteReadSettings& settings, int mode, CError& status)
{
    // Claimed before anything else is set, so that values left by a preparation that fails further
    // down are still cleared by this manager's destructor, unless another manager has initialized
    // since.
    g_active_manager.store(this);
    if (mode == kAccessHTTP)
    {
        // A read begins with no connection of an earlier one, and the proxy, the identity and
        // the realms can only be set while the access is closed.
        close_internet_access();
        begin_internet_read();
        load_request_deadlines();
        set_proxy(settings.proxy, status);
        set_realms(settings.realms, status);
        set_realm_servers(settings.servers);
    }
    set_user_agent(settings.user_agent);
    set_user_agent_index(settings.user_agent);
    // Has to come before the aliases and the address are handled below, because lowering their
    // text depends on this setting.
    set_case_sensitive(settings.case_sensitive);
    // For an HTTP site slashes count whatever the user's setting says; the setting decides in the
    // other modes.
    set_slashes_important(mode == kAccessHTTP ? 1 : settings.slashes_important);
    if (!settings.quorset_folder.empty())
        m_graph->set_active_page_folder(settings.quorset_folder, true);
    m_graph->set_excluded_paths(&settings.exclude_paths);

    // Stored before the roots are assigned and robots.txt is read, since both choose their way by
    // m_access_mode.
    m_access_mode = mode;
    m_level_limit = settings.stop_after;
    m_robots_setting = settings.robots;

    clear_net_data_mappings();
    for (const std::string& mapping : settings.net_data_mappings)
        add_net_data_mapping(mapping);
    clear_aliases();
    // Each alias is taken as a copy, so lowering it leaves the caller's settings as they were.
    for (CAlias alias : settings.aliases)
    {
        lower_unless_case_sensitive(alias.alias);
        lower_unless_case_sensitive(alias.target);
        add_alias(alias);
    }
    set_site_servers(settings.servers);

    bool default_page_added = false;
    assign_root_and_starting_page(settings.address, settings.default_page, settings.site_root,
                                  default_page_added, status);
    set_internet_site_root(settings.internet_site_root);
    set_domino_options(settings.domino_options);
    {
        CError tessal_status; // a Tessal file that cannot be read leaves its rules out
        m_graph->load_global_tessals(tessal_status);
    }
    {
        const std::lock_guard lock(m_counters_lock);
        m_current_level = 1;
    }
    // After a failure, such as a bad site root, nothing is fetched from the servers.
    if (status.ok())
        read_robots_txt(false);

    // Every mode other than the local folder goes the HTTP way, which queues the starting page
    // without walking a folder.
    if (mode == kAccessLocalFolder)
        return initialize_local(status);
    return initialize_http(default_page_added, status);
}

bool CSiteManager::initialize_http(bool default_page_added, CError& status)
{
    // Tested before status, so a user who cancelled during the robots.txt fetch gets the
    // cancellation as the answer, even if something else failed as well.
    if (is_cancelled())
    {
        status.set(CError::kInitializationCancelled, "CSiteManager", "Initialize", "UNKNOWN");
        return false;
    }
    if (status.failed())
        return false; // a bad site root: nothing is queued

    // The element is built from a path without its leading slash, relative to the folder "/":
    // "/a.html" is passed as "a.html".
    std::string page = starting_page();
    if (!page.empty() && page.front() == '/')
        page.erase(0, 1);
    CElement start(page, "/");
    if (default_page_added)
        start.set_default_page(true);
    // Stores the path as the element writes it, so that starting_page() agrees with the name under
    // which the graph is asked for the page.
    set_starting_page(start.get_path());
    CGraphNode* node = m_graph->node_for_element(start, status, false);
    // A server or proxy that refuses access to the starting page does not end the preparation: the
    // refusal is cleared, and the page is queued if a node was made for it. Any other error stops
    // here.
    const int code = status.get_code();
    if (code == CError::kUnauthorized || code == CError::kProxyUnauthorized ||
        code == CError::kForbidden)
        status.reset();
    if (status.failed() || node == nullptr)
        return false;

    m_graph->resume_scanning();
    {
        auto lock = m_graph->lock();
        // The level has to be in place before enqueue, because an agent may take the node as soon
        // as it is queued.
        node->level = 1;
    }
    m_graph->enqueue(node, true);
    return true;
}

// Walks the whole folder into the graph first, then looks up the starting page there, reports
// unreadable entries, and queues the page last. Unlike the HTTP way, it knows the files before any
// page is parsed.
bool CSiteManager::initialize_local(CError& status)
{
    CUnreadableEntries unreadable;
    const std::string base = base_url();
    // After a bad site root the folder is still walked, so the views show its files; only
    // nothing is queued, and the bad root stays the answer.
    CError walk_status;
    // A walk that returns false is turned into a cancellation. The test that follows then answers
    // kInitializationCancelled, whatever walk_status holds.
    if (!build_link_graph_based_on_files(base, unreadable, walk_status))
        m_cancel_count.fetch_add(1);
    if (is_cancelled())
    {
        status.set(CError::kInitializationCancelled, "CSiteManager", "Initialize", "UNKNOWN");
        return false;
    }
    if (walk_status.failed())
    {
        // An earlier error, such as the bad site root, is kept; the walk's own error is passed on
        // only when there was none before it.
        if (status.ok())
            status = walk_status;
        return false;
    }

    // Has a status of its own that is not looked at again, so a failure to insert the root folder
    // does not stop the read.
    CError folder_status;
    insert_directory("/", folder_status);

    std::string page = starting_page();
    if (!page.empty() && page.front() == '/')
        page.erase(0, 1);
    const CElement start(page, "/");
    CGraphNode* node = m_graph->lookup(start.get_path());

    if (!unreadable.empty())
    {
        // The main window shows the list and answers; a question no window received has nobody
        // to wait for.
        if (auto answer =
                CSubscriber::instance().publish_question(kEventUnreadableEntries, unreadable))
            CSubscriber::instance().wait_for_answer(*answer);
    }
    // Tested again because the question above can stay open for a long time, and a cancellation in
    // the meantime must win over queuing the page.
    if (is_cancelled())
    {
        status.set(CError::kInitializationCancelled, "CSiteManager", "Initialize", "UNKNOWN");
        return false;
    }
    if (status.failed())
        return false;
    if (node == nullptr)
    {
        // Missing from the folder or outside the scope: there is nothing to read from.
        std::string full;
        join_path(base, start.get_path(), full);
        status.set(CError::kFileNotFound, "CSiteManager", "Initialize", to_native_path(full));
        return false;
    }

    m_graph->resume_scanning();
    {
        auto lock = m_graph->lock();
        node->level = 1;
    }
    m_graph->enqueue(node, true);
    return true;
}

bool CSiteManager::assign_root_and_starting_page(std::string address, std::string default_page_file,
                                                 const std::string& site_root,
                                                 bool& default_page_added, CError& status)
{
    default_page_added = false;
    to_forward_slashes(address);
    lower_unless_case_sensitive(address);
    to_forward_slashes(default_page_file);

    // A slash at the end of an address with a "?" belongs to the query, so no page name is added
    // there. Otherwise the address names a folder, and a placeholder name stands in when no
    // default page is set. default_page_added lets initialize_http mark the starting element as a
    // default page.
    if (!address.empty() && address.back() == '/' && address.find('?') == std::string::npos)
    {
        address += default_page_file.empty() ? "unknown_name.html" : default_page_file;
        default_page_added = true;
    }

    const std::size_t query = address.find('?');
    const std::size_t slash = address.rfind('/', query);
    std::string base;
    std::string start;
    if (slash == std::string::npos)
        start = address;
    else
    {
        base = address.substr(0, slash);
        start = address.substr(slash);
    }
    normalise_url(base, 1);
    strip_one_trailing_slash(base);
    lower_path_unless_case_sensitive(start);
    // Only a server makes a ".nsf" folder a database; on a local disk it is an ordinary folder.
    if (m_access_mode != kAccessLocalFolder && base.find(".nsf") != std::string::npos)
        split_domino_url(base, start);

    std::string root;
    if (!site_root.empty())
    {
        root = site_root;
        to_forward_slashes(root);
        normalise_url(root, 1);
        lower_unless_case_sensitive(root);
        strip_one_trailing_slash(root);
        if (!starts_with(base, root))
        {
            const std::size_t cut = root.rfind('/');
            if (cut != std::string::npos)
                root.erase(cut);
            if (!starts_with(base, root))
                status.set(CError::kBadSiteRoot, "CSiteManager", "assign_root_and_starting_page",
                           site_root);
        }
    }
    else
        root = base;

    // An address without any slash, such as "index.html", arrives here as it is. Outside HTTP it
    // is first made relative to base; after that a missing leading slash is added, so the stored
    // starting page begins with "/".
    if (start.empty() || start.front() != '/')
    {
        if (m_access_mode != kAccessHTTP)
            make_site_relative(base, start);
        if (start.empty() || start.front() != '/')
            start.insert(0, "/");
    }

    // The user's default page comes first. Without one, a starting page with "index" or "default"
    // anywhere in it is taken as the default page: "/index.html" serves as both. Failing that, the
    // placeholder is used.
    std::string default_page;
    if (!default_page_file.empty())
        default_page = default_page_file;
    else if (start.find("index") != std::string::npos || start.find("default") != std::string::npos)
        default_page = start;
    else
        default_page = "/unknown_name.html";
    lower_path_unless_case_sensitive(default_page);
    set_default_page_name(default_page);

    {
        const std::lock_guard lock(m_roots_lock);
        m_base_url = base;
        m_site_root = root;
        m_starting_page = start;
        m_default_page = default_page;
    }
    set_site_roots(base, root);
    return status.ok();
}

// Raises the count that the robots fetch and both initialize functions test between their steps,
// so the preparation ends at its next test and not at once.
void CSiteManager::stop_transfer()
{
    // The thread waiting for the robots job sees the count and stops the job itself, so that
    // the job is only ever driven from the thread that started it.
    m_cancel_count.store(1, std::memory_order_release);
}

// Fetches the rules of the site's own server first, then those of the other servers one after
// another, through the same buffer. With a reader the pages are read on the calling thread.
// Without one the robots job does it while the caller waits, sleeping when no_pump is set and
// handling window messages otherwise.
void CSiteManager::read_robots_txt(bool no_pump, CVFile* reader)
{
    if (m_access_mode != kAccessHTTP || m_robots_setting == 0)
        return;
    std::string buffer;
    // robots.txt lives at the root of each server, whatever folder the site starts in.
    const std::string root_server = site_base_url(site_root());
    if (!is_cancelled())
        fetch_robots(root_server, nullptr, no_pump, reader, buffer);
    for (const std::string& server : get_other_servers())
    {
        if (is_cancelled())
            break;
        // The rules of another server are kept as full addresses of that server: its paths
        // are paths from the server's root, whatever folder the server entry names.
        std::string origin = site_base_url(server);
        fetch_robots(origin, &server, no_pump, reader, buffer);
    }
}

void CSiteManager::fetch_robots(const std::string& server_root, const std::string* server,
                                bool no_pump, CVFile* reader, std::string& buffer)
{
    CSubscriber::instance().publish_text(kEventRobotsFetch,
                                         server != nullptr ? *server : site_root());
    std::string url;
    join_path(server_root, "robots.txt", url);
    buffer.clear();
    bool truncated = false;
    // robots.txt has a deadline of its own: the read waits for it before it starts.
    const std::int64_t deadline_ms = get_internet_timeouts().robots_deadline_ms;
    if (reader != nullptr)
    {
        CError err;
        reader->set_deadline(deadline_ms);
        reader->open_page(url, err);
        if (err.ok())
            read_whole(*reader, buffer, kRobotsLimit, truncated);
        CError ignored;
        reader->close(ignored);
        // The reader belongs to the caller, so the deadline meant for robots.txt is taken off
        // before it is used for anything else.
        reader->set_deadline(0);
    }
    else
    {
        // The job writes straight into buffer, so the buffer gets its full size first and must not
        // be resized while the job runs. Both ways out below detach it from the job, because it
        // belongs to read_robots_txt and is gone once that returns.
        buffer.resize(kRobotsLimit);
        m_robots_job->set_buffer(buffer.data(), buffer.size());
        m_robots_job->set_source(url, element_type::kHTMLPage);
        m_robots_job->set_destination({});
        m_robots_job->set_deadline(deadline_ms);
        m_robots_job->start();
        const auto finished_or_cancelled = [this]
        { return m_robots_job->get_state() == kWorkerFinished || is_cancelled(); };
        if (no_pump)
        {
            while (!finished_or_cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        else
            wait_while_pumping(finished_or_cancelled);
        if (is_cancelled())
        {
            // Stopped before its buffer is taken away, so the job cannot write into memory it no
            // longer has.
            m_robots_job->stop();
            m_robots_job->set_buffer(nullptr, 0);
            return; // the remaining servers stay unfetched; Initialize reports the cancel
        }
        m_robots_job->set_buffer(nullptr, 0);
        const bool ok = m_robots_job->status().ok();
        // Cuts the buffer from its full size down to the bytes that arrived; without this the
        // unused rest would be parsed as text. After a failed fetch it becomes empty.
        buffer.resize(ok ? std::min(m_robots_job->bytes_read(), buffer.size()) : 0);
        truncated = ok && m_robots_job->truncated();
    }
    if (truncated)
        drop_incomplete_last_line(buffer);
    // A fetch that failed leaves the text empty, which parses as no rules.
    if (server == nullptr)
    {
        m_graph->parse_robots(buffer, nullptr);
        return;
    }
    std::string origin = server_root;
    strip_one_trailing_slash(origin);
    m_graph->parse_robots(buffer, &origin);
}

// ---- Agents ------------------------------------------------------------------------------------

std::vector<CParsingAgent*> CSiteManager::agents_snapshot() const
{
    // Copies the pointers so that callers can stop the agents without holding the lock. The copies
    // stay good only while the caller has m_busy set, since a restart replaces the agents.
    const std::lock_guard lock(m_agents_lock);
    std::vector<CParsingAgent*> agents;
    agents.reserve(m_agents.size());
    for (const auto& agent : m_agents)
        agents.push_back(agent.get());
    return agents;
}

void CSiteManager::wake_idle_agent()
{
    // The node is counted before an agent is woken. Were it the other way round, a quick agent
    // could call node_left_queue while the count is still 0, and the late addition would leave one
    // pending node that does not exist.
    count_queued_node();
    wake_counted_agent();
}

void CSiteManager::count_queued_node()
{
    m_pending.fetch_add(1, std::memory_order_relaxed);
}

void CSiteManager::wake_counted_agent()
{
    // A quick way out without the lock when all agents are running, which spares the lock for each
    // node queued in the middle of a read.
    if (m_running_agents.load(std::memory_order_acquire) >= m_agent_count)
        return;
    const std::lock_guard lock(m_agents_lock);
    if (m_busy)
        return;
    // Starts the first agent that is neither running nor being stopped, and then returns: one call
    // wakes one agent at most.
    for (const auto& agent : m_agents)
    {
        const int state = agent->get_state();
        if (state == kWorkerRunning || state == kWorkerStopRequested)
            continue;
        agent->start(m_level_limit);
        return;
    }
}

void CSiteManager::agent_started()
{
    m_running_agents.fetch_add(1, std::memory_order_acq_rel);
}

int CSiteManager::agent_finished()
{
    // fetch_sub returns the value before the subtraction, so the result is the number still
    // running. When several agents finish at once, just one of them gets 0 and can act as the
    // last.
    return m_running_agents.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int CSiteManager::running_agents() const
{
    return m_running_agents.load(std::memory_order_acquire);
}

bool CSiteManager::resume_parsing_agent(CError& status)
{
    std::vector<CParsingAgent*> agents;
    {
        // This first hold only finds out whether there is anything to do. An empty queue, a stop
        // or restart in progress, or a missing agent list all leave agents empty and end in
        // kNothingToRead.
        const std::lock_guard lock(m_agents_lock);
        if (!m_graph->is_queue_empty() && !m_busy && !m_agents.empty())
            for (const auto& agent : m_agents)
                agents.push_back(agent.get());
    }
    if (agents.empty())
    {
        status.set(CError::kNothingToRead, "CSiteManager", "resume_parsing_agent", "UNKNOWN");
        return false;
    }
    m_graph->resume_scanning();
    // The lock was released for resume_scanning, and a restart may have replaced the agents since.
    // The list itself is therefore walked again, not the pointers copied above.
    const std::lock_guard lock(m_agents_lock);
    for (const auto& agent : m_agents)
        agent->start(m_level_limit);
    return true;
}

void CSiteManager::stop_parsing_agents()
{
    std::vector<CParsingAgent*> agents;
    {
        const std::lock_guard lock(m_agents_lock);
        if (m_busy || m_agents.empty())
            return;
        m_busy = true;
        for (const auto& agent : m_agents)
            agents.push_back(agent.get());
    }
    // The agents are stopped without the lock, because one that is still ending may need it, for
    // example in wake_counted_agent. m_busy keeps the list unchanged meanwhile.
    for (CParsingAgent* agent : agents)
        agent->stop();
    {
        const std::lock_guard lock(m_agents_lock);
        m_busy = false;
    }
    // Cleared after the agents have stopped, since an agent still at work could put further nodes
    // in the queue. The counters follow, and the event goes out last, when everything is back at
    // 0.
    m_graph->clear_queue();
    {
        const std::lock_guard lock(m_counters_lock);
        m_processed = 0;
    }
    m_pending.store(0);
    CSubscriber::instance().publish(kEventReadDone, 0, 0);
}

// Gives 1 while an agent runs or a stop or restart is in progress, 2 when agents are only paused
// or on their way to a pause or stop, and 3 when none is live. A single running agent outweighs
// any number of paused ones.
int CSiteManager::parsing_state() const
{
    const std::lock_guard lock(m_agents_lock);
    if (m_busy)
        return 1;
    bool any_live = false;
    for (const auto& agent : m_agents)
    {
        const int state = agent->get_state();
        if (state == kWorkerRunning)
            return 1;
        if (state == kWorkerPauseRequested || state == kWorkerPaused ||
            state == kWorkerStopRequested)
            any_live = true;
    }
    return any_live ? 2 : 3;
}

// Gives 2 only when the read has come to its end: the queue is empty and no agent is live. A
// paused agent still counts as reading here. The range test relies on the worker states being
// numbered in order from kWorkerRunning to kWorkerStopRequested.
int CSiteManager::read_state() const
{
    const std::lock_guard lock(m_agents_lock);
    if (m_busy || m_agents.empty() || !m_graph->is_queue_empty())
        return 1;
    for (const auto& agent : m_agents)
    {
        const int state = agent->get_state();
        if (state >= kWorkerRunning && state <= kWorkerStopRequested)
            return 1;
    }
    return 2;
}

void CSiteManager::restart_parsing_agent(int slot)
{
    CParsingAgent* old_agent = nullptr;
    {
        const std::lock_guard lock(m_agents_lock);
        if (m_busy || slot < 0 || static_cast<std::size_t>(slot) >= m_agents.size())
            return;
        m_busy = true;
        old_agent = m_agents[static_cast<std::size_t>(slot)].get();
    }
    // Runs with the lock released but m_busy set, so the slot cannot be changed by anyone else
    // while the old agent winds down.
    old_agent->pause();
    old_agent->cancel();
    auto fresh = std::make_unique<CParsingAgent>(*this, m_level_limit, slot);
    // Declared outside the locked block, so the old agent is destroyed after the lock has been
    // released.
    std::unique_ptr<CParsingAgent> retired;
    {
        const std::lock_guard lock(m_agents_lock);
        retired = std::exchange(m_agents[static_cast<std::size_t>(slot)], std::move(fresh));
        m_agents[static_cast<std::size_t>(slot)]->start(m_level_limit);
        m_busy = false;
    }
}

void CSiteManager::restart_all_agents()
{
    std::vector<CParsingAgent*> agents;
    {
        const std::lock_guard lock(m_agents_lock);
        if (m_busy)
            return;
        m_busy = true;
        for (const auto& agent : m_agents)
            agents.push_back(agent.get());
    }
    // All agents are asked first and waited for together, so the wait lasts as long as the slowest
    // one and not as long as all of them in turn.
    for (CParsingAgent* agent : agents)
        agent->request_pause();
    wait_while_pumping(
        [&agents]
        {
            return std::none_of(agents.begin(), agents.end(),
                                [](const CParsingAgent* a)
                                {
                                    const int s = a->get_state();
                                    return s == kWorkerRunning || s == kWorkerPauseRequested ||
                                           s == kWorkerStopRequested;
                                });
        });
    for (CParsingAgent* agent : agents)
        agent->stop();
    // Every agent has ended, so none of them is using a connection. A connection that another
    // thread (a link checker, a transfer job) still uses stays open for it: the access only
    // lets go of the old connections, which close once their last request has ended.
    close_internet_access();
    std::vector<std::unique_ptr<CParsingAgent>> fresh;
    fresh.reserve(static_cast<std::size_t>(std::max(m_agent_count, 0)));
    for (int slot = 0; slot < m_agent_count; ++slot)
        fresh.push_back(std::make_unique<CParsingAgent>(*this, m_level_limit, slot));
    m_graph->resume_scanning();
    // As many agents as there are queued nodes, but at least one and at most m_agent_count: with 4
    // agents, 2 queued nodes start 2, 50 start 4, and an empty queue still starts 1.
    const std::size_t wanted = std::max<std::size_t>(
        1, std::min<std::size_t>(m_graph->queue_count(), static_cast<std::size_t>(m_agent_count)));
    std::vector<std::unique_ptr<CParsingAgent>> retired;
    {
        const std::lock_guard lock(m_agents_lock);
        retired.swap(m_agents);
        m_agents = std::move(fresh);
        // All are counted before the first starts, so the first cannot end the read alone.
        const std::size_t n = std::min(wanted, m_agents.size());
        for (std::size_t i = 0; i < n; ++i)
            agent_started();
        // The extra argument goes with the counting done just above; the other calls of start in
        // this class, which leave it out, have no agent_started before them.
        for (std::size_t i = 0; i < n; ++i)
            m_agents[i]->start(m_level_limit, true);
        m_busy = false;
    }
}

int CSiteManager::agent_state(int slot) const
{
    const std::lock_guard lock(m_agents_lock);
    // A slot outside the list is answered with 0, which covers the time when the list is empty.
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_agents.size())
        return 0;
    return m_agents[static_cast<std::size_t>(slot)]->get_state();
}

// ---- Counters
// ------------------------------------------------------------------------------------

bool CSiteManager::next_level(std::uint32_t level)
{
    // Test, raise and publish as one step, so two agents taking the first nodes of a new level
    // at once raise it once.
    const std::lock_guard lock(m_counters_lock);
    // The level rises by one per call, however high the node's level is. At level 1 a call with 2
    // raises it to 2, and a second call with 2 changes nothing and returns false.
    if (level <= m_current_level)
        return false;
    ++m_current_level;
    CSubscriber::instance().publish(kEventNewLevel, m_current_level, 0);
    return true;
}

std::uint32_t CSiteManager::current_level() const
{
    const std::lock_guard lock(m_counters_lock);
    return m_current_level;
}

void CSiteManager::set_current_url(std::string_view url)
{
    // The URL is written by one thread and may be read by another, so both sides take the lock and
    // the reader gets a copy, not a view into the member.
    const std::lock_guard lock(m_url_lock);
    m_current_url.assign(url);
}

std::string CSiteManager::current_url() const
{
    const std::lock_guard lock(m_url_lock);
    return m_current_url;
}

void CSiteManager::node_done()
{
    bool first = false;
    {
        const std::lock_guard lock(m_counters_lock);
        // The number is raised and tested in one hold, so two agents finishing together cannot
        // both see 1. The event is published after the lock is released, which lets a subscriber
        // ask for the counts.
        first = ++m_processed == 1;
    }
    if (first)
        CSubscriber::instance().publish(kEventFirstNodeDone, 0, 0);
}

void CSiteManager::node_requeued()
{
    const std::lock_guard lock(m_counters_lock);
    // Takes back one count for a node that goes through the queue again, so it is not counted
    // twice. If this returns the number to 0, the next node_done is again the first and publishes
    // its event.
    --m_processed;
}

void CSiteManager::node_left_queue()
{
    // Never below 0: stop_parsing_agents zeroes the count while an agent may still finish one.
    std::int64_t pending = m_pending.load(std::memory_order_relaxed);
    // A failed exchange loads the current value into pending, so each round tests the newest count
    // and the loop ends as soon as that is 0.
    while (pending > 0 &&
           !m_pending.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed))
    {
    }
}

std::int64_t CSiteManager::processed_count() const
{
    const std::lock_guard lock(m_counters_lock);
    return m_processed;
}

std::int64_t CSiteManager::pending_count() const
{
    return m_pending.load(std::memory_order_relaxed);
}

// ---- Roots --------------------------------------------------------------------------------------

namespace
{
// The stored form of a root: forward slashes, normalised, one trailing "/" dropped.
std::string root_text(std::string_view text)
{
    std::string value(text);
    to_forward_slashes(value);
    normalise_url(value, 0);
    strip_one_trailing_slash(value);
    return value;
}
} // namespace

// Changes this manager's own field and not the roots the element module works with; move_roots
// changes both together.
void CSiteManager::set_base_url(std::string_view text)
{
    std::string value = root_text(text);
    const std::lock_guard lock(m_roots_lock);
    m_base_url = std::move(value);
}

void CSiteManager::set_site_root(std::string_view text)
{
    std::string value = root_text(text);
    const std::lock_guard lock(m_roots_lock);
    m_site_root = std::move(value);
}

std::string CSiteManager::move_roots(std::string_view base_url, std::string_view site_root)
{
    // Both texts are prepared before the lock is taken, which keeps the hold short.
    std::string base = root_text(base_url);
    std::string root = root_text(site_root);
    const std::lock_guard lock(m_roots_lock);
    // Under the same lock, so two re-rootings cannot leave the element module with the roots
    // of the one and the manager with those of the other.
    set_site_roots(base, root);
    m_base_url = std::move(base);
    // The caller gets the site root that was in force until now; the old base is not handed back.
    return std::exchange(m_site_root, std::move(root));
}

std::string CSiteManager::base_url() const
{
    const std::lock_guard lock(m_roots_lock);
    return m_base_url;
}

std::string CSiteManager::site_root() const
{
    const std::lock_guard lock(m_roots_lock);
    return m_site_root;
}

std::string CSiteManager::starting_page() const
{
    const std::lock_guard lock(m_roots_lock);
    return m_starting_page;
}

std::string CSiteManager::default_page() const
{
    const std::lock_guard lock(m_roots_lock);
    return m_default_page;
}

void CSiteManager::set_starting_page(std::string_view page)
{
    const std::lock_guard lock(m_roots_lock);
    m_starting_page.assign(page);
}

// ---- Scanning forwards
// -----------------------------------------------------------------------------

void CSiteManager::parse_page(CGraphNode* node, CParse& tokenizer, CError& status)
{
    m_graph->process_page(node, tokenizer, status);
}

void CSiteManager::parse_image_map(CGraphNode* node, CParse& tokenizer, CError& status)
{
    m_graph->process_image_map(node, tokenizer, status);
}

void CSiteManager::parse_document(CGraphNode* node, CParse& tokenizer, CError& status)
{
    m_graph->process_word_document(node, tokenizer, status);
}

void CSiteManager::parse_style_sheet(CGraphNode* node, CVFile& file, CError& status)
{
    m_graph->process_style_sheet(node, file, status);
}

CGraphNode* CSiteManager::redirect_node(CGraphNode* node, const std::string& location)
{
    return m_graph->redirect_node(node, location);
}

// ---- External links ----------------------------------------------------------------------------

std::vector<CExternalLinkChecker*> CSiteManager::checkers_snapshot() const
{
    // The checkers are replaced only in reset and in the destructor, so between those the copied
    // pointers stay good without a flag like m_busy.
    const std::lock_guard lock(m_checkers_lock);
    std::vector<CExternalLinkChecker*> checkers;
    checkers.reserve(m_checkers.size());
    for (const auto& checker : m_checkers)
        checkers.push_back(checker.get());
    return checkers;
}

void CSiteManager::check_external_links()
{
    const CFilter filter(CFilter::kStatusAll, CFilter::kLocationExternal);
    NodeList nodes;
    {
        // Queued in the same hold of the graph's lock, so a node that leaves the graph is
        // either queued before forget_node takes it out again or never.
        const auto graph_lock = m_graph->lock();
        m_graph->filtered_nodes(nodes, filter, true);
        // The graph's lock comes first and m_external_lock second, here and in
        // queue_external_link. Taking them the other way round anywhere could leave two threads
        // waiting for each other. The assignment replaces whatever an earlier check left in the
        // queue.
        const std::lock_guard lock(m_external_lock);
        m_external_queue.assign(nodes.begin(), nodes.end());
    }
    start_external_check();
}

bool CSiteManager::queue_external_link(std::string_view address)
{
    const auto graph_lock = m_graph->lock();
    CGraphNode* node = m_graph->lookup(address);
    // An address that has no node in the graph queues nothing, and the answer is still true.
    if (node == nullptr)
        return true;
    const std::lock_guard lock(m_external_lock);
    // Goes to the front, so this link is the next one a checker takes. The call itself starts no
    // checker.
    m_external_queue.push_front(node);
    return true;
}

void CSiteManager::start_external_check()
{
    m_external_stopped.store(false);
    m_graph->enable_link_checks();
    // The total is fixed from the queue before any checker starts. Taken later, it would miss the
    // links already removed, and external_remaining_count would come out too low.
    const std::size_t queued = external_queue_count();
    {
        const std::lock_guard lock(m_counters_lock);
        m_external_total = static_cast<std::int64_t>(queued);
        m_external_done = 0;
    }
    start_checkers();
}

void CSiteManager::start_checkers()
{
    // As many checkers as links, so a site with three external links runs three threads; at
    // least one, so that an empty queue still ends with event 5.
    const std::size_t wanted =
        std::max<std::size_t>(1, std::min<std::size_t>(external_queue_count(), kExternalCheckers));
    const std::lock_guard lock(m_checkers_lock);
    const std::size_t n = std::min(wanted, m_checkers.size());
    // All are counted before the first starts: one that ends before the next has begun must
    // not take itself for the last.
    for (std::size_t i = 0; i < n; ++i)
        external_agent_started();
    for (std::size_t i = 0; i < n; ++i)
        m_checkers[i]->start(true);
}

void CSiteManager::forget_node(const CGraphNode* node)
{
    const std::lock_guard lock(m_external_lock);
    // Takes out every occurrence, since queue_external_link can add a node that is already
    // waiting. This has to happen before the node is deleted, or a checker would be handed a
    // pointer to freed memory.
    m_external_queue.erase(std::remove(m_external_queue.begin(), m_external_queue.end(), node),
                           m_external_queue.end());
}

CGraphNode* CSiteManager::remove_next_external_link(CError& status)
{
    const std::lock_guard lock(m_external_lock);
    // An empty queue is the normal end of the work: the caller gets null, with kKeyNotFound in
    // status.
    if (m_external_queue.empty())
    {
        status.set(CError::kKeyNotFound, "CSiteManager", "remove_next_external_link", "UNKNOWN");
        return nullptr;
    }
    CGraphNode* node = m_external_queue.front();
    m_external_queue.pop_front();
    return node;
}

bool CSiteManager::external_queue_empty() const
{
    const std::lock_guard lock(m_external_lock);
    return m_external_queue.empty();
}

std::size_t CSiteManager::external_queue_count() const
{
    const std::lock_guard lock(m_external_lock);
    return m_external_queue.size();
}

void CSiteManager::external_agent_started()
{
    m_running_checkers.fetch_add(1, std::memory_order_acq_rel);
}

int CSiteManager::external_agent_finished()
{
    return m_running_checkers.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int CSiteManager::running_external_agents() const
{
    return m_running_checkers.load(std::memory_order_acquire);
}

void CSiteManager::stop_external_agents()
{
    // Set before the checkers are stopped, so anyone who looks while they are ending already sees
    // a stop and not a completed check.
    m_external_stopped.store(true);
    for (CExternalLinkChecker* checker : checkers_snapshot())
        checker->stop();
    // Taken after the checkers have stopped, because one that is still ending may be waiting for
    // this lock in remove_next_external_link.
    const std::lock_guard lock(m_external_lock);
    m_external_queue.clear();
}

// Uses the same answers as parsing_state: 1 while a checker runs, 2 when some are only paused or
// about to pause or stop, 3 when none is live.
int CSiteManager::external_state() const
{
    const std::lock_guard lock(m_checkers_lock);
    bool any_live = false;
    for (const auto& checker : m_checkers)
    {
        const int state = checker->get_state();
        if (state == kWorkerRunning)
            return 1;
        if (state == kWorkerPauseRequested || state == kWorkerPaused ||
            state == kWorkerStopRequested)
            any_live = true;
    }
    return any_live ? 2 : 3;
}

void CSiteManager::count_external_checked()
{
    const std::lock_guard lock(m_counters_lock);
    ++m_external_done;
}

std::int64_t CSiteManager::external_checked_count() const
{
    const std::lock_guard lock(m_counters_lock);
    return m_external_done;
}

std::int64_t CSiteManager::external_remaining_count() const
{
    const std::lock_guard lock(m_counters_lock);
    // Both numbers are read in one hold, so they belong to the same moment: 10 links queued at the
    // start and 4 checked give 6.
    return m_external_total - m_external_done;
}

void CSiteManager::set_current_external_url(std::string_view url)
{
    const std::lock_guard lock(m_external_url_lock);
    m_current_external_url.assign(url);
}

std::string CSiteManager::current_external_url() const
{
    const std::lock_guard lock(m_external_url_lock);
    return m_current_external_url;
}
