// file_tree_model.h: the file tree's items without the window: one root for the site's folder
// and one for each other server, folders whose children are made the first time they are
// opened, the site paths of items, the search of an item by path, the tree's own multiple
// selection, and the tests the commands ask of it. A wxTreeCtrl or wxDataViewCtrl sits on it:
// it shows roots() and children(), asks load_folder() when a folder opens, and follows the
// change callback. UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CSiteManager;

/// An item's id: stable for the item's life, never reused within one model. 0 is no item.
using TreeItemId = std::uint32_t;
constexpr TreeItemId kNoTreeItem = 0;

/// The pictures of the program's node icons that the tree uses.
namespace tree_image
{
constexpr int kPlaceholder = 0;
constexpr int kFolderClosed = 1;
constexpr int kFolderOpen = 2;
constexpr int kFile = 3;
constexpr int kActivePage = 7;             // active content, no Quorset entries, flag clear
constexpr int kActivePageEntries = 8;      // entries, flag clear
constexpr int kActivePageFlag = 9;         // no entries, flag set
constexpr int kActivePageEntriesFlag = 10; // entries and flag set
constexpr int kMarkedFolderClosed = 14;
constexpr int kMarkedFolderOpen = 15;
constexpr int kMarkedFile = 16;
} // namespace tree_image

/// The label of a loaded folder that shows no file.
inline constexpr const char* kNoFilesLabel = "(no files)";
/// The label of the child of a folder not loaded yet.
inline constexpr const char* kNotLoadedLabel = "~";

/// One entry of a folder as the tree shows it.
struct CTreeEntry
{
    std::string name; // no "/" and no leading blank
    bool folder = false;
    int deploy_mark = 0;
    int image = tree_image::kFile; // a file's picture
};

/// Where the tree's items come from: the site's deployment tree and link graph.
class CTreeSource
{
public:
    virtual ~CTreeSource() = default;
    /// The site's root ("C:/site" or "http://host.example"), "/" separators, no trailing "/".
    virtual std::string root_address() const = 0;
    virtual int root_deploy_mark() const = 0;
    /// The roots of the site's other servers to show (each with its trailing "/").
    virtual std::vector<std::string> other_servers() const = 0;
    /// The entries of a folder: a site path ending in "/" ("/", "/docs/") or another server's
    /// address ("http://other.example/img/"). Files only when the link graph holds them found.
    virtual std::vector<CTreeEntry> entries_of(const std::string& folder) = 0;
    virtual bool case_sensitive() const = 0;
};

/// The source of a site manager's reading; servers are the site's other servers, of which
/// those the link graph holds neither excluded nor disallowed are shown.
class CSiteTreeSource : public CTreeSource
{
public:
    CSiteTreeSource(CSiteManager& manager, std::vector<std::string> servers);
    std::string root_address() const override;
    int root_deploy_mark() const override;
    std::vector<std::string> other_servers() const override;
    std::vector<CTreeEntry> entries_of(const std::string& folder) override;
    bool case_sensitive() const override;

private:
    CSiteManager& m_manager;
    std::vector<std::string> m_servers;
};

/// One item.
struct CTreeItem
{
    enum Bits : std::uint32_t
    {
        kFolder = 0x1, // folders and the roots
        kFile = 0x2,
        kPlaceholder = 0x4, // "~" of a folder not loaded, "(no files)" of an empty one
        kLoaded = 0x8,      // the folder's children are made
    };
    TreeItemId id = kNoTreeItem;
    TreeItemId parent = kNoTreeItem;
    std::string label; // folders with one leading blank
    int image = tree_image::kPlaceholder;
    std::uint32_t bits = 0;
    int deploy_mark = 0;
    bool selected = false;
    bool cut = false;                 // gathered by Cut
    bool bold = false;                // the site's root
    bool expanded = false;            // open in the window
    std::vector<TreeItemId> children; // sorted by label: folders (blank first) before files

    bool is_folder() const { return (bits & kFolder) != 0; }
    bool is_file() const { return (bits & kFile) != 0; }
    bool is_placeholder() const { return (bits & kPlaceholder) != 0; }
    bool is_loaded() const { return (bits & kLoaded) != 0; }
};

/// What changed, for the window.
enum class TreeChange
{
    Reset,     // every item is new: show roots() again
    Children,  // the item's children were made again
    Item,      // the item's label, picture, selection or cut look
    Selection, // the selection as a whole (several items)
    Merged,    // children were added or removed; those that stayed keep their ids and order
};
using TreeChangeCallback = std::function<void(TreeChange, TreeItemId)>;

/// What the tree's command tests need of the document and the main view.
struct CTreeCommandContext
{
    bool busy = false;
    bool local_site = true;
    bool has_starting_page = true;
    bool editing_label = false;
    bool clipboard_empty = true;
    bool source_view_without_text = false; // the main view shows Source View with no text
    bool selected_page_is_text = false;    // the document's selected page
    bool selected_page_disallowed = false; // by robots.txt
    bool selected_page_unchecked = false;  // link status 2
};

class CFileTreeModel
{
public:
    explicit CFileTreeModel(CTreeSource* source = nullptr) : m_source(source) {}
    /// No source: the tree is empty (no site).
    void set_source(CTreeSource* source) { m_source = source; }
    void set_change_callback(TreeChangeCallback callback) { m_changed = std::move(callback); }

    // ---- Items -------------------------------------------------------------------------------
    const std::vector<TreeItemId>& roots() const { return m_roots; }
    /// Null for an id that is gone.
    const CTreeItem* item(TreeItemId id) const;
    const std::vector<TreeItemId>& children(TreeItemId id) const;
    TreeItemId parent(TreeItemId id) const;
    TreeItemId site_root() const { return m_roots.empty() ? kNoTreeItem : m_roots.front(); }
    bool has_items() const { return !m_roots.empty(); }

    /// Builds the whole tree: the site's root loaded, the other servers' roots not. Returns
    /// the first file of the root, else its placeholder, else no item.
    TreeItemId fill();
    /// Makes a folder's children (again); its selected children leave the selection. Returns
    /// the first file made, else the "(no files)" placeholder.
    TreeItemId load_folder(TreeItemId folder);
    /// Opens (loads) or closes (children dropped, "~" again) a folder; closing the folder of the
    /// only selected items selects the folder.
    void toggle_folder(TreeItemId folder);
    /// Loads every folder (true) or none (false), then rebuilds.
    void expand_all(bool expand);
    /// One step of a full expand spread over the event loop, so no step keeps the window
    /// waiting: opens the queued folders in order (start with roots()) until the budget is
    /// spent, queueing the folders each holds. True while folders remain queued.
    bool expand_some(std::deque<TreeItemId>& queue, std::chrono::microseconds budget);
    /// Rebuilds from the source keeping the same folders loaded and the same items selected.
    /// False when no item is selected afterwards (the caller selects the current page).
    bool refresh();
    /// The same refresh spread over the event loop, so no step keeps the window waiting: the
    /// items stay and each loaded folder is read again in place (what went leaves, what came
    /// is added, the rest keeps its id, loading, expansion and selection). This first step
    /// reads again the folders that hold the selection; refresh_some() does the rest, and a
    /// select_path() reads the folders on its way first. False when no item is selected.
    bool begin_refresh();
    /// Reads again the loaded folders still waiting until the budget is spent (at least one).
    /// True while folders remain.
    bool refresh_some(std::chrono::microseconds budget);
    bool is_refreshing() const { return !m_stale_order.empty(); }
    /// A refresh in steps reads the item's folders now (their items are shown as they were
    /// until it comes to them). False when the item went.
    bool make_current(TreeItemId id);

    /// The item's site path: "" for the site's root, "/docs/a.html" below it, another server's
    /// address below its root; a folder with "/" appended when folder_slash.
    std::string item_path(TreeItemId id, bool folder_slash = false) const;
    /// The root address joined with item_path.
    std::string item_full_path(TreeItemId id) const;
    /// A loaded item by full path, without loading; no item when not found.
    TreeItemId find_item(const std::string& full_path) const;
    /// Selects the item of a full path below the site's root, loading folders on the way.
    /// 0 not found, 1 a folder, 2 a file.
    int select_path(const std::string& full_path, bool clear_first);

    // ---- Selection ---------------------------------------------------------------------------
    void select_item(TreeItemId id);
    void deselect_item(TreeItemId id);
    /// Clears the selection; a non-empty one is remembered as previous_selection().
    void deselect_all();
    /// Selects clicked..anchor among the children of their common parent; false (nothing
    /// selected) when they are not siblings.
    bool select_range(TreeItemId clicked, TreeItemId anchor);
    /// Ctrl+click. A selected sibling of the anchor is not dropped at once but returned as
    /// the item to deselect when the button is released (so the press can drag the whole
    /// selection); an unselected sibling joins the selection; an item of another folder
    /// starts a new selection. Returns the deselect-on-release item or no item.
    TreeItemId ctrl_click(TreeItemId id);
    /// Up/Down with Shift to target: the range shrinks over a selected target, else grows.
    void shift_move_to(TreeItemId target);
    /// What a left-button press on an item (not on its expand button) asks of the window.
    struct CPress
    {
        bool start_edit_timer = false; // a second click on the only selected item's label
        bool drag_armed = false;       // moving on with the button down starts a drag
        /// A file of another folder chosen with Ctrl: it becomes the document's page now.
        TreeItemId show_page = kNoTreeItem;
    };
    /// The press: Ctrl adds or (on release) removes a sibling, Shift selects a range from the
    /// anchor, a plain press selects the item (or arms the click that the release completes).
    /// edit_allowed: the document is not busy and the site is local. current_page is the
    /// document's selected page (a site path).
    CPress press(TreeItemId id, bool ctrl, bool shift, bool on_label, bool double_click_time_passed,
                 bool edit_allowed, const std::string& current_page);
    /// The release completes the click: returns the file that should become the document's
    /// page (after the Source View agreed to be left), or no item.
    TreeItemId release(const std::string& current_page);
    TreeItemId anchor() const { return m_anchor; }
    TreeItemId anchor_parent() const { return m_anchor_parent; }
    std::size_t selected_count() const { return m_selected_count; }
    const std::vector<TreeItemId>& previous_selection() const { return m_previous_selection; }
    /// The selected children of the anchor's parent, in order.
    std::vector<TreeItemId> selected_siblings() const;

    /// The selected items' site paths (item_path); with include_folders folders too, the
    /// site's root as "/".
    std::vector<std::string> get_selected_paths(bool include_folders) const;
    /// The selected files and every file below a selected folder (loading folders as needed;
    /// a folder loaded only for this is left unloaded).
    std::vector<std::string> collect_selected_files();
    /// The selected items' full paths, folders with a leading blank; placeholders never.
    std::vector<std::string> gather_selected_full_paths() const;
    /// Gives the cut look to the given items only (none with an empty list).
    void set_cut_items(const std::vector<TreeItemId>& ids);

    // ---- Command tests -----------------------------------------------------------------------
    bool has_single_selection() const { return m_selected_count == 1; }
    bool is_single_file_selected() const;
    bool can_edit_file() const;
    bool can_show_source(const CTreeCommandContext& c) const;
    bool can_send_defect() const;
    bool can_mark_for_deployment() const;
    bool can_delete(const CTreeCommandContext& c) const;
    bool can_rename(const CTreeCommandContext& c) const;
    bool can_create_item(const CTreeCommandContext& c) const;
    bool can_paste(const CTreeCommandContext& c) const;
    bool can_recheck(const CTreeCommandContext& c) const;
    /// The menu text of Re-Check Link.
    std::string recheck_label(const CTreeCommandContext& c) const;

    /// The folder a paste or drop onto the item lands in: the item when it is a folder, else
    /// its parent.
    TreeItemId destination_folder(TreeItemId target) const;
    /// 2 the drop item lies below the dragged item, 1 it is the dragged item's parent, 3 both
    /// have the same parent and the drop item is not a folder, 0 otherwise.
    int item_relation(TreeItemId drop, TreeItemId dragged) const;
    /// Whether a drop of this tree's drag onto drop is refused (silently): no drop item, the
    /// dragged item, a selected item, the dragged item's parent, below it, a sibling file.
    bool refuses_internal_drop(TreeItemId drop, TreeItemId dragged) const;

private:
    CTreeItem* mutable_item(TreeItemId id);
    TreeItemId add_item(TreeItemId parent, std::string label, int image, std::uint32_t bits);
    void remove_children(TreeItemId id);
    void remove_item(TreeItemId id);
    void reread_folder(TreeItemId folder);
    bool roots_unchanged() const;
    bool rebuild_all();
    void sort_children(TreeItemId id);
    void add_not_loaded_placeholder(TreeItemId folder);
    int folder_image(const CTreeItem& item, bool open) const;
    bool is_site_root(TreeItemId id) const { return id != kNoTreeItem && id == site_root(); }
    bool anchor_is_placeholder() const;
    void notify(TreeChange change, TreeItemId id) const
    {
        if (m_changed)
            m_changed(change, id);
    }
    template <class F> void for_each_loaded(TreeItemId from, F&& f) const;

    CTreeSource* m_source = nullptr;
    TreeChangeCallback m_changed;
    std::unordered_map<TreeItemId, std::unique_ptr<CTreeItem>> m_items;
    std::vector<TreeItemId> m_roots;
    TreeItemId m_next_id = 1;
    TreeItemId m_anchor = kNoTreeItem;
    TreeItemId m_anchor_parent = kNoTreeItem;
    std::size_t m_selected_count = 0;
    std::vector<TreeItemId> m_previous_selection;
    TreeItemId m_pending_click = kNoTreeItem;
    TreeItemId m_deselect_on_release = kNoTreeItem;
    // A refresh in steps: the loaded folders not read again yet, in the order shown.
    std::deque<TreeItemId> m_stale_order;
    std::unordered_set<TreeItemId> m_stale;
};

// ---- Rename and new items ----------------------------------------------------------------------

/// The verdict on a label edit.
struct CRenameCheck
{
    enum class Outcome
    {
        Rename,       // old_path -> new_path
        AskExtension, // the file's extension changes: ask first, then rename
        Unchanged,    // nothing to do
        Refused,      // message says why (the label goes back)
    };
    Outcome outcome = Outcome::Refused;
    std::string message;
    std::string old_path; // full paths; a folder's with a leading blank; lowered unless the
    std::string new_path; // site is case-sensitive
};

/// Checks the edited label of the item at old_full_path (no folder mark). new_file_pending: a
/// file created a moment ago, whose extension may change without a question.
CRenameCheck check_rename(const std::string& old_full_path, const std::string& edited, bool folder,
                          bool case_sensitive, bool new_file_pending);
/// The name of the attempt-th new folder (1 to 49): "new folder", "new folder2", ...
std::string new_folder_name(int attempt);
/// "newfile.html", "newfile2.html", ...
std::string new_file_name(int attempt);
/// The first of the 49 names that is free; empty when all are taken.
std::string first_free_name(bool folder, const std::function<bool(const std::string&)>& taken);
