#include "DynamicEq.h"

#include "DoublePair.h"
#include "FastMath.h"
#include "Parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>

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

    /** dynamicEqQForGain for the band's bell, the same to an ulp or two, without a division, for each lane. */
    [[gnu::always_inline]] inline DoublePair bellQ (DoublePair gainDb, DoublePair qScale) noexcept
    {
        const auto& t = dynamicEqQTable;
        constexpr auto n = deqTables::qPoints;
        const auto magnitude = absolute (gainDb);
        const auto v = magnitude > t[n - 1] ? splat (t[n - 1]) : (magnitude < t[0] ? splat (t[0]) : magnitude);

        // The segment, as interpolate finds it, chosen by selects.
        auto x0 = splat (t[0]), y0 = splat (t[n]), slope = splat (dynamicEqQSlopes[0]);
        for (size_t k = 1; k + 1 < n; ++k)
        {
            const auto beyond = v > t[k];
            x0 = beyond ? splat (t[k]) : x0;
            y0 = beyond ? splat (t[n + k]) : y0;
            slope = beyond ? splat (dynamicEqQSlopes[k]) : slope;
        }
        return (y0 + slope * (v - x0)) * qScale;
    }

    bool isSvfShelf (int filterType) noexcept { return filterType == deqSvfLowShelf || filterType == deqSvfHighShelf; }

    constexpr auto bellExponent = nepersPerDbAmplitude / 2.0, shelfExponent = nepersPerDbAmplitude / 4.0;

    /** The linear gain a design is built from: A = 10^(G/40) for the bell, sqrt A = 10^(G/80) for the
        shelves, as e^x (the same to an ulp or two). A gain within 1e-17 dB of 0 gives exactly 1. */
    double designLinearGain (double gainDb, int filterType) noexcept
    {
        return std::abs (gainDb) < 1e-17 ? 1.0 : std::exp (gainDb * (isSvfShelf (filterType) ? shelfExponent : bellExponent));
    }

    template <typename Sample>
    Sample broadcast (double v) noexcept
    {
        if constexpr (std::is_same_v<Sample, double>)
            return v;
        else
            return splat (v);
    }

    /** A state-variable design of one lane (double) or two side by side (DoublePair). */
    template <typename Sample>
    struct SvfDesign
    {
        Sample g, k, a1, a2, a3, m0, m1, m2;
    };

    /** computeSvfCoefficients from designLinearGain, the prewarped frequency g0 and, for the shelves,
        k = 1 / q. The two divisions of each design are arranged to run side by side: with r = sqrt A,
        the shelves' 1 / (1 + g (g + k)) with g = g0 / r becomes A / (A + g0 (g0 + k r)) (with g = g0 r
        it stays), and the bell's, with k = 1 / (A q), becomes A q / (A q + g0 (g0 A q + 1)). */
    template <typename Sample>
    [[gnu::always_inline]] inline SvfDesign<Sample> designFromLinearGain (Sample linear, Sample g0, Sample q, Sample k, int filterType) noexcept
    {
        SvfDesign<Sample> out;

        if (isSvfShelf (filterType))
        {
            const auto A = linear * linear;
            out.k = k;

            if (filterType == deqSvfLowShelf)
            {
                out.g = g0 / linear;
                out.a1 = A / (A + g0 * (g0 + k * linear));
                out.m0 = broadcast<Sample> (1.0);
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
            out.m0 = broadcast<Sample> (1.0);
            out.m1 = out.k * (linear * linear - 1.0);
            out.m2 = broadcast<Sample> (0.0);
        }

        out.a2 = out.g * out.a1;
        out.a3 = out.g * out.a2;
        return out;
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
    const auto d = designFromLinearGain (designLinearGain (gainDb, filterType), prewarp, q, 1.0 / q, filterType);
    out = {d.g, d.k, d.a1, d.a2, d.a3, d.m0, d.m1, d.m2};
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
    using LaneMask = std::int64_t __attribute__ ((vector_size (16)));

    bool anyLane (LaneMask m) noexcept { return (m[0] | m[1]) != 0; }

    /** e^x for each lane within an ulp or two of std::exp, for the modest arguments of the gains in dB
        (|x| well under 700), with e^0 exactly 1: the designs move with the gain every sample, and two
        lanes of this cost less than one call of the library's exp. */
    [[gnu::always_inline]] inline DoublePair preciseExp (DoublePair x) noexcept
    {
        // x = n ln 2 + r, |r| <= ln 2 / 2, with ln 2 in two parts so that n ln 2 is exact; adding 1.5 * 2^52
        // rounds x / ln 2 to the integer n in the sum's low bits.
        constexpr double roundingShift = 6755399441055744.0;
        constexpr double ln2High = 6.93147180369123816490e-01, ln2Low = 1.90821492927058770002e-10;
        const auto shifted = x * std::numbers::log2e + roundingShift;
        const auto n = shifted - roundingShift;
        const auto r = (x - n * ln2High) - n * ln2Low;

        // e^r by its Taylor series to r^12: |r| < 0.347 leaves under 2e-16 relative. Even and odd
        // halves in r^2 run side by side.
        const auto r2 = r * r;
        const auto even = 1.0 + r2 * (1.0 / 2.0 + r2 * (1.0 / 24.0 + r2 * (1.0 / 720.0 + r2 * (1.0 / 40320.0 + r2 * (1.0 / 3628800.0 + r2 * (1.0 / 479001600.0))))));
        const auto odd = r * (1.0 + r2 * (1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (1.0 / 5040.0 + r2 * (1.0 / 362880.0 + r2 * (1.0 / 39916800.0))))));
        const auto p = even + odd;

        using Bits = std::int64_t __attribute__ ((vector_size (16)));
        const auto integer = std::bit_cast<Bits> (shifted) - std::bit_cast<Bits> (splat (roundingShift));
        return std::bit_cast<DoublePair> (std::bit_cast<Bits> (p) + (integer << 52));
    }

    /** ln x for each lane within a few ulp of std::log, for positive normal x: the level in dB of two lanes at
        once, without the library call whose lanes would have to be taken apart and put together again. */
    [[gnu::always_inline]] inline DoublePair preciseLog (DoublePair x) noexcept
    {
        // x = 2^k z with z in [0.707, 1.414): subtracting the bits of sqrt (1/2) turns the biased exponent into
        // k and leaves the mantissa, re-exponented, as z. The vector unit has no 64-bit integer conversion:
        // k + 2048 comes out of a logical shift once the sign is flipped, and becomes a double through the
        // mantissa of 2^52.
        using Bits = std::uint64_t __attribute__ ((vector_size (16)));
        constexpr std::uint64_t lowerBits = 0x3fe6a09e667f3bcdULL, exponentMask = 0xfff0000000000000ULL;
        constexpr std::uint64_t signBit = 0x8000000000000000ULL, twoTo52Bits = 0x4330000000000000ULL;
        const auto bits = std::bit_cast<Bits> (x);
        const auto shifted = bits - lowerBits;
        const auto z = std::bit_cast<DoublePair> (bits - (shifted & exponentMask));
        const auto k = std::bit_cast<DoublePair> (((shifted ^ signBit) >> 52) | twoTo52Bits) - (4503599627370496.0 + 2048.0);

        // ln z = 2 atanh s with s = (z - 1) / (z + 1), |s| < 0.1716: the odd series to s^19 leaves under 1e-17.
        const auto s = (z - 1.0) / (z + 1.0);
        const auto s2 = s * s;
        const auto s4 = s2 * s2;
        const auto tailEven = 1.0 / 5.0 + s4 * (1.0 / 9.0 + s4 * (1.0 / 13.0 + s4 * (1.0 / 17.0)));
        const auto tailOdd = 1.0 / 3.0 + s4 * (1.0 / 7.0 + s4 * (1.0 / 11.0 + s4 * (1.0 / 15.0 + s4 * (1.0 / 19.0))));
        const auto tail = s2 * (tailOdd + s2 * tailEven);
        constexpr double ln2High = 6.93147180369123816490e-01, ln2Low = 1.90821492927058770002e-10;
        return k * ln2High + (k * ln2Low + 2.0 * (s + s * tail));
    }

    /** One band of both channels side by side (lane 0 and lane 1), or of one channel in both lanes, with its
        settings and states loaded for a run of samples: every lane computes what the band's own step
        would, so a lane gives the same bits whether its neighbour is another channel or itself. */
    struct BandLanes
    {
        std::array<DynamicEqBand*, 2> bands{};
        int filterType = deqBell;
        bool anyAuto = false;

        // Settings.
        DoublePair prewarp, onePoleGain, inverseSampleRate, attackCoeff, releaseCoeff, kneeWidthDb, slope, shelfK, shelfQ, qScale;
        DoublePair inverseTwiceKneeWidth, envelopeBelowKnee, envelopeAtRange, thresholdDb, absoluteRangeDb, restDb, envelopeCoeff;
        DoublePair detectorK, detectorA1; // fixed for the shelves, the bell's from its Q at the designed gain
        DoublePair onePlusPrewarpSquared;
        LaneMask boosts, autoSpeed;

        // States.
        DoublePair audio1, audio2, detector1, detector2, envelope, levelDb, gainDb, timeAboveS, timeBelowS, autoReleaseCoeff;
        // The audio design at the gain last designed for, kept while neither lane's gain moves: a band at rest
        // or settled on its range does no exponential, division or Q lookup.
        DoublePair designedGainDb, onePoleBoost;
        SvfDesign<DoublePair> design;
        LaneMask attacking, wasAbove;
        // The gain computer's result for the current sample; `above` has the type of a comparison of pairs.
        DoublePair amount;
        decltype (DoublePair{} > DoublePair{}) above;

        void load (DynamicEqBand& lane0, DynamicEqBand& lane1) noexcept
        {
            bands = {&lane0, &lane1};
            filterType = lane0.filterType;
            const auto pair = [this] (auto read)
            { return DoublePair{read (*bands[0]), read (*bands[1])}; };
            const auto mask = [this] (auto test)
            { return LaneMask{test (*bands[0]) ? -1 : 0, test (*bands[1]) ? -1 : 0}; };

            prewarp = pair ([] (const DynamicEqBand& b)
                            { return b.cache.prewarp; });
            onePoleGain = pair ([] (const DynamicEqBand& b)
                                { return b.cache.onePoleGain; });
            onePlusPrewarpSquared = pair ([] (const DynamicEqBand& b)
                                          { return b.cache.onePlusPrewarpSquared; });
            inverseSampleRate = pair ([] (const DynamicEqBand& b)
                                      { return b.cache.inverseSampleRate; });
            attackCoeff = pair ([] (const DynamicEqBand& b)
                                { return b.cache.attackCoeff; });
            releaseCoeff = pair ([] (const DynamicEqBand& b)
                                 { return b.cache.releaseCoeff; });
            kneeWidthDb = pair ([] (const DynamicEqBand& b)
                                { return b.cache.kneeWidthDb; });
            inverseTwiceKneeWidth = 1.0 / (2.0 * kneeWidthDb);
            slope = pair ([] (const DynamicEqBand& b)
                          { return b.cache.slope; });
            shelfK = pair ([] (const DynamicEqBand& b)
                           { return b.cache.shelfK; });
            shelfQ = pair ([] (const DynamicEqBand& b)
                           { return b.shelfQ; });
            qScale = pair ([] (const DynamicEqBand& b)
                           { return b.qScale; });
            envelopeBelowKnee = pair ([] (const DynamicEqBand& b)
                                      { return b.cache.envelopeBelowKnee; });
            envelopeAtRange = pair ([] (const DynamicEqBand& b)
                                    { return b.cache.envelopeAtRange; });
            thresholdDb = pair ([] (const DynamicEqBand& b)
                                { return b.thresholdDb; });
            absoluteRangeDb = pair ([] (const DynamicEqBand& b)
                                    { return std::abs (b.rangeDb); });
            restDb = pair ([] (const DynamicEqBand& b)
                           { return restGainDb (b); });
            envelopeCoeff = pair ([] (const DynamicEqBand& b)
                                  { return b.envelopeCoeff; });
            boosts = mask ([] (const DynamicEqBand& b)
                           { return b.boosts != 0; });
            autoSpeed = mask ([] (const DynamicEqBand& b)
                              { return isAutoSpeed (b.speed); });
            anyAuto = anyLane (autoSpeed);

            audio1 = pair ([] (const DynamicEqBand& b)
                           { return isOnePole (b.filterType) ? b.s : b.audio.ic1; });
            audio2 = pair ([] (const DynamicEqBand& b)
                           { return b.audio.ic2; });
            detector1 = pair ([] (const DynamicEqBand& b)
                              { return b.detector.ic1; });
            detector2 = pair ([] (const DynamicEqBand& b)
                              { return b.detector.ic2; });
            envelope = pair ([] (const DynamicEqBand& b)
                             { return b.envelope; });
            levelDb = pair ([] (const DynamicEqBand& b)
                            { return b.levelDb; });
            gainDb = pair ([] (const DynamicEqBand& b)
                           { return b.currentGainDb; });
            timeAboveS = pair ([] (const DynamicEqBand& b)
                               { return b.timeAboveS; });
            timeBelowS = pair ([] (const DynamicEqBand& b)
                               { return b.timeBelowS; });
            autoReleaseCoeff = DoublePair{autoReleaseCoefficient (lane0), autoReleaseCoefficient (lane1)};
            attacking = mask ([] (const DynamicEqBand& b)
                              { return b.attacking; });
            wasAbove = mask ([] (const DynamicEqBand& b)
                             { return b.wasAbove; });

            // A band-pass at the band frequency, normalised to unity gain at its centre: a1 = 1 / (1 + g (g + 1/Q))
            // taken as Q / (Q (1 + g^2) + g), so that its two divisions run side by side.
            const auto fixedQ = splat (shelfDetectorQ);
            detectorK = 1.0 / fixedQ;
            detectorA1 = fixedQ / (fixedQ * onePlusPrewarpSquared + prewarp);
            redesign (filterType);
        }

        /** The audio design at the current gain and, for the bell, its detector for the next sample. `type` is the
            band's filter type, given apart so that a caller that knows it can have the other types' code left out. */
        [[gnu::always_inline]] inline void redesign (int type) noexcept
        {
            designedGainDb = gainDb;

            if (isOnePole (type))
            {
                onePoleBoost = preciseExp (gainDb * nepersPerDbAmplitude) - 1.0;
                return;
            }

            const auto bell = type == deqBell;
            const auto q = bell ? bellQ (gainDb, qScale) : shelfQ;
            const auto exponent = preciseExp (gainDb * (bell ? bellExponent : shelfExponent));
            const auto linear = absolute (gainDb) < 1e-17 ? splat (1.0) : exponent;
            design = designFromLinearGain (linear, prewarp, q, shelfK, type);

            if (bell)
            {
                // The detector hears at the Q of the gain the audio filter was last designed for: a1 = 1 / (1 + g (g + 1/Q))
                // taken as Q / (Q (1 + g^2) + g), so that its two divisions run side by side.
                detectorK = 1.0 / q;
                detectorA1 = q / (q * onePlusPrewarpSquared + prewarp);
            }
        }

        /** Writes the states back to lane 0's band, and to lane 1's when it is another. */
        void store() const noexcept
        {
            for (size_t lane = 0; lane < (bands[0] == bands[1] ? 1u : 2u); ++lane)
            {
                auto& b = *bands[lane];
                if (isOnePole (filterType))
                    b.s = audio1[lane];
                else
                    b.audio = {audio1[lane], audio2[lane]};
                b.detector = {detector1[lane], detector2[lane]};
                b.envelope = envelope[lane];
                b.levelDb = levelDb[lane];
                b.currentGainDb = gainDb[lane];
                b.timeAboveS = timeAboveS[lane];
                b.timeBelowS = timeBelowS[lane];
                b.attacking = attacking[lane] != 0;
                b.wasAbove = wasAbove[lane] != 0;
            }
        }

        /** The automatic release coefficients after a passage above the threshold has ended, in the lanes where it
            has; `coeff` in the others. Takes no pointer to the lanes, so that a run can hold them in registers. */
        [[gnu::noinline]] static DoublePair releaseAfterPassage (std::array<DynamicEqBand*, 2> bands, DoublePair timeAboveS, LaneMask ended, DoublePair coeff) noexcept
        {
            for (int lane = 0; lane < 2; ++lane)
            {
                if (ended[lane] == 0)
                    continue;
                auto& b = *bands[(size_t) lane];
                b.autoReleaseS = deqTables::autoReleaseFor (timeAboveS[lane]);
                coeff[lane] = autoReleaseCoefficient (b);
            }
            return coeff;
        }

        /** One sample: x the audio, d what the detector hears. */
        [[gnu::always_inline]] inline DoublePair step (DoublePair x, DoublePair d) noexcept
        {
            const auto between = listen (d);
            if (anyLane (between))
                measure (between);
            if (anyLane (follow()))
                redesign (filterType);
            return filter (filterType, x);
        }

        /** The detector and its envelope for one sample of what the detector hears; returns the lanes whose
            level lies between the knee and the full range, the only ones where the gain computer needs it in dB. */
        [[gnu::always_inline]] inline LaneMask listen (DoublePair d) noexcept
        {
            const auto k = detectorK, a1 = detectorA1;
            const auto a2 = prewarp * a1, a3 = prewarp * a2;
            const auto v3 = d - detector2;
            const auto bp = a1 * detector1 + a2 * v3;
            const auto lp = detector2 + a2 * detector1 + a3 * v3;
            detector1 = 2.0 * bp - detector1;
            detector2 = 2.0 * lp - detector2;
            // The envelope's 1 / max (Q, 1e-9) is k: Q never falls below 0.03 (the Q table's 0.6 times the
            // smallest Q scale).
            envelope = (1.0 - envelopeCoeff) * absolute (bp * k) + envelopeCoeff * envelope;

            // Gain computer: soft knee, ratio, capped by the range. Below the knee the band rests, past the full
            // range it is at its range; between, measure works it out.
            const auto below = envelope < envelopeBelowKnee;
            const auto past = envelope > envelopeAtRange;
            amount = past ? absoluteRangeDb : splat (0.0);
            above = past;
            return ~(below | past);
        }

        /** The level in dB and the gain computer's amount, in the lanes that `between` marks. */
        [[gnu::always_inline]] inline void measure (LaneMask between) noexcept
        {
            const auto floored = envelope < envelopeFloor ? splat (envelopeFloor) : envelope;
            levelDb = between ? dbPerNeper * preciseLog (floored) : levelDb;
            const auto over = levelDb - thresholdDb;
            const auto half = kneeWidthDb / 2.0;
            const auto inKnee = (over + half) * (over + half) * inverseTwiceKneeWidth;
            const auto knee = over <= -half ? splat (0.0) : (over < half ? inKnee : over);
            const auto scaled = slope * knee;
            amount = between ? (scaled < absoluteRangeDb ? scaled : absoluteRangeDb) : amount;
            above = between ? (levelDb > thresholdDb) : above;
        }

        /** The gain's follower, towards the target of the amount listen and measure have left; returns the
            lanes whose gain moved. */
        [[gnu::always_inline]] inline LaneMask follow() noexcept
        {
            const auto target = boosts ? restDb + amount : restDb - amount;
            attacking = absolute (target - restDb) > absolute (gainDb - restDb) + 1e-12;

            // Time above and below the threshold, for the automatic release.
            if (anyAuto)
            {
                const auto ended = ~above & wasAbove & autoSpeed;
                if (anyLane (ended))
                    autoReleaseCoeff = releaseAfterPassage (bands, timeAboveS, ended, autoReleaseCoeff);
            }
            timeBelowS = above ? splat (0.0) : timeBelowS + inverseSampleRate;
            timeAboveS = above ? timeAboveS + inverseSampleRate : (timeBelowS >= timeAboveResetS ? splat (0.0) : timeAboveS);
            wasAbove = above;

            const auto coeff = attacking ? attackCoeff : (autoSpeed ? autoReleaseCoeff : releaseCoeff);
            gainDb = target + (gainDb - target) * coeff;
            return (gainDb < designedGainDb) | (gainDb > designedGainDb);
        }

        /** The audio filter, at the design of the current gain; `type` as for redesign. */
        [[gnu::always_inline]] inline DoublePair filter (int type, DoublePair x) noexcept
        {
            if (isOnePole (type))
            {
                const auto low = processOnePoleLowPass (audio1, onePoleGain, x);
                return type == deqOnePoleLowShelf ? x + onePoleBoost * low : x + onePoleBoost * (x - low);
            }
            else
            {
                return processSvf (design, audio1, audio2, x);
            }
        }
    };

    /** LF, MF, HF loaded as lanes: both channels of a linked set, channel 0 of one set in both lanes, or
        channel 0 of two sets side by side. */
    struct ChainLanes
    {
        std::array<BandLanes, 3> bands;

        ChainLanes (std::array<DynamicEqBand, 6>& first, size_t firstChannel, std::array<DynamicEqBand, 6>& second, size_t secondChannel) noexcept
        {
            for (size_t b = 0; b < 3; ++b)
                bands[b].load (first[2 * b + firstChannel], second[2 * b + secondChannel]);
        }

        void store() const noexcept
        {
            for (const auto& band : bands)
                band.store();
        }

        /** The chain over a run of samples in place; bands flagged off are skipped when `off` is given. A band's
            detector hears the key in the lanes that `keyed` marks, else the band's input.

            Each band's step waits on its own previous step (the gain moves the detector, the detector the
            gain) through a long chain of dependent arithmetic, and the next band waits on its output. Run
            sample by sample, the three chains would follow one another; here each band runs one sample
            behind the band before it, so that the three chains of one pass are independent and overlap.
            Every band still sees the same samples in the same order. */
        [[gnu::always_inline]] inline void run (DoublePair* x, const DoublePair* ext, int n, const std::array<LaneMask, 3>& keyed, const std::array<bool, 3>* off) noexcept
        {
            std::array<BandLanes*, 3> active{};
            std::array<LaneMask, 3> activeKeyed{};
            int count = 0;
            for (size_t b = 0; b < 3; ++b)
            {
                if (off != nullptr && (*off)[b])
                    continue;
                active[(size_t) count] = &bands[b];
                activeKeyed[(size_t) count] = keyed[b];
                ++count;
            }

            // With all three bands on, the passes in which every band has a sample (2 to n - 1) run interleaved.
            const auto interleaved = count == 3 && bands[1].filterType == deqBell;
            for (int i = 0; i < n + count - 1; ++i)
            {
                if (interleaved && i == 2 && n > 2)
                {
                    runAll (x, ext, n, keyed);
                    i = n - 1;
                    continue;
                }

                for (int j = 0; j < count; ++j)
                {
                    const auto sample = i - j;
                    if (sample < 0 || sample >= n)
                        continue;
                    const auto k = (size_t) sample;
                    x[k] = active[(size_t) j]->step (x[k], activeKeyed[(size_t) j] ? ext[k] : x[k]);
                }
            }
        }

        /** The passes 2 to n - 1 of run with all three bands on, the mid band a bell: the passes in which every band
            has a sample, after the first two have left the low band's output for sample 1 and the mid band's for
            sample 0 in place. The bands are worked on as local copies, the samples between them are held in
            variables, and each stage of a pass runs for the three bands together, so that the three bands'
            independent chains of arithmetic lie side by side. */
        [[gnu::always_inline]] inline void runAll (DoublePair* x, const DoublePair* ext, int n, const std::array<LaneMask, 3>& keyed) noexcept
        {
            auto low = bands[0], mid = bands[1], high = bands[2];
            const auto lowType = low.filterType, highType = high.filterType;
            const auto lowKeyed = keyed[0], midKeyed = keyed[1], highKeyed = keyed[2];
            auto afterLow = x[1], afterMid = x[0];

            for (int i = 2; i < n; ++i)
            {
                const auto inLow = x[i], inMid = afterLow, inHigh = afterMid;
                const auto betweenLow = low.listen (lowKeyed ? ext[i] : inLow);
                const auto betweenMid = mid.listen (midKeyed ? ext[i - 1] : inMid);
                const auto betweenHigh = high.listen (highKeyed ? ext[i - 2] : inHigh);
                if (anyLane (betweenLow))
                    low.measure (betweenLow);
                if (anyLane (betweenMid))
                    mid.measure (betweenMid);
                if (anyLane (betweenHigh))
                    high.measure (betweenHigh);
                const auto movedLow = low.follow(), movedMid = mid.follow(), movedHigh = high.follow();
                if (anyLane (movedLow))
                    low.redesign (lowType);
                if (anyLane (movedMid))
                    mid.redesign (deqBell);
                if (anyLane (movedHigh))
                    high.redesign (highType);
                x[i - 2] = high.filter (highType, inHigh);
                afterMid = mid.filter (deqBell, inMid);
                afterLow = low.filter (lowType, inLow);
            }

            x[n - 2] = afterMid;
            x[n - 1] = afterLow;
            bands = {low, mid, high};
        }
    };

    /** The chain's run, compiled for the baseline vector unit, AVX2 and AVX-512: the pairs stay two lanes
        wide, but the wider units' three-operand forms drop the register copies the baseline needs, and the
        loop is bound by how many operations it issues. No multiply is fused with an add, so every clone
        gives the same bits. */
    ZOLVAN_GAIN_PATH_CLONES
    void runChain (ChainLanes& chain, DoublePair* x, const DoublePair* ext, int n, const std::array<LaneMask, 3>& keyed, const std::array<bool, 3>* off) noexcept
    {
        chain.run (x, ext, n, keyed, off);
    }

    /** Which bands hear the external key, as lane masks, for the sets of lanes 0 and 1. */
    std::array<LaneMask, 3> keyedLanes (const std::array<bool, 3>& first, const std::array<bool, 3>& second) noexcept
    {
        std::array<LaneMask, 3> keyed{};
        for (size_t b = 0; b < 3; ++b)
            keyed[b] = LaneMask{first[b] ? -1 : 0, second[b] ? -1 : 0};
        return keyed;
    }

    /** Whether two sets can share one run of lanes: the same crossfade, the same bands off, the same filters. */
    bool canShareLanes (const DynamicEqState& a, const DynamicEqState& b) noexcept
    {
        if (a.crossfadeRemaining != b.crossfadeRemaining || a.crossfadeLength != b.crossfadeLength || a.bandOff != b.bandOff)
            return false;
        for (size_t i = 0; i < a.bands.size(); i += 2)
            if (a.bands[i].filterType != b.bands[i].filterType || a.crossfadeBands[i].filterType != b.crossfadeBands[i].filterType)
                return false;
        return true;
    }

    /** Lane 0 from `first` (its channel firstChannel), lane 1 from `second` over n samples of x0, x1 (with keys
        ext0, ext1); the crossfade advances once per sample. Two distinct sets must be able to share lanes. */
    void runLanes (DynamicEqState& first, size_t firstChannel, DynamicEqState& second, size_t secondChannel, double* x0, double* x1, const double* ext0, const double* ext1, int n, const std::array<LaneMask, 3>& keyed) noexcept
    {
        if (isDynamicEqAtRest (first))
            return;

        const auto two = &first != &second;
        ChainLanes fresh (first.bands, firstChannel, second.bands, secondChannel);
        std::optional<ChainLanes> old;
        if (first.crossfadeRemaining > 0)
            old.emplace (first.crossfadeBands, firstChannel, second.crossfadeBands, secondChannel);

        constexpr int span = 64;
        std::array<DoublePair, span> now, before, keys;

        for (int start = 0; start < n;)
        {
            // While the crossfade runs every band of both chains runs; from its end on, the bands that are off rest.
            const auto crossfading = first.crossfadeRemaining > 0;
            const auto length = std::min ({span, n - start, crossfading ? first.crossfadeRemaining : span});

            for (int i = 0; i < length; ++i)
            {
                const auto k = (size_t) i;
                now[k] = DoublePair{x0[start + i], x1[start + i]};
                keys[k] = DoublePair{ext0[start + i], ext1[start + i]};
            }

            if (crossfading)
            {
                std::copy_n (now.begin(), length, before.begin());
                runChain (fresh, now.data(), keys.data(), length, keyed, nullptr);
                runChain (*old, before.data(), keys.data(), length, keyed, nullptr);

                for (int i = 0; i < length; ++i)
                {
                    const auto k = (size_t) i;
                    now[k] = before[k] + (now[k] - before[k]) * crossfadeWeight (first);
                    --first.crossfadeRemaining;
                    if (two)
                        --second.crossfadeRemaining;
                }
            }
            else
            {
                runChain (fresh, now.data(), keys.data(), length, keyed, &first.bandOff);
            }

            for (int i = 0; i < length; ++i)
            {
                x0[start + i] = now[(size_t) i][0];
                x1[start + i] = now[(size_t) i][1];
            }
            start += length;
        }

        fresh.store();
        if (old.has_value())
            old->store();
    }
} // namespace

double processDynamicEqBand (DynamicEqBand& b, double x, double detectorInput) noexcept
{
    refreshCache (b);
    BandLanes lanes;
    lanes.load (b, b);
    const auto y = lanes.step (splat (x), splat (detectorInput));
    lanes.store();
    return y[0];
}

bool isDynamicEqAtRest (const DynamicEqState& state) noexcept
{
    return state.crossfadeRemaining <= 0 && state.bandOff[0] && state.bandOff[1] && state.bandOff[2];
}

void processDynamicEqLinkedBlock (DynamicEqState& state, double* x0, double* x1, const double* ext0, const double* ext1, int n, bool lfExternal, bool mfExternal, bool hfExternal) noexcept
{
    const std::array<bool, 3> external{lfExternal, mfExternal, hfExternal};
    runLanes (state, 0, state, 1, x0, x1, ext0, ext1, n, keyedLanes (external, external));
}

void processDynamicEqTwoSetsBlock (DynamicEqState& first, DynamicEqState& second, double* x0, double* x1, const double* ext0, const double* ext1, int n, const std::array<bool, 3>& firstExternal, const std::array<bool, 3>& secondExternal) noexcept
{
    if (canShareLanes (first, second))
    {
        runLanes (first, 0, second, 0, x0, x1, ext0, ext1, n, keyedLanes (firstExternal, secondExternal));
        return;
    }

    runLanes (first, 0, first, 0, x0, x0, ext0, ext0, n, keyedLanes (firstExternal, firstExternal));
    runLanes (second, 0, second, 0, x1, x1, ext1, ext1, n, keyedLanes (secondExternal, secondExternal));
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
