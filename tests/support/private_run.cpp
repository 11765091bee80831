#include "tests/support/private_run.h"

#include "engine/io/internet_session.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Weak, so that a test program for another program's windows gives its own name.
__attribute__((weak)) const char* test_program_name()
{
    return "plexarium";
}

namespace
{
// What the program's start-up does before any window exists; run once the tests start.
class CProgramStart : public testing::Environment
{
public:
    void SetUp() override
    {
        load_program_strings(test_program_name());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
        internet_global_init();
    }
};
} // namespace

void start_private_run()
{
    std::string pattern = std::string("/tmp/") + test_program_name() + "-gui-XXXXXX";
    const char* root = ::mkdtemp(pattern.data());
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
