// What a VST3 host sees of the built bundle, loaded through the framework's VST3 hosting.
#include "PluginHost.h"
#include "support/AllocationCounter.h"
#include "support/PinnedChoiceLists.h"

#include <gtest/gtest.h>

using namespace zolvan::host;

namespace
{
// Loads the built bundle through loadVst3 at the given rate and block size. A failed load records
// a non-fatal failure carrying the loader's error text and returns null, so each caller still
// stops with ASSERT_NE before using the instance.
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto plugin = loadVst3 (juce::File (ZOLVAN_BUNDLE), sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// The 47 ids of one parameter set, in the order the host lists them. The second set uses the same
// ids with "B" appended and follows straight after, so entry i of set s sits at index s * 47 + i.
const char* const setIds[]{
    "input",
    "attack",
    "release",
    "ratio",
    "mix",
    "scHpf",
    "threshold",
    "makeup",
    "releaseMode",
    "grLimit",
    "scEqFreq1",
    "scEqGain1",
    "scEqQ1",
    "scEqFreq2",
    "scEqGain2",
    "scEqQ2",
    "scEqFreq3",
    "scEqGain3",
    "scEqQ3",
    "scEqFreq4",
    "scEqGain4",
    "scEqQ4",
    "deqLfAmt",
    "deqLfFreq",
    "deqLfRange",
    "deqLfSpeed",
    "deqLfScSrc",
    "deqMfAmt",
    "deqMfFreq",
    "deqMfRange",
    "deqMfSpeed",
    "deqMfScSrc",
    "deqHfAmt",
    "deqHfFreq",
    "deqHfRange",
    "deqHfSpeed",
    "deqHfScSrc",
    "transient",
    "toneLfDb",
    "toneMfDb",
    "toneHfDb",
    "detTap",
    "lowThd",
    "detMode",
    "scSource",
    "scDest",
    "toneShape",
};
// The 14 parameters outside the two sets, listed by the host at indices 94 to 107; "bypass", ninth
// here, lands at 102.
const char* const globalIds[]{
    "voiceMode",
    "inputTrim",
    "outputTrim",
    "saturation",
    "stereoMode",
    "revision",
    "dispMode",
    "lookMode",
    "bypass",
    "mixLaw",
    "parallelAutoGain",
    "colour",
    "railMode",
    "deqOrder",
};

// A hosted parameter exposes its id only through HostedAudioProcessorParameter. Any other
// parameter yields an empty string, which fails the comparison instead of dereferencing null.
juce::String idOf (juce::AudioProcessorParameter* p)
{
    auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}

/** Delay of the first sample above half scale after an impulse at sample 0. */
int measureImpulseDelay (juce::AudioPluginInstance& plugin, int blockSize)
{
    const auto latency = plugin.getLatencySamples();
    // Room for the reported latency plus four blocks and 4096 more samples, so the delayed impulse
    // and its spread always fit.
    juce::AudioBuffer<float> audio (2, latency + 4 * blockSize + 4096);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    audio.setSample (1, 0, 1.0f);
    render (plugin, audio, blockSize);
    // Only channel 0 is searched. Callers set mix to 0, so the impulse comes through at full scale
    // and this index is the processing delay.
    return firstSampleAbove (audio, 0, 0.5f);
}
} // namespace

TEST (HostView, parametersInHostOrderWithNamesAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // 109 = 2 × 47 set parameters + 14 globals + the gain reduction meter last.
    ASSERT_EQ (params.size(), 109);

    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < 47; ++i)
            EXPECT_EQ (idOf (params[set * 47 + i]), vst3ParameterId (juce::String (setIds[i]) + (set == 0 ? "" : "B"))) << setIds[i];
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (idOf (params[94 + i]), vst3ParameterId (globalIds[i])) << globalIds[i];
    EXPECT_EQ (idOf (params[108]), vst3ParameterId ("compGrMeter"));

    EXPECT_EQ (params[47]->getName (100), "InputB");
    EXPECT_EQ (params[94]->getName (100), "Voice");
    EXPECT_EQ (params[108]->getName (100), "Comp GR");
    EXPECT_EQ (params[108]->getLabel(), "dB");
    // Defaults as text: index 3 is ratio, 42 is lowThd, 99 is revision and 101 is lookMode.
    EXPECT_EQ (params[3]->getCurrentValueAsText(), "2");
    EXPECT_EQ (params[42]->getCurrentValueAsText(), "Selective");
    EXPECT_EQ (params[99]->getCurrentValueAsText(), "E");
    EXPECT_EQ (params[101]->getCurrentValueAsText(), "Off");

    // Not automatable: the display and look choices, and the meter, which hosts see read-only.
    for (int i = 0; i < 109; ++i)
        EXPECT_EQ (params[i]->isAutomatable(), i != 100 && i != 101 && i != 108) << i;

    // The host's bypass parameter must be the plug-in's own "bypass" at 102, not one the framework
    // adds.
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), params[102]);
}

TEST (HostView, busLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Layouts are changed with the instance released, not while it is prepared.
    plugin->releaseResources();
    using CS = juce::AudioChannelSet;
    // Bus order the plug-in expects: main input as input bus 0, side chain as input bus 1, one
    // output bus.
    const auto layoutOf = [] (CS in, CS out, CS side)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.inputBuses.add (side);
        layout.outputBuses.add (out);
        return layout;
    };
    EXPECT_TRUE (plugin->setBusesLayout (layoutOf (CS::mono(), CS::mono(), CS::mono())));
    EXPECT_TRUE (plugin->setBusesLayout (layoutOf (CS::stereo(), CS::stereo(), CS::disabled())));
    // Only queried: a mono-in, stereo-out layout must be refused.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (CS::mono(), CS::stereo(), CS::disabled())));
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
}

TEST (HostView, reportedLatencyIsTheMeasuredDelay)
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        // Fully dry, so the impulse passes unchanged and its delay is the bare latency.
        setPlainValue (*plugin, "mix", 0.0f);
        const auto base = plugin->getLatencySamples();
        EXPECT_GT (base, 0);
        EXPECT_EQ (measureImpulseDelay (*plugin, 256), base);

        // Ahead 10 ms: the latency grows at the next block by exactly the lookahead.
        setPlainValue (*plugin, "lookMode", 4.0f);
        // The new latency takes effect only after a block has been processed, hence one silent
        // block before reading it.
        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        render (*plugin, silence, 256);
        EXPECT_EQ (plugin->getLatencySamples(), base + (int) std::lround (0.010 * rate));
        // Let the hand-over fade back in: it waits until audio has crossed the cleared delay line.
        juce::AudioBuffer<float> settle (2, plugin->getLatencySamples() + (int) std::lround (0.01 * rate));
        settle.clear();
        render (*plugin, settle, 256);
        auto measured = measureImpulseDelay (*plugin, 256);
        EXPECT_EQ (measured, plugin->getLatencySamples());
    }
}

TEST (HostView, stateSavedByOneInstanceRestoresAFreshOne)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    setPlainValue (*source, "threshold", -23.5f);
    setPlainValue (*source, "ratioB", 6.0f);
    setPlainValue (*source, "colour", 3.0f);
    setPlainValue (*source, "lookMode", 3.0f);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    // More than 100 bytes, so an empty or trivial state fails.
    EXPECT_GT (state.getSize(), 100u);

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    // Stops at 108 so the read-only meter at index 108 is left out.
    for (int i = 0; i < 108; ++i)
        EXPECT_EQ (fresh->getParameters()[i]->getValue(), source->getParameters()[i]->getValue()) << i;

    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    // Saving the restored instance must give the same bytes, so a save-restore-save cycle is
    // stable.
    EXPECT_EQ (again, state);
}

TEST (HostView, valueTextsAsTheHostShowsThem)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto text = [&] (const char* id, float normalised)
    { return findParameter (*plugin, id)->getText (normalised, 100); };
    const auto roundTrip = [&] (const char* id, const char* shown)
    {
        auto* p = findParameter (*plugin, id);
        // Parses the text to a normalised value, then formats that value back; "0.2 s" must come
        // back as "200.0 ms".
        return p->getText (p->getValueForText (shown), 100);
    };

    EXPECT_EQ (roundTrip ("attack", "250 us"), "250 us");
    EXPECT_EQ (roundTrip ("attack", "1.0 ms"), "1.0 ms");
    EXPECT_EQ (roundTrip ("release", "200.0 ms"), "200.0 ms");
    EXPECT_EQ (roundTrip ("release", "0.2 s"), "200.0 ms");
    EXPECT_EQ (text ("grLimit", 0.0f), "OFF");
    // Both tone readings fit a linear -6 to +6 dB range: 0.75 gives +3.0 and 0.375 gives -1.5.
    EXPECT_EQ (text ("toneLfDb", 0.75f), "+3.0 dB");
    EXPECT_EQ (text ("toneLfDbB", 0.375f), "-1.5 dB");
    EXPECT_EQ (findParameter (*plugin, "scEqQ1")->getCurrentValueAsText(), "0.7");
}

TEST (HostView, everyChoiceShowsItsPinnedTextAtEachStep)
{
    // Through the plug-in's VST3 controller: what the render tool matches a choice's text against.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Gathers 108 ids: the 14 globals, then each set id with its "B" twin.
    juce::StringArray ids (globalIds, (int) std::size (globalIds));
    for (const auto* id : setIds)
    {
        ids.add (id);
        ids.add (juce::String (id) + "B");
    }
    int choices = 0;
    for (const auto& id : ids)
        if (const auto* texts = zolvan::test::pinnedChoicesOf (id))
        {
            ++choices;
            const auto* parameter = findParameter (*plugin, id);
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_EQ (parameter->getNumSteps(), texts->size()) << id;
            EXPECT_EQ (zolvan::test::textsShownToAHost (*parameter, texts->size()), texts->joinIntoString (" | ")) << id;
        }
    // 14 choices per set, counted for both sets, plus 9 global choices.
    EXPECT_EQ (choices, 2 * 14 + 9) << "choices of each set and global choices";

    // The switches have no list of their own, but the render tool takes their texts alike.
    for (const auto* id : {"bypass", "parallelAutoGain"})
    {
        const auto* parameter = findParameter (*plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getNumSteps(), 2) << id;
        EXPECT_EQ (zolvan::test::textsShownToAHost (*parameter, 2), juce::String ("Off | On")) << id;
    }
}

TEST (HostView, sideChainHighPassEasesTheReductionOnALowTone)
{
    // Each call loads a fresh instance, so the two settings share no detector or meter state. The
    // signal is one second of 50 Hz at -6 dB, 48 kHz.
    const auto gainReduction = [] (float scHpf)
    {
        auto plugin = load();
        setPlainValue (*plugin, "threshold", -30.0f);
        setPlainValue (*plugin, "scHpf", scHpf);
        auto audio = makeSine (2, 48000, 48000.0, 50.0, -6.0f);
        render (*plugin, audio, 512);
        // The meter's normalised value times 40 gives the dB figure compared below.
        return findParameter (*plugin, "compGrMeter")->getValue() * 40.0f;
    };
    const auto open = gainReduction (20.0f);
    const auto filtered = gainReduction (300.0f);
    EXPECT_GT (open, 6.0f);
    // A 300 Hz side-chain high-pass must leave at least 3 dB less reduction than the 20 Hz
    // setting.
    EXPECT_LT (filtered, open - 3.0f);
}

TEST (HostView, bypassNullsAgainstTheDelayedInput)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Compression and saturation are both active, so any leak of processing past the bypass shows
    // in the difference.
    setPlainValue (*plugin, "threshold", -30.0f);
    setPlainValue (*plugin, "saturation", 0.5f);
    setPlainValue (*plugin, "bypass", 1.0f);
    auto input = makeSine (2, 48000, 48000.0, 997.0, -3.0f);
    auto output = input;
    render (*plugin, output, 512);
    const auto latency = plugin->getLatencySamples();
    float worst = 0.0f;
    // Starts at 4800 samples, 100 ms, so the latency and the start of the render are behind it.
    for (int i = 4800; i < 48000; ++i)
        worst = juce::jmax (worst, std::abs (output.getSample (0, i) - input.getSample (0, i - latency)));
    // Exactly zero: bypassed output is the input delayed by the latency, bit for bit.
    EXPECT_EQ (worst, 0.0f);
}

// The plug-in starts its message thread as it loads. When what that thread sets up cannot be
// allocated, loading fails with its std::bad_alloc, where a host can report it, rather than
// running on without the thread after waiting ten seconds for it.
TEST (HostView, loadingFailsWithTheMessageThreadsBadAlloc)
{
    auto threw = false;
    size_t failures = 0;
    juce::String error;
    {
        // While this object lives, allocations fail as its arguments select, and failures()
        // reports how many did.
        zolvan::test::ScopedFailingAllocations failing (0, zolvan::test::ScopedFailingAllocations::Threads::started);
        try
        {
            // The load is expected to throw before returning, so the instance is never used.
            const auto plugin = loadVst3 (juce::File (ZOLVAN_BUNDLE), 48000.0, 512, error);
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        // Read inside the scope, before the object is destroyed.
        failures = failing.failures();
    }
    EXPECT_TRUE (threw) << error.toStdString();
    EXPECT_GT (failures, 0u);
    // Once the failing scope has ended, a normal load succeeds again.
    EXPECT_NE (load(), nullptr); // and loads once memory is there
}
