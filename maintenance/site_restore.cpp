/*
 * Moves one item from the Undo folder back to the same path in the site. Checks come first and
 * return before the disk is touched; then the item is renamed into place, or copied where a rename
 * cannot work. The outcome goes back in one result.
 */
#include "maintenance/site_restore.h"

#include "maintenance/site_files.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

COperationResult restore_item(const CSiteContext& site, const std::string& path_in,
                              const ProgressCallback& progress)
{
    COperationResult result;
    std::string path = path_in;
    while (!path.empty() && path.front() == ' ')
        path.erase(0, 1);
    // The size test keeps a lone "/" from becoming empty; "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto place = path_below(site.root, path, result);
    if (!site_ready_for_changes(site, result) || !place)
        return result;
    const auto copy = path_below(site.undo_folder, path, result);
    if (!copy)
        return result;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as a copy.
    if (path == "/" || !fs::exists(fs::symlink_status(*copy, ec)))
    {
        result.fail(CError::kSourceMissing, "restore", path,
                    "The Undo folder holds no copy of " + path + ".");
        return result;
    }
    if (fs::exists(fs::symlink_status(*place, ec)))
    {
        result.fail(CError::kInvalidDestination, "restore", path,
                    "Something else now stands at " + path + "; it is left as it is.");
        return result;
    }
    if (progress && !progress(path))
    {
        result.fail(CError::kGeneralError, "restore", path,
                    "The operation was cancelled before " + path + ".");
        return result;
    }
    const bool folder = fs::is_directory(fs::symlink_status(*copy, ec));
    std::vector<std::string> restored;
    // Listed before the move, because afterwards nothing is left at the undo path to walk.
    if (folder)
        for (const std::string& file : site_file_list(*copy))
            restored.push_back(path + file);
    fs::create_directories(fs::path(*place).parent_path(), ec);
    // An error here is dropped; without the parent folder the rename fails and reports it.
    ec.clear();
    fs::rename(*copy, *place, ec);
    if (ec == std::errc::cross_device_link)
    {
        ec.clear();
        // A rename cannot cross file systems. The undo copy is removed only once the whole copy
        // has succeeded.
        fs::copy(*copy, *place, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec)
            fs::remove_all(*copy, ec);
    }
    if (ec)
    {
        CError err;
        err.set(CError::kMoveError, "CTransaction", "restore", path);
        result.status = err;
        result.message = "Could not bring " + path +
                         " back from the Undo folder: " + std::strerror(ec.value()) + ".";
        return result;
    }
    // A folder's entry starts with a blank, which the first loop strips from a path passed in.
    result.done.push_back(folder ? " " + path : path);
    for (const std::string& file : restored)
        result.done.push_back(file);
    return result;
}
