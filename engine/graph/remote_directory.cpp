/*
 * Keeps a tree of files and folders in one map keyed by path, where a folder's path ends in "/".
 * The map owns the nodes, while a folder's children are bare pointers into it, so a node must
 * leave its folder's list before it is freed. Inserting a file creates its folders from the
 * outermost inwards and then links it, and removing or renaming a folder works down through its
 * entries. Running totals of sizes, files and times follow each change, so reading them needs no
 * walk. One iteration position, a current folder and a cursor, is shared by the callers and is
 * adjusted as entries come and go. The private helpers expect the caller to hold m_lock;
 * rename_node takes it itself.
 */
#include "engine/graph/remote_directory.h"

#include "core/element.h"
#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/graph/link_graph.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace
{
constexpr std::string_view kReporter = "CRemoteDirectory";
constexpr std::string_view kHttp = "http://";

bool starts_with_http(std::string_view path)
{
    return starts_with_no_case(path, kHttp);
}

// The folder that lists the path: a folder's own "/" is dropped first; the root has none.
std::string parent_path_of(std::string_view path)
{
    // The empty result is the sign for "no parent", which add_directory and erase_node test for
    // before they look one up.
    if (path == "/")
        return {};
    // Without this, "/a/b/" would split into the folder "/a/b/" and an empty file, and the folder
    // would become its own parent.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::string folder;
    std::string file;
    split_url(path, folder, file);
    return folder;
}

// The last segment of a path, a folder's without its "/".
std::string last_segment_of(std::string_view path)
{
    // "/a/b/" and "/a/b" both give "b"; the root "/" gives an empty string.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The folder form that iteration and totals take: no "/" in front of "http://", a final "/".
void normalise_folder(std::string& folder)
{
    if (folder.size() > kHttp.size() && folder.front() == '/' &&
        starts_with_http(std::string_view(folder).substr(1)))
        folder.erase(0, 1);
    // Folder keys end in "/", so "/a" would not be found without it; an empty string becomes the
    // root "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
}
// A node keeps its mark in 16 bits (the commands set 1 and clear with 0); a larger mark stands
// at the largest, so that it stays a mark.
std::int16_t stored_mark(int mark)
{
    // 70000 is stored as 32767. A bare cast would turn 65536 into 0, which reads as not marked.
    return static_cast<std::int16_t>(std::clamp<int>(mark, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

// A node keeps its times in 32 bits, as the site-map file does; a longer time (over 24 days)
// stands at the largest.
std::int32_t stored_ms(std::int64_t ms)
{
    // 3000000000 ms is stored as 2147483647; a bare cast would make it negative and pull the
    // running sums down.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        ms, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
} // namespace

CRemoteDirectory::CRemoteDirectory() = default;

CRemoteDirectory::~CRemoteDirectory() = default;

// Returns null for an unknown path. The pointer is good only until the node is erased, so it must
// not be used after the lock is released.
CRemoteDirectoryNode* CRemoteDirectory::find_node(std::string_view path) const
{
    const std::unique_ptr<CRemoteDirectoryNode>* found = m_nodes.find(path);
    return found == nullptr ? nullptr : found->get();
}

// Creates a node and hands it to the map, reporting a failed allocation in status and as null. The
// caller has checked that the path is free and links the node to its parent afterwards.
CRemoteDirectoryNode* CRemoteDirectory::add_node(std::string_view path, bool folder, CError& status,
                                                 const char* method)
{
    try
    {
        auto node = std::make_unique<CRemoteDirectoryNode>();
        node->folder = folder;
        node->path = path;
        // Taken before the move, since the unique_ptr is empty after it; the node itself stays at
        // the same address.
        CRemoteDirectoryNode* raw = node.get();
        m_nodes.insert(std::move(node));
        return raw;
    }
    catch (const std::bad_alloc&)
    {
        status.set(CError::kOutOfMemory, kReporter, method, path);
        return nullptr;
    }
}

// Puts the entry at the front, so iteration meets the most recently linked entry first. The node
// must not be in the list already, as no check is made for duplicates.
void CRemoteDirectory::link_child(CRemoteDirectoryNode* folder, CRemoteDirectoryNode* node)
{
    folder->children.push_front(node);
    if (folder == m_current_folder && m_cursor != kNoCursor)
        ++m_cursor; // still on the same entry
}

// Takes the entry out of the list but leaves the node in the map. False means that the folder did
// not list it.
bool CRemoteDirectory::unlink_child(CRemoteDirectoryNode* folder, const CRemoteDirectoryNode* node)
{
    auto& children = folder->children;
    const auto it = std::find(children.begin(), children.end(), node);
    if (it == children.end())
        return false;
    const auto position = static_cast<std::size_t>(it - children.begin());
    children.erase(it);
    if (folder == m_current_folder && m_cursor != kNoCursor)
    {
        // With the cursor at 2, removing entry 0 moves it to 1, which is the same entry as before.
        // Removing entry 2 itself leaves no current entry, and an entry behind the cursor changes
        // nothing.
        if (position < m_cursor)
            --m_cursor;
        else if (position == m_cursor)
            m_cursor = kNoCursor;
    }
    return true;
}

// ---- Building ------------------------------------------------------------------------------

bool CRemoteDirectory::insert_file(const std::string& path, CError& status)
{
    const std::lock_guard lock(m_lock);
    // False is kept for a path that is already there, as a file or as a folder. A failed
    // allocation further down returns true, with the failure in status.
    if (find_node(path) != nullptr)
        return false;
    CRemoteDirectoryNode* node = add_node(path, false, status, "insert_file");
    if (node == nullptr)
        return true;
    ++m_file_count;
    // The parent must exist before the link below, so the folders come first.
    if (!add_folders_of(path, status))
        return true;

    std::string folder_path;
    std::string file;
    split_url(path, folder_path, file);
    CRemoteDirectoryNode* parent = find_node(folder_path);
    // A node is never listed under itself or under a file.
    if (parent != nullptr && parent != node && parent->folder)
        link_child(parent, node);
    return true;
}

// Creates the folders along a path, outermost first, so that each finds its parent in place.
// "/a/b/x.htm" gives "/", "/a/" and "/a/b/".
bool CRemoteDirectory::add_folders_of(const std::string& path, CError& status)
{
    std::string folder_path;
    for (std::size_t slash = path.find('/', starts_with_http(path) ? kHttp.size() : 0);
         slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        folder_path.assign(path, 0, slash + 1);
        if (!add_directory(folder_path, status))
            return false;
    }
    return true;
}

void CRemoteDirectory::insert_directory(const std::string& path, CError& status)
{
    const std::lock_guard lock(m_lock);
    add_directory(path, status);
}

// Adds one folder and links it to its parent. An existing path counts as success, which lets
// add_folders_of run over folders that are already there; false means that memory ran out.
bool CRemoteDirectory::add_directory(const std::string& path, CError& status)
{
    if (find_node(path) != nullptr)
        return true;
    CRemoteDirectoryNode* node = add_node(path, true, status, "insert_file");
    if (node == nullptr)
        return false;
    const std::string parent_path = parent_path_of(path);
    if (parent_path.empty())
        return true;
    CRemoteDirectoryNode* parent = find_node(parent_path);
    // Calls from add_folders_of normally find the parent just made or already present; a direct
    // insert_directory may not, so the parent is created here.
    if (parent == nullptr)
    {
        parent = add_node(parent_path, true, status, "insert_directory");
        if (parent == nullptr)
            return false;
    }
    if (parent != node && parent->folder)
        link_child(parent, node);
    return true;
}

// ---- Removing ------------------------------------------------------------------------------

void CRemoteDirectory::erase_node(CRemoteDirectoryNode* node, const std::string& parent_path)
{
    m_total_size -= static_cast<double>(node->size);
    if (!node->folder)
        --m_file_count;
    // Only nodes that were given times are part of these sums, and the values taken off are the
    // stored ones that were added.
    if (node->timed)
    {
        m_transfer_sum -= node->transfer_ms;
        m_response_sum -= node->response_ms;
        --m_timed_files;
    }
    // Must come before the node is freed, or the parent would keep a pointer to freed memory.
    if (CRemoteDirectoryNode* parent = parent_path.empty() ? nullptr : find_node(parent_path))
        unlink_child(parent, node);
    // Removing the folder under iteration ends the iteration, so that m_current_folder does not
    // dangle.
    if (node == m_current_folder)
    {
        m_current_folder = nullptr;
        m_cursor = kNoCursor;
    }
    // A copy, because the node's own path is destroyed with the node while the map is still
    // working with the key.
    const std::string key = node->path;
    m_nodes.remove(key);
}

// Removes a file, or a folder with what is below it, deepest entries first. The first entry that
// fails ends the removal with false, and what was removed before it stays removed.
bool CRemoteDirectory::remove(const std::string& path, CError& status, CLinkGraph* graph)
{
    // A folder's entries are removed one call each, with the lock released in between, so a
    // large folder does not keep the agents waiting; entries added meanwhile go too.
    for (;;)
    {
        std::vector<std::string> children;
        {
            const std::lock_guard lock(m_lock);
            CRemoteDirectoryNode* node = find_node(path);
            if (node == nullptr)
            {
                status.set(CError::kKeyNotFound, kReporter, "remove", path);
                return false;
            }
            // A folder that still has entries is not erased in this round: its entries go first,
            // then the loop looks at it again and finds it empty or newly filled.
            if (!node->folder || node->children.empty())
            {
                const bool file = !node->folder;
                erase_node(node, parent_path_of(path));
                // The link graph is told about files only, so a folder is finished here.
                if (!file || graph == nullptr)
                    return true;
                break;
            }
            // Paths are copied instead of pointers, because the nodes may be gone once the lock is
            // released.
            children.reserve(node->children.size());
            for (const CRemoteDirectoryNode* child : node->children)
                children.push_back(child->path);
        }
        for (const std::string& child : children)
        {
            if (!remove(child, status, graph))
                return false;
        }
    }
    // Reached only through the break above, so graph is not null here and m_lock has been released
    // before the graph is called.
    graph->remove_node(path);
    return true;
}

// Takes the path out of the folder's list only: the node stays in the map and in the totals, and
// lookups by path still find it.
bool CRemoteDirectory::remove_file_from_directory(const std::string& folder_path,
                                                  const std::string& path, CError& status)
{
    const std::lock_guard lock(m_lock);
    CRemoteDirectoryNode* folder = find_node(folder_path);
    CRemoteDirectoryNode* node = find_node(path);
    if (folder == nullptr || node == nullptr || !unlink_child(folder, node))
    {
        status.set(CError::kKeyNotFound, kReporter, "remove_file_from_directory", folder_path);
        return false;
    }
    return true;
}

// Drops the nodes, the iteration position and the totals under one lock, so no reader sees totals
// that belong to nodes already gone.
void CRemoteDirectory::remove_all()
{
    const std::lock_guard lock(m_lock);
    m_current_folder = nullptr;
    m_cursor = kNoCursor;
    m_nodes.clear();
    m_total_size = 0;
    m_file_count = 0;
    m_transfer_sum = 0;
    m_response_sum = 0;
    m_timed_files = 0;
}

// ---- Renaming ------------------------------------------------------------------------------

bool CRemoteDirectory::rename_path(const std::string& old_path, const std::string& new_path,
                                   CRenameMap& renamed, CError& status, CLinkGraph* graph)
{
    // Only the node named by the caller changes its parent, so relink is true here and false in
    // the calls for the entries below it.
    return rename_node(old_path, new_path, renamed, status, graph, true);
}

// Renames the node under the lock, then releases it and handles the entries, or for a file the
// link graph. The map renamed receives old and new paths of files, not of folders.
bool CRemoteDirectory::rename_node(const std::string& old_path, const std::string& new_path,
                                   CRenameMap& renamed, CError& status, CLinkGraph* graph,
                                   bool relink)
{
    std::vector<std::string> children;
    bool folder = false;
    {
        const std::lock_guard lock(m_lock);
        CRemoteDirectoryNode* node = find_node(old_path);
        if (node == nullptr)
        {
            status.set(CError::kKeyNotFound, kReporter, "rename_path", old_path);
            return false;
        }
        // Tested before the check for a taken path, which would otherwise find the node itself and
        // refuse the call.
        if (new_path == old_path)
            return true;
        // Another node at the new path would be lost from the map, and a folder moved into
        // itself would list itself.
        if (find_node(new_path) != nullptr || (node->folder && has_path_prefix(new_path, old_path)))
        {
            status.set(CError::kInvalidDestination, kReporter, "rename_path", new_path);
            return false;
        }
        std::string path;
        try
        {
            // The new path's text first: if it cannot be had, nothing has changed.
            path = new_path;
        }
        catch (const std::bad_alloc&)
        {
            status.set(CError::kOutOfMemory, kReporter, "rename_path", new_path);
            return false;
        }
        // The map keys on the node's own path: the node leaves it, takes the new path and comes
        // back into the slot it left, which allocates nothing.
        std::unique_ptr<CRemoteDirectoryNode> owned = m_nodes.extract(old_path);
        // The pointer is still good: extract moved the ownership, not the node, so the parent's
        // list needs no change for a rename within the same folder.
        node->path = std::move(path);
        m_nodes.insert(std::move(owned));

        // A move to another folder leaves the old folder's entries and joins the new one's.
        // The entries of a moved folder keep their folder node, so they are not relinked.
        if (relink)
        {
            const std::string old_parent_path = parent_path_of(old_path);
            const std::string new_parent_path = parent_path_of(new_path);
            if (old_parent_path != new_parent_path)
            {
                if (CRemoteDirectoryNode* old_parent = find_node(old_parent_path))
                    unlink_child(old_parent, node);
                // The node is already in the map under its new path, so when a folder is moved
                // this finds it and does not create a second one.
                if (!add_folders_of(new_path, status))
                    return false;
                CRemoteDirectoryNode* new_parent = find_node(new_parent_path);
                if (new_parent != nullptr && new_parent != node && new_parent->folder)
                    link_child(new_parent, node);
            }
        }
        folder = node->folder;
        if (folder)
        {
            // These are still the old paths; each child gets its new one in its own call below.
            children.reserve(node->children.size());
            for (const CRemoteDirectoryNode* child : node->children)
                children.push_back(child->path);
        }
        else
            renamed[old_path] = new_path;
    }

    if (folder)
    {
        for (const std::string& child : children)
        {
            std::string child_new;
            join_path(new_path, last_segment_of(child), child_new);
            // last_segment_of dropped the slash that marks a folder key. Moving "/a/" to "/n/"
            // turns the child "/a/b/" into "/n/b/".
            if (!child.empty() && child.back() == '/')
                child_new += '/';
            if (!rename_node(child, child_new, renamed, status, graph, false))
                return false;
        }
        return true;
    }
    // Only files get here, with the lock released. The element is read before the old graph node
    // is removed, and a file that the graph does not know is left alone.
    if (graph != nullptr)
    {
        bool found = false;
        CElement element = graph->element_of(old_path, found);
        if (found)
        {
            element.set_path(new_path);
            graph->move_node(old_path, element);
            graph->remove_node(old_path);
        }
    }
    return true;
}

// ---- Values --------------------------------------------------------------------------------

void CRemoteDirectory::set_all(const std::string& path, std::int32_t attributes,
                               std::int64_t created, std::int64_t modified, std::uint64_t size,
                               CError& status)
{
    const std::lock_guard lock(m_lock);
    CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
    {
        status.set(CError::kKeyNotFound, kReporter, "set_all", path);
        return;
    }
    node->attributes = attributes;
    node->created = created;
    node->modified = modified;
    // Adds the difference, so setting a size again does not count it twice: 100 followed by 40
    // adds -60. Both are converted first, because the unsigned subtraction would wrap.
    m_total_size += static_cast<double>(size) - static_cast<double>(node->size);
    node->size = size;
}

// Also records the times of a transfer, while attributes and the creation time stay as they are.
void CRemoteDirectory::set_all(const std::string& path, std::int64_t modified, std::uint64_t size,
                               std::int64_t response_ms, std::int64_t transfer_ms, CError& status)
{
    const std::lock_guard lock(m_lock);
    CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
    {
        status.set(CError::kKeyNotFound, kReporter, "set_all", path);
        return;
    }
    // A node timed before gives back its old times and is not counted again; a first timing raises
    // the count that erase_node lowers.
    if (node->timed)
    {
        m_response_sum -= node->response_ms;
        m_transfer_sum -= node->transfer_ms;
    }
    else
    {
        node->timed = true;
        ++m_timed_files;
    }
    m_total_size += static_cast<double>(size) - static_cast<double>(node->size);
    node->modified = modified;
    node->size = size;
    node->response_ms = stored_ms(response_ms);
    node->transfer_ms = stored_ms(transfer_ms);
    // The sums take the stored, limited values, not the arguments, so that subtracting the node's
    // fields later brings back exactly what was added.
    m_response_sum += node->response_ms;
    m_transfer_sum += node->transfer_ms;
}

// An unknown path is ignored without a report.
void CRemoteDirectory::set_virus_name(const std::string& text, const std::string& path)
{
    const std::lock_guard lock(m_lock);
    if (CRemoteDirectoryNode* node = find_node(path))
        node->virus_name = text;
}

// Sets the mark on the node and, unless only_this_node is true, on everything below a folder. A
// mark of 0 clears in the same way.
bool CRemoteDirectory::mark_for_deployment(const std::string& path, int mark, CError& status,
                                           bool only_this_node)
{
    const std::lock_guard lock(m_lock);
    CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
    {
        status.set(CError::kKeyNotFound, kReporter, "mark_for_deployment", path);
        return false;
    }
    node->deploy_mark = stored_mark(mark);
    if (only_this_node || !node->folder)
        return true;
    // An explicit stack: a deep folder chain must not run the thread out of stack.
    std::vector<CRemoteDirectoryNode*> pending(node->children.begin(), node->children.end());
    while (!pending.empty())
    {
        CRemoteDirectoryNode* below = pending.back();
        pending.pop_back();
        below->deploy_mark = stored_mark(mark);
        // A file has no children, so this adds nothing for it and the stack runs empty.
        pending.insert(pending.end(), below->children.begin(), below->children.end());
    }
    return true;
}

// ---- Iteration -----------------------------------------------------------------------------

const CRemoteDirectoryNode* CRemoteDirectory::current_entry() const
{
    // One test covers an ended iteration and a list that has become shorter; it relies on
    // kNoCursor not being less than the list's size.
    if (m_current_folder == nullptr || m_cursor >= m_current_folder->children.size())
        return nullptr;
    return m_current_folder->children[m_cursor];
}

// Makes the folder current without choosing an entry, so the callers set the cursor. A folder that
// is not found also ends the previous iteration.
bool CRemoteDirectory::enter_folder(const std::string& folder, CError& status)
{
    m_current_folder = find_node(folder);
    m_cursor = kNoCursor;
    if (m_current_folder != nullptr)
        return true;
    status.set(CError::kKeyNotFound, kReporter, "set_current_directory", folder);
    return false;
}

// Starts an iteration at the folder's first entry. An empty folder is reported as out of bounds,
// which status tells apart from an unknown one.
bool CRemoteDirectory::set_current_directory(std::string folder, CError& status)
{
    normalise_folder(folder);
    const std::lock_guard lock(m_lock);
    if (!enter_folder(folder, status))
        return false;
    if (m_current_folder->children.empty())
    {
        status.set(CError::kIteratorOutOfBounds, kReporter, "set_current_directory", folder);
        return false;
    }
    m_cursor = 0;
    return true;
}

// Places the cursor on the given path itself, not on the entry after it, so an iteration can be
// resumed from a known entry.
bool CRemoteDirectory::next_file(const std::string& path, CError& status)
{
    const std::string folder = parent_path_of(path);
    const std::lock_guard lock(m_lock);
    if (!enter_folder(folder, status))
        return false;
    const auto& children = m_current_folder->children;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (children[i]->path == path)
        {
            m_cursor = i;
            return true;
        }
    }
    status.set(CError::kIteratorOutOfBounds, kReporter, "next_file", path);
    return false;
}

bool CRemoteDirectory::next_file(CError& status)
{
    const std::lock_guard lock(m_lock);
    // current_entry comes first: it rules out a null folder and kNoCursor before 1 is added to the
    // cursor. With three entries the cursor goes from 0 to 1 to 2, and the next call fails.
    if (current_entry() != nullptr && m_cursor + 1 < m_current_folder->children.size())
    {
        ++m_cursor;
        return true;
    }
    // Past the end there is no current entry, and further calls keep failing until an iteration is
    // started again.
    m_cursor = kNoCursor;
    status.set(CError::kIteratorOutOfBounds, kReporter, "next_file", "UNKNOWN");
    return false;
}

std::string CRemoteDirectory::current_entry_name() const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* entry = current_entry();
    return entry == nullptr ? std::string() : last_segment_of(entry->path);
}

// 1 for a folder, 0 for a file and 2 when there is no current entry.
int CRemoteDirectory::current_is_folder() const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* entry = current_entry();
    if (entry == nullptr)
        return 2;
    return entry->folder ? 1 : 0;
}

// 0 stands both for an unmarked entry and for no current entry.
int CRemoteDirectory::current_deploy_mark() const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* entry = current_entry();
    return entry == nullptr ? 0 : entry->deploy_mark;
}

// ---- Lookups -------------------------------------------------------------------------------

bool CRemoteDirectory::contains(const std::string& path) const
{
    const std::lock_guard lock(m_lock);
    return find_node(path) != nullptr;
}

// The output arguments are left untouched when the path is unknown.
bool CRemoteDirectory::info_of(const std::string& path, std::uint64_t& size, std::int64_t& created,
                               std::int64_t& modified, std::string& virus_name) const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
        return false;
    size = node->size;
    created = node->created;
    modified = node->modified;
    virus_name = node->virus_name;
    return true;
}

bool CRemoteDirectory::values_of(const std::string& path, CRemoteDirectoryNode& out) const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
        return false;
    out.folder = node->folder;
    out.path = node->path;
    out.modified = node->modified;
    out.created = node->created;
    out.attributes = node->attributes;
    out.size = node->size;
    out.response_ms = node->response_ms;
    out.transfer_ms = node->transfer_ms;
    out.virus_name = node->virus_name;
    out.deploy_mark = node->deploy_mark;
    out.timed = node->timed;
    // The list holds pointers to nodes that may be freed once the lock is released, so the copy
    // goes out without them.
    out.children.clear();
    return true;
}

// Reads one field through a member pointer and copies it while the lock is held. The fallback sets
// the result type, so the 16-bit mark comes back as int. An unknown path looks the same as a field
// that holds the fallback.
template <class T, class Field>
T CRemoteDirectory::field_of(const std::string& path, Field CRemoteDirectoryNode::*field,
                             T fallback) const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* node = find_node(path);
    return node == nullptr ? fallback : T(node->*field);
}

std::uint64_t CRemoteDirectory::file_size_of(const std::string& path) const
{
    return field_of(path, &CRemoteDirectoryNode::size, std::uint64_t{0});
}

std::int64_t CRemoteDirectory::modified_time_of(const std::string& path) const
{
    return field_of(path, &CRemoteDirectoryNode::modified, std::int64_t{0});
}

std::int64_t CRemoteDirectory::created_time_of(const std::string& path) const
{
    return field_of(path, &CRemoteDirectoryNode::created, std::int64_t{0});
}

std::int32_t CRemoteDirectory::attributes_of(const std::string& path) const
{
    return field_of(path, &CRemoteDirectoryNode::attributes, std::int32_t{0});
}

int CRemoteDirectory::deploy_mark_of(const std::string& path) const
{
    return field_of(path, &CRemoteDirectoryNode::deploy_mark, 0);
}

std::string CRemoteDirectory::virus_name_of(const std::string& path) const
{
    return field_of(path, &CRemoteDirectoryNode::virus_name, std::string());
}

// Collects the marked paths in the order in which the map yields them, not sorted by folder.
void CRemoteDirectory::marked_paths(std::vector<std::string>& out, bool with_folders) const
{
    out.clear();
    const std::lock_guard lock(m_lock);
    for (const auto& node : m_nodes)
    {
        if (node->deploy_mark == 0)
            continue;
        const std::string& path = node->path;
        if (!node->folder)
            out.push_back(path);
        else if (with_folders)
            out.push_back(" " + path);
    }
}

// Adds up the files below a folder and publishes the running totals each time a subfolder is
// finished, then once more at the end. An unknown folder gives 0, as an empty one does, but also
// sets status.
std::uint64_t CRemoteDirectory::folder_totals(std::string folder, CError& status)
{
    normalise_folder(folder);
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* top = find_node(folder);
    if (top == nullptr)
    {
        status.set(CError::kKeyNotFound, kReporter, "set_current_directory", folder);
        return 0;
    }
    // Depth first with an explicit stack, each folder counted once its walk has ended.
    struct CFrame
    {
        const CRemoteDirectoryNode* folder;
        // Index of the child to visit next, so the walk goes on at the right place when it returns
        // from a subfolder.
        std::size_t next;
    };
    CFolderTotals totals;
    std::vector<CFrame> stack{{top, 0}};
    while (!stack.empty())
    {
        CFrame& frame = stack.back();
        if (frame.next < frame.folder->children.size())
        {
            // The index moves on before the push, which may reallocate the stack and leave frame
            // dangling.
            const CRemoteDirectoryNode* child = frame.folder->children[frame.next++];
            if (child->folder)
                stack.push_back({child, 0}); // frame is not used after this
            else
            {
                totals.bytes += child->size;
                ++totals.files;
            }
            continue;
        }
        stack.pop_back();
        // The top folder is not counted as one of its own subfolders. A 10-byte file beside a
        // subfolder with a 5-byte file gives 15 bytes, 2 files and 1 folder.
        if (!stack.empty())
        {
            ++totals.folders;
            CSubscriber::instance().publish_payload(kEventFolderTotals, totals);
        }
    }
    CSubscriber::instance().publish_payload(kEventFolderTotals, totals);
    return totals.bytes;
}

// ---- Totals --------------------------------------------------------------------------------

std::size_t CRemoteDirectory::node_count() const
{
    const std::lock_guard lock(m_lock);
    return m_nodes.size();
}

std::int64_t CRemoteDirectory::file_count() const
{
    const std::lock_guard lock(m_lock);
    return m_file_count;
}

double CRemoteDirectory::total_size() const
{
    const std::lock_guard lock(m_lock);
    return m_total_size;
}

std::int64_t CRemoteDirectory::total_transfer_ms() const
{
    const std::lock_guard lock(m_lock);
    return m_transfer_sum;
}

std::int64_t CRemoteDirectory::total_response_ms() const
{
    const std::lock_guard lock(m_lock);
    return m_response_sum;
}

// The number of nodes whose times are in the two sums above, which makes it the divisor for an
// average.
std::int64_t CRemoteDirectory::timed_file_count() const
{
    const std::lock_guard lock(m_lock);
    return m_timed_files;
}
