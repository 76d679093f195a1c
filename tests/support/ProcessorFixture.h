#pragma once

#include "processor/ZolvanProcessor.h"

#include <gtest/gtest.h>

namespace zolvan::test
{
/** Sets a parameter by ID to a plain value, as the window or the host would. */
inline void setPlain (ZolvanProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A host's automation of one parameter as the VST3 client applies it at the start of a
    block, on the audio thread: the value set, then every listener told on that thread. */
inline void applyHostAutomation (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

inline float rawValue (ZolvanProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** A stereo processor with the side chain off, prepared at the given rate. */
inline std::unique_ptr<ZolvanProcessor> makePrepared (double sampleRate = 48000.0, int blockSize = 512, bool sideChain = false, int channels = 2)
{
    auto p = std::make_unique<ZolvanProcessor>();
    auto layout = p->getBusesLayout();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    layout.inputBuses.getReference (1) = sideChain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

/** Runs `audio` (main channels, then side-chain channels) through the processor in blocks. */
inline void run (ZolvanProcessor& p, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    const auto total = p.getTotalNumInputChannels();
    juce::AudioBuffer<float> block (total, blockSize);
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
        block.setSize (total, n, false, false, true);
        for (int c = 0; c < total; ++c)
        {
            if (c < audio.getNumChannels())
                block.copyFrom (c, 0, audio, c, start, n);
            else
                block.clear (c, 0, n);
        }
        p.processBlock (block, midi);
        for (int c = 0; c < juce::jmin (total, audio.getNumChannels()); ++c)
            audio.copyFrom (c, start, block, c, 0, n);
    }
}

/** Deterministic noise in -amplitude … amplitude. */
inline juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude, int seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}
} // namespace zolvan::test
