/*
 * Turns the newest fftSize samples of an analyser ring into a dB spectrum for the display. The
 * constructor fills the Hann table once and starts every bin at floorDb. Each update copies the
 * newest block out of the ring with relaxed loads and windows it. It then runs the framework's
 * magnitude-only FFT and scales each bin against a full-scale sine, rising at once and falling by
 * a fixed share per frame.
 */
#include "DisplayAnalyser.h"

#include <algorithm>
#include <cmath>

namespace zolvan
{
namespace
{
    // A full-scale sine at a bin centre sums to fftSize / 4 through the Hann window.
    constexpr float fullScaleMagnitude = DisplayAnalyser::fftSize / 4.0f;
    // Example: shown at -20 dB and a new frame at -60 dB gives 0.08 x -60 + 0.92 x -20 = -23.2 dB.
    constexpr float fallWeight = 0.08f; // share of a falling frame's level in the shown one
} // namespace

DisplayAnalyser::DisplayAnalyser()
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (hannWindow.data(), hannWindow.size(),
                                                              juce::dsp::WindowingFunction<float>::hann, false);
    spectrumDb.fill (floorDb);
}

void DisplayAnalyser::update (std::span<const std::atomic<float>> ring, int writeIndex) noexcept
{
    const auto ringSize = static_cast<int> (ring.size());
    jassert (ringSize >= fftSize && juce::isPowerOfTwo (ringSize));
    const auto mask = ringSize - 1;

    for (int j = 0; j < fftSize; ++j)
    {
        // The ring size is a power of two, so the mask also wraps negative indices: with a ring of
        // 4096, writeIndex 100 and j 0, -1948 & 4095 gives 2148.
        const auto index = static_cast<size_t> ((writeIndex - fftSize + j) & mask);
        fftBuffer[static_cast<size_t> (j)] = ring[index].load (std::memory_order_relaxed) * hannWindow[static_cast<size_t> (j)];
    }

    // The transform works in place over twice fftSize floats; the upper half is cleared each frame
    // so no earlier data stays there.
    std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), true);

    for (size_t j = 0; j < numBins; ++j)
    {
        const auto level = fftBuffer[j] / fullScaleMagnitude;
        // A zero or non-finite magnitude would give no usable logarithm, so it shows as floorDb.
        const auto db = level > 0.0f && std::isfinite (level) ? std::max (20.0f * std::log10 (level), floorDb) : floorDb;
        auto& shown = spectrumDb[j];
        shown = db > shown ? db : fallWeight * db + (1.0f - fallWeight) * shown;
    }
}
} // namespace zolvan
