// folder_walk.cpp: the walk of a local site folder that enters every file into the link graph and
// the deployment tree before the parsing agents start.
#include "engine/read/site_manager.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/bus/subscriber.h"
#include "engine/bus/worker_control.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/io/directory.h"
#include "engine/io/file_errors.h"
#include "engine/io/vfile.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

namespace
{
constexpr int kProgressEvery = 100;

// Files walked since the progress event was last published; it carries over from one walk to the
// next, as the progress dialog only counts the events.
std::atomic<int> g_files_walked{0};

std::string real_path_of(const std::string& native)
{
    char* resolved = ::realpath(native.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// A real path with one "/" at its end, so a prefix test matches whole folder names only.
std::string as_folder(std::string real)
{
    if (!real.empty() && real.back() != '/')
        real += '/';
    return real;
}

// The kernel's own trees: their entries are not files, some never end (/proc/<pid>/task/...,
// /sys's link cycles) and reading some has effects.
bool is_system_folder(const std::string& real_folder)
{
    for (const std::string_view tree : {"/proc/", "/sys/", "/dev/"})
        if (starts_with(real_folder, tree))
            return true;
    return false;
}

// Where the walk may go.
//
// The site is its folder and everything below it. A subfolder that really is inside the site
// is walked under its own name, whatever file system it is on. A symbolic link to a folder is
// followed only when its target
//   - lies outside the site (a target inside is walked under its own name anyway),
//   - does not hold the site or the folder being walked (a link to "/" or to a folder above
//     would take in the whole disk and the site once more),
//   - lies on the site's file system and not inside /proc, /sys or /dev (no other disk, no
//     network share, no kernel tree),
//   - has not been walked already (a loop of links ends, and no folder is read twice).
// A folder reached through such a link is bounded the way the site is: below it, every
// folder walked, real or linked, must again be on the site's file system, and further links
// follow the same rules.
struct CWalkBounds
{
    std::string real_base; // the site folder's real native path, "/" at its end
    dev_t site_device = 0;
    bool site_known = false;
    int outside_depth = 0;                     // > 0 inside a folder reached through a link
    std::set<std::pair<dev_t, ino_t>> entered; // folders already walked

    enum class Verdict
    {
        Walk,
        WalkOutside, // through a symbolic link, to a folder outside the site
        Skip
    };

    // native: the folder entry's path; parent: the folder being walked (native).
    Verdict judge(const std::string& native, const std::string& parent)
    {
        struct stat info
        {
        };
        if (!site_known || ::stat(native.c_str(), &info) != 0)
            return Verdict::Skip;
        struct stat link_info
        {
        };
        const bool is_link = ::lstat(native.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode);
        if (is_link)
        {
            const std::string target = as_folder(real_path_of(native));
            const std::string here = as_folder(real_path_of(parent));
            if (target.empty() || here.empty() || starts_with(target, real_base) ||
                starts_with(real_base, target) || starts_with(here, target) ||
                is_system_folder(target) || info.st_dev != site_device)
                return Verdict::Skip;
        }
        else if (outside_depth > 0 && info.st_dev != site_device)
        {
            return Verdict::Skip;
        }
        if (!entered.insert({info.st_dev, info.st_ino}).second)
            return Verdict::Skip;
        return is_link ? Verdict::WalkOutside : Verdict::Walk;
    }
};
} // namespace

void reset_folder_walk_count_for_testing()
{
    g_files_walked.store(0);
}

struct CSiteManager::CWalk
{
    CUnreadableEntries& unreadable;
    std::string base; // the base URL, the model form the walk's paths begin with
    bool case_sensitive = true;
    bool read_images = false;
    CWalkBounds bounds;
    std::unique_ptr<CVFile> image_reader; // made for the first image, when images are read

    void record_folder(const std::string& folder, const CError& status)
    {
        if (is_sharing_problem(status))
            return;
        std::string entry = folder;
        if (entry.empty() || (entry.back() != '/' && entry.back() != '\\'))
            entry += '/';
        unreadable.push_back({to_native_path(entry), status.get_code()});
    }
};

bool CSiteManager::build_link_graph_based_on_files(const std::string& folder,
                                                   CUnreadableEntries& unreadable, CError& status)
{
    CWalk walk{unreadable, base_url(), is_case_sensitive() != 0, m_read_image_data != 0, {}, {}};
    const std::string native = to_native_path(folder);
    walk.bounds.real_base = as_folder(real_path_of(native));
    struct stat info
    {
    };
    if (!walk.bounds.real_base.empty() && ::stat(native.c_str(), &info) == 0)
    {
        walk.bounds.site_device = info.st_dev;
        walk.bounds.site_known = true;
        walk.bounds.entered.insert({info.st_dev, info.st_ino});
    }
    return walk_folder(walk, folder, status);
}

bool CSiteManager::walk_folder(CWalk& walk, const std::string& folder, CError& status)
{
    CDirectory find;
    std::string pattern;
    join_path(folder, "*.*", pattern);
    if (!find.initialize(pattern, status) && !find.is_open())
    {
        walk.record_folder(folder, status);
        status.reset();
        return true;
    }
    // Still open after a failure: only the first entry could not be examined, which the loop
    // records like any other entry.
    if (is_cancelled())
        return true;

    std::string path;
    std::string relative;
    for (;;)
    {
        const std::string& name = find.name();
        const bool dots = name == "." || name == "..";
        if (status.failed())
        {
            if (status.get_code() == CError::kIteratorOutOfBounds)
            {
                status.reset();
                return true;
            }
            if (!find.is_open())
            {
                // The listing broke off part-way: what was read of the folder stays, the folder
                // is listed as unreadable, and the walk goes on with the next folder.
                walk.record_folder(folder, status);
                status.reset();
                return true;
            }
            if (!dots && !is_sharing_problem(status))
            {
                join_path(folder, name, path);
                walk.unreadable.push_back({to_native_path(path), status.get_code()});
            }
            status.reset();
        }
        else if (!dots && !equals_no_case(name, "_pxptr.dat"))
        {
            join_path(folder, name, path);
            if (find.is_directory())
            {
                relative = path;
                make_site_relative(walk.base, relative);
                if (!walk.case_sensitive)
                    lower_unless_case_sensitive(relative);
                relative += '/';
                if (m_graph->scope_of(relative) == kInScope)
                {
                    const auto verdict =
                        walk.bounds.judge(to_native_path(path), to_native_path(folder));
                    if (verdict != CWalkBounds::Verdict::Skip)
                    {
                        CError tree_status;
                        m_directory.insert_directory(relative, tree_status);
                        m_directory.set_all(relative, find.attribute_flags(), find.create_time(),
                                            find.write_time(), 0, tree_status);
                        const int outside = verdict == CWalkBounds::Verdict::WalkOutside ? 1 : 0;
                        walk.bounds.outside_depth += outside;
                        const bool walked = walk_folder(walk, path, status);
                        walk.bounds.outside_depth -= outside;
                        if (!walked)
                            return false;
                    }
                }
            }
            else
            {
                if (!check_free_memory())
                {
                    status.set(CError::kOutOfMemory, "CSiteManager",
                               "build_link_graph_based_on_files", "UNKNOWN");
                    return false;
                }
                std::string element_path = path;
                lower_unless_case_sensitive(element_path);
                element_path.erase(0, std::min(walk.base.size(), element_path.size()));
                if (m_graph->scope_of(element_path) == kInScope)
                    enter_file(walk, find, path, element_path, status);
            }
        }
        find.next_file(status);
        if (is_cancelled())
            return true;
    }
}

void CSiteManager::enter_file(CWalk& walk, const CDirectory& find, const std::string& full_path,
                              std::string& element_path, CError& status)
{
    CElement element;
    element.set_path(element_path);
    element.set_type_from_extension(url_extension(element_path));
    element.set_link_status(kLinkFound);
    CGraphNode* node = m_graph->node_for_element(element, status, false);
    status.reset();

    CError tree_status;
    m_directory.insert_file(element_path, tree_status);
    m_directory.set_all(element_path, find.attribute_flags(), find.create_time(), find.write_time(),
                        find.size(), tree_status);

    if (node != nullptr && walk.read_images && element.is_image())
    {
        if (!walk.image_reader)
        {
            try
            {
                walk.image_reader = std::make_unique<CVFile>();
            }
            catch (const CError&)
            {
            }
        }
        if (walk.image_reader)
        {
            CError image_status;
            if (walk.image_reader->verify_local_external(full_path, image_status))
            {
                CImageData image;
                walk.image_reader->read_image_data(image, element.get_type(), image_status);
                const auto lock = m_graph->lock();
                node->set_image_data(image);
            }
            CError ignored;
            walk.image_reader->close(ignored);
        }
    }

    if (g_files_walked.fetch_add(1) + 1 >= kProgressEvery)
    {
        g_files_walked.store(0);
        CSubscriber::instance().publish(kEventFolderWalkProgress, 0, 0);
        // The reading progress dialog shows the count, and its Cancel button works, while the
        // walk goes on.
        pump_waiting_messages();
    }
}
