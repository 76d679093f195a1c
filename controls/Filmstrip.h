#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <mutex>

namespace zolvan
{
/** The process-wide cache of decoded embedded images, keyed by file name. A name that no
    entry has, or data that does not decode, is remembered as a null image. */
struct FilmstripCacheImpl
{
    std::map<juce::String, juce::Image> images;
    std::mutex mutex;
};

/** The live cache; the first caller after the last holder has gone gets a new, empty one.
    Safe from any thread. */
std::shared_ptr<FilmstripCacheImpl> getSharedFilmstripCache();

/** The decoded embedded image with that file name (decoded once per cache), or a null image. */
juce::Image getCachedImage (const juce::String& fileName);

/** An image of equal frames stacked vertically, drawn one frame at a time. Owned by one widget
    and used on the message thread only. */
struct Filmstrip
{
    juce::Image image;
    int frameCount = 1;
    int frameHeight = 0;
    std::shared_ptr<FilmstripCacheImpl> cache = getSharedFilmstripCache();
    juce::Image cachedFrame;
    int cachedFrameIndex = -1;
};

/** Points the strip at the embedded image `fileName` split into `frames` frames (at least one).
    False when the image is missing or lower than the frame count. */
bool loadFilmstrip (Filmstrip& strip, const juce::String& fileName, int frames);

/** Draws the frame for `value` (0 first, 1 last, clamped) into the square of side
    min (width, height) x scale centred in `bounds`. Draws nothing for an unloaded strip. */
void drawFilmstripFrame (Filmstrip& strip, juce::Graphics& g, juce::Rectangle<float> bounds, float value, float scale);

/** Draws frame `frameIndex` stretched into `area`; the frame is cut out only when it changes. */
void drawFilmstripFrameAt (Filmstrip& strip, juce::Graphics& g, juce::Rectangle<float> area, int frameIndex, float opacity);
} // namespace zolvan
