// monitor_credentials_test.cpp: the agent's stored HTTP log-on.
#include "agent/monitor_credentials.h"

#include "engine/io/internet_session.h"
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

namespace
{
class MonitorCredentials : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override
    {
        set_credentials_provider(nullptr);
        set_settings_store_for_testing(nullptr);
    }
};

TEST_F(MonitorCredentials, StoredScrambledAndOfferedToRefusedPages)
{
    std::string user, password;
    EXPECT_EQ(read_monitor_credentials(user, password), 0) << "nothing stored";
    EXPECT_TRUE(user.empty());

    ASSERT_TRUE(write_monitor_credentials("ann", "s3cret"));
    const std::string stored = app_profile().get_binary("MonitorSettings", "LogFile2");
    EXPECT_EQ(stored.size(), 6u);
    EXPECT_NE(stored, "s3cret") << "never in clear";
    EXPECT_EQ(read_monitor_credentials(user, password), 1);
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(password, "s3cret");

    install_monitor_credentials();
    user.clear();
    password.clear();
    EXPECT_TRUE(provide_credentials("http://h/a.html", user, password));
    EXPECT_EQ(password, "s3cret");

    // Another key reads other bytes: the key is a setting of its own.
    app_profile().write_string("MonitorSettings", "CredentialsKey", "another key");
    EXPECT_EQ(read_monitor_credentials(user, password), 1);
    EXPECT_NE(password, "s3cret");

    // A user name that is not there offers nothing.
    ASSERT_TRUE(write_monitor_credentials("", "pw"));
    EXPECT_FALSE(provide_credentials("http://h/a.html", user, password));
}
} // namespace
