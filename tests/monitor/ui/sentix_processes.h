// sentix_processes.h: the scheduler processes a test run started (those that share its private
// XDG_RUNTIME_DIR), waiting for one to answer and ending them, so no test leaves one running.
#pragma once

#include "platform/process_messages.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

/// The running sentix processes whose environment holds this process's XDG_RUNTIME_DIR.
inline std::vector<pid_t> sentix_processes_of_this_run()
{
    std::vector<pid_t> found;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr)
        return found;
    const std::string wanted = std::string("XDG_RUNTIME_DIR=") + runtime;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::filesystem::path exe =
            std::filesystem::read_symlink(entry.path() / "exe", ignored);
        if (exe.filename() != "sentix")
            continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::size_t at = 0;
        for (std::size_t end; (end = environment.find('\0', at)) != std::string::npos; at = end + 1)
            if (environment.compare(at, end - at, wanted) == 0)
            {
                found.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
                break;
            }
    }
    return found;
}

/// Waits until a scheduler answers by its window class; false when none did in time.
inline bool wait_for_sentix_window(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (find_process_window("_VordaSentix_"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

/// Ends every scheduler of this run (SIGTERM, then SIGKILL after five seconds); how many there
/// were.
inline std::size_t end_sentix_processes()
{
    const std::vector<pid_t> running = sentix_processes_of_this_run();
    for (const pid_t pid : running)
        ::kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!sentix_processes_of_this_run().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const pid_t pid : sentix_processes_of_this_run())
        ::kill(pid, SIGKILL);
    return running.size();
}

/// Ends the run's schedulers when it goes out of scope, so a failed assertion leaves none behind.
struct CSentixProcessesGuard
{
    CSentixProcessesGuard() = default;
    CSentixProcessesGuard(const CSentixProcessesGuard&) = delete;
    CSentixProcessesGuard& operator=(const CSentixProcessesGuard&) = delete;
    ~CSentixProcessesGuard() { end_sentix_processes(); }
};
