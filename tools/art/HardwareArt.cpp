/*
 * Paints two hardware images: the two-state power rocker and the hex-socket screw head. drawRocker
 * paints drawRockerHalf twice, off and then on, into one 228 x 548 image, confining each to its
 * 274-pixel half with a clip and an origin shift. drawHexScrew renders paintScrewHead once into a
 * 160 x 160 canvas. Each part is built from layered fills drawn back to front, each covering the
 * last, using the shared radialFade and strokeLitRing helpers.
 */
#include "ArtPainters.h"

#include <cmath>

namespace zolvan::art
{
namespace
{
    constexpr int rockerWidth = 228;
    // The height of one state; the full image is twice this, 548.
    constexpr int rockerHalf = 274;

    // Coordinates are local to one 228 x 274 half. Layers go back to front: the shadow, the shell
    // and its lit edge, the opening, both paddle ends, the crest and shadow, then the marks.
    void drawRockerHalf (juce::Graphics& g, bool on)
    {
        // A black rocker in a moulded bezel, "I" above and "O" below; the pressed
        // end sinks into the bezel and the raised end faces the light.
        const juce::Rectangle<float> housing (10.0f, 8.0f, 208.0f, 258.0f);
        g.setGradientFill (radialFade (housing.getCentre().translated (0.0f, 10.0f), 150.0f,
                                       juce::Colours::black.withAlpha (0.5f)));
        // The shadow is grown 6 pixels past the housing and dropped 5 pixels, so it shows mostly
        // below.
        g.fillRoundedRectangle (housing.expanded (6.0f).translated (0.0f, 5.0f), 28.0f);

        juce::ColourGradient shell (juce::Colour (0xff4a4d54), housing.getTopLeft(), juce::Colour (0xff0d0e10),
                                    housing.getBottomLeft(), false);
        shell.addColour (0.4, juce::Colour (0xff24262b));
        g.setGradientFill (shell);
        g.fillRoundedRectangle (housing, 24.0f);
        juce::ColourGradient shellEdge (juce::Colours::white.withAlpha (0.4f), housing.getTopLeft(),
                                        juce::Colours::black.withAlpha (0.5f), housing.getBottomLeft(), false);
        g.setGradientFill (shellEdge);
        g.drawRoundedRectangle (housing.reduced (2.0f), 22.0f, 3.0f);

        // The opening sits 20 pixels inside the 208 x 258 housing, which leaves 168 x 218.
        const auto opening = housing.reduced (20.0f);
        g.setColour (juce::Colour (0xff040405));
        g.fillRoundedRectangle (opening, 12.0f);

        const auto paddle = opening.reduced (7.0f);
        const float pivotY = paddle.getCentreY();
        const auto upper = paddle.withBottom (pivotY);
        const auto lower = paddle.withTop (pivotY);
        // The paddle splits at its centre; on raises the lower end and presses the upper one, and
        // off does the reverse.
        const auto raised = on ? lower : upper;
        const auto pressed = on ? upper : lower;

        // The pressed end tilts away: dark, lit only at its far lip.
        juce::ColourGradient sunk (juce::Colour (0xff0e0f11), {0.0f, on ? pressed.getBottom() : pressed.getY()},
                                   juce::Colour (0xff2a2c31), {0.0f, on ? pressed.getY() : pressed.getBottom()}, false);
        g.setGradientFill (sunk);
        g.fillRoundedRectangle (pressed, 8.0f);

        // The raised end stands out of the bezel and catches the light over its crest.
        juce::ColourGradient proud (juce::Colour (0xff575b63), {0.0f, on ? raised.getY() : raised.getBottom()},
                                    juce::Colour (0xff1b1c20), {0.0f, on ? raised.getBottom() : raised.getY()}, false);
        proud.addColour (0.25, juce::Colour (0xff3d4047));
        g.setGradientFill (proud);
        g.fillRoundedRectangle (raised, 8.0f);

        // The crest line between the two faces, and a shadow the raised end throws.
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> (paddle.getX() + 4.0f, pivotY - 1.5f, paddle.getWidth() - 8.0f, 3.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), {0.0f, pivotY},
                                                 juce::Colours::black.withAlpha (0.0f),
                                                 {0.0f, on ? pivotY - 40.0f : pivotY + 40.0f}, false));
        // The shadow covers 40 pixels of the pressed end beyond the pivot, fading from 0.55 alpha
        // at the crest to clear.
        g.fillRect (on ? pressed.withTop (pivotY - 40.0f) : pressed.withBottom (pivotY + 40.0f));

        // Moulded marks, white on the raised end and dimmer on the sunk one.
        const auto markOn = juce::Colour (0xffeceef2).withAlpha (on ? 0.55f : 0.92f);
        const auto markOff = juce::Colour (0xffeceef2).withAlpha (on ? 0.92f : 0.55f);
        g.setColour (markOn);
        // "I" is a 10 x 54 bar centred on the upper end, and "O" a 44-pixel ring stroked 8 wide on
        // the lower.
        g.fillRoundedRectangle (juce::Rectangle<float> (10.0f, 54.0f).withCentre (upper.getCentre()), 3.0f);
        g.setColour (markOff);
        g.drawEllipse (juce::Rectangle<float> (44.0f, 44.0f).withCentre (lower.getCentre()), 8.0f);
    }
} // namespace

juce::Image drawRocker()
{
    auto image = makeCanvas (rockerWidth, rockerHalf * 2, true);
    juce::Graphics g (image);
    for (const bool on : {false, true})
    {
        // Restoring the state before the second pass keeps its clip from intersecting the first
        // half's and coming out empty.
        juce::Graphics::ScopedSaveState state (g);
        const int top = on ? rockerHalf : 0;
        g.reduceClipRegion (0, top, rockerWidth, rockerHalf);
        g.setOrigin (0, top);
        drawRockerHalf (g, on);
    }
    return image;
}

void paintScrewHead (juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    // Gives the square bounds of a circle of radius r, centred on the screw's centre moved down by
    // dy.
    auto circle = [centre] (float r, float dy = 0.0f)
    { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre.translated (0.0f, dy)); };

    // Seat shadow, then a turned steel head lit from the upper left.
    g.setGradientFill (radialFade (centre.translated (0.0f, radius * 0.08f), radius * 1.12f,
                                   juce::Colours::black.withAlpha (0.8f)));
    // The seat shadow is 12 % wider than the head and sits 8 % of the radius lower, so it shows
    // mostly under the head.
    g.fillEllipse (circle (radius * 1.12f, radius * 0.08f));

    juce::ColourGradient steel (juce::Colour (0xffe4e7ec), centre.translated (-0.45f * radius, -0.55f * radius),
                                juce::Colour (0xff3d4148), centre.translated (0.75f * radius, 0.95f * radius), false);
    steel.addColour (0.45, juce::Colour (0xff9aa0a8));
    g.setGradientFill (steel);
    g.fillEllipse (circle (radius));
    // Stroke widths have floors of 0.6 and 0.5 pixels, so at small radii the edges stay visible.
    strokeLitRing (g, centre, radius * 0.96f, std::max (0.6f, radius * 0.06f),
                   juce::Colours::white.withAlpha (0.75f), juce::Colours::black.withAlpha (0.55f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (circle (radius), std::max (0.5f, radius * 0.025f));

    // The hex socket: dark walls, the lower walls catching light from above.
    juce::Path hex;
    const float socket = radius * 0.42f;
    for (int k = 0; k < 6; ++k)
    {
        const float a = angle + (float) k * twoPi / 6.0f;
        // With (sin a, -cos a) in y-down screen space, vertex 0 points straight up when angle is 0
        // and the rest follow clockwise, 60 degrees apart, at 0.42 of the radius.
        const juce::Point<float> p = centre + juce::Point<float> (std::sin (a), -std::cos (a)) * socket;
        if (k == 0)
            hex.startNewSubPath (p);
        else
            hex.lineTo (p);
    }
    hex.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050506), centre.translated (0.0f, -socket),
                                             juce::Colour (0xff4b4f56), centre.translated (0.0f, socket), false));
    g.fillPath (hex);
    g.setColour (juce::Colour (0xff0b0c0e));
    // A smaller hex, 0.62 of the size and lifted by a tenth of the socket radius, darkens the
    // floor and leaves the lower walls showing the lighter gradient.
    g.fillPath (hex, juce::AffineTransform::scale (0.62f, 0.62f, centre.x, centre.y).translated (0.0f, -socket * 0.1f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (hex, juce::PathStrokeType (std::max (0.5f, radius * 0.03f)));
}

juce::Image drawHexScrew()
{
    auto image = makeCanvas (160, 160, true);
    juce::Graphics g (image);
    // With the centre at 80 and radius 66, the seat shadow reaches 80 + 5.28 + 73.92 ≈ 159.2 at
    // the bottom, which is inside the 160-pixel canvas.
    paintScrewHead (g, {80.0f, 80.0f}, 66.0f, juce::degreesToRadians (17.0f));
    return image;
}
} // namespace zolvan::art
