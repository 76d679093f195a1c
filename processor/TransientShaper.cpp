#include "TransientShaper.h"

#include "DoublePair.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>

namespace zolvan
{
namespace
{
    struct CurvePoint
    {
        double x, y;
    };

    constexpr CurvePoint softenCurve[]{{0.0, 0.0}, {3.0, 0.11}, {6.0, 0.24}, {12.0, 0.41}, {18.0, 0.67}, {24.0, 0.9}};

    constexpr CurvePoint emphasisCurve[]{{0.0, 0.0}, {1.0, 0.8}, {2.0, 1.65}, {3.75, 3.15}, {7.5, 6.6}, {11.25, 11.4}, {15.0, 20.9}};

    template <size_t n>
    double interpolate (const CurvePoint (&points)[n], double x) noexcept
    {
        if (! (x > points[0].x))
            return points[0].y;

        for (size_t i = 1; i < n; ++i)
        {
            if (x <= points[i].x)
            {
                const auto& a = points[i - 1];
                const auto& b = points[i];
                return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
            }
        }

        return points[n - 1].y;
    }

    bool isNonZero (double v) noexcept { return v < 0.0 || v > 0.0; }

    // 20 log10 v taken as 20 / ln10 ln v: the same to an ulp or two, without log10's extra step.
    constexpr double dbPerNeper = 20.0 / std::numbers::ln10;

    double toDbFloored (double v) noexcept { return dbPerNeper * std::log (std::max (v, 1.0e-9)); }

    // The gate is shut at -41 dBFS (10^(-41/20)) and open from -35 dBFS (10^(-35/20)). Beyond margins
    // of a relative 1e-9 (about 1e-8 dB, far more than the rounding of a level in dB) its value is
    // plain from the envelope, and the logarithm is needed only in between.
    constexpr double gateShutBelow = 0.00891250938133745530 * (1.0 - 1.0e-9);
    constexpr double gateOpenAbove = 0.0177827941003892280 * (1.0 + 1.0e-9);

    double gateFromDb (double levelDb) noexcept { return std::clamp ((levelDb + 41.0) / 6.0, 0.0, 1.0); }

    double gateFor (double level) noexcept
    {
        if (level > gateOpenAbove)
            return 1.0;
        if (level < gateShutBelow)
            return 0.0;
        return gateFromDb (toDbFloored (level));
    }

    /** Bit for bit, so that a channel that takes the other's result ends where its own arithmetic would. */
    bool sameChannelState (const TransientChannelState& a, const TransientChannelState& b) noexcept
    {
        static_assert (sizeof (TransientChannelState) == 5 * sizeof (double));
        return std::memcmp (&a, &b, sizeof (TransientChannelState)) == 0;
    }

    /** The four envelopes of one channel, one sample on. */
    void advanceEnvelopes (const TransientShaperState& state, TransientChannelState& ch, double level) noexcept
    {
        // The slow envelope's choice between attack and release follows the signal from sample to sample:
        // both candidates are worked out and one is picked by a mask, so that noise costs no branch
        // mispredictions and the choice does not lengthen the envelope's chain from sample to sample.
        const auto rising = (1.0 - state.slowAttackCoeff) * level + state.slowAttackCoeff * ch.slowEnv;
        const auto falling = (1.0 - state.slowReleaseCoeff) * level + state.slowReleaseCoeff * ch.slowEnv;
        const auto mask = std::uint64_t (0) - std::uint64_t (level > ch.slowEnv ? 1 : 0);
        const auto slow = (std::bit_cast<std::uint64_t> (rising) & mask) | (std::bit_cast<std::uint64_t> (falling) & ~mask);

        ch.fastEnv = (1.0 - state.fastCoeff) * level + state.fastCoeff * ch.fastEnv;
        ch.slowEnv = std::bit_cast<double> (slow);
        ch.shortEnv = (1.0 - state.shortCoeff) * level + state.shortCoeff * ch.shortEnv;
        ch.mediumEnv = (1.0 - state.mediumCoeff) * level + state.mediumCoeff * ch.mediumEnv;
    }

    /** The soften curve at -amount * 24 / 100 for a cut, the emphasis curve at amount * 15 / 100 for a boost. */
    [[gnu::noinline]] void updateCurveHeight (TransientShaperState& state) noexcept
    {
        const auto a = state.amount;
        state.heightAmount = a;
        state.height = a < 0.0 ? transientSoftenCurve (-a * 24.0 / 100.0) : transientEmphasisCurve (a * 15.0 / 100.0);
    }

    /** The cached curve height: the check inline in the per-sample path, the curves out of line for when the
        amount moved. */
    [[gnu::always_inline]] inline double curveHeight (TransientShaperState& state) noexcept
    {
        if (! std::equal_to<double>() (state.amount, state.heightAmount))
            updateCurveHeight (state);

        return state.height;
    }

    // 10^(g/20) taken as e^(g ln10 / 20).
    constexpr double nepersPerDb = std::numbers::ln10 / 20.0;

    // -3 dBFS, where the ceiling's knee starts, and the headroom above it to 0 dBFS.
    constexpr double kneeLevel = 0.7079457843841379;
    constexpr double kneeRange = 0.2920542156158621;

    // Below this the gain left after the amount went to 0 changes a sample by less than single precision
    // resolves, so snapping it to exactly 0 dB is inaudible and returns the signal to a bit-exact pass.
    constexpr double settledGainDb = 1.0e-6;
} // namespace

void prepareTransientShaper (TransientShaperState& state, double sampleRate) noexcept
{
    const auto coeff = [sampleRate] (double seconds)
    { return std::exp (-1.0 / (sampleRate * seconds)); };

    state.sampleRate = sampleRate;
    state.fastCoeff = coeff (0.0099);
    state.slowAttackCoeff = coeff (0.058);
    state.slowReleaseCoeff = coeff (0.141);
    state.mediumCoeff = coeff (0.01506);
    state.shortCoeff = coeff (0.006);
    state.outputCoeff = coeff (0.0006);
    resetTransientShaper (state);
}

void resetTransientShaper (TransientShaperState& state) noexcept { state.channels = {}; }

void updateTransientEnvelopes (TransientShaperState& state, int channel, double level) noexcept
{
    advanceEnvelopes (state, state.channels[(size_t) std::clamp (channel, 0, 1)], level);
}

double transientGainDb (TransientShaperState& state, int channel, double level) noexcept
{
    auto& ch = state.channels[(size_t) std::clamp (channel, 0, 1)];
    advanceEnvelopes (state, ch, level);
    const auto a = state.amount;
    auto target = 0.0;

    if (isNonZero (a))
    {
        double movement, height, gate;

        if (a < 0.0)
        {
            // The gate listens to the fast envelope, whose level in dB the movement needs anyway.
            const auto fastDb = toDbFloored (ch.fastEnv);
            movement = std::clamp (toDbFloored (ch.slowEnv) - fastDb, -10.8, 28.3);
            height = curveHeight (state);
            gate = gateFromDb (fastDb);
        }
        else
        {
            const auto lead = (ch.shortEnv - ch.mediumEnv) / std::max (ch.shortEnv, 1.0e-9);
            // At or below the threshold the clamp gives 0 (NaN still takes the division): most samples skip
            // its latency.
            movement = lead <= 0.28 ? 0.0 : std::clamp ((lead - 0.28) / 0.22, 0.0, 1.0);
            height = curveHeight (state);
            gate = gateFor (std::max (ch.fastEnv, ch.shortEnv));
        }

        target = std::clamp (height * movement * gate, -40.0, 40.0);
    }

    ch.gainDb = state.outputCoeff * ch.gainDb + (1.0 - state.outputCoeff) * target;
    return ch.gainDb;
}

double limitBoostGain (double gain, double level) noexcept
{
    if (gain <= 1.0 || level <= 0.0 || gain * level <= kneeLevel)
        return gain;

    const auto ceiling = kneeLevel + kneeRange * std::tanh ((gain * level - kneeLevel) / kneeRange);
    return std::max (1.0, ceiling / level);
}

double transientSoftenCurve (double x) noexcept { return interpolate (softenCurve, x); }

double transientEmphasisCurve (double x) noexcept { return interpolate (emphasisCurve, x); }

double processTransientGain (TransientShaperState& state, double amount, double level, bool linked) noexcept
{
    state.amount = std::clamp (amount, -100.0, 100.0);
    const auto active = isNonZero (state.amount);
    auto& first = state.channels[0];
    auto& second = state.channels[1];

    if (! active && ! isNonZero (first.gainDb))
    {
        advanceEnvelopes (state, first, level);

        if (linked)
        {
            advanceEnvelopes (state, second, level);
            second.gainDb = 0.0;
        }

        return 1.0;
    }

    // A linked set feeds both channels the same level, so while their states agree (as they do from
    // preparation on) channel 1 would only repeat channel 0's arithmetic: it takes the result instead.
    // The envelopes alone, above, are cheaper to run twice than to compare.
    const auto twins = linked && sameChannelState (first, second);

    // With the amount at 0 the target is 0 dB, so a gain still held glides home like any other change.
    const auto gainDb = transientGainDb (state, 0, level);

    if (twins)
        second = first;
    else if (linked)
        transientGainDb (state, 1, level);

    if (! active && std::abs (gainDb) < settledGainDb)
    {
        first.gainDb = 0.0;
        second.gainDb = linked ? 0.0 : second.gainDb;
        return 1.0;
    }

    return limitBoostGain (std::exp (gainDb * nepersPerDb), level);
}

bool isTransientNeutral (const TransientShaperState& state, double amount) noexcept
{
    return ! isNonZero (std::clamp (amount, -100.0, 100.0)) && ! isNonZero (state.channels[0].gainDb);
}

void advanceNeutralTransient (TransientShaperState& state, double amount, const double* levels, int length, bool linked) noexcept
{
    state.amount = std::clamp (amount, -100.0, 100.0);
    if (length <= 0)
        return;

    // A linked set feeds both channels the same levels, so channels that agree now agree after the
    // run: channel 1 takes channel 0's result instead of repeating its arithmetic.
    const auto twins = linked && sameChannelState (state.channels[0], state.channels[1]);
    const auto run = [&] (TransientChannelState& ch)
    {
        NeutralEnvelopes envelopes (state, ch);
        for (int k = 0; k < length; ++k)
            envelopes.step (levels[k]);
        envelopes.store (ch);
    };

    run (state.channels[0]);
    if (twins)
        state.channels[1] = state.channels[0];
    else if (linked)
        run (state.channels[1]);
    if (linked)
        state.channels[1].gainDb = 0.0;
}

bool canRunLinkedNeutralAsOne (const TransientShaperState& state) noexcept
{
    return sameChannelState (state.channels[0], state.channels[1]);
}

void endLinkedNeutralRun (TransientShaperState& state, double amount, const NeutralEnvelopes& envelopes) noexcept
{
    state.amount = std::clamp (amount, -100.0, 100.0);
    envelopes.store (state.channels[0]);
    state.channels[1] = state.channels[0];
    state.channels[1].gainDb = 0.0;
}

void advanceNeutralTransientsOfTwoSets (TransientShaperState& a, double amountA, const double* levelsA, TransientShaperState& b, double amountB, const double* levelsB, int length) noexcept
{
    a.amount = std::clamp (amountA, -100.0, 100.0);
    b.amount = std::clamp (amountB, -100.0, 100.0);

    // The two sets' chains from sample to sample are independent: in one loop they overlap.
    NeutralEnvelopes envelopesA (a, a.channels[0]), envelopesB (b, b.channels[0]);
    for (int k = 0; k < length; ++k)
    {
        envelopesA.step (levelsA[k]);
        envelopesB.step (levelsB[k]);
    }
    envelopesA.store (a.channels[0]);
    envelopesB.store (b.channels[0]);
}
} // namespace zolvan
