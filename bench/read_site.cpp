// read_site: reads a site, from a local folder or over HTTP, with the parsing agents, checks its
// external links afterwards as the main window does, and prints what it found.
//
//     read_site [--agents N] [--list] [--orphans] [--no-external] [--site-root URL]
//               [--ca-file FILE] FOLDER|URL
//
// --no-external leaves the external links unchecked (the site's CheckExternal setting off).
// --site-root gives the address under which a local folder is published (its Internet site
// root): absolute links to that server then read as files of the folder.
// --ca-file verifies HTTPS servers against the authorities of FILE instead of the system's.
//
// Standard error gets the nodes, pages, links, broken links, the seconds of each phase, pages
// per second and peak memory; "seconds" is the read itself (the folder walk or robots.txt, then
// the pages), the figure a plain fetch of the site's files is compared with. With --list,
// standard output gets one line per broken link: the referring page's address, a tab, the
// link's address (an absolute URL, or the native path of a local file), a tab, its HTTP status,
// or where there is none what went wrong: "time-out", "read time-out", "DNS", "refused",
// "reset", "TLS", "failed", or "missing" for a local file that is not there. Tabs, line breaks
// and backslashes in an address are written as \t, \n, \r and \\. With --orphans, standard
// output also gets "orphan", a tab and the address for each file of the site that nothing links
// to (a folder read knows every file; a read over HTTP only those it was led to).
//
// The exit status is 0 when the site was read (broken links or not), 1 when the start page
// could not be read or the read failed, 2 for a wrong command line.
#include "core/element.h"
#include "core/filter.h"
#include "core/http_request_data.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/host/main_window_services.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "platform/window_messages.h"

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

int usage()
{
    std::fprintf(stderr, "usage: read_site [--agents N] [--list] [--orphans] [--no-external] "
                         "[--site-root URL] [--ca-file FILE] FOLDER|URL\n");
    return 2;
}

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

bool is_http_address(const std::string& text)
{
    return starts_with_no_case(text, "http://") || starts_with_no_case(text, "https://");
}

// A status record's message on one line: the table's texts put the subject on a line of its own,
// some of them after a colon of their own.
std::string one_line(std::string text)
{
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
    {
        std::size_t from = at;
        while (from > 0 && text[from - 1] == ' ')
            --from;
        const bool colon = from > 0 && text[from - 1] == ':';
        text.replace(from, at + 2 - from, colon || from == 0 ? " " : ": ");
    }
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

// An address as one field of a tab-separated line: whatever would split the field or the line
// is escaped, and so is the escape character, so the listing reads back unambiguously.
std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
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

// What the last fetch of a broken link met: its HTTP status, else the failure; a local file that
// was never fetched is missing from the folder.
std::string status_of(const CGraphNode& node)
{
    const CHTTPRequestData& data = node.request_data();
    if (data.get_status_code() != 0)
        return std::to_string(data.get_status_code());
    switch (data.get_fetch_failure())
    {
    case FetchFailure::TimedOut:
        return "time-out";
    case FetchFailure::HostNotFound:
        return "DNS";
    case FetchFailure::Refused:
        return "refused";
    case FetchFailure::Reset:
        return "reset";
    case FetchFailure::TLS:
        return "TLS";
    case FetchFailure::Other:
        return "failed";
    case FetchFailure::AddressTooLong:
        return "too long";
    case FetchFailure::None:
        break;
    }
    switch (data.get_failure_kind())
    {
    case CHTTPRequestData::kRequestTimedOut:
        return "time-out";
    case CHTTPRequestData::kDataReadTimedOut:
        return "read time-out";
    case CHTTPRequestData::kOtherFailure:
        return "failed";
    default:
        break;
    }
    return has_url_scheme(node.path()) ? "failed" : "missing";
}

struct COptions
{
    int agents = 4;
    bool list = false;
    bool orphans = false;
    bool check_external = true; // CheckExternal
    std::string site_root;      // InternetSiteRoot
    std::string ca_file;        // the authorities HTTPS peers are verified against
    std::string address;
};

// 0 when the command line is good, else the exit status.
int parse_options(int argc, char** argv, COptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--agents") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > 9)
            {
                std::fprintf(stderr, "read_site: agents must be 1 to 9\n");
                return 2;
            }
            options.agents = static_cast<int>(n);
        }
        else if (std::strcmp(argv[i], "--list") == 0)
            options.list = true;
        else if (std::strcmp(argv[i], "--orphans") == 0)
            options.orphans = true;
        else if (std::strcmp(argv[i], "--no-external") == 0)
            options.check_external = false;
        else if (std::strcmp(argv[i], "--site-root") == 0 && i + 1 < argc)
            options.site_root = argv[++i];
        else if (std::strcmp(argv[i], "--ca-file") == 0 && i + 1 < argc)
            options.ca_file = argv[++i];
        else if ((argv[i][0] == '-' && argv[i][1] == '-') || !options.address.empty())
            return usage(); // an unknown option, or a second address
        else
            options.address = argv[i];
    }
    if (options.address.empty())
        return usage();
    if (!options.site_root.empty())
    {
        if (is_http_address(options.address))
        {
            std::fprintf(stderr, "read_site: --site-root is for a folder; a site read over "
                                 "HTTP is rooted at its own server\n");
            return 2;
        }
        if (!is_http_address(options.site_root))
        {
            std::fprintf(stderr, "read_site: --site-root needs an http:// or https:// address\n");
            return 2;
        }
        // Links match the root only when a "/" follows it, so the root itself has none.
        while (options.site_root.size() > 8 && options.site_root.back() == '/')
            options.site_root.pop_back();
    }
    return 0;
}

// Why the start page could not be read, or empty when it was.
std::string start_page_failure(CSiteManager& manager)
{
    const auto lock = manager.graph().lock();
    const CGraphNode* start = manager.graph().lookup(manager.starting_page());
    if (start == nullptr)
        return "it is not in the site";
    if (start->element.get_link_status() != kLinkBroken)
        return {};
    const int http_status = start->request_data().get_status_code();
    return http_status != 0 ? "HTTP status " + std::to_string(http_status) : status_of(*start);
}
} // namespace

int main(int argc, char** argv)
{
    COptions options;
    if (const int rc = parse_options(argc, argv, options); rc != 0)
        return rc;
    const bool http = is_http_address(options.address);
    std::string native;
    if (!http)
    {
        char* real = ::realpath(options.address.c_str(), nullptr);
        if (real == nullptr)
        {
            std::fprintf(stderr, "read_site: %s: %s\n", options.address.c_str(),
                         std::strerror(errno));
            return 1;
        }
        native = real;
        std::free(real);
    }
    if (!load_program_strings("plexarium"))
        std::fprintf(stderr, "read_site: no string table (resources/plexarium/strings.txt beside "
                             "the program or in VORDA_RESOURCES): messages show without text\n");
    internet_global_init();

    CHeadlessMainWindow window;
    window.keep_log(false); // the counts are enough, and the peak memory is the engine's
    const auto started = Clock::now();
    CSiteManager manager(options.agents);
    // A lost connection pauses the agent that met it; the main window restarts them all. An
    // agent that ends on a failure says only whether memory ran out (wParam 1).
    bool out_of_memory = false;
    window.set_on_message(
        [&manager, &out_of_memory](UINT message, WPARAM wparam, LPARAM)
        {
            if (message == kMsgConnectionLost)
                manager.restart_all_agents();
            out_of_memory |= message == kMsgReadFailed && wparam == 1;
        });
    if (!options.ca_file.empty())
        set_ca_file(options.ca_file);
    CSiteReadSettings settings;
    settings.address = http ? options.address : to_model_path(native + "/");
    settings.default_page = "index.html";
    settings.internet_site_root = options.site_root;
    CError status;
    if (!manager.Initialize(settings, http ? kAccessHTTP : kAccessLocalFolder, status))
    {
        std::fprintf(stderr, "read_site: %s\n", one_line(status.get_message()).c_str());
        return 1;
    }
    const auto prepared = Clock::now();
    wait_while_pumping(
        [&]
        {
            return window.count_of(kMsgReadDone) + window.count_of(kMsgReadFailed) > 0 &&
                   manager.running_agents() == 0;
        });
    const auto read = Clock::now();
    if (window.count_of(kMsgReadFailed) > 0)
    {
        std::fprintf(stderr, "read_site: the read failed%s\n",
                     out_of_memory ? ": out of memory" : "");
        return 1;
    }
    if (const std::string why = start_page_failure(manager); !why.empty())
    {
        std::string start;
        join_path(manager.base_url(), manager.starting_page(), start);
        std::fprintf(stderr, "read_site: the start page %s could not be read: %s\n",
                     escaped(http ? start : to_native_path(start)).c_str(), why.c_str());
        return 1;
    }

    // The main window's steps once reading is done: forget the results of links dropped during
    // the read, then test every external link.
    if (options.check_external)
    {
        manager.graph().clear_external_results();
        manager.check_external_links();
        wait_while_pumping(
            [&]
            {
                return window.count_of(kMsgExternalCheckDone) > 0 &&
                       manager.running_external_agents() == 0 && manager.external_state() == 3;
            });
    }
    const auto checked = Clock::now();

    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    const std::string base = manager.base_url();
    std::size_t links = 0;
    std::size_t broken_internal = 0;
    std::size_t broken_external = 0;
    std::size_t pages = 0;
    std::size_t external_nodes = 0;
    {
        const auto lock = manager.graph().lock();
        for (const CGraphNode* page : nodes)
        {
            const CElement& e = page->element;
            if (e.is_external())
                ++external_nodes;
            else if (e.get_link_status() == kLinkFound && e.is_page_type())
                ++pages;
            for (const NodeList* targets : {&page->frames, &page->outbound, &page->contained})
                for (const CGraphNode* target : *targets)
                {
                    ++links;
                    if (target->element.get_link_status() != kLinkBroken)
                        continue;
                    ++(target->element.is_external() ? broken_external : broken_internal);
                    if (options.list)
                        std::printf("%s\t%s\t%s\n", escaped(address_of(*page, base)).c_str(),
                                    escaped(address_of(*target, base)).c_str(),
                                    status_of(*target).c_str());
                }
        }
    }
    if (options.orphans)
    {
        NodeList orphans;
        manager.orphan_files(orphans, all_elements_filter);
        const auto lock = manager.graph().lock();
        for (const CGraphNode* node : orphans)
            std::printf("orphan\t%s\n", escaped(address_of(*node, base)).c_str());
    }
    const std::size_t unreadable = window.unreadable_entries().size();
    if (unreadable > 0)
        std::fprintf(stderr, "read_site: %zu entries of the folder could not be read\n",
                     unreadable);

    rusage usage_info{};
    ::getrusage(RUSAGE_SELF, &usage_info);
    const double read_seconds = seconds_between(started, read);
    std::fprintf(
        stderr,
        "nodes %zu\npages %zu\nexternal nodes %zu\nlinks %zu\n"
        "broken links %zu (internal %zu, external %zu)\n"
        "seconds %.3f\n%s seconds %.3f\nreading seconds %.3f\nexternal seconds %.3f%s\n"
        "pages per second %.1f\npeak memory %ld KB\n",
        nodes.size(), pages, external_nodes, links, broken_internal + broken_external,
        broken_internal, broken_external, read_seconds, http ? "robots.txt" : "folder walk",
        seconds_between(started, prepared), seconds_between(prepared, read),
        seconds_between(read, checked), options.check_external ? "" : " (not checked)",
        read_seconds > 0 ? static_cast<double>(pages) / read_seconds : 0.0, usage_info.ru_maxrss);
    return 0;
}
