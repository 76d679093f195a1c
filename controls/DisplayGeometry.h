#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Where things sit on the display, shared by its painting and its mouse handling. */
namespace zolvan::displayGeometry
{
/** The screen, its outline, the title strip at the bottom and the plot above it, for a display
    of the given size. Every size is kept at or above 0. */
struct FrameLayout
{
    juce::Rectangle<float> screen, outline, titleStrip, plot;
};

FrameLayout frameLayout (float width, float height) noexcept;

/** What the views plot: Comp Curve from -60 to 0 dB in and out, with the operating point
    shown above -59.5 dB; GR History over 40 dB; the spectrum over 80 dB; the EQ views from
    20 Hz to 20 kHz. The painting and the tick's check of what changed both read these. */
inline constexpr double curveFloorDb = -60.0;
inline constexpr double operatingPointThresholdDb = -59.5;
inline constexpr float historyRangeDb = 40.0f;
inline constexpr float spectrumRangeDb = 80.0f;
inline constexpr double lowestHz = 20.0, highestHz = 20000.0;

/** A handle catches the pointer within this distance. */
inline constexpr float handleReach = 11.0f;

/** The EQ views' frequency axis: 20 Hz at the plot's left edge to 20 kHz at its right. */
float xForFrequency (juce::Rectangle<float> plot, double freqHz) noexcept;
double frequencyForX (juce::Rectangle<float> plot, float x) noexcept;

/** The EQ views' level axis: 0 at the middle, fullScaleDb at 0.42 of the plot's height above it. */
float yForLevel (juce::Rectangle<float> plot, double levelDb, double fullScaleDb) noexcept;

/** The level at a height of the plot; none while the plot has no height. */
std::optional<double> levelForY (juce::Rectangle<float> plot, float y, double fullScaleDb) noexcept;

/** The tab of set 0 or 1, the "EXT" and the "SOLO" box in the title strip. */
juce::Rectangle<float> setTabBox (juce::Rectangle<float> titleStrip, int set) noexcept;
juce::Rectangle<float> extBox (juce::Rectangle<float> titleStrip) noexcept;
juce::Rectangle<float> soloBox (juce::Rectangle<float> titleStrip) noexcept;

/** A smooth wheel moves in steps of 0.1; what is left of a movement waits for the next one. */
struct WheelSteps
{
    int steps = 0;
    float remainder = 0.0f;
};

WheelSteps accumulateWheel (float remainder, float delta) noexcept;

/** A value moved by a number of steps, rounded to 0.1 and held to its range. */
float steppedValue (float value, int steps, float stepSize, float lowest, float highest) noexcept;
} // namespace zolvan::displayGeometry
