#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace zolvan
{
/** The six time-knob knots in milliseconds: attack at knob 0, 0.5 and 1, then release. */
const std::array<double, 6>& getTimeKnobKnots();

/** Piecewise-linear map through three knots; x is clamped to 0..1. */
double mapKnobToTime (const double knots[3], double x);

double attackKnobToMs (double x);
double releaseKnobToMs (double x);

/** The knob position 0..1 at which `map` gives `target`. */
float invertByBisection (double target, const std::function<double (double)>& map);

juce::String attackToText (float x);
juce::String releaseToText (float x);
juce::String grLimitToText (float x);

/** "+3.0 dB", "0.0 dB", "-1.5 dB". */
juce::String signedGainToText (float value);

/** The value with exactly one decimal. */
juce::String oneDecimalText (float value);

float attackTextToValue (const juce::String& text);
float releaseTextToValue (const juce::String& text);
} // namespace zolvan
