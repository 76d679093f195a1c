/*
 * Implements OstrellVU, a needle meter that maps a dB value to a needle angle, eases the needle
 * towards its target on each advanceNeedle call and paints a bezel around a window drawn by
 * drawScale. When the style asks for a window layer, a bezel image is loaded and the window is
 * given by fractions, a WindowLayer child covering the window paints face, needle layers, needle
 * and bezel from images cached at device resolution, while the meter's own paint fills a cached
 * bezel. A 64-bit paint key packs image generation, mode, power and the angle's bits, so a repaint
 * is asked for only when something visible changed, and only strips along the old and new needle
 * when just the angle moved. isClipCoveredByChildren lets paint skip areas hidden under such a
 * child.
 */
#include "OstrellVU.h"

#include "Filmstrip.h"
#include "UiFonts.h"

#include <bit>
#include <cmath>

namespace zolvan
{
namespace
{
    constexpr float windowCorner = 5.0f;

    // 10^(3/20) - 0.1: the span of the VU law's linear amplitude from -20 dB to +3 dB.
    constexpr double vuAmplitudeSpan = 1.312538;

    // Angles closer than this are the same needle position on any screen.
    constexpr float settleAngle = 1.0f / 2048.0f;

    juce::Image loadNamedImage (const juce::String& fileName)
    {
        // An empty name gives an invalid image, which the rest of the code treats as no image.
        return fileName.isEmpty() ? juce::Image() : getCachedImage (fileName);
    }

    juce::Path roundedWindow (juce::Rectangle<float> window)
    {
        juce::Path path;
        path.addRoundedRectangle (window, windowCorner);
        return path;
    }
} // namespace

//==============================================================================
OstrellVU::OstrellVU()
{
    reloadImages();
}

OstrellVU::~OstrellVU() = default;

void OstrellVU::setCaption (const juce::String& newCaption)
{
    // The caption is drawn by drawScale, not the bezel, so it needs a repaint but no bezel-cache
    // invalidation.
    if (newCaption == caption)
        return;

    caption = newCaption;
    repaint();
}

void OstrellVU::setChannelLabel (const juce::String& newLabel)
{
    if (newLabel == channelLabel)
        return;

    channelLabel = newLabel;
    // The channel label is part of the cached bezel, so the cache must be redrawn.
    bezelCache.invalidate();
    repaint();
}

void OstrellVU::reloadImages()
{
    // Reads the file names from the current style, so a style change must be followed by this
    // call.
    faceOnImage = loadNamedImage (style.faceOnFile);
    faceOffImage = loadNamedImage (style.faceOffFile);
    bezelOnImage = loadNamedImage (style.bezelOnFile);
    bezelOffImage = loadNamedImage (style.bezelOffFile);
    imagesChanged();
}

void OstrellVU::imagesChanged()
{
    // Old layer images may not match the new style or images, so both caches are emptied.
    shadowCache.clear();
    glowCache.clear();
    // A new generation changes every paint key and the window layer's stored generation, which
    // forces its layers to be rebuilt.
    ++imageGeneration;

    // The window layer exists only with useWindowLayer, a valid bezel image and an explicit
    // window; otherwise any existing one is removed.
    if (! style.useWindowLayer || ! bezelOnImage.isValid() || style.windowLeft < 0.0f)
    {
        if (windowLayer != nullptr)
        {
            removeChildComponent (windowLayer.get());
            windowLayer.reset();
        }
        return;
    }

    if (windowLayer == nullptr)
    {
        // Created once and kept across later image changes.
        windowLayer = std::make_unique<WindowLayer> (*this);
        addAndMakeVisible (*windowLayer);
    }

    // A new style may move the window, so an existing layer is laid out again too.
    resized();
}

float OstrellVU::vuAngle (float dB) const
{
    const auto sweep = juce::degreesToRadians (style.sweepDegrees);
    const auto d = juce::jlimit (-20.0, 3.0, (double) dB);
    // The needle moves with linear amplitude: 10^(dB/20) - 0.1 as a fraction of the span, mapped
    // onto -sweep..+sweep. -20 dB gives -sweep, +3 dB gives +sweep, and 0 dB gives 0.9 / 1.312538
    // = 0.686, so about 16.7 degrees for a 45 degree sweep.
    return (float) ((std::pow (10.0, d / 20.0) - 0.1) / vuAmplitudeSpan * 2.0 * sweep - sweep);
}

float OstrellVU::needleAngle (float value) const
{
    // In VU mode the value is a level; otherwise it is an amount of gain reduction.
    if (vuMode)
        return vuAngle (juce::jlimit (-20.0f, 3.0f, value));

    if (style.grLinear)
    {
        const auto sweep = juce::degreesToRadians (style.sweepDegrees);
        return -sweep + 2.0f * sweep * juce::jlimit (0.0f, 1.0f, value / juce::jmax (style.grFullScaleDb, 0.001f));
    }

    // No reduction at the 0 dB mark, 20 dB or more at the left end.
    return vuAngle (-juce::jlimit (0.0f, 23.0f, value));
}

juce::uint64 OstrellVU::makePaintKey (juce::int32 generation, bool isVuMode, bool isPowered, float angle)
{
    // Low 32 bits hold the angle's float bits, bit 32 power, bit 33 VU mode, bits 34 up the
    // generation (its low 30 bits). The top 32 bits therefore compare everything except the angle.
    return ((juce::uint64) (juce::uint32) generation << 34) | ((juce::uint64) (isVuMode ? 1 : 0) << 33) | ((juce::uint64) (isPowered ? 1 : 0) << 32) | (juce::uint64) std::bit_cast<juce::uint32> (angle);
}

juce::uint64 OstrellVU::getPaintKey() const
{
    // Keys come from displayValue, the value drawn, not the target.
    return makePaintKey (imageGeneration, vuMode, powered, needleAngle (displayValue));
}

bool OstrellVU::advanceNeedle()
{
    // One-pole easing: with smoothing 0.25 and 8 dB to go, the value moves 2 dB this tick. Returns
    // whether a repaint was asked for.
    displayValue += (targetValue - displayValue) * smoothing;

    // The exponential approach never arrives; once the needle stands still on screen for
    // two ticks it is put exactly on its target, so the paint key stops changing.
    if (std::abs (needleAngle (targetValue) - needleAngle (displayValue)) < settleAngle)
    {
        // Capped at 2 so the counter cannot grow without bound while the needle rests.
        settleCount = juce::jmin (settleCount + 1, 2);
        if (settleCount >= 2)
            displayValue = targetValue;
    }
    else
    {
        settleCount = 0;
    }

    if (repaintOnlyOnChange)
    {
        const auto key = getPaintKey();
        // Nothing visible changed, so no repaint is asked for.
        if (key == lastPaintKey)
            return false;

        // When only the angle moved, the layer repaints where the needle was and where it
        // is: a strip along each of them, not the whole window.
        const auto previousKey = lastPaintKey;
        lastPaintKey = key;
        // Partial repaint only needs a layer, cached layers, a previous key other than all ones
        // (treated as no previous paint), and equal top halves, that is only the angle differing.
        if (windowLayer != nullptr && style.cachedLayers && previousKey != ~juce::uint64{} && (previousKey >> 32) == (key >> 32))
        {
            // The low 32 bits of each key are the angle's float bits.
            auto area = getNeedleArea (std::bit_cast<float> ((juce::uint32) previousKey));
            area.add (getNeedleArea (std::bit_cast<float> ((juce::uint32) key)));
            for (const auto& r : area)
                windowLayer->repaint (r);
            return true;
        }
    }

    // Anything else repaints all of the layer, or the whole meter when there is none.
    if (windowLayer != nullptr)
        windowLayer->repaint();
    else
        repaint();

    return true;
}

juce::RectangleList<int> OstrellVU::getNeedleArea (float angle) const
{
    juce::RectangleList<int> area;
    // The result is in the window layer's coordinates, so there is nothing to return without one.
    if (windowLayer == nullptr)
        return area;

    const auto window = getWindowRectangle();
    // pivotInWindow is false here as in WindowLayer::paint, so the strips follow the needle that
    // layer draws.
    const auto needle = getNeedleGeometry (window, false);
    const auto centre = window.getCentre();
    const auto layerBounds = windowLayer->getLocalBounds();
    const auto toLayer = -windowLayer->getPosition().toFloat();
    const juce::Point<float> direction (std::sin (angle), -std::cos (angle));

    // A strip from start to end, halfWidth to either side, as a few boxes along it, so that
    // a slanted strip does not take its whole bounding box. Two units to spare cover the
    // anti-aliased edges and the layer images' rounding up to whole pixels.
    const auto addStrip = [&] (juce::Point<float> start, juce::Point<float> end, float halfWidth)
    {
        constexpr int pieces = 4;
        for (int i = 0; i < pieces; ++i)
        {
            const auto a = start + (end - start) * ((float) i / (float) pieces);
            const auto b = start + (end - start) * ((float) (i + 1) / (float) pieces);
            // Each of the four boxes covers a quarter of the strip; a needle at 45 degrees thus
            // covers far less than its bounding box.
            const auto box = juce::Rectangle<float> (a, b).expanded (halfWidth + 2.0f) + toLayer;
            area.add (box.getSmallestIntegerContainer().getIntersection (layerBounds));
        }
    };

    // Half the widest of base width, tip width and the 2-unit line.
    addStrip (needle.pivot, needle.tipAt (angle), juce::jmax (style.needleBaseWidth, style.needleTipWidth, 2.0f) / 2.0f);

    for (const auto* layer : {&style.shadowLayer, &style.glowLayer})
    {
        if (! shouldDrawLayer (*layer))
            continue;
        // As renderNeedleLayer places it: the margin lies within the half height.
        const auto anchor = centre + (needle.pivot - centre) * layer->lengthScale + juce::Point<float> (layer->offsetX, layer->offsetY);
        // The half height already includes the blur margin, so it covers the soft edges.
        addStrip (anchor, anchor + direction * getNeedleLayerLength (*layer, needle.length), getNeedleLayerExtent (*layer).halfHeight);
    }

    return area;
}

bool OstrellVU::shouldDrawLayer (const NeedleLayerStyle& layer) const
{
    // onlyWhenPowered hides the layer while unpowered; a disabled layer is never drawn.
    return layer.enabled && (powered || ! layer.onlyWhenPowered);
}

const juce::Image& OstrellVU::getFaceImage() const
{
    // Falls back to the on image when no off image was loaded.
    return ! powered && faceOffImage.isValid() ? faceOffImage : faceOnImage;
}

const juce::Image& OstrellVU::getBezelImage() const
{
    return ! powered && bezelOffImage.isValid() ? bezelOffImage : bezelOnImage;
}

juce::Rectangle<float> OstrellVU::getInnerRectangle() const
{
    // A one-unit inset on every side, never negative.
    return {1.0f, 1.0f, juce::jmax (0.0f, (float) getWidth() - 2.0f), juce::jmax (0.0f, (float) getHeight() - 2.0f)};
}

juce::Rectangle<float> OstrellVU::getWindowRectangle() const
{
    const auto inner = getInnerRectangle();
    const auto e = inner.getWidth();
    const auto c = inner.getHeight();

    // Explicit fractions of the inner area: inner width 200 with windowLeft 0.1 and windowRight
    // 0.9 gives x = 21 and width 160.
    if (style.windowLeft >= 0.0f)
        return {1.0f + e * style.windowLeft,
                1.0f + c * style.windowTop,
                e * (style.windowRight - style.windowLeft),
                c * (style.windowBottom - style.windowTop)};

    const auto ix = e * style.windowInsetX;
    const auto iy = c * style.windowInsetY;
    // Otherwise an equal inset on both sides, never below zero size.
    return {1.0f + ix, 1.0f + iy, juce::jmax (0.0f, e - 2.0f * ix), juce::jmax (0.0f, c - 2.0f * iy)};
}

juce::Point<float> OstrellVU::NeedleGeometry::tipAt (float angle) const
{
    return {pivot.x + std::sin (angle) * length, pivot.y - std::cos (angle) * length};
}

OstrellVU::NeedleGeometry OstrellVU::getNeedleGeometry (juce::Rectangle<float> area, bool pivotInWindow) const
{
    // Pivot inside the window at pivotYFraction of its height; the needle is half the window width
    // times its scale.
    if (pivotInWindow)
        return {{area.getCentreX(), area.getY() + area.getHeight() * style.pivotYFraction},
                area.getWidth() / 2.0f * style.needleLengthScale};

    // The pivot sits below the window, hidden by the bezel, as on a real meter.
    const juce::Point<float> pivot{area.getCentreX(), area.getBottom() + 0.22f * area.getHeight()};
    // Example: window top 10, height 100: pivot at y = 132; needleInset 0.1 gives length 132 - 10
    // - 10 = 112, times needleLengthScale.
    return {pivot, (pivot.y - area.getY() - area.getHeight() * style.needleInset) * style.needleLengthScale};
}

void OstrellVU::resized()
{
    // Rounded outward to whole units, so the layer never covers less than the window.
    if (windowLayer != nullptr)
        windowLayer->setBounds (getWindowRectangle().getSmallestIntegerContainer());
}

void OstrellVU::paint (juce::Graphics& g)
{
    // Skips painting when the clip lies wholly under the window layer.
    if (style.skipCoveredPaint && windowLayer != nullptr && isClipCoveredByChildren (g, *this, {windowLayer.get()}))
        return;

    const auto inner = getInnerRectangle();
    const auto e = inner.getWidth();
    const auto c = inner.getHeight();

    if (bezelOnImage.isValid())
    {
        const auto paintBezel = [this, inner, e, c] (juce::Graphics& bg)
        {
            bg.drawImage (getBezelImage(), inner, juce::RectanglePlacement::stretchToFit);

            // The label is drawn only with an explicit window, 4 units below its bottom edge.
            if (channelLabel.isNotEmpty() && style.windowLeft >= 0.0f)
            {
                bg.setColour (juce::Colours::white.withAlpha ((juce::uint8) 235));
                bg.setFont (makeUiFont (9.0f, true));
                bg.drawText (channelLabel, juce::Rectangle<float> (1.0f, c * style.windowBottom + 4.0f, e, 12.0f), juce::Justification::centred, false);
            }
        };

        // Without a layer the scale is drawn first and the bezel over it, each paint; with one,
        // the key ignores angle and mode, so needle moves never redraw the bezel cache.
        if (windowLayer == nullptr)
        {
            drawScale (g, getWindowRectangle(), displayValue);
            paintBezel (g);
            return;
        }

        // With the needle in its own layer, what is painted here stands still: a
        // repaint around the window copies it.
        bezelCache.draw (g, *this, makePaintKey (imageGeneration, false, powered, 0.0f), paintBezel);
        return;
    }

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // Without a bezel image a bezel is drawn: a rounded gradient body with a light top edge and
    // dark bottom edge.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff33363c), inner.getY(), juce::Colour (0xff0b0d11), inner.getBottom()));
    g.fillRoundedRectangle (inner, 6.0f);

    g.setColour (juce::Colour (0x994a4e56));
    g.drawLine (7.0f, 1.7f, width - 7.0f, 1.7f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 153));
    g.drawLine (7.0f, height - 1.7f, width - 7.0f, height - 1.7f, 1.0f);

    // The recess is 5 units wider and taller than the window drawn at (8, 8), so it rims it by 2.5
    // on each side.
    const auto recessWidth = juce::jmax (0.0f, e - 14.0f) + 5.0f;
    const auto recessHeight = juce::jmax (0.0f, c - 14.0f) + 5.0f;
    g.setColour (juce::Colour (0xff050608));
    g.fillRoundedRectangle (5.5f, 5.5f, recessWidth, recessHeight, 4.2f);
    g.setColour (juce::Colour (0x8c2b2d33));
    g.drawRoundedRectangle (6.0f, 6.0f, juce::jmax (0.0f, recessWidth - 1.0f), juce::jmax (0.0f, recessHeight - 1.0f), 4.2f, 1.0f);

    drawScale (g, {8.0f, 8.0f, juce::jmax (0.0f, e - 14.0f), juce::jmax (0.0f, c - 14.0f)}, displayValue);
}

//==============================================================================
OstrellVU::WindowLayer::WindowLayer (OstrellVU& ownerToUse) :
    owner (ownerToUse)
{
    // The layer lets clicks through to the meter.
    setInterceptsMouseClicks (false, false);
}

OstrellVU::WindowLayer::~WindowLayer() = default;

void OstrellVU::WindowLayer::rebuildLayers (juce::Rectangle<int> pixelSize, float scale, bool software)
{
    // Images of the type the renderer uses, so drawing them needs no conversion.
    const auto type = software ? std::unique_ptr<juce::ImageType> (new juce::SoftwareImageType())
                               : std::unique_ptr<juce::ImageType> (new juce::NativeImageType());
    // The face covers the layer (black behind it), so it needs no alpha: drawing it copies pixels.
    faceLayer = juce::Image (juce::Image::RGB, pixelSize.getWidth(), pixelSize.getHeight(), true, *type);
    bezelLayer = juce::Image (juce::Image::ARGB, pixelSize.getWidth(), pixelSize.getHeight(), true, *type);
    cachedSoftware = software;
    cachedScale = scale;

    // The images live in layer space at device resolution: meter coordinates are moved to
    // the layer's origin and scaled while they are rendered, and drawn back at the origin.
    const auto toLayerPixels = juce::AffineTransform::translation (-getPosition().toFloat()).scaled (scale);
    const auto window = owner.getWindowRectangle();

    {
        juce::Graphics fg (faceLayer);
        fg.addTransform (toLayerPixels);
        // Black outside the rounded window corners, where the bezel covers it.
        fg.fillAll (juce::Colours::black);

        if (const auto& face = owner.getFaceImage(); face.isValid())
        {
            fg.reduceClipRegion (roundedWindow (window));
            fg.drawImage (face, window, juce::RectanglePlacement::stretchToFit);
        }
    }
    {
        juce::Graphics bg (bezelLayer);
        bg.addTransform (toLayerPixels);
        // The whole bezel is cached; its open window shows face and needle underneath.
        bg.drawImage (owner.getBezelImage(), owner.getInnerRectangle(), juce::RectanglePlacement::stretchToFit);
    }

    // Stored so paint can tell when power or images changed.
    cachedPowered = owner.powered;
    cachedImageGeneration = owner.imageGeneration;
}

void OstrellVU::WindowLayer::paint (juce::Graphics& g)
{
    const auto& meterStyle = owner.style;
    const auto toMeter = juce::AffineTransform::translation (-getPosition().toFloat());

    // Without cached layers everything is drawn directly on each paint, over black.
    if (! meterStyle.cachedLayers)
    {
        g.fillAll (juce::Colours::black);
        g.addTransform (toMeter);
        owner.drawScale (g, owner.getWindowRectangle(), owner.displayValue);
        g.drawImage (owner.getBezelImage(), owner.getInnerRectangle(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    // layerFollowsScale allows layers down to a quarter scale; otherwise they are never below
    // logical resolution.
    const auto scale = meterStyle.layerFollowsScale ? juce::jmax (0.25f, physical) : juce::jmax (1.0f, physical);
    const juce::Rectangle<int> pixelSize (juce::jmax (1, (int) std::ceil ((float) getWidth() * scale)),
                                          juce::jmax (1, (int) std::ceil ((float) getHeight() * scale)));
    const auto software = isSoftwareRenderer (g);

    // Rebuilds on a first paint, size change, power or image change, renderer change, or (when
    // following it) a scale change.
    if (! faceLayer.isValid() || faceLayer.getBounds() != pixelSize || cachedPowered != owner.powered || cachedImageGeneration != owner.imageGeneration || cachedSoftware != software || (meterStyle.layerFollowsScale && ! juce::exactlyEqual (cachedScale, scale)))
        rebuildLayers (pixelSize, scale, software);

    const auto toLogical = juce::AffineTransform::scale (1.0f / scale);
    {
        juce::Graphics::ScopedSaveState state (g);
        // The layers are at device resolution and drawn one to one, so low quality loses nothing.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (faceLayer, toLogical);
    }
    {
        juce::Graphics::ScopedSaveState outer (g);
        g.addTransform (toMeter);
        juce::Graphics::ScopedSaveState inner (g);

        const auto window = owner.getWindowRectangle();
        if (meterStyle.snapWindowClip)
        {
            const auto left = (int) std::ceil (window.getX());
            const auto top = (int) std::ceil (window.getY());
            g.reduceClipRegion (left, top, (int) std::floor (window.getRight()) - left, (int) std::floor (window.getBottom()) - top);
        }
        else
        {
            g.reduceClipRegion (roundedWindow (window));
        }

        const auto angle = owner.needleAngle (owner.displayValue);
        // pivotInWindow false matches getNeedleArea, so partial repaints cover what is drawn here.
        const auto needle = owner.getNeedleGeometry (window, false);
        const auto centre = window.getCentre();

        if (owner.shouldDrawLayer (meterStyle.shadowLayer))
            owner.renderNeedleLayer (g, meterStyle.shadowLayer, owner.shadowCache, centre, needle.pivot, needle.length, angle);
        if (owner.shouldDrawLayer (meterStyle.glowLayer))
            owner.renderNeedleLayer (g, meterStyle.glowLayer, owner.glowCache, centre, needle.pivot, needle.length, angle);

        owner.drawNeedle (g, needle.pivot, needle.tipAt (angle));
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // The bezel goes on last so it hides the needle's pivot end.
        g.drawImageTransformed (bezelLayer, toLogical);
    }
}

//==============================================================================
bool isClipCoveredByChildren (juce::Graphics& g, juce::Component& parent, const juce::Array<juce::Component*>& children)
{
    // True only when the whole clip lies under visible children whose edges fall on whole device
    // pixels; an empty clip or no children gives false.
    const auto clip = g.getClipBounds();
    if (clip.isEmpty() || children.isEmpty())
        return false;

    // Only whole device pixels can be covered exactly; a child edge inside a pixel leaves
    // part of that pixel to the parent.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto isWhole = [] (float v)
    { return std::abs (v - std::round (v)) <= 0.001f; };
    // A fractional scale splits pixels at child edges, so nothing counts as covered.
    if (! isWhole (scale))
        return false;

    // A child counts only if it and each ancestor up to parent are visible; one not inside parent
    // does not count.
    const auto isVisibleUpTo = [&parent] (const juce::Component* c)
    {
        for (; c != nullptr && c != &parent; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return c == &parent;
    };

    juce::RectangleList<int> uncovered (clip);

    for (auto* child : children)
    {
        if (child == nullptr || ! isVisibleUpTo (child))
            continue;

        const auto bounds = parent.getLocalArea (child, child->getLocalBounds().toFloat());
        if (! isWhole (bounds.getX() * scale) || ! isWhole (bounds.getY() * scale) || ! isWhole (bounds.getRight() * scale) || ! isWhole (bounds.getBottom() * scale))
            return false;

        // Rounded inward: x 10.5 at scale 2 passes the whole-pixel test, but coverage starts at
        // 11, so the column from 10 to 11 stays to the parent.
        const auto left = (int) std::ceil (bounds.getX());
        const auto top = (int) std::ceil (bounds.getY());
        const auto covered = juce::Rectangle<int>::leftTopRightBottom (left, top, (int) std::floor (bounds.getRight()), (int) std::floor (bounds.getBottom()));
        if (! covered.isEmpty())
            uncovered.subtract (covered);
    }

    // clipRegionIntersects tests the actual clip region, which may be smaller than its bounds.
    for (const auto& r : uncovered)
        if (g.clipRegionIntersects (r))
            return false;

    return true;
}
} // namespace zolvan
