/*
 * Keeps a bounded stack of file operations on the tree and undoes the newest one. An entry is
 * stamped with the current generation when pushed; undoing takes it off, refuses it if the
 * generation has changed since, and otherwise turns it into steps that remove, move back or
 * restore items. The steps run in order up to the first failure. Throughout, a leading blank marks
 * a path as a folder, and it is stripped before a path is used in a step.
 */
#include "document/tree_undo_stack.h"

#include "maintenance/link_spots.h"
#include "maintenance/site_restore.h"

#include <filesystem>

namespace
{
std::string unmarked(std::string path)
{
    while (!path.empty() && path.front() == ' ')
        path.erase(0, 1);
    // The length test keeps the root "/" whole; " /img/" becomes "/img".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool is_folder_path(const std::string& path)
{
    return !path.empty() && path.front() == ' ';
}

std::string name_of(const std::string& path)
{
    const std::string plain = unmarked(path);
    // Without a "/" rfind gives npos, and npos + 1 is 0, so the whole path is the name. The root
    // has an empty name.
    return plain.substr(plain.rfind('/') + 1);
}

// The folder's site path joined with a name ("/" + name for the site's root).
std::string joined(const std::string& folder, const std::string& name)
{
    std::string base = unmarked(folder);
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + name;
}

// A path as the question shows it: without the mark, a folder with a trailing "/".
std::string shown(const std::string& path)
{
    std::string plain = unmarked(path);
    // The mark has to be read from path, as plain has already lost it: " /img" is shown as
    // "/img/".
    if (is_folder_path(path) && plain != "/")
        plain += '/';
    return plain;
}

std::string shown_list(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& path : paths)
        out += shown(path) + "\n";
    return out;
}

constexpr const char* kQuestion = "Are you sure that you wish to undo the file operation:\n\n";
} // namespace

// Only plans the steps and touches no file. Steps follow the order of entry.paths.
std::vector<CUndoStep> undo_steps(const CTreeUndoEntry& entry)
{
    std::vector<CUndoStep> steps;
    switch (entry.kind)
    {
    case TreeUndoKind::Copy:
        for (const std::string& path : entry.paths)
            steps.push_back(
                {CUndoStep::Action::Remove, joined(entry.second_path, name_of(path)), {}, false});
        break;
    case TreeUndoKind::CreatedFile:
    case TreeUndoKind::CreatedFolder:
        for (const std::string& path : entry.paths)
            steps.push_back({CUndoStep::Action::Remove, unmarked(path), {}, false});
        break;
    case TreeUndoKind::Move:
        for (const std::string& path : entry.paths)
            steps.push_back({CUndoStep::Action::Move, joined(entry.second_path, name_of(path)),
                             unmarked(path), entry.fix_links});
        break;
    case TreeUndoKind::Rename:
        // Here second_path is the item's full new path, not a folder as for a copy or move, and
        // only the first of the paths counts.
        if (!entry.paths.empty())
            steps.push_back({CUndoStep::Action::Move, unmarked(entry.second_path),
                             unmarked(entry.paths.front()), entry.fix_links});
        break;
    case TreeUndoKind::Delete:
        for (const std::string& path : entry.paths)
            steps.push_back({CUndoStep::Action::Restore, unmarked(path), {}, false});
        break;
    }
    return steps;
}

std::string undo_question(const CTreeUndoEntry& entry)
{
    const std::string first = entry.paths.empty() ? std::string() : entry.paths.front();
    switch (entry.kind)
    {
    case TreeUndoKind::Copy:
        return std::string(kQuestion) + "Copy\n\n" + shown_list(entry.paths) + "to\n\n" +
               shown(entry.second_path);
    case TreeUndoKind::Move:
        return std::string(kQuestion) + "Move\n\n" + shown_list(entry.paths) + "to\n\n" +
               shown(entry.second_path);
    case TreeUndoKind::Rename:
        return std::string(kQuestion) + "Rename\n\n" + shown(first) + "\nto\n\n" +
               shown(entry.second_path);
    case TreeUndoKind::Delete:
        return std::string(kQuestion) + "Delete\n\n" + shown_list(entry.paths);
    case TreeUndoKind::CreatedFile:
        return std::string(kQuestion) + "Create New File\n\n" + shown(first);
    case TreeUndoKind::CreatedFolder:
        return std::string(kQuestion) + "Create New Folder\n\n" + shown(first);
    }
    return {};
}

std::string undo_question_title()
{
    return "Confirm Undo";
}

void CTreeUndoStack::push(CTreeUndoEntry entry)
{
    // Ties the entry to the site as it is now, whatever generation the caller had set.
    entry.generation = m_generation;
    // At the limit the oldest entry makes room, so the newest operation can always be undone.
    if (m_entries.size() >= kMaxEntries)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

const CTreeUndoEntry* CTreeUndoStack::newest() const
{
    return m_entries.empty() ? nullptr : &m_entries.back();
}

std::optional<CTreeUndoEntry> CTreeUndoStack::take_newest()
{
    if (m_entries.empty())
        return std::nullopt;
    CTreeUndoEntry entry = std::move(m_entries.back());
    m_entries.pop_back();
    return entry;
}

// Unlike push() it keeps the entry's own generation, so an entry from an earlier reading of the
// site is still refused by undo_last().
void CTreeUndoStack::put_back(CTreeUndoEntry entry)
{
    if (m_entries.size() >= kMaxEntries)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

CUndoOutcome CTreeUndoStack::undo_last(const CSiteContext& site, const UndoStepObserver& observer)
{
    // The entry leaves the stack before it is checked or run, and nothing here puts it back,
    // neither when it is out of date nor when a step fails.
    std::optional<CTreeUndoEntry> entry = take_newest();
    if (!entry)
    {
        CUndoOutcome outcome;
        outcome.message = "There is nothing to undo.";
        return outcome;
    }
    if (entry->generation != m_generation)
    {
        CUndoOutcome outcome;
        outcome.message = "The site was read again or closed since this file operation, so it "
                          "can no longer be undone.";
        return outcome;
    }
    return run_undo(*entry, site, observer);
}

// Steps already done are not rolled back when a later one fails; ok then stays false and the
// message is that of the failed step.
CUndoOutcome run_undo(const CTreeUndoEntry& entry, const CSiteContext& site,
                      const UndoStepObserver& observer)
{
    namespace fs = std::filesystem;
    CUndoOutcome outcome;
    CLinkOptions quiet;
    quiet.leave_stub = false;
    // What a copy or a creation made goes without an undo copy: it would take the place of
    // the undo copy of an earlier delete at the same path, which a later undo brings back.
    CSiteContext discard = site;
    discard.undo_folder = site.undo_folder + ".discard";
    for (const CUndoStep& step : undo_steps(entry))
    {
        switch (step.action)
        {
        case CUndoStep::Action::Remove:
        {
            // Tested before anything is deleted: with an empty undo folder the discard folder
            // would be just ".discard", a relative path, and that would then be deleted with all
            // it holds.
            if (site.undo_folder.empty())
            {
                outcome.message = "The site has no Undo folder, so nothing is removed.";
                return outcome;
            }
            // The options object is shared by the steps, so fix_links is set afresh for each
            // removal and move.
            quiet.fix_links = false;
            outcome.result = delete_item(discard, step.from, quiet);
            std::error_code ec;
            // Emptied after each removal, so nothing piles up there. An error is ignored, as the
            // item itself is already dealt with.
            fs::remove_all(discard.undo_folder, ec);
            // The first step decides what to select. The removed item is gone, so its folder is
            // chosen, in the marked form with a leading blank.
            if (outcome.select_path.empty())
                outcome.select_path = " " + unmarked(site_folder_of(step.from));
            break;
        }
        case CUndoStep::Action::Move:
            quiet.fix_links = step.fix_links;
            // Within one folder the step is a rename, which takes the bare name: "/b.html" to
            // "/a.html" passes "a.html". A move to another folder takes the full path.
            outcome.result = site_folder_of(step.from) == site_folder_of(step.to)
                                 ? rename_item(site, step.from, name_of(step.to), quiet)
                                 : move_item(site, step.from, step.to, quiet);
            if (outcome.select_path.empty())
                outcome.select_path = step.to;
            break;
        case CUndoStep::Action::Restore:
            outcome.result = restore_item(site, step.from);
            if (outcome.result.ok())
                for (const std::string& restored : outcome.result.done)
                    if (!is_folder_path(restored))
                        outcome.restored_files.push_back(restored);
            if (outcome.select_path.empty())
                outcome.select_path = step.from;
            break;
        }
        // Called for a failed step too, before the return below, so the observer also learns of
        // the step that stopped the undo.
        if (observer)
            observer(step, outcome.result);
        if (!outcome.result.ok())
        {
            outcome.message = outcome.result.message;
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}
