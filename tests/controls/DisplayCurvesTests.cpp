// The display's curves against the processor's own filtering and gain computer.
#include "controls/DisplayCurves.h"
#include "processor/GainComputer.h"
#include "processor/SidechainFilters.h"
#include "support/ProcessorFixture.h"
#include "support/SignalProbes.h"

#include <gtest/gtest.h>

namespace zolvan
{
namespace
{
    using test::makePrepared;
    using test::setPlain;

    /** The side-chain filters of set A exactly as one block of the audio path sets them up,
        as a per-sample process on detector channel 0. */
    std::function<double (double)> processorSidechainChain (ZolvanProcessor& p, double sampleRate)
    {
        // Reads set 0. The filter states are held in shared pointers so that the returned lambda
        // owns them and keeps their history from call to call.
        ChannelSettings s;
        p.readChannelSettings (s, 0);
        auto hpf = std::make_shared<SidechainHpfState>();
        auto eq = std::make_shared<SidechainEqState>();
        prepareSidechainHpf (*hpf);
        prepareSidechainEq (*eq, sampleRate);
        updateSidechainHpf (*hpf, s.scHpfHz, sampleRate);
        updateSidechainEq (*eq, s.scEqFreqHz.data(), s.scEqGainDb.data(), s.scEqQ.data());
        // Each call runs one sample through the high-pass on detector channel 0 and then through
        // the EQ, so successive calls form one continuous signal.
        return [hpf, eq] (double x)
        { return processSidechainEq (*eq, processSidechainHpf (*hpf, 0, x)); };
    }

    // Returns count points evenly spaced on a log scale, both ends included; count must be at
    // least 2. For 20 to 20000 Hz with 40 points, each step multiplies by 1000^(1/39), about 1.19.
    std::vector<double> logFrequencies (double lowest, double highest, int count)
    {
        std::vector<double> f;
        for (int i = 0; i < count; ++i)
            f.push_back (lowest * std::pow (highest / lowest, i / (count - 1.0)));
        return f;
    }
} // namespace

TEST (DisplayCompressionCurve, IsTheProcessorsStaticCurveToTheBit)
{
    auto p = makePrepared();
    const std::array<float, 4> limits{0.0f, 0.5f, 0.6f, 100.0f};
    const std::array<float, 3> thresholds{-40.0f, -17.3f, 0.0f};
    int compared = 0;

    // Two sets, five units, 11 ratios, four limits and three thresholds make 1320 settings, each
    // checked at 39 levels from 1e-5 up by factors of 1.37.
    for (int set = 0; set < 2; ++set)
    {
        // Set B's parameters carry a B suffix and set A's carry none.
        const juce::String suffix = set == 0 ? "" : "B";
        for (int unit = 0; unit < 5; ++unit)
            for (int ratio = 0; ratio < 11; ++ratio)
                for (const auto limit : limits)
                    for (const auto threshold : thresholds)
                    {
                        // revision selects the unit, which is also passed as the third argument of
                        // staticGainReduction below.
                        setPlain (*p, "revision", static_cast<float> (unit));
                        setPlain (*p, "ratio" + suffix, static_cast<float> (ratio));
                        setPlain (*p, "grLimit" + suffix, limit);
                        setPlain (*p, "threshold" + suffix, threshold);

                        ChannelSettings s;
                        p->readChannelSettings (s, set);
                        // Built from the same processor after the parameter changes, so it must
                        // read the same values that readChannelSettings did.
                        const auto curve = CompressionCurve::ofSet (*p, set);

                        for (auto level = 1e-5; level < 2.0; level *= 1.37)
                        {
                            // A fresh held value for each level, so no state from one level
                            // reaches the next.
                            double held = 0.0;
                            const auto heard = staticGainReduction (s, level, unit, s.thresholdDb + 10.0, held);
                            // The curve takes dB, and the 1e-9 keeps log10 away from zero. The
                            // comparison is bit for bit, so any difference in arithmetic makes it
                            // fail.
                            const auto drawn = curve.reductionDb (20.0 * std::log10 (level + 1e-9));
                            ASSERT_TRUE (test::sameBits (heard, drawn)) << "set " << set << " unit " << unit << " ratio " << ratio << " limit " << limit << " threshold " << threshold << " level " << level;
                            ++compared;
                        }
                    }
    }

    // Guards against the loops running zero times and passing with nothing checked.
    EXPECT_GT (compared, 0);
}

TEST (DisplayCompressionCurve, NegativeRatioFallsAboveTheKneeAndTheLimitFlattensTheReduction)
{
    auto p = makePrepared();
    setPlain (*p, "ratio", 9.0f); // "-1.5"
    setPlain (*p, "threshold", -30.0f);
    const auto negative = CompressionCurve::ofSet (*p, 0);
    // Output is input minus reduction, so with a negative ratio the output for a 0 dB input must
    // lie below the output for -6 dB.
    EXPECT_LT (0.0 - negative.reductionDb (0.0), -6.0 - negative.reductionDb (-6.0));

    setPlain (*p, "ratio", 7.0f); // "10"
    const auto unlimited = CompressionCurve::ofSet (*p, 0);
    setPlain (*p, "grLimit", 100.0f);
    const auto limited = CompressionCurve::ofSet (*p, 0);
    // At 0 dB the limit cuts the reduction by more than 1 dB. At -60 dB, below the -30 dB
    // threshold, both curves agree exactly.
    EXPECT_GT (unlimited.reductionDb (0.0), limited.reductionDb (0.0) + 1.0);
    EXPECT_EQ (unlimited.reductionDb (-60.0), limited.reductionDb (-60.0));
}

TEST (DisplaySidechainEqCurve, FlatAtRestAndTheHighPassIsDownThreeDecibelsAtItsFrequency)
{
    auto p = makePrepared();
    // With the default parameters every filter is at rest and the response is exactly 0 dB, not
    // merely close to it.
    const auto flat = SidechainEqCurve::ofSet (*p, 0, 48000.0);
    for (const auto f : logFrequencies (20.0, 20000.0, 40))
        EXPECT_EQ (flat.responseDb (f), 0.0) << f;

    setPlain (*p, "scHpf", 100.0f);
    const auto hpf = SidechainEqCurve::ofSet (*p, 0, 48000.0);
    // -3.0103 dB is half power at the corner. A 12 dB drop over the octave from 50 to 25 Hz fits a
    // second-order slope.
    EXPECT_NEAR (hpf.responseDb (100.0), -3.0103, 0.01);
    EXPECT_NEAR (hpf.responseDb (25.0) - hpf.responseDb (50.0), -12.0, 0.6);
    EXPECT_NEAR (hpf.responseDb (10000.0), 0.0, 0.01);
}

TEST (DisplaySidechainEqCurve, MatchesTheProcessorsFiltersIncludingTheirLimits)
{
    struct Case
    {
        double rate;
        float hpf;
        std::array<float, 4> freq, gain, q;
    };
    const std::array<Case, 3> cases{{
        {48000.0, 20.0f, {80.0f, 300.0f, 1500.0f, 6000.0f}, {6.0f, -4.5f, 9.0f, -12.0f}, {0.707f, 2.0f, 0.3f, 4.0f}},
        // Band 4 at 18 kHz runs at 0.49 of 32 kHz; a band at 0 dB is left out.
        {32000.0, 150.0f, {300.0f, 100.0f, 8000.0f, 18000.0f}, {0.0f, 12.0f, -12.0f, 9.0f}, {24.0f, 0.1f, 0.9f, 0.707f}},
        {22050.0, 60.0f, {30.0f, 2000.0f, 8000.0f, 18000.0f}, {-12.0f, 3.0f, 6.0f, 6.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
    }};

    for (const auto& c : cases)
    {
        auto p = makePrepared (c.rate);
        setPlain (*p, "scHpf", c.hpf);
        for (int i = 0; i < 4; ++i)
        {
            const auto n = juce::String (i + 1);
            setPlain (*p, "scEqFreq" + n, c.freq[(size_t) i]);
            setPlain (*p, "scEqGain" + n, c.gain[(size_t) i]);
            setPlain (*p, "scEqQ" + n, c.q[(size_t) i]);
        }

        // The drawn curve is checked against the gain measured by running a tone through the
        // processor's own filters at each frequency.
        const auto curve = SidechainEqCurve::ofSet (*p, 0, c.rate);
        for (const auto f : logFrequencies (20.0, highestCurveFrequency (c.rate), 30))
        {
            const auto heard = test::measuredGainDb (processorSidechainChain (*p, c.rate), f, c.rate);
            EXPECT_NEAR (curve.responseDb (f), heard, 0.05) << c.rate << " Hz rate, at " << f;
        }
        // A band is active exactly when its gain is non-zero, so a 0 dB band is left out of the
        // drawing.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (curve.active[i], ! juce::exactlyEqual (c.gain[i], 0.0f)) << i;
    }
}

TEST (DisplaySidechainEqCurve, StopsShortOfHalfTheRateWhereTheResponseIsFinite)
{
    for (const auto rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0})
    {
        const auto highest = highestCurveFrequency (rate);
        // The top frequency lies below half the rate and is capped at 20 kHz.
        EXPECT_LT (highest, rate / 2.0);
        EXPECT_LE (highest, 20000.0);

        auto p = makePrepared (rate);
        setPlain (*p, "scHpf", 300.0f);
        setPlain (*p, "scEqGain4", 12.0f);
        setPlain (*p, "scEqFreq4", 18000.0f);
        // Even with the high-pass on and a 12 dB band at 18 kHz, the response at the top frequency
        // is finite.
        EXPECT_TRUE (std::isfinite (SidechainEqCurve::ofSet (*p, 0, rate).responseDb (highest))) << rate;
    }
}

TEST (DisplayDynamicEqCurve, BandMagnitudeMatchesTheProcessorsRecursionAtAFixedGain)
{
    struct Case
    {
        int type;
        double gainDb, freqHz, q, rate;
    };
    const std::array<Case, 8> cases{{
        {deqBell, 12.0, 1000.0, 1.5, 48000.0},
        {deqBell, -9.0, 150.0, 0.6, 44100.0},
        {deqOnePoleLowShelf, 8.0, 200.0, 0.7071, 48000.0},
        {deqOnePoleHighShelf, -10.0, 6000.0, 0.7071, 44100.0},
        {deqSvfLowShelf, -12.0, 120.0, 0.6, 48000.0},
        {deqSvfHighShelf, 9.6, 8000.0, 1.0, 96000.0},
        // Above 0.49 of the rate both designs hold the frequency there.
        {deqSvfHighShelf, 6.0, 22000.0, 0.7071, 32000.0},
        {deqOnePoleHighShelf, 6.0, 22000.0, 0.7071, 32000.0},
    }};

    for (const auto& c : cases)
    {
        DynamicEqBand band;
        band.filterType = c.type;
        band.freqHz = c.freqHz;
        band.shelfQ = c.q;
        band.qScale = 1.0;
        band.boosts = c.gainDb >= 0.0 ? 0 : 1; // rest = the range: the gain stays there
        band.rangeDb = c.gainDb;
        band.thresholdDb = 1000.0; // the detector never reaches it
        prepareDynamicEqBand (band, c.rate);
        // With the threshold out of reach, the band sits at its full range right after prepare.
        ASSERT_EQ (band.currentGainDb, c.gainDb);

        // A bell takes the Q the processor derives from its gain, while the shelves use the case's
        // Q as given.
        const auto q = c.type == deqBell ? dynamicEqQForGain (c.gainDb, 1.0) : c.q;
        for (const auto f : logFrequencies (20.0, highestCurveFrequency (c.rate), 25))
        {
            // A fresh copy for each frequency, so filter state from one measurement does not carry
            // into the next.
            auto copy = band;
            const auto heard = test::measuredGainDb ([&copy] (double x)
                                                     { return processDynamicEqBand (copy, x, 0.0); },
                                                     f, c.rate);
            // The drawn magnitude is linear and is converted to dB to be compared within 0.05 dB.
            const auto drawn = 20.0 * std::log10 (dynamicEqBandMagnitude (c.type, c.gainDb, c.freqHz, q, f, c.rate));
            EXPECT_NEAR (drawn, heard, 0.05) << "type " << c.type << " at " << f << " Hz, rate " << c.rate;
        }
    }
}

TEST (DisplayDynamicEqCurve, ShowsEachBandAtItsFullRangeAsTheProcessorVoicesIt)
{
    auto p = makePrepared();
    // With all three amounts at 0, the drawn curve must be exactly flat.
    setPlain (*p, "deqMfAmt", 0.0f);
    setPlain (*p, "deqLfAmt", 0.0f);
    setPlain (*p, "deqHfAmt", 0.0f);
    const auto rest = DynamicEqCurve::ofSet (*p, 0, 48000.0);
    for (const auto f : logFrequencies (20.0, 20000.0, 20))
        EXPECT_EQ (rest.responseDb (f), 0.0) << f;

    for (int unit = 0; unit < 5; ++unit)
    {
        setPlain (*p, "revision", static_cast<float> (unit));
        setPlain (*p, "deqMfAmt", 10.0f);
        setPlain (*p, "deqMfRange", 9.0f);
        setPlain (*p, "deqMfFreq", 1000.0f);
        setPlain (*p, "deqHfAmt", -100.0f);
        setPlain (*p, "deqHfFreq", 18000.0f);

        // The bands the audio path sets up for the block.
        ChannelSettings s;
        p->readChannelSettings (s, 0);
        DynamicEqState state;
        prepareDynamicEq (state, 48000.0);
        // This is the audio path's own band setup for this unit, against which the drawn bands are
        // checked field by field.
        updateDynamicEq (state, s.deqBands[0], s.deqBands[1], s.deqBands[2], unit);

        const auto curve = DynamicEqCurve::ofSet (*p, 0, 48000.0);
        for (size_t b = 0; b < 3; ++b)
        {
            // The audio state's bands at indices 0, 2 and 4 correspond to drawn bands 0, 1 and 2.
            const auto& heard = state.bands[2 * b];
            const auto& drawn = curve.bands[b];
            EXPECT_EQ (drawn.freqHz, heard.freqHz) << unit << " " << b;
            EXPECT_EQ (drawn.rangeDb, heard.rangeDb) << unit << " " << b;
            EXPECT_EQ (drawn.filterType, heard.filterType) << unit << " " << b;
            EXPECT_EQ (drawn.qScale, heard.qScale) << unit << " " << b;
            // shelfQ is compared only for bands 0 and 2; band 1 is checked through its magnitude
            // below.
            if (b != 1)
            {
                EXPECT_EQ (drawn.shelfQ, heard.shelfQ) << unit << " " << b;
            }
        }

        // Amount 10 shows the full range of 9 dB at the voiced frequency; amount 0 adds nothing.
        const auto mf = curve.bands[1];
        // At its own frequency, the MF band shows its full 9 dB range.
        EXPECT_NEAR (20.0 * std::log10 (curve.bandMagnitude (1, mf.freqHz)), 9.0, 0.01) << unit;
        // The LF amount is still 0, so band 0 contributes exactly unity.
        EXPECT_EQ (curve.bandMagnitude (0, 100.0), 1.0);
        // With the HF band at 18 kHz, the summed response stays finite at the top drawn frequency.
        EXPECT_TRUE (std::isfinite (curve.responseDb (highestCurveFrequency (48000.0))));
    }
}
} // namespace zolvan
