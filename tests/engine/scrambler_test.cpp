// scrambler_test.cpp: the password scrambler and its keys.
#include "engine/storage/scrambler.h"

#include "platform/profile.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

namespace
{

// Only tests that read keys from the settings need this fixture. The plain TEST cases above hand
// their keys in directly or use the built-in ones.
class ScramblerSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store and the profile names are process-wide. A new store in memory for each test
        // keeps one test's written keys from reaching the next.
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override { set_settings_store_for_testing(nullptr); }
};

} // namespace

TEST(Scrambler, RepeatsShortKeyAndRestoresBytes)
{
    std::string bytes = "abcdefgh";
    xor_scramble("xy", bytes);
    ASSERT_EQ(bytes.size(), 8u);
    // The key starts over when it runs out: 'c' at index 2 meets 'x' again, because 2 % 2 is 0,
    // and 0x61 ^ 0x78 gives 0x19.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], static_cast<char>("abcdefgh"[i] ^ "xy"[i % 2])) << i;
    // XOR with the same key bytes undoes itself, so the second pass gives back the text.
    xor_unscramble("xy", bytes);
    EXPECT_EQ(bytes, "abcdefgh");
}

TEST(Scrambler, ByteEqualToKeyBecomesZeroAndLengthCoversIt)
{
    // 'k' meets 'k' at position 0 and gives a zero byte; the stored form keeps its length.
    const std::string stored = scramble_password("key", "kex");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], '\0');
    EXPECT_EQ(stored[1], '\0');
    // Here 'x' (0x78) meets 'y' (0x79), which leaves 1. The two bytes before it are zero, so code
    // that took the stored form for a C string would see nothing.
    EXPECT_NE(stored[2], '\0');
    EXPECT_EQ(unscramble_password("key", stored), "kex");
}

TEST(Scrambler, StoredFormThatUnscramblesToZeroIsCut)
{
    // A damaged value: "ab", a byte that unscrambles to zero, "cd".
    std::string stored = scramble_password("k", std::string("ab\0cd", 5));
    // The explicit length 5 above carries the zero and "cd" into the stored form. Unscrambling
    // stops at the first zero, so "cd" is lost.
    EXPECT_EQ(unscramble_password("k", stored), "ab");
}

TEST(Scrambler, EmptyKeyNeverStoresClearText)
{
    const std::string stored = scramble_password("", "secret");
    EXPECT_NE(stored, "secret");
    // An empty key falls back to the built-in current key, so both calls must give the same bytes.
    EXPECT_EQ(stored, scramble_password(builtin_current_scrambler_key(), "secret"));
}

TEST(Scrambler, BuiltinKeysHaveTheirLengths)
{
    EXPECT_EQ(builtin_current_scrambler_key().size(), kCurrentKeyLength);
    EXPECT_EQ(builtin_older_scrambler_key().size(), kOlderKeyLength);
    EXPECT_NE(builtin_current_scrambler_key().substr(0, 97), builtin_older_scrambler_key());
}

TEST(Scrambler, ShownPasswordIsSixAsterisks)
{
    // The mask shows whether there is a password, not how long it is; an empty password stays
    // empty.
    EXPECT_EQ(shown_password("x"), "******");
    EXPECT_EQ(shown_password("a much longer password"), "******");
    EXPECT_EQ(shown_password(""), "");
}

TEST_F(ScramblerSettings, KeysAreSettingsWithBuiltinDefaults)
{
    EXPECT_EQ(current_scrambler_key(), builtin_current_scrambler_key());
    EXPECT_EQ(older_scrambler_key(), builtin_older_scrambler_key());

    ASSERT_TRUE(app_profile().write_string("Settings", "PasswordKey", "site key"));
    ASSERT_TRUE(app_profile().write_string("Settings", "OldPasswordKey", "old key"));
    // The getters see a setting as soon as it is written, although both were already asked once
    // above.
    EXPECT_EQ(current_scrambler_key(), "site key");
    EXPECT_EQ(older_scrambler_key(), "old key");

    // An empty setting is no key: the built-in one stands.
    ASSERT_TRUE(app_profile().write_string("Settings", "PasswordKey", ""));
    EXPECT_EQ(current_scrambler_key(), builtin_current_scrambler_key());
}

TEST_F(ScramblerSettings, AnOverrideStandsBeforeTheSettingsUntilCleared)
{
    ASSERT_TRUE(app_profile().write_string("Settings", "PasswordKey", "site key"));
    EXPECT_FALSE(set_scrambler_keys_override("", "older")) << "an empty key is no key";
    EXPECT_EQ(current_scrambler_key(), "site key");

    // Length 8 counts the zero in the middle (3 + 1 + 4). Without it the string would end at
    // "cur".
    ASSERT_TRUE(set_scrambler_keys_override(std::string("cur\0rent", 8), "older"));
    EXPECT_EQ(current_scrambler_key(), std::string("cur\0rent", 8)) << "raw bytes kept";
    EXPECT_EQ(older_scrambler_key(), "older");

    // The fixture replaces only the store, so a test that sets an override has to clear it itself.
    clear_scrambler_keys_override();
    EXPECT_EQ(current_scrambler_key(), "site key");
    // No "OldPasswordKey" was written in this test, so the older key falls back to the built-in
    // one.
    EXPECT_EQ(older_scrambler_key(), builtin_older_scrambler_key());
}
