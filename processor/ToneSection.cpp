#include "ToneSection.h"

#include "DoublePair.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zolvan
{
namespace
{
    constexpr double focusQ = 1.35;
    constexpr double cleanBellQ = 0.7071067811865476;
    constexpr double gainGlideDbPerSecond = 120.0;
    constexpr double frequencyGlideOctavesPerSecond = 40.0;
    constexpr double lowestFrequencyHz = 10.0;
    constexpr double highestFrequencyRatio = 0.45;
    constexpr double morphSeconds = 0.015;
    // The glide moves the designs in steps this long (8 samples at 48 kHz): short enough that no step
    // is heard, long enough that the redesign costs little while a glide runs.
    constexpr double glideChunkSeconds = 1.0 / 6000.0;

    // Arrives on the target exactly, so that a gain returning to 0 dB gives a neutral design
    // and the section can switch itself off.
    double glideGain (double current, double target, double maxStepDb) noexcept
    {
        const auto difference = target - current;
        if (std::abs (difference) <= maxStepDb)
            return target;
        return current + (difference > 0.0 ? maxStepDb : -maxStepDb);
    }

    double glideFrequency (double current, double target, double maxStepOctaves) noexcept
    {
        const auto octaves = std::log2 (target / current);
        if (std::abs (octaves) <= maxStepOctaves)
            return target;
        return current * std::exp2 (octaves > 0.0 ? maxStepOctaves : -maxStepOctaves);
    }

    bool exactly (double value, double expected) noexcept { return value >= expected && value <= expected; }

    // Fraction of the processed signal while fading in from the dry signal.
    double fadeInFraction (const ToneSectionState& state) noexcept
    {
        return 1.0 - static_cast<double> (state.fadeInRemaining) / static_cast<double> (std::max (state.morphLength, 1));
    }

    void advanceCounters (ToneSectionState& state) noexcept
    {
        if (state.fadeInRemaining > 0)
            --state.fadeInRemaining;
        if (state.morphRemaining > 0)
            --state.morphRemaining;
    }
} // namespace

void prepareToneSection (ToneSectionState& state, double sampleRate) noexcept
{
    state.sampleRate = sampleRate;
    state.morphLength = static_cast<int> (std::lround (morphSeconds * sampleRate));
    state.glideChunkLength = std::max (1, static_cast<int> (std::lround (glideChunkSeconds * sampleRate)));
    for (auto& channel : state.channels)
        channel.reset();
    state.morphRemaining = 0;
    state.fadeInRemaining = 0;
    state.glideCountdown = 0;
    state.gliding = false;
    state.initialised = false;
    state.bypassed = false;
}

namespace
{
    void redesign (ToneSectionState& state) noexcept
    {
        const auto fs = state.sampleRate;
        computeSvfCoefficients (state.lfGainDb, state.lfFreqHz, focusQ, svfLowShelf, fs, state.focusLowShelf);
        computeSvfCoefficients (state.hfGainDb, state.hfFreqHz, focusQ, svfHighShelf, fs, state.focusHighShelf);
        computeSvfCoefficients (state.mfGainDb, state.mfFreqHz, focusQ, svfBell, fs, state.focusBell);
        computeSvfCoefficients (state.mfGainDb, state.mfFreqHz, cleanBellQ, svfBell, fs, state.cleanBell);
        state.lfLinearGain = std::pow (10.0, state.lfGainDb / 20.0);
        state.hfLinearGain = std::pow (10.0, state.hfGainDb / 20.0);
        state.lfOnePoleCoeff = trapezoidalOnePoleCoefficient (prewarpedFrequency (state.lfFreqHz, fs));
        state.hfOnePoleCoeff = trapezoidalOnePoleCoefficient (prewarpedFrequency (state.hfFreqHz, fs));
    }

    bool settled (const ToneSectionState& state) noexcept
    {
        return exactly (state.lfGainDb, state.lfTargetDb) && exactly (state.mfGainDb, state.mfTargetDb) && exactly (state.hfGainDb, state.hfTargetDb) && exactly (state.lfFreqHz, state.lfTargetHz) && exactly (state.mfFreqHz, state.mfTargetHz) && exactly (state.hfFreqHz, state.hfTargetHz);
    }

    // One chunk's worth of glide, by the chunk's duration, and the designs for where it arrives.
    void glideStep (ToneSectionState& state) noexcept
    {
        const auto chunkSeconds = static_cast<double> (state.glideChunkLength) / std::max (state.sampleRate, 1.0);
        const auto gainStep = gainGlideDbPerSecond * chunkSeconds;
        const auto octaveStep = frequencyGlideOctavesPerSecond * chunkSeconds;
        state.lfGainDb = glideGain (state.lfGainDb, state.lfTargetDb, gainStep);
        state.mfGainDb = glideGain (state.mfGainDb, state.mfTargetDb, gainStep);
        state.hfGainDb = glideGain (state.hfGainDb, state.hfTargetDb, gainStep);
        state.lfFreqHz = glideFrequency (state.lfFreqHz, state.lfTargetHz, octaveStep);
        state.mfFreqHz = glideFrequency (state.mfFreqHz, state.mfTargetHz, octaveStep);
        state.hfFreqHz = glideFrequency (state.hfFreqHz, state.hfTargetHz, octaveStep);
        redesign (state);
        state.gliding = ! settled (state);
        state.glideCountdown = state.glideChunkLength;
    }

    // Called once per sample before the filters run: the first sample after a change steps at once.
    void glideIfDue (ToneSectionState& state) noexcept
    {
        if (state.gliding && --state.glideCountdown <= 0)
            glideStep (state);
    }
} // namespace

void updateToneSection (ToneSectionState& state, double lfDb, double mfDb, double hfDb, double lfHz, double mfHz, double hfHz, bool focus) noexcept
{
    const auto fs = state.sampleRate;
    const auto clampFrequency = [fs] (double f)
    { return std::max (lowestFrequencyHz, std::min (f, highestFrequencyRatio * fs)); };
    lfHz = clampFrequency (lfHz);
    mfHz = clampFrequency (mfHz);
    hfHz = clampFrequency (hfHz);

    const auto targetsMoved = ! (exactly (state.lfTargetDb, lfDb) && exactly (state.mfTargetDb, mfDb) && exactly (state.hfTargetDb, hfDb) && exactly (state.lfTargetHz, lfHz) && exactly (state.mfTargetHz, mfHz) && exactly (state.hfTargetHz, hfHz));
    state.lfTargetDb = lfDb;
    state.mfTargetDb = mfDb;
    state.hfTargetDb = hfDb;
    state.lfTargetHz = lfHz;
    state.mfTargetHz = mfHz;
    state.hfTargetHz = hfHz;

    if (! state.initialised)
    {
        state.lfGainDb = lfDb;
        state.mfGainDb = mfDb;
        state.hfGainDb = hfDb;
        state.lfFreqHz = lfHz;
        state.mfFreqHz = mfHz;
        state.hfFreqHz = hfHz;
        state.focus = focus;
        state.initialised = true;
        state.gliding = false;
        redesign (state);
    }
    else if (targetsMoved)
    {
        // The glide's chunks count from the sample where the targets moved.
        state.gliding = ! settled (state);
        state.glideCountdown = 1;
    }

    if (focus != state.focus)
    {
        // A morph reversed half-way continues from where it stands.
        state.focus = focus;
        state.morphRemaining = state.morphLength - std::max (state.morphRemaining, 0);
    }

    const auto zero = [] (double a, double b, double c)
    { return exactly (a, 0.0) && exactly (b, 0.0) && exactly (c, 0.0); };
    const auto neutral = zero (state.lfGainDb, state.mfGainDb, state.hfGainDb) && zero (lfDb, mfDb, hfDb);

    if (state.autoBypassEnabled && neutral)
    {
        // Off, the corners have nothing to shape: they move straight to their targets.
        state.lfFreqHz = lfHz;
        state.mfFreqHz = mfHz;
        state.hfFreqHz = hfHz;
        if (state.gliding)
            redesign (state);
        state.gliding = false;
        state.morphRemaining = 0;
        state.bypassed = true;
        return;
    }

    if (state.bypassed)
    {
        // The filters held nothing while off: start them cleared and hide their start-up behind a fade.
        for (auto& channel : state.channels)
            channel.reset();
        state.fadeInRemaining = state.morphLength;
    }
    state.bypassed = false;
}

double toneShapeMorphWeight (const ToneSectionState& state) noexcept
{
    if (state.morphRemaining <= 0)
        return 1.0;
    return 1.0 - static_cast<double> (state.morphRemaining) / static_cast<double> (std::max (state.morphLength, 1));
}

namespace
{
    /** One trapezoidal state-variable filter's memory for one channel (a double) or two side by side (a
        DoublePair). */
    template <typename Sample>
    struct SvfMemory
    {
        Sample ic1, ic2;

        Sample process (const SvfCoefficients& c, Sample x) noexcept { return processSvf (c, ic1, ic2, x); }
    };

    template <typename Sample>
    struct ToneMemory
    {
        SvfMemory<Sample> focusLowShelf, focusHighShelf, focusBell, cleanBell;
        Sample cleanLowShelf, cleanHighShelf;
    };

    ToneMemory<double> load (const ToneChannelState& c) noexcept
    {
        const auto svf = [] (const SvfState& s)
        { return SvfMemory<double>{s.ic1, s.ic2}; };
        return {svf (c.focusLowShelf), svf (c.focusHighShelf), svf (c.focusBell), svf (c.cleanBell), c.cleanLowShelf, c.cleanHighShelf};
    }

    void store (const ToneMemory<double>& m, ToneChannelState& c) noexcept
    {
        const auto svf = [] (const SvfMemory<double>& from, SvfState& to)
        { to = {from.ic1, from.ic2}; };
        svf (m.focusLowShelf, c.focusLowShelf);
        svf (m.focusHighShelf, c.focusHighShelf);
        svf (m.focusBell, c.focusBell);
        svf (m.cleanBell, c.cleanBell);
        c.cleanLowShelf = m.cleanLowShelf;
        c.cleanHighShelf = m.cleanHighShelf;
    }

    ToneMemory<DoublePair> load (const ToneChannelState& c0, const ToneChannelState& c1) noexcept
    {
        const auto svf = [] (const SvfState& a, const SvfState& b)
        { return SvfMemory<DoublePair>{DoublePair{a.ic1, b.ic1}, DoublePair{a.ic2, b.ic2}}; };
        return {svf (c0.focusLowShelf, c1.focusLowShelf), svf (c0.focusHighShelf, c1.focusHighShelf), svf (c0.focusBell, c1.focusBell), svf (c0.cleanBell, c1.cleanBell), DoublePair{c0.cleanLowShelf, c1.cleanLowShelf}, DoublePair{c0.cleanHighShelf, c1.cleanHighShelf}};
    }

    void store (const ToneMemory<DoublePair>& m, ToneChannelState& c0, ToneChannelState& c1) noexcept
    {
        const auto lane = [&m] (int i)
        {
            const auto svf = [i] (const SvfMemory<DoublePair>& s)
            { return SvfMemory<double>{s.ic1[i], s.ic2[i]}; };
            return ToneMemory<double>{svf (m.focusLowShelf), svf (m.focusHighShelf), svf (m.focusBell), svf (m.cleanBell), m.cleanLowShelf[i], m.cleanHighShelf[i]};
        };
        store (lane (0), c0);
        store (lane (1), c1);
    }

    /** No glide, morph or fade-in under way: every sample takes the same designs and the selected voicing
        alone, and the counters stay where they are. */
    bool isSteady (const ToneSectionState& state) noexcept
    {
        return ! state.gliding && state.morphRemaining <= 0 && state.fadeInRemaining <= 0;
    }

    /** What a sample takes from the state while nothing glides, copied out of it for a steady run. */
    struct ToneDesigns
    {
        SvfCoefficients focusLowShelf, focusHighShelf, focusBell, cleanBell;
        double lfLinearGain, hfLinearGain, lfOnePoleCoeff, hfOnePoleCoeff;
        bool focus;

        static ToneDesigns of (const ToneSectionState& s) noexcept
        {
            return {s.focusLowShelf, s.focusHighShelf, s.focusBell, s.cleanBell, s.lfLinearGain, s.hfLinearGain, s.lfOnePoleCoeff, s.hfOnePoleCoeff, s.focus};
        }
    };

    /** Both voicings for one sample, blended by `morphWeight`; State is the section's state or its ToneDesigns. */
    template <typename Sample, typename State>
    [[gnu::always_inline]] inline Sample toneSample (const State& state, Sample x, ToneMemory<Sample>& m, double morphWeight) noexcept
    {
        auto focusOut = m.focusLowShelf.process (state.focusLowShelf, x);
        focusOut = m.focusBell.process (state.focusBell, focusOut);
        focusOut = m.focusHighShelf.process (state.focusHighShelf, focusOut);

        const auto lfLow = processOnePoleLowPass (m.cleanLowShelf, state.lfOnePoleCoeff, x);
        const auto z = m.cleanBell.process (state.cleanBell, x + (state.lfLinearGain - 1.0) * lfLow);
        const auto hfLow = processOnePoleLowPass (m.cleanHighShelf, state.hfOnePoleCoeff, z);
        const auto cleanOut = z + (state.hfLinearGain - 1.0) * (z - hfLow);

        const auto current = state.focus ? focusOut : cleanOut;
        const auto other = state.focus ? cleanOut : focusOut;
        return morphWeight >= 1.0 ? current : other + (current - other) * morphWeight;
    }
} // namespace

double processToneChannel (const ToneSectionState& state, double x, ToneChannelState& channel, double morphWeight) noexcept
{
    auto memory = load (channel);
    const auto y = toneSample (state, x, memory, morphWeight);
    store (memory, channel);
    return y;
}

// The loops over a block are compiled for the baseline vector unit, AVX2 and AVX-512: the lanes stay
// as they are, but the wider units' three-operand forms drop the register copies the baseline needs.
// No multiply is fused with an add, so every clone gives the same bits.
ZOLVAN_GAIN_PATH_CLONES
void processToneSectionBlock (ToneSectionState& state, double* x, int n) noexcept
{
    if (state.bypassed)
        return;

    auto memory = load (state.channels[0]);

    if (n > 1 && isSteady (state))
    {
        // As in the linked block: the designs in a local copy the stores cannot alias.
        const auto steady = ToneDesigns::of (state);

        for (int i = 0; i < n; ++i)
            x[i] = toneSample (steady, x[i], memory, 1.0);

        store (memory, state.channels[0]);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        glideIfDue (state);
        auto y = toneSample (state, x[i], memory, toneShapeMorphWeight (state));
        if (state.fadeInRemaining > 0)
            y = x[i] + fadeInFraction (state) * (y - x[i]);
        advanceCounters (state);
        x[i] = y;
    }

    store (memory, state.channels[0]);
}

ZOLVAN_GAIN_PATH_CLONES
void processToneSectionLinkedBlock (ToneSectionState& state, double* x0, double* x1, int n) noexcept
{
    if (state.bypassed)
        return;

    // The two channels side by side in one vector.
    auto memory = load (state.channels[0], state.channels[1]);

    if (n > 1 && isSteady (state))
    {
        // Nothing moves from sample to sample: the designs in a local copy, which the stores to the
        // samples cannot alias, so they stay in registers.
        const auto steady = ToneDesigns::of (state);

        for (int i = 0; i < n; ++i)
        {
            const auto y = toneSample (steady, DoublePair{x0[i], x1[i]}, memory, 1.0);
            x0[i] = y[0];
            x1[i] = y[1];
        }

        store (memory, state.channels[0], state.channels[1]);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        glideIfDue (state);
        const auto weight = toneShapeMorphWeight (state);
        const DoublePair x{x0[i], x1[i]};
        auto y = toneSample (state, x, memory, weight);

        if (state.fadeInRemaining > 0)
            y = x + fadeInFraction (state) * (y - x);
        advanceCounters (state);
        x0[i] = y[0];
        x1[i] = y[1];
    }

    store (memory, state.channels[0], state.channels[1]);
}

// After the block functions: clang refuses to make a function multiversioned after a call to it.
double processToneSection (ToneSectionState& state, double x) noexcept
{
    processToneSectionBlock (state, &x, 1);
    return x;
}

void processToneSectionLinked (ToneSectionState& state, double& x0, double& x1) noexcept
{
    processToneSectionLinkedBlock (state, &x0, &x1, 1);
}
} // namespace zolvan
