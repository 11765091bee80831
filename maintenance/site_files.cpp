/*
 * Turns site paths into checked paths on disk, walks a site's folder, tells kinds of files apart
 * by extension, and prepares the context that file operations work from. A path is checked as text
 * first and then against the disk, since a well-formed path can still leave its folder through a
 * symbolic link. The listing is the sorted form of the walk. Refusals are written into the
 * caller's result, so a caller only has to stop and return it.
 */
#include "maintenance/site_files.h"

#include "core/element.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "engine/storage/site_folders.h"
#include "platform/folders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Only a dot after the last slash counts: "/v1.2/readme" gives "", "/a/Page.HTML" gives "html".
// The lower case lets the kind tests compare directly.
std::string extension_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Compares whole path components, so "/site2" is not inside "/site" as a plain string prefix would
// have it. An outer path ending in "/" has an empty last component, which inner may lack.
bool is_inside(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return o->empty() && std::next(o) == outer.end();
    return true;
}
} // namespace

bool is_site_path(std::string_view site_path)
{
    if (site_path.empty() || site_path.front() != '/' ||
        site_path.find('\0') != std::string_view::npos)
        return false;
    std::size_t at = 1;
    // For "/a//b" the second segment, at 3, is empty and refused. For "/a/b/" the step past the
    // last slash sets at to 5, the length, so the loop ends without seeing an empty segment. "/"
    // alone passes without a turn.
    while (at < site_path.size())
    {
        const std::size_t slash = std::min(site_path.find('/', at), site_path.size());
        const std::string_view segment = site_path.substr(at, slash - at);
        if (segment == "." || segment == ".." || (segment.empty() && slash != site_path.size()))
            return false;
        at = slash + 1;
    }
    return true;
}

std::optional<std::string> path_below(const std::string& folder, const std::string& site_path,
                                      COperationResult& result)
{
    const auto refuse = [&](const std::string& why)
    {
        result.fail(CError::kInvalidDestination, "check_path", site_path,
                    "The path " + site_path + " " + why + ".");
        return std::nullopt;
    };
    if (site_path.empty() || site_path.front() != '/' || site_path.find('\0') != std::string::npos)
        return refuse("is not a path from the site's root");
    if (!is_site_path(site_path))
        return refuse("holds an empty, \".\" or \"..\" part");
    std::string path = folder;
    if (site_path != "/")
        path += site_path;
    if (!path.empty() && path.back() == '/' && path.size() > 1)
        path.pop_back();
    // The deepest part that exists decides where a symbolic link on the way leads.
    std::error_code ec;
    // weakly_canonical resolves the part that exists and keeps the rest, so a destination not yet
    // created can be checked. The folder is resolved too, or one reached through a link would
    // never match.
    const fs::path root = fs::weakly_canonical(folder, ec);
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec || !is_inside(real, root))
        return refuse("leads outside the folder " + folder + " through a symbolic link");
    // The path goes back unresolved, so a caller that renames it moves a link itself and not the
    // link's target.
    return path;
}

std::vector<std::string> site_file_list(const std::string& folder)
{
    std::vector<std::string> files;
    for_each_site_file(folder,
                       [&](const fs::path& file)
                       {
                           std::error_code ec;
                           files.push_back("/" + fs::relative(file, folder, ec).generic_string());
                           return true;
                       });
    // The order of a directory walk is unspecified; sorting makes runs over the same files go in
    // the same order.
    std::sort(files.begin(), files.end());
    return files;
}

bool for_each_site_file(const std::string& folder,
                        const std::function<bool(const fs::path&)>& visit)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        // is_regular_file follows links, so is_symlink has to be asked as well to keep linked
        // files out.
        if (it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        if (!visit(it->path()))
            return false;
    }
    return true;
}

bool is_html_page(const std::string& path)
{
    static constexpr std::array<std::string_view, 5> kPages = {"htm", "html", "shtml", "shtm",
                                                               "xhtml"};
    return std::find(kPages.begin(), kPages.end(), extension_of(path)) != kPages.end();
}

bool is_style_sheet(const std::string& path)
{
    return extension_of(path) == "css";
}

bool is_text_file(const std::string& path)
{
    static constexpr std::array<std::string_view, 7> kText = {"js",  "txt", "xml", "asp",
                                                              "php", "jsp", "inc"};
    return is_html_page(path) || is_style_sheet(path) ||
           std::find(kText.begin(), kText.end(), extension_of(path)) != kText.end();
}

bool is_unknown_type_file(const std::string& path)
{
    const std::string extension = extension_of(path);
    return extension.empty() || !is_known_extension(extension);
}

bool site_ready_for_changes(const CSiteContext& site, COperationResult& result)
{
    // Without a manager there is no reading to wait for; with one, only state 2 lets changes
    // through.
    if (site.manager == nullptr || site.manager->read_state() == 2)
        return true;
    result.fail(CError::kSiteReadOnly, "validate", "UNKNOWN",
                "The site is still being read; try again when the reading has ended.");
    return false;
}

bool site_context_for(const CSiteManager& manager, CSiteContext& site, COperationResult& result)
{
    const std::string base = manager.base_url();
    // Any other access mode leaves root empty, which the check below refuses.
    std::string root = manager.access_mode() == kAccessLocalFolder ? to_native_path(base) : "";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string data = site_folder();
    if (root.empty() || data.empty())
    {
        result.fail(CError::kBadSiteRoot, "site_context_for", base,
                    root.empty() ? "Only a site read from a local folder can be changed."
                                 : "The site's data folder is not known.");
        return false;
    }
    data = to_native_path(data);
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    // The site is filled in only after the last check, so a refusal leaves the caller's context as
    // it was.
    site.root = root;
    site.undo_folder = data + "/Undo";
    site.backup_folder = data + "/Backup";
    site.excluded_paths.clear();
    for (std::string path : manager.graph().excluded_paths())
    {
        // Slashes are unified before the prefix test. Exclusions outside the base are dropped, and
        // the others become site paths because operations compare them with site paths.
        to_forward_slashes(path);
        if (!has_path_prefix(path, base))
            continue;
        make_site_relative(base, path);
        site.excluded_paths.push_back(path);
    }
    // Only the address is kept: the manager must outlive the context.
    site.manager = &manager;
    return true;
}
