// The main of the scheduler window's tests: a private settings database, XDG folders and socket
// folder for the run, the scheduler's texts and settings key, then the wx test main of tests/app.
#include "engine/io/internet_session.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Runs before main: every store, folder and socket the tests touch is the run's own.
struct CPrivateEnvironment
{
    CPrivateEnvironment()
    {
        char pattern[] = "/tmp/sentix-gui-XXXXXX";
        const char* root = ::mkdtemp(pattern);
        if (root == nullptr)
            return;
        const std::string base = root;
        for (const char* sub : {"/data", "/config", "/run"})
            ::mkdir((base + sub).c_str(), 0700);
        ::setenv("VORDA_SETTINGS", (base + "/settings.db").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
        ::setenv("SENTIX_TEST_ROOT", base.c_str(), 1);
        ::setenv("VORDA_RESOURCES", SITE_BINARY_DIR "/resources", 0);
        testing::AddGlobalTestEnvironment(new CProgramStart);
    }

    class CProgramStart : public testing::Environment
    {
    public:
        void SetUp() override
        {
            load_program_strings("sentix");
            app_profile().set_registry_key("Vorda");
            app_profile().set_profile_name("Vorda Plexarium");
            internet_global_init();
        }
    };
} g_environment;
} // namespace

#include "tests/app/test_main.cpp"
