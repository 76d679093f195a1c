#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <cmath>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
void processInBlocks (ZolvanProcessor& p, juce::AudioBuffer<float>& audio, int start, int length, int blockSize)
{
    juce::MidiBuffer midi;
    for (int offset = start; offset < start + length; offset += blockSize)
    {
        const auto n = juce::jmin (blockSize, start + length - offset);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, offset, n);
        p.processBlock (block, midi);
    }
}

juce::AudioBuffer<float> stereoMusic (int samples)
{
    // Two unrelated tones, so mid and side are both busy.
    juce::AudioBuffer<float> audio (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        audio.setSample (0, i, 0.4f * (float) std::sin (0.031 * i) + 0.1f * (float) std::sin (0.0021 * i));
        audio.setSample (1, i, 0.3f * (float) std::sin (0.047 * i + 1.0));
    }
    return audio;
}
} // namespace

TEST (LayoutMigration, midSideRoundTripIsSeamlessAtNeutralSettings)
{
    ZolvanProcessor p;
    setPlain (p, "lookMode", 3.0f); // ahead 5 ms: the rings hold real history to convert
    setPlain (p, "mix", 0.0f);
    setPlain (p, "mixB", 0.0f);
    p.prepareToPlay (48000.0, 256);

    const auto input = stereoMusic (48000);
    auto audio = input;
    processInBlocks (p, audio, 0, 12000, 256);
    setPlain (p, "stereoMode", 3.0f);
    processInBlocks (p, audio, 12000, 12000, 256);
    setPlain (p, "stereoMode", 0.0f);
    processInBlocks (p, audio, 24000, 24000, 256);

    const auto latency = p.getLatencySamples();
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = latency; i < 48000; ++i)
            worst = std::max (worst, (double) std::abs (audio.getSample (c, i) - input.getSample (c, i - latency)));
    EXPECT_LT (worst, 1e-6);
}

TEST (LayoutMigration, gainReductionCarriesIntoDualMono)
{
    auto p = makePrepared (48000.0, 480);
    setPlain (*p, "threshold", -30.0f);
    setPlain (*p, "thresholdB", -30.0f);
    auto audio = stereoMusic (96000);
    processInBlocks (*p, audio, 0, 48000, 480);
    const auto before = p->channelMeters[0].gainReductionDb.load();
    ASSERT_GT (before, 3.0f);

    setPlain (*p, "stereoMode", 2.0f);
    processInBlocks (*p, audio, 48000, 480, 480);
    // Set B starts at the linked reduction instead of climbing from nothing.
    EXPECT_NEAR (p->channelMeters[1].gainReductionDb.load(), before, 1.0f);
    EXPECT_NEAR (p->channelMeters[0].gainReductionDb.load(), before, 0.1f);
}

TEST (LayoutMigration, rapidChangesStaySeamlessAndAllocateNothing)
{
    // Changes faster than the 15 ms crossfade: each waits for the one before.
    ZolvanProcessor p;
    setPlain (p, "mix", 0.0f);
    setPlain (p, "mixB", 0.0f);
    p.prepareToPlay (48000.0, 64);
    const auto input = stereoMusic (64 * 80);
    auto audio = input;

    juce::MidiBuffer midi;
    const float modes[]{3.0f, 0.0f, 2.0f, 1.0f, 3.0f, 2.0f};
    for (int b = 0; b < 80; ++b)
    {
        setPlain (p, "stereoMode", modes[b % 6]);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, b * 64, 64);
        ScopedAllocationCounter counter;
        p.processBlock (block, midi);
        ASSERT_EQ (counter.allocations(), 0u) << "block " << b;
    }

    const auto latency = p.getLatencySamples();
    for (int c = 0; c < 2; ++c)
        for (int i = latency; i < audio.getNumSamples(); ++i)
            ASSERT_NEAR (audio.getSample (c, i), input.getSample (c, i - latency), 1e-6) << c << " " << i;
}
