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

/** While an instance lives, heap allocations fail as when memory runs out: operator new throws
    std::bad_alloc and malloc, calloc, realloc and aligned_alloc return null, from the
    (allowed + 1)th allocation on. Either the calling thread's fail, or each new thread's (one
    whose first allocation comes while the instance lives: a thread started meanwhile), each
    counted on its own; no other thread's, so the test machinery runs on. The test binary's own
    code (the framework is compiled into it) fails in every one of these functions; a module it
    loads (the plug-in) fails in operator new only, which it takes from the binary.
    A block the calling thread frees twice while the instance lives is counted, not freed again.
    One instance at a time. */
class ScopedFailingAllocations
{
public:
    enum class Threads
    {
        calling,
        started
    };

    explicit ScopedFailingAllocations (size_t allowed, Threads threads = Threads::calling);
    ~ScopedFailingAllocations();

    /** Allocations refused so far, on whichever threads fail. */
    size_t failures() const noexcept;

    /** Frees of a block the calling thread had already freed while the instance lived. */
    size_t doubleFrees() const noexcept;

    ScopedFailingAllocations (const ScopedFailingAllocations&) = delete;
    ScopedFailingAllocations& operator= (const ScopedFailingAllocations&) = delete;
};
} // namespace zolvan::test
