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

bool equals_no_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && starts_with_no_case(a, b);
}

std::string real_path_of(const std::string& native)
{
    char* resolved = ::realpath(native.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}
} // namespace

void reset_folder_walk_count_for_testing()
{
    g_files_walked.store(0);
}

struct CSiteManager::CWalk
{
    CUnreadableEntries& unreadable;
    std::string base;      // the base URL, the model form the walk's paths begin with
    std::string real_base; // the base folder's real native path, "/" at its end
    bool case_sensitive = true;
    bool read_images = false;
    std::set<std::pair<dev_t, ino_t>> entered; // folders already walked
    std::unique_ptr<CVFile> image_reader;      // made for the first image, when images are read
};

bool CSiteManager::build_link_graph_based_on_files(const std::string& folder,
                                                   CUnreadableEntries& unreadable, CError& status)
{
    CWalk walk{unreadable, base_url(), {}, is_case_sensitive() != 0, m_read_image_data != 0,
               {},         {}};
    const std::string native = to_native_path(folder);
    walk.real_base = real_path_of(native);
    if (!walk.real_base.empty() && walk.real_base.back() != '/')
        walk.real_base += '/';
    struct stat info
    {
    };
    if (!native.empty() && ::stat(native.c_str(), &info) == 0)
        walk.entered.insert({info.st_dev, info.st_ino});
    return walk_folder(walk, folder, status);
}

bool CSiteManager::walk_folder(CWalk& walk, const std::string& folder, CError& status)
{
    CDirectory find;
    std::string pattern;
    join_path(folder, "*.*", pattern);
    if (!find.initialize(pattern, status))
    {
        if (!is_sharing_problem(status))
        {
            std::string entry = folder;
            if (entry.empty() || (entry.back() != '/' && entry.back() != '\\'))
                entry += '/';
            walk.unreadable.push_back({to_native_path(entry), status.get_code()});
        }
        status.reset();
        return true;
    }
    if (is_cancelled())
        return true;

    std::string path;
    std::string relative;
    for (;;)
    {
        if (status.failed())
        {
            if (status.get_code() == CError::kIteratorOutOfBounds)
            {
                status.reset();
                return true;
            }
            if (!is_sharing_problem(status))
            {
                join_path(folder, find.name(), path);
                walk.unreadable.push_back({to_native_path(path), status.get_code()});
            }
            status.reset();
        }
        else if (const std::string& name = find.name();
                 name != "." && name != ".." && !equals_no_case(name, "_pxptr.dat"))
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
                    // A symbolic link is followed only into a folder the walk has not entered
                    // and that does not lie inside the site (which the walk reaches by its own
                    // name), so a link loop ends and no folder is read twice.
                    const std::string native = to_native_path(path);
                    struct stat link_info
                    {
                    };
                    struct stat info
                    {
                    };
                    bool enter = ::stat(native.c_str(), &info) == 0;
                    if (enter && ::lstat(native.c_str(), &link_info) == 0 &&
                        S_ISLNK(link_info.st_mode))
                    {
                        const std::string target = real_path_of(native) + "/";
                        enter = !walk.real_base.empty() && !starts_with(target, walk.real_base);
                    }
                    if (enter)
                        enter = walk.entered.insert({info.st_dev, info.st_ino}).second;
                    if (enter)
                    {
                        CError tree_status;
                        m_directory.insert_directory(relative, tree_status);
                        m_directory.set_all(relative, find.attribute_flags(), find.create_time(),
                                            find.write_time(), 0, tree_status);
                        if (!walk_folder(walk, path, status))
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
                node->image_data = image;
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
