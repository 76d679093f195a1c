#include "processor/ToneSection.h"
#include "support/SignalProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace zolvan;
using test::measuredGainDb;
using test::sameBits;

namespace
{
struct ToneTargets
{
    double lfDb = 0.0, mfDb = 0.0, hfDb = 0.0;
    double lfHz = 120.0, mfHz = 1000.0, hfHz = 6000.0;
    bool focus = true;
};

void update (ToneSectionState& state, const ToneTargets& t)
{
    updateToneSection (state, t.lfDb, t.mfDb, t.hfDb, t.lfHz, t.mfHz, t.hfHz, t.focus);
}

ToneSectionState preparedTone (double sampleRate, const ToneTargets& first)
{
    ToneSectionState state;
    prepareToneSection (state, sampleRate);
    update (state, first);
    return state;
}

/** Lets `samples` samples of silence pass a single channel (the glide moves as samples pass). */
void advance (ToneSectionState& state, int samples)
{
    for (int i = 0; i < samples; ++i)
        processToneSection (state, 0.0);
}

void advanceLinked (ToneSectionState& state, int samples)
{
    for (int i = 0; i < samples; ++i)
    {
        double l = 0.0, r = 0.0;
        processToneSectionLinked (state, l, r);
    }
}

std::vector<double> noise (int length, unsigned seed) { return test::whiteNoise<double> (length, seed); }

// Analog bell of a trapezoidal SVF, evaluated on the bilinear frequency axis.
double analogBellDb (double gainDb, double q, double centreHz, double freqHz, double sampleRate)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto r = std::tan (std::numbers::pi * freqHz / sampleRate) / std::tan (std::numbers::pi * centreHz / sampleRate);
    const auto u = (1.0 - r * r) * (1.0 - r * r);
    return 10.0 * std::log10 ((u + std::pow (a * r / q, 2.0)) / (u + std::pow (r / (a * q), 2.0)));
}
} // namespace

TEST (ToneSection, neutralSettingsPassBitExactInBothVoicingsAndAfterGlidingBack)
{
    const auto input = noise (48000, 1);
    auto mono = preparedTone (48000.0, {});
    auto linked = preparedTone (48000.0, {});

    const auto expectPassThrough = [&] (int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            const auto x = input[static_cast<size_t> (i)];
            auto l0 = x, l1 = -x;
            processToneSectionLinked (linked, l0, l1);
            ASSERT_TRUE (sameBits (processToneSection (mono, x), x)) << i;
            ASSERT_TRUE (sameBits (l0, x) && sameBits (l1, -x)) << i;
        }
    };

    expectPassThrough (0, 512);
    update (mono, {.focus = false}); // a shape change alone starts nothing
    update (linked, {.focus = false});
    expectPassThrough (512, 1024);

    // +6 dB, then back to 0 dB: once the glide has arrived the next block finds the section off and exact.
    for (auto* state : {&mono, &linked})
    {
        const auto run = [&] (int samples)
        { state == &mono ? advance (*state, samples) : advanceLinked (*state, samples); };
        update (*state, {.lfDb = 6.0});
        run (4800);
        update (*state, {});
        run (4800);
        update (*state, {});
        EXPECT_TRUE (state->bypassed);
    }
    expectPassThrough (1024, 4096);
}

TEST (ToneSection, gainGlidesAt120DbPerSecondInChunksAsTheSamplesPass)
{
    // The gain steps once per glide chunk, the first step on the first sample after the change, by
    // 120 dB/s times the chunk's duration: 8 samples and 0.02 dB at 48 kHz, so 1.28 dB after 512 samples.
    struct Case
    {
        double sampleRate;
        int chunk;
    };
    for (const auto& c : {Case{48000.0, 8}, Case{44100.0, 7}, Case{96000.0, 16}})
    {
        for (const auto focus : {true, false})
        {
            SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz" << (focus ? ", Focus" : ", Clean"));
            auto state = preparedTone (c.sampleRate, {.focus = focus});
            EXPECT_EQ (state.glideChunkLength, c.chunk);
            update (state, {.lfDb = 6.0, .focus = focus});

            const auto step = 120.0 * c.chunk / c.sampleRate;
            int samples = 0;
            for (; samples < 512; ++samples)
                processToneSection (state, 1.0);
            EXPECT_NEAR (state.lfGainDb, std::ceil (512.0 / c.chunk) * step, 1e-9);
            if (c.chunk == 8)
            {
                EXPECT_NEAR (state.lfGainDb, 1.28, 1e-9);
            }

            // Arrives at 6 dB after 50 ms, to within a chunk.
            while (state.lfGainDb < 6.0 && samples < 48000)
            {
                processToneSection (state, 1.0);
                ++samples;
            }
            EXPECT_NEAR (samples, 0.05 * c.sampleRate, c.chunk);

            // Measured at DC, where only the low shelf acts, once it has settled.
            double y = 0.0;
            for (int i = 0; i < static_cast<int> (c.sampleRate); ++i)
                y = processToneSection (state, 1.0);
            EXPECT_NEAR (20.0 * std::log10 (y), 6.0, 1e-9);
        }
    }
}

TEST (ToneSection, frequencyGlidesAt40OctavesPerSecondAndStaysInRange)
{
    auto state = preparedTone (48000.0, {.mfDb = 3.0, .mfHz = 100.0});
    const auto octavesPerChunk = 40.0 * 8.0 / 48000.0;
    update (state, {.mfDb = 3.0, .mfHz = 8000.0});
    for (int chunk = 1; chunk <= 400; ++chunk)
    {
        advance (state, 8);
        const auto expected = std::min (8000.0, 100.0 * std::exp2 (chunk * octavesPerChunk));
        ASSERT_NEAR (state.mfFreqHz, expected, 1e-9 * expected) << chunk;
    }

    // Updates that repeat the same targets every 64 samples (a host's short blocks) do not disturb the
    // glide: it counts its chunks from the change, not from the blocks.
    auto once = preparedTone (48000.0, {.mfDb = 3.0, .mfHz = 100.0});
    auto often = preparedTone (48000.0, {.mfDb = 3.0, .mfHz = 100.0});
    update (once, {.mfDb = 3.0, .mfHz = 8000.0});
    advance (once, 500);
    for (int subBlock = 0; subBlock < 8; ++subBlock)
    {
        update (often, {.mfDb = 3.0, .mfHz = 8000.0});
        advance (often, subBlock < 7 ? 64 : 52);
    }
    EXPECT_TRUE (sameBits (once.mfFreqHz, often.mfFreqHz));

    struct Case
    {
        double requestedHz, heldHz;
    };
    for (const auto& c : {Case{30000.0, 21600.0}, Case{2.0, 10.0}})
    {
        auto clamped = preparedTone (48000.0, {.lfDb = 6.0, .mfDb = -6.0, .hfDb = 6.0, .lfHz = c.requestedHz, .mfHz = c.requestedHz, .hfHz = c.requestedHz});
        EXPECT_DOUBLE_EQ (clamped.lfFreqHz, c.heldHz);
        EXPECT_DOUBLE_EQ (clamped.mfFreqHz, c.heldHz);
        EXPECT_DOUBLE_EQ (clamped.hfFreqHz, c.heldHz);
        for (const auto x : noise (4096, 2))
            ASSERT_TRUE (std::isfinite (processToneSection (clamped, x)));
    }
}

TEST (ToneSection, voicingResponsesMatchTheirAnalogShapes)
{
    // Characteristic points: the full shelf gain at DC or Nyquist, the SVF shelves' half gain at the
    // corner, the one-pole shelves' (1 + K^2) / 2 there, and the bells on their analog curve.
    const auto onePoleCornerDb = [] (double gainDb)
    { return 10.0 * std::log10 ((1.0 + std::pow (10.0, gainDb / 10.0)) / 2.0); };

    for (const auto fs : {44100.0, 48000.0, 96000.0})
    {
        struct Probe
        {
            ToneTargets targets;
            double freqHz, expectedDb;
        };
        const auto nyquist = fs / 2.0;
        const Probe probes[]{
            {{.lfDb = 6.0, .lfHz = 200.0}, 0.0, 6.0},
            {{.lfDb = 6.0, .lfHz = 200.0}, 200.0, 3.0},
            {{.lfDb = 6.0, .lfHz = 200.0}, nyquist, 0.0},
            {{.hfDb = -6.0, .hfHz = 4000.0}, 0.0, 0.0},
            {{.hfDb = -6.0, .hfHz = 4000.0}, 4000.0, -3.0},
            {{.hfDb = -6.0, .hfHz = 4000.0}, nyquist, -6.0},
            {{.lfDb = 6.0, .lfHz = 200.0, .focus = false}, 0.0, 6.0},
            {{.lfDb = 6.0, .lfHz = 200.0, .focus = false}, 200.0, onePoleCornerDb (6.0)},
            {{.lfDb = 6.0, .lfHz = 200.0, .focus = false}, nyquist, 0.0},
            {{.hfDb = -6.0, .hfHz = 4000.0, .focus = false}, 0.0, 0.0},
            {{.hfDb = -6.0, .hfHz = 4000.0, .focus = false}, 4000.0, onePoleCornerDb (-6.0)},
            {{.hfDb = -6.0, .hfHz = 4000.0, .focus = false}, nyquist, -6.0},
            {{.mfDb = 5.0, .mfHz = 1000.0}, 1000.0, 5.0},
            {{.mfDb = 5.0, .mfHz = 1000.0}, 2000.0, analogBellDb (5.0, 1.35, 1000.0, 2000.0, fs)},
            {{.mfDb = 5.0, .mfHz = 1000.0, .focus = false}, 1000.0, 5.0},
            {{.mfDb = 5.0, .mfHz = 1000.0, .focus = false}, 2000.0, analogBellDb (5.0, 0.7071067811865476, 1000.0, 2000.0, fs)},
            {{.mfDb = -4.0, .mfHz = 3000.0, .focus = false}, 500.0, analogBellDb (-4.0, 0.7071067811865476, 3000.0, 500.0, fs)},
        };

        for (const auto& p : probes)
        {
            auto state = preparedTone (fs, p.targets);
            const auto db = measuredGainDb ([&] (double x)
                                            { return processToneSection (state, x); },
                                            p.freqHz, fs);
            EXPECT_NEAR (db, p.expectedDb, 1e-6) << fs << " Hz, probe " << p.freqHz << (p.targets.focus ? " Focus" : " Clean");
        }
    }

    // The Focus bell is the narrower one.
    EXPECT_LT (analogBellDb (5.0, 1.35, 1000.0, 2000.0, 48000.0), analogBellDb (5.0, 0.7071067811865476, 1000.0, 2000.0, 48000.0) - 1.0);
}

TEST (ToneSection, shapeChangeMorphsLinearlyOver15MsAndReversesFromItsPosition)
{
    const ToneTargets clean{.lfDb = 6.0, .mfDb = -4.0, .hfDb = 3.0, .focus = false};
    auto focusTargets = clean;
    focusTargets.focus = true;

    // The morph length at each rate: the first sample that equals the pure Focus voicing.
    struct Case
    {
        double sampleRate;
        int length;
    };
    for (const auto& c : {Case{44100.0, 662}, Case{48000.0, 720}, Case{96000.0, 1440}})
    {
        auto morphing = preparedTone (c.sampleRate, clean);
        auto reference = preparedTone (c.sampleRate, focusTargets);
        update (morphing, focusTargets);
        const auto input = noise (c.length + 16, 3);
        int firstExact = -1;
        for (int i = 0; i < static_cast<int> (input.size()); ++i)
        {
            const auto x = input[static_cast<size_t> (i)];
            if (sameBits (processToneSection (morphing, x), processToneSection (reference, x)) && firstExact < 0)
                firstExact = i;
        }
        EXPECT_EQ (firstExact, c.length) << c.sampleRate;
    }

    // Weights at 48 kHz, read from the output against both pure voicings run alongside.
    auto morphing = preparedTone (48000.0, clean);
    auto refClean = preparedTone (48000.0, clean);
    auto refFocus = preparedTone (48000.0, focusTargets);
    const auto input = noise (2000, 4);
    size_t i = 0;
    const auto run = [&] (int samples, const std::function<double (int)>& expectedFocusWeight)
    {
        for (int k = 0; k < samples; ++k, ++i)
        {
            const auto y = processToneSection (morphing, input[i]);
            const auto c = processToneSection (refClean, input[i]);
            const auto f = processToneSection (refFocus, input[i]);
            if (std::abs (f - c) > 1e-3)
            {
                ASSERT_NEAR ((y - c) / (f - c), expectedFocusWeight (k), 1e-9) << k;
            }
        }
    };

    run (500, [] (int)
         { return 0.0; });
    update (morphing, focusTargets);
    run (240, [] (int k)
         { return k / 720.0; });
    update (morphing, clean); // toggled back a third of the way through
    run (240, [] (int k)
         { return (240 - k) / 720.0; });
    for (int k = 0; k < 100; ++k, ++i)
        ASSERT_TRUE (sameBits (processToneSection (morphing, input[i]), processToneSection (refClean, input[i])));
}

TEST (ToneSection, leavingTheNeutralStateFadesInFromClearedFilters)
{
    const ToneTargets boost{.lfDb = 1.0, .mfDb = 0.0, .hfDb = 0.0};
    auto waking = preparedTone (48000.0, {});
    // The reference never switches off; fed silence while the other is off, its filters hold nothing either.
    ToneSectionState reference;
    prepareToneSection (reference, 48000.0);
    reference.autoBypassEnabled = false;
    update (reference, {});
    const auto input = noise (3000, 5);
    for (size_t i = 0; i < 1000; ++i)
    {
        processToneSection (waking, input[i]); // off: the filters see nothing
        processToneSection (reference, 0.0);
    }
    EXPECT_TRUE (waking.bypassed);

    update (waking, boost);
    update (reference, boost);

    for (size_t i = 1000; i < 3000; ++i)
    {
        const auto k = static_cast<int> (i) - 1000;
        const auto x = input[i];
        const auto y = processToneSection (waking, x);
        const auto r = processToneSection (reference, x);
        if (k >= 720)
        {
            ASSERT_TRUE (sameBits (y, r)) << k;
        }
        else if (std::abs (r - x) > 1e-4)
        {
            ASSERT_NEAR ((y - x) / (r - x), k / 720.0, 1e-8) << k;
        }
    }
}

TEST (ToneSection, linkedPairMatchesTwoMonoSectionsThroughFadeInAndMorph)
{
    auto linked = preparedTone (48000.0, {});
    auto left = preparedTone (48000.0, {});
    auto right = preparedTone (48000.0, {});
    const auto inputL = noise (4096, 6);
    const auto inputR = noise (4096, 7);

    const ToneTargets settings[]{{}, {.lfDb = 4.0, .hfDb = -2.0}, {.lfDb = 4.0, .hfDb = -2.0, .focus = false}, {.mfDb = 6.0, .mfHz = 300.0}};
    size_t i = 0;
    for (const auto& t : settings)
    {
        for (auto* state : {&linked, &left, &right})
            update (*state, t);
        for (int k = 0; k < 1024; ++k, ++i)
        {
            auto l = inputL[i], r = inputR[i];
            processToneSectionLinked (linked, l, r);
            ASSERT_TRUE (sameBits (l, processToneSection (left, inputL[i])) && sameBits (r, processToneSection (right, inputR[i]))) << i;
        }
    }
}
