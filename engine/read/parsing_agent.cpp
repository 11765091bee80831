#include "engine/read/parsing_agent.h"

#include "core/element.h"
#include "core/image_data.h"
#include "core/link_values.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/html/parse.h"
#include "engine/io/directory.h"
#include "engine/io/internet_session.h"
#include "engine/io/vfile.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr std::int32_t kMaxRequeues = 4;
// How far into the parse queue the agents look for requests to make ahead.
constexpr std::size_t kLookAhead = 32;

void publish(int event, WPARAM wparam = 0, LPARAM lparam = 0)
{
    CSubscriber::instance().publish(event, wparam, lparam);
}

int file_statistics_op(int type)
{
    if (type == element_type::kJPEG)
        return kStatJPEG;
    if (type == element_type::kGIF)
        return kStatGIF;
    return kStatFile;
}

bool is_image_type(int type)
{
    return type == element_type::kGIF || type == element_type::kJPEG ||
           type == element_type::kBitmap || type == element_type::kPNG;
}

// The level test, under the graph's lock: a node beyond the level limit is read only when it is
// marked to be read again, which taking it clears.
bool take_within_level_limit(CGraphNode& node, std::int32_t limit)
{
    if (limit != kWholeSite && node.level > static_cast<std::uint32_t>(limit) &&
        node.read_again == 0)
        return false;
    node.read_again = 0;
    return true;
}

// The path of a redirect to a folder's default page, relative to the base URL.
std::string relative_to_base(const std::string& full, const std::string& base)
{
    return full.size() >= base.size() ? full.substr(base.size()) : full;
}
} // namespace

CParsingAgent::CParsingAgent(CSiteManager& owner, std::int32_t level_limit, int slot_index)
    : m_owner(owner), m_graph(owner.graph()), m_level_limit(level_limit),
      m_control([this](CWorkerControl& control) { thread_body(control); }, slot_index)
{
    m_control.set_stop_hook([this](StopKind kind) { on_stop(kind); });
    m_control.set_finish_hook(
        [this]
        {
            m_parse.reset();
            m_file.reset();
        });
}

CParsingAgent::~CParsingAgent() = default;

bool CParsingAgent::start(std::int32_t level_limit, bool counted)
{
    m_level_limit.store(level_limit, std::memory_order_relaxed);
    // A new thread is counted as running before it exists, so that an agent ending at the same
    // moment never takes itself for the last one and reports the read finished too early.
    const int state = m_control.get_state();
    const bool new_thread = state == kWorkerIdle || state == kWorkerFinished;
    if (new_thread && !counted)
        m_owner.agent_started();
    if (!new_thread && counted)
        m_owner.agent_finished(); // a live thread is counted already
    CError status;
    const bool running = m_control.start(status);
    if (new_thread && !running)
        m_owner.agent_finished();
    return running;
}

void CParsingAgent::on_stop(StopKind kind)
{
    // Runs under the controller's lock: the reader and tokenizer cannot go away meanwhile.
    if (kind == StopKind::Stop)
    {
        m_graph.stop_scanning();
        CVFile::drop_made_ahead(); // the requests made ahead end with the read
    }
    CError ignored;
    if (m_file)
        m_file->set_cancel(1, ignored);
    if (m_parse)
        m_parse->cancel(ignored);
}

void CParsingAgent::thread_body(CWorkerControl& control)
{
    // The nodes this thread takes stay allocated while it runs, even when they leave the graph.
    const CLinkGraph::CNodeHold hold(m_graph);
    CError status;
    {
        const auto lock = control.lock();
        try
        {
            m_parse = std::make_unique<CParse>();
            m_file = std::make_unique<CVFile>();
        }
        catch (const CError& failure)
        {
            status = failure;
        }
        catch (const std::bad_alloc&)
        {
            status.set(CError::kOutOfMemory, "CParsingAgent", "parsing_agent_thread", "UNKNOWN");
        }
    }
    if (status.ok())
    {
        if (m_owner.access_mode() == kAccessHTTP)
            run_http_reading(control, status);
        else
            run_local_reading(control, status);
    }

    const int remaining = m_owner.agent_finished();
    if (remaining == 0 && m_owner.access_mode() == kAccessHTTP)
    {
        CVFile::drop_made_ahead();
        m_owner.made_ahead().clear();
    }
    if (status.failed() && status.get_code() != CError::kConnectionCancelled)
    {
        publish(kEventReadFailed, status.get_code() == CError::kOutOfMemory ? 1 : 0);
        return;
    }
    if (remaining != 0 || !control.continue_flag())
        publish(kEventAgentEnded, static_cast<WPARAM>(remaining));
    else
        publish(m_graph.is_queue_empty() ? kEventReadDone : kEventAgentsEndedWithQueue);
}

void CParsingAgent::run_local_reading(CWorkerControl& control, CError& status)
{
    // Read once: a redirect that re-roots the site only happens over HTTP.
    const std::string base = m_owner.base_url();
    for (;;)
    {
        if (m_graph.is_queue_empty() || !m_graph.is_scanning() || status.failed())
            break;
        if (!control.should_continue()) // a pause waits in here, holding no lock
            break;
        CGraphNode* node = m_graph.dequeue();
        if (node == nullptr)
            continue; // another agent took the last one; the loop test decides
        read_local_node(node, base, status);
        m_owner.node_left_queue();
    }
}

void CParsingAgent::run_http_reading(CWorkerControl& control, CError& status)
{
    // Read at the start; only this agent's own re-rooting redirect changes it meanwhile.
    std::string base = m_owner.base_url();
    for (;;)
    {
        if (m_graph.is_queue_empty() || !m_graph.is_scanning() || status.failed())
            break;
        if (!control.should_continue()) // a pause waits in here, holding no lock
            break;
        CGraphNode* node = m_graph.dequeue();
        if (node == nullptr)
            continue;
        m_owner.made_ahead().mark(node); // taken: nobody makes its request ahead any more
        make_requests_ahead();
        read_http_node(node, base, status);
        m_owner.node_left_queue();
    }
}

void CParsingAgent::make_requests_ahead()
{
    if (!CVFile::wants_more_ahead() || !m_graph.is_scanning())
        return;
    std::array<CGraphNode*, kLookAhead> next{};
    const std::size_t count = m_graph.peek_queue(next.data(), next.size());
    CMadeAhead& marks = m_owner.made_ahead();
    std::vector<CGraphNode*> fresh;
    for (std::size_t i = 0; i < count; ++i)
        if (!marks.is_marked(next[i]))
            fresh.push_back(next[i]);
    if (fresh.empty())
        return;
    // What read_http_node would ask for, copied in one hold of the lock; the level rule is only
    // looked at (the agent that takes the node applies it).
    struct CAhead
    {
        CGraphNode* node;
        std::string url;
        int type;
        bool default_page;
    };
    std::vector<CAhead> wanted;
    wanted.reserve(fresh.size());
    std::vector<CGraphNode*> never;
    {
        const auto lock = m_graph.lock();
        const std::int32_t limit = level_limit();
        for (CGraphNode* node : fresh)
        {
            if (node->state == NodeState::Done || node->state == NodeState::Redirect ||
                node->posted != 0 ||
                (limit != kWholeSite && node->level > static_cast<std::uint32_t>(limit) &&
                 node->read_again == 0))
            {
                never.push_back(node);
                continue;
            }
            CAhead a{node, {}, node->element.get_type(), node->element.is_default_page()};
            node->element.get_full_path(a.url);
            wanted.push_back(std::move(a));
        }
    }
    for (CGraphNode* node : never)
        marks.mark(node);
    for (CAhead& a : wanted)
    {
        apply_domino_url_options(a.type, a.url);
        if (a.default_page)
            a.url = folder_with_query(a.url);
        const std::string key = CVFile::ahead_key_of(a.url);
        if (key.empty())
            continue; // its server was not asked yet: perhaps on a later look
        // Claimed and reserved in one hold of the marks, so the agent that takes the node either
        // finds the reservation (and waits for the request) or makes its own, never both.
        if (marks.claim(a.node, [&] { return CVFile::reserve_ahead(key); }))
            CVFile::make_ahead(a.url, key);
        else if (!CVFile::wants_more_ahead())
            break;
    }
}

void CParsingAgent::read_http_node(CGraphNode* node, std::string& base, CError& status)
{
    CNodeRead n;
    if (!begin_http_node(node, n))
        return;

    // 1. The tokenizer, set for the node's kind.
    {
        const auto lock = m_control.lock();
        m_parse->reset();
        if (n.state == NodeState::WordDocument)
            m_parse->set_reading_mode(CParse::kReadDocument);
    }
    // 2. The address: for a folder the server, not the guessed file name, decides which page it
    // serves.
    apply_domino_url_options(n.type, n.url);
    if (n.default_page)
        n.url = folder_with_query(n.url);

    // 3. The fetch, which gives the address reached after redirects.
    CError open_status;
    arm_read_deadline(node);
    std::string reached = m_parse->open_url(n.url, open_status, n.posted);
    if (open_status.failed())
    {
        fail_http_node(node, open_status, status); // 5.
        return;
    }

    // 4a. An address written with backslashes stands for its slashed form.
    to_forward_slashes(reached);
    if (!settle_backslashed_address(node, n.url, reached, base))
    {
        CError ignored;
        m_parse->close(ignored);
        m_owner.node_done();
        return;
    }

    // 4b. Scanning by content type.
    scan_http_content(node, n, reached, base, status);

    // 4c. What the fetch found.
    if (status.ok() && m_graph.is_scanning())
    {
        if (m_parse->file().buffer_status().failed())
        {
            CError read_status = m_parse->file().buffer_status();
            fail_http_node(node, read_status, status);
            return;
        }
        record_http_node(node);
    }

    // 4d. A scan that failed for another reason than its read leaves status failed, which ends
    // the loop.
    CError ignored;
    m_parse->close(ignored);
    m_owner.node_done();
}

bool CParsingAgent::begin_http_node(CGraphNode* node, CNodeRead& n)
{
    {
        const auto lock = m_graph.lock();
        n.state = node->state;
        if (n.state == NodeState::Redirect)
            return false; // another node stands for it now
        if (n.state != NodeState::Done)
        {
            if (!take_within_level_limit(*node, level_limit()))
                return false;
            n.path = node->path();
            n.level = node->level;
            n.type = node->element.get_type();
            n.posted = node->posted != 0;
            n.default_page = node->element.is_default_page();
            node->element.get_full_path(n.url);
        }
    }
    if (n.state == NodeState::Done)
    {
        m_owner.node_done();
        return false;
    }
    if (!m_graph.is_scanning())
        return false;
    m_owner.next_level(n.level);
    m_owner.set_current_url(n.path);
    publish(kEventCurrentURL);
    return true;
}

// Done unless the failure puts it back into the queue; a failure that ends the agent (out of
// memory, or the agent was stopped) goes on in status.
void CParsingAgent::fail_http_node(CGraphNode* node, CError& failure, CError& status)
{
    {
        const auto lock = m_graph.lock();
        node->state = NodeState::Done;
    }
    handle_fetch_failure(node, failure);
    if (failure.failed())
        status = failure;
    {
        const auto lock = m_graph.lock();
        node->set_request_data(m_parse->request_data());
    }
    CError ignored;
    m_parse->close(ignored);
    m_owner.node_done();
}

bool CParsingAgent::settle_backslashed_address(CGraphNode*& node, std::string& url,
                                               const std::string& reached, const std::string& base)
{
    if (url.find('\\') == std::string::npos)
        return true;
    to_forward_slashes(url);
    if (url == reached || !starts_with(reached, base))
    {
        std::string relative = url;
        make_site_relative(base, relative);
        if (CGraphNode* d = m_owner.redirect_node(node, relative))
            node = d;
    }
    const auto lock = m_graph.lock();
    return node->state != NodeState::Done;
}

void CParsingAgent::scan_http_content(CGraphNode*& node, const CNodeRead& n,
                                      const std::string& reached, std::string& base, CError& status)
{
    NodeState state;
    {
        const auto lock = m_graph.lock();
        state = node->state;
    }
    if (!m_graph.is_scanning() || state == NodeState::Done)
        return;
    CError parse_status;
    if (m_parse->content_type().starts_with("text/html"))
    {
        std::string with_default;
        join_path(n.url, get_default_page_name(), with_default);
        bool has_target = false;
        {
            const auto lock = m_graph.lock();
            if (node->element.get_type() == element_type::kUnclassified)
            {
                node->element.set_type(element_type::kHTMLPage);
                node->state = NodeState::ToParse;
            }
            if (reached != n.url && reached != with_default)
                node->set_target(reached);
            has_target = !node->target().empty();
        }
        if (has_target)
        {
            node = follow_redirect(node, parse_status);
            base = m_owner.base_url();
        }
        else
            m_owner.parse_page(node, *m_parse, parse_status);
    }
    else if (is_image_type(n.type) && m_owner.read_image_data() != 0)
    {
        CImageData image;
        CError image_status;
        m_parse->file().read_image_data(image, n.type, image_status);
        const auto lock = m_graph.lock();
        node->set_image_data(image);
    }
    else if (n.state == NodeState::WordDocument)
        m_owner.parse_document(node, *m_parse, parse_status);
    else if (is_style_sheet_of_site(node, m_parse->content_type()))
        m_owner.parse_style_sheet(node, m_parse->file(), parse_status);

    // A failed read of the page goes through the failure policy as a failed fetch does (4c);
    // any other failure of the scan ends the agent, out of memory always.
    if (parse_status.failed() && (parse_status.get_code() == CError::kOutOfMemory ||
                                  !m_parse->file().buffer_status().failed()))
        status = parse_status;
}

void CParsingAgent::record_http_node(CGraphNode* node)
{
    const CVFile& file = m_parse->file();
    bool counted = false;
    bool internal = false;
    std::string path;
    int type = element_type::kUnclassified;
    {
        const auto lock = m_graph.lock();
        node->element.set_link_status(kLinkFound);
        internal = !node->element.is_external();
        path = node->path();
        type = node->element.get_type();
        if (internal)
        {
            node->checksum_a = static_cast<std::int32_t>(file.odd_sum());
            node->checksum_b = static_cast<std::int32_t>(file.even_sum());
        }
        node->set_request_data(m_parse->request_data());
        if (node->state != NodeState::Done)
        {
            node->state = NodeState::Done;
            counted = true;
        }
    }
    if (internal)
    {
        CRemoteDirectory& tree = m_owner.remote_directory();
        CError tree_status;
        tree.insert_file(path, tree_status);
        tree.set_all(path, file.last_modified(),
                     static_cast<std::uint64_t>(file.content_length() > 0 ? file.content_length()
                                                                          : file.total_read()),
                     file.response_wait(), file.reading_time(), tree_status);
    }
    if (counted)
        publish(kEventStatistics, static_cast<WPARAM>(file_statistics_op(type)));
}

CGraphNode* CParsingAgent::follow_redirect(CGraphNode* node, CError& status)
{
    std::string target;
    std::string former_path;
    {
        const auto lock = m_graph.lock();
        target = node->target();
        former_path = node->path();
        // The old address keeps the answer it gave (301 or 302), which tells the lists and
        // reports whether the page moved for good, whichever address was reached first.
        node->set_request_data(m_parse->request_data());
    }

    // 1. The target taken apart: server, folder and file.
    const std::string prefix = starts_with(target, "https") ? "https://" : "http://";
    std::string host;
    std::string target_path;
    std::string scheme;
    CError split_status;
    crack_URL(target, host, target_path, scheme, split_status, 3);
    lower_ascii(host);
    to_forward_slashes(target_path);
    lower_path_unless_case_sensitive(target_path);
    std::string folder;
    std::string file;
    split_url(target_path, folder, file);
    if (folder.empty() && file.empty())
        folder = "/";
    const std::string server = prefix + host;
    std::string folder_address;
    join_path(server, folder, folder_address);

    // 2. On the site when it lies under the site root (a site root that is the server's root
    // takes in the whole server); else perhaps on another server of the site.
    const std::string site_root = m_owner.site_root();
    const bool on_site = has_path_prefix(server + target_path, site_root) || site_root == server ||
                         site_root == server + "/";
    std::string probe = target;
    std::string other;
    const bool on_other_server = !on_site && is_other_server(probe, other);

    // 3. A folder: the default page stands for it.
    const std::string& default_name = get_default_page_name();
    bool default_mark = false;
    if (file.empty() && (on_site || on_other_server))
    {
        join_path(target, default_name, target);
        file = default_name;
        default_mark = true;
    }

    // 4. The starting page moved: the site is re-rooted at its new place.
    if (former_path == m_owner.starting_page())
    {
        if (file.empty() || file.front() != '/')
            file.insert(0, "/");
        if (folder_address.find(".nsf") != std::string::npos)
            split_domino_url(folder_address, file);
        const std::string old_root = m_owner.move_roots(folder_address, server);
        const std::string new_base = m_owner.base_url();
        const std::string new_root = m_owner.site_root();
        join_path(folder_address, file, target);
        publish(kEventStatistics, kStatFileFewer);
        if (new_root != old_root)
            m_owner.read_robots_txt(true, m_file.get());
        normalise_url(target, 0);
        make_site_relative(new_base, target);
        {
            const auto lock = m_graph.lock();
            node->element.set_type(element_type::kHTMLPage);
            node->state = NodeState::ToParse;
        }
        m_owner.set_starting_page(target);
        if (target != former_path)
        {
            if (CGraphNode* d = m_graph.reroot(node, target))
                node = d;
        }
        {
            const auto lock = m_graph.lock();
            node->clear_target();
            node->state = NodeState::ToParse;
            node->element.set_type(element_type::kHTMLPage);
            if (default_mark)
                node->element.set_default_page(true);
        }
        m_owner.parse_page(node, *m_parse, status);
        return node;
    }

    normalise_url(target, 0);
    // 5. Moved off the site: an external link, found, not read.
    if (!on_site && !on_other_server)
    {
        {
            const auto lock = m_graph.lock();
            node->element.set_link_status(kLinkFound);
            node->element.set_external(true);
        }
        if (CGraphNode* d = m_owner.redirect_node(node, target))
        {
            node = d;
            const auto lock = m_graph.lock();
            node->set_request_data(m_parse->request_data());
            node->state = NodeState::Done;
        }
        return node;
    }

    // 6. Moved within the site: the page is read at its new address.
    {
        const auto lock = m_graph.lock();
        node->element.set_type(element_type::kHTMLPage);
        node->state = NodeState::ToParse;
    }
    if (!on_other_server)
        make_site_relative(m_owner.base_url(), target);
    if (CGraphNode* d = m_owner.redirect_node(node, target))
    {
        node = d;
        const auto lock = m_graph.lock();
        if (default_mark)
            node->element.set_default_page(true);
    }
    m_owner.parse_page(node, *m_parse, status);
    return node;
}

void CParsingAgent::read_local_node(CGraphNode* node, const std::string& base, CError& status)
{
    CNodeRead n;
    if (!begin_local_node(node, n))
        return;
    std::string full = local_full_path(n.path, base);

    // A file to check: when it is missing, a folder's default page may stand for it, and that
    // page is read in this same pass.
    if (n.state == NodeState::ToFetch)
    {
        node = check_local_file(node, full, base);
        {
            const auto lock = m_graph.lock();
            n.state = node->state;
            n.path = node->path();
        }
        if (n.state != NodeState::ToParse)
        {
            read_local_style_sheet(node, full);
            record_local_file(node, full);
            return;
        }
        full = local_full_path(n.path, base);
    }

    if (n.state == NodeState::ToParse)
        node = read_local_page(node, full, base, status);
    else if (n.state == NodeState::ImageMap || n.state == NodeState::WordDocument)
        read_local_image_map(node, full, n.state == NodeState::WordDocument);
    record_local_file(node, full);
}

bool CParsingAgent::begin_local_node(CGraphNode* node, CNodeRead& n)
{
    {
        const auto lock = m_graph.lock();
        if (!take_within_level_limit(*node, level_limit()))
            return false;
        n.path = node->path();
        n.state = node->state;
        n.level = node->level;
    }
    if (n.state == NodeState::Done || n.state == NodeState::Redirect)
        return false; // nothing to read

    if (m_graph.is_scanning())
    {
        if (n.level != kUnreachedLevel)
            m_owner.next_level(n.level);
        m_owner.set_current_url(n.path);
        publish(kEventCurrentURL);
    }
    return true;
}

std::string CParsingAgent::local_full_path(const std::string& path, const std::string& base)
{
    if (is_absolute_path(path))
        return path;
    std::string full;
    join_path(base, path, full);
    return full;
}

// A server-side page of a folder that its server could not make (unreachable, or no such page
// there) is read from the folder's own file, the address without its query and fragment: a
// query never makes a file of the folder missing. False, with the server's failure left in
// open_status, when the folder has no such file either.
bool CParsingAgent::open_local_stand_in(const std::string& full, CError& open_status)
{
    const std::string file = full.substr(0, full.find_first_of("?#"));
    CError ignored;
    m_parse->close(ignored);
    {
        const auto lock = m_control.lock();
        m_parse->reset();
    }
    CError local_status;
    if (!m_parse->open(file, local_status))
        return false;
    open_status.reset();
    return true;
}

// A style sheet of the site (by its type, or as the server serves it) is read for the files it
// names; one found on another site is only checked.
bool CParsingAgent::is_style_sheet_of_site(CGraphNode* node, std::string_view content_type)
{
    const auto lock = m_graph.lock();
    const CElement& e = node->element;
    return !e.is_external() && (e.get_type() == element_type::kStyleSheet ||
                                starts_with_no_case(content_type, "text/css"));
}

void CParsingAgent::read_local_style_sheet(CGraphNode* node, const std::string& full)
{
    {
        const auto lock = m_graph.lock();
        if (node->element.get_link_status() != kLinkFound)
            return;
    }
    if (!m_graph.is_scanning() || !is_style_sheet_of_site(node, {}))
        return;
    {
        const auto lock = m_control.lock();
        m_file->reset();
    }
    CError status;
    if (m_file->open_local_link(full, status))
        m_owner.parse_style_sheet(node, *m_file, status);
    CError ignored;
    m_file->close(ignored);
}

CGraphNode* CParsingAgent::redirect_to_default_page(CGraphNode* node,
                                                    const std::string& with_default,
                                                    const std::string& base)
{
    CGraphNode* page = m_owner.redirect_node(node, relative_to_base(with_default, base));
    if (page == nullptr)
        return node;
    const auto lock = m_graph.lock();
    page->element.set_default_page(true);
    page->element.set_type(element_type::kHTMLPage);
    return page;
}

CGraphNode* CParsingAgent::check_local_file(CGraphNode* node, const std::string& full,
                                            const std::string& base)
{
    bool counted = false; // a style sheet the walk found and counted, read for its links
    {
        const auto lock = m_graph.lock();
        node->state = NodeState::Done;
        counted = node->element.get_link_status() == kLinkFound;
    }
    {
        const auto lock = m_control.lock();
        m_file->reset();
    }
    CError ignored;
    if (m_graph.is_scanning())
    {
        CError check;
        if (m_file->verify_local_external(full, check))
        {
            int type = element_type::kUnclassified;
            {
                const auto lock = m_graph.lock();
                type = node->element.get_type();
            }
            CImageData image;
            const bool has_image = is_image_type(type);
            if (has_image)
            {
                CError image_status;
                m_file->read_image_data(image, type, image_status);
            }
            {
                const auto lock = m_graph.lock();
                if (has_image)
                    node->set_image_data(image);
                node->element.set_link_status(kLinkFound);
            }
            if (!counted)
                publish(kEventStatistics, static_cast<WPARAM>(file_statistics_op(type)));
        }
        else
        {
            std::string with_default;
            join_path(full, get_default_page_name(), with_default);
            check.reset();
            m_file->close(ignored);
            if (m_file->verify_local_external(with_default, check))
                node = redirect_to_default_page(node, with_default, base);
            else
            {
                {
                    const auto lock = m_graph.lock();
                    node->element.set_link_status(kLinkBroken);
                }
                publish(kEventStatistics, kStatBrokenLink);
            }
        }
    }
    m_file->close(ignored);
    m_owner.node_done();
    return node;
}

CGraphNode* CParsingAgent::read_local_page(CGraphNode* node, std::string& full,
                                           const std::string& base, CError& status)
{
    {
        const bool scanning = m_graph.is_scanning();
        const auto lock = m_control.lock();
        if (scanning)
            m_parse->reset();
    }
    bool server_side = false;
    bool posted = false;
    std::string path;
    {
        const auto lock = m_graph.lock();
        server_side = node->element.is_server_side();
        posted = node->posted != 0;
        path = node->path();
    }
    // A server-side page is what the server makes of it, fetched as the link asks for it.
    CError open_status;
    bool opened = false;
    if (server_side)
    {
        std::string url;
        join_path(get_internet_site_root(), path, url);
        arm_read_deadline(node);
        m_parse->open_url(url, open_status, posted);
        opened = open_status.ok();
        if (!opened)
            opened = open_local_stand_in(full, open_status);
    }
    else
        opened = m_parse->open(full, open_status);
    if (!opened)
    {
        // A folder: its default page stands for it.
        CError ignored;
        m_parse->close(ignored);
        std::string with_default;
        join_path(full, get_default_page_name(), with_default);
        CError default_status;
        {
            const auto lock = m_control.lock();
            m_parse->reset();
        }
        if (m_parse->open(with_default, default_status))
        {
            node = redirect_to_default_page(node, with_default, base);
            opened = true;
            full = with_default;
        }
    }
    if (opened && m_graph.is_scanning())
    {
        CError parse_status;
        m_owner.parse_page(node, *m_parse, parse_status);
        const CVFile& file = m_parse->file();
        if (file.buffer_status().failed())
        {
            CError read_status = file.buffer_status();
            handle_fetch_failure(node, read_status);
            const auto lock = m_graph.lock();
            node->set_request_data(m_parse->request_data());
        }
        else
        {
            const auto lock = m_graph.lock();
            node->checksum_a = static_cast<std::int32_t>(file.odd_sum());
            node->checksum_b = static_cast<std::int32_t>(file.even_sum());
        }
        if (parse_status.get_code() == CError::kOutOfMemory)
            status = parse_status; // the page reader ran out of memory: the agent ends
    }
    else if (!opened)
    {
        {
            const auto lock = m_graph.lock();
            node->state = NodeState::Done;
        }
        handle_fetch_failure(node, open_status);
        if (open_status.get_code() == CError::kOutOfMemory)
            status = open_status;
    }
    CError ignored;
    m_parse->close(ignored);
    m_owner.node_done();
    return node;
}

void CParsingAgent::read_local_image_map(CGraphNode* node, const std::string& full, bool document)
{
    {
        const auto lock = m_graph.lock();
        node->state = NodeState::Done;
    }
    {
        const auto lock = m_control.lock();
        if (m_graph.is_scanning())
        {
            m_parse->reset();
            m_parse->set_reading_mode(document ? CParse::kReadDocument : CParse::kReadImageMap);
        }
    }
    CError open_status;
    if (m_parse->open(full, open_status))
    {
        if (m_graph.is_scanning())
        {
            CError parse_status;
            if (document)
                m_owner.parse_document(node, *m_parse, parse_status);
            else
                m_owner.parse_image_map(node, *m_parse, parse_status);
            const CVFile& file = m_parse->file();
            const auto lock = m_graph.lock();
            node->checksum_a = static_cast<std::int32_t>(file.odd_sum());
            node->checksum_b = static_cast<std::int32_t>(file.even_sum());
        }
    }
    else
        handle_fetch_failure(node, open_status);
    CError ignored;
    m_parse->close(ignored);
    m_owner.node_done();
}

void CParsingAgent::record_local_file(CGraphNode* node, const std::string& full_path)
{
    if (!m_graph.is_scanning())
        return;
    std::string path;
    {
        const auto lock = m_graph.lock();
        if (node->element.is_external() || node->element.get_link_status() != kLinkFound)
            return;
        path = node->path();
    }
    if (is_absolute_path(path) || m_owner.has_file_record(path))
        return;
    CDirectory find;
    CError find_status;
    if (!find.initialize_entry(full_path, find_status))
        return;
    CRemoteDirectory& tree = m_owner.remote_directory();
    CError tree_status;
    tree.insert_file(path, tree_status);
    tree.set_all(path, find.attribute_flags(), find.create_time(), find.write_time(), find.size(),
                 tree_status);
}

void CParsingAgent::handle_fetch_failure(CGraphNode* node, CError& status)
{
    const int code = status.get_code();
    if (code == CError::kConnectionCancelled)
    {
        // Nothing was learnt of the node. When only this agent was cancelled the read goes on,
        // and the node goes back to the queue for whichever agent comes next; the status stays
        // failed, which ends this agent's loop without an error event.
        if (m_graph.is_scanning())
        {
            {
                const auto lock = m_graph.lock();
                node->element.set_link_status(kLinkUnchecked);
                if (node->state == NodeState::Done)
                    node->state = m_graph.state_for_element(node->element);
                // The time until another agent takes it is not the page's: its next attempt
                // gets a deadline of its own.
                node->set_read_deadline({});
            }
            m_owner.node_requeued();
            m_graph.enqueue(node, false);
        }
        return;
    }
    std::int32_t attempts = 0;
    bool out_of_time = false;
    {
        const auto lock = m_graph.lock();
        attempts = node->attempts;
        // The node's one deadline is spent: another attempt would only start the wait again.
        out_of_time = node->read_deadline() != std::chrono::steady_clock::time_point{} &&
                      std::chrono::steady_clock::now() >= node->read_deadline();
    }
    if (attempts > kMaxRequeues || out_of_time)
    {
        if (m_graph.is_scanning())
        {
            if (code == CError::kNoFileOrRequest)
                m_graph.clear_node_links(node);
            {
                const auto lock = m_graph.lock();
                node->element.set_link_status(kLinkBroken);
            }
            publish(kEventStatistics, kStatBrokenLink);
        }
    }
    else
    {
        switch (code)
        {
        case CError::kInternetError:
        case CError::kConnectionReset:
        case CError::kRequestTimedOut:
            requeue(node);
            break;
        case CError::kNoFileOrRequest:
            m_graph.clear_node_links(node);
            requeue(node);
            break;
        case CError::kCannotConnect:
            m_graph.clear_node_links(node);
            {
                // The agents wait for the server to come back: that wait is not the page's,
                // and its next attempt gets a deadline of its own.
                const auto lock = m_graph.lock();
                node->set_read_deadline({});
            }
            requeue(node);
            // The agent pauses itself (after the requeue, whose wake-up would otherwise resume
            // it); the main window restarts every agent on event 9.
            m_control.request_pause();
            publish(kEventConnectionLost, static_cast<WPARAM>(slot_index()));
            break;
        case CError::kUnauthorized:
        case CError::kProxyUnauthorized:
        case CError::kForbidden:
        {
            std::string path;
            {
                const auto lock = m_graph.lock();
                node->element.add_content_flags(
                    code == CError::kForbidden ? kContentForbidden : kContentPasswordProtected);
                node->element.set_link_status(kLinkFound);
                path = node->path();
            }
            status.reset();
            CError ignored;
            if (m_owner.access_mode() == kAccessHTTP)
                m_owner.remote_directory().insert_file(path, ignored);
            else
                m_owner.insert_file(path, ignored);
            publish(kEventStatistics, kStatPage, 0);
            break;
        }
        default:
            if (m_graph.is_scanning())
            {
                {
                    const auto lock = m_graph.lock();
                    node->element.set_link_status(kLinkBroken);
                }
                publish(kEventStatistics, kStatBrokenLink);
            }
            break;
        }
    }
    if (code != CError::kOutOfMemory)
        status.reset();
}

void CParsingAgent::arm_read_deadline(CGraphNode* node)
{
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point deadline;
    {
        const auto lock = m_graph.lock();
        // The first attempt of a read sets the node's deadline; its later attempts share it.
        if (node->attempts <= 0 || node->read_deadline() == std::chrono::steady_clock::time_point{})
            node->set_read_deadline(
                now + std::chrono::milliseconds(get_internet_timeouts().page_deadline_ms));
        deadline = node->read_deadline();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // At least a moment: a deadline of 0 would stand for the deadline of the fetch's kind.
    m_parse->file().set_deadline(std::max<std::int64_t>(1, left));
}

void CParsingAgent::requeue(CGraphNode* node)
{
    {
        const auto lock = m_graph.lock();
        ++node->attempts;
        node->state = m_graph.state_for_element(node->element);
        node->element.set_link_status(kLinkUnchecked);
    }
    m_owner.node_requeued();
    m_graph.enqueue(node, false);
}
