#include "DetectorBallistics.h"

#include "Parameters.h"
#include "ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>

namespace zolvan
{
namespace
{
    // Auto 2: both followers attack at the knob's speed; the release falls in two stages,
    // half of the reduction within ~100 ms (keeps transients open), the other half over a
    // second (keeps dense material from pumping).
    // Auto: only the fast follower attacks at the knob's speed; the slow one integrates the
    // programme over 0.6 s in both directions, so a lone transient releases in 50 ms while a
    // long loud passage releases slowly. The fast share of 0.65 keeps transients held.
    constexpr std::array<double, 6> detectorTimeConstants{0.1, 1.0, 0.5, 0.05, 0.6, 0.65};

    // The excess of the gain reduction over its target, beyond the margin, decays with 40 ms.
    constexpr double catchUpSeconds = 0.04;

    // A non-finite knob (a broken automation value) reads as the end of travel, so the
    // coefficients never turn into NaN on the audio thread.
    double clampKnob (double x) noexcept { return x >= 0.0 ? (x <= 1.0 ? x : 1.0) : 0.0; }
} // namespace

const std::array<double, 6>& getDetectorTimeConstants() noexcept { return detectorTimeConstants; }

bool isNegativeRatio (int ratioIndex) noexcept
{
    return ratioValues[static_cast<size_t> (std::clamp (ratioIndex, 0, static_cast<int> (ratioValues.size()) - 1))] < 0.0;
}

double onePoleCoefficient (double timeConstantSamples) noexcept
{
    return timeConstantSamples > 0.0 ? std::exp (-1.0 / timeConstantSamples) : 0.0;
}

void recomputeDetectorTimes (DetectorTimes& times) noexcept
{
    const auto& t = getDetectorTimeConstants();
    const auto fs = times.sampleRate;

    times.auto2FastCoeff = onePoleCoefficient (fs * t[0]);
    times.auto2SlowCoeff = onePoleCoefficient (fs * t[1]);
    times.auto2FastWeight = t[2];
    times.autoFastCoeff = onePoleCoefficient (fs * t[3]);
    times.autoSlowCoeff = onePoleCoefficient (fs * t[4]);
    times.autoFastWeight = t[5];

    times.attackMs = attackKnobToMs (times.attackKnob);
    const auto attackSamples = times.attackMs * 0.001 * fs;
    times.inverseAttackSamples = attackSamples > 0.0 ? 1.0 / attackSamples : 0.0;
    times.releaseCoeff = onePoleCoefficient (releaseKnobToMs (times.releaseKnob) * 0.001 * fs);
    times.catchUpCoeff = onePoleCoefficient (fs * catchUpSeconds);
}

void updateDetectorTimes (DetectorTimes& times, double attackKnob, double releaseKnob) noexcept
{
    times.attackKnob = clampKnob (attackKnob);
    times.releaseKnob = clampKnob (releaseKnob);
    recomputeDetectorTimes (times);
}

void updateReleaseMode (GainComputerState& state, int releaseMode) noexcept
{
    if (releaseMode == state.releaseMode)
        return;

    state.autoFastDb = state.gainReductionDb;
    state.autoSlowDb = state.gainReductionDb;
    state.releaseMode = releaseMode;
}

namespace
{
    constexpr double minusOneSixth = -1.0 / 6.0;

    ZOLVAN_GAIN_PATH_CLONES
    void fastAttackCoeffs (double inverseAttackSamples, const double* targetsDb, double* coeffs, int length) noexcept
    {
        // programDependentAttackCoeff<FastMaths> lane by lane, the same arithmetic and so the same bits.
        for (int k = 0; k < length; ++k)
        {
            const auto g = targetsDb[k];
            const auto rise = g < 0.0 ? 0.0 : g; // std::max (g, 0.0)
            coeffs[k] = fastmath::exp (-inverseAttackSamples / (1.0 + fastmath::exp (rise * minusOneSixth)));
        }
    }

    /** fastAttackCoeffs of a run whose targets ask for no reduction: each sample's coefficient is that
        of a rise of 0, the same arithmetic once. */
    void restingAttackCoeffs (double inverseAttackSamples, double* coeffs, int length) noexcept
    {
        const auto rise = 0.0;
        std::fill (coeffs, coeffs + length, fastmath::exp (-inverseAttackSamples / (1.0 + fastmath::exp (rise * minusOneSixth))));
    }

    constexpr double minusLn10Over20 = -0.11512925464970228420;

    ZOLVAN_GAIN_PATH_CLONES
    void fastReductionGains (const double* gainReductionsDb, double* gains, int length) noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            const auto r = gainReductionsDb[k];
            const auto isZero = (r >= 0.0) & (r <= 0.0);
            const auto g = fastmath::exp (r * minusLn10Over20);
            gains[k] = isZero ? 1.0 : g;
        }
    }
} // namespace

template <typename Maths>
void programDependentAttackCoeffs (const DetectorTimes& times, const double* targetsDb, double* coeffs, int length) noexcept
{
    if (! (times.inverseAttackSamples > 0.0))
    {
        std::fill (coeffs, coeffs + length, 0.0);
        return;
    }
    if constexpr (std::is_same_v<Maths, FastMaths>)
    {
        // A run that asks for no reduction, as below the knee, has all its coefficients alike.
        if (std::all_of (targetsDb, targetsDb + length, [] (double g)
                         { return g <= 0.0; }))
            restingAttackCoeffs (times.inverseAttackSamples, coeffs, length);
        else
            fastAttackCoeffs (times.inverseAttackSamples, targetsDb, coeffs, length);
    }
    else
        for (int k = 0; k < length; ++k)
            coeffs[k] = programDependentAttackCoeff<Maths> (times, targetsDb[k]);
}

template <typename Maths>
void reductionGains (const double* gainReductionsDb, double* gains, int length) noexcept
{
    if constexpr (std::is_same_v<Maths, FastMaths>)
        fastReductionGains (gainReductionsDb, gains, length);
    else
        for (int k = 0; k < length; ++k)
            gains[k] = std::equal_to<double>() (gainReductionsDb[k], 0.0) ? 1.0 : Maths::exp (gainReductionsDb[k] * minusLn10Over20);
}

template void programDependentAttackCoeffs<ExactMaths> (const DetectorTimes&, const double*, double*, int) noexcept;
template void programDependentAttackCoeffs<FastMaths> (const DetectorTimes&, const double*, double*, int) noexcept;
template void reductionGains<ExactMaths> (const double*, double*, int) noexcept;
template void reductionGains<FastMaths> (const double*, double*, int) noexcept;

template <typename Maths>
double stepBallistics (const DetectorTimes& times, GainComputerState& state, double targetDb, int ratioIndex) noexcept
{
    return stepBallisticsInline<Maths> (times, state, targetDb, isNegativeRatio (ratioIndex));
}

template <typename Maths>
void stepBallistics (const DetectorTimes& times, GainComputerState& state, const double* targetsDb, double* gainReductionsDb, int length, int ratioIndex) noexcept
{
    const auto negative = isNegativeRatio (ratioIndex);
    for (int k = 0; k < length; ++k)
        gainReductionsDb[k] = stepBallisticsInline<Maths> (times, state, targetsDb[k], negative);
}

template double stepBallistics<ExactMaths> (const DetectorTimes&, GainComputerState&, double, int) noexcept;
template double stepBallistics<FastMaths> (const DetectorTimes&, GainComputerState&, double, int) noexcept;
template void stepBallistics<ExactMaths> (const DetectorTimes&, GainComputerState&, const double*, double*, int, int) noexcept;
template void stepBallistics<FastMaths> (const DetectorTimes&, GainComputerState&, const double*, double*, int, int) noexcept;
} // namespace zolvan
