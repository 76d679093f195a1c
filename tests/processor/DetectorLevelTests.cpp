#include "support/CompressorTestSignals.h"

#include "processor/GainComputer.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <complex>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
constexpr int detPeak = static_cast<int> (DetMode::peak);
constexpr int detRms = static_cast<int> (DetMode::rms);
constexpr int lowThdOff = static_cast<int> (LowThd::off);
constexpr int lowThdBlanket = static_cast<int> (LowThd::blanket);
constexpr int lowThdSelective = static_cast<int> (LowThd::selective);

/** Magnitude of the detector's fixed pre-filter at a frequency. */
double preFilterMagnitude (double freqHz, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * freqHz / sampleRate);
    const auto z2 = z1 * z1;
    const auto num = 1.0712477858363703 + 0.7563022635053869 * z1 + 0.06431080025137609 * z2;
    const auto den = 1.0 + 0.7899175761750619 * z1 + 0.10194327341807151 * z2;
    return std::abs (num / den);
}

class DetectorAtRate : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (DetectorAtRate, rmsReadsTheAmplitudeOfASine)
{
    const auto fs = GetParam();
    for (const auto f : {100.0, 1000.0, 8000.0})
        for (const auto lowThd : {lowThdOff, lowThdBlanket, lowThdSelective})
        {
            const auto stats = detectorLevelStats ([&] (int n)
                                                   { return sine (0.5, f, fs, n); },
                                                   lowThd, detRms, fs);
            EXPECT_NEAR (gainToDb (stats.mean() / 0.5), 0.0, 0.05) << f << " Hz, low THD " << lowThd;
        }
}

TEST_P (DetectorAtRate, peakReadsTheRectifiedMeanThroughThePreFilter)
{
    // "Peak" averages the magnitude of the two-times interpolated, pre-filtered signal: a sine
    // reads 2/pi of its amplitude times the pre-filter's gain, a constant reads itself. High
    // notes read slightly low: the straight lines between the half-sample points cut the arcs.
    const auto fs = GetParam();
    for (const auto f : {100.0, 1000.0, 6000.0})
    {
        const auto stats = detectorLevelStats ([&] (int n)
                                               { return sine (0.5, f, fs, n); },
                                               lowThdBlanket, detPeak, fs);
        const auto expected = 0.5 * 2.0 / std::numbers::pi * preFilterMagnitude (f, fs);
        EXPECT_NEAR (gainToDb (stats.mean() / expected), 0.0, 0.2) << f << " Hz";
    }

    const auto dc = detectorLevelStats ([] (int)
                                        { return -0.25; },
                                        lowThdBlanket, detPeak, fs);
    EXPECT_NEAR (dc.mean(), 0.25, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, DetectorAtRate, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (DetectorLevel, peakAndRmsDifferByTheWaveform)
{
    // A sine reads pi/2 (3.9 dB) higher in RMS than in Peak; a constant sqrt 2 (3 dB) higher.
    const auto fs = 48000.0;
    const auto tone = [&] (int n)
    { return sine (0.3, 200.0, fs, n); };
    const auto sineRatio = detectorLevelStats (tone, lowThdBlanket, detRms, fs).mean() / detectorLevelStats (tone, lowThdBlanket, detPeak, fs).mean();
    EXPECT_NEAR (gainToDb (sineRatio), gainToDb (std::numbers::pi / 2.0 / preFilterMagnitude (200.0, fs)), 0.1);

    const auto constant = [] (int)
    { return 0.3; };
    const auto dcRatio = detectorLevelStats (constant, lowThdBlanket, detRms, fs).mean() / detectorLevelStats (constant, lowThdBlanket, detPeak, fs).mean();
    EXPECT_NEAR (dcRatio, std::numbers::sqrt2, 1e-6);
}

TEST (DetectorLevel, silenceReadsZero)
{
    for (const auto detMode : {detPeak, detRms})
        for (const auto lowThd : {lowThdOff, lowThdBlanket, lowThdSelective})
            EXPECT_EQ (detectorLevelStats ([] (int)
                                           { return 0.0; },
                                           lowThd, detMode, 48000.0)
                           .maximum,
                       0.0);
}

TEST (DetectorLevel, lowThdSmoothsTheRippleOfLowNotes)
{
    // A 60 Hz tone: the 0.3 ms smoothing of "Off" follows the waveform; "Blanket" (8 ms) holds
    // the level far steadier. "Selective" weighs the slow envelope by the low-passed share of
    // each sample, which leaves the fast one in charge near the low-passed zero crossings:
    // it lands in between.
    const auto fs = 48000.0;
    const auto tone = [&] (int n)
    { return sine (0.5, 60.0, fs, n); };
    const auto ripple = [&] (int lowThd)
    {
        const auto s = detectorLevelStats (tone, lowThd, detPeak, fs, 0.5, 0.1);
        return (s.maximum - s.minimum) / s.mean();
    };

    const auto rippleOff = ripple (lowThdOff);
    EXPECT_GT (rippleOff, 1.0);
    EXPECT_LT (ripple (lowThdBlanket), rippleOff / 5.0);
    EXPECT_LT (ripple (lowThdSelective), 0.6 * rippleOff);
    EXPECT_GT (ripple (lowThdSelective), ripple (lowThdBlanket));
}

TEST (DetectorLevel, selectiveKeepsHighNotesFast)
{
    // A 4 kHz burst from silence: "Selective" rises with the fast envelope like "Off", "Blanket"
    // takes the 8 ms smoothing. Time to reach 90 % of the settled level:
    const auto fs = 48000.0;
    const auto riseTimeMs = [&] (int lowThd)
    {
        const auto settled = detectorLevelStats ([&] (int n)
                                                 { return sine (0.5, 4000.0, fs, n); },
                                                 lowThd, detPeak, fs)
                                 .mean();
        DetectorLevelState state;
        resetDetectorLevel (state, fs);
        for (int n = 0; n < static_cast<int> (fs); ++n)
            if (measureDetectorLevel (state, sine (0.5, 4000.0, fs, n), 0.0, lowThd, fs, detPeak, true) >= 0.9 * settled)
                return 1000.0 * n / fs;
        return 1e9;
    };

    EXPECT_LT (riseTimeMs (lowThdOff), 1.0);
    EXPECT_LT (riseTimeMs (lowThdSelective), 1.5);
    EXPECT_GT (riseTimeMs (lowThdBlanket), 10.0);
}

TEST (DetectorLevel, linkedChannelsFollowTheLouderAndASingleChannelIgnoresTheSecond)
{
    const auto fs = 48000.0;
    const auto run = [&] (auto x0, auto x1, bool single)
    {
        DetectorLevelState state;
        resetDetectorLevel (state, fs);
        double level = 0.0;
        for (int n = 0; n < 9600; ++n)
            level = measureDetectorLevel (state, x0 (n), x1 (n), lowThdSelective, fs, detPeak, single);
        return level;
    };
    const auto loud = [&] (int n)
    { return sine (0.8, 440.0, fs, n); };
    const auto soft = [&] (int n)
    { return sine (0.2, 3000.0, fs, n + 7); };
    const auto noise = [] (int n)
    { return std::sin (n * 12.9898) * 0.9; };

    const auto loudAlone = run (loud, loud, true);
    EXPECT_NEAR (run (loud, soft, false), loudAlone, 0.02 * loudAlone);
    EXPECT_NEAR (run (soft, loud, false), loudAlone, 0.02 * loudAlone);
    EXPECT_EQ (run (loud, noise, true), loudAlone);
    EXPECT_EQ (run (loud, soft, true), loudAlone);
}

TEST (DetectorLevel, switchingToRmsContinuesTheRunningAverage)
{
    const auto fs = 48000.0;
    DetectorLevelState state;
    resetDetectorLevel (state, fs);
    int n = 0;
    for (; n < 24000; ++n)
        measureDetectorLevel (state, sine (0.5, 1000.0, fs, n), 0.0, lowThdOff, fs, detPeak, true);

    // The mean square kept running under "Peak": 2 ms after the switch the RMS reading is the
    // amplitude, where an average restarted from zero would still read some 10 dB low.
    double level = 0.0;
    for (const auto end = n + 96; n < end; ++n)
        level = measureDetectorLevel (state, sine (0.5, 1000.0, fs, n), 0.0, lowThdOff, fs, detRms, true);
    EXPECT_NEAR (gainToDb (level / 0.5), 0.0, 0.3);
}

TEST (DetectorLevel, smoothingFollowsTheSampleRate)
{
    DetectorLevelState state;
    resetDetectorLevel (state, 48000.0);
    EXPECT_EQ (state.coefficientRate, 96000.0);
    const auto k8At48 = state.k8;

    measureDetectorLevel (state, 0.1, 0.1, lowThdBlanket, 96000.0, detPeak, false);
    EXPECT_EQ (state.coefficientRate, 192000.0);
    EXPECT_NEAR (state.k8, std::exp (-1.0 / (192000.0 * 0.008)), 1e-15);
    EXPECT_GT (state.k8, k8At48);
    EXPECT_NEAR (state.k20Squared, state.k20 * state.k20, 1e-15);
}

TEST (DetectorLevel, twoSetsSideBySideMeasureWhatEachMeasuresAlone)
{
    // The dual layouts run the detectors of both sets in one pass; each set must read, to the
    // bit, what it reads on its own, and keep the same state for the runs that follow.
    const auto fs = 44100.0;
    std::vector<double> a (700), b (700);
    for (size_t n = 0; n < a.size(); ++n)
    {
        a[n] = sine (0.7, 90.0, fs, (int) n) + 0.2 * std::sin ((double) n * 12.9898);
        b[n] = sine (0.3, 5000.0, fs, (int) n + 3);
    }

    for (const auto detMode : {detPeak, detRms})
        for (const auto lowThd : {lowThdOff, lowThdBlanket, lowThdSelective})
        {
            DetectorLevelState aloneA, aloneB, jointA, jointB;
            for (auto* s : {&aloneA, &aloneB, &jointA, &jointB})
                resetDetectorLevel (*s, fs);

            std::vector<double> levelA (a.size()), levelB (a.size()), jointLevelA (a.size()), jointLevelB (a.size());
            // Uneven runs, so the state carried from one run to the next is compared too.
            for (size_t start = 0, run = 1; start < a.size(); start += run, run = run * 3 % 97 + 1)
            {
                const auto n = (int) std::min (run, a.size() - start);
                measureDetectorLevels (aloneA, &a[start], &a[start], &levelA[start], n, lowThd, fs, detMode, true);
                measureDetectorLevels (aloneB, &b[start], &b[start], &levelB[start], n, lowThd, fs, detMode, true);
                measureDetectorLevelsOfTwoSets (jointA, jointB, &a[start], &b[start], &jointLevelA[start], &jointLevelB[start], n, lowThd, fs, detMode);
            }
            EXPECT_EQ (jointLevelA, levelA) << "detMode " << detMode << " lowThd " << lowThd;
            EXPECT_EQ (jointLevelB, levelB) << "detMode " << detMode << " lowThd " << lowThd;
        }
}
