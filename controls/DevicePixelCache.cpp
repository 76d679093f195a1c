#include "DevicePixelCache.h"

#include <cmath>

namespace zolvan
{
namespace
{
    /** The renderer places images to 1/256 of a pixel; finer fractions are the same place. */
    float pixelFraction (float v)
    {
        const auto steps = std::round ((v - std::floor (v)) * 256.0f);
        return steps >= 256.0f ? 0.0f : steps / 256.0f;
    }
} // namespace

juce::Point<float> DevicePixelCache::getDeviceOrigin (juce::Graphics& g, const juce::Component& component)
{
    const auto* top = component.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&component, juce::Point<float>());
    const auto unit = top->getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f));
    const auto componentScale = unit.getDistanceFrom (origin);
    if (componentScale <= 0.0f)
        return {};

    // g maps the component's units to device pixels; the top-level window's units are
    // scaled by what remains of that after the component's own transforms.
    return origin * (g.getInternalContext().getPhysicalPixelScaleFactor() / componentScale);
}

void DevicePixelCache::draw (juce::Graphics& g, const juce::Component& component, juce::uint64 contentKey, const PaintFunction& paintContent)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (scale > 0.0f))
        return;

    const auto origin = getDeviceOrigin (g, component);
    const juce::Point<float> fraction (pixelFraction (origin.x), pixelFraction (origin.y));
    const auto bounds = component.getLocalBounds();

    if (image.isNull() || ! juce::exactlyEqual (scale, drawnScale) || fraction != drawnFraction || bounds != drawnBounds || contentKey != drawnKey)
    {
        const auto width = (int) std::ceil (fraction.x + (float) bounds.getWidth() * scale);
        const auto height = (int) std::ceil (fraction.y + (float) bounds.getHeight() * scale);
        if (width <= 0 || height <= 0)
        {
            invalidate();
            return;
        }

        // A fraction leaves the first row and column partly uncovered: they need alpha.
        const auto format = isOpaque && fraction.isOrigin() ? juce::Image::RGB : juce::Image::ARGB;
        if (image.getWidth() == width && image.getHeight() == height && image.getFormat() == format)
            image.clear (image.getBounds());
        else
            image = juce::Image (format, width, height, true);

        {
            juce::Graphics imageGraphics (image);
            imageGraphics.addTransform (juce::AffineTransform::scale (scale).translated (fraction));
            paintContent (imageGraphics);
        }

        drawnScale = scale;
        drawnFraction = fraction;
        drawnBounds = bounds;
        drawnKey = contentKey;
        ++renderCount;
    }

    // Back to device pixels, where the image lands on whole pixels: the renderer copies it.
    // It is copied in tiles, and only the tiles the repaint touches: the renderer meets a
    // repaint of many small areas (a needle's strips, a few meters) by cutting every gap
    // between them out of the whole image's outline, row by row, which for a window-sized
    // image costs more than the copy.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto toUser = juce::AffineTransform::translation (-fraction).scaled (1.0f / scale);
    const auto clipInImage = g.getClipBounds().toFloat().transformedBy (toUser.inverted()).getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = clipInImage.getY(); y < clipInImage.getBottom(); y += tileSize)
        for (int x = clipInImage.getX(); x < clipInImage.getRight(); x += tileSize)
        {
            const auto tile = juce::Rectangle<int> (x, y, tileSize, tileSize).getIntersection (clipInImage);
            const auto place = juce::AffineTransform::translation ((float) tile.getX(), (float) tile.getY()).followedBy (toUser);
            if (g.clipRegionIntersects (tile.toFloat().transformedBy (toUser).getSmallestIntegerContainer()))
                g.drawImageTransformed (image.getClippedImage (tile), place);
        }
}

void DevicePixelCache::invalidate()
{
    image = {};
    drawnScale = 0.0f;
}
} // namespace zolvan
