/*
 * Checks that a profile maps its section and entry names to keys and values of a settings store
 * below "Software", its registry key and its profile name. The tests write through the profile and
 * read back both through it and straight from the store, so the layout is checked as well as the
 * round trip. Both names must be set before a write can succeed. The last test works on the store
 * shared by the whole process and has to put it back.
 */
#include "platform/profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using ::testing::ElementsAre;

TEST(Profile, SectionsLieBelowTheProgramKey)
{
    auto store = make_memory_settings_store();
    CProfile profile(store.get(), "", "");
    profile.set_registry_key("Vorda");
    profile.set_profile_name("Vorda Plexarium");
    EXPECT_EQ(profile.root_key(), "Software\\Vorda\\Vorda Plexarium");

    ASSERT_TRUE(profile.write_int("Settings", "NumThreads", 6));
    ASSERT_TRUE(profile.write_string("Settings\\GlobalDisplayDialog", "Left", "25"));
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    const std::string password("\x11\x00\x7f", 3);
    ASSERT_TRUE(profile.write_binary("Http", "ProxyPassword", password));

    EXPECT_EQ(store->key("Software\\Vorda\\Vorda Plexarium\\Settings").get_int("NumThreads", 0), 6);
    EXPECT_EQ(profile.get_int("SETTINGS", "numthreads", 4), 6);
    EXPECT_EQ(profile.get_string("Settings\\GlobalDisplayDialog", "Left"), "25");
    EXPECT_EQ(profile.get_binary("Http", "ProxyPassword"), password);
    EXPECT_THAT(profile.section_key("Settings").subkeys(), ElementsAre("GlobalDisplayDialog"));

    // Missing entries and entries of another type give the default.
    EXPECT_EQ(profile.get_int("Settings", "PageViewFilter", 14), 14);
    // The text "7" or "25" is not converted: the entry is a string, so the integer read gives the
    // default 7 and not 25.
    EXPECT_EQ(profile.get_int("Settings\\GlobalDisplayDialog", "Left", 7), 7);
    EXPECT_EQ(profile.get_string("Http", "ProxyAddress", "none"), "none");
    EXPECT_EQ(profile.get_binary("Settings", "NumThreads"), "");

    // A site's address from outside stays one segment of its section.
    const std::string section = "Sites\\" + settings_key_segment("http://host/a\\b");
    ASSERT_TRUE(profile.write_string(section, "SiteRoot", "http://host/"));
    // The backslash became %5C, so there is one key below "Sites". Unescaped, it would have split
    // the address into two levels.
    EXPECT_THAT(profile.section_key("Sites").subkeys(), ElementsAre("http://host/a%5Cb"));
    EXPECT_EQ(profile.get_string(section, "SiteRoot"), "http://host/");
}

TEST(Profile, WithoutBothNamesItKeepsNothing)
{
    auto store = make_memory_settings_store();
    CProfile profile(store.get(), "Vorda", "");
    EXPECT_EQ(profile.root_key(), "");
    EXPECT_FALSE(profile.write_int("Settings", "NumThreads", 6));
    EXPECT_EQ(profile.get_int("Settings", "NumThreads", 4), 4);
    // The refused write must not leave a key anywhere, not even at the root.
    EXPECT_THAT(store->key("").subkeys(), ::testing::IsEmpty());

    profile.set_profile_name("Vorda Plexarium");
    EXPECT_TRUE(profile.write_int("Settings", "NumThreads", 6));
}

TEST(Profile, AppProfileUsesTheProcessStore)
{
    set_settings_store_for_testing(make_memory_settings_store());
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    ASSERT_TRUE(app_profile().write_string("Settings", "AppPath", "C:\\opt\\vorda"));
    EXPECT_EQ(
        settings_store().key("Software\\Vorda\\Vorda Plexarium\\Settings").get_string("AppPath"),
        "C:\\opt\\vorda");
    // A second profile of the same names (another program's view) reads the same value.
    CProfile other(nullptr, "Vorda", "Vorda Plexarium");
    EXPECT_EQ(other.get_string("Settings", "AppPath"), "C:\\opt\\vorda");
    // The memory store must not stay in place for tests that run later in the same process.
    set_settings_store_for_testing(nullptr);
}

} // namespace
