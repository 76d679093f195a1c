// The whole processBlock at 48 kHz stereo in 512-sample blocks. Reports
// the processing time per sample frame and the real-time factor.
#include "processor/ZolvanProcessor.h"

#include <benchmark/benchmark.h>

using zolvan::ZolvanProcessor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setPlain (ZolvanProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

enum class Setting
{
    defaults,
    everythingOn,
    dualMono,
    midSide
};

void configure (ZolvanProcessor& p, Setting setting)
{
    setPlain (p, "threshold", -24.0f);
    if (setting == Setting::dualMono)
        setPlain (p, "stereoMode", 2.0f);
    if (setting == Setting::midSide)
        setPlain (p, "stereoMode", 3.0f);
    if (setting != Setting::everythingOn)
        return;

    setPlain (p, "saturation", 0.6f);
    setPlain (p, "colour", 4.0f);
    setPlain (p, "deqLfAmt", 60.0f);
    setPlain (p, "deqMfAmt", -50.0f);
    setPlain (p, "deqHfAmt", 40.0f);
    setPlain (p, "toneLfDb", 2.0f);
    setPlain (p, "toneMfDb", -1.5f);
    setPlain (p, "toneHfDb", 3.0f);
    setPlain (p, "transient", 40.0f);
    setPlain (p, "voiceMode", 1.0f);
    setPlain (p, "lookMode", 4.0f);
    setPlain (p, "scHpf", 120.0f);
    for (const auto* id : {"scEqGain1", "scEqGain2", "scEqGain3", "scEqGain4"})
        setPlain (p, id, 4.0f);
}

void processBlock (benchmark::State& state, Setting setting)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZolvanProcessor p;
    configure (p, setting);
    p.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> audio (p.getTotalNumInputChannels(), blockSize);
    juce::Random random (1);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        state.ResumeTiming();
        p.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Seconds of processing per sample frame (printed with its SI prefix, "n" for nanoseconds).
    state.counters["time_per_sample"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter ((double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_CAPTURE (processBlock, defaults, Setting::defaults)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, everything_on, Setting::everythingOn)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, dual_mono, Setting::dualMono)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, mid_side, Setting::midSide)->Unit (benchmark::kMicrosecond);
