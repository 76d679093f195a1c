#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

using namespace zolvan;
using namespace zolvan::test;

namespace
{
/** Every parameter to a pseudo-random value, as a host's automation would do each block (a bare
    setValue would leave the values the processor reads where they were). */
void automateEverything (ZolvanProcessor& p, juce::Random& random)
{
    for (auto* parameter : p.getParameters())
        if (parameter != p.compGrMeter)
            applyHostAutomation (*parameter, random.nextFloat());
}
} // namespace

TEST (RealtimeSafety, processBlockAllocatesNothingInTheSteadyState)
{
    {
        ScopedAllocationCounter sanity;
        std::vector<int> allocates (16);
        ASSERT_GT (sanity.allocations(), 0u) << "the counting allocator is not in place";
    }

    for (const auto automate : {false, true})
        for (const auto sideChain : {false, true})
        {
            SCOPED_TRACE (juce::String ("automate ") + (automate ? "on" : "off") + ", side chain " + (sideChain ? "on" : "off"));
            auto p = makePrepared (48000.0, 512, sideChain);
            auto audio = makeNoise (p->getTotalNumInputChannels(), 512, 0.8f);
            juce::MidiBuffer midi;
            juce::Random random (42);

            // Warm up: the first blocks may settle smoothers and hand-overs.
            for (int b = 0; b < 4; ++b)
                p->processBlock (audio, midi);

            // Bypass goes on, holds, comes off, and turns round while its 15 ms crossfade (longer
            // than a block) is under way; under automation the latency moves beneath it too.
            const juce::String bypassPattern = "..BBB.B.";

            for (int b = 0; b < 200; ++b)
            {
                // Parameter changes come from the host before the block, outside the count.
                if (automate)
                    automateEverything (*p, random);
                applyHostAutomation (*p->apvts.getParameter ("bypass"), bypassPattern[b % bypassPattern.length()] == 'B' ? 1.0f : 0.0f);
                auto block = makeNoise (p->getTotalNumInputChannels(), 512, 0.8f, b);
                ScopedAllocationCounter counter;
                p->processBlock (block, midi);
                ASSERT_EQ (counter.allocations(), 0u) << "block " << b;
            }
        }
}
