/*
 * Shared image helpers for the art tool: blank software canvases, PNG output, a signed distance to
 * a rounded rectangle with a Gaussian soft edge, per-pixel shading, vertical frame strips,
 * row-filtered grain, two gradient helpers and font loading. A caller turns a distance from
 * roundedRectDistance into coverage with softEdge and hands that to makeSoftShade as its coverage
 * callback; drawStrip and addGrain then work on images made by makeCanvas. No state is kept
 * between calls, and addGrain's result depends only on its seed and arguments.
 */
#include "ArtCommon.h"

#include <cmath>

namespace zolvan::art
{
juce::Image makeCanvas (int width, int height, bool withAlpha)
{
    return juce::Image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true,
                        juce::SoftwareImageType());
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream writes at the end of a file that already exists, so the old file is removed
    // first; otherwise the new PNG would follow the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    // Both the encoder's result and the stream's status must be good, so a write error the stream
    // records still returns false.
    return png.writeImageToStream (image, out) && out.getStatus().wasOk();
}

float softEdge (float signedDistance, float sigma)
{
    // This is the Gaussian's cumulative curve evaluated at -distance: distance 0 gives 0.5, -sigma
    // about 0.84, +sigma about 0.16.
    return 0.5f * std::erfc (signedDistance / (sigma * std::sqrt (2.0f)));
}

float roundedRectDistance (juce::Point<float> p, juce::Rectangle<float> box, float corner)
{
    const auto c = box.getCentre();
    // The point is folded into one quadrant about the centre, and qx, qy measure how far it lies
    // past the box shrunk by the corner radius; for a box 100 wide with corner 10, a point 60
    // right of centre gives qx = 60 - 40 = 20.
    const float qx = std::abs (p.x - c.x) - (box.getWidth() * 0.5f - corner);
    const float qy = std::abs (p.y - c.y) - (box.getHeight() * 0.5f - corner);
    const float outside = std::hypot (std::max (qx, 0.0f), std::max (qy, 0.0f));
    // Inside the shrunk box the larger negative q gives the depth, and subtracting corner grows
    // the shape back out by the radius. At the centre of a 100 x 100 box with corner 10, qx = qy =
    // -40, so the result is -40 - 10 = -50.
    return outside + std::min (std::max (qx, qy), 0.0f) - corner;
}

juce::Image makeSoftShade (int width, int height, juce::Colour colour, float maxAlpha,
                           const std::function<float (float x, float y)>& coverage)
{
    auto image = makeCanvas (width, height, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Coverage is sampled at the pixel's centre, and the product is clamped because
            // maxAlpha times coverage can leave 0 … 1.
            const float a = juce::jlimit (0.0f, 1.0f, maxAlpha * coverage ((float) x + 0.5f, (float) y + 0.5f));
            pixels.setPixelColour (x, y, colour.withAlpha (a));
        }
    return image;
}

void drawStrip (juce::Image& strip, int frameSize, int frameCount,
                const std::function<void (juce::Graphics&, int frame)>& drawFrame)
{
    juce::Graphics g (strip);
    for (int frame = 0; frame < frameCount; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The clip is set before the origin moves, so each frame draws in local coordinates 0 …
        // frameSize and cannot spill into its neighbours. Restoring the saved state each pass
        // stops the next clip from intersecting this one and ending up empty.
        g.reduceClipRegion (0, frame * frameSize, frameSize, frameSize);
        g.setOrigin (0, frame * frameSize);
        drawFrame (g, frame);
    }
}

void addGrain (juce::Image& image, juce::Rectangle<int> area, float amount, juce::int64 seed,
               float streakLength)
{
    // Grain is a low-pass filtered noise along each row: streaks of brushed metal
    // for long lengths, a paint or paper tooth for short ones. Each row's own
    // offset keeps the streaks from lining up.
    juce::Random random (seed);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    // keep is a one-pole low-pass coefficient: streakLength 10 gives 0.9, and any length up to 1
    // gives 0, which is unfiltered noise.
    const float keep = streakLength > 1.0f ? 1.0f - 1.0f / streakLength : 0.0f;
    // The filter cuts the noise's level by sqrt((1 - keep) / (1 + keep)), and this gain undoes
    // that. With keep 0.9 it is about 4.36.
    const float gain = std::sqrt ((1.0f + keep) / (1.0f - keep + 1.0e-6f));
    // Clipping the area to the image keeps every pixel access inside the bitmap.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Each row is offset as a whole by up to ±0.3 × amount levels.
        const float rowOffset = (random.nextFloat() - 0.5f) * amount * 0.6f;
        // Run the filter in before the row starts, so its left end is no brighter than the rest.
        float smooth = 0.0f;
        for (int k = 0; k < (int) (3.0f * streakLength); ++k)
            smooth = keep * smooth + (1.0f - keep) * (random.nextFloat() - 0.5f) * 2.0f;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The random draw comes before the alpha test, so the noise along a row does not
            // depend on which pixels are transparent.
            smooth = keep * smooth + (1.0f - keep) * (random.nextFloat() - 0.5f) * 2.0f;
            const float delta = rowOffset + smooth * gain * amount * 0.5f;
            const auto c = pixels.getPixelColour (x, y);
            if (c.getAlpha() == 0)
                continue;
            // The same shift goes to all three colour channels, rounded and clamped to 0 … 255;
            // alpha is kept.
            auto shift = [delta] (juce::uint8 v)
            { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v + delta)); };
            pixels.setPixelColour (x, y, juce::Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue()), c.getAlpha()));
        }
    }
}

juce::ColourGradient radialFade (juce::Point<float> centre, float radius, juce::Colour colour)
{
    // A radial gradient takes its radius from the second point, here radius units to the right of
    // the centre.
    juce::ColourGradient gradient (colour, centre, colour.withAlpha (0.0f), centre.translated (radius, 0.0f),
                                   true);
    // The stop at 45 % alpha halfway out makes the fade fall faster than a straight line.
    gradient.addColour (0.5, colour.withMultipliedAlpha (0.45f));
    return gradient;
}

void strokeLitRing (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness,
                    juce::Colour top, juce::Colour bottom)
{
    juce::ColourGradient gradient (top, centre.translated (0.0f, -radius), bottom,
                                   centre.translated (0.0f, radius), false);
    // The middle stop is a faint blend of the two colours, so the ring's sides, midway down, stay
    // dim.
    gradient.addColour (0.5, top.interpolatedWith (bottom, 0.5f).withMultipliedAlpha (0.3f));
    g.setGradientFill (gradient);
    g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), thickness);
}

Typefaces loadTypefaces (const juce::File& resourceFolder)
{
    // A file that is missing or cannot be read gives a null typeface rather than an error.
    auto load = [&resourceFolder] (const char* name) -> juce::Typeface::Ptr
    {
        juce::MemoryBlock data;
        if (! resourceFolder.getChildFile (name).loadFileAsData (data))
            return {};
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    };
    return {load ("lato_bold.ttf"), load ("lato_regular.ttf")};
}
} // namespace zolvan::art
