// site_repair.cpp: the document's commands that change the files of a site read from a local
// folder: rename, move, copy and delete with the links to them rewritten, Fix Link, and marking
// the approved files for deployment. The operations are maintenance/'s; the document checks the
// request, asks the user through its host, runs the operations item by item, takes each outcome
// into the reading (update_site_after) and lets the views follow.
#include "document/site_repair.h"

#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "maintenance/remote_site.h"
#include "maintenance/site_operations.h"
#include "maintenance/site_update.h"
#include "platform/folders.h"
#include "platform/string_table.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// Returned when a command ends before touching a file: no local site, a cancelled question or
// nothing left to do. Together with to_code's 1 and 0 it lets the caller tell "not run" from
// "failed".
constexpr int kNoChange = 2;
// Returned when prompt_source_changes answers false, so that this case stays distinct from
// kNoChange.
constexpr int kSourceKept = 3;

bool has_scheme(const std::string& address)
{
    const auto colon = address.find("://");
    return colon != std::string::npos && colon > 0 &&
           std::all_of(address.begin(), address.begin() + static_cast<long>(colon),
                       [](unsigned char c) { return std::isalpha(c) != 0; });
}

/// One item of a command: its site path and whether it names a folder (the leading blank).
struct CItem
{
    std::string path;
    bool folder = false;
};

// A text of blanks and tabs alone gives an empty string, which is_base later takes for the site's
// root.
std::string trim_left(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

/// The last path component of a site path.
std::string last_component(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stub_template_named(const char* name)
{
    return (fs::path(resource_folder()) / "plexarium" / "templates" / name).string();
}

// Turns the outcome of a command that ran into its result code. A command that did not run returns
// kNoChange or kSourceKept instead.
int to_code(bool ok)
{
    return ok ? 1 : 0;
}
} // namespace

// Tries one name after another until exists answers false. With "/a.htm" taken it tries "/copy of
// a.htm", then "/copy of a(2).htm", then "/copy of a(3).htm". The exists callback decides when the
// loop ends, so it must answer false for some number.
std::string make_copy_name(std::string path, bool is_folder,
                           const std::function<bool(const std::string&)>& exists)
{
    if (!exists(path))
        return path;
    // Falls back to the English prefix when string 675 loads empty; otherwise the first step would
    // leave the name unchanged.
    const std::string copy_of = load_string(675).empty() ? "copy of " : load_string(675);
    const auto slash = path.rfind('/');
    // The folder part before this index is never altered below, so the index stays valid while the
    // name grows.
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    // A name that already has the prefix is not given a second one: a copy of "/copy of a.htm"
    // goes straight on to "/copy of a(2).htm".
    if (path.compare(name_at, copy_of.size(), copy_of) != 0)
        path.insert(name_at, copy_of);
    while (exists(path))
    {
        const std::string name = path.substr(name_at);
        const auto open = name.rfind('(');
        const auto close = name.rfind(')');
        // Takes the last "(" and the last ")", and only in that order, as the place of the number.
        // The brackets need not stand at the end of the name.
        if (open != std::string::npos && close != std::string::npos && open < close)
        {
            const std::string digits = name.substr(open + 1, close - open - 1);
            long number = 0;
            // Reading stops at the first character that is not a digit, so "(2)" gives 2 while
            // "(x)" gives 0 and becomes "(1)".
            for (const char c : digits)
            {
                if (c < '0' || c > '9' || number > 1'000'000'000L)
                    break;
                number = number * 10 + (c - '0');
            }
            // The first part keeps the "(" and the last one starts at the ")", so only the text
            // between them is replaced: "copy of a(2).htm" becomes "copy of a(3).htm".
            path = path.substr(0, name_at) + name.substr(0, open + 1) + std::to_string(number + 1) +
                   name.substr(close);
            continue;
        }
        const auto dot = name.rfind('.');
        // A folder's dot does not start an extension, so "copy of v1.0" becomes "copy of v1.0(2)",
        // whereas a file gets the number before its last dot.
        if (is_folder || dot == std::string::npos)
            path += "(2)";
        else
            path.insert(name_at + dot, "(2)");
    }
    return path;
}

// Most messages name the status subject. Codes 22, 23 and 24 name the caller's source or
// destination instead, and the default text names no file at all.
std::string file_operation_error_text(const CError& status, const std::string& source,
                                      const std::string& destination)
{
    const std::string subject = status.get_subject();
    switch (status.get_code())
    {
    case 3:
    case 18:
    case 19:
        return format_string(174, {subject});
    case 4:
    case 14:
        return format_string(173, {subject});
    case 6:
        return load_string(175);
    case 15:
        return format_string(237, {subject});
    case 16:
        return format_string(238, {subject});
    case 17:
        return format_string(239, {subject});
    case 20:
        return format_string(240, {subject});
    case 22:
    case 24:
        return format_string(865, {kProductName, source});
    case 23:
        // The source stands in when the caller has no destination, as run_pairs does for a failed
        // copy.
        return format_string(866, {kProductName, destination.empty() ? source : destination});
    case 27:
    case 28:
        return format_string(869, {subject, kProductName});
    default:
        return format_string(812, {kProductName});
    }
}

namespace
{
/// What one command run shares: the site's context and the document's host.
struct CRepairRun
{
    // Held by reference, so the document and its manager must outlive the run. The run itself
    // lives inside one command.
    CPlexariumDoc& document;
    CSiteManager& manager;
    // Filled by site_context_for in start_run; before that the methods using site.root have no
    // folder to work on.
    CSiteContext site;
    // Grows with each finish call, so close can list the leftovers of all the items in one box.
    std::vector<CUnfixedLink> unfixed;

    CDocumentHost& host() const { return document.host(); }

    // Works on its own copy, since make_site_relative changes the path in place.
    std::string site_path(std::string path) const
    {
        make_site_relative(manager.base_url(), path);
        return path;
    }
    // The leading blank marks a folder: " /images" gives the path "/images" with folder set, and
    // "/a.htm" gives a file.
    CItem item_of(const std::string& entry) const
    {
        CItem item;
        item.folder = !entry.empty() && entry[0] == ' ';
        item.path = site_path(item.folder ? trim_left(entry) : entry);
        return item;
    }
    // Both sides go through site_path, so they compare in the same form. An empty path is never
    // the home page, even when no starting page is set.
    bool is_home_page(const std::string& path) const
    {
        return !path.empty() && path == site_path(manager.starting_page());
    }
    bool is_base(const std::string& path) const { return path == "/" || path.empty(); }
    // Looks at the disk, not at the graph. The error_code overload makes an unreadable path answer
    // false instead of throwing.
    bool exists(const std::string& path) const
    {
        std::error_code ec;
        return fs::exists(fs::path(site.root + path), ec);
    }

    /// The link choices: the dialog's unless preset; false when the user cancelled.
    bool ask_choices(const CLinkRepairPreview& preview, int& leave_stub, int& fix_links,
                     int preset) const
    {
        // With a preset, the caller's leave_stub and fix_links stand as passed in and no dialog
        // appears.
        if (preset != 0)
            return true;
        const int answer = host().ask_link_repair(preview);
        if (answer == 0)
            return false;
        // The answer is a set of bits: 1 rewrites the links and 4 leaves a stub, so 5 does both.
        // Another nonzero answer without these bits runs the command with both off. The choices go
        // back to the caller through the references.
        leave_stub = (answer & 4) != 0 ? 1 : 0;
        fix_links = (answer & 1) != 0 ? 1 : 0;
        return true;
    }
    bool stub_template_ok(int leave_stub, const std::string& templ) const
    {
        // The template matters only when a stub was asked for. Testing it before the first
        // operation stops the command while no file has changed.
        std::error_code ec;
        if (leave_stub == 0 || fs::is_regular_file(templ, ec))
            return true;
        host().show_error(824, format_string(824, {kProductName, kProductName}));
        return false;
    }
    /// The outcome of one step taken into the reading; false (the error shown) on a failure.
    bool finish(const COperationResult& result, const CSiteChange& change,
                const std::string& source, const std::string& destination)
    {
        // The result is taken into the reading and its unfixed links are kept before success is
        // tested, so whatever a failed step did before it stopped is passed on too.
        CError status;
        update_site_after(site, manager, change, result, status);
        unfixed.insert(unfixed.end(), result.unfixed.begin(), result.unfixed.end());
        if (result.ok())
            return true;
        host().show_error(812, file_operation_error_text(result.status, source, destination));
        return false;
    }
    /// Where an item lands in a destination folder: the folder's path and the item's name.
    static std::string path_in(const std::string& folder, const std::string& path)
    {
        // The root is the one folder whose path ends in a slash, so it is dropped first: "/" with
        // "/docs/a.htm" gives "/a.htm", and "/img" gives "/img/a.htm".
        return (folder == "/" ? "" : folder) + "/" + last_component(path);
    }
    /// The end of a command that ran: the links left unfixed listed, the views told.
    int close(bool ok, int fix_links) const
    {
        // Runs after a failure as well, because the items before the failing one have already
        // changed the site.
        report_unfixed(fix_links);
        host().update_all_views(kHintSiteChanged);
        return to_code(ok);
    }
    void report_unfixed(int fix_links) const
    {
        // Without link fixing nothing is listed, since leaving the links alone was then the user's
        // choice.
        if (fix_links == 0 || unfixed.empty())
            return;
        std::string text = format_string(877, {kProductName});
        for (const CUnfixedLink& link : unfixed)
            text += format_string(772, {link.page, "1", link.link});
        host().show_error_list(format_string(911, {kProductName}), load_string(773), text);
    }
    /// The replace question for a destination that exists, unless Yes to All was answered:
    /// 0 go on, 1 skip the item, 2 cancel the command.
    int confirm(const std::string& from, const std::string& to, int& answer) const
    {
        // The answer variable belongs to the caller and is carried from item to item, so one 4
        // (Yes to All) silences the question for the rest of the command. Callers start it at 1.
        if (answer == 4 || !exists(to))
            return 0;
        // Maps the host's answers: 3 cancels the command (2), 2 skips the item (1), and 1 or 4
        // goes on (0).
        answer = host().confirm_replace(from, to);
        return answer == 3 ? 2 : (answer == 2 ? 1 : 0);
    }
    /// The moves or copies in order under the progress window; a destination the user chose
    /// to replace goes into the Undo folder first. False at the first failure.
    bool run_pairs(const std::vector<std::pair<std::string, std::string>>& pairs,
                   CSiteChange::Kind kind, const CLinkOptions& options, const std::string& caption)
    {
        host().begin_file_operation(caption);
        bool ok = true;
        for (const auto& [from, to] : pairs)
        {
            // The existence is tested again here because the pairs do not carry the answers given
            // to confirm; the pairs of skipped items never get this far.
            if (exists(to))
            {
                // Both link options are off: links to the replaced item must keep pointing at this
                // path, where the new item lands next.
                const COperationResult removed =
                    delete_item(site, to, {false, false, {}}, progress());
                // A failed removal ends the run before the move or copy, so the source of this
                // pair is untouched.
                ok = finish(removed, {CSiteChange::Kind::Delete, to, {}}, to, {});
                if (!ok)
                    break;
            }
            const bool move = kind == CSiteChange::Kind::Move;
            const COperationResult result = move ? move_item(site, from, to, options, progress())
                                                 : copy_item(site, from, to, options, progress());
            // The destination is passed on for a move only; for a copy the error text falls back
            // to the source.
            ok = finish(result, {kind, from, to}, from, move ? to : std::string());
            // Leaves the loop instead of returning, so end_file_operation still closes the window.
            // Pairs already done are not undone.
            if (!ok)
                break;
        }
        host().end_file_operation();
        return ok;
    }
    ProgressCallback progress() const
    {
        // The callback holds a pointer to this run, so it must not be used after the run is gone.
        // start_run keeps the run on the heap, where its address stays fixed.
        return [this](const std::string& item) { return host().file_operation_item(item); };
    }
};

/// Starts a run on the open local site, after the Source View's text was released and the
/// List View's fill stopped; nullopt-like false with the reason shown otherwise.
bool start_run(CPlexariumDoc& document, std::unique_ptr<CRepairRun>& run, int& code)
{
    // The code is set before the first test, so a false return leaves the caller a code it can
    // return at once.
    CSiteManager* manager = document.site_manager();
    code = kNoChange;
    if (manager == nullptr || !document.is_local_site())
        return false;
    // Asked before the site context is built and before any file operation, so refusing leaves
    // everything as it was.
    if (!document.host().prompt_source_changes())
    {
        code = kSourceKept;
        return false;
    }
    document.host().stop_list_fill();
    // The run is created with an empty context, which site_context_for then fills in place. When
    // that fails, run is not null, so callers must go by the return value and not by the pointer.
    run = std::make_unique<CRepairRun>(CRepairRun{document, *manager, {}, {}});
    COperationResult result;
    if (!site_context_for(*manager, run->site, result))
    {
        document.host().show_error(812, result.message.empty() ? format_string(812, {kProductName})
                                                               : result.message);
        return false;
    }
    return true;
}
} // namespace

int CPlexariumDoc::rename_file(const std::string& old_path, const std::string& new_path,
                               int& leave_stub, int& fix_links, int preset)
{
    std::unique_ptr<CRepairRun> run;
    int code = kNoChange;
    if (!start_run(*this, run, code))
        return code;
    const CItem from = run->item_of(old_path);
    // When the old path names a folder, the marker blank is removed from the new path as well.
    // Only the path of this item is used below, not its folder flag.
    const CItem to = run->item_of(from.folder ? trim_left(new_path) : new_path);
    if (run->is_base(from.path))
        return kNoChange;
    // Remembered from before the move, because finish takes the new path into the reading.
    const bool home = run->is_home_page(from.path);
    if (home && host().ask_yes_no(load_string(253)) != kDlgYes)
        return kNoChange;
    // An unchanged path is let through here although it exists, so that it ends quietly below and
    // not with an "exists" message. The root counts as a folder that is already there.
    if (run->is_base(to.path) || (to.path != from.path && run->exists(to.path)))
    {
        const bool folder_there =
            run->is_base(to.path) || fs::is_directory(run->site.root + to.path);
        host().show_error(folder_there ? 186 : 185, load_string(folder_there ? 186 : 185));
        return kNoChange;
    }
    if (to.path == from.path)
        return kNoChange;
    const std::string templ = stub_template_named("vordamoved.htm");
    // Computed while the files are still at their old paths, so that ask_choices can show the user
    // what the rename would touch.
    const CLinkRepairPreview preview = preview_link_repair(
        run->site, CLinkRepairPreview::Operation::Rename, {{from.path, to.path}}, templ);
    if (!run->ask_choices(preview, leave_stub, fix_links, preset) ||
        !run->stub_template_ok(leave_stub, templ))
        return kNoChange;
    CLinkOptions options{fix_links != 0, leave_stub != 0, templ};
    host().begin_file_operation(load_string(900));
    const COperationResult result =
        move_item(run->site, from.path, to.path, options, run->progress());
    // The progress window is closed first, because finish may open an error box.
    host().end_file_operation();
    const bool ok =
        run->finish(result, {CSiteChange::Kind::Move, from.path, to.path}, from.path, to.path);
    if (ok && home)
    {
        // The site's address follows its renamed home page, so it opens next time.
        std::string& address = m_site.SiteAddress;
        // With from "/index.htm" and to "/home.htm", an address "C:/site/index.htm" becomes
        // "C:/site/home.htm". An address with another ending is neither changed nor saved.
        if (address.ends_with(from.path))
        {
            address.replace(address.size() - from.path.size(), from.path.size(), to.path);
            CError err;
            m_site.save_to_profile(0, err);
        }
    }
    return run->close(ok, fix_links);
}

int CPlexariumDoc::move_files(const std::vector<std::string>& items, const std::string& destination,
                              int& leave_stub, int& fix_links, int preset)
{
    std::unique_ptr<CRepairRun> run;
    int code = kNoChange;
    if (!start_run(*this, run, code))
        return code;
    const std::string folder = run->site_path(destination);
    std::vector<std::pair<std::string, std::string>> moves;
    // Any value but 4 makes confirm ask about the first destination that exists.
    int answer = 1;
    // This loop only checks and collects. No file moves until all the questions are answered, so a
    // return from here leaves the site as it was, even after several items were accepted.
    for (const std::string& entry : items)
    {
        const CItem item = run->item_of(entry);
        const std::string to = CRepairRun::path_in(folder, item.path);
        if (run->is_home_page(item.path) && host().ask_yes_no(load_string(252)) != kDlgYes)
            return kNoChange;
        // Moving "/img" into "/img" would give "/img/img", a place inside the folder being moved.
        if (item.folder && item.path == folder)
        {
            host().show_error(9121, format_string(9121, {item.path}));
            return kNoChange;
        }
        // An item that already lies in the destination folder ends the whole command, not just its
        // own move.
        if (item.path == to)
            return kNoChange;
        if (const int asked = run->confirm(item.path, to, answer); asked != 0)
        {
            if (asked == 2)
                return kNoChange;
            continue;
        }
        moves.emplace_back(item.path, to);
    }
    // Empty when no items came in or when the user skipped each of them.
    if (moves.empty())
        return kNoChange;
    const std::string templ = stub_template_named("vordamoved.htm");
    const CLinkRepairPreview preview =
        preview_link_repair(run->site, CLinkRepairPreview::Operation::Move, moves, templ);
    if (!run->ask_choices(preview, leave_stub, fix_links, preset) ||
        !run->stub_template_ok(leave_stub, templ))
        return kNoChange;
    const CLinkOptions options{fix_links != 0, leave_stub != 0, templ};
    const bool ok = run->run_pairs(moves, CSiteChange::Kind::Move, options, load_string(896));
    return run->close(ok, fix_links);
}

int CPlexariumDoc::copy_files(std::vector<std::string>& items, const std::string& destination,
                              int& leave_stub, int& fix_links, int preset)
{
    std::unique_ptr<CRepairRun> run;
    int code = kNoChange;
    if (!start_run(*this, run, code))
        return code;
    const std::string folder = run->site_path(destination);
    std::vector<std::pair<std::string, std::string>> copies;
    int answer = 1;
    for (std::string& entry : items)
    {
        const CItem item = run->item_of(entry);
        std::string to = CRepairRun::path_in(folder, item.path);
        // Tested before the name is made, since path_in would place the copy of "/img" at
        // "/img/img", within its own source.
        if (item.folder && item.path == folder)
        {
            host().show_error(9120, format_string(9120, {item.path}));
            return kNoChange;
        }
        // Copying into the item's own folder is no replacement, so it gets a free name instead of
        // the confirm question.
        if (to == item.path)
        {
            to = make_copy_name(to, item.folder,
                                [&run](const std::string& path) { return run->exists(path); });
            // Writes the new name back into the caller's list, with the folder marker restored, so
            // that the caller can find the copy. Entries copied to another folder keep their
            // source path.
            entry = (item.folder ? " " : "") + to;
        }
        else if (const int asked = run->confirm(item.path, to, answer); asked != 0)
        {
            if (asked == 2)
                return kNoChange;
            continue;
        }
        copies.emplace_back(item.path, to);
    }
    if (copies.empty())
        return kNoChange;
    // The template path is empty because a copy leaves its source in place and needs no stub.
    const CLinkRepairPreview preview =
        preview_link_repair(run->site, CLinkRepairPreview::Operation::Copy, copies, {});
    if (!run->ask_choices(preview, leave_stub, fix_links, preset))
        return kNoChange;
    // The stub option is fixed to false, whatever leave_stub holds after the dialog or a preset.
    const CLinkOptions options{fix_links != 0, false, {}};
    const bool ok = run->run_pairs(copies, CSiteChange::Kind::Copy, options, load_string(895));
    return run->close(ok, fix_links);
}

int CPlexariumDoc::delete_files(const std::vector<std::string>& items, int& leave_stub,
                                int& fix_links, int preset)
{
    std::unique_ptr<CRepairRun> run;
    int code = kNoChange;
    if (!start_run(*this, run, code))
        return code;
    std::vector<std::pair<std::string, std::string>> deletes;
    for (const std::string& entry : items)
    {
        const CItem item = run->item_of(entry);
        // One entry that stands for the root stops the whole command before anything is deleted.
        if (run->is_base(item.path))
            return kNoChange;
        if (run->is_home_page(item.path) && host().ask_yes_no(load_string(254)) != kDlgYes)
            return kNoChange;
        // The second half stays empty; the pair form is only there to suit preview_link_repair,
        // which the rename, move and copy commands call with real destinations.
        deletes.emplace_back(item.path, std::string());
    }
    if (deletes.empty())
        return kNoChange;
    const std::string templ = stub_template_named("vordadel.htm");
    const CLinkRepairPreview preview =
        preview_link_repair(run->site, CLinkRepairPreview::Operation::Delete, deletes, templ);
    if (!run->ask_choices(preview, leave_stub, fix_links, preset) ||
        !run->stub_template_ok(leave_stub, templ))
        return kNoChange;
    const CLinkOptions options{fix_links != 0, leave_stub != 0, templ};
    bool ok = true;
    host().begin_file_operation(load_string(897));
    for (const auto& [path, unused] : deletes)
    {
        const COperationResult result = delete_item(run->site, path, options, run->progress());
        ok = run->finish(result, {CSiteChange::Kind::Delete, path, {}}, path, {});
        // Stops at the first failure; items deleted before it stay deleted, which is why the views
        // are updated in either case.
        if (!ok)
            break;
    }
    host().end_file_operation();
    host().update_all_views(kHintSiteChanged);
    return to_code(ok);
}

void CPlexariumDoc::fix_link(const CElement* element, const std::string& address)
{
    // A given element decides, even if its path is empty; the page shown by the host is used only
    // when there is no element.
    std::string broken;
    if (element != nullptr)
        broken = element->get_path();
    else if (const CGraphNode* node = node_of(host().shown_page()); node != nullptr)
        broken = node->path();
    std::unique_ptr<CRepairRun> run;
    int code = kNoChange;
    // The empty path is tested first, so the user is not asked about source changes when there is
    // nothing to fix. The code goes unused because this command returns nothing.
    if (broken.empty() || !start_run(*this, run, code))
        return;
    std::string replacement = address;
    std::replace(replacement.begin(), replacement.end(), '\\', '/');
    // Runs until the replacement starts with "/" or has a scheme. An address that already fits
    // skips the loop, and with it the question about a page that the graph does not know.
    while (!replacement.starts_with("/") && !has_scheme(replacement))
    {
        // The box opens with the broken path itself, so a small misspelling can be corrected in
        // place.
        replacement = run->site_path(broken);
        if (!host().ask_input(load_string(213), load_string(747), replacement))
            return;
        std::replace(replacement.begin(), replacement.end(), '\\', '/');
        if (!replacement.starts_with("/") && !has_scheme(replacement))
        {
            host().show_error(748, load_string(748));
            continue;
        }
        // A site path missing from the graph needs a Yes. Any other answer clears the text, which
        // fails the loop condition and brings the input box back. Addresses with a scheme are not
        // looked up.
        if (replacement.starts_with("/") && run->manager.graph().lookup(replacement) == nullptr &&
            host().ask_yes_no(load_string(705)) != kDlgYes)
            replacement.clear();
    }
    host().begin_file_operation(load_string(321));
    // The leading "::" picks the free function; without it the name would mean this member
    // function.
    const COperationResult result =
        ::fix_link(run->site, run->site_path(broken), replacement, run->progress());
    host().end_file_operation();
    CError status;
    // The change carries no paths because nothing was moved or deleted; what was rewritten comes
    // from the result.
    update_site_after(run->site, run->manager, {CSiteChange::Kind::Rewrite, {}, {}}, result,
                      status);
    if (!result.unfixed.empty())
    {
        std::string text = format_string(452, {kProductName});
        for (const CUnfixedLink& page : result.unfixed)
            text += page.page + "\r\n";
        text += load_string(702);
        host().show_error_list(load_string(453), {}, text);
    }
    host().update_all_views(kHintSelection);
}

void CPlexariumDoc::mark_approved_for_deployment()
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    CError status;
    // Calls the free function of the same name. A false answer shows a message only if the status
    // failed too; the views are updated either way.
    if (!::mark_approved_for_deployment(*manager, status) && status.failed())
        host().show_error(812, status.get_message());
    host().update_all_views(kHintSiteChanged);
}
