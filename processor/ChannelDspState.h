#pragma once

#include "DynamicEq.h"
#include "GainComputer.h"
#include "SidechainFilters.h"
#include "ToneSection.h"
#include "TransientShaper.h"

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
    /** The wet share of the mix (0 … 1), ramped like the gains so that a mix move does not click. */
    juce::SmoothedValue<double> mixSmoother;

    /** Detector times, ballistics and level detector. */
    CompressorState compressor;

    SidechainHpfState sidechainHpf;
    std::array<SidechainEqState, 2> sidechainEq;
    DynamicEqState dynamicEq;
    ToneSectionState toneSection;
    TransientShaperState transientShaper;

    /** The previous sample of each detector channel after gain reduction and before makeup: the feedback tap. */
    std::array<double, 2> lastOutput{};
};
} // namespace zolvan
