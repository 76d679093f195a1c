/*
 * Tests the saturation shaper: its colour and rail tables, the drive derived from gain reduction,
 * the per-sample processSaturationSample, and the block path processSaturationBlock in exact and
 * fast precision. A SaturationState is prepared with a sample rate before use, and resetSaturation
 * clears its slew and DC-blocker memory. Spectral checks run a 1 kHz sine through a fresh state at
 * 8 × 48 kHz and correlate the output with each harmonic over whole periods. Block-path tests keep
 * a second state driven sample by sample and compare output bits and internal fields against it.
 */
#include "processor/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace zolvan;

namespace
{
// 384 kHz, the rate the shaper sees after eightfold oversampling of 48 kHz.
constexpr double oversampledRate = 8.0 * 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

// Bundles the per-sample arguments of processSaturationSample, so a test can vary drive while the
// colour row and rail fix the rest.
struct ShaperSetting
{
    double drive = 0.0;
    double colourMix = 0.0;
    double preGain = 1.0, postGain = 1.0, slewAmount = 0.0;
};

// railIndex selects an entry of railScaleTable; the tests use 0 to 2.
ShaperSetting shaperSetting (double drive, int colourRow, int railIndex = 1)
{
    const auto block = makeSaturationBlockSettings (colourRow, railScaleTable[(size_t) railIndex]);
    return {drive, block.colourMix, block.preGain, block.postGain, block.slewAmount};
}

double shape (SaturationState& state, const ShaperSetting& s, double x, int channel = 0)
{
    return processSaturationSample (state, x, s.drive, s.colourMix, channel, s.preGain, s.postGain, s.slewAmount);
}

/** Amplitudes of the harmonics 0 (DC) … 7 of a 1 kHz sine through the shaper at the oversampled rate,
    measured over whole periods after `settlePeriods` periods. The DC blocker's start-up tail leaks into
    every bin, so measurements of tiny harmonics wait for it to die out (0.5 s is about 16 time constants). */
std::array<double, 8> harmonics (const ShaperSetting& s, double amplitude, int settlePeriods = 50)
{
    SaturationState state;
    prepareSaturation (state, oversampledRate);
    resetSaturation (state);

    // 384000 / 1000 = 384 samples per period, so each harmonic completes whole cycles and the bins
    // do not leak into one another.
    constexpr int period = 384; // 1 kHz at 384 kHz
    const int settle = settlePeriods * period;
    constexpr int measured = 50 * period;
    std::array<double, 8> re{}, im{};

    for (int n = 0; n < settle + measured; ++n)
    {
        // Phase comes from n % period, so it repeats exactly instead of drifting as n grows.
        const auto phase = 2.0 * pi * (double) (n % period) / period;
        const auto y = shape (state, s, amplitude * std::sin (phase));

        if (n >= settle)
        {
            for (size_t h = 0; h < re.size(); ++h)
            {
                re[h] += y * std::cos ((double) h * phase);
                im[h] += y * std::sin ((double) h * phase);
            }
        }
    }

    std::array<double, 8> amplitudes{};
    for (size_t h = 0; h < amplitudes.size(); ++h)
        amplitudes[h] = (h == 0 ? 1.0 : 2.0) * std::hypot (re[h], im[h]) / measured;
    return amplitudes;
}

double evenEnergy (const std::array<double, 8>& a) { return a[2] * a[2] + a[4] * a[4] + a[6] * a[6]; }
double oddEnergy (const std::array<double, 8>& a) { return a[3] * a[3] + a[5] * a[5] + a[7] * a[7]; }
// Total harmonic distortion: the root of the energy in harmonics 2 to 7, relative to the
// fundamental.
double thd (const std::array<double, 8>& a) { return std::sqrt (evenEnergy (a) + oddEnergy (a)) / a[1]; }
} // namespace

TEST (Saturation, tablesAndBlockSettings)
{
    // Row i holds 0.4·i/9 and i/9, so row 9 is {0.4, 1.0} and row 0 is {0, 0}.
    for (size_t i = 0; i < colourTable.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (colourTable[i][0], 0.4 * (double) i / 9.0);
        EXPECT_DOUBLE_EQ (colourTable[i][1], (double) i / 9.0);
    }

    struct RailCase
    {
        float raw;
        double pre, post, slew;
    };

    // Raw 0 gives pre 1.5 and post 1/1.5, whose product is unity, and full slew. Raw 1 is unity
    // with no slew. Raw 2 and raw 7 give the same values, so anything past 2 acts like 2.
    for (const auto& c : {RailCase{0.0f, 1.5, 1.0 / 1.5, 1.0}, RailCase{1.0f, 1.0, 1.0, 0.0},
                          RailCase{2.0f, 0.4, 2.5, 0.0}, RailCase{7.0f, 0.4, 2.5, 0.0}})
    {
        const auto s = makeSaturationBlockSettings (9, saturationRailScale (c.raw));
        EXPECT_DOUBLE_EQ (s.preGain, c.pre) << c.raw;
        EXPECT_DOUBLE_EQ (s.postGain, c.post) << c.raw;
        EXPECT_DOUBLE_EQ (s.slewAmount, c.slew) << c.raw;
        EXPECT_DOUBLE_EQ (s.colourMix, 1.0);
    }

    // The colour row is rounded to the nearest integer and clamped to 0–9: 4.4 → 4, 4.6 → 5, −3 →
    // 0, 12 → 9.
    EXPECT_EQ (saturationColourRow (4.4f), 4);
    EXPECT_EQ (saturationColourRow (4.6f), 5);
    EXPECT_EQ (saturationColourRow (-3.0f), 0);
    EXPECT_EQ (saturationColourRow (12.0f), 9);

    // Only the case with both arguments at zero counts as off.
    EXPECT_TRUE (isSaturationStageOff (0.0, 0.0f));
    EXPECT_FALSE (isSaturationStageOff (0.0, 1.0f));
    EXPECT_FALSE (isSaturationStageOff (0.001, 0.0f));
}

TEST (Saturation, driveRisesWithGainReductionUpToItsCeiling)
{
    // Every unit's factor must be finite, lie in (0, 1) and differ from every other unit's.
    for (size_t unit = 0; unit < unitDriveFactors.size(); ++unit)
    {
        const auto f = unitDriveFactors[unit];
        EXPECT_TRUE (std::isfinite (f) && f > 0.0 && f < 1.0);

        for (size_t other = 0; other < unit; ++other)
            EXPECT_NE (f, unitDriveFactors[other]) << "units " << unit << " and " << other;

        struct DriveCase
        {
            double saturation;
            int colourRow;
            float grDb;
            double expected;
        };

        // Zero or negative reduction leaves the drive at the saturation amount. At 10 dB the
        // amount is scaled by (1 + f) and at 20 dB by (1 + 2f), with 0.55 as the ceiling. Colour
        // row 9 alone supplies 0.4. An amount already above the ceiling (0.7) is kept, and zero
        // saturation with colour row 0 stays zero whatever the reduction.
        const DriveCase cases[]{
            {0.2, 0, 0.0f, 0.2},
            {0.2, 0, -6.0f, 0.2},
            {0.2, 0, 20.0f, std::min (0.2 * (1.0 + 2.0 * f), 0.55)},
            {0.1, 0, 10.0f, 0.1 * (1.0 + f)},
            {0.0, 9, 0.0f, 0.4},
            {0.0, 9, 20.0f, std::min (0.4 * (1.0 + 2.0 * f), 0.55)},
            {0.7, 3, 20.0f, 0.7},
            {0.0, 0, 30.0f, 0.0},
        };

        for (const auto& c : cases)
        {
            float drive = -1.0f;
            // The output starts at −1, so a missing write cannot pass.
            computeDrivePerSample (c.saturation, c.colourRow, (int) unit, &c.grDb, &drive, 1);
            EXPECT_FLOAT_EQ (drive, (float) c.expected) << "unit " << unit << " S " << c.saturation << " GR " << c.grDb;
        }
    }
}

TEST (Saturation, zeroDrivePassesSamplesBitExact)
{
    SaturationState state;
    prepareSaturation (state, oversampledRate);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-100.0f, 100.0f);
    juce::AudioBuffer<float> buffer (2, 64), original (2, 64);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, dist (rng));
    original.makeCopyOf (buffer);

    // Eight base samples over 64 oversampled ones: each drive entry covers eight samples.
    const std::vector<float> drives (8, 0.0f);

    for (int rail = 0; rail < 3; ++rail)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        // The same state is reused across rails 0 to 2 with full colour. Zero drive must leave
        // inputs up to ±100 bit-exact despite the rails' pre and post gains.
        processSaturationBlock (state, block, makeSaturationBlockSettings (9, railScaleTable[(size_t) rail]), drives.data(), 8);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i)) << "rail " << rail;
    }
}

TEST (Saturation, oversampledSamplesTakeTheDriveOfTheirBaseSample)
{
    SaturationState state;
    prepareSaturation (state, oversampledRate);

    // Base samples alternate between no drive (pass) and full drive.
    const float drives[]{0.0f, 1.0f, 0.0f, 1.0f};
    // A constant 0.9 on both channels. The four drives split the 32 samples into runs of eight.
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            buffer.setSample (c, i, 0.9f);

    juce::dsp::AudioBlock<float> block (buffer);
    processSaturationBlock (state, block, makeSaturationBlockSettings (0, 1.0), drives, 4);

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 32; ++j)
        {
            // j / 8 is the base sample. Runs with drive 0 must stay exactly 0.9, and runs with
            // drive 1 must be pulled below 0.85.
            if ((j / 8) % 2 == 0)
                EXPECT_EQ (buffer.getSample (c, j), 0.9f) << c << " " << j;
            else
                EXPECT_LT (buffer.getSample (c, j), 0.85f) << c << " " << j;
        }
}

TEST (Saturation, smallSignalGainIsUnity)
{
    for (int rail = 0; rail < 3; ++rail)
        for (int colour = 0; colour <= 9; ++colour)
            for (const auto drive : {0.05, 0.4, 0.75, 1.0})
            {
                // At 1e-4 the curve is effectively linear. The fundamental must match the input
                // within 1e-5 for every rail, colour and drive, so pre and post gain cancel.
                const auto a = harmonics (shaperSetting (drive, colour, rail), 1.0e-4);
                EXPECT_NEAR (a[1] / 1.0e-4, 1.0, 1.0e-5) << "rail " << rail << " colour " << colour << " drive " << drive;
            }
}

TEST (Saturation, staticCurveIsMonotonicOverPlusMinusFour)
{
    for (int colour = 0; colour <= 9; ++colour)
        for (int d = 1; d <= 20; ++d)
        {
            const auto s = shaperSetting (0.05 * d, colour);

            // At this rate the DC blocker's corner is at 0 Hz for all practical purposes, so the even term
            // passes whole and a slow ramp traces the static curve.
            SaturationState state;
            prepareSaturation (state, 1.0e12);
            resetSaturation (state);

            // The ramp runs from −4 to +4 in 8000 steps of 0.001. The output must rise strictly
            // while both samples are inside ±4, and it may flatten at the limit.
            auto previous = shape (state, s, -4.0);
            for (int i = 1; i <= 8000; ++i)
            {
                const auto x = -4.0 + 0.001 * i;
                const auto y = shape (state, s, x);

                if (std::abs (y) < 4.0 && std::abs (previous) < 4.0)
                    ASSERT_GT (y, previous) << "colour " << colour << " drive " << s.drive << " x " << x;
                else
                    ASSERT_GE (y, previous) << "colour " << colour << " drive " << s.drive << " x " << x;

                previous = y;
            }
        }
}

TEST (Saturation, harmonicsFollowTheColour)
{
    // Starts below any real ratio, so colour 0 passes the first comparison.
    double previousRatio = -1.0;

    for (int colour = 0; colour <= 9; ++colour)
    {
        // 500 settle periods is 0.5 s at this rate, which the helper's note says lets the DC
        // blocker's start-up tail die away before tiny harmonics are measured.
        const auto a = harmonics (shaperSetting (1.0, colour), 0.5, 500);
        const auto even = evenEnergy (a), odd = oddEnergy (a);
        const auto ratio = even / (even + odd);

        EXPECT_GT (ratio, previousRatio) << "colour " << colour;
        previousRatio = ratio;

        // The even term's DC is blocked.
        EXPECT_LT (a[0], 1.0e-5) << "colour " << colour;

        if (colour == 0)
        {
            // Colour 0 must produce no even harmonics at all.
            EXPECT_LT (std::sqrt (even), 1.0e-9);
        }
        if (colour == 9)
        {
            // Colour 9 must be essentially free of odd harmonics, relative to its second harmonic.
            EXPECT_LT (std::sqrt (odd), 1.0e-6 * a[2]);
        }
        if (colour >= 6)
        {
            EXPECT_GT (even, odd) << "colour " << colour;
        }
    }

    // Colour "9" alone, with saturation at 0, already drives a purely even shaper.
    float drive = 0.0f;
    const float noReduction = 0.0f;
    // With no reduction, zero saturation and colour row 9, the drive comes from the colour alone
    // (0.4, per the drive test above).
    computeDrivePerSample (0.0, 9, 4, &noReduction, &drive, 1);
    const auto a = harmonics (shaperSetting ((double) drive, 9), 0.5, 500);
    EXPECT_GT (a[2], 1.0e-2 * a[1]);
    EXPECT_LT (oddEnergy (a), 1.0e-12 * evenEnergy (a));
}

TEST (Saturation, distortionRisesWithDrive)
{
    for (int rail = 0; rail < 3; ++rail)
        for (const auto colour : {0, 3, 5, 9})
        {
            // For each rail and colour, THD must rise strictly as drive steps from 0.1 to 1.0.
            double previous = 0.0;
            for (int d = 1; d <= 10; ++d)
            {
                const auto value = thd (harmonics (shaperSetting (0.1 * d, colour, rail), 0.5));
                EXPECT_GT (value, previous) << "rail " << rail << " colour " << colour << " drive " << 0.1 * d;
                previous = value;
            }
        }

    // Less headroom distorts more.
    const auto at16 = thd (harmonics (shaperSetting (0.5, 0, 0), 0.5));
    const auto at24 = thd (harmonics (shaperSetting (0.5, 0, 1), 0.5));
    const auto at60 = thd (harmonics (shaperSetting (0.5, 0, 2), 0.5));
    EXPECT_GT (at16, at24);
    EXPECT_GT (at24, at60);
}

TEST (Saturation, sixteenVoltRailLimitsTheSlewRate)
{
    // A drive this small leaves the curve linear, so only the rail gains and the slew limit show.
    struct SlewCase
    {
        int rail;
        double risePerSample;
    };

    // 125000 / 384000 ≈ 0.3255 per sample. On rail 0 a unit step climbs by ≈ 0.217 per sample,
    // passing 0.868 at the fourth sample and capping at 1 from the fifth. Rails 1 and 2 reach 1 at
    // once.
    const auto slewStep = 125000.0 / oversampledRate;

    for (const auto& c : {SlewCase{0, slewStep / 1.5}, SlewCase{1, 1.0}, SlewCase{2, 1.0}})
    {
        SaturationState state;
        prepareSaturation (state, oversampledRate);
        const auto s = shaperSetting (1.0e-9, 0, c.rail);

        // The first sample of 0 anchors the slew tracker before the step.
        EXPECT_EQ (shape (state, s, 0.0), 0.0);
        for (int n = 1; n <= 8; ++n)
            EXPECT_NEAR (shape (state, s, 1.0), std::min (1.0, n * c.risePerSample), 1.0e-9) << "rail " << c.rail;
    }

    // A switched-in stage starts with no memory of the slew it had before.
    SaturationState fresh, reused;
    prepareSaturation (fresh, oversampledRate);
    prepareSaturation (reused, oversampledRate);
    const auto s = shaperSetting (0.6, 4, 0);
    // Holding −1 for 100 samples fills the slew and DC memory before the reset, so a reset that
    // left any of it behind would make the two states diverge.
    for (int n = 0; n < 100; ++n)
        shape (reused, s, -1.0);
    resetSaturation (reused);

    for (int n = 0; n < 100; ++n)
    {
        const auto x = std::sin (0.3 * n);
        ASSERT_EQ (shape (fresh, s, x), shape (reused, s, x));
    }
}

TEST (Saturation, outputStaysFiniteAndWithinFour)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> level (-100.0, 100.0);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    // The first five inputs include ±float max, to check that nothing overflows to infinity or
    // NaN.
    const double extremes[]{-100.0, 100.0, 0.0, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};

    for (int rail = 0; rail < 3; ++rail)
    {
        SaturationState state;
        prepareSaturation (state, oversampledRate);

        for (int n = 0; n < 20000; ++n)
        {
            // Drive and colour change every sample, so the amounts are recomputed as well.
            const auto s = shaperSetting (unit (rng) * 1.2 - 0.1, (int) (unit (rng) * 10.0) % 10, rail);
            const auto x = n < 5 ? extremes[n] : level (rng);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto y = shape (state, s, x, ch);
                ASSERT_TRUE (std::isfinite (y)) << x;
                // The ±4 bound is checked only for positive drive. Otherwise only finiteness is
                // required, since inputs reach ±float max.
                if (s.drive > 0.0)
                {
                    ASSERT_LE (std::abs (y), 4.0) << x;
                }
            }
        }
    }
}

TEST (Saturation, generalPowersAgreeWithTheSquareRootForm)
{
    SaturationState square, general;
    prepareSaturation (square, oversampledRate);
    prepareSaturation (general, oversampledRate);
    // Preparing selects the square-root form. Clearing the flag forces the general power path on
    // identical input.
    ASSERT_TRUE (square.squarePowers);
    general.squarePowers = false;

    std::mt19937 rng (3);
    std::uniform_real_distribution<double> dist (-4.0, 4.0);

    for (const auto colour : {0, 4, 9})
    {
        const auto s = shaperSetting (0.9, colour);
        for (int n = 0; n < 2000; ++n)
        {
            const auto x = dist (rng);
            ASSERT_NEAR (shape (general, s, x), shape (square, s, x), 1.0e-12) << x;
        }
    }
}

TEST (Saturation, tanhAgreesWithTheLibrary)
{
    // Relative error within a few ulp everywhere, including deep in the small-argument range where a naive
    // (e^2y - 1) / (e^2y + 1) loses every digit.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> exponent (-30.0, 2.0);
    double worst = 0.0;

    for (int n = 0; n < 200000; ++n)
    {
        // Magnitudes from 1e-30 to 100 with alternating sign, evenly spread in the exponent.
        const auto y = (n % 2 == 0 ? 1.0 : -1.0) * std::pow (10.0, exponent (rng));
        const auto expected = std::tanh (y);
        worst = std::max (worst, std::abs (saturationTanh (y) - expected) / std::abs (expected));
    }

    EXPECT_LT (worst, 1.0e-15);

    // Large arguments, up to infinity, must saturate to exactly what std::tanh returns.
    for (const auto y : {19.0, 20.0, 25.0, 1.0e300, std::numeric_limits<double>::infinity()})
    {
        EXPECT_EQ (saturationTanh (y), std::tanh (y)) << y;
        EXPECT_EQ (saturationTanh (-y), std::tanh (-y)) << y;
    }

    // The sign of zero must survive.
    EXPECT_TRUE (std::signbit (saturationTanh (-0.0)));
    EXPECT_FALSE (std::signbit (saturationTanh (0.0)));
}

// The block path the processor runs is a rearrangement of the per-sample shaper for speed; it must give
// the same bits and leave the same state, whatever the rail, colour, drive pattern, length and ratio.
TEST (Saturation, blockPathMatchesTheSamplePathBitForBit)
{
    struct BlockCase
    {
        int rail, colour, numChannels, baseSamples, factor;
        bool zeroDrives;
    };

    // Each case is {rail, colour, channels, base samples, factor, zeroDrives}. Together they span
    // mono and stereo, factors 8 and 3, and lengths from 5 to 64 base samples.
    const BlockCase cases[]{
        {1, 0, 2, 64, 8, false},
        {1, 5, 2, 64, 8, false},
        {0, 5, 2, 37, 8, true}, // slew-limited, base samples with no drive in between
        {2, 9, 2, 64, 8, false},
        {1, 9, 1, 19, 8, true},
        {0, 3, 2, 50, 3, false}, // a ratio that does not divide the chunk
        {1, 7, 2, 5, 8, true},
    };

    std::mt19937 rng (17);
    std::uniform_real_distribution<float> level (-2.5f, 2.5f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rail " << c.rail << " colour " << c.colour << " channels " << c.numChannels
                                         << " base " << c.baseSamples << " factor " << c.factor);
        const auto settings = makeSaturationBlockSettings (c.colour, railScaleTable[(size_t) c.rail]);
        const auto length = c.baseSamples * c.factor;

        SaturationState block, reference;
        prepareSaturation (block, oversampledRate);
        prepareSaturation (reference, oversampledRate);

        for (int pass = 0; pass < 4; ++pass)
        {
            std::vector<float> drives ((size_t) c.baseSamples);
            for (auto& d : drives)
                d = c.zeroDrives && unit (rng) < 0.3f ? 0.0f : unit (rng);

            juce::AudioBuffer<float> buffer (c.numChannels, length);
            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i, (i + pass) % 97 == 0 ? -0.0f : level (rng));

            juce::AudioBuffer<float> expected;
            expected.makeCopyOf (buffer);

            for (int j = 0; j < length; ++j)
            {
                // Maps oversampled sample j to base index j·base/length, clamped to the last. With
                // base 50 and factor 3, j = 149 gives 49.
                const auto drive = (double) drives[(size_t) std::min ((int64_t) j * c.baseSamples / length, (int64_t) c.baseSamples - 1)];
                for (int ch = 0; ch < c.numChannels; ++ch)
                    expected.setSample (ch, j, (float) processSaturationSample (reference, (double) expected.getSample (ch, j), drive, settings.colourMix, ch, settings.preGain, settings.postGain, settings.slewAmount));
            }

            juce::dsp::AudioBlock<float> audio (buffer);
            processSaturationBlock (block, audio, settings, drives.data(), c.baseSamples, nullptr, ShaperPrecision::exact);

            for (int ch = 0; ch < c.numChannels; ++ch)
                ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) length), 0) << "pass " << pass << " channel " << ch;

            // Both channel slots are compared even in mono, so neither path may touch the unused
            // slot differently.
            for (size_t ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ (block.evenTerm[ch].dcBlockerOutput, reference.evenTerm[ch].dcBlockerOutput);
                ASSERT_EQ (block.evenTerm[ch].previousEvenTerm, reference.evenTerm[ch].previousEvenTerm);
                ASSERT_EQ (block.slewTracker[ch].value, reference.slewTracker[ch].value);
                ASSERT_EQ (block.slewTracker[ch].valid, reference.slewTracker[ch].valid);
            }
            // The cached drive must also match, so the next block starts from the same state.
            ASSERT_EQ (block.cachedDrive, reference.cachedDrive);
        }
    }
}

// The processor shapes in float; its output must stay within 0.001 dB of the exact (double) path, sample by
// sample wherever the signal is above its own noise floor, and the difference must null far below the
// signal, over the rails, colours, drives and levels that reach every term of the curve.
TEST (Saturation, fastPathStaysWithinAThousandthOfADecibelOfTheExactOne)
{
    struct RenderCase
    {
        int rail, colour;
        double saturation, levelDb;
    };

    const RenderCase cases[]{
        {1, 0, 0.3, -6.0},  // soft clip only
        {1, 0, 1.0, 0.0},   // soft clip and tanh
        {1, 4, 0.6, -6.0},  // the processor's "everything on"
        {1, 9, 0.0, -20.0}, // colour without saturation: even term alone
        {1, 9, 1.0, 6.0},   // every term, driven past the rails
        {0, 5, 0.8, 0.0},   // slew-limited
        {2, 7, 0.7, -40.0}, // quiet, high rail
        {1, 3, 0.9, -80.0}, // very quiet
    };

    constexpr int baseSamples = 256, factor = 8, length = baseSamples * factor;
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rail " << c.rail << " colour " << c.colour << " saturation " << c.saturation << " level " << c.levelDb);
        const auto settings = makeSaturationBlockSettings (c.colour, railScaleTable[(size_t) c.rail]);
        const auto amplitude = std::pow (10.0, c.levelDb / 20.0);

        SaturationState fast, exact;
        prepareSaturation (fast, oversampledRate);
        prepareSaturation (exact, oversampledRate);

        double nullEnergy = 0.0, signalEnergy = 0.0, worstDb = 0.0;
        int64_t n = 0;

        for (int pass = 0; pass < 8; ++pass)
        {
            // A gain-reduction trace that moves every base sample, so the drive and the amounts move too.
            std::vector<float> gr ((size_t) baseSamples), drives ((size_t) baseSamples);
            // Reduction swings between 0 and 12 dB and continues across passes, so drive changes
            // every base sample.
            for (int i = 0; i < baseSamples; ++i)
                gr[(size_t) i] = (float) (6.0 + 6.0 * std::sin (0.05 * (i + pass * baseSamples)));
            // Drives for unit 2, shared by the fast and exact runs.
            computeDrivePerSample (c.saturation, c.colour, 2, gr.data(), drives.data(), baseSamples);

            juce::AudioBuffer<float> buffer (2, length);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i, ++n)
                {
                    // n runs on across channels and passes. The channels sit at 110 and 117 Hz,
                    // mixed 0.8 sine to 0.2 noise.
                    const auto phase = 2.0 * pi * (double) n * (110.0 + 7.0 * ch) / oversampledRate;
                    buffer.setSample (ch, i, (float) (amplitude * (0.8 * std::sin (phase) + 0.2 * noise (rng))));
                }

            juce::AudioBuffer<float> reference;
            reference.makeCopyOf (buffer);
            juce::dsp::AudioBlock<float> fastBlock (buffer), exactBlock (reference);
            processSaturationBlock (fast, fastBlock, settings, drives.data(), baseSamples, nullptr, ShaperPrecision::fast);
            processSaturationBlock (exact, exactBlock, settings, drives.data(), baseSamples, nullptr, ShaperPrecision::exact);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* f = buffer.getReadPointer (ch);
                const auto* e = reference.getReadPointer (ch);

                for (int i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (std::isfinite (f[i]));
                    nullEnergy += ((double) f[i] - e[i]) * ((double) f[i] - e[i]);
                    signalEnergy += (double) e[i] * e[i];

                    // The gain of each sample against the exact one, wherever the sample is more than 60 dB
                    // above the float rounding of the signal's level.
                    if (std::abs (e[i]) > 1.0e-4 * amplitude)
                        worstDb = std::max (worstDb, std::abs (20.0 * std::log10 ((double) f[i] / e[i])));
                }
            }
        }

        // The floor keeps the logarithm finite when the two paths agree exactly.
        const auto nullDb = 10.0 * std::log10 (std::max (nullEnergy, 1.0e-300) / signalEnergy);
        EXPECT_LT (nullDb, -78.0);
        EXPECT_LE (worstDb, 0.001);
    }
}
