// zolvan-peerbench: Zolvan.vst3 against two general-purpose compressors of other makers (LSP
// Compressor Stereo and Calf Compressor, both LV2), loaded side by side in one process and run
// in turn over the same 48 kHz stereo signal in 512-sample blocks. Prints each one's median cost
// per sample frame, its real-time factor and Zolvan's speed relative to each peer.
//
//   zolvan-peerbench [--bundle path/to/Zolvan.vst3] [--rounds 9] [--seconds 10]
//
// Run it pinned to one core (scripts/peerbench.sh does) on a Release build.
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// Block length passed to prepareToPlay and used for every processBlock call; any tail of the
// signal shorter than one block is never processed.
constexpr int blockSize = 512;

// One result row: a loaded instance plus the timings collected for it round by round.
struct Contender
{
    juce::String name;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // True for our plug-in's settings; the report uses it to split rows (ours) from columns
    // (peers).
    bool ours = false;
    // One entry per timed round, in nanoseconds per stereo frame, later reduced to a median.
    std::vector<double> nsPerFrame;
};

juce::String argument (const juce::StringArray& args, const juce::String& option, const juce::String& fallback)
{
    // Returns the word after the option, or the fallback when the option is absent or is the last
    // word, so a bare "--rounds" keeps the default.
    const auto index = args.indexOf (option);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& error)
{
    // Only the first description found is used, even if the file or URI yields several.
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "not found: " + identifier;
        return {};
    }
    // On failure the format fills error itself, so nothing more is added here.
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        return {};

    // Main stereo in and out only: none of the three then reads a side chain.
    auto layout = plugin->getBusesLayout();
    // Disabling every bus first, then enabling only the first input and output, leaves side-chain
    // and auxiliary buses off.
    for (auto& bus : layout.inputBuses)
        bus = juce::AudioChannelSet::disabled();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::disabled();
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    // A refused layout is reported but not fatal; runOnce sizes its buffer from whatever channel
    // counts the plug-in ends up with.
    if (! plugin->setBusesLayout (layout))
        std::fprintf (stderr, "%s keeps its own bus layout\n", identifier.toRawUTF8());

    // Marks the instance as running in real time rather than offline before it is prepared.
    plugin->setNonRealtime (false);
    plugin->prepareToPlay (sampleRate, blockSize);
    return plugin;
}

/** Sets a parameter of our plug-in by its parameter ID through the host side, as automation would. */
bool setOurs (juce::AudioPluginInstance& plugin, const juce::String& id, float plainValue)
{
    // The host-side ID is the decimal text of the ID string's hash with the top bit cleared, so
    // parameters are matched against that text rather than the plain ID.
    const auto hostId = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == hostId)
            {
                // Between 2 and 99 steps the value is treated as a choice index, clamped to range:
                // with 4 steps, 3 maps to 3/3 = 1.0 and 2 to 2/3. Otherwise the plain value goes
                // through the parameter's own text parser.
                const auto steps = p->getNumSteps();
                if (steps > 1 && steps < 100)
                    p->setValueNotifyingHost ((float) juce::jlimit (0, steps - 1, juce::roundToInt (plainValue)) / (float) (steps - 1));
                else
                    p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue)));
                return true;
            }
    // A missing ID only warns; main ignores the result, so that setting runs with the parameter
    // left at its default.
    std::fprintf (stderr, "no parameter %s\n", id.toRawUTF8());
    return false;
}

/** Programme-like material: a bass line, a chord and noise, with the level stepping between
    quiet and loud every quarter second so that every compressor moves. */
juce::AudioBuffer<float> makeSignal (int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    // A fixed seed gives identical noise on every run, so separate runs time the same material.
    juce::Random random (7);
    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / sampleRate;
        // The level toggles every 12000 samples, a quarter second at 48 kHz: samples 0 to 11999
        // are loud at 0.5, 12000 to 23999 quiet at 0.05.
        const auto loud = ((i / 12000) % 2) == 0;
        const auto level = loud ? 0.5 : 0.05;
        const auto tone = std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * 0.5 + std::sin (juce::MathConstants<double>::twoPi * 440.0 * t) * 0.2 + std::sin (juce::MathConstants<double>::twoPi * 554.37 * t) * 0.15;
        // Both channels get the same tone but separate noise draws, so left and right differ
        // slightly.
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, (float) (level * (tone + 0.2 * (random.nextDouble() * 2.0 - 1.0))));
    }
    return audio;
}

// Returns wall-clock nanoseconds per frame for one pass over the whole signal, fed block by block
// through the shared work buffer.
double runOnce (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& work)
{
    juce::MidiBuffer midi;
    // At least two channels so the stereo signal fits, more if the plug-in reports more.
    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 2);
    // The resize happens before the clock starts, so it is not part of the timing.
    work.setSize (channels, blockSize, false, false, true);
    const auto frames = signal.getNumSamples();

    const auto start = std::chrono::steady_clock::now();
    for (int pos = 0; pos + blockSize <= frames; pos += blockSize)
    {
        // The input is copied afresh each block because processBlock overwrites the buffer in
        // place.
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, signal, c, pos, blockSize);
        // Extra channels are cleared because the previous block's output may still sit in them.
        for (int c = 2; c < channels; ++c)
            work.clear (c, 0, blockSize);
        plugin.processBlock (work, midi);
    }
    const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    // Divides by the frames actually processed: 10 s gives 480000 frames, 937 whole blocks, 479744
    // frames; the leftover 256 are skipped.
    return elapsed / (double) (frames / blockSize * blockSize);
}

// Takes the vector by value so sorting leaves the caller's timings in round order.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    // An odd count takes the middle value and an even count averages the two middle ones, so {3,
    // 5, 8, 9} gives 6.5; an empty list gives 0.
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI runtime;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto bundle = argument (args, "--bundle", ZOLVAN_DEFAULT_BUNDLE);
    // Both are floored at 1, so a non-numeric value, which parses as 0, still yields one round
    // over one second.
    const auto rounds = juce::jmax (1, argument (args, "--rounds", "9").getIntValue());
    const auto seconds = juce::jmax (1.0, argument (args, "--seconds", "10").getDoubleValue());

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    std::vector<Contender> contenders;
    juce::String error;

    // Our plug-in at its defaults and with every stage on, in the three processing layouts.
    struct OurSetting
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
    };
    const std::vector<std::pair<const char*, float>> everything{
        {"saturation", 0.5f}, {"colour", 5.0f}, {"deqLfAmt", 50.0f}, {"deqMfAmt", -40.0f}, {"deqHfAmt", 30.0f}, {"toneLfDb", 2.0f}, {"toneMfDb", -1.5f}, {"toneHfDb", 1.0f}, {"transient", 40.0f}, {"voiceMode", 1.0f}, {"lookMode", 3.0f}, {"scEqGain2", 4.0f}, {"scHpf", 80.0f}};
    // Copies the list and appends stereoMode, leaving everything itself unchanged.
    auto withMode = [] (std::vector<std::pair<const char*, float>> v, float mode)
    {
        v.emplace_back ("stereoMode", mode);
        return v;
    };
    const OurSetting ours[]{
        {"Zolvan (defaults)", {}},
        {"Zolvan (defaults, dual mono)", {{"stereoMode", 2.0f}}},
        {"Zolvan (defaults, mid-side)", {{"stereoMode", 3.0f}}},
        {"Zolvan (everything on)", everything},
        {"Zolvan (everything on, dual mono)", withMode (everything, 2.0f)},
        {"Zolvan (everything on, mid-side)", withMode (everything, 3.0f)},
    };
    // Each setting loads a fresh instance, so parameter changes from one row never carry into
    // another.
    for (const auto& setting : ours)
    {
        auto plugin = load (vst3, bundle, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
            return 1;
        }
        for (const auto& [id, value] : setting.values)
            setOurs (*plugin, id, value);
        contenders.push_back ({setting.name, std::move (plugin), true, {}});
    }

    const std::pair<const char*, const char*> peers[]{
        {"LSP Compressor Stereo", "http://lsp-plug.in/plugins/lv2/compressor_stereo"},
        {"Calf Compressor", "http://calf.sourceforge.net/plugins/Compressor"},
    };
    // Any peer that fails to load ends the run with status 1 before timing starts.
    for (const auto& [name, uri] : peers)
    {
        auto plugin = load (lv2, uri, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load %s (%s): %s; install it with scripts/setup.sh\n", name, uri, error.toRawUTF8());
            return 1;
        }
        contenders.push_back ({name, std::move (plugin), false, {}});
    }

    // Generated once and shared, so every contender processes identical samples.
    const auto signal = makeSignal ((int) (seconds * sampleRate));
    juce::AudioBuffer<float> work;

    // One warm-up pass each (parameter changes settle, caches fill), then the rounds, alternating
    // between the contenders so that a burst of load elsewhere touches them all alike.
    for (auto& c : contenders)
        runOnce (*c.plugin, signal, work);
    for (int r = 0; r < rounds; ++r)
        for (auto& c : contenders)
            c.nsPerFrame.push_back (runOnce (*c.plugin, signal, work));

    std::printf ("48 kHz stereo, %d-sample blocks, %.0f s of signal, median of %d rounds\n\n", blockSize, seconds, rounds);
    std::printf ("| plug-in | ns per frame | real-time factor |\n| --- | --- | --- |\n");
    for (auto& c : contenders)
    {
        const auto ns = median (c.nsPerFrame);
        // The real-time factor is one second divided by the time spent on one second of frames:
        // 100 ns per frame gives 1e9 / 4.8e6, about 208x.
        std::printf ("| %s | %.1f | %.0fx |\n", c.name.toRawUTF8(), ns, 1.0e9 / (ns * sampleRate));
    }

    std::printf ("\nZolvan's speed relative to each peer (peer's time / ours; above 1 means faster):\n\n");
    std::printf ("| setting |");
    for (auto& peer : contenders)
        if (! peer.ours)
            std::printf (" vs %s |", peer.name.toRawUTF8());
    std::printf ("\n| --- |");
    for (auto& peer : contenders)
        if (! peer.ours)
            std::printf (" --- |");
    std::printf ("\n");
    for (auto& c : contenders)
    {
        if (! c.ours)
            continue;
        std::printf ("| %s |", c.name.toRawUTF8());
        for (auto& peer : contenders)
            if (! peer.ours)
                std::printf (" %.2f |", median (peer.nsPerFrame) / median (c.nsPerFrame));
        std::printf ("\n");
    }
    return 0;
}
