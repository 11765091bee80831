// remote_directory.h: the deployment tree: the site's own folders and files, keyed by site path,
// with what the program knows of each file.
#pragma once

#include "core/error.h"
#include "platform/rare_text.h"
#include "platform/string_map.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CArchive;
class CLinkGraph;

/// The entries of a folder, newest first. They are stored oldest first, so that a new entry at
/// the head costs no move of the others; std::deque would do that too but costs over half a
/// kilobyte even empty, and every file of the tree has a list. The store itself is made with
/// the first entry, so a file's empty list costs one pointer.
class CEntryList
{
    using Store = std::vector<struct CRemoteDirectoryNode*>;

public:
    using value_type = Store::value_type;
    using iterator = Store::reverse_iterator;
    using const_iterator = Store::const_reverse_iterator;

    CEntryList() = default;
    CEntryList(const CEntryList& other)
        : m_store(other.m_store ? std::make_unique<Store>(*other.m_store) : nullptr)
    {
    }
    CEntryList& operator=(const CEntryList& other)
    {
        if (this != &other)
            m_store = other.m_store ? std::make_unique<Store>(*other.m_store) : nullptr;
        return *this;
    }
    CEntryList(CEntryList&&) noexcept = default;
    CEntryList& operator=(CEntryList&&) noexcept = default;

    iterator begin() { return store().rbegin(); }
    iterator end() { return store().rend(); }
    const_iterator begin() const { return view().rbegin(); }
    const_iterator end() const { return view().rend(); }
    std::size_t size() const { return m_store ? m_store->size() : 0; }
    bool empty() const { return size() == 0; }
    value_type operator[](std::size_t i) const { return (*m_store)[m_store->size() - 1 - i]; }
    /// A new newest entry.
    void push_front(value_type node) { own().push_back(node); }
    /// Takes the entries, given newest first, in place of the list's.
    void assign_newest_first(const std::vector<value_type>& entries)
    {
        if (entries.empty())
            m_store.reset();
        else
            own().assign(entries.rbegin(), entries.rend());
    }
    void erase(const_iterator it) { own().erase(std::next(it).base()); }
    void clear() { m_store.reset(); }

private:
    // The iterators of an empty list come from one shared empty store, so that begin and end
    // of any empty list compare equal.
    static Store& no_entries()
    {
        static Store empty;
        return empty;
    }
    Store& store() { return m_store ? *m_store : no_entries(); }
    const Store& view() const { return m_store ? *m_store : no_entries(); }
    Store& own()
    {
        if (!m_store)
            m_store = std::make_unique<Store>();
        return *m_store;
    }

    std::unique_ptr<Store> m_store;
};

/// One folder or file of the tree. Owned by its CRemoteDirectory; the map and the children lists
/// hold references only.
struct CRemoteDirectoryNode
{
    // The fields are ordered and sized so that they pack into 88 bytes, one allocation of the
    // allocator's 96-byte class: the flags and the mark share a word with the attributes, and
    // the two times are 32 bits, as the site-map file holds them.
    bool folder = false;
    /// True once the fetched form of set_all counted the file in the time sums and the
    /// timed-file count; only such a file takes its share out of them when it goes.
    bool timed = false;
    std::int16_t deploy_mark = 0; // non-zero: marked for deployment to the server
    std::int32_t attributes = 1;
    std::string path;           // the site path; a folder's ends with "/"
    std::int64_t modified = -1; // seconds since 1970; -1 unknown
    std::int64_t created = -1;  // seconds since 1970; -1 unknown
    std::uint64_t size = 0;
    std::int32_t response_ms = 0; // HTTP: from sending the request to its answer
    std::int32_t transfer_ms = 0; // HTTP: spent reading the body
    CRareText virus_name;         // the virus scanner's verdict; empty when clean or not scanned
    CEntryList children;          // a folder's entries

    /// The tree-node record of the site-map file. Writing gives each child as the id in id_of;
    /// reading leaves the children's ids in child_ids for the tree to re-link.
    void Serialize(CArchive& ar,
                   const std::unordered_map<const CRemoteDirectoryNode*, std::int32_t>* id_of,
                   std::vector<std::int32_t>* child_ids);
};

/// Old path -> new path of every file a rename moved.
using CRenameMap = std::map<std::string, std::string>;

/// The deployment tree of one site. The reading agents, the folder walk, the user-interface
/// thread and the folder-totals task use it at once: every operation takes the tree's lock for
/// its work. Lookups of a path that is not in the tree answer 0, an empty text or false.
///
/// Lock order: the link graph's main lock comes before the tree's (the graph asks the tree for
/// sizes, marks and verdicts while it holds its lock); the tree never calls the graph while it
/// holds its own lock.
///
/// The iteration state (current folder and cursor) is one per tree, so only one caller at a
/// time may iterate. It survives files being added to or removed from the folder; removing the
/// current entry or the current folder leaves no cursor.
class CRemoteDirectory
{
public:
    static constexpr std::size_t kBuckets = 50023;

    CRemoteDirectory();
    ~CRemoteDirectory();
    CRemoteDirectory(const CRemoteDirectory&) = delete;
    CRemoteDirectory& operator=(const CRemoteDirectory&) = delete;

    // ---- Building and changing the tree ----------------------------------------------------

    /// Adds a file node and every folder above it, the file at the head of its folder's
    /// entries. False (and nothing changes) when the path is already in the tree.
    bool insert_file(const std::string& path, CError& status);
    /// Adds a folder node (path ending in "/") and links it to its parent folder, creating the
    /// parent when it is missing; nothing when the folder is present.
    void insert_directory(const std::string& path, CError& status);
    /// Removes a file, or a folder with everything below it. A removed file's share leaves the
    /// totals, and with a graph the graph's node of its path is removed too (after the tree's
    /// lock is released). Code 66 when the path is not in the tree.
    bool remove(const std::string& path, CError& status, CLinkGraph* graph);
    /// Moves a file or a folder (new path ending in "/") with everything below it to a new path,
    /// linking it into the folder of the new path (created when missing). renamed records every
    /// moved file; with a graph each file's node moves too. Code 66 when the old path is not in
    /// the tree; 23 when the new path holds another node or lies inside the moved folder.
    bool rename_path(const std::string& old_path, const std::string& new_path, CRenameMap& renamed,
                     CError& status, CLinkGraph* graph);
    /// Unlinks the entry from the folder's entries; the node itself stays in the tree. Code 66,
    /// with the folder's path, when the folder is missing or does not list the entry.
    bool remove_file_from_directory(const std::string& folder_path, const std::string& path,
                                    CError& status);
    /// Deletes every node; the iteration state and the totals become 0.
    void remove_all();

    /// Sets the disk's values of a path; the total size loses the old size and gains the new.
    void set_all(const std::string& path, std::int32_t attributes, std::int64_t created,
                 std::int64_t modified, std::uint64_t size, CError& status);
    /// Sets a fetched file's values: the total size gains the size, the response and transfer
    /// sums gain the times, and the file counts as timed. A file fetched again replaces its
    /// earlier share instead of adding a second one. Pass the argument types exactly: plain int
    /// literals choose the form above.
    void set_all(const std::string& path, std::int64_t modified, std::uint64_t size,
                 std::int64_t response_ms, std::int64_t transfer_ms, CError& status);
    /// Stores the verdict when the path is in the tree.
    void set_virus_name(const std::string& text, const std::string& path);
    /// Sets the node's mark; for a folder, unless only_this_node, every node below it as well.
    /// Code 66 when the path is not in the tree.
    bool mark_for_deployment(const std::string& path, int mark, CError& status,
                             bool only_this_node);

    // ---- Iterating a folder -----------------------------------------------------------------

    /// Starts iterating a folder ("/" appended when missing; a "/" in front of "http://" is
    /// dropped): the cursor is on its newest entry. Code 66 when the folder is missing, 31 when
    /// it has no entries (then there is no cursor).
    bool set_current_directory(std::string folder, CError& status);
    /// Puts the cursor on the given entry of its folder, which becomes the current folder. Code
    /// 66 when the folder is missing, 31 when the folder does not list the entry.
    bool next_file(const std::string& path, CError& status);
    /// Moves the cursor to the next (older) entry; code 31 when there is none, and then there is
    /// no cursor.
    bool next_file(CError& status);
    /// The last segment of the current entry's path (a folder's without its "/"); empty without
    /// a cursor.
    std::string current_entry_name() const;
    /// 1 folder, 0 file, 2 when there is no cursor.
    int current_is_folder() const;
    /// The current entry's deployment mark; 0 without a cursor.
    int current_deploy_mark() const;

    // ---- Lookups ----------------------------------------------------------------------------

    bool contains(const std::string& path) const;
    /// The size, the times and the verdict of a path; false when it is not in the tree.
    bool info_of(const std::string& path, std::uint64_t& size, std::int64_t& created,
                 std::int64_t& modified, std::string& virus_name) const;
    /// A copy of a node's values without its children; false when the path is not in the tree.
    bool values_of(const std::string& path, CRemoteDirectoryNode& out) const;
    std::uint64_t file_size_of(const std::string& path) const;
    std::int64_t modified_time_of(const std::string& path) const;
    std::int64_t created_time_of(const std::string& path) const;
    std::int32_t attributes_of(const std::string& path) const;
    int deploy_mark_of(const std::string& path) const;
    std::string virus_name_of(const std::string& path) const;
    /// Empties out, then appends the path of every marked node in the map's order: files
    /// always, folders only with with_folders and then with one space in front.
    void marked_paths(std::vector<std::string>& out, bool with_folders) const;
    /// The sum of the sizes of the files below the folder (normalised as set_current_directory
    /// does). Publishes kEventFolderTotals with the totals so far after each subfolder and once
    /// more at the end. Holds the tree's lock for the whole walk. Code 66 when the folder is
    /// missing.
    std::uint64_t folder_totals(std::string folder, CError& status);

    // ---- Totals -----------------------------------------------------------------------------

    /// Folders and files.
    std::size_t node_count() const;
    /// Files only.
    std::int64_t file_count() const;
    double total_size() const;
    std::int64_t total_transfer_ms() const;
    std::int64_t total_response_ms() const;
    std::int64_t timed_file_count() const;

    /// The deployment-tree record of the site-map file; a load replaces the whole tree and
    /// refuses a duplicate path or id and a folder that contains itself. The iteration cursor
    /// and the deployment marks are not stored.
    void Serialize(CArchive& ar);
    /// True when a node is marked for deployment.
    bool has_marked_files() const;
    /// Calls f(const CRemoteDirectoryNode&) for every node, in no fixed order, under the tree's
    /// lock; f must not change the tree.
    template <class F> void for_each_node(F&& f) const
    {
        const std::lock_guard guard(m_lock);
        for (const auto& node : m_nodes)
            f(static_cast<const CRemoteDirectoryNode&>(*node));
    }
    /// The path of the folder being iterated; empty when there is none.
    std::string current_folder_path() const
    {
        const std::lock_guard guard(m_lock);
        return m_current_folder != nullptr ? m_current_folder->path : std::string();
    }

private:
    // Each node under its own path, which the map reads rather than copies. A node's path
    // changes only while the node is out of the map.
    struct CNodePathKey
    {
        std::string_view operator()(const std::unique_ptr<CRemoteDirectoryNode>& node) const
        {
            return node->path;
        }
    };
    using NodeMap = CStringMap<std::unique_ptr<CRemoteDirectoryNode>, CNodePathKey>;
    static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);

    CRemoteDirectoryNode* find_node(std::string_view path) const;
    /// insert_directory under the lock; false when memory ran out.
    bool add_directory(const std::string& path, CError& status);
    /// Every folder above the path, from the root (or the server) down; false when memory ran
    /// out.
    bool add_folders_of(const std::string& path, CError& status);
    /// Creates a node and enters it in the map; null (code 29) when memory runs out.
    CRemoteDirectoryNode* add_node(std::string_view path, bool folder, CError& status,
                                   const char* method);
    /// Puts the node at the head of the folder's entries / takes it out, keeping the cursor on
    /// its entry.
    void link_child(CRemoteDirectoryNode* folder, CRemoteDirectoryNode* node);
    bool unlink_child(CRemoteDirectoryNode* folder, const CRemoteDirectoryNode* node);
    /// Takes a node's share out of the totals, unlinks it from its folder and deletes it.
    void erase_node(CRemoteDirectoryNode* node, const std::string& parent_path);
    bool rename_node(const std::string& old_path, const std::string& new_path, CRenameMap& renamed,
                     CError& status, CLinkGraph* graph, bool relink);
    const CRemoteDirectoryNode* current_entry() const;
    /// The folder becomes the current one, without a cursor; code 66 when it is missing.
    bool enter_folder(const std::string& folder, CError& status);
    /// One field of a path's node as a T, or fallback when the path is not in the tree.
    template <class T, class Field>
    T field_of(const std::string& path, Field CRemoteDirectoryNode::*field, T fallback) const;

    // The site-map record's parts (remote_directory_serialize.cpp).
    const CRemoteDirectoryNode* current_folder_node() const { return m_current_folder; }
    void set_current_folder_node(CRemoteDirectoryNode* node)
    {
        m_current_folder = node;
        m_cursor = kNoCursor;
    }
    /// Throws an archive error when a folder contains itself, directly or further down.
    void refuse_cycles() const;

    mutable std::recursive_mutex m_lock; // the map, every node, the iteration state and the totals
    NodeMap m_nodes{kBuckets};
    CRemoteDirectoryNode* m_current_folder = nullptr;
    std::size_t m_cursor = kNoCursor;
    double m_total_size = 0;
    std::int64_t m_file_count = 0;
    std::int64_t m_transfer_sum = 0;
    std::int64_t m_response_sum = 0;
    std::int64_t m_timed_files = 0;
};
