/*
 * Holds the SQLite and the memory store to one contract, then checks what only the SQLite file
 * has: permissions, reopening, damage, locks, links and sharing between processes. Contract tests
 * get their store from a maker function, so each of them runs once for each kind. For the sharing
 * test the program starts copies of itself, which write to one file and exit during static
 * initialisation, before any test. Tests of the process-wide store change the environment first
 * and then drop the current store, because the path is read when the store is next opened.
 */
#include "platform/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A private temporary folder, removed with everything in it.
class CTempDir
{
public:
    CTempDir()
    {
        // An empty TMPDIR counts as unset. Otherwise the folder would be made directly below the
        // root.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/settings_test.XXXXXX";
        // On failure the path stays empty, and the destructor then removes nothing. A test can
        // check for the empty path.
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~CTempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    // Two copies would both remove the same folder, the first one while the other is still in use.
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The check is of the EXPECT kind because the ASSERT kind cannot be used in a function that
// returns a value. A failed open thus returns null, and a caller that goes on to use the store has
// to check it.
std::unique_ptr<CSettingsStore> open_store(const std::string& file)
{
    std::string error;
    auto store = open_sqlite_settings_store(file, error);
    EXPECT_TRUE(store) << error;
    return store;
}

std::vector<std::string> names_of(const std::vector<CSettingsValueInfo>& infos)
{
    std::vector<std::string> names;
    names.reserve(infos.size());
    for (const auto& info : infos)
        names.push_back(info.name);
    return names;
}

// Sets an environment variable for the scope and puts the old value back.
class CEnvGuard
{
public:
    // Only the pointer to the name is kept, so the name must outlive the guard; the tests pass
    // literals. The old value is copied, since a later setenv may invalidate what getenv returned.
    CEnvGuard(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    // An empty optional leads to a null pointer and so to unsetenv: a variable that did not exist
    // before is removed again, not left empty.
    ~CEnvGuard() { set(m_old ? m_old->c_str() : nullptr); }
    CEnvGuard(const CEnvGuard&) = delete;
    CEnvGuard& operator=(const CEnvGuard&) = delete;
    void set(const char* value)
    {
        if (value)
            ::setenv(m_name, value, 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Gives the nine permission bits, or -1 when the file cannot be examined, which no expected mode
// can equal. stat follows links, so for a link this is the mode of its target.
int mode_of(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// --- the child writer of the multi-process test ----------------------------------------------
//
// The test program starts itself again with VORDA_SETTINGS_CHILD set; such a copy runs only the
// writer loop below, before GoogleTest starts, and ends with 0 when every write succeeded.

constexpr int kChildWrites = 200;
constexpr const char* kCounterKey = "Software\\Vorda\\Shared";

// Returns the exit status of the child: 0 only if each write succeeded. Messages go to stderr
// because no test framework is running yet to report them.
int run_child_writer(const char* id)
{
    const char* file = std::getenv("VORDA_SETTINGS");
    std::string error;
    auto store = file ? open_sqlite_settings_store(file, error) : nullptr;
    if (!store)
    {
        std::fprintf(stderr, "child %s: open failed: %s\n", id, error.c_str());
        return 1;
    }
    CSettingsKey shared = store->key(kCounterKey);
    CSettingsKey own = store->key(std::string("Software\\Vorda\\Writers\\Child") + id);
    for (int i = 0; i < kChildWrites; ++i)
    {
        // The batch must begin before the counter is read. Were the read outside it, two processes
        // could both read 5 and both write 6, and one update would be lost.
        CSettingsBatch batch = store->begin_batch();
        const int count = shared.get_int("Counter", 0);
        // The value read is also stored under the child's own key, in the same batch. The parent
        // later uses these records to prove that no two batches saw the same count.
        if (!shared.set_int("Counter", count + 1) ||
            !own.set_int("Batch" + std::to_string(i), count) || !batch.commit())
        {
            std::fprintf(stderr, "child %s: batch %d failed\n", id, i);
            return 1;
        }
        // A single write outside a batch takes its own transaction.
        if (!own.set_string("Plain" + std::to_string(i), std::to_string(i)))
        {
            std::fprintf(stderr, "child %s: plain write %d failed\n", id, i);
            return 1;
        }
    }
    return 0;
}

// Without an id, or with an empty one, this returns and the tests run as usual. With an id it does
// not return: the process exits with the writer's result.
int run_child_writer_if_asked()
{
    const char* id = std::getenv("VORDA_SETTINGS_CHILD");
    if (!id || !*id)
        return 0;
    std::exit(run_child_writer(id));
}

// The initialiser is what matters, not the value: it runs before main. The constants the writer
// uses are constexpr and so are ready at that time.
[[maybe_unused]] const int g_child_writer = run_child_writer_if_asked();

// --- the contract every store keeps ----------------------------------------------------------

struct StoreMaker
{
    const char* name;
    // A plain function pointer, which gets the test's temporary folder. A store without a file may
    // ignore it.
    std::unique_ptr<CSettingsStore> (*make)(const std::string& dir);
};

// GoogleTest finds this function by argument-dependent lookup and prints the name; otherwise it
// would show the bytes of the structure.
void PrintTo(const StoreMaker& maker, std::ostream* out)
{
    *out << maker.name;
}

std::unique_ptr<CSettingsStore> make_sqlite_store_in_temp_dir(const std::string& dir)
{
    return open_store(dir + "/settings.db");
}

std::unique_ptr<CSettingsStore> make_memory_store(const std::string&)
{
    return make_memory_settings_store();
}

// Each test of this fixture starts with an empty store of the kind named by the parameter, so no
// test depends on what another one wrote.
class SettingsStoreContract : public ::testing::TestWithParam<StoreMaker>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.path().empty());
        m_store = GetParam().make(m_dir.path());
        ASSERT_TRUE(m_store);
    }

    // The folder is declared before the store, so the store is destroyed first and has closed its
    // file when the folder is removed.
    CTempDir m_dir;
    std::unique_ptr<CSettingsStore> m_store;
};

TEST_P(SettingsStoreContract, NamesCompareWithoutCase)
{
    auto& store = *m_store;
    store.key("Software\\Vorda\\Vorda Plexarium\\Settings").set_int("NumThreads", 6);
    EXPECT_EQ(store.key("software\\vorda\\vorda plexarium\\settings").get_int("numthreads", 4), 6);

    // Empty segments are skipped: a trailing or doubled "\" names the same key.
    EXPECT_EQ(
        store.key("\\SOFTWARE\\\\Vorda\\Vorda Plexarium\\Settings\\").get_int("NumThreads", 4), 6);

    // Only ASCII letters fold: "É" and "é" are different names.
    CSettingsKey key = store.key("Software\\Vorda");
    ASSERT_TRUE(key.set_string("\xC3\x89t\xC3\xA9", "upper"));
    ASSERT_TRUE(key.set_string("\xC3\xA9t\xC3\xA9", "lower"));
    // In UTF-8 the two capitals and small letters are C3 89 and C3 A9. The lookups change only the
    // ASCII "t" to "T", which must still match, while the differing second byte keeps the two
    // values apart.
    EXPECT_EQ(key.get_string("\xC3\x89T\xC3\xA9"), "upper");
    EXPECT_EQ(key.get_string("\xC3\xA9T\xC3\xA9"), "lower");
}

TEST_P(SettingsStoreContract, NamesKeepTheirFirstSpelling)
{
    auto& store = *m_store;
    ASSERT_TRUE(store.key("Software\\Vorda\\Vorda Plexarium\\Settings").set_int("NumThreads", 6));
    // This write reaches the value made above and changes its number to 7, but neither the keys
    // nor the value take on the new spelling.
    ASSERT_TRUE(store.key("SOFTWARE\\VORDA\\vorda plexarium\\SETTINGS").set_int("NUMTHREADS", 7));

    EXPECT_THAT(store.key("").subkeys(), ElementsAre("Software"));
    EXPECT_THAT(store.key("software").subkeys(), ElementsAre("Vorda"));
    EXPECT_THAT(store.key("software\\vorda").subkeys(), ElementsAre("Vorda Plexarium"));
    const auto values = store.key("software\\vorda\\vorda plexarium\\settings").values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "NumThreads");
    EXPECT_EQ(values[0].type, SettingsType::Int);
    EXPECT_EQ(store.key("Software\\Vorda\\Vorda Plexarium\\Settings").get_int("NumThreads", 0), 7);
}

TEST_P(SettingsStoreContract, SubkeysInNameOrderAndValuesInCreationOrder)
{
    auto& store = *m_store;
    // The last two names reach below "beta" and "Alpha", so they must add nothing to the list of
    // direct subkeys.
    for (const char* name : {"beta", "Gamma", "Alpha", "delta", "beta\\inner", "Alpha\\x\\y"})
        ASSERT_TRUE(store.key(std::string("Sites\\") + name).create()) << name;
    // The order ignores case. By plain byte values "Gamma" would come before "beta", since
    // capitals sort before small letters.
    EXPECT_THAT(store.key("Sites").subkeys(), ElementsAre("Alpha", "beta", "delta", "Gamma"));
    EXPECT_THAT(store.key("Sites\\beta").subkeys(), ElementsAre("inner"));
    EXPECT_THAT(store.key("Sites\\delta").subkeys(), IsEmpty());
    EXPECT_THAT(store.key("Sites\\missing").subkeys(), IsEmpty());

    CSettingsKey aliases = store.key("Sites\\Alpha\\aliases");
    for (const char* name : {"zeta", "Alpha", "mu"})
        ASSERT_TRUE(aliases.set_string(name, name));
    ASSERT_TRUE(aliases.set_string("ZETA", "again")); // overwriting keeps the place
    EXPECT_THAT(names_of(aliases.values()), ElementsAre("zeta", "Alpha", "mu"));
    ASSERT_TRUE(aliases.delete_value("alpha"));
    ASSERT_TRUE(aliases.set_int("ALPHA", 1)); // written anew: at the end, in its new spelling
    EXPECT_THAT(names_of(aliases.values()), ElementsAre("zeta", "mu", "ALPHA"));
    EXPECT_EQ(aliases.get_string("zeta"), "again");
}

TEST_P(SettingsStoreContract, DeleteKeyTakesItsWholeSubtreeAndNothingElse)
{
    auto& store = *m_store;
    ASSERT_TRUE(store.key("Sites\\a").set_int("Own", 1));
    ASSERT_TRUE(store.key("Sites\\a\\realms\\r1").set_string("Username", "ann"));
    ASSERT_TRUE(store.key("Sites\\a\\exclude_paths").set_string("number", "0"));
    // Neighbours whose names sort right around "a\" and "a]".
    const char* neighbours[] = {"a b", "ab", "a[", "a^", "a]x", "a_", "A0"};
    // The backslash is 0x5C, between "[" (0x5B) and "]" (0x5D), so these keys lie close to the
    // subtree on both sides. Deleting by the bare prefix "a" would also take "ab", and a range one
    // character too wide would take "a[" or "a]x".
    for (const char* name : neighbours)
        ASSERT_TRUE(store.key(std::string("Sites\\") + name).set_int("Kept", 1)) << name;

    // The other spelling must reach the same key, and its subkeys go with it at every depth.
    EXPECT_TRUE(store.delete_key("SITES\\A"));
    EXPECT_FALSE(store.key_exists("Sites\\a"));
    EXPECT_FALSE(store.key_exists("Sites\\a\\realms"));
    EXPECT_FALSE(store.key_exists("Sites\\a\\realms\\r1"));
    EXPECT_EQ(store.key("Sites\\a\\realms\\r1").get_string("Username", "none"), "none");
    EXPECT_EQ(store.key("Sites\\a").get_int("Own", 0), 0);
    for (const char* name : neighbours)
        EXPECT_EQ(store.key(std::string("Sites\\") + name).get_int("Kept", 0), 1) << name;

    // Writing again below a deleted key builds it afresh.
    ASSERT_TRUE(store.key("Sites\\a\\realms\\r2").set_string("Username", "bob"));
    EXPECT_THAT(store.key("Sites\\a").subkeys(), ElementsAre("realms"));
    EXPECT_THAT(store.key("Sites\\a\\realms").subkeys(), ElementsAre("r2"));

    // Deleting what is not there counts as success, since the wanted result already holds. The
    // root is refused, and "\\" means the root too because empty segments are skipped.
    EXPECT_TRUE(store.delete_key("Sites\\never there"));
    EXPECT_FALSE(store.delete_key(""));
    EXPECT_FALSE(store.delete_key("\\"));
    EXPECT_TRUE(store.key_exists("Sites"));
}

TEST_P(SettingsStoreContract, ValuesReadBackByTypeOrGiveTheDefault)
{
    CSettingsKey key = m_store->key("Software\\Vorda\\Vorda Plexarium\\Http");
    // The length 5 is given because the value contains zero bytes; this shows that binary data is
    // kept by length and not cut at the first zero.
    const std::string password("\x01\x00\xff\x00z", 5);
    ASSERT_TRUE(key.set_binary("ProxyPassword", password));
    ASSERT_TRUE(key.set_binary("Empty", ""));
    ASSERT_TRUE(key.set_string("ProxyAddress", "proxy:8080"));
    ASSERT_TRUE(key.set_string("Exceptions", ""));
    ASSERT_TRUE(key.set_int("Low", INT32_MIN));
    ASSERT_TRUE(key.set_int("High", INT32_MAX));

    EXPECT_EQ(key.get_binary("proxypassword"), password);
    // An empty binary value is a value of its own: it must not give way to the default, and it
    // keeps its type.
    EXPECT_EQ(key.get_binary("Empty", "default"), "");
    EXPECT_EQ(key.value_type("Empty"), SettingsType::Binary);
    EXPECT_EQ(key.get_string("ProxyAddress", "x"), "proxy:8080");
    EXPECT_EQ(key.get_string("Exceptions", "x"), ""); // present but empty is not missing
    EXPECT_TRUE(key.has_value("Exceptions"));
    EXPECT_EQ(key.get_int("Low", 0), INT32_MIN);
    EXPECT_EQ(key.get_int("High", 0), INT32_MAX);

    // Missing values and keys, and values of another type, give the default.
    EXPECT_EQ(key.get_int("Missing", 42), 42);
    EXPECT_EQ(key.get_string("Missing", "dflt"), "dflt");
    EXPECT_EQ(key.get_binary("Missing", "raw"), "raw");
    EXPECT_EQ(key.value_type("Missing"), SettingsType::None);
    // Types are not converted into each other. Even binary and string, which both hold bytes, give
    // the default when read as the other.
    EXPECT_EQ(key.get_int("ProxyAddress", 42), 42);
    EXPECT_EQ(key.get_string("High", "dflt"), "dflt");
    EXPECT_EQ(key.get_binary("ProxyAddress", "raw"), "raw");
    EXPECT_EQ(key.get_string("ProxyPassword", "dflt"), "dflt");
    EXPECT_EQ(m_store->key("No\\Such\\Key").get_int("X", 3), 3);
    EXPECT_FALSE(m_store->key("No\\Such\\Key").exists());

    // A write of another type replaces the value, type and all.
    ASSERT_TRUE(key.set_int("ProxyAddress", 5));
    EXPECT_EQ(key.value_type("proxyaddress"), SettingsType::Int);
    // The old text must not survive beside the number, so a string read now gives its default.
    EXPECT_EQ(key.get_string("ProxyAddress", "gone"), "gone");

    EXPECT_TRUE(key.delete_value("PROXYPASSWORD"));
    EXPECT_FALSE(key.has_value("ProxyPassword"));
    EXPECT_TRUE(key.delete_value("ProxyPassword")); // already gone
    EXPECT_TRUE(m_store->key("No\\Such\\Key").delete_value("X"));
    EXPECT_FALSE(m_store->key("No\\Such\\Key").exists()); // a delete creates nothing
}

TEST_P(SettingsStoreContract, WritesCreateEveryKeyAbove)
{
    auto& store = *m_store;
    EXPECT_FALSE(store.key_exists("Software"));
    // One write three levels down makes the two keys above it as well. Without them the value
    // would exist below keys that no listing shows.
    ASSERT_TRUE(store.key("Software\\Vorda\\Scheduling Information").set_int("Count", 0));
    EXPECT_TRUE(store.key_exists("SOFTWARE"));
    EXPECT_TRUE(store.key_exists("software\\vorda"));
    EXPECT_TRUE(store.key_exists("")); // the root always exists
    ASSERT_TRUE(store.key("Software\\Empty").create());
    EXPECT_TRUE(store.key_exists("Software\\Empty"));
    EXPECT_THAT(store.key("Software\\Empty").values(), IsEmpty());
    EXPECT_TRUE(store.key("Software\\Empty").create()); // creating an existing key is fine

    // The name passed to subkey may hold several segments, which are appended to the path of the
    // key it is called on.
    CSettingsKey sub = store.key("Software").subkey("Vorda\\Scheduling Information");
    EXPECT_EQ(sub.path(), "Software\\Vorda\\Scheduling Information");
    EXPECT_TRUE(sub.has_value("count"));
}

TEST_P(SettingsStoreContract, NamesOverTheRegistryLimitNameNothing)
{
    auto& store = *m_store;
    // The limit itself is still allowed and one character more is not, so the pair checks both
    // sides of the boundary.
    const std::string longest(kMaxSettingsKeyName, 'k');
    const std::string too_long(kMaxSettingsKeyName + 1, 'k');
    EXPECT_TRUE(store.key("Sites\\" + longest).set_int("V", 1));
    EXPECT_EQ(store.key("Sites\\" + longest).get_int("V", 0), 1);
    EXPECT_FALSE(store.key("Sites\\" + too_long).set_int("V", 1));
    EXPECT_FALSE(store.key("Sites\\" + too_long).create());
    EXPECT_FALSE(store.key("Sites\\" + too_long).exists());
    // A subkey of an unusable key is unusable as well. If the bad segment were dropped instead,
    // the write would land in "Sites\\x".
    EXPECT_FALSE(store.key("Sites\\" + too_long).subkey("x").set_int("V", 1));
    EXPECT_EQ(store.key("Sites\\" + too_long).get_int("V", 7), 7);
    // Only the longest allowed name is listed: the refused writes left no key behind, neither
    // whole nor cut short.
    EXPECT_THAT(store.key("Sites").subkeys(), ElementsAre(longest));

    const std::string long_value(kMaxSettingsValueName + 1, 'v');
    EXPECT_FALSE(store.key("Sites").set_string(long_value, "x"));
    EXPECT_EQ(store.key("Sites").get_string(long_value, "dflt"), "dflt");
}

TEST_P(SettingsStoreContract, BatchStoresWholeOrNothing)
{
    auto& store = *m_store;
    CSettingsKey list = store.key("Sites\\a\\servers");
    ASSERT_TRUE(list.set_string("number", "1"));
    {
        CSettingsBatch batch = store.begin_batch();
        // The deletion belongs to the batch just as the writes do, so the rollback must also bring
        // back the value "1" stored before it.
        ASSERT_TRUE(store.delete_key("Sites\\a\\servers"));
        ASSERT_TRUE(list.set_string("number", "2"));
        ASSERT_TRUE(list.set_string("0", "x"));
        EXPECT_EQ(list.get_string("0"), "x"); // the batch reads its own writes
    }                                         // ended without commit: rolled back
    EXPECT_EQ(list.get_string("number"), "1");
    EXPECT_FALSE(list.has_value("0"));

    {
        CSettingsBatch batch = store.begin_batch();
        ASSERT_TRUE(list.set_string("number", "2"));
        ASSERT_TRUE(list.set_string("0", "x"));
        {
            CSettingsBatch inner = store.begin_batch(); // joins the outer batch
            ASSERT_TRUE(list.set_string("1", "y"));
            // The inner commit does not end the outer batch: the outer one is still open
            // afterwards, and its own commit succeeds.
            EXPECT_TRUE(inner.commit());
        }
        EXPECT_TRUE(batch.commit());
        EXPECT_FALSE(batch.commit()); // already ended
    }
    EXPECT_EQ(list.get_string("number"), "2");
    EXPECT_EQ(list.get_string("1"), "y");

    // One failed write makes the whole batch fail, and the writes before it are undone.
    {
        CSettingsBatch batch = store.begin_batch();
        ASSERT_TRUE(list.set_string("number", "3"));
        // A name of 300 characters is over the limit, so this write fails. The caller ignores the
        // failure here on purpose, and the batch has to remember it until the commit.
        EXPECT_FALSE(store.key(std::string(300, 'x')).set_int("V", 1));
        EXPECT_FALSE(list.set_string("2", "z")); // the batch is lost: nothing more is written
        EXPECT_FALSE(batch.commit());
    }
    EXPECT_EQ(list.get_string("number"), "2");
    EXPECT_FALSE(list.has_value("2"));

    // An inner batch that rolls back takes the outer one with it.
    {
        CSettingsBatch batch = store.begin_batch();
        ASSERT_TRUE(list.set_string("number", "4"));
        // The temporary batch joins the open one and is rolled back at once. The outer commit must
        // then fail, as part of the work it stood for is gone.
        store.begin_batch().rollback();
        EXPECT_FALSE(batch.commit());
    }
    EXPECT_EQ(list.get_string("number"), "2");

    ASSERT_TRUE(list.set_string("number", "5")); // the store works on after a failed batch
    EXPECT_EQ(list.get_string("number"), "5");
}

TEST_P(SettingsStoreContract, BatchesFromManyThreadsLoseNoUpdate)
{
    auto& store = *m_store;
    constexpr int kThreads = 4;
    constexpr int kIncrements = 100;
    // The threads only count failures, and the main thread checks the total after joining them.
    // The counter is atomic because several threads may raise it at the same time.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                CSettingsKey counter = store.key("Shared");
                CSettingsKey own = store.key("Thread" + std::to_string(t));
                for (int i = 0; i < kIncrements; ++i)
                {
                    // The batch has to keep other threads out from the read to the commit.
                    // Otherwise two threads could read the same count and the total would fall
                    // short of 400.
                    CSettingsBatch batch = store.begin_batch();
                    const int count = counter.get_int("Counter", 0);
                    if (!counter.set_int("Counter", count + 1) || !batch.commit())
                        ++failures;
                    // A write and a read outside the batch, mixed in between the batches of other
                    // threads. V0 is written in the first round with the value 0 and not changed
                    // afterwards, so each later read must give 0.
                    if (!own.set_int("V" + std::to_string(i), i) || own.get_int("V0", -1) != 0)
                        ++failures;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Four threads with 100 increments each must give exactly 400; a lost update would make it
    // less.
    EXPECT_EQ(store.key("Shared").get_int("Counter", 0), kThreads * kIncrements);
    EXPECT_EQ(store.key("Thread3").values().size(), static_cast<std::size_t>(kIncrements));
}

TEST_P(SettingsStoreContract, OutsideNameStaysOneSegment)
{
    auto& store = *m_store;
    const std::string realm = "Intranet\\Staff Only";
    // "%20" is not one of the escapes the segment function makes, so the address is stored as it
    // is written.
    CSettingsKey site = store.key("Sites").subkey(settings_key_segment("http://host:81/a%20b"));
    ASSERT_TRUE(
        site.subkey("realms").subkey(settings_key_segment(realm)).set_string("Username", "ann"));
    EXPECT_THAT(store.key("Sites").subkeys(), ElementsAre("http://host:81/a%20b"));
    const auto realms = site.subkey("realms").subkeys();
    ASSERT_EQ(realms.size(), 1u);
    // The realm holds a backslash, yet it is listed as a single key, and its text comes back in
    // full from the escaped name.
    EXPECT_EQ(settings_key_segment_text(realms[0]), realm);
}

// The last argument turns the maker's name into the end of the test name, so a failure shows
// whether the Sqlite or the Memory store broke the contract.
INSTANTIATE_TEST_SUITE_P(All, SettingsStoreContract,
                         ::testing::Values(StoreMaker{"Sqlite", &make_sqlite_store_in_temp_dir},
                                           StoreMaker{"Memory", &make_memory_store}),
                         [](const auto& maker) { return std::string(maker.param.name); });

// --- key segments ----------------------------------------------------------------------------

TEST(SettingsKeySegment, EscapesOnlyWhatWouldSplitOrMislead)
{
    // Each pair is checked in both directions. In "%2\\" the percent sign starts no escape and
    // stays, and the backslash gives "%5C". The result "%2%5C" reads back correctly because "%2%"
    // is not an escape either.
    const struct
    {
        const char* text;
        const char* segment;
    } cases[] = {
        {"http://host/path", "http://host/path"},
        {"http://host/a%20b", "http://host/a%20b"}, // other escapes stay as they are
        {"Staff\\Only", "Staff%5COnly"},
        {"\\\\", "%5C%5C"},
        {"%5C", "%255C"}, // text that reads like an escape is escaped itself
        {"%5c", "%255c"},
        {"%25", "%2525"},
        {"%%5C", "%%255C"},
        {"%2\\", "%2%5C"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(settings_key_segment(c.text), c.segment);
        EXPECT_EQ(settings_key_segment_text(c.segment), c.text);
        // This is the point of the escaping: a segment without a backslash cannot be split into
        // two keys.
        EXPECT_EQ(std::string(settings_key_segment(c.text)).find('\\'), std::string::npos);
    }
}

TEST(SettingsKeySegment, RoundTripsEveryShortText)
{
    // Every text of up to four characters from the ones that matter.
    const std::string alphabet = "%\\25Cc";
    // The six characters give 1 + 6 + 36 + 216 + 1296 = 1555 texts, with the empty one included.
    std::vector<std::string> texts{""};
    for (int length = 1; length <= 4; ++length)
    {
        // The size is fixed before the loop because the loop appends to the same vector. Elements
        // are reached by index, since an append may move the storage.
        const std::size_t first = texts.size();
        for (std::size_t i = 0; i < first; ++i)
        {
            // Only texts of the previous length are extended. Extending the shorter ones again
            // would add duplicates.
            if (texts[i].size() != static_cast<std::size_t>(length - 1))
                continue;
            for (char c : alphabet)
                texts.push_back(texts[i] + c);
        }
    }
    for (const auto& text : texts)
    {
        const std::string segment = settings_key_segment(text);
        ASSERT_EQ(segment.find('\\'), std::string::npos) << text;
        ASSERT_EQ(settings_key_segment_text(segment), text) << text;
    }
}

// --- the SQLite file -------------------------------------------------------------------------

TEST(SqliteSettingsStore, FileAndFoldersArePrivate)
{
    CTempDir dir;
    const std::string file = dir.path() + "/config/vorda/settings.db";
    auto store = open_store(file);
    ASSERT_TRUE(store);
    // The write makes sure that the -wal and -shm files exist beside the database. They can hold
    // or index the same settings, so their modes matter as much as that of the file.
    ASSERT_TRUE(store->key("Software\\Vorda").set_int("X", 1));
    // Both missing folders are created by the open, and each must be closed to others, not only
    // the last one.
    EXPECT_EQ(mode_of(dir.path() + "/config"), 0700);
    EXPECT_EQ(mode_of(dir.path() + "/config/vorda"), 0700);
    EXPECT_EQ(mode_of(file), 0600);
    EXPECT_EQ(mode_of(file + "-wal"), 0600);
    EXPECT_EQ(mode_of(file + "-shm"), 0600);

    // A file left readable by others is tightened when opened.
    store.reset();
    // The store was closed first, so the wider mode is met by a new open and not by one that has
    // already set the mode.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    store = open_store(file);
    EXPECT_EQ(mode_of(file), 0600);
}

TEST(SqliteSettingsStore, ReopenedFileKeepsNamesOrderAndValues)
{
    CTempDir dir;
    const std::string file = dir.path() + "/settings.db";
    {
        auto store = open_store(file);
        ASSERT_TRUE(store);
        // The store ends with this block, so the reads below can come only from the file.
        CSettingsKey key = store->key("Software\\Vorda\\Vorda Plexarium\\Settings");
        ASSERT_TRUE(key.set_string("History-1", "/b"));
        ASSERT_TRUE(key.set_string("History-0", "/a"));
        ASSERT_TRUE(key.set_binary("Raw", std::string("\0\1", 2)));
    }
    auto store = open_store(file);
    ASSERT_TRUE(store);
    CSettingsKey key = store->key("SOFTWARE\\vorda\\VORDA PLEXARIUM\\settings");
    // "History-1" was written first and stays first, which shows that the file keeps the order of
    // creation. Sorted by name, "History-0" would lead.
    EXPECT_THAT(names_of(key.values()), ElementsAre("History-1", "History-0", "Raw"));
    EXPECT_EQ(key.get_string("history-0"), "/a");
    EXPECT_EQ(key.get_binary("raw"), std::string("\0\1", 2));
    EXPECT_THAT(store->key("Software\\Vorda").subkeys(), ElementsAre("Vorda Plexarium"));
}

TEST(SqliteSettingsStore, BadFilesGiveAnError)
{
    CTempDir dir;
    const std::string garbage = dir.path() + "/garbage.db";
    {
        std::ofstream out(garbage, std::ios::binary);
        // 512 times 15 characters makes 7,680 bytes, far more than a database header, so the file
        // is refused for its content and not for being too short.
        for (int i = 0; i < 512; ++i)
            out << "not a database ";
    }
    const std::string blocked = dir.path() + "/plain-file";
    std::ofstream(blocked) << "x";

    // Four ways to fail: a file that is no database, a path below a plain file, a folder in place
    // of a file, and an empty path. Each must give null and a message.
    for (const std::string& path : {garbage, blocked + "/settings.db", dir.path(), std::string()})
    {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(open_sqlite_settings_store(path, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(SqliteSettingsStore, ThreeProcessesShareTheFile)
{
    CTempDir dir;
    const std::string file = dir.path() + "/settings.db";
    char exe[4096] = {};
    // readlink does not end the text with a zero. The array starts zeroed and one byte is held
    // back, so the result is terminated even when the path is cut.
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);

    // The children race to create the file too, as three programs starting at once would.
    std::vector<pid_t> children;
    for (int id = 0; id < 3; ++id)
    {
        std::vector<std::string> env_texts;
        for (char** e = environ; *e; ++e)
        {
            const std::string entry = *e;
            // The prefix covers both variables used below. Entries inherited under these names
            // would stand before the new ones, and a lookup could find the old value first.
            if (entry.rfind("VORDA_SETTINGS", 0) != 0)
                env_texts.push_back(entry);
        }
        env_texts.push_back("VORDA_SETTINGS_CHILD=" + std::to_string(id));
        env_texts.push_back("VORDA_SETTINGS=" + file);
        std::vector<char*> envp;
        envp.reserve(env_texts.size());
        // The pointers lead into the strings of env_texts, so that vector must be complete by now:
        // a later append could move the strings and leave the pointers dangling.
        for (auto& entry : env_texts)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // The filter excludes every test. Should a copy get as far as running GoogleTest, it would
        // run nothing and so could not start further copies.
        std::string filter = "--gtest_filter=-*";
        char* argv[] = {exe, filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()), 0);
        children.push_back(pid);
    }
    // The waiting begins only when all three are running. Waiting inside the loop above would run
    // them one after another and they would not compete for the file.
    for (const pid_t pid : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WIFEXITED comes first because the exit status has a meaning only for a child that exited
        // and was not killed by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    auto store = open_store(file);
    ASSERT_TRUE(store);
    // Three children with 200 batches each must bring the counter to exactly 600.
    EXPECT_EQ(store->key(kCounterKey).get_int("Counter", 0), 3 * kChildWrites);
    // Every count was seen by exactly one batch: no two read the same value.
    std::vector<int> seen(std::size_t{3} * kChildWrites, 0);
    for (int id = 0; id < 3; ++id)
    {
        CSettingsKey own = store->key("Software\\Vorda\\Writers\\Child" + std::to_string(id));
        // Each child left 200 "Batch" and 200 "Plain" values under its own key, 400 in all.
        EXPECT_EQ(own.values().size(), static_cast<std::size_t>(2 * kChildWrites));
        for (int i = 0; i < kChildWrites; ++i)
        {
            const int count = own.get_int("Batch" + std::to_string(i), -1);
            // The check comes before the index is used: a missing value reads as -1 and would
            // otherwise write outside the vector.
            ASSERT_TRUE(count >= 0 && count < 3 * kChildWrites) << count;
            ++seen[static_cast<std::size_t>(count)];
            EXPECT_EQ(own.get_string("Plain" + std::to_string(i)), std::to_string(i));
        }
    }
    // The counts 0 to 599 must each have been read once. A number read by two batches would leave
    // 2 in its place and 0 in another.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 3 * kChildWrites);
}

// A file of 1,000 values over some dozens of pages, closed so that it is all in the file.
std::string bytes_of(const std::string& file)
{
    // Binary mode and stream iterators that do not skip blanks give the bytes exactly as stored,
    // which the comparisons of damaged files depend on.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

constexpr const char* kManyKey = "Software\\Vorda\\Many";
constexpr int kManyValues = 1000;

std::string many_value(int i)
{
    // Value 27, for example, is a hundred times "b" followed by "27". The number makes each value
    // different, so a value read from the wrong place cannot pass as the right one.
    return std::string(100, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

void write_many_values(const std::string& file)
{
    auto store = open_store(file);
    ASSERT_TRUE(store);
    // One batch makes this a single transaction instead of a thousand. It is declared after the
    // store and so ends before the store closes.
    CSettingsBatch batch = store->begin_batch();
    CSettingsKey key = store->key(kManyKey);
    for (int i = 0; i < kManyValues; ++i)
        ASSERT_TRUE(key.set_string("V" + std::to_string(i), many_value(i)));
    ASSERT_TRUE(batch.commit());
}

// Overwrites one page in the middle of the file, header and all, as a bad sector or a torn
// copy would; returns the file's damaged bytes.
std::string damage_a_page(const std::string& file)
{
    constexpr std::size_t kPage = 4096;
    std::string bytes = bytes_of(file);
    EXPECT_GE(bytes.size(), 20 * kPage);
    // The integer divisions round down to a page start: 25 pages of 4096 bytes give page 12, at
    // byte 49,152. Whole pages before and after it stay intact.
    const std::size_t at = (bytes.size() / kPage / 2) * kPage;
    for (std::size_t i = 0; i < kPage && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<char>(0x5a + i % 7);
    // The temporary stream is flushed and closed at the end of the statement, so the damage is in
    // the file when the function returns.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

TEST(SqliteSettingsStore, ADamagedFileIsRefusedAndLeftAsItIs)
{
    CTempDir dir;
    const std::string file = dir.path() + "/settings.db";
    write_many_values(file);
    const std::string damaged = damage_a_page(file);

    std::string error;
    EXPECT_EQ(open_sqlite_settings_store(file, error), nullptr);
    // The message must name the file as well as the damage, so that a user knows which file to
    // look after.
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_EQ(bytes_of(file), damaged) << "the damaged file was written to";

    // The process's store then runs on defaults and can say why.
    CEnvGuard settings_env("VORDA_SETTINGS", file.c_str());
    // Passing null drops the store in use. The next call of settings_store opens the file that the
    // environment names at that time, here the damaged one.
    set_settings_store_for_testing(nullptr);
    EXPECT_EQ(settings_store().error(), error);
    EXPECT_FALSE(settings_store().key(kManyKey).set_string("V1", "new"));
    // The store is dropped before the file is compared, so that anything written while closing it
    // would be noticed too.
    set_settings_store_for_testing(nullptr);
    EXPECT_EQ(bytes_of(file), damaged);
}

// Damage that appears while the store is open (another program, the disk): a read that meets
// it fails, it is not taken for a missing value, and nothing is written from then on.
TEST(SqliteSettingsStore, DamageFoundByAReadStopsEveryWrite)
{
    CTempDir dir;
    const std::string file = dir.path() + "/settings.db";
    write_many_values(file);
    auto store = open_store(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->error(), "");
    // The store is open during this, so its check at opening cannot find the damage; only a later
    // read can.
    const std::string damaged = damage_a_page(file);
    // Another program's write makes the store drop the pages it has cached.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version=1", nullptr, nullptr, nullptr), SQLITE_OK);

    CSettingsKey key = store->key(kManyKey);
    int right = 0;
    int lost = 0;
    for (int i = 0; i < kManyValues; ++i)
    {
        // Each read must give either the right value or the default. Any third result would mean
        // that damaged bytes were passed on as a setting.
        const std::string value = key.get_string("V" + std::to_string(i), "default");
        if (value == many_value(i))
            ++right;
        else
        {
            EXPECT_EQ(value, "default");
            ++lost;
        }
    }
    // If the damaged page held none of the values, the checks below would prove nothing, so the
    // test insists that at least one was lost.
    EXPECT_GT(lost, 0) << "the damaged page was never read";
    EXPECT_EQ(right + lost, kManyValues);
    EXPECT_TRUE(store->is_damaged());
    EXPECT_NE(store->error().find("damaged"), std::string::npos) << store->error();

    // A read-then-write, and a plain write, of an undamaged value are refused alike.
    {
        CSettingsBatch batch = store->begin_batch();
        // The read is there for its place in the batch: the count-then-write pattern must be
        // refused just like a write on its own.
        key.get_string("V0");
        EXPECT_FALSE(key.set_string("V0", "changed"));
        EXPECT_FALSE(batch.commit());
    }
    EXPECT_FALSE(store->key("Software\\Vorda").set_int("Other", 1));
    store.reset();
    sqlite3_close_v2(other);
    const std::string after = bytes_of(file);
    // The offset used below is at most half the damaged size, so this check keeps substr within
    // the text, where it would otherwise throw.
    ASSERT_GE(after.size(), damaged.size() / 2);
    // The damaged page itself stays as it was found.
    const std::size_t at = (damaged.size() / 4096 / 2) * 4096;
    // Only this page is compared. The other connection changed the file header, so the file as a
    // whole may differ from the earlier bytes.
    EXPECT_EQ(after.substr(at, 4096), damaged.substr(at, 4096));
}

// A store that does not work is told of at the start, and the file is left as it is: damaged,
// or held by another program's lock (the wait for it is the store's busy time-out).
TEST(SqliteSettingsStore, AStoreThatCannotBeUsedIsToldOf)
{
    CTempDir dir;
    const std::string file = dir.path() + "/settings.db";
    write_many_values(file);
    CEnvGuard settings_env("VORDA_SETTINGS", file.c_str());
    set_settings_store_for_testing(nullptr);
    // An empty text means that the store works. This first call sets the measure for the two
    // failures that follow.
    EXPECT_EQ(settings_store_problem(), "");

    {
        SCOPED_TRACE("held by another program's lock");
        // The open store is dropped first, so that the next call has to open the file while the
        // lock is held.
        set_settings_store_for_testing(nullptr);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // EXCLUSIVE takes the lock at once. A plain BEGIN would wait for the first access, and
        // nothing would be held when the store is opened.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto started = std::chrono::steady_clock::now();
        const std::string problem = settings_store_problem();
        // The busy time-out may pass, but the call must come back. The bound turns an endless wait
        // for the lock into a failed test.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        EXPECT_NE(problem.find(file), std::string::npos) << problem;
        EXPECT_NE(problem.find("default settings"), std::string::npos) << problem;
        EXPECT_FALSE(settings_store().key(kManyKey).set_string("V1", "lost"));
        // The lock has to go before the next block, which rewrites the same file and expects
        // damage, not a lock, as the reason.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(other);
    }
    {
        SCOPED_TRACE("damaged");
        // The order matters: the old store is closed, the page is damaged, and only then does the
        // next call open the file and find it.
        set_settings_store_for_testing(nullptr);
        const std::string damaged = damage_a_page(file);
        const std::string problem = settings_store_problem();
        EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;
        EXPECT_FALSE(settings_store().key(kManyKey).set_string("V1", "lost"));
        set_settings_store_for_testing(nullptr);
        EXPECT_EQ(bytes_of(file), damaged);
    }
    // This runs before the guard restores the environment, so the next test opens its store by the
    // path that is valid then.
    set_settings_store_for_testing(nullptr);
}

TEST(SqliteSettingsStore, ModesAreNeverSetThroughALink)
{
    CTempDir dir;
    const std::string real = dir.path() + "/kept-elsewhere.db";
    // The returned store is a temporary and closes at once. The file then exists and is not in use
    // when its mode is changed.
    ASSERT_TRUE(open_store(real));
    // 0640 differs from the 0600 that the store gives its own files, so a change made through the
    // link would show.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = dir.path() + "/settings.db";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    {
        auto store = open_store(link);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->key("Software\\Vorda").set_int("X", 5));
    }
    EXPECT_EQ(mode_of(real), 0640) << "the mode went through the link";
    // The write through the link must have reached the real file: a link is followed for the data,
    // only its target's mode is left alone.
    EXPECT_EQ(open_store(real)->key("Software\\Vorda").get_int("X", 0), 5);

    // A link that leads nowhere is refused: the file would be made with any mode.
    const std::string dangling = dir.path() + "/dangling.db";
    ASSERT_EQ(::symlink((dir.path() + "/missing.db").c_str(), dangling.c_str()), 0);
    std::string error;
    EXPECT_EQ(open_sqlite_settings_store(dangling, error), nullptr);
    EXPECT_FALSE(error.empty());
    // The refusal must come before the target is created, not after it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing.db"));
}

// --- the process's store ---------------------------------------------------------------------

TEST(SettingsStoreDefault, OpensTheFileNamedByTheEnvironment)
{
    CTempDir dir;
    // The folder "sub" does not exist yet, so the open has to create it as well as the file.
    const std::string file = dir.path() + "/sub/settings.db";
    CEnvGuard settings_env("VORDA_SETTINGS", file.c_str());
    EXPECT_EQ(default_settings_path(), file);
    set_settings_store_for_testing(nullptr);
    EXPECT_TRUE(settings_store().key("Software\\Vorda").set_int("X", 3));
    EXPECT_EQ(mode_of(file), 0600);
    EXPECT_EQ(settings_store().error(), "");

    // A file that cannot be opened: every read gives its default and every write fails.
    const std::string blocked = dir.path() + "/plain-file";
    std::ofstream(blocked) << "x";
    // The guard still remembers the value from before the test, so setting the variable again does
    // not change what is restored at the end.
    settings_env.set((blocked + "/settings.db").c_str());
    set_settings_store_for_testing(nullptr);
    EXPECT_FALSE(settings_store().key("Software\\Vorda").set_int("X", 4));
    EXPECT_EQ(settings_store().key("Software\\Vorda").get_int("X", 9), 9);
    // The program running on defaults can say why.
    EXPECT_NE(settings_store().error().find(blocked), std::string::npos)
        << settings_store().error();
    {
        CSettingsBatch batch = settings_store().begin_batch();
        // Even a batch without any write must fail to commit here, or a caller would believe that
        // its settings were stored.
        EXPECT_FALSE(batch.commit());
    }
    set_settings_store_for_testing(nullptr);

    // The variable has to be unset from here on, because it takes precedence over HOME and
    // XDG_CONFIG_HOME.
    settings_env.set(nullptr);
    CEnvGuard home_env("HOME", "/home/ann");
    CEnvGuard config_env("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(default_settings_path(), "/home/ann/.config/vorda/settings.db");
    const struct
    {
        const char* config_home;
        const char* path;
    } kConfigHomes[] = {
        {"/srv/ann-config", "/srv/ann-config/vorda/settings.db"},
        {"/srv/ann-config/", "/srv/ann-config/vorda/settings.db"},
        {"", "/home/ann/.config/vorda/settings.db"},
        {"relative/config", "/home/ann/.config/vorda/settings.db"},
    };
    for (const auto& c : kConfigHomes)
    {
        config_env.set(c.config_home);
        // A slash at the end is not doubled. An empty or relative XDG_CONFIG_HOME is ignored, and
        // the path falls back to ".config" below HOME.
        EXPECT_EQ(default_settings_path(), c.path) << "XDG_CONFIG_HOME=" << c.config_home;
    }
    // The file the environment names still comes first.
    settings_env.set(file.c_str());
    EXPECT_EQ(default_settings_path(), file);
}

} // namespace
