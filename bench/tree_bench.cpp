// tree_bench: the file tree's model on a site of 10,000 files (100 folders of 10 subfolders of
// 10 pages each, held in the link graph and the deployment tree as a read leaves them): how
// long the first display, the opening of one folder, a full expand (in the window's steps, and in
// one go) and a refresh after a file operation (in the window's steps, and in one go) take. The
// model runs on the user-interface thread, so each figure is time the window waits.
//
//     tree_bench [FOLDERS]
#include "document/file_tree_model.h"

#include "core/element.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// A page as a read leaves it: found in the link graph, entered in the deployment tree.
void add_page(CSiteManager& manager, const std::string& path, CError& err)
{
    CElement e;
    e.set_path(path);
    e.set_type(1);
    e.set_link_status(kLinkFound);
    manager.graph().node_for_element(e, err, false);
    manager.remote_directory().insert_file(path, err);
}
} // namespace

int main(int argc, char** argv)
{
    const int folders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    init_extension_types();
    set_site_roots("C:/site", "C:/site");
    set_case_sensitive(1);
    CSiteManager manager(1);
    manager.set_base_url("C:/site");
    manager.set_site_root("C:/site");
    CError err;
    int files = 0;
    for (int f = 0; f < folders; ++f)
        for (int s = 0; s < 10; ++s)
            for (int p = 0; p < 10; ++p)
            {
                add_page(manager,
                         "/folder" + std::to_string(f) + "/sub" + std::to_string(s) + "/page" +
                             std::to_string(p) + ".html",
                         err);
                ++files;
            }
    std::printf("site: %d files in %d folders\n", files, folders * 11);

    CSiteTreeSource source(manager, {});
    CFileTreeModel model(&source);
    auto start = Clock::now();
    model.fill();
    std::printf("first display (fill):     %8.2f ms, %zu items at the root\n", ms_since(start),
                model.children(model.site_root()).size());
    start = Clock::now();
    model.toggle_folder(model.children(model.site_root()).front());
    std::printf("opening one folder:       %8.2f ms\n", ms_since(start));
    start = Clock::now();
    model.select_path("C:/site/folder" + std::to_string(folders - 1) + "/sub9/page9.html", true);
    std::printf("select_path, two levels:  %8.2f ms\n", ms_since(start));
    // A full expand as the window runs it: steps of at most 20 ms between which the event
    // loop runs; the longest step is the longest the window waits.
    std::deque<TreeItemId> queue(model.roots().begin(), model.roots().end());
    double longest = 0;
    int steps = 0;
    start = Clock::now();
    for (bool more = true; more; ++steps)
    {
        const auto step = Clock::now();
        more = model.expand_some(queue, std::chrono::milliseconds(20));
        longest = std::max(longest, ms_since(step));
    }
    std::printf("expand all, in steps:     %8.2f ms, %d steps, longest %.2f ms\n", ms_since(start),
                steps, longest);
    model.expand_all(false);
    start = Clock::now();
    model.expand_all(true);
    std::printf("expand all, in one go:    %8.2f ms\n", ms_since(start));
    // A file operation added a page deep down; the tree is read again with every folder open,
    // as the window does it: the first step with the selection's folders, then steps of 20 ms.
    for (const char* path : {"/folder0/sub0/added.html", "/folder0/sub0/new/inner.html"})
        add_page(manager, path, err);
    model.select_path("C:/site/folder" + std::to_string(folders - 1) + "/sub9/page9.html", true);
    longest = 0;
    steps = 0;
    start = Clock::now();
    for (bool more = true; more; ++steps)
    {
        const auto step = Clock::now();
        if (steps == 0)
            model.begin_refresh();
        more = model.refresh_some(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::milliseconds(20) - (Clock::now() - step)));
        longest = std::max(longest, ms_since(step));
    }
    std::printf("refresh, all open, steps: %8.2f ms, %d steps, longest %.2f ms, %s\n",
                ms_since(start), steps, longest,
                model.find_item("C:/site/folder0/sub0/added.html") != kNoTreeItem &&
                        model.selected_count() == 1
                    ? "the added page shown, the selection kept"
                    : "WRONG: the added page or the selection is missing");
    start = Clock::now();
    model.refresh();
    std::printf("refresh, all open, at once:%7.2f ms\n", ms_since(start));
    start = Clock::now();
    model.expand_all(false);
    std::printf("collapse all:             %8.2f ms\n", ms_since(start));
    return 0;
}
