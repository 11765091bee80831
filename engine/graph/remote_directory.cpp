#include "engine/graph/remote_directory.h"

#include "core/url.h"
#include "platform/ascii_case.h"

#include <new>
#include <vector>

namespace
{
// Sized for tens of thousands of files so that a lookup stays constant-time on large sites.
constexpr std::size_t kBuckets = 50023;

bool starts_with_http(std::string_view path)
{
    constexpr std::string_view kHttp = "http://";
    return starts_with_no_case(path, kHttp);
}
} // namespace

CRemoteDirectory::CRemoteDirectory()
{
    m_nodes.reserve(kBuckets);
}

CRemoteDirectory::~CRemoteDirectory() = default;

CRemoteDirectoryNode* CRemoteDirectory::find_node(std::string_view path) const
{
    const auto it = m_nodes.find(path);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

CRemoteDirectoryNode* CRemoteDirectory::add_node(std::string_view path, bool folder, CError& status,
                                                 const char* method)
{
    try
    {
        auto node = std::make_unique<CRemoteDirectoryNode>();
        node->folder = folder;
        node->path = path;
        CRemoteDirectoryNode* raw = node.get();
        m_nodes.emplace(std::string_view(raw->path), std::move(node));
        return raw;
    }
    catch (const std::bad_alloc&)
    {
        status.set(CError::kOutOfMemory, "CRemoteDirectory", method, std::string(path));
        return nullptr;
    }
}

bool CRemoteDirectory::insert_file(const std::string& path, CError& status)
{
    const std::lock_guard lock(m_lock);
    if (find_node(path) != nullptr)
        return false;
    CRemoteDirectoryNode* node = add_node(path, false, status, "insert_file");
    if (node == nullptr)
        return true;
    ++m_file_count;

    // Every folder above the file, from the root (or the server) down.
    std::string folder_path;
    for (std::size_t slash = path.find('/', starts_with_http(path) ? 7 : 0);
         slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        folder_path.assign(path, 0, slash + 1);
        if (!add_directory(folder_path, status))
            return true;
    }

    std::string file;
    split_url(path, folder_path, file);
    CRemoteDirectoryNode* parent = find_node(folder_path);
    if (parent != nullptr && parent != node && parent->folder)
        parent->children.push_front(node);
    return true;
}

void CRemoteDirectory::insert_directory(const std::string& path, CError& status)
{
    const std::lock_guard lock(m_lock);
    add_directory(path, status);
}

bool CRemoteDirectory::add_directory(const std::string& path, CError& status)
{
    if (find_node(path) != nullptr)
        return true;
    CRemoteDirectoryNode* node = add_node(path, true, status, "insert_file");
    if (node == nullptr)
        return false;
    if (path == "/")
        return true;
    std::string_view trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    std::string parent_path;
    std::string name;
    split_url(trimmed, parent_path, name);
    if (parent_path.empty())
        return true;
    CRemoteDirectoryNode* parent = find_node(parent_path);
    if (parent == nullptr)
    {
        parent = add_node(parent_path, true, status, "insert_directory");
        if (parent == nullptr)
            return false;
    }
    if (parent != node && parent->folder)
        parent->children.push_front(node);
    return true;
}

void CRemoteDirectory::remove_all()
{
    const std::lock_guard lock(m_lock);
    m_current_folder = nullptr;
    m_nodes.clear();
    m_total_size = 0;
    m_file_count = 0;
    m_transfer_sum = 0;
    m_response_sum = 0;
    m_timed_files = 0;
}

void CRemoteDirectory::set_all(const std::string& path, std::int32_t attributes,
                               std::int64_t created, std::int64_t modified, std::uint64_t size,
                               CError& status)
{
    const std::lock_guard lock(m_lock);
    CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
    {
        status.set(CError::kKeyNotFound, "CRemoteDirectory", "set_all", path);
        return;
    }
    node->attributes = attributes;
    node->created = created;
    node->modified = modified;
    m_total_size += static_cast<double>(size) - static_cast<double>(node->size);
    node->size = size;
}

void CRemoteDirectory::set_all(const std::string& path, std::int64_t modified, std::uint64_t size,
                               std::int64_t response_ms, std::int64_t transfer_ms, CError& status)
{
    const std::lock_guard lock(m_lock);
    CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
    {
        status.set(CError::kKeyNotFound, "CRemoteDirectory", "set_all", path);
        return;
    }
    node->modified = modified;
    node->size = size;
    node->response_ms = response_ms;
    node->transfer_ms = transfer_ms;
    m_total_size += static_cast<double>(size);
    m_response_sum += response_ms;
    m_transfer_sum += transfer_ms;
    ++m_timed_files;
}

bool CRemoteDirectory::contains(const std::string& path) const
{
    const std::lock_guard lock(m_lock);
    return find_node(path) != nullptr;
}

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
    out.children.clear();
    return true;
}

std::uint64_t CRemoteDirectory::file_size_of(const std::string& path) const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* node = find_node(path);
    return node == nullptr ? 0 : node->size;
}

int CRemoteDirectory::deploy_mark_of(const std::string& path) const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* node = find_node(path);
    return node == nullptr ? 0 : node->deploy_mark;
}

std::string CRemoteDirectory::virus_name_of(const std::string& path) const
{
    const std::lock_guard lock(m_lock);
    const CRemoteDirectoryNode* node = find_node(path);
    return node == nullptr ? std::string() : node->virus_name;
}

void CRemoteDirectory::set_virus_name(const std::string& text, const std::string& path)
{
    const std::lock_guard lock(m_lock);
    if (CRemoteDirectoryNode* node = find_node(path))
        node->virus_name = text;
}

bool CRemoteDirectory::mark_for_deployment(const std::string& path, int mark, CError& status,
                                           bool only_this_node)
{
    const std::lock_guard lock(m_lock);
    CRemoteDirectoryNode* node = find_node(path);
    if (node == nullptr)
    {
        status.set(CError::kKeyNotFound, "CRemoteDirectory", "mark_for_deployment", path);
        return false;
    }
    node->deploy_mark = mark;
    if (only_this_node || !node->folder)
        return true;
    // An explicit stack: a deep folder chain must not run the thread out of stack.
    std::vector<CRemoteDirectoryNode*> pending(node->children.begin(), node->children.end());
    while (!pending.empty())
    {
        CRemoteDirectoryNode* below = pending.back();
        pending.pop_back();
        below->deploy_mark = mark;
        pending.insert(pending.end(), below->children.begin(), below->children.end());
    }
    return true;
}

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

std::int64_t CRemoteDirectory::timed_file_count() const
{
    const std::lock_guard lock(m_lock);
    return m_timed_files;
}
