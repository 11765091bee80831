/*
 * Runs one worker of a site read, which takes nodes off the graph's shared queue, reads their
 * files from disk and hands pages and image maps to the site manager. start() counts the agent and
 * has the controller run thread_body(), which builds the tokenizer and reader, loops over the
 * queue and publishes an ending event. read_local_node() acts on a node's state, and a failed open
 * or read goes to handle_fetch_failure(), which settles the link or queues the node again. Node
 * fields are touched under the graph's lock, the tokenizer and reader are replaced or reset under
 * the controller's lock, and disk reads run with neither held.
 */
#include "engine/parsing_agent.h"

#include "core/element.h"
#include "core/image_data.h"
#include "core/link_values.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/directory.h"
#include "engine/events.h"
#include "engine/graph_node.h"
#include "engine/link_graph.h"
#include "engine/parse.h"
#include "engine/site_manager.h"
#include "engine/subscriber.h"
#include "engine/vfile.h"

#include <new>
#include <string>
#include <thread>

namespace
{
// These numbers are compared with CError::get_code(), so they have to stay equal to the codes the
// reader and tokenizer report.
constexpr int kCodeOutOfMemory = 29;
constexpr int kCodeInternetError = 33;
constexpr int kCodeCannotConnect = 34;
constexpr int kCodeConnectionReset = 35;
constexpr int kCodeConnectionCancelled = 36;
constexpr int kCodeUnrecognizedScheme = 38;
constexpr int kCodeRequestTimedOut = 41;
constexpr int kCodeRetryLater = 42;
constexpr int kCodeUnauthorized = 56;
constexpr int kCodeProxyUnauthorized = 57;
constexpr int kCodeForbidden = 58;

constexpr std::int32_t kMaxRequeues = 4;

void publish(int event, WPARAM wparam = 0, LPARAM lparam = 0)
{
    CSubscriber::instance().publish(event, wparam, lparam);
}

// Only JPEG and GIF have a counter of their own. Bitmaps and PNGs count as plain files, although
// is_image_type() accepts them.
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

// The path of a redirect to a folder's default page, relative to the base URL.
std::string relative_to_base(const std::string& full, const std::string& base)
{
    // With base "/site/" (6 characters) and full "/site/docs/index.html" the result is
    // "docs/index.html". Only the lengths are compared, so the caller has to pass a path that
    // begins with base.
    return full.size() >= base.size() ? full.substr(base.size()) : full;
}
} // namespace

// The hooks and the thread body capture this, so the object has to stay at one address and outlive
// its worker thread.
CParsingAgent::CParsingAgent(CSiteManager& owner, std::int32_t level_limit, int slot_index)
    : m_owner(owner), m_graph(owner.graph()), m_level_limit(level_limit),
      m_control([this](CWorkerControl& control) { thread_body(control); }, slot_index)
{
    m_control.set_stop_hook([this](StopKind kind) { on_stop(kind); });
    // thread_body() builds both objects anew on each run, so they are dropped when a run ends;
    // on_stop() therefore has to expect null pointers.
    m_control.set_finish_hook(
        [this]
        {
            m_parse.reset();
            m_file.reset();
        });
}

CParsingAgent::~CParsingAgent() = default;

bool CParsingAgent::start(std::int32_t level_limit)
{
    // Stored before the state is looked at, so a live worker gets the new limit too and applies it
    // from the next node it takes.
    m_level_limit.store(level_limit, std::memory_order_relaxed);
    // A new thread is counted as running before it exists, so that an agent ending at the same
    // moment never takes itself for the last one and reports the read finished too early.
    const int state = m_control.get_state();
    // In any other state, such as paused, the thread exists and was counted when it began;
    // counting it again would keep the number of running agents from reaching zero.
    const bool new_thread = state == kWorkerIdle || state == kWorkerFinished;
    if (new_thread)
        m_owner.agent_started();
    CError status;
    const bool running = m_control.start(status);
    // Takes back the count made above, because no thread_body() will run to do it and the last
    // real agent would then never see zero remaining.
    if (new_thread && !running)
        m_owner.agent_finished();
    return running;
}

// A Stop ends scanning for the whole graph and so for every agent; other kinds only break off what
// this agent is reading now.
void CParsingAgent::on_stop(StopKind kind)
{
    // Runs under the controller's lock: the reader and tokenizer cannot go away meanwhile.
    if (kind == StopKind::Stop)
        m_graph.stop_scanning();
    CError ignored;
    // The stop can come before thread_body() has built the objects or after the finish hook has
    // freed them.
    if (m_file)
        m_file->set_cancel(1, ignored);
    if (m_parse)
        m_parse->cancel(ignored);
}

void CParsingAgent::thread_body(CWorkerControl& control)
{
    CError status;
    {
        // on_stop() reads both pointers under this lock from another thread, so they must not
        // change outside it.
        const auto lock = control.lock();
        try
        {
            m_parse = std::make_unique<CParse>();
            m_file = std::make_unique<CVFile>();
        }
        catch (CError* failure)
        {
            status = *failure;
        }
        catch (const std::bad_alloc&)
        {
            status.set(kCodeOutOfMemory, "CParsingAgent", "parsing_agent_thread", "UNKNOWN");
        }
    }
    if (status.ok())
    {
        if (m_owner.access_mode() == kAccessHTTP)
            run_http_reading(control, status);
        else
            run_local_reading(control, status);
    }

    // Reached on every path, also when the set-up or the reading failed, to match the
    // agent_started() call in start().
    const int remaining = m_owner.agent_finished();
    // A cancelled read is no failure and goes on to the normal ending events below.
    if (status.failed() && status.get_code() != kCodeConnectionCancelled)
    {
        // The parameter is 1 for out of memory and 0 for any other failure.
        publish(kEventReadFailed, status.get_code() == kCodeOutOfMemory ? 1 : 0);
        return;
    }
    // Only the last agent, and only if it was not told to stop, reports on the read as a whole.
    // With two others still running this publishes kEventAgentEnded with 2; a stopped last agent
    // publishes it with 0.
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
        // One bad file does not end the loop: read_local_node() passes nothing but out of memory
        // back through status.
        if (m_graph.is_queue_empty() || !m_graph.is_scanning() || status.failed())
            break;
        if (!control.should_continue()) // a pause waits in here, holding no lock
            break;
        CGraphNode* node = m_graph.dequeue();
        if (node == nullptr)
            continue; // another agent took the last one; the loop test decides
        read_local_node(node, base, status);
        m_owner.node_left_queue();
        std::this_thread::yield();
    }
}

// The error set here makes thread_body() publish kEventReadFailed with 0.
void CParsingAgent::run_http_reading(CWorkerControl& /*control*/, CError& status)
{
    // The HTTP access is not part of this build; Initialize refuses HTTP reads before anything
    // is queued, so an agent only gets here if a caller queued nodes itself.
    status.set(kCodeUnrecognizedScheme, "CParsingAgent", "run_http_reading", "UNKNOWN");
}

// Works on copies of the node's fields taken under the graph's lock. A node to fetch is only
// checked for existence, but if it proves to be a folder with a default page, the same call goes
// on to parse that page.
void CParsingAgent::read_local_node(CGraphNode* node, const std::string& base, CError& status)
{
    std::string path;
    NodeState state;
    std::uint32_t level = 0;
    {
        const auto lock = m_graph.lock();
        const std::int32_t limit = level_limit();
        // With a limit of 2, a node at level 2 is read and one at level 3 is left with its state
        // unchanged. A set read_again lets a deeper node through once, as it is cleared just
        // below.
        if (limit != kWholeSite && node->level > static_cast<std::uint32_t>(limit) &&
            node->read_again == 0)
            return;
        node->read_again = 0;
        path = node->path();
        state = node->state;
        level = node->level;
    }
    if (state == NodeState::Done || state == NodeState::Redirect ||
        state == NodeState::WordDocument)
        return; // nothing to read; word documents need the word processor, absent here

    if (m_graph.is_scanning())
    {
        if (level != kUnreachedLevel)
            m_owner.next_level(level);
        m_owner.set_current_url(path);
        publish(kEventCurrentURL);
    }

    std::string full;
    if (is_absolute_path(path))
        full = path;
    else
        join_path(base, path, full);
    const std::string& default_page = get_default_page_name();

    if (state == NodeState::ToFetch)
    {
        {
            const auto lock = m_graph.lock();
            // Set before the check, because redirect_node() may bring in a page still to be
            // parsed, and the state read again further down decides whether to go on.
            node->state = NodeState::Done;
        }
        {
            // on_stop() may be cancelling the reader from another thread at this moment. The same
            // reason holds for each reset of m_parse below.
            const auto lock = m_control.lock();
            m_file->reset();
        }
        // Tested after the reset: a Stop ends scanning before it cancels, so it is noticed here
        // even if the reset drops the cancel.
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
                bool has_image = false;
                if (is_image_type(type))
                {
                    // A failure to read the image does not change the link's result: the file
                    // exists, so the link is marked found either way.
                    CError image_status;
                    m_file->read_image_data(image, type, image_status);
                    has_image = true;
                }
                {
                    const auto lock = m_graph.lock();
                    if (has_image)
                        node->image_data = image;
                    node->element.set_link_status(kLinkFound);
                }
                publish(kEventStatistics, static_cast<WPARAM>(file_statistics_op(type)));
            }
            else
            {
                // The link may name a folder: for "docs" and a default page "index.html" the
                // second try looks for index.html inside docs.
                std::string with_default;
                join_path(full, default_page, with_default);
                check.reset();
                CError ignored;
                m_file->close(ignored);
                if (m_file->verify_local_external(with_default, check))
                {
                    CGraphNode* page =
                        m_owner.redirect_node(node, relative_to_base(with_default, base));
                    if (page != nullptr)
                    {
                        // From here on node is the default page, so the state, path and file
                        // record below are the page's and not the link's.
                        node = page;
                        const auto lock = m_graph.lock();
                        node->element.set_default_page(true);
                        node->element.set_type(element_type::kHTMLPage);
                    }
                }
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
        CError ignored;
        m_file->close(ignored);
        // Settles the link. A default page parsed further down gets its own call there.
        m_owner.node_done();
        {
            const auto lock = m_graph.lock();
            state = node->state;
            path = node->path();
        }
        if (state != NodeState::ToParse)
        {
            record_local_file(node, full);
            return;
        }
        // A folder's default page stands in for the link: read it in this same pass.
        if (is_absolute_path(path))
            full = path;
        else
            join_path(base, path, full);
    }

    if (state == NodeState::ToParse)
    {
        bool scanning = m_graph.is_scanning();
        {
            const auto lock = m_control.lock();
            if (scanning)
                m_parse->reset();
        }
        bool server_side = false;
        {
            const auto lock = m_graph.lock();
            server_side = node->element.is_server_side();
        }
        CError open_status;
        bool opened = false;
        // A server-side page is fetched by its URL under the internet site root, even in a local
        // read. Success is taken from open_status here.
        if (server_side)
        {
            std::string url;
            join_path(get_internet_site_root(), path, url);
            m_parse->open_url(url, open_status, false);
            opened = open_status.ok();
        }
        else
            opened = m_parse->open(full, open_status);
        if (!opened)
        {
            CError ignored;
            m_parse->close(ignored);
            std::string with_default;
            join_path(full, default_page, with_default);
            // Kept apart from open_status, so that if both tries fail, the error of the path the
            // link really named decides what happens.
            CError default_status;
            {
                const auto lock = m_control.lock();
                m_parse->reset();
            }
            if (m_parse->open(with_default, default_status))
            {
                CGraphNode* page =
                    m_owner.redirect_node(node, relative_to_base(with_default, base));
                if (page != nullptr)
                {
                    node = page;
                    const auto lock = m_graph.lock();
                    node->element.set_default_page(true);
                    node->element.set_type(element_type::kHTMLPage);
                }
                // The page is parsed even when redirect_node() gave no node, then under the
                // original one. full follows along so that the file record describes the file
                // actually read.
                opened = true;
                full = with_default;
            }
        }
        // Asked again because opening can take a while. If scanning ended meanwhile, an opened
        // page is just closed, with neither a parse nor a failure.
        scanning = m_graph.is_scanning();
        if (opened && scanning)
        {
            CError parse_status;
            m_owner.parse_page(node, *m_parse, parse_status);
            const CVFile& file = m_parse->file();
            // An error in the middle of the file shows up in the reader's buffer status, not in
            // parse_status, and sends the node through the same handling as a failed open.
            if (file.buffer_status().failed())
            {
                CError read_status = file.buffer_status();
                handle_fetch_failure(node, read_status);
                const auto lock = m_graph.lock();
                node->request_data = m_parse->request_data();
            }
            else
            {
                const auto lock = m_graph.lock();
                // Stored only after a read without errors, so the sums of a file cut short are not
                // kept.
                node->checksum_a = static_cast<std::int32_t>(file.odd_sum());
                node->checksum_b = static_cast<std::int32_t>(file.even_sum());
            }
            if (parse_status.get_code() == kCodeOutOfMemory)
                status = parse_status; // the page reader ran out of memory: the agent ends
        }
        else if (!opened)
        {
            {
                // Has to come before handle_fetch_failure(), which may give the node a new state
                // and queue it; setting Done afterwards would make the next agent skip it.
                const auto lock = m_graph.lock();
                node->state = NodeState::Done;
            }
            handle_fetch_failure(node, open_status);
            // Still valid after the call above, which resets every code except out of memory.
            if (open_status.get_code() == kCodeOutOfMemory)
                status = open_status;
        }
        CError ignored;
        m_parse->close(ignored);
        m_owner.node_done();
    }
    else if (state == NodeState::ImageMap)
    {
        {
            const auto lock = m_graph.lock();
            // Done is set before the open for the same reason as with pages: a requeue on failure
            // must be able to replace it.
            node->state = NodeState::Done;
        }
        {
            const auto lock = m_control.lock();
            if (m_graph.is_scanning())
            {
                m_parse->reset();
                // One tokenizer serves both pages and maps, and pages set no mode of their own
                // here, so this follows the reset for each map.
                m_parse->set_reading_mode(CParse::kReadImageMap);
            }
        }
        CError open_status;
        if (m_parse->open(full, open_status))
        {
            if (m_graph.is_scanning())
            {
                CError parse_status;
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
    record_local_file(node, full);
}

// Stores size, times and attributes once per path, and only for links found inside the site. The
// record is keyed by the node's path, while the disk is asked with full_path.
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
    // An absolute path lies outside the base-relative names the records use, and a path already
    // recorded needs no second look at the disk.
    if (is_absolute_path(path) || m_owner.has_file_record(path))
        return;
    CDirectory find;
    CError find_status;
    if (!find.initialize(full_path, find_status))
        return;
    CFileRecord record;
    record.size = find.size();
    record.created = find.create_time();
    record.modified = find.write_time();
    record.attributes = find.attribute_flags();
    m_owner.set_file_record(path, record);
}

// Decides between trying again, accepting the link and marking it broken. On return status is
// reset unless it was out of memory, which the caller uses to end the agent.
void CParsingAgent::handle_fetch_failure(CGraphNode* node, CError& status)
{
    const int code = status.get_code();
    bool requeue = false;
    std::int32_t attempts = 0;
    {
        const auto lock = m_graph.lock();
        attempts = node->attempts;
    }
    // attempts is compared before it is raised, so a node starting at 0 is queued again at 0, 1,
    // 2, 3 and 4; the next failure finds 5 and gives up.
    if (attempts > kMaxRequeues)
    {
        if (m_graph.is_scanning())
        {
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
        case kCodeInternetError:
        case kCodeConnectionReset:
        case kCodeRequestTimedOut:
        case kCodeRetryLater:
            requeue = true;
            break;
        // The pause is only requested here. This call still queues the node again, and the agent
        // then waits in should_continue() before taking another.
        case kCodeCannotConnect:
            // The agent pauses itself; the main window restarts every agent on event 9.
            m_control.request_pause();
            publish(kEventConnectionLost, static_cast<WPARAM>(slot_index()));
            requeue = true;
            break;
        // A refusal is still an answer, so the target exists: the link counts as found, gets a
        // flag for the reason, and is not tried again.
        case kCodeUnauthorized:
        case kCodeProxyUnauthorized:
        case kCodeForbidden:
        {
            std::string path;
            {
                const auto lock = m_graph.lock();
                node->element.add_content_flags(code == kCodeForbidden ? kContentForbidden
                                                                       : kContentPasswordProtected);
                node->element.set_link_status(kLinkFound);
                path = node->path();
            }
            status.reset();
            CError ignored;
            m_owner.insert_file(path, ignored);
            publish(kEventStatistics, kStatPage, 0);
            break;
        }
        default:
            // Once scanning has stopped, the error may come from the broken-off read itself and
            // says nothing about the link.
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
    if (requeue)
    {
        {
            const auto lock = m_graph.lock();
            ++node->attempts;
            const CElement& e = node->element;
            // The state was already moved on, so it is worked out again from the element: a
            // parsable page goes to ToParse, an image map to ImageMap, a GIF to ToFetch.
            if (e.is_parsable_page(m_owner.access_mode() == kAccessHTTP ? 1 : 0))
                node->state = NodeState::ToParse;
            else if (e.get_type() == element_type::kImageMap)
                node->state = NodeState::ImageMap;
            else if (e.get_type() == element_type::kWordDocument)
                node->state = NodeState::WordDocument;
            else
                node->state = NodeState::ToFetch;
            node->element.set_link_status(kLinkUnchecked);
        }
        // The count, state and link status are all set before enqueue(), since another agent may
        // take the node as soon as it is in the queue.
        m_owner.node_requeued();
        m_graph.enqueue(node, false);
    }
    // Tests the code saved at the start, because status itself may have been reset above.
    if (code != kCodeOutOfMemory)
        status.reset();
}
