// agent_bench: runs one Analyze job of skiffrel on a site, as the monitor runs it, and prints
// the seconds of each phase as the job's status messages announce them.
//
//     agent_bench SKIFFREL FOLDER|URL [WORK_FOLDER]
//
// The site gets a new site's settings (external links checked). WORK_FOLDER (default a new
// temporary folder) receives the record, the site map, the results text and the report. The
// phases are told by the status messages, which the agent posts at once at each step and
// otherwise every 500 ms: the change from reading to the external-link check is seen at the
// first progress report after it. Standard error gets the figures; the exit status is the
// agent's.
#include "engine/read/site_info.h"
#include "engine/read/site_record_file.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_messages.h"
#include "platform/profile.h"
#include "platform/window_messages.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr UINT kStatusMessage = 0x425;

const char* phase_name(int status)
{
    switch (status)
    {
    case 1:
        return "reading";
    case 2:
        return "external links";
    case 4:
        return "saving the site map";
    case 11:
        return "results text and report";
    default:
        return "other";
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: agent_bench SKIFFREL FOLDER|URL [WORK_FOLDER]\n");
        return 2;
    }
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    std::string work = argc == 4 ? argv[3] : std::string();
    if (work.empty())
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "agent_bench.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            std::perror("agent_bench: mkdtemp");
            return 1;
        }
        work = pattern;
    }
    std::filesystem::create_directories(work);
    std::string address = argv[2];
    if (!starts_with_no_case(address, "http://") && !starts_with_no_case(address, "https://"))
        address = to_model_path(std::filesystem::canonical(address).string() + "/");
    CSiteInfo site;
    site.load_from_profile(address, 0, 1);
    CSiteMapError error;
    if (!CSiteRecordDoc(site).save(work + "/site.rec", error))
    {
        std::fprintf(stderr, "agent_bench: %s\n", error.message.c_str());
        return 1;
    }

    struct CStatus
    {
        int status;
        Clock::time_point at;
    };
    std::vector<CStatus> statuses;
    int final_code = -1;
    const HWND window = create_window(
        [&](UINT msg, WPARAM, LPARAM lparam)
        {
            if (msg == kStatusMessage)
            {
                const int status = static_cast<int>(lparam & 0xffff);
                statuses.push_back({status, Clock::now()});
                if (status == 5)
                    final_code = static_cast<int>(lparam >> 16);
            }
            return LRESULT{0};
        });
    const std::string address_text = process_window_address(window);
    CProcess agent;
    const auto started = Clock::now();
    if (!agent.start({argv[1], "Analyze", work + "/temp-files.txt", "1", address_text,
                      work + "/site.rec", work + "/site.vpx", work + "/results.txt",
                      work + "/report"}))
    {
        std::perror("agent_bench: skiffrel");
        return 1;
    }
    wait_while_pumping([&] { return !agent.is_running(); });
    const auto ended = Clock::now();
    wait_while_pumping([] { return false; }, std::chrono::milliseconds(200));

    // Each phase lasts from its status until the next one.
    std::map<int, double> seconds;
    Clock::time_point from = started;
    int current = 1;
    for (const CStatus& s : statuses)
    {
        seconds[current] += std::chrono::duration<double>(s.at - from).count();
        current = s.status;
        from = s.at;
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    for (const int status : {1, 2, 4, 11})
        std::fprintf(stderr, "%-26s %8.3f s\n", phase_name(status), seconds[status]);
    std::fprintf(stderr, "%-26s %8.3f s\n", "whole job",
                 std::chrono::duration<double>(ended - started).count());
    std::fprintf(stderr, "%-26s %8ld KB\n", "agent's peak memory", children.ru_maxrss);
    std::fprintf(stderr, "exit code %d (status message: %d)\nfiles in %s\n", agent.exit_code(),
                 final_code, work.c_str());
    return agent.exit_code();
}
