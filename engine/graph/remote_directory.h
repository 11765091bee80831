// remote_directory.h: the deployment tree: the site's own folders and files, keyed by site path,
// with what the program knows of each file.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CArchive;

/// One folder or file of the tree. Owned by its CRemoteDirectory; the map and the children lists
/// hold references only. The path never changes while the node is in the map (the map's key
/// views it).
struct CRemoteDirectoryNode
{
    bool folder = false;
    std::string path;           // the site path; a folder's ends with "/"
    std::int64_t modified = -1; // seconds since 1970; -1 unknown
    std::int64_t created = -1;  // seconds since 1970; -1 unknown
    std::int32_t attributes = 1;
    std::uint64_t size = 0;
    std::int64_t response_ms = 0; // HTTP: from sending the request to its answer
    std::int64_t transfer_ms = 0; // HTTP: spent reading the body
    std::string virus_name;       // the virus scanner's verdict; empty when clean or not scanned
    int deploy_mark = 0;          // non-zero: marked for deployment to the server
    std::deque<CRemoteDirectoryNode*> children; // a folder's entries, newest first

    /// The tree-node record of the site-map file. Writing gives each child as the id in id_of;
    /// reading leaves the children's ids in child_ids for the tree to re-link.
    void Serialize(CArchive& ar,
                   const std::unordered_map<const CRemoteDirectoryNode*, std::int32_t>* id_of,
                   std::vector<std::int32_t>* child_ids);
};

/// The deployment tree of one site. The reading agents, the folder walk and the user-interface
/// thread use it at once: every operation takes the tree's lock for its work. Lookups of a path
/// that is not in the tree answer 0, an empty text or false.
class CRemoteDirectory
{
public:
    CRemoteDirectory();
    ~CRemoteDirectory();
    CRemoteDirectory(const CRemoteDirectory&) = delete;
    CRemoteDirectory& operator=(const CRemoteDirectory&) = delete;

    /// Adds a file node and every folder above it, the file at the head of its folder's
    /// entries. False (and nothing changes) when the path is already in the tree.
    bool insert_file(const std::string& path, CError& status);
    /// Adds a folder node (path ending in "/") and links it to its parent folder, creating the
    /// parent when it is missing; nothing when the folder is present.
    void insert_directory(const std::string& path, CError& status);
    /// Deletes every node; the totals become 0.
    void remove_all();

    /// Sets the disk's values of a path; the total size loses the old size and gains the new.
    void set_all(const std::string& path, std::int32_t attributes, std::int64_t created,
                 std::int64_t modified, std::uint64_t size, CError& status);
    /// Sets a fetched file's values, once for a newly inserted file: the total size gains the
    /// size, and the response and transfer sums and the timed-file count grow. Pass the
    /// argument types exactly: plain int literals choose the form above.
    void set_all(const std::string& path, std::int64_t modified, std::uint64_t size,
                 std::int64_t response_ms, std::int64_t transfer_ms, CError& status);

    bool contains(const std::string& path) const;
    /// The size, the times and the verdict of a path; false when it is not in the tree.
    bool info_of(const std::string& path, std::uint64_t& size, std::int64_t& created,
                 std::int64_t& modified, std::string& virus_name) const;
    /// A copy of a node's values without its children; false when the path is not in the tree.
    bool values_of(const std::string& path, CRemoteDirectoryNode& out) const;
    std::uint64_t file_size_of(const std::string& path) const;
    int deploy_mark_of(const std::string& path) const;
    std::string virus_name_of(const std::string& path) const;
    /// Stores the verdict when the path is in the tree.
    void set_virus_name(const std::string& text, const std::string& path);
    /// Sets the node's mark; for a folder, unless only_this_node, every node below it as well.
    /// Code 66 when the path is not in the tree.
    bool mark_for_deployment(const std::string& path, int mark, CError& status,
                             bool only_this_node);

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
        for (const auto& entry : m_nodes)
            f(static_cast<const CRemoteDirectoryNode&>(*entry.second));
    }
    /// The path of the folder being iterated; empty when there is none.
    std::string current_folder_path() const
    {
        const std::lock_guard guard(m_lock);
        return m_current_folder != nullptr ? m_current_folder->path : std::string();
    }

private:
    CRemoteDirectoryNode* find_node(std::string_view path) const;
    /// insert_directory under the lock; false when memory ran out.
    bool add_directory(const std::string& path, CError& status);
    /// Creates a node and enters it in the map; null (code 29) when memory runs out.
    CRemoteDirectoryNode* add_node(std::string_view path, bool folder, CError& status,
                                   const char* method);

    // The site-map record's parts (remote_directory_serialize.cpp).
    const CRemoteDirectoryNode* current_folder_node() const { return m_current_folder; }
    void set_current_folder_node(CRemoteDirectoryNode* node) { m_current_folder = node; }
    /// Throws an archive error when a folder contains itself, directly or further down.
    void refuse_cycles() const;

    CRemoteDirectoryNode* m_current_folder = nullptr;
    mutable std::recursive_mutex m_lock; // the map, every node and the totals
    std::unordered_map<std::string_view, std::unique_ptr<CRemoteDirectoryNode>> m_nodes;
    double m_total_size = 0;
    std::int64_t m_file_count = 0;
    std::int64_t m_transfer_sum = 0;
    std::int64_t m_response_sum = 0;
    std::int64_t m_timed_files = 0;
};
