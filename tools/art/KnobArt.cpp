#include "ArtPainters.h"

#include <cmath>

namespace zolvan::art
{
namespace
{
    constexpr int frameSize = 160;
    constexpr int frameCount = 150;

    struct KnobLook
    {
        juce::Colour skirtTop, skirtBottom, capHighlight, capCentre, capEdge, pointer;
        float skirtRadius;
        float grooveAlpha;
    };

    KnobLook lookFor (KnobFinish finish)
    {
        // Skirt radii follow the shadow ellipses the knobs cast: 0.425 and 0.4375 of
        // the face for the dark knobs, 0.4375 for the white one, so the shadow
        // peeks out evenly around the skirt.
        switch (finish)
        {
            case KnobFinish::blue:
                return {juce::Colour (0xff5d93d6), juce::Colour (0xff10213d), juce::Colour (0xffa9cdf5),
                        juce::Colour (0xff3a73c0), juce::Colour (0xff173f7c), juce::Colour (0xfff6f7f9), 68.5f, 0.45f};
            case KnobFinish::black:
                return {juce::Colour (0xff6b717b), juce::Colour (0xff08090a), juce::Colour (0xff959ca8),
                        juce::Colour (0xff2c2f35), juce::Colour (0xff131417), juce::Colour (0xfff2f3f5), 68.5f, 0.55f};
            case KnobFinish::white:
                break;
        }
        return {juce::Colour (0xfffbfaf6), juce::Colour (0xff8a867c), juce::Colour (0xffffffff),
                juce::Colour (0xffeeebe3), juce::Colour (0xffc9c5ba), juce::Colour (0xff1c1d20), 69.5f, 0.28f};
    }

    juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
    {
        return centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius;
    }

    void drawRadialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to,
                         float thickness)
    {
        const juce::Line<float> line (polar (centre, from, angle), polar (centre, to, angle));
        juce::Path centreLine;
        centreLine.startNewSubPath (line.getStart());
        centreLine.lineTo (line.getEnd());
        g.strokePath (centreLine,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void drawKnob (juce::Graphics& g, const KnobLook& look, float angle)
    {
        const juce::Point<float> c (frameSize * 0.5f, frameSize * 0.5f);
        const float skirt = look.skirtRadius;
        const float cap = skirt * 0.74f;
        auto circle = [c] (float r)
        { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c); };

        // The skirt: a shallow cone lit from above, its top face catching the light.
        juce::ColourGradient skirtFill (look.skirtTop, c.translated (0.0f, -skirt), look.skirtBottom,
                                        c.translated (0.0f, skirt), false);
        skirtFill.addColour (0.45, look.skirtTop.interpolatedWith (look.skirtBottom, 0.55f));
        g.setGradientFill (skirtFill);
        g.fillEllipse (circle (skirt));

        // Grip flutes turn with the knob; how much each catches the light depends on
        // where it faces, which does not.
        constexpr int flutes = 36;
        for (int k = 0; k < flutes; ++k)
        {
            const float a = angle + (float) k * twoPi / (float) flutes;
            const float facing = 0.5f + 0.5f * std::cos (a);
            g.setColour (juce::Colours::black.withAlpha (look.grooveAlpha * (0.55f + 0.45f * (1.0f - facing))));
            drawRadialLine (g, c, a, cap + 4.0f, skirt - 2.5f, 2.4f);
            g.setColour (juce::Colours::white.withAlpha (0.05f + 0.22f * facing * facing));
            drawRadialLine (g, c, a + 0.035f, cap + 4.5f, skirt - 3.0f, 1.1f);
        }

        // Lit outer edge and a dark contact line where the skirt meets the panel.
        strokeLitRing (g, c, skirt - 1.2f, 1.8f, juce::Colours::white.withAlpha (0.7f),
                       juce::Colours::black.withAlpha (0.35f));
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawEllipse (circle (skirt - 0.3f), 0.9f);

        // The pointer line runs down the skirt as well, so it reads at small sizes.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        drawRadialLine (g, c.translated (0.0f, 1.0f), angle, cap + 3.0f, skirt - 3.0f, 5.5f);
        g.setColour (look.pointer);
        drawRadialLine (g, c, angle, cap + 3.0f, skirt - 3.5f, 4.0f);

        // The cap stands proud of the skirt and shades it just below.
        g.setGradientFill (radialFade (c.translated (0.0f, 3.0f), cap + 7.0f, juce::Colours::black.withAlpha (0.7f)));
        g.fillEllipse (circle (cap + 7.0f).translated (0.0f, 3.0f));

        juce::ColourGradient capFill (look.capHighlight, c.translated (-0.3f * cap, -0.55f * cap), look.capEdge,
                                      c.translated (-0.3f * cap + 1.45f * cap, -0.55f * cap), true);
        capFill.addColour (0.42, look.capCentre);
        g.setGradientFill (capFill);
        g.fillEllipse (circle (cap));

        // A moulded step part-way in and the cap's lit rim.
        strokeLitRing (g, c, cap * 0.8f, 1.2f, juce::Colours::black.withAlpha (0.16f),
                       juce::Colours::white.withAlpha (0.16f));
        strokeLitRing (g, c, cap - 1.0f, 2.0f, juce::Colours::white.withAlpha (0.85f),
                       juce::Colours::black.withAlpha (0.4f));
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawEllipse (circle (cap + 0.4f), 1.0f);

        // The pointer on the cap: an inlaid line with a hairline shadow below it.
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        drawRadialLine (g, c.translated (0.0f, 1.3f), angle, cap * 0.22f, cap - 4.0f, 6.5f);
        g.setColour (look.pointer);
        drawRadialLine (g, c, angle, cap * 0.22f, cap - 4.5f, 5.0f);
    }
} // namespace

juce::Image drawKnobStrip (KnobFinish finish)
{
    const auto look = lookFor (finish);
    auto strip = makeCanvas (frameSize, frameSize * frameCount, true);
    drawStrip (strip, frameSize, frameCount,
               [&look] (juce::Graphics& g, int frame)
               {
                   const float degrees = -135.0f + 270.0f * (float) frame / (float) (frameCount - 1);
                   drawKnob (g, look, juce::degreesToRadians (degrees));
               });
    return strip;
}
} // namespace zolvan::art
