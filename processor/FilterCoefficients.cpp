/*
 * Turns frequency, gain and Q settings into biquad and state-variable filter coefficients. Both
 * Butterworth filters share one design. computeSvfCoefficients sets g, k and the output mixes,
 * then derives a1 to a3 from g and k.
 */
#include "FilterCoefficients.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zolvan
{
namespace
{
    void butterworth (BiquadCoefficients& c, double freqHz, double sampleRate, bool highPass) noexcept
    {
        const auto w = 2.0 * std::numbers::pi * freqHz / sampleRate;
        const auto cw = std::cos (w);
        // alpha is sin w / (2Q) with Q = 1/sqrt 2; dividing by a0 gives the a0 = 1 form.
        const auto alpha = std::sin (w) / std::sqrt (2.0);
        const auto a0 = 1.0 + alpha;
        const auto b0 = highPass ? (1.0 + cw) / 2.0 : (1.0 - cw) / 2.0;
        const auto b1 = highPass ? -(1.0 + cw) : 1.0 - cw;
        c.b0 = b0 / a0;
        c.b1 = b1 / a0;
        c.b2 = b0 / a0;
        c.a1 = -2.0 * cw / a0;
        c.a2 = (1.0 - alpha) / a0;
    }
} // namespace

void butterworthLowPass (BiquadCoefficients& c, double freqHz, double sampleRate) noexcept
{
    butterworth (c, freqHz, sampleRate, false);
}

void butterworthHighPass (BiquadCoefficients& c, double freqHz, double sampleRate) noexcept
{
    butterworth (c, freqHz, sampleRate, true);
}

void completeSvfCoefficients (SvfCoefficients& c) noexcept
{
    // Needs g and k already set.
    c.a1 = 1.0 / (1.0 + c.g * (c.g + c.k));
    c.a2 = c.g * c.a1;
    c.a3 = c.g * c.a2;
}

double prewarpedFrequency (double freqHz, double sampleRate) noexcept
{
    // Holding f at 0.49 fs keeps tan off its pole at fs/2: at 48 kHz, 30 kHz becomes 23520 Hz.
    return std::tan (std::numbers::pi * std::min (freqHz, 0.49 * sampleRate) / sampleRate);
}

void computeSvfCoefficients (double gainDb, double freqHz, double q, int filterType, double sampleRate, SvfCoefficients& out) noexcept
{
    // A squared is the linear gain: +6 dB gives A ≈ 1.413. At 0 dB, A = 1 gives m0 = 1 and m1 = m2
    // = 0, so x passes unchanged.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto g0 = prewarpedFrequency (freqHz, sampleRate);

    switch (filterType)
    {
        case svfLowShelf:
            out.g = g0 / std::sqrt (A);
            out.k = 1.0 / q;
            out.m0 = 1.0;
            out.m1 = out.k * (A - 1.0);
            out.m2 = A * A - 1.0;
            break;
        case svfHighShelf:
            out.g = g0 * std::sqrt (A);
            out.k = 1.0 / q;
            out.m0 = A * A;
            out.m1 = out.k * (1.0 - A) * A;
            out.m2 = 1.0 - A * A;
            break;
        // Any type but the shelves, bell included.
        default:
            out.g = g0;
            out.k = 1.0 / (A * q);
            out.m0 = 1.0;
            out.m1 = out.k * (A * A - 1.0);
            out.m2 = 0.0;
            break;
    }
    completeSvfCoefficients (out);
}
} // namespace zolvan
