#include "controls/NeedleLayers.h"
#include "controls/OstrellVU.h"

#include "controls/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zolvan;

using zolvan::test::countDifferentPixels;
using zolvan::test::paintInto;

namespace
{
NeedleLayerStyle shadowStyle()
{
    NeedleLayerStyle layer;
    layer.enabled = true;
    layer.width = 2.0f;
    layer.blurStart = 0.5f;
    layer.blurEnd = 1.0f;
    layer.intensity = 0.8f;
    layer.fadeStart = 20.0f;
    layer.fadeEnd = 60.0f;
    return layer;
}

int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

int maxAlphaInColumn (const juce::Image& image, int x)
{
    auto best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        best = juce::jmax (best, alphaAt (image, x, y));
    return best;
}
} // namespace

TEST (NeedleLayers, ImageSizeFollowsLengthMarginAndScale)
{
    struct Case
    {
        bool exponential;
        float needleLength, lengthScale, scale;
        int width, height;
    };
    // Margin 3 (or 6) x max blur + 1; half height = width / 2 + margin.
    const Case cases[] = {
        {false, 50.0f, 1.0f, 1.0f, 58, 10}, // p 4, hh 5
        {false, 50.0f, 1.0f, 2.0f, 116, 20},
        {false, 50.0f, 1.5f, 1.0f, 83, 10},
        {true, 50.0f, 1.0f, 1.0f, 64, 16}, // p 7, hh 8
        {false, 0.0f, 1.0f, 1.0f, 9, 10},  // length floored at 0.001
        {false, 0.0f, 1.0f, 0.1f, 4, 4},
    };

    for (const auto& c : cases)
    {
        auto layer = shadowStyle();
        layer.exponentialProfile = c.exponential;
        layer.lengthScale = c.lengthScale;
        const auto image = renderNeedleLayerImage (layer, c.needleLength, c.scale);
        EXPECT_EQ (image.getWidth(), c.width) << c.needleLength << " " << c.scale;
        EXPECT_EQ (image.getHeight(), c.height) << c.needleLength << " " << c.scale;
    }
}

TEST (NeedleLayers, RowsAreSymmetricAboutTheCentreLine)
{
    for (const auto exponential : {false, true})
    {
        auto layer = shadowStyle();
        layer.exponentialProfile = exponential;
        const auto image = renderNeedleLayerImage (layer, 50.0f, 2.0f);
        const auto h = image.getHeight();

        auto peak = 0;
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < image.getWidth(); x += 3)
            {
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), image.getPixelAt (x, h - 1 - y).getARGB()) << exponential << " " << x << "," << y;
                peak = juce::jmax (peak, alphaAt (image, x, y));
            }
        EXPECT_GT (peak, 100) << exponential;
    }
}

TEST (NeedleLayers, FadesOutAlongTheNeedleAndKeepsSoftEnds)
{
    auto layer = shadowStyle();
    layer.blurStart = layer.blurEnd = 0.5f;
    const auto image = renderNeedleLayerImage (layer, 80.0f, 1.0f); // margin 2.5, so x = u + 2.5
    const auto column = [&image] (float u)
    { return maxAlphaInColumn (image, (int) (u + 2.5f)); };

    EXPECT_GT (column (10.0f), 150);
    EXPECT_GT (column (10.0f), column (40.0f));
    EXPECT_GT (column (40.0f), 0);
    EXPECT_EQ (column (65.0f), 0); // past fadeEnd
    // Before the layer's start and well inside it.
    EXPECT_EQ (maxAlphaInColumn (image, 0), 0);
    EXPECT_LT (column (0.0f), column (5.0f));
}

TEST (NeedleLayers, EqualFadeEndsCutHard)
{
    auto layer = shadowStyle();
    layer.fadeStart = layer.fadeEnd = 30.0f;
    layer.blurStart = layer.blurEnd = 0.5f;
    const auto image = renderNeedleLayerImage (layer, 80.0f, 1.0f);
    EXPECT_GT (maxAlphaInColumn (image, 2 + 29), 150);
    EXPECT_EQ (maxAlphaInColumn (image, 2 + 31), 0);
}

TEST (NeedleLayers, ZeroIntensityIsFullyTransparent)
{
    auto layer = shadowStyle();
    layer.intensity = 0.0f;
    const auto image = renderNeedleLayerImage (layer, 50.0f, 1.0f);
    EXPECT_EQ (countDifferentPixels (image, juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true)), 0);
}

TEST (NeedleLayers, PixelsArePremultipliedLayerColour)
{
    auto layer = shadowStyle();
    layer.colour = juce::Colour (0xfffafcff);
    layer.intensity = 1.0f;
    layer.width = 8.0f; // a core wide enough to be opaque
    layer.blurStart = layer.blurEnd = 0.5f;
    const auto image = renderNeedleLayerImage (layer, 50.0f, 1.0f);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    auto opaque = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
            const int a = p->getAlpha();
            if (a == 255)
            {
                ++opaque;
                EXPECT_EQ (p->getRed(), 0xfa);
                continue;
            }
            ASSERT_EQ (p->getRed(), (0xfa * a + 127) / 256);
            ASSERT_EQ (p->getBlue(), (0xff * a + 127) / 256);
        }
    EXPECT_GT (opaque, 0);
}

TEST (NeedleLayers, ANeedleOfNoLengthGivesFiniteCoverage)
{
    auto layer = shadowStyle();
    layer.intensity = 1.0f;
    const auto none = renderNeedleLayerImage (layer, 0.0f, 1.0f);
    const auto floored = renderNeedleLayerImage (layer, 0.0005f, 1.0f);
    EXPECT_EQ (countDifferentPixels (none, floored), 0);

    layer.lengthScale = 0.0f;
    const auto scaledAway = renderNeedleLayerImage (layer, 50.0f, 1.0f);
    EXPECT_EQ (scaledAway.getBounds(), none.getBounds());
}

TEST (NeedleLayers, CacheRendersAgainOnlyForANewScaleOrLength)
{
    OstrellVU meter;
    auto layer = shadowStyle();
    CachedLayer cache;
    const juce::Point<float> centre{50.0f, 40.0f};
    const juce::Point<float> pivot{50.0f, 90.0f};
    const auto draw = [&] (float scale, float length, float angle)
    { return paintInto (100, 100, scale, [&] (juce::Graphics& g)
                        { meter.renderNeedleLayer (g, layer, cache, centre, pivot, length, angle); }); };

    const auto first = draw (1.0f, 50.0f, 0.0f);
    auto pixels = cache.softwareImage.getPixelData();
    EXPECT_FLOAT_EQ (cache.renderedScale, 1.0f);
    EXPECT_FLOAT_EQ (cache.renderedLength, 50.0f);
    EXPECT_GT (countDifferentPixels (first, juce::Image (juce::Image::ARGB, 100, 100, true)), 20);

    // The angle only turns the transform.
    const auto turned = draw (1.0f, 50.0f, 0.5f);
    EXPECT_EQ (cache.softwareImage.getPixelData(), pixels);
    EXPECT_GT (countDifferentPixels (first, turned), 20);

    draw (1.005f, 50.0f, 0.0f);
    EXPECT_EQ (cache.softwareImage.getPixelData(), pixels);

    draw (2.0f, 50.0f, 0.0f);
    EXPECT_NE (cache.softwareImage.getPixelData(), pixels);
    EXPECT_EQ (cache.softwareImage.getHeight(), 20);
    pixels = cache.softwareImage.getPixelData();

    draw (2.0f, 40.0f, 0.0f);
    EXPECT_NE (cache.softwareImage.getPixelData(), pixels);

    // Scales below 1 render at 1.
    draw (0.5f, 40.0f, 0.0f);
    EXPECT_FLOAT_EQ (cache.renderedScale, 1.0f);
}

TEST (NeedleLayers, NativePathDrawsTheSamePixels)
{
    OstrellVU meter;
    auto layer = shadowStyle();
    CachedLayer cache;
    const auto draw = [&]
    { return paintInto (100, 100, 1.0f, [&] (juce::Graphics& g)
                        { meter.renderNeedleLayer (g, layer, cache, {50.0f, 40.0f}, {50.0f, 90.0f}, 50.0f, 0.3f); }); };

    const auto software = draw();
    EXPECT_FALSE (cache.nativeImage.isValid());

    const ScopedNativeRendererEmulation native;
    const auto emulated = draw();
    EXPECT_TRUE (cache.nativeImage.isValid());
    EXPECT_EQ (countDifferentPixels (software, emulated), 0);
}

TEST (NeedleLayers, ReloadingImagesDropsBothCaches)
{
    OstrellVU meter;
    meter.shadowCache.softwareImage = juce::Image (juce::Image::ARGB, 4, 4, true);
    meter.glowCache.renderedScale = 2.0f;
    meter.reloadImages();
    EXPECT_FALSE (meter.shadowCache.softwareImage.isValid());
    EXPECT_FLOAT_EQ (meter.glowCache.renderedScale, 0.0f);
}

TEST (Needle, UnpoweredGradientNeedleUsesItsUnpoweredColour)
{
    OstrellVU meter;
    meter.style.needleGradient = true;
    meter.style.needleGradientStops = {{0.0f, juce::Colour (0xffff0000)}, {1.0f, juce::Colour (0xffff0000)}};
    meter.style.needleUnpoweredColour = juce::Colour (0xff0000ff);
    const auto draw = [&meter]
    { return paintInto (20, 60, 1.0f, [&] (juce::Graphics& g)
                        { meter.drawNeedle (g, {10.0f, 55.0f}, {10.0f, 5.0f}); }); };

    EXPECT_EQ (draw().getPixelAt (10, 30).getARGB(), 0xffff0000u);
    meter.powered = false;
    EXPECT_EQ (draw().getPixelAt (10, 30).getARGB(), 0xff0000ffu);

    // Without stops the unpowered colour serves while powered too.
    meter.powered = true;
    meter.style.needleGradientStops.clear();
    EXPECT_EQ (draw().getPixelAt (10, 30).getARGB(), 0xff0000ffu);
}

TEST (Needle, TaperedNeedleIsWiderAtThePivot)
{
    OstrellVU meter;
    meter.style.taperedNeedle = true;
    meter.style.needleBaseWidth = 8.0f;
    meter.style.needleTipWidth = 2.0f;
    meter.style.needleColour = juce::Colours::white;
    const auto image = paintInto (40, 100, 1.0f, [&] (juce::Graphics& g)
                                  { meter.drawNeedle (g, {20.0f, 95.0f}, {20.0f, 5.0f}); });

    const auto widthAt = [&image] (int y)
    {
        auto n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return n;
    };
    EXPECT_GE (widthAt (90), 7);
    EXPECT_LE (widthAt (10), 3);

    // A needle of no length is a degenerate path, not a fault.
    paintInto (40, 100, 1.0f, [&] (juce::Graphics& g)
               { meter.drawNeedle (g, {20.0f, 50.0f}, {20.0f, 50.0f}); });
}
