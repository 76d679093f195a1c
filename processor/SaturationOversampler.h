#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace zolvan
{
/** The saturation stage's 2x half-band polyphase allpass stages, designed and run as the framework's oversampler
    (juce::dsp::Oversampling<float> with a pass-through first stage and filterHalfBandPolyphaseIIR stages) does
    it: the same samples to the bit, the same latency. Where the framework runs each channel and each of a
    stage's two allpass paths one after the other with the filter states in memory, this runs both channels and
    both paths side by side in one four-lane vector with the states in registers. At most two channels.
    Construction and initProcessing allocate; the rest does not. */
class SaturationOversampler
{
public:
    /** One 2x stage: the normalised transition width and stop-band attenuation of its up and down filters. */
    struct Stage
    {
        float transitionWidth, stopBandDb;
    };

    SaturationOversampler (size_t numChannels, const std::vector<Stage>& stages);
    ~SaturationOversampler();

    /** Sizes the buffers for blocks of up to maximumBaseSamples and clears the filters. */
    void initProcessing (size_t maximumBaseSamples);

    /** Clears the filter states. */
    void reset() noexcept;

    /** The latency in base-rate samples, as the framework's oversampler reports it for the same stages. */
    float getLatencyInSamples() const noexcept { return latency; }

    size_t getOversamplingFactor() const noexcept { return factor; }

    /** Upsamples the block; the result is this object's buffer, valid until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Downsamples the (processed) result of processSamplesUp into the block. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    struct HalfBandStage;
    size_t numChannels;
    std::vector<HalfBandStage> halfBandStages;
    size_t factor = 1;
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (SaturationOversampler)
};
} // namespace zolvan
