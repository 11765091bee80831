// tessal_plugins.cpp: which plug-in libraries may be loaded, and loading and calling them.
#include "engine/graph/tessal_plugins.h"

#include "engine/host/dialog_services.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>

namespace
{

constexpr int kApprovalQuestion = 7100;

// The real native path of a local path (model or native form), when it is absolute and
// resolves to a folder (folder set) or a regular file; empty otherwise.
std::string resolved_path(const std::string& path, bool folder)
{
    const std::string native = to_native_path(path);
    // A relative path is refused because realpath would resolve it against the current directory,
    // making the result depend on where the program was started.
    if (native.empty() || native.front() != '/')
        return {};
    char resolved[PATH_MAX];
    // Fails when a component does not exist, so a missing file gives the empty result.
    if (::realpath(native.c_str(), resolved) == nullptr)
        return {};
    struct stat info
    {
    };
    if (::stat(resolved, &info) != 0 || !(folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)))
        return {};
    return resolved;
}

// The plug-in folder's real path; empty when none is set or it does not resolve to a folder.
std::string plugin_folder()
{
    return resolved_path(app_profile().get_string(kTessalPluginSection, kTessalPluginFolderEntry),
                         true);
}

bool is_inside(const std::string& path, const std::string& folder)
{
    // Without this test an empty folder would contain every absolute path: the comparison of zero
    // characters succeeds and path[0] is "/".
    if (folder.empty())
        return false;
    // The root already ends in the separator, so the general test below, which expects one after
    // the folder name, would not fit it.
    if (folder == "/")
        return path.size() > 1;
    // Both arguments must be resolved paths. The separator test keeps "/opt/plug" from matching
    // "/opt/plugins/a.so", and the length test demands a name after the separator.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::size_t approved_count(const CSettingsKey& key)
{
    const std::string number = key.get_string("number");
    std::size_t count = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), count);
    // Text that does not start with a number, or a number too large for size_t, counts as an empty
    // list.
    if (result.ec != std::errc())
        return 0;
    // A damaged count cannot make a reader run past what the key holds.
    return std::min(count, key.values().size());
}

bool approve(const std::string& real_path)
{
    CSettingsKey key = app_profile().section_key(kApprovedTessalPluginsSection);
    const std::size_t count = approved_count(key);
    // The path is written before the count. With two entries it goes under "2" and "number" then
    // becomes 3; if the second write fails, readers still stop at two and the next approval reuses
    // the slot.
    return key.set_string(std::to_string(count), real_path) &&
           key.set_string("number", std::to_string(count + 1));
}

std::string approval_question(const std::string& native_path)
{
    std::string text = load_string(kApprovalQuestion);
    if (text.empty())
        text = "The Tessal plug-in library\n\n%s\n\nis not in your plug-in "
               "folder. A plug-in library runs as part of the program, with "
               "your rights.\n\nDo you want to load it, now and whenever a "
               "Tessal names it?";
    // Plain replacement instead of formatting, so percent signs in the path have no effect. A text
    // without the placeholder is shown without the path.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, native_path);
    return text;
}

} // namespace

// No thread may still be inside verify() here, since closing a library can unmap the code being
// run.
CTessalPlugins::~CTessalPlugins()
{
    for (auto& entry : m_modules)
    {
        if (entry.second.handle)
            ::dlclose(entry.second.handle);
    }
}

std::string CTessalPlugins::real_path_of(const std::string& path)
{
    return resolved_path(path, false);
}

std::vector<std::string> CTessalPlugins::approved_paths()
{
    const CSettingsKey key = app_profile().section_key(kApprovedTessalPluginsSection);
    std::vector<std::string> paths;
    const std::size_t count = approved_count(key);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string path = key.get_string(std::to_string(i));
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

bool CTessalPlugins::is_permitted(const std::string& path)
{
    // Both tests use the resolved path, so a link inside the plug-in folder that points elsewhere
    // is judged by its target.
    const std::string real = real_path_of(path);
    if (real.empty())
        return false;
    if (is_inside(real, plugin_folder()))
        return true;
    const std::vector<std::string> approved = approved_paths();
    return std::find(approved.begin(), approved.end(), real) != approved.end();
}

// Works in three steps: look under the lock, open without it, then record under it. A refusal or
// failed open is recorded too, with a null handle, so later calls return early until
// ask_approval() removes the entry.
void CTessalPlugins::load(const std::string& path)
{
    {
        std::lock_guard guard(m_lock);
        if (m_modules.contains(path))
            return;
    }
    CModule module;
    if (is_permitted(path))
    {
        // Opened by its real path, the one that was checked.
        module.handle = ::dlopen(real_path_of(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        // A library without the export keeps its handle and a null function, so it is still closed
        // at destruction.
        if (module.handle)
            module.verify = reinterpret_cast<VerifyFunction>(::dlsym(module.handle, "Verify"));
    }
    std::lock_guard guard(m_lock);
    // Two threads can both pass the first look and open the same library. The first entry stays;
    // dlopen counts references, so the loser's dlclose gives back just its own.
    const auto [it, inserted] = m_modules.emplace(path, module);
    if (!inserted && module.handle)
        ::dlclose(module.handle); // another thread was quicker
}

bool CTessalPlugins::can_verify(const std::string& path) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_modules.find(path);
    return it != m_modules.end() && it->second.verify != nullptr;
}

bool CTessalPlugins::verify(const std::string& path, const std::string& url, const char* content,
                            int user_agent, bool& passed) const
{
    // Stays null both for a path that was not loaded and for a library without the export, so one
    // test below covers both.
    VerifyFunction function = nullptr;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_modules.find(path);
        if (it != m_modules.end())
            function = it->second.verify;
    }
    if (!function)
        return false;
    // Called without the lock: a library stays loaded while this object lives.
    passed = function(url.c_str(), content, user_agent) != 0;
    return true;
}

bool CTessalPlugins::ask_approval(const std::string& path)
{
    if (is_permitted(path))
        return true;
    // The resolved path is what the user sees in the question and what gets stored, matching what
    // is_permitted() compares.
    const std::string real = real_path_of(path);
    if (real.empty())
        return false; // nothing there to approve
    // Evaluated left to right: a "no" writes nothing, and an approval that could not be stored
    // counts as not given.
    if (!dialog_services().ask_yes_no(approval_question(real)) || !approve(real))
        return false;
    std::lock_guard guard(m_lock);
    // Without the erase, load() would find the recorded refusal and return. An entry with a handle
    // is kept, since erasing it would lose the handle the destructor has to close.
    if (const auto it = m_modules.find(path); it != m_modules.end() && !it->second.handle)
        m_modules.erase(it);
    return true;
}
