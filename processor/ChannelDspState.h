#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace zolvan
{
/** The signal-processing state of one channel set. Every per-channel block
    inside exists once per detector channel slot. */
struct ChannelDspState
{
    juce::SmoothedValue<float> inputGainSmoother;
    juce::SmoothedValue<float> makeupGainSmoother;

    /** The previous sample of each detector channel after gain reduction and before makeup: the feedback tap. */
    std::array<double, 2> lastOutput {};
};
} // namespace zolvan
