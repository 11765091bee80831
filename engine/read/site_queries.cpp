// site_queries.cpp: what the views, the reports, the file operations and the document ask of a
// read: the forwards to the link graph and the deployment tree, the totals and averages, and
// reading pages again after a read.
#include "engine/read/site_manager.h"

#include "core/element.h"
#include "core/filter.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/html/parse.h"
#include "engine/io/directory.h"
#include "engine/util/engine_utilities.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_set>

namespace
{
// The filters pair a link status with a location. excludes() turns away an element that fails
// either half, so a broken internal image and a found external one both fail kFoundInternal, while
// kAnyInternal lets the broken one through.
constexpr CFilter kFoundInternal{CFilter::kStatusFound, CFilter::kLocationInternal};
constexpr CFilter kAnyInternal{CFilter::kStatusAll, CFilter::kLocationInternal};
constexpr CFilter kAnyExternal{CFilter::kStatusAll, CFilter::kLocationExternal};

// op travels in the first event argument and tells the subscribers which counter is meant. The
// second argument is unused and stays 0.
void publish_stat(int op)
{
    CSubscriber::instance().publish(kEventStatistics, static_cast<WPARAM>(op), 0);
}

// Makes a folder path end in exactly the slash that marks it as a folder: "docs" becomes "docs/",
// "docs/" stays as it is, and an empty path becomes "/".
void with_trailing_slash(std::string& path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
}
} // namespace

// ---- Deployment tree -------------------------------------------------------------------------

bool CSiteManager::insert_file(const std::string& path, CError& status)
{
    // The entry goes into the tree before the disk is asked. When the file is not found on disk,
    // the result is false but the entry stays in the tree, without attributes, times or size; the
    // disk error itself is not passed on in status.
    m_directory.insert_file(path, status);
    std::string full;
    join_path(base_url(), path, full);
    CDirectory find;
    CError find_status;
    if (!find.initialize_entry(full, find_status))
        return false;
    // A path that turns out to be a folder is recorded with size 0, so that it adds nothing of its
    // own to sums of file sizes.
    m_directory.set_all(path, find.attribute_flags(), find.create_time(), find.write_time(),
                        find.is_directory() ? 0 : find.size(), status);
    return true;
}

// Adds a folder under its tree key, which ends in a slash and is lower case where case does not
// matter: "Docs" becomes "docs/". The result is true even when the folder is not on disk; it then
// has no attributes or times.
bool CSiteManager::insert_directory(std::string path, CError& status)
{
    with_trailing_slash(path);
    lower_unless_case_sensitive(path);
    m_directory.insert_directory(path, status);
    // The folder's own values, not those of its entries.
    std::string full;
    join_path(base_url(), path, full);
    // The disk lookup needs the name of the folder without its closing separator. The size test
    // keeps a lone "/" from being emptied.
    while (full.size() > 1 && (full.back() == '/' || full.back() == '\\'))
        full.pop_back();
    CDirectory find;
    CError find_status;
    if (find.initialize_entry(full, find_status))
        m_directory.set_all(path, find.attribute_flags(), find.create_time(), find.write_time(), 0,
                            status);
    return true;
}

bool CSiteManager::remove_from_directory(const std::string& path, CError& status, bool with_graph)
{
    // The tree removes from the graph as well only when it is handed one, so a null graph means
    // that the link graph is left untouched.
    return m_directory.remove(path, status, with_graph ? m_graph.get() : nullptr);
}

// Both names are brought to the form that insert_directory uses for its keys, since a name without
// the slash or in another case would not match the stored folder. The graph goes along so that
// tree and graph are renamed in one call. renamed is emptied first and so describes this rename
// alone.
bool CSiteManager::rename_in_directory(std::string old_folder, std::string new_folder,
                                       CRenameMap& renamed, CError& status)
{
    with_trailing_slash(old_folder);
    with_trailing_slash(new_folder);
    lower_unless_case_sensitive(old_folder);
    lower_unless_case_sensitive(new_folder);
    renamed.clear();
    return m_directory.rename_path(old_folder, new_folder, renamed, status, m_graph.get());
}

bool CSiteManager::set_current_directory(std::string folder, CError& status)
{
    lower_path_unless_case_sensitive(folder);
    with_trailing_slash(folder);
    return m_directory.set_current_directory(std::move(folder), status);
}

// path is a copy, so neither the lowering nor the search changes the string of the caller, who
// learns the outcome from the result and status.
bool CSiteManager::first_file_in(std::string path, CError& status)
{
    lower_unless_case_sensitive(path);
    return m_directory.next_file(path, status);
}

// text is overwritten in both cases: it is empty when the result is false.
bool CSiteManager::has_virus_text(const std::string& path, std::string& text) const
{
    text = file_text_of(path);
    return !text.empty();
}

void CSiteManager::set_file_text(std::string path, const std::string& text)
{
    // Slashes are unified before the base is cut off, so that a path written with backslashes can
    // match the base address. The tree call takes the text first and the path second.
    to_forward_slashes(path);
    make_site_relative(base_url(), path);
    m_directory.set_virus_name(text, path);
}

bool CSiteManager::directory_lookup(std::string path) const
{
    make_site_relative(site_root(), path);
    return m_directory.contains(path);
}

bool CSiteManager::mark_for_deployment(const std::string& path, int mark, CError& status)
{
    // The graph marks its own nodes one by one, so a folder's entries are not marked with it.
    return m_directory.mark_for_deployment(path, mark, status, true);
}

// ---- Forwards to the graph -------------------------------------------------------------------

bool CSiteManager::links_to(const std::string& page, const std::string& address) const
{
    // The graph takes the address first and the page second, the reverse of this method. Both are
    // strings, so a swapped pair would compile and ask the opposite question.
    return m_graph->links_to(address, page);
}

bool CSiteManager::has_inbound_links(const std::string& address, CError& status,
                                     const CFilter& filter) const
{
    return m_graph->has_inbound_links(address, status, filter);
}

bool CSiteManager::has_outbound_links(const std::string& address, CError& status,
                                      const CFilter& filter) const
{
    return m_graph->has_outbound_links(address, status, filter);
}

// The list queries from here on empty out before they ask, because the graph appends to the list
// it is given. The nodes are plain pointers owned by the graph: a caller that reads them while
// nodes may be removed has to hold the graph's lock around the query and the reading, as
// site_totals does.
void CSiteManager::orphan_files(NodeList& out, const CFilter& filter) const
{
    out.clear();
    m_graph->orphan_nodes(out, filter);
}

void CSiteManager::permanently_moved_pages(NodeList& out, const CFilter& filter) const
{
    out.clear();
    m_graph->moved_nodes(out, filter);
}

void CSiteManager::files_with_viruses(NodeList& out, const CFilter& filter) const
{
    out.clear();
    m_graph->virus_nodes(out, filter);
}

void CSiteManager::html_pages(NodeList& out, const CFilter& filter) const
{
    out.clear();
    m_graph->page_nodes(out, filter);
}

void CSiteManager::outbound_nodes_of(const std::string& page, NodeList& out, CError& status,
                                     const CFilter& filter) const
{
    out.clear();
    m_graph->outbound_nodes_of(page, out, filter, status);
}

void CSiteManager::contained_nodes_of(const std::string& page, NodeList& out, CError& status,
                                      const CFilter& filter) const
{
    out.clear();
    m_graph->contained_nodes_of(page, out, filter, status);
}

void CSiteManager::frame_nodes_of(const std::string& page, NodeList& out, CError& status,
                                  const CFilter& filter) const
{
    out.clear();
    m_graph->frame_nodes_of(page, out, filter, status);
}

void CSiteManager::outbound_and_contained_nodes_of(const std::string& page, NodeList& out,
                                                   CError& status, const CFilter& filter) const
{
    out.clear();
    // One hold of the lock, so the two lists describe the same state of the page.
    const auto lock = m_graph->lock();
    m_graph->outbound_nodes_of(page, out, filter, status);
    m_graph->contained_nodes_of(page, out, filter, status);
}

void CSiteManager::all_nodes_of(const std::string& page, NodeList& out, CError& status,
                                const CFilter& filter) const
{
    out.clear();
    // The three calls append to the same list under one hold of the lock, so frames, outbound
    // links and contained files belong to the same state of the page. The order in out is frames
    // first, contained files last.
    const auto lock = m_graph->lock();
    m_graph->frame_nodes_of(page, out, filter, status);
    m_graph->outbound_nodes_of(page, out, filter, status);
    m_graph->contained_nodes_of(page, out, filter, status);
}

void CSiteManager::inbound_nodes_of(NodeList& out, const std::string& address,
                                    const CFilter& filter) const
{
    out.clear();
    m_graph->inbound_nodes_of(address, out, filter);
}

bool CSiteManager::locals_calls_with_params_of(NodeList& out, const std::string& page,
                                               CError& status) const
{
    out.clear();
    return m_graph->locals_calls_with_params_of(page, out, status);
}

bool CSiteManager::set_local_calls_with_params(const std::string& page, const NodeList& calls)
{
    CError ignored; // an unknown page has nothing to replace
    return m_graph->set_local_calls_with_params(page, calls, ignored);
}

void CSiteManager::filtered_nodes(NodeList& out, const CFilter& filter, bool in_scope) const
{
    out.clear();
    m_graph->filtered_nodes(out, filter, in_scope);
}

void CSiteManager::nodes_with_deploy_status(NodeList& out, const std::string& text,
                                            const CFilter& filter) const
{
    out.clear();
    m_graph->nodes_with_deploy_status(out, text, filter);
}

void CSiteManager::tessal_failures(NodeList& out) const
{
    out.clear();
    m_graph->nodes_with_tessals(out);
}

void CSiteManager::copy_global_tessals(TessalList& out) const
{
    // Unlike the node queries, nothing is emptied here before the graph is asked.
    m_graph->copy_global_tessals(out);
}

void CSiteManager::nodes_marked_for_deployment(NodeList& out) const
{
    out.clear();
    m_graph->nodes_marked_for_deployment(out);
}

// The answer is the graph's inbound count for the address and not a plain yes or no; a caller that
// uses it as a condition tests for a count above zero.
std::size_t CSiteManager::node_exists(const std::string& address) const
{
    return m_graph->inbound_count(address);
}

// Takes the node itself and not an address, so the caller has to make sure that the node is not
// removed during the call.
void CSiteManager::count_link_kinds(const CGraphNode* node, std::int64_t& internal,
                                    std::int64_t& external) const
{
    m_graph->count_internal_external(node, internal, external);
}

bool CSiteManager::is_broken(const std::string& address) const
{
    return m_graph->is_broken(address);
}

bool CSiteManager::has_broken_links(const std::string& address) const
{
    return m_graph->has_broken_links(address);
}

bool CSiteManager::is_moved(const std::string& address) const
{
    return m_graph->is_moved(address);
}

int CSiteManager::http_status_of(const std::string& address) const
{
    return m_graph->http_status_of(address);
}

int CSiteManager::failure_kind_of(const std::string& address) const
{
    return m_graph->failure_kind_of(address);
}

void CSiteManager::image_data_of(const std::string& address, CImageData& out) const
{
    m_graph->image_data_of(address, out);
}

void CSiteManager::quorset_entries_of(const std::string& page, CopyableStringList& out) const
{
    m_graph->quorset_entries_of(page, out);
}

void CSiteManager::add_quorset_entry(const std::string& page, const CElement& link, bool posted)
{
    m_graph->add_quorset_entry(page, link, posted);
}

void CSiteManager::remove_quorset_entry(const std::string& page, const std::string& entry)
{
    m_graph->remove_quorset_entry(page, entry);
}

bool CSiteManager::is_posted(const std::string& address) const
{
    return m_graph->is_posted(address);
}

std::int32_t CSiteManager::quorset_flag_of(const std::string& page) const
{
    return m_graph->quorset_flag_of(page);
}

bool CSiteManager::has_quorset_entries(const std::string& page) const
{
    return m_graph->has_quorset_entries(page);
}

void CSiteManager::toggle_quorset_flag(const std::string& page)
{
    m_graph->toggle_quorset_flag(page);
}

std::string CSiteManager::redirect_target_of(const std::string& address, CError& status) const
{
    // The target starts empty and is returned whatever status says, so status has to be looked at
    // before an empty string is taken for an answer.
    std::string target;
    m_graph->get_redirected_location(target, address, status);
    return target;
}

void CSiteManager::alias_names_of(const std::string& address, std::vector<std::string>& out,
                                  CError& status) const
{
    out.clear();
    m_graph->alias_names_of(address, out, status);
}

NodeState CSiteManager::state_of(const std::string& address) const
{
    return m_graph->state_of(address);
}

CGraphNode* CSiteManager::reroot(CGraphNode* node, const std::string& location)
{
    return m_graph->reroot(node, location);
}

void CSiteManager::set_tessals(const std::string& address, const TessalList& rules)
{
    m_graph->set_tessals(address, rules);
}

int CSiteManager::tessal_result_of(const std::string& address) const
{
    return m_graph->tessal_result_of(address);
}

bool CSiteManager::mark_by_deploy_status(const std::string& text, CError& status)
{
    return m_graph->mark_by_deploy_status(text, status);
}

// ---- Totals ------------------------------------------------------------------------------------

void CSiteManager::site_totals(CSiteTotals& totals) const
{
    namespace et = element_type;
    // One hold of the main lock from the choice of the nodes to the last field read, so no
    // node can be dropped in between.
    const auto lock = m_graph->lock();
    NodeList nodes;
    m_graph->filtered_nodes(nodes, all_elements_filter, false);
    for (const CGraphNode* node : nodes)
    {
        // Counts failed rules, not pages: a node with three failed rules adds 3. Empty entries in
        // the list are skipped.
        for (const auto& tessal : node->tessals())
            totals.failed_tessals += tessal && tessal->result == kTessalFailed ? 1 : 0;
        const CElement& e = node->element;
        // Broken links are counted before the external ones are set aside, so a broken external
        // link adds to both broken and external_links.
        if (e.get_link_status() == kLinkBroken)
            ++totals.broken;
        // An external element counts as a link and nothing more; the file, page and image totals
        // below cover the site's own elements.
        if (e.is_external())
        {
            ++totals.external_links;
            continue;
        }
        const bool found = e.get_link_status() == kLinkFound;
        const int type = e.get_type();
        switch (type)
        {
        // An image that was not found is no file of the site. It has been counted under broken
        // already if its status says so.
        case et::kGIF:
        case et::kJPEG:
            if (found)
            {
                ++totals.files;
                ++(type == et::kGIF ? totals.gif_images : totals.jpeg_images);
            }
            break;
        // Mail links are counted whatever their status, since there is no file to be found behind
        // them.
        case et::kMailto:
            ++totals.mail_links;
            break;
        case et::kHTMLPage:
        case et::kBookmark:
        case et::kType23:
        case et::kCGI:
        {
            if (!found)
                break;
            ++totals.files;
            // The output of a CGI program counts as a file and for its content flags, but not as a
            // page, so files can grow where pages does not.
            if (type != et::kCGI)
                ++totals.pages;
            // One page can add to several of these totals: a page with a form and JavaScript adds
            // 1 to forms and 1 to javascript.
            const std::int32_t flags = e.get_content_flags();
            totals.forms += (flags & kContentForm) != 0 ? 1 : 0;
            totals.frames += (flags & kContentFrames) != 0 ? 1 : 0;
            totals.applets += (flags & kContentApplet) != 0 ? 1 : 0;
            totals.javascript += (flags & kContentJavaScript) != 0 ? 1 : 0;
            totals.vbscript += (flags & kContentVBScript) != 0 ? 1 : 0;
            totals.activex += (flags & kContentActiveX) != 0 ? 1 : 0;
            // Active content needs at least one flag set and none of the three excluded ones. A
            // page with only a form counts; a page with a form and frames adds to forms and frames
            // but not here.
            if (flags != 0 &&
                (flags & (kContentFrames | kContentPasswordProtected | kContentForbidden)) == 0)
                ++totals.active_content;
            break;
        }
        // These kinds add to no file or page total, even when their status is found.
        case et::kGopher:
        case et::kFolder:
        case et::kNews:
        case et::kTelnet:
            break;
        default:
            if (found && !e.is_never_fetched()) // a "tel:" or "file:" link is no file
                ++totals.files;
            break;
        }
    }
}

void CSiteManager::refresh_statistics(
    std::array<std::int64_t, kSiteStatisticsCount>& counters) const
{
    namespace st = site_statistic;
    // site_totals adds to what it is given and does not clear it, so it needs a fresh object. The
    // counters are assigned, not added to, so a repeated call does not count anything twice.
    CSiteTotals t;
    site_totals(t);
    // By name: the totals come in another order than the counters.
    counters[st::kMailtoLinks] = t.mail_links;
    counters[st::kExternalLinks] = t.external_links;
    counters[st::kInternalPages] = t.pages;
    counters[st::kInternalFiles] = t.files;
    counters[st::kBrokenLinks] = t.broken;
    counters[st::kJPEGImages] = t.jpeg_images;
    counters[st::kGIFImages] = t.gif_images;
    counters[st::kFormPages] = t.forms;
    counters[st::kFramePages] = t.frames;
    counters[st::kJavaScriptPages] = t.javascript;
    counters[st::kAppletPages] = t.applets;
    counters[st::kVBScriptPages] = t.vbscript;
    counters[st::kActiveXPages] = t.activex;
    counters[st::kActiveContentPages] = t.active_content;
}

// An address that the graph does not know gives kLinkUnchecked, the same answer as for a node that
// has not been checked yet.
int CSiteManager::link_status_of(const std::string& address) const
{
    const auto lock = m_graph->lock();
    const CGraphNode* node = m_graph->lookup(address);
    return node == nullptr ? kLinkUnchecked : node->element.get_link_status();
}

bool CSiteManager::element_of(const std::string& address, CElement& element, CError& status) const
{
    std::string lowered = address;
    lower_path_unless_case_sensitive(lowered);
    bool found = false;
    // The lowered form is tried first, then the address as given, for nodes stored with their case
    // kept. element is overwritten by each try, so it holds nothing useful when the result is
    // false; status then names the lowered form.
    element = m_graph->element_of(lowered, found);
    if (!found)
        element = m_graph->element_of(address, found);
    if (!found)
        status.set(CError::kKeyNotFound, "CSiteManager", "element_of", lowered);
    return found;
}

// Adds up the bytes needed to show a page. For a 2 KB frameset with frame A (10 KB) and frame B
// (20 KB), both showing the same 5 KB image, the sum is 2 + 10 + 5 + 20 + 5 = 42 KB: files are
// told apart per page, not across frames.
std::uint64_t CSiteManager::total_page_size(const std::string& address) const
{
    // Under the graph's main lock; the tree's lock comes after it. Each page is summed once, so
    // framesets that frame each other end, and frames are followed without recursion.
    const auto lock = m_graph->lock();
    // The size in the tree counts even when the graph has no node for the address; the sum is then
    // just this file.
    std::uint64_t total = m_directory.file_size_of(address);
    const CGraphNode* start = m_graph->lookup(address);
    if (start == nullptr)
        return total;
    // The start is put in as already summed, because its size is in total. A frame that leads back
    // to it is therefore not queued again.
    std::unordered_set<const CGraphNode*> summed{start};
    std::vector<const CGraphNode*> pending{start};
    while (!pending.empty())
    {
        const CGraphNode* page = pending.back();
        pending.pop_back();
        // Only the start is skipped here; every other page gets its own size added when it is
        // taken from the list.
        if (page != start)
            total += m_directory.file_size_of(page->path());
        bool has_frames = false;
        bool frames_itself = false;
        for (const CGraphNode* frame : page->frames)
        {
            if (kFoundInternal.excludes(frame->element))
                continue;
            has_frames = true;
            if (frame == page)
                frames_itself = true;
            else if (summed.insert(frame).second)
                pending.push_back(frame);
        }
        // The contained files of a frameset are left out and only those of its framed pages count.
        // A page that frames itself is both, so its files are added too.
        if (has_frames && !frames_itself)
            continue;
        // A new set for each page: an image used five times on one page is added once.
        std::unordered_set<const CGraphNode*> counted;
        for (const CGraphNode* file : page->contained)
        {
            if (!kFoundInternal.excludes(file->element) && counted.insert(file).second)
                total += m_directory.file_size_of(file->path());
        }
    }
    return total;
}

// Counts internal targets of any status, broken ones included, among the frames, links and
// contained files together. An unknown page gives an empty list and so 0.
std::int64_t CSiteManager::count_internal_links(const std::string& address) const
{
    NodeList targets;
    CError ignored;
    all_nodes_of(address, targets, ignored, kAnyInternal);
    return static_cast<std::int64_t>(targets.size());
}

std::int64_t CSiteManager::count_contained_of(const std::string& address) const
{
    NodeList targets;
    CError ignored;
    // Only files that were found count here, whereas count_internal_links takes every status.
    contained_nodes_of(address, targets, ignored, kFoundInternal);
    return static_cast<std::int64_t>(targets.size());
}

std::int64_t CSiteManager::count_external_links(const std::string& address) const
{
    NodeList targets;
    CError ignored;
    all_nodes_of(address, targets, ignored, kAnyExternal);
    return static_cast<std::int64_t>(targets.size());
}

// Computes both averages from the totals of the tree, which are fetched before the statistics lock
// is taken. With 10 s of transfer for 204800 bytes (200 KB) the rate is 0.05 s per KB; with 30 s
// of response over 60 timed files the time per file is 0.5 s.
void CSiteManager::update_transfer_rate()
{
    const double size = m_directory.total_size();
    // Whole seconds: 1999 ms count as 1, and anything below 1000 ms as 0, which leaves both
    // averages at 0 below.
    const std::int64_t transfer_seconds = m_directory.total_transfer_ms() / 1000;
    const std::int64_t response_seconds = m_directory.total_response_ms() / 1000;
    const std::int64_t timed = m_directory.timed_file_count();
    const std::lock_guard lock(m_statistics_lock);
    // The zeros and the new values are written under one hold of the lock, so a reader on another
    // thread does not see the zeros in passing.
    m_transfer_rate = 0;
    m_time_per_file = 0;
    // An empty tree or no timed file would divide by zero.
    if (transfer_seconds == 0 || size <= 0)
        return;
    m_transfer_rate = static_cast<float>(static_cast<double>(transfer_seconds) / (size / 1024.0));
    if (timed > 0)
        m_time_per_file =
            static_cast<float>(static_cast<double>(response_seconds) / static_cast<double>(timed));
}

// Seconds per kilobyte, so a smaller value means a faster site; 0 means that nothing could be
// computed.
float CSiteManager::transfer_rate() const
{
    const std::lock_guard lock(m_statistics_lock);
    return m_transfer_rate;
}

float CSiteManager::average_time_per_file() const
{
    const std::lock_guard lock(m_statistics_lock);
    return m_time_per_file;
}

// Gives 1 or 0 after three tests: equal names, b redirecting to a, and equal names once the
// queries are cut off. Only the redirect of b is followed, so swapping the arguments can change
// the answer.
int CSiteManager::is_same_page(const std::string& a, const std::string& b) const
{
    if (compare_names(a, b) == 0)
        return 1;
    if (m_graph->state_of(b) == NodeState::Redirect)
    {
        std::string target;
        CError ignored;
        m_graph->get_redirected_location(target, b, ignored);
        if (target == a)
            return 1;
    }
    const std::size_t query_a = a.find('?');
    const std::size_t query_b = b.find('?');
    // Without a query on either side the last test would repeat the first one.
    if (query_a == std::string::npos && query_b == std::string::npos)
        return 0;
    // A side without a query keeps its whole length, as a length of npos takes everything.
    // "x.asp?id=1" and "x.asp" give 1, and so do "x.asp?id=1" and "x.asp?id=2".
    return compare_names(std::string_view(a).substr(0, query_a),
                         std::string_view(b).substr(0, query_b)) == 0
               ? 1
               : 0;
}

// ---- Reading pages again -----------------------------------------------------------------------

bool CSiteManager::refresh(std::vector<std::string>& addresses, CError& status)
{
    // Refused in any other parsing state, with addresses left as they were.
    if (parsing_state() != 3)
    {
        status.set(CError::kRefreshImpossible, "CSiteManager", "refresh", "UNKNOWN");
        return false;
    }
    const std::string base = base_url();
    // Goes from the back so that erasing an entry does not shift those still to be visited. What
    // stays in addresses is the site-relative path of each page that the graph knows.
    for (std::size_t i = addresses.size(); i-- > 0;)
    {
        std::string path = addresses[i];
        make_site_relative(base, path);
        const auto lock = m_graph->lock();
        if (CGraphNode* node = m_graph->lookup(path))
        {
            node->read_again = 1;
            addresses[i] = std::move(path);
        }
        else
            addresses.erase(addresses.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Rebuilding runs without the lock held here, because rebuild_node reads a file before it
    // takes the lock. Addresses that cannot be rebuilt are dropped from the list, and their errors
    // are not reported.
    for (std::size_t i = addresses.size(); i-- > 0;)
    {
        CError rebuild_status;
        if (rebuild_node(addresses[i], rebuild_status) == nullptr)
            addresses.erase(addresses.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Having nothing left to read still counts as success, so the caller has to look at addresses
    // to learn what is being read again.
    if (addresses.empty())
        return true;
    {
        // The count starts over before the first page is queued; set later, it could wipe out
        // pages already processed.
        const std::lock_guard lock(m_counters_lock);
        m_processed = 0;
    }
    m_graph->resume_scanning();
    m_graph->set_queueing_enabled(true);
    for (const std::string& address : addresses)
    {
        const auto lock = m_graph->lock();
        // Looked up afresh, since the rebuild may have put another node in place of the one marked
        // above. A node that is Done, such as a mail link, has nothing to fetch and is not queued.
        CGraphNode* node = m_graph->lookup(address);
        if (node == nullptr || node->state == NodeState::Done)
            continue;
        node->read_again = 1;
        m_graph->enqueue(node, true);
    }
    return true;
}

// Puts a page back to its unread state: copies what must survive, picks the state for its type,
// removes the old node and fills a new or remaining one. Returns null when the address is unknown,
// robots rules exclude it or memory runs out. refresh uses the pointer only as a yes or no and
// looks the node up again under the lock.
CGraphNode* CSiteManager::rebuild_node(std::string address, CError& /*status*/)
{
    namespace et = element_type;
    make_site_relative(base_url(), address);

    CElement element;
    std::int32_t posted = 0;
    std::uint32_t level = kUnreachedLevel;
    std::vector<std::string> aliases;
    {
        const auto lock = m_graph->lock();
        const CGraphNode* node = m_graph->lookup(address);
        if (node == nullptr || node->element.is_robots_excluded())
            return nullptr;
        // The lookup can reach a node by another name than its path, so the path replaces the
        // address before it serves as the key for the removal.
        address = node->path();
        element = node->element;
        posted = node->posted;
        level = node->level;
        aliases = node->alias_names();
    }
    // A bookmark is treated as the page it lies in, so that the tests below see an HTML page.
    if (element.get_type() == et::kBookmark)
        element.set_type(et::kHTMLPage);

    // A Net.Data macro that had alias names stands for the first of them again.
    const bool macro_alias = element.get_type() == et::kNetData && !aliases.empty();
    // With path "m.d2w" and aliases "a" and "b", the key becomes "a" and the element takes that
    // path. For every other node the key is its own path.
    const std::string key = macro_alias ? aliases.front() : address;
    if (macro_alias)
        element.set_path(key);

    const bool over_http = access_mode() == kAccessHTTP;
    const int type = element.get_type();
    // Plain fetching is the default for whatever no branch below claims, such as a Word document
    // when no word processor is available. An op of -1 means that no statistic is published.
    NodeState state = NodeState::ToFetch;
    int op = -1;
    bool with_tessals = false;
    if (element.is_parsable_page(over_http ? 1 : 0))
    {
        state = NodeState::ToParse;
        with_tessals = true;
        // A local page is announced only when it is read from a folder and its key has no query.
        if (access_mode() == kAccessLocalFolder && key.find('?') == std::string::npos)
            op = kStatLocalPage;
    }
    else if (element.is_never_fetched())
    {
        state = NodeState::Done;
        if (type == et::kMailto)
            op = kStatMailLink;
    }
    else if (type == et::kImageMap)
    {
        state = NodeState::ImageMap;
        with_tessals = true;
        op = kStatFile;
    }
    else if (type == et::kWordDocument && m_graph->is_word_processor_available())
    {
        state = NodeState::WordDocument;
        op = kStatFile;
    }

    // The Tessal file is read before the graph's lock is taken.
    TessalList tessals;
    if (with_tessals)
    {
        std::string path;
        CError tessal_status;
        load_tessals(key, tessals, path, tessal_status);
    }

    // The lock was free while the file was read, so nothing looked up earlier is relied on: the
    // graph is searched again, and removal, takeover and registration happen in this one hold.
    const auto lock = m_graph->lock();
    m_graph->remove_node(address);
    // A node still linked from other pages stays, broken, and is taken over: it was counted
    // as broken when it was removed.
    if (const CGraphNode* left = m_graph->lookup(address);
        left != nullptr && left->path() == address &&
        left->element.get_link_status() == kLinkBroken)
        publish_stat(kStatBrokenLinkFewer);
    CGraphNode* node = m_graph->lookup(key);
    if (node != nullptr && node->path() != key)
        node = nullptr; // another node's redirect: a node of its own takes the key
    // Owns the new node until register_node takes it over. It stays empty when an existing node is
    // reused, which is how the code below knows whether to register.
    std::unique_ptr<CGraphNode> created;
    if (node == nullptr)
    {
        try
        {
            created = std::make_unique<CGraphNode>();
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        node = created.get();
    }
    node->level = level;
    node->element = element;
    node->posted = posted;
    // A macro now filed under its first alias does not get the old alias names back.
    if (!macro_alias)
    {
        for (const std::string& alias : aliases)
        {
            // A node that was taken over may still have some of its names, so only the missing
            // ones are added.
            if (!node->has_alias_name(alias))
                node->own_alias_names().push_back(alias);
        }
    }
    node->state = state;
    node->own_tessals() = std::move(tessals);
    node->attempts = 0;
    // Registered only once its fields are filled in, so the graph receives a complete node. The
    // pointer that register_node returns is the one to use from here on.
    if (created)
        node = m_graph->register_node(std::move(created));
    if (op >= 0)
        publish_stat(op);
    return node;
}

// Reads a single node at once on the calling thread, where refresh queues its pages. status has to
// be clear on entry: an error left in it would keep a page from being processed and make the
// result false.
bool CSiteManager::refresh_node(CGraphNode* node, CError& status)
{
    if (node == nullptr)
        return false;
    if (parsing_state() != 3)
    {
        status.set(CError::kRefreshImpossible, "CSiteManager", "refresh_node", "UNKNOWN");
        return false;
    }
    std::unique_ptr<CParse> parser;
    try
    {
        parser = std::make_unique<CParse>();
    }
    catch (CError* error)
    {
        status = *error;
        return false;
    }
    catch (const std::bad_alloc&)
    {
        status.set(CError::kOutOfMemory, "CSiteManager", "refresh_node", "UNKNOWN");
        return false;
    }

    int type = 0;
    std::string path;
    bool server_side = false;
    {
        // Copied under the lock, which is then released so that opening the file or address does
        // not hold up the graph.
        const auto lock = m_graph->lock();
        type = node->element.get_type();
        path = node->path();
        server_side = node->element.is_server_side();
    }
    std::string full;
    join_path(base_url(), path, full);

    // Queueing stays off until the node has been processed. No return lies between here and the
    // call that turns it on again; one added there would have to turn it on first.
    m_graph->set_queueing_enabled(false);
    m_graph->resume_scanning();
    if (type == element_type::kImageMap)
    {
        parser->set_reading_mode(CParse::kReadImageMap);
        if (parser->open(full, status))
            m_graph->process_image_map(node, *parser, status);
    }
    else if (type == element_type::kWordDocument)
    {
        parser->set_reading_mode(CParse::kReadDocument);
        if (parser->open(full, status))
            m_graph->process_word_document(node, *parser, status);
    }
    else
    {
        // A server-side page is fetched through the web server, because the file on disk holds its
        // source and not the output that visitors get. Other pages are opened by URL or as a file,
        // depending on the base address.
        if (server_side)
        {
            std::string url;
            join_path(get_internet_site_root(), path, url);
            parser->open_url(url, status);
        }
        else if (is_http_url(full))
            parser->open_url(full, status);
        else
            parser->open(full, status);
        if (status.ok())
            m_graph->process_page(node, *parser, status);
    }
    m_graph->set_queueing_enabled(true);
    // The outcome of closing goes into its own object so that it cannot replace the result of the
    // read in status.
    CError ignored;
    parser->close(ignored);
    return status.ok();
}

// A node is in scope when the given pass missed it and it is something to fetch from the site
// itself; mail links and external elements are out whatever their level.
bool node_in_scope(const CGraphNode& node, std::int32_t level_pass)
{
    return node.is_missed_by_pass(level_pass) && !node.element.is_never_fetched() &&
           !node.element.is_external();
}
