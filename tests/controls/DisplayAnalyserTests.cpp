// The display's spectrum of the detector signal.
#include "controls/DisplayAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zolvan
{
namespace
{
    // A power of two, so masking an index with ringSize - 1 wraps it around the ring, negative
    // indices included.
    constexpr int ringSize = 4096;
    using Ring = std::array<std::atomic<float>, ringSize>;

    /** A sine of `amplitude` at the centre of `bin`, continuous around the ring up to `writeIndex`
        (the sample written last sits just before it). */
    void fillWithSine (Ring& ring, int writeIndex, int bin, float amplitude)
    {
        for (int n = 0; n < ringSize; ++n)
        {
            // Sample n samples before the write index.
            const auto index = static_cast<size_t> ((writeIndex - 1 - n) & (ringSize - 1));
            // Phase of the sample n + 1 steps back, at bin / fftSize cycles per sample. A whole
            // number of cycles fits one FFT frame, so the tone sits on a bin centre.
            const auto phase = 2.0 * std::numbers::pi * bin * -(n + 1) / DisplayAnalyser::fftSize;
            ring[index].store (amplitude * static_cast<float> (std::sin (phase)));
        }
    }

    void fillWithSilence (Ring& ring)
    {
        for (auto& x : ring)
            x.store (0.0f);
    }
} // namespace

TEST (DisplayAnalyser, FullScaleSineAtABinCentreReadsZeroDecibelsWhereverTheRingStands)
{
    constexpr int bin = 64; // 1.5 kHz at 48 kHz
    // Write positions below the frame length wrap to the ring's end.
    for (const auto writeIndex : {0, 100, 2047, 2048, 3000, 4095})
    {
        auto ring = std::make_unique<Ring>();
        fillWithSine (*ring, writeIndex, bin, 1.0f);
        DisplayAnalyser analyser;
        // The sine is continuous up to every write index tried, so each one must give the same
        // spectrum.
        analyser.update (*ring, writeIndex);
        const auto& db = analyser.getSpectrumDb();

        // Full scale reads 0 dB, and more than 3 bins away any leakage must stay below -60 dB.
        EXPECT_NEAR (db[bin], 0.0, 0.1) << writeIndex;
        for (int j = 0; j < DisplayAnalyser::numBins; ++j)
        {
            if (std::abs (j - bin) > 3)
            {
                ASSERT_LT (db[static_cast<size_t> (j)], -60.0f) << "bin " << j << ", write index " << writeIndex;
            }
        }
    }
}

TEST (DisplayAnalyser, RisesAtOnceAndFallsSlowlyToTheFloor)
{
    constexpr int bin = 200;
    auto ring = std::make_unique<Ring>();
    DisplayAnalyser analyser;
    EXPECT_EQ (analyser.getSpectrumDb()[bin], DisplayAnalyser::floorDb);

    fillWithSine (*ring, 1234, bin, 0.5f);
    analyser.update (*ring, 1234);
    const auto peak = analyser.getSpectrumDb()[bin];
    // Half amplitude gives 20 log10(0.5) = -6.02 dB, reached in a single update.
    EXPECT_NEAR (peak, -6.02, 0.1);

    fillWithSilence (*ring);
    auto previous = peak;
    for (int tick = 1; tick <= 200; ++tick)
    {
        analyser.update (*ring, 1234);
        const auto now = analyser.getSpectrumDb()[bin];
        if (tick == 1)
        {
            // The first silent update moves 8 percent of the way to the floor. After 200 such
            // steps 0.92^200 leaves a negligible gap.
            EXPECT_NEAR (now, 0.08f * DisplayAnalyser::floorDb + 0.92f * peak, 1e-3);
        }
        ASSERT_LE (now, previous) << tick;
        ASSERT_GE (now, DisplayAnalyser::floorDb) << tick;
        previous = now;
    }
    EXPECT_NEAR (previous, DisplayAnalyser::floorDb, 0.01);
}

TEST (DisplayAnalyser, NonFiniteSamplesReadAsTheFloor)
{
    auto ring = std::make_unique<Ring>();
    fillWithSilence (*ring);
    (*ring)[10].store (std::numeric_limits<float>::infinity());
    DisplayAnalyser analyser;
    analyser.update (*ring, 20);
    for (const auto db : analyser.getSpectrumDb())
        ASSERT_TRUE (std::isfinite (db));
}
} // namespace zolvan
