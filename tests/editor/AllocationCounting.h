#pragma once

#include <cstddef>
#include <vector>

/** Counts the heap allocations this thread makes between start and stop. The
    program that includes AllocationCounting.cpp replaces malloc and friends, so
    JUCE's buffers and operator new are seen too. */
namespace allocation_counting
{
    void start();
    void stop();
    long count();
    /** Sizes of the allocations of at least a megabyte since start. */
    std::vector<std::size_t> largeAllocations();
}
