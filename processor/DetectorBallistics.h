#pragma once

#include "FastMath.h"
#include "Parameters.h"

#include <algorithm>
#include <array>

namespace zolvan
{
/** Auto 2 fast release (s), Auto 2 slow release (s), Auto 2 fast weight,
    Auto fast release (s), Auto slow release (s), Auto fast weight. */
const std::array<double, 6>& getDetectorTimeConstants() noexcept;

/** The per-set time constants of the ballistics, refreshed once per block. */
struct DetectorTimes
{
    double sampleRate = 48000.0;
    double attackKnob = 0.5;
    double releaseKnob = 0.5;
    double attackMs = 0.0;
    double inverseAttackSamples = 0.0; // 1 / (attackMs in samples); 0 for an instant attack
    double releaseCoeff = 0.0;
    double auto2FastCoeff = 0.0;
    double auto2SlowCoeff = 0.0;
    double autoFastCoeff = 0.0;
    double autoSlowCoeff = 0.0;
    double auto2FastWeight = 0.3;
    double autoFastWeight = 0.31;

    /** Per-sample decay of the negative-ratio catch-up (40 ms), cached with the rate. */
    double catchUpCoeff = 0.0;
};

/** The smoothed gain reduction and the two followers of the automatic release modes. */
struct GainComputerState
{
    double gainReductionDb = 0.0;
    double autoFastDb = 0.0;
    double autoSlowDb = 0.0;
    int releaseMode = 0; // ReleaseMode index: 0 Manual, 1 Auto, 2 Auto 2
};

/** exp (-1 / samples): the one-pole coefficient of a time constant given in samples; 0 for no time at all. */
double onePoleCoefficient (double timeConstantSamples) noexcept;

/** Recomputes every coefficient of `times` from its sample rate and knob positions. */
void recomputeDetectorTimes (DetectorTimes& times) noexcept;

/** Once per block: clamps the knobs to 0..1, stores them and recomputes the times. */
void updateDetectorTimes (DetectorTimes& times, double attackKnob, double releaseKnob) noexcept;

/** Once per block, after `updateDetectorTimes`: adopts the set's release mode; on a change both
    automatic followers restart from the gain reduction in force, so the switch does not jump. */
void updateReleaseMode (GainComputerState& state, int releaseMode) noexcept;

/** The program-dependent attack coefficient for a target gain reduction g (dB): the time is
    twice the knob's time at g = 0 and falls towards it as g grows. */
template <typename Maths = ExactMaths>
double programDependentAttackCoeff (const DetectorTimes& times, double targetDb) noexcept
{
    // exp (-1 / ((1 + exp (-g / 6)) T)), with 1 / T from the block, so a rising sample divides once.
    constexpr double minusOneSixth = -1.0 / 6.0;
    if (! (times.inverseAttackSamples > 0.0))
        return 0.0;
    return Maths::exp (-times.inverseAttackSamples / (1.0 + Maths::exp (std::max (targetDb, 0.0) * minusOneSixth)));
}

/** Whether the ratio choice is a negative one, whose reduction the ballistics let catch up. */
bool isNegativeRatio (int ratioIndex) noexcept;

/** Beyond this excess of the gain reduction over its target a negative ratio's reduction catches up. */
inline constexpr double catchUpMarginDb = 6.0;

/** programDependentAttackCoeff of each target of a run; the fast maths run four targets to a
    vector where the processor has AVX2, with the scalar form's bits. */
template <typename Maths>
void programDependentAttackCoeffs (const DetectorTimes& times, const double* targetsDb, double* coeffs, int length) noexcept;

/** 10^(-gr / 20) of each gain reduction (dB) of a run, as one exponential; exactly 1 where nothing is
    reduced. The fast maths run four to a vector where the processor has AVX2. */
template <typename Maths>
void reductionGains (const double* gainReductionsDb, double* gains, int length) noexcept;

/** One sample of the ballistics with the attack coefficient from `attackCoeff`, called only when
    the sample rises. */
template <typename AttackCoeff>
double stepBallisticsWith (const DetectorTimes& times, GainComputerState& state, double targetDb, bool negativeRatio, AttackCoeff&& attackCoeff) noexcept
{
    const auto g = targetDb;
    // The state's chain from sample to sample is one multiply and one add; the target's share is
    // worked out beside it.
    const auto follow = [] (double current, double target, double coeff)
    { return current * coeff + target * (1.0 - coeff); };

    if (state.releaseMode == static_cast<int> (ReleaseMode::autoRelease) || state.releaseMode == static_cast<int> (ReleaseMode::auto2))
    {
        const auto isAuto2 = state.releaseMode == static_cast<int> (ReleaseMode::auto2);
        const auto fastCoeff = isAuto2 ? times.auto2FastCoeff : times.autoFastCoeff;
        const auto slowCoeff = isAuto2 ? times.auto2SlowCoeff : times.autoSlowCoeff;
        const auto weight = isAuto2 ? times.auto2FastWeight : times.autoFastWeight;

        // Both followers of Auto 2 may rise in the same sample; their attack coefficient is the same.
        state.autoFastDb = follow (state.autoFastDb, g, g > state.autoFastDb ? attackCoeff() : fastCoeff);
        state.autoSlowDb = follow (state.autoSlowDb, g, isAuto2 && g > state.autoSlowDb ? attackCoeff() : slowCoeff);
        state.gainReductionDb = (1.0 - weight) * state.autoSlowDb + weight * state.autoFastDb;
    }
    else
    {
        state.gainReductionDb = follow (state.gainReductionDb, g, g > state.gainReductionDb ? attackCoeff() : times.releaseCoeff);
    }

    // A negative ratio makes the target fall steeply as the input rises; a release at the
    // knob's speed would then hold far more reduction than the programme asks for.
    if (negativeRatio)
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

/** stepBallistics inline, for a run's loop: the ratio's sign from isNegativeRatio once per run. Only a
    rising sample works out its attack coefficient. */
template <typename Maths>
double stepBallisticsInline (const DetectorTimes& times, GainComputerState& state, double targetDb, bool negativeRatio) noexcept
{
    double attack = -1.0;
    return stepBallisticsWith (times, state, targetDb, negativeRatio, [&]
                               {
                                   if (attack < 0.0)
                                       attack = programDependentAttackCoeff<Maths> (times, targetDb);
                                   return attack; });
}

/** One sample of the ballistics: smooths the target gain reduction (dB, after the GR limit)
    by the stored release mode and returns the smoothed gain reduction. */
template <typename Maths = ExactMaths>
double stepBallistics (const DetectorTimes& times, GainComputerState& state, double targetDb, int ratioIndex) noexcept;

/** stepBallistics over a run of targets: writes each sample's smoothed gain reduction (dB). */
template <typename Maths>
void stepBallistics (const DetectorTimes& times, GainComputerState& state, const double* targetsDb, double* gainReductionsDb, int length, int ratioIndex) noexcept;
} // namespace zolvan
