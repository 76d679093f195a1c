#pragma once

#include <juce_core/juce_core.h>

namespace zolvan::host
{
/** What a DAW plays of a plug-in that reports a latency: its output moved earlier by the latency,
    so that it lines up with the input frame for frame and has the input's length. The render runs
    `latency` frames of silence past the input's end, so that the tail the latency holds back comes
    out, and drops the first `latency` frames of output, which answer to no input frame. The render
    goes chunk by chunk; this only says, of each chunk, which frames are input and which output is
    kept, so it holds no audio and the plug-in sees the blocks a render of the whole would give it. */
class LatencyCompensation
{
public:
    LatencyCompensation (juce::int64 inputFrames, int latency) noexcept
        :
        input (juce::jmax ((juce::int64) 0, inputFrames)),
        delay (juce::jmax (0, latency))
    {
    }

    /** The frames to run through the plug-in: the input's and `latency` of silence after them. */
    juce::int64 renderFrames() const noexcept { return input + delay; }

    /** Of a chunk of `count` frames from render frame `start`, how many from its first are the
        input's; the rest are the silence after its end. */
    int inputFramesIn (juce::int64 start, int count) const noexcept
    {
        return (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, input - start);
    }

    /** A run of frames within a chunk. */
    struct Run
    {
        int offset = 0, length = 0;
    };

    /** Of the plug-in's output for a chunk of `count` frames from render frame `start`, the run that
        lines up with input frames (empty while the first `latency` frames are dropped). */
    Run outputIn (juce::int64 start, int count) const noexcept
    {
        const auto first = juce::jmax (start, (juce::int64) delay);
        const auto end = juce::jmin (start + count, renderFrames());
        return first < end ? Run{(int) (first - start), (int) (end - first)} : Run{};
    }

private:
    juce::int64 input;
    int delay;
};
} // namespace zolvan::host
