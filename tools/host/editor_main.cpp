// zolvan-editor: opens the window of Zolvan.vst3 through the framework's VST3 hosting, as
// a DAW would, with audio playing, and writes a screenshot of it or measures what the
// open window costs. Needs a display: run it under `xvfb-run -a`.
//
//   zolvan-editor [--bundle PATH] [--out FILE.png] [--scale PERCENT] [--channels 1|2]
//                 [--set ID=VALUE]... [--feed SECONDS] [--steady]
//   zolvan-editor --bench [--seconds N] [--runs N] [--case steady|programme] [--scale PERCENT] [--channels 1|2]
//   zolvan-editor --windows N [--scale PERCENT] [--channels 1|2]
//
// The screenshot is taken after --feed seconds (default 1.5) of programme-like audio, so
// the needles, lamps, bar meters and display show something; with --steady it is a sine
// at one level, so that after a few seconds two screenshots show the same picture. --windows loads N instances
// in this one process and prints its resident memory with one and with N windows open.
// --bench measures, with audio playing, this process with no window, with the host's
// window empty at our window's size, and with our window in it; what our window costs is
// the last less the second, the host's own window being paid for whatever it shows.
// --out is written as the render tool writes its own: a folder, device or FIFO there is
// refused before any window opens, and a failed write leaves the old file as it was.
#include "EditorSession.h"
#include "PluginHost.h"
#include "SafeOutputFile.h"
#include "ScreenCapture.h"

#include <algorithm>
#include <iostream>
#include <optional>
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

// The window's own scale menu goes from 75 to 200 %, and the window holds any percent between.
constexpr int smallestScale = 75, largestScale = 200;
// Each window holds about 10 MB more; a hundred is about a gigabyte, more than any measure needs.
constexpr int mostWindows = 100;
// More than this is a slip of the keyboard: a thousand runs take over an hour at the shortest measure.
constexpr int mostRuns = 1000;
// An hour is longer than any picture or measure needs, and its milliseconds fit an int.
constexpr double longestSeconds = 3600.0;
// A measure divides by its length; under a tenth of a second it would measure little but the scheduler.
constexpr double shortestBench = 0.1;

/** Processor time per second of wall-clock time over an interval, in percent of one core:
    this process's (audio, host and plug-in together) and the display server's. */
struct CpuLoad
{
    double process = 0.0;
    /** Negative when the server cannot be watched. */
    double server = -1.0;
    /** The process's threads' sleeps per second. */
    double sleeps = 0.0;
};

CpuLoad measureCpu (double seconds)
{
    const auto start = processCpuSeconds();
    const auto sleepsStart = processSleeps();
    const auto serverStart = displayServerCpuSeconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    pumpMessages ((int) (seconds * 1000.0));
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const auto serverEnd = displayServerCpuSeconds();
    CpuLoad load;
    load.process = 100.0 * (processCpuSeconds() - start) / wall;
    load.sleeps = (double) (processSleeps() - sleepsStart) / wall;
    if (serverStart >= 0.0 && serverEnd >= 0.0)
        load.server = 100.0 * (serverEnd - serverStart) / wall;
    return load;
}

int printWindowMemory (const std::vector<std::unique_ptr<juce::AudioPluginInstance>>& plugins)
{
    std::vector<juce::AudioPluginInstance*> instances;
    for (const auto& plugin : plugins)
        instances.push_back (plugin.get());
    const auto memory = measureOpenWindows (instances);
    if (memory.failure.isNotEmpty())
        return fail (memory.failure);
    const auto mb = [] (long kilobytes)
    { return juce::String ((double) kilobytes / 1024.0, 1) + " MB"; };
    const auto count = (int) plugins.size();
    std::cout << "resident memory, " << count << " instances: no window " << mb (memory.noWindow) << ", 1 window " << mb (memory.oneWindow) << ", "
              << count << " windows " << mb (memory.allWindows) << " (" << mb (memory.perFurtherWindow (count)) << " each after the first)" << std::endl;
    return 0;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

juce::String percent (double value) { return juce::String (value, 2) + " %"; }

/** One run with one source: the process with audio playing and no window, with the host's
    window empty at our window's size, and with our window in it. */
struct BenchRun
{
    CpuLoad none, empty, ours;
};

int runBenchmark (juce::AudioPluginInstance& plugin, double seconds, int runs, const juce::String& only)
{
    // The window's size, and the images decoded once per process, before anything is measured.
    int width = 0, height = 0;
    {
        EditorWindow probe (plugin);
        if (probe.getEditor() == nullptr)
            return fail ("the plug-in has no editor");
        width = probe.getEditor()->getWidth();
        height = probe.getEditor()->getHeight();
        pumpMessages (500);
    }

    std::cout << "window " << width << " x " << height << ", " << runs << " runs of " << seconds
              << " s per case; percent of one core, this process (the display server in brackets), and this process's wake-ups\n";
    const std::pair<const char*, AudioFeeder::Source> sources[]{
        {"steady sine", makeSteadySource (sampleRate)},
        {"programme", makeProgrammeSource (sampleRate)},
    };
    const auto show = [] (const CpuLoad& load)
    {
        return percent (load.process) + (load.server >= 0.0 ? " (" + percent (load.server) + ")" : juce::String()) + " " + juce::String (juce::roundToInt (load.sleeps)) + "/s";
    };

    for (const auto& [name, source] : sources)
    {
        if (only.isNotEmpty() && ! juce::String (name).startsWith (only))
            continue;
        std::vector<BenchRun> results;
        for (int run = 0; run < runs; ++run)
        {
            AudioFeeder feeder (plugin, sampleRate, blockSize, source);
            BenchRun result;
            pumpMessages (500);
            result.none = measureCpu (seconds);
            {
                EmptyWindow empty (width, height);
                pumpMessages (1000);
                result.empty = measureCpu (seconds);
            }
            {
                EditorWindow window (plugin);
                if (window.getEditor() == nullptr)
                    return fail ("the plug-in has no editor");
                pumpMessages (3000); // first paints, needles settling from rest
                result.ours = measureCpu (seconds);
            }
            std::cout << "  " << name << " run " << run + 1 << ": audio alone " << show (result.none) << ", empty window " << show (result.empty)
                      << ", our window " << show (result.ours) << std::endl;
            results.push_back (result);
        }

        const auto medianOf = [&results] (auto&& figure)
        {
            std::vector<double> values;
            for (const auto& r : results)
                values.push_back (figure (r));
            return median (values);
        };
        std::cout << "  " << name << ", medians: window " << percent (medianOf ([] (const BenchRun& r)
                                                                                { return r.ours.process - r.empty.process; }))
                  << " over the empty window, " << percent (medianOf ([] (const BenchRun& r)
                                                                      { return r.ours.process - r.none.process; }))
                  << " over none; the empty window " << percent (medianOf ([] (const BenchRun& r)
                                                                           { return r.empty.process - r.none.process; }));
        if (results.front().ours.server >= 0.0)
            std::cout << "; display server " << percent (medianOf ([] (const BenchRun& r)
                                                                   { return r.ours.server - r.empty.server; }))
                      << " over the empty window";
        std::cout << std::endl;
    }
    return 0;
}

int run (const juce::StringArray& arguments)
{
    HostRuntime runtime;

    juce::File bundle (ZOLVAN_DEFAULT_BUNDLE);
    juce::File outputFile ("zolvan-editor.png");
    int scale = 100, channels = 2, windows = 0, runs = 3;
    double feedSeconds = 1.5, benchSeconds = 10.0;
    bool bench = false, steadyFeed = false;
    juce::StringArray settings;
    juce::String benchCase;

    // Each number is read as the render tool reads its own: a text that is not one, or lies
    // outside what the option takes, is refused rather than read as 0 or held at an end.
    const auto whole = [] (const juce::String& option, const juce::String& text, int lowest, int highest, const juce::String& unit, int& value)
    {
        const auto number = readWholeNumber (text, lowest, highest);
        if (number.has_value())
            value = *number;
        else
            fail (option + " " + text + ": " + option + " takes a whole number of " + unit + " from " + juce::String (lowest) + " to " + juce::String (highest));
        return number.has_value();
    };
    const auto seconds = [] (const juce::String& option, const juce::String& text, double lowest, double& value)
    {
        const auto number = readNumber (text);
        const auto good = number.has_value() && *number >= lowest && *number <= longestSeconds;
        if (good)
            value = *number;
        else
            fail (option + " " + text + ": " + option + " takes a number of seconds from " + juce::String (lowest) + " to " + juce::String (longestSeconds));
        return good;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        const auto next = [&]() -> juce::String
        { return i + 1 < arguments.size() ? arguments[++i] : juce::String(); };
        if (arg == "--bundle" || arg == "--out")
        {
            const auto path = readPath (next());
            if (! path.has_value())
                return fail (arg + " takes a file name");
            (arg == "--bundle" ? bundle : outputFile) = *path;
        }
        else if (arg == "--scale")
        {
            if (! whole (arg, next(), smallestScale, largestScale, "percent", scale))
                return 1;
        }
        else if (arg == "--channels")
        {
            if (! whole (arg, next(), 1, 2, "channels", channels))
                return 1;
        }
        else if (arg == "--feed")
        {
            if (! seconds (arg, next(), 0.0, feedSeconds))
                return 1;
        }
        else if (arg == "--steady")
            steadyFeed = true;
        else if (arg == "--bench")
            bench = true;
        else if (arg == "--windows")
        {
            if (! whole (arg, next(), 1, mostWindows, "windows", windows))
                return 1;
        }
        else if (arg == "--seconds")
        {
            if (! seconds (arg, next(), shortestBench, benchSeconds))
                return 1;
        }
        else if (arg == "--case")
        {
            benchCase = next();
            if (benchCase != "steady" && benchCase != "programme")
                return fail ("--case " + benchCase + ": --case takes steady or programme");
        }
        else if (arg == "--runs")
        {
            if (! whole (arg, next(), 1, mostRuns, "runs", runs))
                return 1;
        }
        else if (arg == "--set")
            settings.add (next());
        else
            return fail ("unknown argument " + arg + "; zolvan-editor takes --bundle PATH, --out FILE.png, --scale PERCENT, --channels 1|2, --set ID=VALUE, --feed SECONDS, --steady, --bench, --seconds N, --runs N, --case steady|programme and --windows N");
    }

    // Only the screenshot writes a file. Its output is checked before any window is opened, and
    // written as the render tool's is: into a temporary file that replaces the target when whole.
    std::optional<SafeOutputFile> output;
    if (windows == 0 && ! bench)
    {
        output.emplace (outputFile);
        if (! output->isOk())
            return fail (output->getError());
    }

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
        if (const auto refused = applySettings (*plugin, settings); refused.isNotEmpty())
            return fail (refused);
        plugins.push_back (std::move (plugin));
    }

    // Every mode opens a window, and the framework's window code takes the X display for granted:
    // without one it crashes where it embeds the plug-in's view.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return fail ("no display to open a window on (run under xvfb-run -a)");

    if (windows > 0)
        return printWindowMemory (plugins);
    auto& plugin = plugins.front();
    if (bench)
        return runBenchmark (*plugin, benchSeconds, runs, benchCase);

    juce::Image shot;
    {
        EditorWindow window (*plugin);
        if (window.getEditor() == nullptr)
            return fail ("the plug-in has no editor");
        // The picture is read off the screen, so a window the screen cannot hold has none to give.
        const auto* editor = window.getEditor();
        int screenWidth = 0, screenHeight = 0;
        if (screenSize (screenWidth, screenHeight) && (editor->getWidth() > screenWidth || editor->getHeight() > screenHeight))
            return fail ("the window (" + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()) + ") does not fit the screen (" + juce::String (screenWidth) + " x " + juce::String (screenHeight) + "); give the display a larger one: xvfb-run -a -s \"-screen 0 2800x1600x24\"");
        AudioFeeder feeder (*plugin, sampleRate, blockSize, steadyFeed ? makeSteadySource (sampleRate) : makeProgrammeSource (sampleRate));
        pumpMessages ((int) (feedSeconds * 1000.0));
        shot = window.capture();
        std::cout << "window:  " << window.getEditor()->getWidth() << " x " << window.getEditor()->getHeight() << "\n";
    }
    if (! shot.isValid())
        return fail ("cannot read the screen (no display? run under xvfb-run -a)");

    juce::PNGImageFormat png;
    if (! output->create() || ! png.writeImageToStream (shot, *output->createStream()) || ! output->commit())
        return fail (output->getError());
    std::cout << "wrote:   " << outputFile.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[]) { return runTool ("zolvan-editor", argc, argv, run); }
