// tree_undo_stack.h: the file tree's undo stack: the last ten file operations started in the
// tree, each held as site paths and names only (never as items or graph nodes), the question
// that describes it, and its opposite operation run through the site's repair operations.
#pragma once

#include "maintenance/site_operations.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// What a recorded operation did.
enum class TreeUndoKind
{
    Copy = 0,
    Move = 1,
    Rename = 2,
    Delete = 3,
    CreatedFile = 4,
    CreatedFolder = 5,
};

/// One recorded operation. Paths are site paths ("/docs/a.html"); a folder's has one leading
/// blank (" /docs"), as in every path list of the tree.
struct CTreeUndoEntry
{
    TreeUndoKind kind = TreeUndoKind::Copy;
    /// The items acted on: copy, the copies' paths; move, the old paths; rename, the old path;
    /// delete, the deleted items; created, the new item.
    std::vector<std::string> paths;
    /// Copy and move: " " + the destination folder; rename: the new path (with the folder
    /// mark); created: the item's folder with a trailing "/"; delete: empty.
    std::string second_path;
    bool leave_stub = false; // the link choices as the operation was run with them
    bool fix_links = false;
    /// The reading of the site the paths belong to (CTreeUndoStack::generation at push).
    std::uint64_t generation = 0;
};

/// One step of an opposite operation.
struct CUndoStep
{
    enum class Action
    {
        Remove,  // delete `from` without keeping an undo copy
        Move,    // move `from` to `to` (a full site path)
        Restore, // bring `from` back from the Undo folder
    };
    Action action = Action::Remove;
    std::string from;
    std::string to;
    bool fix_links = false;

    bool operator==(const CUndoStep&) const = default;
};

/// The steps that take an entry back, in order: a copy or a creation removes what it made, a
/// move moves each item back to the folder it came from, a rename renames back, a delete
/// restores each item.
std::vector<CUndoStep> undo_steps(const CTreeUndoEntry& entry);

/// The question that asks the user to confirm the undo ("Are you sure that you wish to undo
/// the file operation: ..."), folders shown with a trailing "/" and without their mark.
std::string undo_question(const CTreeUndoEntry& entry);
/// The question's title.
std::string undo_question_title();

/// What an undo did.
struct CUndoOutcome
{
    /// False when the entry was refused before anything ran (message says why) or a step
    /// failed (result and message say which; the steps before it stay done).
    bool ok = false;
    std::string message;
    COperationResult result;
    /// Site paths of the files brought back by a delete's undo: the pages to read again.
    std::vector<std::string> restored_files;
    /// The item to select afterwards: the first restored or moved-back item, the renamed
    /// item's old path, or the folder a removed item stood in.
    std::string select_path;
};

/// Told each step of an opposite operation once it ran (also one that failed), so the caller can
/// take it into the site's reading.
using UndoStepObserver = std::function<void(const CUndoStep&, const COperationResult&)>;

/// The tree's stack: at most kMaxEntries, oldest first. An entry pushed while one reading of
/// the site is current cannot be undone once the site was read again or closed
/// (site_changed): its paths may no longer mean what they meant.
class CTreeUndoStack
{
public:
    static constexpr std::size_t kMaxEntries = 10;

    /// Records an operation under the current generation; the oldest goes when ten are held.
    void push(CTreeUndoEntry entry);
    bool can_undo() const { return !m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    /// The newest entry; null when empty.
    const CTreeUndoEntry* newest() const;
    /// Takes the newest entry off the stack.
    std::optional<CTreeUndoEntry> take_newest();
    /// Puts a taken entry back on top (the user declined), keeping its generation.
    void put_back(CTreeUndoEntry entry);
    /// Forgets every entry (the document closes its site or opens another).
    void clear() { m_entries.clear(); }

    /// The site was read again or closed: entries recorded before are refused from now on.
    void site_changed() { ++m_generation; }
    std::uint64_t generation() const { return m_generation; }

    /// Takes the newest entry off and runs its opposite operation on the site. Refused (entry
    /// dropped, nothing changed) when it belongs to an earlier reading of the site. The caller
    /// has asked undo_question first; it reads the changed pages again afterwards.
    CUndoOutcome undo_last(const CSiteContext& site, const UndoStepObserver& observer = {});

private:
    std::deque<CTreeUndoEntry> m_entries;
    std::uint64_t m_generation = 1;
};

/// Runs an entry's opposite operation (undo_steps) through the repair operations, quietly:
/// no link questions, no stub pages, no undo copy of what a copy or creation made.
CUndoOutcome run_undo(const CTreeUndoEntry& entry, const CSiteContext& site,
                      const UndoStepObserver& observer = {});
