// site_map_bench: saves and loads a big site map and prints what it cost.
//
//     site_map_bench [NODES] [TREE_NODES] [FILE]
//     site_map_bench --load FILE
//
// Builds a link graph of NODES pages (1,000,000 by default) with a few links each, a deployment
// tree of TREE_NODES files (100,000), saves the site to FILE (a temporary file by default, removed
// afterwards), then loads it in a new process of its own (--load), so the load's peak memory is
// its own. Standard output gets the seconds of the build, the save and the load, the file's size
// and the peak memory of each.
#include "core/element.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/graph/remote_directory.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "platform/folders.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_mb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::string page_path(std::size_t i)
{
    return "/section" + std::to_string(i / 1000) + "/page" + std::to_string(i) + ".html";
}

// Pages with a title and a META tag; each links to the next three pages and to one image of its
// section, and every tenth page sits in a frame of the one before.
void build_site(CSiteInfo& site, std::size_t count, std::size_t tree_count)
{
    site.SiteAddress = "http://bench.example.com/";
    site.SiteRoot = "http://bench.example.com/";
    site.StartPage = page_path(0);
    site.IsLocalSite = 0;
    auto manager = std::make_unique<CSiteManager>();
    CLinkGraph& graph = manager->graph();
    std::vector<CGraphNode*> pages;
    pages.reserve(count);
    {
        const auto guard = graph.lock();
        for (std::size_t i = 0; i < count; ++i)
        {
            CElement e;
            e.set_path(page_path(i));
            e.set_type(i % 100 == 99 ? element_type::kGIF : element_type::kHTMLPage);
            e.set_title("Page " + std::to_string(i));
            e.set_link_status(kLinkFound);
            e.add_meta_tag("generator", "bench");
            auto node = std::make_unique<CGraphNode>(e);
            node->state = NodeState::Done;
            node->level = static_cast<std::uint32_t>(1 + i / 1000);
            node->attempts = 1;
            pages.push_back(graph.register_node(std::move(node)));
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            CGraphNode* page = pages[i];
            for (std::size_t step = 1; step <= 3; ++step)
            {
                CGraphNode* target = pages[(i + step) % count];
                page->outbound.push_back(target);
                target->add_inbound(page);
            }
            CGraphNode* image = pages[(i / 100) * 100 + 99 < count ? (i / 100) * 100 + 99 : 0];
            page->contained.push_back(image);
            image->add_inbound(page);
            if (i % 10 == 9)
            {
                pages[i - 1]->frames.push_back(page);
                page->add_inbound(pages[i - 1]);
            }
        }
    }
    CError err;
    CRemoteDirectory& tree = manager->remote_directory();
    for (std::size_t i = 0; i < tree_count && i < count; ++i)
    {
        const std::string path = page_path(i);
        tree.insert_file(path, err);
        tree.set_all(path, std::int64_t{1'700'000'000}, std::uint64_t{1000 + i}, std::int64_t{20},
                     std::int64_t{30}, err);
    }
    site.set_site_manager(std::move(manager));
}
// The process's resident memory now, in MB.
long resident_mb()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// The peak of this process's resident memory since its program started, in MB. The load's
// process is started with posix_spawn, and getrusage would give it the peak of the process it
// was spawned from as well.
long high_water_mb()
{
    long kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb / 1024;
}

int load_only(const std::string& file)
{
    const long before = resident_mb();
    const auto start = std::chrono::steady_clock::now();
    CSiteInfo loaded;
    CSiteMapError error;
    if (load_site_map(to_model_path(file), loaded, error) != SiteMapLoad::Loaded)
    {
        std::fprintf(stderr, "load failed: %s\n", error.message.c_str());
        return 1;
    }
    const double seconds = seconds_since(start);
    // What the loaded site holds: the resident memory once the load's own buffers went back,
    // less that of the process before the load.
    ::malloc_trim(0);
    const long held = resident_mb() - before;
    const long peak = high_water_mb() - before;
    std::printf("load: %.2f s, %zu nodes, %zu tree nodes, peak %ld MB\n", seconds,
                loaded.site_manager()->graph().node_count(),
                loaded.site_manager()->remote_directory().node_count(), high_water_mb());
    std::printf("load memory: peak %ld MB over a graph holding %ld MB, ratio %.2f\n", peak, held,
                held > 0 ? static_cast<double>(peak) / static_cast<double>(held) : 0.0);
    return 0;
}
} // namespace

extern char** environ;

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--load")
        return load_only(argv[2]);
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const std::size_t tree_count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100'000;
    const bool own_file = argc <= 3;
    const std::string file =
        own_file ? temp_folder() + "site_map_bench." + std::to_string(::getpid()) + ".vpx"
                 : std::string(argv[3]);
    if (count == 0 || file.empty())
    {
        std::fprintf(stderr, "usage: site_map_bench [NODES] [TREE_NODES] [FILE]\n");
        return 2;
    }

    auto start = std::chrono::steady_clock::now();
    auto site = std::make_unique<CSiteInfo>();
    build_site(*site, count, tree_count);
    std::printf("build: %zu nodes, %zu tree nodes in %.2f s, peak %ld MB\n", count, tree_count,
                seconds_since(start), peak_mb());

    start = std::chrono::steady_clock::now();
    CSiteMapError error;
    if (!save_site_map(*site, to_model_path(file), error))
    {
        std::fprintf(stderr, "save failed: %s\n", error.message.c_str());
        return 1;
    }
    const double save_seconds = seconds_since(start);
    struct stat st
    {
    };
    ::stat(file.c_str(), &st);
    std::printf("save: %.2f s, file %.1f MB, peak %ld MB\n", save_seconds,
                static_cast<double>(st.st_size) / (1024.0 * 1024.0), peak_mb());
    site.reset();
    std::fflush(stdout);

    char load_arg[] = "--load";
    std::string file_arg = file;
    char* child_argv[] = {argv[0], load_arg, file_arg.data(), nullptr};
    pid_t child = 0;
    int status = 1;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, child_argv, environ) != 0 ||
        ::waitpid(child, &status, 0) != child)
        status = 1;
    if (own_file)
        ::unlink(file.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
