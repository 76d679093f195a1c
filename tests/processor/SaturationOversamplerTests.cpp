/*
 * Checks that SaturationOversampler reproduces juce::dsp::Oversampling with half-band polyphase
 * IIR stages to the bit. A reference, a two-call instance (processSamplesUp, then
 * processSamplesDown on the same base block) and a chunked instance (processSamples with a
 * callback) are built from one stage table. All three get identical random blocks, and their
 * oversampled data goes through the same in-place tanh shaper before downsampling. The results are
 * compared with memcmp, so even a last-bit difference fails.
 */
#include "processor/SaturationOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace zolvan;

// The vectorised oversampler must give the framework's oversampler's samples to the bit, through both
// directions, with the oversampled block changed in between (as the shaper changes it), across blocks of
// changing length, after a reset, and report the same latency. The chunked pass, which shapes a chunk at a
// time and runs one chunk down beside a later one up, must give the same bits and cover the block once, in order.
TEST (SaturationOversampler, matchesTheFrameworksOversamplerBitForBit)
{
    // Each entry is {transitionWidth, stopBandDb}. The reference receives the same pair for both
    // its up and its down filters.
    const std::vector<SaturationOversampler::Stage> stages{{0.05f, -125.0f}, {0.2f, -125.0f}, {0.3f, -125.0f}, {0.1f, -90.0f}};
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);

    // Each half-band stage doubles the rate, so three and four stages give factors of 8 and 16,
    // with one and two channels each.
    for (const auto numStages : {(size_t) 3, (size_t) 4})
        for (const auto channels : {(size_t) 1, (size_t) 2})
        {
            SCOPED_TRACE (testing::Message() << numStages << " stages, " << channels << " channels");
            // Takes the first numStages entries of the shared table.
            const std::vector<SaturationOversampler::Stage> table (stages.begin(), stages.begin() + (long) numStages);
            constexpr size_t maxBlock = 300;

            juce::dsp::Oversampling<float> reference (channels);
            for (const auto& s : table)
                reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, s.transitionWidth, s.stopBandDb, s.transitionWidth, s.stopBandDb);
            // Every block length below stays within this maximum.
            reference.initProcessing (maxBlock);

            SaturationOversampler fast (channels, table), chunked (channels, table);
            fast.initProcessing (maxBlock);
            chunked.initProcessing (maxBlock);
            // Latency and factor are checked before any audio, so a stage-setup mismatch shows up
            // on its own.
            ASSERT_EQ (fast.getLatencyInSamples(), reference.getLatencyInSamples());
            ASSERT_EQ (fast.getOversamplingFactor(), reference.getOversamplingFactor());

            for (int block = 0; block < 12; ++block)
            {
                // Resetting all three at block 8 checks that reset clears filter memory
                // identically. Blocks 8 to 11 start from that cleared state.
                if (block == 8)
                {
                    fast.reset();
                    chunked.reset();
                    reference.reset();
                }

                // Blocks 0, 3, 6 and 9 use the full 300 samples. Every other block uses 1 +
                // (block·37) % 300: block 1 gives 38, block 8 gives 297 and block 10 gives 72.
                const auto length = block % 3 == 0 ? maxBlock : 1 + (size_t) (block * 37) % maxBlock;
                juce::AudioBuffer<float> expected ((int) channels, (int) length), got ((int) channels, (int) length), gotChunked ((int) channels, (int) length);
                for (int c = 0; c < (int) channels; ++c)
                    for (int i = 0; i < (int) length; ++i)
                        expected.setSample (c, i, level (rng) * (block == 5 ? 1.0e-9f : 1.0f)); // one block near the snap to zero
                got.makeCopyOf (expected);
                gotChunked.makeCopyOf (expected);

                // The shaper rewrites the oversampled block in place, so downsampling filters data
                // that differs from what upsampling produced.
                const auto shape = [] (juce::dsp::AudioBlock<float> up)
                {
                    for (size_t c = 0; c < up.getNumChannels(); ++c)
                        for (size_t i = 0; i < up.getNumSamples(); ++i)
                            up.getChannelPointer (c)[i] = std::tanh (3.0f * up.getChannelPointer (c)[i]);
                };

                juce::dsp::AudioBlock<float> expectedBlock (expected), gotBlock (got);
                // Reference order: upsample, shape the returned view, then downsample back into
                // expectedBlock.
                shape (reference.processSamplesUp (expectedBlock));
                const auto up = fast.processSamplesUp (gotBlock);
                // The upsampled view must hold length × factor samples.
                ASSERT_EQ (up.getNumSamples(), length * fast.getOversamplingFactor());
                shape (up);
                reference.processSamplesDown (expectedBlock);
                fast.processSamplesDown (gotBlock);

                juce::dsp::AudioBlock<float> chunkedBlock (gotChunked);
                size_t nextFirst = 0;
                // The callback checks that chunks are contiguous and in order: each first equals
                // the previous first + count, no chunk is empty, and its oversampled view holds
                // count × factor samples.
                chunked.processSamples (chunkedBlock, [&] (juce::dsp::AudioBlock<float> oversampled, size_t first, size_t count)
                                        {
                                            EXPECT_EQ (first, nextFirst);
                                            EXPECT_GT (count, 0u);
                                            EXPECT_EQ (oversampled.getNumSamples(), count * chunked.getOversamplingFactor());
                                            nextFirst = first + count;
                                            shape (oversampled); });
                // The chunks together must cover exactly the block's length once.
                EXPECT_EQ (nextFirst, length);

                for (int c = 0; c < (int) channels; ++c)
                {
                    // memcmp compares bit patterns, so a signed-zero or rounding difference fails
                    // just as a large error would.
                    ASSERT_EQ (std::memcmp (got.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * length), 0) << "block " << block << " channel " << c;
                    ASSERT_EQ (std::memcmp (gotChunked.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * length), 0) << "chunked, block " << block << " channel " << c;
                }
            }
        }
}
