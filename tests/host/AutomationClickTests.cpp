// Automation that lands while audio plays: a 100 Hz sine runs through the bundle, a parameter
// moves mid-render, and whatever the move adds above 2 kHz is the click a listener would hear.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace zolvan::host;

namespace
{
constexpr double rate = 48000.0;
constexpr int changeAt = 24576; // a block boundary at every block size below
constexpr int renderLength = changeAt + 9600;
constexpr int blockSizes[]{64, 512, 2048, 8192};

struct Setting
{
    const char* id;
    float value;
};

struct Case
{
    const char* name;
    std::vector<Setting> before;
    Setting change;
    /** What the loudest 2 ms above 2 kHz may reach after the change: about 6 dB over what the change
        leaves now. Unramped, these changes left -26 to -79 dBFS (the colour -99 dBFS). */
    float boundDb;
    bool sameAtEveryBlockSize = true;
};

/** Eight poles of high-pass at 2 kHz (four Butterworth sections): the 100 Hz sine itself ends
    up more than 150 dB down, so what remains is what the change spread upwards. */
struct HighPass
{
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;

        double process (double x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    std::array<Section, 4> sections;

    explicit HighPass (double cutoffHz)
    {
        const auto w = juce::MathConstants<double>::twoPi * cutoffHz / rate;
        for (size_t k = 0; k < sections.size(); ++k)
        {
            // Butterworth pole pairs of an eighth-order filter.
            const auto q = 1.0 / (2.0 * std::cos (juce::MathConstants<double>::pi * (2.0 * (double) k + 1.0) / 16.0));
            const auto alpha = std::sin (w) / (2.0 * q);
            const auto a0 = 1.0 + alpha;
            const auto c = std::cos (w);
            sections[k] = {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
        }
    }

    double process (double x) noexcept
    {
        for (auto& s : sections)
            x = s.process (x);
        return x;
    }
};

/** The loudest 2 ms of both channels above 2 kHz within [from, from + length), as RMS in dBFS; the
    filter runs from sample 0. A click is short, so it is looked for in short windows. */
float energyAbove2kHzDb (const juce::AudioBuffer<float>& audio, int from, int length)
{
    constexpr int window = 96;
    std::vector<double> squares ((size_t) length, 0.0);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        HighPass filter (2000.0);
        for (int i = 0; i < from + length; ++i)
        {
            const auto y = filter.process (audio.getSample (c, i));
            if (i >= from)
                squares[(size_t) (i - from)] += y * y;
        }
    }
    double loudest = 0.0;
    for (int start = 0; start + window <= length; start += window / 2)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += squares[(size_t) i];
        loudest = juce::jmax (loudest, sum / (window * audio.getNumChannels()));
    }
    return loudest > 0.0 ? (float) (10.0 * std::log10 (loudest)) : -200.0f;
}

/** The sine through the bundle at one block size, the change landing at `changeAt`. */
juce::AudioBuffer<float> renderWithChange (const Case& c, int blockSize, int& latency)
{
    juce::String error;
    auto plugin = loadVst3 (juce::File (ZOLVAN_BUNDLE), rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return {};
    for (const auto& s : c.before)
        EXPECT_TRUE (setPlainValue (*plugin, s.id, s.value)) << s.id;

    // Let the settings arrive, then prepare again so that every smoother starts settled.
    juce::AudioBuffer<float> silence (2, 1);
    silence.clear();
    render (*plugin, silence, 1);
    plugin->releaseResources();
    plugin->prepareToPlay (rate, blockSize);

    auto audio = makeSine (2, renderLength, rate, 100.0, -6.0f);
    juce::AudioBuffer<float> head (2, changeAt), tail (2, renderLength - changeAt);
    for (int ch = 0; ch < 2; ++ch)
    {
        head.copyFrom (ch, 0, audio, ch, 0, changeAt);
        tail.copyFrom (ch, 0, audio, ch, changeAt, tail.getNumSamples());
    }
    render (*plugin, head, blockSize);
    EXPECT_TRUE (setPlainValue (*plugin, c.change.id, c.change.value)) << c.change.id;
    render (*plugin, tail, blockSize);
    latency = plugin->getLatencySamples();

    for (int ch = 0; ch < 2; ++ch)
    {
        audio.copyFrom (ch, 0, head, ch, 0, changeAt);
        audio.copyFrom (ch, changeAt, tail, ch, 0, tail.getNumSamples());
    }
    return audio;
}

// Compressing all the time (threshold well under the sine), so that wet and dry differ.
const std::vector<Setting> compressing{{"threshold", -30.0f}, {"ratio", 4.0f}};

std::vector<Setting> with (std::vector<Setting> base, std::initializer_list<Setting> more)
{
    base.insert (base.end(), more);
    return base;
}

const Case cases[]{
    {"input gain (a ramped control)", compressing, {"input", 6.0f}, -100.0f},
    {"mix 100 to 50 %", compressing, {"mix", 50.0f}, -85.0f},
    {"mix law to Parallel", with (compressing, {{"mix", 50.0f}}), {"mixLaw", 1.0f}, -75.0f},
    {"parallel auto gain on", with (compressing, {{"mix", 50.0f}, {"mixLaw", 1.0f}}), {"parallelAutoGain", 1.0f}, -78.0f},
    {"dynamic EQ and tone after the compressor", with (compressing, {{"toneLfDb", 6.0f}, {"deqLfAmt", 60.0f}}), {"deqOrder", 1.0f}, -70.0f},
    {"look mode Off to Ahead 5 ms", compressing, {"lookMode", 3.0f}, -82.0f, false},
    {"LF tone +6 dB", compressing, {"toneLfDb", 6.0f}, -85.0f},
    {"colour 3 to 7 with saturation", with (compressing, {{"saturation", 0.5f}, {"colour", 3.0f}}), {"colour", 7.0f}, -115.0f},
    {"bypass on", compressing, {"bypass", 1.0f}, -70.0f},
    {"bypass off", with (compressing, {{"bypass", 1.0f}}), {"bypass", 0.0f}, -70.0f},
};
} // namespace

TEST (AutomationClicks, changesMidStreamAddNothingAbove2kHz)
{
    for (const auto& c : cases)
    {
        std::vector<juce::AudioBuffer<float>> renders;
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (c.name) + ", block " + juce::String (blockSize));
            int latency = 0;
            renders.push_back (renderWithChange (c, blockSize, latency));
            const auto& audio = renders.back();
            ASSERT_EQ (audio.getNumSamples(), renderLength);

            // Steady before the change: the floor that the change is measured against.
            const auto before = energyAbove2kHzDb (audio, changeAt - 4800, 4800);
            // From the change until 50 ms after it has reached the output.
            const auto after = energyAbove2kHzDb (audio, changeAt, latency + 2400);
            std::printf ("%-45s block %5d: %7.1f dBFS after the change, %7.1f before\n", c.name, blockSize, (double) after, (double) before);
            EXPECT_LT (after, c.boundDb) << "steady floor " << before << " dBFS";

            // The sine still comes through once the change has settled.
            EXPECT_GT (rmsDb (audio, 0, renderLength - 4800, 4800), -40.0f);
        }

        if (! c.sameAtEveryBlockSize)
            continue;
        for (size_t k = 1; k < renders.size(); ++k)
        {
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < renderLength; ++i)
                    worst = juce::jmax (worst, std::abs (renders[k].getSample (ch, i) - renders[0].getSample (ch, i)));
            // The framework's oversampler flushes tiny filter states at the end of each block.
            EXPECT_LE (worst, 1e-6f) << c.name << ": block " << blockSizes[k] << " against " << blockSizes[0];
        }
    }
}
