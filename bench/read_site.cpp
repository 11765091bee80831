// read_site: reads a site, from a local folder or over HTTP, with the parsing agents and prints
// what it found.
//
//     read_site [--agents N] [--list] FOLDER|URL
//
// Standard error gets the nodes, pages, links, broken links, seconds, pages per second and peak
// memory. With --list,
// standard output gets one line per broken link: the referring page's address, a tab, the
// link's address (an absolute URL, or the native path of a local file), a tab, the status code.
#include "core/element.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/host/main_window_services.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/window_messages.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int usage()
{
    std::fprintf(stderr, "usage: read_site [--agents N] [--list] FOLDER|URL\n");
    return 2;
}

// The address a user can follow: URLs as they are, site paths as native files of the folder.
std::string address_of(const CGraphNode& node, const std::string& base)
{
    const std::string& path = node.path();
    if (has_url_scheme(path) || (node.element.is_external() && !is_absolute_path(path)))
        return path;
    std::string full;
    if (is_absolute_path(path))
        full = path;
    else
        join_path(base, path, full);
    return to_native_path(full);
}

// The status of a broken link: the HTTP status a fetch gave, else 404 for a file that is not
// there.
int status_of(const CGraphNode& node)
{
    const int status = node.request_data.get_status_code();
    return status != 0 ? status : 404;
}
} // namespace

int main(int argc, char** argv)
{
    int agents = 4;
    bool list = false;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--agents") == 0 && i + 1 < argc)
            agents = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--list") == 0)
            list = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return usage();
        else
            folder = argv[i];
    }
    if (folder.empty())
        return usage();
    const bool http =
        starts_with_no_case(folder, "http://") || starts_with_no_case(folder, "https://");
    std::string native;
    if (!http)
    {
        char* real = ::realpath(folder.c_str(), nullptr);
        if (real == nullptr)
        {
            std::fprintf(stderr, "read_site: %s: %s\n", folder.c_str(), std::strerror(errno));
            return 1;
        }
        native = real;
        std::free(real);
    }
    internet_global_init();

    CHeadlessMainWindow window;
    const auto started = std::chrono::steady_clock::now();
    CSiteManager manager(agents);
    // A lost connection pauses the agent that met it; the main window restarts them all.
    window.set_on_message(
        [&manager](UINT message, WPARAM, LPARAM)
        {
            if (message == kMsgConnectionLost)
                manager.restart_all_agents();
        });
    CSiteReadSettings settings;
    settings.address = http ? folder : to_model_path(native + "/");
    settings.default_page = "index.html";
    CError status;
    if (!manager.Initialize(settings, http ? kAccessHTTP : kAccessLocalFolder, status))
    {
        std::fprintf(stderr, "read_site: %s\n", status.get_message().c_str());
        return 1;
    }
    const double walk_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    wait_while_pumping(
        [&]
        {
            return window.count_of(kMsgReadDone) + window.count_of(kMsgReadFailed) > 0 &&
                   manager.running_agents() == 0;
        });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    const std::string base = manager.base_url();
    std::size_t links = 0;
    std::size_t broken = 0;
    std::size_t pages = 0;
    {
        const auto lock = manager.graph().lock();
        for (const CGraphNode* page : nodes)
        {
            const CElement& e = page->element;
            if (!e.is_external() && e.get_link_status() == kLinkFound && e.is_page_type())
                ++pages;
            for (const NodeList* targets : {&page->frames, &page->outbound, &page->contained})
                for (const CGraphNode* target : *targets)
                {
                    ++links;
                    if (target->element.get_link_status() != kLinkBroken)
                        continue;
                    ++broken;
                    if (list)
                        std::printf("%s\t%s\t%d\n", address_of(*page, base).c_str(),
                                    address_of(*target, base).c_str(), status_of(*target));
                }
        }
    }
    rusage usage_info{};
    ::getrusage(RUSAGE_SELF, &usage_info);
    std::fprintf(stderr,
                 "nodes %zu\npages %zu\nlinks %zu\nbroken links %zu\nseconds %.3f (%s %.3f)\n"
                 "pages per second %.1f\npeak memory %ld KB\n",
                 nodes.size(), pages, links, broken, seconds, http ? "robots.txt" : "folder walk",
                 walk_seconds, seconds > 0 ? static_cast<double>(pages) / seconds : 0.0,
                 usage_info.ru_maxrss);
    return 0;
}
