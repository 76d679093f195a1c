/*
 * Paints ModeButton as a rounded pill: a vertical gradient that darkens while pressed, a one-pixel
 * outline, centred text whose colour follows the enabled and hover state, and a small downward
 * chevron at the right edge.
 */
#include "ModeButton.h"

#include "Palette.h"
#include "UiFonts.h"

namespace zolvan
{
void ModeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Corner radius is 18% of the height but at most 3, so tall buttons stay squarish.
    const auto corner = juce::jmin (0.18f * h, 3.0f);

    g.setGradientFill (shouldDrawButtonAsDown
                           ? juce::ColourGradient::vertical (juce::Colour (0xff202329), 0.0f, juce::Colour (0xff111318), h)
                           : juce::ColourGradient::vertical (juce::Colour (0xff3a3e45), 0.0f, juce::Colour (0xff191c21), h));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    g.setColour (juce::Colour (0xff0c0d10));
    // The half-unit inset puts the one-unit outline on whole pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), corner, 1.0f);

    // isEnabled() is false as well when a parent is disabled.
    const auto textColour = ! isEnabled()                   ? Palette::textDim
                            : shouldDrawButtonAsHighlighted ? Palette::accent
                                                            : Palette::text;
    g.setColour (textColour);
    g.setFont (makeUiFont (juce::jlimit (10.0f, 13.0f, 0.46f * h), true));
    // The text box starts 10 in and ends 18 short of the right edge, leaving the chevron (from w -
    // 16 to w - 8) uncovered.
    g.drawText (getButtonText(), juce::Rectangle<float> (10.0f, 0.0f, juce::jmax (0.0f, w - 28.0f), h), juce::Justification::centred, true);

    juce::Path chevron;
    // A V shape centred vertically, 8 units wide with its point 4.5 below its ends.
    chevron.startNewSubPath (w - 16.0f, h / 2.0f - 2.0f);
    chevron.lineTo (w - 12.0f, h / 2.0f + 2.5f);
    chevron.lineTo (w - 8.0f, h / 2.0f - 2.0f);
    g.setColour (Palette::textDim);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace zolvan
