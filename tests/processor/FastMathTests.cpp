/*
 * Checks the fastmath logarithm and exponential approximations against libm: log2 to within 1e-10
 * absolute over the normal range, exp2 to within 1e-9 relative, finite results for far
 * out-of-range arguments, the natural and decibel forms against their libm counterparts, and the
 * two-lane DoublePair forms against the scalar ones bit for bit. FastMaths and ExactMaths are also
 * compared through their gainToDb and exp.
 */
#include "processor/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zolvan;

TEST (FastMath, log2IsWithinATenBillionthOfLibm)
{
    // A dense logarithmic sweep over the whole normal range, with the powers of two and their
    // neighbours, where the argument reduction changes its exponent.
    auto worst = 0.0;
    // A step of 0.00731 in the exponent gives about 279,000 inputs; keeping e within ±1020 keeps
    // exp2 (e) a normal double.
    for (auto e = -1020.0; e <= 1020.0; e += 0.00731)
    {
        const auto x = std::exp2 (e);
        worst = std::max (worst, std::abs (fastmath::log2 (x) - std::log2 (x)));
    }
    // Each power of two is joined by the largest double below it and by 2^(k - 0.5).
    for (int k = -1021; k <= 1023; ++k)
        for (const auto x : {std::ldexp (1.0, k), std::nextafter (std::ldexp (1.0, k), 0.0), std::ldexp (std::sqrt (0.5), k)})
            if (std::isnormal (x))
                worst = std::max (worst, std::abs (fastmath::log2 (x) - std::log2 (x)));
    EXPECT_LT (worst, 1.0e-10);
    // Exactly zero at 1, not merely near it.
    EXPECT_EQ (fastmath::log2 (1.0), 0.0);
}

TEST (FastMath, exp2IsWithinABillionthOfLibmRelative)
{
    auto worst = 0.0;
    // Measured as a ratio, since results span some 600 decades and an absolute bound would mean
    // nothing.
    for (auto x = -1000.0; x <= 1000.0; x += 0.000613)
        worst = std::max (worst, std::abs (fastmath::exp2 (x) / std::exp2 (x) - 1.0));
    for (int k = -1020; k <= 1020; ++k)
        for (const auto x : {k - 0.5, k + 0.5, (double) k})
            worst = std::max (worst, std::abs (fastmath::exp2 (x) / std::exp2 (x) - 1.0));
    EXPECT_LT (worst, 1.0e-9);
    EXPECT_EQ (fastmath::exp2 (0.0), 1.0);
}

TEST (FastMath, outOfRangeArgumentsGiveNumbersNotTraps)
{
    // ±1e6 lies far outside the double exponent range; only a finite value, positive on the
    // underflow side, is required.
    EXPECT_TRUE (std::isfinite (fastmath::exp2 (-1.0e6)));
    EXPECT_GT (fastmath::exp2 (-1.0e6), 0.0);
    EXPECT_TRUE (std::isfinite (fastmath::exp2 (1.0e6)));
    EXPECT_TRUE (std::isfinite (fastmath::log2 (std::numeric_limits<double>::max())));
}

TEST (FastMath, theNaturalAndDecibelFormsFollowTheBinaryOnes)
{
    for (const auto x : {1.0e-9, 3.7e-5, 0.01, 0.5, 1.0, 2.0, 19.3, 4.4e3})
    {
        EXPECT_NEAR (fastmath::log (x), std::log (x), 1.0e-9) << x;
        EXPECT_NEAR (fastmath::gainToDb (x), 20.0 * std::log10 (x), 1.0e-8) << x;
        EXPECT_NEAR (FastMaths::gainToDb (x), ExactMaths::gainToDb (x), 1.0e-8) << x;
    }
    for (const auto x : {-40.0, -3.3, -0.01, 0.0, 0.7, 5.0, 23.0})
    {
        EXPECT_NEAR (fastmath::exp (x) / std::exp (x), 1.0, 1.0e-9) << x;
        EXPECT_NEAR (FastMaths::exp (x) / ExactMaths::exp (x), 1.0, 1.0e-9) << x;
    }
}

TEST (FastMath, thePairFormsGiveTheScalarResultsBitForBit)
{
    for (auto e = -1020.0; e <= 1020.0; e += 0.0917)
    {
        // The second lane runs against the first at a different rate, so swapped or mixed lanes
        // would fail.
        const auto x = std::exp2 (e), y = std::exp2 (-e * 0.7);
        const auto logs = fastmath::log2 (DoublePair{x, y});
        EXPECT_EQ (logs[0], fastmath::log2 (x)) << x;
        EXPECT_EQ (logs[1], fastmath::log2 (y)) << y;
        const auto powers = fastmath::exp2 (DoublePair{e, -e * 0.7});
        EXPECT_EQ (powers[0], fastmath::exp2 (e)) << e;
        EXPECT_EQ (powers[1], fastmath::exp2 (-e * 0.7)) << e;
    }
}
