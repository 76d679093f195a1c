#pragma once

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace zolvan::probes
{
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
} // namespace zolvan::probes
