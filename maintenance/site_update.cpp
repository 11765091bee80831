#include "maintenance/site_update.h"

#include "maintenance/site_files.h"
#include "maintenance/site_operations.h"

#include "core/element.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace
{
std::string trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/// The element a file of the site has when the folder walk enters it.
CElement file_element(const std::string& path)
{
    CElement element;
    element.set_path(path);
    element.set_type_from_extension(url_extension(path));
    element.set_link_status(kLinkFound);
    return element;
}

/// The item's files as they stand now below to (itself when it is a file), each with the path
/// it had below from.
std::vector<std::pair<std::string, std::string>>
files_moved(const CSiteContext& site, const std::string& from, const std::string& to)
{
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    if (!fs::is_directory(site.root + to, ec))
        return {{from, to}};
    for (const std::string& file : site_file_list(site.root + to))
        files.emplace_back(from + file, to + file);
    return files;
}

/// The pages whose links lead to the path, by their site paths.
void add_linking_pages(const CSiteManager& manager, const std::string& path,
                       std::set<std::string>& pages)
{
    NodeList linking;
    manager.inbound_nodes_of(linking, path, all_elements_filter);
    const std::string base = manager.base_url();
    const auto lock = manager.graph().lock();
    for (const CGraphNode* node : linking)
    {
        std::string page = node->path();
        make_site_relative(base, page);
        pages.insert(page.substr(0, page.find('?')));
    }
}

void follow_move(const CSiteContext& site, CSiteManager& manager, const std::string& from,
                 const std::string& to, std::set<std::string>& pages)
{
    CError status;
    CRenameMap renamed;
    std::error_code ec;
    const bool folder = fs::is_directory(site.root + to, ec);
    const bool known = folder ? manager.rename_in_directory(from, to, renamed, status)
                              : manager.remote_directory().rename_path(from, to, renamed, status,
                                                                       &manager.graph());
    for (const auto& [old_path, new_path] : files_moved(site, from, to))
    {
        if (!known)
        {
            // The tree did not have it: the graph's node moves on its own.
            manager.graph().move_node(old_path, file_element(new_path));
            manager.graph().remove_node(old_path);
        }
        CError ignored;
        manager.insert_file(new_path, ignored);
        // Pages whose links were left as they were now point at a file that is gone.
        add_linking_pages(manager, new_path, pages);
    }
}

void follow_copy(const CSiteContext& site, CSiteManager& manager, const std::string& from,
                 const std::string& to)
{
    for (const auto& [source, copy] : files_moved(site, from, to))
    {
        bool found = false;
        const CElement original = manager.graph().element_of(source, found);
        CError status;
        if (found)
        {
            CElement element = original;
            element.set_path(copy);
            manager.graph().copy_node(original, element);
        }
        else
            manager.graph().node_for_element(file_element(copy), status, false);
        manager.insert_file(copy, status);
    }
}

void follow_delete(CSiteManager& manager, const std::string& path)
{
    CError status;
    if (manager.has_file_record(path + "/"))
        manager.remove_from_directory(path + "/", status, true);
    else if (!manager.remove_from_directory(path, status, true))
        manager.graph().remove_node(path);
}

/// Reads the page again in place; a page the graph does not know yet (a stub page) is entered
/// first, as the folder walk enters a file.
bool read_again(CSiteManager& manager, const std::string& page, CError& status)
{
    CError ignored;
    manager.insert_file(page, ignored);
    if (manager.graph().lookup(page) == nullptr &&
        manager.graph().node_for_element(file_element(page), status, false) == nullptr)
        return false;
    CGraphNode* node = manager.rebuild_node(page, ignored);
    return node == nullptr || manager.refresh_node(node, status);
}

/// The links the re-read pages have to addresses the graph did not know: a fresh read checks
/// them on disk, and so does this (a folder's default page is left to the next read).
void check_new_targets(const CSiteContext& site, CSiteManager& manager)
{
    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    const auto lock = manager.graph().lock();
    for (CGraphNode* node : nodes)
    {
        const std::string path = node->path();
        if (node->element.get_link_status() != kLinkUnchecked || node->element.is_external() ||
            node->state == NodeState::Done || node->state == NodeState::Redirect ||
            !is_site_path(path))
            continue;
        std::error_code ec;
        const fs::file_status on_disk = fs::status(site.root + path, ec);
        if (fs::is_directory(on_disk))
            continue;
        node->element.set_link_status(fs::is_regular_file(on_disk) ? kLinkFound : kLinkBroken);
        node->state = NodeState::Done;
    }
}

bool step_done(const COperationResult& result, std::string_view verb)
{
    return !result.done.empty() && result.done.front().starts_with(verb);
}
} // namespace

bool update_site_after(const CSiteContext& site, CSiteManager& manager, const CSiteChange& change,
                       const COperationResult& result, CError& status)
{
    if (manager.parsing_state() != 3)
    {
        status.set(CError::kRefreshImpossible, "CSiteManager", "refresh", "UNKNOWN");
        return false;
    }
    const std::string from = trimmed(change.from);
    const std::string to = trimmed(change.to);
    std::set<std::string> pages;
    switch (change.kind)
    {
    case CSiteChange::Kind::Move:
        if (step_done(result, "Moved"))
            follow_move(site, manager, from, to, pages);
        break;
    case CSiteChange::Kind::Copy:
        if (step_done(result, "Copied"))
            follow_copy(site, manager, from, to);
        break;
    case CSiteChange::Kind::Delete:
        if (step_done(result, "Deleted"))
            follow_delete(manager, from);
        break;
    case CSiteChange::Kind::Rewrite:
        break;
    }
    pages.insert(result.pages.begin(), result.pages.end());
    bool ok = true;
    for (const std::string& page : pages)
    {
        std::error_code ec;
        if (!is_site_path(page) || !fs::is_regular_file(site.root + page, ec))
            continue;
        CError page_status;
        if (!read_again(manager, page, page_status) && ok)
        {
            status = page_status;
            ok = false;
        }
    }
    check_new_targets(site, manager);
    return ok;
}
