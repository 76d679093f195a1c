// processBlock under the real-time sanitizer. The block is called from a function
// marked nonblocking, so any allocation, free, lock or blocking system call made
// anywhere below it, the framework included, stops the program with a report.
//
// Parameter changes, state loads and the display's flags are set between blocks, as
// a host and the window do, outside the nonblocking call. Blocks never exceed the
// prepared size: a longer block grows the buffers on the audio thread by design, so
// that case allocates and is left out.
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

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

using namespace zolvan;
using namespace zolvan::test;

// Read by the sanitizer's runtime at start-up: the framework's own unavoidable locks are
// listed, with their call paths, in the suppression file; everything else is fatal.
extern "C" const char* __rtsan_default_options();
extern "C" const char* __rtsan_default_options()
{
    return "halt_on_error=1:suppressions=" ZOLVAN_SANITIZER_SUPPRESSIONS;
}

namespace
{
constexpr int preparedBlockSize = 512;

// processBlock is the framework's virtual and carries no effect attribute of its
// own; the run-time check below everything it calls is what this program is for.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
void renderBlock (ZolvanProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    p.processBlock (buffer, midi);
}

/** Proof that the sanitizer is in force: a heap allocation in a nonblocking function. */
void* volatile allocationSink = nullptr;
void allocateInRealtimeContext() [[clang::nonblocking]]
{
    allocationSink = std::malloc (64);
    std::free (allocationSink);
}

/** A host's automation of a linked control reaching the open window's linking, as it
    does from the block's parameter changes. */
void notifyFromAudioThread (juce::AudioProcessorValueTreeState::Listener& linking, const juce::String& id, float value) [[clang::nonblocking]]
{
    linking.parameterChanged (id, value);
}
/** One host automation of a linked control, prepared outside the audio thread. */
struct LinkedMove
{
    juce::RangedAudioParameter* parameter;
    juce::String id;
    float normalised, plain;
};

/** A VST3 host's block with the window open: the block's automation applied as the
    client applies it, then processBlock. The framework's announcement of a change is
    excused as a whole (its listener locks, see the suppression file), and with it the
    window's listener that it calls; so that listener is called once more directly,
    where nothing is excused. */
void renderBlockWithAutomation (ZolvanProcessor& p,
                                const std::vector<LinkedMove>& moves,
                                juce::AudioProcessorValueTreeState::Listener& windowLinking,
                                juce::AudioBuffer<float>& buffer,
                                juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    for (const auto& move : moves)
    {
        applyHostAutomation (*move.parameter, move.normalised);
        windowLinking.parameterChanged (move.id, move.plain);
    }
    p.processBlock (buffer, midi);
}
#pragma clang diagnostic pop

void setNormalised (ZolvanProcessor& p, const juce::String& id, float normalised)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (normalised);
}

/** A choice by its index: the plain value of a choice parameter is its index. */
void setChoice (ZolvanProcessor& p, const juce::String& id, int index) { setPlain (p, id, (float) index); }

/** Every dynamic-EQ band of both sets cutting or boosting, keyed by the side chain where one is present. */
void activateDynamicEq (ZolvanProcessor& p)
{
    for (const juce::String suffix : {"", "B"})
    {
        setPlain (p, "deqLfAmt" + suffix, 80.0f);
        setPlain (p, "deqMfAmt" + suffix, -70.0f);
        setPlain (p, "deqHfAmt" + suffix, 100.0f);
        setChoice (p, "deqMfScSrc" + suffix, 1);
        setChoice (p, "deqHfSpeed" + suffix, 2);
        setChoice (p, "scSource" + suffix, 1);
        setChoice (p, "scDest" + suffix, 2);
    }
    setPlain (p, "threshold", -30.0f);
    setPlain (p, "thresholdB", -30.0f);
}

/** Fills every channel, side chain included, with noise; every seventh block carries a NaN and an infinity. */
void fillInput (juce::AudioBuffer<float>& buffer, juce::Random& random, int blockIndex)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));
    if (blockIndex % 7 == 3 && buffer.getNumSamples() > 1)
    {
        buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (buffer.getNumChannels() - 1, buffer.getNumSamples() - 1, std::numeric_limits<float>::infinity());
    }
}

class Renderer
{
public:
    explicit Renderer (ZolvanProcessor& processor) :
        p (processor), buffer (processor.getTotalNumInputChannels(), preparedBlockSize) {}

    /** One block of `numSamples` samples (at most the prepared size) through the nonblocking call. */
    void block (int numSamples)
    {
        buffer.setSize (p.getTotalNumInputChannels(), numSamples, false, false, true);
        fillInput (buffer, random, blocks++);
        renderBlock (p, buffer, midi);
        for (int c = 0; c < p.getMainBusNumOutputChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << blocks << ", channel " << c << ", sample " << i;
    }

    juce::Random random{1};

private:
    ZolvanProcessor& p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blocks = 0;
};

/** Stands for the plug-in wrapper, which listens to every processor it hosts; its own
    callbacks do nothing, so what is reported is what the framework and we do to reach it. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

struct BusLayout
{
    int mainChannels;
    int sideChainChannels; // 0: absent
};

class RealtimeSanitizer : public ::testing::TestWithParam<BusLayout>
{
protected:
    std::unique_ptr<ZolvanProcessor> makeProcessor()
    {
        const auto layout = GetParam();
        auto p = std::make_unique<ZolvanProcessor>();
        auto buses = p->getBusesLayout();
        const auto set = [] (int channels)
        { return channels == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (channels); };
        buses.inputBuses.getReference (0) = set (layout.mainChannels);
        buses.outputBuses.getReference (0) = set (layout.mainChannels);
        buses.inputBuses.getReference (1) = set (layout.sideChainChannels);
        EXPECT_TRUE (p->setBusesLayout (buses));
        p->addListener (&host);
        p->prepareToPlay (48000.0, preparedBlockSize);
        return p;
    }

    HostListener host; // outlives each test's processor, which the test body owns
};

std::string layoutName (const ::testing::TestParamInfo<BusLayout>& info)
{
    const auto name = [] (int channels)
    { return channels == 0 ? std::string ("None") : channels == 1 ? std::string ("Mono")
                                                                  : std::string ("Stereo"); };
    return "Main" + name (info.param.mainChannels) + "SideChain" + name (info.param.sideChainChannels);
}
} // namespace

TEST (RealtimeSanitizerHarness, anAllocationInTheNonblockingCallEndsTheRun)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (allocateInRealtimeContext(), "RealtimeSanitizer: unsafe-library-call");
}

TEST (RealtimeSanitizerLinking, automationOfALinkedControlWithTheWindowOpenOnlySetsABit)
{
    ZolvanProcessor p;
    SetBLinking linking (p);
    const juce::String changed[] = {"ratio", "ratioB", "toneShapeB", "threshold", "scEqFreq1B"};

    std::thread ([&]
                 {
                     for (const auto& id : changed)
                         notifyFromAudioThread (linking, id, 1.0f); })
        .join();

    EXPECT_EQ (linking.pendingMirrorFromA.load(), (1u << 5) | (1u << 9));
    EXPECT_EQ (linking.pendingMirrorFromB.load(), (1u << 5) | (1u << 22));
}

TEST (RealtimeSanitizerWindow, linkedControlsAutomatedOnTheAudioThreadWhileTheWindowIsOpen)
{
    // The window open and ticking on the message thread (its display asks for the
    // analyser, its meters and needles poll), in each linked stereo mode, while the
    // audio thread automates linked controls of both sets before every block.
    auto p = makePrepared (48000.0, preparedBlockSize, true);
    std::unique_ptr<juce::AudioProcessorEditor> window (p->createEditor());
    auto& editor = dynamic_cast<ZolvanEditor&> (*window);
    ASSERT_NE (editor.linking, nullptr);
    activateDynamicEq (*p);

    const auto linked = getLinkedParameterIds();
    for (const auto stereoMode : {0, 1})
    {
        SCOPED_TRACE (testing::Message() << "stereo mode " << stereoMode);
        setChoice (*p, "stereoMode", stereoMode);

        // The moves of every block, made here: the audio thread only applies them.
        juce::Random random (stereoMode + 5);
        std::vector<std::vector<LinkedMove>> blocks (300);
        for (auto& moves : blocks)
            for (int k = 0; k < 4; ++k)
            {
                const auto id = linked[random.nextInt (linked.size())] + (random.nextBool() ? "B" : "");
                auto* parameter = p->apvts.getParameter (id);
                const auto normalised = random.nextFloat();
                moves.push_back ({parameter, id, normalised, parameter->convertFrom0to1 (normalised)});
            }

        std::atomic<bool> done{false};
        std::thread audio ([&]
                           {
                               juce::Random noise (1);
                               juce::AudioBuffer<float> buffer (p->getTotalNumInputChannels(), preparedBlockSize);
                               juce::MidiBuffer midi;
                               for (size_t b = 0; b < blocks.size(); ++b)
                               {
                                   fillInput (buffer, noise, (int) b);
                                   renderBlockWithAutomation (*p, blocks[b], *editor.linking, buffer, midi);
                                   std::this_thread::sleep_for (std::chrono::microseconds (500));
                               }
                               done.store (true); });
        // No display here: the window ticks as its timer would make it on screen.
        while (! done.load())
        {
            runMessageLoop (5);
            editor.tick();
        }
        audio.join();
        runMessageLoop (100);
        editor.tick();

        for (const auto& id : linked)
            EXPECT_NEAR (p->apvts.getParameter (id + "B")->getValue(), p->apvts.getParameter (id)->getValue(), 1.0e-5f) << id << ": the window's tick mirrors what the audio thread queued";
    }
}

TEST_P (RealtimeSanitizer, everyModeUnitLookAndSaturationSetting)
{
    auto p = makeProcessor();
    Renderer render (*p);

    // The very first block after preparation, before any setting moved.
    render.block (preparedBlockSize);

    activateDynamicEq (*p);
    setPlain (*p, "transient", 60.0f);
    setPlain (*p, "toneHfDb", 4.0f);
    setPlain (*p, "mix", 70.0f);

    for (int stereoMode = 0; stereoMode < 4; ++stereoMode)
        for (int unit = 0; unit < 5; ++unit)
            for (int lookMode = 0; lookMode < 6; ++lookMode)
                for (const auto saturationOn : {false, true})
                {
                    SCOPED_TRACE (testing::Message() << "stereo mode " << stereoMode << ", unit " << unit << ", look mode " << lookMode << ", saturation " << saturationOn);
                    setChoice (*p, "stereoMode", stereoMode);
                    setChoice (*p, "revision", unit);
                    setChoice (*p, "lookMode", lookMode);
                    setPlain (*p, "saturation", saturationOn ? 0.6f : 0.0f);
                    setChoice (*p, "colour", saturationOn ? 4 : 0);
                    for (const auto size : {preparedBlockSize, 1, 37, 300})
                        render.block (size);
                }
}

TEST_P (RealtimeSanitizer, everyParameterAutomatedEachBlock)
{
    auto p = makeProcessor();
    Renderer render (*p);
    activateDynamicEq (*p);

    juce::MemoryBlock savedState;
    p->getStateInformation (savedState);

    for (int b = 0; b < 600; ++b)
    {
        // What a host's automation does before each block: every parameter moves.
        for (auto* parameter : p->getParameters())
            if (parameter != p->compGrMeter)
                parameter->setValueNotifyingHost (render.random.nextFloat());
        // Bypass half as often, so that its crossfade also runs to the end.
        setNormalised (*p, "bypass", (b / 8) % 3 == 2 ? 1.0f : 0.0f);

        // The window's flags and, now and then, a state load between two blocks.
        p->analyserEnabled.store (b % 3 != 0);
        p->scSoloActive.store (b % 11 > 7);
        if (b % 97 == 50)
            p->setStateInformation (savedState.getData(), (int) savedState.getSize());

        render.block (b % 5 == 0 ? preparedBlockSize : 1 + render.random.nextInt (preparedBlockSize));
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          RealtimeSanitizer,
                          ::testing::Values (BusLayout{2, 0}, BusLayout{2, 2}, BusLayout{2, 1}, BusLayout{1, 0}, BusLayout{1, 2}),
                          layoutName);
