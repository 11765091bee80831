// list_bench: opens the All Files list of a saved site map the way the List View does and
// prints how long the first rows and the full count take.
//
//     list_bench [FILE]
//
// FILE is a site map (.vpx); without one, site_map_bench (beside this program) writes one of
// 100,000 pages first. The fill worker collects and builds the rows on its own thread; this
// program's main thread stands for the user-interface thread: it takes each batch the worker
// posts, as the list control does, and the longest of those takes is printed too, since the
// window must stay responsive while the list fills.
#include "document/list_fill_thread.h"
#include "document/list_kinds.h"

#include "document/list_column_layout.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "platform/folders.h"
#include "platform/string_table.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

bool make_site_map(const std::string& program_folder, const std::string& file)
{
    std::string program = program_folder + "/site_map_bench";
    std::string nodes = "100000";
    std::string tree = "100000";
    std::string path = file;
    char* argv[] = {program.data(), nodes.data(), tree.data(), path.data(), nullptr};
    pid_t child = 0;
    int status = 1;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0 ||
        ::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt");
    std::string file = argc > 1 ? argv[1] : std::string();
    const bool own_file = file.empty();
    if (own_file)
    {
        std::string self = argv[0];
        const std::size_t slash = self.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
        file = temp_folder() + "list_bench." + std::to_string(::getpid()) + ".vpx";
        std::printf("writing a site map of 100,000 pages with site_map_bench...\n");
        std::fflush(stdout);
        if (!make_site_map(folder, file))
        {
            std::fprintf(stderr, "site_map_bench failed\n");
            return 1;
        }
    }

    auto start = Clock::now();
    CSiteInfo site;
    CSiteMapError error;
    if (load_site_map(to_model_path(file), site, error) != SiteMapLoad::Loaded)
    {
        std::fprintf(stderr, "load failed: %s\n", error.message.c_str());
        return 1;
    }
    if (own_file)
        ::unlink(file.c_str());
    std::printf("site map loaded: %zu nodes in %.2f s\n", site.site_manager()->graph().node_count(),
                seconds_between(start, Clock::now()));

    // The All Files list of a web site, with the columns the default layout shows.
    CListColumnLayout layout;
    const std::uint32_t mask = list_kind_masks(false)[kKindAllFiles];
    CListSource source;
    source.manager = site.site_manager();
    source.site = &site;
    CListRowContext context;
    context.manager = source.manager;
    context.site = &site;
    context.shown = [mask](int column)
    { return !CListColumnLayout::is_column_masked(column, mask); };
    (void)layout;

    std::deque<CListItem> rows; // as the list control keeps them
    Clock::time_point first_rows{};
    Clock::time_point complete{};
    double longest_take = 0;
    std::size_t messages = 0;
    CListFillThread* worker_ptr = nullptr;
    const HWND window = create_window(
        [&](UINT msg, WPARAM code, LPARAM) -> LRESULT
        {
            if (msg != kMsgListFill || worker_ptr == nullptr)
                return 0;
            ++messages;
            const auto take_start = Clock::now();
            std::vector<CListItem> batch = worker_ptr->take_rows();
            std::move(batch.begin(), batch.end(), std::back_inserter(rows));
            const auto take_end = Clock::now();
            longest_take = std::max(longest_take, seconds_between(take_start, take_end));
            if (!rows.empty() && first_rows == Clock::time_point{})
                first_rows = take_end;
            if ((code & 1) != 0)
                complete = take_end;
            return 0;
        });

    start = Clock::now();
    {
        CListFillThread worker;
        worker_ptr = &worker;
        worker.set_source(kKindAllFiles, source, context, window);
        worker.set_flags(list_row_mode(kKindAllFiles));
        worker.request_fill();
        wait_while_pumping([&] { return complete != Clock::time_point{}; },
                           std::chrono::minutes(5));
        worker.close();
        worker_ptr = nullptr;
    }
    destroy_window(window);
    if (complete == Clock::time_point{} || rows.empty())
    {
        std::fprintf(stderr, "the fill did not complete or listed nothing\n");
        return 1;
    }
    std::printf("All Files: first rows after %.3f s (goal 0.5 s)\n",
                seconds_between(start, first_rows));
    std::printf("All Files: %zu rows complete after %.2f s (goal a few seconds)\n", rows.size(),
                seconds_between(start, complete));
    std::printf("user-interface thread: %zu fill messages, longest take of a batch %.2f ms\n",
                messages, longest_take * 1000.0);
    return 0;
}
