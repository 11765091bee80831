// maintenance_bench: moves a folder that every page of a big site links to, with every link
// rewritten, and prints what it cost.
//
//     maintenance_bench [--pages N] [--folder-pages M] [--keep FOLDER]
//
// Writes a site of N pages (10,000 by default) in a temporary folder: N - M pages from
// bench/make_site.py, and a folder /shared of M pages (1,000) that link to each other, to the
// site's home page and to a page of the rest. Each page of the rest links to one page of
// /shared, so all N pages link into it. The folder then moves one level deeper (/lib/shared)
// through the same call the document uses, which rewrites the links to it and the links of
// the moved pages that now climb one level more. Standard output gets the seconds of the move
// (and its processor time) and the pages rewritten. With --keep the site is written to FOLDER and
// left there.
#include "maintenance/site_operations.h"
#include "platform/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

double cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string shared_page(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "s%04d.html", i);
    return name;
}

int usage()
{
    std::fprintf(stderr, "usage: maintenance_bench [--pages N] [--folder-pages M] [--keep DIR]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    int pages = 10000;
    int folder_pages = 1000;
    std::string keep;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--pages")
            pages = std::atoi(argv[++i]);
        else if (arg == "--folder-pages")
            folder_pages = std::atoi(argv[++i]);
        else if (arg == "--keep")
            keep = argv[++i];
        else
            return usage();
    }
    if (folder_pages < 1 || pages <= folder_pages)
        return usage();

    std::error_code ec;
    const fs::path root = keep.empty() ? fs::temp_directory_path() /
                                             ("maintenance_bench." + std::to_string(::getpid()))
                                       : fs::path(keep);
    fs::remove_all(root, ec);
    fs::create_directories(root / "site", ec);
    const fs::path site_folder = root / "site";

    const auto made_at = std::chrono::steady_clock::now();
    CProcess make_site;
    const int rest = pages - folder_pages;
    if (!make_site.start({"python3", std::string(SITE_SOURCE_DIR) + "/bench/make_site.py",
                          "--pages", std::to_string(rest), site_folder.string()}) ||
        !make_site.wait() || make_site.exit_code() != 0)
    {
        std::fprintf(stderr, "make_site.py failed\n");
        return 1;
    }
    fs::create_directories(site_folder / "shared", ec);
    for (int i = 0; i < folder_pages; ++i)
    {
        std::ofstream page(site_folder / "shared" / shared_page(i), std::ios::binary);
        page << "<html><head><title>Shared " << i << "</title></head><body>\n"
             << "<a href=\"" << shared_page((i + 1) % folder_pages) << "\">next</a>\n"
             << "<a href=\"../index.html\">home</a>\n"
             << "<a href=\"../f000/p00000.html\">first</a>\n"
             << "<img src=\"../img/i00.gif\" alt=\"\">\n</body></html>\n";
    }
    int linking = 0;
    for (const auto& entry : fs::recursive_directory_iterator(site_folder))
    {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || path.extension() != ".html" ||
            path.parent_path().filename() == "shared")
            continue;
        std::string text = read_file(path);
        const std::size_t body = text.rfind("</body>");
        if (body == std::string::npos)
            continue;
        const std::string prefix = path.parent_path() == site_folder ? "" : "../";
        text.insert(body, "<a href=\"" + prefix + "shared/" + shared_page(linking % folder_pages) +
                              "\">shared</a>\n");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ++linking;
    }
    fs::create_directories(site_folder / "lib", ec);
    const double make_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - made_at).count();

    CSiteContext site;
    site.root = site_folder.string();
    site.undo_folder = (root / "Undo").string();
    site.backup_folder = (root / "Backup").string();
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const COperationResult result = move_item(site, "/shared", "/lib/shared", CLinkOptions{});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok())
    {
        std::fprintf(stderr, "the move failed: %s\n", result.message.c_str());
        return 1;
    }
    std::printf("site: %d pages (%d linking into a folder of %d), written in %.2f s\n",
                linking + folder_pages, linking + folder_pages, folder_pages, make_seconds);
    // Each rewritten page is flushed to disk before it replaces the old one: on a slow disk the
    // seconds are mostly that wait, which the processor time leaves out.
    std::printf("move of the folder: %.3f s (%.3f s of processor time), %zu pages rewritten\n",
                seconds, cpu_seconds() - cpu_before, result.pages.size());
    if (keep.empty())
        fs::remove_all(root, ec);
    return 0;
}
