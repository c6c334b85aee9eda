#pragma once

#include <atomic>
#include <cstddef>

/**
    Counts heap allocations made by the calling thread while a ScopedAllocationCount is alive.
    The test binary replaces the C allocator's entry points (and, under a sanitizer, which
    owns those, the global operator new) to feed it.
*/
namespace AllocationCounter
{
    void beginCounting() noexcept;
    /** Stops counting and returns the number of allocations seen since beginCounting. */
    std::size_t endCounting() noexcept;
}

struct ScopedAllocationCount
{
    ScopedAllocationCount() noexcept { AllocationCounter::beginCounting(); }
    ~ScopedAllocationCount() noexcept { if (! finished) AllocationCounter::endCounting(); }

    std::size_t finish() noexcept { finished = true; return AllocationCounter::endCounting(); }

    bool finished = false;
};
