// zolvan-editor: opens the window of Zolvan.vst3 through the framework's VST3 hosting, as
// a DAW would, with audio playing, and writes a screenshot of it or measures what the
// open window costs. Needs a display: run it under `xvfb-run -a`.
//
//   zolvan-editor [--bundle PATH] [--out FILE.png] [--scale PERCENT] [--channels 1|2]
//                 [--set ID=VALUE]... [--feed SECONDS]
//   zolvan-editor --bench [--seconds N] [--scale PERCENT] [--channels 1|2]
//   zolvan-editor --windows N [--scale PERCENT] [--channels 1|2]
//
// The screenshot is taken after --feed seconds (default 1.5) of programme-like audio, so
// the needles, lamps, bar meters and display show something. --windows loads N instances
// in this one process and prints its resident memory with one and with N windows open.
#include "EditorSession.h"
#include "PluginHost.h"

#include <iostream>
#include <vector>

using namespace zolvan::host;

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "zolvan-editor: " << message << std::endl;
    return 1;
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Processor time used per second of wall-clock time over `seconds`, in percent of one core. */
double measureCpu (double seconds)
{
    const auto start = processCpuSeconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    pumpMessages ((int) (seconds * 1000.0));
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    return 100.0 * (processCpuSeconds() - start) / wall;
}

int printWindowMemory (const std::vector<std::unique_ptr<juce::AudioPluginInstance>>& plugins)
{
    std::vector<juce::AudioPluginInstance*> instances;
    for (const auto& plugin : plugins)
        instances.push_back (plugin.get());
    const auto memory = measureOpenWindows (instances);
    if (memory.oneWindow == 0)
        return fail ("the plug-in has no editor");
    const auto mb = [] (long kilobytes)
    { return juce::String ((double) kilobytes / 1024.0, 1) + " MB"; };
    const auto count = (int) plugins.size();
    std::cout << "resident memory, " << count << " instances: no window " << mb (memory.noWindow) << ", 1 window " << mb (memory.oneWindow) << ", "
              << count << " windows " << mb (memory.allWindows) << " (" << mb (memory.perFurtherWindow (count)) << " each after the first)" << std::endl;
    return 0;
}

int runBenchmark (juce::AudioPluginInstance& plugin, double seconds)
{
    std::cout << "window cost over " << seconds << " s each (percent of one core; audio alone subtracted)\n";
    const std::pair<const char*, AudioFeeder::Source> sources[]{
        {"steady sine", makeSteadySource (sampleRate)},
        {"programme", makeProgrammeSource (sampleRate)},
    };
    for (const auto& [name, source] : sources)
    {
        AudioFeeder feeder (plugin, sampleRate, blockSize, source);
        pumpMessages (500);
        const auto closed = measureCpu (seconds);
        double open = 0.0;
        {
            EditorWindow window (plugin);
            if (window.getEditor() == nullptr)
                return fail ("the plug-in has no editor");
            pumpMessages (1500); // first paints, image decoding, needles settling
            open = measureCpu (seconds);
        }
        std::cout << "  " << name << ": audio alone " << juce::String (closed, 2) << " %, with the window open " << juce::String (open, 2) << " %, window "
                  << juce::String (open - closed, 2) << " %\n";
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    HostRuntime runtime;

    juce::File bundle (ZOLVAN_DEFAULT_BUNDLE);
    juce::File outputFile ("zolvan-editor.png");
    int scale = 100, channels = 2, windows = 0;
    double feedSeconds = 1.5, benchSeconds = 10.0;
    bool bench = false;
    juce::StringPairArray settings;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto next = [&]() -> juce::String
        { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (arg == "--bundle")
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--out")
            outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--scale")
            scale = next().getIntValue();
        else if (arg == "--channels")
            channels = next().getIntValue();
        else if (arg == "--feed")
            feedSeconds = next().getDoubleValue();
        else if (arg == "--bench")
            bench = true;
        else if (arg == "--windows")
            windows = next().getIntValue();
        else if (arg == "--seconds")
            benchSeconds = next().getDoubleValue();
        else if (arg == "--set")
            addSetting (settings, next());
        else
            return fail ("unknown argument " + arg);
    }
    if (channels != 1 && channels != 2)
        return fail ("--channels takes 1 or 2");

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 0; i < juce::jmax (1, windows); ++i)
    {
        juce::String error;
        auto plugin = loadVst3 (bundle, sampleRate, blockSize, error);
        if (plugin == nullptr)
            return fail (error);
        if (! setMainBusChannels (*plugin, channels, sampleRate, blockSize))
            return fail ("the plug-in refused " + juce::String (channels) + " channels");
        if (! setUiScale (*plugin, scale))
            return fail ("cannot set the UI scale");
        if (const auto unknown = applySettings (*plugin, settings); unknown.isNotEmpty())
            return fail ("unknown parameter " + unknown);
        plugins.push_back (std::move (plugin));
    }

    if (windows > 0)
        return printWindowMemory (plugins);
    auto& plugin = plugins.front();
    if (bench)
        return runBenchmark (*plugin, benchSeconds);

    juce::Image shot;
    {
        EditorWindow window (*plugin);
        if (window.getEditor() == nullptr)
            return fail ("the plug-in has no editor");
        AudioFeeder feeder (*plugin, sampleRate, blockSize, makeProgrammeSource (sampleRate));
        pumpMessages ((int) (feedSeconds * 1000.0));
        shot = window.capture();
        std::cout << "window:  " << window.getEditor()->getWidth() << " x " << window.getEditor()->getHeight() << "\n";
    }
    if (! shot.isValid())
        return fail ("cannot read the screen (no display? run under xvfb-run -a)");

    outputFile.deleteFile();
    juce::FileOutputStream stream (outputFile);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (shot, stream))
        return fail ("cannot write " + outputFile.getFullPathName());
    std::cout << "wrote:   " << outputFile.getFullPathName() << std::endl;
    return 0;
}
