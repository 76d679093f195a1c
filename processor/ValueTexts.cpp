// Stand-in value texts: the knob time maps and the real texts replace these.
#include "ValueTexts.h"

namespace zolvan
{
const std::array<double, 6>& getTimeKnobKnots()
{
    static const std::array<double, 6> knots { 30.0, 3.0, 0.05, 1200.0, 200.0, 30.0 };
    return knots;
}

double mapKnobToTime (const double knots[3], double x)
{
    x = juce::jlimit (0.0, 1.0, x);
    if (x <= 0.5)
        return knots[0] + (knots[1] - knots[0]) * 2.0 * x;
    return knots[1] + (knots[2] - knots[1]) * 2.0 * (x - 0.5);
}

double attackKnobToMs (double x) { return mapKnobToTime (getTimeKnobKnots().data(), x); }
double releaseKnobToMs (double x) { return mapKnobToTime (getTimeKnobKnots().data() + 3, x); }

float invertByBisection (double target, const std::function<double (double)>& map)
{
    juce::ignoreUnused (target, map);
    return 0.5f;
}

juce::String attackToText (float x) { return juce::String (attackKnobToMs (x), 1) + " ms"; }
juce::String releaseToText (float x) { return juce::String (releaseKnobToMs (x), 1) + " ms"; }
juce::String grLimitToText (float x) { return x <= 0.5f ? juce::String ("OFF") : juce::String (x, 1); }
juce::String signedGainToText (float value) { return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB"; }
juce::String oneDecimalText (float value) { return juce::String (value, 1); }
float attackTextToValue (const juce::String&) { return 0.5f; }
float releaseTextToValue (const juce::String&) { return 0.5f; }
} // namespace zolvan
