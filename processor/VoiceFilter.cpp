#include "VoiceFilter.h"

#include "DoublePair.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zolvan
{
namespace
{
    constexpr double lowestDesignRate = 8000.0;
    constexpr double highestTanRatio = 0.4999;
    constexpr double fadeSeconds = 0.015;
    constexpr double highPassMatchHz = 30.0;
    constexpr double lowShelfMatchHz[]{40.0, 400.0};
    constexpr double highShelfMatchHz = 4000.0;
    constexpr double highShelfUpperMatchHz = 20000.0;

    double decibelsToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }

    // Bilinear frequency variable tan(pi f / fs), the argument held below Nyquist.
    double prewarp (double freqHz, double designRate) noexcept
    {
        return std::tan (std::numbers::pi * std::min (freqHz, highestTanRatio * designRate) / designRate);
    }

    // Squared magnitudes of the analog first-order shelves at f, corner w, linear gain a.
    double analogLowShelfSquared (double a, double w, double f) noexcept { return (a * a * w * w + f * f) / (w * w + f * f); }
    double analogHighShelfSquared (double a, double w, double f) noexcept { return (a * a * f * f + w * w) / (w * w + f * f); }

    void designTapeShelf (VoiceFilterState& state) noexcept
    {
        const auto rate = state.designRate;
        const auto& first = tapeShelfTable.front();
        const auto& last = tapeShelfTable.back();
        std::array<double, 4> row = rate <= first[0] ? first : last;

        if (rate > first[0] && rate < last[0])
        {
            for (size_t j = 0; j + 1 < tapeShelfTable.size(); ++j)
            {
                const auto& lower = tapeShelfTable[j];
                const auto& upper = tapeShelfTable[j + 1];
                if (rate < lower[0] || rate >= upper[0])
                    continue;

                // Bilinear warping grows with f / fs, so the rows are spaced and blended in 1/rate.
                const auto span = 1.0 / upper[0] - 1.0 / lower[0];
                const auto t = std::abs (span) > 0.0 ? (1.0 / rate - 1.0 / lower[0]) / span : 0.0;
                for (size_t i = 1; i < row.size(); ++i)
                    row[i] = lower[i] + (upper[i] - lower[i]) * t;
                break;
            }
        }

        computeSvfCoefficients (row[3], row[1], row[2], svfHighShelf, rate, state.tapeShelf);
    }

    void clearChannels (VoiceFilterState& state) noexcept
    {
        for (auto& channel : state.channels)
            channel.reset();
    }

    // A switch between "Air" and "Tape"; a switch reversed half-way continues from where it stands.
    void startCrossfade (VoiceFilterState& state, int mode) noexcept
    {
        state.activeMode = mode;
        state.crossfadeRemaining = state.fadeLength - std::max (state.crossfadeRemaining, 0);
    }
} // namespace

double matchedHighPassCoefficient (double designRate, double cornerHz) noexcept
{
    // g = t * corner / 30 in closed form, written so that no corner can divide by zero.
    const auto t = std::tan (std::numbers::pi * std::min (highPassMatchHz, highestTanRatio * designRate) / designRate);
    const auto analogGain = highPassMatchHz / std::sqrt (cornerHz * cornerHz + highPassMatchHz * highPassMatchHz);
    return std::sqrt (std::max (1e-30, t * t * (1.0 / std::max (1e-30, analogGain * analogGain) - 1.0)));
}

void sanitiseCutoff (double& g, double cornerHz, double designRate) noexcept
{
    const auto gMax = std::tan (highestTanRatio * std::numbers::pi);
    if (! std::isfinite (g) || ! (g > 0.0) || g > gMax)
        g = std::tan (std::numbers::pi * std::min (highestTanRatio * designRate, cornerHz) / designRate);
    g = std::clamp (g, 1e-9, gMax);
}

void sanitiseShelfGain (double& gain, double gainDb) noexcept
{
    if (! std::isfinite (gain) || ! (gain > 0.0))
        gain = decibelsToGain (gainDb);
    gain = std::clamp (gain, std::pow (10.0, -0.6), std::pow (10.0, 0.6));
}

void matchedLowShelf (double designRate, double cornerHz, double gainDb, double& g, double& gain) noexcept
{
    // The digital shelf x + (K - 1) lp has |H|^2 = (W^2 + K^2 g^2) / (W^2 + g^2) at W = tan(pi f / fs).
    // Equating it with the analog values B2 (40 Hz) and C2 (400 Hz) is linear in X = g^2 and
    // Y = K^2 g^2: Y - B2 X = (B2 - 1) tA^2 and Y - C2 X = (C2 - 1) tB^2.
    const auto a = decibelsToGain (gainDb);
    const auto b2 = analogLowShelfSquared (a, cornerHz, lowShelfMatchHz[0]);
    const auto c2 = analogLowShelfSquared (a, cornerHz, lowShelfMatchHz[1]);
    const auto tA = prewarp (lowShelfMatchHz[0], designRate);
    const auto tB = prewarp (lowShelfMatchHz[1], designRate);

    // A flat shelf makes both equations 0 = 0; any corner serves, so keep the nominal one.
    if (! (std::abs (b2 - c2) > 1e-12))
    {
        g = prewarp (cornerHz, designRate);
        gain = a;
        return;
    }

    const auto x = std::max (((c2 - 1.0) * tB * tB - (b2 - 1.0) * tA * tA) / (b2 - c2), 1e-30);
    const auto y = b2 * x + (b2 - 1.0) * tA * tA;
    g = std::sqrt (x);
    gain = std::sqrt (std::max (y / x, 1e-30));
}

void matchedHighShelf (double designRate, double cornerHz, double gainDb, double& g, double& gain) noexcept
{
    // The digital shelf y + (J - 1)(y - lp) has |H|^2 = (J^2 W^2 + g^2) / (W^2 + g^2); matching
    // K2 at M = tan^2(4 kHz) and L2 at N = tan^2(v) is again linear in g^2 and J^2.
    const auto j = decibelsToGain (gainDb);
    const auto v = std::min (0.45 * designRate, highShelfUpperMatchHz);
    const auto k2 = analogHighShelfSquared (j, cornerHz, highShelfMatchHz);
    const auto l2 = analogHighShelfSquared (j, cornerHz, v);
    const auto m = std::pow (prewarp (highShelfMatchHz, designRate), 2.0);
    const auto n = std::pow (prewarp (v, designRate), 2.0);
    const auto d = (1.0 - l2) * m - n * (1.0 - k2);

    if (! (std::abs (d) > 1e-12 * std::max (m, n)))
    {
        g = prewarp (cornerHz, designRate);
        gain = j;
        return;
    }

    g = std::sqrt (std::max ((m * n * l2 - n * m * k2) / d, 1e-30));
    gain = std::sqrt (std::max (((1.0 - l2) * k2 * m - l2 * n * (1.0 - k2)) / d, 1e-30));
}

void designVoiceFilter (VoiceFilterState& state, double sampleRate) noexcept
{
    const auto rate = std::max (lowestDesignRate, sampleRate);
    state.designRate = rate;
    state.constants = voiceFilterConstants;
    const auto& c = state.constants;

    state.airHighPassG = matchedHighPassCoefficient (rate, c[1]);
    sanitiseCutoff (state.airHighPassG, c[1], rate);

    matchedLowShelf (rate, c[2], c[3], state.airLowShelfG, state.airLowShelfGain);
    sanitiseCutoff (state.airLowShelfG, c[2], rate);
    sanitiseShelfGain (state.airLowShelfGain, c[3]);

    matchedHighShelf (rate, c[4], c[5], state.airHighShelfG, state.airHighShelfGain);
    sanitiseCutoff (state.airHighShelfG, c[4], rate);
    sanitiseShelfGain (state.airHighShelfGain, c[5]);

    state.airHighPassCoeff = trapezoidalOnePoleCoefficient (state.airHighPassG);
    state.airLowShelfCoeff = trapezoidalOnePoleCoefficient (state.airLowShelfG);
    state.airHighShelfCoeff = trapezoidalOnePoleCoefficient (state.airHighShelfG);
    state.airGain = decibelsToGain (c[0]);
    state.tapeGain = decibelsToGain (c[6]);

    state.tapeHighPassG = matchedHighPassCoefficient (rate, c[7]);
    sanitiseCutoff (state.tapeHighPassG, c[7], rate);
    state.tapeHighPassCoeff = trapezoidalOnePoleCoefficient (state.tapeHighPassG);

    designTapeShelf (state);

    state.fadeLength = static_cast<int> (std::lround (fadeSeconds * rate));
    state.activeMode = 0;
    state.targetMode = 0;
    state.crossfadeRemaining = 0;
    state.fadeLevel = 0.0;
    state.initialised = false;
    state.idle = true;
    clearChannels (state);
}

void updateVoiceMode (VoiceFilterState& state, int mode) noexcept
{
    mode = std::clamp (mode, 0, 2);

    if (! state.initialised)
    {
        state.initialised = true;
        state.targetMode = mode;
        state.activeMode = mode;
        state.crossfadeRemaining = 0;
        state.idle = mode == 0 && state.idleWhenOff;
        state.fadeLevel = state.idle ? 0.0 : 1.0;
        if (! state.idle)
            clearChannels (state);
        return;
    }

    if (mode == state.targetMode)
        return;

    const auto previous = state.targetMode;
    state.targetMode = mode;

    if (previous != 0)
    {
        // To "Off": the active voice stays while the fade-out runs.
        if (mode != 0)
            startCrossfade (state, mode);
    }
    else if (! state.idle)
    {
        // Back on during the fade-out: the fade reverses without clearing anything.
        if (mode != state.activeMode)
            startCrossfade (state, mode);
    }
    else
    {
        clearChannels (state);
        state.crossfadeRemaining = 0;
        state.activeMode = mode;
        state.idle = false;
    }
}

double voiceCrossfadeWeight (const VoiceFilterState& state) noexcept
{
    if (state.crossfadeRemaining < 1)
        return 1.0;
    return 1.0 - static_cast<double> (state.crossfadeRemaining) / static_cast<double> (std::max (state.fadeLength, 1));
}

namespace
{
    /** One channel's filter memory (a double), or two channels' side by side (a DoublePair), which the
        block keeps in registers while it runs. */
    template <typename Sample>
    struct VoiceMemory
    {
        Sample airHighPass, airLowShelf, airHighShelf, tapeHighPass, tapeIc1, tapeIc2;
    };

    VoiceMemory<double> load (const VoiceChannelState& c) noexcept
    {
        return {c.airHighPass, c.airLowShelf, c.airHighShelf, c.tapeHighPass, c.tapeShelf.ic1, c.tapeShelf.ic2};
    }

    void store (const VoiceMemory<double>& m, VoiceChannelState& c) noexcept
    {
        c.airHighPass = m.airHighPass;
        c.airLowShelf = m.airLowShelf;
        c.airHighShelf = m.airHighShelf;
        c.tapeHighPass = m.tapeHighPass;
        c.tapeShelf.ic1 = m.tapeIc1;
        c.tapeShelf.ic2 = m.tapeIc2;
    }

    VoiceMemory<DoublePair> load (const VoiceChannelState& c0, const VoiceChannelState& c1) noexcept
    {
        const auto a = load (c0), b = load (c1);
        return {DoublePair{a.airHighPass, b.airHighPass}, DoublePair{a.airLowShelf, b.airLowShelf}, DoublePair{a.airHighShelf, b.airHighShelf}, DoublePair{a.tapeHighPass, b.tapeHighPass}, DoublePair{a.tapeIc1, b.tapeIc1}, DoublePair{a.tapeIc2, b.tapeIc2}};
    }

    VoiceMemory<double> lane (const VoiceMemory<DoublePair>& m, int i) noexcept
    {
        return {m.airHighPass[i], m.airLowShelf[i], m.airHighShelf[i], m.tapeHighPass[i], m.tapeIc1[i], m.tapeIc2[i]};
    }

    /** A voice playing on its own at full level, no crossfade or fade under way: every sample takes the same
        coefficients and the active voice alone, and advanceVoiceFade leaves everything where it is. */
    bool isSteady (const VoiceFilterState& state) noexcept
    {
        return ! state.idle && state.targetMode != 0 && state.crossfadeRemaining <= 0 && state.fadeLevel >= 1.0;
    }

    /** What a sample takes from the state, copied out of it for a steady run. */
    struct VoiceDesigns
    {
        double airHighPassCoeff, airLowShelfCoeff, airHighShelfCoeff, airLowShelfGain, airHighShelfGain, airGain;
        double tapeHighPassCoeff, tapeGain;
        SvfCoefficients tapeShelf;
        int activeMode;

        static VoiceDesigns of (const VoiceFilterState& s) noexcept
        {
            return {s.airHighPassCoeff, s.airLowShelfCoeff, s.airHighShelfCoeff, s.airLowShelfGain, s.airHighShelfGain, s.airGain, s.tapeHighPassCoeff, s.tapeGain, s.tapeShelf, s.activeMode};
        }
    };

    /** Both voices for one sample, blended by `weight`; State is the filter's state or its VoiceDesigns. */
    template <typename Sample, typename State>
    [[gnu::always_inline]] inline Sample voiceSample (const State& state, Sample x, VoiceMemory<Sample>& m, double weight) noexcept
    {
        const auto airHigh = x - processOnePoleLowPass (m.airHighPass, state.airHighPassCoeff, x);
        const auto airLow = airHigh + (state.airLowShelfGain - 1.0) * processOnePoleLowPass (m.airLowShelf, state.airLowShelfCoeff, airHigh);
        const auto airTop = processOnePoleLowPass (m.airHighShelf, state.airHighShelfCoeff, airLow);
        const auto air = (airLow + (state.airHighShelfGain - 1.0) * (airLow - airTop)) * state.airGain;

        const auto tapeHigh = x - processOnePoleLowPass (m.tapeHighPass, state.tapeHighPassCoeff, x);
        const auto tape = processSvf (state.tapeShelf, m.tapeIc1, m.tapeIc2, tapeHigh) * state.tapeGain;

        const auto current = state.activeMode == 2 ? tape : air;
        const auto other = state.activeMode == 2 ? air : tape;
        return weight >= 1.0 ? current : other + (current - other) * weight;
    }
} // namespace

double processVoiceFilter (const VoiceFilterState& state, double x, VoiceChannelState& channel, double weight) noexcept
{
    auto memory = load (channel);
    const auto y = voiceSample (state, x, memory, weight);
    store (memory, channel);
    return y;
}

void advanceVoiceFade (VoiceFilterState& state) noexcept
{
    if (state.crossfadeRemaining > 0)
        --state.crossfadeRemaining;

    const auto step = 1.0 / static_cast<double> (std::max (state.fadeLength, 1));
    if (state.targetMode == 0)
    {
        state.fadeLevel -= step;
        if (state.fadeLevel <= 0.0)
        {
            state.fadeLevel = 0.0;
            state.activeMode = 0;
            state.idle = state.idleWhenOff;
            clearChannels (state);
        }
    }
    else
    {
        state.fadeLevel = std::min (state.fadeLevel + step, 1.0);
    }
}

// Compiled for the baseline vector unit, AVX2 and AVX-512: the pair stays two lanes wide, but the wider
// units' three-operand forms drop the register copies the baseline needs. No multiply is fused with an
// add, so every clone gives the same bits.
ZOLVAN_GAIN_PATH_CLONES
void processVoiceFilterBlock (VoiceFilterState& state, float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto channels = std::min (numChannels, 2);

    if (channels <= 0)
        return;

    // Both channels side by side with their memory in registers; a single channel runs in lane 0 and
    // leaves the second channel's memory as it was.
    auto* left = channelData[0];
    auto* right = channels > 1 ? channelData[1] : nullptr;
    auto memory = load (state.channels[0], state.channels[1]);

    if (isSteady (state))
    {
        // Nothing moves from sample to sample: the coefficients in a local copy, which the stores to the
        // samples cannot alias, so they stay in registers.
        const auto steady = VoiceDesigns::of (state);

        for (int i = 0; i < numSamples; ++i)
        {
            const DoublePair x{static_cast<double> (left[i]), right != nullptr ? static_cast<double> (right[i]) : 0.0};
            const auto y = voiceSample (steady, x, memory, 1.0);
            left[i] = static_cast<float> (y[0]);
            if (right != nullptr)
                right[i] = static_cast<float> (y[1]);
        }

        numSamples = 0;
    }

    for (int i = 0; i < numSamples && ! state.idle; ++i)
    {
        const DoublePair x{static_cast<double> (left[i]), right != nullptr ? static_cast<double> (right[i]) : 0.0};
        auto y = voiceSample (state, x, memory, voiceCrossfadeWeight (state));
        if (state.fadeLevel < 1.0)
            y = x + (y - x) * state.fadeLevel;
        left[i] = static_cast<float> (y[0]);
        if (right != nullptr)
            right[i] = static_cast<float> (y[1]);

        advanceVoiceFade (state);

        // The end of a fade-out clears the channels: the next sample starts from that.
        if (state.fadeLevel <= 0.0 && state.targetMode == 0)
            memory = load (state.channels[0], state.channels[1]);
    }

    store (lane (memory, 0), state.channels[0]);
    if (channels > 1)
        store (lane (memory, 1), state.channels[1]);
}

int shortFadeSampleCount (double sampleRate) noexcept
{
    // The float literal is deliberate: its widened value sits just below 0.005, so 48 kHz gives
    // 239.99999... and truncates to 239.
    return static_cast<int> (sampleRate * static_cast<double> (0.005f));
}

double shortFadeStep (double sampleRate) noexcept
{
    return 1.0 / static_cast<double> (std::max (1, shortFadeSampleCount (sampleRate)));
}
} // namespace zolvan
