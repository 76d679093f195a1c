#include "processor/TransientShaper.h"
#include "support/CompressorTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

using namespace zolvan;

namespace
{
constexpr double shaperRate = 48000.0;

/** 100 ms of silence, then a 200 Hz hit with peak `peak` decaying with 40 ms, 500 ms in all. */
std::vector<double> drumHit (double peak)
{
    std::vector<double> x ((size_t) (0.5 * shaperRate), 0.0);
    for (size_t n = (size_t) (0.1 * shaperRate); n < x.size(); ++n)
    {
        const auto t = (double) n / shaperRate - 0.1;
        x[n] = peak * std::exp (-t / 0.04) * std::sin (2.0 * std::numbers::pi * 200.0 * t);
    }
    return x;
}

/** Silence for `silence` seconds, then a 1 kHz sine (or square) of the given amplitude until `length` seconds. */
std::vector<double> toneBurst (double amplitude, double silence, double length, bool square = false)
{
    std::vector<double> x ((size_t) (length * shaperRate), 0.0);
    for (auto n = (size_t) (silence * shaperRate); n < x.size(); ++n)
    {
        const auto v = std::sin (2.0 * std::numbers::pi * 1000.0 * ((double) n + 0.5) / shaperRate);
        x[n] = amplitude * (square ? (v < 0.0 ? -1.0 : 1.0) : v);
    }
    return x;
}

struct Run
{
    std::vector<double> output, gainDb;
};

/** Runs a single-channel set with a fixed amount. */
Run runShaper (TransientShaperState& state, const std::vector<double>& input, double amount)
{
    Run r;
    for (const auto x : input)
    {
        r.output.push_back (x * processTransientGain (state, amount, std::abs (x), false));
        r.gainDb.push_back (state.channels[0].gainDb);
    }
    return r;
}

TransientShaperState preparedShaper (double rate = shaperRate)
{
    TransientShaperState s;
    prepareTransientShaper (s, rate);
    return s;
}
} // namespace

TEST (TransientShaper, curvesFollowTheirPoints)
{
    struct Point
    {
        double x, y;
    };

    for (const auto& p : {Point{-5.0, 0.0}, Point{0.0, 0.0}, Point{1.5, 0.055}, Point{3.0, 0.11},
                          Point{9.0, 0.325}, Point{12.0, 0.41}, Point{21.0, 0.785}, Point{24.0, 0.9},
                          Point{40.0, 0.9}})
        EXPECT_NEAR (transientSoftenCurve (p.x), p.y, 1.0e-12) << p.x;

    for (const auto& p : {Point{-1.0, 0.0}, Point{0.0, 0.0}, Point{0.5, 0.4}, Point{1.0, 0.8},
                          Point{2.0, 1.65}, Point{3.75, 3.15}, Point{5.625, 4.875}, Point{7.5, 6.6},
                          Point{11.25, 11.4}, Point{13.125, 16.15}, Point{15.0, 20.9}, Point{30.0, 20.9}})
        EXPECT_NEAR (transientEmphasisCurve (p.x), p.y, 1.0e-12) << p.x;
}

TEST (TransientShaper, boostCeiling)
{
    EXPECT_NEAR (limitBoostGain (2.0, 0.6), 1.6342, 1.0e-4);
    EXPECT_NEAR (limitBoostGain (2.0, 0.6) * 0.6, 0.9805, 1.0e-4);
    EXPECT_EQ (limitBoostGain (0.5, 0.9), 0.5);
    EXPECT_EQ (limitBoostGain (2.0, 0.3), 2.0); // stays under -3 dBFS
    EXPECT_EQ (limitBoostGain (4.0, 0.0), 4.0);

    // Over a grid the boosted level never passes 0 dBFS (a boost far into the knee reaches it as tanh
    // rounds to 1), a boost never turns into a cut, and the ceiling rises with the gain.
    for (double level = 0.01; level < 1.5; level += 0.01)
    {
        auto previous = 0.0;
        for (double gain = 1.0; gain <= 12.0; gain += 0.05)
        {
            const auto g = limitBoostGain (gain, level);
            EXPECT_GE (g, 1.0);
            EXPECT_LE (g, gain);
            EXPECT_GE (g * level, previous - 1.0e-15);
            if (level < 1.0)
            {
                EXPECT_LE (g * level, 1.0);
            }
            previous = g * level;
        }
    }
}

TEST (TransientShaper, envelopeTimeConstantsOnSteps)
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        auto s = preparedShaper (rate);

        struct Envelope
        {
            const char* name;
            double TransientChannelState::*member;
            double seconds;
        };

        const Envelope rising[]{{"fast", &TransientChannelState::fastEnv, 0.0099},
                                {"slow", &TransientChannelState::slowEnv, 0.058},
                                {"short", &TransientChannelState::shortEnv, 0.006},
                                {"medium", &TransientChannelState::mediumEnv, 0.01506}};

        std::vector<int> crossed (std::size (rising), 0);
        for (int n = 1; n <= (int) rate; ++n)
        {
            updateTransientEnvelopes (s, 0, 1.0);
            for (size_t e = 0; e < std::size (rising); ++e)
                if (crossed[e] == 0 && s.channels[0].*rising[e].member >= 1.0 - std::exp (-1.0))
                    crossed[e] = n;
        }

        for (size_t e = 0; e < std::size (rising); ++e)
            EXPECT_NEAR (crossed[e], rising[e].seconds * rate, 1.0) << rising[e].name << " at " << rate;

        // The slow envelope releases more slowly than it attacks.
        int released = 0;
        for (int n = 1; released == 0; ++n)
        {
            updateTransientEnvelopes (s, 0, 0.0);
            if (s.channels[0].slowEnv <= std::exp (-1.0))
                released = n;
        }
        EXPECT_NEAR (released, 0.141 * rate, 1.0) << "slow release at " << rate;
    }
}

TEST (TransientShaper, amountZeroPassesTheSignalAndKeepsTheEnvelopesRunning)
{
    for (const auto linked : {false, true})
    {
        auto s = preparedShaper();
        const auto tone = toneBurst (0.5, 0.05, 1.0);
        const auto half = tone.size() / 2;

        for (size_t n = 0; n < half; ++n)
            ASSERT_EQ (tone[n] * processTransientGain (s, 0.0, std::abs (tone[n]), linked), tone[n]) << n;

        EXPECT_GT (s.channels[0].slowEnv, 0.2);
        EXPECT_EQ (s.channels[1].slowEnv > 0.2, linked);

        // Turned up in the middle of a steady tone the shaper finds no attack, because the envelopes already
        // sit on the tone instead of rising from empty.
        auto largest = 0.0;
        for (size_t n = half; n < tone.size(); ++n)
        {
            processTransientGain (s, 100.0, std::abs (tone[n]), linked);
            largest = std::max (largest, s.channels[0].gainDb);
            if (linked)
            {
                ASSERT_EQ (s.channels[1].gainDb, s.channels[0].gainDb);
            }
        }
        EXPECT_LT (largest, 0.5) << "linked " << linked;
    }
}

TEST (TransientShaper, emphasisBoostsTheAttackUnderTheCeiling)
{
    auto s = preparedShaper();
    const auto hit = drumHit (0.9);
    const auto r = runShaper (s, hit, 100.0);

    const auto peakGain = *std::max_element (r.gainDb.begin(), r.gainDb.end());
    EXPECT_GT (peakGain, 15.0);
    EXPECT_LE (peakGain, 20.9);

    // The strongest boost comes within the first few milliseconds of the hit.
    const auto attackEnd = (size_t) (0.11 * shaperRate);
    EXPECT_EQ (peakGain, *std::max_element (r.gainDb.begin(), r.gainDb.begin() + (long) attackEnd));
    EXPECT_LT (r.gainDb.back(), 0.5);

    for (size_t n = 0; n < hit.size(); ++n)
    {
        ASSERT_LE (std::abs (r.output[n]), 1.0) << n;
        ASSERT_GE (std::abs (r.output[n]), std::abs (hit[n])) << n;
    }

    // Half the amount gives a boost of the curve's height at 7.5.
    auto half = preparedShaper();
    const auto rHalf = runShaper (half, hit, 50.0);
    EXPECT_NEAR (*std::max_element (rHalf.gainDb.begin(), rHalf.gainDb.end()) / peakGain, 6.6 / 20.9, 0.01);
}

TEST (TransientShaper, softenCutsAttacksAndLiftsDecays)
{
    auto s = preparedShaper();
    // A square wave has a steady level, so after its attack the slow and fast envelopes meet exactly.
    auto input = toneBurst (0.5, 0.05, 1.5, true);
    const auto drop = (size_t) (1.2 * shaperRate);
    for (size_t n = drop; n < input.size(); ++n)
        input[n] *= 0.1;

    const auto r = runShaper (s, input, -100.0);

    const auto attack = std::min_element (r.gainDb.begin(), r.gainDb.begin() + (long) (0.15 * shaperRate));
    EXPECT_LT (*attack, -5.0);
    EXPECT_GE (*attack, -0.9 * 10.8 - 1.0e-9);

    // On the sustained tone the slow and fast envelopes agree again.
    EXPECT_NEAR (r.gainDb[drop - 1], 0.0, 0.01);

    // A fall of 20 dB is lifted while the slow envelope catches up.
    const auto lift = *std::max_element (r.gainDb.begin() + (long) drop, r.gainDb.end());
    EXPECT_GT (lift, 5.0);
    EXPECT_LE (lift, 0.9 * 28.3);
}

TEST (TransientShaper, gateLeavesQuietSignalsAlone)
{
    struct GateCase
    {
        double peakDb;
        double amount;
        bool shaped;
    };

    for (const auto& c : {GateCase{-45.0, 100.0, false}, GateCase{-45.0, -100.0, false},
                          GateCase{-30.0, 100.0, true}, GateCase{-30.0, -100.0, true}})
    {
        auto s = preparedShaper();
        const auto hit = drumHit (test::dbToGain (c.peakDb));
        const auto r = runShaper (s, hit, c.amount);

        const auto changed = ! std::equal (hit.begin(), hit.end(), r.output.begin());
        EXPECT_EQ (changed, c.shaped) << c.peakDb << " dB, amount " << c.amount;
    }
}

TEST (TransientShaper, droppingTheAmountToZeroGlidesTheGainBack)
{
    auto s = preparedShaper();
    const auto hit = drumHit (0.5);

    // Play the hit at full emphasis up to the largest boost, then turn the amount off.
    std::vector<double> gains;
    size_t n = 0;
    for (; n < hit.size(); ++n)
    {
        processTransientGain (s, 100.0, std::abs (hit[n]), false);
        gains.push_back (s.channels[0].gainDb);
        if (gains.size() > 1 && gains.back() < gains[gains.size() - 2] && gains.back() > 10.0)
            break;
    }
    ASSERT_LT (n, hit.size());

    const auto switchAt = gains.size();
    std::vector<double> applied;
    for (++n; n < hit.size(); ++n)
    {
        const auto g = processTransientGain (s, 0.0, std::abs (hit[n]), false);
        applied.push_back (hit[n] * g);
        gains.push_back (s.channels[0].gainDb);
    }

    // No step larger than the output smoothing allows (0.6 ms: 3.4 % of the way per sample at 48 kHz),
    // apart from the final snap of a remainder far below a millionth of a dB.
    for (size_t i = switchAt; i < gains.size(); ++i)
        ASSERT_LT (std::abs (gains[i] - gains[i - 1]), 0.04 * std::abs (gains[i - 1]) + 1.0e-6) << i;

    // Within 20 ms the signal passes bit for bit again.
    const auto settled = (size_t) (0.02 * shaperRate);
    for (size_t i = settled; i < applied.size(); ++i)
        ASSERT_EQ (applied[i], hit[switchAt + i]) << i;
}

namespace
{
/** The shaper exactly as its formulas read (powers of 10 and log10, every channel computed), against
    which the block's cached and shortened paths are held. */
struct ReferenceShaper
{
    TransientShaperState s = preparedShaper();

    static double db (double v) { return 20.0 * std::log10 (std::max (v, 1.0e-9)); }

    double gainDb (size_t c, double level)
    {
        auto& ch = s.channels[c];
        ch.fastEnv = (1.0 - s.fastCoeff) * level + s.fastCoeff * ch.fastEnv;
        const auto k = level > ch.slowEnv ? s.slowAttackCoeff : s.slowReleaseCoeff;
        ch.slowEnv = (1.0 - k) * level + k * ch.slowEnv;
        ch.shortEnv = (1.0 - s.shortCoeff) * level + s.shortCoeff * ch.shortEnv;
        ch.mediumEnv = (1.0 - s.mediumCoeff) * level + s.mediumCoeff * ch.mediumEnv;

        const auto a = s.amount;
        auto target = 0.0;
        if (a < 0.0 || a > 0.0)
        {
            const auto m = a < 0.0 ? std::clamp (db (ch.slowEnv) - db (ch.fastEnv), -10.8, 28.3)
                                   : std::clamp (((ch.shortEnv - ch.mediumEnv) / std::max (ch.shortEnv, 1.0e-9) - 0.28) / 0.22, 0.0, 1.0);
            const auto h = a < 0.0 ? transientSoftenCurve (-a * 24.0 / 100.0) : transientEmphasisCurve (a * 15.0 / 100.0);
            const auto gateLevel = a < 0.0 ? ch.fastEnv : std::max (ch.fastEnv, ch.shortEnv);
            const auto gate = std::clamp ((db (gateLevel) + 41.0) / 6.0, 0.0, 1.0);
            target = std::clamp (h * m * gate, -40.0, 40.0);
        }
        ch.gainDb = s.outputCoeff * ch.gainDb + (1.0 - s.outputCoeff) * target;
        return ch.gainDb;
    }

    double gain (double amount, double level, bool linked)
    {
        s.amount = amount;
        const auto g = gainDb (0, level);
        if (linked)
            gainDb (1, level);
        return limitBoostGain (std::pow (10.0, g / 20.0), level);
    }
};
} // namespace

// The block's path takes shortcuts (a gate decided without its logarithm where the level is plainly
// above or below it, a linked channel taking its twin's result, e^x for 10^x); it must still follow
// the formulas to a few ulp, on a programme that crosses the gate and both signs of the amount.
TEST (TransientShaper, followsItsFormulasToRounding)
{
    for (const auto linked : {false, true})
        for (const auto amount : {100.0, 37.0, -100.0, -55.0})
        {
            SCOPED_TRACE (testing::Message() << "linked " << linked << " amount " << amount);
            auto shaper = preparedShaper();
            ReferenceShaper reference;

            // Channel 1 starts apart from channel 0 in one run, so that the linked path also meets
            // channels that are not twins.
            if (linked && amount < -60.0)
                shaper.channels[1].slowEnv = reference.s.channels[1].slowEnv = 0.25;

            double worst = 0.0;
            for (int n = 0; n < (int) shaperRate; ++n)
            {
                // Bursts that rise from -60 dBFS through the gate to about -3 dBFS and fall back.
                const auto t = (double) n / shaperRate;
                const auto envelope = std::pow (10.0, (-60.0 + 57.0 * std::abs (std::sin (2.0 * std::numbers::pi * 3.0 * t))) / 20.0);
                const auto level = std::abs (envelope * std::sin (2.0 * std::numbers::pi * 440.0 * t));

                const auto expected = reference.gain (amount, level, linked);
                const auto got = processTransientGain (shaper, amount, level, linked);
                worst = std::max (worst, std::abs (got - expected) / expected);
                if (linked)
                {
                    ASSERT_NEAR (shaper.channels[1].gainDb, reference.s.channels[1].gainDb, 1.0e-9) << n;
                }
            }
            EXPECT_LT (worst, 1.0e-12);
        }
}

TEST (TransientShaper, aNeutralRunMovesTheEnvelopesExactlyAsSampleBySampleCallsDo)
{
    // A neutral shaper only keeps its envelopes running over a run; once it is turned on, its gains
    // must be exactly those of a shaper that ran sample by sample all along.
    std::vector<double> levels (2000);
    for (size_t n = 0; n < levels.size(); ++n)
        levels[n] = std::abs (std::sin ((double) n * 0.01)) * (n % 700 < 350 ? 0.8 : 0.02) * (0.2 + std::pow (std::sin ((double) n * 1.7), 2.0));

    for (const auto linked : {false, true})
        for (const auto amount : {-60.0, 45.0})
        {
            TransientShaperState perSample, run;
            prepareTransientShaper (perSample, 48000.0);
            prepareTransientShaper (run, 48000.0);

            for (size_t n = 0; n < 1500; ++n)
                ASSERT_EQ (processTransientGain (perSample, 0.0, levels[n], linked), 1.0);
            for (size_t start = 0; start < 1500; start += 64)
            {
                ASSERT_TRUE (isTransientNeutral (run, 0.0));
                advanceNeutralTransient (run, 0.0, levels.data() + start, (int) std::min<size_t> (64, 1500 - start), linked);
            }

            for (size_t n = 1500; n < levels.size(); ++n)
                ASSERT_EQ (processTransientGain (run, amount, levels[n], linked), processTransientGain (perSample, amount, levels[n], linked)) << n;
            EXPECT_FALSE (isTransientNeutral (run, amount));
        }
}
