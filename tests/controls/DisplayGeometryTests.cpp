// Where the display's parts sit and how its wheel counts steps.
#include "controls/DisplayGeometry.h"

#include <gtest/gtest.h>

namespace zolvan
{
namespace geometry = displayGeometry;

// A 124 × 104 display insets its screen by 1 on every side, puts a 14-high title strip at the
// bottom and leaves a 110 × 78 plot above it. At 20 high the title strip is capped at 14 and the
// plot gets no height. A zero size still yields an empty plot and a non-negative outline.
TEST (DisplayGeometry, FrameLayoutOfTheEditorsSizeAndOfADisplayTooLowForAPlot)
{
    const auto full = geometry::frameLayout (124.0f, 104.0f);
    EXPECT_EQ (full.screen, juce::Rectangle<float> (1.0f, 1.0f, 122.0f, 102.0f));
    EXPECT_EQ (full.titleStrip, juce::Rectangle<float> (4.0f, 86.0f, 116.0f, 14.0f));
    EXPECT_EQ (full.plot, juce::Rectangle<float> (7.0f, 6.0f, 110.0f, 78.0f));

    const auto low = geometry::frameLayout (124.0f, 20.0f);
    EXPECT_LE (low.titleStrip.getHeight(), 14.0f);
    EXPECT_EQ (low.plot.getHeight(), 0.0f);

    const auto empty = geometry::frameLayout (0.0f, 0.0f);
    EXPECT_TRUE (empty.plot.isEmpty());
    EXPECT_GE (empty.outline.getWidth(), 0.0f);
}

TEST (DisplayGeometry, FrequencyAndLevelAxesRoundTripAndAFlatPlotHasNoLevel)
{
    const juce::Rectangle<float> plot{7.0f, 6.0f, 110.0f, 78.0f};
    // The plot spans 20 Hz at its left edge, 7, to 20 kHz at its right edge, 7 + 110 = 117.
    EXPECT_FLOAT_EQ (geometry::xForFrequency (plot, 20.0), 7.0f);
    EXPECT_FLOAT_EQ (geometry::xForFrequency (plot, 20000.0), 117.0f);
    EXPECT_NEAR (geometry::frequencyForX (plot, geometry::xForFrequency (plot, 1500.0)), 1500.0, 0.01);

    // Level 0 sits at the plot's vertical centre, 6 + 78 / 2 = 45. A level equal to the range sits
    // 0.42 × 78 = 32.76 above it.
    EXPECT_FLOAT_EQ (geometry::yForLevel (plot, 0.0, 12.0), 45.0f);
    EXPECT_FLOAT_EQ (geometry::yForLevel (plot, 12.0, 12.0), 45.0f - 0.42f * 78.0f);
    EXPECT_NEAR (*geometry::levelForY (plot, geometry::yForLevel (plot, -7.5, 24.0), 24.0), -7.5, 1e-4);

    // A plot with no height has no level to report, so the optional is empty. A plot with no width
    // must still give a finite frequency.
    EXPECT_FALSE (geometry::levelForY (plot.withHeight (0.0f), 10.0f, 12.0).has_value());
    EXPECT_TRUE (std::isfinite (geometry::frequencyForX (plot.withWidth (0.0f), 50.0f)));
}

TEST (DisplayGeometry, SmoothWheelCountsTenthsAndKeepsTheRest)
{
    struct Case
    {
        float remainder, delta;
        int steps;
        float rest;
    };
    const std::array<Case, 8> cases{{
        {0.0f, 0.25f, 2, 0.05f},
        {0.0f, 0.3f, 3, 0.0f}, // 0.3f / 0.1f falls a hair short of 3
        {0.0f, -0.3f, -3, 0.0f},
        {0.0f, 0.05f, 0, 0.05f},
        {0.05f, 0.05f, 1, 0.0f},
        {0.0f, 0.7f, 7, 0.0f},
        {0.0f, -0.25f, -2, -0.05f},
        {0.0f, 0.0f, 0, 0.0f},
    }};

    // Each case adds delta to remainder, turns whole tenths into signed steps and keeps what is
    // left: 0.25 gives 2 steps and 0.05 left; -0.25 gives -2 and -0.05.
    for (const auto& c : cases)
    {
        const auto r = geometry::accumulateWheel (c.remainder, c.delta);
        EXPECT_EQ (r.steps, c.steps) << c.remainder << " + " << c.delta;
        EXPECT_NEAR (r.remainder, c.rest, 1e-6) << c.remainder << " + " << c.delta;
    }
}

TEST (DisplayGeometry, SteppedValuesRoundToATenthWithinTheirRange)
{
    // 0.9 + 2 × 0.4 = 1.7 lies inside 0.1..24. 0.3 - 3 × 0.4 = -0.9 is clamped to 0.1.
    EXPECT_FLOAT_EQ (geometry::steppedValue (0.9f, 2, 0.4f, 0.1f, 24.0f), 1.7f);
    EXPECT_FLOAT_EQ (geometry::steppedValue (0.3f, -3, 0.4f, 0.1f, 24.0f), 0.1f);
    // 23.5 + 1 = 24.5 is clamped to 24. 12 + 0.25 = 12.25 is rounded to the tenth, 12.3.
    EXPECT_FLOAT_EQ (geometry::steppedValue (23.5f, 1, 1.0f, 0.0f, 24.0f), 24.0f);
    EXPECT_FLOAT_EQ (geometry::steppedValue (12.0f, 1, 0.25f, 0.0f, 24.0f), 12.3f);
}
} // namespace zolvan
