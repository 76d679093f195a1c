#pragma once

#include "../processor/DynamicEq.h"
#include "../processor/FilterCoefficients.h"

#include <array>

namespace zolvan
{
class ZolvanProcessor;

/** The rate the display computes its curves at: the processor's, or 48 kHz while it reports none. */
double displaySampleRate (const ZolvanProcessor& processor) noexcept;

/** The highest frequency a curve is drawn at: 20 kHz, or just below half of a lower rate, where
    the filters' responses end. */
double highestCurveFrequency (double sampleRate) noexcept;

/** The compression curve of one channel set, with its parameters read once for a paint. */
struct CompressionCurve
{
    int ratioIndex = 2;
    int unit = 4;
    double thresholdDb = 0.0; // the set's threshold plus 10 dB, as the audio path passes it
    double grLimitKnob = 0.0;

    static CompressionCurve ofSet (const ZolvanProcessor& processor, int set);

    /** The gain reduction (dB) at an input level (dB): the processor's static curve and GR limit. */
    double reductionDb (double levelDb) const noexcept;
};

/** |N / D| squared of a biquad at a frequency. */
double biquadMagnitudeSquared (const BiquadCoefficients& c, double freqHz, double sampleRate) noexcept;

/** The side-chain high-pass and equaliser of one set, designed as the processor designs them. */
struct SidechainEqCurve
{
    double sampleRate = 48000.0;
    bool highPassOn = false;
    BiquadCoefficients highPass{};
    std::array<bool, 4> active{};
    std::array<BiquadCoefficients, 4> bands{};
    std::array<double, 4> freqHz{}; // where each band runs (its range, below 0.49 of the rate)
    std::array<double, 4> gainDb{}; // each band's gain as it runs (+-12 dB)
    std::array<double, 4> q{};      // the "scEqQ" values as set

    static SidechainEqCurve ofSet (const ZolvanProcessor& processor, int set, double sampleRate);

    /** The summed response (dB) at a frequency below half the rate. */
    double responseDb (double atHz) const noexcept;
};

/** The exact magnitude of one dynamic-EQ band (filter type 0 bell, 1 and 2 one-pole shelves,
    3 and 4 state-variable shelves) at a fixed gain, at `atHz`. */
double dynamicEqBandMagnitude (int bandType, double gainDb, double freqHz, double q, double atHz, double sampleRate) noexcept;

/** The three dynamic-EQ bands of one set, each at its full range, as the processor voices them. */
struct DynamicEqCurve
{
    double sampleRate = 48000.0;
    std::array<DeqBandDesign, 3> bands{};
    std::array<DeqBandSettings, 3> settings{}; // the parameter values, for the handles

    static DynamicEqCurve ofSet (const ZolvanProcessor& processor, int set, double sampleRate);

    /** The magnitude (linear) of band 0..2 at its full range. */
    double bandMagnitude (int band, double atHz) const noexcept;

    /** The summed response (dB) of the three bands at their full range. */
    double responseDb (double atHz) const noexcept;
};
} // namespace zolvan
