#include "ArtPainters.h"

#include <cmath>

namespace zolvan::art
{
namespace
{
    // Face geometry, in face pixels. The meter stretches the face over its window
    // and swings the needle about a pivot 0.22 window heights below the window's
    // bottom edge, with a length of (1.22 - 0.21) x 0.77 window heights, through
    // +-48 degrees for 0 to 20 dB of gain reduction.
    constexpr int faceWidth = 890;
    constexpr int faceHeight = 566;
    const juce::Point<float> pivot (445.0f, 690.5f);
    constexpr float needleLength = 440.0f;
    constexpr float sweep = 48.0f;

    // Bezel geometry: the window sits at fractions 0.103041..0.896959 across and
    // 0.036364..0.718182 down; the meter clips it with a corner of 5 units, 25 pixels here.
    constexpr int bezelWidth = 1120;
    constexpr int bezelHeight = 832;
    const juce::Rectangle<float> bezelWindow (0.103041f * bezelWidth, 0.036364f * bezelHeight,
                                              (0.896959f - 0.103041f) * bezelWidth,
                                              (0.718182f - 0.036364f) * bezelHeight);
    constexpr float windowCorner = 25.0f;
    constexpr float housingCorner = 44.0f;

    juce::Point<float> onScale (float radius, float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        return pivot + juce::Point<float> (std::sin (a), -std::cos (a)) * radius;
    }

    float angleForDb (float db) { return -sweep + 2.0f * sweep * db / 20.0f; }

    void strokeArc (juce::Graphics& g, float radius, float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, juce::degreesToRadians (-sweep),
                           juce::degreesToRadians (sweep), true);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    void tick (juce::Graphics& g, float degrees, float from, float to, float thickness)
    {
        juce::Path path;
        path.addLineSegment ({onScale (from, degrees), onScale (to, degrees)}, thickness);
        g.fillPath (path);
    }

    void drawCentredText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Point<float> centre)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        const auto box = glyphs.getBoundingBox (0, -1, true);
        glyphs.moveRangeOfGlyphs (0, -1, centre.x - box.getCentreX(), centre.y - box.getCentreY());
        glyphs.draw (g);
    }
} // namespace

juce::Image drawMeterFace (bool powered, const Typefaces& fonts)
{
    auto face = makeCanvas (faceWidth, faceHeight, false);
    juce::Graphics g (face);

    // Backlit card: the lamps sit low behind the face, so the light pools
    // towards the bottom centre and falls off into the corners. Unlit, the
    // same card shows only the room's light.
    const juce::Point<float> glow (445.0f, 600.0f);
    const auto centreColour = powered ? juce::Colour (0xfffbe8b8) : juce::Colour (0xff8e846e);
    const auto midColour = powered ? juce::Colour (0xffeccd8f) : juce::Colour (0xff7c725d);
    const auto edgeColour = powered ? juce::Colour (0xffb0803f) : juce::Colour (0xff4c4435);
    juce::ColourGradient card (centreColour, glow, edgeColour, glow.translated (700.0f, 0.0f), true);
    card.addColour (0.45, midColour);
    g.setGradientFill (card);
    g.fillAll();
    addGrain (face, face.getBounds(), 1.6f, powered ? 7101 : 7102, 1.0f);

    const auto ink = powered ? juce::Colour (0xff221c15) : juce::Colour (0xff1e1a14);
    g.setColour (ink);

    // The scale: a baseline where the needle's tip rides, every dB marked,
    // longer marks every 2 dB and the numbered marks every 4 dB.
    strokeArc (g, needleLength, 3.2f);
    strokeArc (g, needleLength + 9.0f, 1.4f);
    for (int db = 0; db <= 20; ++db)
    {
        const float a = angleForDb ((float) db);
        if (db % 4 == 0)
            tick (g, a, needleLength - 1.5f, needleLength + 38.0f, 5.0f);
        else if (db % 2 == 0)
            tick (g, a, needleLength - 1.5f, needleLength + 26.0f, 3.2f);
        else
            tick (g, a, needleLength - 1.5f, needleLength + 17.0f, 2.4f);
    }

    const juce::Font numberFont (juce::FontOptions (fonts.bold).withHeight (46.0f));
    for (int db = 0; db <= 20; db += 4)
        drawCentredText (g, juce::String (db), numberFont, onScale (needleLength + 72.0f, angleForDb ((float) db)));

    drawCentredText (g, "dB", juce::Font (juce::FontOptions (fonts.bold).withHeight (58.0f)), {445.0f, 318.0f});
    drawCentredText (g, "COMPRESSION",
                     juce::Font (juce::FontOptions (fonts.bold).withHeight (30.0f)).withExtraKerningFactor (0.16f),
                     {445.0f, 386.0f});
    return face;
}

juce::Image drawMeterBezel (bool powered)
{
    auto bezel = makeCanvas (bezelWidth, bezelHeight, true);
    juce::Graphics g (bezel);
    const auto outer = bezel.getBounds().toFloat().reduced (0.5f);

    juce::Path housing;
    housing.addRoundedRectangle (outer, housingCorner);
    housing.addRoundedRectangle (bezelWindow, windowCorner);
    housing.setUsingNonZeroWinding (false);

    juce::ColourGradient body (juce::Colour (0xff3a3d44), {0.0f, 0.0f}, juce::Colour (0xff0f1012),
                               {0.0f, (float) bezelHeight}, false);
    body.addColour (0.3, juce::Colour (0xff26282d));
    body.addColour (0.75, juce::Colour (0xff18191c));
    g.setGradientFill (body);
    g.fillPath (housing);
    addGrain (bezel, bezel.getBounds(), 2.2f, 7201, 60.0f);

    // The housing's rounded outer edge.
    {
        juce::ColourGradient edge (juce::Colours::white.withAlpha (0.38f), {0.0f, 0.0f},
                                   juce::Colours::black.withAlpha (0.6f), {0.0f, (float) bezelHeight}, false);
        edge.addColour (0.35, juce::Colours::white.withAlpha (0.06f));
        g.setGradientFill (edge);
        g.drawRoundedRectangle (outer.reduced (3.0f), housingCorner - 3.0f, 5.0f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawRoundedRectangle (outer.reduced (0.5f), housingCorner, 1.5f);
    }

    // The chamfer down to the glass: the upper lip faces away from the light,
    // the lower lip towards it.
    {
        const auto lip = bezelWindow.expanded (18.0f);
        juce::Path chamfer;
        chamfer.addRoundedRectangle (lip, windowCorner + 18.0f);
        chamfer.addRoundedRectangle (bezelWindow, windowCorner);
        chamfer.setUsingNonZeroWinding (false);
        juce::ColourGradient fall (juce::Colour (0xff08090a), {0.0f, lip.getY()}, juce::Colour (0xff4c5058),
                                   {0.0f, lip.getBottom()}, false);
        fall.addColour (0.5, juce::Colour (0xff1d1f23));
        g.setGradientFill (fall);
        g.fillPath (chamfer);

        juce::ColourGradient rim (juce::Colours::black.withAlpha (0.7f), {0.0f, lip.getY()},
                                  juce::Colours::white.withAlpha (0.25f), {0.0f, lip.getBottom()}, false);
        g.setGradientFill (rim);
        g.drawRoundedRectangle (lip, windowCorner + 18.0f, 2.0f);

        if (powered)
        {
            // The backlight spills onto the inner lip of the chamfer.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (chamfer);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc060).withAlpha (0.0f), {0.0f, lip.getY()},
                                                     juce::Colour (0xffffb850).withAlpha (0.2f),
                                                     {0.0f, lip.getBottom()}, false));
            g.fillPath (chamfer);
            g.setColour (juce::Colour (0xffffd28a).withAlpha (0.35f));
            g.drawRoundedRectangle (bezelWindow.expanded (1.0f), windowCorner + 1.0f, 2.5f);
        }
    }

    // Inside the window: the shadow the top lip casts on the face, and a faint
    // reflection on the glass up in one corner. The middle stays clear.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bezelWindow.toNearestInt());
        const auto shade = makeSoftShade (bezelWidth, bezelHeight, juce::Colour (0xff050403), 0.62f,
                                          [] (float x, float y)
                                          {
                                              const float d = roundedRectDistance ({x, y - 12.0f}, bezelWindow,
                                                                                   windowCorner);
                                              return 1.0f - softEdge (d, 9.0f);
                                          });
        g.drawImageAt (shade, 0, 0);

        const auto w = bezelWindow;
        juce::Path glare;
        glare.startNewSubPath (w.getX(), w.getY());
        glare.lineTo (w.getX() + 330.0f, w.getY());
        glare.lineTo (w.getX() + 90.0f, w.getY() + 250.0f);
        glare.lineTo (w.getX(), w.getY() + 280.0f);
        glare.closeSubPath();
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (powered ? 0.09f : 0.07f),
                                                 w.getTopLeft(), juce::Colours::white.withAlpha (0.0f),
                                                 w.getTopLeft().translated (190.0f, 190.0f), false));
        g.fillPath (glare);
    }
    return bezel;
}

juce::Image drawMeterShadow()
{
    // The editor stretches this image over the meter grown by 16/296 of its
    // width and 16/220 of its height on each side, so the housing covers the
    // middle 592 x 440 pixels with a 32-pixel margin all round.
    const juce::Rectangle<float> housing (32.0f, 32.0f, 592.0f, 440.0f);
    const float corner = housingCorner * housing.getWidth() / (float) bezelWidth;
    return makeSoftShade (656, 504, juce::Colour (0xff050302), 0.78f,
                          [housing, corner] (float x, float y)
                          {
                              const float d = roundedRectDistance ({x, y - 7.0f}, housing.reduced (3.0f), corner);
                              return softEdge (d, 10.0f);
                          });
}
} // namespace zolvan::art
