#pragma once

#include <atomic>
#include <cstddef>

namespace zolvan::test
{
/** Counts heap allocations made on the calling thread while an instance lives.
    The test binary replaces the global allocation functions to feed it. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    size_t allocations() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
} // namespace zolvan::test
