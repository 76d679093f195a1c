// The plug-in's window seen through a real VST3 host: its size, opening and closing
// under automation with audio running, and what it does (and must not do) to the audio
// and the parameters. Needs a display: ctest runs these under xvfb-run.
#include "ComponentChunk.h"
#include "EditorSession.h"
#include "PluginHost.h"
#include "ScreenCapture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

using namespace zolvan::host;
using zolvan::test::nearlyEqual;
using zolvan::test::waitFor;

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

/** The window's size at every step of the options menu's scale, one panel and two. */
struct WindowSize
{
    int scale, onePanelWidth, twoPanelWidth, height;
};
constexpr WindowSize windowSizes[]{{75, 562, 968, 548}, {100, 750, 1290, 730}, {125, 938, 1612, 912}, {150, 1125, 1935, 1095}, {175, 1312, 2258, 1278}, {200, 1500, 2580, 1460}};

/** A size as the failures print it: "width x height". */
std::string sizeText (int width, int height)
{
    return std::to_string (width) + " x " + std::to_string (height);
}

/** The size the window takes at `scale` with `channels` on the main bus. */
std::string windowSizeAt (int scale, int channels = 2)
{
    for (const auto& row : windowSizes)
        if (row.scale == scale)
            return sizeText (channels == 1 ? row.onePanelWidth : row.twoPanelWidth, row.height);
    return "no size of the table";
}

/** The size of the host's window as it is now. */
std::string windowSizeOf (const EditorWindow& window)
{
    return sizeText (window.getEditor()->getWidth(), window.getEditor()->getHeight());
}

const char* const linkedIds[]{"input", "makeup", "attack", "release", "releaseMode", "ratio", "mix", "scHpf",
                              "grLimit", "threshold", "deqLfAmt", "deqMfAmt", "deqHfAmt", "transient", "toneLfDb", "toneMfDb",
                              "toneHfDb", "detTap", "lowThd", "detMode", "scSource", "scDest", "toneShape"};
} // namespace

TEST (EditorHost, viewSizeFollowsTheBusAndTheScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    for (const auto channels : {1, 2})
    {
        auto plugin = load (channels);
        ASSERT_NE (plugin, nullptr);
        for (const auto& row : windowSizes)
        {
            // Set as a project reload sets it, then the window opened afresh.
            ASSERT_TRUE (setUiScale (*plugin, row.scale));
            EditorWindow window (*plugin);
            ASSERT_NE (window.getEditor(), nullptr);
            EXPECT_TRUE (waitFor (
                "the window's size, " + std::to_string (channels) + " channels at " + std::to_string (row.scale) + " %", [&]
                { return windowSizeOf (window); },
                windowSizeAt (row.scale, channels)));
        }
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
        // Measured from after a first round at each of the five scales: the process's heap
        // grows to what the largest window and its resizes take once, and keeps it.
        if (round == 5)
            baseline = residentKilobytes();
        EditorWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        ASSERT_TRUE (waitFor (
            "the window opened at the scale its state holds", [&]
            { return windowSizeOf (window); },
            windowSizeAt (getUiScale (*plugin))));
        // A project reload with another window scale while the window is open. The
        // framework's host side answers the embedded view's resize with a callback that
        // holds a plain pointer to its own window, so this host, like a real one, lets
        // the resize be handled before it closes the window.
        setUiScale (*plugin, scales[round % 5]);
        ASSERT_TRUE (waitFor (
            "the window resized to the scale a reload gave it", [&]
            { return windowSizeOf (window); },
            windowSizeAt (scales[round % 5])));
        for (int step = 0; step < 6; ++step)
        {
            setPlainValue (*plugin, "bypass", (float) ((round + step) % 2));
            setPlainValue (*plugin, "deqOrder", (float) (step % 2));
            setPlainValue (*plugin, "stereoMode", (float) ((round + step) % 4));
            pumpMessages (25);
        }
    }
    EXPECT_TRUE (waitFor (
        "a hundred audio blocks played", [&]
        { return feeder.getBlocksProcessed(); },
        [] (int blocks)
        { return blocks > 100; }));
    // Eleven more windows must not have kept anything of themselves. Under the address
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
    // What the host holds follows the plug-in's copy through the host's own dispatch.
    const auto setBApart = [&plugin]
    {
        std::string apart;
        for (auto* id : linkedIds)
        {
            const auto a = findParameter (*plugin, id)->getValue(), b = findParameter (*plugin, juce::String (id) + "B")->getValue();
            if (! nearlyEqual (a, b))
                apart += std::string (apart.empty() ? "" : ", ") + id + "B " + std::to_string (b) + " (" + id + " " + std::to_string (a) + ")";
        }
        return apart;
    };
    EXPECT_TRUE (waitFor ("every linked control of set B at set A", setBApart, std::string()));
}

namespace
{
/** A host's transport that plays: the framework's VST3 client then leaves a value the host
    hands its controller to the next audio block, which applies it on the audio thread. */
struct PlayingTransport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying (true);
        return position;
    }
};
} // namespace

// The framework's host hands a write to the plug-in's controller on the message thread, as
// a host's generic controls do. While the window links the sets, the twin must follow both
// inside the plug-in and in what the host holds for it, or the host sends the old value
// back and undoes the link.
TEST (EditorHost, hostWritesToALinkedControlReachTheTwinInThePluginAndTheHostOnlyWhileLinked)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    struct Case
    {
        const char* what;
        float stereoMode;
        bool windowOpen, transportPlaying;
        const char *written, *twin;
        bool twinFollows;
    };
    const Case cases[]{
        {"window open in Stereo", 0.0f, true, false, "ratio", "ratioB", true},
        {"window open in Stereo, set B written", 0.0f, true, false, "ratioB", "ratio", true},
        {"window open in Stereo, the value applied by an audio block", 0.0f, true, true, "ratio", "ratioB", true},
        {"window open in Stereo, set B written, the value applied by an audio block", 0.0f, true, true, "ratioB", "ratio", true},
        {"window open in Dual Mono", 2.0f, true, false, "ratio", "ratioB", false},
        {"window closed again in Stereo", 0.0f, false, false, "ratio", "ratioB", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayingTransport transport;
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (setPlainValue (*plugin, "stereoMode", c.stereoMode));
        auto* written = findParameter (*plugin, c.written);
        auto* twin = findParameter (*plugin, c.twin);
        ASSERT_TRUE (written != nullptr && twin != nullptr);

        std::unique_ptr<AudioFeeder> feeder;
        if (c.transportPlaying)
        {
            plugin->setPlayHead (&transport);
            feeder = std::make_unique<AudioFeeder> (*plugin, sampleRate, blockSize, makeSteadySource (sampleRate));
        }
        // Opening and closing the view create and delete the plug-in's window at once; the
        // loop only lets what they queued be handled.
        auto window = std::make_unique<EditorWindow> (*plugin);
        ASSERT_NE (window->getEditor(), nullptr);
        pumpMessages (100);
        if (! c.windowOpen)
        {
            window.reset();
            pumpMessages (100);
        }
        const auto twinInPluginBefore = pluginsOwnValue (*plugin, c.twin);
        const auto twinInHostBefore = twin->getValue();

        // The "6" ratio; then the host's dispatch, perhaps the next audio block, and the
        // window's tick. A busy machine has taken a third of a second for the first of them.
        ASSERT_TRUE (setPlainValue (*plugin, c.written, 5.0f));
        const auto isFive = [] (float value)
        { return nearlyEqual (value, 5.0f); };
        ASSERT_TRUE (waitFor (
            std::string ("the written ") + c.written + " at 5 in the plug-in", [&]
            { return pluginsOwnValue (*plugin, c.written); },
            isFive));
        if (c.twinFollows)
        {
            EXPECT_TRUE (waitFor (
                std::string ("the twin ") + c.twin + " at 5 in the plug-in", [&]
                { return pluginsOwnValue (*plugin, c.twin); },
                isFive));
            EXPECT_TRUE (waitFor (
                std::string ("what the host holds for ") + c.twin + " at what it holds for " + c.written, [&]
                { return twin->getValue(); },
                [&] (float value)
                { return nearlyEqual (value, written->getValue()); }));
        }
        else
        {
            // The write has landed; the twin must not follow it. Several of the window's
            // ticks (33 ms apart) get their chance to move it before it is looked at.
            pumpMessages (250);
            EXPECT_FLOAT_EQ (pluginsOwnValue (*plugin, c.twin), twinInPluginBefore);
            EXPECT_FLOAT_EQ (twin->getValue(), twinInHostBefore) << "what the host holds for " << c.twin;
        }
    }
}

namespace
{
/** The window of a freshly loaded instance at a scale, read back from the screen once it
    has painted and its needles are at rest; no audio runs, so nothing moves. Invalid when
    the window did not paint. */
juce::Image screenshot (int channels, int scale)
{
    auto plugin = load (channels);
    if (plugin == nullptr || ! setUiScale (*plugin, scale))
        return {};
    EditorWindow window (*plugin);
    if (! window.waitUntilPaintedAndStill (300))
        return {};
    return window.capture();
}

/** Each 2 x 2 block of pixels averaged into one. */
juce::Image boxDownsample (const juce::Image& image)
{
    juce::Image half (juce::Image::RGB, image.getWidth() / 2, image.getHeight() / 2, false);
    for (int y = 0; y < half.getHeight(); ++y)
        for (int x = 0; x < half.getWidth(); ++x)
        {
            int r = 0, g = 0, b = 0;
            for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
            {
                const auto c = image.getPixelAt (2 * x + dx, 2 * y + dy);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
            half.setPixelAt (x, y, juce::Colour ((juce::uint8) ((r + 2) / 4), (juce::uint8) ((g + 2) / 4), (juce::uint8) ((b + 2) / 4)));
        }
    return half;
}

/** For each pixel, the largest difference of its red, green and blue (0 ... 255), sorted. */
std::vector<int> sortedPixelDifferences (const juce::Image& a, const juce::Image& b)
{
    std::vector<int> differences;
    differences.reserve ((size_t) a.getWidth() * (size_t) a.getHeight());
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            differences.push_back (std::max ({std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue())}));
        }
    std::sort (differences.begin(), differences.end());
    return differences;
}

/** What the window's images take once decoded: every PNG it embeds, as the framework holds it. */
long decodedImageKilobytes()
{
    juce::int64 bytes = 0;
    for (const auto& file : juce::File (ZOLVAN_RESOURCES).findChildFiles (juce::File::findFiles, false, "*.png"))
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        if (image.isValid())
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            bytes += (juce::int64) pixels.lineStride * pixels.height;
        }
    }
    return (long) (bytes / 1024);
}
} // namespace

TEST (EditorHost, at200PercentTheWindowShowsThePictureItShowsAt100)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    if (screen.getWidth() < 2580 || screen.getHeight() < 1460)
        GTEST_SKIP() << "the screen is " << screen.getWidth() << " x " << screen.getHeight()
                     << ", too small for the window at 200 %: run under xvfb-run -a -s \"-screen 0 2600x1500x24\"";

    for (const auto channels : {1, 2})
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        const auto at100 = screenshot (channels, 100);
        const auto at200 = screenshot (channels, 200);
        ASSERT_TRUE (at100.isValid() && at200.isValid()) << "cannot read the screen, or a window did not paint and stand still within seconds";
        ASSERT_EQ (at200.getWidth(), 2 * at100.getWidth());
        ASSERT_EQ (at200.getHeight(), 2 * at100.getHeight());

        // Nothing is left out of the comparison. What differs is drawn afresh at each
        // scale rather than averaged down: text, whose glyphs sit on each scale's own
        // pixel grid (a label may lie half a pixel apart at 100 %), the edges of strokes
        // and arcs, and knob and lamp frames resampled from their filmstrips. Those are
        // thin seams; a widget in another place, of another size or another colour
        // would move the mean and the upper percentiles far beyond them.
        const auto differences = sortedPixelDifferences (boxDownsample (at200), at100);
        double sum = 0.0;
        for (const auto d : differences)
            sum += d;
        const auto mean = sum / (double) differences.size();
        const auto percentile = [&] (double p)
        { return differences[(size_t) (p * (double) (differences.size() - 1))]; };
        std::cout << "[ figures  ] " << channels << " channels, 200 % box-downsampled against 100 %: mean " << juce::String (mean, 2)
                  << ", 90th percentile " << percentile (0.90) << ", 99th " << percentile (0.99) << ", largest " << differences.back() << std::endl;
        EXPECT_LT (mean, 3.0);
        EXPECT_LE (percentile (0.90), 8);
        EXPECT_LE (percentile (0.99), 48);
    }
}

TEST (EditorHost, tenOpenWindowsShareTheDecodedImages)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    // Under the address sanitizer freed memory sits in its quarantine: resident memory
    // says nothing there.
    if (runsUnderAddressSanitizer)
        GTEST_SKIP() << "resident memory is not measured under the address sanitizer";

    // Ten instances of the plug-in in one process, as ten channels of a project.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<juce::AudioPluginInstance*> instances;
    for (int i = 0; i < 10; ++i)
    {
        plugins.push_back (load());
        ASSERT_NE (plugins.back(), nullptr);
        instances.push_back (plugins.back().get());
    }
    const auto memory = measureOpenWindows (instances);
    ASSERT_GT (memory.oneWindow, 0) << "the plug-in gave no editor, or a window did not paint and stand still within seconds";
    const auto images = decodedImageKilobytes();
    std::cout << "[ figures  ] resident memory: 10 instances, no window " << memory.noWindow / 1024 << " MB, 1 window " << memory.oneWindow / 1024
              << " MB, 10 windows " << memory.allWindows / 1024 << " MB (" << memory.perFurtherWindow (10) / 1024 << " MB each after the first); decoded images "
              << images / 1024 << " MB" << std::endl;

    // The first window decodes the images it draws from; were they decoded again for
    // each instance, each further window would cost about as much again.
    EXPECT_GT (memory.oneWindow - memory.noWindow, images / 2) << "the first window should be the one that decodes the images";
    EXPECT_LT (memory.perFurtherWindow (10), images / 2);
}

TEST (EditorHost, hostileStatesWithTheWindowOpenAndAudioRunning)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto intact = componentChunk (*plugin);
    EditorWindow window (*plugin);
    ASSERT_NE (window.getEditor(), nullptr);
    AudioFeeder feeder (*plugin, sampleRate, blockSize, makeProgrammeSource (sampleRate));

    const auto nested = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);
    struct Case
    {
        const char* what;
        juce::String tree;
        int scaleShown; // the window's scale once the state is in; 0 for a state refused
    };
    const Case cases[]{
        {"nested a hundred thousand deep", "<PARAMETERS>" + nested + "</PARAMETERS>", 0},
        {"eight megabytes", "<PARAMETERS uiScale=\"150\" pad=\"" + juce::String::repeatedString ("x", 8 << 20) + "\"/>", 0},
        {"another root", "<PRESET uiScale=\"150\"><PARAM id=\"threshold\" value=\"-5\"/></PRESET>", 0},
        {"values that are not finite", "<PARAMETERS uiScale=\"nan\"><PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"makeup\" value=\"inf\"/>"
                                       "<PARAM id=\"inputTrim\" value=\"-inf\"/><PARAM id=\"ratio\" value=\"1e999\"/></PARAMETERS>",
         75},
        {"a scale far too large", "<PARAMETERS uiScale=\"100000\"/>", 200},
        {"a scale below nothing", "<PARAMETERS uiScale=\"-40\"/>", 75},
    };
    const auto intactScale = getUiScale (*plugin);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restoreComponentChunk (*plugin, intact);
        ASSERT_TRUE (setPlainValue (*plugin, "threshold", -30.0f));
        // The window back at the intact state's scale, and the write in, before the next state.
        ASSERT_TRUE (waitFor (
            "the window back at the intact state's scale", [&]
            { return windowSizeOf (window); },
            windowSizeAt (intactScale)));
        ASSERT_TRUE (waitFor (
            "the threshold written in the plug-in", [&]
            { return pluginsOwnValue (*plugin, "threshold"); },
            [] (float value)
            { return nearlyEqual (value, -30.0f); }));

        // The window notices a new state, and a new scale, on its tick.
        restoreComponentChunk (*plugin, componentChunkWithTree (intact, c.tree));
        if (c.scaleShown != 0)
        {
            EXPECT_TRUE (waitFor (
                "the window at the scale of the state", [&]
                { return windowSizeOf (window); },
                windowSizeAt (c.scaleShown)));
        }
        else
        {
            // Nothing may change: several ticks get their chance to before the window is looked at.
            pumpMessages (250);
            EXPECT_EQ (windowSizeOf (window), windowSizeAt (intactScale));
            EXPECT_FLOAT_EQ (pluginsOwnValue (*plugin, "threshold"), -30.0f);
        }
        for (const auto* id : {"threshold", "makeup", "inputTrim", "ratio"})
            EXPECT_TRUE (std::isfinite (pluginsOwnValue (*plugin, id))) << id;
    }

    const auto blocksBefore = feeder.getBlocksProcessed();
    EXPECT_TRUE (waitFor (
        "the audio thread still running", [&]
        { return feeder.getBlocksProcessed(); },
        [blocksBefore] (int blocks)
        { return blocks > blocksBefore; }));
    restoreComponentChunk (*plugin, intact);
    EXPECT_EQ (componentChunk (*plugin), intact) << "and an intact project still restores exactly";
}

// A window left alone long enough stops its refresh. A host's write must still reach the
// screen at once: the plug-in's paint goes out through its own X connection, and this host
// makes no X call on it (the screen is read through a connection of its own), as a host whose
// run loop only waits makes none.
TEST (EditorHost, aHostWriteReachesTheScreenPromptlyWhenTheWindowHasGoneIdle)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run -a";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EditorWindow window (*plugin);
    ASSERT_NE (window.getEditor(), nullptr);
    // The needles settle from rest within about a second and a half; three seconds after the
    // last paint the window lets its image go, and its refresh stops altogether. A picture that
    // has stood still for longer than that is on an idle window.
    constexpr double idleAfterMs = 3500.0;
    ASSERT_TRUE (window.waitUntilPaintedAndStill ((int) idleAfterMs, 30000)) << "the window did not paint, or its picture never stood still";
    const auto before = window.fingerprint();
    ASSERT_NE (before, 0u) << "cannot read the screen";

    // Looked at until the picture has changed and then stood still as long again: whatever a
    // paused refresh held back has reached the screen by then.
    ASSERT_TRUE (setPlainValue (*plugin, "threshold", -30.0f));
    const auto written = juce::Time::getMillisecondCounterHiRes();
    auto shown = before;
    double sinceWrite = 0.0, lastChange = 0.0;
    int looks = 0;
    while ((shown == before || sinceWrite - lastChange < idleAfterMs) && sinceWrite < 30000.0)
    {
        pumpMessages (10);
        sinceWrite = juce::Time::getMillisecondCounterHiRes() - written;
        ++looks;
        if (const auto look = window.fingerprint(); look != shown)
        {
            shown = look;
            lastChange = sinceWrite;
        }
    }
    ASSERT_NE (shown, before) << "the write changed nothing on screen in " << juce::roundToInt (sinceWrite) << " ms";
    ASSERT_GE (sinceWrite - lastChange, idleAfterMs) << "the picture never stood still after the write";
    std::cout << "[ figures  ] a host write on screen after " << juce::roundToInt (lastChange) << " ms (" << looks << " looks)" << std::endl;
    // A write reaches the screen in 30 to 50 ms, and the host's dispatch alone has taken a third
    // of a second on a busy machine. A paint left in the X connection's buffer goes out with the
    // next X call the plug-in makes, the image's release three seconds on: 1000 ms tells the two
    // apart with room on both sides.
    EXPECT_LT (lastChange, 1000.0);
}
