// One channel set's gain computer (detector, static curve, GR limit, ballistics) per sample.
#include "processor/GainComputer.h"
#include "processor/Parameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using namespace zolvan;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr size_t signalLength = 32768; // a power of two, so the loop wraps with a mask
constexpr size_t signalMask = signalLength - 1;

/** A programme-like detector signal: two tones under a slow swell, crossing the threshold. */
std::vector<double> makeSignal (int channel)
{
    std::vector<double> x (signalLength);
    for (size_t n = 0; n < x.size(); ++n)
    {
        const auto t = static_cast<double> (n) / sampleRate;
        const auto swell = 0.05 + 0.6 * (0.5 + 0.5 * std::sin (2.0 * std::numbers::pi * 3.0 * t));
        x[n] = swell * (0.7 * std::sin (2.0 * std::numbers::pi * (110.0 + 7.0 * channel) * t) + 0.3 * std::sin (2.0 * std::numbers::pi * 2500.0 * t));
    }
    return x;
}

/** Arguments: detMode, lowThd, releaseMode, ratio index, GR limit knob, linked (1) or single channel (0). */
void gainComputerPerSample (benchmark::State& state)
{
    ChannelSettings settings;
    settings.detMode = static_cast<int> (state.range (0));
    settings.lowThd = static_cast<int> (state.range (1));
    settings.releaseMode = static_cast<int> (state.range (2));
    settings.ratioIndex = static_cast<int> (state.range (3));
    settings.grLimit = static_cast<double> (state.range (4));
    settings.thresholdDb = -24.0;
    const auto linked = state.range (5) != 0;

    CompressorState compressor;
    compressor.prepare (sampleRate);
    updateDetectorTimes (compressor.times, settings.attackKnob, settings.releaseKnob);
    updateReleaseMode (compressor.gainComputer, settings.releaseMode);

    const auto left = makeSignal (0);
    const auto right = makeSignal (1);
    size_t position = 0;
    double held = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i, position = (position + 1) & signalMask)
        {
            const auto gr = computeGainReduction (compressor, settings, left[position], linked ? right[position] : left[position], 4, settings.thresholdDb + 10.0, held, ! linked);
            benchmark::DoNotOptimize (gr);
        }
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    // Seconds per sample, shown with an SI prefix (for example 40n = 40 ns a sample).
    state.counters["perSample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int peak = static_cast<int> (DetMode::peak), rms = static_cast<int> (DetMode::rms);
constexpr int off = static_cast<int> (LowThd::off), selective = static_cast<int> (LowThd::selective);
constexpr int manual = static_cast<int> (ReleaseMode::manual), auto2 = static_cast<int> (ReleaseMode::auto2);
constexpr int r4 = static_cast<int> (RatioChoice::r4), neg15 = static_cast<int> (RatioChoice::neg1_5);
} // namespace

BENCHMARK (gainComputerPerSample)
    ->ArgNames ({"detMode", "lowThd", "release", "ratio", "grLimit", "linked"})
    ->Args ({peak, selective, manual, r4, 0, 1}) // the default settings, linked stereo
    ->Args ({peak, selective, manual, r4, 0, 0}) // one dual-mono set
    ->Args ({rms, off, manual, r4, 0, 1})
    ->Args ({peak, selective, auto2, r4, 50, 1})    // both followers and the GR limit
    ->Args ({peak, selective, auto2, neg15, 0, 1}); // negative ratio with catch-up
