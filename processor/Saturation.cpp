#include "Saturation.h"

#include "Parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace zolvan
{
void prepareSaturation (SaturationState& state, double rate) noexcept
{
    state.shaperConstants = saturationTables::shaperConstants;
    state.shaperAmountConstants = saturationTables::shaperAmountConstants;
    state.squarePowers = juce::exactlyEqual (state.shaperConstants[1], 2.0) && juce::exactlyEqual (state.shaperConstants[3], 2.0);
    state.cachedDrive = -1.0;
    state.cachedColourMix = -1.0;

    // A one-pole DC blocker at 5 Hz: 1 - 2 pi 5 / rate. A rate that was never set must not divide by 0.
    rate = std::max (rate, 1.0);
    state.dcCoeff = 1.0 - 10.0 * juce::MathConstants<double>::pi / rate;
    state.slewStep = 125000.0 / rate;
}

void resetSaturation (SaturationState& state) noexcept
{
    state.evenTerm = {};
    state.slewTracker = {};
}

namespace
{
    /** base^power for the amount curves. The powers the tables use take exact forms (1.5 through a square root),
        which agree with std::pow to an ulp at a fraction of its cost: the amounts follow the drive, which may move
        on every base-rate sample. */
    double amountPower (double base, double power) noexcept
    {
        if (juce::exactlyEqual (power, 1.0))
            return base;
        if (juce::exactlyEqual (power, 1.5))
            return base * std::sqrt (base);
        if (juce::exactlyEqual (power, 2.0))
            return base * base;
        return std::pow (base, power);
    }

    /** Clamps the drive and colour and recomputes the amounts when either moved. */
    void refreshAmounts (SaturationState& state, double drive, double colourMix) noexcept
    {
        drive = std::clamp (drive, 0.0, 1.0);
        colourMix = std::clamp (colourMix, 0.0, 1.0);

        if (juce::exactlyEqual (drive, state.cachedDrive) && juce::exactlyEqual (colourMix, state.cachedColourMix))
            return;

        const auto& a = state.shaperAmountConstants;
        const auto oddShare = 1.0 - colourMix;

        state.clipAmount = amountPower (std::min (drive, a[2]), a[1]) * a[0] * oddShare;
        state.tanhAmount = drive > a[3] ? amountPower (drive - a[3], a[5]) * a[4] * oddShare : 0.0;
        state.evenAmount = colourMix * drive;
        state.cachedDrive = drive;
        state.cachedColourMix = colourMix;
    }

    /** One step of a channel's slew limiter on the pre-gained sample. */
    double slewLimit (SaturationState::SlewChannel& tracker, double x, double step, double amount) noexcept
    {
        if (! tracker.valid)
        {
            tracker.value = x;
            tracker.valid = true;
        }

        const auto t = tracker.value;

        if (x - t > step)
        {
            tracker.value = t + step;
            return x + (t + step - x) * amount;
        }

        if (x - t < -step)
        {
            tracker.value = t - step;
            return x + (t - step - x) * amount;
        }

        tracker.value = x;
        return x;
    }

    /** std::clamp (v, -4, 4) by value, which the vectoriser takes where it refuses the reference form. */
    double clampToFour (double v) noexcept { return v < -4.0 ? -4.0 : (4.0 < v ? 4.0 : v); }

    double finishSample (double y, double postGain) noexcept { return clampToFour (clampToFour (y) * postGain); }

    // 1/k! for the Taylor series of expm1.
    constexpr std::array<double, 14> inverseFactorials = []
    {
        std::array<double, 14> c{};
        double factorial = 1.0;
        for (size_t k = 1; k < c.size(); ++k)
        {
            factorial *= (double) k;
            c[k] = 1.0 / factorial;
        }
        return c;
    }();

    /** The argument of tanhOfDoubled for tanh (y): |2y|, held at 40 (tanh (20) = 1 - 8.5e-18 rounds to 1),
        which keeps 2^n below in range. A pass of its own: the vectoriser will not take this select in the same
        loop as the arithmetic that follows. */
    double doubledTanhArgument (double y) noexcept
    {
        const auto z = std::abs (2.0 * y);
        return z < 40.0 ? z : 40.0;
    }

    /** tanh (z / 2) / divisor for 0 <= z <= 40 and divisor > 0, as expm1 (z) / ((expm1 (z) + 2) divisor), which has
        no cancellation near 0 and folds the shaper's division by its steepness into the one division; plain
        arithmetic and a bit cast, so that a loop over it vectorises, which std::tanh does not. */
    double tanhOfDoubled (double z, double divisor) noexcept
    {
        // z = n ln2 + r with |r| <= ln2 / 2. ln2 is split so that n ln2Hi is exact (Cody and Waite); adding
        // 1.5 * 2^52 rounds to an integer, which then sits in the low bits of the mantissa.
        constexpr auto invLn2 = 1.4426950408889634;
        constexpr auto ln2Hi = 6.93147180369123816490e-01;
        constexpr auto ln2Lo = 1.90821492927058770002e-10;
        constexpr auto shifter = 6755399441055744.0;
        const auto shifted = z * invLn2 + shifter;
        const auto n = shifted - shifter;
        const auto r = (z - n * ln2Hi) - n * ln2Lo;

        // expm1 (r) by its Taylor series to r^13; the first term left out is below 2^-56 of the sum.
        auto p = inverseFactorials[13];
        for (size_t k = 12; k >= 1; --k)
            p = p * r + inverseFactorials[k];
        const auto expm1R = r * p;

        // expm1 (z) = 2^n expm1 (r) + (2^n - 1), with 2^n built from n in the exponent field.
        const auto scale = std::bit_cast<double> ((std::bit_cast<std::uint64_t> (shifted) + 1023u) << 52);
        const auto expm1Z = scale * expm1R + (scale - 1.0);
        return expm1Z / ((expm1Z + 2.0) * divisor);
    }
} // namespace

double saturationTanh (double y) noexcept { return std::copysign (tanhOfDoubled (doubledTanhArgument (y), 1.0), y); }

double processSaturationSample (SaturationState& state,
                                double x,
                                double drive,
                                double colourMix,
                                int channel,
                                double preGain,
                                double postGain,
                                double slewAmount) noexcept
{
    if (drive <= 0.0)
        return x;

    refreshAmounts (state, drive, colourMix);

    const auto ch = (size_t) std::clamp (channel, 0, 1);
    x *= preGain;

    auto& tracker = state.slewTracker[ch];

    if (slewAmount > 0.0)
        x = slewLimit (tracker, x, state.slewStep, slewAmount);
    else
        tracker.valid = false;

    const auto& c = state.shaperConstants;
    auto y = x;

    if (state.clipAmount > 0.0)
    {
        const auto sx = c[0] * x;
        const auto clipped = state.squarePowers ? x / std::sqrt (1.0 + sx * sx)
                                                : x / std::pow (1.0 + std::pow (std::abs (sx), c[1]), 1.0 / c[1]);
        y = x + (clipped - x) * state.clipAmount;
    }

    if (state.tanhAmount > 0.0)
    {
        const auto k = state.shaperAmountConstants[6];
        // tanh (k x) / k = sign (x) tanh |k x| / |k|.
        y += (std::copysign (tanhOfDoubled (doubledTanhArgument (k * x), std::abs (k)), x) - x) * state.tanhAmount;
    }

    if (state.evenAmount > 0.0)
    {
        const auto x2 = x * x;
        const auto ex2 = c[2] * x2;
        const auto bent = state.squarePowers ? x2 / std::sqrt (1.0 + ex2 * ex2)
                                             : x2 / std::pow (1.0 + std::pow (ex2, c[3]), 1.0 / c[3]);
        const auto even = bent * c[4] * state.evenAmount;

        // The even term carries DC that moves with the level; only its audible part is added.
        auto& e = state.evenTerm[ch];
        e.dcBlockerOutput = state.dcCoeff * e.dcBlockerOutput + (even - e.previousEvenTerm);
        e.previousEvenTerm = even;
        y += e.dcBlockerOutput;
    }

    return finishSample (y, postGain);
}

int saturationColourRow (float colourRaw) noexcept
{
    return choiceIndexFromRaw (colourRaw, (int) colourTable.size());
}

double saturationRailScale (float railModeRaw) noexcept
{
    return railScaleTable[(size_t) choiceIndexFromRaw (railModeRaw, (int) railScaleTable.size())];
}

bool isSaturationStageOff (double saturation, float colourRaw) noexcept
{
    return saturation <= 0.0 && colourTable[(size_t) saturationColourRow (colourRaw)][0] <= 0.0;
}

void computeDrivePerSample (double smoothedSaturation,
                            int colourRow,
                            int unit,
                            const float* grTrace,
                            float* drivePerSample,
                            int numSamples,
                            const double* colourPositions) noexcept
{
    const auto& row = colourTable[(size_t) std::clamp (colourRow, 0, 9)];
    const auto factor = unitDriveFactors[(size_t) std::clamp (unit, 0, 4)];

    for (int i = 0; i < numSamples; ++i)
    {
        // The floor as the colour table writes it, so a settled position gives the table's value.
        const auto floor = colourPositions != nullptr ? 0.4 * colourPositions[i] / 9.0 : row[0];
        const auto base = std::max (smoothedSaturation, floor);
        const auto ceiling = std::max (base, 0.55);
        const auto grDb = std::max ((double) grTrace[i], 0.0);
        const auto drive = base * (1.0 + grDb / 10.0 * factor);
        drivePerSample[i] = (float) std::min (drive, ceiling);
    }
}

SaturationBlockSettings makeSaturationBlockSettings (int colourRow, double railScale) noexcept
{
    SaturationBlockSettings s;
    s.colourMix = colourTable[(size_t) std::clamp (colourRow, 0, 9)][1];
    s.preGain = railScale;
    s.postGain = 1.0 / railScale;
    s.slewAmount = std::clamp (2.0 * (railScale - 1.0), 0.0, 1.0);
    return s;
}

namespace
{
    // Oversampled samples per pass of the block path: the work arrays stay in the first-level cache.
    constexpr size_t chunkLength = 128;

    using ChunkArray = std::array<double, chunkLength>;

    /** The amounts of each sample of a chunk, from the drive of its base-rate sample. An amount that is not
        above 0 (NaN included) adds nothing, as in the sample path. */
    struct ChunkAmounts
    {
        ChunkArray clip, tanh, even;
        std::array<bool, chunkLength> shaped; // drive above 0; the other samples pass untouched
        bool anyShaped, allShaped, anyClip, allClip, anyTanh, allTanh, anyEven;
    };

    /** Oversampled samples first … first + length - 1 of M take the drive of base-rate sample floor (j N / M);
        the amounts are worked out once per base-rate sample and filled over its run of oversampled samples.
        The run of base-rate sample b ends before ceil ((b + 1) M / N), which is followed by a running quotient
        and remainder rather than a division per run. */
    void fillChunkAmounts (SaturationState& state, ChunkAmounts& a, const float* drivePerSample, const double* colourPositions, int64_t first, size_t length, int64_t n, int64_t m, double colourMix) noexcept
    {
        a.anyShaped = a.anyClip = a.anyTanh = a.anyEven = false;
        a.allShaped = a.allClip = a.allTanh = true;

        auto base = first * n / m;
        auto runEnd = ((base + 1) * m + n - 1) / n;
        auto runEndRemainder = ((base + 1) * m + n - 1) % n;
        const auto stepQuotient = m / n, stepRemainder = m % n;

        for (size_t i = 0; i < length; ++base)
        {
            const auto run = (size_t) std::min (runEnd - (first + (int64_t) i), (int64_t) (length - i));
            const auto drive = (double) drivePerSample[std::min (base, n - 1)];
            const auto shaped = ! (drive <= 0.0);

            if (shaped)
                refreshAmounts (state, drive, colourPositions != nullptr ? colourPositions[std::min (base, n - 1)] / 9.0 : colourMix);

            const auto clip = shaped && state.clipAmount > 0.0 ? state.clipAmount : 0.0;
            const auto tanh = shaped && state.tanhAmount > 0.0 ? state.tanhAmount : 0.0;
            const auto even = shaped && state.evenAmount > 0.0 ? state.evenAmount : 0.0;

            // Runs are a few samples long: plain loops, which the compiler turns into a few vector stores
            // where a fill of unknown length would become a string instruction with a costly start.
            for (auto k = i; k < i + run; ++k)
            {
                a.shaped[k] = shaped;
                a.clip[k] = clip;
                a.tanh[k] = tanh;
                a.even[k] = even;
            }

            a.anyShaped = a.anyShaped || shaped;
            a.allShaped = a.allShaped && shaped;
            a.anyClip = a.anyClip || clip > 0.0;
            a.allClip = a.allClip && clip > 0.0;
            a.anyTanh = a.anyTanh || tanh > 0.0;
            a.allTanh = a.allTanh && tanh > 0.0;
            a.anyEven = a.anyEven || even > 0.0;
            i += run;

            runEnd += stepQuotient;
            runEndRemainder += stepRemainder;
            if (runEndRemainder >= n)
            {
                runEndRemainder -= n;
                ++runEnd;
            }
        }
    }

    // The chunk's loops are bound by the throughput of the vector unit (square roots, divisions, the tanh
    // polynomial), so where the processor has AVX2 they run in a clone with vectors twice as wide. The
    // clones carry out the same operations in the same order (AVX2 brings no fused multiply-add), so every
    // processor gives the same bits; the choice is made once, when the plug-in is loaded.
#if JUCE_INTEL && JUCE_LINUX && (defined(__GNUC__) || defined(__clang__)) && ! defined(__AVX2__)
#define ZOLVAN_WIDE_VECTOR_CLONES 1
#else
#define ZOLVAN_WIDE_VECTOR_CLONES 0
#endif

    /** Square roots of a work array in place. std::sqrt keeps errno, so the compiler will not vectorise a loop
        over it; the SIMD square root gives the same correctly rounded results several at a time. */
#if ZOLVAN_WIDE_VECTOR_CLONES
    [[gnu::target ("avx2")]] void sqrtInPlace (double* data, size_t length) noexcept
    {
        size_t i = 0;
        for (; i + 4 <= length; i += 4)
            _mm256_storeu_pd (data + i, _mm256_sqrt_pd (_mm256_loadu_pd (data + i)));
        for (; i < length; ++i)
            data[i] = std::sqrt (data[i]);
    }

    [[gnu::target ("default")]]
#endif
    void
    sqrtInPlace (double* data, size_t length) noexcept
    {
        size_t i = 0;
#if JUCE_USE_SIMD && JUCE_INTEL
        for (; i + 2 <= length; i += 2)
            _mm_storeu_pd (data + i, _mm_sqrt_pd (_mm_loadu_pd (data + i)));
#elif JUCE_USE_SIMD && JUCE_ARM && JUCE_64BIT
        for (; i + 2 <= length; i += 2)
            vst1q_f64 (data + i, vsqrtq_f64 (vld1q_f64 (data + i)));
#endif
        for (; i < length; ++i)
            data[i] = std::sqrt (data[i]);
    }

    /** The square-root form of processSaturationSample over a chunk of up to two channels, giving the same
        bits. The static curve runs in loops the compiler vectorises; only the slew limiter and the DC blocker
        are recursive and run sample by sample, the DC blockers of both channels side by side so that their
        latencies overlap. Trapping maths keeps the compiler from vectorising a branch with arithmetic in it,
        so where a term's amount is not above 0 on every sample of the chunk, it is computed for every sample
        in one pass and taken where its amount is above 0 in the next. */
#if ZOLVAN_WIDE_VECTOR_CLONES
    [[gnu::target_clones ("avx2", "default")]]
#endif
    void
    shapeChunk (SaturationState& state, const ChunkAmounts& a, const std::array<float*, 2>& samples, size_t numChannels, size_t length, const SaturationBlockSettings& settings) noexcept
    {
        const auto& c = state.shaperConstants;
        std::array<ChunkArray, 2> x, y, even;
        ChunkArray work;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto& xc = x[ch];
            auto& yc = y[ch];

            for (size_t i = 0; i < length; ++i)
                xc[i] = (double) samples[ch][i] * settings.preGain;

            auto& tracker = state.slewTracker[ch];

            if (settings.slewAmount > 0.0)
            {
                for (size_t i = 0; i < length; ++i)
                    if (a.shaped[i])
                        xc[i] = slewLimit (tracker, xc[i], state.slewStep, settings.slewAmount);
            }
            else
            {
                tracker.valid = false;
            }

            if (a.anyClip)
            {
                for (size_t i = 0; i < length; ++i)
                {
                    const auto sx = c[0] * xc[i];
                    work[i] = 1.0 + sx * sx;
                }

                sqrtInPlace (work.data(), length);

                if (a.allClip)
                {
                    for (size_t i = 0; i < length; ++i)
                        yc[i] = xc[i] + (xc[i] / work[i] - xc[i]) * a.clip[i];
                }
                else
                {
                    for (size_t i = 0; i < length; ++i)
                        work[i] = xc[i] + (xc[i] / work[i] - xc[i]) * a.clip[i];

                    for (size_t i = 0; i < length; ++i)
                    {
                        const auto clipped = work[i], unclipped = xc[i];
                        yc[i] = a.clip[i] > 0.0 ? clipped : unclipped;
                    }
                }
            }
            else
            {
                yc = xc;
            }

            if (a.anyTanh)
            {
                const auto k = state.shaperAmountConstants[6];

                for (size_t i = 0; i < length; ++i)
                    work[i] = doubledTanhArgument (k * xc[i]);

                for (size_t i = 0; i < length; ++i)
                    work[i] = yc[i] + (std::copysign (tanhOfDoubled (work[i], std::abs (k)), xc[i]) - xc[i]) * a.tanh[i];

                if (a.allTanh)
                {
                    yc = work;
                }
                else
                {
                    for (size_t i = 0; i < length; ++i)
                    {
                        const auto withTanh = work[i], without = yc[i];
                        yc[i] = a.tanh[i] > 0.0 ? withTanh : without;
                    }
                }
            }

            if (a.anyEven)
            {
                for (size_t i = 0; i < length; ++i)
                {
                    const auto ex2 = c[2] * (xc[i] * xc[i]);
                    work[i] = 1.0 + ex2 * ex2;
                }

                sqrtInPlace (work.data(), length);

                for (size_t i = 0; i < length; ++i)
                    even[ch][i] = (xc[i] * xc[i]) / work[i] * c[4] * a.even[i];
            }
        }

        if (a.anyEven)
        {
            const auto dc = state.dcCoeff;
            std::array<double, 2> output{}, previous{};

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                output[ch] = state.evenTerm[ch].dcBlockerOutput;
                previous[ch] = state.evenTerm[ch].previousEvenTerm;
            }

            for (size_t i = 0; i < length; ++i)
            {
                if (a.even[i] > 0.0)
                {
                    for (size_t ch = 0; ch < numChannels; ++ch)
                    {
                        output[ch] = dc * output[ch] + (even[ch][i] - previous[ch]);
                        previous[ch] = even[ch][i];
                        y[ch][i] += output[ch];
                    }
                }
            }

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                state.evenTerm[ch].dcBlockerOutput = output[ch];
                state.evenTerm[ch].previousEvenTerm = previous[ch];
            }
        }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto& yc = y[ch];
            auto* out = samples[ch];

            for (size_t i = 0; i < length; ++i)
                yc[i] = finishSample (yc[i], settings.postGain);

            if (a.allShaped)
            {
                for (size_t i = 0; i < length; ++i)
                    out[i] = (float) yc[i];
            }
            else
            {
                for (size_t i = 0; i < length; ++i)
                    if (a.shaped[i])
                        out[i] = (float) yc[i];
            }
        }
    }
} // namespace

void processSaturationBlock (SaturationState& state,
                             const juce::dsp::AudioBlock<float>& oversampled,
                             const SaturationBlockSettings& settings,
                             const float* drivePerSample,
                             int numBaseSamples,
                             const double* colourPositions) noexcept
{
    const auto numChannels = std::min (oversampled.getNumChannels(), (size_t) 2);
    const auto m = (int64_t) oversampled.getNumSamples();
    const auto n = (int64_t) numBaseSamples;

    if (m == 0 || n <= 0)
        return;

    if (! state.squarePowers)
    {
        // General powers have no vectorised form: the reference path, both channels per sample.
        for (int64_t j = 0; j < m; ++j)
        {
            const auto base = std::min (j * n / m, n - 1);
            const auto drive = (double) drivePerSample[base];
            const auto colourMix = colourPositions != nullptr ? colourPositions[base] / 9.0 : settings.colourMix;

            for (size_t c = 0; c < numChannels; ++c)
            {
                auto& sample = oversampled.getChannelPointer (c)[j];
                sample = (float) processSaturationSample (state, (double) sample, drive, colourMix, (int) c, settings.preGain, settings.postGain, settings.slewAmount);
            }
        }

        return;
    }

    ChunkAmounts amounts;

    for (int64_t first = 0; first < m; first += (int64_t) chunkLength)
    {
        const auto length = (size_t) std::min ((int64_t) chunkLength, m - first);
        fillChunkAmounts (state, amounts, drivePerSample, colourPositions, first, length, n, m, settings.colourMix);

        if (! amounts.anyShaped)
            continue;

        std::array<float*, 2> samples{};
        for (size_t c = 0; c < numChannels; ++c)
            samples[c] = oversampled.getChannelPointer (c) + first;

        shapeChunk (state, amounts, samples, numChannels, length, settings);
    }
}
} // namespace zolvan
