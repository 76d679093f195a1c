// The device-pixel cache against direct drawing: the copy must look like the drawing it
// replaces wherever the component sits on the device grid, and be drawn again exactly when
// what it was drawn for changes.
#include "controls/DevicePixelCache.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace zolvan
{
namespace
{
    /** Paints a resampled image, text and anti-aliased shapes, through the cache or directly. */
    struct Plate : public juce::Component
    {
        Plate()
        {
            art = juce::Image (juce::Image::ARGB, 37, 23, true);
            for (int y = 0; y < art.getHeight(); ++y)
                for (int x = 0; x < art.getWidth(); ++x)
                    art.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 11), (juce::uint8) ((x * y) & 0xff), (juce::uint8) (120 + x * 3)));
        }

        void paint (juce::Graphics& g) override
        {
            if (cached)
                cache.draw (g, *this, key, [this] (juce::Graphics& imageGraphics)
                            { paintContent (imageGraphics); });
            else
                paintContent (g);
        }

        void paintContent (juce::Graphics& g)
        {
            const auto bounds = getLocalBounds().toFloat();
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (art, bounds.reduced (3.0f), juce::RectanglePlacement::stretchToFit);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.drawEllipse (bounds.reduced (1.5f), 1.3f);
            g.setFont (juce::FontOptions (11.0f));
            g.drawText ("dB", bounds, juce::Justification::centred);
        }

        juce::Image art;
        DevicePixelCache cache;
        juce::uint64 key = 0;
        bool cached = true;
    };

    /** A plain backdrop with the plate under a scale transform, as the window holds its widgets. */
    struct Window : public juce::Component
    {
        explicit Window (float contentScale)
        {
            addAndMakeVisible (content);
            content.setBounds (0, 0, 480, 320);
            content.setTransform (juce::AffineTransform::scale (contentScale));
            content.addAndMakeVisible (plate);
            setSize (260, 160);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff30343a)); }

        juce::Component content;
        Plate plate;
    };
} // namespace

TEST (DevicePixelCache, CopyLooksLikeDirectDrawingAtEveryPlaceOnTheDeviceGrid)
{
    struct Case
    {
        float contentScale, displayScale;
        juce::Rectangle<int> bounds;
    };
    // Whole, half and quarter pixel origins; fractional and whole scales.
    const Case cases[]{{1.0f, 1.0f, {10, 10, 60, 40}}, {1.25f, 1.0f, {13, 7, 61, 43}}, {1.25f, 1.0f, {206, 102, 226, 168}}, {1.875f, 1.0f, {11, 9, 57, 37}}, {1.25f, 2.0f, {13, 7, 61, 43}}, {0.9375f, 1.5f, {17, 5, 50, 30}}};
    for (const auto& c : cases)
    {
        Window window (c.contentScale);
        window.setSize (600, 400);
        window.plate.setBounds (c.bounds);

        window.plate.cached = false;
        const auto direct = test::renderComponent (window, c.displayScale);
        window.plate.cached = true;
        const auto copied = test::renderComponent (window, c.displayScale);

        // Where the plate is see-through, compositing it in two steps may round a channel by a
        // step for each layer (here image, ring and text); a shift on the grid or a second
        // resampling would differ by far more.
        EXPECT_EQ (test::countDifferentPixels (direct, copied, 2), 0) << c.contentScale << " x " << c.displayScale << " at " << c.bounds.toString();
        EXPECT_EQ (window.plate.cache.getRenderCount(), 1);

        window.plate.setVisible (false);
        EXPECT_GT (test::countDifferentPixels (direct, test::renderComponent (window, c.displayScale), 1), 200) << "the plate draws";
    }
}

TEST (DevicePixelCache, DrawsAgainOnlyWhenWhatItWasDrawnForChanges)
{
    Window window (1.25f);
    auto& plate = window.plate;
    plate.setBounds (13, 7, 61, 43);
    const auto& cache = plate.cache;

    test::renderComponent (window);
    EXPECT_EQ (cache.getRenderCount(), 1);
    EXPECT_EQ (cache.getImage().getWidth(), (int) std::ceil (0.25f + 61.0f * 1.25f));

    // Repaints, whole or in part, copy.
    test::renderComponent (window);
    {
        juce::Image partial (juce::Image::ARGB, 260, 160, true);
        juce::Graphics g (partial);
        g.reduceClipRegion (20, 12, 10, 10);
        window.paintEntireComponent (g, true);
    }
    EXPECT_EQ (cache.getRenderCount(), 1);

    // Each change is followed by a paint at `scale`, then by one more with nothing changed.
    auto scale = 1.0f;
    const std::pair<const char*, std::function<void()>> changes[]{
        {"display scale", [&]
         { scale = 2.0f; }},
        {"content scale", [&]
         {
             window.content.setTransform (juce::AffineTransform::scale (1.5f));
             scale = 1.0f;
         }},
        {"place on the grid", [&]
         { plate.setTopLeftPosition (14, 7); }}, // 19.5 to 21 pixels
        {"size", [&]
         { plate.setSize (62, 43); }},
        {"content key", [&]
         { plate.key = 7; }},
        {"invalidate", [&]
         { plate.cache.invalidate(); }},
    };
    auto expected = 1;
    for (const auto& [name, change] : changes)
    {
        change();
        test::renderComponent (window, scale);
        EXPECT_EQ (cache.getRenderCount(), ++expected) << name;
        test::renderComponent (window, scale);
        EXPECT_EQ (cache.getRenderCount(), expected) << name << ", painted again unchanged";
    }

    // A move by whole device pixels keeps the image: two units are three pixels.
    plate.setTopLeftPosition (16, 7);
    test::renderComponent (window, scale);
    EXPECT_EQ (cache.getRenderCount(), expected);
}

TEST (DevicePixelCache, DeviceOriginFollowsTransformsAndTheDisplayScale)
{
    Window window (1.25f);
    window.plate.setBounds (13, 7, 61, 43);
    const auto originAt = [&window] (float displayScale)
    {
        juce::Point<float> origin;
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (displayScale));
        g.addTransform (juce::AffineTransform::scale (1.25f)); // as the window's content is painted
        origin = DevicePixelCache::getDeviceOrigin (g, window.plate);
        return origin;
    };
    EXPECT_FLOAT_EQ (originAt (1.0f).x, 16.25f);
    EXPECT_FLOAT_EQ (originAt (1.0f).y, 8.75f);
    EXPECT_FLOAT_EQ (originAt (2.0f).x, 32.5f);
    EXPECT_FLOAT_EQ (originAt (2.0f).y, 17.5f);
}
} // namespace zolvan
