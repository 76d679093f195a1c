#pragma once

#include <bit>
#include <cstdint>

namespace zolvan
{
/** Two doubles worked on side by side in one vector register: the two channels of a filter that
    runs the same arithmetic on both. Every lane rounds exactly as the scalar expression would,
    so a pair gives bit for bit what two scalar channels give. */
using DoublePair = double __attribute__ ((vector_size (16)));

inline DoublePair splat (double x) noexcept { return DoublePair{x, x}; }

inline DoublePair absolute (DoublePair x) noexcept
{
    using Bits = std::int64_t __attribute__ ((vector_size (16)));
    constexpr auto magnitudeBits = INT64_MAX;
    return std::bit_cast<DoublePair> (std::bit_cast<Bits> (x) & Bits{magnitudeBits, magnitudeBits});
}

/** x where x > 0, else +0. */
inline DoublePair positivePart (DoublePair x) noexcept
{
    using Bits = std::int64_t __attribute__ ((vector_size (16)));
    return std::bit_cast<DoublePair> (std::bit_cast<Bits> (x) & (x > DoublePair{}));
}
} // namespace zolvan
