#pragma once

#include "FastMath.h"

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
double programDependentAttackCoeff (const DetectorTimes& times, double targetDb) noexcept;

/** One sample of the ballistics: smooths the target gain reduction (dB, after the GR limit)
    by the stored release mode and returns the smoothed gain reduction. */
template <typename Maths = ExactMaths>
double stepBallistics (const DetectorTimes& times, GainComputerState& state, double targetDb, int ratioIndex) noexcept;

/** stepBallistics over a run of targets: writes each sample's smoothed gain reduction (dB). */
template <typename Maths>
void stepBallistics (const DetectorTimes& times, GainComputerState& state, const double* targetsDb, double* gainReductionsDb, int length, int ratioIndex) noexcept;
} // namespace zolvan
