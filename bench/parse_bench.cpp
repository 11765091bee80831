// parse_bench: the HTML tokenizer and link extraction on one core, in MB/s.
//
//     parse_bench [--seconds S] FOLDER
//
// Reads every .html file below FOLDER (a site make_site.py wrote) into memory, then tokenizes
// the pages one after the other with one tokenizer, for at least S seconds (default 2), taking
// every link value a token carries as the page scan does. Prints the bytes, tokens and links of
// one pass and the rate ("tokenizer MB/s"); then the same with every link also resolved into
// an element of the site as the graph does ("with link resolution MB/s"), and tokenized from
// the files as an agent reads them ("from the files MB/s": open, read and content sums; the
// files are in the page cache after the first pass). No thread but the caller's runs.
#include "core/element.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/html/parse.h"
#include "platform/folders.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct CPass
{
    std::size_t tokens = 0;
    std::size_t links = 0;
    std::size_t paths = 0; // bytes of the resolved paths, so the work cannot be left out
};

enum class Mode
{
    Tokenize, // from memory: the tokenizer and the link values
    Resolve,  // and every link made an element of the site
    Files,    // from the files, as an agent reads a page (open, read, content sums)
};

// One pass over every page.
CPass tokenize_all(CParse& parser, const std::vector<std::string>& pages,
                   const std::vector<std::string>& folders, const std::vector<std::string>& paths,
                   Mode mode)
{
    CPass pass;
    CError status;
    const bool resolve = mode == Mode::Resolve;
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        parser.reset();
        if (mode == Mode::Files)
        {
            CError open_status;
            if (!parser.open(paths[i], open_status))
                continue;
        }
        else
            parser.parse_buffer(pages[i]);
        while (!parser.is_done())
        {
            ++pass.tokens;
            const int kind = parser.kind();
            if (kind <= token_kind::kSourceAndSecond)
            {
                for (const std::string* value : {&parser.link_url(), &parser.second_url()})
                {
                    if (value->empty())
                        continue;
                    ++pass.links;
                    if (resolve)
                        pass.paths += CElement(*value, folders[i]).get_path().size();
                }
            }
            parser.next(status);
        }
    }
    return pass;
}

double rate(std::size_t bytes, std::size_t passes, double seconds)
{
    return seconds > 0 ? static_cast<double>(bytes) * static_cast<double>(passes) / seconds / 1e6
                       : 0.0;
}
} // namespace

int main(int argc, char** argv)
{
    double minimum_seconds = 2.0;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            minimum_seconds = std::atof(argv[++i]);
        else
            folder = argv[i];
    }
    if (folder.empty())
    {
        std::fprintf(stderr, "usage: parse_bench [--seconds S] FOLDER\n");
        return 2;
    }
    init_extension_types();
    const std::string root = std::filesystem::canonical(folder).string();
    const std::string model_root = to_model_path(root + "/");
    set_site_roots(model_root, model_root);

    std::vector<std::string> pages;
    std::vector<std::string> folders; // each page's folder, relative to the root, "/" at its end
    std::vector<std::string> paths;   // each page's model path
    std::size_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bytes += pages.back().size();
        std::string relative = std::filesystem::relative(entry.path().parent_path(), root);
        folders.push_back(relative == "." ? "" : relative + "/");
        paths.push_back(to_model_path(entry.path().string()));
        to_forward_slashes(paths.back()); // the form an agent opens a page by
    }
    if (pages.empty())
    {
        std::fprintf(stderr, "parse_bench: no .html files below %s\n", folder.c_str());
        return 1;
    }

    CParse parser;
    const struct
    {
        Mode mode;
        const char* name;
    } runs[] = {{Mode::Tokenize, "tokenizer MB/s"},
                {Mode::Resolve, "with link resolution MB/s"},
                {Mode::Files, "from the files MB/s"}};
    for (const auto& run : runs)
    {
        CPass pass = tokenize_all(parser, pages, folders, paths, run.mode); // warms the caches
        std::size_t passes = 0;
        const auto start = Clock::now();
        double seconds = 0;
        do
        {
            pass = tokenize_all(parser, pages, folders, paths, run.mode);
            ++passes;
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } while (seconds < minimum_seconds);
        if (run.mode == Mode::Tokenize)
            std::fprintf(stderr, "pages %zu\nbytes %zu\ntokens %zu\nlinks %zu\n", pages.size(),
                         bytes, pass.tokens, pass.links);
        std::fprintf(stderr, "%s %.1f\n", run.name, rate(bytes, passes, seconds));
    }
    return 0;
}
