/*
 * Maps between the display's pixels and its values, and turns wheel movements into steps.
 * frameLayout nests the screen, outline, title strip and plot by fixed insets. The axis functions
 * come in inverse pairs, so painting and mouse handling agree: frequency is logarithmic over three
 * decades, and level is linear about the plot's middle. accumulateWheel and steppedValue together
 * turn smooth wheel deltas into whole 0.1 steps of a value.
 */
#include "DisplayGeometry.h"

#include <cmath>

namespace zolvan::displayGeometry
{
namespace
{
    constexpr double decades = 3.0;     // 20 Hz .. 20 kHz
    constexpr double levelScale = 0.42; // share of the plot's height from the middle to full scale
    constexpr float titleStripHeight = 14.0f;
    constexpr float wheelStep = 0.1f;
    // A movement made of tenths (0.3 = 3 x 0.1) must count all its steps, though 0.3f / 0.1f
    // falls a hair short of 3 in floating point.
    constexpr float wheelEpsilon = 1e-4f;
} // namespace

FrameLayout frameLayout (float width, float height) noexcept
{
    // Worked for 200 x 100: a 198, b 98, c 192, d 92, e 14, g 186, o 74. The title strip is then
    // at (4, 82) with size 192 x 14, and the plot at (7, 6) with size 186 x 74.
    const auto a = juce::jmax (width - 2.0f, 0.0f);
    const auto b = juce::jmax (height - 2.0f, 0.0f);
    const auto c = juce::jmax (a - 6.0f, 0.0f);
    const auto d = juce::jmax (b - 6.0f, 0.0f);
    const auto e = juce::jmin (d, titleStripHeight);
    const auto g = juce::jmax (c - 6.0f, 0.0f);
    const auto o = juce::jmax (d - e - 4.0f, 0.0f);

    return {{1.0f, 1.0f, a, b},
            {1.5f, 1.5f, juce::jmax (a - 1.0f, 0.0f), juce::jmax (b - 1.0f, 0.0f)},
            {4.0f, d + 4.0f - e, c, e},
            {7.0f, 6.0f, g, o}};
}

float xForFrequency (juce::Rectangle<float> plot, double freqHz) noexcept
{
    // The position is the share of the three decades above 20 Hz: 632.5 Hz is 1.5 decades up, so
    // it sits mid-width.
    return plot.getX() + static_cast<float> (plot.getWidth() * std::log (freqHz / lowestHz) / std::log (std::pow (10.0, decades)));
}

double frequencyForX (juce::Rectangle<float> plot, float x) noexcept
{
    // The width is held at 1 or more, so an empty plot does not divide by zero.
    return lowestHz * std::pow (std::pow (10.0, decades), (x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
}

float yForLevel (juce::Rectangle<float> plot, double levelDb, double fullScaleDb) noexcept
{
    // Example: with fullScaleDb 12 and a plot 100 high, 12 dB sits 42 pixels above the centre.
    return plot.getCentreY() - static_cast<float> (levelDb / fullScaleDb * levelScale * plot.getHeight());
}

std::optional<double> levelForY (juce::Rectangle<float> plot, float y, double fullScaleDb) noexcept
{
    // Written as a negated comparison, so a NaN height also gives none.
    if (! (plot.getHeight() > 0.0f))
        return std::nullopt;

    return (plot.getCentreY() - y) / (levelScale * plot.getHeight()) * fullScaleDb;
}

juce::Rectangle<float> setTabBox (juce::Rectangle<float> titleStrip, int set) noexcept
{
    // Tabs are 15 wide on a 17-pixel pitch, so set 1 starts 19 pixels in.
    return {titleStrip.getX() + 2.0f + 17.0f * static_cast<float> (set), titleStrip.getY() + 1.0f, 15.0f, 12.0f};
}

juce::Rectangle<float> extBox (juce::Rectangle<float> titleStrip) noexcept
{
    return {titleStrip.getRight() - 61.0f, titleStrip.getY() + 1.0f, 26.0f, 12.0f};
}

juce::Rectangle<float> soloBox (juce::Rectangle<float> titleStrip) noexcept
{
    return {titleStrip.getRight() - 32.0f, titleStrip.getY() + 1.0f, 30.0f, 12.0f};
}

WheelSteps accumulateWheel (float remainder, float delta) noexcept
{
    const auto total = remainder + delta;
    const auto units = total / wheelStep;
    // The nudge away from zero, followed by truncation, counts 0.3f / 0.1f = 2.9999998 as 3 steps.
    // Negative movements are handled the same way.
    const auto steps = static_cast<int> (units + std::copysign (wheelEpsilon, units));
    const auto rest = total - static_cast<float> (steps) * wheelStep;
    // A rest within round-off of zero is dropped, so errors do not build up across movements.
    return {steps, std::abs (rest) < wheelEpsilon * wheelStep ? 0.0f : rest};
}

float steppedValue (float value, int steps, float stepSize, float lowest, float highest) noexcept
{
    const auto moved = value + static_cast<float> (steps) * stepSize;
    // The result is rounded to 0.1 whatever stepSize is.
    return juce::jlimit (lowest, highest, std::round (moved * 10.0f) / 10.0f);
}
} // namespace zolvan::displayGeometry
