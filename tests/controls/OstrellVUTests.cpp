#include "controls/OstrellVU.h"

#include "controls/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <bit>

using namespace zolvan;

using zolvan::test::countDifferentPixels;
using zolvan::test::paintComponent;
using zolvan::test::paintInto;

namespace
{
juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

/** The window's gain-reduction style with stand-in images, so that no art is needed. */
void installWindowStyle (OstrellVU& meter, bool cachedLayers)
{
    OstrellVU::Style style;
    style.windowLeft = 0.103041f;
    style.windowRight = 0.896959f;
    style.windowTop = 0.036364f;
    style.windowBottom = 0.718182f;
    style.needleLengthScale = 0.77f;
    style.sweepDegrees = 48.0f;
    style.grScale = true;
    style.grLinear = true;
    style.cachedLayers = cachedLayers;
    style.useWindowLayer = true;
    style.layerFollowsScale = true;
    style.snapWindowClip = true;
    style.skipCoveredPaint = true;
    style.taperedNeedle = true;
    style.needleColour = juce::Colour (0xfff0f0f4);
    style.shadowLayer.enabled = true;
    style.shadowLayer.intensity = 0.78f;
    style.shadowLayer.offsetY = -37.0f;
    style.shadowLayer.lengthScale = 1.4879f;
    meter.style = std::move (style);
    meter.faceOnImage = solidImage (40, 30, juce::Colour (0xff204060));
    meter.bezelOnImage = juce::Image (juce::Image::ARGB, 40, 30, true); // transparent: the window shows through
    meter.imagesChanged();
}

float sweepOf (const OstrellVU& meter)
{
    return juce::degreesToRadians (meter.style.sweepDegrees);
}
} // namespace

TEST (OstrellVU, VuLawPinsBothEndsAndPutsZeroAtItsMark)
{
    OstrellVU meter;
    meter.vuMode = true;
    const auto sweep = sweepOf (meter);

    const std::pair<float, float> cases[] = {
        {-20.0f, -1.0f},
        {-30.0f, -1.0f},
        {3.0f, 1.0f},
        {10.0f, 1.0f},
        {0.0f, 0.3714f},
    };
    for (const auto& [dB, fraction] : cases)
    {
        EXPECT_NEAR (meter.vuAngle (dB), fraction * sweep, 1e-4f * sweep) << dB;
        EXPECT_NEAR (meter.needleAngle (dB), fraction * sweep, 1e-4f * sweep) << dB;
    }
}

TEST (OstrellVU, GainReductionLaws)
{
    OstrellVU meter;
    const auto sweep = sweepOf (meter);

    // Without the linear law: the VU scale read backwards, pinned at 20 dB.
    EXPECT_NEAR (meter.needleAngle (0.0f), meter.vuAngle (0.0f), 1e-6f);
    EXPECT_NEAR (meter.needleAngle (10.0f), meter.vuAngle (-10.0f), 1e-6f);
    EXPECT_FLOAT_EQ (meter.needleAngle (25.0f), meter.needleAngle (20.0f));
    EXPECT_NEAR (meter.needleAngle (20.0f), -sweep, 1e-5f);
    EXPECT_FLOAT_EQ (meter.needleAngle (-5.0f), meter.needleAngle (0.0f));

    meter.style.grLinear = true;
    const std::pair<float, float> cases[] = {{0.0f, -1.0f}, {10.0f, 0.0f}, {20.0f, 1.0f}, {30.0f, 1.0f}, {-3.0f, -1.0f}, {5.0f, -0.5f}};
    for (const auto& [dB, fraction] : cases)
        EXPECT_NEAR (meter.needleAngle (dB), fraction * sweep, 1e-5f) << dB;

    // A full scale of 0 is read as 0.001 dB.
    meter.style.grFullScaleDb = 0.0f;
    EXPECT_NEAR (meter.needleAngle (0.0005f), 0.0f, 1e-5f);
    EXPECT_NEAR (meter.needleAngle (1.0f), sweep, 1e-5f);
}

TEST (OstrellVU, PaintKeyKeepsPowerModeAndGenerationForANeedleLeftOfZero)
{
    const auto angle = -0.8f;
    const auto base = OstrellVU::makePaintKey (7, false, true, angle);

    EXPECT_EQ (base & 0xffffffffu, std::bit_cast<juce::uint32> (angle));
    EXPECT_NE (base, OstrellVU::makePaintKey (7, false, false, angle));
    EXPECT_NE (base, OstrellVU::makePaintKey (7, true, true, angle));
    EXPECT_NE (base, OstrellVU::makePaintKey (8, false, true, angle));
    EXPECT_NE (base, OstrellVU::makePaintKey (7, false, true, -0.7f));
    EXPECT_EQ ((base >> 32) & 1u, 1u);
    EXPECT_EQ (base >> 34, 7u);
}

TEST (OstrellVU, TickRepaintsOnlyWhenThePaintKeyChanges)
{
    OstrellVU meter;
    meter.repaintOnlyOnChange = true;
    meter.targetValue = 12.0f; // left of the scale's zero mark

    EXPECT_TRUE (meter.advanceNeedle());
    for (int i = 0; i < 200 && meter.advanceNeedle(); ++i)
    {
    }
    EXPECT_FLOAT_EQ (meter.displayValue, meter.targetValue);
    EXPECT_FALSE (meter.advanceNeedle());
    EXPECT_LT (meter.needleAngle (meter.displayValue), 0.0f);

    // Bypass, VU mode and new images each change the key although the needle stands still.
    meter.powered = false;
    EXPECT_TRUE (meter.advanceNeedle());
    EXPECT_FALSE (meter.advanceNeedle());
    meter.vuMode = true;
    EXPECT_TRUE (meter.advanceNeedle());
    meter.reloadImages();
    EXPECT_TRUE (meter.advanceNeedle());
    EXPECT_FALSE (meter.advanceNeedle());

    meter.repaintOnlyOnChange = false;
    EXPECT_TRUE (meter.advanceNeedle());
}

TEST (OstrellVU, DisplayValueApproachesByTheSmoothingFractionAndSettles)
{
    OstrellVU meter;
    meter.smoothing = 0.11f;
    meter.targetValue = 10.0f;
    meter.advanceNeedle();
    EXPECT_FLOAT_EQ (meter.displayValue, 1.1f);
    EXPECT_EQ (meter.settleCount, 0);

    auto ticks = 1;
    while (! juce::exactlyEqual (meter.displayValue, meter.targetValue) && ticks < 1000)
    {
        meter.advanceNeedle();
        ++ticks;
    }
    EXPECT_LT (ticks, 200);
    // Put on target on the second still tick, not the first.
    EXPECT_EQ (meter.settleCount, 2);

    meter.targetValue = 0.0f;
    meter.advanceNeedle();
    EXPECT_EQ (meter.settleCount, 0);
}

TEST (OstrellVU, CaptionAndLabelSettersStoreNewTextOnly)
{
    OstrellVU meter;
    EXPECT_EQ (meter.caption, "GR");
    meter.setCaption ({});
    EXPECT_TRUE (meter.caption.isEmpty());
    meter.setChannelLabel ("Left");
    EXPECT_EQ (meter.getChannelLabel(), "Left");
}

TEST (OstrellVU, DefaultStyleHasNoImagesAndPaintsItsDrawnBody)
{
    OstrellVU meter;
    meter.setSize (160, 110);
    EXPECT_FALSE (meter.bezelOnImage.isValid());
    EXPECT_EQ (meter.windowLayer, nullptr);
    EXPECT_EQ (meter.imageGeneration, 1);

    const auto image = paintComponent (meter);
    // The cream paper of the drawn face inside the dark body.
    const auto paper = image.getPixelAt (80, 20);
    EXPECT_GT (paper.getRed(), 200);
    EXPECT_GT (paper.getGreen(), 190);
    EXPECT_LT (image.getPixelAt (3, 55).getBrightness(), 0.3f);
}

TEST (OstrellVU, NeedleAtZeroAndAtFullScaleLightsDifferentPixels)
{
    OstrellVU meter;
    meter.setSize (160, 110);
    meter.style.grLinear = true;
    meter.style.grScale = true;

    meter.displayValue = 0.0f;
    const auto atZero = paintComponent (meter);
    meter.displayValue = 20.0f;
    const auto atFull = paintComponent (meter);

    ASSERT_GT (countDifferentPixels (atZero, atFull), 40);

    // The pixels that changed lie on the left half for one needle and the right half for the other.
    auto left = 0;
    auto right = 0;
    for (int y = 0; y < atZero.getHeight(); ++y)
        for (int x = 0; x < atZero.getWidth(); ++x)
            if (atZero.getPixelAt (x, y) != atFull.getPixelAt (x, y))
                (x < 80 ? left : right)++;
    EXPECT_GT (left, 15);
    EXPECT_GT (right, 15);
}

TEST (OstrellVU, WindowLayerFollowsTheStyleAndItsLayout)
{
    OstrellVU meter;
    meter.setSize (296, 110);
    installWindowStyle (meter, true);

    ASSERT_NE (meter.windowLayer, nullptr);
    EXPECT_EQ (meter.windowLayer->getParentComponent(), &meter);
    auto clicks = true;
    auto childClicks = true;
    meter.windowLayer->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ (meter.windowLayer->getBounds(), meter.getWindowRectangle().getSmallestIntegerContainer());

    // A new style on a meter that already has its layer lays the layer out again.
    auto* layer = meter.windowLayer.get();
    meter.style.windowTop = 0.2f;
    meter.imagesChanged();
    EXPECT_EQ (meter.windowLayer.get(), layer);
    EXPECT_EQ (meter.windowLayer->getBounds(), meter.getWindowRectangle().getSmallestIntegerContainer());

    meter.setSize (300, 120);
    EXPECT_EQ (meter.windowLayer->getBounds(), meter.getWindowRectangle().getSmallestIntegerContainer());

    // No bezel, no window rectangle or no request: no layer.
    meter.style.windowLeft = -1.0f;
    meter.imagesChanged();
    EXPECT_EQ (meter.windowLayer, nullptr);
    EXPECT_EQ (meter.getNumChildComponents(), 0);
}

TEST (OstrellVU, WindowLayerCachesItsImagesInLayerSpace)
{
    OstrellVU meter;
    meter.setSize (296, 110);
    installWindowStyle (meter, true);
    auto& layer = *meter.windowLayer;

    const auto first = paintComponent (layer);
    ASSERT_TRUE (layer.faceLayer.isValid());
    EXPECT_EQ (layer.faceLayer.getBounds(), layer.getLocalBounds());

    // The face fills the window, which the layer covers: no black border from a second offset.
    const auto faceColour = juce::Colour (0xff204060);
    EXPECT_EQ (first.getPixelAt (3, layer.getHeight() / 2).getARGB(), faceColour.getARGB());
    EXPECT_EQ (first.getPixelAt (layer.getWidth() - 4, layer.getHeight() / 2).getARGB(), faceColour.getARGB());
    // The needle is drawn over it.
    EXPECT_GT (countDifferentPixels (first, solidImage (layer.getWidth(), layer.getHeight(), faceColour)), 20);

    // Unchanged state: the cached images are reused.
    auto pixels = layer.faceLayer.getPixelData();
    paintComponent (layer);
    EXPECT_EQ (layer.faceLayer.getPixelData(), pixels);

    // Power, images and scale each rebuild them.
    meter.powered = false;
    paintComponent (layer);
    EXPECT_NE (layer.faceLayer.getPixelData(), pixels);
    pixels = layer.faceLayer.getPixelData();

    meter.imagesChanged();
    paintComponent (layer);
    EXPECT_NE (layer.faceLayer.getPixelData(), pixels);

    paintComponent (layer, 2.0f);
    EXPECT_EQ (layer.faceLayer.getWidth(), layer.getWidth() * 2);
    EXPECT_FLOAT_EQ (layer.cachedScale, 2.0f);
}

TEST (OstrellVU, WindowLayerTakesTheNativePathWhenTheRendererIsNotSoftware)
{
    OstrellVU meter;
    meter.setSize (296, 110);
    installWindowStyle (meter, true);
    meter.displayValue = 6.0f;
    auto& layer = *meter.windowLayer;

    const auto software = paintComponent (layer);
    EXPECT_TRUE (layer.cachedSoftware);
    EXPECT_FALSE (meter.shadowCache.nativeImage.isValid());

    const ScopedNativeRendererEmulation native;
    const auto emulated = paintComponent (layer);
    EXPECT_FALSE (layer.cachedSoftware);
    EXPECT_TRUE (meter.shadowCache.nativeImage.isValid());
    EXPECT_EQ (countDifferentPixels (software, emulated), 0);
}

TEST (OstrellVU, WithoutCachedLayersTheLayerDrawsTheScaleInMeterCoordinates)
{
    OstrellVU meter;
    meter.setSize (296, 110);
    installWindowStyle (meter, false);
    auto& layer = *meter.windowLayer;

    const auto withLegend = paintComponent (layer);
    meter.style.legendText = "X";
    EXPECT_GT (countDifferentPixels (withLegend, paintComponent (layer)), 0);

    // The face still fills the window from the layer's own origin.
    EXPECT_EQ (withLegend.getPixelAt (3, layer.getHeight() / 2).getARGB(), 0xff204060u);
}

TEST (OstrellVU, DrawScaleWithCachedLayersDrawsNoScaleOrLegends)
{
    OstrellVU meter;
    meter.setSize (160, 110);
    meter.style.cachedLayers = true;
    const juce::Rectangle<float> window{10.0f, 10.0f, 140.0f, 80.0f};
    const auto draw = [&meter, window]
    { return paintInto (160, 110, 1.0f, [&] (juce::Graphics& g)
                        { meter.drawScale (g, window, 5.0f); }); };

    const auto plain = draw();
    meter.style.legendText = "SOMETHING ELSE";
    meter.caption = "VU";
    meter.style.grScale = true;
    EXPECT_EQ (countDifferentPixels (plain, draw()), 0);

    meter.style.cachedLayers = false;
    const auto scaled = draw();
    EXPECT_GT (countDifferentPixels (plain, scaled), 100);
    meter.style.legendText = "RUVEX AUDIO";
    EXPECT_GT (countDifferentPixels (scaled, draw()), 0);
}

TEST (OstrellVU, EmptyOffNamesKeepTheOnImagesWhileUnpowered)
{
    OstrellVU meter;
    meter.setSize (160, 110);
    meter.faceOnImage = solidImage (10, 10, juce::Colour (0xff00ff00));
    meter.powered = false;
    const auto image = paintInto (160, 110, 1.0f, [&] (juce::Graphics& g)
                                  { meter.drawScale (g, {0.0f, 0.0f, 160.0f, 110.0f}, 0.0f); });
    EXPECT_EQ (image.getPixelAt (80, 50).getGreen(), 255);

    meter.faceOffImage = solidImage (10, 10, juce::Colour (0xffff0000));
    const auto off = paintInto (160, 110, 1.0f, [&] (juce::Graphics& g)
                                { meter.drawScale (g, {0.0f, 0.0f, 160.0f, 110.0f}, 0.0f); });
    EXPECT_EQ (off.getPixelAt (80, 50).getRed(), 255);
}

TEST (OstrellVU, CoveredRepaintsAreSkipped)
{
    OstrellVU meter;
    meter.setSize (296, 110);
    installWindowStyle (meter, true);
    const auto layerBounds = meter.windowLayer->getBounds();

    const auto paintClipped = [&meter] (juce::Rectangle<int> clip)
    {
        return paintInto (296, 110, 1.0f, [&] (juce::Graphics& g)
                          {
                              g.reduceClipRegion (clip);
                              meter.paint (g); });
    };

    const auto inside = paintClipped (layerBounds.reduced (4));
    const auto blank = juce::Image (juce::Image::ARGB, 296, 110, true);
    EXPECT_EQ (countDifferentPixels (inside, blank), 0);

    meter.setChannelLabel ("Left");
    const auto outside = paintClipped ({0, 70, 296, 40});
    EXPECT_GT (countDifferentPixels (outside, blank), 0);
}

TEST (OstrellVU, WithAWindowLayerTheBezelIsDrawnOnceAndCopied)
{
    OstrellVU meter;
    meter.setSize (296, 110);
    installWindowStyle (meter, true);
    meter.bezelOnImage = solidImage (40, 30, juce::Colour (0x80a0a0a0));
    meter.imagesChanged();
    const auto& cache = meter.bezelCache;

    const auto first = paintComponent (meter);
    paintComponent (meter);
    EXPECT_EQ (cache.getRenderCount(), 1);

    // A needle move changes nothing here.
    meter.displayValue = 12.0f;
    EXPECT_EQ (countDifferentPixels (paintComponent (meter), first), 0);
    EXPECT_EQ (cache.getRenderCount(), 1);

    meter.setChannelLabel ("Left");
    EXPECT_GT (countDifferentPixels (paintComponent (meter), first), 0);
    EXPECT_EQ (cache.getRenderCount(), 2);

    meter.powered = false;
    paintComponent (meter);
    EXPECT_EQ (cache.getRenderCount(), 3);

    meter.bezelOffImage = solidImage (40, 30, juce::Colour (0x80202020));
    meter.imagesChanged();
    paintComponent (meter);
    paintComponent (meter);
    EXPECT_EQ (cache.getRenderCount(), 4);
}

namespace
{
/** Stands in for a component's cached image to record what the component asks to repaint. */
struct RepaintRecorder : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        wholeLayer = true;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
    bool wholeLayer = false;
};
} // namespace

TEST (OstrellVU, ANeedleMoveRepaintsWhereTheNeedleWasAndWhereItIs)
{
    OstrellVU meter;
    meter.setSize (226, 168);
    installWindowStyle (meter, true);
    auto& glow = meter.style.glowLayer;
    glow.enabled = true;
    glow.width = 1.1f;
    glow.blurStart = glow.blurEnd = 1.0f;
    glow.intensity = 0.55f;
    glow.fadeStart = 60.0f;
    glow.fadeEnd = 130.0f;
    glow.colour = juce::Colour (0xfffafcff);
    glow.exponentialProfile = true;
    meter.style.shadowLayer.offsetX = 24.0f; // well apart from the needle, so it needs its own strip
    meter.imagesChanged();
    meter.repaintOnlyOnChange = true;
    meter.smoothing = 1.0f; // each tick lands on the target
    auto& layer = *meter.windowLayer;
    auto* recorder = new RepaintRecorder();
    layer.setCachedComponentImage (recorder);

    const auto scale = 1.25f; // the window's factor at its default size
    const auto layerArea = layer.getWidth() * layer.getHeight();
    const std::pair<float, float> moves[]{{0.0f, 0.4f}, {3.0f, 12.0f}, {12.0f, 11.6f}, {20.0f, 1.0f}, {9.0f, 10.0f}, {0.6f, 0.0f}};
    for (const auto& [from, to] : moves)
    {
        meter.targetValue = from;
        meter.advanceNeedle();
        const auto before = paintComponent (layer, scale);

        recorder->areas.clear();
        recorder->wholeLayer = false;
        meter.targetValue = to;
        ASSERT_TRUE (meter.advanceNeedle());
        const auto after = paintComponent (layer, scale);
        ASSERT_FALSE (recorder->wholeLayer);

        // Every pixel that changed lies in what was asked for.
        int changed = 0, missed = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    const juce::Rectangle<float> pixel ((float) x / scale, (float) y / scale, 1.0f / scale, 1.0f / scale);
                    auto inside = false;
                    for (const auto& r : recorder->areas)
                        inside = inside || r.toFloat().intersects (pixel);
                    missed += inside ? 0 : 1;
                }
        EXPECT_GT (changed, 0) << from << " to " << to;
        EXPECT_EQ (missed, 0) << from << " to " << to;

        // A small move leaves most of the window alone.
        int asked = 0;
        for (const auto& r : recorder->areas)
            asked += r.getWidth() * r.getHeight();
        if (std::abs (to - from) < 1.0f)
        {
            EXPECT_LT (asked, layerArea / 2) << from << " to " << to;
        }
    }

    // Anything but the angle repaints the whole layer.
    meter.powered = false;
    ASSERT_TRUE (meter.advanceNeedle());
    EXPECT_TRUE (recorder->wholeLayer);
}

TEST (IsClipCoveredByChildren, NeedsWholeDevicePixelsAndVisibleChildren)
{
    juce::Component parent;
    juce::Component child;
    parent.setBounds (0, 0, 100, 100);
    child.setBounds (10, 10, 50, 50);
    parent.addAndMakeVisible (child);

    const auto covered = [&] (juce::Rectangle<int> clip, float scale, juce::Array<juce::Component*> children)
    {
        auto result = false;
        paintInto (100, 100, scale, [&] (juce::Graphics& g)
                   {
                       g.reduceClipRegion (clip);
                       result = isClipCoveredByChildren (g, parent, children); });
        return result;
    };

    EXPECT_TRUE (covered ({20, 20, 10, 10}, 1.0f, {&child}));
    EXPECT_TRUE (covered ({10, 10, 50, 50}, 1.0f, {&child}));
    EXPECT_TRUE (covered ({20, 20, 10, 10}, 2.0f, {&child}));
    EXPECT_FALSE (covered ({0, 0, 100, 100}, 1.0f, {&child}));
    EXPECT_FALSE (covered ({5, 20, 10, 10}, 1.0f, {&child}));
    EXPECT_FALSE (covered ({20, 20, 10, 10}, 1.5f, {&child})); // fractional display scale
    EXPECT_FALSE (covered ({20, 20, 10, 10}, 1.0f, {}));

    child.setTransform (juce::AffineTransform::translation (0.5f, 0.0f));
    EXPECT_FALSE (covered ({20, 20, 10, 10}, 1.0f, {&child}));
    child.setTransform ({});

    child.setVisible (false);
    EXPECT_FALSE (covered ({20, 20, 10, 10}, 1.0f, {&child}));
}
