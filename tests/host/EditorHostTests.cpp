// The plug-in's window seen through a real VST3 host: its size, opening and closing
// under automation with audio running, and what it does (and must not do) to the audio
// and the parameters. Needs a display: ctest runs these under xvfb-run.
#include "ComponentChunk.h"
#include "EditorSession.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

using namespace zolvan::host;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

std::unique_ptr<juce::AudioPluginInstance> load (int channels = 2)
{
    juce::String error;
    auto plugin = loadVst3 (juce::File (ZOLVAN_BUNDLE), sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr && channels != 2)
    {
        EXPECT_TRUE (setMainBusChannels (*plugin, channels, sampleRate, blockSize));
    }
    return plugin;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool runsUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool runsUnderAddressSanitizer = true;
#else
constexpr bool runsUnderAddressSanitizer = false;
#endif
#else
constexpr bool runsUnderAddressSanitizer = false;
#endif

/** Resident memory of this process, in kilobytes. */
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return 0;
}

/** A parameter's plain value as the plug-in itself holds it: read from its own state
    chunk ("VC2!", length, the parameter tree as XML), not from the host's cached copy. */
float pluginsOwnValue (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto chunk = componentChunk (plugin);
    if (chunk.getSize() <= 8)
        return std::numeric_limits<float>::quiet_NaN();
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 8));
    if (xml != nullptr)
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return (float) param->getDoubleAttribute ("value");
    return std::numeric_limits<float>::quiet_NaN();
}

const char* const linkedIds[]{"input", "makeup", "attack", "release", "releaseMode", "ratio", "mix", "scHpf",
                              "grLimit", "threshold", "deqLfAmt", "deqMfAmt", "deqHfAmt", "transient", "toneLfDb", "toneMfDb",
                              "toneHfDb", "detTap", "lowThd", "detMode", "scSource", "scDest", "toneShape"};
} // namespace

TEST (EditorHost, viewSizeFollowsTheBusAndTheScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    struct Case
    {
        int channels, scale, width, height;
    };
    const Case cases[]{{2, 100, 1290, 730}, {1, 100, 750, 730}, {1, 75, 562, 548}, {2, 200, 2580, 1460}};
    for (const auto& c : cases)
    {
        auto plugin = load (c.channels);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (setUiScale (*plugin, c.scale));
        EditorWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        pumpMessages (100);
        EXPECT_EQ (window.getEditor()->getWidth(), c.width) << c.channels << " channels at " << c.scale << " %";
        EXPECT_EQ (window.getEditor()->getHeight(), c.height) << c.channels << " channels at " << c.scale << " %";
    }
}

TEST (EditorHost, opensAndClosesUnderAutomationWithAudioRunning)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    AudioFeeder feeder (*plugin, sampleRate, blockSize, makeProgrammeSource (sampleRate));

    const int scales[]{100, 150, 75, 200, 125};
    long baseline = 0;
    for (int round = 0; round < 16; ++round)
    {
        if (round == 4)
            baseline = residentKilobytes();
        EditorWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        // A project reload with another window scale while the window is open. The
        // framework's host side answers the embedded view's resize with a callback that
        // holds a plain pointer to its own window, so this host, like a real one, lets
        // the resize be handled before it closes the window.
        pumpMessages (60);
        setUiScale (*plugin, scales[round % 5]);
        pumpMessages (250);
        for (int step = 0; step < 6; ++step)
        {
            setPlainValue (*plugin, "bypass", (float) ((round + step) % 2));
            setPlainValue (*plugin, "deqOrder", (float) (step % 2));
            setPlainValue (*plugin, "stereoMode", (float) ((round + step) % 4));
            pumpMessages (25);
        }
    }
    pumpMessages (100);
    EXPECT_GT (feeder.getBlocksProcessed(), 100);
    // Twelve more windows must not have kept anything of themselves. Under the address
    // sanitizer freed memory sits in its quarantine, and its leak checker has the say.
    if (! runsUnderAddressSanitizer)
    {
        EXPECT_LT (residentKilobytes() - baseline, 16 * 1024);
    }
}

TEST (EditorHost, audioIsTheSameToTheBitWithTheWindowOpenOrClosed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    const auto renderWith = [] (bool windowOpen)
    {
        auto plugin = load();
        juce::AudioBuffer<float> audio (2, blockSize * 200);
        makeProgrammeSource (sampleRate) (audio, 0);
        std::unique_ptr<EditorWindow> window;
        if (windowOpen)
            window = std::make_unique<EditorWindow> (*plugin);
        juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            block.clear();
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, audio, c, start, blockSize);
            plugin->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                audio.copyFrom (c, start, block, c, 0, blockSize);
            if (window != nullptr && start % (blockSize * 8) == 0)
                pumpMessages (35); // the window ticks between blocks
        }
        return audio;
    };

    const auto closed = renderWith (false);
    const auto open = renderWith (true);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < closed.getNumSamples(); ++i)
            ASSERT_EQ (closed.getSample (c, i), open.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (EditorHost, openingInStereoBringsTheLinkedSetBToSetA)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (setPlainValue (*plugin, "stereoMode", 0.0f));
    // Set B drifted while no window was open.
    for (auto* id : linkedIds)
    {
        auto* a = findParameter (*plugin, id);
        auto* b = findParameter (*plugin, juce::String (id) + "B");
        ASSERT_NE (a, nullptr) << id;
        ASSERT_NE (b, nullptr) << id;
        b->setValueNotifyingHost (a->getValue() < 0.5f ? 1.0f : 0.0f);
    }

    EditorWindow window (*plugin);
    ASSERT_NE (window.getEditor(), nullptr);
    pumpMessages (150);
    for (auto* id : linkedIds)
        EXPECT_FLOAT_EQ (findParameter (*plugin, juce::String (id) + "B")->getValue(), findParameter (*plugin, id)->getValue()) << id;
}

TEST (EditorHost, hostWritesToALinkedControlReachTheTwinOnlyWhileTheWindowIsOpen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (setPlainValue (*plugin, "stereoMode", 0.0f));

    {
        EditorWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        pumpMessages (100);
        ASSERT_TRUE (setPlainValue (*plugin, "ratio", 5.0f)); // the "6" ratio
        pumpMessages (100);                                   // the host's dispatch, then the window's tick
        EXPECT_FLOAT_EQ (pluginsOwnValue (*plugin, "ratio"), 5.0f);
        EXPECT_FLOAT_EQ (pluginsOwnValue (*plugin, "ratioB"), 5.0f);
    }
    pumpMessages (100);

    ASSERT_TRUE (setPlainValue (*plugin, "ratio", 2.0f));
    pumpMessages (100);
    EXPECT_FLOAT_EQ (pluginsOwnValue (*plugin, "ratio"), 2.0f);
    EXPECT_FLOAT_EQ (pluginsOwnValue (*plugin, "ratioB"), 5.0f);
}
