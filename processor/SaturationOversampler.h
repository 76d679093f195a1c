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

    /** processSamplesUp, shape and processSamplesDown on the block in place, to the same bits, where shape's
        result does not depend on how the block is cut: shape (oversampled, first, count) is called on the
        oversampled samples of base-rate samples first … first + count - 1, for consecutive runs of
        chunkLength (the last one shorter) that cover the block. The block is run a chunk at a time, each chunk
        down beside a later one up, so that the two directions' recursions overlap. */
    template <typename Shape>
    void processSamples (juce::dsp::AudioBlock<float>& block, Shape&& shape) noexcept
    {
        const auto pass = beginChunkedPass (block);

        if (pass.block0 == nullptr)
            return;

        // Each chunk's way down waits for the way up and the shaping of the chunks after it: by one chunk for
        // the last stage, one more for each stage before it.
        for (size_t step = 0; step < pass.numChunks + numStages(); ++step)
        {
            runChunkStep (pass, step);

            if (step < pass.numChunks)
            {
                auto oversampled = oversampledChunk (pass, step);
                shape (oversampled, step * chunkLength, std::min (chunkLength, pass.numSamples - step * chunkLength));
            }
        }

        endChunkedPass();
    }

    /** The base-rate samples of processSamples' chunks: a multiple of 16, so that at 8x the chunks start where
        the shaper's own chunks of 128 oversampled samples would. */
    static constexpr size_t chunkLength = 32;

private:
    struct HalfBandStage;

    struct ChunkedPass
    {
        float* block0 = nullptr;
        float* block1 = nullptr; // null for one channel
        size_t numSamples = 0, numChunks = 0;
    };

    ChunkedPass beginChunkedPass (juce::dsp::AudioBlock<float>& block) const noexcept;
    void runChunkStep (const ChunkedPass& pass, size_t step) noexcept;
    void endChunkedPass() noexcept;
    juce::dsp::AudioBlock<float> oversampledChunk (const ChunkedPass& pass, size_t chunk) noexcept;
    size_t numStages() const noexcept;

    size_t numChannels;
    std::vector<HalfBandStage> halfBandStages;
    size_t factor = 1;
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (SaturationOversampler)
};
} // namespace zolvan
