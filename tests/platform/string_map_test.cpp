#include "platform/string_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
template <class V> std::vector<std::string> keys_in_order(const CStringMap<V>& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

// The hash written out again, independently, as shifts over the bytes as signed numbers.
std::uint32_t reference_hash(const std::string& key)
{
    std::uint32_t h = 0;
    for (const unsigned char byte : key)
    {
        const int c = byte >= 128 ? static_cast<int>(byte) - 256 : static_cast<int>(byte);
        h = (h << 5) + h + static_cast<std::uint32_t>(c);
    }
    return h;
}

struct CCounted
{
    explicit CCounted(int& live) : m_live(&live) { ++*m_live; }
    CCounted(const CCounted& other) : m_live(other.m_live) { ++*m_live; }
    CCounted& operator=(const CCounted&) = default;
    ~CCounted() { --*m_live; }
    int* m_live;
};
} // namespace

TEST(StringMap, HashOverSignedBytes)
{
    const struct
    {
        std::string key;
        std::uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 97 * 33 + 98},
        {"\xe9", 4294967273u},            // -23 as unsigned
        {"a\xff", 97 * 33 - 1},           // 0xff counts as -1
        {"caf\xc3\xa9", 121001046u},      // ((99*33+97)*33+102)*33-61)*33-87
        {std::string("a\0", 2), 97 * 33}, // an embedded NUL is a byte like any other
        {"/index.html", 4121620970u},     // wraps past 2^32
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CStringMap<int>::hash(c.key), c.hash);
        EXPECT_EQ(reference_hash(c.key), c.hash);
    }
}

TEST(StringMap, OrderIsAscendingBucketsNewestFirst)
{
    // With 17 buckets: "ab" -> 1, "caf\xc3\xa9" -> 10, "a", "r" and "\xe9" -> 12, "b" -> 13,
    // "ba" -> 16.
    CStringMap<int> map(17);
    int n = 0;
    for (const char* key : {"a", "b", "r", "ab", "ba", "\xe9", "caf\xc3\xa9"})
        map.set(key, ++n);
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keys_in_order(map), (Keys{"ab", "caf\xc3\xa9", "\xe9", "r", "a", "b", "ba"}));

    map.set("a", 100); // assigning keeps the place
    EXPECT_EQ(keys_in_order(map), (Keys{"ab", "caf\xc3\xa9", "\xe9", "r", "a", "b", "ba"}));
    EXPECT_EQ(*map.find("a"), 100);

    EXPECT_TRUE(map.remove("r"));
    EXPECT_FALSE(map.remove("r"));
    EXPECT_EQ(keys_in_order(map), (Keys{"ab", "caf\xc3\xa9", "\xe9", "a", "b", "ba"}));
    map.set("r", 7); // a key inserted again is new: head of its bucket
    EXPECT_EQ(keys_in_order(map), (Keys{"ab", "caf\xc3\xa9", "r", "\xe9", "a", "b", "ba"}));
    EXPECT_EQ(map.size(), 7u);

    // A copy keeps the order, chains included.
    const CStringMap<int> copy(map);
    EXPECT_EQ(keys_in_order(copy), keys_in_order(map));
    EXPECT_EQ(copy.bucket_count(), 17u);
}

TEST(StringMap, LookupInsertAndRemove)
{
    CStringMap<std::string> map(17);
    EXPECT_EQ(map.find("x"), nullptr); // before any bucket exists
    EXPECT_FALSE(map.remove("x"));
    EXPECT_TRUE(map.empty());

    auto [value, inserted] = map.try_emplace("key", "first");
    EXPECT_TRUE(inserted);
    auto [again, inserted_again] = map.try_emplace("key", "second");
    EXPECT_FALSE(inserted_again);
    EXPECT_EQ(again, value);
    EXPECT_EQ(*value, "first");

    map["other"] += "grown"; // operator[] inserts an empty value
    EXPECT_EQ(*map.find("other"), "grown");

    // Lookup by a view that is only part of a longer text, and keys differing by a NUL.
    const std::string text = "keyboard";
    EXPECT_EQ(map.find(std::string_view(text).substr(0, 3)), value);
    map.set(std::string("key\0", 4), "nul");
    EXPECT_EQ(*map.find("key"), "first");
    EXPECT_EQ(*map.find(std::string_view("key\0", 4)), "nul");
    EXPECT_EQ(map.size(), 3u);
    EXPECT_TRUE(map.contains("other"));

    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(map.find("key"), nullptr);
    map.set("after", "clear");
    EXPECT_EQ(keys_in_order(map), std::vector<std::string>{"after"});
}

TEST(StringMap, EraseWhileIteratingAndValueLifetimes)
{
    int live = 0;
    {
        CStringMap<CCounted> map(5);
        for (int i = 0; i < 100; ++i)
            map.try_emplace("k" + std::to_string(i), live);
        EXPECT_EQ(live, 100);
        // Remove every key ending in an even digit while walking.
        std::vector<std::string> kept_expected;
        for (const auto& [key, value] : map)
        {
            if ((key.back() - '0') % 2 != 0)
                kept_expected.push_back(key);
        }
        for (auto it = map.begin(); it != map.end();)
            it = (it->first.back() - '0') % 2 == 0 ? map.erase(it) : std::next(it);
        EXPECT_EQ(keys_in_order(map), kept_expected);
        EXPECT_EQ(live, 50);
        EXPECT_EQ(map.size(), 50u);

        // Freed places are reused; moved-from and moved-to maps stay sound.
        for (int i = 0; i < 50; ++i)
            map.try_emplace("n" + std::to_string(i), live);
        CStringMap<CCounted> moved(std::move(map));
        EXPECT_EQ(moved.size(), 100u);
        EXPECT_TRUE(map.empty()); // NOLINT(bugprone-use-after-move): what a move leaves
        map = moved;              // copy-assign back
        EXPECT_EQ(live, 200);
        EXPECT_EQ(keys_in_order(map), keys_in_order(moved));
    }
    EXPECT_EQ(live, 0);

    // Move-assigning over a filled map of another bucket count.
    CStringMap<int> small(5);
    CStringMap<int> large(50023);
    small.set("a", 1);
    small.set("b", 2);
    large.set("c", 3);
    small = std::move(large);
    EXPECT_EQ(small.bucket_count(), 50023u);
    EXPECT_EQ(keys_in_order(small), std::vector<std::string>{"c"});
    EXPECT_TRUE(large.empty()); // NOLINT(bugprone-use-after-move): what a move leaves
    large.set("d", 4);
    large.set("e", 5);
    EXPECT_EQ(large.size(), 2u);
    EXPECT_EQ(keys_in_order(large).size(), 2u);
}

TEST(StringMap, MatchesReferenceModelUnderRandomOperations)
{
    // Few buckets make long chains; many buckets make the size the link graph has.
    const struct
    {
        std::size_t buckets;
        int keys;
        int steps;
    } runs[] = {{17, 2000, 20000}, {50023, 30000, 100000}};
    for (const auto& [buckets, key_count, steps] : runs)
    {
        SCOPED_TRACE(buckets);
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> length(0, 12);
        std::vector<std::string> pool;
        for (int i = 0; i < key_count; ++i)
        {
            std::string key(static_cast<std::size_t>(length(random)), '\0');
            for (char& c : key)
                c = static_cast<char>(byte(random));
            pool.push_back(std::move(key));
        }

        CStringMap<int> map(buckets);
        std::unordered_map<std::string, int> contents;
        std::vector<std::list<std::string>> order(buckets); // each bucket, head first
        std::unordered_map<std::string, int*> addresses;
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        std::uniform_int_distribution<int> operation(0, 9);
        for (int step = 0; step < steps; ++step)
        {
            const std::string& key = pool[pick(random)];
            std::list<std::string>& chain = order[reference_hash(key) % buckets];
            if (operation(random) < 7)
            {
                if (contents.find(key) == contents.end())
                    chain.push_front(key);
                contents[key] = step;
                int& stored = map.set(key, step);
                // A value keeps its address for as long as its entry lives.
                const auto known = addresses.find(key);
                if (known != addresses.end())
                {
                    ASSERT_EQ(known->second, &stored);
                }
                addresses[key] = &stored;
            }
            else
            {
                const bool present = contents.erase(key) > 0;
                if (present)
                    chain.remove(key);
                addresses.erase(key);
                ASSERT_EQ(map.remove(key), present);
            }
        }

        ASSERT_EQ(map.size(), contents.size());
        std::vector<std::string> expected;
        for (const auto& chain : order)
            expected.insert(expected.end(), chain.begin(), chain.end());
        ASSERT_EQ(keys_in_order(map), expected);
        for (const auto& [key, value] : contents)
        {
            const int* found = map.find(key);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, value);
        }
    }
}

namespace
{
// A record that holds its own key, as a graph node holds its path.
struct CKeyed
{
    std::string key;
    int value = 0;
};
struct CKeyOfRecord
{
    std::string_view operator()(const CKeyed* record) const { return record->key; }
    std::string_view operator()(const std::unique_ptr<CKeyed>& record) const { return record->key; }
};
using CKeyedMap = CStringMap<CKeyed*, CKeyOfRecord>;

std::vector<std::string> keys_in_order(const CKeyedMap& map)
{
    std::vector<std::string> keys;
    for (const CKeyed* record : map)
        keys.push_back(record->key);
    return keys;
}
} // namespace

TEST(StringMap, AMapKeyedOnItsValuesKeepsTheOrderOfStoredKeys)
{
    // The same operations on both forms leave the same order, so a map that keys on its
    // values may stand in for one that copies its keys.
    std::mt19937 random(777);
    std::uniform_int_distribution<int> pick(0, 3000);
    std::uniform_int_distribution<int> operation(0, 9);
    std::list<CKeyed> records; // stable addresses
    std::unordered_map<std::string, CKeyed*> live;
    CStringMap<int> stored(50023);
    CKeyedMap keyed(50023);
    for (int step = 0; step < 40000; ++step)
    {
        const std::string key = "/f" + std::to_string(pick(random) % 97) + "/p" +
                                std::to_string(pick(random)) + ".html";
        if (operation(random) < 7)
        {
            CKeyed& record = records.emplace_back(CKeyed{key, step});
            stored.set(key, step);
            // A new record of a known key takes the old one's place, as set does.
            CKeyed* const& in_map = keyed.set(&record);
            ASSERT_EQ(in_map, &record);
            live[key] = &record;
        }
        else
        {
            ASSERT_EQ(keyed.remove(key), stored.remove(key));
            live.erase(key);
        }
    }
    ASSERT_EQ(keyed.size(), stored.size());
    EXPECT_EQ(keys_in_order(keyed), keys_in_order(stored));
    for (const auto& [key, record] : live)
    {
        CKeyed* const* found = keyed.find(key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, record);
    }

    // insert leaves the entry of a known key alone; remove_value finds a value whose key
    // changed after it went in, and only that value.
    CKeyed first{"/a.html", 1};
    CKeyed second{"/a.html", 2};
    CKeyedMap small(17);
    EXPECT_TRUE(small.insert(&first).second);
    const auto [kept, inserted] = small.insert(&second);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(*kept, &first);
    first.key = "/b.html";
    EXPECT_FALSE(small.remove_value("/a.html", &second));
    EXPECT_TRUE(small.remove_value("/a.html", &first));
    EXPECT_TRUE(small.empty());
}

TEST(StringMap, AMapKeyedOnOwnedValuesDestroysThem)
{
    CStringMap<std::unique_ptr<CKeyed>, CKeyOfRecord> map(5);
    for (const char* key : {"/x", "/y", "/z"})
        map.insert(std::make_unique<CKeyed>(CKeyed{key, 0}));
    // A value whose key is there already is dropped by its owner, the map's one stays.
    auto duplicate = std::make_unique<CKeyed>(CKeyed{"/y", 9});
    EXPECT_FALSE(map.insert(std::move(duplicate)).second);
    ASSERT_NE(duplicate, nullptr); // NOLINT(bugprone-use-after-move): insert took nothing
    EXPECT_EQ((*map.find("/y"))->value, 0);
    EXPECT_TRUE(map.remove("/x"));
    EXPECT_EQ(map.size(), 2u);
    map.clear();
    EXPECT_TRUE(map.empty());
}
