/*
 * Builds the display's curves from a processor's current settings by calling the same design
 * functions the audio path uses. Each ofSet reads one channel set's settings once through
 * readChannelSettings. It then designs that set's filters or keeps its compression parameters in a
 * small struct. A paint queries that struct point by point for a response in dB. displaySampleRate
 * gives the rate those designs use, and highestCurveFrequency gives the top of the frequency axis.
 */
#include "DisplayCurves.h"

#include "../processor/GainComputer.h"
#include "../processor/SidechainFilters.h"
#include "../processor/ZolvanProcessor.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zolvan
{
namespace
{
    // The filters' responses run to infinity at half the rate; a curve stops just short of it.
    constexpr double highestCurveRateFraction = 0.499;
    constexpr double highestCurveHz = 20000.0;

    ChannelSettings settingsOf (const ZolvanProcessor& processor, int set)
    {
        ChannelSettings s;
        processor.readChannelSettings (s, set);
        return s;
    }
} // namespace

double displaySampleRate (const ZolvanProcessor& processor) noexcept
{
    const auto rate = processor.sampleRate.load (std::memory_order_relaxed);
    // A reported rate of 0, or any rate up to 1000 Hz, gives 48 kHz.
    return rate > 1000.0 ? rate : 48000.0;
}

double highestCurveFrequency (double sampleRate) noexcept
{
    // At 44.1 kHz, 0.499 x 44100 = 22005.9, so 20 kHz wins; at 32 kHz the curve stops at 15968 Hz.
    return std::min (highestCurveHz, highestCurveRateFraction * sampleRate);
}

CompressionCurve CompressionCurve::ofSet (const ZolvanProcessor& processor, int set)
{
    const auto s = settingsOf (processor, set);
    return {s.ratioIndex, processor.getUnitIndex(), s.thresholdDb + 10.0, s.grLimit};
}

double CompressionCurve::reductionDb (double levelDb) const noexcept
{
    // limitedStaticCurve takes this by reference; starting it at 0 on every call makes each level
    // independent of the previous ones.
    double held = 0.0;
    return limitedStaticCurve (levelDb, ratioIndex, grLimitKnob, unit, thresholdDb, held);
}

double biquadMagnitudeSquared (const BiquadCoefficients& c, double freqHz, double sampleRate) noexcept
{
    // Evaluates N(z) / D(z) at z^-1 = e^-jw; the 1e-30 keeps the division finite where the
    // denominator vanishes.
    const auto w = 2.0 * std::numbers::pi * freqHz / sampleRate;
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    const auto n = c.b0 + c.b1 * z1 + c.b2 * z2;
    const auto d = 1.0 + c.a1 * z1 + c.a2 * z2;
    return std::norm (n) / (std::norm (d) + 1e-30);
}

SidechainEqCurve SidechainEqCurve::ofSet (const ZolvanProcessor& processor, int set, double sampleRate)
{
    const auto s = settingsOf (processor, set);
    SidechainEqCurve curve;
    curve.sampleRate = sampleRate;
    // With the high-pass off, its coefficients stay zero-initialised and responseDb skips them.
    curve.highPassOn = isSidechainHpfOn (s.scHpfHz);

    if (curve.highPassOn)
        butterworthHighPass (curve.highPass, s.scHpfHz, sampleRate);

    for (size_t i = 0; i < 4; ++i)
    {
        const auto band = static_cast<int> (i);
        curve.active[i] = isSidechainEqBandActive (s.scEqGainDb[i]);
        curve.freqHz[i] = sidechainEqBandFrequency (band, s.scEqFreqHz[i], sampleRate);
        // The clamped gain is kept for display, while the band is designed from the raw setting.
        curve.gainDb[i] = std::clamp (s.scEqGainDb[i], -12.0, 12.0);
        curve.q[i] = s.scEqQ[i];

        if (curve.active[i])
            curve.bands[i] = designSidechainEqBand (band, sampleRate, s.scEqFreqHz[i], s.scEqGainDb[i], s.scEqQ[i]);
    }

    return curve;
}

double SidechainEqCurve::responseDb (double atHz) const noexcept
{
    auto sum = 0.0;

    if (highPassOn)
        sum += 10.0 * std::log10 (biquadMagnitudeSquared (highPass, atHz, sampleRate) + 1e-12);

    for (size_t i = 0; i < 4; ++i)
        if (active[i])
            sum += 10.0 * std::log10 (biquadMagnitudeSquared (bands[i], atHz, sampleRate) + 1e-30);

    return sum;
}

double dynamicEqBandMagnitude (int bandType, double gainDb, double freqHz, double q, double atHz, double sampleRate) noexcept
{
    using namespace std::complex_literals;
    // The bilinear frequency variable: at a quarter of the rate t is 1, and it grows without bound
    // towards half the rate.
    const auto t = std::tan (std::numbers::pi * atHz / sampleRate);

    if (bandType == deqOnePoleLowShelf || bandType == deqOnePoleHighShelf)
    {
        const auto w = prewarpedFrequency (freqHz, sampleRate);
        // First-order low-pass: its magnitude is 1 at DC and falls to 1/sqrt 2 where t equals w.
        const auto lowPass = w / (w + 1i * t);
        const auto m = std::pow (10.0, gainDb / 20.0);
        // The low shelf goes from m at DC to 1 at the top, and the high shelf the other way; 6 dB
        // gives m of about 1.995.
        return std::abs (bandType == deqOnePoleLowShelf ? 1.0 + (m - 1.0) * lowPass
                                                        : 1.0 + (m - 1.0) * (1.0 - lowPass));
    }

    SvfCoefficients c;
    computeSvfCoefficients (gainDb, freqHz, q, bandType, sampleRate, c);
    // The state-variable filter's low-pass and band-pass outputs share this denominator; m0, m1
    // and m2 mix them with the input as the processor does.
    const auto denominator = c.g * c.g - t * t + 1i * t * c.k * c.g;
    const auto lowPass = c.g * c.g / denominator;
    const auto bandPass = 1i * t * c.g / denominator;
    return std::abs (c.m0 + c.m1 * bandPass + c.m2 * lowPass);
}

DynamicEqCurve DynamicEqCurve::ofSet (const ZolvanProcessor& processor, int set, double sampleRate)
{
    const auto s = settingsOf (processor, set);
    const auto& voicing = getDeqUnitVoicing (processor.getUnitIndex());
    DynamicEqCurve curve;
    curve.sampleRate = sampleRate;
    curve.settings = s.deqBands;

    for (size_t b = 0; b < 3; ++b)
        curve.bands[b] = designDynamicEqBand (static_cast<int> (b), s.deqBands[b], voicing);

    return curve;
}

double DynamicEqCurve::bandMagnitude (int band, double atHz) const noexcept
{
    // An out-of-range band index reads the nearest edge band.
    const auto& d = bands[static_cast<size_t> (std::clamp (band, 0, 2))];
    // Bells take their Q from their range through dynamicEqQForGain; shelves use their fixed
    // shelfQ.
    const auto q = d.filterType == deqBell ? dynamicEqQForGain (d.rangeDb, d.qScale) : d.shelfQ;
    return dynamicEqBandMagnitude (d.filterType, d.rangeDb, d.freqHz, q, atHz, sampleRate);
}

double DynamicEqCurve::responseDb (double atHz) const noexcept
{
    auto sum = 0.0;

    for (int b = 0; b < 3; ++b)
        sum += 20.0 * std::log10 (std::max (bandMagnitude (b, atHz), 1e-9));

    return sum;
}
} // namespace zolvan
