#include "PluginHost.h"

#include <cmath>

namespace zolvan::host
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }

    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return {};

    // Ask for the side chain too, as hosts with side-chain routing do; fall
    // back to the plug-in's default layout when it refuses.
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.size() > 1)
    {
        auto withSideChain = layout;
        withSideChain.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        if (! instance->setBusesLayout (withSideChain))
            instance->setBusesLayout (layout);
    }

    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::String vst3ParameterId (const juce::String& parameterId)
{
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId)
{
    const auto hostId = vst3ParameterId (parameterId);
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == hostId)
                return p;
    return nullptr;
}

bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& parameterId, float plainValue)
{
    auto* p = findParameter (plugin, parameterId);
    if (p == nullptr)
        return false;

    // A hosted parameter only knows normalised values. Choices and bools are
    // stepped, so the index maps straight across; a float is handed to the
    // plug-in's own text parser, as a host's text entry would.
    const auto steps = p->getNumSteps();
    if (steps > 1 && steps < 100)
    {
        const auto index = juce::jlimit (0, steps - 1, juce::roundToInt (plainValue));
        p->setValueNotifyingHost ((float) index / (float) (steps - 1));
        return true;
    }
    p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue)));
    return true;
}

void render (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize, const juce::AudioBuffer<float>* sideChain)
{
    const auto mainChannels = plugin.getMainBusNumInputChannels();
    const auto totalChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (totalChannels, juce::jmax (1, blockSize > 0 ? blockSize : 4096));
    juce::MidiBuffer midi;
    juce::Random random (1234);

    for (int start = 0; start < audio.getNumSamples();)
    {
        const auto wanted = blockSize > 0 ? blockSize : random.nextInt ({1, 4097});
        const auto n = juce::jmin (wanted, audio.getNumSamples() - start);
        block.setSize (totalChannels, n, false, false, true);
        block.clear();
        for (int c = 0; c < juce::jmin (mainChannels, audio.getNumChannels()); ++c)
            block.copyFrom (c, 0, audio, c, start, n);
        if (sideChain != nullptr)
            for (int c = mainChannels; c < totalChannels && c - mainChannels < sideChain->getNumChannels(); ++c)
                block.copyFrom (c, 0, *sideChain, c - mainChannels, start, n);

        plugin.processBlock (block, midi);

        for (int c = 0; c < juce::jmin (mainChannels, audio.getNumChannels()); ++c)
            audio.copyFrom (c, start, block, c, 0, n);
        start += n;
    }
}

int firstSampleAbove (const juce::AudioBuffer<float>& audio, int channel, float threshold)
{
    const auto* data = audio.getReadPointer (channel);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

namespace
{
    float toDb (double v) { return v > 0.0 ? (float) juce::jmax (-100.0, 20.0 * std::log10 (v)) : -100.0f; }
} // namespace

float peakDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    if (length < 0)
        length = audio.getNumSamples() - start;
    return toDb (audio.getMagnitude (channel, start, length));
}

float rmsDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    if (length < 0)
        length = audio.getNumSamples() - start;
    double sum = 0.0;
    const auto* data = audio.getReadPointer (channel, start);
    for (int i = 0; i < length; ++i)
        sum += (double) data[i] * data[i];
    return toDb (std::sqrt (sum / juce::jmax (1, length)));
}

juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float levelDb)
{
    juce::AudioBuffer<float> audio (channels, samples);
    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, v);
    }
    return audio;
}

void addSetting (juce::StringPairArray& settings, const juce::String& idEqualsValue)
{
    settings.set (idEqualsValue.upToFirstOccurrenceOf ("=", false, false), idEqualsValue.fromFirstOccurrenceOf ("=", false, false));
}

juce::String applySettings (juce::AudioPluginInstance& plugin, const juce::StringPairArray& settings)
{
    for (const auto& key : settings.getAllKeys())
        if (! setPlainValue (plugin, key, settings[key].getFloatValue()))
            return key;
    return {};
}
} // namespace zolvan::host
