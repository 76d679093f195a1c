#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Shared drawing helpers of zolvan-art. Everything renders through the
// framework's software renderer into images of the software image type, on
// one thread and from fixed inputs, so that every run writes the same bytes.
namespace zolvan::art
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** A cleared image of the software image type: ARGB, or RGB when there is no alpha. */
juce::Image makeCanvas (int width, int height, bool withAlpha);

/** Writes the image as PNG (RGBA for ARGB images, RGB for RGB ones); false on failure. */
bool writePng (const juce::Image& image, const juce::File& file);

/** Coverage of a Gaussian-blurred edge: 1 deep inside (negative distance), 0 far outside. */
float softEdge (float signedDistance, float sigma);

/** Signed distance from a point to a rounded rectangle's outline (negative inside). */
float roundedRectDistance (juce::Point<float> p, juce::Rectangle<float> box, float corner);

/** A soft shadow image: every pixel gets colour at maxAlpha × coverage(distance(x, y)). */
juce::Image makeSoftShade (int width, int height, juce::Colour colour, float maxAlpha,
                           const std::function<float (float x, float y)>& coverage);

/** Draws frameCount equal square frames stacked vertically, each clipped to its own square. */
void drawStrip (juce::Image& strip, int frameSize, int frameCount,
                const std::function<void (juce::Graphics&, int frame)>& drawFrame);

/** Adds reproducible fine grain: each pixel's colour moves by up to ±amount levels. */
void addGrain (juce::Image& image, juce::Rectangle<int> area, float amount, juce::int64 seed,
               float streakLength);

/** A radial gradient that fades one colour from its full alpha at the centre to clear at radius. */
juce::ColourGradient radialFade (juce::Point<float> centre, float radius, juce::Colour colour);

/** A circle's outline stroked with a top-lit gradient: bright on top, dark below. */
void strokeLitRing (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness,
                    juce::Colour top, juce::Colour bottom);

/** The embedded typefaces, read from the committed font files. */
struct Typefaces
{
    juce::Typeface::Ptr bold;
    juce::Typeface::Ptr regular;
};

Typefaces loadTypefaces (const juce::File& resourceFolder);
} // namespace zolvan::art
