// low_memory_new.cpp: routes the program's allocations through the low-memory heap, so that in
// low-memory mode large blocks come from region files. Linked into the programs only (an object
// library): the test programs keep the toolchain's allocator and its checks.
#include "platform/low_memory_heap.h"

#include <cstddef>
#include <new>

namespace
{
void* allocate_or_throw(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    for (;;)
    {
        if (void* block = low_memory_allocate(bytes))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}
} // namespace

void* operator new(std::size_t bytes)
{
    return allocate_or_throw(bytes);
}

void* operator new[](std::size_t bytes)
{
    return allocate_or_throw(bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate_or_throw(bytes);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate_or_throw(bytes);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete(void* block) noexcept
{
    low_memory_free(block);
}

void operator delete[](void* block) noexcept
{
    low_memory_free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    low_memory_free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    low_memory_free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    low_memory_free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    low_memory_free(block);
}
