#include "maintenance/site_operations.h"

#include "maintenance/link_spots.h"
#include "maintenance/safe_write.h"
#include "maintenance/site_files.h"

#include "core/filter.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/io/file_errors.h"
#include "engine/read/site_manager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
/// Where a site path goes: the new path, or the path itself when it does not move.
using PathMap = std::function<std::string(const std::string&)>;

/// old -> new for the item at from (a file, or a folder and everything below it).
PathMap item_map(const std::string& from, const std::string& to)
{
    return [from, to](const std::string& path)
    {
        if (path == from)
            return to;
        if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/')
            return to + path.substr(from.size());
        return path;
    };
}

bool cancelled(const ProgressCallback& progress, const std::string& item, COperationResult& result)
{
    if (!progress || progress(item))
        return false;
    result.fail(CError::kGeneralError, "execute", item,
                "The operation was cancelled before " + item + ".");
    return true;
}

/// One replacement of bytes [begin, end) of a page.
struct CEdit
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

/// The link that leads from new_page to new_target, written as value was: from the site's root
/// when value is, else relative; empty when the link reaches new_target as it stands.
std::string moved_link(const std::string& value, const std::string& target,
                       const std::string& new_page, const std::string& new_target)
{
    if (value.front() == '/')
        return new_target == target ? std::string() : new_target;
    if (resolve_site_link(new_page, value) == new_target)
        return {};
    return relative_link(site_folder_of(new_page), new_target);
}

/// The bytes of a spot's value after leading white space, up to stops or white space.
CEdit value_edit(const std::string& text, const CLinkSpot& spot, std::string_view stops,
                 const std::string& new_link)
{
    std::size_t begin = spot.begin;
    while (begin < spot.end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    std::size_t end = begin;
    while (end < spot.end && stops.find(text[end]) == std::string_view::npos &&
           !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    return {begin, end, encode_for_spot(encode_link_path(new_link), spot)};
}

bool ends_with_class(std::string_view code)
{
    static constexpr std::string_view kClass = ".class";
    if (code.size() < kClass.size())
        return false;
    for (std::size_t i = 0; i < kClass.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(code[code.size() - kClass.size() + i])) !=
            kClass[i])
            return false;
    return true;
}

/// An applet's class file moved as map says: the codebase becomes the new folder and the code
/// the new file name (a bare class name stays bare); without a codebase the code takes the
/// whole new link. Only the values that change are edited. False when nothing changes.
bool applet_edits(const std::string& text, const CAppletLink& applet, const std::string& old_page,
                  const std::string& new_page, const PathMap& map, std::vector<CEdit>& edits)
{
    const std::string code = spot_value(text, applet.code);
    const std::string codebase = applet.has_codebase ? spot_value(text, applet.codebase) : "";
    if (code.empty())
        return false;
    // The reading names a bare class the way the program loads it.
    const bool bare = !ends_with_class(code) && code.find('/') == std::string::npos;
    const std::string class_file = bare ? code + ".class" : code;
    const std::string joined =
        codebase.empty() ? class_file : codebase + (codebase.back() == '/' ? "" : "/") + class_file;
    const auto target = resolve_site_link(old_page, joined);
    if (!target)
        return false;
    const std::string new_link = moved_link(joined, *target, new_page, map(*target));
    if (new_link.empty())
        return false;
    const std::size_t slash = new_link.rfind('/');
    std::string folder = slash == std::string::npos ? "" : new_link.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? new_link : new_link.substr(slash + 1);
    if (!applet.has_codebase)
    {
        file = folder + file;
        folder.clear();
    }
    if (bare && file.find('/') == std::string::npos && ends_with_class(file))
        file.resize(file.size() - 6);
    const auto same_folder = [](std::string a, std::string b)
    {
        for (std::string* f : {&a, &b})
        {
            if (*f == "." || *f == "./")
                f->clear();
            if (!f->empty() && f->back() == '/')
                f->pop_back();
        }
        return a == b;
    };
    if (applet.has_codebase && !same_folder(folder, codebase))
        edits.push_back(value_edit(text, applet.codebase, "", folder.empty() ? "./" : folder));
    if (file != code)
        edits.push_back(value_edit(text, applet.code, "", file));
    return true;
}

/// The page's text with its links brought up to date: the page stood at old_page and now
/// stands at new_page, and each linked file moved as map says. Only the bytes of a changed
/// link's path are replaced. changed counts the links rewritten.
std::string rewrite_links(const std::string& text, bool css, std::string old_page,
                          std::string new_page, const PathMap& map, int& changed)
{
    std::string base;
    std::vector<CAppletLink> applets;
    const std::vector<CLinkSpot> spots =
        css ? css_link_spots(text) : html_link_spots(text, &base, &applets);
    changed = 0;
    if (!base.empty())
    {
        // The links of a page with a BASE tag resolve against it wherever the page stands: a
        // moved page keeps them, and another page's are read from the base's place.
        const auto place = resolve_site_link(old_page, base);
        if (!place || old_page != new_page)
            return text;
        old_page = new_page = *place;
    }
    std::vector<CEdit> edits;
    for (const CLinkSpot& spot : spots)
    {
        const std::string value = spot_value(text, spot);
        const auto target = resolve_site_link(old_page, value);
        if (!target)
            continue;
        const std::string new_link = moved_link(value, *target, new_page, map(*target));
        if (new_link.empty())
            continue;
        // The path part as written, up to the query or fragment.
        edits.push_back(value_edit(text, spot, "?#", new_link));
        ++changed;
    }
    for (const CAppletLink& applet : applets)
        if (applet_edits(text, applet, old_page, new_page, map, edits))
            ++changed;
    std::sort(edits.begin(), edits.end(),
              [](const CEdit& a, const CEdit& b) { return a.begin < b.begin; });
    std::string out;
    std::size_t copied = 0;
    for (const CEdit& edit : edits)
    {
        if (edit.begin < copied)
            continue;
        out.append(text, copied, edit.begin - copied).append(edit.text);
        copied = edit.end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

struct CPlannedWrite
{
    std::string site_path; // where the page stands once the files have moved
    std::string text;
    int links = 0;
};

// The file's write bits, which root is held to as well: a page marked read only stays as it is.
bool is_read_only(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool is_linking_file(const std::string& path)
{
    return is_html_page(path) || is_style_sheet(path);
}

/// Plans the rewrite of the page read at read_at, which stood at old_place and stands at
/// new_place once the files have moved as map says.
bool plan_page(const CSiteContext& site, const std::string& read_at, const std::string& old_place,
               const std::string& new_place, const PathMap& map, std::vector<CPlannedWrite>& plan,
               COperationResult& result)
{
    std::string text;
    if (!read_file_bytes(site.root + read_at, text, result.status))
    {
        result.message = "The page " + read_at + " could not be read.";
        return false;
    }
    int links = 0;
    std::string rewritten =
        rewrite_links(text, is_style_sheet(read_at), old_place, new_place, map, links);
    if (links > 0)
        plan.push_back({new_place, std::move(rewritten), links});
    return true;
}

/// The pages whose links change when the files move as map says (moved pages at their new
/// place). A read-only page among them refuses the whole operation.
bool plan_rewrites(const CSiteContext& site, const PathMap& map, std::vector<CPlannedWrite>& plan,
                   COperationResult& result)
{
    for (const std::string& page : site_file_list(site.root))
    {
        if (!is_linking_file(page))
            continue;
        const std::size_t before = plan.size();
        if (!plan_page(site, page, page, map(page), map, plan, result))
            return false;
        if (plan.size() > before && is_read_only(site.root + page))
        {
            result.fail(CError::kReadOnly, "check_permission", page,
                        "The page " + page + ", whose links are to be updated, is read only.");
            return false;
        }
    }
    return true;
}

/// The links the site's reading knows to the moved files that the rewrite did not meet (in an
/// applet, written by a script): the pages that hold them stay as they are and are listed.
void note_unmet_links(const CSiteContext& site, const std::vector<std::string>& moved,
                      const PathMap& map, const std::vector<CPlannedWrite>& plan,
                      COperationResult& result)
{
    if (site.manager == nullptr)
        return;
    std::set<std::string> rewritten;
    for (const CPlannedWrite& page : plan)
        rewritten.insert(page.site_path);
    // The graph keys a local site's files by their site paths.
    const std::string base = site.manager->base_url();
    for (const std::string& file : moved)
    {
        NodeList pages;
        site.manager->inbound_nodes_of(pages, file, all_elements_filter);
        std::set<std::string> seen;
        for (const CGraphNode* node : pages)
        {
            std::string page = node->path();
            make_site_relative(base, page);
            page = page.substr(0, page.find('?'));
            // A page that moves along may keep its links; any other must have been rewritten.
            if (map(page) != page || rewritten.count(page) != 0 || !seen.insert(page).second)
                continue;
            result.unfixed.push_back({page, file, "the link was not found in the page's text"});
        }
    }
}

bool write_planned(const CSiteContext& site, const std::vector<CPlannedWrite>& plan,
                   const ProgressCallback& progress, COperationResult& result)
{
    for (const CPlannedWrite& page : plan)
    {
        if (cancelled(progress, page.site_path, result))
            return false;
        if (!replace_file_contents(site.root + page.site_path, page.text, result.status))
        {
            result.message = "The links in " + page.site_path +
                             " could not be updated: " + std::strerror(errno) + ".";
            return false;
        }
        result.done.push_back("Updated " + std::to_string(page.links) + " link(s) in " +
                              page.site_path);
        result.pages.push_back(page.site_path);
    }
    return true;
}

bool load_template(const CLinkOptions& options, std::string& text, COperationResult& result)
{
    if (!options.leave_stub)
        return true;
    CError err;
    if (options.stub_template.empty() || !read_file_bytes(options.stub_template, text, err))
    {
        result.fail(CError::kFileNotFound, "write_stub_page", options.stub_template,
                    "The stub page template " + options.stub_template + " could not be read.");
        return false;
    }
    return true;
}

/// The template with every "%new_URL%" replaced by the link, encoded for a quoted attribute
/// (where templates put it), which is also safe in the page's text.
std::string stub_text(const std::string& templ, const std::string& link)
{
    static constexpr std::string_view kMarker = "%new_URL%";
    const std::string safe = encode_for_spot(link, {0, 0, SpotQuoting::Double, true});
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = templ.find(kMarker, at)) != std::string::npos;
         at = hit + kMarker.size())
        out.append(templ, at, hit - at).append(safe);
    return out.append(templ, at, std::string::npos);
}

bool write_stubs(const CSiteContext& site, const std::vector<std::string>& old_pages,
                 const PathMap& map, const std::string& templ, const ProgressCallback& progress,
                 COperationResult& result)
{
    for (const std::string& page : old_pages)
    {
        if (!is_html_page(page))
            continue;
        if (cancelled(progress, page, result))
            return false;
        const std::string folder = site_folder_of(page);
        const std::string link = map ? encode_link_path(relative_link(folder, map(page)))
                                     : [&]
        {
            std::string up;
            for (std::size_t i = 1; i < folder.size(); ++i)
                if (folder[i] == '/')
                    up += "../";
            // A page in the root leads to the root's default page, not to itself.
            return up.empty() ? std::string("./") : up;
        }();
        std::error_code ec;
        fs::create_directories(site.root + folder, ec);
        if (!replace_file_contents(site.root + page, stub_text(templ, link), result.status))
        {
            result.message = "The stub page " + page + " could not be written.";
            return false;
        }
        result.done.push_back("Left a stub page at " + page);
        result.pages.push_back(page);
    }
    return true;
}

/// The files of the item (itself, or every file below the folder), as site paths.
std::vector<std::string> files_of(const CSiteContext& site, const std::string& item, bool folder)
{
    if (!folder)
        return {item};
    std::vector<std::string> files;
    for (const std::string& f : site_file_list(site.root + item))
        files.push_back(item + f);
    return files;
}

std::string trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/// A source under one of the site's excluded paths cannot be changed: the program does not
/// know the links of the files it was told to leave out.
bool check_exclusion(const CSiteContext& site, const std::string& path, COperationResult& result)
{
    for (const std::string& excluded : site.excluded_paths)
    {
        const std::string prefix = trimmed(excluded);
        if (path == prefix || path.starts_with(prefix + "/") || prefix.starts_with(path + "/"))
        {
            result.fail(CError::kExcludedPath, "check_exclusion", path,
                        "You are excluding the following file or directory:\n\n" + prefix +
                            "\n\nThe operation cannot be completed because the program does "
                            "not have complete information about the files it changes.");
            return false;
        }
    }
    return true;
}

/// The checks of a move or copy: both paths valid, the source there, the destination free in
/// an existing folder, not the source itself nor below it.
bool validate_transfer(const CSiteContext& site, const std::string& from, const std::string& to,
                       bool& folder, COperationResult& result)
{
    const auto source = path_below(site.root, from, result);
    if (!site_ready_for_changes(site, result) || !source)
        return false;
    const auto dest = path_below(site.root, to, result);
    if (!dest)
        return false;
    std::error_code ec;
    if (from == "/" || !fs::exists(fs::symlink_status(*source, ec)))
    {
        result.fail(CError::kSourceMissing, "validate", from,
                    "The file " + from + " could not be found in the site's folder.");
        return false;
    }
    folder = fs::is_directory(*source, ec);
    if (!check_exclusion(site, from, result))
        return false;
    if (to == from)
    {
        result.fail(CError::kSameSourceAndDestination, "validate", to,
                    "The source and destination are the same: " + to);
        return false;
    }
    if (folder && to.starts_with(from + "/"))
    {
        result.fail(CError::kInvalidDestination, "validate", to,
                    "A folder cannot go into itself: " + to);
        return false;
    }
    if (fs::exists(fs::symlink_status(*dest, ec)))
    {
        result.fail(CError::kInvalidDestination, "validate", to,
                    fs::is_directory(*dest, ec) ? "A directory with that name already exists."
                                                : "A file with that name already exists.");
        return false;
    }
    if (!fs::is_directory(fs::path(*dest).parent_path(), ec))
    {
        result.fail(CError::kPathNotFound, "validate", to,
                    "The folder for " + to + " does not exist.");
        return false;
    }
    return true;
}

bool report_system_error(COperationResult& result, std::string_view method,
                         const std::string& subject, const std::string& what, int cause)
{
    CError err;
    report_file_error(err, method, subject, "CTransaction", cause);
    result.status = err;
    result.message = what + ": " + std::strerror(cause) + ".";
    return false;
}
} // namespace

COperationResult move_item(const CSiteContext& site, const std::string& from_path,
                           const std::string& to_path, const CLinkOptions& options,
                           const ProgressCallback& progress)
{
    COperationResult result;
    const std::string from = trimmed(from_path);
    const std::string to = trimmed(to_path);
    bool folder = false;
    std::string templ;
    if (!validate_transfer(site, from, to, folder, result) ||
        !load_template(options, templ, result))
        return result;
    const PathMap map = item_map(from, to);
    const std::vector<std::string> moved = files_of(site, from, folder);
    std::vector<CPlannedWrite> plan;
    if (options.fix_links && !plan_rewrites(site, map, plan, result))
        return result;
    if (options.fix_links)
        note_unmet_links(site, moved, map, plan, result);
    if (cancelled(progress, from, result))
        return result;
    std::error_code ec;
    fs::rename(site.root + from, site.root + to, ec);
    if (ec)
    {
        report_system_error(result, "move", from, "Could not move " + from + " to " + to,
                            ec.value());
        return result;
    }
    result.done.push_back("Moved " + from + " to " + to);
    if (write_planned(site, plan, progress, result) && options.leave_stub)
        write_stubs(site, moved, map, templ, progress, result);
    return result;
}

COperationResult rename_item(const CSiteContext& site, const std::string& from,
                             const std::string& new_name, const CLinkOptions& options,
                             const ProgressCallback& progress)
{
    if (new_name.empty() || new_name.find('/') != std::string::npos || new_name == "." ||
        new_name == "..")
    {
        COperationResult result;
        result.fail(CError::kInvalidDestination, "validate", new_name,
                    "A new name is one file or folder name, without \"/\": " + new_name);
        return result;
    }
    const std::string item = trimmed(from);
    return move_item(site, item, site_folder_of(item) + new_name, options, progress);
}

COperationResult copy_item(const CSiteContext& site, const std::string& from_path,
                           const std::string& to_path, const CLinkOptions& options,
                           const ProgressCallback& progress)
{
    COperationResult result;
    const std::string from = trimmed(from_path);
    const std::string to = trimmed(to_path);
    bool folder = false;
    if (!validate_transfer(site, from, to, folder, result) || cancelled(progress, from, result))
        return result;
    std::error_code ec;
    fs::copy(site.root + from, site.root + to,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
    {
        report_system_error(result, "copy", from, "Could not copy " + from + " to " + to,
                            ec.value());
        return result;
    }
    result.done.push_back("Copied " + from + " to " + to);
    if (!options.fix_links)
        return result;
    // Each copy is read where it now stands, as if its original had moved there.
    const PathMap map = item_map(from, to);
    const PathMap back = item_map(to, from);
    std::vector<CPlannedWrite> plan;
    for (const std::string& copy : files_of(site, to, folder))
        if (is_linking_file(copy) && !plan_page(site, copy, back(copy), copy, map, plan, result))
            return result;
    write_planned(site, plan, progress, result);
    return result;
}

COperationResult delete_item(const CSiteContext& site, const std::string& path_in,
                             const CLinkOptions& options, const ProgressCallback& progress)
{
    COperationResult result;
    const std::string path = trimmed(path_in);
    const auto source = path_below(site.root, path, result);
    if (!site_ready_for_changes(site, result) || !source)
        return result;
    std::error_code ec;
    if (path == "/" || !fs::exists(fs::symlink_status(*source, ec)))
    {
        result.fail(CError::kSourceMissing, "validate", path,
                    "Source File does not exist: " + path);
        return result;
    }
    if (!check_exclusion(site, path, result))
        return result;
    const auto undo = path_below(site.undo_folder, path, result);
    std::string templ;
    if (!undo || !load_template(options, templ, result))
        return result;
    const bool folder = fs::is_directory(*source, ec);
    const std::vector<std::string> deleted = files_of(site, path, folder);
    if (cancelled(progress, path, result))
        return result;
    fs::remove_all(*undo, ec);
    fs::create_directories(fs::path(*undo).parent_path(), ec);
    fs::rename(*source, *undo, ec);
    if (ec == std::errc::cross_device_link)
    {
        ec.clear();
        fs::copy(*source, *undo, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec)
            fs::remove_all(*source, ec);
    }
    if (ec)
    {
        report_system_error(result, "remove", path,
                            "Could not move " + path + " into the undo folder", ec.value());
        return result;
    }
    result.done.push_back("Deleted " + path + " (kept in " + *undo + ")");
    if (options.leave_stub)
        write_stubs(site, deleted, {}, templ, progress, result);
    return result;
}

COperationResult fix_link(const CSiteContext& site, const std::string& old_address,
                          const std::string& new_address, const ProgressCallback& progress)
{
    COperationResult result;
    if (!site_ready_for_changes(site, result))
        return result;
    std::string old_path, old_suffix;
    split_link_suffix(old_address, old_path, old_suffix);
    if (new_address.empty() ||
        (new_address.front() != '/' && new_address.find(':') == std::string::npos))
    {
        result.fail(CError::kInvalidURL, "fix_link", new_address,
                    "The fixed URL must be relative to the root of the Web site.  You must "
                    "begin the URL with a '/'.");
        return result;
    }
    const bool new_has_suffix = new_address.find_first_of("?#") != std::string::npos;
    for (const std::string& page : site_file_list(site.root))
    {
        if (!is_linking_file(page))
            continue;
        std::string text;
        CError err;
        if (!read_file_bytes(site.root + page, text, err))
            continue;
        std::string base;
        const auto spots =
            is_style_sheet(page) ? css_link_spots(text) : html_link_spots(text, &base);
        std::string out;
        std::size_t copied = 0;
        int links = 0;
        const auto place =
            base.empty() ? std::optional<std::string>(page) : resolve_site_link(page, base);
        for (const CLinkSpot& spot : spots)
        {
            const std::string value = spot_value(text, spot);
            std::string path, suffix;
            split_link_suffix(value, path, suffix);
            const auto target = place ? resolve_site_link(*place, value) : std::nullopt;
            if (!(target ? *target == old_path : path == old_path))
                continue;
            std::size_t begin = spot.begin;
            while (begin < spot.end && std::isspace(static_cast<unsigned char>(text[begin])))
                ++begin;
            std::size_t end = begin;
            const std::string_view stops = new_has_suffix ? "" : "?#";
            while (end < spot.end && stops.find(text[end]) == std::string_view::npos &&
                   !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
            out.append(text, copied, begin - copied).append(encode_for_spot(new_address, spot));
            copied = end;
            ++links;
        }
        if (links == 0)
            continue;
        out.append(text, copied, std::string::npos);
        if (cancelled(progress, page, result))
            return result;
        if (!replace_file_contents(site.root + page, out, err))
        {
            // One page that cannot be written does not keep the others broken.
            result.unfixed.push_back({page, old_address, std::string(std::strerror(errno))});
            if (result.status.ok())
            {
                result.status = err;
                result.message = "The links in some pages could not be fixed.";
            }
            continue;
        }
        result.done.push_back("Fixed " + std::to_string(links) + " link(s) in " + page);
        result.pages.push_back(page);
    }
    return result;
}

CLinkRepairPreview
preview_link_repair(const CSiteContext& site, CLinkRepairPreview::Operation operation,
                    const std::vector<std::pair<std::string, std::string>>& items,
                    const std::string& stub_template)
{
    using Operation = CLinkRepairPreview::Operation;
    CLinkRepairPreview preview;
    preview.item_count = static_cast<int>(items.size());
    preview.operation = operation == Operation::Delete ? 1 : (operation == Operation::Copy ? 2 : 0);
    CError err;
    std::string templ;
    preview.moved_page_allowed =
        !stub_template.empty() && read_file_bytes(stub_template, templ, err);
    static constexpr const char* kVerbs[] = {"When moving ", "When renaming ", "When deleting ",
                                             "When copying "};
    std::vector<PathMap> maps;
    std::vector<std::string> froms;
    for (const auto& [from_path, to_path] : items)
    {
        const std::string from = trimmed(from_path);
        preview.affected_files[kVerbs[static_cast<int>(operation)] + from] = 0;
        froms.push_back(from);
        // A deleted item goes nowhere a link could reach: every link to it counts.
        maps.push_back(
            item_map(from, operation == Operation::Delete ? from + "\x01" : trimmed(to_path)));
    }
    const auto inside = [&](const std::string& path)
    {
        for (const std::string& from : froms)
            if (path == from || path.starts_with(from + "/"))
                return true;
        return false;
    };
    // All items at once, as the operation leaves them.
    const PathMap map = [&](const std::string& path)
    {
        for (const PathMap& m : maps)
            if (std::string moved = m(path); moved != path)
                return moved;
        return path;
    };
    for (const std::string& page : site_file_list(site.root))
    {
        if (!is_linking_file(page))
            continue;
        const bool own = inside(page);
        // A copy changes only the copies; a deleted page's own links go with it.
        if ((operation == Operation::Copy && !own) || (operation == Operation::Delete && own))
            continue;
        std::string text;
        if (!read_file_bytes(site.root + page, text, err))
            continue;
        int links = 0;
        rewrite_links(text, is_style_sheet(page), page,
                      operation == Operation::Delete ? page : map(page), map, links);
        if (links == 0)
            continue;
        if (own)
            preview.own_link_count += links;
        else
        {
            preview.link_count += links;
            preview.affected_files[page] += links;
        }
    }
    return preview;
}
