#include "support/ProcessorFixture.h"

#include <cmath>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
/** A steady sine on the chosen channels: main left/right, side chain left/right. */
juce::AudioBuffer<float> tones (int channels, int samples, std::initializer_list<std::pair<int, float>> levelsDb)
{
    juce::AudioBuffer<float> audio (channels, samples);
    audio.clear();
    for (const auto& [channel, levelDb] : levelsDb)
    {
        const auto amplitude = std::pow (10.0f, levelDb / 20.0f);
        for (int i = 0; i < samples; ++i)
            audio.setSample (channel, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 48000.0));
    }
    return audio;
}

float levelDb (const juce::AudioBuffer<float>& audio, int channel)
{
    const auto n = audio.getNumSamples() / 4;
    return juce::Decibels::gainToDecibels (audio.getRMSLevel (channel, audio.getNumSamples() - n, n), -200.0f);
}

struct Result
{
    float leftDb, rightDb, grA, grB;
};

Result runSetting (std::initializer_list<std::pair<const char*, float>> settings,
                   std::initializer_list<std::pair<int, float>> signal,
                   bool sideChain = false)
{
    auto p = makePrepared (48000.0, 480, sideChain);
    for (const auto& [id, value] : settings)
        setPlain (*p, id, value);
    auto audio = tones (p->getTotalNumInputChannels(), 48000, signal);
    run (*p, audio, 480);
    return {levelDb (audio, 0), levelDb (audio, 1), p->channelMeters[0].gainReductionDb.load(), p->channelMeters[1].gainReductionDb.load()};
}
} // namespace

TEST (Routing, stereoModesDecideWhichChannelIsCompressed)
{
    // A loud left channel and a quiet right channel.
    const std::initializer_list<std::pair<int, float>> leftLoud{{0, -6.0f}, {1, -60.0f}};

    const auto linked = runSetting ({{"threshold", -30.0f}}, leftLoud);
    EXPECT_GT (linked.grA, 6.0f);
    EXPECT_FLOAT_EQ (linked.grA, linked.grB);                // one gain computer for both
    EXPECT_NEAR (linked.rightDb, -63.0f - linked.grA, 1.0f); // the quiet side ducks with the loud one

    const auto dual = runSetting ({{"threshold", -30.0f}, {"thresholdB", -30.0f}, {"stereoMode", 2.0f}}, leftLoud);
    EXPECT_GT (dual.grA, 6.0f);
    EXPECT_LT (dual.grB, 0.5f); // set B hears only its own quiet channel
    EXPECT_NEAR (dual.rightDb, -63.0f, 0.5f);

    // Mid-side: a mono signal has no side, so set B stays idle and the output stays mono.
    const auto midSide = runSetting ({{"threshold", -30.0f}, {"thresholdB", -30.0f}, {"stereoMode", 3.0f}}, {{0, -6.0f}, {1, -6.0f}});
    EXPECT_GT (midSide.grA, 6.0f);
    EXPECT_EQ (midSide.grB, 0.0f);
    EXPECT_NEAR (midSide.leftDb, midSide.rightDb, 1e-3f);
}

TEST (Routing, summedSideChainAveragesTheDetectorChannels)
{
    // A loud left only: summing halves what the detector sees, so less reduction.
    const std::initializer_list<std::pair<int, float>> leftOnly{{0, -6.0f}};
    const auto separate = runSetting ({{"threshold", -30.0f}}, leftOnly);
    const auto summed = runSetting ({{"threshold", -30.0f}, {"stereoMode", 1.0f}}, leftOnly);
    EXPECT_GT (separate.grA, summed.grA + 2.0f);
    EXPECT_GT (summed.grA, 1.0f);
}

TEST (Routing, externalSideChainKeysTheCompressor)
{
    const std::initializer_list<std::pair<int, float>> quietMainLoudKey{{0, -60.0f}, {1, -60.0f}, {2, -6.0f}, {3, -6.0f}};

    const auto internal = runSetting ({{"threshold", -30.0f}}, quietMainLoudKey, true);
    EXPECT_LT (internal.grA, 0.5f);

    const auto external = runSetting ({{"threshold", -30.0f}, {"scSource", 1.0f}}, quietMainLoudKey, true);
    EXPECT_GT (external.grA, 6.0f);

    // The key drives only the dynamic EQ: the compressor stays on its own signal.
    const auto deqOnly = runSetting ({{"threshold", -30.0f}, {"scSource", 1.0f}, {"scDest", 1.0f}}, quietMainLoudKey, true);
    EXPECT_LT (deqOnly.grA, 0.5f);

    // Without a side-chain bus "External" falls back to the main signal.
    const auto noBus = runSetting ({{"threshold", -30.0f}, {"scSource", 1.0f}}, {{0, -6.0f}, {1, -6.0f}}, false);
    const auto reference = runSetting ({{"threshold", -30.0f}}, {{0, -6.0f}, {1, -6.0f}}, false);
    EXPECT_FLOAT_EQ (noBus.grA, reference.grA);

    // Dual mono: set B keyed externally reads the side chain's second channel, set A stays internal.
    const auto dual = runSetting ({{"threshold", -30.0f}, {"thresholdB", -30.0f}, {"stereoMode", 2.0f}, {"scSourceB", 1.0f}},
                                  {{0, -60.0f}, {1, -60.0f}, {2, -60.0f}, {3, -6.0f}}, true);
    EXPECT_LT (dual.grA, 0.5f);
    EXPECT_GT (dual.grB, 6.0f);
}

TEST (Routing, feedbackTapListensToTheCompressedOutput)
{
    const std::initializer_list<std::pair<int, float>> loud{{0, -6.0f}, {1, -6.0f}, {2, -60.0f}, {3, -60.0f}};
    const auto forward = runSetting ({{"threshold", -30.0f}}, loud, true);
    const auto feedback = runSetting ({{"threshold", -30.0f}, {"detTap", 1.0f}}, loud, true);
    EXPECT_GT (feedback.grA, 1.0f);
    EXPECT_LT (feedback.grA, forward.grA - 1.0f); // it hears less than the input

    // The feedback tap ignores an external key.
    const auto keyed = runSetting ({{"threshold", -30.0f}, {"detTap", 1.0f}, {"scSource", 1.0f}}, loud, true);
    EXPECT_NEAR (keyed.grA, feedback.grA, 0.01f);
}

TEST (Routing, hostMeterIsWrittenOnlyWhenTheReductionMoves)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int writes = 0;
        float last = -1.0f;
        void parameterValueChanged (int, float value) override
        {
            ++writes;
            last = value;
        }
        void parameterGestureChanged (int, bool) override {}
    };

    auto p = makePrepared (48000.0, 480);
    Counter counter;
    p->compGrMeter->addListener (&counter);
    juce::MidiBuffer midi;

    auto silence = tones (2, 480, {});
    p->processBlock (silence, midi); // the first block always writes
    EXPECT_EQ (counter.writes, 1);
    EXPECT_EQ (counter.last, 0.0f);
    for (int b = 0; b < 5; ++b)
    {
        auto block = tones (2, 480, {});
        p->processBlock (block, midi);
    }
    EXPECT_EQ (counter.writes, 1);

    // Far beyond the meter's range: sent as 40 dB.
    setPlain (*p, "threshold", -40.0f);
    setPlain (*p, "ratio", 7.0f);
    setPlain (*p, "input", 24.0f);
    setPlain (*p, "inputTrim", 18.0f);
    p->prepareToPlay (48000.0, 480);
    for (int b = 0; b < 100; ++b)
    {
        auto block = tones (2, 480, {{0, 0.0f}, {1, 0.0f}});
        p->processBlock (block, midi);
    }
    EXPECT_GT (p->sharedGainReduction->load(), 40.0f);
    EXPECT_FLOAT_EQ (p->compGrMeter->convertFrom0to1 (counter.last), 40.0f);

    // Bypassed: the host meter and the shared value read 0, the panel meters keep the compressor's figure.
    setPlain (*p, "bypass", 1.0f);
    auto loud = tones (2, 480, {{0, 0.0f}, {1, 0.0f}});
    p->processBlock (loud, midi);
    EXPECT_EQ (counter.last, 0.0f);
    EXPECT_EQ (p->sharedGainReduction->load(), 0.0f);
    EXPECT_GT (p->channelMeters[0].gainReductionDb.load(), 40.0f);
    p->compGrMeter->removeListener (&counter);
}

TEST (Routing, listenAndAnalyserTapTheDetectorSignal)
{
    // Flat side-chain filters: the detector hears the input itself.
    auto p = makePrepared (48000.0, 256);
    setPlain (*p, "threshold", -40.0f);
    setPlain (*p, "makeup", 20.0f);
    p->scSoloActive = true;
    p->analyserEnabled = true;
    const auto input = makeNoise (2, 1000, 0.5f);
    auto output = input;
    run (*p, output, 256);

    // Listening replaces the compressed output with the detector signal, one sample late like the audio path.
    const auto latency = p->getLatencySamples();
    for (int c = 0; c < 2; ++c)
        for (int i = latency; i < 1000; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << i;

    EXPECT_EQ (p->analyserWriteIndex, 1000);
    EXPECT_EQ (p->analyserRing[0][999], input.getSample (0, 999));
    EXPECT_EQ (p->analyserRing[1][500], input.getSample (1, 500));

    // With the analyser off the index stays where it was.
    p->analyserEnabled = false;
    auto more = makeNoise (2, 256, 0.5f, 2);
    run (*p, more, 256);
    EXPECT_EQ (p->analyserWriteIndex, 1000);

    // Switched on between two blocks, the listen tap starts with the last detector sample of the
    // block before, as if it had been listening all along.
    auto q = makePrepared (48000.0, 256);
    setPlain (*q, "threshold", -40.0f);
    auto first = makeNoise (2, 300, 0.5f, 3);
    auto second = makeNoise (2, 300, 0.5f, 4);
    juce::AudioBuffer<float> whole (2, 600);
    for (int c = 0; c < 2; ++c)
    {
        whole.copyFrom (c, 0, first, c, 0, 300);
        whole.copyFrom (c, 300, second, c, 0, 300);
    }
    run (*q, first, 100);
    q->scSoloActive = true;
    run (*q, second, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = latency - 1; i < 300; ++i)
            ASSERT_EQ (second.getSample (c, i), whole.getSample (c, 300 + i - latency)) << i;
}
