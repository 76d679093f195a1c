/*
 * Exercises the filmstrip image cache and how filmstrips are cut into frames and drawn. The cache
 * is one instance handed to every caller and thread while any shared_ptr holds it, and a new,
 * empty one is built after the last holder lets go. The processor holds it too. Misses are kept as
 * invalid entries, and repeated lookups return the same pixel data. The helpers put images
 * straight into the cache under its mutex, so the tests do not depend on embedded art. They also
 * read back which frame a draw showed from the red channel of the drawing's centre.
 */
#include "controls/Filmstrip.h"
#include "processor/ZolvanProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zolvan
{
namespace
{
    /** A strip of `frames` square frames of `side` pixels, frame i filled opaque with red = i. */
    juce::Image makeNumberedStrip (int frames, int side)
    {
        // The image starts clear. Frame i gets red = i, so a drawn pixel's red value names its
        // frame; 150 frames fit because red runs to 255.
        juce::Image strip (juce::Image::ARGB, side, frames * side, true);
        juce::Graphics g (strip);
        for (int i = 0; i < frames; ++i)
        {
            g.setColour (juce::Colour (static_cast<juce::uint8> (i), 40, 200));
            g.fillRect (0, i * side, side, side);
        }
        return strip;
    }

    /** Puts `image` into the live cache under `name`, as if it had been decoded from the table. */
    void putInCache (FilmstripCacheImpl& cache, const juce::String& name, const juce::Image& image)
    {
        // The cache is shared across threads, so its map is only touched with its mutex held.
        const std::scoped_lock hold (cache.mutex);
        cache.images[name] = image;
    }

    /** The frame a draw of `value` shows, read from the centre of the drawing. */
    int frameShownFor (Filmstrip& strip, float value)
    {
        juce::Image target (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (target);
        drawFilmstripFrame (strip, g, {0.0f, 0.0f, 40.0f, 40.0f}, value, 1.0f);
        const auto centre = target.getPixelAt (20, 20);
        // A centre that is not fully opaque means nothing was drawn, which reads as -1.
        return centre.getAlpha() == 255 ? centre.getRed() : -1;
    }
} // namespace

TEST (FilmstripCache, OneInstanceWhileHeldThenAFreshOne)
{
    // A weak_ptr watches the first cache without keeping it alive.
    std::weak_ptr<FilmstripCacheImpl> first;
    {
        auto a = getSharedFilmstripCache();
        auto b = getSharedFilmstripCache();
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (a, b);
        putInCache (*a, "marker", juce::Image (juce::Image::ARGB, 1, 1, true));
        first = a;
    }

    // Once a and b are gone, no holder is left, so the cache was destroyed and the next call
    // builds an empty one without the marker.
    EXPECT_TRUE (first.expired());
    const auto fresh = getSharedFilmstripCache();
    const std::scoped_lock hold (fresh->mutex);
    EXPECT_TRUE (fresh->images.empty());
}

TEST (FilmstripCache, SameInstanceFromEveryThread)
{
    // Holding the cache here keeps it alive, so each of the eight threads must receive this same
    // instance.
    const auto held = getSharedFilmstripCache();
    std::vector<std::shared_ptr<FilmstripCacheImpl>> seen (8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back ([&slot]
                              { slot = getSharedFilmstripCache(); });
    for (auto& t : threads)
        t.join();

    for (const auto& cache : seen)
        EXPECT_EQ (cache, held);
}

TEST (FilmstripCache, ProcessorKeepsDecodedImagesAlive)
{
    std::weak_ptr<FilmstripCacheImpl> cacheOfProcessor;
    {
        ZolvanProcessor processor;
        // The temporary shared_ptr from this call is dropped at once. Finding the marker
        // afterwards shows the processor holds the cache.
        putInCache (*getSharedFilmstripCache(), "marker", juce::Image (juce::Image::ARGB, 1, 1, true));

        const auto again = getSharedFilmstripCache();
        const std::scoped_lock hold (again->mutex);
        EXPECT_EQ (again->images.count ("marker"), 1u);
        cacheOfProcessor = again;
    }
    // With the processor and the test's own pointer gone, the cache is freed.
    EXPECT_TRUE (cacheOfProcessor.expired());
}

TEST (FilmstripCache, DecodesEachFileOnceAndRemembersMisses)
{
    const auto cache = getSharedFilmstripCache();

    // A miss is stored as an invalid image under the requested name rather than left absent.
    const auto unknown = getCachedImage ("no_such_file.png");
    EXPECT_FALSE (unknown.isValid());
    {
        const std::scoped_lock hold (cache->mutex);
        ASSERT_EQ (cache->images.count ("no_such_file.png"), 1u);
        EXPECT_FALSE (cache->images.at ("no_such_file.png").isValid());
    }

    // The resource name and a differently cased file name are not file names of the table.
    EXPECT_FALSE (getCachedImage ("brumel_screw_hex_png").isValid());
    // Lookups are exact and case-sensitive, so a capital letter misses.
    EXPECT_FALSE (getCachedImage ("Brumel_screw_hex.png").isValid());

    const auto first = getCachedImage ("brumel_screw_hex.png");
    const auto second = getCachedImage ("brumel_screw_hex.png");
    ASSERT_TRUE (first.isValid());
    // Equal pixel-data pointers show the second call returned the cached image instead of decoding
    // again.
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
}

TEST (Filmstrip, LoadSplitsTheStripIntoWholeFrames)
{
    const auto cache = getSharedFilmstripCache();
    putInCache (*cache, "twenty_rows", juce::Image (juce::Image::ARGB, 4, 20, true));

    struct Case
    {
        int requested, frameCount, frameHeight;
    };
    // The 20-row image is split with integer division: 7 frames give 2 rows each, and a frame
    // count of 0 or below becomes one frame of 20 rows. 21 frames give 0 rows, so the load fails
    // while frameCount still records 21.
    for (const auto c : {Case{7, 7, 2}, Case{0, 1, 20}, Case{-3, 1, 20}, Case{20, 20, 1}, Case{21, 21, 0}})
    {
        SCOPED_TRACE (c.requested);
        Filmstrip strip;
        EXPECT_EQ (loadFilmstrip (strip, "twenty_rows", c.requested), c.frameHeight > 0);
        EXPECT_EQ (strip.frameCount, c.frameCount);
        EXPECT_EQ (strip.frameHeight, c.frameHeight);
    }

    Filmstrip missing;
    EXPECT_FALSE (loadFilmstrip (missing, "no_such_file.png", 16));
    EXPECT_EQ (missing.frameHeight, 0);

    // An unloaded strip draws nothing.
    juce::Image target (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (target);
    // A strip with frameHeight 0 leaves the target fully transparent.
    drawFilmstripFrame (missing, g, {0.0f, 0.0f, 10.0f, 10.0f}, 0.5f, 1.0f);
    EXPECT_EQ (target.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (Filmstrip, ValueChoosesTheFrame)
{
    Filmstrip strip;
    putInCache (*strip.cache, "numbered", makeNumberedStrip (150, 4));
    ASSERT_TRUE (loadFilmstrip (strip, "numbered", 150));

    struct Case
    {
        float value;
        int frame;
    };
    // Values are clamped to 0..1, and the frame is value × 149 truncated: 0.5 gives 74.5, so frame
    // 74; 0.999 gives 148.85, so frame 148.
    for (const auto c : {Case{-0.3f, 0}, Case{0.0f, 0}, Case{0.5f, 74}, Case{1.0f, 149}, Case{1.7f, 149}, Case{0.999f, 148}})
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (frameShownFor (strip, c.value), c.frame);
        // The index of the last cut frame is kept alongside the drawing.
        EXPECT_EQ (strip.cachedFrameIndex, c.frame);
    }
}

TEST (Filmstrip, FrameIsDrawnInACentredSquare)
{
    Filmstrip strip;
    putInCache (*strip.cache, "numbered", makeNumberedStrip (150, 4));
    ASSERT_TRUE (loadFilmstrip (strip, "numbered", 150));

    // Bounds of 100 x 60 at scale 0.72: a square of side 43.2 centred on (50, 30), drawn into
    // the whole-pixel rectangle from (28, 8), 44 wide and high.
    juce::Image target (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (target);
        drawFilmstripFrame (strip, g, {0.0f, 0.0f, 100.0f, 60.0f}, 0.0f, 0.72f);
    }

    juce::Rectangle<int> painted;
    // Only pixels above half alpha count, so faint antialiased edges do not widen the measured
    // rectangle.
    for (int y = 0; y < target.getHeight(); ++y)
        for (int x = 0; x < target.getWidth(); ++x)
            if (target.getPixelAt (x, y).getAlpha() > 127)
                painted = painted.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : painted.getUnion ({x, y, 1, 1});

    EXPECT_EQ (painted, juce::Rectangle<int> (28, 8, 44, 44));
}

TEST (Filmstrip, RedrawingTheSameValueCutsNoNewFrame)
{
    Filmstrip strip;
    putInCache (*strip.cache, "numbered", makeNumberedStrip (150, 4));
    ASSERT_TRUE (loadFilmstrip (strip, "numbered", 150));

    // 0.25 × 149 = 37.25, so frame 37.
    ASSERT_EQ (frameShownFor (strip, 0.25f), 37);
    const auto firstCut = strip.cachedFrame.getPixelData();

    ASSERT_EQ (frameShownFor (strip, 0.25f), 37);
    // The same pixel data shows the second draw reused the frame already cut instead of cutting it
    // again.
    EXPECT_EQ (strip.cachedFrame.getPixelData(), firstCut);

    // The cut frame is a copy of its own, not a window into the shared strip.
    EXPECT_NE (firstCut, strip.image.getPixelData());

    // 0.75 × 149 = 111.75, so frame 111; a new frame forces a new cut.
    ASSERT_EQ (frameShownFor (strip, 0.75f), 111);
    EXPECT_NE (strip.cachedFrame.getPixelData(), firstCut);
}
} // namespace zolvan
