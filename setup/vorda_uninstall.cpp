// vorda_uninstall.cpp: the per-user uninstall command. It loads the uninstall library beside
// it and calls its two exports, which remove what the programs wrote into the user's data
// folder; for a per-user install it then removes the installed files, as the list that the
// install left beside it names them. A package's files belong to the package manager and stay.
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/string_table.h"
#include "setup/path_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kRemovedData = 1;
constexpr int kNoInstallation = 2;
constexpr int kNoLibrary = 3;
constexpr int kRemovedInstall = 4;
constexpr int kCannotRemove = 5;
constexpr int kPackageFiles = 6;
constexpr int kDamagedList = 7;

// The list written by the install rules (cmake/install.cmake): "f <path>" for a file or link,
// "d <path>" for a folder the install made, each path relative to the prefix.
constexpr const char* kManifestName = "install-manifest.txt";

void say(int number, const std::vector<std::string>& args, FILE* to = stdout)
{
    std::string text = format_string(number, args);
    if (text.empty()) // no string table: the facts at least
    {
        text = "vorda-uninstall " + std::to_string(number);
        for (const std::string& arg : args)
            text += ": " + arg;
    }
    std::fprintf(to, "%s\n", text.c_str());
}

// Whether a path of the list stays inside the prefix: relative, without "." or ".." parts.
bool is_plain_relative(const std::string& path)
{
    std::vector<std::string> parts;
    return !path.empty() && path[0] != '/' && split_plain_parts(path, parts);
}

int call_uninstall_library(const std::string& folder)
{
    const std::string library = folder + "/libuninstall.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = ::dlerror();
        say(kNoLibrary, {why != nullptr ? why : library}, stderr);
        return -1;
    }
    using Export = int (*)();
    auto initialize = reinterpret_cast<Export>(::dlsym(handle, "UninstInitialize"));
    auto uninitialize = reinterpret_cast<Export>(::dlsym(handle, "UninstUnInitialize"));
    if (initialize == nullptr || uninitialize == nullptr)
    {
        say(kNoLibrary, {library}, stderr);
        ::dlclose(handle);
        return -1;
    }
    const int result = initialize();
    uninitialize();
    ::dlclose(handle);
    return result;
}

// Removes the files and then the folders of the list from prefix.
// False when one could not be removed (it is named) or the list is damaged.
bool remove_installed_files(const std::string& manifest, const std::string& prefix)
{
    std::ifstream in(manifest);
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        const std::string path = line.size() > 2 ? line.substr(2) : std::string();
        if ((line[0] != 'f' && line[0] != 'd') || line[1] != ' ' || !is_plain_relative(path))
        {
            say(kDamagedList, {line}, stderr);
            return false;
        }
        std::string full = prefix;
        full.append("/").append(path);
        (line[0] == 'f' ? files : folders).push_back(std::move(full));
    }
    bool ok = true;
    for (const std::string& file : files)
    {
        struct stat info
        {
        };
        if (::lstat(file.c_str(), &info) != 0)
            continue; // already gone
        if (S_ISDIR(info.st_mode) || ::unlink(file.c_str()) != 0)
        {
            say(kCannotRemove, {file, std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno)},
                stderr);
            ok = false;
        }
    }
    if (::unlink(manifest.c_str()) != 0 && errno != ENOENT)
        ok = false;
    // Deepest first; a folder that still holds something of someone else's stays.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders)
        ::rmdir(folder.c_str());
    // A MIME database that was built over our type forgets it.
    const std::string mime = prefix + "/share/mime";
    struct stat info
    {
    };
    if (::stat((mime + "/mime.cache").c_str(), &info) == 0)
    {
        const std::string updater = find_program_on_path("update-mime-database");
        CProcess process;
        CProcessOptions options;
        options.stdout_path = "/dev/null";
        options.stderr_path = "/dev/null";
        if (!updater.empty() && process.start({updater, mime}, options))
            process.wait();
    }
    return ok;
}
} // namespace

int main()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
    {
        std::fprintf(stderr, "vorda-uninstall: %s\n", error.message().c_str());
        return 1;
    }
    const std::string folder = self.parent_path().string();
    load_program_strings("vorda-uninstall");

    const int result = call_uninstall_library(folder);
    if (result < 0)
        return 1;
    const std::string data = user_data_folder_path();
    say(result == 1 ? kRemovedData : kNoInstallation, {data});

    const std::string manifest = folder + "/" + kManifestName;
    if (::access(manifest.c_str(), F_OK) != 0)
    {
        say(kPackageFiles, {});
        return 0;
    }
    // The programs live in <prefix>/lib/vorda.
    const std::string prefix = self.parent_path().parent_path().parent_path().string();
    if (!remove_installed_files(manifest, prefix))
        return 2;
    say(kRemovedInstall, {prefix});
    return 0;
}
