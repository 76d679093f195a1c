#pragma once

#include "ArtCommon.h"

// The window's images, one painter per family. Sizes, frame layouts and alpha
// are those the widgets expect; see each painter's comment.
namespace zolvan::art
{
enum class KnobFinish
{
    black,
    blue,
    white
};

/** 160 x 24000 ARGB: 150 frames of 160 x 160; frame i turned -135 + 270 i / 149 degrees. */
juce::Image drawKnobStrip (KnobFinish finish);

/** 128 x 2048 ARGB: 16 frames of 128 x 128, a lens from dark to fully lit. */
juce::Image drawLampStrip (juce::Colour lensColour);

/** The panel plates behind the widgets, at twice the window's layout units. */
juce::Image drawPanelPlate (bool twoPanels);

/** 1120 x 832 ARGB: the needle meter's housing, open over its window. */
juce::Image drawMeterBezel (bool powered);

/** 890 x 566 RGB: the needle meter's printed gain-reduction scale. */
juce::Image drawMeterFace (bool powered, const Typefaces& fonts);

/** 656 x 504 ARGB: the soft shadow the meter housing casts on the panel. */
juce::Image drawMeterShadow();

/** 228 x 548 ARGB: the power rocker, off in the upper half and on in the lower. */
juce::Image drawRocker();

/** 160 x 160 ARGB: a hex-socket screw head. */
juce::Image drawHexScrew();

/** A hex-socket screw head of the given radius, lit from above, socket turned by angle. */
void paintScrewHead (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);
} // namespace zolvan::art
