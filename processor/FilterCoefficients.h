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

/** Direct form I state of one biquad. */
struct BiquadState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process (const BiquadCoefficients& c, double x) noexcept
    {
        const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void reset() noexcept { *this = {}; }
};

/** One sample of a trapezoidal state-variable filter with integrator states ic1 and ic2; returns
    m0 x + m1 bp + m2 lp. Sample is a double, or a vector of them running channels side by side, each
    lane rounding as the double would; the coefficients are SvfCoefficients, or a design of the same
    names with a value per lane. */
template <typename Coefficients, typename Sample>
Sample processSvf (const Coefficients& c, Sample& ic1, Sample& ic2, Sample x) noexcept
{
    const auto v3 = x - ic2;
    const auto bp = c.a1 * ic1 + c.a2 * v3;
    const auto lp = ic2 + c.a2 * ic1 + c.a3 * v3;
    ic1 = 2.0 * bp - ic1;
    ic2 = 2.0 * lp - ic2;
    return c.m0 * x + c.m1 * bp + c.m2 * lp;
}

/** The trapezoidal one-pole coefficient g / (1 + g) from a prewarped frequency g. */
inline double trapezoidalOnePoleCoefficient (double g) noexcept { return g / (1.0 + g); }

/** One sample of a trapezoidal one-pole low-pass with state s and coefficient g / (1 + g); returns
    the low-pass output. Sample is a double or a vector of them, as in processSvf, and so is the coefficient. */
template <typename Sample, typename Coefficient>
Sample processOnePoleLowPass (Sample& s, Coefficient coeff, Sample x) noexcept
{
    const auto v = coeff * (x - s);
    const auto low = s + v;
    s = s + 2.0 * v;
    return low;
}

/** Integrator state of one trapezoidal state-variable filter. */
struct SvfState
{
    double ic1 = 0.0, ic2 = 0.0;

    /** Runs one sample; returns m0 x + m1 bp + m2 lp. */
    double process (const SvfCoefficients& c, double x) noexcept { return processSvf (c, ic1, ic2, x); }

    void reset() noexcept { *this = {}; }
};

/** Second-order Butterworth low-pass (Q = 1/sqrt 2). */
void butterworthLowPass (BiquadCoefficients& c, double freqHz, double sampleRate) noexcept;

/** Second-order Butterworth high-pass (Q = 1/sqrt 2). */
void butterworthHighPass (BiquadCoefficients& c, double freqHz, double sampleRate) noexcept;

/** Filter types of `computeSvfCoefficients`: 0 bell, 3 low shelf, 4 high shelf. */
enum SvfType
{
    svfBell = 0,
    svfLowShelf = 3,
    svfHighShelf = 4
};

/** tan (pi f / fs) with f held at or below 0.49 fs: the prewarped frequency of the trapezoidal
    state-variable filters and the dynamic EQ's one-pole shelves. */
double prewarpedFrequency (double freqHz, double sampleRate) noexcept;

/** Trapezoidal SVF design for a bell or shelf; frequencies above 0.49 fs are held there. */
void computeSvfCoefficients (double gainDb, double freqHz, double q, int filterType, double sampleRate, SvfCoefficients& out) noexcept;

/** The a1, a2, a3 of a state-variable filter from its g and k. */
void completeSvfCoefficients (SvfCoefficients& c) noexcept;
} // namespace zolvan
