#pragma once

#include "ChannelSettings.h"
#include "DetectorBallistics.h"
#include "FastMath.h"
#include "FilterCoefficients.h"

#include <array>

namespace zolvan
{
/** One static-curve entry: knee centre (dB relative to the threshold), knee width (dB) and
    ratio (the effective ratio for a positive choice, 1/ratio for a negative one). */
struct CurveEntry
{
    double offsetDb = 0.0;
    double kneeDb = 0.0;
    double ratio = 1.0;
};

inline constexpr int numCharacterUnits = 5;
inline constexpr int numRatioChoices = 11;

using CurveTable = std::array<std::array<CurveEntry, numRatioChoices>, numCharacterUnits>;

/** Per unit five {offsetDb, kneeDb, ratio} triples; the first, third and fifth anchor the ratios 2, 4 and 10. */
using CurveAnchors = std::array<std::array<double, 15>, numCharacterUnits>;

/** The anchor table of units "A" to "E" (unit "E" derived from its anchor knee). */
const CurveAnchors& getCurveAnchors() noexcept;

/** Threshold, knee width and slope of the second soft knee on the gain reduction, then the unit-E anchor knee. */
const std::array<double, 4>& getCurveShapeConstants() noexcept;

/** Growth of the effective ratio per dB of gain reduction, the reduction where growth starts, the ratio floor. */
const std::array<double, 3>& getRatioGrowthConstants() noexcept;

/** GR-limit constants: limit (dB) at knob 0, limit (dB) at knob 100, knee width (dB), slope scale. */
const std::array<double, 4>& getGrLimitConstants() noexcept;

/** Fills the 5 x 11 curve table from the anchors; called once. */
const CurveTable* buildCurveTable() noexcept;

/** The read-only curve table (built by the first call, which module loading makes). */
const CurveTable& getCurveTable() noexcept;

/** Quadratic soft knee of slope `slope` above `threshold`, identity below; never below 0. */
double softKneeGain (double x, double threshold, double knee, double slope) noexcept;

/** Gain reduction (dB) of a positive-ratio entry for an overshoot over the threshold. */
double positiveRatioCurve (double overshootDb, double offsetDb, double kneeDb, double ratio) noexcept;

/** Static gain reduction (dB); unit is clamped to 0..4 and ratioIndex to 0..10. */
double lookupStaticCurve (double levelDb, int ratioIndex, int unit, double thresholdDb) noexcept;

/** The GR limit (dB) of a "grLimit" knob position 0..100. */
double grLimitToDb (double knob) noexcept;

/** The slope above the GR limit: limits below 2 dB are proportionally harder. */
double grLimitSlope (double limitDb) noexcept;

/** One detector channel: pre-filter, two-times interpolator and mean square. */
struct DetectorChannelState
{
    // Pre-filter, transposed direct form II.
    double preFilterZ1 = 0.0;
    double preFilterZ2 = 0.0;

    // First-order all-pass sections: {previous input, previous output}.
    std::array<std::array<double, 2>, 2> branchA{};
    std::array<double, 2> branchB{};
    double previousBranchB = 0.0;

    double meanSquare = 0.0;
};

/** The 200 Hz low-pass of the Selective mode, transposed direct form II. */
struct SelectiveLowPass
{
    BiquadCoefficients coefficients;
    double z1 = 0.0;
    double z2 = 0.0;
};

/** The level detector of one channel set: two detector channels sharing one envelope. */
struct DetectorLevelState
{
    bool preFilterEnabled = true;
    int envelopeTaps = 2;

    std::array<DetectorChannelState, 2> channels{};

    double envelope = 0.0;     // Off and Blanket smoothing
    double slowEnvelope = 0.0; // 8 ms (Selective)
    double fastEnvelope = 0.0; // 0.3 ms (Selective)
    double previousSecondValue = 0.0;

    std::array<SelectiveLowPass, 2> selectiveLowPass{};

    // Smoothing coefficients at twice the sample rate, and their squares.
    double coefficientRate = -1.0;
    double k20 = 0.0, k8 = 0.0, k03 = 0.0;
    double k20Squared = 0.0, k8Squared = 0.0, k03Squared = 0.0;
};

/** Clears the detector, designs its 200 Hz low-passes and its smoothing coefficients for `sampleRate`. */
void resetDetectorLevel (DetectorLevelState& state, double sampleRate) noexcept;

/** Linear detector level (>= 0) of one sample; lowThd 0 Off, 1 Blanket, 2 Selective; detMode 0 Peak, 1 RMS.
    With singleChannel the second input is ignored and channel 1 mirrors channel 0. */
double measureDetectorLevel (DetectorLevelState& state, double x0, double x1, int lowThd, double sampleRate, int detMode, bool singleChannel) noexcept;

/** The levels of `numSamples` consecutive samples, exactly as that many calls of measureDetectorLevel
    would give them; `x1` is not read with singleChannel. */
void measureDetectorLevels (DetectorLevelState& state, const double* x0, const double* x1, double* levels, int numSamples, int lowThd, double sampleRate, int detMode, bool singleChannel) noexcept;

/** Two channel sets, each run on its first channel (as measureDetectorLevels with singleChannel),
    side by side; both sets with these lowThd and detMode settings. */
void measureDetectorLevelsOfTwoSets (DetectorLevelState& a, DetectorLevelState& b, const double* xa, const double* xb, double* levelsA, double* levelsB, int numSamples, int lowThd, double sampleRate, int detMode) noexcept;

/** Everything the gain computer of one channel set keeps between samples. */
struct CompressorState
{
    DetectorTimes times;
    GainComputerState gainComputer;
    DetectorLevelState level;

    /** The detector part of the channel-set reset at preparation: times for `sampleRate`,
        followers cleared, level detector cleared and designed. Also builds the constant tables. */
    void prepare (double sampleRate) noexcept;
};

/** The static curve and the GR limit (on while grLimitKnob is above 0.5) for a level in dB, as the
    gain computer runs them; writes how much the GR limit held back. The display draws with it. */
double limitedStaticCurve (double levelDb, int ratioIndex, double grLimitKnob, int unit, double thresholdDb, double& grLimitAmountDb) noexcept;

/** The static part of one sample of the gain computer: the curve and the GR limit for a detector
    level (linear), without the ballistics. Writes how much the GR limit held back. */
double staticGainReduction (const ChannelSettings& settings, double level, int unit, double thresholdDb, double& grLimitAmountDb) noexcept;

/** staticGainReduction over a run of detector levels, with the logarithms of `Maths` (ExactMaths
    gives staticGainReduction's results bit for bit); levels under the knee skip the logarithms. */
template <typename Maths>
void staticGainReductions (const ChannelSettings& settings, int unit, double thresholdDb, const double* levels, double* targets, double* held, int length) noexcept;

/** A detector level (linear) at or below which staticGainReduction is exactly 0 with nothing held
    by the GR limit: the start of the curve's knee, with a margin for rounding. Lets a quiet passage
    skip the curve's logarithms. */
double levelBelowTheKnee (int ratioIndex, int unit, double thresholdDb) noexcept;

/** One sample of the gain computer: returns the smoothed gain reduction (dB) and writes into
    grLimitAmountDb how much the GR limit held back (0 with the limit off). thresholdDb is the
    set's threshold plus 10 dB. */
double computeGainReduction (CompressorState& state,
                             const ChannelSettings& settings,
                             double x0,
                             double x1,
                             int unit,
                             double thresholdDb,
                             double& grLimitAmountDb,
                             bool singleChannel) noexcept;
} // namespace zolvan
