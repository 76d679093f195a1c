#include "processor/DelayRing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zolvan;

// The block step must be exactly the sample steps it stands for, wherever the write position sits
// in the ring and however the blocks' lengths compare with the delay and the capacity.
TEST (DelayRing, aBlockStepGivesWhatSampleStepsGive)
{
    struct Case
    {
        int maxDelay, delay;
        std::vector<int> blocks;
    };
    const Case cases[]{
        {7, 1, {3, 5, 8, 1, 13}},   // short delay, blocks wrapping a ring of 8
        {7, 7, {3, 5, 2, 16, 1}},   // the delay at capacity - 1, blocks shorter and longer
        {100, 60, {64, 64, 7, 64}}, // blocks shorter than the delay
        {30, 0, {5, 9}},            // no delay
        {5, 3, {40, 1, 2, 33}},     // blocks longer than the whole ring
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + " of " + std::to_string (c.maxDelay));
        DelayRing byBlock, bySample;
        byBlock.prepare (c.maxDelay);
        bySample.prepare (c.maxDelay);

        double next = 1.0;
        for (const auto length : c.blocks)
        {
            std::vector<double> in ((size_t) length), out ((size_t) length), expected ((size_t) length);
            for (auto& x : in)
                x = next++;
            for (size_t i = 0; i < in.size(); ++i)
                expected[i] = bySample.step (in[i], c.delay);
            byBlock.stepBlock (in.data(), out.data(), length, c.delay);
            ASSERT_EQ (out, expected);
            ASSERT_EQ (byBlock.writeIndex, bySample.writeIndex);
            ASSERT_EQ (byBlock.data, bySample.data);
        }
    }
}
