#include "platform/low_memory_heap.h"

#include "platform/folders.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Word = std::uintptr_t;
constexpr Word kInUse = 1;
constexpr std::size_t kHeaderBytes = sizeof(Word);
constexpr std::size_t kBlockAlignment = 16;

struct RegionFile
{
    int fd = -1;
    std::atomic<char*> base{nullptr};
};

std::mutex g_heap_lock;
std::atomic<int> g_state{0};
std::array<RegionFile, kMaxRegionFiles> g_regions;
std::atomic<int> g_region_count{0};
std::uint32_t g_last_name_tick = 0;
std::string g_folder_for_testing;
std::atomic<unsigned long long> g_room_for_testing{0};

// The two fixed header words of the circle; they lie outside every region and are always in use.
// Aligned so that a header sits 8 bytes below a 16-byte boundary, as every block header does.
struct alignas(16) FixedWords
{
    Word padding;
    Word first;
    Word pad2;
    Word second;
};
FixedWords g_fixed{};
Word* g_rover = nullptr;

Word* fixed_first()
{
    return &g_fixed.first;
}
Word* fixed_second()
{
    return &g_fixed.second;
}

Word* next_of(const Word* header)
{
    // The header's low two bits are flags; the rest is the next block's address.
    return reinterpret_cast<Word*>(*header & ~Word{3}); // NOLINT(performance-no-int-to-ptr)
}

bool is_free(const Word* header)
{
    return (*header & kInUse) == 0;
}

std::uint32_t millisecond_tick()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void set_up_circle()
{
    if (g_rover != nullptr)
        return;
    g_fixed.first = reinterpret_cast<Word>(fixed_second()) | kInUse;
    g_fixed.second = reinterpret_cast<Word>(fixed_first()) | kInUse;
    g_rover = fixed_first();
}

// Links a fresh region into the circle at its address position: its first word becomes a free
// block up to its last word, its last word an in-use block pointing on to what followed.
void link_region(char* base)
{
    auto* first = reinterpret_cast<Word*>(base + kHeaderBytes);
    auto* last = reinterpret_cast<Word*>(base + kRegionFileBytes - kHeaderBytes);
    // Regions follow the second fixed word in address order; the block before a region is
    // always a fixed word or the last word of another region, both in use, so the space between
    // regions is never handed out.
    Word* before = fixed_second();
    while (next_of(before) != fixed_first() && next_of(before) < first)
        before = next_of(before);
    Word* following = next_of(before);
    *first = reinterpret_cast<Word>(last);
    *last = reinterpret_cast<Word>(following) | kInUse;
    *before = reinterpret_cast<Word>(first) | kInUse;
}

// One walk of the circle from the rover; the block's address or null.
void* first_fit(std::size_t block_bytes)
{
    Word* start = g_rover;
    Word* block = start;
    do
    {
        if (is_free(block))
        {
            Word* next = next_of(block);
            while (next != fixed_first() && next != fixed_second() && is_free(next))
            {
                *block = *next; // the merged block keeps the free bit clear
                if (next == g_rover)
                    g_rover = block;
                if (next == start)
                    start = block;
                next = next_of(block);
            }
            if (next > block &&
                static_cast<std::size_t>(reinterpret_cast<char*>(next) -
                                         reinterpret_cast<char*>(block)) >= block_bytes)
            {
                auto* split = reinterpret_cast<Word*>(reinterpret_cast<char*>(block) + block_bytes);
                if (split < next)
                {
                    *split = reinterpret_cast<Word>(next);
                    *block = reinterpret_cast<Word>(split) | kInUse;
                }
                else
                {
                    *block = reinterpret_cast<Word>(next) | kInUse;
                }
                g_rover = split < next ? split : next;
                return reinterpret_cast<char*>(block) + kHeaderBytes;
            }
        }
        block = next_of(block);
    } while (block != start);
    return nullptr;
}

void* map_region_file_locked()
{
    const int count = g_region_count.load();
    if (count >= kMaxRegionFiles)
        return nullptr;
    std::string folder;
    if (!choose_region_folder(folder))
        return nullptr;
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt)
    {
        std::uint32_t tick = millisecond_tick();
        while (tick == g_last_name_tick)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            tick = millisecond_tick();
        }
        g_last_name_tick = tick;
        char name[16];
        std::snprintf(name, sizeof name, "%x.tmp", tick);
        const std::string path = folder + name;
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::unlink(path.c_str()); // the system deletes the file when the last user lets go
    }
    if (fd < 0)
        return nullptr;
    // Reserve the blocks now: a sparse file on a full disk would fault on first write instead.
    if (::posix_fallocate(fd, 0, static_cast<off_t>(kRegionFileBytes)) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    void* view = ::mmap(nullptr, kRegionFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
    {
        ::close(fd);
        return nullptr;
    }
    g_regions[static_cast<std::size_t>(count)].fd = fd;
    g_regions[static_cast<std::size_t>(count)].base.store(static_cast<char*>(view));
    g_region_count.store(count + 1);
    return view;
}

void unmap_entry(RegionFile& entry)
{
    char* base = entry.base.exchange(nullptr);
    if (base == nullptr)
        return;
    ::munmap(base, kRegionFileBytes);
    ::close(entry.fd);
    entry.fd = -1;
}
} // namespace

int low_memory_state()
{
    return g_state.load(std::memory_order_relaxed);
}

void set_low_memory_mode(bool on)
{
    // Called by every agent for every token: the plain load keeps the shared word's cache line
    // from bouncing between the cores when the mode stays as it is.
    if (g_state.load(std::memory_order_relaxed) == (on ? 1 : 0))
        return;
    int expected = on ? 0 : 1;
    g_state.compare_exchange_strong(expected, on ? 1 : 0, std::memory_order_relaxed);
}

bool drive_has_region_room(const std::string& path)
{
    const unsigned long long forced = g_room_for_testing.load();
    if (forced != 0)
        return forced >= kRegionRoomBytes;
    CDiskSpace space;
    return disk_space(path, space) && space.free_bytes >= kRegionRoomBytes;
}

bool choose_region_folder(std::string& folder)
{
    std::vector<std::string> candidates;
    if (!g_folder_for_testing.empty())
        candidates.push_back(g_folder_for_testing);
    else
    {
        candidates.push_back(temp_folder());
        candidates.push_back(user_data_folder());
    }
    for (std::string& candidate : candidates)
    {
        if (candidate.empty())
            continue;
        if (candidate.back() != '/')
            candidate.push_back('/');
        if (drive_has_region_room(candidate))
        {
            folder = candidate;
            return true;
        }
    }
    return false;
}

void* map_region_file()
{
    std::lock_guard lock(g_heap_lock);
    return map_region_file_locked();
}

void unmap_region_file(void* base)
{
    std::lock_guard lock(g_heap_lock);
    const int count = g_region_count.load();
    for (int i = 0; i < count; ++i)
        if (g_regions[static_cast<std::size_t>(i)].base.load() == base)
            unmap_entry(g_regions[static_cast<std::size_t>(i)]);
}

void unmap_all_region_files()
{
    std::lock_guard lock(g_heap_lock);
    const int count = g_region_count.load();
    for (int i = 0; i < count; ++i)
        unmap_entry(g_regions[static_cast<std::size_t>(i)]);
    g_state.store(-1);
}

bool in_region_file(const void* address)
{
    // Entries are only added, and a base is cleared only with its region: safe without the lock.
    const auto* p = static_cast<const char*>(address);
    const int count = g_region_count.load();
    for (int i = 0; i < count; ++i)
    {
        const char* base = g_regions[static_cast<std::size_t>(i)].base.load();
        if (base != nullptr && p >= base && p < base + kRegionFileBytes)
            return true;
    }
    return false;
}

void* arena_alloc(std::size_t bytes)
{
    if (g_state.load() == -1 || bytes > kRegionFileBytes - 4 * kHeaderBytes)
        return nullptr;
    set_up_circle();
    // The header and the bytes, rounded so that the next header keeps the alignment.
    const std::size_t block_bytes =
        (bytes + kHeaderBytes + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    for (;;)
    {
        if (void* found = first_fit(block_bytes))
            return found;
        if (void* found = first_fit(block_bytes)) // the first walk may have merged blocks
            return found;
        void* region = map_region_file_locked();
        if (region == nullptr)
            return nullptr;
        link_region(static_cast<char*>(region));
    }
}

void arena_free(void* block)
{
    if (g_state.load() == -1 || block == nullptr)
        return;
    auto* header = reinterpret_cast<Word*>(static_cast<char*>(block) - kHeaderBytes);
    *header &= ~kInUse;
}

std::size_t arena_block_size(void* block)
{
    if (g_state.load() == -1)
        return kRegionFileBytes;
    const auto* header = reinterpret_cast<const Word*>(static_cast<char*>(block) - kHeaderBytes);
    return static_cast<std::size_t>(reinterpret_cast<char*>(next_of(header)) -
                                    static_cast<char*>(block)) &
           ~std::size_t{3};
}

void* low_memory_allocate(std::size_t bytes)
{
    // Once shut down, new blocks come from malloc again: code that runs after the heap has been
    // shut down (late destructors) must still be able to allocate.
    if (bytes > kSmallBlockBytes && g_state.load(std::memory_order_relaxed) == 1)
    {
        std::lock_guard lock(g_heap_lock);
        if (void* block = arena_alloc(bytes))
            return block;
    }
    return std::malloc(bytes);
}

void low_memory_free(void* block)
{
    if (block == nullptr)
        return;
    if (in_region_file(block))
    {
        std::lock_guard lock(g_heap_lock);
        arena_free(block);
        return;
    }
    std::free(block);
}

std::size_t low_memory_block_size(void* block)
{
    if (in_region_file(block))
    {
        std::lock_guard lock(g_heap_lock);
        return arena_block_size(block);
    }
    return ::malloc_usable_size(block);
}

int region_file_count()
{
    return g_region_count.load();
}

int live_region_file_count()
{
    int live = 0;
    const int count = g_region_count.load();
    for (int i = 0; i < count; ++i)
        if (g_regions[static_cast<std::size_t>(i)].base.load() != nullptr)
            ++live;
    return live;
}

void set_region_folder_for_testing(const std::string& folder)
{
    std::lock_guard lock(g_heap_lock);
    g_folder_for_testing = folder;
}

void set_region_room_for_testing(unsigned long long bytes)
{
    g_room_for_testing.store(bytes);
}

void reset_low_memory_heap_for_testing()
{
    std::lock_guard lock(g_heap_lock);
    const int count = g_region_count.load();
    for (int i = 0; i < count; ++i)
        unmap_entry(g_regions[static_cast<std::size_t>(i)]);
    g_region_count.store(0);
    g_state.store(0);
    g_rover = nullptr;
    g_fixed = FixedWords{};
}
