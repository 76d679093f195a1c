#include "processor/Saturation.h"
#include "processor/SaturationOversampler.h"
#include "processor/TransientShaper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace zolvan;

namespace
{
constexpr double baseRate = 48000.0;
constexpr int baseBlock = 512;
constexpr int factor = 8;

/** A 2-channel programme-like test signal: two detuned sines with a little noise, peaking near 0 dBFS. */
juce::AudioBuffer<float> makeSignal (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / rate;
            const auto v = 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 3.0 * c) * t) + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 2750.0 * t) + 0.05 * (random.nextDouble() - 0.5);
            buffer.setSample (c, i, (float) v);
        }

    return buffer;
}

/** A gain-reduction trace that moves every sample, so the drive and the shaper amounts move too. */
std::vector<float> makeDrives (double saturation, int colourRow)
{
    std::vector<float> gr (baseBlock), drives (baseBlock);
    for (int i = 0; i < baseBlock; ++i)
        gr[(size_t) i] = (float) (6.0 + 6.0 * std::sin (0.05 * i));
    computeDrivePerSample (saturation, colourRow, 2, gr.data(), drives.data(), baseBlock);
    return drives;
}

/** The shaper alone on a stereo block at eight times the rate; args: rail index, colour row, "saturation" in
    percent (from 50 % on the drive reaches the tanh term), and 1 for the fast (float) curve the processor
    runs, 0 for the exact one. The copy of the source block each iteration (32 kB)
    is part of the figure but small against the shaping. */
void shaperOnOversampledBlock (benchmark::State& st)
{
    const auto rail = (int) st.range (0);
    const auto colour = (int) st.range (1);
    const auto saturation = (double) st.range (2) / 100.0;
    const auto precision = st.range (3) != 0 ? ShaperPrecision::fast : ShaperPrecision::exact;
    const auto oversampled = baseBlock * factor;

    const auto source = makeSignal (oversampled, baseRate * factor);
    juce::AudioBuffer<float> work (2, oversampled);
    const auto drives = makeDrives (saturation, colour);
    const auto settings = makeSaturationBlockSettings (colour, railScaleTable[(size_t) rail]);

    SaturationState state;
    prepareSaturation (state, baseRate * factor);

    for (auto _ : st)
    {
        work.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (work);
        prepareSaturation (state, baseRate * factor);
        processSaturationBlock (state, block, settings, drives.data(), baseBlock, nullptr, precision);
        benchmark::DoNotOptimize (work.getReadPointer (1)[oversampled - 1]);
    }

    using Counter = benchmark::Counter;
    st.counters["ns/oversampled sample"] = Counter (2.0 * oversampled * 1.0e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    st.counters["ns/base stereo sample"] = Counter (baseBlock * 1.0e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

/** The processor's three half-band stages, prepared for one block. */
void addOversamplingStages (juce::dsp::Oversampling<float>& oversampler)
{
    for (const auto& stage : {std::pair{0.05f, -125.0f}, std::pair{0.2f, -125.0f}, std::pair{0.3f, -125.0f}})
        oversampler.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                          stage.first,
                                          stage.second,
                                          stage.first,
                                          stage.second);
    oversampler.initProcessing (baseBlock);
}

/** The whole oversampled stage per base-rate stereo sample: up, shape, down with the 8x oversampler. */
void stageWithOversampler (benchmark::State& st)
{
    const auto colour = (int) st.range (0);

    juce::dsp::Oversampling<float> oversampler (2);
    addOversamplingStages (oversampler);

    const auto source = makeSignal (baseBlock, baseRate);
    juce::AudioBuffer<float> work (2, baseBlock);
    const auto drives = makeDrives (0.3, colour);
    const auto settings = makeSaturationBlockSettings (colour, 1.0);

    SaturationState state;
    prepareSaturation (state, baseRate);

    for (auto _ : st)
    {
        work.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (work);
        auto up = oversampler.processSamplesUp (block);
        prepareSaturation (state, baseRate * factor);
        processSaturationBlock (state, up, settings, drives.data(), baseBlock);
        oversampler.processSamplesDown (block);
        benchmark::DoNotOptimize (work.getReadPointer (1)[baseBlock - 1]);
    }

    using Counter = benchmark::Counter;
    st.counters["ns/base stereo sample"] = Counter (baseBlock * 1.0e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

/** The 8x oversampler alone (up and down, no shaping); arg 0: the framework's, 1: SaturationOversampler, 2: its
    chunked pass (one chunk down beside a later one up), all of which give the same samples. */
void oversamplerAlone (benchmark::State& st)
{
    juce::dsp::Oversampling<float> framework (2);
    addOversamplingStages (framework);
    SaturationOversampler vectorised (2, {{0.05f, -125.0f}, {0.2f, -125.0f}, {0.3f, -125.0f}});
    vectorised.initProcessing (baseBlock);
    const auto variant = st.range (0);

    const auto source = makeSignal (baseBlock, baseRate);
    juce::AudioBuffer<float> work (2, baseBlock);

    for (auto _ : st)
    {
        work.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (work);
        if (variant == 2)
        {
            vectorised.processSamples (block, [] (const juce::dsp::AudioBlock<float>&, size_t, size_t) {});
        }
        else if (variant == 1)
        {
            vectorised.processSamplesUp (block);
            vectorised.processSamplesDown (block);
        }
        else
        {
            framework.processSamplesUp (block);
            framework.processSamplesDown (block);
        }
        benchmark::DoNotOptimize (work.getReadPointer (1)[baseBlock - 1]);
    }

    using Counter = benchmark::Counter;
    st.counters["ns/base stereo sample"] = Counter (baseBlock * 1.0e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

/** The transient shaper of a linked set, per stereo sample; arg: the amount (at 0 only the envelopes run). */
void transientShaperLinked (benchmark::State& st)
{
    const auto amount = (double) st.range (0);
    const auto source = makeSignal (baseBlock, baseRate);
    TransientShaperState state;
    prepareTransientShaper (state, baseRate);

    for (auto _ : st)
    {
        auto sum = 0.0;
        for (int i = 0; i < baseBlock; ++i)
        {
            const auto l = (double) source.getSample (0, i), r = (double) source.getSample (1, i);
            const auto g = processTransientGain (state, amount, std::max (std::abs (l), std::abs (r)), true);
            sum += l * g + r * g;
        }
        benchmark::DoNotOptimize (sum);
    }

    using Counter = benchmark::Counter;
    st.counters["ns/base stereo sample"] = Counter (baseBlock * 1.0e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
}
} // namespace

BENCHMARK (shaperOnOversampledBlock)->ArgNames ({"rail", "colour", "sat", "fast"})->ArgsProduct ({{1}, {0, 5, 9}, {30}, {0, 1}})->Args ({0, 5, 30, 0})->Args ({0, 5, 30, 1})->Args ({1, 4, 60, 0})->Args ({1, 4, 60, 1});
BENCHMARK (stageWithOversampler)->ArgName ("colour")->Arg (5);
BENCHMARK (oversamplerAlone)->ArgName ("vectorised")->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (transientShaperLinked)->ArgName ("amount")->Arg (0)->Arg (60)->Arg (-60);
