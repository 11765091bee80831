// global_find.cpp: the document's Global Find and Global Replace: the find dialog through the
// host, the search over every text file of the site or the selected files, the "Files With"
// window, and its Replace All with the backup question. The search and the rewriting are
// maintenance/'s; only a site read from a local folder can be searched this way.
#include "document/global_find.h"

#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"
#include "maintenance/site_files.h"
#include "maintenance/site_update.h"
#include "platform/string_table.h"

#include <algorithm>

namespace
{
/// The open local site's context; false with the reason shown otherwise.
bool context_of(CPlexariumDoc& document, CSiteContext& site)
{
    CSiteManager* manager = document.site_manager();
    if (manager == nullptr)
        return false;
    COperationResult result;
    // On failure the user has already been told why when this returns false, so callers just stop.
    // The message the operation gave is preferred, and string 812 stands in only when it is empty.
    if (site_context_for(*manager, site, result))
        return true;
    document.host().show_error(812, result.message.empty() ? format_string(812, {kProductName})
                                                           : result.message);
    return false;
}

std::string joined_lines(const std::vector<std::string>& lines)
{
    // Each line gets its own line break, the last one too; an empty list gives an empty string.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

/// The selected files as site paths, each once, in the order they were given; a folder (its
/// entry begins with a blank) stands for every file below it.
std::vector<std::string> selected_paths(CPlexariumDoc& document, const CSiteManager& manager,
                                        const CSiteContext& site)
{
    std::vector<std::string> paths;
    // The linear search drops duplicates while keeping the first-seen order, for example when a
    // file is selected along with the folder that holds it.
    const auto add = [&paths](const std::string& path)
    {
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    };
    for (std::string path : document.host().selected_site_files())
    {
        // Must be read before the next line strips the blanks, since the leading blank is the sole
        // mark of a folder.
        const bool folder = path.starts_with(" ");
        path.erase(0, path.find_first_not_of(' '));
        to_forward_slashes(path);
        make_site_relative(manager.base_url(), path);
        if (!path.starts_with("/"))
            path.insert(0, "/");
        if (!folder)
        {
            add(path);
            continue;
        }
        // The names below are joined without a separator, so "/docs/" is cut to "/docs" and
        // "/a.html" gives "/docs/a.html". The root keeps its "/" here and is swapped for an empty
        // prefix in the join.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        COperationResult refused;
        if (const auto below = path_below(site.root, path, refused))
            for (const std::string& file : site_file_list(*below))
                add((path == "/" ? "" : path) + file);
    }
    return paths;
}

// Serves both commands: replace only sets the mode of the dialog and of the results. No file is
// rewritten here; that waits for replace_found_files(), which works from the entries gathered
// below.
void find_replace_files(CPlexariumDoc& document, bool replace)
{
    CDocumentHost& host = document.host();
    CSiteManager* manager = document.site_manager();
    if (manager == nullptr || !host.prompt_source_changes())
        return;
    // Runs before the dialog, so the earlier results are closed even when the user then cancels
    // it.
    host.close_find_results();
    host.stop_list_fill();
    CGlobalFindRequest request;
    request.replace = replace;
    if (!host.ask_global_find(request) || request.find_text.empty())
        return;
    CSiteContext site;
    if (!context_of(document, site))
        return;
    CFindScope scope;
    if (request.which_files != 0)
        scope.paths = selected_paths(document, *manager, site);
    const std::size_t steps =
        request.which_files != 0 ? scope.paths.size() : site_file_list(site.root).size();
    host.start_throbber();
    host.begin_progress(format_string(217, {request.find_text}), load_string(500),
                        static_cast<int>(steps));
    std::vector<std::string> skipped;
    bool cancelled = false;
    // An empty scope.paths is also what a search of the whole site passes, so a selection that
    // yields no file has to be answered here with no hits; otherwise it would search every file.
    const std::vector<CFindHit> hits =
        request.which_files != 0 && scope.paths.empty()
            ? std::vector<CFindHit>()
            : find_in_site(
                  site, request.find_text, request.options, &skipped, scope,
                  [&host](const std::string& path) { return host.progress_item(path); },
                  &cancelled);
    // Ends the progress display before the cancel test, so that every way out closes it. A cancel
    // then discards the hits found so far.
    host.end_progress();
    host.stop_throbber();
    if (cancelled)
        return;
    if (!skipped.empty())
        host.show_error_list(format_string(912, {kProductName}), {},
                             format_string(162, {joined_lines(skipped)}));
    if (hits.empty())
    {
        host.show_error_list(load_string(431), {},
                             format_string(166, {"\"" + request.find_text + "\""}));
        return;
    }
    CFindResults results;
    results.search_text = request.find_text;
    results.replace_text = request.replace_text;
    results.options = request.options;
    results.replace_mode = replace;
    for (const CFindHit& hit : hits)
        results.entries.push_back({0, hit.path, hit.count, 0});
    host.show_find_results(results);
}
} // namespace

void CPlexariumDoc::global_find()
{
    find_replace_files(*this, false);
}

void CPlexariumDoc::global_replace()
{
    find_replace_files(*this, true);
}

// Returns 1 when the replace succeeded or nothing was left to do, and 0 when it was cancelled or
// failed. Entries are marked in the caller's results, so a repeated call takes up only the
// remaining files.
int CPlexariumDoc::replace_found_files(CFindResults& results)
{
    CSiteManager* manager = site_manager();
    CSiteContext site;
    if (manager == nullptr || !context_of(*this, site))
        return 0;
    const int backup = host().ask_yes_no_cancel(load_string(163));
    if (backup == kDlgCancel)
        return 0;
    CFindScope scope;
    scope.backup = backup == kDlgYes;
    // Files already replaced are left out because a second pass could change them again: "cat" to
    // "cats" would turn "cats" into "catss".
    for (const CFileEntry& entry : results.entries)
        if (entry.replaced == 0)
            scope.paths.push_back(entry.path);
    if (scope.paths.empty())
        return 1;
    host().stop_list_fill();
    host().begin_progress(format_string(216, {results.search_text, results.replace_text}),
                          load_string(501), static_cast<int>(scope.paths.size()));
    bool cancelled = false;
    const COperationResult result = replace_in_site(
        site, results.search_text, results.replace_text, results.options,
        [this, &cancelled](const std::string& path)
        {
            // The host answers true to go on. The flag is kept so that a stop by the user can be
            // told from a failure below.
            cancelled = !host().progress_item(path);
            return !cancelled;
        },
        scope);
    host().end_progress();
    // Runs after a cancel or failure too, so the files reported as rewritten are not taken again
    // next time.
    for (const std::string& path : result.pages)
        if (CFileEntry* entry = results.entry_of(path))
            entry->replaced = 1;
    CError status;
    update_site_after(site, *manager, {CSiteChange::Kind::Rewrite, {}, {}}, result, status);
    std::vector<std::string> failed = result.skipped;
    // A cancel adds no message of its own, but skipped files are still listed, even when the
    // result is ok.
    if (!result.ok() && !cancelled)
        failed.push_back(result.message);
    if (!failed.empty())
        host().show_error_list(format_string(910, {kProductName, results.search_text}), {},
                               format_string(288, {joined_lines(failed)}));
    host().update_all_views(kHintSiteChanged);
    return result.ok() ? 1 : 0;
}
