#include "DetectorBallistics.h"

#include "Parameters.h"
#include "ValueTexts.h"

#include <algorithm>
#include <cmath>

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

    // The excess of the gain reduction over its target, beyond 6 dB, decays with 40 ms.
    constexpr double catchUpSeconds = 0.04;
    constexpr double catchUpMarginDb = 6.0;

    // A non-finite knob (a broken automation value) reads as the end of travel, so the
    // coefficients never turn into NaN on the audio thread.
    double clampKnob (double x) noexcept { return x >= 0.0 ? (x <= 1.0 ? x : 1.0) : 0.0; }

    double follow (double current, double target, double coeff) noexcept { return target + (current - target) * coeff; }
} // namespace

const std::array<double, 6>& getDetectorTimeConstants() noexcept { return detectorTimeConstants; }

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

template <typename Maths>
double programDependentAttackCoeff (const DetectorTimes& times, double targetDb) noexcept
{
    // exp (-1 / ((1 + exp (-g / 6)) T)), with 1 / T from the block, so a rising sample divides once.
    constexpr double minusOneSixth = -1.0 / 6.0;
    if (! (times.inverseAttackSamples > 0.0))
        return 0.0;
    return Maths::exp (-times.inverseAttackSamples / (1.0 + Maths::exp (std::max (targetDb, 0.0) * minusOneSixth)));
}

template <typename Maths>
double stepBallistics (const DetectorTimes& times, GainComputerState& state, double targetDb, int ratioIndex) noexcept
{
    const auto g = targetDb;

    if (state.releaseMode == static_cast<int> (ReleaseMode::autoRelease) || state.releaseMode == static_cast<int> (ReleaseMode::auto2))
    {
        const auto isAuto2 = state.releaseMode == static_cast<int> (ReleaseMode::auto2);
        const auto fastCoeff = isAuto2 ? times.auto2FastCoeff : times.autoFastCoeff;
        const auto slowCoeff = isAuto2 ? times.auto2SlowCoeff : times.autoSlowCoeff;
        const auto weight = isAuto2 ? times.auto2FastWeight : times.autoFastWeight;

        // Both followers of Auto 2 may rise in the same sample; their attack coefficient is the same.
        double attack = -1.0;
        const auto attackCoeff = [&]
        {
            if (attack < 0.0)
                attack = programDependentAttackCoeff<Maths> (times, g);
            return attack;
        };

        state.autoFastDb = follow (state.autoFastDb, g, g > state.autoFastDb ? attackCoeff() : fastCoeff);
        state.autoSlowDb = follow (state.autoSlowDb, g, isAuto2 && g > state.autoSlowDb ? attackCoeff() : slowCoeff);
        state.gainReductionDb = (1.0 - weight) * state.autoSlowDb + weight * state.autoFastDb;
    }
    else
    {
        const auto coeff = g > state.gainReductionDb ? programDependentAttackCoeff<Maths> (times, g) : times.releaseCoeff;
        state.gainReductionDb = follow (state.gainReductionDb, g, coeff);
    }

    // A negative ratio makes the target fall steeply as the input rises; a release at the
    // knob's speed would then hold far more reduction than the programme asks for.
    const auto ratio = ratioValues[static_cast<size_t> (std::clamp (ratioIndex, 0, static_cast<int> (ratioValues.size()) - 1))];
    if (ratio < 0.0)
    {
        const auto excess = state.gainReductionDb - g;
        if (excess > catchUpMarginDb)
        {
            const auto caught = (g + catchUpMarginDb) + (excess - catchUpMarginDb) * times.catchUpCoeff;
            if (caught < state.gainReductionDb || caught > state.gainReductionDb)
            {
                state.gainReductionDb = caught;
                state.autoFastDb = caught;
                state.autoSlowDb = caught;
            }
        }
    }

    return state.gainReductionDb;
}

template <typename Maths>
void stepBallistics (const DetectorTimes& times, GainComputerState& state, const double* targetsDb, double* gainReductionsDb, int length, int ratioIndex) noexcept
{
    for (int k = 0; k < length; ++k)
        gainReductionsDb[k] = stepBallistics<Maths> (times, state, targetsDb[k], ratioIndex);
}

template double programDependentAttackCoeff<ExactMaths> (const DetectorTimes&, double) noexcept;
template double programDependentAttackCoeff<FastMaths> (const DetectorTimes&, double) noexcept;
template double stepBallistics<ExactMaths> (const DetectorTimes&, GainComputerState&, double, int) noexcept;
template double stepBallistics<FastMaths> (const DetectorTimes&, GainComputerState&, double, int) noexcept;
template void stepBallistics<ExactMaths> (const DetectorTimes&, GainComputerState&, const double*, double*, int, int) noexcept;
template void stepBallistics<FastMaths> (const DetectorTimes&, GainComputerState&, const double*, double*, int, int) noexcept;
} // namespace zolvan
