// low_memory_heap.h: where large blocks come from when memory runs short. In low-memory mode
// they are carved from 4 MB views of temporary files (unlinked as soon as they are made, so the
// system deletes them when they are unmapped or the process ends), so the site model can grow
// past what memory and swap hold as long as the disk has room.
#pragma once

#include <cstddef>
#include <string>

/// Size of one region file and its view.
constexpr std::size_t kRegionFileBytes = 4u * 1024 * 1024;
/// At most this many region files per process.
constexpr int kMaxRegionFiles = 150;
/// A folder takes region files only with this much room left.
constexpr unsigned long long kRegionRoomBytes = 26'214'400;
/// Requests up to this many bytes are small blocks, which stay with the ordinary heap.
constexpr std::size_t kSmallBlockBytes = 480;

/// 0 normal, 1 low-memory mode, -1 shut down (after unmap_all_region_files).
int low_memory_state();
/// Set by the memory check: true enters low-memory mode, false returns to normal. No effect
/// once shut down. Blocks already taken stay where they are either way.
void set_low_memory_mode(bool on);

/// Allocation as the programs route it: a large request in low-memory mode comes from the arena,
/// anything else from malloc. Null when neither can serve it.
void* low_memory_allocate(std::size_t bytes);
/// Frees a block of either origin: its address decides where it goes back.
void low_memory_free(void* block);
/// Usable bytes of a block of either origin.
std::size_t low_memory_block_size(void* block);

/// Creates, maps and records one region file; null when 150 files exist, no folder has room, or
/// the file or view cannot be made.
void* map_region_file();
/// Unmaps the view with that base (its file goes with it) and clears the table entry.
void unmap_region_file(void* base);
/// Unmaps every region file and shuts the heap down; called once at process exit.
void unmap_all_region_files();
/// True when the address lies in a live region file's view.
bool in_region_file(const void* address);
/// The folder for region files: the process's private temporary folder when its file system has
/// room, else the first of the user's other temporary folders with room; false when none has.
bool choose_region_folder(std::string& folder);
/// True when the file system holding path has at least kRegionRoomBytes free for us.
bool drive_has_region_room(const std::string& path);

/// First-fit arena over region files, with lazy merging of free blocks. Header words are
/// pointer-sized and every block starts 16-byte aligned, as the default new alignment asks.
void* arena_alloc(std::size_t bytes);
void arena_free(void* block);
std::size_t arena_block_size(void* block);

/// Region files made so far (never decreases) and those still mapped.
int region_file_count();
int live_region_file_count();

/// Tests: the folder region files go to ("" returns to the rule above), the room figure a
/// folder is taken to have (0 returns to the real figure), and a fresh heap (every file unmapped,
/// the state normal, the count 0).
void set_region_folder_for_testing(const std::string& folder);
void set_region_room_for_testing(unsigned long long bytes);
void reset_low_memory_heap_for_testing();
