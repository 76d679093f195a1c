#pragma once

#include "ChannelSettings.h"
#include "FilterCoefficients.h"

#include <array>
#include <limits>

namespace zolvan
{
/** Positions in a unit's seven voicing values. */
enum DeqVoicingIndex
{
    deqVoicingQScale = 0,
    deqVoicingLfFreqFactor = 1,
    deqVoicingMfFreqFactor = 2,
    deqVoicingHfFreqFactor = 3,
    deqVoicingShelfStyle = 4, // >= 1.5: state-variable shelves, else one-pole shelves
    deqVoicingShelfQ = 5,
    deqVoicingHfRangeFactor = 6
};

using DeqUnitVoicing = std::array<double, 7>;

/** Filter types of a dynamic-EQ band. */
enum DeqFilterType
{
    deqBell = 0,
    deqOnePoleLowShelf = 1,
    deqOnePoleHighShelf = 2,
    deqSvfLowShelf = 3,
    deqSvfHighShelf = 4
};

/** One band of one channel: its settings for the block, its audio filter, its detector and its gain follower. */
struct DynamicEqBand
{
    double sampleRate = 48000.0;
    int filterType = deqBell;
    double freqHz = 1000.0, shelfQ = 0.7071, qScale = 1.0;
    double baseGainDb = 0.0, thresholdDb = -24.0, rangeDb = 0.0, ratio = 2.0, kneeInput = 0.0;
    int boosts = 1, speed = 0;

    SvfState audio{};
    double s = 0.0; // one-pole shelf state

    SvfState detector{};
    double envelope = 0.0;
    // The detector level in dB, worked out only while the envelope lies between the knee and the full
    // range, where the gain computer needs it; outside, the envelope alone decides (see Cache), and
    // this holds the last level worked out.
    double levelDb = -180.0;

    double currentGainDb = 0.0, timeAboveS = 0.0, timeBelowS = 0.0, autoReleaseS = 0.0;
    bool attacking = false, wasAbove = false;

    double envelopeCoeff = 0.0;

    // Values that only change with the block's settings, kept so that the per-sample path does
    // no tan, exp or division for them. Each is keyed on what it is derived from, so a result never
    // differs from computing it afresh.
    struct Cache
    {
        static constexpr double unset = std::numeric_limits<double>::quiet_NaN();

        double freqHz = -1.0, sampleRate = -1.0;
        double prewarp = 0.0;     // tan (pi min (f, 0.49 fs) / fs)
        double onePoleGain = 0.0; // prewarp / (1 + prewarp)
        double onePlusPrewarpSquared = 1.0;
        double inverseSampleRate = 0.0;
        int speed = -1;
        double attackCoeff = 0.0, releaseCoeff = 0.0;
        double autoReleaseS = -1.0, autoReleaseCoeff = 0.0;
        double kneeInput = -1.0, kneeWidthDb = 0.0;
        double ratio = unset, slope = 0.0;   // 1 - 1 / max (ratio, 1.0001)
        double shelfQ = unset, shelfK = 0.0; // 1 / shelfQ

        // The envelopes between which the gain computer needs the level in dB: below the first the
        // level is under the knee and the band rests, above the second it is past its full range.
        double boundsThresholdDb = unset, boundsKneeWidthDb = unset, boundsRangeDb = unset, boundsSlope = unset;
        double envelopeBelowKnee = 0.0, envelopeAtRange = std::numeric_limits<double>::infinity();

    } cache;
};

/** Three bands (LF, MF, HF) of two channels each, plus the copy that plays the old voicing out.
    The gains to publish are the `currentGainDb` of bands 0, 2 and 4 (channel 0 of LF, MF, HF). */
struct DynamicEqState
{
    // LF ch0, LF ch1, MF ch0, MF ch1, HF ch0, HF ch1
    std::array<DynamicEqBand, 6> bands{};
    std::array<DynamicEqBand, 6> crossfadeBands{};
    int crossfadeLength = 720;
    int crossfadeRemaining = 0;
    bool initialised = false;
    int unit = 4;
    bool crossfadeOnUnitChange = true;
    std::array<bool, 3> bandOff{};
    bool autoOffEnabled = true;
};

/** The voicing of unit 0..4 ("A".."E"); out-of-range units are clamped. */
const DeqUnitVoicing& getDeqUnitVoicing (int unit) noexcept;

/** What one band (0 LF, 1 MF, 2 HF) runs for a block, from its settings and the unit's voicing. */
struct DeqBandDesign
{
    bool amountIsZero = true;
    bool boosts = true;
    int speed = 0;
    int filterType = deqBell; // the bell for MF; the shelf style of the voicing for LF and HF
    double freqHz = 1000.0;   // voiced and held to 10 .. 22000 Hz
    double rangeDb = 0.0;     // signed: negative for a cut, 0 while the amount is 0
    double thresholdDb = 6.0;
    double qScale = 1.0; // the bell's Q scale
    double shelfQ = 0.7071;
};

/** The block update's reading of one band's settings; the display draws the bands with it. */
DeqBandDesign designDynamicEqBand (int band, const DeqBandSettings& settings, const DeqUnitVoicing& voicing) noexcept;

/** The bell's Q for a gain: the Q table interpolated at |gainDb|, times scale. */
double dynamicEqQForGain (double gainDb, double scale) noexcept;

/** `computeSvfCoefficients` as the audio path designs it, with the prewarped frequency
    tan (pi min (f, 0.49 fs) / fs) already known, 10^x taken as e^x and the divisions arranged to run
    side by side; the coefficients agree with the shared design to a few ulp. */
void computeSvfCoefficientsPrewarped (double gainDb, double prewarp, double q, int filterType, SvfCoefficients& out) noexcept;

/** Whether a band's detector listens to the external side chain. scDest is the `ScDest` index. */
bool deqBandUsesExternalKey (bool sidechainPresent, bool scSourceExternal, int scDest, bool bandSourceExternal) noexcept;

/** Sample rate, cleared states, gain at rest, initial automatic release, design caches invalidated. */
void prepareDynamicEqBand (DynamicEqBand& band, double sampleRate) noexcept;

/** The whole state for a new sample rate: filter types, bands, crossfade copies and counters. */
void prepareDynamicEq (DynamicEqState& state, double sampleRate) noexcept;

/** Once per block per set, before the samples; a unit change starts the 15 ms crossfade (one that
    arrives while a crossfade runs is taken up when it has ended). With `singleChannel` (a set of a
    dual layout) only the channel-0 bands carry audio; the channel-1 bands are held at rest. */
void updateDynamicEq (DynamicEqState& state, const DeqBandSettings& lf, const DeqBandSettings& mf, const DeqBandSettings& hf, int unit, bool singleChannel = false) noexcept;

/** Brings the values derived from the bands' settings up to date; updateDynamicEq does it, and a caller that
    changes a band's settings itself calls it before the next sample. */
void refreshDynamicEqSettings (DynamicEqState& state) noexcept;

/** One sample of one band: x is the audio, detectorInput what its detector hears. */
double processDynamicEqBand (DynamicEqBand& band, double x, double detectorInput) noexcept;

/** Every band off and no crossfade running: the set passes its input unchanged, and stays so
    until the next updateDynamicEq. */
bool isDynamicEqAtRest (const DynamicEqState& state) noexcept;

/** Both channels of a linked set over n samples in place: x0 and x1 the two channels, ext0 and ext1 their
    external keys; the crossfade advances once per sample. */
void processDynamicEqLinkedBlock (DynamicEqState& state, double* x0, double* x1, const double* ext0, const double* ext1, int n, bool lfExternal, bool mfExternal, bool hfExternal) noexcept;

/** Channel 0 of two sets (the two sets of a dual layout, whose sets carry one channel each) over n samples
    in place, x0 and ext0 the first's audio and key, x1 and ext1 the second's; side by side where the two
    sets' crossfades and bands allow. One set may be given as both, with the same arrays. */
void processDynamicEqTwoSetsBlock (DynamicEqState& first, DynamicEqState& second, double* x0, double* x1, const double* ext0, const double* ext1, int n, const std::array<bool, 3>& firstExternal, const std::array<bool, 3>& secondExternal) noexcept;

/** Copies one band's detector and gain follower (not its filter states). */
void copyDynamicEqBandDetector (DynamicEqBand& destination, const DynamicEqBand& source) noexcept;

/** Copies each band's detector and gain follower (not its filter states) from one channel to another. */
void copyDynamicEqDetectorState (DynamicEqState& destination, int destinationChannel, const DynamicEqState& source, int sourceChannel) noexcept;

/** The constant tables, exposed for their property tests. */
namespace deqTables
{
    inline constexpr int qPoints = 5, autoReleasePoints = 7, kneePoints = 4;
    const std::array<double, 10>& qTable() noexcept;
    const std::array<double, 5>& speedTimesMs() noexcept;
    const std::array<double, 14>& autoReleaseTable() noexcept;
    const std::array<double, 8>& kneeTable() noexcept;

    /** The release time in seconds after `timeAboveS` above the threshold. */
    double autoReleaseFor (double timeAboveS) noexcept;

    /** The knee width in dB at a knee input. */
    double kneeWidthFor (double kneeInput) noexcept;
} // namespace deqTables
} // namespace zolvan
