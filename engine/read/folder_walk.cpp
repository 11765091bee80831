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
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// One entry of the walk as the lister found it. The graph and the deployment tree take the
// entries in the lister's order, each on a thread of its own, so their maps come out in the
// order one thread walking the folder would give them.
struct CSiteManager::CWalkItem
{
    enum class Kind : std::uint8_t
    {
        Folder,     // a folder to walk: key is its tree path, "/" at its end
        File,       // a file: element holds its path and type
        Unreadable, // an entry or folder that could not be read: key is its native path
        Skipped     // a file outside the scope: only counted against free memory
    };
    Kind kind = Kind::File;
    std::int32_t attributes = 0;
    std::int32_t code = 0;
    std::int64_t created = 0;
    std::int64_t written = 0;
    std::uint64_t size = 0;
    std::string key;
    std::string full_path; // a file's model path, for reading an image
    CElement element;
};

namespace
{
using CWalkItem = CSiteManager::CWalkItem;
using CWalkChunk = std::vector<CWalkItem>;

// How many entries travel together from one thread to the next, and how many such chunks the
// lister may have ready. The lister stays at most a few dozen entries ahead of the graph, so a
// fault of the file system meets the walk about where a single-threaded walk would meet it.
constexpr std::size_t kChunkEntries = 16;
constexpr std::size_t kChunksAhead = 3;

// The two hand-overs of the walk: the lister's chunks to the graph (the walking thread), and
// the chunks the graph took in on to the deployment tree.
class CWalkPipeline
{
public:
    // The lister's side. False once the graph stopped taking entries: the lister ends.
    bool offer(CWalkChunk& chunk)
    {
        std::unique_lock lock(m_lock);
        m_room.wait(lock,
                    [&] { return m_stopped || !m_bounded || m_listed.size() < kChunksAhead; });
        if (m_stopped)
            return false;
        m_listed.push_back(std::move(chunk));
        chunk.clear();
        chunk.reserve(kChunkEntries);
        m_listed_ready.notify_one();
        return true;
    }
    void listing_done(bool out_of_memory)
    {
        const std::lock_guard lock(m_lock);
        m_listing_done = true;
        m_out_of_memory = out_of_memory;
        m_listed_ready.notify_one();
    }
    // The lister runs on the walking thread itself when no thread could be started for it.
    void unbound()
    {
        const std::lock_guard lock(m_lock);
        m_bounded = false;
    }

    // The graph's side. False when the listing is over and every chunk was taken.
    bool take(CWalkChunk& chunk)
    {
        return take_from(m_listed, m_listed_ready, m_listing_done, chunk);
    }
    bool listing_ran_out_of_memory()
    {
        const std::lock_guard lock(m_lock);
        return m_out_of_memory;
    }
    void pass_to_tree(CWalkChunk&& chunk)
    {
        const std::lock_guard lock(m_lock);
        m_entered.push_back(std::move(chunk));
        m_entered_ready.notify_one();
    }
    // No more entries are taken: the lister stops, the tree takes what it was given and ends.
    void stop()
    {
        const std::lock_guard lock(m_lock);
        m_stopped = true;
        m_entering_done = true;
        m_room.notify_all();
        m_entered_ready.notify_one();
    }

    // The deployment tree's side. False when the graph is done and every chunk was taken.
    bool take_entered(CWalkChunk& chunk)
    {
        return take_from(m_entered, m_entered_ready, m_entering_done, chunk);
    }

private:
    // Waits for a chunk of the queue or the end of what fills it; false at the end, none left.
    bool take_from(std::deque<CWalkChunk>& queue, std::condition_variable& ready, const bool& done,
                   CWalkChunk& chunk)
    {
        std::unique_lock lock(m_lock);
        ready.wait(lock, [&] { return done || !queue.empty(); });
        if (queue.empty())
            return false;
        chunk = std::move(queue.front());
        queue.pop_front();
        m_room.notify_one(); // the lister may fill the room made in its queue
        return true;
    }

    std::mutex m_lock;
    std::condition_variable m_room;
    std::condition_variable m_listed_ready;
    std::condition_variable m_entered_ready;
    std::deque<CWalkChunk> m_listed;
    std::deque<CWalkChunk> m_entered;
    bool m_bounded = true;
    bool m_listing_done = false;
    bool m_out_of_memory = false;
    bool m_stopped = false;
    bool m_entering_done = false;
};
} // namespace

struct CSiteManager::CWalk
{
    CWalk(CUnreadableEntries& unreadable_entries, std::string base_url, bool case_sensitive_site,
          bool reads_images)
        : unreadable(unreadable_entries), base(std::move(base_url)),
          case_sensitive(case_sensitive_site), read_images(reads_images)
    {
    }

    CUnreadableEntries& unreadable;
    std::string base; // the base URL, the model form the walk's paths begin with
    bool case_sensitive = true;
    bool read_images = false;
    CWalkBounds bounds;
    std::unique_ptr<CVFile> image_reader; // made for the first image, when images are read
    CWalkPipeline pipeline;
    CWalkChunk chunk;     // the lister's chunk being filled
    bool stopped = false; // the lister's: nobody takes entries any more

    // The lister's: false once nobody takes entries any more.
    bool emit(CWalkItem&& item)
    {
        chunk.push_back(std::move(item));
        return chunk.size() < kChunkEntries || flush();
    }
    bool flush()
    {
        if (!stopped && !chunk.empty() && !pipeline.offer(chunk))
            stopped = true;
        return !stopped;
    }

    bool record_unreadable(std::string native, int code)
    {
        CWalkItem item;
        item.kind = CWalkItem::Kind::Unreadable;
        item.key = std::move(native);
        item.code = code;
        return emit(std::move(item));
    }
    bool record_folder(const std::string& folder, const CError& status)
    {
        if (is_sharing_problem(status))
            return true;
        std::string entry = folder;
        if (entry.empty() || (entry.back() != '/' && entry.back() != '\\'))
            entry += '/';
        return record_unreadable(to_native_path(entry), status.get_code());
    }
};

bool CSiteManager::build_link_graph_based_on_files(const std::string& folder,
                                                   CUnreadableEntries& unreadable, CError& status)
{
    CWalk walk(unreadable, base_url(), is_case_sensitive() != 0, m_read_image_data != 0);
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

    // Three threads: the lister reads the folders, this thread enters the files into the graph
    // (it shows the progress and answers a cancel), and the third enters what the graph took
    // into the deployment tree.
    const auto list = [this, &walk, &folder]
    {
        bool out_of_memory = false;
        try
        {
            walk.chunk.reserve(kChunkEntries);
            walk_folder(walk, folder);
            walk.flush();
        }
        catch (const std::bad_alloc&)
        {
            out_of_memory = true;
        }
        walk.pipeline.listing_done(out_of_memory);
    };
    // Whatever way this function is left, the lister and the tree are stopped and waited for.
    struct CThreads
    {
        CWalkPipeline& pipeline;
        std::thread lister;
        std::thread tree;
        ~CThreads()
        {
            pipeline.stop();
            if (lister.joinable())
                lister.join();
            if (tree.joinable())
                tree.join();
        }
    } threads{walk.pipeline, {}, {}};
    try
    {
        threads.lister = std::thread(list);
        threads.tree = std::thread([this, &walk] { enter_into_tree(walk); });
    }
    catch (const std::system_error&)
    {
    }
    if (!threads.lister.joinable())
    {
        walk.pipeline.unbound();
        list();
    }
    const bool tree_thread = threads.tree.joinable();

    bool entered_all = true;
    CWalkChunk chunk;
    while (walk.pipeline.take(chunk))
    {
        std::size_t taken = 0;
        bool stop = false;
        for (; taken < chunk.size() && !stop; ++taken)
        {
            if (!enter_item(walk, chunk[taken], status))
            {
                entered_all = false;
                break; // the item is left out of the tree as well
            }
            stop = is_cancelled();
        }
        chunk.resize(taken);
        if (tree_thread)
            walk.pipeline.pass_to_tree(std::move(chunk));
        else
            enter_chunk_into_tree(chunk);
        if (!entered_all || stop)
            break;
    }
    if (entered_all && walk.pipeline.listing_ran_out_of_memory())
    {
        status.set(CError::kOutOfMemory, "CSiteManager", "build_link_graph_based_on_files",
                   "UNKNOWN");
        entered_all = false;
    }
    return entered_all;
}

void CSiteManager::walk_folder(CWalk& walk, const std::string& folder)
{
    CDirectory find;
    std::string pattern;
    join_path(folder, "*.*", pattern);
    CError status;
    if (!find.initialize(pattern, status) && !find.is_open())
    {
        walk.record_folder(folder, status);
        return;
    }
    // Still open after a failure: only the first entry could not be examined, which the loop
    // records like any other entry.
    if (is_cancelled())
        return;

    std::string path;
    std::string relative;
    for (;;)
    {
        const std::string& name = find.name();
        const bool dots = name == "." || name == "..";
        bool going_on = true;
        if (status.failed())
        {
            if (status.get_code() == CError::kIteratorOutOfBounds)
                return;
            if (!find.is_open())
            {
                // The listing broke off part-way: what was read of the folder stays, the folder
                // is listed as unreadable, and the walk goes on with the next folder.
                walk.record_folder(folder, status);
                return;
            }
            if (!dots && !is_sharing_problem(status))
            {
                join_path(folder, name, path);
                going_on = walk.record_unreadable(to_native_path(path), status.get_code());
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
                        CWalkItem item;
                        item.kind = CWalkItem::Kind::Folder;
                        item.key = relative;
                        item.attributes = find.attribute_flags();
                        item.created = find.create_time();
                        item.written = find.write_time();
                        going_on = walk.emit(std::move(item));
                        const int outside = verdict == CWalkBounds::Verdict::WalkOutside ? 1 : 0;
                        walk.bounds.outside_depth += outside;
                        if (going_on)
                            walk_folder(walk, path);
                        walk.bounds.outside_depth -= outside;
                        going_on = !walk.stopped;
                    }
                }
            }
            else
            {
                std::string element_path = path;
                lower_unless_case_sensitive(element_path);
                element_path.erase(0, std::min(walk.base.size(), element_path.size()));
                CWalkItem item;
                if (m_graph->scope_of(element_path) == kInScope)
                {
                    item.element.set_path(element_path);
                    item.element.set_type_from_extension(url_extension(element_path));
                    item.element.set_link_status(kLinkFound);
                    item.attributes = find.attribute_flags();
                    item.created = find.create_time();
                    item.written = find.write_time();
                    item.size = find.size();
                    item.full_path = path;
                }
                else
                {
                    item.kind = CWalkItem::Kind::Skipped;
                }
                going_on = walk.emit(std::move(item));
            }
        }
        if (!going_on)
            return;
        find.next_file(status);
        if (is_cancelled())
            return;
    }
}

bool CSiteManager::enter_item(CWalk& walk, const CWalkItem& item, CError& status)
{
    switch (item.kind)
    {
    case CWalkItem::Kind::Folder:
        return true;
    case CWalkItem::Kind::Unreadable:
        walk.unreadable.push_back({item.key, item.code});
        return true;
    case CWalkItem::Kind::File:
    case CWalkItem::Kind::Skipped:
        break;
    }
    if (!check_free_memory())
    {
        status.set(CError::kOutOfMemory, "CSiteManager", "build_link_graph_based_on_files",
                   "UNKNOWN");
        return false;
    }
    if (item.kind == CWalkItem::Kind::File)
        enter_file(walk, item);
    return true;
}

void CSiteManager::enter_into_tree(CWalk& walk)
{
    CWalkChunk chunk;
    while (walk.pipeline.take_entered(chunk))
        enter_chunk_into_tree(chunk);
}

void CSiteManager::enter_chunk_into_tree(const CWalkChunk& chunk)
{
    for (const CWalkItem& item : chunk)
    {
        CError tree_status;
        switch (item.kind)
        {
        case CWalkItem::Kind::Folder:
            m_directory.insert_directory(item.key, tree_status);
            m_directory.set_all(item.key, item.attributes, item.created, item.written, 0,
                                tree_status);
            break;
        case CWalkItem::Kind::File:
        {
            const std::string& path = item.element.get_path();
            m_directory.insert_file(path, tree_status);
            m_directory.set_all(path, item.attributes, item.created, item.written, item.size,
                                tree_status);
            break;
        }
        case CWalkItem::Kind::Unreadable:
        case CWalkItem::Kind::Skipped:
            break;
        }
    }
}

void CSiteManager::enter_file(CWalk& walk, const CWalkItem& item)
{
    const CElement& element = item.element;
    CError status;
    CGraphNode* node = m_graph->node_for_element(element, status, false);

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
            if (walk.image_reader->verify_local_external(item.full_path, image_status))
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
