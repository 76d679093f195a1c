#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zolvan::test
{
/** Steady-state gain in dB of a per-sample process at freqHz. The process first settles on the
    tone, then the output is demodulated over a whole number of cycles. 0 Hz measures DC and
    sampleRate / 2 the alternating sequence, both exactly. */
template <typename Process>
double measureGainDb (Process&& process, double freqHz, double sampleRate, double settleS = 0.5, double measureS = 0.5)
{
    const auto w = 2.0 * std::numbers::pi * freqHz / sampleRate;
    const auto edge = freqHz <= 0.0 || freqHz >= sampleRate / 2.0;
    const auto settle = static_cast<long> (settleS * sampleRate);
    const auto length = edge ? static_cast<long> (measureS * sampleRate)
                             : static_cast<long> (std::lround (std::max (1.0, std::round (measureS * freqHz)) * sampleRate / freqHz));

    long n = 0;
    for (; n < settle; ++n)
        process (std::cos (w * static_cast<double> (n)));

    std::complex<double> sum{};
    for (long i = 0; i < length; ++i, ++n)
    {
        const auto phase = w * static_cast<double> (n);
        sum += process (std::cos (phase)) * std::polar (1.0, -phase);
    }

    const auto amplitude = std::abs (sum) * (edge ? 1.0 : 2.0) / static_cast<double> (length);
    return 20.0 * std::log10 (amplitude);
}

/** A repeatable white-noise sequence in -1 … 1. */
struct NoiseSource
{
    unsigned long state = 12345;

    double operator()() noexcept
    {
        state = state * 6364136223846793005ul + 1442695040888963407ul;
        return static_cast<double> (state >> 11) / static_cast<double> (1ul << 52) - 1.0;
    }
};
} // namespace zolvan::test
