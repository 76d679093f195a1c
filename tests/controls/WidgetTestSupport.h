#pragma once

#include "support/GuiTestSupport.h"

#include <functional>

namespace zolvan::test
{
/** A cleared ARGB image of the given logical size at a device scale, painted by fn. */
inline juce::Image paintInto (int width, int height, float scale, const std::function<void (juce::Graphics&)>& fn)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float) width * scale)),
                       juce::jmax (1, juce::roundToInt ((float) height * scale)),
                       true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    fn (g);
    return image;
}

/** The component's own paint, without its children, into an image of its size. */
inline juce::Image paintComponent (juce::Component& c, float scale = 1.0f)
{
    return paintInto (c.getWidth(), c.getHeight(), scale, [&c] (juce::Graphics& g)
                      { c.paint (g); });
}

/** Number of pixels in area within tolerance of colour in every channel. */
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    auto count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;
    return count;
}
} // namespace zolvan::test
