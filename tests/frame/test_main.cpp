// The main of the GUI programs' window tests: a private settings database, XDG folders and
// socket folder for the run, the program's texts and settings key, then the wx test main of
// tests/app. SITE_TEST_PROGRAM names the program whose texts are loaded (plexarium unless the
// test program says otherwise); VORDA_TEST_ROOT tells the tests the run's folder.
#include "engine/io/internet_session.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#ifndef SITE_TEST_PROGRAM
#define SITE_TEST_PROGRAM "plexarium"
#endif

namespace
{
// Runs before main: every store, folder and socket the tests touch is the run's own.
struct CPrivateEnvironment
{
    CPrivateEnvironment()
    {
        char pattern[] = "/tmp/" SITE_TEST_PROGRAM "-gui-XXXXXX";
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
        ::setenv("VORDA_TEST_ROOT", base.c_str(), 1);
        ::setenv("VORDA_RESOURCES", SITE_BINARY_DIR "/resources", 0);
        testing::AddGlobalTestEnvironment(new CProgramStart);
    }

    // What the program's start-up does before any window exists; run once the tests start,
    // when every static object is built.
    class CProgramStart : public testing::Environment
    {
    public:
        void SetUp() override
        {
            load_program_strings(SITE_TEST_PROGRAM);
            app_profile().set_registry_key("Vorda");
            app_profile().set_profile_name("Vorda Plexarium");
            internet_global_init();
        }
    };
} g_environment;
} // namespace

#include "tests/app/test_main.cpp"
