// tessal_folder.cpp: reading a whole Tessal folder, and replacing one by a folder written anew.
#include "engine/storage/tessal_folder.h"

#include "engine/io/file_errors.h"
#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace
{

constexpr std::string_view kReporter = "CSiteFolders";

// Returns false in every case, so that a caller can report the error and leave in one statement.
bool fail_with(CError& err, std::string_view method, std::string_view path, int error_number)
{
    report_file_error(err, method, path, kReporter, error_number);
    return false;
}

// Only these two categories hold errno numbers here. A value of another category would be read as
// an unrelated errno, so it becomes the general EIO.
int errno_of(const std::error_code& ec)
{
    return ec.category() == std::generic_category() || ec.category() == std::system_category()
               ? ec.value()
               : EIO;
}

// "/a/b//" becomes "/a/b", while a lone "/" stays for the caller to refuse. With a slash left at
// the end, parent_path() of "/a/b/" would be "/a/b" itself, and the new folder would be made
// inside the target instead of beside it.
std::string without_trailing_separators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// One directory entry as the sort needs it. stem and number count only when numbered is true.
struct CListedFile
{
    std::string name;
    std::string stem;
    std::uint64_t number = 0;
    bool numbered = false;
};

// Numbered files in the order the numbered search meets them: by stem, then by number.
bool comes_before(const CListedFile& a, const CListedFile& b)
{
    // Numbered names go first, so a numbered file wins over an unnumbered one with the same
    // address line.
    if (a.numbered != b.numbered)
        return a.numbered;
    if (!a.numbered)
        return a.name < b.name;
    if (a.stem != b.stem)
        return a.stem < b.stem;
    // Compared as integers: 2 comes before 10, which a comparison of the texts would turn round.
    return a.number < b.number;
}

// A new empty folder beside target, named from it; empty on failure (errno says why).
std::string make_sibling_folder(const std::string& target, std::string_view tag)
{
    // The same parent folder keeps both on one file system, as rename requires. Target "/s/T" with
    // tag "new" gives "/s/.T-new-" and six characters that mkdtemp writes over the X's in templ.
    const fs::path path(target);
    std::string templ =
        (path.parent_path() / ("." + path.filename().string() + "-" + std::string(tag) + "-XXXXXX"))
            .string();
    if (::mkdtemp(templ.data()) == nullptr)
        return {};
    return templ;
}

void remove_folder(const std::string& native)
{
    // The error is dropped on purpose: a folder that cannot be deleted stays behind without
    // changing the caller's result.
    std::error_code ec;
    fs::remove_all(native, ec);
}

// Puts the folder fresh at target, the old target (when there is one) ending up at fresh.
bool swap_in(const std::string& fresh, const std::string& target, std::string& old, int& error)
{
    // On success old names the folder that now holds the replaced files, for the caller to delete,
    // or is empty when nothing was replaced.
    old.clear();
    if (std::rename(fresh.c_str(), target.c_str()) == 0)
        return true; // there was no folder yet (or an empty one, which rename replaces)
    // These two codes say that target is a folder with something in it, the one case the steps
    // below can handle.
    if (errno != EEXIST && errno != ENOTEMPTY)
    {
        error = errno;
        return false;
    }
    // The exchange is a single step, so target exists at every moment; afterwards the old files
    // are found under the name fresh.
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    {
        old = fresh;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    {
        error = errno;
        return false;
    }
    // A file system that cannot exchange: the old folder steps aside first, and comes back
    // when the new one cannot take its place.
    const std::string aside = make_sibling_folder(target, "old");
    if (aside.empty() || std::rename(target.c_str(), aside.c_str()) != 0)
    {
        // Saved before the clean-up, since rmdir may change errno.
        error = errno;
        if (!aside.empty())
            ::rmdir(aside.c_str());
        return false;
    }
    if (std::rename(fresh.c_str(), target.c_str()) != 0)
    {
        error = errno;
        std::rename(aside.c_str(), target.c_str());
        return false;
    }
    old = aside;
    return true;
}

} // namespace

bool read_tessal_folder(std::string_view folder, std::vector<CTessalFile>& files, CError& err)
{
    files.clear();
    const std::string model(folder);
    const std::string native = to_native_path(model);
    if (model.empty() || native.empty())
    {
        err.set(CError::kPathNotFound, kReporter, "read_tessal_folder", folder);
        return false;
    }
    std::error_code ec;
    fs::directory_iterator it(native, ec);
    if (ec)
        return ec == std::errc::no_such_file_or_directory
                   ? true
                   : fail_with(err, "read_tessal_folder", folder, errno_of(ec));
    std::vector<CListedFile> listed;
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec)
            return fail_with(err, "read_tessal_folder", folder, errno_of(ec));
        CListedFile file;
        file.name = it->path().filename().string();
        if (file.name.empty() || file.name.front() == '.' || !it->is_regular_file(ec))
            continue;
        file.numbered = split_numbered_path(file.name, file.stem, file.number);
        listed.push_back(std::move(file));
    }
    // The order decides which of several files with one address is kept in the loop below.
    std::sort(listed.begin(), listed.end(), comes_before);

    bool ok = true;
    std::unordered_set<std::string> seen;
    std::string path = model;
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    const std::size_t prefix = path.size();
    for (const CListedFile& file : listed)
    {
        // Cuts the path back to the folder and its separator, so one buffer serves for every name.
        path.resize(prefix);
        path += file.name;
        CTessalFile read;
        CError read_err;
        read.address = read_tessal_file(path, read.tessals, read_err);
        // An unreadable file leaves before its address is put in seen, so a later file with the
        // same address can still be taken.
        if (read_err.failed())
        {
            if (ok)
                err = read_err;
            ok = false;
            continue;
        }
        if (!seen.insert(read.address).second)
            continue;
        files.push_back(std::move(read));
    }
    return ok;
}

bool replace_tessal_folder(std::string_view folder, const std::vector<CTessalFile>& files,
                           CError& err)
{
    const std::string model(folder);
    const std::string target = without_trailing_separators(to_native_path(model));
    if (model.empty() || target.empty() || target == "/")
    {
        err.set(CError::kPathNotFound, kReporter, "replace_tessal_folder", folder);
        return false;
    }
    const std::string parent = fs::path(target).parent_path().string();
    if (!ensure_folder_path(parent, 0700))
        return fail_with(err, "replace_tessal_folder", to_model_path(parent), errno);
    const std::string fresh = make_sibling_folder(target, "new");
    if (fresh.empty())
        return fail_with(err, "replace_tessal_folder", to_model_path(parent), errno);

    const std::string fresh_model = to_model_path(fresh);
    for (const CTessalFile& file : files)
    {
        if (file.tessals.empty())
            continue;
        // Each file has to be written before the next name is asked for, or two entries with one
        // address would be given the same free number.
        const std::string path = next_free_numbered_file(fresh_model, file.address);
        if (!write_tessal_file(path, file.address, file.tessals, err))
        {
            remove_folder(fresh);
            return false;
        }
    }
    std::string old;
    int error = 0;
    if (!swap_in(fresh, target, old, error))
    {
        remove_folder(fresh);
        return fail_with(err, "replace_tessal_folder", folder, error);
    }
    if (!old.empty())
        remove_folder(old);
    return true;
}
