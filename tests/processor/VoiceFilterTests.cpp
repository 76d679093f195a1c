#include "processor/VoiceFilter.h"
#include "support/SignalProbes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

using namespace zolvan;
using test::sameBits;

namespace
{
enum Mode
{
    off = 0,
    air = 1,
    tape = 2
};

// The analog second-order high shelf that the "Tape" table is fitted to.
constexpr double tapeShelfCornerHz = 8000.0, tapeShelfQ = 0.9, tapeShelfGainDb = -3.0;

VoiceFilterState voiceFilter (double sampleRate, int firstMode)
{
    VoiceFilterState state;
    designVoiceFilter (state, sampleRate);
    updateVoiceMode (state, firstMode);
    return state;
}

std::vector<float> whiteNoise (int length, unsigned seed) { return test::whiteNoise<float> (length, seed); }

// Paul Kellet's refined pink filter on white noise: within 0.05 dB of 1/f above 10 Hz.
std::vector<float> pinkNoise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::array<double, 7> b{};
    std::vector<float> out (static_cast<size_t> (length));
    for (auto& y : out)
    {
        const auto w = dist (rng);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        y = static_cast<float> (0.05 * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362));
        b[6] = w * 0.115926;
    }
    return out;
}

// One block through the stage, channel 0 only.
void runBlock (VoiceFilterState& state, float* samples, int length)
{
    float* channels[]{samples};
    processVoiceFilterBlock (state, channels, 1, length);
}

std::vector<float> processed (VoiceFilterState& state, std::vector<float> signal)
{
    runBlock (state, signal.data(), static_cast<int> (signal.size()));
    return signal;
}

// Magnitude in dB at f of the steady voice (weight 1), measured through its impulse response.
double measuredGainDb (VoiceFilterState state, double freqHz)
{
    return test::measuredGainDb ([&] (double x)
                                 { return processVoiceFilter (state, x, state.channels[0], 1.0); },
                                 freqHz, state.designRate, 1 << 15);
}

double analogHighPassDb (double cornerHz, double f) { return 10.0 * std::log10 (f * f / (f * f + cornerHz * cornerHz)); }

double analogLowShelfDb (double cornerHz, double gainDb, double f)
{
    const auto a2 = std::pow (10.0, gainDb / 10.0);
    return 10.0 * std::log10 ((a2 * cornerHz * cornerHz + f * f) / (cornerHz * cornerHz + f * f));
}

double analogHighShelfDb (double cornerHz, double gainDb, double f)
{
    const auto j2 = std::pow (10.0, gainDb / 10.0);
    return 10.0 * std::log10 ((j2 * f * f + cornerHz * cornerHz) / (cornerHz * cornerHz + f * f));
}

double analogTapeShelfDb (double f)
{
    const auto a = std::pow (10.0, tapeShelfGainDb / 40.0);
    const auto k = 1.0 / tapeShelfQ;
    const std::complex<double> s (0.0, f / tapeShelfCornerHz);
    return 20.0 * std::log10 (std::abs (a * (a * s * s + k * std::sqrt (a) * s + 1.0) / (s * s + k * std::sqrt (a) * s + a)));
}

// Weight of `b` against `a` in y, over the samples where the two differ clearly (most of them).
void expectBlend (const std::vector<float>& y, const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t count, const std::function<double (int)>& expectedWeight)
{
    size_t checked = 0;
    for (size_t i = from; i < from + count; ++i)
    {
        const auto span = static_cast<double> (b[i]) - a[i];
        if (std::abs (span) > 0.02)
        {
            ++checked;
            ASSERT_NEAR ((y[i] - static_cast<double> (a[i])) / span, expectedWeight (static_cast<int> (i - from)), 1e-4) << i - from;
        }
    }

    // White noise through two different voices differs clearly in about four samples of five;
    // far fewer, and the fade would go unseen.
    EXPECT_GE (3 * checked, 2 * count) << "only " << checked << " of " << count << " samples differ clearly";
}

// Index of the first sample from which y equals r bit for bit up to `end` (default: the end).
int exactFrom (const std::vector<float>& y, const std::vector<float>& r, size_t end = 0)
{
    auto i = end > 0 ? end : y.size();
    while (i > 0 && sameBits (y[i - 1], r[i - 1]))
        --i;
    return static_cast<int> (i);
}

struct Segment
{
    int mode, length;
};

// The signal through a voice filter whose mode is set before each segment, as once per block.
std::vector<float> switched (double sampleRate, std::vector<float> signal, std::initializer_list<Segment> segments)
{
    auto state = voiceFilter (sampleRate, segments.begin()->mode);
    size_t at = 0;
    for (const auto& segment : segments)
    {
        updateVoiceMode (state, segment.mode);
        runBlock (state, signal.data() + at, segment.length);
        at += static_cast<size_t> (segment.length);
    }
    return signal;
}
} // namespace

TEST (VoiceFilter, offPassesBitExactFromTheStart)
{
    for (const auto fs : {44100.0, 48000.0, 96000.0})
    {
        auto state = voiceFilter (fs, off);
        const auto input = whiteNoise (4096, 1);
        std::vector<float> left (input), right (input);
        float* channels[]{left.data(), right.data()};
        processVoiceFilterBlock (state, channels, 2, 4096);
        EXPECT_EQ (exactFrom (left, input), 0);
        EXPECT_EQ (exactFrom (right, input), 0);
        EXPECT_TRUE (state.idle);
    }
}

TEST (VoiceFilter, voicesAndTheirSubFiltersMatchTheAnalogTargets)
{
    const auto& c = voiceFilterConstants;
    const auto airHighPass = [&] (double f)
    { return analogHighPassDb (c[1], f); };
    const auto airLowShelf = [&] (double f)
    { return analogLowShelfDb (c[2], c[3], f); };
    const auto airHighShelf = [&] (double f)
    { return analogHighShelfDb (c[4], c[5], f); };
    const auto tapeHighPass = [&] (double f)
    { return analogHighPassDb (c[7], f); };

    struct Case
    {
        const char* name;
        int mode;
        std::function<void (VoiceFilterState&)> isolate; // neutralises the other stages
        std::function<double (double)> targetDb;
        std::vector<double> matchHz; // where the design is exact
        double bandToleranceDb;
    };

    for (const auto fs : {44100.0, 48000.0, 96000.0})
    {
        const auto v = std::min (0.45 * fs, 20000.0);
        const Case cases[]{
            {"Air high-pass", air, [] (auto& s)
             { s.airLowShelfGain = s.airHighShelfGain = s.airGain = 1.0; },
             airHighPass,
             {30.0},
             0.01},
            {"Air low shelf", air, [] (auto& s)
             { s.airHighPassCoeff = 0.0; s.airHighShelfGain = s.airGain = 1.0; },
             airLowShelf,
             {40.0, 400.0},
             0.01},
            {"Air high shelf", air, [] (auto& s)
             { s.airHighPassCoeff = 0.0; s.airLowShelfGain = s.airGain = 1.0; },
             airHighShelf,
             {4000.0, v},
             0.1},
            {"Air", air, [] (auto&) {}, [&] (double f)
             { return c[0] + airHighPass (f) + airLowShelf (f) + airHighShelf (f); },
             {},
             0.1},
            {"Tape high-pass", tape, [] (auto& s)
             { s.tapeShelf = {}; s.tapeGain = 1.0; },
             tapeHighPass,
             {30.0},
             0.01},
            {"Tape shelf", tape, [] (auto& s)
             { s.tapeHighPassCoeff = 0.0; s.tapeGain = 1.0; },
             analogTapeShelfDb,
             {},
             0.12},
            {"Tape", tape, [] (auto&) {}, [&] (double f)
             { return c[6] + tapeHighPass (f) + analogTapeShelfDb (f); },
             {},
             0.12},
        };

        for (const auto& k : cases)
        {
            SCOPED_TRACE (testing::Message() << k.name << " at " << fs << " Hz");
            auto state = voiceFilter (fs, k.mode);
            k.isolate (state);
            for (const auto f : k.matchHz)
                EXPECT_NEAR (measuredGainDb (state, f), k.targetDb (f), 1e-6) << f << " Hz";
            for (int i = 0; i < 24; ++i)
            {
                const auto f = 20.0 * std::pow (v / 20.0, i / 23.0);
                EXPECT_NEAR (measuredGainDb (state, f), k.targetDb (f), k.bandToleranceDb) << f << " Hz";
            }
        }
    }
}

TEST (VoiceFilter, voicesStayWithinOneDecibelOfOffOnPinkNoise)
{
    // K-weighting of loudness metering (two biquads, 48 kHz coefficients).
    const BiquadCoefficients shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
    const BiquadCoefficients highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    // Pink noise over the audible band: the generator's sub-audio content would otherwise
    // dominate a plain RMS reading.
    auto input = pinkNoise (6 * 48000, 2);
    BiquadCoefficients bandEdge;
    butterworthHighPass (bandEdge, 20.0, 48000.0);
    BiquadState e1, e2;
    for (auto& x : input)
        x = static_cast<float> (e2.process (bandEdge, e1.process (bandEdge, x)));

    const auto settle = static_cast<size_t> (48000);

    const auto levelsDb = [&] (int mode)
    {
        auto state = voiceFilter (48000.0, mode);
        const auto y = processed (state, input);
        BiquadState s1, s2;
        double plain = 0.0, weighted = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            const auto k = s2.process (highPass, s1.process (shelf, y[i]));
            if (i >= settle)
            {
                plain += static_cast<double> (y[i]) * y[i];
                weighted += k * k;
            }
        }
        return std::pair{10.0 * std::log10 (plain), 10.0 * std::log10 (weighted)};
    };

    const auto reference = levelsDb (off);
    for (const auto mode : {air, tape})
    {
        const auto level = levelsDb (mode);
        EXPECT_NEAR (level.first, reference.first, 1.0) << "RMS, mode " << mode;
        EXPECT_NEAR (level.second, reference.second, 1.0) << "K-weighted, mode " << mode;
    }
}

TEST (VoiceFilter, airToTapeCrossfadesLinearlyOver15MsAndReversesFromItsPosition)
{
    // Both voices run from the first block, so the crossfade blends exactly the outputs of two
    // filters that never switched.
    struct Case
    {
        double sampleRate;
        int length;
    };
    for (const auto& c : {Case{44100.0, 662}, Case{48000.0, 720}, Case{96000.0, 1440}})
    {
        SCOPED_TRACE (c.sampleRate);
        const auto input = whiteNoise (4 * c.length, 3);
        const auto a = switched (c.sampleRate, input, {{air, 4 * c.length}});
        const auto t = switched (c.sampleRate, input, {{tape, 4 * c.length}});
        const auto y = switched (c.sampleRate, input, {{air, c.length}, {tape, 3 * c.length}});
        expectBlend (y, a, t, static_cast<size_t> (c.length), static_cast<size_t> (c.length), [&] (int k)
                     { return static_cast<double> (k) / c.length; });
        EXPECT_EQ (exactFrom (y, t), 2 * c.length);
    }

    // Back to "Air" a third of the way through: the mix turns round where it stands.
    const auto input = whiteNoise (3000, 4);
    const auto a = switched (48000.0, input, {{air, 3000}});
    const auto t = switched (48000.0, input, {{tape, 3000}});
    const auto y = switched (48000.0, input, {{air, 1000}, {tape, 240}, {air, 1760}});
    expectBlend (y, a, t, 1000, 240, [] (int k)
                 { return k / 720.0; });
    expectBlend (y, a, t, 1240, 240, [] (int k)
                 { return (240 - k) / 720.0; });
    EXPECT_EQ (exactFrom (y, a), 1480);
}

TEST (VoiceFilter, switchingOffFadesToDryThenStopsAndComingBackReversesWithoutClearing)
{
    const auto input = whiteNoise (6000, 5);
    const auto t = switched (48000.0, input, {{tape, 6000}});

    // "Tape" to "Off": 15 ms to the dry signal, then exact. Back on later, the filters start
    // cleared (as a voice switched on at that moment) and fade in from the dry signal.
    const auto y = switched (48000.0, input, {{tape, 1000}, {off, 2000}, {air, 3000}});
    expectBlend (y, input, t, 1000, 720, [] (int k)
                 { return 1.0 - k / 720.0; });
    EXPECT_LE (exactFrom (y, input, 3000), 1000 + 721);

    const std::vector<float> dryTail (input.begin() + 3000, input.end());
    const std::vector<float> tail (y.begin() + 3000, y.end());
    const auto a = switched (48000.0, dryTail, {{air, 3000}});
    expectBlend (tail, dryTail, a, 0, 720, [] (int k)
                 { return k / 720.0; });
    EXPECT_LE (exactFrom (tail, a), 721);

    // Back to "Tape" half-way through the fade-out: the level turns round and the filters keep
    // their memory (the output stays a blend of the dry signal and the uninterrupted voice).
    const auto z = switched (48000.0, input, {{tape, 1000}, {off, 360}, {tape, 4640}});
    expectBlend (z, input, t, 1000, 360, [] (int k)
                 { return 1.0 - k / 720.0; });
    expectBlend (z, input, t, 1360, 359, [] (int k)
                 { return 0.5 + k / 720.0; });
    EXPECT_LE (exactFrom (z, t), 1360 + 361);
}

TEST (VoiceFilter, designRateHasAFloorOf8kHz)
{
    for (const auto mode : {air, tape})
    {
        auto low = voiceFilter (4000.0, mode);
        auto atFloor = voiceFilter (8000.0, mode);
        EXPECT_EQ (low.fadeLength, 120);
        std::vector<float> impulse (4096, 0.0f);
        impulse[0] = 1.0f;
        const auto y = processed (low, impulse);
        const auto r = processed (atFloor, impulse);
        EXPECT_EQ (exactFrom (y, r), 0);
        for (const auto x : y)
            ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (VoiceFilter, flatShelvesAndUnusableCutoffsAreMended)
{
    // A 0 dB shelf leaves the two-point match with 0/0; it falls back to the nominal corner.
    double g = 0.0, gain = 0.0;
    matchedLowShelf (48000.0, 120.0, 0.0, g, gain);
    EXPECT_DOUBLE_EQ (g, std::tan (std::numbers::pi * 120.0 / 48000.0));
    EXPECT_DOUBLE_EQ (gain, 1.0);
    matchedHighShelf (48000.0, 10000.0, 0.0, g, gain);
    EXPECT_DOUBLE_EQ (g, std::tan (std::numbers::pi * 10000.0 / 48000.0));
    EXPECT_DOUBLE_EQ (gain, 1.0);

    const auto nominal = std::tan (std::numbers::pi * 1000.0 / 48000.0);
    const auto gMax = std::tan (0.4999 * std::numbers::pi);
    struct CutoffCase
    {
        double in, out;
    };
    for (const auto& c : {CutoffCase{std::nan (""), nominal}, CutoffCase{-1.0, nominal}, CutoffCase{2.0 * gMax, nominal}, CutoffCase{1e-12, 1e-9}, CutoffCase{0.3, 0.3}})
    {
        auto cutoff = c.in;
        sanitiseCutoff (cutoff, 1000.0, 48000.0);
        EXPECT_DOUBLE_EQ (cutoff, c.out) << c.in;
    }

    struct GainCase
    {
        double in, db, out;
    };
    for (const auto& c : {GainCase{std::nan (""), 6.0, std::pow (10.0, 0.3)}, GainCase{0.0, -20.0, std::pow (10.0, -0.6)}, GainCase{100.0, 0.0, std::pow (10.0, 0.6)}, GainCase{1.5, 0.0, 1.5}})
    {
        auto shelfGain = c.in;
        sanitiseShelfGain (shelfGain, c.db);
        EXPECT_DOUBLE_EQ (shelfGain, c.out) << c.in;
    }
}

TEST (VoiceFilter, tapeShelfTableIsOrderedAndInRange)
{
    double previousRate = 0.0;
    for (const auto& row : tapeShelfTable)
    {
        EXPECT_GT (row[0], previousRate);
        EXPECT_GT (row[1], 0.0);
        EXPECT_LT (row[1], 0.49 * row[0]); // the design's corner limit never bites at a row
        EXPECT_GT (row[2], 0.3);
        EXPECT_LT (row[2], 3.0);
        EXPECT_LT (std::abs (row[3]), 12.0);
        previousRate = row[0];
    }
    EXPECT_LT (tapeShelfTable.front()[0], 44100.0);
    EXPECT_GT (tapeShelfTable.back()[0], 96000.0);
}

TEST (VoiceFilter, shortFadesTruncateTheSinglePrecisionProductInDouble)
{
    struct Case
    {
        double sampleRate;
        int samples;
    };
    for (const auto& c : {Case{44100.0, 220}, Case{48000.0, 239}, Case{96000.0, 479}})
    {
        EXPECT_EQ (shortFadeSampleCount (c.sampleRate), c.samples) << c.sampleRate;
        EXPECT_DOUBLE_EQ (shortFadeStep (c.sampleRate), 1.0 / c.samples);
    }
    EXPECT_DOUBLE_EQ (shortFadeStep (100.0), 1.0);
}

// The block runs both channels side by side; it must give, channel by channel, the bits of the one-sample
// voice with the fade and counters as the block describes them, through crossfades, a fade to "Off" that ends
// mid-block (clearing the filters) and a return, at several block lengths.
TEST (VoiceFilter, stereoBlockMatchesTheOneSampleVoiceBitForBit)
{
    const std::array<std::vector<float>, 2> input{whiteNoise (6000, 8), whiteNoise (6000, 9)};
    const Segment segments[]{{air, 1000}, {tape, 500}, {off, 1000}, {air, 300}, {tape, 3200}};

    for (const auto blockLength : {1, 64, 511})
    {
        SCOPED_TRACE (blockLength);
        auto block = voiceFilter (48000.0, air);
        auto reference = voiceFilter (48000.0, air);
        auto output = input;
        size_t at = 0;

        for (const auto& segment : segments)
        {
            updateVoiceMode (block, segment.mode);
            updateVoiceMode (reference, segment.mode);

            for (int done = 0; done < segment.length; done += blockLength)
            {
                const auto length = static_cast<size_t> (std::min (blockLength, segment.length - done));
                float* channels[]{output[0].data() + at, output[1].data() + at};
                processVoiceFilterBlock (block, channels, 2, static_cast<int> (length));

                for (size_t i = at; i < at + length; ++i)
                {
                    std::array<float, 2> expected{input[0][i], input[1][i]};
                    if (! reference.idle)
                    {
                        const auto weight = voiceCrossfadeWeight (reference);
                        for (size_t c = 0; c < 2; ++c)
                        {
                            const auto x = static_cast<double> (input[c][i]);
                            auto y = processVoiceFilter (reference, x, reference.channels[c], weight);
                            if (reference.fadeLevel < 1.0)
                                y = x + (y - x) * reference.fadeLevel;
                            expected[c] = static_cast<float> (y);
                        }
                        advanceVoiceFade (reference);
                    }

                    for (size_t c = 0; c < 2; ++c)
                        ASSERT_TRUE (sameBits (output[c][i], expected[c])) << "sample " << i << " channel " << c;
                }

                at += length;
            }
        }
    }
}
