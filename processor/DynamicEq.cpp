#include "DynamicEq.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace zolvan
{
namespace
{
    // Character units "A" to "E". Each row: Q scale, LF / MF / HF frequency factors, shelf style,
    // shelf Q, HF range factor. "E" is the neutral reference (the knobs mean what they say); the
    // others lean the three bands in musically different directions. The HF range factors stay at
    // or below 1 so that "Range" remains a true ceiling on every unit.
    constexpr std::array<DeqUnitVoicing, 5> deqUnitVoicing{{
        {0.75, 1.00, 1.00, 1.00, 1.0, 0.7071, 0.80}, // A: broad bells, gentle one-pole shelves, softened top
        {1.00, 0.85, 1.00, 1.15, 2.0, 0.60, 0.90},   // B: outer bands spread apart, soft state-variable shelves
        {1.40, 1.10, 1.10, 0.90, 2.0, 1.00, 1.00},   // C: narrow bells, shelves with a resonant lip, bands drawn inward
        {0.90, 1.00, 0.90, 1.25, 1.0, 0.7071, 0.70}, // D: one-pole shelves, "air" band lifted, restrained top
        {1.00, 1.00, 1.00, 1.00, 2.0, 0.7071, 1.00}, // E: neutral
    }};

    // Proportional Q: a small move is broad and gentle, a deep one narrows onto its frequency.
    constexpr std::array<double, 10> dynamicEqQTable{0.0, 3.0, 6.0, 12.0, 24.0,
                                                     0.6, 0.8, 1.1, 1.5, 2.0};

    // Milliseconds: "Nominal" attack / release, "Fast" attack / release, "Auto" attack.
    constexpr std::array<double, 5> deqSpeedTimes{10.0, 120.0, 2.0, 40.0, 5.0};

    // Seconds above the threshold, then the release that follows: a transient lets go quickly,
    // a sustained note or passage slowly enough not to pump.
    constexpr std::array<double, 14> deqAutoReleaseTable{0.01, 0.03, 0.1, 0.3, 1.0, 3.0, 10.0,
                                                         0.05, 0.08, 0.15, 0.3, 0.6, 1.0, 1.5};

    // Knee input, then knee width in dB.
    constexpr std::array<double, 8> deqKneeTable{0.0, 6.0, 12.0, 24.0,
                                                 6.0, 8.0, 10.0, 12.0};

    constexpr double shelfDetectorQ = 0.7071;
    constexpr double envelopeTimeS = 0.0003;
    constexpr double minimumQScale = 0.05;
    constexpr double minimumFreqHz = 10.0;
    constexpr double maximumFreqHz = 22000.0;
    constexpr double timeAboveResetS = 0.02; // a pause this long ends a passage for the auto release
    constexpr double restLevelDb = -180.0;
    constexpr double envelopeFloor = 1e-9; // -180 dB
    constexpr double boundMargin = 1e-9;   // relative, about 1e-8 dB
    constexpr double dbPerNeper = 20.0 / std::numbers::ln10;
    constexpr double nepersPerDbAmplitude = std::numbers::ln10 / 20.0;

    double envelopeForDb (double db) noexcept { return std::exp (db * nepersPerDbAmplitude); }

    bool same (double a, double b) noexcept { return std::equal_to<double>() (a, b); }

    /** Piecewise-linear curve through n points (x ascending), clamped at both ends; with
        logX the fraction is taken on ln x (the breakpoints must then be above 0). */
    double interpolate (const double* xs, const double* ys, int n, double v, bool logX) noexcept
    {
        v = std::clamp (v, xs[0], xs[n - 1]);

        int i = 0;
        while (i < n - 2 && v > xs[i + 1])
            ++i;

        const auto x0 = xs[i], x1 = xs[i + 1];
        const auto span = logX ? std::log (x1) - std::log (x0) : x1 - x0;
        const auto fraction = span > 0.0 ? std::clamp ((logX ? std::log (v) - std::log (x0) : v - x0) / span, 0.0, 1.0) : 0.0;
        return ys[i] + (ys[i + 1] - ys[i]) * fraction;
    }

    double timeCoefficient (double timeMs, double sampleRate) noexcept
    {
        return timeMs <= 0.0 ? 0.0 : std::exp (-1.0 / (timeMs * 0.001 * sampleRate));
    }

    bool isAutoSpeed (int speed) noexcept { return speed == static_cast<int> (DeqSpeed::autoSpeed); }

    double restGainDb (const DynamicEqBand& b) noexcept
    {
        return (b.boosts != 0 ? std::min (b.rangeDb, 0.0) : std::max (b.rangeDb, 0.0)) + b.baseGainDb;
    }

    bool isOnePole (int filterType) noexcept
    {
        return filterType == deqOnePoleLowShelf || filterType == deqOnePoleHighShelf;
    }

    /** Whether the band's audio filter is exactly the identity at its current gain. */
    bool atUnityGain (const DynamicEqBand& b) noexcept
    {
        return same (std::pow (10.0, b.currentGainDb / (isOnePole (b.filterType) ? 20.0 : 40.0)), 1.0);
    }

    /** Filter and detector states cleared, the follower's timing history forgotten. */
    void resetBandDynamics (DynamicEqBand& b) noexcept
    {
        b.audio.reset();
        b.s = 0.0;
        b.detector.reset();
        b.envelope = 0.0;
        b.levelDb = restLevelDb;
        b.timeAboveS = 0.0;
        b.timeBelowS = 0.0;
        b.autoReleaseS = deqAutoReleaseTable[deqTables::autoReleasePoints];
        b.attacking = false;
        b.wasAbove = false;
    }

    /** Whether every key of the cache still matches the band: the per-sample check, which the
        recomputation follows only when a setting moved. */
    bool cacheIsCurrent (const DynamicEqBand& b) noexcept
    {
        const auto& c = b.cache;
        return same (b.freqHz, c.freqHz) && same (b.sampleRate, c.sampleRate) && b.speed == c.speed && same (b.kneeInput, c.kneeInput) && same (b.ratio, c.ratio) && same (b.shelfQ, c.shelfQ) && same (b.thresholdDb, c.boundsThresholdDb) && same (b.rangeDb, c.boundsRangeDb);
    }

    void recomputeCache (DynamicEqBand& b) noexcept
    {
        auto& c = b.cache;

        if (! same (b.freqHz, c.freqHz) || ! same (b.sampleRate, c.sampleRate))
        {
            c.freqHz = b.freqHz;
            c.sampleRate = b.sampleRate;
            c.prewarp = prewarpedFrequency (b.freqHz, b.sampleRate);
            c.onePoleGain = c.prewarp / (1.0 + c.prewarp);
            c.onePlusPrewarpSquared = 1.0 + c.prewarp * c.prewarp;
            c.inverseSampleRate = 1.0 / b.sampleRate;
            c.speed = -1;
            c.autoReleaseS = -1.0;
        }

        if (b.speed != c.speed)
        {
            const auto speed = static_cast<size_t> (std::clamp (b.speed, 0, 2));
            c.speed = b.speed;
            c.attackCoeff = timeCoefficient (deqSpeedTimes[speed * 2], b.sampleRate);
            c.releaseCoeff = speed < 2 ? timeCoefficient (deqSpeedTimes[speed * 2 + 1], b.sampleRate) : 0.0;
        }

        if (! same (b.kneeInput, c.kneeInput))
        {
            c.kneeInput = b.kneeInput;
            c.kneeWidthDb = deqTables::kneeWidthFor (b.kneeInput);
        }

        if (! same (b.ratio, c.ratio))
        {
            c.ratio = b.ratio;
            c.slope = 1.0 - 1.0 / std::max (b.ratio, 1.0001);
        }

        if (! same (b.shelfQ, c.shelfQ))
        {
            c.shelfQ = b.shelfQ;
            c.shelfK = 1.0 / b.shelfQ;
        }

        if (! same (b.thresholdDb, c.boundsThresholdDb) || ! same (c.kneeWidthDb, c.boundsKneeWidthDb) || ! same (b.rangeDb, c.boundsRangeDb) || ! same (c.slope, c.boundsSlope))
        {
            c.boundsThresholdDb = b.thresholdDb;
            c.boundsKneeWidthDb = c.kneeWidthDb;
            c.boundsRangeDb = b.rangeDb;
            c.boundsSlope = c.slope;

            // The margins are far wider than the rounding of the level in dB, so a decision taken on
            // the envelope is the one the level would give. Below the floor of the level (-180 dB) the
            // envelope says nothing, and the level is always worked out.
            const auto kneeStartDb = b.thresholdDb - c.kneeWidthDb / 2.0;
            const auto fullRangeDb = b.thresholdDb + std::max (c.kneeWidthDb / 2.0, std::abs (b.rangeDb) / c.slope);
            c.envelopeBelowKnee = kneeStartDb > restLevelDb + 1.0 ? envelopeForDb (kneeStartDb) * (1.0 - boundMargin) : 0.0;
            c.envelopeAtRange = c.slope > 0.0 && c.kneeWidthDb >= 0.0 && std::isfinite (fullRangeDb) ? envelopeForDb (fullRangeDb) * (1.0 + boundMargin)
                                                                                                     : std::numeric_limits<double>::infinity();
        }
    }

    void refreshCache (DynamicEqBand& b) noexcept
    {
        if (! cacheIsCurrent (b))
            recomputeCache (b);
    }

    double autoReleaseCoefficient (DynamicEqBand& b) noexcept
    {
        auto& c = b.cache;

        if (! same (b.autoReleaseS, c.autoReleaseS))
        {
            c.autoReleaseS = b.autoReleaseS;
            c.autoReleaseCoeff = timeCoefficient (b.autoReleaseS * 1000.0, b.sampleRate);
        }

        return c.autoReleaseCoeff;
    }

    double kneeCurve (double over, double width) noexcept
    {
        if (over <= -width / 2.0)
            return 0.0;

        if (over < width / 2.0)
            return (over + width / 2.0) * (over + width / 2.0) / (2.0 * width);

        return over;
    }

    // The slope of each segment of the Q table, so that the bell's Q, which the detector needs anew
    // whenever the gain moves, takes no division.
    constexpr std::array<double, deqTables::qPoints - 1> dynamicEqQSlopes = []
    {
        std::array<double, deqTables::qPoints - 1> slopes{};
        for (size_t i = 0; i < slopes.size(); ++i)
        {
            const auto span = dynamicEqQTable[i + 1] - dynamicEqQTable[i];
            slopes[i] = span > 0.0 ? (dynamicEqQTable[deqTables::qPoints + i + 1] - dynamicEqQTable[deqTables::qPoints + i]) / span : 0.0;
        }
        return slopes;
    }();

    /** dynamicEqQForGain for the band's bell, the same to an ulp or two, remembered for the last gain. */
    [[gnu::always_inline]] inline double bellQ (DynamicEqBand& b, double gainDb) noexcept
    {
        auto& c = b.cache;

        if (! same (gainDb, c.qGainDb) || ! same (b.qScale, c.qScale))
        {
            const auto& t = dynamicEqQTable;
            const auto v = std::clamp (std::abs (gainDb), t[0], t[deqTables::qPoints - 1]);
            size_t i = 0; // the segment, as interpolate finds it
            for (size_t k = 1; k + 1 < deqTables::qPoints; ++k)
                i += static_cast<size_t> (v > t[k]);
            c.qGainDb = gainDb;
            c.qScale = b.qScale;
            c.q = (t[deqTables::qPoints + i] + dynamicEqQSlopes[i] * (v - t[i])) * b.qScale;
        }

        return c.q;
    }

    bool isSvfShelf (int filterType) noexcept { return filterType == deqSvfLowShelf || filterType == deqSvfHighShelf; }

    /** The linear gain a design is built from: A = 10^(G/40) for the bell, sqrt A = 10^(G/80) for the
        shelves, as e^x (the same to an ulp or two). A gain within 1e-17 dB of 0 gives exactly 1. */
    double designLinearGain (double gainDb, int filterType) noexcept
    {
        constexpr auto bellExponent = nepersPerDbAmplitude / 2.0, shelfExponent = nepersPerDbAmplitude / 4.0;
        return std::abs (gainDb) < 1e-17 ? 1.0 : std::exp (gainDb * (isSvfShelf (filterType) ? shelfExponent : bellExponent));
    }

    /** computeSvfCoefficients from designLinearGain, the prewarped frequency g0 and, for the shelves,
        k = 1 / q. The two divisions of each design are arranged to run side by side: with r = sqrt A,
        the shelves' 1 / (1 + g (g + k)) with g = g0 / r becomes A / (A + g0 (g0 + k r)) (with g = g0 r
        it stays), and the bell's, with k = 1 / (A q), becomes A q / (A q + g0 (g0 A q + 1)). */
    void designFromLinearGain (double linear, double g0, double q, double k, int filterType, SvfCoefficients& out) noexcept
    {
        if (isSvfShelf (filterType))
        {
            const auto A = linear * linear;
            out.k = k;

            if (filterType == deqSvfLowShelf)
            {
                out.g = g0 / linear;
                out.a1 = A / (A + g0 * (g0 + k * linear));
                out.m0 = 1.0;
                out.m1 = k * (A - 1.0);
                out.m2 = A * A - 1.0;
            }
            else
            {
                out.g = g0 * linear;
                out.a1 = 1.0 / (1.0 + out.g * (out.g + k));
                out.m0 = A * A;
                out.m1 = k * (1.0 - A) * A;
                out.m2 = 1.0 - A * A;
            }
        }
        else
        {
            const auto aq = linear * q;
            out.g = g0;
            out.k = 1.0 / aq;
            out.a1 = aq / (aq + g0 * (g0 * aq + 1.0));
            out.m0 = 1.0;
            out.m1 = out.k * (linear * linear - 1.0);
            out.m2 = 0.0;
        }

        out.a2 = out.g * out.a1;
        out.a3 = out.g * out.a2;
    }

    /** The audio filter's design for a gain, into the cache; recomputed only when its inputs moved. */
    [[gnu::always_inline]] inline void designAudioFilter (DynamicEqBand& b, double gainDb, double q) noexcept
    {
        auto& c = b.cache;
        const auto type = b.filterType;
        const auto sameShape = same (q, c.designQ) && type == c.designType && same (c.prewarp, c.designPrewarp);

        if (sameShape && same (gainDb, c.designGainDb))
            return;

        const auto linear = designLinearGain (gainDb, type);
        c.designGainDb = gainDb;

        if (sameShape && same (linear, c.designLinear))
            return;

        c.designLinear = linear;
        c.designQ = q;
        c.designType = type;
        c.designPrewarp = c.prewarp;
        designFromLinearGain (linear, c.prewarp, q, same (q, c.shelfQ) ? c.shelfK : 1.0 / q, type, c.design);
    }

    double crossfadeWeight (const DynamicEqState& state) noexcept
    {
        return 1.0 - static_cast<double> (state.crossfadeRemaining) / static_cast<double> (state.crossfadeLength);
    }
} // namespace

namespace deqTables
{
    const std::array<double, 10>& qTable() noexcept { return dynamicEqQTable; }
    const std::array<double, 5>& speedTimesMs() noexcept { return deqSpeedTimes; }
    const std::array<double, 14>& autoReleaseTable() noexcept { return deqAutoReleaseTable; }
    const std::array<double, 8>& kneeTable() noexcept { return deqKneeTable; }

    double autoReleaseFor (double timeAboveS) noexcept
    {
        return interpolate (deqAutoReleaseTable.data(), deqAutoReleaseTable.data() + autoReleasePoints, autoReleasePoints, timeAboveS, true);
    }

    double kneeWidthFor (double kneeInput) noexcept
    {
        return interpolate (deqKneeTable.data(), deqKneeTable.data() + kneePoints, kneePoints, kneeInput, false);
    }
} // namespace deqTables

const DeqUnitVoicing& getDeqUnitVoicing (int unit) noexcept
{
    return deqUnitVoicing[static_cast<size_t> (std::clamp (unit, 0, 4))];
}

double dynamicEqQForGain (double gainDb, double scale) noexcept
{
    using deqTables::qPoints;
    return interpolate (dynamicEqQTable.data(), dynamicEqQTable.data() + qPoints, qPoints, std::abs (gainDb), false) * scale;
}

void computeSvfCoefficientsPrewarped (double gainDb, double prewarp, double q, int filterType, SvfCoefficients& out) noexcept
{
    designFromLinearGain (designLinearGain (gainDb, filterType), prewarp, q, 1.0 / q, filterType, out);
}

bool deqBandUsesExternalKey (bool sidechainPresent, bool scSourceExternal, int scDest, bool bandSourceExternal) noexcept
{
    const auto toDeq = scDest == static_cast<int> (ScDest::dynamicEq) || scDest == static_cast<int> (ScDest::both);
    return sidechainPresent && scSourceExternal && toDeq && bandSourceExternal;
}

void prepareDynamicEqBand (DynamicEqBand& band, double sampleRate) noexcept
{
    band.sampleRate = sampleRate;
    resetBandDynamics (band);
    band.currentGainDb = restGainDb (band);
    band.detectorQ = -1.0;
    band.detectorFreqHz = -1.0;
    band.envelopeCoeff = std::exp (-1.0 / (sampleRate * envelopeTimeS));
    band.cache = {};
    refreshCache (band);
}

void prepareDynamicEq (DynamicEqState& state, double sampleRate) noexcept
{
    constexpr std::array<int, 3> preparedTypes{deqOnePoleLowShelf, deqBell, deqOnePoleHighShelf};

    for (size_t i = 0; i < state.bands.size(); ++i)
    {
        state.bands[i].filterType = preparedTypes[i / 2];
        prepareDynamicEqBand (state.bands[i], sampleRate);
    }

    state.crossfadeBands = state.bands;
    state.crossfadeLength = std::max (1, static_cast<int> (std::llround (0.015 * sampleRate)));
    state.crossfadeRemaining = 0;
    state.initialised = false;
    state.bandOff = {};
}

DeqBandDesign designDynamicEqBand (int band, const DeqBandSettings& settings, const DeqUnitVoicing& v) noexcept
{
    const auto b = std::clamp (band, 0, 2);
    const auto svfShelves = v[deqVoicingShelfStyle] >= 1.5;
    const std::array<double, 3> freqFactors{v[deqVoicingLfFreqFactor], v[deqVoicingMfFreqFactor], v[deqVoicingHfFreqFactor]};
    const std::array<int, 3> filterTypes{svfShelves ? deqSvfLowShelf : deqOnePoleLowShelf,
                                         deqBell,
                                         svfShelves ? deqSvfHighShelf : deqOnePoleHighShelf};

    DeqBandDesign d;
    const auto amount = std::clamp (settings.amount, -100.0, 100.0);
    d.amountIsZero = same (amount, 0.0);
    d.boosts = amount >= 0.0;
    d.speed = std::clamp (settings.speed, 0, 2);
    d.filterType = filterTypes[static_cast<size_t> (b)];
    d.freqHz = std::clamp (settings.freqHz * freqFactors[static_cast<size_t> (b)], minimumFreqHz, maximumFreqHz);
    const auto rangeFactor = b == 2 ? v[deqVoicingHfRangeFactor] : 1.0;
    d.rangeDb = d.amountIsZero ? 0.0 : std::copysign (settings.rangeDb, amount) * rangeFactor;
    d.thresholdDb = 6.0 - std::abs (amount) / 100.0 * 42.0;
    d.qScale = std::max (v[deqVoicingQScale], minimumQScale);
    d.shelfQ = std::max (v[deqVoicingShelfQ], minimumQScale);
    return d;
}

void updateDynamicEq (DynamicEqState& state, const DeqBandSettings& lf, const DeqBandSettings& mf, const DeqBandSettings& hf, int unit, bool singleChannel) noexcept
{
    unit = std::clamp (unit, 0, 4);

    if (! state.initialised)
    {
        state.unit = unit;
        state.initialised = true;
    }
    else if (unit != state.unit && state.crossfadeRemaining <= 0)
    {
        // A change that arrives while a crossfade still runs waits for it to end: restarting the
        // fade from a copy of the half-faded chain would drop the old voicing's share at once.
        if (state.crossfadeOnUnitChange)
        {
            state.crossfadeBands = state.bands;
            state.crossfadeRemaining = state.crossfadeLength;
        }

        state.unit = unit;
    }

    const auto& v = getDeqUnitVoicing (state.unit);
    const std::array<const DeqBandSettings*, 3> settings{&lf, &mf, &hf};

    for (size_t b = 0; b < 3; ++b)
    {
        const auto d = designDynamicEqBand (static_cast<int> (b), *settings[b], v);
        const auto amountIsZero = d.amountIsZero;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& band = state.bands[2 * b + ch];
            band.freqHz = d.freqHz;
            band.thresholdDb = d.thresholdDb;
            band.rangeDb = d.rangeDb;
            band.baseGainDb = 0.0;
            band.boosts = d.boosts ? 1 : 0;
            band.speed = d.speed;
            band.qScale = d.qScale;

            if (b != 1)
            {
                band.shelfQ = d.shelfQ;
                band.filterType = d.filterType;
            }
        }

        auto& first = state.bands[2 * b];
        auto& second = state.bands[2 * b + 1];
        if (singleChannel)
        {
            // The second channel carries no audio here, so nothing would ever bring its gain home:
            // it rests, and the band can switch off once its first channel has settled.
            resetBandDynamics (second);
            second.currentGainDb = restGainDb (second);
        }
        const auto off = state.autoOffEnabled && amountIsZero && atUnityGain (first) && atUnityGain (second);

        if (state.bandOff[b] && ! off)
        {
            // The unity test lets a residue of a few 1e-16 dB through; a band that starts again
            // starts from its exact rest, like a freshly prepared one.
            for (auto* band : {&first, &second})
            {
                resetBandDynamics (*band);
                band->currentGainDb = restGainDb (*band);
            }
        }

        state.bandOff[b] = off;
    }

    refreshDynamicEqSettings (state);
}

void refreshDynamicEqSettings (DynamicEqState& state) noexcept
{
    // The settings only change between blocks, so the chains' per-sample step leaves the check out.
    for (auto* bands : {&state.bands, &state.crossfadeBands})
        for (auto& band : *bands)
            refreshCache (band);
}

namespace
{
    /** One sample of a band whose cache is current (see refreshCache). Inlined into the chains, which run
        the six bands of a set every sample: a call per band costs more than much of its arithmetic. */
    [[gnu::always_inline]] inline double stepBand (DynamicEqBand& b, double x, double detectorInput) noexcept
    {
        auto& c = b.cache;
        const auto bell = b.filterType == deqBell;

        // Detector: a band-pass at the band frequency, normalised to unity gain at its centre.
        const auto detectorQ = bell ? bellQ (b, b.currentGainDb) : shelfDetectorQ;

        if (! same (detectorQ, b.detectorQ) || ! same (b.freqHz, b.detectorFreqHz))
        {
            // The bell's detector is redesigned whenever its gain moves, on the path from one sample's
            // gain to the next: a1 = 1 / (1 + g (g + 1/Q)) is taken as Q / (Q (1 + g^2) + g), so that the
            // two divisions run side by side instead of one after the other.
            auto& dc = b.detectorCoefficients;
            const auto g = c.prewarp;
            dc.g = g;
            dc.k = 1.0 / detectorQ;
            dc.a1 = detectorQ / (detectorQ * c.onePlusPrewarpSquared + g);
            dc.a2 = g * dc.a1;
            dc.a3 = g * dc.a2;
            // The envelope's 1 / max (Q, 1e-9) is this k: Q never falls below 0.03 (the Q table's 0.6 times
            // the smallest Q scale).
            c.envelopeScale = dc.k;
            b.detectorQ = detectorQ;
            b.detectorFreqHz = b.freqHz;
        }

        const auto& dc = b.detectorCoefficients;
        const auto v3 = detectorInput - b.detector.ic2;
        const auto bp = dc.a1 * b.detector.ic1 + dc.a2 * v3;
        const auto lp = b.detector.ic2 + dc.a2 * b.detector.ic1 + dc.a3 * v3;
        b.detector.ic1 = 2.0 * bp - b.detector.ic1;
        b.detector.ic2 = 2.0 * lp - b.detector.ic2;

        const auto e = b.envelopeCoeff;
        b.envelope = (1.0 - e) * std::abs (bp * c.envelopeScale) + e * b.envelope;

        // Gain computer: soft knee, ratio, capped by the range. The level in dB is needed only between
        // the knee and the full range; outside, the envelope alone decides.
        double amount;
        bool above;

        if (b.envelope < c.envelopeBelowKnee)
        {
            amount = 0.0;
            above = false;
        }
        else if (b.envelope > c.envelopeAtRange)
        {
            amount = std::abs (b.rangeDb);
            above = true;
        }
        else
        {
            b.levelDb = dbPerNeper * std::log (std::max (b.envelope, envelopeFloor));
            const auto over = kneeCurve (b.levelDb - b.thresholdDb, c.kneeWidthDb);
            amount = std::min (std::abs (b.rangeDb), c.slope * over);
            above = b.levelDb > b.thresholdDb;
        }

        const auto rest = restGainDb (b);
        const auto target = b.boosts != 0 ? rest + amount : rest - amount;
        b.attacking = std::abs (target - rest) > std::abs (b.currentGainDb - rest) + 1e-12;

        // Time above and below the threshold, for the automatic release.
        if (above)
        {
            b.timeBelowS = 0.0;
            b.timeAboveS += c.inverseSampleRate;
        }
        else
        {
            if (b.wasAbove && isAutoSpeed (b.speed))
                b.autoReleaseS = deqTables::autoReleaseFor (b.timeAboveS);

            b.timeBelowS += c.inverseSampleRate;

            if (b.timeBelowS >= timeAboveResetS)
                b.timeAboveS = 0.0;
        }

        b.wasAbove = above;

        const auto coeff = b.attacking ? c.attackCoeff
                                       : (isAutoSpeed (b.speed) ? autoReleaseCoefficient (b) : c.releaseCoeff);
        b.currentGainDb = target + (b.currentGainDb - target) * coeff;

        // Audio filter at the new gain.
        const auto gainDb = b.currentGainDb;

        if (isOnePole (b.filterType))
        {
            if (! same (gainDb, c.designGainDb) || b.filterType != c.designType)
            {
                c.designGainDb = gainDb;
                c.designType = b.filterType;
                c.onePoleBoost = std::exp (gainDb * nepersPerDbAmplitude) - 1.0;
            }

            const auto v = c.onePoleGain * (x - b.s);
            const auto low = b.s + v;
            b.s = b.s + 2.0 * v;
            return b.filterType == deqOnePoleLowShelf ? x + c.onePoleBoost * low : x + c.onePoleBoost * (x - low);
        }

        designAudioFilter (b, gainDb, bell ? bellQ (b, gainDb) : b.shelfQ);
        return b.audio.process (c.design, x);
    }

    /** LF, MF, HF of one channel in order; bands flagged off are skipped when `off` is given. */
    double runChain (std::array<DynamicEqBand, 6>& bands, size_t channel, double x, double ext, const std::array<bool, 3>& external, const std::array<bool, 3>* off) noexcept
    {
        for (size_t b = 0; b < 3; ++b)
        {
            if (off != nullptr && (*off)[b])
                continue;

            x = stepBand (bands[2 * b + channel], x, external[b] ? ext : x);
        }

        return x;
    }

    /** Both channels of a linked set through LF, MF, HF, each band's two channels one after the other: the
        two are independent, and side by side in the program their work overlaps. */
    void runLinkedChains (std::array<DynamicEqBand, 6>& bands, double& x0, double& x1, double ext0, double ext1, const std::array<bool, 3>& external, const std::array<bool, 3>* off) noexcept
    {
        for (size_t b = 0; b < 3; ++b)
        {
            if (off != nullptr && (*off)[b])
                continue;

            x0 = stepBand (bands[2 * b], x0, external[b] ? ext0 : x0);
            x1 = stepBand (bands[2 * b + 1], x1, external[b] ? ext1 : x1);
        }
    }
} // namespace

double processDynamicEqBand (DynamicEqBand& b, double x, double detectorInput) noexcept
{
    refreshCache (b);
    return stepBand (b, x, detectorInput);
}

bool isDynamicEqAtRest (const DynamicEqState& state) noexcept
{
    return state.crossfadeRemaining <= 0 && state.bandOff[0] && state.bandOff[1] && state.bandOff[2];
}

double processDynamicEqSingle (DynamicEqState& state, double x, double ext, bool lfExternal, bool mfExternal, bool hfExternal) noexcept
{
    if (isDynamicEqAtRest (state))
        return x;

    const std::array<bool, 3> external{lfExternal, mfExternal, hfExternal};

    if (state.crossfadeRemaining <= 0)
        return runChain (state.bands, 0, x, ext, external, &state.bandOff);

    const auto fresh = runChain (state.bands, 0, x, ext, external, nullptr);
    const auto old = runChain (state.crossfadeBands, 0, x, ext, external, nullptr);
    const auto y = old + (fresh - old) * crossfadeWeight (state);
    --state.crossfadeRemaining;
    return y;
}

void processDynamicEqLinked (DynamicEqState& state, double& x0, double& x1, double ext0, double ext1, bool lfExternal, bool mfExternal, bool hfExternal) noexcept
{
    if (isDynamicEqAtRest (state))
        return;

    const std::array<bool, 3> external{lfExternal, mfExternal, hfExternal};

    if (state.crossfadeRemaining <= 0)
    {
        runLinkedChains (state.bands, x0, x1, ext0, ext1, external, &state.bandOff);
        return;
    }

    // Both channels share one weight and the counter moves once per sample.
    const auto w = crossfadeWeight (state);
    auto fresh0 = x0, fresh1 = x1, old0 = x0, old1 = x1;
    runLinkedChains (state.bands, fresh0, fresh1, ext0, ext1, external, nullptr);
    runLinkedChains (state.crossfadeBands, old0, old1, ext0, ext1, external, nullptr);
    x0 = old0 + (fresh0 - old0) * w;
    x1 = old1 + (fresh1 - old1) * w;
    --state.crossfadeRemaining;
}

void processDynamicEqLinkedBlock (DynamicEqState& state, double* x0, double* x1, const double* ext0, const double* ext1, int n, bool lfExternal, bool mfExternal, bool hfExternal) noexcept
{
    for (int i = 0; i < n; ++i)
        processDynamicEqLinked (state, x0[i], x1[i], ext0[i], ext1[i], lfExternal, mfExternal, hfExternal);
}

void copyDynamicEqBandDetector (DynamicEqBand& destination, const DynamicEqBand& source) noexcept
{
    destination.envelope = source.envelope;
    destination.levelDb = source.levelDb;
    destination.currentGainDb = source.currentGainDb;
    destination.timeAboveS = source.timeAboveS;
    destination.timeBelowS = source.timeBelowS;
    destination.autoReleaseS = source.autoReleaseS;
    destination.attacking = source.attacking;
    destination.wasAbove = source.wasAbove;
}

void copyDynamicEqDetectorState (DynamicEqState& destination, int destinationChannel, const DynamicEqState& source, int sourceChannel) noexcept
{
    const auto to = destinationChannel == 0 ? 0u : 1u;
    const auto from = sourceChannel == 0 ? 0u : 1u;

    for (size_t b = 0; b < 3; ++b)
        copyDynamicEqBandDetector (destination.bands[2 * b + to], source.bands[2 * b + from]);
}
} // namespace zolvan
