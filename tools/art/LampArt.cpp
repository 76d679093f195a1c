/*
 * Renders an indicator lamp as a vertical strip of 16 square 128-pixel frames, where frame n shows
 * the same lamp at level n / 15, so frame 0 is dark and frame 15 fully lit. drawLampStrip hands
 * each frame to drawLamp through drawStrip, and drawLamp paints halo, chrome bezel, black gap,
 * spill, lens, facets, glint and rim in that order, each later layer covering the earlier ones.
 */
#include "ArtPainters.h"

namespace zolvan::art
{
namespace
{
    constexpr int frameSize = 128;
    constexpr int frameCount = 16;

    // level runs from 0 (dark) to 1 (fully lit); at exactly 0 the halo and the spill are skipped,
    // and most colours below are blended by it.
    void drawLamp (juce::Graphics& g, juce::Colour colour, float level)
    {
        const juce::Point<float> c (frameSize * 0.5f, frameSize * 0.5f);
        auto circle = [c] (float r)
        { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c); };
        constexpr float bezel = 54.0f;
        constexpr float lens = 45.0f;

        // Light spilling past the bezel once the lamp is lit.
        if (level > 0.0f)
        {
            // Radius 63.5 keeps the glow just inside the 128-pixel frame; alpha grows with level
            // squared, so level 0.5 gives 0.15 and level 1 gives 0.6.
            g.setGradientFill (radialFade (c, 63.5f, colour.withAlpha (0.6f * level * level)));
            g.fillEllipse (circle (63.5f));
        }

        // A dark chromed bezel, lit from above.
        juce::ColourGradient ring (juce::Colour (0xff8d9199), c.translated (0.0f, -bezel), juce::Colour (0xff15161a),
                                   c.translated (0.0f, bezel), false);
        ring.addColour (0.5, juce::Colour (0xff3a3d43));
        g.setGradientFill (ring);
        g.fillEllipse (circle (bezel));
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawEllipse (circle (bezel - 0.5f), 1.0f);
        g.setColour (juce::Colour (0xff060607));
        // The black disc of radius 48 leaves a 3-pixel dark gap between the bezel and the lens.
        g.fillEllipse (circle (lens + 3.0f));

        // The lit lens tints the chrome around it.
        if (level > 0.0f)
        {
            // Transparent at the centre and at radius 58, peaking at 45 / 58 ≈ 0.78, the lens
            // edge; the lens covers the inside, so only the ring from 45 to 58 tints the bezel.
            juce::ColourGradient spill (colour.withAlpha (0.0f), c, colour.withAlpha (0.0f),
                                        c.translated (bezel + 4.0f, 0.0f), true);
            spill.addColour (lens / (bezel + 4.0f), colour.brighter (0.3f).withAlpha (0.5f * level));
            g.setGradientFill (spill);
            g.fillEllipse (circle (bezel + 4.0f));
        }

        // The lens: tinted glass that fills with light from its centre.
        const auto darkGlass = colour.withMultipliedBrightness (0.22f).withMultipliedSaturation (0.8f);
        const auto dimGlass = colour.withMultipliedBrightness (0.42f);
        const auto hotCore = colour.interpolatedWith (juce::Colours::white, 0.85f);
        // At level 0 the glass runs from a dim centre to a dark edge; at level 1, from a core 85%
        // of the way to white out to the colour at 0.85 brightness.
        const auto centreColour = dimGlass.interpolatedWith (hotCore, level);
        const auto edgeColour = darkGlass.interpolatedWith (colour.withMultipliedBrightness (0.85f), level);
        juce::ColourGradient glass (centreColour, c.translated (0.0f, 2.0f), edgeColour, c.translated (lens, 2.0f), true);
        glass.addColour (0.3, dimGlass.interpolatedWith (colour.interpolatedWith (juce::Colours::white, 0.55f), level));
        glass.addColour (0.7, dimGlass.interpolatedWith (colour.brighter (0.2f), level));
        g.setGradientFill (glass);
        g.fillEllipse (circle (lens));

        // Facets of the lens catch a little light even when it is dark.
        for (int k = 0; k < 3; ++k)
        {
            // Rings at radii of about 15.75, 25.65 and 35.55 pixels, their alpha rising from 0.05
            // to 0.08 as the lamp lights.
            const float r = lens * (0.35f + 0.22f * (float) k);
            g.setColour (juce::Colours::white.withAlpha (0.05f + 0.03f * level));
            g.drawEllipse (circle (r), 1.0f);
        }

        // Window reflection on the glass, and the shadow of the bezel's lip.
        const juce::Rectangle<float> glint (c.x - 27.0f, c.y - 36.0f, 36.0f, 20.0f);
        // The glint sits at the lens's upper left and fades over 20 pixels; its alpha falls from
        // 0.55 to 0.35 as level rises.
        juce::ColourGradient shine (juce::Colours::white.withAlpha (0.55f - 0.2f * level), glint.getCentre(),
                                    juce::Colours::white.withAlpha (0.0f), glint.getCentre().translated (20.0f, 0.0f), true);
        g.setGradientFill (shine);
        g.fillEllipse (glint);
        strokeLitRing (g, c, lens - 1.5f, 3.0f, juce::Colours::black.withAlpha (0.55f),
                       juce::Colours::white.withAlpha (0.12f + 0.2f * level));
    }
} // namespace

juce::Image drawLampStrip (juce::Colour lensColour)
{
    auto strip = makeCanvas (frameSize, frameSize * frameCount, true);
    drawStrip (strip, frameSize, frameCount,
               [lensColour] (juce::Graphics& g, int frame)
               { drawLamp (g, lensColour, (float) frame / (float) (frameCount - 1)); });
    return strip;
}
} // namespace zolvan::art
