#include "processor/DynamicEq.h"
#include "processor/SidechainFilters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace zolvan;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int chunk = 64;

/** A signal that keeps every band's detector busy: a tone in each band plus a little noise. */
std::vector<double> programme (int length)
{
    std::vector<double> x (static_cast<size_t> (length));
    unsigned state = 1;
    for (int i = 0; i < length; ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        state = state * 1664525u + 1013904223u;
        const auto noise = static_cast<double> (state >> 8) / 16777216.0 - 0.5;
        x[static_cast<size_t> (i)] = 0.4 * std::sin (2.0 * std::numbers::pi * 90.0 * t) + 0.3 * std::sin (2.0 * std::numbers::pi * 1100.0 * t) + 0.2 * std::sin (2.0 * std::numbers::pi * 7000.0 * t) + 0.1 * noise;
    }
    return x;
}

void prepareActive (DynamicEqState& state, int unit)
{
    prepareDynamicEq (state, sampleRate);
    const DeqBandSettings lf{80.0, 90.0, 9.0, 0}, mf{-70.0, 1100.0, 6.0, 1}, hf{100.0, 7000.0, 12.0, 2};
    updateDynamicEq (state, lf, mf, hf, unit);
}

// All three bands active on a linked stereo set; items are stereo samples.
void dynamicEqLinked (benchmark::State& bench)
{
    DynamicEqState state;
    prepareActive (state, static_cast<int> (bench.range (0)));
    const auto x = programme (blockSize * 64);
    const DeqBandSettings lf{80.0, 90.0, 9.0, 0}, mf{-70.0, 1100.0, 6.0, 1}, hf{100.0, 7000.0, 12.0, 2};
    size_t n = 0;

    for (auto _ : bench)
    {
        updateDynamicEq (state, lf, mf, hf, static_cast<int> (bench.range (0)));
        // In chunks of 64 samples, as the audio block runs it.
        for (int start = 0; start < blockSize; start += chunk)
        {
            std::array<double, chunk> left, right, keys{};
            for (size_t i = 0; i < chunk; ++i, n = (n + 1) % x.size())
            {
                left[i] = x[n];
                right[i] = -x[n];
            }
            processDynamicEqLinkedBlock (state, left.data(), right.data(), keys.data(), keys.data(), chunk, false, false, false);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }

    bench.SetItemsProcessed (bench.iterations() * blockSize);
}

// The bands of the whole-plug-in benchmarks' "everything on" (unit "E", nominal speed, 12 dB ranges) on
// their signals. Argument 0: processBlock's, white noise at half scale, under which the bands spend most
// samples below their knees, their gains settling and never quite settled. Argument 1: the peer
// benchmark's, a bass line, a chord and noise stepping between loud and quiet every quarter second,
// under which the low band works and the others rest.
void dynamicEqLinkedPlugInSignal (benchmark::State& bench)
{
    const auto peerSignal = bench.range (0) != 0;
    DynamicEqState state;
    prepareDynamicEq (state, sampleRate);
    const DeqBandSettings lf{peerSignal ? 50.0 : 60.0, 80.0, 12.0, 0}, mf{peerSignal ? -40.0 : -50.0, 1000.0, 12.0, 0}, hf{peerSignal ? 30.0 : 40.0, 6000.0, 12.0, 0};
    std::vector<double> x (48000 * 2);
    unsigned seed = 1;
    for (size_t i = 0; i < x.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = static_cast<double> (seed >> 8) / 16777216.0 - 0.5;
        const auto t = static_cast<double> (i) / sampleRate;
        const auto level = (i / 12000) % 2 == 0 ? 0.5 : 0.05;
        const auto tone = 0.5 * std::sin (2.0 * std::numbers::pi * 55.0 * t) + 0.2 * std::sin (2.0 * std::numbers::pi * 440.0 * t) + 0.15 * std::sin (2.0 * std::numbers::pi * 554.37 * t);
        x[i] = peerSignal ? level * (tone + 0.4 * noise) : noise;
    }
    size_t n = 0;

    for (auto _ : bench)
    {
        updateDynamicEq (state, lf, mf, hf, 4);
        for (int start = 0; start < blockSize; start += chunk)
        {
            std::array<double, chunk> left, right, keys{};
            for (size_t i = 0; i < chunk; ++i, n = (n + 1) % x.size())
            {
                left[i] = x[n];
                right[i] = x[(n + 7919) % x.size()];
            }
            processDynamicEqLinkedBlock (state, left.data(), right.data(), keys.data(), keys.data(), chunk, false, false, false);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }

    bench.SetItemsProcessed (bench.iterations() * blockSize);
}

// All three bands active on one channel (dual mono or mid-side set). With the second argument
// the programme is 70 dB down, below every threshold, so the bands rest at 0 dB.
void dynamicEqSingle (benchmark::State& bench)
{
    DynamicEqState state;
    prepareActive (state, static_cast<int> (bench.range (0)));
    auto x = programme (blockSize * 64);
    if (bench.range (1) != 0)
        for (auto& v : x)
            v *= 0.0003;
    const DeqBandSettings lf{80.0, 90.0, 9.0, 0}, mf{-70.0, 1100.0, 6.0, 1}, hf{100.0, 7000.0, 12.0, 2};
    size_t n = 0;

    const std::array<bool, 3> noKeys{};

    for (auto _ : bench)
    {
        updateDynamicEq (state, lf, mf, hf, static_cast<int> (bench.range (0)));
        // In chunks of 64 samples, as the audio block runs a set of a dual layout beside one at rest.
        for (int start = 0; start < blockSize; start += chunk)
        {
            std::array<double, chunk> samples, keys{};
            for (size_t i = 0; i < chunk; ++i, n = (n + 1) % x.size())
                samples[i] = x[n];
            processDynamicEqTwoSetsBlock (state, state, samples.data(), samples.data(), keys.data(), keys.data(), chunk, noKeys, noKeys);
            benchmark::DoNotOptimize (samples.data());
        }
    }

    bench.SetItemsProcessed (bench.iterations() * blockSize);
}

// The side-chain high-pass and four active EQ bands of one detector channel.
void sidechainFilters (benchmark::State& bench)
{
    SidechainEqState eq;
    SidechainHpfState hpf;
    prepareSidechainEq (eq, sampleRate);
    prepareSidechainHpf (hpf);
    const double freq[4]{80.0, 300.0, 1500.0, 6000.0}, gain[4]{3.0, -4.0, 6.0, -2.0};
    const auto x = programme (blockSize * 64);
    size_t n = 0;

    for (auto _ : bench)
    {
        updateSidechainHpf (hpf, 120.0, sampleRate);
        updateSidechainEq (eq, freq, gain, nullptr);
        for (int i = 0; i < blockSize; ++i, n = (n + 1) % x.size())
            benchmark::DoNotOptimize (processSidechainEq (eq, processSidechainHpf (hpf, 0, x[n])));
    }

    bench.SetItemsProcessed (bench.iterations() * blockSize);
}
} // namespace

// Unit 4 ("E") has state-variable shelves, unit 0 ("A") one-pole shelves.
BENCHMARK (dynamicEqLinked)->Arg (4)->Arg (0);
BENCHMARK (dynamicEqLinkedPlugInSignal)->Arg (0)->Arg (1);
BENCHMARK (dynamicEqSingle)->Args ({4, 0})->Args ({0, 0})->Args ({4, 1});
BENCHMARK (sidechainFilters);
