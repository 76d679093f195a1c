#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <span>

namespace zolvan
{
/** The display's spectrum of a detector signal: the latest 2048 samples of an analyser ring,
    Hann-windowed through the framework's FFT, in dB with an instant rise and a slow fall. */
class DisplayAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr float floorDb = -90.0f;

    DisplayAnalyser();

    /** One frame from the fftSize samples before `writeIndex` of `ring`, whose size is a power of
        two of at least fftSize; the ring may be written while it is read. */
    void update (std::span<const std::atomic<float>> ring, int writeIndex) noexcept;

    const std::array<float, numBins>& getSpectrumDb() const noexcept { return spectrumDb; }

private:
    juce::dsp::FFT fft{fftOrder};
    std::array<float, 2 * fftSize> fftBuffer{};
    std::array<float, fftSize> hannWindow{};
    std::array<float, numBins> spectrumDb{};
};
} // namespace zolvan
