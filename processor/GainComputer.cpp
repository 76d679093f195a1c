#include "GainComputer.h"

#include "DoublePair.h"
#include "FastMath.h"
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <type_traits>

namespace zolvan
{
namespace
{
    //==============================================================================
    // Static-curve constants. Offsets and knees are in dB relative to the threshold the curve
    // is evaluated against, which is the "threshold" knob plus 10 dB.

    struct Anchor
    {
        double offsetDb, kneeDb, ratio;
    };

    // The ratio-2, ratio-4 and ratio-10 anchors of units "A" to "D". A higher ratio never moves
    // the knee's start or its centre up, so a higher ratio never compresses less. The knee
    // centres sit 2 to 10 dB under the knob's threshold, around unit "E"'s, so that switching
    // units changes the character more than the amount of reduction.
    //  A  clean: 6 dB knee, ratios as labelled at moderate reduction.
    //  B  glue: 10 dB knee starting early, ratios under nominal; thickens the mix gently.
    //  C  punch: 2 dB knee near the threshold, ratios well above nominal; grabs hard once over.
    //  D  smooth: a 28 dB knee and low ratios that bend the level rather than clamp it.
    // Unit "E" (a 23 dB knee starting some 20 dB under the knob) is derived from its knee width.
    constexpr std::array<std::array<Anchor, 3>, 4> unitAnchors{{
        {{{-15.0, 6.0, 2.0}, {-15.5, 6.0, 4.0}, {-16.0, 6.0, 10.0}}},
        {{{-19.0, 10.0, 1.7}, {-19.5, 10.0, 3.4}, {-20.0, 9.0, 7.0}}},
        {{{-12.0, 2.0, 2.6}, {-12.5, 2.0, 5.5}, {-13.0, 2.0, 16.0}}},
        {{{-14.0, 28.0, 1.5}, {-14.5, 28.0, 2.5}, {-15.5, 26.0, 4.5}}},
    }};

    // Unit "E": triple j is {k/2 - K[j], k, S[j]}, so its knee always starts K[j] below the threshold.
    constexpr std::array<double, 5> unitEKneeStarts{31.7622, 30.47525, 29.18795, 28.6717, 28.1551};
    constexpr std::array<double, 5> unitERatios{2.67, 4.11, 6.33, 7.52, 8.93};
    constexpr Anchor unitENegative{-16.49675, 22.8065, 0.0};

    // The second knee eases very deep reduction: beyond about 12 dB the reduction grows at 80 %
    // of the curve's own rate, as an overdriven gain cell would. Its threshold lies well above
    // half its width, so silence never gets a reduction. The fourth value is unit E's knee,
    // the same width that unit E's negative ratios use.
    constexpr std::array<double, 4> curveShapeConstants{18.0, 12.0, 0.8, 22.8065};

    // Below 4 dB of reduction the ratio relaxes by 0.06 a dB (a gentler onset); above, it
    // tightens by the same amount, so deep compression holds the level more firmly.
    constexpr std::array<double, 3> ratioGrowthConstants{0.06, 4.0, 1.1};

    // The limit runs from 24 dB (just above "OFF") to 0 dB at 100, where no reduction passes and
    // the unit acts as a plain amplifier ("AMP"). Above the limit 15 % of the reduction passes.
    constexpr std::array<double, 4> grLimitConstants{24.0, 0.0, 6.0, 0.15};

    static_assert (curveShapeConstants[0] >= curveShapeConstants[1] / 2.0, "silence must not be reduced");
    static_assert (curveShapeConstants[2] >= 0.0, "the second knee must keep the curve rising");
    static_assert (ratioGrowthConstants[0] > 0.0 && ratioGrowthConstants[2] > 1.0);
    static_assert (grLimitConstants[2] > 0.0 && grLimitConstants[3] >= 0.0 && grLimitConstants[3] <= 1.0);

    //==============================================================================
    /** The interpolation of one curve entry between a lower and an upper anchor. */
    CurveEntry interpolateAnchors (const Anchor& lower, const Anchor& upper, double p) noexcept
    {
        CurveEntry e;
        e.kneeDb = (1.0 - p) * lower.kneeDb + p * upper.kneeDb;
        // The knee's start moves linearly; its centre follows from the interpolated width.
        e.offsetDb = (1.0 - p) * (lower.offsetDb - lower.kneeDb / 2.0) + p * (upper.offsetDb - upper.kneeDb / 2.0) + e.kneeDb / 2.0;
        e.ratio = std::pow (lower.ratio, 1.0 - p) * std::pow (upper.ratio, p);
        return e;
    }

    Anchor anchorOf (const CurveAnchors& anchors, int unit, int triple) noexcept
    {
        const auto& a = anchors[static_cast<size_t> (unit)];
        const auto i = static_cast<size_t> (triple * 3);
        return {a[i], a[i + 1], a[i + 2]};
    }

    /** The first soft knee: 0 below the knee, quadratic inside it, the overshoot above it. The
        knee's half width and 1 / (2 knee) come worked out, so the per-sample curve never divides. */
    double curveKnee (double y, double halfKnee, double inverseTwiceKnee) noexcept
    {
        if (y <= -halfKnee)
            return 0.0;
        if (y < halfKnee)
            return (y + halfKnee) * (y + halfKnee) * inverseTwiceKnee;
        return y;
    }

    double curveKnee (double y, double knee) noexcept { return curveKnee (y, knee / 2.0, 1.0 / (2.0 * knee)); }

    /** What a curve entry's ratio fixes, worked out once with the table so that the per-sample
        curve spends no divisions on it: on the sample-by-sample chain of the gain computer each
        division costs more than the rest of the curve's arithmetic. */
    struct RatioTerms
    {
        double ratio;
        double slope;         // 1 - 1/R: reduction per dB of soft-kneed overshoot
        double inverseSlope;  // 1 / slope
        double floorEnd;      // nominal reduction at which R(y) leaves the floor
        double logGrowthBase; // ln R(floorEnd), the start of the logarithmic part
    };

    constexpr double inverseRatioGrowth = 1.0 / ratioGrowthConstants[0];
    constexpr double ratioFloorSlope = 1.0 - 1.0 / ratioGrowthConstants[2];

    RatioTerms ratioTermsOf (double ratio) noexcept
    {
        const auto [growth, growthStart, ratioFloor] = ratioGrowthConstants;
        const auto floorEnd = std::max ((ratioFloor - ratio) / growth + growthStart, 0.0);
        const auto slope = 1.0 - 1.0 / ratio;
        return {ratio, slope, 1.0 / slope, floorEnd, std::log (std::max (ratio + growth * (floorEnd - growthStart), ratioFloor))};
    }

    template <typename Maths>
    double positiveRatioCurveWithTerms (double q, const RatioTerms& t) noexcept
    {
        auto m = t.slope * q;

        if (m > 0.0 && t.ratio > 1.000000001 && t.slope > 1e-12)
        {
            // The ratio follows the reduction y: R(y) = max (Rmin, R + G (y - Y0)). Integrating
            // the slope 1 - 1/R(y) over the nominal reduction gives the reduction the grown ratio makes.
            const auto [growth, growthStart, ratioFloor] = ratioGrowthConstants;
            auto v = ratioFloorSlope * std::min (m, t.floorEnd);

            if (m > t.floorEnd)
                v += (m - t.floorEnd) - (Maths::log (t.ratio + growth * (m - growthStart)) - t.logGrowthBase) * inverseRatioGrowth;

            m = v * t.inverseSlope;
        }

        // softKneeGain is exactly the second knee followed by the floor at 0.
        return softKneeGain (m, curveShapeConstants[0], curveShapeConstants[1], curveShapeConstants[2]);
    }

    /** A curve entry's knee, ready for the per-sample curve. */
    struct KneeTerms
    {
        double halfKnee;
        double inverseTwiceKnee;
    };

    struct BuiltCurves
    {
        CurveTable table;
        std::array<std::array<RatioTerms, numRatioChoices>, numCharacterUnits> terms;
        std::array<std::array<KneeTerms, numRatioChoices>, numCharacterUnits> knees;
    };

    const BuiltCurves& getBuiltCurves() noexcept;

    int clampUnit (int unit) noexcept { return std::clamp (unit, 0, numCharacterUnits - 1); }
    int clampRatioIndex (int index) noexcept { return std::clamp (index, 0, numRatioChoices - 1); }

    // Module loading fills the curve table, so neither the audio thread nor the display builds it.
    [[maybe_unused]] const CurveTable& curveTableAtLoad = getCurveTable();

    //==============================================================================
    // The detector's fixed filters.

    // Pre-filter: unity at DC, +1.7 dB at Nyquist, so the top of the band is not under-read.
    constexpr double preB0 = 1.0712477858363703, preB1 = 0.7563022635053869, preB2 = 0.06431080025137609;
    constexpr double preA1 = 0.7899175761750619, preA2 = 0.10194327341807151;

    // Polyphase half-band all-passes: branch A yields the sample, branch B the half-way point.
    constexpr double allpassA0 = 0.17263621099698442, allpassA1 = 0.8434655793837944;
    constexpr double allpassB = 0.5199743642493688;

    constexpr double selectiveCutoffHz = 200.0;

    /** A first-order all-pass section on both channels; `in` and `out` hold the previous input and output. */
    DoublePair allpass (DoublePair& in, DoublePair& out, double c, DoublePair x) noexcept
    {
        const auto y = splat (c) * (x - out) + in;
        in = x;
        out = y;
        return y;
    }

    void updateSmoothingCoefficients (DetectorLevelState& s, double rate) noexcept
    {
        s.coefficientRate = rate;
        s.k20 = std::exp (-1.0 / (rate * 0.02));
        s.k8 = std::exp (-1.0 / (rate * 0.008));
        s.k03 = std::exp (-1.0 / (rate * 0.0003));
        s.k20Squared = s.k20 * s.k20;
        s.k8Squared = s.k8 * s.k8;
        s.k03Squared = s.k03 * s.k03;
    }

    DoublePair smooth (DoublePair state, DoublePair input, double k) noexcept { return splat (k) * state + splat (1.0 - k) * input; }
} // namespace

//==============================================================================
const CurveAnchors& getCurveAnchors() noexcept
{
    static const CurveAnchors anchors = []
    {
        CurveAnchors a{};
        const auto put = [&a] (size_t unit, size_t triple, Anchor x)
        {
            a[unit][triple * 3] = x.offsetDb;
            a[unit][triple * 3 + 1] = x.kneeDb;
            a[unit][triple * 3 + 2] = x.ratio;
        };

        for (size_t u = 0; u < unitAnchors.size(); ++u)
        {
            const auto& [a2, a4, a10] = unitAnchors[u];
            const auto asAnchor = [] (const CurveEntry& e)
            { return Anchor{e.offsetDb, e.kneeDb, e.ratio}; };
            put (u, 0, a2);
            put (u, 1, asAnchor (interpolateAnchors (a2, a4, 0.5))); // ratio 3, for reference only
            put (u, 2, a4);
            put (u, 3, asAnchor (interpolateAnchors (a4, a10, 1.0 / 3.0))); // ratio 6, for reference only
            put (u, 4, a10);
        }

        const auto k = curveShapeConstants[3];
        for (size_t j = 0; j < 5; ++j)
            put (4, j, {k / 2.0 - unitEKneeStarts[j], k, unitERatios[j]});

        return a;
    }();
    return anchors;
}

const std::array<double, 4>& getCurveShapeConstants() noexcept { return curveShapeConstants; }
const std::array<double, 3>& getRatioGrowthConstants() noexcept { return ratioGrowthConstants; }
const std::array<double, 4>& getGrLimitConstants() noexcept { return grLimitConstants; }

namespace
{
    const BuiltCurves& getBuiltCurves() noexcept
    {
        static const BuiltCurves built = []
        {
            BuiltCurves c{};
            const auto& anchors = getCurveAnchors();

            for (int u = 0; u < numCharacterUnits; ++u)
            {
                const auto a2 = anchorOf (anchors, u, 0);
                const auto a4 = anchorOf (anchors, u, 2);
                const auto a10 = anchorOf (anchors, u, 4);
                const auto negative = u == 4 ? unitENegative : a2;

                for (int j = 0; j < numRatioChoices; ++j)
                {
                    const auto r = ratioValues[static_cast<size_t> (j)];
                    auto& e = c.table[static_cast<size_t> (u)][static_cast<size_t> (j)];

                    if (r < 0.0)
                        e = {negative.offsetDb, negative.kneeDb, 1.0 / r};
                    else if (r <= 2.0)
                        // Below 2 the ratio is extrapolated geometrically; the knee stays the ratio-2 one.
                        e = {a2.offsetDb, a2.kneeDb, std::pow (a2.ratio, 1.0 - (r - 2.0) / 2.0) * std::pow (a4.ratio, (r - 2.0) / 2.0)};
                    else if (r <= 4.0)
                        e = interpolateAnchors (a2, a4, (r - 2.0) / 2.0);
                    else
                        e = interpolateAnchors (a4, a10, (r - 4.0) / 6.0);

                    c.terms[static_cast<size_t> (u)][static_cast<size_t> (j)] = ratioTermsOf (e.ratio);
                    c.knees[static_cast<size_t> (u)][static_cast<size_t> (j)] = {e.kneeDb / 2.0, 1.0 / (2.0 * e.kneeDb)};
                }
            }
            return c;
        }();
        return built;
    }
} // namespace

const CurveTable* buildCurveTable() noexcept { return &getBuiltCurves().table; }

const CurveTable& getCurveTable() noexcept { return *buildCurveTable(); }

//==============================================================================
double softKneeGain (double x, double threshold, double knee, double slope) noexcept
{
    const auto e = threshold - knee / 2.0;
    double y = x;

    if (x > e)
    {
        const auto d = x - e;
        y = d >= knee ? (x - threshold) * slope + threshold
                      : (slope - 1.0) / (2.0 * knee) * d * d + d + e;
    }

    return std::max (y, 0.0);
}

double positiveRatioCurve (double overshootDb, double offsetDb, double kneeDb, double ratio) noexcept
{
    return positiveRatioCurveWithTerms<ExactMaths> (curveKnee (overshootDb - offsetDb, kneeDb), ratioTermsOf (ratio));
}

namespace
{
    /** softKneeGain of two values side by side, its quadratic term worked out beforehand: selects
        instead of branches, each lane bit for bit as softKneeGain gives it. */
    DoublePair softKneeGains (DoublePair x, double threshold, double knee, double slope, double quadratic) noexcept
    {
        const auto e = threshold - knee / 2.0;
        const auto d = x - e;
        const auto above = (x - threshold) * slope + threshold;
        const auto inside = quadratic * d * d + d + e;
        const auto y = x > e ? (d >= knee ? above : inside) : x;
        return y < 0.0 ? splat (0.0) : y;
    }

    constexpr double secondKneeQuadratic = (curveShapeConstants[2] - 1.0) / (2.0 * curveShapeConstants[1]);

    /** positiveRatioCurveWithTerms of two values side by side (`grows` as that function tests it). */
    template <typename Maths>
    DoublePair positiveRatioCurves (DoublePair q, const RatioTerms& t, bool grows) noexcept
    {
        auto m = t.slope * q;

        if (grows)
        {
            const auto [growth, growthStart, ratioFloor] = ratioGrowthConstants;
            const auto floorEnd = splat (t.floorEnd);
            const auto v = ratioFloorSlope * (floorEnd < m ? floorEnd : m);
            const auto grown = v + ((m - t.floorEnd) - (Maths::log (t.ratio + growth * (m - growthStart)) - t.logGrowthBase) * inverseRatioGrowth);
            m = m > 0.0 ? (m > floorEnd ? grown : v) * t.inverseSlope : m;
        }

        return softKneeGains (m, curveShapeConstants[0], curveShapeConstants[1], curveShapeConstants[2], secondKneeQuadratic);
    }

    /** One entry of the static curve and its GR limit, looked up once for a run of levels. */
    struct CurveLookup
    {
        const CurveEntry& entry;
        const RatioTerms& terms;
        const KneeTerms& knee;
        bool positive;
        bool limited;
        double limitDb;
        double limitSlope;
        double limitQuadratic;
        bool grows;

        CurveLookup (int ratioIndex, int unit, double grLimitKnob) noexcept
            :
            CurveLookup (getBuiltCurves(), static_cast<size_t> (clampUnit (unit)), static_cast<size_t> (clampRatioIndex (ratioIndex)), grLimitKnob)
        {
        }

        CurveLookup (const BuiltCurves& curves, size_t u, size_t j, double grLimitKnob) noexcept
            :
            entry (curves.table[u][j]),
            terms (curves.terms[u][j]),
            knee (curves.knees[u][j]),
            positive (ratioValues[j] > 0.0),
            limited (grLimitKnob > 0.5),
            limitDb (grLimitToDb (grLimitKnob)),
            limitSlope (grLimitSlope (limitDb)),
            limitQuadratic ((limitSlope - 1.0) / (2.0 * grLimitConstants[2])),
            grows (terms.ratio > 1.000000001 && terms.slope > 1e-12)
        {
        }

        template <typename Maths>
        double curve (double levelDb, double thresholdDb) const noexcept
        {
            const auto q = curveKnee (levelDb - thresholdDb - entry.offsetDb, knee.halfKnee, knee.inverseTwiceKnee);

            if (positive)
                return positiveRatioCurveWithTerms<Maths> (q, terms);

            // A negative ratio: the output falls above the knee, so the reduction grows by
            // 1 - 1/R = 1 - ratio per dB (R holds 1/ratio).
            return terms.slope * q;
        }

        /** limitedCurve of two levels side by side, bit for bit. */
        template <typename Maths>
        DoublePair limitedCurves (DoublePair levelDb, double thresholdDb, DoublePair& grLimitAmountDb) const noexcept
        {
            const auto y = levelDb - thresholdDb - entry.offsetDb;
            const auto h = splat (knee.halfKnee);
            const auto q = y <= -h ? splat (0.0) : (y < h ? (y + h) * (y + h) * knee.inverseTwiceKnee : y);
            auto g = positive ? positiveRatioCurves<Maths> (q, terms, grows) : terms.slope * q;

            grLimitAmountDb = splat (0.0);
            if (limited)
            {
                const auto held = softKneeGains (g, limitDb, grLimitConstants[2], limitSlope, limitQuadratic);
                grLimitAmountDb = g - held;
                g = held;
            }

            return g;
        }

        template <typename Maths>
        double limitedCurve (double levelDb, double thresholdDb, double& grLimitAmountDb) const noexcept
        {
            auto g = curve<Maths> (levelDb, thresholdDb);

            grLimitAmountDb = 0.0;
            if (limited)
            {
                const auto held = softKneeGain (g, limitDb, grLimitConstants[2], limitSlope);
                grLimitAmountDb = g - held;
                g = held;
            }

            return g;
        }
    };

    /** A curve entry and its GR limit as the fast run's loop reads them: plain numbers, so the loop
        vectorises four levels to a register where the processor has AVX2. */
    struct CurveRun
    {
        double thresholdDb, offsetDb, halfKnee, inverseTwiceKnee;
        double slope, floorEnd, ratio, logGrowthBase, inverseSlope;
        double limitDb, limitSlope, limitQuadratic, quiet;
        bool positive, grows, limited;
    };

    /** One lane of softKneeGains: both pieces worked out before the pick, so that a loop over it
        has no branch and vectorises. */
    double softKneeGainSelected (double x, double threshold, double knee, double slope, double quadratic) noexcept
    {
        const auto e = threshold - knee / 2.0;
        const auto d = x - e;
        const auto above = (x - threshold) * slope + threshold;
        const auto inside = quadratic * d * d + d + e;
        const auto bent = d >= knee ? above : inside;
        const auto y = x > e ? bent : x;
        return y < 0.0 ? 0.0 : y;
    }

    /** limitedCurves with the fast maths, lane by lane the same arithmetic (and so the same bits), for
        a whole run: every piece worked out and the right one picked. Without a GR limit its knee is
        left out. */
    template <bool limited>
    [[gnu::always_inline]] inline void fastLimitedCurvesWith (const CurveRun& run, const double* levels, double* targets, double* held, int length) noexcept
    {
        const auto r = run;
        const auto [growth, growthStart, ratioFloor] = ratioGrowthConstants;
        const auto h = r.halfKnee;
        // The run's switches as numbers: the vectoriser picks by comparisons, not by a flag.
        const auto positive = run.positive ? 1.0 : 0.0, grows = run.grows ? 1.0 : 0.0;
        for (int k = 0; k < length; ++k)
        {
            const auto level = levels[k];
            const auto y = fastmath::gainToDb (level + 1e-9) - r.thresholdDb - r.offsetDb;
            const auto kneed = (y + h) * (y + h) * r.inverseTwiceKnee;
            const auto aboveStart = y < h ? kneed : y;
            const auto q = y <= -h ? 0.0 : aboveStart;

            const auto m = r.slope * q;
            const auto v = ratioFloorSlope * (r.floorEnd < m ? r.floorEnd : m);
            const auto grown = v + ((m - r.floorEnd) - (fastmath::log (r.ratio + growth * (m - growthStart)) - r.logGrowthBase) * inverseRatioGrowth);
            const auto grownOrFloor = (m > r.floorEnd ? grown : v) * r.inverseSlope;
            const auto grownM = m > 0.0 ? grownOrFloor : m;
            const auto positiveG = softKneeGainSelected (grows > 0.0 ? grownM : m, curveShapeConstants[0], curveShapeConstants[1], curveShapeConstants[2], secondKneeQuadratic);
            const auto g = positive > 0.0 ? positiveG : m;

            const auto isQuiet = level <= r.quiet;
            if constexpr (limited)
            {
                const auto limitedG = softKneeGainSelected (g, r.limitDb, grLimitConstants[2], r.limitSlope, r.limitQuadratic);
                targets[k] = isQuiet ? 0.0 : limitedG;
                held[k] = isQuiet ? 0.0 : g - limitedG;
            }
            else
            {
                targets[k] = isQuiet ? 0.0 : g;
                held[k] = 0.0;
            }
        }
    }

    ZOLVAN_GAIN_PATH_CLONES
    void fastLimitedCurves (const CurveRun& run, const double* levels, double* targets, double* held, int length) noexcept
    {
        if (run.limited)
            fastLimitedCurvesWith<true> (run, levels, targets, held, length);
        else
            fastLimitedCurvesWith<false> (run, levels, targets, held, length);
    }
} // namespace

double lookupStaticCurve (double levelDb, int ratioIndex, int unit, double thresholdDb) noexcept
{
    return CurveLookup (ratioIndex, unit, 0.0).curve<ExactMaths> (levelDb, thresholdDb);
}

double grLimitToDb (double knob) noexcept
{
    const auto t = std::clamp (knob, 0.0, 100.0) / 100.0;
    return grLimitConstants[0] - t * (grLimitConstants[0] - grLimitConstants[1]);
}

double grLimitSlope (double limitDb) noexcept
{
    return grLimitConstants[3] * std::clamp (limitDb / 2.0, 0.0, 1.0);
}

//==============================================================================
void resetDetectorLevel (DetectorLevelState& state, double sampleRate) noexcept
{
    state.channels = {};
    state.envelope = 0.0;
    state.slowEnvelope = 0.0;
    state.fastEnvelope = 0.0;
    state.previousSecondValue = 0.0;

    for (auto& f : state.selectiveLowPass)
    {
        butterworthLowPass (f.coefficients, selectiveCutoffHz, sampleRate);
        f.z1 = 0.0;
        f.z2 = 0.0;
    }

    updateSmoothingCoefficients (state, 2.0 * sampleRate);
}

namespace
{
    /** The detector filters of two channels, one in each lane of a pair, loaded for a run of samples. */
    struct DetectorLanes
    {
        DoublePair z1, z2, a0In, a0Out, a1In, a1Out, bIn, bOut, previousB, meanSquare;
        DoublePair lpB0, lpB1, lpB2, lpA1, lpA2, lpZ1, lpZ2;

        // Made by a function rather than a constructor: clang leaves out the constructor's body where
        // only clones call it.
        static DetectorLanes of (const DetectorChannelState& c0, const SelectiveLowPass& l0, const DetectorChannelState& c1, const SelectiveLowPass& l1) noexcept
        {
            return {DoublePair{c0.preFilterZ1, c1.preFilterZ1},
                    DoublePair{c0.preFilterZ2, c1.preFilterZ2},
                    DoublePair{c0.branchA[0][0], c1.branchA[0][0]},
                    DoublePair{c0.branchA[0][1], c1.branchA[0][1]},
                    DoublePair{c0.branchA[1][0], c1.branchA[1][0]},
                    DoublePair{c0.branchA[1][1], c1.branchA[1][1]},
                    DoublePair{c0.branchB[0], c1.branchB[0]},
                    DoublePair{c0.branchB[1], c1.branchB[1]},
                    DoublePair{c0.previousBranchB, c1.previousBranchB},
                    DoublePair{c0.meanSquare, c1.meanSquare},
                    DoublePair{l0.coefficients.b0, l1.coefficients.b0},
                    DoublePair{l0.coefficients.b1, l1.coefficients.b1},
                    DoublePair{l0.coefficients.b2, l1.coefficients.b2},
                    DoublePair{l0.coefficients.a1, l1.coefficients.a1},
                    DoublePair{l0.coefficients.a2, l1.coefficients.a2},
                    DoublePair{l0.z1, l1.z1},
                    DoublePair{l0.z2, l1.z2}};
        }

        void store (DetectorChannelState& c, SelectiveLowPass& l, size_t lane, bool selective) const noexcept
        {
            c.preFilterZ1 = z1[lane];
            c.preFilterZ2 = z2[lane];
            c.branchA = {{{a0In[lane], a0Out[lane]}, {a1In[lane], a1Out[lane]}}};
            c.branchB = {bIn[lane], bOut[lane]};
            c.previousBranchB = previousB[lane];
            c.meanSquare = meanSquare[lane];
            if (selective)
            {
                l.z1 = lpZ1[lane];
                l.z2 = lpZ2[lane];
            }
        }
    };

    DoublePair root2 (DoublePair meanSquare) noexcept
    {
        return splat (std::numbers::sqrt2) * DoublePair{std::sqrt (meanSquare[0]), std::sqrt (meanSquare[1])};
    }

    // The detector works in short runs, each in three sweeps: the filters from sample to sample, both
    // lanes at once; the magnitudes and the Selective weight, which remember nothing and so take
    // several samples to a vector (three divisions a sample); then the envelope, from sample to sample
    // again. A run's filters and the run before's envelope share one loop, so that their chains from
    // sample to sample overlap instead of waiting on each other.
    constexpr int detectorRun = 16;

    /** What the filter sweep leaves the magnitude sweep, lane by lane: the outputs of the branches
        (for RMS the two running roots instead), branch B one sample behind so that index 0 holds the
        run's previous one, and for Selective the 200 Hz low-pass. */
    struct FilteredRun
    {
        std::array<std::array<double, detectorRun>, 2> a, low;
        std::array<std::array<double, detectorRun + 1>, 2> b;
    };

    /** The switches and coefficients of the filter sweep, the same for a whole call. */
    struct FilterSettings
    {
        bool usePreFilter, rms, selective;
        double k20, k20Squared;
    };

    template <bool rms, bool selective>
    [[gnu::always_inline]] inline void filterSample (DetectorLanes& d, DoublePair x, size_t k, const FilterSettings& f, FilteredRun& out) noexcept
    {
        const auto filtered = splat (preB0) * x + d.z1;
        d.z1 = splat (preB1) * x - splat (preA1) * filtered + d.z2;
        d.z2 = splat (preB2) * x - splat (preA2) * filtered;
        const auto v = f.usePreFilter ? filtered : x;

        auto a = allpass (d.a1In, d.a1Out, allpassA1, allpass (d.a0In, d.a0Out, allpassA0, v));
        const auto b = allpass (d.bIn, d.bOut, allpassB, v);
        auto bTap = b;

        if constexpr (rms)
        {
            d.meanSquare = smooth (d.meanSquare, a * a, f.k20);
            a = root2 (d.meanSquare);
            d.meanSquare = smooth (d.meanSquare, b * b, f.k20);
            bTap = root2 (d.meanSquare);
        }
        else
        {
            // Kept running at the base rate so that switching to RMS does not start from zero.
            d.meanSquare = smooth (d.meanSquare, b * b, f.k20Squared);
        }
        d.previousB = b;

        out.a[0][k] = a[0];
        out.a[1][k] = a[1];
        out.b[0][k + 1] = bTap[0];
        out.b[1][k + 1] = bTap[1];

        if constexpr (selective)
        {
            const auto l = d.lpB0 * x + d.lpZ1;
            d.lpZ1 = d.lpB1 * x - d.lpA1 * l + d.lpZ2;
            d.lpZ2 = d.lpB2 * x - d.lpA2 * l;
            out.low[0][k] = l[0];
            out.low[1][k] = l[1];
        }
    }

    /** Filters `x0` and `x1` run by run; `taps (filtered, start, length)` sweeps a filtered run,
        `envelope (index, tap)` works sample `index` from the tap of the last swept run, and
        `finish (start, length)` ends a run whose envelope is complete, before the next run's taps. */
    template <bool rms, bool selective, typename Taps, typename Envelope, typename Finish>
    [[gnu::always_inline]] inline void runDetector (DetectorLanes& d, const double* x0, const double* x1, int numSamples, const FilterSettings& settings, Taps&& taps, Envelope&& envelope, Finish&& finish) noexcept
    {
        FilteredRun filtered;
        int previousStart = 0, previousLength = 0;

        for (int start = 0; start < numSamples || previousLength > 0; start += detectorRun)
        {
            const auto length = std::clamp (numSamples - start, 0, detectorRun);
            const auto both = std::min (length, previousLength);
            filtered.b[0][0] = d.previousB[0];
            filtered.b[1][0] = d.previousB[1];

            for (int n = 0; n < both; ++n)
            {
                filterSample<rms, selective> (d, DoublePair{x0[start + n], x1[start + n]}, (size_t) n, settings, filtered);
                envelope (previousStart + n, (size_t) n);
            }
            for (int n = both; n < length; ++n)
                filterSample<rms, selective> (d, DoublePair{x0[start + n], x1[start + n]}, (size_t) n, settings, filtered);
            for (int n = both; n < previousLength; ++n)
                envelope (previousStart + n, (size_t) n);

            if (previousLength > 0)
                finish (previousStart, previousLength);
            if (length > 0)
                taps (filtered, start, length);
            previousStart = start;
            previousLength = length;
        }
    }

    /** The two half-rate magnitudes h and g of each sample (the inter-sample magnitudes for Peak, the
        running roots for RMS) and for Selective the weight w of the slow envelope. */
    struct RunTaps
    {
        std::array<double, detectorRun> h, g, w;
    };

    /** interSampleMagnitude of one lane, rounding as each lane of it does. */
    [[gnu::always_inline]] inline double laneMagnitude (double p, double q) noexcept
    {
        const auto sum = std::abs (p) + std::abs (q);
        const auto crossing = -p * q;
        const auto positive = crossing > 0.0 ? crossing : 0.0;
        return sum / 2.0 - positive / (sum + 1e-300);
    }

    /** std::max, written out so that it vectorises. */
    [[gnu::always_inline]] inline double largerOf (double x, double y) noexcept { return x < y ? y : x; }

    /** The share of content below 200 Hz in a sample. */
    [[gnu::always_inline]] inline double lowShare (double low, double high) noexcept { return low / (high + low + 1e-30); }

    /** One lane of a filtered run: its branch outputs, its low-pass and the samples it filtered. */
    struct RunLane
    {
        const double* a;
        const double* b;
        const double* low;
        const double* x;

        // Made by a function rather than a constructor: clang leaves out the constructor's body where
        // only clones call it.
        [[gnu::always_inline]] static RunLane of (const FilteredRun& f, size_t lane, const double* samples) noexcept
        {
            return {f.a[lane].data(), f.b[lane].data(), f.low[lane].data(), samples};
        }
    };

    /** The magnitude sweep: the taps of both lanes, the larger of the two taken (as a linked set
        reads its channels), or of lane 0 alone with `oneLane`. */
    template <bool peak, bool selective, bool oneLane>
    [[gnu::always_inline]] inline void sweepTaps (RunLane l0, RunLane l1, RunTaps& t, int length) noexcept
    {
        for (int n = 0; n < length; ++n)
        {
            const auto h0 = peak ? laneMagnitude (l0.b[n], l0.a[n]) : l0.a[n];
            const auto g0 = peak ? laneMagnitude (l0.a[n], l0.b[n + 1]) : l0.b[n + 1];
            if constexpr (oneLane)
            {
                t.h[(size_t) n] = h0;
                t.g[(size_t) n] = g0;
            }
            else
            {
                const auto h1 = peak ? laneMagnitude (l1.b[n], l1.a[n]) : l1.a[n];
                const auto g1 = peak ? laneMagnitude (l1.a[n], l1.b[n + 1]) : l1.b[n + 1];
                t.h[(size_t) n] = largerOf (h0, h1);
                t.g[(size_t) n] = largerOf (g0, g1);
            }

            if constexpr (selective)
            {
                const auto low0 = std::abs (l0.low[n]), high0 = std::abs (l0.x[n] - l0.low[n]);
                if constexpr (oneLane)
                {
                    t.w[(size_t) n] = lowShare (low0, high0);
                }
                else
                {
                    const auto low1 = std::abs (l1.low[n]), high1 = std::abs (l1.x[n] - l1.low[n]);
                    t.w[(size_t) n] = lowShare (largerOf (low0, low1), largerOf (high0, high1));
                }
            }
        }
    }

    template <bool oneLane>
    [[gnu::always_inline]] inline void sweepTapsFor (RunLane l0, RunLane l1, RunTaps& t, int length, bool rms, bool selective) noexcept
    {
        if (rms && selective)
            sweepTaps<false, true, oneLane> (l0, l1, t, length);
        else if (rms)
            sweepTaps<false, false, oneLane> (l0, l1, t, length);
        else if (selective)
            sweepTaps<true, true, oneLane> (l0, l1, t, length);
        else
            sweepTaps<true, false, oneLane> (l0, l1, t, length);
    }

    /** The taps of a linked set: of each sample the larger of its two channels. */
    ZOLVAN_GAIN_PATH_CLONES
    void linkedTaps (const FilteredRun& f, const double* x0, const double* x1, RunTaps& t, int length, bool rms, bool selective) noexcept
    {
        sweepTapsFor<false> (RunLane::of (f, 0, x0), RunLane::of (f, 1, x1), t, length, rms, selective);
    }

    /** The taps of each lane apart, as two sets side by side read them. */
    ZOLVAN_GAIN_PATH_CLONES
    void laneTaps (const FilteredRun& f, const double* x0, const double* x1, RunTaps& t0, RunTaps& t1, int length, bool rms, bool selective) noexcept
    {
        const auto lane0 = RunLane::of (f, 0, x0), lane1 = RunLane::of (f, 1, x1);
        sweepTapsFor<true> (lane0, lane0, t0, length, rms, selective);
        sweepTapsFor<true> (lane1, lane1, t1, length, rms, selective);
    }

    /** The envelope of one channel set at twice the rate and the way back to the base rate, its state
        held in locals for a call. Only the smoothing runs from sample to sample: the inputs' shares of
        each step are worked out for a whole run before, and the way back to the base rate after,
        several samples to a vector, each the same arithmetic as one sample alone. */
    struct EnvelopeRun
    {
        double envelope, slowEnvelope, fastEnvelope, previousSecondValue;
        double k8, k03;
        bool blanket;

        // The shares of the two steps a sample, {first, second}: with Selective of the slow and the
        // fast envelope, else of the one envelope in the slow slots. Then the steps' results.
        std::array<double, detectorRun> slowFirstIn, slowSecondIn, fastFirstIn, fastSecondIn;
        std::array<double, detectorRun> slowFirst, slowSecond, fastFirst, fastSecond;

        static EnvelopeRun of (const DetectorLevelState& s, bool isBlanket) noexcept
        {
            EnvelopeRun e;
            e.envelope = s.envelope;
            e.slowEnvelope = s.slowEnvelope;
            e.fastEnvelope = s.fastEnvelope;
            e.previousSecondValue = s.previousSecondValue;
            e.k8 = s.k8;
            e.k03 = s.k03;
            e.blanket = isBlanket;
            return e;
        }

        void store (DetectorLevelState& s) const noexcept
        {
            s.envelope = envelope;
            s.slowEnvelope = slowEnvelope;
            s.fastEnvelope = fastEnvelope;
            s.previousSecondValue = previousSecondValue;
        }

        /** The inputs' shares, (1 - k) x as smooth gives them, of a run's taps. */
        template <bool selective>
        [[gnu::always_inline]] void shares (const RunTaps& t, int length) noexcept
        {
            const auto slowIn = 1.0 - (selective || blanket ? k8 : k03), fastIn = 1.0 - k03;
            for (int n = 0; n < length; ++n)
            {
                const auto k = (size_t) n;
                slowFirstIn[k] = slowIn * t.h[k];
                slowSecondIn[k] = slowIn * t.g[k];
                if constexpr (selective)
                {
                    fastFirstIn[k] = fastIn * t.h[k];
                    fastSecondIn[k] = fastIn * t.g[k];
                }
            }
        }

        /** The two smoothing steps of sample `k` of the run. */
        template <bool selective>
        [[gnu::always_inline]] void step (size_t k) noexcept
        {
            if constexpr (selective)
            {
                // Low-frequency content takes the slow envelope (less ripple, less distortion); the rest
                // keeps the fast one, weighted by the share of content below 200 Hz.
                const auto s1 = k8 * slowEnvelope + slowFirstIn[k];
                const auto s2 = k8 * s1 + slowSecondIn[k];
                const auto f1 = k03 * fastEnvelope + fastFirstIn[k];
                const auto f2 = k03 * f1 + fastSecondIn[k];
                slowEnvelope = s2;
                fastEnvelope = f2;
                slowFirst[k] = s1;
                slowSecond[k] = s2;
                fastFirst[k] = f1;
                fastSecond[k] = f2;
            }
            else
            {
                const auto c = blanket ? k8 : k03;
                const auto e1 = c * envelope + slowFirstIn[k];
                const auto e2 = c * e1 + slowSecondIn[k];
                envelope = e2;
                slowFirst[k] = e1;
                slowSecond[k] = e2;
            }
        }

        /** The run's levels at the base rate, from its steps' results and (for Selective) its weights. */
        template <bool selective>
        [[gnu::always_inline]] void levels (const RunTaps& t, double* out, int length) noexcept
        {
            std::array<double, detectorRun> first;
            std::array<double, detectorRun + 1> second;
            second[0] = previousSecondValue;
            for (int n = 0; n < length; ++n)
            {
                const auto k = (size_t) n;
                if constexpr (selective)
                {
                    const auto w = t.w[k];
                    first[k] = (1.0 - w) * fastFirst[k] + w * slowFirst[k];
                    second[k + 1] = (1.0 - w) * fastSecond[k] + w * slowSecond[k];
                }
                else
                {
                    first[k] = slowFirst[k];
                    second[k + 1] = slowSecond[k];
                }
            }

            // Back to the base rate through a short half-band average of the two sub-sample results.
            for (int n = 0; n < length; ++n)
            {
                const auto k = (size_t) n;
                out[n] = 0.25 * second[k] + 0.5 * first[k] + 0.25 * second[k + 1];
            }
            previousSecondValue = second[(size_t) length];
        }
    };

    /** The run of a set read as one, after its settings are worked out. */
    template <bool rms, bool selective>
    [[gnu::always_inline]] inline void measureLinkedWith (DetectorLevelState& state, const double* x0, const double* x1, double* levels, int numSamples, const FilterSettings& settings, bool blanket) noexcept
    {
        auto& c0 = state.channels[0];
        auto& c1 = state.channels[1];
        auto lanes = DetectorLanes::of (c0, state.selectiveLowPass[0], c1, state.selectiveLowPass[1]);
        auto envelope = EnvelopeRun::of (state, blanket);
        RunTaps taps;

        runDetector<rms, selective> (
            lanes, x0, x1, numSamples, settings, [&] (const FilteredRun& filtered, int start, int length)
            {
                linkedTaps (filtered, x0 + start, x1 + start, taps, length, rms, selective);
                envelope.shares<selective> (taps, length); },
            [&] (int, size_t k)
            { envelope.step<selective> (k); },
            [&] (int start, int length)
            { envelope.levels<selective> (taps, levels + start, length); });

        envelope.store (state);
        lanes.store (c0, state.selectiveLowPass[0], 0, selective);
        lanes.store (c1, state.selectiveLowPass[1], 1, selective);
    }

    /** Two sets side by side, as measureLinkedWith. */
    template <bool rms, bool selective>
    [[gnu::always_inline]] inline void measureTwoSetsWith (DetectorLevelState& a, DetectorLevelState& b, const double* xa, const double* xb, double* levelsA, double* levelsB, int numSamples, const FilterSettings& settings, bool blanket) noexcept
    {
        auto lanes = DetectorLanes::of (a.channels[0], a.selectiveLowPass[0], b.channels[0], b.selectiveLowPass[0]);
        auto envelopeA = EnvelopeRun::of (a, blanket), envelopeB = EnvelopeRun::of (b, blanket);
        RunTaps tapsA, tapsB;

        runDetector<rms, selective> (
            lanes, xa, xb, numSamples, settings, [&] (const FilteredRun& filtered, int start, int length)
            {
                laneTaps (filtered, xa + start, xb + start, tapsA, tapsB, length, rms, selective);
                envelopeA.shares<selective> (tapsA, length);
                envelopeB.shares<selective> (tapsB, length); },
            [&] (int, size_t k)
            {
                envelopeA.step<selective> (k);
                envelopeB.step<selective> (k);
            },
            [&] (int start, int length)
            {
                envelopeA.levels<selective> (tapsA, levelsA + start, length);
                envelopeB.levels<selective> (tapsB, levelsB + start, length);
            });
        envelopeA.store (a);
        envelopeB.store (b);
        lanes.store (a.channels[0], a.selectiveLowPass[0], 0, selective);
        lanes.store (b.channels[0], b.selectiveLowPass[0], 1, selective);
    }

    // Each combination of the RMS and Selective switches gets a loop of its own, which holds only
    // the states it steps in registers.
    ZOLVAN_GAIN_PATH_CLONES
    void measureLinked (DetectorLevelState& state, const double* x0, const double* x1, double* levels, int numSamples, const FilterSettings& settings, bool blanket) noexcept
    {
        if (settings.rms && settings.selective)
            measureLinkedWith<true, true> (state, x0, x1, levels, numSamples, settings, blanket);
        else if (settings.rms)
            measureLinkedWith<true, false> (state, x0, x1, levels, numSamples, settings, blanket);
        else if (settings.selective)
            measureLinkedWith<false, true> (state, x0, x1, levels, numSamples, settings, blanket);
        else
            measureLinkedWith<false, false> (state, x0, x1, levels, numSamples, settings, blanket);
    }

    ZOLVAN_GAIN_PATH_CLONES
    void measureTwoSets (DetectorLevelState& a, DetectorLevelState& b, const double* xa, const double* xb, double* levelsA, double* levelsB, int numSamples, const FilterSettings& settings, bool blanket) noexcept
    {
        if (settings.rms && settings.selective)
            measureTwoSetsWith<true, true> (a, b, xa, xb, levelsA, levelsB, numSamples, settings, blanket);
        else if (settings.rms)
            measureTwoSetsWith<true, false> (a, b, xa, xb, levelsA, levelsB, numSamples, settings, blanket);
        else if (settings.selective)
            measureTwoSetsWith<false, true> (a, b, xa, xb, levelsA, levelsB, numSamples, settings, blanket);
        else
            measureTwoSetsWith<false, false> (a, b, xa, xb, levelsA, levelsB, numSamples, settings, blanket);
    }

    void prepareRate (DetectorLevelState& state, double sampleRate) noexcept
    {
        const auto rate = 2.0 * sampleRate;
        if (! std::equal_to<double>() (rate, state.coefficientRate))
            updateSmoothingCoefficients (state, rate);
    }

    /** Channel 1 of a set run on one channel mirrors channel 0. */
    void mirrorFirstChannel (DetectorLevelState& state, bool withMeanSquare) noexcept
    {
        auto& c0 = state.channels[0];
        auto& c1 = state.channels[1];
        c1.preFilterZ1 = c0.preFilterZ1;
        c1.preFilterZ2 = c0.preFilterZ2;
        c1.branchA = c0.branchA;
        c1.branchB = c0.branchB;
        c1.previousBranchB = c0.previousBranchB;
        if (withMeanSquare)
            c1.meanSquare = c0.meanSquare;
    }
} // namespace

double measureDetectorLevel (DetectorLevelState& state, double x0, double x1, int lowThd, double sampleRate, int detMode, bool singleChannel) noexcept
{
    double level = 0.0;
    measureDetectorLevels (state, &x0, &x1, &level, 1, lowThd, sampleRate, detMode, singleChannel);
    return level;
}

void measureDetectorLevels (DetectorLevelState& state, const double* x0, const double* x1, double* levels, int numSamples, int lowThd, double sampleRate, int detMode, bool singleChannel) noexcept
{
    prepareRate (state, sampleRate);

    const auto rms = detMode == static_cast<int> (DetMode::rms);
    const auto selective = lowThd == static_cast<int> (LowThd::selective);
    const auto blanket = lowThd == static_cast<int> (LowThd::blanket);
    const FilterSettings settings{state.preFilterEnabled && ! rms, rms, selective, state.k20, state.k20Squared};

    // A single channel runs in both lanes, channel 1 from channel 0's filter states.
    if (singleChannel)
        mirrorFirstChannel (state, false);
    const auto* second = singleChannel ? x0 : x1;

    measureLinked (state, x0, second, levels, numSamples, settings, blanket);
}

void measureDetectorLevelsOfTwoSets (DetectorLevelState& a, DetectorLevelState& b, const double* xa, const double* xb, double* levelsA, double* levelsB, int numSamples, int lowThd, double sampleRate, int detMode) noexcept
{
    prepareRate (a, sampleRate);
    prepareRate (b, sampleRate);

    const auto rms = detMode == static_cast<int> (DetMode::rms);
    const auto selective = lowThd == static_cast<int> (LowThd::selective);
    const auto blanket = lowThd == static_cast<int> (LowThd::blanket);

    if (a.preFilterEnabled != b.preFilterEnabled)
    {
        measureDetectorLevels (a, xa, xa, levelsA, numSamples, lowThd, sampleRate, detMode, true);
        measureDetectorLevels (b, xb, xb, levelsB, numSamples, lowThd, sampleRate, detMode, true);
        return;
    }

    // Lane 0 is set A's channel, lane 1 set B's; each set's channel 1 follows its channel 0 after
    // the run, as it does sample by sample when a set runs on its own.
    const FilterSettings settings{a.preFilterEnabled && ! rms, rms, selective, a.k20, a.k20Squared};
    measureTwoSets (a, b, xa, xb, levelsA, levelsB, numSamples, settings, blanket);
    for (auto* set : {&a, &b})
    {
        mirrorFirstChannel (*set, true);
        if (selective)
        {
            set->selectiveLowPass[1].z1 = set->selectiveLowPass[0].z1;
            set->selectiveLowPass[1].z2 = set->selectiveLowPass[0].z2;
        }
    }
}

//==============================================================================
void CompressorState::prepare (double sampleRate) noexcept
{
    // Touching the tables here as well keeps their one-time build off the audio thread even if
    // the module's static initialisation order ever changes.
    getCurveTable();

    times.sampleRate = sampleRate;
    recomputeDetectorTimes (times);
    gainComputer = {};
    resetDetectorLevel (level, sampleRate);
}

double computeGainReduction (CompressorState& state,
                             const ChannelSettings& settings,
                             double x0,
                             double x1,
                             int unit,
                             double thresholdDb,
                             double& grLimitAmountDb,
                             bool singleChannel) noexcept
{
    const auto level = measureDetectorLevel (state.level, x0, x1, settings.lowThd, state.times.sampleRate, settings.detMode, singleChannel);
    const auto g = staticGainReduction (settings, level, unit, thresholdDb, grLimitAmountDb);
    return stepBallistics (state.times, state.gainComputer, g, settings.ratioIndex);
}

double levelBelowTheKnee (int ratioIndex, int unit, double thresholdDb) noexcept
{
    const auto& e = getCurveTable()[static_cast<size_t> (clampUnit (unit))][static_cast<size_t> (clampRatioIndex (ratioIndex))];
    const auto kneeStartDb = thresholdDb + e.offsetDb - e.kneeDb / 2.0;
    // A relative margin of 1e-9 (some 1e-8 dB) stays far above the rounding of the dB conversion.
    return std::pow (10.0, kneeStartDb / 20.0) * (1.0 - 1e-9) - 1e-9;
}

double limitedStaticCurve (double levelDb, int ratioIndex, double grLimitKnob, int unit, double thresholdDb, double& grLimitAmountDb) noexcept
{
    return CurveLookup (ratioIndex, unit, grLimitKnob).limitedCurve<ExactMaths> (levelDb, thresholdDb, grLimitAmountDb);
}

double staticGainReduction (const ChannelSettings& settings, double level, int unit, double thresholdDb, double& grLimitAmountDb) noexcept
{
    return limitedStaticCurve (ExactMaths::gainToDb (level + 1e-9), settings.ratioIndex, settings.grLimit, unit, thresholdDb, grLimitAmountDb);
}

template <typename Maths>
void staticGainReductions (const ChannelSettings& settings, int unit, double thresholdDb, const double* levels, double* targets, double* held, int length) noexcept
{
    const CurveLookup lookup (settings.ratioIndex, unit, settings.grLimit);
    const auto quiet = levelBelowTheKnee (settings.ratioIndex, unit, thresholdDb);

    if constexpr (std::is_same_v<Maths, FastMaths>)
    {
        // A run below the knee, as the programme's quiet passages are, reduces nothing: the loop would
        // work out every piece of the curve only to pick 0.
        if (std::all_of (levels, levels + length, [quiet] (double level)
                         { return level <= quiet; }))
        {
            std::fill (targets, targets + length, 0.0);
            std::fill (held, held + length, 0.0);
            return;
        }

        const auto& t = lookup.terms;
        const CurveRun run{thresholdDb, lookup.entry.offsetDb, lookup.knee.halfKnee, lookup.knee.inverseTwiceKnee, t.slope, t.floorEnd, t.ratio, t.logGrowthBase, t.inverseSlope, lookup.limitDb, lookup.limitSlope, lookup.limitQuadratic, quiet, lookup.positive, lookup.grows, lookup.limited};
        fastLimitedCurves (run, levels, targets, held, length);
        return;
    }

    // Two levels at a time, every piece of the curve worked out and the right one picked: the
    // curve's branches would follow the programme's level and mispredict.
    int k = 0;
    for (; k + 1 < length; k += 2)
    {
        const DoublePair level{levels[k], levels[k + 1]};
        DoublePair heldDb;
        const auto g = lookup.limitedCurves<Maths> (Maths::gainToDb (level + 1e-9), thresholdDb, heldDb);
        const auto isQuiet = level <= quiet;
        const auto target = isQuiet ? splat (0.0) : g;
        heldDb = isQuiet ? splat (0.0) : heldDb;
        targets[k] = target[0];
        targets[k + 1] = target[1];
        held[k] = heldDb[0];
        held[k + 1] = heldDb[1];
    }

    if (k < length)
    {
        if (levels[k] <= quiet)
            targets[k] = held[k] = 0.0;
        else
            targets[k] = lookup.limitedCurve<Maths> (Maths::gainToDb (levels[k] + 1e-9), thresholdDb, held[k]);
    }
}

template void staticGainReductions<ExactMaths> (const ChannelSettings&, int, double, const double*, double*, double*, int) noexcept;
template void staticGainReductions<FastMaths> (const ChannelSettings&, int, double, const double*, double*, double*, int) noexcept;
} // namespace zolvan
