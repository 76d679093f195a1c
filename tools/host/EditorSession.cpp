#include "EditorSession.h"

#include "ScreenCapture.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

// The framework dispatches one message of the system queue with this; its own wrappers
// that run the loop for a while need modal loops, which the host library leaves off.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zolvan::host
{
void pumpMessages (int milliseconds)
{
    // A timer of the host's own ends the wait; until then the loop sleeps in poll and wakes
    // only for what arrives (the plug-in's messages come through the same loop).
    if (milliseconds <= 0)
    {
        juce::detail::dispatchNextMessageOnSystemQueue (true);
        return;
    }
    bool done = false;
    juce::TimedCallback stop ([&done]
                              { done = true; });
    stop.startTimer (milliseconds);
    while (! done)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

bool setMainBusChannels (juce::AudioPluginInstance& plugin, int channels, double sampleRate, int blockSize)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    plugin.releaseResources();
    const auto ok = plugin.setBusesLayout (layout);
    plugin.prepareToPlay (sampleRate, blockSize);
    return ok;
}

namespace
{
    /** The plug-in's own state inside the host's project data: "VC2!", a 32-bit length, the
        parameter tree as XML and a zero byte, followed by the framework's private trailer. */
    struct ComponentState
    {
        std::unique_ptr<juce::XmlElement> tree;
        juce::MemoryBlock trailer;
    };

    ComponentState readComponentState (juce::AudioPluginInstance& plugin)
    {
        ComponentState state;
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (xml == nullptr)
            return state;
        juce::MemoryBlock chunk;
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
        if (chunk.getSize() < 9 || std::memcmp (chunk.getData(), "VC2!", 4) != 0)
            return state;
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
        if (8 + length > chunk.getSize())
            return state;
        const auto* text = static_cast<const char*> (chunk.getData()) + 8;
        state.tree = juce::parseXML (juce::String::fromUTF8 (text, (int) strnlen (text, length)));
        state.trailer.append (static_cast<const char*> (chunk.getData()) + 8 + length, chunk.getSize() - 8 - length);
        return state;
    }

    void writeComponentState (juce::AudioPluginInstance& plugin, const ComponentState& state)
    {
        const auto text = state.tree->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        juce::MemoryBlock chunk ("VC2!", 4);
        const auto utf8 = text.toRawUTF8();
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (std::strlen (utf8) + 1));
        chunk.append (&length, 4);
        chunk.append (utf8, std::strlen (utf8) + 1);
        chunk.append (state.trailer.getData(), state.trailer.getSize());

        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (hostState, block);
        plugin.setStateInformation (block.getData(), (int) block.getSize());
    }
} // namespace

bool setUiScale (juce::AudioPluginInstance& plugin, int percent)
{
    auto state = readComponentState (plugin);
    if (state.tree == nullptr)
        return false;
    state.tree->setAttribute ("uiScale", percent);
    writeComponentState (plugin, state);
    return getUiScale (plugin) == percent;
}

int getUiScale (juce::AudioPluginInstance& plugin)
{
    const auto state = readComponentState (plugin);
    return state.tree != nullptr ? state.tree->getIntAttribute ("uiScale", -1) : -1;
}

//==============================================================================
namespace
{
    /** A borderless desktop window that takes the size of the component it holds. */
    struct Holder : public juce::Component
    {
        void childBoundsChanged (juce::Component* child) override
        {
            if (child != nullptr)
                setSize (child->getWidth(), child->getHeight());
        }
    };

    /** Shows `content` in `holder` at `topLeft` of the screen. */
    void showInHolder (juce::Component& holder, juce::Component& content, juce::Point<int> topLeft = {})
    {
        ignoreDisplayErrors();
        holder.addAndMakeVisible (content);
        holder.setBounds (topLeft.x, topLeft.y, content.getWidth(), content.getHeight());
        holder.addToDesktop (0);
        holder.setVisible (true);
    }

    /** An opaque plain area, as a host's empty plug-in frame shows. */
    struct Blank : public juce::Component
    {
        Blank() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    };

    /** The screen's size; empty without a display. It does not change while the process runs. */
    juce::Rectangle<int> screenArea()
    {
        static const auto area = []
        {
            int width = 0, height = 0;
            return screenSize (width, height) ? juce::Rectangle<int> (width, height) : juce::Rectangle<int>();
        }();
        return area;
    }

    /** The fingerprint of what the screen shows of `area` (0 when it cannot be read), and
        whether it is all one colour, as a window is before its contents paint. The display
        reads nothing of a rectangle that reaches past the screen's edge, so only the part on
        the screen is read: a window wider than the screen is still seen. */
    std::pair<juce::uint64, bool> lookAtScreen (juce::Rectangle<int> area)
    {
        area = area.getIntersection (screenArea());
        std::vector<uint32_t> pixels;
        ignoreDisplayErrors();
        if (area.isEmpty() || ! captureScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels) || pixels.empty())
            return {0, true};
        juce::uint64 hash = 14695981039346656037ull;
        bool uniform = true;
        for (const auto p : pixels)
        {
            hash = (hash ^ p) * 1099511628211ull;
            uniform = uniform && p == pixels.front();
        }
        return {hash, uniform};
    }
} // namespace

juce::uint64 screenFingerprint (juce::Rectangle<int> area)
{
    return lookAtScreen (area).first;
}

EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft) :
    holder (std::make_unique<Holder>()), editor (plugin.createEditorIfNeeded())
{
    if (editor != nullptr)
    {
        pictureBeforeOpening = screenFingerprint ({topLeft.x, topLeft.y, editor->getWidth(), editor->getHeight()});
        showInHolder (*holder, *editor, topLeft);
    }
}

EditorWindow::~EditorWindow()
{
    if (editor != nullptr)
        holder->removeChildComponent (editor.get());
    editor.reset();
    holder.reset();
}

juce::Image EditorWindow::capture() const
{
    if (editor == nullptr)
        return {};
    const auto bounds = holder->getScreenBounds();
    std::vector<uint32_t> pixels;
    ignoreDisplayErrors();
    if (! captureScreen (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), pixels))
        return {};
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), false);
    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) y * (size_t) bounds.getWidth() + (size_t) x]));
    return image;
}

juce::uint64 EditorWindow::fingerprint() const
{
    return editor != nullptr ? screenFingerprint (holder->getScreenBounds()) : 0;
}

EditorWindow::Picture EditorWindow::waitForStillPicture (int stillMs, int deadlineMs) const
{
    if (editor == nullptr)
        return Picture::noEditor;
    // Before its first paint the window shows one colour, or still what was there before it.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto seen = lookAtScreen (holder->getScreenBounds());
    auto seenSince = start;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto painted = seen.first != 0 && ! seen.second && seen.first != pictureBeforeOpening;
        if (painted && now - seenSince >= stillMs)
            return Picture::settled;
        if (now - start >= deadlineMs)
            return painted ? Picture::neverStill : seen.first == 0 ? Picture::unreadable
                                                                   : Picture::neverPainted;
        pumpMessages (20);
        if (const auto look = lookAtScreen (holder->getScreenBounds()); look.first != seen.first)
        {
            seen = look;
            seenSince = juce::Time::getMillisecondCounterHiRes();
        }
    }
}

EmptyWindow::EmptyWindow (int width, int height) :
    holder (std::make_unique<Holder>()), blank (std::make_unique<Blank>())
{
    blank->setSize (juce::jmax (1, width), juce::jmax (1, height));
    showInHolder (*holder, *blank);
}

EmptyWindow::~EmptyWindow()
{
    holder->removeChildComponent (blank.get());
    blank.reset();
    holder.reset();
}

//==============================================================================
AudioFeeder::AudioFeeder (juce::AudioPluginInstance& p, double rate, int block, Source s) :
    juce::Thread ("zolvan audio"), plugin (p), sampleRate (rate), blockSize (block), source (std::move (s))
{
    startThread (juce::Thread::Priority::highest);
}

AudioFeeder::~AudioFeeder() { stopThread (2000); }

void AudioFeeder::run()
{
    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const auto mainChannels = plugin.getMainBusNumInputChannels();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::AudioBuffer<float> input (mainChannels, blockSize);
    juce::MidiBuffer midi;
    const auto blockMs = 1000.0 * blockSize / sampleRate;
    auto next = juce::Time::getMillisecondCounterHiRes();
    juce::int64 position = 0;

    while (! threadShouldExit())
    {
        source (input, position);
        buffer.clear();
        for (int c = 0; c < mainChannels; ++c)
            buffer.copyFrom (c, 0, input, c, 0, blockSize);
        plugin.processBlock (buffer, midi);
        position += blockSize;
        blocks.fetch_add (1);

        next += blockMs;
        const auto wait = next - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0.0)
            juce::Thread::sleep ((int) std::ceil (wait));
    }
}

AudioFeeder::Source makeSteadySource (double sampleRate)
{
    return [sampleRate] (juce::AudioBuffer<float>& block, juce::int64 first)
    {
        const auto amplitude = juce::Decibels::decibelsToGain (-8.0f);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 440.0 * (double) (first + i) / sampleRate;
            const auto v = amplitude * (float) std::sin (phase);
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample (c, i, v);
        }
    };
}

AudioFeeder::Source makeProgrammeSource (double sampleRate)
{
    auto random = std::make_shared<juce::Random> (42);
    return [sampleRate, random] (juce::AudioBuffer<float>& block, juce::int64 first)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (double) (first + i) / sampleRate;
            // A level that swings over 30 dB a few times a second, with beats on top,
            // and a balance that wanders, so input, output, reduction and the
            // dynamic-EQ bands all keep moving.
            const auto swing =
                -24.0 + 15.0 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t) + 9.0 * std::sin (juce::MathConstants<double>::twoPi * 3.1 * t);
            const auto beat = std::fmod (t * 2.0, 1.0) < 0.08 ? 1.0 : 0.35;
            const auto level = (float) (juce::Decibels::decibelsToGain (swing) * beat);
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * 110.0 * t) + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t);
            const auto pan = 0.5 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 0.23 * t);
            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                const auto gain = c == 0 ? 1.0 - pan : pan;
                const auto noise = random->nextFloat() * 2.0f - 1.0f;
                block.setSample (c, i, level * (float) (gain * 1.6 * (0.6 * tone + 0.4 * noise)));
            }
        }
    };
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t)
    { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

long processSleeps()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double displayServerCpuSeconds()
{
    // The display's number (":99" of ":99.0") names the server: the process whose command
    // line holds it as an argument, as xvfb-run starts it.
    const juce::String displayName (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
    if (! displayName.startsWithChar (':'))
        return -1.0;
    const auto number = displayName.upToFirstOccurrenceOf (".", false, false);
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto dir = entry.getFile();
        if (! dir.getFileName().containsOnly ("0123456789"))
            continue;
        // The arguments, each ended by a zero byte.
        juce::MemoryBlock cmdline;
        dir.getChildFile ("cmdline").loadFileAsData (cmdline);
        juce::StringArray args;
        const auto* text = static_cast<const char*> (cmdline.getData());
        for (size_t start = 0, i = 0; i < cmdline.getSize(); ++i)
            if (text[i] == 0)
            {
                args.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
                start = i + 1;
            }
        if (args.isEmpty() || ! args[0].contains ("Xvfb") || ! args.contains (number))
            continue;
        // utime and stime are the 14th and 15th fields, after the parenthesised name.
        const auto stat = dir.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat, " ", {});
        if (fields.size() < 13)
            return -1.0;
        return (double) (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK);
    }
    return -1.0;
}

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return 0;
}

namespace
{
    /** Where the `index`th window of a cascade of windows of `size` goes on a screen of
        `screen`: each a step below and right of the one before, each direction starting again
        at the edge once the next would leave the screen, so that consecutive windows never lie
        on the same spot (the next one's first paint would not show) and each lies wholly on
        the screen where it fits. A window larger than the screen both ways hangs off by a step. */
    juce::Point<int> cascadePosition (int index, juce::Rectangle<int> size, juce::Rectangle<int> screen)
    {
        constexpr int step = 8;
        const auto places = [] (int room)
        { return room >= 0 ? room / step + 1 : 1; };
        const auto across = places (screen.getWidth() - size.getWidth());
        auto down = places (screen.getHeight() - size.getHeight());
        if (across == 1 && down == 1)
            down = 2;
        return {screen.getX() + step * (index % across), screen.getY() + step * (index % down)};
    }

    juce::String describe (EditorWindow::Picture picture, int deadlineMs)
    {
        const auto seconds = juce::String (deadlineMs / 1000.0, 1) + " s";
        switch (picture)
        {
            case EditorWindow::Picture::settled:
                return {};
            case EditorWindow::Picture::noEditor:
                return "the plug-in gave no editor";
            case EditorWindow::Picture::unreadable:
                return "cannot read the screen where the window is";
            case EditorWindow::Picture::neverPainted:
                return "the window did not paint within " + seconds;
            case EditorWindow::Picture::neverStill:
                return "the window's picture did not stand still within " + seconds;
        }
        return {};
    }
} // namespace

WindowMemory measureOpenWindows (const std::vector<juce::AudioPluginInstance*>& plugins)
{
    WindowMemory memory;
    pumpMessages (200);
    // Memory freed earlier in this process (windows opened and closed before) goes back
    // to the system first, so that what the windows take shows as growth.
    malloc_trim (0);
    memory.noWindow = residentKilobytes();
    std::vector<std::unique_ptr<EditorWindow>> windows;
    constexpr int deadlineMs = 10000;
    for (auto* plugin : plugins)
    {
        // Each window a little below and right of the one before, so that its own first paint
        // shows on the screen and can be waited for. Every instance has the same settings, so
        // the first window's size is every window's.
        const auto position = windows.empty() ? screenArea().getPosition()
                                              : cascadePosition ((int) windows.size(), windows.front()->getEditor()->getLocalBounds(), screenArea());
        windows.push_back (std::make_unique<EditorWindow> (*plugin, position));
        // First paint, images decoded, needles at rest.
        if (const auto picture = windows.back()->waitForStillPicture (300, deadlineMs); picture != EditorWindow::Picture::settled)
        {
            WindowMemory failed;
            failed.failure = "window " + juce::String (windows.size()) + " of " + juce::String (plugins.size()) + ": " + describe (picture, deadlineMs);
            return failed;
        }
        if (windows.size() == 1)
            memory.oneWindow = residentKilobytes();
    }
    memory.allWindows = residentKilobytes();
    // Closed last opened first, each close handled before the next.
    while (! windows.empty())
    {
        windows.pop_back();
        pumpMessages (20);
    }
    return memory;
}
} // namespace zolvan::host
