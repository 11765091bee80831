/*
 * Keeps a file tree as items found by id, reads its folders from a source when they are needed,
 * and reports changes through notify. The site's source lists a folder by walking the manager's
 * current directory; the model turns the entries into labelled items and rebuilds an item's path
 * from the labels above it. A folder that is not loaded holds a placeholder until load_folder
 * replaces it. A refresh goes in steps: begin_refresh marks the loaded folders as stale,
 * refresh_some rereads them within a time budget, and make_current reads the ones needed at once.
 * Selection is a flag on each item plus a shared count and anchor, which have to follow each
 * removal.
 */
#include "document/file_tree_model.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"

#include <algorithm>
#include <cctype>
#include <set>

// ---- The site's source ---------------------------------------------------------------------

CSiteTreeSource::CSiteTreeSource(CSiteManager& manager, std::vector<std::string> servers)
    : m_manager(manager), m_servers(std::move(servers))
{
}

// The trailing slashes come off because item_full_path appends paths that start with one.
std::string CSiteTreeSource::root_address() const
{
    std::string root = m_manager.base_url();
    to_forward_slashes(root);
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

int CSiteTreeSource::root_deploy_mark() const
{
    return m_manager.deploy_flag_of("/");
}

// Each result ends with exactly the slash that fill and roots_unchanged cut off again, so a server
// without one gets it here.
std::vector<std::string> CSiteTreeSource::other_servers() const
{
    std::vector<std::string> out;
    for (const std::string& server : m_servers)
        if (m_manager.graph().scope_of(server) == 0)
            out.push_back(server.ends_with('/') ? server : server + "/");
    return out;
}

bool CSiteTreeSource::case_sensitive() const
{
    return is_case_sensitive() != 0;
}

// The walk moves the manager's current directory, which is shared state. All entries are collected
// before returning, so a caller can read another folder while it handles them.
std::vector<CTreeEntry> CSiteTreeSource::entries_of(const std::string& folder)
{
    std::vector<CTreeEntry> out;
    CError status;
    if (!m_manager.set_current_directory(folder, status))
        return out;
    // A failed step ends the walk and keeps the entries read so far; a folder that cannot be
    // entered gives an empty list.
    for (bool more = true; more && status.ok(); more = m_manager.next_file(status))
    {
        // Labels need bare names, as item_path puts the slashes between them itself.
        std::string name = m_manager.current_file_name();
        while (!name.empty() && name.front() == '/')
            name.erase(0, 1);
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        // As items, "." and ".." would make the tree contain itself or its parent.
        if (name.empty() || name == "." || name == "..")
            continue;
        CTreeEntry entry;
        entry.name = name;
        entry.deploy_mark = m_manager.current_entry_value();
        entry.folder = m_manager.current_is_directory() == 1;
        if (!entry.folder)
        {
            // The folder must end with a slash, as it does from load_folder and reread_folder.
            // Files whose link status is not kLinkFound are left out; folders are not tested.
            const std::string path = folder + name;
            if (m_manager.link_status_of(path) != kLinkFound)
                continue;
            CElement element;
            CError lookup;
            const bool known = m_manager.element_of(path, element, lookup);
            // An element the manager does not know counts as having no flags, so it gets the plain
            // file picture unless it is marked.
            const std::int32_t flags = known ? element.get_content_flags() : 0;
            const bool active = flags != 0 && (flags & (kContentFrames | 0x40 | 0x80)) == 0;
            // A deployment mark takes precedence over the active-page pictures. A folder gets no
            // picture here, because the model chooses one from the mark and the open state.
            if (entry.deploy_mark != 0)
                entry.image = tree_image::kMarkedFile;
            else if (!active)
                entry.image = tree_image::kFile;
            else
            {
                const bool entries = m_manager.has_quorset_entries(path);
                const bool flag = m_manager.quorset_flag_of(path) != 0;
                entry.image = entries && flag ? tree_image::kActivePageEntriesFlag
                              : entries       ? tree_image::kActivePageEntries
                              : flag          ? tree_image::kActivePageFlag
                                              : tree_image::kActivePage;
            }
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// ---- Items ---------------------------------------------------------------------------------

namespace
{
// Takes off the blank that folder labels carry in front, so " docs" gives the path part "docs".
std::string without_blanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return std::string(text);
}

// The sizes are compared first because std::equal would otherwise read past the end of a shorter
// b. The casts are needed because tolower is undefined for negative values.
bool equal_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

// Lets children() return a reference even for an id that is not in the tree.
const std::vector<TreeItemId> kNoChildren;
} // namespace

// Items are allocated one by one, so the pointer stays good while others are added, and ends when
// this item is erased.
const CTreeItem* CFileTreeModel::item(TreeItemId id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

CTreeItem* CFileTreeModel::mutable_item(TreeItemId id)
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

// The reference is to the item's own list: adding or removing children changes it, and removing
// the item ends it.
const std::vector<TreeItemId>& CFileTreeModel::children(TreeItemId id) const
{
    const CTreeItem* i = item(id);
    return i == nullptr ? kNoChildren : i->children;
}

TreeItemId CFileTreeModel::parent(TreeItemId id) const
{
    const CTreeItem* i = item(id);
    return i == nullptr ? kNoTreeItem : i->parent;
}

// Ids rise and fill does not restart them, so an id kept in a queue after its item has gone is
// simply not found. A parent other than kNoTreeItem must exist, since it is used without a test.
TreeItemId CFileTreeModel::add_item(TreeItemId parent, std::string label, int image,
                                    std::uint32_t bits)
{
    auto node = std::make_unique<CTreeItem>();
    node->id = m_next_id++;
    node->parent = parent;
    node->label = std::move(label);
    node->image = image;
    node->bits = bits;
    const TreeItemId id = node->id;
    m_items.emplace(id, std::move(node));
    if (parent == kNoTreeItem)
        m_roots.push_back(id);
    else
        mutable_item(parent)->children.push_back(id);
    return id;
}

// Goes depth first and corrects the selected count and the anchor before each erase. Ids may stay
// behind in m_stale and m_stale_order; refresh_some skips those whose item is gone.
void CFileTreeModel::remove_children(TreeItemId id)
{
    CTreeItem* parent = mutable_item(id);
    if (parent == nullptr)
        return;
    for (const TreeItemId child : parent->children)
    {
        remove_children(child);
        const CTreeItem* c = item(child);
        if (c != nullptr && c->selected)
            --m_selected_count;
        if (m_anchor == child)
            m_anchor = kNoTreeItem;
        m_items.erase(child);
    }
    // Cleared only now, because the loop above runs over this list.
    parent->children.clear();
}

void CFileTreeModel::add_not_loaded_placeholder(TreeItemId folder)
{
    add_item(folder, kNotLoadedLabel, tree_image::kPlaceholder, CTreeItem::kPlaceholder);
}

// A blank sorts before letters, digits and the usual punctuation, so " zoo" comes before
// "about.html". Labels that differ only in case keep the source's order.
void CFileTreeModel::sort_children(TreeItemId id)
{
    CTreeItem* parent = mutable_item(id);
    // The control sorts by label, without case: the leading blank puts folders first.
    std::stable_sort(parent->children.begin(), parent->children.end(),
                     [this](TreeItemId a, TreeItemId b)
                     {
                         const std::string& x = item(a)->label;
                         const std::string& y = item(b)->label;
                         return std::lexicographical_compare(
                             x.begin(), x.end(), y.begin(), y.end(),
                             [](char p, char q)
                             {
                                 return std::tolower(static_cast<unsigned char>(p)) <
                                        std::tolower(static_cast<unsigned char>(q));
                             });
                     });
}

namespace
{
// Separate from folder_image so that reread_folder can work out the picture for a new mark before
// the item carries it.
int folder_picture(int deploy_mark, bool open)
{
    if (deploy_mark != 0)
        return open ? tree_image::kMarkedFolderOpen : tree_image::kMarkedFolderClosed;
    return open ? tree_image::kFolderOpen : tree_image::kFolderClosed;
}
} // namespace

int CFileTreeModel::folder_image(const CTreeItem& i, bool open) const
{
    return folder_picture(i.deploy_mark, open);
}

// Starts again from nothing, so earlier ids no longer lead to an item; rebuild_all therefore
// remembers items by path. Only the site's root folder is read here, and the result is what
// load_folder gives for it.
TreeItemId CFileTreeModel::fill()
{
    m_items.clear();
    m_roots.clear();
    m_anchor = m_anchor_parent = kNoTreeItem;
    m_selected_count = 0;
    m_previous_selection.clear();
    m_stale_order.clear();
    m_stale.clear();
    if (m_source == nullptr)
    {
        notify(TreeChange::Reset, kNoTreeItem);
        return kNoTreeItem;
    }
    // The root's label is the whole address, but item_path gives "" for it, so paths below it
    // start at the site.
    const TreeItemId root = add_item(kNoTreeItem, " " + m_source->root_address(),
                                     tree_image::kFolderClosed, CTreeItem::kFolder);
    CTreeItem* r = mutable_item(root);
    r->bold = true;
    r->deploy_mark = m_source->root_deploy_mark();
    r->image = folder_image(*r, false);
    const TreeItemId first = load_folder(root);
    for (std::string server : m_source->other_servers())
    {
        // Takes off the slash that other_servers ensures, as item paths add their own.
        server.pop_back();
        const TreeItemId s =
            add_item(kNoTreeItem, " " + server, tree_image::kFolderClosed, CTreeItem::kFolder);
        add_not_loaded_placeholder(s);
    }
    notify(TreeChange::Reset, kNoTreeItem);
    return first;
}

// Reads the folder anew and drops the old children with their selection and loaded state;
// reread_folder is the one that keeps them. Returns the first file in the source's order, the
// placeholder when there are no entries, or kNoTreeItem when there are only folders. It leaves the
// expanded flag and the picture to the caller.
TreeItemId CFileTreeModel::load_folder(TreeItemId folder)
{
    CTreeItem* f = mutable_item(folder);
    if (f == nullptr || !f->is_folder() || m_source == nullptr)
        return kNoTreeItem;
    // A full read also settles a pending refresh of this folder.
    m_stale.erase(folder);
    remove_children(folder);
    // The site's root has the path "", so it is read as "/"; a folder "/docs" is read as "/docs/".
    std::string path = item_path(folder) + "/";
    if (path.starts_with("/http://") || path.starts_with("/https://"))
        path.erase(0, 1);
    TreeItemId first_file = kNoTreeItem;
    for (const CTreeEntry& entry : m_source->entries_of(path))
    {
        if (entry.folder)
        {
            const TreeItemId id =
                add_item(folder, " " + entry.name, tree_image::kFolderClosed, CTreeItem::kFolder);
            CTreeItem* sub = mutable_item(id);
            sub->deploy_mark = entry.deploy_mark;
            sub->image = folder_image(*sub, false);
            add_not_loaded_placeholder(id);
        }
        else
        {
            const TreeItemId id = add_item(folder, entry.name, entry.image, CTreeItem::kFile);
            mutable_item(id)->deploy_mark = entry.deploy_mark;
            if (first_file == kNoTreeItem)
                first_file = id;
        }
    }
    f = mutable_item(folder);
    if (f->children.empty())
        first_file =
            add_item(folder, kNoFilesLabel, tree_image::kPlaceholder, CTreeItem::kPlaceholder);
    f = mutable_item(folder);
    // An empty folder counts as loaded too, so its placeholder is not taken for an unread one.
    f->bits |= CTreeItem::kLoaded;
    sort_children(folder);
    notify(TreeChange::Children, folder);
    return first_file;
}

void CFileTreeModel::toggle_folder(TreeItemId folder)
{
    CTreeItem* f = mutable_item(folder);
    if (f == nullptr || !f->is_folder())
        return;
    if (!f->expanded)
    {
        // Opening reads the folder even if it was loaded before, so it shows the source's present
        // entries.
        load_folder(folder);
        f = mutable_item(folder);
        f->expanded = true;
        f->image = folder_image(*f, true);
    }
    else
    {
        // Closing discards the whole subtree; the placeholder then stands for it until the folder
        // is opened again.
        remove_children(folder);
        f = mutable_item(folder);
        f->expanded = false;
        f->bits &= ~CTreeItem::kLoaded;
        f->image = folder_image(*f, false);
        add_not_loaded_placeholder(folder);
        notify(TreeChange::Children, folder);
        // The selected items may have gone with the subtree, so the folder takes the selection
        // when none is left.
        if (m_selected_count == 0)
        {
            select_item(folder);
            notify(TreeChange::Selection, folder);
        }
    }
    notify(TreeChange::Item, folder);
}

// Visits a parent before its children. The id list is copied and the item looked up again, so that
// f may change the tree as it goes.
template <class F> void CFileTreeModel::for_each_loaded(TreeItemId from, F&& f) const
{
    const std::vector<TreeItemId>& list = from == kNoTreeItem ? m_roots : children(from);
    for (const TreeItemId id : std::vector<TreeItemId>(list))
    {
        f(id);
        if (item(id) != nullptr)
            for_each_loaded(id, f);
    }
}

// Works breadth first on a queue that the caller keeps between steps; the result is true while
// folders remain in it.
bool CFileTreeModel::expand_some(std::deque<TreeItemId>& queue, std::chrono::microseconds budget)
{
    // At least one folder a step, so a spent budget never stops the expand.
    const auto start = std::chrono::steady_clock::now();
    for (bool first = true;
         !queue.empty() && (first || std::chrono::steady_clock::now() - start < budget);
         first = false)
    {
        const TreeItemId id = queue.front();
        queue.pop_front();
        const CTreeItem* i = item(id);
        if (i == nullptr || !i->is_folder())
            continue;
        // An open folder must not be toggled, as that would close it, but its subfolders still
        // join the queue.
        if (!i->expanded)
            toggle_folder(id);
        // Opening replaced the children, so they are read from the item afresh.
        if ((i = item(id)) != nullptr)
            for (const TreeItemId child : i->children)
                if (const CTreeItem* c = item(child); c != nullptr && c->is_folder())
                    queue.push_back(child);
    }
    return !queue.empty();
}

void CFileTreeModel::expand_all(bool expand)
{
    std::vector<TreeItemId> pending(m_roots.begin(), m_roots.end());
    while (!pending.empty())
    {
        const TreeItemId id = pending.back();
        pending.pop_back();
        CTreeItem* i = mutable_item(id);
        if (i == nullptr || !i->is_folder())
            continue;
        if (expand)
        {
            // Only unread folders are read, so loaded ones keep their items until rebuild_all
            // below. That call also sets the open pictures, which this loop leaves alone.
            if (!i->is_loaded())
                load_folder(id);
            i = mutable_item(id);
            i->expanded = true;
            for (const TreeItemId child : i->children)
                pending.push_back(child);
        }
        else
        {
            // Only the roots come through here, since no children are added to the list when
            // collapsing; the loop below removes everything under them.
            i->bits &= ~CTreeItem::kLoaded;
            i->expanded = false;
        }
    }
    if (!expand)
        for (const TreeItemId root : std::vector<TreeItemId>(m_roots))
        {
            remove_children(root);
            add_not_loaded_placeholder(root);
        }
    rebuild_all();
}

// Carries the loaded, expanded and selected states across a fill, which gives every item a new id.
// The result tells whether any selected item was found again.
bool CFileTreeModel::rebuild_all()
{
    // Paths are unique across the roots: "" for the site's root, addresses for the others.
    std::set<std::string> loaded, expanded, selected;
    for_each_loaded(kNoTreeItem,
                    [&](TreeItemId id)
                    {
                        const CTreeItem* i = item(id);
                        // The closing slash keeps a folder "/a/" apart from a file "/a" in the
                        // sets.
                        const std::string path = item_path(id, true);
                        if (i->is_folder() && i->is_loaded())
                            loaded.insert(path);
                        if (i->is_folder() && i->expanded)
                            expanded.insert(path);
                        if (i->selected)
                            selected.insert(path);
                    });
    fill();
    // Pushing in reverse makes the stack pop items in the order shown, so the last selected item
    // in that order becomes the anchor.
    std::vector<TreeItemId> pending(m_roots.rbegin(), m_roots.rend());
    while (!pending.empty())
    {
        const TreeItemId id = pending.back();
        pending.pop_back();
        const std::string path = item_path(id, true);
        CTreeItem* i = mutable_item(id);
        if (i->is_folder() && loaded.count(path) != 0)
        {
            // fill has already read the site's root, which is not read twice.
            if (!i->is_loaded())
                load_folder(id);
            i = mutable_item(id);
            if (expanded.count(path) != 0)
            {
                i->expanded = true;
                i->image = folder_image(*i, true);
            }
            for (auto it = i->children.rbegin(); it != i->children.rend(); ++it)
                pending.push_back(*it);
        }
        if (selected.count(path) != 0)
            select_item(id);
    }
    notify(TreeChange::Reset, kNoTreeItem);
    return m_selected_count != 0;
}

bool CFileTreeModel::refresh()
{
    begin_refresh();
    // An hour is far beyond what a refresh needs, so one call normally does it all; if not, the
    // loop goes on.
    while (refresh_some(std::chrono::hours(1)))
    {
    }
    return m_selected_count != 0;
}

// Compares labels in the form fill gives them: a blank in front and no closing slash. The same
// servers in another order count as a change.
bool CFileTreeModel::roots_unchanged() const
{
    if (m_source == nullptr || m_roots.empty() ||
        item(m_roots.front())->label != " " + m_source->root_address())
        return false;
    const std::vector<std::string> servers = m_source->other_servers();
    if (servers.size() + 1 != m_roots.size())
        return false;
    for (std::size_t i = 0; i < servers.size(); ++i)
        if (item(m_roots[i + 1])->label != " " + servers[i].substr(0, servers[i].size() - 1))
            return false;
    return true;
}

bool CFileTreeModel::begin_refresh()
{
    m_stale_order.clear();
    m_stale.clear();
    m_stale.reserve(m_items.size() / 8);
    // Another site or other servers: nothing of the old items can stay.
    if (!roots_unchanged())
        return rebuild_all();
    // A press that is still open refers to ids that the rereads may remove.
    m_pending_click = m_deselect_on_release = kNoTreeItem;
    m_previous_selection.clear();
    CTreeItem* root = mutable_item(site_root());
    // The root's mark is in no folder's entries, so no reread would bring it up to date.
    if (const int mark = m_source->root_deploy_mark(); mark != root->deploy_mark)
    {
        root->deploy_mark = mark;
        root->image = folder_image(*root, root->expanded);
        notify(TreeChange::Item, root->id);
    }
    // The loaded folders in the order shown, so the top of the tree is read first.
    std::vector<TreeItemId> holding_selection;
    std::vector<const CTreeItem*> pending;
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
        pending.push_back(item(*it));
    while (!pending.empty())
    {
        const CTreeItem* i = pending.back();
        pending.pop_back();
        if (i->selected)
            holding_selection.push_back(i->id);
        // Only loaded folders become stale; an unread one is read from the source when it is
        // opened anyway.
        if (!i->is_folder() || !i->is_loaded())
            continue;
        m_stale_order.push_back(i->id);
        m_stale.insert(i->id);
        for (auto it = i->children.rbegin(); it != i->children.rend(); ++it)
            if (const CTreeItem* c = item(*it); c->selected || (c->is_folder() && c->is_loaded()))
                pending.push_back(c);
    }
    // The selection is right after this step, so the caller can tell whether any is left.
    for (const TreeItemId id : holding_selection)
        make_current(id);
    return m_selected_count != 0;
}

// Rereads the stale folders above the item, but not the item's own contents, and tells whether the
// item is still there. With no refresh under way it only looks the item up.
bool CFileTreeModel::make_current(TreeItemId id)
{
    if (m_stale.empty())
        return item(id) != nullptr;
    // From the root down: reading a folder again may remove the next one on the way.
    std::vector<TreeItemId> chain;
    for (TreeItemId at = parent(id); at != kNoTreeItem; at = parent(at))
        chain.push_back(at);
    // When a folder on the way has gone, everything below it went too, so the walk stops.
    for (auto it = chain.rbegin(); it != chain.rend() && item(*it) != nullptr; ++it)
        if (m_stale.count(*it) != 0)
            reread_folder(*it);
    return item(id) != nullptr;
}

bool CFileTreeModel::refresh_some(std::chrono::microseconds budget)
{
    const auto start = std::chrono::steady_clock::now();
    for (bool first = true;
         !m_stale_order.empty() && (first || std::chrono::steady_clock::now() - start < budget);)
    {
        const TreeItemId id = m_stale_order.front();
        m_stale_order.pop_front();
        // Such a folder was already read by make_current, select_path or load_folder, or has been
        // removed. It does not count as the step's one certain folder, so each call with real work
        // left makes progress.
        if (m_stale.count(id) == 0 || item(id) == nullptr)
            continue;
        reread_folder(id);
        first = false;
    }
    // What is still in m_stale belongs to removed items; clearing it gives make_current its short
    // way again.
    if (m_stale_order.empty())
        m_stale.clear();
    return !m_stale_order.empty();
}

// Unlike remove_children, this also takes the item itself out of its parent's list. The erase
// comes last because i points into the item.
void CFileTreeModel::remove_item(TreeItemId id)
{
    const CTreeItem* i = item(id);
    if (i == nullptr)
        return;
    remove_children(id);
    if (i->selected)
        --m_selected_count;
    if (m_anchor == id)
        m_anchor = kNoTreeItem;
    m_stale.erase(id);
    if (CTreeItem* p = mutable_item(i->parent))
        std::erase(p->children, id);
    m_items.erase(id);
}

// Merges the source's entries into a loaded folder: an entry that matches keeps its item, and with
// it the id, the selection and the opened subtree. Only new entries add items, and only vanished
// ones remove them.
void CFileTreeModel::reread_folder(TreeItemId folder)
{
    // The stale mark goes even when the folder turns out not to be loaded, so it is not tried
    // again.
    m_stale.erase(folder);
    const CTreeItem* f = item(folder);
    if (f == nullptr || !f->is_folder() || !f->is_loaded() || m_source == nullptr)
        return;
    std::string path = item_path(folder) + "/";
    if (path.starts_with("/http://") || path.starts_with("/https://"))
        path.erase(0, 1);
    const std::vector<CTreeEntry> entries = m_source->entries_of(path);
    // The children by label; a folder's label has its leading blank, so a file and a folder
    // of the same name stay apart.
    std::unordered_map<std::string, TreeItemId> present;
    std::vector<TreeItemId> placeholders;
    for (const TreeItemId child : f->children)
    {
        const CTreeItem* c = item(child);
        if (c->is_placeholder())
            placeholders.push_back(child);
        else
            present.emplace(c->label, child);
    }
    bool structure = false;
    std::vector<TreeItemId> changed;
    std::vector<TreeItemId> added;
    for (const CTreeEntry& entry : entries)
    {
        const std::string label = entry.folder ? " " + entry.name : entry.name;
        const auto found = present.find(label);
        // The kind is tested as well, because a file whose name starts with a blank has the same
        // label as a folder. An item of the wrong kind stays in the map and is removed below.
        if (found != present.end() && item(found->second)->is_folder() == entry.folder)
        {
            CTreeItem* c = mutable_item(found->second);
            // The current open state is used, so an opened folder keeps its open picture when its
            // mark changes.
            const int image =
                entry.folder ? folder_picture(entry.deploy_mark, c->expanded) : entry.image;
            if (c->deploy_mark != entry.deploy_mark || c->image != image)
            {
                c->deploy_mark = entry.deploy_mark;
                c->image = image;
                changed.push_back(c->id);
            }
            // What is left in the map after the loop has no entry any more.
            present.erase(found);
            continue;
        }
        // Added and removed items call for sorting and one Merged notice; changed marks and
        // pictures need only a notice for each item.
        structure = true;
        TreeItemId id = kNoTreeItem;
        if (entry.folder)
        {
            id = add_item(folder, label, tree_image::kFolderClosed, CTreeItem::kFolder);
            CTreeItem* sub = mutable_item(id);
            sub->deploy_mark = entry.deploy_mark;
            sub->image = folder_image(*sub, false);
            add_not_loaded_placeholder(id);
        }
        else
        {
            id = add_item(folder, label, entry.image, CTreeItem::kFile);
            mutable_item(id)->deploy_mark = entry.deploy_mark;
        }
        added.push_back(id);
    }
    for (const auto& [label, id] : present)
    {
        structure = true;
        remove_item(id);
    }
    const bool empty = entries.empty();
    // The "no files" placeholder stays while the folder is still empty; other placeholders go,
    // since the folder has now been read.
    for (const TreeItemId id : placeholders)
        if (!empty || item(id)->label != kNoFilesLabel)
        {
            structure = true;
            remove_item(id);
        }
    // Tested after the removals, because the last real child may only just have gone.
    if (empty && children(folder).empty())
    {
        structure = true;
        add_item(folder, kNoFilesLabel, tree_image::kPlaceholder, CTreeItem::kPlaceholder);
    }
    if (structure)
    {
        sort_children(folder);
        notify(TreeChange::Merged, folder);
    }
    // These follow the Merged notice, so the new structure is announced before single items are.
    for (const TreeItemId id : changed)
        notify(TreeChange::Item, id);
    // Removing the anchor clears it although its siblings may still be selected. The last selected
    // one takes its place, because the command tests look at the anchor.
    if (m_anchor == kNoTreeItem && m_selected_count != 0)
        for (const TreeItemId id : children(m_anchor_parent))
            if (item(id)->selected)
                m_anchor = id;
}

// Collects the labels from the item up and joins them in reverse: "a.html" in the folder " docs"
// gives "/docs/a.html". Items of another server start with its address and get no slash in front;
// the site's root and unknown ids give "".
std::string CFileTreeModel::item_path(TreeItemId id, bool folder_slash) const
{
    const CTreeItem* i = item(id);
    if (i == nullptr || i->label.empty() || is_site_root(id))
        return {};
    std::vector<std::string> parts;
    for (const CTreeItem* at = i; at != nullptr && !is_site_root(at->id); at = item(at->parent))
        parts.push_back(without_blanks(at->label));
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        path += (path.empty() ? "" : "/") + *it;
    if (folder_slash && i->is_folder())
        path += "/";
    if (!path.starts_with("http://") && !path.starts_with("https://"))
        path.insert(0, "/");
    return path;
}

// The address has no closing slash and the path starts with one, so they join with a single slash.
// The site's root gives the address alone.
std::string CFileTreeModel::item_full_path(TreeItemId id) const
{
    if (m_source == nullptr)
        return {};
    std::string path = item_path(id);
    if (path.starts_with("http://") || path.starts_with("https://"))
        return path;
    return m_source->root_address() + path;
}

// Searches only what is loaded below the site's root and reads nothing; items of the other servers
// are not looked at.
TreeItemId CFileTreeModel::find_item(const std::string& full_path) const
{
    const TreeItemId root = site_root();
    if (root == kNoTreeItem)
        return kNoTreeItem;
    if (full_path == item_full_path(root))
        return root;
    const std::vector<TreeItemId>* level = &children(root);
    for (std::size_t i = 0; i < level->size(); ++i)
    {
        const TreeItemId id = (*level)[i];
        const std::string path = item_full_path(id);
        if (path == full_path)
            return id;
        // The added slash keeps the folder "/doc" from being taken as the way to "/docs/a.html".
        if (item(id)->is_folder() && full_path.starts_with(path + "/"))
        {
            level = &children(id);
            // The loop's ++i wraps this to 0, so the search starts again at the first item of the
            // new level.
            i = static_cast<std::size_t>(-1);
        }
    }
    return kNoTreeItem;
}

// Like find_item, but it reads and opens the folders on the way, and they stay open when the
// search fails. Returns 1 for a folder, 2 for a file and 0 when nothing matches; the root's own
// address gives 0.
int CFileTreeModel::select_path(const std::string& full_path, bool clear_first)
{
    const TreeItemId root = site_root();
    if (root == kNoTreeItem)
        return 0;
    TreeItemId folder = root;
    if (m_stale.count(root) != 0)
        reread_folder(root);
    for (std::size_t i = 0; i < children(folder).size(); ++i)
    {
        // The list is fetched anew each round, since loading or rereading a folder changes it.
        const TreeItemId id = children(folder)[i];
        const CTreeItem* it = item(id);
        if (it->is_placeholder())
            continue;
        const std::string path = item_full_path(id);
        if (path == full_path)
        {
            if (clear_first)
                deselect_all();
            select_item(id);
            notify(TreeChange::Selection, id);
            return it->is_folder() ? 1 : 2;
        }
        if (it->is_folder() && full_path.starts_with(path + "/"))
        {
            // An unread folder is loaded in full, while a stale one is merged so that its opened
            // subfolders survive.
            if (!it->is_loaded())
                load_folder(id);
            else if (m_stale.count(id) != 0)
                reread_folder(id);
            CTreeItem* opened = mutable_item(id);
            opened->expanded = true;
            opened->image = folder_image(*opened, true);
            folder = id;
            i = static_cast<std::size_t>(-1);
        }
    }
    return 0;
}

// ---- Selection -----------------------------------------------------------------------------

void CFileTreeModel::select_item(TreeItemId id)
{
    CTreeItem* i = mutable_item(id);
    if (i == nullptr)
        return;
    // Selecting an item twice must not count it twice, yet the anchor moves to it either way;
    // select_range relies on this for its last call.
    if (!i->selected)
        ++m_selected_count;
    i->selected = true;
    m_anchor = id;
    m_anchor_parent = i->parent;
    notify(TreeChange::Item, id);
}

// The anchor stays where it is, even when it is the item that loses the selection.
void CFileTreeModel::deselect_item(TreeItemId id)
{
    CTreeItem* i = mutable_item(id);
    if (i == nullptr || !i->selected)
        return;
    --m_selected_count;
    i->selected = false;
    notify(TreeChange::Item, id);
}

// Covers the whole loaded tree and leaves the anchor alone, so a range can still start from it.
void CFileTreeModel::deselect_all()
{
    std::vector<TreeItemId> cleared;
    for_each_loaded(kNoTreeItem,
                    [&](TreeItemId id)
                    {
                        CTreeItem* i = mutable_item(id);
                        if (i->selected)
                        {
                            i->selected = false;
                            cleared.push_back(id);
                        }
                    });
    m_selected_count = 0;
    // Only the items that were selected change their look.
    for (const TreeItemId id : cleared)
        notify(TreeChange::Item, id);
    // Clearing an empty selection keeps the one remembered before, so two calls in a row do not
    // lose it.
    if (!cleared.empty())
        m_previous_selection = std::move(cleared);
}

// Both ends must have the same parent; otherwise it returns false and changes nothing.
bool CFileTreeModel::select_range(TreeItemId clicked, TreeItemId anchor)
{
    const CTreeItem* a = item(anchor);
    const CTreeItem* c = item(clicked);
    if (a == nullptr || c == nullptr || a->parent != c->parent)
        return false;
    const std::vector<TreeItemId>& list = a->parent == kNoTreeItem ? m_roots : children(a->parent);
    // With A to E in a folder, anchor B and click D: A is deselected, B opens the range, C is
    // inside, D closes it, and E is deselected. The ends may come in either order.
    bool inside = false;
    for (const TreeItemId id : list)
    {
        const bool end = id == clicked || id == anchor;
        if (end && !inside)
        {
            inside = true;
            select_item(id);
            // A range of one item closes at once; otherwise it would run to the end of the list.
            if (clicked == anchor)
                inside = false;
            continue;
        }
        if (inside)
        {
            select_item(id);
            if (end)
                inside = false;
        }
        else
            deselect_item(id);
    }
    // The clicked end is the anchor of the range.
    select_item(clicked);
    return true;
}

// Returns an item that is already selected instead of deselecting it. press keeps it for release,
// so the item is still selected while the button is down.
TreeItemId CFileTreeModel::ctrl_click(TreeItemId id)
{
    const CTreeItem* i = item(id);
    if (i == nullptr)
        return kNoTreeItem;
    // Keeps the selection among the children of one parent, which selected_siblings depends on; an
    // item elsewhere starts a new selection.
    if (m_anchor != kNoTreeItem && i->parent == m_anchor_parent)
    {
        if (i->selected)
            return id;
        select_item(id);
        return kNoTreeItem;
    }
    deselect_all();
    select_item(id);
    return kNoTreeItem;
}

void CFileTreeModel::shift_move_to(TreeItemId target)
{
    const CTreeItem* t = item(target);
    if (t == nullptr)
        return;
    if (t->selected)
    {
        // Moving back over a selected item shrinks the selection: with A, B and C selected and C
        // the anchor, a move to B deselects C and makes B the anchor.
        deselect_item(m_anchor);
        select_item(target);
    }
    else if (ctrl_click(target) != kNoTreeItem)
        deselect_item(target);
}

// Handles the button going down and leaves the rest for release. A plain press on a selected item
// changes nothing yet, so a selection of several items stays whole for a drag.
CFileTreeModel::CPress CFileTreeModel::press(TreeItemId id, bool ctrl, bool shift, bool on_label,
                                             bool double_click_time_passed, bool edit_allowed,
                                             const std::string& current_page)
{
    CPress out;
    // Whatever an earlier press left open is dropped, so release finishes only this one.
    m_pending_click = m_deselect_on_release = kNoTreeItem;
    const CTreeItem* i = item(id);
    if (i == nullptr)
        return out;
    const bool placeholder = i->is_placeholder() || i->label == kNoFilesLabel;
    if (ctrl)
    {
        // Worked out before ctrl_click, which moves the anchor.
        const bool sibling = m_anchor != kNoTreeItem && i->parent == m_anchor_parent;
        m_deselect_on_release = ctrl_click(id);
        if (!sibling && i->is_file() && !placeholder)
            out.show_page = id;
    }
    else if (shift && id != m_anchor)
    {
        const TreeItemId anchor = m_anchor;
        // Clears items in other folders, which select_range would not touch.
        deselect_all();
        select_range(id, anchor);
    }
    else if (double_click_time_passed && m_selected_count == 1 && i->selected && on_label &&
             edit_allowed)
        out.start_edit_timer = !placeholder && !is_site_root(id);
    else if (i->selected)
        m_pending_click = id;
    else
    {
        deselect_all();
        select_item(id);
        if (i->is_file() && !placeholder && item_path(id) != current_page)
            m_pending_click = id;
    }
    i = item(id);
    // A drag needs an item that is selected after the press; the site's root and placeholders
    // cannot be dragged.
    out.drag_armed = i != nullptr && i->selected && !placeholder && !is_site_root(id);
    return out;
}

// Finishes what press left open and returns the file whose page is to be shown, or kNoTreeItem.
TreeItemId CFileTreeModel::release(const std::string& current_page)
{
    TreeItemId page = kNoTreeItem;
    if (m_deselect_on_release != kNoTreeItem)
        deselect_item(m_deselect_on_release);
    else if (const CTreeItem* i = item(m_pending_click))
    {
        // A click without a drag narrows a selection of several items to the one clicked.
        deselect_all();
        select_item(m_pending_click);
        // A page that is already shown is not asked for again.
        if (i->is_file() && i->label != kNoFilesLabel && item_path(m_pending_click) != current_page)
            page = m_pending_click;
    }
    m_pending_click = m_deselect_on_release = kNoTreeItem;
    return page;
}

// Goes by the anchor's parent and not by the anchor, which is cleared when its item is removed.
// The result is in the order shown.
std::vector<TreeItemId> CFileTreeModel::selected_siblings() const
{
    std::vector<TreeItemId> out;
    if (m_anchor == kNoTreeItem && m_selected_count == 0)
        return out;
    const std::vector<TreeItemId>& list =
        m_anchor_parent == kNoTreeItem ? m_roots : children(m_anchor_parent);
    for (const TreeItemId id : list)
        if (item(id)->selected)
            out.push_back(id);
    return out;
}

std::vector<std::string> CFileTreeModel::get_selected_paths(bool include_folders) const
{
    std::vector<std::string> out;
    for (const TreeItemId id : selected_siblings())
    {
        const CTreeItem* i = item(id);
        // item_path gives "" for the site's root, so "/" stands for it in the list.
        if (i->is_file() || (include_folders && i->is_folder()))
            out.push_back(is_site_root(id) ? std::string("/") : item_path(id));
    }
    return out;
}

// Also finds files in folders that were never opened, by loading them on the way. A folder's own
// files come before those of its subfolders.
std::vector<std::string> CFileTreeModel::collect_selected_files()
{
    std::vector<std::string> out;
    std::vector<TreeItemId> pending;
    for (const TreeItemId id : selected_siblings())
    {
        // Each selected item is walked to its end before the next, so its files stay together.
        pending.assign(1, id);
        while (!pending.empty())
        {
            const TreeItemId at = pending.front();
            pending.erase(pending.begin());
            const CTreeItem* i = item(at);
            if (i->is_file())
                out.push_back(item_path(at));
            else if (i->is_folder())
            {
                const bool was_loaded = i->is_loaded();
                if (!was_loaded)
                    load_folder(at);
                const std::vector<TreeItemId> kids = children(at);
                std::vector<TreeItemId> folders;
                for (const TreeItemId k : kids)
                {
                    if (item(k)->is_file())
                        out.push_back(item_path(k));
                    else if (item(k)->is_folder())
                        folders.push_back(k);
                }
                for (const TreeItemId f : folders)
                    pending.push_back(f);
                // The children stay but the folder counts as unread again, so the next test of
                // is_loaded leads to a fresh read.
                if (!was_loaded)
                    mutable_item(at)->bits &= ~CTreeItem::kLoaded;
            }
        }
    }
    return out;
}

// Looks through the whole loaded tree and not just the anchor's siblings.
std::vector<std::string> CFileTreeModel::gather_selected_full_paths() const
{
    std::vector<std::string> out;
    for_each_loaded(kNoTreeItem,
                    [&](TreeItemId id)
                    {
                        const CTreeItem* i = item(id);
                        if (!i->selected || i->is_placeholder())
                            return;
                        const std::string path = item_full_path(id);
                        // The size is tested first, since size() - 10 would wrap around for a
                        // shorter path.
                        if (path.size() >= 10 &&
                            equal_nocase(path.substr(path.size() - 10), kNoFilesLabel))
                            return;
                        // The blank in front marks a folder, as it does in the labels and in the
                        // paths of check_rename.
                        out.push_back(i->is_folder() ? " " + path : path);
                    });
    return out;
}

// Replaces the whole set: items not listed lose their mark, so an empty list clears all. Only
// items that change are reported.
void CFileTreeModel::set_cut_items(const std::vector<TreeItemId>& ids)
{
    for_each_loaded(kNoTreeItem,
                    [&](TreeItemId id)
                    {
                        CTreeItem* i = mutable_item(id);
                        const bool cut = std::find(ids.begin(), ids.end(), id) != ids.end();
                        if (i->cut != cut)
                        {
                            i->cut = cut;
                            notify(TreeChange::Item, id);
                        }
                    });
}

// ---- Command tests -------------------------------------------------------------------------

bool CFileTreeModel::anchor_is_placeholder() const
{
    const CTreeItem* a = item(m_anchor);
    // No anchor counts as a placeholder, so the commands that test this are off without one.
    return a == nullptr || a->is_placeholder() || a->label == kNoFilesLabel;
}

bool CFileTreeModel::is_single_file_selected() const
{
    const CTreeItem* a = item(m_anchor);
    return m_selected_count == 1 && a != nullptr && !a->is_folder() && !anchor_is_placeholder();
}

bool CFileTreeModel::can_edit_file() const
{
    return is_single_file_selected() && !is_site_root(m_anchor);
}

bool CFileTreeModel::can_show_source(const CTreeCommandContext& c) const
{
    return is_single_file_selected() && c.selected_page_is_text;
}

bool CFileTreeModel::can_send_defect() const
{
    // Only the anchor has to be a file; the kinds of the other selected items are not looked at.
    const CTreeItem* a = item(m_anchor);
    return m_selected_count >= 1 && a != nullptr && !a->is_folder() && !anchor_is_placeholder();
}

bool CFileTreeModel::can_mark_for_deployment() const
{
    // Folders are allowed here, the site's root among them.
    return m_selected_count >= 1 && !anchor_is_placeholder();
}

bool CFileTreeModel::can_delete(const CTreeCommandContext& c) const
{
    return !c.busy && c.local_site && m_selected_count >= 1 && !is_site_root(m_anchor) &&
           !anchor_is_placeholder();
}

bool CFileTreeModel::can_rename(const CTreeCommandContext& c) const
{
    return !c.busy && c.local_site && m_selected_count == 1 && !is_site_root(m_anchor) &&
           !anchor_is_placeholder();
}

bool CFileTreeModel::can_create_item(const CTreeCommandContext& c) const
{
    // The anchor may be a placeholder, so a new item can be made in a folder that shows nothing
    // else.
    return !c.busy && c.local_site && c.has_starting_page && m_selected_count >= 1 &&
           !c.editing_label;
}

bool CFileTreeModel::can_paste(const CTreeCommandContext& c) const
{
    return !c.busy && c.local_site && !c.clipboard_empty && !c.source_view_without_text;
}

bool CFileTreeModel::can_recheck(const CTreeCommandContext& c) const
{
    // The disallowed flag is only looked at for a single selected item; with several, the anchor
    // alone decides.
    if (m_selected_count == 1)
        return !anchor_is_placeholder() && !c.selected_page_disallowed;
    return m_selected_count > 1 && !anchor_is_placeholder();
}

std::string CFileTreeModel::recheck_label(const CTreeCommandContext& c) const
{
    // "&" marks the letter that picks the command in a menu. No selection gives the plural text as
    // well.
    if (m_selected_count == 1)
        return c.selected_page_unchecked ? "Check &Link" : "Re-Check &Link";
    return "Re-Check &Links";
}

TreeItemId CFileTreeModel::destination_folder(TreeItemId target) const
{
    const CTreeItem* t = item(target);
    if (t == nullptr)
        return kNoTreeItem;
    // A file or placeholder stands for the folder it is in.
    return t->is_folder() ? target : t->parent;
}

// Returns 2 when the drop item lies below the dragged one, 1 when it is already its parent, 3 when
// it is a sibling that is not a folder, and 0 for no such relation or an unknown item.
int CFileTreeModel::item_relation(TreeItemId drop, TreeItemId dragged) const
{
    const CTreeItem* d = item(drop);
    const CTreeItem* g = item(dragged);
    if (d == nullptr || g == nullptr)
        return 0;
    // Dropping A on A/B/C climbs from B to A and gives 2, since a folder cannot go into its own
    // subtree.
    for (TreeItemId up = d->parent; up != kNoTreeItem; up = parent(up))
        if (up == dragged)
            return 2;
    if (g->parent == drop)
        return 1;
    // A sibling that is a file stands for the folder both are in, so nothing would move; a sibling
    // folder is a real target.
    if (d->parent == g->parent && !d->is_folder())
        return 3;
    return 0;
}

bool CFileTreeModel::refuses_internal_drop(TreeItemId drop, TreeItemId dragged) const
{
    const CTreeItem* d = item(drop);
    // Other selected items are refused too, as they would be part of what is dragged.
    return d == nullptr || drop == dragged || d->selected || item_relation(drop, dragged) != 0;
}

// ---- Rename and new items ------------------------------------------------------------------

namespace
{
std::string trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Both slashes are in the list, so a new name cannot move the item to another folder.
constexpr std::string_view kInvalidNameChars = "\\/:*?\"<>|";
} // namespace

// The tests run in a fixed order and the first that applies decides. The two paths are filled in
// only after the empty-name and length tests.
CRenameCheck check_rename(const std::string& old_full_path, const std::string& edited, bool folder,
                          bool case_sensitive, bool new_file_pending)
{
    CRenameCheck check;
    std::string old_path = old_full_path;
    const std::string name = trim(edited);
    // Keeps everything up to the last slash: "/s/a.htm" edited to " b.htm " gives "/s/b.htm".
    // Without a slash, rfind's npos plus 1 is 0 and the name stands alone.
    std::string new_path = old_path.substr(0, old_path.rfind('/') + 1) + name;
    if (name.empty())
    {
        check.message = "You cannot rename a file or directory to an empty name.";
        return check;
    }
    // The limit is for the whole new path, measured before a folder's blank is added.
    if (new_path.size() > 260)
    {
        check.message = "The full path of the item you are trying to rename is too long for the "
                        "Windows filesystem.  Try again with a shorter name.";
        return check;
    }
    if (folder)
    {
        old_path.insert(0, " ");
        new_path.insert(0, " ");
    }
    // Without case sensitivity, "A.htm" to "a.htm" counts as unchanged, and the paths handed back
    // are in lower case.
    if (!case_sensitive)
    {
        for (char& c : old_path)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : new_path)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    check.old_path = old_path;
    check.new_path = new_path;
    // Comes before the character test, so an item whose present name has such a character can be
    // left as it is.
    if (old_path == new_path)
    {
        check.outcome = CRenameCheck::Outcome::Unchanged;
        return check;
    }
    if (name.find_first_of(kInvalidNameChars) != std::string::npos || name == "." || name == "..")
    {
        std::string listed;
        for (const char c : kInvalidNameChars)
            listed += std::string(listed.empty() ? "" : " ") + "'" + c + "'";
        check.message = "The filename or directory name that you have entered contains an invalid "
                        "character.  File or directory names cannot contain the characters " +
                        listed + ".";
        return check;
    }
    // The extension question is only for files that already exist; folders and a new file still
    // being named skip it. A change of case alone does not raise it, even on a case-sensitive
    // site.
    check.outcome = !folder && !new_file_pending &&
                            !equal_nocase(url_extension(old_path), url_extension(new_path))
                        ? CRenameCheck::Outcome::AskExtension
                        : CRenameCheck::Outcome::Rename;
    if (check.outcome == CRenameCheck::Outcome::AskExtension)
        check.message = "You are changing the extension of the selected file.  This may cause "
                        "problems when someone tried to view this file.  Are you sure that you "
                        "want to change the extension?";
    return check;
}

// The first attempt has no number and the second gives "new folder2".
std::string new_folder_name(int attempt)
{
    return attempt <= 1 ? std::string("new folder") : "new folder" + std::to_string(attempt);
}

std::string new_file_name(int attempt)
{
    return attempt <= 1 ? std::string("newfile.html")
                        : "newfile" + std::to_string(attempt) + ".html";
}

// Tries up to 49 names and asks about each until one is free. When all are taken the result is
// empty, which the caller has to treat as no name.
std::string first_free_name(bool folder, const std::function<bool(const std::string&)>& taken)
{
    for (int i = 1; i <= 49; ++i)
    {
        std::string name = folder ? new_folder_name(i) : new_file_name(i);
        if (!taken(name))
            return name;
    }
    return {};
}
