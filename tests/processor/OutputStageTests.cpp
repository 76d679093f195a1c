#include "support/ProcessorFixture.h"

#include <algorithm>
#include <cmath>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
/** A dry processor (mix 0) whose output is its input delayed by the latency, times the fades. */
std::unique_ptr<ZolvanProcessor> makeDry (double rate, int blockSize)
{
    auto p = makePrepared (rate, blockSize);
    setPlain (*p, "mix", 0.0f);
    p->prepareToPlay (rate, blockSize);
    return p;
}

juce::AudioBuffer<float> constant (int samples, float value)
{
    juce::AudioBuffer<float> audio (2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), value, samples);
    return audio;
}

void processBlockOf (ZolvanProcessor& p, juce::AudioBuffer<float>& audio)
{
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
}

void expectDelayed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay, int from, int to = -1)
{
    for (int i = from; i < (to < 0 ? output.getNumSamples() : to); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - delay)) << "sample " << i;
}
} // namespace

TEST (OutputStage, lookaheadChangeFadesOutSwitchesAndFadesIn)
{
    const std::pair<double, int> rates[]{{44100.0, 220}, {48000.0, 239}, {96000.0, 479}};
    for (const auto& [rate, fadeSamples] : rates)
    {
        SCOPED_TRACE (rate);
        const auto blockSize = 1024;
        auto p = makeDry (rate, blockSize);
        auto warm = constant (blockSize, 0.5f);
        processBlockOf (*p, warm);
        const auto oldLatency = p->getLatencySamples();

        setPlain (*p, "lookMode", 4.0f);
        auto fadeOut = constant (blockSize, 0.5f);
        processBlockOf (*p, fadeOut);
        EXPECT_EQ (p->getLatencySamples(), oldLatency + (int) std::lround (0.010 * rate)); // reported at once

        // Down to silence in the 5 ms fade, then silent for the rest of the block.
        int firstSilent = -1;
        for (int i = 0; i < blockSize && firstSilent < 0; ++i)
            if (juce::exactlyEqual (fadeOut.getSample (0, i), 0.0f))
                firstSilent = i;
        EXPECT_NEAR (firstSilent, fadeSamples, 1);
        EXPECT_GT (fadeOut.getSample (0, fadeSamples / 2), 0.2f);
        for (int i = firstSilent; i < blockSize; ++i)
            ASSERT_EQ (fadeOut.getSample (0, i), 0.0f);

        // The next blocks start from cleared delay lines with the new delay and fade in.
        auto input = makeNoise (2, blockSize * 4, 0.5f);
        auto output = input;
        run (*p, output, blockSize);
        const auto latency = p->getLatencySamples();
        // The saturation stage's short dry delay still holds a few samples from
        // before the switch; after them, the cleared lookahead line is silent.
        for (int i = p->getOversamplingLatency(); i < latency - oldLatency; ++i)
            ASSERT_EQ (output.getSample (0, i), 0.0f) << i;
        expectDelayed (input, output, latency, latency + fadeSamples);
    }
}

TEST (OutputStage, changingBackBeforeTheFadeEndsFadesStraightBackIn)
{
    auto p = makeDry (48000.0, 100);
    auto warm = constant (4800, 0.5f);
    run (*p, warm, 100);
    const auto latency = p->getLatencySamples();

    setPlain (*p, "lookMode", 4.0f);
    auto first = constant (100, 0.5f);
    processBlockOf (*p, first); // partly faded
    setPlain (*p, "lookMode", 0.0f);

    auto input = makeNoise (2, 4800, 0.5f, 9);
    auto output = input;
    run (*p, output, 100);
    EXPECT_EQ (p->getLatencySamples(), latency);
    // Never silent, no cleared delay line: the old delay carries on once the gain is back.
    EXPECT_GT (std::abs (output.getSample (0, 0)), 0.0f);
    expectDelayed (input, output, latency, 400);
}

TEST (OutputStage, bypassFollowsALatencyChangeOneSampleAtATime)
{
    auto p = makePrepared (48000.0, 512);
    setPlain (*p, "makeup", 10.0f);
    setPlain (*p, "bypass", 1.0f);

    // A ramp whose every sample names its own index exactly, so the output tells which input
    // sample it plays: the dry read position, sample by sample.
    constexpr int length = 48000;
    constexpr float unit = 1.0f / 131072.0f;
    juce::AudioBuffer<float> input (2, 2 * length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2 * length; ++i)
            input.setSample (c, i, (float) i * unit);

    juce::AudioBuffer<float> output (2, length), later (2, length);
    for (int c = 0; c < 2; ++c)
    {
        output.copyFrom (c, 0, input, c, 0, length);
        later.copyFrom (c, 0, input, c, length, length);
    }
    run (*p, output, 512);
    const auto before = p->getLatencySamples();
    expectDelayed (input, output, before, 1000); // after the ramp into bypass

    // The lookahead grows by 240 samples; the dry read position glides there one sample per
    // sample from the next block on, and then stays.
    setPlain (*p, "lookMode", 3.0f);
    run (*p, later, 512);
    const auto after = p->getLatencySamples();
    ASSERT_EQ (after, before + 240);
    for (int i = 0; i < 1000; ++i)
    {
        const auto expected = (float) (length + i - std::min (before + 1 + i, after)) * unit;
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (later.getSample (c, i), expected)
                << "sample " << i << " plays the input " << length + i - std::lround (later.getSample (c, i) / unit) << " samples back";
    }
}

TEST (OutputStage, saturationSwitchesOutToTheAlignedDrySignalAndBackIn)
{
    auto p = makeDry (48000.0, 480);
    setPlain (*p, "saturation", 0.8f);
    setPlain (*p, "colour", 5.0f);
    const auto input = makeNoise (2, 9600 * 3, 0.5f, 2);
    auto output = input;
    const auto processRange = [&] (int start, int length)
    {
        juce::MidiBuffer midi;
        for (int offset = start; offset < start + length; offset += 480)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, offset, 480);
            p->processBlock (block, midi);
        }
    };
    processRange (0, 9600);

    // Off: after the 5 ms crossfade the output is the input delayed by the latency, bit for bit.
    setPlain (*p, "saturation", 0.0f);
    setPlain (*p, "colour", 0.0f);
    processRange (9600, 9600);
    const auto latency = p->getLatencySamples();
    expectDelayed (input, output, latency, 9600 + 480, 19200);

    // Back on: the cleared oversampler fills while the output stays on the
    // aligned dry signal, then the saturated signal fades in.
    setPlain (*p, "saturation", 0.8f);
    processRange (19200, 9600);
    for (int i = 19200; i < 19200 + p->getOversamplingLatency(); ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i - latency), 1e-6) << i;
    double difference = 0.0;
    for (int i = 19200 + 960; i < 28800; ++i)
    {
        ASSERT_TRUE (std::isfinite (output.getSample (0, i)));
        difference = std::max (difference, (double) std::abs (output.getSample (0, i) - input.getSample (0, i - latency)));
    }
    EXPECT_GT (difference, 1e-3); // saturated again
}
