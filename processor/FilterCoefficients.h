#pragma once

namespace zolvan
{
/** Biquad coefficients normalised so that a0 = 1. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** Trapezoidal state-variable filter: output = m0 x + m1 bp + m2 lp. */
struct SvfCoefficients
{
    double g = 0.0, k = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, m0 = 1.0, m1 = 0.0, m2 = 0.0;
};
} // namespace zolvan
