// contributor_page.cpp: the managed site's contributor page: its address, the server actions
// noted from its requests and applied to the deployment tree and the link graph once the
// server's answer page has loaded.
#include "views/browser/contributor_page.h"

#include "core/link_values.h"
#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"
#include "views/browser/web_browser.h"
#include "views/main/plexarium_view.h"

namespace
{

// The size test has to come first: for a text shorter than the tail the subtraction would wrap
// around and substr would throw.
bool ends_with_no_case(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() &&
           equals_no_case(text.substr(text.size() - tail.size()), tail);
}

// Callers pass the address without its query, so a slash inside a query value cannot be taken for
// the end of the folder.
std::string file_name_of(const std::string& address)
{
    std::string folder;
    std::string name;
    split_url(address, folder, name);
    return name;
}

} // namespace

std::string contributor_page_address(const std::string& server_address,
                                     const std::vector<std::string>& selected_paths)
{
    std::string address;
    join_path(server_address, "Contributor/Default.asp", address);
    if (selected_paths.empty())
        return address;
    std::string bookmark = selected_paths.front();
    to_forward_slashes(bookmark);
    const std::string empty_label = load_string(665);
    // The label is the last path segment, and the erase starts one character before it to take the
    // separator too. "/docs/(no files)" has 16 characters and the label 10, so the cut at 5 leaves
    // "/docs"; "/(no files)" is cut at 0 and gives no bookmark.
    if (!empty_label.empty() && bookmark.size() > empty_label.size() &&
        bookmark.compare(bookmark.size() - empty_label.size(), empty_label.size(), empty_label) ==
            0)
        bookmark.erase(bookmark.size() - empty_label.size() - 1);
    escape_link_chars(bookmark);
    if (bookmark.size() > 1)
        address += "?Bookmark=" + bookmark;
    return address;
}

std::string query_value(const std::string& query, const std::string& name)
{
    // The name must start the query or follow an "&", so "Path=" is not found in "OldPath=".
    std::size_t at = 0;
    for (;;)
    {
        at = query.find(name, at);
        if (at == std::string::npos)
            return {};
        if (at == 0 || query[at - 1] == '&' || query[at - 1] == '?')
            break;
        at += name.size();
    }
    // For "Path=" in "OldPath=/a&Path=/b" the hit at 3 is rejected because a "d" stands before it.
    // The hit at 11 follows "&", so the value starts at 16 and is "/b".
    const std::size_t start = at + name.size();
    const std::size_t end = query.find('&', start);
    std::string value =
        query.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The value is cut at "&" before it is decoded, so an escaped "&" stays part of it. The plus
    // signs are turned first, because a "%2B" decoded earlier would become a blank: "a+b%2Bc"
    // gives "a b+c".
    plus_to_space(value);
    decode_link(value);
    return value;
}

bool is_managed_server_url(const std::string& server_address, const std::string& url)
{
    const std::string server = url_origin(server_address);
    // Without the test for an empty origin, two addresses that both lack one would compare as the
    // same server.
    return !server.empty() && server == url_origin(url);
}

bool parse_server_request(const std::string& address, CServerAction& action)
{
    action.clear();
    const std::size_t query_at = address.find('?');
    if (query_at == std::string::npos)
    {
        // An upload names no files in its request. Only the kind of action is noted here, and
        // apply_server_action reads the paths from the answer page's query.
        if (!ends_with_no_case(address, "Upload.asp"))
            return false;
        action.server_action = "PUBLISH";
        return true;
    }
    const std::string query = address.substr(query_at + 1);
    if (!equals_no_case(file_name_of(address.substr(0, query_at)), "Update.asp"))
        return false;
    action.server_action = query_value(query, "Action=");
    const std::string path = query_value(query, "Path=");
    if (action.server_action == "NEWFOLDER" || action.server_action == "DELETE")
    {
        // Path is the parent folder and Title the entry's name: "/docs" and "old" give
        // "/docs/old", and "/docs/old/" when IsFolder is "y" or "Y". An absent Path means the
        // root.
        join_path(path.empty() ? "/" : path, query_value(query, "Title="), action.action_path);
        if (equals_no_case(query_value(query, "IsFolder="), "Y"))
            action.action_path += "/";
    }
    else if (action.server_action == "FILEPROP")
        action.action_path = path;
    else if (action.server_action == "FOLDERPROP")
    {
        action.action_path = path;
        std::string folder;
        std::string name;
        // Title holds the folder's new name, which replaces the last segment of its path:
        // "/docs/old" with the title "new" gives "/docs/new".
        split_url(path, folder, name);
        join_path(folder, query_value(query, "Title="), action.action_new_path);
    }
    return true;
}

// ---- The view's side ------------------------------------------------------------------------

std::string CPlexariumView::contributor_page_address() const
{
    // The leading "::" picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::contributor_page_address(m_document.site().ManagedServerAddress,
                                      m_contributor_selection);
}

// Returns 1 when the request belongs to a server action, which makes before_navigate leave the
// caption, the address and the selected page alone. 0 lets it go on to follow_browser as ordinary
// browsing. For requests of frames the result is not used.
int CPlexariumView::note_server_request(const std::string& address, const std::string& post_data)
{
    const std::string& server = m_document.site().ManagedServerAddress;
    // The browser reports the server's redirect of an action's answer (a publish goes on to
    // the page that names the published files) as a request of its own: it continues the
    // noted action, which its page then completes.
    if (m_server_answer_loading && !m_server_action.empty() &&
        is_managed_server_url(server, address))
        return 1;
    // A request that does not continue the noted action drops it, so a page loaded later cannot
    // apply an action that was given up.
    m_server_action.clear();
    m_server_answer_loading = false;
    CSiteManager* manager = m_document.site_manager();
    if (address.find('?') == std::string::npos && !ends_with_no_case(address, "Upload.asp"))
    {
        const std::string& internet_root = m_document.site().InternetSiteRoot;
        if (!starts_with_no_case(address, server) && !internet_root.empty() && manager != nullptr &&
            address.size() >= internet_root.size())
        {
            std::string target;
            join_path(manager->base_url(), address.substr(internet_root.size()), target);
            follow_browser(target, post_data);
        }
        return 0;
    }
    // Only the server's own pages, asked for from its own pages, change the open site: another
    // host that the contributor page loads (or that the user goes to) could otherwise delete or
    // rename files of the site by naming the server's pages.
    const bool from_server = is_managed_server_url(server, m_browser.GetLocationURL());
    if (!is_managed_server_url(server, address) || !from_server)
        return 0;
    const std::size_t query_at = address.find('?');
    if (query_at != std::string::npos &&
        equals_no_case(file_name_of(address.substr(0, query_at)), "DirInfo.asp"))
    {
        // The server shows a folder's details: the tree follows to the same folder.
        if (manager != nullptr && m_select_tree_item)
        {
            std::string full;
            join_path(manager->base_url(), query_value(address.substr(query_at + 1), "Path="),
                      full);
            m_select_tree_item(full);
        }
        return 0;
    }
    CServerAction action;
    if (!parse_server_request(address, action))
        return 0;
    // The two members are set together: the flag lets redirects through the test at the top until
    // apply_server_action ends that period.
    m_server_action = action;
    m_server_answer_loading = true;
    return 1;
}

// Second half of an action: on_navigate_complete calls this in contributor mode with the address
// of the page that loaded. The action noted by note_server_request says what to change, and for a
// publish the address itself names the files.
void CPlexariumView::apply_server_action(const std::string& address)
{
    const std::size_t query_at = address.find('?');
    const std::string base = address.substr(0, query_at);
    const std::string query =
        query_at == std::string::npos ? std::string() : address.substr(query_at + 1);
    const std::string name = file_name_of(base);
    CSiteManager* manager = m_document.site_manager();
    // Cleared before the tests below, so that any page that finishes loading ends the redirect
    // period, whether or not an action is applied. The next request is then judged afresh.
    m_server_answer_loading = false;
    if (m_server_action.empty() || manager == nullptr ||
        !is_managed_server_url(m_document.site().ManagedServerAddress, address) ||
        !(equals_no_case(name, "DirInfo.asp") || equals_no_case(name, "Form.asp") ||
          equals_no_case(name, "Update.asp")))
        return;
    // Read before the tree and the graph change, so that the comparisons below are made with the
    // path as it was.
    const std::string selected = browser_selected_path();
    CError ignored;
    const std::string& action = m_server_action.server_action;
    if (action == "NEWFOLDER")
        manager->insert_directory(m_server_action.action_path, ignored);
    else if (action == "DELETE")
        manager->remove_from_directory(m_server_action.action_path, ignored, true);
    else if (action == "PUBLISH")
    {
        std::string files = query_value(query, "FileList=");
        if (files.empty())
            files = query_value(query, "Path=");
        std::string old = query_value(query, "OldPath=");
        // On a site that ignores case the paths are lowered before they serve to insert, move or
        // look up anything.
        if (m_document.site().CaseSensitive == 0)
        {
            lower_ascii(files);
            lower_ascii(old);
        }
        if (!old.empty())
        {
            // An old path means that one file was replaced by another, so only the first path of
            // the list counts. Without a "*" find gives npos and the whole text is kept.
            files = files.substr(0, files.find('*'));
            // The copy is taken from the old node before that node moves, so the file's known
            // details go along under the new path. With no such node a bare element is moved.
            CElement element;
            element.set_path(old);
            if (const CGraphNode* node = m_document.node_of(old))
                element = node->element;
            element.set_path(files);
            manager->insert_file(files, ignored);
            manager->graph().move_node(old, element);
            manager->remove_from_directory(old, ignored, true);
            fix_moved_links(old, files);
            if (equals_no_case(old, selected))
                select_browser_page(files);
        }
        else
        {
            std::vector<std::string> published;
            std::string_view rest = files;
            while (!rest.empty())
            {
                const std::size_t star = rest.find('*');
                const std::string path(rest.substr(0, star));
                rest = star == std::string_view::npos ? std::string_view() : rest.substr(star + 1);
                if (path.empty())
                    continue;
                manager->insert_file(path, ignored);
                m_document.add_found_file(path, kLinkFound);
                published.push_back(path);
            }
            // The pages are refreshed in one call, after every file of the list has been put in
            // the tree and the graph.
            if (!published.empty())
                m_document.refresh_pages(published);
        }
    }
    else if (action == "FOLDERPROP")
    {
        CRenameMap renamed;
        manager->rename_in_directory(m_server_action.action_path, m_server_action.action_new_path,
                                     renamed, ignored);
        // The map pairs old paths with new ones, so links are corrected path by path, and the page
        // shown in the browser follows if it was among those renamed.
        for (const auto& [old_path, new_path] : renamed)
        {
            fix_moved_links(old_path, new_path);
            if (equals_no_case(old_path, selected))
                select_browser_page(new_path);
        }
    }
    else if (action == "FILEPROP")
        m_document.refresh_page(m_server_action.action_path);
    // update_browser_modes returns at once on this hint, so the contributor page is not loaded
    // again by its own action.
    m_document.host().update_all_views(kHintSiteChanged);
}

void CPlexariumView::fix_moved_links(const std::string& old_path, const std::string& new_path)
{
    // The server moved the file on its share; the pages of a site read from that folder still
    // link to the old place until their links are rewritten, as a move made here would do.
    if (!m_document.is_local_site() || old_path.empty() || new_path.empty())
        return;
    // Both paths go to fix_link with a leading slash: "docs/a.htm" becomes "/docs/a.htm". front()
    // may be used because empty paths have returned above.
    std::string target = new_path;
    if (target.front() != '/')
        target.insert(0, "/");
    CElement moved;
    moved.set_path(old_path.front() == '/' ? old_path : "/" + old_path);
    m_document.fix_link(&moved, target);
}
