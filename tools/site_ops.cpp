// site_ops: runs one repair operation on a site in a local folder, as the program's document
// does, and prints what it did. A tool for tests and benchmarks, not a user feature.
#include "core/element.h"
#include "core/error.h"
#include "core/filter.h"
#include "core/html_extensions.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/host/main_window_services.h"
#include "engine/read/site_manager.h"
#include "engine/storage/site_folders.h"
#include "maintenance/link_spots.h"
#include "maintenance/site_operations.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr const char* kHelp =
    R"(site_ops: runs one repair operation on a web site kept in a local folder, rewriting the
links that the change affects, and prints what it did and the links it left unfixed.

usage: site_ops SITE COMMAND ARGUMENTS [OPTIONS]
  SITE is the site's folder; paths are from the site's root ("/docs/a.html").

commands:
  move FROM TO                   move a file or folder; TO is its new full path
  copy FROM TO                   copy a file or folder to the new path TO
  rename FROM NEW_NAME           give a file or folder a new name in its folder
  delete PATH                    move a file or folder into the site's Undo folder
  fix-link OLD NEW               every link to the address OLD becomes NEW ("/..." or a URL)
  replace FIND REPLACEMENT       replace text in the site's text files (backed up first)

options:
  --no-fix            leave the links to a moved, renamed, copied or deleted file as they are
  --stub TEMPLATE     leave a stub page made from TEMPLATE at a moved or deleted page's place
  --case              replace: match the letter case
  --word              replace: match whole words only
  --start PAGE        the start page for reading the site (default: index.html)
  --agents N          read the site with N reading threads (1 to 16, default 2)
  --help              show this text

exit status: 0 done, 1 the operation failed (the message says why and what was done),
2 a bad command line.
)";

// Filled by parse() and only read afterwards. The values given here hold when the matching option
// is absent; arguments keeps what follows the command word, and its length has been checked
// against the command by the time parse() returns 0.
struct CCommandLine
{
    std::string site, command;
    std::vector<std::string> arguments;
    CLinkOptions links;
    CFindOptions find;
    std::string start = "index.html";
    int agents = 2;
};

// Returns the exit status for a bad command line, so parse() and main() can report and leave in
// one statement.
int usage(const std::string& problem)
{
    std::fprintf(stderr, "site_ops: %s\n(site_ops --help shows the usage)\n", problem.c_str());
    return 2;
}

/// Reads the command line; 0 to go on, else the exit status.
int parse(int argc, char** argv, CCommandLine& line)
{
    // Words that are not options are gathered in order, so options may stand before, between or
    // after the site, the command and its arguments.
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop does not see
        // it again. At the end of the line it returns false and leaves out unchanged.
        const auto value = [&](std::string& out)
        {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string number;
        if (arg == "--help")
        {
            std::fputs(kHelp, stdout);
            // Negative means that the help was shown and nothing is left to do; main() turns it
            // into exit status 0.
            return -1;
        }
        if (arg == "--no-fix")
            line.links.fix_links = false;
        else if (arg == "--case")
            line.find.match_case = true;
        else if (arg == "--word")
            line.find.whole_word = true;
        else if (arg == "--stub")
        {
            if (!value(line.links.stub_template))
                return usage("--stub needs a template file");
            line.links.leave_stub = true;
        }
        else if (arg == "--start")
        {
            if (!value(line.start) || line.start.empty())
                return usage("--start needs a page");
        }
        else if (arg == "--agents")
        {
            // The order of the tests matters: std::stoi throws on text without digits and on
            // overflow, so it runs only once the text is known to be one or two digits. "08" gives
            // 8, while "0", "17" and "100" are refused.
            if (!value(number) || number.find_first_not_of("0123456789") != std::string::npos ||
                number.empty() || number.size() > 2 || std::stoi(number) < 1 ||
                std::stoi(number) > 16)
                return usage("--agents needs a number from 1 to 16");
            line.agents = std::stoi(number);
        }
        else if (arg.starts_with("--"))
            return usage("unknown option " + arg);
        else
            plain.push_back(arg);
    }
    if (plain.size() < 2)
        return usage("a site folder and a command are needed");
    line.site = plain[0];
    line.command = plain[1];
    line.arguments.assign(plain.begin() + 2, plain.end());
    // The commands with the number of arguments each takes. A new command needs a row here and a
    // branch in main(), where the last else runs whatever is not named before it.
    const struct
    {
        const char* name;
        std::size_t arguments;
    } commands[] = {{"move", 2},   {"copy", 2},     {"rename", 2},
                    {"delete", 1}, {"fix-link", 2}, {"replace", 2}};
    for (const auto& c : commands)
        if (line.command == c.name)
            return line.arguments.size() == c.arguments
                       ? 0
                       : usage(line.command + " takes " + std::to_string(c.arguments) +
                               " argument(s)");
    return usage("unknown command " + line.command);
}

/// One reading of the site folder with the engine.
struct CReading
{
    // The window is declared before the manager, so it is constructed first and destroyed last,
    // and exists for the manager's whole life.
    explicit CReading(int agents) : manager(agents) {}
    CHeadlessMainWindow window;
    CSiteManager manager;
};

std::unique_ptr<CReading> read_site(const CCommandLine& line, const std::string& folder,
                                    std::string& problem)
{
    // Builds the start address from the folder, which comes without a closing slash, and the start
    // page: "/tmp/site" is converted to a model path, then "/index.html" is added. On failure the
    // result is null and problem says why; on success problem is not touched.
    auto reading = std::make_unique<CReading>(line.agents);
    CSiteReadSettings settings;
    std::string address = to_model_path(folder);
    to_forward_slashes(address);
    settings.address = address + "/" + line.start;
    settings.default_page = "index.html";
    CError status;
    if (!reading->manager.Initialize(settings, kAccessLocalFolder, status))
    {
        problem = "the site could not be read: " + status.get_message();
        return nullptr;
    }
    CSiteManager& manager = reading->manager;
    const CHeadlessMainWindow& window = reading->window;
    // Messages are pumped while waiting. The read counts as over only when the window has received
    // a done or failed message, no agent is running and the read state is 2; a message alone is
    // not enough, since agents may still be at work. A failed message also ends the wait and still
    // yields a reading. After ten minutes the wait is given up.
    const bool ended = wait_while_pumping(
        [&]
        {
            return window.count_of(kMsgReadDone) + window.count_of(kMsgReadFailed) > 0 &&
                   manager.running_agents() == 0 && manager.read_state() == 2;
        },
        std::chrono::minutes(10));
    if (!ended)
    {
        problem = "reading the site did not end";
        return nullptr;
    }
    return reading;
}

/// The internal links the reading found broken: "page -> link" lines.
std::set<std::string> broken_links(CSiteManager& manager)
{
    std::set<std::string> broken;
    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    const std::string base = manager.base_url();
    // The lock is held while the nodes and their inbound lists are walked; it is taken after the
    // node list and the base address have been fetched.
    const auto lock = manager.graph().lock();
    for (const CGraphNode* node : nodes)
    {
        if (node->element.is_external() || node->element.get_link_status() != kLinkBroken)
            continue;
        std::string target = node->path();
        make_site_relative(base, target);
        // A broken target gives one line for each page that links to it, and none when no page
        // does. Both paths are made relative to the site, so lines from two readings can be
        // compared, and the set merges repeats.
        for (const CGraphNode* page : node->inbound)
        {
            std::string from = page->path();
            make_site_relative(base, from);
            from.append(" -> ").append(target);
            broken.insert(std::move(from));
        }
    }
    return broken;
}
} // namespace

int main(int argc, char** argv)
{
    CCommandLine line;
    if (const int status = parse(argc, argv, line); status != 0)
        return status < 0 ? 0 : status;
    // The error code overloads keep the filesystem calls from throwing; a path that cannot be
    // resolved and one that is no folder get the same message.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(line.site, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        return usage(line.site + " is not a folder");
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    // The extension list is loaded first because the next call is given it, and both come before
    // the site is read.
    load_html_extensions();
    init_extension_types(html_extensions());

    // Normalizing removes "." and ".." parts and the loop removes closing slashes, since
    // read_site() adds its own: "/srv/./site/" becomes "/srv/site". The size test keeps a lone "/"
    // from becoming empty.
    std::string root = folder.lexically_normal().string();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string problem;
    std::unique_ptr<CReading> reading = read_site(line, root, problem);
    CSiteContext site;
    CError err;
    COperationResult result;
    // The steps run in this order and stop at the first failure. Only site_context_for() is given
    // result to fill, so an empty message there means that the text comes from err.
    if (reading != nullptr &&
        (!init_site_info_folder() || !select_site_folder(reading->manager.base_url(), err) ||
         !site_context_for(reading->manager, site, result)))
        problem = "the site's data folder could not be chosen: " +
                  (result.message.empty() ? err.get_message() : result.message);
    if (!problem.empty())
    {
        std::fprintf(stderr, "site_ops: %s\n", problem.c_str());
        return 1;
    }
    // Must be taken before the operation changes the files; it is the baseline that tells old
    // broken links from new ones.
    const std::set<std::string> before = broken_links(reading->manager);

    const auto& a = line.arguments;
    if (line.command == "move")
        result = move_item(site, a[0], a[1], line.links);
    else if (line.command == "copy")
        result = copy_item(site, a[0], a[1], line.links);
    else if (line.command == "rename")
        result = rename_item(site, a[0], a[1], line.links);
    else if (line.command == "delete")
        result = delete_item(site, a[0], line.links);
    else if (line.command == "fix-link")
        result = fix_link(site, a[0], a[1]);
    else
        result = replace_in_site(site, a[0], a[1], line.find);

    // Printed before the outcome is tested, so the steps that were completed show even when the
    // operation failed later.
    for (const std::string& step : result.done)
        std::printf("done: %s\n", step.c_str());
    for (const std::string& skipped : result.skipped)
        std::printf("skipped: %s\n", skipped.c_str());
    for (const CUnfixedLink& link : result.unfixed)
        std::printf("unfixed: %s -> %s (%s)\n", link.page.c_str(), link.link.c_str(),
                    link.reason.c_str());
    // A link that was broken before and moved with its page or folder is no new breakage.
    std::string moved_from, moved_to;
    if (line.command == "move")
        moved_from = a[0], moved_to = a[1];
    else if (line.command == "rename")
        moved_from = a[0], moved_to = site_folder_of(a[0]) + a[1];
    const auto moved = [&](const std::string& path)
    {
        // The prefix must end at a path boundary. With "/docs" moved to "/new", "/docs/a.html"
        // becomes "/new/a.html", but "/docs2/a.html" has a 2 at index 5 instead of a slash and
        // stays as it is.
        if (moved_from.empty() || !path.starts_with(moved_from) ||
            (path.size() > moved_from.size() && path[moved_from.size()] != '/'))
            return path;
        return moved_to + path.substr(moved_from.size());
    };
    std::set<std::string> known;
    for (const std::string& link : before)
    {
        const std::size_t arrow = link.find(" -> ");
        // Each old breakage is entered in two forms, because a link to a target under the moved
        // path may or may not have been rewritten. With "/docs" moved to "/new", "/docs/a.html ->
        // /docs/gone.html" has its arrow at 12 and gives "/new/a.html -> /new/gone.html" here and
        // "/new/a.html -> /docs/gone.html" on the next line. When the target does not move, both
        // forms are equal and the set keeps one.
        known.insert(moved(link.substr(0, arrow)) + " -> " + moved(link.substr(arrow + 4)));
        known.insert(moved(link.substr(0, arrow)) + link.substr(arrow));
    }
    // The first reading is released before the second begins, so only one window and one manager
    // exist at a time.
    reading.reset();
    // The site is read again even after a failed operation, as that may have changed some files.
    // Broken links missing from known are printed as unfixed, without a reason. If this reading
    // fails, the message goes to standard error and the exit status still depends on the operation
    // alone.
    if (const auto again = read_site(line, site.root, problem); again != nullptr)
    {
        for (const std::string& link : broken_links(again->manager))
            if (known.count(link) == 0)
                std::printf("unfixed: %s\n", link.c_str());
    }
    else
        std::fprintf(stderr, "site_ops: after the operation %s\n", problem.c_str());
    if (!result.ok())
    {
        std::fprintf(stderr, "site_ops: %s\n", result.message.c_str());
        return 1;
    }
    return 0;
}
