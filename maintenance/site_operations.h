// site_operations.h: the changes a user makes to a site read from a local folder: moving,
// renaming, copying and deleting a file or folder with the links to it rewritten, fixing a
// broken link in every page, and global find and replace. Each call validates first (nothing
// changes on a refusal), then works step by step; the first failing step stops it and the
// result lists every step already done. Pages are rewritten in place byte for byte: only the
// bytes of the link values that change are replaced, and each file goes through a temporary
// file renamed over it. UI thread (or any one thread at a time).
#pragma once

#include "maintenance/operation_result.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CSiteManager;

/// The site an operation works on and the folders it may write besides the site's own.
struct CSiteContext
{
    std::string root;          // the site's folder (native path, no trailing "/")
    std::string undo_folder;   // deleted files are moved here, below their site path
    std::string backup_folder; // files are copied here before a global replace changes them
    std::vector<std::string> excluded_paths; // site paths the reading left out: not changed
    /// The site's reading, when there is one: no file changes while it still reads.
    const CSiteManager* manager = nullptr;
};

/// The context of the site a manager has read: its folder, the current site's Undo and Backup
/// folders (below site_folder(), which the document chose when it opened the site), the paths
/// its settings exclude, and the manager itself. False, with result saying why, for a site that
/// was not read from a local folder or when the site's folder is unset.
bool site_context_for(const CSiteManager& manager, CSiteContext& site, COperationResult& result);

/// What to do about links, as the link-fixing dialog offers it.
struct CLinkOptions
{
    bool fix_links = true;     // rewrite the links that lead to the changed file
    bool leave_stub = false;   // leave a stub page at a moved or deleted page's old place
    std::string stub_template; // the stub page's template; "%new_URL%" marks the new address

    /// The link option 0 to 3 of a file operation: 2 when a stub is left, plus 1 when links
    /// are left alone.
    int link_option() const { return (leave_stub ? 2 : 0) + (fix_links ? 0 : 1); }
};

/// Moves the file or folder at the site path from to the site path to (its new full path). The
/// links of other pages to it, and the relative links inside what moved, are rewritten.
COperationResult move_item(const CSiteContext& site, const std::string& from, const std::string& to,
                           const CLinkOptions& options, const ProgressCallback& progress = {});
/// A move within the same folder: new_name is the item's new last path component.
COperationResult rename_item(const CSiteContext& site, const std::string& from,
                             const std::string& new_name, const CLinkOptions& options,
                             const ProgressCallback& progress = {});
/// Copies the file or folder to the new path. The relative links inside the copies are
/// rewritten so they reach the same files (a copied folder's links among its own files reach
/// the copies); no other page changes.
COperationResult copy_item(const CSiteContext& site, const std::string& from, const std::string& to,
                           const CLinkOptions& options, const ProgressCallback& progress = {});
/// Moves the file or folder into the undo folder; with leave_stub a stub page stays at a
/// deleted page's place, its "%new_URL%" leading to the site's root.
COperationResult delete_item(const CSiteContext& site, const std::string& path,
                             const CLinkOptions& options, const ProgressCallback& progress = {});
/// Every link to the site path (or address) old_address becomes new_address, which begins
/// with "/" or carries a scheme; a link's query and fragment are kept. A page that cannot be
/// rewritten does not stop the others: it is listed in unfixed and the status holds its error.
COperationResult fix_link(const CSiteContext& site, const std::string& old_address,
                          const std::string& new_address, const ProgressCallback& progress = {});

/// What the link-fixing dialog shows before a file operation: the items it acts on, the links
/// that lead to them from other files, the links inside them that would be rewritten, and the
/// files that hold the first kind.
struct CLinkRepairPreview
{
    enum class Operation
    {
        Move,
        Rename,
        Delete,
        Copy,
    };
    int item_count = 0;
    int operation = 0;               // the dialog's code: 0 move or rename, 1 delete, 2 copy
    int link_count = 0;              // links in other files that lead to the items
    int own_link_count = 0;          // links inside the items that the operation rewrites
    bool moved_page_allowed = false; // the stub page template can be read
    /// One key per item ("When moving /a.html", with "renaming", "copying" or "deleting"),
    /// count 0, and one per other file holding links to the items, with their number.
    std::map<std::string, int> affected_files;
    int affected_file_count() const { return static_cast<int>(affected_files.size()) - item_count; }
};
/// The counts for an operation on the items, each a site path and, for a move, rename or copy,
/// its new full path (second empty for a delete). Nothing changes on disk.
CLinkRepairPreview
preview_link_repair(const CSiteContext& site, CLinkRepairPreview::Operation operation,
                    const std::vector<std::pair<std::string, std::string>>& items,
                    const std::string& stub_template);

/// How a global find matches.
struct CFindOptions
{
    bool match_case = false;
    bool whole_word = false;
    bool display_text_only = false; // only matches outside tags ("<...>") count
    bool tag_text_only = false;     // only matches inside tags count
    bool search_unknown = false;    // files of no known type that hold text are searched too
};

/// Which files a global find or replace covers, and whether a replace first copies each file
/// it changes into the backup folder.
struct CFindScope
{
    std::vector<std::string> paths; // site paths, in order; empty: every file of the site
    bool backup = true;
};

/// One file holding the text searched for.
struct CFindHit
{
    std::string path; // site path
    int count = 0;
};

/// The text files of the site (HTML, style sheets, scripts, plain text) that hold find, with
/// their counts; files not valid in their own encoding go to skipped, and so do listed paths
/// that are no files of the site (other listed files are passed over). progress is told each file
/// before it is read; false stops the search, cancelled then says so.
std::vector<CFindHit>
find_in_site(const CSiteContext& site, const std::string& find, const CFindOptions& options,
             std::vector<std::string>* skipped = nullptr, const CFindScope& scope = {},
             const ProgressCallback& progress = {}, bool* cancelled = nullptr);
/// Replaces every occurrence in the site's text files, copying each file into the backup
/// folder (mirroring the site's tree) before it is changed unless the scope says not to.
/// done lists "path: n" per file.
COperationResult replace_in_site(const CSiteContext& site, const std::string& find,
                                 const std::string& replacement, const CFindOptions& options,
                                 const ProgressCallback& progress = {},
                                 const CFindScope& scope = {});

/// The occurrences of find in text, by byte offset (exposed for the Source View's own find).
std::vector<std::size_t> find_occurrences(std::string_view text, std::string_view find,
                                          const CFindOptions& options);
/// True when the bytes are valid in the encoding the file declares (UTF-8 unless an HTML or
/// XML declaration names a single-byte one).
bool valid_in_own_encoding(std::string_view bytes);
