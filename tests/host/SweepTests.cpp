// Every sample rate from 8 kHz to 384 kHz against block sizes from 1 to 4096
// and a randomly varying size, through the VST3 host.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zolvan::host;

namespace
{
constexpr double sampleRates[]{8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0};
constexpr int blockSizes[]{1, 7, 64, 512, 4096, 0}; // 0: random sizes from 1 to 4096

std::unique_ptr<juce::AudioPluginInstance> loadAt (double rate, int blockSize)
{
    juce::String error;
    auto plugin = loadVst3 (juce::File (ZOLVAN_BUNDLE), rate, blockSize > 0 ? blockSize : 4096, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

/** Settings that exercise every stage with a steady signal. */
void configureBusy (juce::AudioPluginInstance& plugin)
{
    const std::pair<const char*, float> settings[]{
        {"threshold", -30.0f},
        {"ratio", 4.0f},
        {"saturation", 0.4f},
        {"colour", 3.0f},
        {"deqMfAmt", 50.0f},
        {"toneHfDb", 2.0f},
        {"transient", 30.0f},
        {"voiceMode", 1.0f},
        {"scEqGain2", 6.0f},
        {"scHpf", 100.0f},
    };
    for (const auto& [id, value] : settings)
        ASSERT_TRUE (setPlainValue (plugin, id, value)) << id;
}

/** Lets the settings reach the plug-in, then prepares it again so that every
    smoother starts settled: the render then has nothing left to glide. */
void settle (juce::AudioPluginInstance& plugin, double rate, int blockSize)
{
    juce::AudioBuffer<float> silence (2, 1);
    silence.clear();
    render (plugin, silence, 1);
    plugin.releaseResources();
    plugin.prepareToPlay (rate, blockSize > 0 ? blockSize : 4096);
}

juce::AudioBuffer<float> testSignal (double rate, int samples)
{
    auto audio = makeSine (2, samples, rate, juce::jmin (1000.0, rate / 8.0), -6.0f);
    auto low = makeSine (2, samples, rate, 110.0, -12.0f);
    for (int c = 0; c < 2; ++c)
        audio.addFrom (c, 0, low, c, 0, samples);
    return audio;
}
} // namespace

TEST (Sweep, everyRateAndBlockSizeGivesFiniteNormalOutput)
{
    for (const auto rate : sampleRates)
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (blockSize));
            auto plugin = loadAt (rate, blockSize);
            ASSERT_NE (plugin, nullptr);
            configureBusy (*plugin);

            auto audio = testSignal (rate, (int) (rate / 8.0));
            render (*plugin, audio, blockSize);
            int bad = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    const auto v = audio.getSample (c, i);
                    bad += (! std::isfinite (v) || std::fpclassify (v) == FP_SUBNORMAL) ? 1 : 0;
                }
            EXPECT_EQ (bad, 0);
            EXPECT_GT (peakDb (audio, 0, audio.getNumSamples() / 2), -40.0f);
        }
}

TEST (Sweep, reportedLatencyIsTheImpulseDelayAtEveryRate)
{
    for (const auto rate : sampleRates)
        for (const auto saturation : {0.0f, 0.5f})
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, saturation " + juce::String (saturation));
            auto plugin = loadAt (rate, 512);
            ASSERT_NE (plugin, nullptr);
            setPlainValue (*plugin, "mix", 0.0f);
            setPlainValue (*plugin, "saturation", saturation);
            const auto latency = plugin->getLatencySamples();

            juce::AudioBuffer<float> audio (2, latency + 8192);
            audio.clear();
            audio.setSample (0, 0, 0.5f);
            audio.setSample (1, 0, 0.5f);
            render (*plugin, audio, 512);

            // The oversampler's filters spread the impulse; its peak is where the latency says.
            int peakIndex = 0;
            for (int i = 1; i < audio.getNumSamples(); ++i)
                if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, peakIndex)))
                    peakIndex = i;
            EXPECT_NEAR (peakIndex, latency, saturation > 0.0f ? 1 : 0);
        }
}

TEST (Sweep, steadyRenderDoesNotDependOnTheBlockSize)
{
    constexpr double rate = 48000.0;
    auto reference = testSignal (rate, 24000);
    {
        auto plugin = loadAt (rate, 512);
        ASSERT_NE (plugin, nullptr);
        configureBusy (*plugin);
        settle (*plugin, rate, 512);
        render (*plugin, reference, 512);
    }
    for (const auto blockSize : {1, 7, 64, 4096, 0})
    {
        SCOPED_TRACE (blockSize);
        auto plugin = loadAt (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        configureBusy (*plugin);
        settle (*plugin, rate, blockSize);
        auto audio = testSignal (rate, 24000);
        render (*plugin, audio, blockSize);

        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (audio.getSample (c, i) - reference.getSample (c, i)));
        // Identical, except that the framework's oversampler flushes filter states
        // below 1e-8 to zero at the end of every block: with one-sample blocks
        // that leaves differences around 1e-8 (measured 6.3e-9).
        EXPECT_LE (worst, blockSize == 1 ? 1e-7f : 0.0f) << "largest difference " << worst;
    }
}
