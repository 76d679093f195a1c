#include "support/CompressorTestSignals.h"

#include "processor/DetectorBallistics.h"
#include "processor/GainComputer.h"
#include "processor/Parameters.h"
#include "processor/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
constexpr int manual = static_cast<int> (ReleaseMode::manual);
constexpr int autoMode = static_cast<int> (ReleaseMode::autoRelease);
constexpr int auto2 = static_cast<int> (ReleaseMode::auto2);
constexpr int ratio3Index = static_cast<int> (RatioChoice::r3);
constexpr int negative15Index = static_cast<int> (RatioChoice::neg1_5);

DetectorTimes preparedTimes (double sampleRate, double attackKnob, double releaseKnob)
{
    DetectorTimes t;
    t.sampleRate = sampleRate;
    updateDetectorTimes (t, attackKnob, releaseKnob);
    return t;
}

/** Samples until `state`'s gain reduction first crosses `level` (from below when rising). */
int samplesUntil (const DetectorTimes& times, GainComputerState& state, double target, double level, int ratioIndex = ratio3Index)
{
    const auto rising = level > state.gainReductionDb;
    for (int n = 1; n < 10000000; ++n)
    {
        const auto gr = stepBallistics (times, state, target, ratioIndex);
        if (rising ? gr >= level : gr <= level)
            return n;
    }
    return -1;
}
} // namespace

TEST (DetectorTimes, tablesArePositiveAndOrdered)
{
    const auto& t = getDetectorTimeConstants();
    for (const auto i : {0, 1, 3, 4})
        EXPECT_GT (t[(size_t) i], 0.0) << i;
    EXPECT_LT (t[0], t[1]) << "Auto 2 fast release must be faster than its slow one";
    EXPECT_LT (t[3], t[4]) << "Auto fast release must be faster than its slow one";
    for (const auto i : {2, 5})
    {
        EXPECT_GE (t[(size_t) i], 0.0);
        EXPECT_LE (t[(size_t) i], 1.0);
    }

    const auto& k = getTimeKnobKnots();
    for (const auto first : {0, 3})
    {
        EXPECT_GT (k[(size_t) first + 2], 0.0);
        EXPECT_GT (k[(size_t) first], k[(size_t) first + 1]);
        EXPECT_GT (k[(size_t) first + 1], k[(size_t) first + 2]);
    }
}

TEST (DetectorTimes, recomputeDerivesEveryCoefficient)
{
    for (const auto fs : {44100.0, 96000.0})
    {
        const auto t = preparedTimes (fs, 0.25, 0.75);
        const auto coefficient = [fs] (double seconds)
        { return std::exp (-1.0 / (fs * seconds)); };
        EXPECT_EQ (t.attackMs, 16.5);                             // halfway from 30 to 3 ms
        EXPECT_NEAR (t.releaseCoeff, coefficient (0.110), 1e-15); // halfway from 200 to 20 ms
        // Auto 2: 100 ms and 1 s, half each; Auto: 50 ms and 0.6 s, 0.65 of it fast.
        EXPECT_NEAR (t.auto2FastCoeff, coefficient (0.1), 1e-15);
        EXPECT_NEAR (t.auto2SlowCoeff, coefficient (1.0), 1e-15);
        EXPECT_NEAR (t.autoFastCoeff, coefficient (0.05), 1e-15);
        EXPECT_NEAR (t.autoSlowCoeff, coefficient (0.6), 1e-15);
        EXPECT_EQ (t.auto2FastWeight, 0.5);
        EXPECT_EQ (t.autoFastWeight, 0.65);
    }
}

TEST (DetectorTimes, knobsOutsideTheirRangeAreClamped)
{
    struct Case
    {
        double attack, release, clampedAttack, clampedRelease;
    };
    const Case cases[] = {
        {1.7, -0.3, 1.0, 0.0},
        {-4.0, 2.0, 0.0, 1.0},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, 1.0},
    };

    for (const auto& c : cases)
    {
        const auto t = preparedTimes (48000.0, c.attack, c.release);
        const auto expected = preparedTimes (48000.0, c.clampedAttack, c.clampedRelease);
        EXPECT_EQ (t.attackKnob, c.clampedAttack);
        EXPECT_EQ (t.releaseKnob, c.clampedRelease);
        EXPECT_EQ (t.attackMs, expected.attackMs);
        EXPECT_EQ (t.releaseCoeff, expected.releaseCoeff);
    }
}

TEST (Ballistics, attackTimeIsProgramDependent)
{
    // The effective attack time is twice the knob's time at 0 dB, 1 + e^-1 times at 6 dB and
    // tends to the knob's time for deep reduction.
    struct Case
    {
        double targetDb, factor;
    };
    const Case cases[] = {{-3.0, 2.0}, {0.0, 2.0}, {6.0, 1.0 + std::exp (-1.0)}, {60.0, 1.0 + std::exp (-10.0)}};

    for (const auto knob : {0.0, 0.5, 0.9})
    {
        const auto t = preparedTimes (48000.0, knob, 0.5);
        for (const auto& c : cases)
            EXPECT_NEAR (programDependentAttackCoeff (t, c.targetDb), std::exp (-1.0 / (c.factor * t.attackMs * 0.001 * 48000.0)), 1e-15)
                << "knob " << knob << " target " << c.targetDb;
    }
}

TEST (Ballistics, measuredManualAttackAndReleaseOnAStep)
{
    struct Case
    {
        double knob, attackMs, releaseMs;
    };
    const Case cases[] = {{0.0, 30.0, 1500.0}, {0.5, 3.0, 200.0}, {0.8, 1.212, 92.0}};

    for (const auto fs : {44100.0, 96000.0})
        for (const auto& c : cases)
        {
            const auto t = preparedTimes (fs, c.knob, c.knob);

            // Rise to 1 - 1/e of a held target takes the effective attack time.
            for (const auto targetDb : {6.0, 40.0})
            {
                GainComputerState s;
                const auto expectedSamples = (1.0 + std::exp (-targetDb / 6.0)) * c.attackMs * 0.001 * fs;
                const auto measured = samplesUntil (t, s, targetDb, targetDb * (1.0 - std::exp (-1.0)));
                EXPECT_NEAR (measured, expectedSamples, 1.0 + 0.01 * expectedSamples) << fs << " Hz, knob " << c.knob << ", " << targetDb << " dB";
            }

            // Fall to 1/e takes the release time.
            GainComputerState s;
            s.gainReductionDb = 12.0;
            const auto expectedSamples = c.releaseMs * 0.001 * fs;
            EXPECT_NEAR (samplesUntil (t, s, 0.0, 12.0 * std::exp (-1.0)), expectedSamples, 1.0 + 0.01 * expectedSamples) << fs << " Hz, knob " << c.knob;
        }
}

TEST (Ballistics, aTimeOfZeroJumpsToTheTarget)
{
    EXPECT_EQ (onePoleCoefficient (0.0), 0.0);
    EXPECT_EQ (onePoleCoefficient (-5.0), 0.0);

    auto t = preparedTimes (48000.0, 0.5, 0.5);
    t.attackMs = 0.0;
    t.inverseAttackSamples = 0.0;
    t.releaseCoeff = onePoleCoefficient (0.0);
    GainComputerState s;
    EXPECT_EQ (stepBallistics (t, s, 9.0, ratio3Index), 9.0);
    EXPECT_EQ (stepBallistics (t, s, 2.0, ratio3Index), 2.0);
}

TEST (Ballistics, autoRisesAtAttackSpeedOnlyByTheFastShare)
{
    const auto fs = 48000.0;
    const auto t = preparedTimes (fs, 1.0, 0.5);
    GainComputerState s;
    updateReleaseMode (s, autoMode);

    // 5 ms of a 10 dB target: the fast follower has arrived, the slow one integrates over its own time.
    const auto n = static_cast<int> (0.005 * fs);
    double gr = 0.0;
    for (int i = 0; i < n; ++i)
        gr = stepBallistics (t, s, 10.0, ratio3Index);

    // The fast share is 0.65; the slow follower rises with 0.6 s.
    const auto w = 0.65;
    const auto slow = 10.0 * (1.0 - std::exp (-n / (0.6 * fs)));
    EXPECT_NEAR (s.autoFastDb, 10.0, 1e-6);
    EXPECT_NEAR (s.autoSlowDb, slow, 1e-9);
    EXPECT_NEAR (gr, w * 10.0 + (1.0 - w) * slow, 1e-6);
    EXPECT_LT (gr, 10.0 * w + 1.0);
}

TEST (Ballistics, automaticModesReleaseInTwoStages)
{
    // From a held 10 dB each mode releases as the weighted sum of a fast and a slow exponential,
    // and reaches 1/e of the reduction after the time that sum gives.
    struct Case
    {
        int mode;
        double fastSeconds, slowSeconds, fastWeight, oneOverEMs;
    };
    const Case cases[] = {{auto2, 0.1, 1.0, 0.5, 349.13}, {autoMode, 0.05, 0.6, 0.65, 107.71}};

    const auto fs = 48000.0;
    const auto t = preparedTimes (fs, 1.0, 0.5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        GainComputerState s;
        if (c.mode == auto2)
        {
            // Both followers attack at the knob's speed.
            updateReleaseMode (s, auto2);
            for (int i = 0; i < 4800; ++i)
                stepBallistics (t, s, 10.0, ratio3Index);
            EXPECT_NEAR (s.gainReductionDb, 10.0, 1e-6);
            EXPECT_NEAR (s.autoSlowDb, 10.0, 1e-6);
        }
        else
        {
            // The slow follower of "Auto" attacks slowly too: both start from the reduction in force.
            s.gainReductionDb = 10.0;
            updateReleaseMode (s, c.mode);
        }

        int oneOverE = -1;
        for (int n = 1; n <= 96000; ++n)
        {
            const auto gr = stepBallistics (t, s, 0.0, ratio3Index);
            if (oneOverE < 0 && gr <= 10.0 * std::exp (-1.0))
                oneOverE = n;
            if (n % 4800 == 0)
            {
                const auto expected = 10.0 * (c.fastWeight * std::exp (-n / (c.fastSeconds * fs)) + (1.0 - c.fastWeight) * std::exp (-n / (c.slowSeconds * fs)));
                EXPECT_NEAR (gr, expected, 1e-5) << n;
            }
        }
        EXPECT_NEAR (1000.0 * oneOverE / fs, c.oneOverEMs, 0.03);
    }
}

TEST (Ballistics, switchingReleaseModeContinuesFromTheReductionInForce)
{
    const auto t = preparedTimes (48000.0, 0.5, 0.5);
    GainComputerState s;
    s.gainReductionDb = 10.0;
    s.autoFastDb = 3.0;

    // The same mode again leaves the followers alone.
    updateReleaseMode (s, manual);
    EXPECT_EQ (s.autoFastDb, 3.0);

    for (const auto mode : {autoMode, auto2})
    {
        updateReleaseMode (s, mode);
        EXPECT_EQ (s.releaseMode, mode);
        EXPECT_EQ (s.autoFastDb, 10.0);
        EXPECT_EQ (s.autoSlowDb, 10.0);
        EXPECT_NEAR (stepBallistics (t, s, 10.0, ratio3Index), 10.0, 1e-12);
    }
}

TEST (Ballistics, negativeRatioCatchesUpBeyondSixDb)
{
    // Slowest release (1.5 s); the target falls from 30 dB to 0.
    const auto fs = 48000.0;
    const auto t = preparedTimes (fs, 1.0, 0.0);

    for (const auto mode : {manual, autoMode})
    {
        GainComputerState negative, positive;
        negative.gainReductionDb = negative.autoFastDb = negative.autoSlowDb = 30.0;
        negative.releaseMode = mode;
        positive = negative;

        double excessAt40ms = 0.0;
        for (int n = 1; n <= static_cast<int> (0.2 * fs); ++n)
        {
            const auto gr = stepBallistics (t, negative, 0.0, negative15Index);
            // Never more than 6 dB plus the initial excess decaying with 40 ms above the target.
            ASSERT_LE (gr, 6.0 + 24.0 * std::exp (-n / (0.04 * fs)) + 1e-9) << n;
            if (gr > 6.0) // caught up in this sample: the followers carry the same value
            {
                ASSERT_EQ (negative.autoFastDb, gr);
                ASSERT_EQ (negative.autoSlowDb, gr);
            }
            if (n == static_cast<int> (0.04 * fs))
                excessAt40ms = gr - 6.0;

            stepBallistics (t, positive, 0.0, ratio3Index);
        }

        // Under the slow manual release the excess decays with the 40 ms of the catch-up (the
        // release adds a little); the faster automatic release only shortens it.
        if (mode == manual)
        {
            EXPECT_NEAR (excessAt40ms / 24.0, std::exp (-1.0), 0.05);
            EXPECT_GT (positive.gainReductionDb, 20.0) << "a positive ratio releases at the knob's speed";
        }
        else
        {
            EXPECT_LT (excessAt40ms / 24.0, std::exp (-1.0));
        }
    }
}

TEST (Ballistics, measuredThroughTheGainComputerOnAStep)
{
    // A constant step into the whole gain computer (Peak, Low THD off: the detector settles
    // within a millisecond): the reduction rises with the program-dependent attack and falls
    // with the release.
    const auto fs = 48000.0;
    ChannelSettings settings;
    settings.detMode = static_cast<int> (DetMode::peak);
    settings.lowThd = static_cast<int> (LowThd::off);
    settings.ratioIndex = static_cast<int> (RatioChoice::r10);
    settings.attackKnob = 0.0;
    settings.releaseKnob = 0.5;
    settings.thresholdDb = -30.0;

    CompressorState state;
    state.prepare (fs);
    updateDetectorTimes (state.times, settings.attackKnob, settings.releaseKnob);

    const auto thresholdDb = settings.thresholdDb + 10.0;
    const auto target = lookupStaticCurve (gainToDb (0.5), settings.ratioIndex, 0, thresholdDb);
    ASSERT_GT (target, 10.0);

    double held = 0.0;
    int n = 0;
    while (computeGainReduction (state, settings, 0.5, 0.5, 0, thresholdDb, held, true) < target * (1.0 - std::exp (-1.0)))
        ++n;
    const auto attackMs = 1000.0 * n / fs;
    EXPECT_NEAR (attackMs, (1.0 + std::exp (-target / 6.0)) * 30.0, 1.0);

    for (int i = 0; i < static_cast<int> (fs); ++i)
        computeGainReduction (state, settings, 0.5, 0.5, 0, thresholdDb, held, true);
    const auto settled = state.gainComputer.gainReductionDb;
    EXPECT_NEAR (settled, target, 1e-6);

    n = 0;
    while (computeGainReduction (state, settings, 0.0, 0.0, 0, thresholdDb, held, true) > settled * std::exp (-1.0))
        ++n;
    EXPECT_NEAR (1000.0 * n / fs, 200.0, 2.0);
}
