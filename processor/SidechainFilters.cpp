/*
 * Designs the biquad coefficients for a four-band sidechain EQ and keeps the per-band and
 * high-pass filter state in step with parameter changes. Band 0 is a low shelf, band 3 a high
 * shelf and bands 1 and 2 are peaking sections. Before the cookbook formulas run, frequency, gain
 * and Q are clamped. Call the prepare functions before the update functions.
 */
#include "SidechainFilters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace zolvan
{
namespace
{
    constexpr double minimumQ = 0.1;
    constexpr double maximumQ = 24.0;
    constexpr double defaultQSnap = 0.001; // a knob parked next to the default designs exactly the default
    constexpr double activeGainDb = 0.05;  // below this a band is inaudible in the detector and is skipped
    constexpr double maximumGainDb = 12.0;
    constexpr double nyquistGuard = 0.49;  // keeps the cookbook designs away from w = pi
    constexpr double hpfOffBelowHz = 20.5; // "scHpf" parks at 20 Hz for off

    // A non-finite or non-positive q falls back to the band's default. Any other q is clamped to
    // 0.1–24 and snapped to the default when within 0.001: with a default of 0.707, q = 0.7075
    // designs at exactly 0.707.
    double bandQ (const SidechainEqBandSpec& spec, double q) noexcept
    {
        if (! std::isfinite (q) || q <= 0.0)
            return spec.defaultQ;

        const auto clamped = std::clamp (q, minimumQ, maximumQ);
        return std::abs (clamped - spec.defaultQ) <= defaultQSnap ? spec.defaultQ : clamped;
    }
} // namespace

BiquadCoefficients computeSidechainEqCoefficients (int band, double sampleRate, double freqHz, double gainDb, double q) noexcept
{
    // Written as a negation so that a NaN rate also returns default-constructed coefficients.
    if (! (sampleRate > 0.0))
        return {};

    // Out-of-range bands are clamped, so band 7 is designed as band 3's high shelf.
    const auto index = static_cast<size_t> (std::clamp (band, 0, 3));
    const auto Q = bandQ (sidechainEqBands[index], q);

    // A is the square root of the linear gain: +12 dB gives A ≈ 1.995.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto w = 2.0 * std::numbers::pi * freqHz / sampleRate;
    const auto c = std::cos (w);
    const auto alpha = std::sin (w) / (2.0 * Q);

    double a0, b0, b1, b2, a1, a2;

    if (index == 0 || index == 3)
    {
        const auto r = 2.0 * std::sqrt (A) * alpha;

        if (index == 0)
        {
            a0 = (A + 1.0) + (A - 1.0) * c + r;
            b0 = A * ((A + 1.0) - (A - 1.0) * c + r);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
            b2 = A * ((A + 1.0) - (A - 1.0) * c - r);
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
            a2 = (A + 1.0) + (A - 1.0) * c - r;
        }
        else
        {
            a0 = (A + 1.0) - (A - 1.0) * c + r;
            b0 = A * ((A + 1.0) + (A - 1.0) * c + r);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            b2 = A * ((A + 1.0) + (A - 1.0) * c - r);
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            a2 = (A + 1.0) - (A - 1.0) * c - r;
        }
    }
    else
    {
        a0 = 1.0 + alpha / A;
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
    }

    // Normalised by a0, so a0 is not stored; the order is b0, b1, b2, a1, a2.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

bool isSidechainEqBandActive (double gainDb) noexcept
{
    return std::abs (gainDb) > activeGainDb;
}

double sidechainEqBandFrequency (int band, double freqHz, double sampleRate) noexcept
{
    const auto& spec = sidechainEqBands[static_cast<size_t> (std::clamp (band, 0, 3))];
    // The band's own range is applied first, then a cap at 0.49 of the rate: at 44.1 kHz nothing
    // above 21609 Hz is designed.
    return std::min (std::clamp (freqHz, spec.lowestHz, spec.highestHz), nyquistGuard * sampleRate);
}

BiquadCoefficients designSidechainEqBand (int band, double sampleRate, double freqHz, double gainDb, double q) noexcept
{
    // Gain is clamped here only; computeSidechainEqCoefficients takes any gain.
    const auto gain = std::clamp (gainDb, -maximumGainDb, maximumGainDb);
    return computeSidechainEqCoefficients (band, sampleRate, sidechainEqBandFrequency (band, freqHz, sampleRate), gain, q);
}

bool isSidechainHpfOn (double freqHz) noexcept
{
    return freqHz > hpfOffBelowHz;
}

void prepareSidechainEq (SidechainEqState& state, double sampleRate) noexcept
{
    state.sampleRate = sampleRate;

    for (auto& b : state.bands)
        b.reset();
}

void updateSidechainEq (SidechainEqState& state, const double freqHz[4], const double gainDb[4], const double* q) noexcept
{
    for (size_t i = 0; i < 4; ++i)
    {
        const auto active = isSidechainEqBandActive (gainDb[i]);

        if (active)
        {
            // A band coming back on starts from zero state. An inactive band keeps its old
            // coefficients and is marked inactive for the caller to skip.
            if (! state.active[i])
                state.bands[i].reset();

            // A null q array passes 0, which bandQ turns into each band's default.
            state.coefficients[i] = designSidechainEqBand (static_cast<int> (i), state.sampleRate, freqHz[i], gainDb[i], q != nullptr ? q[i] : 0.0);
        }

        state.active[i] = active;
    }
}

void prepareSidechainHpf (SidechainHpfState& state) noexcept
{
    for (auto& ch : state.channels)
        ch.s1 = ch.s2 = 0.0;

    // A negative cutoff marks the filter as off, so the next update that turns it on clears the
    // state and designs it.
    state.cutoffHz = -1.0;
}

void updateSidechainHpf (SidechainHpfState& state, double freqHz, double sampleRate) noexcept
{
    if (! isSidechainHpfOn (freqHz))
    {
        state.cutoffHz = -1.0;
        return;
    }

    // Exact comparison: a repeated cutoff skips the redesign.
    if (std::equal_to<double>() (freqHz, state.cutoffHz))
        return;

    // A cutoff sweep keeps the state (clearing it would click in the detector), but a filter that
    // comes back on must not replay whatever it held when it was switched off, perhaps long ago.
    if (state.cutoffHz <= 0.0)
        for (auto& ch : state.channels)
            ch.s1 = ch.s2 = 0.0;

    state.cutoffHz = freqHz;

    // Every channel gets the same design.
    for (auto& ch : state.channels)
        butterworthHighPass (ch.coefficients, freqHz, sampleRate);
}
} // namespace zolvan
