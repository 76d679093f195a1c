#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace zolvan
{
/** The six time-knob knots in milliseconds: attack at knob 0, 0.5 and 1, then release. */
const std::array<double, 6>& getTimeKnobKnots() noexcept;

/** Piecewise-linear map through three knots; x is clamped to 0..1. */
double mapKnobToTime (const double knots[3], double x) noexcept;

double attackKnobToMs (double x) noexcept;
double releaseKnobToMs (double x) noexcept;

/** The knob position 0..1 at which `map` gives `target`. */
float invertByBisection (double target, const std::function<double (double)>& map);

/** "250 us" below 1 ms (whole microseconds), else "12.5 ms". */
juce::String attackTimeToText (double ms);

juce::String attackToText (float x);
juce::String releaseToText (float x);
juce::String grLimitToText (float x);

/** "+3.0 dB", "0.0 dB", "-1.5 dB"; a value that shows as 0.0 carries no sign. */
juce::String signedGainToText (float value);

/** The value with exactly one decimal. */
juce::String oneDecimalText (float value);

/** The attack knob position for a typed time: "300 us", "1.5 ms", "2". */
float attackTextToValue (const juce::String& text);

/** The release knob position for a typed time: "200 ms", "200", "0.2 s". */
float releaseTextToValue (const juce::String& text);
} // namespace zolvan
