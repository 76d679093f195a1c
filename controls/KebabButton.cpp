/*
 * Draws the three-dot menu button. It fills an accent rounded rectangle when hovered and a
 * stronger one when pressed, then draws three dots stacked about the centre.
 */
#include "KebabButton.h"

#include "Palette.h"

namespace zolvan
{
void KebabButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (Palette::accent.withAlpha (shouldDrawButtonAsDown ? 0.3f : 0.18f));
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 3.0f);
    }

    constexpr auto diameter = 4.8f;
    constexpr auto spacing = 5.2f;
    g.setColour (Palette::text);
    // i runs from -1 to 1, so the middle dot sits on the centre and the others 5.2 pixels above
    // and below.
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse (w / 2.0f - diameter / 2.0f, h / 2.0f + spacing * (float) i - diameter / 2.0f, diameter, diameter);
}
} // namespace zolvan
