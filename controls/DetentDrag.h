#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>
#include <utility>

namespace zolvan
{
/** A Ctrl-drag spends a detent's share of a 320-pixel sweep on it, but never less than 4
    pixels, so closely spaced detents still need a deliberate movement each. */
inline constexpr float ctrlDragPixelsPerSweep = 320.0f;
inline constexpr float detentPixelThreshold = 4.0f;

/**
    Spends the pixels of a Ctrl-drag gathered in `accumulator` (upwards positive) on whole detents.
    `distanceTo` gives, for a direction, the fraction of the sweep to the next detent, or nothing
    when there is none; `step` moves one detent that way. Pixels that do not pay for a whole
    detent stay in the accumulator for the next drag event.
*/
template <typename DistanceTo, typename Step>
void spendDetentDrag (float& accumulator, DistanceTo&& distanceTo, Step&& step)
{
    while (! juce::exactlyEqual (accumulator, 0.0f))
    {
        const auto dir = accumulator > 0.0f ? 1 : -1;
        const std::optional<float> distance = distanceTo (dir);

        if (! distance.has_value())
        {
            accumulator = 0.0f;
            return;
        }

        const auto threshold = juce::jmax (*distance * ctrlDragPixelsPerSweep, detentPixelThreshold);

        if (threshold > std::abs (accumulator))
            return;

        accumulator -= (float) dir * threshold;
        step (dir);
    }
}

/** The Ctrl part of a vertical drag: the pixels moved while Ctrl is held, spent on whole detents. */
struct CtrlDetentDrag
{
    bool active = false;      // a Ctrl-drag is stepping detents
    float accumulator = 0.0f; // pixels moved and not yet spent on detents
    int lastDragY = 0;        // vertical drag distance at the previous event

    /** A new press: nothing gathered yet. */
    void restart()
    {
        active = false;
        accumulator = 0.0f;
        lastDragY = 0;
    }

    /** An event with Ctrl held at vertical distance `dy`: gathers the movement and spends it. */
    template <typename DistanceTo, typename Step>
    void drag (int dy, DistanceTo&& distanceTo, Step&& step)
    {
        if (! active)
        {
            active = true;
            accumulator = 0.0f;
        }

        accumulator += (float) (lastDragY - dy);
        lastDragY = dy;
        spendDetentDrag (accumulator, std::forward<DistanceTo> (distanceTo), std::forward<Step> (step));
    }

    /** An event without Ctrl: true when a Ctrl-drag ended here, so the fine drag restarts at `dy`. */
    bool release (int dy)
    {
        const auto ended = active;
        active = false;
        lastDragY = dy;
        return ended;
    }
};
} // namespace zolvan
