// agent_support.h: running the agent program as the monitor does (a child process with its
// own settings and data folders), with a window in the test process for its status messages.
#pragma once

#include "tests/support/test_servers.h"

#include "engine/read/site_info.h"
#include "engine/read/site_record_file.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_messages.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace agent_test
{
/// One message the agent posted to the test's window.
struct CPosted
{
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

struct CAgentRun
{
    int code = -1;          // the exit code; -1 when the agent did not exit by itself
    std::string error_text; // its standard error
    std::vector<CPosted> posted;
};

/// A server address where nothing answers. A port below the ephemeral range, as a connection to
/// a free ephemeral port of this machine can meet itself (TCP's simultaneous open) and hang.
constexpr const char* kUnreachableSite = "http://127.0.0.1:1/";

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

inline std::string sample_site()
{
    return std::string(SITE_SOURCE_DIR) + "/resources/sample-site";
}

inline std::string agent_fixture(const std::string& name)
{
    return std::string(SITE_SOURCE_DIR) + "/tests/fixtures/agent/" + name;
}

/// A settings file and a data folder of the test's own, which the agent sees too.
class CAgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("VORDA_SETTINGS", (m_home.path() + "/settings.db").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home.path() + "/data").c_str(), 1);
        set_settings_store_for_testing(nullptr);
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override { set_settings_store_for_testing(nullptr); }

    /// A path inside the test's folder.
    std::string path(const std::string& name) const { return m_home.path() + "/" + name; }

    /// A site record for a folder (native path) or an address, with a new site's settings;
    /// adjust changes them before the record is written.
    std::string record_for(const std::string& address, const std::string& name = "site.rec",
                           const std::function<void(CSiteInfo&)>& adjust = {}) const
    {
        std::string model = address;
        if (address.rfind("http", 0) != 0)
            model = to_model_path(std::filesystem::canonical(address).string() + "/");
        CSiteInfo site;
        site.load_from_profile(model, 0, 1);
        if (adjust)
            adjust(site);
        CSiteMapError error;
        EXPECT_TRUE(CSiteRecordDoc(site).save(path(name), error)) << error.message;
        return path(name);
    }

    /// Runs the agent with the arguments after its program name. With a window, argument 3 is
    /// replaced by the address of a window of this process that records every message.
    /// while_running runs once the agent has started.
    CAgentRun run_agent(std::vector<std::string> arguments, bool with_window = false,
                        const std::function<void(CProcess&)>& while_running = {},
                        std::chrono::seconds limit = std::chrono::seconds(120))
    {
        CAgentRun run;
        HWND window = 0;
        if (with_window)
        {
            window = create_window(
                [&run](UINT msg, WPARAM wparam, LPARAM lparam)
                {
                    run.posted.push_back({msg, wparam, lparam});
                    return LRESULT{0};
                });
            if (arguments.size() > 3)
                arguments[3] = process_window_address(window);
        }
        std::vector<std::string> argv{SKIFFREL_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        CProcessOptions options;
        options.stdin_path = "/dev/null";
        options.stdout_path = "/dev/null";
        options.stderr_path = path("stderr.txt");
        CProcess process;
        if (!process.start(argv, options))
        {
            ADD_FAILURE() << "skiffrel could not be started";
            return run;
        }
        if (while_running)
            while_running(process);
        const bool ended =
            wait_while_pumping([&process] { return !process.is_running(); },
                               std::chrono::duration_cast<std::chrono::milliseconds>(limit));
        if (!ended)
        {
            ADD_FAILURE() << "skiffrel did not end in time";
            process.terminate();
        }
        // Datagrams sent just before the end are still on their way through the receiver.
        wait_while_pumping([] { return false; }, std::chrono::milliseconds(300));
        if (window != 0)
            destroy_window(window);
        run.code = process.exit_code();
        run.error_text = read_file(path("stderr.txt"));
        return run;
    }

private:
    CTestFolder m_home;
};
} // namespace agent_test
