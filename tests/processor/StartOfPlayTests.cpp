#include "support/ProcessorFixture.h"

#include <cmath>
#include <vector>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
struct Setting
{
    const char* id;
    float value;
};

/** Settings a session holds that differ from the defaults, each through a smoother, fade or crossfade
    of its own when it changes during play. */
const std::vector<std::pair<const char*, std::vector<Setting>>> sessions{
    {"all dry", {{"mix", 0.0f}}},
    {"look behind 10 ms", {{"lookMode", 2.0f}, {"threshold", -30.0f}}},
    {"look ahead 20 ms", {{"lookMode", 5.0f}, {"threshold", -30.0f}}},
    {"bypassed with makeup", {{"bypass", 1.0f}, {"makeup", 10.0f}}},
    {"input and makeup", {{"input", 6.0f}, {"makeup", 4.0f}, {"threshold", -30.0f}}},
    {"dual mono, set B dry", {{"stereoMode", 2.0f}, {"mixB", 0.0f}}},
    {"trims", {{"inputTrim", 6.0f}, {"outputTrim", -6.0f}}},
    {"saturation, colour and rail", {{"saturation", 0.5f}, {"colour", 2.0f}, {"railMode", 0.0f}}},
};

/** A host's values for `settings`, as the VST3 client applies them at the start of a block. */
void automate (ZolvanProcessor& p, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
    {
        auto* parameter = p.apvts.getParameter (s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        applyHostAutomation (*parameter, parameter->convertTo0to1 (s.value));
    }
}

/** Noise with an impulse every 100 ms, through `p` in blocks of 256. */
juce::AudioBuffer<float> render (ZolvanProcessor& p, int samples)
{
    auto audio = makeNoise (2, samples, 0.05f, 3);
    for (int i = 100; i < samples; i += 4800)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.5f);
    run (p, audio, 256);
    return audio;
}

/** What a start of play must give: `settings` held at preparation, then played. */
juce::AudioBuffer<float> renderHeld (const std::vector<Setting>& settings, int& latency)
{
    auto held = makePrepared (48000.0, 256);
    automate (*held, settings);
    held->prepareToPlay (48000.0, 256);
    latency = held->getLatencySamples();
    return render (*held, 9600);
}

/** Plays `p` as a start of play and expects what holding `settings` gives, bit for bit. */
void expectPlaysAsHeld (ZolvanProcessor& p, const std::vector<Setting>& settings)
{
    int latency = 0;
    const auto expected = renderHeld (settings, latency);
    const auto output = render (p, 9600);
    EXPECT_EQ (p.getLatencySamples(), latency);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}
} // namespace

// A host that loads a session and plays hands the plug-in its values either before preparing it or
// as the parameter changes of its first block. Both start at the values: nothing has played yet
// to glide or fade from.
TEST (StartOfPlay, valuesArrivingWithTheFirstBlockPlayAsValuesHeldAtPreparation)
{
    for (const auto& [name, settings] : sessions)
    {
        SCOPED_TRACE (name);
        auto arriving = makePrepared (48000.0, 256);
        automate (*arriving, settings);
        expectPlaysAsHeld (*arriving, settings);
    }
}

// Bypassed from its first block, the plug-in plays the dry input, bit for bit once the latency has
// passed: there is no processed sound to ramp away from, whether the host held the switch at
// preparation or hands it over with that block.
TEST (StartOfPlay, bypassedFromTheFirstBlockIsTheDryInput)
{
    for (const auto arrives : {false, true})
    {
        SCOPED_TRACE (arrives ? "arriving" : "held");
        auto p = makePrepared (48000.0, 256);
        const std::vector<Setting> settings{{"bypass", 1.0f}, {"threshold", -30.0f}, {"makeup", 10.0f}};
        automate (*p, settings);
        if (! arrives)
            p->prepareToPlay (48000.0, 256);
        const auto latency = p->getLatencySamples();
        auto input = makeNoise (2, 4800, 0.5f, 7);
        auto output = input;
        run (*p, output, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = latency; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << ", sample " << i;
    }
}

// A host that has played, releases the plug-in, changes the session and prepares it again starts the
// next play at the new values, as a plug-in that held them at its first preparation does.
TEST (StartOfPlay, aSecondPreparationStartsAtTheValuesItHolds)
{
    for (const auto& [name, settings] : sessions)
    {
        SCOPED_TRACE (name);
        auto replayed = makePrepared (48000.0, 256);
        render (*replayed, 4800);
        replayed->releaseResources();
        automate (*replayed, settings);
        replayed->prepareToPlay (48000.0, 256);
        expectPlaysAsHeld (*replayed, settings);
    }
}

// Once audio has played, the same values arriving mid-play still glide: an all-dry mix is reached
// through the 50 ms mix smoother, and exactly from its end on.
TEST (StartOfPlay, aChangeDuringPlayStillGlides)
{
    const auto blockSize = 256;
    auto p = makePrepared (48000.0, blockSize);
    setPlain (*p, "threshold", -30.0f);
    p->prepareToPlay (48000.0, blockSize);
    auto warm = makeNoise (2, 4800, 0.5f, 5);
    run (*p, warm, blockSize);

    automate (*p, {{"mix", 0.0f}});
    const auto latency = p->getLatencySamples();
    auto input = makeNoise (2, 9600, 0.5f, 6);
    auto output = input;
    run (*p, output, blockSize);

    // The first samples still carry the compressed signal, which is well below the dry one.
    const auto glide = 2400;
    auto largestDifference = 0.0f;
    for (int i = latency; i < latency + 256; ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (output.getSample (0, i) - input.getSample (0, i - latency)));
    EXPECT_GT (largestDifference, 0.1f);
    for (int i = glide + latency; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - latency)) << "sample " << i;
}
