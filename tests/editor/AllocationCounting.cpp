/*
 * Replaces the C allocation functions for the whole program and forwards each call to glibc's own
 * entry points after noting its size. The tallies are thread-local, so start, stop and count
 * concern the calling thread alone, and what other threads allocate stays out of its numbers.
 */
#include "AllocationCounting.h"

#include <array>
#include <atomic>

extern "C"
{
    // glibc's internal names; calling malloc from its own replacement would recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
    thread_local bool counting = false;
    thread_local long allocations = 0;
    // A fixed array, because a growing container would allocate inside malloc. Past 64 entries
    // sizes are dropped, though count still rises.
    thread_local std::array<std::size_t, 64> large {};
    thread_local int numLarge = 0;

    void note (std::size_t size) noexcept
    {
        if (! counting)
            return;

        ++allocations;

        if (size >= (1u << 20) && numLarge < (int) large.size())
            large[(size_t) numLarge++] = size;
    }
}

extern "C"
{
    void* malloc (std::size_t size)
    {
        note (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        note (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note (size);
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note (size);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12;
    }
}

namespace allocation_counting
{
    void start()
    {
        allocations = 0;
        numLarge = 0;
        counting = true;
    }

    void stop() { counting = false; }
    long count() { return allocations; }

    std::vector<std::size_t> largeAllocations()
    {
        // Building the result allocates too, so counting pauses for it and then returns to its
        // earlier state.
        const auto wasCounting = counting;
        counting = false;
        std::vector<std::size_t> result (large.begin(), large.begin() + numLarge);
        counting = wasCounting;
        return result;
    }
}
