/*
 * Checks the sidechain filters against exact numbers: a four-band EQ set through per-band
 * frequency, gain and Q arrays, and a two-channel high-pass set by one cutoff. Each filter state
 * is prepared, then updated with settings, then fed one sample at a time; measureGainDb drives
 * that per-sample call with a steady tone and reads back the gain. The tests cover analytic gains
 * at three sample rates, clamping of gain, Q and frequency, and bit-exact passthrough of inactive
 * bands. They also check that a band or high-pass switched back on starts with no memory of
 * earlier signal.
 */
#include "processor/SidechainFilters.h"
#include "support/SignalProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace zolvan;
using zolvan::test::measureGainDb;
using zolvan::test::NoiseSource;

namespace
{
// Byte-wise comparison, so two coefficient sets match only when every bit is identical; a
// difference in the last bit of one coefficient fails.
bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

struct EqSettings
{
    // Gains default to zero, so every band starts inactive, and a Q of zero asks for each band's
    // default Q, as the Q test below shows.
    double freq[4]{80.0, 300.0, 1500.0, 6000.0};
    double gain[4]{};
    double q[4]{};
};

struct EqCase
{
    int band;
    double freqHz, gainDb, q;
    // A NaN in expectCentreDb skips the centre probe, because the shelving cases have no centre
    // gain to check.
    double expectDcDb, expectCentreDb, expectNyquistDb;
};

class SidechainEqResponse : public ::testing::TestWithParam<double>
{
};
} // namespace

// Each band alone, through the per-sample path: the cookbook designs land exactly on their
// gain at DC, at the centre (peaks) and at Nyquist. Clamping of gains to ±12 dB is measured too.
TEST_P (SidechainEqResponse, BandsMeetTheirAnalyticGains)
{
    const auto fs = GetParam();
    // In band 0's and band 3's cases the gain appears at DC or at Nyquist, and the other end stays
    // at 0 dB. The second case asks for -20 dB and expects -12 dB, the clamp. The band 1 and band
    // 2 cases peak at their centre with 0 dB at both ends.
    const EqCase cases[] = {
        {0, 80.0, 9.0, 0.0, 9.0, NAN, 0.0},
        {0, 200.0, -20.0, 1.5, -12.0, NAN, 0.0},
        {1, 300.0, 6.0, 0.0, 0.0, 6.0, 0.0},
        {2, 1500.0, -10.0, 4.0, 0.0, -10.0, 0.0},
        {3, 6000.0, 12.0, 0.0, 0.0, NAN, 12.0},
        {3, 3000.0, -7.5, 2.0, 0.0, NAN, -7.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band " << c.band << " at " << c.freqHz << " Hz, " << c.gainDb << " dB");
        // Each probe builds a fresh EQ, so no filter memory carries over between the DC, Nyquist
        // and centre measurements. Only the band under test gets a gain; the others stay at 0 dB
        // and inactive.
        const auto run = [&] (double probeHz)
        {
            SidechainEqState eq;
            prepareSidechainEq (eq, fs);
            EqSettings s;
            s.freq[c.band] = c.freqHz;
            s.gain[c.band] = c.gainDb;
            s.q[c.band] = c.q;
            updateSidechainEq (eq, s.freq, s.gain, s.q);
            return measureGainDb ([&] (double x)
                                  { return processSidechainEq (eq, x); },
                                  probeHz, fs);
        };

        EXPECT_NEAR (run (0.0), c.expectDcDb, 0.01);
        // The measuring helper treats fs / 2 as the alternating sequence, so this is the exact
        // Nyquist gain.
        EXPECT_NEAR (run (fs / 2.0), c.expectNyquistDb, 0.01);
        if (! std::isnan (c.expectCentreDb))
        {
            EXPECT_NEAR (run (c.freqHz), c.expectCentreDb, 0.01);
        }
    }
}

TEST_P (SidechainEqResponse, HighPassIsThreeDecibelsDownAtItsCorner)
{
    const auto fs = GetParam();

    // 20.6 Hz is the lowest setting that engages the filter; 20.5 Hz and below leave it off, as
    // the HPF bypass test shows.
    for (const auto corner : {20.6, 100.0, 1000.0})
    {
        SCOPED_TRACE (corner);
        const auto run = [&] (double probeHz, int channel)
        {
            SidechainHpfState hpf;
            prepareSidechainHpf (hpf);
            updateSidechainHpf (hpf, corner, fs);
            return measureGainDb ([&] (double x)
                                  { return processSidechainHpf (hpf, channel, x); },
                                  probeHz, fs);
        };

        // -3.0103 dB is 20·log10(1/√2), half power, and both channels must reach it at the corner.
        EXPECT_NEAR (run (corner, 0), -3.0103, 0.005);
        EXPECT_NEAR (run (corner, 1), -3.0103, 0.005);
        // For a second-order Butterworth response, one octave below the corner the gain is 1/√(1 +
        // 2^4), which is 10·log10(17) ≈ 12.30 dB down.
        EXPECT_NEAR (run (corner / 2.0, 0), -12.3, 0.1); // 12 dB per octave below
        EXPECT_NEAR (run (fs / 2.0, 0), 0.0, 0.001);
        EXPECT_LT (run (0.0, 0), -100.0);
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, SidechainEqResponse, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (SidechainEq, QOutsideItsRangeOrAtTheDefaultDesignsTheDefaultOrTheLimit)
{
    // A 6 dB design at 1 kHz and 48 kHz, so only the Q changes between calls.
    const auto design = [] (int band, double q)
    { return computeSidechainEqCoefficients (band, 48000.0, 1000.0, 6.0, q); };

    for (int band = 0; band < 4; ++band)
    {
        const auto defaultQ = sidechainEqBands[static_cast<size_t> (band)].defaultQ;
        const auto byDefault = design (band, defaultQ);
        // Zero, negative, NaN and infinite Q all fall back to the band's default Q, bit for bit.
        EXPECT_TRUE (sameCoefficients (design (band, 0.0), byDefault));
        EXPECT_TRUE (sameCoefficients (design (band, -1.0), byDefault));
        EXPECT_TRUE (sameCoefficients (design (band, std::numeric_limits<double>::quiet_NaN()), byDefault));
        EXPECT_TRUE (sameCoefficients (design (band, std::numeric_limits<double>::infinity()), byDefault));
        // A Q within 0.0009 of the default snaps to it, while 0.01 away designs a different
        // filter.
        EXPECT_TRUE (sameCoefficients (design (band, defaultQ + 0.0009), byDefault));
        EXPECT_FALSE (sameCoefficients (design (band, defaultQ + 0.01), byDefault));
        // Q is held to the range 0.1 … 24: 30 designs the same filter as 24, and 0.01 the same as
        // 0.1.
        EXPECT_TRUE (sameCoefficients (design (band, 30.0), design (band, 24.0)));
        EXPECT_TRUE (sameCoefficients (design (band, 0.01), design (band, 0.1)));
    }

    // A narrower peak: half the gain in dB lies closer to the centre.
    SidechainEqState wide, narrow;
    // Band 1 at 300 Hz with +12 dB. At 400 Hz, the Q of 0.5 must give over 6 dB more gain than the
    // Q of 8.
    prepareSidechainEq (wide, 48000.0);
    prepareSidechainEq (narrow, 48000.0);
    EqSettings s;
    s.gain[1] = 12.0;
    s.q[1] = 0.5;
    updateSidechainEq (wide, s.freq, s.gain, s.q);
    s.q[1] = 8.0;
    updateSidechainEq (narrow, s.freq, s.gain, s.q);
    EXPECT_GT (measureGainDb ([&] (double x)
                              { return processSidechainEq (wide, x); },
                              400.0, 48000.0),
               measureGainDb ([&] (double x)
                              { return processSidechainEq (narrow, x); },
                              400.0, 48000.0) +
                   6.0);
}

TEST (SidechainEq, FrequenciesAreHeldInsideTheBandAndBelowNyquist)
{
    SidechainEqState eq;
    // At 32 kHz, 5 Hz in band 0 is held up to 30 Hz. 18 kHz in band 3 lies above the 16 kHz
    // Nyquist and is held to 15680 Hz, which is 0.49 × 32000.
    prepareSidechainEq (eq, 32000.0);
    EqSettings s;
    s.freq[0] = 5.0;
    s.freq[3] = 18000.0;
    s.gain[0] = s.gain[3] = 6.0;
    updateSidechainEq (eq, s.freq, s.gain, s.q);

    EXPECT_TRUE (sameCoefficients (eq.coefficients[0], computeSidechainEqCoefficients (0, 32000.0, 30.0, 6.0, 0.0)));
    EXPECT_TRUE (sameCoefficients (eq.coefficients[3], computeSidechainEqCoefficients (3, 32000.0, 15680.0, 6.0, 0.0)));
}

TEST (SidechainEq, InactiveBandsPassTheSignalBitExactAndKeepTheirDesign)
{
    SidechainEqState eq;
    prepareSidechainEq (eq, 48000.0);
    EqSettings s;
    NoiseSource noise;

    // All gains are zero, so every band is skipped and the output equals the input exactly.
    updateSidechainEq (eq, s.freq, s.gain, s.q);
    for (int i = 0; i < 1000; ++i)
    {
        const auto x = noise();
        ASSERT_EQ (processSidechainEq (eq, x), x);
    }

    // Band 2 runs, then drops to 0.05 dB (off) while its frequency moves: it is skipped and its
    // coefficients stay those of the last active block.
    s.gain[1] = 6.0;
    updateSidechainEq (eq, s.freq, s.gain, s.q);
    // Copies band 1's active design to compare against after it turns off.
    const auto designed = eq.coefficients[1];
    for (int i = 0; i < 1000; ++i)
        processSidechainEq (eq, noise());

    // Gains of ±0.05 dB count as off for bands 1 and 2.
    s.gain[1] = -0.05;
    s.gain[2] = 0.05;
    s.freq[1] = 900.0;
    // The call runs with a null Q array.
    updateSidechainEq (eq, s.freq, s.gain, nullptr);
    // The frequency moved to 900 Hz while the band was off, yet its coefficients did not change.
    EXPECT_TRUE (sameCoefficients (eq.coefficients[1], designed));
    for (int i = 0; i < 1000; ++i)
    {
        const auto x = noise();
        ASSERT_EQ (processSidechainEq (eq, x), x);
    }
}

TEST (SidechainEq, AReactivatedBandBehavesLikeAFreshFilter)
{
    SidechainEqState used, fresh;
    prepareSidechainEq (used, 48000.0);
    prepareSidechainEq (fresh, 48000.0);
    EqSettings s;
    NoiseSource noise;

    // Bands 0 and 2 run, go inactive, then return with new gains. Exact equality with a fresh EQ
    // shows the returning bands start from cleared filter memory.
    s.gain[0] = s.gain[2] = 9.0;
    updateSidechainEq (used, s.freq, s.gain, s.q);
    for (int i = 0; i < 500; ++i)
        processSidechainEq (used, noise());

    s.gain[0] = s.gain[2] = 0.0;
    updateSidechainEq (used, s.freq, s.gain, s.q);
    for (int i = 0; i < 500; ++i)
        processSidechainEq (used, noise());

    s.gain[0] = -4.0;
    s.gain[2] = 3.0;
    updateSidechainEq (used, s.freq, s.gain, s.q);
    updateSidechainEq (fresh, s.freq, s.gain, s.q);
    for (int i = 0; i < 2000; ++i)
    {
        const auto x = noise();
        ASSERT_EQ (processSidechainEq (used, x), processSidechainEq (fresh, x)) << "sample " << i;
    }
}

TEST (SidechainHpf, OffAtItsLowestSettingPassesBitExact)
{
    SidechainHpfState hpf;
    prepareSidechainHpf (hpf);
    NoiseSource noise;

    // 20 and 20.5 Hz, zero and negative cutoffs all leave the high-pass off, on both channels.
    for (const auto setting : {20.0, 20.5, 0.0, -5.0})
    {
        updateSidechainHpf (hpf, setting, 48000.0);
        for (int i = 0; i < 500; ++i)
        {
            const auto x = noise();
            ASSERT_EQ (processSidechainHpf (hpf, 0, x), x);
            ASSERT_EQ (processSidechainHpf (hpf, 1, x), x);
        }
    }

    // Just above 20.5 Hz the filter engages, and an impulse no longer passes unchanged.
    updateSidechainHpf (hpf, 20.6, 48000.0);
    EXPECT_NE (processSidechainHpf (hpf, 0, 1.0), 1.0);
}

TEST (SidechainHpf, ACutoffSweepIsSmoothAndSwitchingBackOnStartsClean)
{
    constexpr double fs = 48000.0;
    SidechainHpfState hpf, fresh;
    prepareSidechainHpf (hpf);
    prepareSidechainHpf (fresh);
    NoiseSource noise;

    // A 200 Hz tone through a cutoff that moves every 64 samples: the steps stay near the tone's own
    // slope (a cleared state would jump by up to the tone's amplitude, some 35 times more).
    const auto slope = 2.0 * std::numbers::pi * 200.0 / fs;
    // The sine's largest sample-to-sample change is about 2π·200/48000 ≈ 0.026. The output steps
    // are compared to this value.
    double previous = 0.0, largestStep = 0.0;
    for (int i = 0; i < 9600; ++i)
    {
        // The cutoff swings between 25 and 105 Hz, redesigned every 64 samples while the filter
        // keeps its memory.
        if (i % 64 == 0)
            updateSidechainHpf (hpf, 65.0 + 40.0 * std::sin (i * 0.0007), fs);
        const auto y = processSidechainHpf (hpf, 0, std::sin (slope * i));
        // The first 2000 samples are left out so that the start-up transient does not count.
        if (i > 2000)
            largestStep = std::max (largestStep, std::abs (y - previous));
        previous = y;
    }
    // The bound is about 0.039, 1.5 times the tone's own slope.
    EXPECT_LT (largestStep, slope * 1.5);

    // Off, then on again: no memory of the signal it filtered before.
    updateSidechainHpf (hpf, 20.0, fs);
    for (int i = 0; i < 100; ++i)
        processSidechainHpf (hpf, 0, noise());

    // Switched on again after 100 samples off, both channels must match a filter that never ran.
    updateSidechainHpf (hpf, 150.0, fs);
    updateSidechainHpf (fresh, 150.0, fs);
    for (int i = 0; i < 1000; ++i)
    {
        const auto x = noise();
        ASSERT_EQ (processSidechainHpf (hpf, 0, x), processSidechainHpf (fresh, 0, x));
        ASSERT_EQ (processSidechainHpf (hpf, 1, x), processSidechainHpf (fresh, 1, x));
    }
}
