#pragma once

// Measuring helpers for the DSP block tests: steady-state and impulse-response
// gains, repeatable noise, and bit-exact comparison.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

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

/** Uniform white noise in -0.5 .. 0.5, the same for a given seed. */
template <typename Sample>
std::vector<Sample> whiteNoise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    std::vector<Sample> out (static_cast<size_t> (length));
    for (auto& x : out)
        x = static_cast<Sample> (dist (rng));
    return out;
}

inline bool sameBits (double a, double b) { return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b); }
inline bool sameBits (float a, float b) { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); }

/** Magnitude in dB at f of a filter, measured through its impulse response. */
inline double measuredGainDb (const std::function<double (double)>& process, double freqHz, double sampleRate, int length = 1 << 16)
{
    std::complex<double> sum;
    for (int n = 0; n < length; ++n)
        sum += process (n == 0 ? 1.0 : 0.0) * std::polar (1.0, -2.0 * std::numbers::pi * freqHz * n / sampleRate);
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace zolvan::test
