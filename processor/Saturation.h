#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace zolvan
{
/** One row per "colour" index: {drive floor, even mix, unused}. */
inline constexpr std::array<std::array<double, 3>, 10> colourTable = []
{
    std::array<std::array<double, 3>, 10> rows{};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {0.4 * (double) i / 9.0, (double) i / 9.0, 0.0};
    return rows;
}();

/** Supply headroom per "railMode" index: the gain before the shaper ("16V", "24V", "60V"). */
inline constexpr std::array<double, 3> railScaleTable{1.5, 1.0, 0.4};

/** How far 10 dB of gain reduction pushes the drive up on each unit ("A" to "E"), as a fraction of the
    drive base. Distinct per unit so that each unit's saturation leans on the compression in its own way;
    "C" thickens most under heavy compression, "D" stays closest to the set drive. */
inline constexpr std::array<double, 5> unitDriveFactors{0.30, 0.20, 0.45, 0.12, 0.25};

namespace saturationTables
{
    /** {soft-clip scale s, soft-clip power p, even-term scale e, even-term power q, even-term gain G}.

        s = 1 puts the soft-clip knee at full scale. e = 1 lets the even term x^2 / sqrt (1 + x^4) bend over
        around full scale too; its slope never exceeds 2 (1/5)^(1/4) (5/6)^(3/2) = 1.017, so G = 0.4 keeps the
        even term's slope under 0.41 and leaves the curve rising at full even mix and drive. At colour "9"
        without saturation (drive 0.4) a -6 dBFS sine gets about 4 % second harmonic. Both powers are 2 so
        the shaper takes the square-root form. */
    inline constexpr std::array<double, 5> shaperConstants{1.0, 2.0, 1.0, 2.0, 0.4};

    /** {soft-clip factor, soft-clip power, soft-clip drive cap, tanh onset drive, tanh factor, tanh power,
        tanh steepness k}.

        The soft clip grows as drive^1.5 up to a drive of 0.75 (0.8 * 0.75^1.5 = 0.52); the steeper tanh
        (k = 2 halves its ceiling) joins from a drive of 0.5 and reaches 0.35 at full drive, so the odd
        nonlinearity keeps rising over the whole drive range. The two amounts add up to at most 0.87, which
        keeps a slope of at least 0.13 in the odd curve: monotonic for any input. */
    inline constexpr std::array<double, 7> shaperAmountConstants{0.8, 1.5, 0.75, 0.5, 0.7, 1.0, 2.0};
} // namespace saturationTables

/** The global waveshaper's constants, cached amounts and per-channel filter states. */
struct SaturationState
{
    std::array<double, 5> shaperConstants{};
    std::array<double, 7> shaperAmountConstants{};
    double cachedDrive = -1.0;
    double cachedColourMix = -1.0;
    double clipAmount = 0.0;
    double tanhAmount = 0.0;
    double evenAmount = 0.0;
    bool squarePowers = true;
    double dcCoeff = 0.0;

    struct EvenTermChannel
    {
        double previousEvenTerm = 0.0;
        double dcBlockerOutput = 0.0;
    };
    std::array<EvenTermChannel, 2> evenTerm{};

    struct SlewChannel
    {
        double value = 0.0;
        bool valid = false;
    };
    std::array<SlewChannel, 2> slewTracker{};

    double slewStep = 0.0;
};

/** The shaper settings that hold for a whole block. */
struct SaturationBlockSettings
{
    double colourMix = 0.0;
    double preGain = 1.0;
    double postGain = 1.0;
    double slewAmount = 0.0;
};

/** Fills the constants and the rate-dependent coefficients and forgets the cached amounts; keeps the filter
    states. Called at preparation with the base rate and before every oversampled block with its rate. */
void prepareSaturation (SaturationState& state, double rate) noexcept;

/** Clears the DC blockers and slew trackers: for when the stage is switched back in. */
void resetSaturation (SaturationState& state) noexcept;

/** One oversampled sample. A drive of 0 or less returns x untouched. */
double processSaturationSample (SaturationState& state,
                                double x,
                                double drive,
                                double colourMix,
                                int channel,
                                double preGain,
                                double postGain,
                                double slewAmount) noexcept;

/** tanh as the shaper uses it, within a few ulp of std::tanh; written in plain arithmetic so that a loop over it
    vectorises. */
double saturationTanh (double y) noexcept;

/** The colour row for a raw "colour" value (rounded, clamped to 0 … 9). */
int saturationColourRow (float colourRaw) noexcept;

/** The rail scale for a raw "railMode" value: the smoother target. */
double saturationRailScale (float railModeRaw) noexcept;

/** True when the stage has nothing to do: "saturation" at 0 and colour "Off". */
bool isSaturationStageOff (double saturation, float colourRaw) noexcept;

/** The drive for each base-rate sample: the base max(S, colour floor), raised by the held gain reduction
    (dB) by the unit's factor, but never above max(base, 0.55). With `colourPositions` (the colour row as a
    continuous value per sample, while a colour change glides) each sample takes its own floor. */
void computeDrivePerSample (double smoothedSaturation,
                            int colourRow,
                            int unit,
                            const float* grTrace,
                            float* drivePerSample,
                            int numSamples,
                            const double* colourPositions = nullptr) noexcept;

/** Colour mix and rail gains for a block, from the colour row and the smoothed rail scale R. */
SaturationBlockSettings makeSaturationBlockSettings (int colourRow, double railScale) noexcept;

/** How the block path works out the shaper's curve: `exact` gives the bits of processSaturationSample; `fast`
    runs the curve in float, twice as many samples to a vector and with cheaper square roots and divisions, and
    stays within a few float roundings of the exact path (far inside 0.001 dB). The slew limiter and the DC
    blocker run in double on both. */
enum class ShaperPrecision
{
    exact,
    fast
};

/** Shapes an oversampled block in place (channels 0 and 1 at most). Oversampled sample j of M uses the drive
    of base-rate sample floor (j N / M), N = numBaseSamples. With `colourPositions` the colour mix of each
    base-rate sample is its position / 9 instead of the settings' one. Call prepareSaturation with the
    oversampled rate first. */
void processSaturationBlock (SaturationState& state,
                             const juce::dsp::AudioBlock<float>& oversampled,
                             const SaturationBlockSettings& settings,
                             const float* drivePerSample,
                             int numBaseSamples,
                             const double* colourPositions = nullptr,
                             ShaperPrecision precision = ShaperPrecision::fast) noexcept;
} // namespace zolvan
