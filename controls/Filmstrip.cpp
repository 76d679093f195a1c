/*
 * Decodes embedded images once per shared cache and draws single frames of vertical filmstrips.
 * getCachedImage looks up a file name under the cache's mutex and decodes from the embedded table
 * on a miss. loadFilmstrip gives a strip its image and frame height. drawFilmstripFrame maps a
 * 0..1 value to a frame index, and drawFilmstripFrameAt copies that frame out and keeps it until
 * the index changes. Each Filmstrip holds the cache pointer, so the cache lives as long as any
 * strip.
 */
#include "Filmstrip.h"

#include "EmbeddedResources.h"
#include "SharedInstance.h"

#include <cmath>

namespace zolvan
{
std::shared_ptr<FilmstripCacheImpl> getSharedFilmstripCache()
{
    return getSharedInstance<FilmstripCacheImpl>();
}

juce::Image getCachedImage (const juce::String& fileName)
{
    // Holding the pointer keeps the cache alive until the lookup returns.
    const auto cache = getSharedFilmstripCache();
    const std::scoped_lock hold (cache->mutex);

    if (const auto found = cache->images.find (fileName); found != cache->images.end())
        return found->second;

    // Decoding happens under the lock, so two first requests for one image decode it once.
    juce::Image image;
    for (size_t i = 0; i < embeddedFileNames.size(); ++i)
    {
        // A name matching no file name leaves the image null.
        if (fileName != embeddedFileNames[i])
            continue;

        int size = 0;
        if (const auto* data = getResourceData (embeddedResourceNames[i], size); data != nullptr)
            image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        break;
    }

    // A null result is stored too, so a missing name is not searched or decoded again.
    cache->images.emplace (fileName, image);
    return image;
}

bool loadFilmstrip (Filmstrip& strip, const juce::String& fileName, int frames)
{
    strip.frameCount = juce::jmax (1, frames);
    strip.image = getCachedImage (fileName);
    // Integer division: 16 frames of a 2048-pixel-high image are 128 each, while an image 10 high
    // gives 0 and the load reports false.
    strip.frameHeight = strip.image.isValid() ? strip.image.getHeight() / strip.frameCount : 0;
    return strip.image.isValid() && strip.frameHeight > 0;
}

void drawFilmstripFrame (Filmstrip& strip, juce::Graphics& g, juce::Rectangle<float> bounds, float value, float scale)
{
    if (! strip.image.isValid() || strip.frameHeight <= 0)
        return;

    const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight()) * scale;
    const auto target = juce::Rectangle<float> (side, side).withCentre (bounds.getCentre());

    // Frames are 128 or 160 pixels and drawn at the widgets' sizes.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Flooring means only a value of 1 reaches the last frame: with 16 frames, 0.99 gives floor
    // (14.85) = 14.
    const auto frame = static_cast<int> (std::floor (static_cast<float> (strip.frameCount - 1) * juce::jlimit (0.0f, 1.0f, value)));
    drawFilmstripFrameAt (strip, g, target, frame, 1.0f);
}

void drawFilmstripFrameAt (Filmstrip& strip, juce::Graphics& g, juce::Rectangle<float> area, int frameIndex, float opacity)
{
    // cachedFrameIndex starts at -1, so the first draw always cuts a frame.
    if (frameIndex != strip.cachedFrameIndex)
    {
        // A copy of its own, so that repainting at an unchanged value touches no pixels of the strip.
        strip.cachedFrame = strip.image.getClippedImage ({0, frameIndex * strip.frameHeight, strip.image.getWidth(), strip.frameHeight}).createCopy();
        strip.cachedFrameIndex = frameIndex;
    }

    // The saved state keeps the opacity from reaching the caller's later drawing.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    // The origin is floored and the size rounded up to whole pixels before drawing.
    const auto x = static_cast<int> (std::floor (area.getX()));
    const auto y = static_cast<int> (std::floor (area.getY()));
    const auto w = static_cast<int> (std::ceil (area.getWidth()));
    const auto h = static_cast<int> (std::ceil (area.getHeight()));
    g.drawImageWithin (strip.cachedFrame, x, y, w, h, juce::RectanglePlacement::stretchToFit | juce::RectanglePlacement::centred);
}
} // namespace zolvan
