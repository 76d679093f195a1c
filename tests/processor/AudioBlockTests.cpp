#include "support/ProcessorFixture.h"

#include <cmath>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
/** Expects `output` to equal `input` delayed by `delay` samples, bit for bit. */
void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay)
{
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto expected = i < delay ? 0.0f : input.getSample (c, i - delay);
            ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << " sample " << i;
        }
}
} // namespace

TEST (AudioBlock, neutralSettingsPassTheInputDelayedByTheReportedLatency)
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
        for (const auto look : {0.0f, 2.0f, 5.0f})
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, look " + juce::String (look));
            ZolvanProcessor p;
            setPlain (p, "lookMode", look);
            setPlain (p, "mix", 0.0f); // dry: the compressor's own gain reduction plays no part
            p.prepareToPlay (rate, 256);

            const auto lookahead = (int) std::lround (lookaheadMsTable[(size_t) look] * 0.001 * rate);
            EXPECT_EQ (p.getLatencySamples(), p.getOversamplingLatency() + lookahead + 1);

            const auto input = makeNoise (2, 4096, 0.5f);
            auto output = input;
            run (p, output, 256);
            expectDelayedCopy (input, output, p.getLatencySamples());
        }
}

TEST (AudioBlock, nonFiniteInputGivesFiniteOutputAndTheNextBlockRecovers)
{
    // Non-finite samples on the main input and on the side chain that drives the detector count
    // as zeros: this block and the next play what a run fed zeros in their places plays, to the bit.
    const auto render = [] (bool nonFinite)
    {
        auto p = makePrepared (48000.0, 128, true);
        setPlain (*p, "scSource", 1.0f);
        setPlain (*p, "threshold", -30.0f);
        auto audio = makeNoise (4, 256, 0.25f);
        const std::pair<int, float> damage[]{
            {3, std::numeric_limits<float>::quiet_NaN()},
            {9, std::numeric_limits<float>::infinity()},
            {20, -std::numeric_limits<float>::infinity()},
        };
        for (int c = 0; c < 4; ++c)
            for (const auto& [i, value] : damage)
                audio.setSample (c, i, nonFinite ? value : 0.0f);
        run (*p, audio, 128);
        return audio;
    };

    const auto zeros = render (false);
    const auto damaged = render (true);
    EXPECT_GT (zeros.getMagnitude (0, 128, 128), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (damaged.getSample (c, i), zeros.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (AudioBlock, mixLawsBlendDryAndWet)
{
    // With +6 dB of makeup and no gain reduction the wet signal is the dry one
    // times w, which makes each law's arithmetic visible on a steady level.
    const auto w = (float) std::pow (10.0, 6.0 / 20.0);
    struct Case
    {
        float law, autoGain, mix, expectedGain;
    };
    const Case cases[]{
        {0.0f, 0.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 100.0f, w},
        {0.0f, 0.0f, 50.0f, 0.5f + 0.5f * w},
        {1.0f, 0.0f, 100.0f, 1.0f + w},
        {1.0f, 1.0f, 100.0f, (1.0f + w) / 2.0f},
        {1.0f, 0.0f, 25.0f, 1.0f + 0.25f * w},
        {1.0f, 1.0f, 25.0f, (1.0f + 0.25f * w) / 1.25f},
        {1.0f, 0.0f, 0.0f, 1.0f}, // parallel at 0 %: the dry signal, the limit of the law
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("law " + juce::String (c.law) + " auto " + juce::String (c.autoGain) + " mix " + juce::String (c.mix));
        ZolvanProcessor p;
        setPlain (p, "makeup", 6.0f);
        setPlain (p, "threshold", 0.0f);
        setPlain (p, "mixLaw", c.law);
        setPlain (p, "parallelAutoGain", c.autoGain);
        setPlain (p, "mix", c.mix);
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> audio (2, 2048);
        for (int i = 0; i < 2048; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.01f);
        run (p, audio, 512);
        EXPECT_NEAR (audio.getSample (0, 2000) / 0.01f, c.expectedGain, 1e-4);
    }
}

TEST (AudioBlock, bypassCrossfadesToTheDryInputAlignedWithTheLatency)
{
    // Bypassed from one block boundary to a later one; the blocks are shorter and longer than the
    // bypass delay line.
    constexpr int on = 12288, off = 24576, total = 49152;
    constexpr int rampSamples = 720; // 15 ms
    for (const auto blockSize : {512, 4096})
    {
        SCOPED_TRACE (blockSize);
        const auto makeCompressing = [blockSize]
        {
            auto p = makePrepared (48000.0, blockSize);
            setPlain (*p, "makeup", 12.0f);
            setPlain (*p, "lookMode", 5.0f);
            p->prepareToPlay (48000.0, blockSize);
            return p;
        };
        const auto input = makeNoise (2, total, 0.3f, 3);

        auto reference = input; // never bypassed
        run (*makeCompressing(), reference, blockSize);

        auto p = makeCompressing();
        auto output = input;
        const auto runFrom = [&] (int start, int end)
        {
            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, end - start);
            run (*p, part, blockSize);
        };
        runFrom (0, on);
        setPlain (*p, "bypass", 1.0f);
        runFrom (on, off);
        EXPECT_EQ (p->sharedGainReduction->load(), 0.0f);
        setPlain (*p, "bypass", 0.0f);
        runFrom (off, total);

        const auto latency = p->getLatencySamples();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < on; ++i)
                ASSERT_EQ (output.getSample (c, i), reference.getSample (c, i)) << i;

        // Each way a straight line over 15 ms, the dry share moving by 1/720 a sample from the
        // block's first sample, on each channel between its own processed and its own dry signal
        // (the input delayed by the reported latency); then that signal bit for bit. The channels
        // carry different noise, so a mixed-up channel shows.
        const auto expectRamp = [&] (int start, int end, bool toDry)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = start; i < end; ++i)
                {
                    const auto k = i - start;
                    const auto wet = reference.getSample (c, i), dry = input.getSample (c, i - latency);
                    if (k >= rampSamples)
                    {
                        ASSERT_EQ (output.getSample (c, i), toDry ? dry : wet) << "channel " << c << " sample " << k;
                        continue;
                    }
                    const auto dryShare = (k + 1.0) / rampSamples;
                    const auto span = static_cast<double> (dry) - wet;
                    const auto expected = wet + span * (toDry ? dryShare : 1.0 - dryShare);
                    ASSERT_NEAR (output.getSample (c, i), expected, 5e-5 * std::abs (span) + 2e-7) << "channel " << c << " sample " << k;
                }
        };
        expectRamp (on, off, true);
        expectRamp (off, total, false);
    }
}

TEST (AudioBlock, metersFollowTheSignal)
{
    auto p = makePrepared (48000.0, 480);
    juce::AudioBuffer<float> audio (2, 480);
    for (int i = 0; i < 480; ++i)
    {
        audio.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f);
        audio.setSample (1, i, 0.0f);
    }
    setPlain (*p, "outputTrim", -6.0f);
    p->prepareToPlay (48000.0, 480);
    run (*p, audio, 480);
    EXPECT_NEAR (p->channelMeters[0].inputPeakDb.load(), -6.02f, 0.01f);
    EXPECT_NEAR (p->channelMeters[0].inputRmsDb.load(), -6.02f, 0.01f);
    EXPECT_NEAR (p->channelMeters[0].outputPeakDb.load(), -12.04f, 0.05f);
    EXPECT_EQ (p->channelMeters[1].inputPeakDb.load(), -100.0f);
}

TEST (AudioBlock, emptyBlocksAndUnpreparedProcessorsAreHarmless)
{
    // Never prepared, the processor runs as if prepared at 48 kHz, only without the saturation
    // stage, which waits for its oversampler: it plays what a prepared one plays one oversampling
    // latency later, and reports that much less latency.
    ZolvanProcessor unprepared;
    auto prepared = makePrepared (48000.0, 512);
    for (auto* p : {&unprepared, prepared.get()})
    {
        setPlain (*p, "threshold", -30.0f);
        setPlain (*p, "ratio", 4.0f);
    }
    const auto shift = prepared->getOversamplingLatency();
    ASSERT_GT (shift, 0);
    EXPECT_EQ (unprepared.getOversamplingLatency(), 0);
    EXPECT_EQ (unprepared.getLatencySamples(), prepared->getLatencySamples() - shift);

    const auto input = makeNoise (2, 4096, 0.5f, 7);
    auto early = input, late = input;
    run (unprepared, early, 512);
    run (*prepared, late, 512);
    EXPECT_GT (early.getMagnitude (0, 0, 4096), 0.05f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i + shift < 4096; ++i)
            ASSERT_EQ (early.getSample (c, i), late.getSample (c, i + shift)) << "channel " << c << " sample " << i;

    juce::MidiBuffer midi;
    auto p = makePrepared();
    juce::AudioBuffer<float> empty (2, 0);
    p->processBlock (empty, midi);
    EXPECT_EQ (p->channelMeters[0].inputPeakDb.load(), -60.0f); // untouched
}

TEST (AudioBlock, nonsensePreparationKeepsThePreviousOne)
{
    auto p = makePrepared (44100.0, 256);
    const auto latency = p->getLatencySamples();
    p->prepareToPlay (0.0, 0);
    p->prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512);
    EXPECT_EQ (p->getLatencySamples(), latency);
    EXPECT_EQ (p->sampleRate, 44100.0);

    auto audio = makeNoise (2, 1024, 0.5f);
    run (*p, audio, 256);
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE (std::isfinite (audio.getSample (0, i)));
}

TEST (AudioBlock, hugeInputsGiveFiniteBoundedOutput)
{
    for (const auto saturation : {0.0f, 1.0f})
    {
        auto p = makePrepared (48000.0, 256);
        setPlain (*p, "saturation", saturation);
        setPlain (*p, "colour", 9.0f);
        setPlain (*p, "transient", 100.0f);
        setPlain (*p, "makeup", 20.0f);
        auto audio = makeNoise (2, 9600, 100.0f);
        run (*p, audio, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (c, i)) && std::abs (audio.getSample (c, i)) < 1.0e4f) << i;
    }
}

TEST (AudioBlock, blocksLongerThanPreparedAreProcessedInFull)
{
    auto p = makePrepared (48000.0, 64);
    setPlain (*p, "mix", 0.0f);
    p->prepareToPlay (48000.0, 64); // the mix starts where it is set rather than gliding there
    const auto input = makeNoise (2, 8192, 0.5f);
    auto output = input;
    run (*p, output, 8192);
    expectDelayedCopy (input, output, p->getLatencySamples());
}

TEST (AudioBlock, compressionDoesNotDependOnWhereBlocksEnd)
{
    // The compressor runs each block in chunks; wherever the host's blocks or the chunks end,
    // including across a layout crossfade and with the detector fed back sample by sample, the
    // output must be the same to the bit.
    struct Setting
    {
        const char* id;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Setting> settings;
        Setting switchedHalfway;
    };
    const Case cases[]{
        {"linked", {{"lowThd", 2.0f}, {"deqMfAmt", 50.0f}, {"transient", 30.0f}, {"grLimit", 60.0f}}, {"ratio", 8.0f}},
        {"transient shaper woken", {{"lowThd", 1.0f}}, {"transient", -40.0f}},
        {"dual mono", {{"stereoMode", 2.0f}, {"releaseMode", 2.0f}, {"deqLfAmt", -40.0f}}, {"stereoMode", 3.0f}},
        {"mid-side", {{"stereoMode", 3.0f}, {"detMode", 1.0f}, {"deqOrder", 1.0f}, {"mix", 60.0f}}, {"stereoMode", 0.0f}},
        {"feedback", {{"detTap", 1.0f}, {"lookMode", 4.0f}, {"releaseMode", 1.0f}}, {"stereoMode", 2.0f}},
    };

    constexpr int half = 6300; // a whole number of blocks of every size below
    const auto input = makeNoise (2, 2 * half, 0.7f, 5);

    for (const auto& c : cases)
    {
        const auto render = [&] (int blockSize)
        {
            auto p = makePrepared (48000.0, 512);
            setPlain (*p, "threshold", -30.0f);
            setPlain (*p, "ratio", 4.0f);
            for (const auto& s : c.settings)
                setPlain (*p, s.id, s.value);
            // Let the settings arrive, then start again from settled smoothers.
            auto silence = makeNoise (2, 512, 0.0f);
            run (*p, silence, 512);
            p->prepareToPlay (48000.0, 512);

            juce::AudioBuffer<float> first (2, half), second (2, half);
            first.copyFrom (0, 0, input, 0, 0, half);
            first.copyFrom (1, 0, input, 1, 0, half);
            second.copyFrom (0, 0, input, 0, half, half);
            second.copyFrom (1, 0, input, 1, half, half);
            run (*p, first, blockSize);
            setPlain (*p, c.switchedHalfway.id, c.switchedHalfway.value);
            run (*p, second, blockSize);
            return std::pair{first, second};
        };

        const auto reference = render (300);
        for (const auto blockSize : {1, 63, 100})
        {
            const auto output = render (blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < half; ++i)
                {
                    ASSERT_EQ (output.first.getSample (ch, i), reference.first.getSample (ch, i)) << c.name << ", blocks of " << blockSize << ", sample " << i;
                    ASSERT_EQ (output.second.getSample (ch, i), reference.second.getSample (ch, i)) << c.name << ", blocks of " << blockSize << ", sample " << half + i;
                }
        }
    }
}
