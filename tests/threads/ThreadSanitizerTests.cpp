// The audio thread against the message thread, under the thread sanitizer. The audio
// thread does what a VST3 host's processing thread does: apply the block's automation,
// then call processBlock. The message thread, at the same time, does what the host and
// the window do there: move parameters, save and load the state, read the meters and
// the latency, tick the open window. Any data race between the two is reported and
// fails the run.
#include "editor/SetBLinking.h"
#include "support/GuiTestSupport.h"
#include "support/ProcessorFixture.h"

// The window's `processor` member, named as the framework's editors name theirs, hides
// the base class's reference of that name; only clang warns of it.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wshadow-field"
#include "editor/ZolvanEditor.h"
#pragma clang diagnostic pop

#include <atomic>
#include <thread>

using namespace zolvan;
using namespace zolvan::test;

// Read by the sanitizer's runtime at start-up: every report is an error, except the
// known race listed with its call paths in the suppression file.
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=" ZOLVAN_SANITIZER_SUPPRESSIONS;
}

namespace
{
constexpr int blockSize = 256;

juce::MemoryBlock saveState (ZolvanProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Moves `count` parameters picked at random, as automation or a user would. */
void moveParameters (ZolvanProcessor& p, juce::Random& random, int count)
{
    const auto& parameters = p.getParameters();
    for (int k = 0; k < count; ++k)
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        if (parameter != p.compGrMeter)
            parameter->setValueNotifyingHost (random.nextFloat());
    }
}

/** One block of noise through the processor, on the audio thread. */
void renderNoise (ZolvanProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    p.processBlock (buffer, midi);
}

/** What the window and the host read from the processor while it runs. */
float readPublished (ZolvanProcessor& p)
{
    float sum = (float) p.getLatencySamples() + p.sharedGainReduction->load() + p.compGrMeter->get();
    for (const auto& meters : p.channelMeters)
        sum += meters.inputPeakDb.load() + meters.outputPeakDb.load() + meters.gainReductionDb.load() + meters.inputRmsDb.load() + meters.outputRmsDb.load() + meters.grLimitDb.load();
    for (const auto& gain : p.deqBandGainDb)
        sum += gain.load();
    return sum + (float) p.stateGeneration.load() + (p.isLoadingState.load() ? 1.0f : 0.0f);
}
} // namespace

TEST (ThreadSanitizer, audioThreadAgainstParameterChangesAndStateSavesAndLoads)
{
    auto p = makePrepared (48000.0, blockSize, true);

    // Two states to alternate between, far apart: other modes, units, look modes and delays.
    juce::Random setup (3);
    moveParameters (*p, setup, 400);
    const auto stateA = saveState (*p);
    moveParameters (*p, setup, 400);
    const auto stateB = saveState (*p);

    std::atomic<bool> stop{false};
    std::atomic<int> blocksRendered{0};

    std::thread audio ([&]
                       {
                           juce::Random random (11);
                           juce::AudioBuffer<float> buffer (p->getTotalNumInputChannels(), blockSize);
                           juce::MidiBuffer midi;
                           while (! stop.load())
                           {
                               moveParameters (*p, random, 4);
                               renderNoise (*p, buffer, midi, random);
                               ++blocksRendered;
                           } });

    // The message thread: this one, where the framework was initialised.
    juce::Random random (5);
    float published = 0.0f;
    for (int round = 0; round < 120; ++round)
    {
        moveParameters (*p, random, 8);
        p->analyserEnabled.store (round % 2 == 0);
        p->scSoloActive.store (round % 5 == 0);
        const auto saved = saveState (*p);
        const auto& next = round % 3 == 0 ? saved : (round % 2 == 0 ? stateA : stateB);
        p->setStateInformation (next.getData(), (int) next.getSize());
        published += readPublished (*p);

        // Let the audio thread run a few blocks between two loads.
        for (const auto target = blocksRendered.load() + 2; blocksRendered.load() < target;)
            std::this_thread::yield();
    }

    stop.store (true);
    audio.join();
    EXPECT_TRUE (std::isfinite (published));
    EXPECT_GT (blocksRendered.load(), 240);
}

TEST (ThreadSanitizer, presetNameAgainstAHostSavingAndLoadingTheState)
{
    // The window names the current preset on the message thread while a host saves
    // and restores the state on a thread of its own.
    auto p = makePrepared (48000.0, blockSize);
    const auto initial = saveState (*p);

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread host ([&]
                      {
                          while (! stop.load())
                          {
                              const auto saved = saveState (*p);
                              const auto& next = saves.load() % 4 == 0 ? initial : saved;
                              p->setStateInformation (next.getData(), (int) next.getSize());
                              ++saves;
                          } });

    juce::String seen;
    for (int round = 0; round < 200; ++round)
    {
        p->setPresetName ("Preset " + juce::String (round));
        seen = p->getPresetName();
        for (const auto target = saves.load() + 1; saves.load() < target;)
            std::this_thread::yield();
    }

    stop.store (true);
    host.join();
    EXPECT_TRUE (seen.isEmpty() || seen.startsWith ("Preset "));
}

TEST (ThreadSanitizer, linkedControlsAutomatedOnTheAudioThreadWithTheWindowOpen)
{
    // The window open in "Stereo": host automation of linked controls, set A's and set
    // B's, arrives on the audio thread before each block and is queued for the window,
    // whose tick mirrors it on the message thread, while the user turns knobs there and
    // the host switches the stereo mode and loads states.
    auto p = makePrepared (48000.0, blockSize);
    setPlain (*p, "stereoMode", 0.0f);
    const auto initial = saveState (*p);
    std::unique_ptr<juce::AudioProcessorEditor> window (p->createEditor());
    ASSERT_NE (window, nullptr);
    // No display here: the window ticks as its timer would make it on screen.
    auto& editor = dynamic_cast<ZolvanEditor&> (*window);

    const auto linked = getLinkedParameterIds();
    std::atomic<bool> stop{false};
    std::atomic<int> blocksRendered{0};

    std::thread audio ([&]
                       {
                           juce::Random random (17);
                           juce::AudioBuffer<float> buffer (p->getTotalNumInputChannels(), blockSize);
                           juce::MidiBuffer midi;
                           while (! stop.load())
                           {
                               for (int k = 0; k < 3; ++k)
                               {
                                   const auto& id = linked[random.nextInt (linked.size())];
                                   applyHostAutomation (*p->apvts.getParameter (random.nextBool() ? id : id + "B"), random.nextFloat());
                               }
                               renderNoise (*p, buffer, midi, random);
                               ++blocksRendered;
                           } });

    juce::Random random (23);
    const int modes[]{0, 1, 2, 0, 3, 1};
    for (int round = 0; round < 120; ++round)
    {
        runMessageLoop (10);
        editor.tick();
        setPlain (*p, linked[random.nextInt (linked.size())] + (round % 2 == 0 ? "" : "B"), (float) random.nextInt (4));
        if (round % 20 == 10)
            setPlain (*p, "stereoMode", (float) modes[(round / 20) % 6]);
        if (round % 40 == 30)
            p->setStateInformation (initial.getData(), (int) initial.getSize());

        for (const auto target = blocksRendered.load() + 2; blocksRendered.load() < target;)
            std::this_thread::yield();
    }

    stop.store (true);
    audio.join();
    EXPECT_GT (blocksRendered.load(), 240);

    // A state applied in "Stereo" brings every linked control of set B to set A on the
    // window's next tick, whatever the modes and moves before left them at.
    p->setStateInformation (initial.getData(), (int) initial.getSize());
    runMessageLoop (150);
    editor.tick();
    ASSERT_EQ (p->getStereoMode(), 0);
    for (const auto& id : linked)
        EXPECT_NEAR (p->apvts.getParameter (id + "B")->getValue(), p->apvts.getParameter (id)->getValue(), 1.0e-5f) << id;
}
