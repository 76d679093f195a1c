#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace zolvan::host
{
/** Brings up the framework's message manager for a command-line host; one per process. */
struct HostRuntime
{
    juce::ScopedJuceInitialiser_GUI juce;
};

/** Runs a tool's body on the command line's arguments after the program's name, read as UTF-8
    text as a UTF-8 terminal types file names and values, and returns its status. An argument that
    is not well-formed UTF-8 is refused. Running out of memory ends the tool with status 1 and
    "out of memory; nothing was written": the body makes everything a run uses (the framework's
    runtime, the plug-in, the threads they start), and the framework, as patched, throws
    std::bad_alloc to the thread that asked, where this catches it; so does loadVst3 when the
    system's loader cannot map the module under a cap on the address space. What no catch can
    reach (an exception through a destructor) ends the tool the same way (ToolProcess). Any other
    exception ends it with status 1 and its message. Messages go to the standard error after `toolName`.
    What the body holds is released on the way out, so that a file it was writing is removed. */
int runTool (const char* toolName, int argc, char* argv[], const std::function<int (const juce::StringArray&)>& body);

/** Loads a VST3 bundle with the framework's VST3 hosting, as a host would. Empty on failure, with
    `error` set (with the system loader's reason where it has one). */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

/** Sets one parameter by ID to a plain (unnormalised) value, through the host-side parameter. Returns false if unknown. */
bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& parameterId, float plainValue);

/** A command-line number: the whole text (blanks around it aside) is one optional sign, digits with
    an optional decimal point ("8.", ".5") and an optional exponent ("8e0"), and a double holds
    it: not beyond about 1.8e308, nor, zero aside, below about 2.2e-308. Empty otherwise. */
std::optional<double> readNumber (const juce::String& text);

/** A command-line file name, relative to the current folder. Empty for an empty text (a value left
    out), which would otherwise name the current folder itself. */
std::optional<juce::File> readPath (const juce::String& text);

/** A command-line number, as readNumber reads it, that is whole and from `lowest` to `highest`. Empty otherwise. */
std::optional<int> readWholeNumber (const juce::String& text, int lowest, int highest);

/** Reads the command line's "--set ID=VALUE" arguments against the plug-in's parameters and, when
    every one is good, applies them in order. A choice whose texts are all numbers takes one of
    those numbers, matched by value, never an index; any other choice or switch takes one of its
    texts as the plug-in gives them to the host (in any case), or its index; any other parameter
    a number, read by the plug-in's own text entry as a host's would be, within the range that
    entry reads without holding it at an end. Returns, for the first argument that is not good,
    what is wrong with it, naming the parameter and what it takes, and applies nothing; empty
    when all were applied. */
juce::String applySettings (juce::AudioPluginInstance& plugin, const juce::StringArray& idEqualsValues);

/** The number a VST3 host knows a parameter by: the framework's client hashes
    the plug-in's parameter ID (31 bits, the form some hosts require). */
juce::String vst3ParameterId (const juce::String& parameterId);

/** The host-side parameter with the given plug-in parameter ID, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId);

/** Runs `audio` through the plug-in in blocks of `blockSize` (0: random sizes from 1 to 4096), in place. */
void render (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize, const juce::AudioBuffer<float>* sideChain = nullptr);

/** The index of the first sample whose magnitude exceeds `threshold`, or -1. */
int firstSampleAbove (const juce::AudioBuffer<float>& audio, int channel, float threshold);

/** Peak level in dBFS of a range of one channel (floor -100). */
float peakDb (const juce::AudioBuffer<float>& audio, int channel, int start = 0, int length = -1);

/** RMS level in dBFS of a range of one channel (floor -100). */
float rmsDb (const juce::AudioBuffer<float>& audio, int channel, int start = 0, int length = -1);

/** The peak and RMS levels of one channel, taken a block at a time: the figures of the whole
    channel, to the last bit, however it is cut into blocks. A NaN or infinity has no level: such
    samples are counted apart and left out of the figures. Silence is -100 dBFS; anything else is
    its level however low. */
class RunningLevel
{
public:
    void add (const float* samples, int count);
    float peakDb() const;
    float rmsDb() const;
    /** Whether any sample added was finite: without one the figures say nothing. */
    bool hasFiniteSamples() const { return samples > 0; }
    juce::int64 getNonFiniteSamples() const { return nonFinite; }

private:
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 samples = 0, nonFinite = 0;
};

/** A sine of `frequency` Hz at `levelDb` dBFS on every channel. */
juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float levelDb);
} // namespace zolvan::host
