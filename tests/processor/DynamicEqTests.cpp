#include "processor/DynamicEq.h"
#include "support/SignalProbes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zolvan;
using zolvan::test::measureGainDb;
using zolvan::test::NoiseSource;

namespace
{
constexpr double deqRate = 48000.0;
constexpr int deqBlockSize = 64;
constexpr int deqUnitA = 0, deqUnitB = 1, deqUnitC = 2, deqUnitD = 3, deqUnitE = 4;
constexpr int speedNominal = 0, speedFast = 1, speedAuto = 2;
constexpr double lfHz = 100.0, mfHz = 1000.0, hfHz = 6000.0;

// The speeds' times in milliseconds, as the manual gives them: "Nominal", "Fast", then "Auto", whose
// release follows the time spent above the threshold (50 ms after a short burst, 1.5 s after a long one).
constexpr double nominalAttackMs = 10.0, nominalReleaseMs = 120.0;
constexpr double fastAttackMs = 2.0, fastReleaseMs = 40.0;
constexpr double autoAttackMs = 5.0, autoShortReleaseMs = 50.0, autoLongReleaseMs = 1500.0;

// The voicings the tests lean on: unit "A" scales the HF band's range by 0.8, unit "D" moves the MF
// band to 0.9 of its knob's frequency.
constexpr double unitAHfRangeFactor = 0.8, unitDMfFreqFactor = 0.9;

DeqBandSettings bandSettings (double amount, double freqHz, double rangeDb = 12.0, int speed = speedNominal)
{
    return {amount, freqHz, rangeDb, speed};
}

/** One sample of a set's channel 0 through the block function that runs the sets of a dual layout. The
    processor runs it a sample at a time while a detector is tapped from its feedback, and in longer runs
    otherwise, which DynamicEqLinked.ARunOfAnyLengthGivesWhatSampleBySampleGives holds to this. */
double processDeqSample (DynamicEqState& state, double x, double ext = 0.0, const std::array<bool, 3>& external = {})
{
    processDynamicEqTwoSetsBlock (state, state, &x, &x, &ext, &ext, 1, external, external);
    return x;
}

/** One sample of both channels of a linked set, in place, through the linked set's block function. */
void processDeqLinkedSample (DynamicEqState& state, double& left, double& right)
{
    const double keys[2]{};
    processDynamicEqLinkedBlock (state, &left, &right, &keys[0], &keys[1], 1, false, false, false);
}

/** One set's dynamic EQ driven block by block, as the audio block flow drives it. */
struct Rig
{
    DynamicEqState state;
    std::array<DeqBandSettings, 3> bands{bandSettings (0.0, lfHz), bandSettings (0.0, mfHz), bandSettings (0.0, hfHz)};
    int unit = deqUnitE;
    std::array<bool, 3> external{};
    double sampleRate;
    long sample = 0;

    explicit Rig (double rate = deqRate) :
        sampleRate (rate) { prepareDynamicEq (state, rate); }

    /** One sample in, updating first when a block starts. */
    double step (double x, double ext = 0.0)
    {
        if (sample++ % deqBlockSize == 0)
            updateDynamicEq (state, bands[0], bands[1], bands[2], unit);
        return processDeqSample (state, x, ext, external);
    }

    /** Runs a tone (or silence, amplitude 0) for a time; returns the band's channel-0 gain per sample. */
    std::vector<double> run (double seconds, double toneHz, double amplitude, int band, std::vector<double>* out = nullptr)
    {
        std::vector<double> gains;
        const auto count = static_cast<long> (seconds * sampleRate);
        for (long i = 0; i < count; ++i)
        {
            const auto y = step (amplitude * std::sin (2.0 * std::numbers::pi * toneHz * static_cast<double> (sample) / sampleRate));
            if (out != nullptr)
                out->push_back (y);
            gains.push_back (gainDb (band));
        }
        return gains;
    }

    double gainDb (int band) const { return state.bands[static_cast<size_t> (band) * 2].currentGainDb; }
};

/** Seconds until a gain trace first reaches `level`, interpolated between samples, or -1. */
double timeToReach (const std::vector<double>& gains, double level, double sampleRate = deqRate)
{
    const auto rising = level > gains.front();
    for (size_t i = 0; i < gains.size(); ++i)
        if (rising ? gains[i] >= level : gains[i] <= level)
        {
            if (i == 0)
                return 0.0;
            const auto fraction = (level - gains[i - 1]) / (gains[i] - gains[i - 1]);
            return (static_cast<double> (i - 1) + fraction) / sampleRate;
        }
    return -1.0;
}

/** The time constant, in seconds, of a trace moving exponentially from `from` towards `to`: the time
    from half-way to nine tenths of the way is ln 5 time constants. Timing from half-way leaves out
    the detector's own rise or fall, which has long settled by then. */
double timeConstantOf (const std::vector<double>& gains, double from, double to, double sampleRate = deqRate)
{
    const auto half = timeToReach (gains, from + 0.5 * (to - from), sampleRate);
    const auto nineTenths = timeToReach (gains, from + 0.9 * (to - from), sampleRate);
    return half < 0.0 || nineTenths < 0.0 ? -1.0 : (nineTenths - half) / std::log (5.0);
}

template <size_t N>
void expectAscending (const std::array<double, N>& table, size_t first, size_t count, bool strictly)
{
    for (size_t i = first + 1; i < first + count; ++i)
        EXPECT_TRUE (strictly ? table[i] > table[i - 1] : table[i] >= table[i - 1]) << "entry " << i;
}
} // namespace

TEST (DynamicEqTables, AreFinitePositiveOrderedAndDistinct)
{
    for (int u = 0; u < 5; ++u)
    {
        SCOPED_TRACE (u);
        const auto& v = getDeqUnitVoicing (u);
        for (const auto i : {deqVoicingQScale, deqVoicingLfFreqFactor, deqVoicingMfFreqFactor, deqVoicingHfFreqFactor, deqVoicingShelfQ})
            EXPECT_TRUE (std::isfinite (v[i]) && v[i] >= 0.05);
        for (const auto i : {deqVoicingLfFreqFactor, deqVoicingMfFreqFactor, deqVoicingHfFreqFactor})
            EXPECT_TRUE (v[i] > 0.5 && v[i] < 2.0); // a lean, not a different band
        EXPECT_GE (std::abs (v[deqVoicingShelfStyle] - 1.5), 0.25);
        EXPECT_TRUE (v[deqVoicingHfRangeFactor] > 0.0 && v[deqVoicingHfRangeFactor] <= 1.0);
        for (int other = 0; other < u; ++other)
            EXPECT_NE (getDeqUnitVoicing (other), v);
    }
    EXPECT_EQ (&getDeqUnitVoicing (-3), &getDeqUnitVoicing (0));
    EXPECT_EQ (&getDeqUnitVoicing (9), &getDeqUnitVoicing (4));

    const auto& q = deqTables::qTable();
    EXPECT_EQ (q[0], 0.0);
    expectAscending (q, 0, 5, true);
    expectAscending (q, 5, 5, false);
    EXPECT_GT (q[5], 0.0);
    EXPECT_EQ (dynamicEqQForGain (0.0, 1.0), q[5]);
    EXPECT_EQ (dynamicEqQForGain (-1000.0, 2.0), 2.0 * q[9]);
    double previous = 0.0;
    for (double g = 0.0; g <= 30.0; g += 0.25)
    {
        const auto at = dynamicEqQForGain (g, 1.0);
        EXPECT_GE (at, previous);
        EXPECT_EQ (at, dynamicEqQForGain (-g, 1.0));
        previous = at;
    }

    const auto& t = deqTables::speedTimesMs();
    for (const auto ms : t)
        EXPECT_GT (ms, 0.0);
    EXPECT_LT (t[2], t[0]); // "Fast" attacks sooner than "Nominal"
    EXPECT_LT (t[3], t[1]);
    EXPECT_LT (t[0], t[1]);
    EXPECT_LT (t[2], t[3]);

    const auto& r = deqTables::autoReleaseTable();
    EXPECT_GT (r[0], 0.0); // interpolated on a logarithmic time axis
    expectAscending (r, 0, 7, true);
    EXPECT_GT (r[7], 0.0);
    expectAscending (r, 7, 7, false);
    EXPECT_EQ (deqTables::autoReleaseFor (0.0), r[7]);
    EXPECT_EQ (deqTables::autoReleaseFor (1.0e6), r[13]);
    EXPECT_NEAR (deqTables::autoReleaseFor (std::sqrt (r[2] * r[3])), (r[9] + r[10]) / 2.0, 1.0e-12);

    const auto& k = deqTables::kneeTable();
    expectAscending (k, 0, 4, true);
    for (size_t i = 4; i < 8; ++i)
        EXPECT_GT (k[i], 0.0);
}

// The audio path's design (prewarped frequency cached per block, e^x for 10^x, divisions rearranged)
// must agree with the shared one to rounding, over the whole range of gains, frequencies and Qs.
TEST (DynamicEqDesign, PrewarpedDesignAgreesWithTheSharedOne)
{
    const auto close = [] (double a, double b)
    { return std::abs (a - b) <= 1.0e-14 * std::max (1.0, std::abs (b)); };

    for (const auto rate : {44100.0, 96000.0})
        for (const auto freq : {10.0, 85.0, 1000.0, 15000.0, 30000.0})
            for (const auto type : {0, 3, 4})
                for (const auto q : {0.3, 0.7071, 2.2})
                    for (double gain = -26.0; gain <= 26.0; gain += 0.37)
                    {
                        SvfCoefficients shared, cached;
                        computeSvfCoefficients (gain, freq, q, type, rate, shared);
                        const auto prewarp = std::tan (std::numbers::pi * std::min (freq, 0.49 * rate) / rate);
                        computeSvfCoefficientsPrewarped (gain, prewarp, q, type, cached);
                        for (const auto member : {&SvfCoefficients::g, &SvfCoefficients::k, &SvfCoefficients::a1, &SvfCoefficients::a2,
                                                  &SvfCoefficients::a3, &SvfCoefficients::m0, &SvfCoefficients::m1, &SvfCoefficients::m2})
                            ASSERT_TRUE (close (cached.*member, shared.*member)) << rate << " " << freq << " " << type << " " << q << " " << gain;
                    }

    // At 0 dB the design is exactly the shared unity design.
    SvfCoefficients shared, cached;
    computeSvfCoefficients (0.0, 1000.0, 0.8, 0, 48000.0, shared);
    computeSvfCoefficientsPrewarped (0.0, std::tan (std::numbers::pi * 1000.0 / 48000.0), 0.8, 0, cached);
    EXPECT_EQ (cached.m1, 0.0);
    EXPECT_EQ (cached.m2, 0.0);
    EXPECT_EQ (cached.m0, shared.m0);
}

namespace
{
struct ResponseCase
{
    int unit, band;
    double amount, knobHz, rangeDb;
    double centreHz, expectDcDb, expectCentreDb, expectNyquistDb;
};

class DynamicEqResponse : public ::testing::TestWithParam<double>
{
};
} // namespace

// Each band pinned at its full range (its detector hears silence through the external key and
// its threshold is far below it), then measured like a static filter.
TEST_P (DynamicEqResponse, BandsAtFullRangeMeetTheirAnalyticGains)
{
    const auto rate = GetParam();
    const ResponseCase cases[] = {
        {deqUnitE, 0, 100.0, 100.0, 12.0, 100.0, 12.0, 6.0, 0.0}, // state-variable low shelf: half gain at its corner
        {deqUnitE, 1, 100.0, 1000.0, 6.0, 1000.0, 0.0, 6.0, 0.0}, // bell
        {deqUnitE, 1, -100.0, 2500.0, 18.0, 2500.0, 0.0, -18.0, 0.0},
        {deqUnitE, 2, -100.0, 6000.0, 9.0, 6000.0, 0.0, -4.5, -9.0}, // state-variable high shelf
        {deqUnitA, 0, -100.0, 200.0, 12.0, NAN, -12.0, NAN, 0.0},    // one-pole low shelf
        {deqUnitA, 2, 100.0, 5000.0, 10.0, NAN, 0.0, NAN, 10.0 * unitAHfRangeFactor},
        {deqUnitD, 1, 100.0, 1000.0, 12.0, 1000.0 * unitDMfFreqFactor, 0.0, 12.0, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "unit " << c.unit << " band " << c.band << " amount " << c.amount);
        const auto run = [&] (double probeHz)
        {
            Rig rig (rate);
            rig.unit = c.unit;
            rig.bands[static_cast<size_t> (c.band)] = bandSettings (c.amount, c.knobHz, c.rangeDb);
            rig.external = {true, true, true};
            rig.step (0.0);
            for (auto& b : rig.state.bands)
            {
                b.thresholdDb = -1000.0;
                b.currentGainDb = b.rangeDb;
            }
            refreshDynamicEqSettings (rig.state);
            // No further blocks: an update would set the thresholds again.
            return measureGainDb ([&] (double x)
                                  { return processDeqSample (rig.state, x, 0.0, {true, true, true}); },
                                  probeHz, rate, 0.3, 0.3);
        };

        EXPECT_NEAR (run (0.0), c.expectDcDb, 0.01);
        EXPECT_NEAR (run (rate / 2.0), c.expectNyquistDb, 0.01);
        if (! std::isnan (c.centreHz))
        {
            EXPECT_NEAR (run (c.centreHz), c.expectCentreDb, 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, DynamicEqResponse, ::testing::Values (48000.0, 96000.0));

namespace
{
struct MotionCase
{
    int unit, band, speed;
    double amount, rangeDb, attackMs, releaseMs;
};
} // namespace

// A loud tone at the band frequency drives the gain towards the range, never beyond, with the
// attack of the speed; after the tone the gain returns with its release. The tone's level is far
// enough above the threshold that the target sits at the range once the detector has risen, so the
// gain moves exponentially with the speed's own time.
TEST (DynamicEqMotion, GainApproachesTheRangeAndReleases)
{
    const MotionCase cases[] = {
        {deqUnitE, 1, speedNominal, 100.0, 12.0, nominalAttackMs, nominalReleaseMs},
        {deqUnitE, 1, speedFast, -100.0, 12.0, fastAttackMs, fastReleaseMs},
        {deqUnitE, 0, speedNominal, -100.0, 6.0, nominalAttackMs, nominalReleaseMs},
        {deqUnitE, 2, speedFast, 100.0, 9.0, fastAttackMs, fastReleaseMs},
        {deqUnitA, 2, speedNominal, 100.0, 12.0 * unitAHfRangeFactor, nominalAttackMs, nominalReleaseMs},
        {deqUnitE, 1, speedAuto, 100.0, 12.0, autoAttackMs, NAN}, // the release: AutoReleaseFollowsTheTimeSpentAboveTheThreshold
    };
    const double toneHz[]{150.0, mfHz, hfHz};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "unit " << c.unit << " band " << c.band << " speed " << c.speed << " amount " << c.amount);
        Rig rig;
        rig.unit = c.unit;
        const auto bandIndex = static_cast<size_t> (c.band);
        const auto knobRange = c.unit == deqUnitA && c.band == 2 ? 12.0 : c.rangeDb;
        rig.bands[bandIndex] = bandSettings (c.amount, toneHz[bandIndex], knobRange, c.speed);
        const auto sign = c.amount > 0.0 ? 1.0 : -1.0;
        const auto range = sign * c.rangeDb;

        const auto attack = rig.run (0.5, toneHz[bandIndex], 1.0, c.band);
        const auto release = rig.run (1.0, 0.0, 0.0, c.band);

        for (const auto g : attack)
            ASSERT_LE (sign * g, c.rangeDb + 1.0e-9);
        for (const auto g : release)
            ASSERT_LE (sign * g, c.rangeDb + 1.0e-9);
        for (const auto g : attack)
            ASSERT_GE (sign * g, -1.0e-9);

        EXPECT_NEAR (attack.back(), range, 0.25);
        // The measurement itself is good to far better than a thousandth.
        EXPECT_NEAR (timeConstantOf (attack, 0.0, range) * 1000.0, c.attackMs, 0.01 * c.attackMs);
        if (! std::isnan (c.releaseMs))
        {
            EXPECT_NEAR (timeConstantOf (release, attack.back(), 0.0) * 1000.0, c.releaseMs, 0.01 * c.releaseMs);
        }
    }
}

TEST (DynamicEqMotion, AmountZeroSwitchesTheBandOffAndThenPassesBitExact)
{
    // From the start: every band at rest and off.
    {
        Rig rig;
        NoiseSource noise;
        for (int i = 0; i < 5000; ++i)
        {
            const auto x = noise();
            ASSERT_EQ (rig.step (x), x);
        }
        EXPECT_TRUE (rig.state.bandOff[0] && rig.state.bandOff[1] && rig.state.bandOff[2]);
    }

    // After moving: the amount returns to 0, the gain releases and the band stops running.
    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        const double toneHz[]{150.0, mfHz, hfHz};
        const auto b = static_cast<size_t> (band);
        Rig rig;
        rig.bands[b] = bandSettings (100.0, toneHz[b], 12.0, speedFast);
        rig.run (0.2, toneHz[b], 1.0, band);
        ASSERT_GT (rig.gainDb (band), 6.0);

        rig.bands[b].amount = 0.0;
        long offAt = -1;
        for (long i = 0; i < static_cast<long> (5.0 * deqRate) && offAt < 0; ++i)
        {
            rig.step (std::sin (0.05 * static_cast<double> (i)));
            if (rig.state.bandOff[b])
                offAt = i;
        }
        ASSERT_GE (offAt, 0) << "never switched off";

        for (int i = 0; i < 5000; ++i)
        {
            const auto x = std::sin (0.05 * i);
            ASSERT_EQ (rig.step (x), x);
        }
    }
}

TEST (DynamicEqMotion, ASetOfADualLayoutSwitchesOffWhatItsSecondChannelLeftMoving)
{
    // Linked, both channels of the MF band boost; then the set carries one channel (dual mono or
    // mid-side) and the amount returns to 0. The second channel gets no more audio, yet the band must
    // still come to rest and stop running.
    Rig rig;
    rig.bands[1] = bandSettings (100.0, mfHz, 12.0, speedFast);
    for (long i = 0; i < static_cast<long> (0.2 * deqRate); ++i)
    {
        if (i % deqBlockSize == 0)
            updateDynamicEq (rig.state, rig.bands[0], rig.bands[1], rig.bands[2], rig.unit);
        auto l = std::sin (2.0 * std::numbers::pi * mfHz * static_cast<double> (i) / deqRate);
        auto r = l;
        processDeqLinkedSample (rig.state, l, r);
    }
    ASSERT_GT (rig.state.bands[3].currentGainDb, 6.0);

    rig.bands[1].amount = 0.0;
    long offAt = -1;
    for (long i = 0; i < static_cast<long> (5.0 * deqRate) && offAt < 0; ++i)
    {
        if (i % deqBlockSize == 0)
            updateDynamicEq (rig.state, rig.bands[0], rig.bands[1], rig.bands[2], rig.unit, true);
        processDeqSample (rig.state, std::sin (0.05 * static_cast<double> (i)));
        if (rig.state.bandOff[1])
            offAt = i;
    }
    ASSERT_GE (offAt, 0) << "never switched off";
    EXPECT_TRUE (isDynamicEqAtRest (rig.state));
    for (int i = 0; i < 5000; ++i)
    {
        const auto x = std::sin (0.05 * i);
        ASSERT_EQ (processDeqSample (rig.state, x), x);
    }
}

TEST (DynamicEqMotion, AReactivatedBandStartsLikeAFreshOne)
{
    NoiseSource noise;
    Rig used, fresh;
    used.bands[1] = bandSettings (100.0, mfHz, 12.0, speedFast);
    used.run (0.2, mfHz, 1.0, 1);
    used.bands[1].amount = 0.0;
    used.run (3.0, 0.0, 0.0, 1);
    ASSERT_TRUE (used.state.bandOff[1]);

    used.bands[1] = fresh.bands[1] = bandSettings (-60.0, 800.0, 8.0, speedAuto);
    fresh.sample = used.sample; // both start the next block together
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = 0.7 * std::sin (0.1 * i) + 0.2 * noise();
        ASSERT_EQ (used.step (x), fresh.step (x)) << "sample " << i;
    }
}

TEST (DynamicEqMotion, AutoReleaseFollowsTheTimeSpentAboveTheThreshold)
{
    // Release time constant measured on the gain after a burst of the given length(s).
    const auto releaseAfter = [] (std::initializer_list<std::pair<double, double>> burstsAndGaps)
    {
        Rig rig;
        rig.bands[1] = bandSettings (100.0, mfHz, 12.0, speedAuto);
        for (const auto& [burst, gap] : burstsAndGaps)
        {
            rig.run (burst, mfHz, 1.0, 1);
            rig.run (gap, 0.0, 0.0, 1);
        }
        const auto fromGain = rig.gainDb (1);
        const auto release = rig.run (8.0, 0.0, 0.0, 1);
        return timeConstantOf (release, fromGain, 0.0);
    };

    // A burst shorter than the first breakpoint, and one longer than the last.
    EXPECT_NEAR (releaseAfter ({{0.005, 0.0}}) * 1000.0, autoShortReleaseMs, 0.01 * autoShortReleaseMs);
    EXPECT_NEAR (releaseAfter ({{12.0, 0.0}}) * 1000.0, autoLongReleaseMs, 0.01 * autoLongReleaseMs);

    // Two bursts 10 ms apart count as one passage; 40 ms apart the count starts again.
    const auto joined = releaseAfter ({{0.5, 0.01}, {0.5, 0.0}});
    const auto separate = releaseAfter ({{0.5, 0.04}, {0.5, 0.0}});
    EXPECT_NEAR (joined, releaseAfter ({{1.01, 0.0}}), 0.02);
    EXPECT_NEAR (separate, releaseAfter ({{0.5, 0.0}}), 0.02);
    EXPECT_GT (joined, separate * 1.2);
}

namespace
{
/** A boosting LF band on a tone, switched between units at given samples. */
std::vector<double> unitSwitchRun (std::initializer_list<std::pair<long, int>> switches, bool crossfade)
{
    Rig rig;
    rig.unit = deqUnitA;
    rig.state.crossfadeOnUnitChange = crossfade;
    rig.bands[0] = bandSettings (100.0, 80.0, 12.0);
    std::vector<double> out;
    for (long i = 0; i < static_cast<long> (0.5 * deqRate); ++i)
    {
        for (const auto& [at, unit] : switches)
            if (i == at)
                rig.unit = unit;
        out.push_back (rig.step (0.5 * std::sin (2.0 * std::numbers::pi * 80.0 * static_cast<double> (i) / deqRate)));
    }
    return out;
}

double largestStep (const std::vector<double>& y, size_t from, size_t to)
{
    double largest = 0.0;
    for (auto i = std::max<size_t> (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (y[i] - y[i - 1]));
    return largest;
}
} // namespace

TEST (DynamicEqUnit, AUnitChangeCrossfadesWithoutAStep)
{
    const auto length = static_cast<long> (std::llround (0.015 * deqRate));
    const long change = 64 * 300;
    const auto steady = largestStep (unitSwitchRun ({}, true), 10000, static_cast<size_t> (change));
    const auto stayed = unitSwitchRun ({}, true);

    const auto hard = unitSwitchRun ({{change, deqUnitE}}, false);
    const auto soft = unitSwitchRun ({{change, deqUnitE}}, true);
    EXPECT_GT (largestStep (hard, static_cast<size_t> (change - 10), static_cast<size_t> (change + 10)), 3.0 * steady); // the jump the fade hides
    EXPECT_LT (largestStep (soft, static_cast<size_t> (change - 10), static_cast<size_t> (change + length + 2000)), 1.3 * steady);

    // The fade starts exactly on the old voicing.
    EXPECT_EQ (soft[static_cast<size_t> (change)], stayed[static_cast<size_t> (change)]);

    // A second change half-way through the fade waits for it to end, then fades on its own.
    const auto twice = unitSwitchRun ({{change, deqUnitE}, {change + length / 2 + 10, deqUnitC}}, true);
    EXPECT_LT (largestStep (twice, static_cast<size_t> (change - 10), static_cast<size_t> (change + 3 * length + 2000)), 1.3 * steady);
    for (auto i = static_cast<size_t> (change); i < static_cast<size_t> (change + length); ++i)
        ASSERT_EQ (twice[i], soft[i]) << "sample " << i;
}

TEST (DynamicEqLinked, ChannelsMoveApartAndTheFadeCountsOncePerSample)
{
    Rig single, linked;
    for (auto* rig : {&single, &linked})
    {
        rig->unit = deqUnitB;
        rig->bands[1] = bandSettings (100.0, mfHz, 12.0, speedNominal);
        rig->bands[2] = bandSettings (-80.0, hfHz, 6.0, speedFast);
    }

    NoiseSource noise;
    const auto length = static_cast<long> (std::llround (0.015 * deqRate));
    for (long i = 0; i < static_cast<long> (0.3 * deqRate); ++i)
    {
        if (i == 64 * 100)
            single.unit = linked.unit = deqUnitE;

        if (i % deqBlockSize == 0)
            updateDynamicEq (linked.state, linked.bands[0], linked.bands[1], linked.bands[2], linked.unit);

        const auto x = std::sin (0.13 * static_cast<double> (i)) + 0.3 * noise();
        double left = x, right = 0.001 * noise();
        processDeqLinkedSample (linked.state, left, right);
        ASSERT_EQ (left, single.step (x)) << "sample " << i;

        if (i == 64 * 100 + length - 1)
        {
            EXPECT_EQ (linked.state.crossfadeRemaining, 0);
        }
    }

    EXPECT_GT (linked.gainDb (1), 6.0);
    EXPECT_EQ (linked.state.bands[3].currentGainDb, 0.0);
}

// The chain over a run of samples against the same chain fed one sample at a time, bit for bit, in each
// layout and shelf style, with keyed bands, a band that joins half-way, a unit change and its crossfade,
// on a programme that swells from silence to past the full ranges: however a run is cut, every band
// must see the same samples in the same order.
TEST (DynamicEqLinked, ARunOfAnyLengthGivesWhatSampleBySampleGives)
{
    enum Layout
    {
        linked,
        twoSets,
        oneSetOfADualLayout
    };
    struct Case
    {
        const char* name;
        Layout layout;
        int unit, laterUnit;
    };
    const Case cases[]{
        {"linked, state-variable shelves", linked, deqUnitE, deqUnitB},
        {"linked, one-pole shelves", linked, deqUnitA, deqUnitD},
        {"two sets", twoSets, deqUnitC, deqUnitE},
        {"one set of a dual layout", oneSetOfADualLayout, deqUnitD, deqUnitC},
    };
    constexpr int hostBlock = 960;
    constexpr long length = 12 * hostBlock;
    const std::array<bool, 3> firstKeys{true, false, true}, secondKeys{false, true, false};

    for (const auto& c : cases)
        for (const auto run : {2, 3, 5, 15, 64, 320})
        {
            SCOPED_TRACE (::testing::Message() << c.name << ", runs of " << run);
            std::array<DynamicEqState, 2> byRun, bySample;
            for (auto* sets : {&byRun, &bySample})
                for (auto& set : *sets)
                    prepareDynamicEq (set, deqRate);

            NoiseSource noise;
            std::vector<double> in0 (hostBlock), in1 (hostBlock), key0 (hostBlock), key1 (hostBlock);
            for (long start = 0; start < length; start += hostBlock)
            {
                // The mid band joins a third of the way in, and the unit changes half-way.
                const auto midAmount = start < length / 3 ? 0.0 : -100.0;
                const auto unit = start < length / 2 ? c.unit : c.laterUnit;
                for (auto* sets : {&byRun, &bySample})
                {
                    updateDynamicEq ((*sets)[0], bandSettings (70.0, 120.0, 9.0, speedFast), bandSettings (midAmount, 900.0, 12.0, speedAuto), bandSettings (45.0, 5000.0, 24.0, speedNominal), unit, c.layout != linked);
                    updateDynamicEq ((*sets)[1], bandSettings (-60.0, 200.0, 12.0, speedNominal), bandSettings (80.0, 1500.0, 6.0, speedFast), bandSettings (-90.0, 8000.0, 18.0, speedAuto), unit, true);
                }

                for (int i = 0; i < hostBlock; ++i)
                {
                    const auto t = static_cast<double> (start + i) / deqRate;
                    const auto swell = std::pow (10.0, (-80.0 + 86.0 * std::abs (std::sin (2.0 * std::numbers::pi * 2.0 * t))) / 20.0);
                    const auto k = static_cast<size_t> (i);
                    in0[k] = swell * (0.5 * std::sin (2.0 * std::numbers::pi * 120.0 * t) + 0.3 * std::sin (2.0 * std::numbers::pi * 900.0 * t) + 0.2 * noise());
                    in1[k] = swell * (0.4 * std::sin (2.0 * std::numbers::pi * 5000.0 * t) + 0.3 * noise());
                    key0[k] = swell * std::sin (2.0 * std::numbers::pi * 1000.0 * t);
                    key1[k] = 0.5 * noise();
                }

                const auto process = [&] (std::array<DynamicEqState, 2>& sets, double* x0, double* x1, const double* e0, const double* e1, int n)
                {
                    if (c.layout == linked)
                        processDynamicEqLinkedBlock (sets[0], x0, x1, e0, e1, n, firstKeys[0], firstKeys[1], firstKeys[2]);
                    else if (c.layout == twoSets)
                        processDynamicEqTwoSetsBlock (sets[0], sets[1], x0, x1, e0, e1, n, firstKeys, secondKeys);
                    else
                        processDynamicEqTwoSetsBlock (sets[0], sets[0], x0, x0, e0, e0, n, firstKeys, firstKeys);
                };

                auto run0 = in0, run1 = in1, one0 = in0, one1 = in1;
                for (int i = 0; i < hostBlock; i += run)
                    process (byRun, run0.data() + i, run1.data() + i, key0.data() + i, key1.data() + i, run);
                for (int i = 0; i < hostBlock; ++i)
                    process (bySample, one0.data() + i, one1.data() + i, key0.data() + i, key1.data() + i, 1);

                for (size_t i = 0; i < static_cast<size_t> (hostBlock); ++i)
                {
                    ASSERT_EQ (run0[i], one0[i]) << "sample " << start + static_cast<long> (i);
                    ASSERT_EQ (run1[i], one1[i]) << "sample " << start + static_cast<long> (i);
                }
            }

            for (size_t set = 0; set < 2; ++set)
                for (size_t b = 0; b < 6; ++b)
                {
                    EXPECT_EQ (byRun[set].bands[b].currentGainDb, bySample[set].bands[b].currentGainDb) << "set " << set << " band " << b;
                    EXPECT_EQ (byRun[set].bands[b].envelope, bySample[set].bands[b].envelope) << "set " << set << " band " << b;
                }
            EXPECT_GT (std::abs (byRun[0].bands[2].currentGainDb), 1.0); // the mid band joined and worked
        }
}

TEST (DynamicEqRouting, ExternalKeyOnlyWhenEveryConditionHolds)
{
    for (const auto present : {false, true})
        for (const auto source : {false, true})
            for (const auto dest : {0, 1, 2})
                for (const auto band : {false, true})
                    EXPECT_EQ (deqBandUsesExternalKey (present, source, dest, band), present && source && dest != 0 && band)
                        << present << source << dest << band;

    // The flagged band's detector hears the key and nothing else; the others hear the audio.
    const auto key = [] (double t)
    { return std::sin (2.0 * std::numbers::pi * mfHz * t); };
    Rig rig;
    rig.bands[1] = bandSettings (100.0, mfHz, 12.0, speedFast);
    rig.bands[2] = bandSettings (100.0, hfHz, 12.0, speedFast);
    rig.external = {false, true, false};
    for (int i = 0; i < 4800; ++i)
        rig.step (0.0, key (i / deqRate));
    EXPECT_GT (rig.gainDb (1), 10.0);
    EXPECT_EQ (rig.gainDb (2), 0.0);

    Rig deaf;
    deaf.bands[1] = bandSettings (100.0, mfHz, 12.0, speedFast);
    deaf.external = {false, true, false};
    for (int i = 0; i < 4800; ++i)
        deaf.step (key (i / deqRate), 0.0);
    EXPECT_EQ (deaf.gainDb (1), 0.0);
}

TEST (DynamicEqMotion, BandFrequencyIsLimitedBelowNyquist)
{
    Rig rig (32000.0);
    rig.unit = deqUnitD; // lifts the HF band above 22 kHz
    rig.bands[2] = bandSettings (100.0, 18000.0, 12.0, speedFast);
    NoiseSource noise;
    for (int i = 0; i < 32000; ++i)
        ASSERT_TRUE (std::isfinite (rig.step (noise())));
    EXPECT_EQ (rig.state.bands[4].freqHz, 22000.0);
    EXPECT_GT (rig.gainDb (2), 1.0);
}

namespace
{
/** One band exactly as its formulas read: 10^x as a power, levels through log10, a fresh design for
    every sample. The block's band caches and rearranges all of this and is held against it. */
double referenceBand (DynamicEqBand& b, double x, double d)
{
    const auto rate = b.sampleRate;
    const auto bell = b.filterType == deqBell;
    const auto detectorQ = bell ? dynamicEqQForGain (b.currentGainDb, b.qScale) : 0.7071;
    SvfCoefficients dc;
    dc.g = std::tan (std::numbers::pi * std::min (b.freqHz, 0.49 * rate) / rate);
    dc.k = 1.0 / detectorQ;
    completeSvfCoefficients (dc);

    const auto v3 = d - b.detector.ic2;
    const auto bp = dc.a1 * b.detector.ic1 + dc.a2 * v3;
    const auto lp = b.detector.ic2 + dc.a2 * b.detector.ic1 + dc.a3 * v3;
    b.detector.ic1 = 2.0 * bp - b.detector.ic1;
    b.detector.ic2 = 2.0 * lp - b.detector.ic2;
    b.envelope = (1.0 - b.envelopeCoeff) * std::abs (bp / std::max (detectorQ, 1e-9)) + b.envelopeCoeff * b.envelope;
    b.levelDb = 20.0 * std::log10 (std::max (b.envelope, 1e-9));

    const auto w = deqTables::kneeWidthFor (b.kneeInput);
    const auto o = b.levelDb - b.thresholdDb;
    const auto knee = o <= -w / 2.0 ? 0.0 : (o < w / 2.0 ? (o + w / 2.0) * (o + w / 2.0) / (2.0 * w) : o);
    const auto amount = std::min (std::abs (b.rangeDb), (1.0 - 1.0 / std::max (b.ratio, 1.0001)) * knee);
    const auto rest = (b.boosts != 0 ? std::min (b.rangeDb, 0.0) : std::max (b.rangeDb, 0.0)) + b.baseGainDb;
    const auto target = b.boosts != 0 ? rest + amount : rest - amount;
    b.attacking = std::abs (target - rest) > std::abs (b.currentGainDb - rest) + 1e-12;

    const auto above = b.levelDb > b.thresholdDb;
    if (above)
    {
        b.timeBelowS = 0.0;
        b.timeAboveS += 1.0 / rate;
    }
    else
    {
        if (b.wasAbove && b.speed == speedAuto)
            b.autoReleaseS = deqTables::autoReleaseFor (b.timeAboveS);
        b.timeBelowS += 1.0 / rate;
        if (b.timeBelowS >= 0.02)
            b.timeAboveS = 0.0;
    }
    b.wasAbove = above;

    const auto ms = b.attacking ? (b.speed == speedNominal ? nominalAttackMs : (b.speed == speedFast ? fastAttackMs : autoAttackMs))
                                : (b.speed == speedNominal ? nominalReleaseMs : (b.speed == speedFast ? fastReleaseMs : b.autoReleaseS * 1000.0));
    const auto c = ms <= 0.0 ? 0.0 : std::exp (-1.0 / (ms * 0.001 * rate));
    b.currentGainDb = target + (b.currentGainDb - target) * c;

    const auto g = b.currentGainDb;
    if (b.filterType == deqOnePoleLowShelf || b.filterType == deqOnePoleHighShelf)
    {
        const auto wp = std::tan (std::numbers::pi * std::min (b.freqHz, 0.49 * rate) / rate);
        const auto v = wp / (1.0 + wp) * (x - b.s);
        const auto low = b.s + v;
        b.s = b.s + 2.0 * v;
        const auto boost = std::pow (10.0, g / 20.0) - 1.0;
        return b.filterType == deqOnePoleLowShelf ? x + boost * low : x + boost * (x - low);
    }

    SvfCoefficients ac;
    computeSvfCoefficients (g, b.freqHz, bell ? dynamicEqQForGain (g, b.qScale) : b.shelfQ, b.filterType, rate, ac);
    return b.audio.process (ac, x);
}
} // namespace

// Every unit (both shelf styles), speed and sign on a programme that swells from silence through the
// knees to well past the full ranges and back: the block's band must follow the formulas to rounding.
TEST (DynamicEqMotion, FollowsItsFormulasToRounding)
{
    for (const auto unit : {deqUnitA, deqUnitB, deqUnitC, deqUnitE})
        for (const auto speed : {speedNominal, speedFast, speedAuto})
        {
            SCOPED_TRACE (::testing::Message() << "unit " << unit << " speed " << speed);
            Rig rig;
            rig.unit = unit;
            rig.bands = {bandSettings (70.0, 120.0, 9.0, speed), bandSettings (-100.0, 900.0, 12.0, speed), bandSettings (45.0, 5000.0, 24.0, speed)};
            auto reference = rig.state;
            NoiseSource noise;
            double worstOutput = 0.0, worstGain = 0.0;

            for (long i = 0; i < static_cast<long> (1.5 * deqRate); ++i)
            {
                const auto t = static_cast<double> (i) / deqRate;
                const auto swell = std::pow (10.0, (-80.0 + 80.0 * std::abs (std::sin (2.0 * std::numbers::pi * 0.9 * t))) / 20.0);
                const auto x = swell * (0.5 * std::sin (2.0 * std::numbers::pi * 120.0 * t) + 0.3 * std::sin (2.0 * std::numbers::pi * 900.0 * t) + 0.2 * noise());

                if (i % deqBlockSize == 0)
                    updateDynamicEq (reference, rig.bands[0], rig.bands[1], rig.bands[2], rig.unit);
                auto expected = x;
                for (size_t b = 0; b < 3; ++b)
                    if (! reference.bandOff[b])
                        expected = referenceBand (reference.bands[2 * b], expected, expected);

                const auto got = rig.step (x);
                worstOutput = std::max (worstOutput, std::abs (got - expected));
                for (size_t b = 0; b < 6; b += 2)
                    worstGain = std::max (worstGain, std::abs (rig.state.bands[b].currentGainDb - reference.bands[b].currentGainDb));
            }

            EXPECT_LT (worstOutput, 1.0e-13);
            EXPECT_LT (worstGain, 1.0e-11);
        }
}
