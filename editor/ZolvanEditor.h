#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zolvan
{
class ZolvanProcessor;

/** The plug-in window. Until the custom window exists, the framework's generic editor stands in. */
class ZolvanEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit ZolvanEditor (ZolvanProcessor& processor);
};
} // namespace zolvan
