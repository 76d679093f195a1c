#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zolvan::host
{
/** Brings up the framework's message manager for a command-line host; one per process. */
struct HostRuntime
{
    juce::ScopedJuceInitialiser_GUI juce;
};

/** Loads a VST3 bundle with the framework's VST3 hosting, as a host would. Empty on failure, with `error` set. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

/** Sets one parameter by ID to a plain (unnormalised) value, through the host-side parameter. Returns false if unknown. */
bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& parameterId, float plainValue);

/** Adds a command-line "--set ID=VALUE" to the settings. */
void addSetting (juce::StringPairArray& settings, const juce::String& idEqualsValue);

/** Applies every setting as a plain value; returns the first ID the plug-in does not know, or an empty string. */
juce::String applySettings (juce::AudioPluginInstance& plugin, const juce::StringPairArray& settings);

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

/** A sine of `frequency` Hz at `levelDb` dBFS on every channel. */
juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float levelDb);
} // namespace zolvan::host
