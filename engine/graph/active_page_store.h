// active_page_store.h: the stored Quorset entries of a site's pages (the requests the user
// recorded on each page, which later readings follow as ordinary links), in memory and mirrored
// in the site's Quorset folder.
#pragma once

#include "core/error.h"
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

    /// A set without entries and without the flag has no file.
    bool is_empty() const { return ignore_flag == 0 && entries.empty(); }
};

/// Page URL (compared with case, exactly as the graph passes it) -> its entry set, and the
/// files of the site's Quorset folder (model form, ending in "\"):
///  - "version.txt": the change counter in decimal, then CR LF;
///  - one file per page, numbered by the site's numbered-file scheme with the page URL as key:
///    the URL, "1" or "0" for the ignore flag, then one entry per line, each line ended by
///    CR LF. A CR or LF inside a text is written as %0D or %0A, so no text can add a line.
/// A page's file exists while its set holds an entry or the flag.
///
/// Not thread-safe: the link graph's Quorset lock guards it. Every file is replaced whole
/// (written beside it and renamed over it), so an interrupted save leaves the old file.
class CActivePageStore
{
public:
    static constexpr std::size_t kDefaultBuckets = 17;

    explicit CActivePageStore(std::size_t bucket_count = kDefaultBuckets) : m_map(bucket_count) {}

    // ---- The map ------------------------------------------------------------------------

    /// The page's set, or null when it has none.
    const CActivePageNode* find(std::string_view url) const { return m_map.find(url); }
    CActivePageNode* find(std::string_view url) { return m_map.find(url); }
    /// Inserts or replaces the page's set.
    void store(std::string_view url, const CActivePageNode& node) { m_map.set(url, node); }
    /// False when the page had no set.
    bool remove(std::string_view url) { return m_map.remove(url); }
    std::size_t size() const { return m_map.size(); }
    const CStringMap<CActivePageNode>& map() const { return m_map; }

    /// One more change of the store (written to "version.txt" with the next save).
    void count_change() { ++m_counter; }
    std::int64_t change_counter() const { return m_counter; }
    /// The counter a site-map file holds.
    void set_change_counter(std::int64_t counter) { m_counter = counter; }

    /// The site's Quorset folder, ending in "\".
    void set_folder(std::string_view folder) { m_folder.assign(folder); }
    const std::string& folder() const { return m_folder; }
    /// Set: the entries in memory stay as they are, and load_all does nothing.
    void set_kept(bool kept) { m_kept = kept; }
    bool is_kept() const { return m_kept; }

    // ---- The folder -----------------------------------------------------------------------

    /// Unless kept: reads every page file of the folder into the map (insert or replace; sets
    /// without a file stay), then the counter from "version.txt" (0 when it is missing). Files
    /// that cannot be read, folders and names beginning with "." are skipped.
    void load_all();
    /// Parses one page file: url gets its first line, set its flag and entries. 0 when the file
    /// cannot be read (or is too large to be ours).
    static int read_entry_file(std::string& url, CActivePageNode& set, const std::string& path);
    /// The first decimal number in the folder's "version.txt"; 0 when it is missing.
    std::int64_t read_version_file() const;
    /// True when the counter equals the folder's version.
    bool is_up_to_date() const;
    /// The page's file: the one of its numbered family whose first line is the URL, or the
    /// family's first free number.
    void entry_file_name(std::string_view url, std::string& path) const;
    /// Writes "version.txt", then the page's file from set (the stored set when set is null); a
    /// set that is empty removes the file and closes the family's numbering. 1 when a page
    /// file was written; 0 otherwise, with err saying why when something failed. When
    /// "version.txt" cannot be written nothing else is touched.
    int save_entry(std::string_view url, const CActivePageNode* set, CError& err);
    /// Moves the set stored under old_url to new_url (counting two changes) and re-files it:
    /// the old file goes, the family closes up, the new one is written. Nothing happens when
    /// old_url has no set. False, with err, when a file could not be moved or written.
    bool rename_entry(std::string_view old_url, std::string_view new_url, CError& err);

private:
    bool write_entry_file(const std::string& path, std::string_view url, const CActivePageNode& set,
                          CError& err) const;

    CStringMap<CActivePageNode> m_map;
    std::string m_folder;
    std::int64_t m_counter = 0;
    bool m_kept = false;
};

/// The Quorset folder of an ordinary site: the site-settings folder, the site's folder name and
/// "\Qrset\". The folder name is the current site's when that site is this address (its
/// "name.txt" holds it), else the address's own. Empty while the settings folder is unset.
std::string quorset_folder_of(std::string_view site_address);

/// The Quorset folder of a managed site: its root with "/" turned into "\", then
/// "Config\Qrset\".
std::string managed_quorset_folder_of(std::string_view managed_site_root);
