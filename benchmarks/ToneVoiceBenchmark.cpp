#include "processor/ToneSection.h"
#include "processor/VoiceFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace zolvan;

namespace
{
constexpr int blockLength = 512;

std::vector<double> noiseBlock()
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    std::vector<double> out (blockLength);
    for (auto& x : out)
        x = dist (rng);
    return out;
}

// One block of a linked stereo set: the per-block update, then `process` over the block.
template <typename Process>
void linkedToneBlock (benchmark::State& bench, Process&& process)
{
    ToneSectionState state;
    prepareToneSection (state, 48000.0);
    const auto input = noiseBlock();
    auto left = input, right = input;
    for (auto _ : bench)
    {
        // Fresh input each block: processing in place would feed the boost back on itself.
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.begin(), input.end(), right.begin());
        updateToneSection (state, 4.0, -3.0, 2.0, 120.0, 1000.0, 6000.0, true);
        process (state, left, right);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    bench.SetItemsProcessed (bench.iterations() * blockLength);
}

// Both channels per sample, through the one-sample function.
void toneSectionLinkedBlock (benchmark::State& bench)
{
    linkedToneBlock (bench, [] (ToneSectionState& state, std::vector<double>& left, std::vector<double>& right)
                     {
                         for (size_t i = 0; i < left.size(); ++i)
                             processToneSectionLinked (state, left[i], right[i]); });
}

// As the processor runs it: the block function over its chunks of 64 samples.
void toneSectionLinkedChunks (benchmark::State& bench)
{
    linkedToneBlock (bench, [] (ToneSectionState& state, std::vector<double>& left, std::vector<double>& right)
                     {
                         for (size_t i = 0; i < left.size(); i += 64)
                             processToneSectionLinkedBlock (state, left.data() + i, right.data() + i, (int) std::min ((size_t) 64, left.size() - i)); });
}

// A linked block with every gain and frequency gliding: the designs are redone once per glide chunk.
void toneSectionGlidingBlock (benchmark::State& bench)
{
    ToneSectionState state;
    prepareToneSection (state, 48000.0);
    updateToneSection (state, -6.0, -6.0, -6.0, 20.0, 200.0, 2000.0, false);
    const auto input = noiseBlock();
    auto left = input, right = input;
    auto up = true;
    for (auto _ : bench)
    {
        up = ! up;
        const auto target = up ? 6.0 : -6.0;
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.begin(), input.end(), right.begin());
        updateToneSection (state, target, target, target, up ? 400.0 : 20.0, up ? 8000.0 : 200.0, up ? 20000.0 : 2000.0, up);
        for (size_t i = 0; i < left.size(); ++i)
            processToneSectionLinked (state, left[i], right[i]);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    bench.SetItemsProcessed (bench.iterations() * blockLength);
}

void voiceFilterBlock (benchmark::State& bench, int mode)
{
    VoiceFilterState state;
    designVoiceFilter (state, 48000.0);
    updateVoiceMode (state, mode);
    const auto input = noiseBlock();
    const std::vector<float> source (input.begin(), input.end());
    std::vector<float> left (source), right (source);
    float* channels[]{left.data(), right.data()};
    for (auto _ : bench)
    {
        std::copy (source.begin(), source.end(), left.begin());
        std::copy (source.begin(), source.end(), right.begin());
        processVoiceFilterBlock (state, channels, 2, blockLength);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    bench.SetItemsProcessed (bench.iterations() * blockLength);
}
} // namespace

BENCHMARK (toneSectionLinkedBlock);
BENCHMARK (toneSectionLinkedChunks);
BENCHMARK (toneSectionGlidingBlock);
BENCHMARK_CAPTURE (voiceFilterBlock, off, 0);
BENCHMARK_CAPTURE (voiceFilterBlock, air, 1);
BENCHMARK_CAPTURE (voiceFilterBlock, tape, 2);
