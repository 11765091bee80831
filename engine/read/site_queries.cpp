// site_queries.cpp: the site manager's forwards to the deployment tree and the questions the views,
// the reports and the document ask of a read.
#include "engine/read/site_manager.h"

#include "core/element.h"
#include "core/filter.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/io/directory.h"
#include "engine/util/engine_utilities.h"

namespace
{
} // namespace

// ---- Deployment tree -------------------------------------------------------------------------

bool CSiteManager::insert_file(const std::string& path, CError& status)
{
    m_directory.insert_file(path, status);
    std::string full;
    join_path(base_url(), path, full);
    CDirectory find;
    CError find_status;
    if (!find.initialize_entry(full, find_status))
        return false;
    m_directory.set_all(path, find.attribute_flags(), find.create_time(), find.write_time(),
                        find.is_directory() ? 0 : find.size(), status);
    return true;
}

bool CSiteManager::insert_directory(std::string path, CError& status)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    lower_unless_case_sensitive(path);
    m_directory.insert_directory(path, status);
    // The folder's own values, not those of its entries.
    std::string full;
    join_path(base_url(), path, full);
    while (full.size() > 1 && (full.back() == '/' || full.back() == '\\'))
        full.pop_back();
    CDirectory find;
    CError find_status;
    if (find.initialize_entry(full, find_status))
        m_directory.set_all(path, find.attribute_flags(), find.create_time(), find.write_time(), 0,
                            status);
    return true;
}

bool CSiteManager::has_virus_text(const std::string& path, std::string& text) const
{
    text = file_text_of(path);
    return !text.empty();
}

bool CSiteManager::mark_for_deployment(const std::string& path, int mark, CError& status)
{
    // The graph marks its own nodes one by one, so a folder's entries are not marked with it.
    return m_directory.mark_for_deployment(path, mark, status, true);
}

// ---- Queries
// -------------------------------------------------------------------------------------

void CSiteManager::site_totals(CSiteTotals& totals) const
{
    namespace et = element_type;
    NodeList nodes;
    const auto lock = m_graph->lock(); // the nodes listed stay in the graph while they are read
    m_graph->filtered_nodes(nodes, all_elements_filter, false);
    for (const CGraphNode* node : nodes)
    {
        for (const auto& tessal : node->tessals)
            totals.failed_tessals += tessal && tessal->result == kTessalFailed ? 1 : 0;
        const CElement& e = node->element;
        if (e.get_link_status() == kLinkBroken)
            ++totals.broken;
        if (e.is_external())
        {
            ++totals.external_links;
            continue;
        }
        const bool found = e.get_link_status() == kLinkFound;
        const int type = e.get_type();
        switch (type)
        {
        case et::kGIF:
        case et::kJPEG:
            if (found)
            {
                ++totals.files;
                ++(type == et::kGIF ? totals.gif_images : totals.jpeg_images);
            }
            break;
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
            if (type != et::kCGI)
                ++totals.pages;
            const std::int32_t flags = e.get_content_flags();
            totals.forms += (flags & kContentForm) != 0 ? 1 : 0;
            totals.frames += (flags & kContentFrames) != 0 ? 1 : 0;
            totals.applets += (flags & kContentApplet) != 0 ? 1 : 0;
            totals.javascript += (flags & kContentJavaScript) != 0 ? 1 : 0;
            totals.vbscript += (flags & kContentVBScript) != 0 ? 1 : 0;
            totals.activex += (flags & kContentActiveX) != 0 ? 1 : 0;
            if (flags != 0 &&
                (flags & (kContentFrames | kContentPasswordProtected | kContentForbidden)) == 0)
                ++totals.active_content;
            break;
        }
        case et::kGopher:
        case et::kFolder:
        case et::kNews:
        case et::kTelnet:
            break;
        default:
            if (found)
                ++totals.files;
            break;
        }
    }
}

int CSiteManager::link_status_of(const std::string& address) const
{
    const auto lock = m_graph->lock();
    const CGraphNode* node = m_graph->lookup(address);
    return node == nullptr ? kLinkUnchecked : node->element.get_link_status();
}

bool CSiteManager::element_of(std::string address, CElement& element, CError& status) const
{
    std::string lowered = address;
    lower_path_unless_case_sensitive(lowered);
    bool found = false;
    element = m_graph->element_of(lowered, found);
    if (!found)
        element = m_graph->element_of(address, found);
    if (!found)
        status.set(CError::kKeyNotFound, "CSiteManager", "element_of", lowered);
    return found;
}

bool node_in_scope(const CGraphNode& node, std::int32_t level_pass)
{
    return node.is_missed_by_pass(level_pass) && !node.element.is_never_fetched() &&
           !node.element.is_external();
}
