#pragma once

#include "DoublePair.h"

#include <array>
#include <limits>

namespace zolvan
{
/** The envelopes and smoothed gain of one channel of a transient shaper. */
struct TransientChannelState
{
    double fastEnv = 0.0;
    double slowEnv = 0.0;
    double shortEnv = 0.0;
    double mediumEnv = 0.0;
    double gainDb = 0.0;
};

/** One channel set's transient shaper. */
struct TransientShaperState
{
    double sampleRate = 48000.0;
    double amount = 0.0;
    double fastCoeff = 0.0;
    double slowAttackCoeff = 0.0;
    double slowReleaseCoeff = 0.0;
    double mediumCoeff = 0.0;
    double shortCoeff = 0.0;
    double outputCoeff = 0.0;
    std::array<TransientChannelState, 2> channels{};

    // The curve height for the last amount, which moves far less often than the samples do.
    double heightAmount = std::numeric_limits<double>::quiet_NaN();
    double height = 0.0;
};

/** Sets the rate and the six one-pole coefficients, and clears both channels. */
void prepareTransientShaper (TransientShaperState& state, double sampleRate) noexcept;

/** Clears the envelopes and gains of both channels. */
void resetTransientShaper (TransientShaperState& state) noexcept;

/** Advances the four envelopes of a channel with level = |sample|. */
void updateTransientEnvelopes (TransientShaperState& state, int channel, double level) noexcept;

/** Advances the envelopes and returns the channel's new smoothed gain in dB for the current `amount`. */
double transientGainDb (TransientShaperState& state, int channel, double level) noexcept;

/** Soft ceiling for a boost: keeps gain * level under 1.0 with a tanh knee from -3 dBFS; never below 1
    for a boost, and a gain of 1 or less passes unchanged. */
double limitBoostGain (double gain, double level) noexcept;

/** Gain curve of the softening side, in dB per dB of envelope difference, for x = -amount * 24 / 100. */
double transientSoftenCurve (double x) noexcept;

/** Boost curve of the emphasis side, in dB, for x = amount * 15 / 100. */
double transientEmphasisCurve (double x) noexcept;

/** One sample of a set's shaper as the block applies it: the linear gain for the set's sample(s).

    `level` is |x| for a set of one channel (channel 0 of the shaper runs) or max(|L|, |R|) for a linked set
    (both channels run, channel 0 gives the gain). Writes `amount` first. With the amount at 0 the envelopes
    keep running and the gain returned is exactly 1 (the signal passes bit for bit) once the smoothed gain
    has returned to 0 dB; a gain still held when the amount drops to 0 glides back with the output smoothing
    instead of falling away in one sample. */
double processTransientGain (TransientShaperState& state, double amount, double level, bool linked) noexcept;

/** True while processTransientGain would return exactly 1 for any level: the amount is 0 and the
    gain held from before has settled. It stays so for as long as the amount stays 0. */
bool isTransientNeutral (const TransientShaperState& state, double amount) noexcept;

/** What processTransientGain does for a run of levels while isTransientNeutral holds: only the
    envelopes move (bit for bit as sample by sample), so that turning the shaper on starts from the
    programme's envelopes and the gain glides in from 0 dB. */
void advanceNeutralTransient (TransientShaperState& state, double amount, const double* levels, int length, bool linked) noexcept;

/** The four envelopes of a channel in two pairs, {fast, short} and {medium, slow}, each lane
    rounding as the shaper's own envelopes do, held in registers for a run. */
class NeutralEnvelopes
{
public:
    NeutralEnvelopes (const TransientShaperState& s, const TransientChannelState& ch) noexcept
        :
        fastShortCoeffs{s.fastCoeff, s.shortCoeff},
        fastShortInputs{1.0 - s.fastCoeff, 1.0 - s.shortCoeff},
        risingCoeffs{s.mediumCoeff, s.slowAttackCoeff},
        risingInputs{1.0 - s.mediumCoeff, 1.0 - s.slowAttackCoeff},
        fallingCoeffs{s.mediumCoeff, s.slowReleaseCoeff},
        fallingInputs{1.0 - s.mediumCoeff, 1.0 - s.slowReleaseCoeff},
        fastShort{ch.fastEnv, ch.shortEnv},
        mediumSlow{ch.mediumEnv, ch.slowEnv}
    {
    }

    void step (double x) noexcept
    {
        const auto level = splat (x);
        fastShort = fastShortInputs * level + fastShortCoeffs * fastShort;
        // Lane 0 holds the medium envelope, whose coefficient is the same in both. Both results
        // are worked out and one is picked, which keeps the comparison off the chain from
        // sample to sample.
        const auto rising = level > mediumSlow;
        const auto up = risingInputs * level + risingCoeffs * mediumSlow;
        const auto down = fallingInputs * level + fallingCoeffs * mediumSlow;
        mediumSlow = rising ? up : down;
    }

    void store (TransientChannelState& ch) const noexcept
    {
        ch.fastEnv = fastShort[0];
        ch.shortEnv = fastShort[1];
        ch.mediumEnv = mediumSlow[0];
        ch.slowEnv = mediumSlow[1];
    }

private:
    DoublePair fastShortCoeffs, fastShortInputs, risingCoeffs, risingInputs, fallingCoeffs, fallingInputs;
    DoublePair fastShort, mediumSlow;
};

/** Whether a linked set's two channels agree, so that a neutral run of channel 0 alone, its result
    then taken by channel 1 (endLinkedNeutralRun), is the whole of advanceNeutralTransient. */
bool canRunLinkedNeutralAsOne (const TransientShaperState& state) noexcept;

/** Ends a linked neutral run stepped with NeutralEnvelopes on channel 0, as advanceNeutralTransient
    ends it. */
void endLinkedNeutralRun (TransientShaperState& state, double amount, const NeutralEnvelopes& envelopes) noexcept;

/** advanceNeutralTransient of two sets of one channel each (not linked), side by side: the same
    results as two calls, both sets neutral. */
void advanceNeutralTransientsOfTwoSets (TransientShaperState& a, double amountA, const double* levelsA, TransientShaperState& b, double amountB, const double* levelsB, int length) noexcept;
} // namespace zolvan
