#pragma once

#include "DoublePair.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

// Loops over the gain path's arithmetic are compiled for the baseline vector unit, for AVX2 and for
// AVX-512, and the processor picks one when the plug-in is loaded. The files with such loops never
// fuse a multiply with an add (AVX-512 could), so every clone gives the same bits.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(__AVX2__)
#define ZOLVAN_GAIN_PATH_CLONES [[gnu::target_clones ("avx512f", "avx2", "default")]]
#else
#define ZOLVAN_GAIN_PATH_CLONES
#endif

namespace zolvan
{
/** Logarithms and exponentials written out inline, for the gain path's per-sample arithmetic.

    A libm call costs a function call, a branchy argument reduction and its exact rounding; the gain
    path needs none of that. These reduce the argument with bit operations and finish with a short
    polynomial, so they inline, never branch and never divide more than once. Their error is far below
    anything audible: log2 within 1e-10 absolute (some 1e-9 dB when it makes a level in dB) and exp2
    within 1e-9 relative. Arguments outside the stated domains give some finite or infinite value,
    never a trap. */
namespace fastmath
{
    /** log2 of each lane of a double or a vector of them, with Bits the unsigned integers of the
        same width. Written with logical shifts and no integer conversion, so that it vectorises and
        every lane rounds as the scalar form does. */
    template <typename Real, typename Bits>
    Real log2Lanes (Real x) noexcept
    {
        // x = 2^k z with z in [0.707, 1.414): subtracting the bits of 0.707 turns the biased exponent
        // into k and leaves the mantissa, re-exponented, as z.
        constexpr std::uint64_t lowerBits = 0x3fe6a09e667f3bcdULL; // sqrt (1/2)
        constexpr std::uint64_t exponentMask = 0xfff0000000000000ULL;
        constexpr std::uint64_t signBit = 0x8000000000000000ULL;
        const auto bits = std::bit_cast<Bits> (x);
        const auto shifted = bits - lowerBits;
        const auto z = std::bit_cast<Real> (bits - (shifted & exponentMask));

        // k + 2048 comes out of a logical shift once the sign is flipped, and becomes a double through
        // the mantissa of 2^52.
        constexpr std::uint64_t twoTo52Bits = 0x4330000000000000ULL;
        const auto k = std::bit_cast<Real> (((shifted ^ signBit) >> 52) | twoTo52Bits) - (4503599627370496.0 + 2048.0);

        // ln z = 2 atanh s with s = (z - 1) / (z + 1), |s| < 0.1716: the odd series to s^11 leaves
        // less than 2 s^13 / 13 < 2e-11.
        const auto s = (z - 1.0) / (z + 1.0);
        const auto s2 = s * s;
        const auto tail = s2 * (1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0)))));
        constexpr double twoLog2e = 2.0 * std::numbers::log2e;
        return k + twoLog2e * (s + s * tail);
    }

    /** log2 x for a finite x above the smallest normal double (about 2.2e-308). */
    inline double log2 (double x) noexcept { return log2Lanes<double, std::uint64_t> (x); }

    /** 2^x for x in about -1021 … 1023 (clamped there, so the result stays a normal double). */
    inline double exp2 (double x) noexcept
    {
        // Adding 1.5 * 2^52 rounds x to the nearest integer n in the low bits of the sum.
        constexpr double roundingShift = 6755399441055744.0;
        const auto c = std::clamp (x, -1021.0, 1023.0);
        const auto shifted = c + roundingShift;
        const auto n = shifted - roundingShift;
        const auto f = c - n; // in [-0.5, 0.5]

        // e^(f ln 2) by its Taylor series to the 8th power: |f ln 2| < 0.347 leaves under 2e-10.
        const auto y = f * std::numbers::ln2;
        const auto p = 1.0 + y * (1.0 + y * (1.0 / 2.0 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0 + y * (1.0 / 720.0 + y * (1.0 / 5040.0 + y * (1.0 / 40320.0))))))));

        // p lies in [0.707, 1.414]; n goes straight into its exponent.
        const auto integer = std::bit_cast<std::int64_t> (shifted) - std::bit_cast<std::int64_t> (roundingShift);
        return std::bit_cast<double> (std::bit_cast<std::int64_t> (p) + static_cast<std::int64_t> (static_cast<std::uint64_t> (integer) << 52));
    }

    /** log2 of each lane, bit for bit as the scalar form gives it. */
    inline DoublePair log2 (DoublePair x) noexcept
    {
        using Bits = std::uint64_t __attribute__ ((vector_size (16)));
        return log2Lanes<DoublePair, Bits> (x);
    }

    /** 2^x of each lane, bit for bit as the scalar form gives it. */
    inline DoublePair exp2 (DoublePair x) noexcept
    {
        using Integers = std::int64_t __attribute__ ((vector_size (16)));
        constexpr double roundingShift = 6755399441055744.0;
        const auto low = splat (-1021.0), high = splat (1023.0);
        // As std::clamp: NaN passes through.
        const auto c = high < x ? high : (x < low ? low : x);
        const auto shifted = c + roundingShift;
        const auto n = shifted - roundingShift;
        const auto f = c - n;
        const auto y = f * std::numbers::ln2;
        const auto p = 1.0 + y * (1.0 + y * (1.0 / 2.0 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0 + y * (1.0 / 720.0 + y * (1.0 / 5040.0 + y * (1.0 / 40320.0))))))));
        const auto integer = std::bit_cast<Integers> (shifted) - std::bit_cast<std::int64_t> (roundingShift);
        return std::bit_cast<DoublePair> (std::bit_cast<Integers> (p) + (integer << 52));
    }

    /** Natural logarithm, as log2. */
    inline double log (double x) noexcept { return log2 (x) * std::numbers::ln2; }

    /** e^x, as exp2. */
    inline double exp (double x) noexcept { return exp2 (x * std::numbers::log2e); }

    inline DoublePair log (DoublePair x) noexcept { return log2 (x) * std::numbers::ln2; }
    inline DoublePair exp (DoublePair x) noexcept { return exp2 (x * std::numbers::log2e); }

    // 20 log10 2: decibels per doubling.
    inline constexpr double dbPerOctave = 20.0 * 0.30102999566398119521;

    /** 20 log10 x: a linear gain or level in dB, as log2. */
    inline double gainToDb (double x) noexcept { return log2 (x) * dbPerOctave; }
    inline DoublePair gainToDb (DoublePair x) noexcept { return log2 (x) * dbPerOctave; }
} // namespace fastmath

/** The libm functions the gain path was first written with: the reference the fast path is proven
    against, and the maths of everything that draws or reports the curve. */
struct ExactMaths
{
    static double log (double x) noexcept { return std::log (x); }
    static double exp (double x) noexcept { return std::exp (x); }
    static double gainToDb (double x) noexcept { return 20.0 * std::log10 (x); }
    static DoublePair log (DoublePair x) noexcept { return DoublePair{log (x[0]), log (x[1])}; }
    static DoublePair exp (DoublePair x) noexcept { return DoublePair{exp (x[0]), exp (x[1])}; }
    static DoublePair gainToDb (DoublePair x) noexcept { return DoublePair{gainToDb (x[0]), gainToDb (x[1])}; }
};

/** The inline approximations of `fastmath`, which the audio thread runs. */
struct FastMaths
{
    static double log (double x) noexcept { return fastmath::log (x); }
    static double exp (double x) noexcept { return fastmath::exp (x); }
    static double gainToDb (double x) noexcept { return fastmath::gainToDb (x); }
    static DoublePair log (DoublePair x) noexcept { return fastmath::log (x); }
    static DoublePair exp (DoublePair x) noexcept { return fastmath::exp (x); }
    static DoublePair gainToDb (DoublePair x) noexcept { return fastmath::gainToDb (x); }
};
} // namespace zolvan
