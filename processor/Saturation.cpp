#include "Saturation.h"

#include "FastMath.h"
#include "Parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

    /** The amounts of the three terms for a drive and a colour mix clamped to 0 … 1; `power` raises the
        amount curves' bases to their powers (amountPower, or a form the caller knows to give its bits). */
    template <typename Power>
    [[gnu::always_inline]] inline void amountsOf (const std::array<double, 7>& a, double drive, double colourMix, Power power, double& clip, double& tanh, double& even) noexcept
    {
        const auto oddShare = 1.0 - colourMix;
        clip = power (std::min (drive, a[2]), a[1]) * a[0] * oddShare;
        tanh = drive > a[3] ? power (drive - a[3], a[5]) * a[4] * oddShare : 0.0;
        even = colourMix * drive;
    }

    /** Clamps the drive and colour and recomputes the amounts when either moved. */
    void refreshAmounts (SaturationState& state, double drive, double colourMix) noexcept
    {
        drive = std::clamp (drive, 0.0, 1.0);
        colourMix = std::clamp (colourMix, 0.0, 1.0);

        if (juce::exactlyEqual (drive, state.cachedDrive) && juce::exactlyEqual (colourMix, state.cachedColourMix))
            return;

        amountsOf (state.shaperAmountConstants, drive, colourMix, amountPower, state.clipAmount, state.tanhAmount, state.evenAmount);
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
    template <typename Real>
    Real clampToFour (Real v) noexcept
    {
        return v < (Real) -4 ? (Real) -4 : ((Real) 4 < v ? (Real) 4 : v);
    }

    template <typename Real>
    Real finishSample (Real y, Real postGain) noexcept
    {
        return clampToFour (clampToFour (y) * postGain);
    }

    /** The arithmetic of the shaper's curve in double (the exact path) or float (the fast path, eight lanes to
        a vector where double has four, with square roots and divisions several times cheaper). The float
        constants are those of the float format: a Cody and Waite split of ln2 whose high part has few enough
        bits for n ln2Hi to be exact (n stays below 64), and a Taylor series of expm1 long enough that the first
        term left out is below float's rounding. */
    template <typename Real>
    struct CurveMaths;

    template <>
    struct CurveMaths<double>
    {
        using Bits = std::uint64_t;
        static constexpr double invLn2 = 1.4426950408889634;
        static constexpr double ln2Hi = 6.93147180369123816490e-01;
        static constexpr double ln2Lo = 1.90821492927058770002e-10;
        static constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
        static constexpr Bits exponentBias = 1023u, mantissaBits = 52u;
        static constexpr size_t taylorTerms = 13; // the first term left out is below 2^-56 of the sum
    };

    template <>
    struct CurveMaths<float>
    {
        using Bits = std::uint32_t;
        static constexpr float invLn2 = 1.44269504f;
        static constexpr float ln2Hi = 0.693359375f;
        static constexpr float ln2Lo = -2.12194440e-4f;
        static constexpr float shifter = 12582912.0f; // 1.5 * 2^23
        static constexpr Bits exponentBias = 127u, mantissaBits = 23u;
        static constexpr size_t taylorTerms = 7; // r^8 / 8! is below 2^-25 of r for |r| <= ln2 / 2
    };

    // 1/k! for the Taylor series of expm1.
    template <typename Real>
    constexpr std::array<Real, CurveMaths<Real>::taylorTerms + 1> inverseFactorials = []
    {
        std::array<Real, CurveMaths<Real>::taylorTerms + 1> c{};
        double factorial = 1.0;
        for (size_t k = 1; k < c.size(); ++k)
        {
            factorial *= (double) k;
            c[k] = (Real) (1.0 / factorial);
        }
        return c;
    }();

    /** The argument of tanhOfDoubled for tanh (y): |2y|, held at 40 (tanh (20) = 1 - 8.5e-18 rounds to 1),
        which keeps 2^n below in range. A pass of its own: the vectoriser will not take this select in the same
        loop as the arithmetic that follows. */
    template <typename Real>
    Real doubledTanhArgument (Real y) noexcept
    {
        const auto z = std::abs ((Real) 2 * y);
        return z < (Real) 40 ? z : (Real) 40;
    }

    /** tanh (z / 2) / divisor for 0 <= z <= 40 and divisor > 0, as expm1 (z) / ((expm1 (z) + 2) divisor), which has
        no cancellation near 0 and folds the shaper's division by its steepness into the one division; plain
        arithmetic and a bit cast, so that a loop over it vectorises, which std::tanh does not. */
    template <typename Real>
    Real tanhOfDoubled (Real z, Real divisor) noexcept
    {
        using M = CurveMaths<Real>;

        // z = n ln2 + r with |r| <= ln2 / 2. ln2 is split so that n ln2Hi is exact (Cody and Waite); adding
        // 1.5 * 2^mantissaBits rounds to an integer, which then sits in the low bits of the mantissa.
        const auto shifted = z * M::invLn2 + M::shifter;
        const auto n = shifted - M::shifter;
        const auto r = (z - n * M::ln2Hi) - n * M::ln2Lo;

        // expm1 (r) by its Taylor series.
        const auto& f = inverseFactorials<Real>;
        auto p = f[M::taylorTerms];
        for (size_t k = M::taylorTerms - 1; k >= 1; --k)
            p = p * r + f[k];
        const auto expm1R = r * p;

        // expm1 (z) = 2^n expm1 (r) + (2^n - 1), with 2^n built from n in the exponent field.
        const auto scale = std::bit_cast<Real> ((std::bit_cast<typename M::Bits> (shifted) + M::exponentBias) << M::mantissaBits);
        const auto expm1Z = scale * expm1R + (scale - (Real) 1);
        return expm1Z / ((expm1Z + (Real) 2) * divisor);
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

    template <typename Real>
    using ChunkArray = std::array<Real, chunkLength>;

    /** The amounts of each sample of a chunk, from the drive of its base-rate sample. An amount that is not
        above 0 (NaN included) adds nothing, as in the sample path. */
    template <typename Real>
    struct ChunkAmounts
    {
        ChunkArray<Real> clip, tanh, even;
        std::array<bool, chunkLength> shaped; // drive above 0; the other samples pass untouched
        bool anyShaped, allShaped, anyClip, allClip, anyTanh, allTanh, anyEven, allEven;
    };

    /** amountsOf over base-rate samples whose curves take the table's powers (1.5 through a square root, and
        1), in a loop that vectorises: the clones give the same bits, as the square root rounds correctly. */
    ZOLVAN_GAIN_PATH_CLONES
    void amountsAtTablePowers (const std::array<double, 7>& c, const float* drives, const double* colours, size_t count, double* clips, double* tanhs, double* evens) noexcept
    {
        const auto tablePower = [] (double base, double power)
        { return power > 1.25 ? base * std::sqrt (base) : base; };
        const auto constants = c; // a copy, which the stores cannot alias

        for (size_t b = 0; b < count; ++b)
        {
            const auto drive = (double) drives[b];
            const auto clamped = drive < 0.0 ? 0.0 : (1.0 < drive ? 1.0 : drive);
            amountsOf (constants, clamped, colours[b], tablePower, clips[b], tanhs[b], evens[b]);
        }
    }

    /** Whether any and whether all of a chunk's samples have something. */
    struct Coverage
    {
        bool any = false, all = true;

        void add (bool on) noexcept
        {
            any |= on;
            all &= on;
        }
    };

    /** Oversampled samples first … first + length - 1 of M take the drive of base-rate sample floor (j N / M);
        the amounts are worked out once per base-rate sample and filled over its run of oversampled samples.
        The run of base-rate sample b ends before ceil ((b + 1) M / N), which is followed by a running quotient
        and remainder rather than a division per run. */
    template <typename Real>
    void fillChunkAmounts (SaturationState& state, ChunkAmounts<Real>& a, const float* drivePerSample, const double* colourPositions, int64_t first, size_t length, int64_t n, int64_t m, double colourMix) noexcept
    {
        auto base = first * n / m;
        auto runEnd = ((base + 1) * m + n - 1) / n;
        auto runEndRemainder = ((base + 1) * m + n - 1) % n;
        const auto stepQuotient = m / n, stepRemainder = m % n;

        // The amounts of the chunk's base-rate samples first, in one pass the compiler vectorises where the
        // curves take the table's powers (1.5 through a square root, and 1); the state's cache is then left
        // as the last shaped sample would leave it.
        const auto firstBase = std::min (base, n - 1);
        const auto count = (size_t) (std::min ((first + (int64_t) length - 1) * n / m, n - 1) - firstBase + 1);
        const auto& c = state.shaperAmountConstants;
        std::array<double, chunkLength> clips, tanhs, evens, colours;
        std::array<bool, chunkLength> shapedBases;
        auto lastShaped = count;

        for (size_t b = 0; b < count; ++b)
        {
            const auto k = (size_t) firstBase + b;
            colours[b] = std::clamp (colourPositions != nullptr ? colourPositions[k] / 9.0 : colourMix, 0.0, 1.0);
            shapedBases[b] = ! ((double) drivePerSample[k] <= 0.0);
            lastShaped = shapedBases[b] ? b : lastShaped;
        }

        if (juce::exactlyEqual (c[1], 1.5) && juce::exactlyEqual (c[5], 1.0))
        {
            amountsAtTablePowers (c, drivePerSample + firstBase, colours.data(), count, clips.data(), tanhs.data(), evens.data());
        }
        else
        {
            for (size_t b = 0; b < count; ++b)
                amountsOf (c, std::clamp ((double) drivePerSample[(size_t) firstBase + b], 0.0, 1.0), colours[b], amountPower, clips[b], tanhs[b], evens[b]);
        }

        if (lastShaped < count)
            refreshAmounts (state, (double) drivePerSample[(size_t) firstBase + lastShaped], colours[lastShaped]);

        // The flags are gathered in locals: as members they would share a type with the `shaped` array, and
        // every store to it would send them back to memory.
        Coverage shapedCover, clipCover, tanhCover, evenCover;
        const auto finish = [&]
        {
            a.anyShaped = shapedCover.any;
            a.allShaped = shapedCover.all;
            a.anyClip = clipCover.any;
            a.allClip = clipCover.all;
            a.anyTanh = tanhCover.any;
            a.allTanh = tanhCover.all;
            a.anyEven = evenCover.any;
            a.allEven = evenCover.all;
        };

        const auto ratio = m / n;
        if (m % n == 0 && first % ratio == 0)
        {
            // Every base-rate sample has a run of exactly `ratio` samples, the first starting the chunk. The
            // amounts and the flags come first, in a pass of selects and bitwise reductions that does not branch
            // on the samples' values, then the runs.
            for (size_t b = 0; b < count; ++b)
            {
                const auto shaped = shapedBases[b];
                const auto kept = [shaped] (double amount)
                { return (shaped & (amount > 0.0)) ? amount : 0.0; };
                clips[b] = kept (clips[b]);
                tanhs[b] = kept (tanhs[b]);
                evens[b] = kept (evens[b]);
                shapedCover.add (shaped);
                clipCover.add (clips[b] > 0.0);
                tanhCover.add (tanhs[b] > 0.0);
                evenCover.add (evens[b] > 0.0);
            }

            // The stage's 8x as a constant run length, whose runs become a few whole-vector stores.
            const auto fillRuns = [&] (auto runLength)
            {
                const auto run = runLength > 0 ? (size_t) runLength : (size_t) ratio;

                for (size_t b = 0; b < count; ++b)
                {
                    const auto start = b * run, end = std::min (start + run, length);
                    for (auto k = start; k < end; ++k)
                    {
                        a.shaped[k] = shapedBases[b];
                        a.clip[k] = (Real) clips[b];
                        a.tanh[k] = (Real) tanhs[b];
                        a.even[k] = (Real) evens[b];
                    }
                }
            };

            if (ratio == 8 && length % 8 == 0)
                fillRuns (std::integral_constant<int, 8>{});
            else
                fillRuns (0);

            finish();
            return;
        }

        for (size_t i = 0; i < length; ++base)
        {
            const auto run = (size_t) std::min (runEnd - (first + (int64_t) i), (int64_t) (length - i));
            const auto b = (size_t) (std::min (base, n - 1) - firstBase);
            const auto shaped = shapedBases[b];
            const auto clip = shaped && clips[b] > 0.0 ? clips[b] : 0.0;
            const auto tanh = shaped && tanhs[b] > 0.0 ? tanhs[b] : 0.0;
            const auto even = shaped && evens[b] > 0.0 ? evens[b] : 0.0;

            // Runs are a few samples long: plain loops, which the compiler turns into a few vector stores
            // where a fill of unknown length would become a string instruction with a costly start.
            for (auto k = i; k < i + run; ++k)
            {
                a.shaped[k] = shaped;
                a.clip[k] = (Real) clip;
                a.tanh[k] = (Real) tanh;
                a.even[k] = (Real) even;
            }

            shapedCover.add (shaped);
            clipCover.add (clip > 0.0);
            tanhCover.add (tanh > 0.0);
            evenCover.add (even > 0.0);
            i += run;

            runEnd += stepQuotient;
            runEndRemainder += stepRemainder;
            if (runEndRemainder >= n)
            {
                runEndRemainder -= n;
                ++runEnd;
            }
        }

        finish();
    }

    /** Square roots of a work array in place. This file is compiled without errno for the maths functions, so
        the loop vectorises into the square root of the clone's vector unit, which rounds correctly, as
        std::sqrt does. */
    template <typename Real>
    [[gnu::always_inline]] inline void sqrtInPlace (Real* data, size_t length) noexcept
    {
        for (size_t i = 0; i < length; ++i)
            data[i] = std::sqrt (data[i]);
    }

    /** The square-root form of processSaturationSample over a chunk of up to two channels. In double it gives
        the sample path's bits; in float it is the fast path, which the tests hold to the exact one. The static
        curve runs in loops the compiler vectorises; only the slew limiter and the DC blocker are recursive and
        run sample by sample in double, the DC blockers of both channels side by side so that their latencies
        overlap. Trapping maths keeps the compiler from vectorising a branch with arithmetic in it, so where a
        term's amount is not above 0 on every sample of the chunk, it is computed for every sample in one pass
        and taken where its amount is above 0 in the next. */
    template <typename Real>
    [[gnu::always_inline]] inline void shapeChunkIn (SaturationState& state, const ChunkAmounts<Real>& a, const std::array<float*, 2>& samples, size_t numChannels, size_t length, const SaturationBlockSettings& settings) noexcept
    {
        const auto& c = state.shaperConstants;
        const auto c0 = (Real) c[0], c2 = (Real) c[2], c4 = (Real) c[4];
        const auto postGain = (Real) settings.postGain;
        std::array<ChunkArray<double>, 2> pregained;
        // The even terms from index 1: index 0 takes the term before the chunk, so that the blocker's vector
        // loop reads each eight's predecessors with a load rather than a shuffle.
        std::array<std::array<double, chunkLength + 1>, 2> even;
        std::array<ChunkArray<Real>, 2> converted, y;
        ChunkArray<Real> work;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto& xd = pregained[ch];

            for (size_t i = 0; i < length; ++i)
                xd[i] = (double) samples[ch][i] * settings.preGain;

            auto& tracker = state.slewTracker[ch];

            if (settings.slewAmount > 0.0)
            {
                for (size_t i = 0; i < length; ++i)
                    if (a.shaped[i])
                        xd[i] = slewLimit (tracker, xd[i], state.slewStep, settings.slewAmount);
            }
            else
            {
                tracker.valid = false;
            }

            // The limiter's state stays in double; the curve takes its input in its own precision.
            auto& xc = [&]() -> ChunkArray<Real>&
            {
                if constexpr (std::is_same_v<Real, double>)
                {
                    return xd;
                }
                else
                {
                    for (size_t i = 0; i < length; ++i)
                        converted[ch][i] = (Real) xd[i];
                    return converted[ch];
                }
            }();
            auto& yc = y[ch];

            if (a.anyClip)
            {
                for (size_t i = 0; i < length; ++i)
                {
                    const auto sx = c0 * xc[i];
                    work[i] = (Real) 1 + sx * sx;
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
                        yc[i] = a.clip[i] > (Real) 0 ? clipped : unclipped;
                    }
                }
            }
            else
            {
                yc = xc;
            }

            if (a.anyTanh)
            {
                const auto k = (Real) state.shaperAmountConstants[6];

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
                        yc[i] = a.tanh[i] > (Real) 0 ? withTanh : without;
                    }
                }
            }

            if (a.anyEven)
            {
                for (size_t i = 0; i < length; ++i)
                {
                    const auto ex2 = c2 * (xc[i] * xc[i]);
                    work[i] = (Real) 1 + ex2 * ex2;
                }

                sqrtInPlace (work.data(), length);

                for (size_t i = 0; i < length; ++i)
                    even[ch][i + 1] = (double) ((xc[i] * xc[i]) / work[i] * c4 * a.even[i]);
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

            if (std::is_same_v<Real, float> && a.allEven)
            {
                // The fast path runs the blocker eight samples to a vector: with u the differences of the
                // even terms, o[j] = dc^(j+1) o + sum over k <= j of dc^(j-k) u[k], o the output before the
                // eight, where the sum is a scan of three shifted multiply-adds. The loop then waits on one
                // multiply and add per eight samples instead of per sample.
                using Eight = double __attribute__ ((vector_size (64)));
                using EightFloats = float __attribute__ ((vector_size (32)));
                const Eight zero{};
                const auto dc2 = dc * dc, dc4 = dc2 * dc2;
                Eight powers{};
                for (size_t j = 0; j < 8; ++j)
                    powers[j] = j == 0 ? dc : powers[j - 1] * dc;
                size_t i = 0;
                // The outputs before each eight, in every lane: the next eight's comes out of one permutation.
                std::array<Eight, 2> outputs{};

                for (size_t ch = 0; ch < numChannels; ++ch)
                {
                    even[ch][0] = previous[ch];
                    outputs[ch] = zero + output[ch];
                }

                for (; i + 8 <= length; i += 8)
                {
                    for (size_t ch = 0; ch < numChannels; ++ch)
                    {
                        Eight e, before;
                        std::memcpy (&e, even[ch].data() + i + 1, sizeof (e));
                        std::memcpy (&before, even[ch].data() + i, sizeof (before));
                        auto v = e - before;
                        v += dc * __builtin_shufflevector (v, zero, 8, 0, 1, 2, 3, 4, 5, 6);
                        v += dc2 * __builtin_shufflevector (v, zero, 8, 9, 0, 1, 2, 3, 4, 5);
                        v += dc4 * __builtin_shufflevector (v, zero, 8, 9, 10, 11, 0, 1, 2, 3);
                        const auto o = v + powers * outputs[ch];
                        outputs[ch] = __builtin_shufflevector (o, o, 7, 7, 7, 7, 7, 7, 7, 7);

                        EightFloats yv;
                        auto* yc = y[ch].data() + i;
                        std::memcpy (&yv, yc, sizeof (yv));
                        yv += __builtin_convertvector(o, EightFloats);
                        std::memcpy (yc, &yv, sizeof (yv));
                    }
                }

                for (size_t ch = 0; ch < numChannels; ++ch)
                {
                    output[ch] = outputs[ch][0];
                    previous[ch] = even[ch][i];
                }

                for (; i < length; ++i)
                    for (size_t ch = 0; ch < numChannels; ++ch)
                    {
                        output[ch] = dc * output[ch] + (even[ch][i + 1] - previous[ch]);
                        previous[ch] = even[ch][i + 1];
                        y[ch][i] += (Real) output[ch];
                    }
            }
            else
            {
                for (size_t i = 0; i < length; ++i)
                {
                    if (a.even[i] > (Real) 0)
                    {
                        for (size_t ch = 0; ch < numChannels; ++ch)
                        {
                            output[ch] = dc * output[ch] + (even[ch][i + 1] - previous[ch]);
                            previous[ch] = even[ch][i + 1];
                            y[ch][i] += (Real) output[ch];
                        }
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
                yc[i] = finishSample (yc[i], postGain);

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

    // The chunk's loops are bound by the throughput of the vector unit (square roots, divisions, the tanh
    // polynomial), so where the processor has AVX2 or AVX-512 they run in a clone with vectors two or four
    // times as wide. The clones carry out the same operations in the same order (this file is compiled
    // without fused multiply-adds, which AVX-512 would bring), so every processor gives the same bits; the
    // choice is made once, when the plug-in is loaded. Not every compiler multiversions a template, so each
    // precision has a function of its own around the inlined template, compiled there for the clone's vectors.
    ZOLVAN_GAIN_PATH_CLONES
    void shapeChunk (SaturationState& state, const ChunkAmounts<double>& a, const std::array<float*, 2>& samples, size_t numChannels, size_t length, const SaturationBlockSettings& settings) noexcept
    {
        shapeChunkIn (state, a, samples, numChannels, length, settings);
    }

    ZOLVAN_GAIN_PATH_CLONES
    void shapeChunk (SaturationState& state, const ChunkAmounts<float>& a, const std::array<float*, 2>& samples, size_t numChannels, size_t length, const SaturationBlockSettings& settings) noexcept
    {
        shapeChunkIn (state, a, samples, numChannels, length, settings);
    }

    template <typename Real>
    void shapeChunks (SaturationState& state, const juce::dsp::AudioBlock<float>& oversampled, const SaturationBlockSettings& settings, const float* drivePerSample, int64_t n, const double* colourPositions) noexcept
    {
        const auto numChannels = std::min (oversampled.getNumChannels(), (size_t) 2);
        const auto m = (int64_t) oversampled.getNumSamples();
        ChunkAmounts<Real> amounts;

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
} // namespace

void processSaturationBlock (SaturationState& state,
                             const juce::dsp::AudioBlock<float>& oversampled,
                             const SaturationBlockSettings& settings,
                             const float* drivePerSample,
                             int numBaseSamples,
                             const double* colourPositions,
                             ShaperPrecision precision) noexcept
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

    if (precision == ShaperPrecision::exact)
        shapeChunks<double> (state, oversampled, settings, drivePerSample, n, colourPositions);
    else
        shapeChunks<float> (state, oversampled, settings, drivePerSample, n, colourPositions);
}
} // namespace zolvan
