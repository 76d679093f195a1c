#include "support/CompressorTestSignals.h"

#include "processor/GainComputer.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
constexpr int unitE = 4;
constexpr int ratioIndex2 = static_cast<int> (RatioChoice::r2);
constexpr int ratioIndex4 = static_cast<int> (RatioChoice::r4);
constexpr int ratioIndex10 = static_cast<int> (RatioChoice::r10);
constexpr int firstNegativeIndex = static_cast<int> (RatioChoice::neg0_5);

// Unit E's fixed anchors and its fixed negative-ratio knee.
constexpr double unitEKneeStarts[] = {31.7622, 30.47525, 29.18795, 28.6717, 28.1551};
constexpr double unitERatios[] = {2.67, 4.11, 6.33, 7.52, 8.93};
constexpr double unitENegativeOffset = -16.49675;
constexpr double unitENegativeKnee = 22.8065;
} // namespace

TEST (SoftKneeGain, matchesTheQuadraticKneeAndItsLinearEnds)
{
    struct Case
    {
        double x, threshold, knee, slope, expected;
    };

    // T = 10, W = 4: the knee spans 8 … 12 dB.
    const Case cases[] = {
        {5.0, 10.0, 4.0, 0.5, 5.0},                      // below the knee: unchanged
        {8.0, 10.0, 4.0, 0.5, 8.0},                      // knee start
        {10.0, 10.0, 4.0, 0.5, -0.5 / 8.0 * 4.0 + 10.0}, // (S - 1) / 2W d^2 + d + e with d = 2
        {12.0, 10.0, 4.0, 0.5, 11.0},                    // knee end meets the line
        {20.0, 10.0, 4.0, 0.5, 15.0},                    // (x - T) S + T
        {20.0, 10.0, 4.0, 0.0, 10.0},                    // slope 0 holds the threshold
        {-3.0, 10.0, 4.0, 0.5, 0.0},                     // clipped at 0
        {0.5, 0.0, 6.0, 0.0, 0.0},                       // a 0 dB limit passes nothing (knee peak is 0)
        {30.0, 0.0, 6.0, 0.0, 0.0},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (softKneeGain (c.x, c.threshold, c.knee, c.slope), c.expected, 1e-12)
            << "x " << c.x << " T " << c.threshold << " W " << c.knee << " S " << c.slope;
}

TEST (StaticCurve, unitENegativeRatiosFollowTheirFixedKnee)
{
    // Gain reduction (1 - ratio) q (x - O, K) with the fixed pair O = -16.49675, K = 22.8065.
    const auto q = [] (double y)
    {
        const auto k = unitENegativeKnee;
        if (y <= -k / 2.0)
            return 0.0;
        if (y < k / 2.0)
            return (y + k / 2.0) * (y + k / 2.0) / (2.0 * k);
        return y;
    };

    for (int j = firstNegativeIndex; j < numRatioChoices; ++j)
    {
        const auto r = ratioValues[static_cast<size_t> (j)];
        for (const auto x : {-40.0, -27.9, -20.0, unitENegativeOffset, -10.0, 0.0, 12.0})
            EXPECT_NEAR (lookupStaticCurve (x, j, unitE, 0.0), (1.0 - r) * q (x - unitENegativeOffset), 1e-12) << "ratio " << r << " x " << x;
    }

    // At the knee centre q = K / 8; above the knee -0.5, -1.5, -2.5 add 1.5, 2.5, 3.5 dB per dB.
    EXPECT_NEAR (lookupStaticCurve (unitENegativeOffset, firstNegativeIndex, unitE, 0.0), 1.5 * unitENegativeKnee / 8.0, 1e-12);
    const double slopes[] = {1.5, 2.5, 3.5};
    for (int i = 0; i < 3; ++i)
    {
        const auto j = firstNegativeIndex + i;
        EXPECT_NEAR (lookupStaticCurve (6.0, j, unitE, -10.0) - lookupStaticCurve (5.0, j, unitE, -10.0), slopes[i], 1e-9);
    }
}

TEST (StaticCurve, unitEAnchorsAreExact)
{
    const auto k = getCurveShapeConstants()[3];
    const auto& e = getCurveAnchors()[unitE];
    for (size_t j = 0; j < 5; ++j)
    {
        EXPECT_EQ (e[j * 3], k / 2.0 - unitEKneeStarts[j]);
        EXPECT_EQ (e[j * 3 + 1], k);
        EXPECT_EQ (e[j * 3 + 2], unitERatios[j]);
    }

    // The anchors land unchanged in the table at the ratios 2, 4 and 10 ...
    const auto& table = getCurveTable()[unitE];
    const std::pair<int, size_t> anchored[] = {{ratioIndex2, 0}, {ratioIndex4, 2}, {ratioIndex10, 4}};
    for (const auto& [index, triple] : anchored)
    {
        const auto& entry = table[static_cast<size_t> (index)];
        EXPECT_NEAR (entry.offsetDb, e[triple * 3], 1e-12);
        EXPECT_NEAR (entry.kneeDb, k, 1e-12);
        EXPECT_NEAR (entry.ratio, unitERatios[triple], 1e-12);
    }

    // ... and the negative ratios use the fixed pair with the reciprocal ratio.
    for (int j = firstNegativeIndex; j < numRatioChoices; ++j)
    {
        const auto& entry = table[static_cast<size_t> (j)];
        EXPECT_EQ (entry.offsetDb, unitENegativeOffset);
        EXPECT_EQ (entry.kneeDb, unitENegativeKnee);
        EXPECT_EQ (entry.ratio, 1.0 / ratioValues[static_cast<size_t> (j)]);
    }
}

TEST (StaticCurve, unitAndRatioIndicesAreClamped)
{
    for (const auto level : {-30.0, -12.0, 0.0, 6.0})
    {
        EXPECT_EQ (lookupStaticCurve (level, 3, 7, -10.0), lookupStaticCurve (level, 3, unitE, -10.0));
        EXPECT_EQ (lookupStaticCurve (level, 3, -2, -10.0), lookupStaticCurve (level, 3, 0, -10.0));
        EXPECT_EQ (lookupStaticCurve (level, -1, 2, -10.0), lookupStaticCurve (level, 0, 2, -10.0));
        EXPECT_EQ (lookupStaticCurve (level, 40, 2, -10.0), lookupStaticCurve (level, numRatioChoices - 1, 2, -10.0));
    }
}

TEST (StaticCurve, everyCurveIsFiniteNonNegativeAndRisesWithLevel)
{
    for (const auto threshold : {-30.0, 0.0, 10.0})
        for (int unit = 0; unit < numCharacterUnits; ++unit)
            for (int j = 0; j < numRatioChoices; ++j)
            {
                EXPECT_EQ (lookupStaticCurve (-180.0, j, unit, threshold), 0.0) << "silence, unit " << unit << " ratio index " << j;

                double previous = 0.0;
                for (int i = 0; i <= 3200; ++i)
                {
                    const auto level = -120.0 + 0.05 * i;
                    const auto g = lookupStaticCurve (level, j, unit, threshold);
                    ASSERT_TRUE (std::isfinite (g)) << "unit " << unit << " ratio index " << j << " level " << level;
                    ASSERT_GE (g, 0.0) << "unit " << unit << " ratio index " << j << " level " << level;
                    ASSERT_GE (g, previous - 1e-12) << "unit " << unit << " ratio index " << j << " level " << level;
                    previous = g;
                }
            }
}

TEST (StaticCurve, aHigherRatioNeverCompressesLess)
{
    // Units A to D hold this exactly. Unit E's fixed anchors start the knee of a higher ratio a
    // little later (31.8 dB under the threshold for 2, 28.2 dB for 10), so just inside its knee
    // a higher ratio may give up to a quarter dB less.
    for (int unit = 0; unit < numCharacterUnits; ++unit)
    {
        const auto tolerance = unit == unitE ? 0.3 : 1e-12;
        for (int j = 1; j < firstNegativeIndex; ++j)
            for (int i = 0; i <= 1600; ++i)
            {
                const auto level = -120.0 + 0.1 * i;
                ASSERT_GE (lookupStaticCurve (level, j, unit, 0.0), lookupStaticCurve (level, j - 1, unit, 0.0) - tolerance)
                    << "unit " << unit << " ratio index " << j << " level " << level;
            }
    }
}

TEST (StaticCurve, theFiveUnitsAreDistinct)
{
    // At the same settings every pair of units differs by at least 1 dB somewhere on the curve.
    for (int j : {0, ratioIndex2, ratioIndex4, ratioIndex10, firstNegativeIndex, numRatioChoices - 1})
        for (int a = 0; a < numCharacterUnits; ++a)
            for (int b = a + 1; b < numCharacterUnits; ++b)
            {
                double largest = 0.0;
                for (double level = -40.0; level <= 10.0; level += 0.5)
                    largest = std::max (largest, std::abs (lookupStaticCurve (level, j, a, 0.0) - lookupStaticCurve (level, j, b, 0.0)));
                EXPECT_GT (largest, 1.0) << "units " << a << " and " << b << ", ratio index " << j;
            }
}

TEST (StaticCurve, ratiosGrowTheReductionAsLabelled)
{
    // Well above every knee the reduction grows by roughly 1 - 1/ratio per dB: the labelled
    // ratios order the slopes, and the second knee only eases the deepest reduction.
    for (int unit = 0; unit < numCharacterUnits; ++unit)
    {
        double previousSlope = 0.0;
        for (int j : {0, ratioIndex2, ratioIndex4, ratioIndex10})
        {
            const auto slope = (lookupStaticCurve (5.0, j, unit, 0.0) - lookupStaticCurve (0.0, j, unit, 0.0)) / 5.0;
            EXPECT_GT (slope, previousSlope) << "unit " << unit << " ratio index " << j;
            EXPECT_LT (slope, 1.0);
            previousSlope = slope;
        }
    }
}

TEST (StaticCurve, everyPieceOfTheCurveGivesItsWorkedValue)
{
    // Reductions worked out from the curve's formulas and the tables: the units' anchors,
    // the second knee (18, 12, 0.8), the ratio growth (0.06, 4, 1.1) and unit E's knee 22.8065.
    // The rows reach both ends of the ratio table (1.3, extrapolated below the ratio-2 anchor, and
    // 10, the last anchor), ratios between anchors, each unit, and every piece of the curve: the
    // knee's start and just past it, inside the knee and above it, the ratio's floor of 1.1
    // (there the reduction is q (1 - 1/1.1) = q / 11), the growing ratio, and inside and past
    // the second knee. Any table value moved changes some row by far more than the tolerance.
    struct Case
    {
        int unit, ratioIndex;
        double overshootDb, expected; // overshootDb: level minus the threshold the curve is given
    };
    const Case cases[] = {
        {0, 0, -17.5, 0.005162042881}, // 0.5 dB into the knee
        {0, 3, -14.0, 0.930154752919}, // inside the knee, between the ratio-2 and ratio-4 anchors
        {0, 7, -13.0, 2.695146047151}, // the knee's end
        {0, 7, 0.0, 14.380025031325},  // inside the second knee
        {0, 7, 20.0, 29.709062766032}, // past the second knee
        {1, 0, -23.0, 1.0 / 220.0},    // on the floor: q = 1^2 / 20
        {1, 3, -18.0, 1.064616949216},
        {1, 6, -22.0, 0.271296305560}, // between the ratio-4 and ratio-10 anchors, a 9.33 dB knee
        {2, 3, -12.0, 0.280594342240}, // the 2 dB knee's centre
        {2, 5, -8.0, 4.063188469311},
        {2, 7, 3.0, 14.937064883314}, // inside the second knee
        // Unit C at 10 is its ratio-10 anchor {-13, 2, 16}; 0.5 dB past the 2 dB knee's centre
        // q = 1.5^2 / 4 = 0.5625 and m = (15/16) q = 0.52734375. A ratio of 16 never falls to the
        // floor, so the grown ratio gives (m - ln ((16 + 0.06 (m - 4)) / (16 - 0.24)) / 0.06) * 16/15.
        {2, 7, -12.5, 0.526844155967},
        {3, 0, -14.0, 3.5 / 11.0},    // on the floor: the 28 dB knee's centre, q = 28 / 8
        {3, 0, -5.0, 0.887564403811}, // past the floor
        {3, 6, -10.0, 4.633627161607},
        {4, 0, -25.0, 0.429179503517},
        {4, 2, -31.8, 0.0},                 // just under unit E's knee, which starts 31.7622 dB down
        {4, 2, -31.7, 0.000049913968},      // just past its start
        {4, 3, -19.071825, 2.126421511928}, // the knee's centre
        {4, 7, 5.0, 18.945574779239},       // inside the second knee
    };

    constexpr double thresholdDb = -10.0;
    for (const auto& c : cases)
        EXPECT_NEAR (lookupStaticCurve (thresholdDb + c.overshootDb, c.ratioIndex, c.unit, thresholdDb), c.expected, 1e-9)
            << "unit " << c.unit << " ratio index " << c.ratioIndex << " at " << c.overshootDb << " dB";
}

TEST (GrLimit, mapsTheKnobAndSlope)
{
    const auto& c = getGrLimitConstants();
    EXPECT_GT (c[0], c[1]);
    EXPECT_GE (c[1], 0.0);
    EXPECT_LT (c[1], 0.5) << "the AMP end must be reachable";
    EXPECT_GT (c[2], 0.0);
    EXPECT_GE (c[3], 0.0);
    EXPECT_LE (c[3], 1.0) << "the limit would add reduction";

    // The knob runs the limit from 24 dB down to 0 dB in a straight line.
    struct Case
    {
        double knob, expected;
    };
    const Case limits[] = {{-5.0, 24.0}, {0.0, 24.0}, {25.0, 18.0}, {50.0, 12.0}, {75.0, 6.0}, {97.5, 0.6}, {100.0, 0.0}, {150.0, 0.0}};
    for (const auto& l : limits)
        EXPECT_NEAR (grLimitToDb (l.knob), l.expected, 1e-12) << l.knob;

    // Above the limit 0.15 dB of every further dB passes, less under a 2 dB limit.
    const Case slopes[] = {{-1.0, 0.0}, {0.0, 0.0}, {1.0, 0.075}, {2.0, 0.15}, {12.0, 0.15}};
    for (const auto& s : slopes)
        EXPECT_NEAR (grLimitSlope (s.knob), s.expected, 1e-12) << s.knob;
    EXPECT_EQ (c[2], 6.0) << "the limit's knee";
}

TEST (GrLimit, insideItsKneeTheReductionBendsOverGradually)
{
    // Unit E at "-0.5" above its fixed knee (O = -16.49675 dB, K = 22.8065 dB, so q = overshoot - O
    // once that is past K/2 = 11.40325) reduces by 1.5 q. Knob 25: limit L = 24 - 0.25 * 24 = 18 dB,
    // slope S = 0.15 * min (18 / 2, 1) = 0.15; the 6 dB knee runs from e = 15 to 21 dB, and inside
    // it, with d = g - 15, the reduction is (S - 1) / (2 * 6) d^2 + d + 15 = g - 0.85 d^2 / 12:
    //   q = 11.5, g = 17.25: d = 2.25, 0.85 * 5.0625 / 12 = 0.35859375 -> 16.89140625
    //   q = 12,   g = 18:    d = 3,    0.85 * 9 / 12      = 0.6375     -> 17.3625
    //   q = 13,   g = 19.5:  d = 4.5,  0.85 * 20.25 / 12  = 1.434375   -> 18.065625
    struct Case
    {
        double q, unlimited, limited;
    };
    const Case cases[] = {{11.5, 17.25, 16.89140625}, {12.0, 18.0, 17.3625}, {13.0, 19.5, 18.065625}};

    constexpr double thresholdDb = -20.0, knob = 25.0;
    ChannelSettings settings;
    settings.ratioIndex = firstNegativeIndex;
    settings.grLimit = knob;
    for (const auto& c : cases)
    {
        const auto levelDb = thresholdDb + unitENegativeOffset + c.q;
        double held = -1.0;
        ASSERT_NEAR (limitedStaticCurve (levelDb, firstNegativeIndex, 0.0, unitE, thresholdDb, held), c.unlimited, 1e-9);
        EXPECT_NEAR (limitedStaticCurve (levelDb, firstNegativeIndex, knob, unitE, thresholdDb, held), c.limited, 1e-9) << c.q;
        EXPECT_NEAR (held, c.unlimited - c.limited, 1e-9) << c.q;

        // The block's run of the curve, with its fast logarithms, bends the same way.
        const double level = dbToGain (levelDb);
        double target = 0.0, runHeld = 0.0;
        staticGainReductions<FastMaths> (settings, unitE, thresholdDb, &level, &target, &runHeld, 1);
        EXPECT_NEAR (target, c.limited, 1e-3) << c.q;
        EXPECT_NEAR (runHeld, c.unlimited - c.limited, 1e-3) << c.q;
    }
}

namespace
{
/** Runs the gain computer on a sine for `seconds` and returns the last gain reduction. */
double steadyGainReduction (const ChannelSettings& settings, int unit, double amplitude, double sampleRate, double* limitHeldBack = nullptr, double seconds = 0.6)
{
    CompressorState state;
    state.prepare (sampleRate);
    updateDetectorTimes (state.times, settings.attackKnob, settings.releaseKnob);
    updateReleaseMode (state.gainComputer, settings.releaseMode);

    double gr = 0.0, held = 0.0;
    const auto total = static_cast<int> (seconds * sampleRate);
    for (int n = 0; n < total; ++n)
    {
        const auto x = sine (amplitude, 997.0, sampleRate, n);
        gr = computeGainReduction (state, settings, x, x, unit, settings.thresholdDb + 10.0, held, true);
    }
    if (limitHeldBack != nullptr)
        *limitHeldBack = held;
    return gr;
}

ChannelSettings rmsSettings (int ratioIndex)
{
    ChannelSettings s;
    s.detMode = static_cast<int> (DetMode::rms); // reads a sine's amplitude
    s.lowThd = static_cast<int> (LowThd::blanket);
    s.ratioIndex = ratioIndex;
    s.attackKnob = 1.0; // fastest: settles at once
    s.releaseKnob = 1.0;
    return s;
}
} // namespace

TEST (ComputeGainReduction, steadyToneSettlesOnTheStaticCurve)
{
    // An RMS detector reads a sine's amplitude, so a held tone ends on the static curve at its
    // peak level, for every unit and ratio.
    for (int unit = 0; unit < numCharacterUnits; ++unit)
        for (int j = 0; j < numRatioChoices; ++j)
            for (const auto levelDb : {-30.0, -12.0, 0.0})
            {
                auto settings = rmsSettings (j);
                settings.thresholdDb = -20.0;
                const auto expected = lookupStaticCurve (levelDb, j, unit, settings.thresholdDb + 10.0);
                EXPECT_NEAR (steadyGainReduction (settings, unit, dbToGain (levelDb), 48000.0), expected, 0.05 + 0.005 * expected)
                    << "unit " << unit << " ratio index " << j << " level " << levelDb;
            }
}

TEST (ComputeGainReduction, higherToneAndRatioCompressMore)
{
    // Unit A, threshold -20 dB: a tone 12 dB hotter at ratio 4 is reduced by more than twice as
    // much as at ratio 1.3, and a quiet tone far below the knee is left alone.
    auto settings = rmsSettings (ratioIndex4);
    settings.thresholdDb = -20.0;
    const auto at4 = steadyGainReduction (settings, 0, dbToGain (-8.0), 48000.0);
    settings.ratioIndex = 0;
    const auto at13 = steadyGainReduction (settings, 0, dbToGain (-8.0), 48000.0);
    const auto quiet = steadyGainReduction (settings, 0, dbToGain (-50.0), 48000.0);

    EXPECT_GT (at4, 2.0 * at13);
    EXPECT_GT (at13, 1.0);
    EXPECT_EQ (quiet, 0.0);
}

TEST (ComputeGainReduction, grLimitHoldsTheReductionAndReportsWhatItHeldBack)
{
    auto settings = rmsSettings (ratioIndex10);
    settings.thresholdDb = -40.0;
    const auto amplitude = dbToGain (-6.0);
    const auto unlimited = steadyGainReduction (settings, 0, amplitude, 48000.0);
    ASSERT_GT (unlimited, 20.0);

    // At 0.5 or below the limit is off: the same reduction, nothing held back.
    for (const auto knob : {0.0, 0.5})
    {
        settings.grLimit = knob;
        double held = -1.0;
        EXPECT_EQ (steadyGainReduction (settings, 0, amplitude, 48000.0, &held), unlimited);
        EXPECT_EQ (held, 0.0);
    }

    // Above, the reduction bends over at the limit (past its 6 dB knee, 0.15 dB of each further
    // dB passes); what it held back is reported.
    struct Case
    {
        double knob, limitDb;
    };
    for (const auto& [knob, limitDb] : {Case{25.0, 18.0}, Case{75.0, 6.0}, Case{100.0, 0.0}})
    {
        settings.grLimit = knob;
        double held = 0.0;
        const auto limited = steadyGainReduction (settings, 0, amplitude, 48000.0, &held);
        ASSERT_GT (unlimited, limitDb + 3.0) << "past the knee";
        const auto expected = limitDb + 0.15 * std::min (limitDb / 2.0, 1.0) * (unlimited - limitDb);
        EXPECT_NEAR (limited, expected, 0.05) << knob;
        EXPECT_NEAR (held, unlimited - expected, 0.05) << knob;
        EXPECT_LE (limited, limitDb + (unlimited - limitDb) * 0.15 + 1e-9) << knob;
    }

    // "AMP": nothing passes.
    settings.grLimit = 100.0;
    EXPECT_NEAR (steadyGainReduction (settings, 0, amplitude, 48000.0), 0.0, 1e-12);
}

TEST (ComputeGainReduction, silenceGivesNoReduction)
{
    for (int unit = 0; unit < numCharacterUnits; ++unit)
        for (int j = 0; j < numRatioChoices; ++j)
        {
            auto settings = rmsSettings (j);
            settings.thresholdDb = -40.0;
            for (int detMode = 0; detMode < 2; ++detMode)
                for (int lowThd = 0; lowThd < 3; ++lowThd)
                {
                    settings.detMode = detMode;
                    settings.lowThd = lowThd;
                    EXPECT_EQ (steadyGainReduction (settings, unit, 0.0, 44100.0, nullptr, 0.01), 0.0);
                }
        }
}

TEST (ComputeGainReduction, prepareClearsEverythingThatCarriesOver)
{
    const auto settings = rmsSettings (ratioIndex4);
    CompressorState state;
    state.prepare (48000.0);

    double held = 0.0;
    for (int n = 0; n < 4800; ++n)
        computeGainReduction (state, settings, 0.9, -0.7, 2, -20.0, held, false);
    ASSERT_GT (state.gainComputer.gainReductionDb, 1.0);

    state.prepare (96000.0);
    EXPECT_EQ (state.times.sampleRate, 96000.0);
    EXPECT_EQ (state.gainComputer.gainReductionDb, 0.0);
    EXPECT_EQ (computeGainReduction (state, settings, 0.0, 0.0, 2, -20.0, held, false), 0.0);
    EXPECT_EQ (state.level.previousSecondValue, 0.0);
}

TEST (StaticCurve, levelsBelowTheKneeAreReducedByNothingAndJustAboveTheCurveBegins)
{
    // The block skips the curve for levels at or below levelBelowTheKnee: that is only sound if
    // the curve gives exactly 0 there, with or without the GR limit, and the margin is small.
    for (const auto threshold : {-60.0, -24.0, 0.0, 20.0})
        for (int unit = 0; unit < numCharacterUnits; ++unit)
            for (int j = 0; j < numRatioChoices; ++j)
                for (const auto grLimit : {0.0, 50.0, 99.0, 100.0})
                {
                    ChannelSettings settings;
                    settings.ratioIndex = j;
                    settings.grLimit = grLimit;
                    const auto quiet = levelBelowTheKnee (j, unit, threshold);
                    ASSERT_GT (quiet, 0.0);
                    for (const auto scale : {1e-6, 0.5, 0.999, 1.0})
                    {
                        double held = -1.0;
                        ASSERT_EQ (staticGainReduction (settings, quiet * scale, unit, threshold, held), 0.0)
                            << "unit " << unit << " ratio index " << j << " threshold " << threshold << " limit " << grLimit;
                        ASSERT_EQ (held, 0.0);
                    }
                    // 0.01 dB above the knee's start the reduction has begun, unless a GR limit near
                    // 0 dB swallows such small reductions in its own knee.
                    double held = 0.0;
                    if (grLimit < 60.0)
                    {
                        EXPECT_GT (staticGainReduction (settings, quiet * dbToGain (0.01), unit, threshold, held), 0.0) << "unit " << unit << " ratio index " << j;
                    }
                }
}
