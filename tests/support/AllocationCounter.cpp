#include "AllocationCounter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <new>

// The C allocation functions are reached through the linker (--wrap on the test binaries), so
// that the framework's blocks, which call std::malloc, can be failed too: replacing malloc
// itself would clash with the address sanitizer's own.
extern "C"
{
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);
    void* __real_aligned_alloc (std::size_t, std::size_t);
    void __real_free (void*);
    void* __wrap_malloc (std::size_t);
    void* __wrap_calloc (std::size_t, std::size_t);
    void* __wrap_realloc (void*, std::size_t);
    void* __wrap_aligned_alloc (std::size_t, std::size_t);
    void __wrap_free (void*);
}

namespace
{
thread_local bool countingAllocations = false;
thread_local size_t allocationCount = 0;

// Plain data, so that reading it on a thread's first allocation allocates nothing itself.
struct FailingThread
{
    bool calling = false;
    int generation = -1; // the scope for new threads that was armed at this thread's first allocation
    size_t allowed = 0;
    size_t made = 0;
    std::array<void*, 64> freed{};
    size_t nextFreed = 0;
};
thread_local FailingThread failingThread;

std::atomic<int> scopes{0};
std::atomic<int> startedThreadsScope{0}; // the armed scope for new threads, 0 when none
std::atomic<size_t> startedThreadsAllowed{0};
std::atomic<size_t> failureCount{0};
thread_local size_t doubleFreeCount = 0;

bool failsNow()
{
    auto& t = failingThread;
    if (t.generation < 0)
        t.generation = startedThreadsScope.load();
    const auto armedScope = startedThreadsScope.load();
    const auto started = armedScope != 0 && t.generation == armedScope;
    if (! t.calling && ! started)
        return false;
    if (t.made < (t.calling ? t.allowed : startedThreadsAllowed.load()))
    {
        ++t.made;
        return false;
    }
    failureCount.fetch_add (1);
    return true;
}

void* made (void* block)
{
    // A block handed out again is no longer a freed one.
    if (block != nullptr && failingThread.calling)
        std::replace (failingThread.freed.begin(), failingThread.freed.end(), block, static_cast<void*> (nullptr));
    return block;
}

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;
    const auto a = static_cast<std::size_t> (alignment);
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* __wrap_malloc (std::size_t size)
    {
        if (failsNow())
        {
            errno = ENOMEM;
            return nullptr;
        }
        return made (__real_malloc (size));
    }

    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        if (failsNow())
        {
            errno = ENOMEM;
            return nullptr;
        }
        return made (__real_calloc (count, size));
    }

    void* __wrap_realloc (void* block, std::size_t size)
    {
        // A realloc to nothing frees, and cannot fail.
        if (size != 0 && failsNow())
        {
            errno = ENOMEM;
            return nullptr;
        }
        return made (__real_realloc (block, size));
    }

    void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size)
    {
        if (failsNow())
        {
            errno = ENOMEM;
            return nullptr;
        }
        return made (__real_aligned_alloc (alignment, size));
    }

    void __wrap_free (void* block)
    {
        auto& t = failingThread;
        if (block != nullptr && t.calling)
        {
            if (std::find (t.freed.begin(), t.freed.end(), block) != t.freed.end())
            {
                ++doubleFreeCount;
                return;
            }
            t.freed[t.nextFreed++ % t.freed.size()] = block;
        }
        __real_free (block);
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace zolvan::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocationCount = 0;
    countingAllocations = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { countingAllocations = false; }

size_t ScopedAllocationCounter::allocations() const noexcept { return allocationCount; }

ScopedFailingAllocations::ScopedFailingAllocations (size_t allowed, Threads threads)
{
    failureCount = 0;
    doubleFreeCount = 0;
    // The thread that arms it is never a new one, even before its first allocation.
    if (failingThread.generation < 0)
        failingThread.generation = 0;
    failingThread.made = 0;
    failingThread.freed.fill (nullptr);
    if (threads == Threads::calling)
    {
        failingThread.allowed = allowed;
        failingThread.calling = true;
    }
    else
    {
        startedThreadsAllowed = allowed;
        startedThreadsScope = ++scopes;
    }
}

ScopedFailingAllocations::~ScopedFailingAllocations()
{
    failingThread.calling = false;
    startedThreadsScope = 0;
}

size_t ScopedFailingAllocations::failures() const noexcept { return failureCount; }

size_t ScopedFailingAllocations::doubleFrees() const noexcept { return doubleFreeCount; }
} // namespace zolvan::test
