#include "agent/agent_app.h"

#include "agent/agent_command.h"
#include "agent/agent_wnd.h"
#include "agent/monitor_credentials.h"
#include "core/element.h"
#include "core/html_extensions.h"
#include "engine/io/internet_session.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace
{
std::unique_ptr<CAgentWnd> g_window;
std::atomic<HWND> g_stop_target{0};

// Signals are taken by a thread of their own with sigwait, so the stop travels as an ordinary
// posted message to the job window and no handler runs in the middle of the job's code.
void start_signal_thread()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(
        [set]
        {
            for (;;)
            {
                int signal_number = 0;
                if (sigwait(&set, &signal_number) != 0)
                    return;
                if (const HWND target = g_stop_target.load(); target != 0)
                    post_message(target, agent_stop_message(), 0, 0);
            }
        })
        .detach();
}

// The job's temporary-file list: the agent's heap unlinks its region files as soon as it maps
// them, so nothing is left for the monitor to delete and the list is written empty, in one
// step, where the monitor expects it.
void write_temp_file_list(const std::string& path)
{
    if (path.empty())
        return;
    if (!write_file_atomically(to_native_path(path), {}, 0600))
        std::fprintf(stderr, "skiffrel: the temporary-file list %s could not be written\n",
                     to_native_path(path).c_str());
}
} // namespace

bool CAgentApp::InitInstance(const std::vector<std::string>& tokens)
{
    if (!load_program_strings("skiffrel"))
        std::fprintf(stderr, "skiffrel: no string table (resources/skiffrel/strings.txt): texts "
                             "show empty\n");
    load_global_tessals_caption();
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    if (const std::string problem = settings_store_problem(); !problem.empty())
        std::fprintf(stderr, "skiffrel: %s\n", problem.c_str());
    load_html_extensions();
    init_extension_types(html_extensions());
    set_ua_os_header();

    std::vector<std::string> taken = tokens;
    if (taken.size() > kMaxCommandTokens)
        taken.resize(kMaxCommandTokens);
    const CAgentCommand command = parse_agent_command(taken);
    if (command.mode == kModeNone)
    {
        std::fprintf(stderr, "skiffrel: %s: the mode must be Analyze, Compare or GetLogs\n",
                     taken.empty() ? "no mode word" : taken.front().c_str());
        return false;
    }
    if (!command.monitor_window.empty() && command.monitor_window != "0" &&
        !parse_window_address(command.monitor_window))
        std::fprintf(stderr, "skiffrel: %s is no window address: no progress is posted\n",
                     command.monitor_window.c_str());
    write_temp_file_list(command.temp_list_path);
    internet_global_init();
    install_monitor_credentials();
    start_signal_thread();

    g_window = std::make_unique<CAgentWnd>(command);
    g_stop_target = 0;
    if (!g_window->create_hidden())
    {
        std::fprintf(stderr, "skiffrel: the job window could not be made\n");
        g_window.reset();
        return false;
    }
    return true;
}

void CAgentApp::run()
{
    if (!g_window)
        return;
    g_stop_target = g_window->window();
    // The progress report keeps its period while the job waits inside the engine as well.
    set_wait_idle([] { g_window->tick(); });
    while (!g_window->closed())
    {
        wait_for_message(g_window->until_next_tick());
        pump_messages();
        g_window->tick();
    }
    set_wait_idle({});
    g_stop_target = 0;
    m_exit_code = g_window->exit_code();
    g_window.reset();
}

int run_agent(const std::vector<std::string>& tokens)
{
    CAgentApp app;
    if (app.InitInstance(tokens))
        app.run();
    return app.ExitInstance();
}
