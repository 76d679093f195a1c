/*
 * Paints three indicator lamps from a level between 0 and 1. PowerLamp and GrLimitLamp draw a
 * frame of a 16-frame filmstrip chosen by level when their image loaded; otherwise they fall back
 * to drawn ellipses. DeqActivityLamp always draws ellipses. GrLimitLamp and DeqActivityLamp first
 * add a glow whose alpha grows with the level, and both let clicks through.
 */
#include "Lamps.h"

namespace zolvan
{
namespace
{
    // The number of frames each lamp image is split into.
    constexpr int lampFrames = 16;
    constexpr float lampFrameScale = 0.72f;
    const juce::Colour lampOutline{0x8c0a0c0e};

    juce::Colour atLevelAlpha (juce::Colour colour, float alpha)
    {
        return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
    }

    bool isLoaded (const Filmstrip& strip)
    {
        return strip.image.isValid() && strip.frameHeight > 0;
    }

    juce::Rectangle<float> centredCircle (juce::Rectangle<float> bounds, float diameter)
    {
        return juce::Rectangle<float> (diameter, diameter).withCentre (bounds.getCentre());
    }

    // Panel lamps sit on top of knobs; clicks belong to what lies beneath.
    void letClicksThrough (juce::Component& lamp)
    {
        lamp.setInterceptsMouseClicks (false, false);
    }
} // namespace

PowerLamp::PowerLamp (const char* imageFileName, juce::Colour colourToUse) :
    colour (colourToUse)
{
    // The load result is not kept; paint checks isLoaded each time and falls back to drawing.
    loadFilmstrip (filmstrip, imageFileName, lampFrames);
}

PowerLamp::~PowerLamp() = default;

void PowerLamp::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    if (isLoaded (filmstrip))
    {
        drawFilmstripFrame (filmstrip, g, bounds, level, lampFrameScale);
        return;
    }

    const auto body = centredCircle (bounds, 0.6f * juce::jmin (bounds.getWidth(), bounds.getHeight()));
    // The fallback has two states only: a level above 0.5 is drawn lit.
    g.setColour (level > 0.5f ? colour.brighter (0.2f) : colour.darker (0.82f));
    g.fillEllipse (body);
    g.setColour (lampOutline);
    g.drawEllipse (body, 0.8f);
}

GrLimitLamp::GrLimitLamp()
{
    letClicksThrough (*this);
    loadFilmstrip (filmstrip, "hasko_lamp_orange.png", lampFrames);
}

GrLimitLamp::~GrLimitLamp() = default;

void GrLimitLamp::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    if (level > 0.01f)
    {
        g.setColour (atLevelAlpha (colour, 0.34f * level));
        // Both insets use the width, so a 20 x 20 lamp gets a glow at (2.8, 2.8), 14.4 across.
        g.fillEllipse (0.14f * w, 0.14f * w, juce::jmax (0.0f, w - 0.28f * w), juce::jmax (0.0f, h - 0.28f * w));
    }

    if (isLoaded (filmstrip))
    {
        drawFilmstripFrame (filmstrip, g, bounds, level, lampFrameScale);
        return;
    }

    // Alpha runs from 0.25 at level 0 to 1 at level 1, and at or below half the body is also
    // darkened.
    const auto body = atLevelAlpha (colour, 0.25f + 0.75f * level);
    g.setColour (level <= 0.5f ? body.darker (0.8f) : body);
    g.fillEllipse (centredCircle (bounds, 0.6f * w));
}

DeqActivityLamp::DeqActivityLamp()
{
    letClicksThrough (*this);
}

DeqActivityLamp::~DeqActivityLamp() = default;

void DeqActivityLamp::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Yellow-green when dark, green when lit.
    const auto c = juce::Colour (0xffb9e34a).interpolatedWith (juce::Colour (0xff2fd158), level);

    if (level > 0.01f)
    {
        g.setColour (atLevelAlpha (c, 0.34f * level));
        g.fillEllipse (0.0f, 0.0f, w, h);
    }

    const juce::Rectangle<float> body (0.2f * w, 0.2f * w, juce::jmax (0.0f, w - 0.4f * w), juce::jmax (0.0f, h - 0.4f * w));
    const auto bodyColour = atLevelAlpha (c, 0.25f + 0.75f * level);
    // Only a level above 0.05 draws the body undimmed.
    g.setColour (level <= 0.05f ? bodyColour.darker (0.85f) : bodyColour);
    g.fillEllipse (body);
    g.setColour (lampOutline);
    g.drawEllipse (body, 0.8f);
}
} // namespace zolvan
