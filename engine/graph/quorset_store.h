// quorset_store.h: the stored Quorset entries of a site's pages: the requests the user recorded
// on each page, which later readings follow as ordinary links.
#pragma once

#include "engine/graph/graph_node.h"
#include "platform/string_map.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The entry set of one page. A plain value, copied in and out of the store.
struct CActivePageNode
{
    /// 1 when the user chose to ignore the page in the Quorset View.
    std::int32_t ignore_flag = 0;
    /// The recorded requests, each a URL with its query, in the order recorded.
    CopyableStringList entries;
};

/// Page URL (compared with case, exactly as the graph passes it) -> its entry set. Not
/// thread-safe: the link graph's Quorset lock guards it.
class CActivePageStore
{
public:
    static constexpr std::size_t kDefaultBuckets = 17;

    explicit CActivePageStore(std::size_t bucket_count = kDefaultBuckets) : m_map(bucket_count) {}

    /// The page's set, or null when it has none.
    const CActivePageNode* find(std::string_view url) const { return m_map.find(url); }
    CActivePageNode* find(std::string_view url) { return m_map.find(url); }
    /// Inserts or replaces the page's set.
    void store(std::string_view url, const CActivePageNode& node) { m_map.set(url, node); }
    /// False when the page had no set.
    bool remove(std::string_view url) { return m_map.remove(url); }
    std::size_t size() const { return m_map.size(); }

    /// One more change of the store (written to the folder's version file).
    void count_change() { ++m_counter; }
    std::int64_t change_counter() const { return m_counter; }
    void set_change_counter(std::int64_t counter) { m_counter = counter; }

    /// The site's Quorset folder, ending in "\".
    void set_folder(std::string_view folder) { m_folder.assign(folder); }
    const std::string& folder() const { return m_folder; }
    /// 1 keeps the entries in memory as they are when the folder is loaded.
    void set_kept(bool kept) { m_kept = kept; }
    bool is_kept() const { return m_kept; }

    const CStringMap<CActivePageNode>& map() const { return m_map; }

private:
    CStringMap<CActivePageNode> m_map;
    std::string m_folder;
    std::int64_t m_counter = 0;
    bool m_kept = false;
};
