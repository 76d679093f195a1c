// Running out of memory in the framework, as our fixes to it have it: the code that asked gets
// std::bad_alloc, and what it was changing is left whole, never written or freed through a
// pointer it no longer owns. Each case fails the calling thread's allocations from a chosen one on.
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace
{
using zolvan::test::ScopedFailingAllocations;

TEST (AllocationFailure, aBlockThatCannotBeRemadeHoldsNothingAndIsFreedOnce)
{
    struct Way
    {
        const char* name;
        void (*remake) (juce::HeapBlock<char>&);
    };
    const Way ways[]{
        {"malloc", [] (juce::HeapBlock<char>& b)
         { b.malloc (64); }},
        {"calloc", [] (juce::HeapBlock<char>& b)
         { b.calloc (64); }},
        {"allocate", [] (juce::HeapBlock<char>& b)
         { b.allocate (64, false); }},
        {"allocate zeroed", [] (juce::HeapBlock<char>& b)
         { b.allocate (64, true); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        std::optional<juce::HeapBlock<char>> block (std::in_place, 16);
        auto threw = false, heldNothing = false;
        size_t doubleFrees = 0;
        {
            ScopedFailingAllocations failing (0);
            try
            {
                way.remake (*block);
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }
            heldNothing = block->get() == nullptr;
            block.reset();
            doubleFrees = failing.doubleFrees();
        }
        EXPECT_TRUE (threw);
        EXPECT_TRUE (heldNothing);
        EXPECT_EQ (doubleFrees, 0u);
    }
}

// An element whose copy allocates, and which counts what was made and what was destroyed; its
// destructor touches nothing else, so that destroying one never made shows only in the counts.
struct AllocatingCopy
{
    static inline int made = 0;
    static inline int destroyed = 0;

    AllocatingCopy() { ++made; }
    AllocatingCopy (const AllocatingCopy&)
    {
        // Called directly, the allocation function is not one a compiler may leave out.
        ::operator delete (::operator new (sizeof (int)));
        ++made;
    }
    AllocatingCopy& operator= (const AllocatingCopy&) = default;
    ~AllocatingCopy() { ++destroyed; }
};

TEST (AllocationFailure, anElementWhoseCopyThrowsIsNeitherCountedNorDestroyed)
{
    struct Way
    {
        const char* name;
        void (*add) (juce::Array<AllocatingCopy>&, const std::initializer_list<AllocatingCopy>&);
        size_t allowed;
        int added; // before the copy that throws
    };
    const Way ways[]{
        {"add", [] (juce::Array<AllocatingCopy>& a, const std::initializer_list<AllocatingCopy>& items)
         { a.add (*items.begin()); },
         0, 0},
        {"addArray", [] (juce::Array<AllocatingCopy>& a, const std::initializer_list<AllocatingCopy>& items)
         { a.addArray (items); },
         1, 1},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        AllocatingCopy::made = AllocatingCopy::destroyed = 0;
        {
            const std::initializer_list<AllocatingCopy> items{AllocatingCopy(), AllocatingCopy()};
            juce::Array<AllocatingCopy> array;
            array.ensureStorageAllocated (8); // so that only the copies allocate
            array.add (*items.begin());
            auto threw = false;
            {
                ScopedFailingAllocations failing (way.allowed);
                try
                {
                    way.add (array, items);
                }
                catch (const std::bad_alloc&)
                {
                    threw = true;
                }
            }
            EXPECT_TRUE (threw);
            EXPECT_EQ (array.size(), 1 + way.added);
        }
        EXPECT_EQ (AllocatingCopy::destroyed, AllocatingCopy::made);
    }
}

TEST (AllocationFailure, aThreadThatCannotBeSetUpThrowsToTheOneStartingIt)
{
    struct Waiting : juce::Thread
    {
        Waiting() :
            Thread ("waiting") {}
        void run() override
        {
            while (! threadShouldExit())
                wait (10);
        }
    };
    // A thread that has ended leaves what it was set up with to the next one to start, so
    // threads are started, and kept running, until one needs what only a failing allocation
    // would give it: more than this process ever ran at once.
    std::vector<std::unique_ptr<Waiting>> threads;
    threads.reserve (512);
    auto threw = false;
    while (! threw && threads.size() < 512)
    {
        auto& thread = threads.emplace_back (std::make_unique<Waiting>());
        ScopedFailingAllocations failing (0);
        try
        {
            thread->startThread();
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_TRUE (threw);
    EXPECT_FALSE (threads.back()->isThreadRunning());
    EXPECT_TRUE (threads.back()->startThread()); // and starts once memory is there
    for (auto& thread : threads)
        EXPECT_TRUE (thread->stopThread (10000));
}

TEST (AllocationFailure, textLayoutThrowsWhereMemoryRunsOut)
{
    // Left to right and right to left in one paragraph, so that the line has runs of both. Each
    // run lays out a text of its own, so that it makes what it needs rather than finding it in
    // the framework's caches of earlier texts; a text those caches hold comes after.
    const auto textNumbered = [] (size_t number)
    {
        juce::AttributedString text;
        text.append (juce::String::fromUTF8 ("Ratio \xd7\x99\xd7\x97\xd7\xa1 4:1 \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a ") + juce::String (number),
                     juce::FontOptions (14.0f));
        return text;
    };
    juce::TextLayout unfailed; // fonts are found here, not in the runs that fail
    unfailed.createLayout (textNumbered (0), 400.0f);
    ASSERT_GT (unfailed.getNumLines(), 0);

    // Every allocation in turn, until a run makes them all.
    auto thrown = 0;
    for (size_t allowed = 0;; ++allowed)
    {
        const auto text = textNumbered (allowed + 1);
        juce::TextLayout layout;
        auto threw = false;
        size_t failures = 0;
        {
            ScopedFailingAllocations failing (allowed);
            try
            {
                layout.createLayout (text, 400.0f);
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }
            failures = failing.failures();
        }
        if (failures == 0)
        {
            EXPECT_FALSE (threw);
            EXPECT_EQ (layout.getNumLines(), unfailed.getNumLines());
            break;
        }
        thrown += threw ? 1 : 0;
    }
    EXPECT_GT (thrown, 0);

    // A text the framework's cache of analysed texts holds already: a failed layout of it leaves
    // the cache whole, so that the next layout of it finds it there and lays it out as before.
    const auto known = textNumbered (0);
    for (size_t allowed = 0;; ++allowed)
    {
        juce::TextLayout layout;
        size_t failures = 0;
        {
            ScopedFailingAllocations failing (allowed);
            try
            {
                layout.createLayout (known, 400.0f);
            }
            catch (const std::bad_alloc&)
            {
            }
            failures = failing.failures();
        }
        juce::TextLayout again;
        again.createLayout (known, 400.0f);
        EXPECT_EQ (again.getNumLines(), unfailed.getNumLines());
        if (failures == 0)
            break;
    }
}
} // namespace
