// The application's start-up: the settings it reads before the document and the main window.
#include "app/plexarium_app.h"
#include "core/element.h"
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Stores one user extension in an in-memory settings store, runs load_start_settings and checks
// that the extension is then known with type 1 and listed.
TEST(PlexariumStart, ReadsTheUsersHTMLExtensionsAsTheAgentDoes)
{
    set_settings_store_for_testing(make_memory_settings_store());
    CProfile profile(nullptr, "Vorda", "Vorda Plexarium");
    profile.write_int("HTMLExtensions", "Items", 1);
    profile.write_string("HTMLExtensions", "EXT1", "xyzpage");
    init_extension_types();
    ASSERT_FALSE(is_known_extension("xyzpage"));

    load_start_settings();

    int type = 0;
    EXPECT_TRUE(find_extension_type("xyzpage", type));
    EXPECT_EQ(type, 1) << "a file of the user's extension is read as a page";
    EXPECT_EQ(html_extensions(), std::vector<std::string>{"xyzpage"});

    // The extension table, the list and the settings store outlive the test, so all three are put
    // back for the tests that follow.
    remove_extension_type("xyzpage");
    set_html_extensions({});
    set_settings_store_for_testing(nullptr);
}
} // namespace
