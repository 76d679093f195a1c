#pragma once

#include "FilterCoefficients.h"

#include <array>
#include <cstddef>

namespace zolvan
{
/** One band of the side-chain equaliser: its frequency range and defaults. */
struct SidechainEqBandSpec
{
    double lowestHz, highestHz, defaultHz, defaultQ;
};

/** Low shelf, two peaks, high shelf. */
inline constexpr std::array<SidechainEqBandSpec, 4> sidechainEqBands{{
    {30.0, 300.0, 80.0, 0.707},
    {100.0, 2000.0, 300.0, 0.9},
    {500.0, 8000.0, 1500.0, 0.9},
    {2000.0, 18000.0, 6000.0, 0.707},
}};

/** The four-band equaliser of one detector channel (direct form I biquads). */
struct SidechainEqState
{
    double sampleRate = 48000.0;
    std::array<BiquadCoefficients, 4> coefficients{};
    std::array<bool, 4> active{};
    std::array<BiquadState, 4> bands{};
};

/** One detector channel's high-pass biquad in transposed direct form II. */
struct SidechainHpfChannel
{
    BiquadCoefficients coefficients{};
    double s1 = 0.0, s2 = 0.0;
};

/** The side-chain high-pass of one channel set: one biquad per detector channel. */
struct SidechainHpfState
{
    std::array<SidechainHpfChannel, 2> channels{};
    double cutoffHz = -1.0; // -1 while off
};

/** Cookbook equaliser design for band 0..3 (low shelf, peak, peak, high shelf).
    A q that is not finite or not above 0 selects the band's default Q. Pure; the display calls it too. */
BiquadCoefficients computeSidechainEqCoefficients (int band, double sampleRate, double freqHz, double gainDb, double q) noexcept;

/** Whether a band at this gain is in use: at 0.05 dB or less it is skipped. */
bool isSidechainEqBandActive (double gainDb) noexcept;

/** The frequency band 0..3 runs at: the band's range, then at most 0.49 of the sample rate. */
double sidechainEqBandFrequency (int band, double freqHz, double sampleRate) noexcept;

/** The design of an active band as the block update makes it: the gain limited to +-12 dB and the
    frequency by sidechainEqBandFrequency. The display draws with it. */
BiquadCoefficients designSidechainEqBand (int band, double sampleRate, double freqHz, double gainDb, double q) noexcept;

/** Whether the high-pass runs at this "scHpf" value (it parks at 20 Hz for off). */
bool isSidechainHpfOn (double freqHz) noexcept;

/** Sets the sample rate and clears every band's state. */
void prepareSidechainEq (SidechainEqState& state, double sampleRate) noexcept;

/** Once per block: activates, designs or parks each band. q may be null (every band takes its default Q). */
void updateSidechainEq (SidechainEqState& state, const double freqHz[4], const double gainDb[4], const double* q) noexcept;

/** One sample through the active bands, in band order. */
inline double processSidechainEq (SidechainEqState& state, double x) noexcept
{
    for (std::size_t i = 0; i < 4; ++i)
        if (state.active[i])
            x = state.bands[i].process (state.coefficients[i], x);

    return x;
}

/** Clears both channels' states and marks the filter off, so that the next block designs it anew. */
void prepareSidechainHpf (SidechainHpfState& state) noexcept;

/** Once per block from "scHpf": 20.5 Hz or less switches the filter off. */
void updateSidechainHpf (SidechainHpfState& state, double freqHz, double sampleRate) noexcept;

/** One sample of detector channel 0 or 1 through the high-pass; unchanged while the filter is off. */
inline double processSidechainHpf (SidechainHpfState& state, int channel, double x) noexcept
{
    if (state.cutoffHz <= 0.0)
        return x;

    auto& ch = state.channels[channel == 0 ? 0u : 1u];
    const auto& c = ch.coefficients;
    const auto y = c.b0 * x + ch.s1;
    ch.s1 = c.b1 * x - c.a1 * y + ch.s2;
    ch.s2 = c.b2 * x - c.a2 * y;
    return y;
}
} // namespace zolvan
