/*
 * Checks a heap that, in low-memory mode, places large blocks in mapped files already deleted from
 * their folder, and otherwise uses malloc. The tests compare what the heap reports with what the
 * kernel lists in /proc/self/maps. Heap state is global to the process, so the fixture resets it
 * around each test and also clears the simulated free room and folder.
 */
#include "platform/folders.h"
#include "platform/low_memory_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// "/<hex digits>.tmp (deleted)" at the end of a line of /proc/self/maps.
bool is_region_name(const std::string& line)
{
    constexpr std::string_view tail = ".tmp (deleted)";
    if (!line.ends_with(tail))
        return false;
    // Index just past the hex digits. For "/tmp/1a2b.tmp (deleted)" it points at the dot, so the
    // loop checks only "1a2b". An empty name is refused, and so are upper-case digits.
    const std::size_t end = line.size() - tail.size();
    const std::size_t slash = line.rfind('/', end);
    if (slash == std::string::npos || slash + 1 == end)
        return false;
    for (std::size_t i = slash + 1; i < end; ++i)
        if (!((line[i] >= '0' && line[i] <= '9') || (line[i] >= 'a' && line[i] <= 'f')))
            return false;
    return true;
}

// The region files this process has mapped, as /proc/self/maps names them.
std::vector<std::string> mapped_region_files()
{
    std::vector<std::string> names;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (const auto slash = line.find('/'); slash != std::string::npos && is_region_name(line))
            names.push_back(line.substr(slash));
    return names;
}

class LowMemoryHeap : public ::testing::Test
{
protected:
    void SetUp() override { reset_low_memory_heap_for_testing(); }
    void TearDown() override
    {
        reset_low_memory_heap_for_testing();
        set_region_room_for_testing(0);
        set_region_folder_for_testing("");
    }
};
} // namespace

TEST_F(LowMemoryHeap, LargeBlocksComeFromUnlinkedRegionFilesOnlyInLowMemoryMode)
{
    void* normal = low_memory_allocate(100'000);
    EXPECT_FALSE(in_region_file(normal));
    EXPECT_EQ(region_file_count(), 0);

    set_low_memory_mode(true);
    void* small = low_memory_allocate(64);
    void* large = low_memory_allocate(100'000);
    EXPECT_FALSE(in_region_file(small)) << "small blocks stay with the ordinary heap";
    ASSERT_TRUE(in_region_file(large));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 16, 0u);
    EXPECT_GE(low_memory_block_size(large), 100'000u);
    // Writing the whole block shows that the mapping is usable to its end; the last byte is read
    // back after the mode is switched off.
    std::memset(large, 0xAB, 100'000);

    // The file is named by the hexadecimal millisecond counter, lives in the private temporary
    // folder and is already gone from the folder.
    const auto files = mapped_region_files();
    ASSERT_EQ(files.size(), 1u);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(files[0].rfind(temp_folder(), 0), 0u) << files[0];

    // Back to normal: new blocks come from malloc, the old one stays valid and frees.
    set_low_memory_mode(false);
    void* later = low_memory_allocate(100'000);
    EXPECT_FALSE(in_region_file(later));
    EXPECT_EQ(static_cast<unsigned char*>(large)[99'999], 0xAB);
    // This block is freed with the mode off, so freeing has to go by where the block lies and not
    // by the current mode.
    low_memory_free(large);
    low_memory_free(later);
    low_memory_free(small);
    low_memory_free(normal);
}

TEST_F(LowMemoryHeap, FirstFitMergesAdjacentFreeBlocks)
{
    set_low_memory_mode(true);
    std::vector<void*> blocks;
    blocks.reserve(4);
    for (int i = 0; i < 4; ++i)
        blocks.push_back(arena_alloc(1000));
    // Fill the rest of the region so that the only room left is what we free.
    void* rest = arena_alloc(kRegionFileBytes - 4 * std::size_t{1008} - 64);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(region_file_count(), 1);
    arena_free(blocks[1]);
    arena_free(blocks[2]);
    // Neither hole of about 1000 bytes could hold 2000 on its own, so getting the address of
    // blocks[1] back needs both.
    EXPECT_EQ(arena_alloc(2000), blocks[1]) << "the two freed neighbours were merged";
    arena_free(blocks[0]);
    EXPECT_EQ(arena_alloc(1000), blocks[0]) << "a freed block's place is reused";
    EXPECT_EQ(region_file_count(), 1);
}

TEST_F(LowMemoryHeap, NoRoomAndTheFileLimitRefuseARegion)
{
    // One byte below the required room, the largest value that must still be refused.
    set_region_room_for_testing(kRegionRoomBytes - 1);
    std::string folder;
    EXPECT_FALSE(choose_region_folder(folder));
    set_low_memory_mode(true);
    EXPECT_EQ(arena_alloc(1000), nullptr);
    void* fallback = low_memory_allocate(1000);
    EXPECT_NE(fallback, nullptr) << "the program falls back to malloc";
    EXPECT_FALSE(in_region_file(fallback));
    low_memory_free(fallback);

    // Zero lifts the simulated limit. No region was mapped while room was short, so the loop can
    // use the full allowance.
    set_region_room_for_testing(0);
    for (int i = 0; i < kMaxRegionFiles; ++i)
        ASSERT_NE(map_region_file(), nullptr) << i;
    EXPECT_EQ(map_region_file(), nullptr) << "the 151st region file";
    EXPECT_EQ(live_region_file_count(), kMaxRegionFiles);

    unmap_all_region_files();
    EXPECT_EQ(low_memory_state(), -1);
    EXPECT_TRUE(mapped_region_files().empty());
    EXPECT_EQ(arena_alloc(1000), nullptr);
    // The address of a local variable lies in no region; the expected answer for it is the size of
    // a whole region file.
    EXPECT_EQ(arena_block_size(&folder), kRegionFileBytes);
    set_low_memory_mode(true);
    EXPECT_EQ(low_memory_state(), -1) << "the memory check cannot wake a shut-down heap";
}
