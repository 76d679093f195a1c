/*
 * Renders and draws the soft shadow and glow layers that follow a meter needle, and draws the
 * needle. renderNeedleLayerImage computes every pixel analytically: per column a blur radius, a
 * raised-cosine fade and Gaussian-softened ends, per pixel a profile across the needle, stored as
 * premultiplied ARGB. OstrellVU::renderNeedleLayer keeps one such image per layer in a
 * CachedLayer, renders it again only when device scale or layer length changes, and rotates it
 * into place with a transform on each paint. A file-wide counter lets tests make
 * isSoftwareRenderer report false.
 */
#include "NeedleLayers.h"

#include "OstrellVU.h"

#include <cmath>
#include <vector>

namespace zolvan
{
namespace
{
    // Counts live ScopedNativeRendererEmulation objects; each adds and removes one, so nested
    // scopes work.
    int nativeRendererEmulations = 0;

    // Rounding division by 256: channel 255 at alpha 128 gives (32640 + 127) / 256 = 127.
    juce::uint8 premultiply (int channel, int alpha)
    {
        return (juce::uint8) ((channel * alpha + 127) / 256);
    }
} // namespace

NeedleLayerExtent getNeedleLayerExtent (const NeedleLayerStyle& layer)
{
    // Three (or, for the long exponential tail, six) blur radii keep the soft edges inside the image.
    const auto margin = (layer.exponentialProfile ? 6.0f : 3.0f) * juce::jmax (layer.blurStart, layer.blurEnd) + 1.0f;
    return {margin, layer.width / 2.0f + margin};
}

float getNeedleLayerLength (const NeedleLayerStyle& layer, float needleLength)
{
    return juce::jmax (0.001f, needleLength * layer.lengthScale);
}

juce::Image renderNeedleLayerImage (const NeedleLayerStyle& layer, float needleLength, float scale)
{
    const auto length = getNeedleLayerLength (layer, needleLength);
    const auto [margin, halfHeight] = getNeedleLayerExtent (layer);
    // The image spans the length plus a margin at each end, in device pixels and at least 4:
    // length 50, margin 4 and scale 2 give ceil(58 * 2) = 116.
    const auto width = juce::jmax (4, (int) std::ceil ((2.0f * margin + length) * scale));
    const auto height = juce::jmax (4, (int) std::ceil (2.0f * halfHeight * scale));

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    // Floored so that fadeEnd at or below fadeStart turns the fade into a step instead of dividing
    // by zero.
    const auto range = juce::jmax (0.001f, layer.fadeEnd - layer.fadeStart);
    const auto halfWidth = layer.width / 2.0f;

    // Everything that depends only on the distance along the layer, once per column.
    struct Column
    {
        float sigma, k, opacity;
    };
    std::vector<Column> columns ((size_t) width);

    for (int i = 0; i < width; ++i)
    {
        // Distance along the layer in logical units, sampled at pixel centres: negative inside the
        // leading margin, above length in the trailing one.
        const auto u = ((float) i + 0.5f) / scale - margin;
        const auto t = juce::jlimit (0.0f, 1.0f, u / length);
        // Blur grows linearly from pivot end to far end; the 0.05 floor keeps k above zero, since
        // erf divides by it.
        const auto sigma = juce::jmax (0.05f, layer.blurStart + (layer.blurEnd - layer.blurStart) * t);
        const auto k = sigma * juce::MathConstants<float>::sqrt2;
        // The fade is measured along the needle (t times needleLength), not the scaled layer.
        // Example: intensity 0.8 and q = 0.5 give (1 + 0) * 0.8 / 2 = 0.4; q = 1 gives 0.
        const auto q = juce::jlimit (0.0f, 1.0f, (t * needleLength - layer.fadeStart) / range);
        const auto fade = juce::jmin (1.0f, (1.0f + std::cos (juce::MathConstants<float>::pi * q)) * layer.intensity / 2.0f);
        // Soft ends at 0 and at the layer's length: a box blurred by a Gaussian.
        const auto ends = (std::erf (u / k) - std::erf ((u - length) / k)) / 2.0f;
        columns[(size_t) i] = {sigma, k, fade * ends};
    }

    const auto red = (int) layer.colour.getRed();
    const auto green = (int) layer.colour.getGreen();
    const auto blue = (int) layer.colour.getBlue();

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int j = 0; j < height; ++j)
    {
        // Distance across the layer, 0 on its centre line.
        const auto v = ((float) j + 0.5f) / scale - halfHeight;

        for (int i = 0; i < width; ++i)
        {
            const auto& column = columns[(size_t) i];
            // Exponential: full inside the core, then falling by a factor e per sigma outside it.
            // Otherwise a core of the given width blurred by the column's Gaussian, near 1 in the
            // middle of a core much wider than sigma.
            const auto profile = layer.exponentialProfile
                                     ? (std::abs (v) <= halfWidth ? 1.0f : std::exp (-(std::abs (v) - halfWidth) / column.sigma))
                                     : (std::erf ((v + halfWidth) / column.k) - std::erf ((v - halfWidth) / column.k)) / 2.0f;
            const auto alpha = juce::jlimit (0, 255, (int) std::lround (column.opacity * 255.0f * profile));

            // PixelARGB stores premultiplied components, so colour channels are scaled by alpha;
            // at alpha 255 the colour is written as is, because premultiply(255, 255) would give
            // 254.
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (i, j));
            if (alpha == 255)
                pixel->setARGB (255, (juce::uint8) red, (juce::uint8) green, (juce::uint8) blue);
            else
                pixel->setARGB ((juce::uint8) alpha, premultiply (red, alpha), premultiply (green, alpha), premultiply (blue, alpha));
        }
    }

    return image;
}

bool isSoftwareRenderer (juce::Graphics& g)
{
    // While an emulation scope lives, the native-image path is taken even on the software
    // renderer.
    if (nativeRendererEmulations > 0)
        return false;

    return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
}

ScopedNativeRendererEmulation::ScopedNativeRendererEmulation()
{
    ++nativeRendererEmulations;
}

ScopedNativeRendererEmulation::~ScopedNativeRendererEmulation()
{
    --nativeRendererEmulations;
}

//==============================================================================
void OstrellVU::renderNeedleLayer (juce::Graphics& g,
                                   const NeedleLayerStyle& layer,
                                   CachedLayer& cache,
                                   juce::Point<float> centre,
                                   juce::Point<float> pivot,
                                   float needleLength,
                                   float angle)
{
    // At least 1, so a layer is never rendered below logical resolution.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto length = getNeedleLayerLength (layer, needleLength);
    const auto [margin, halfHeight] = getNeedleLayerExtent (layer);

    // The angle never invalidates a layer; it only turns the transform.
    if (! cache.softwareImage.isValid() || std::abs (cache.renderedScale - scale) > 0.01f || ! juce::exactlyEqual (cache.renderedLength, length))
    {
        // A scale within 0.01 reuses the image; the length must match exactly.
        cache.softwareImage = renderNeedleLayerImage (layer, needleLength, scale);
        cache.renderedScale = scale;
        cache.renderedLength = length;
        // The native copy came from the old software image, so it is dropped and made again below
        // when needed.
        cache.nativeImage = {};
    }

    const auto software = isSoftwareRenderer (g);
    // The conversion runs at most once per rendered software image.
    if (! software && ! cache.nativeImage.isValid())
        cache.nativeImage = juce::NativeImageType().convert (cache.softwareImage);

    // The pivot's distance from the window centre is scaled like the layer: lengthScale 0.9 pulls
    // the anchor 10% towards the centre, 1 leaves it on the pivot; the offsets then shift it.
    const auto anchor = centre + (pivot - centre) * layer.lengthScale + juce::Point<float> (layer.offsetX, layer.offsetY);
    // The direction from pivot to tip.
    const auto rotation = std::atan2 (-std::cos (angle), std::sin (angle));
    // Applied in order: image pixels to logical units, the layer's start (margin, halfHeight) to
    // the origin, the layer's +x turned onto the pivot-to-tip direction (atan2 of (sin, -cos) is
    // that vector's screen angle), then moved to the anchor.
    const auto transform = juce::AffineTransform::scale (1.0f / scale)
                               .translated (-margin, -halfHeight)
                               .rotated (rotation)
                               .translated (anchor);

    juce::Graphics::ScopedSaveState state (g);
    // snapWindowClip styles take medium resampling quality, others high.
    g.setImageResamplingQuality (style.snapWindowClip ? juce::Graphics::mediumResamplingQuality : juce::Graphics::highResamplingQuality);
    // Nothing is drawn when the clip is empty.
    if (! g.getClipBounds().isEmpty())
        g.drawImageTransformed (software ? cache.softwareImage : cache.nativeImage, transform);
}

// The shadow-only overload, using the shadow cache.
void OstrellVU::renderNeedleLayer (juce::Graphics& g, juce::Point<float> centre, juce::Point<float> pivot, float needleLength, float angle)
{
    renderNeedleLayer (g, style.shadowLayer, shadowCache, centre, pivot, needleLength, angle);
}

void OstrellVU::drawNeedle (juce::Graphics& g, juce::Point<float> pivot, juce::Point<float> tip) const
{
    // The plain needle colour, replaced below when the style asks for a gradient.
    g.setColour (style.needleColour);

    if (style.needleGradient)
    {
        const auto& stops = style.needleGradientStops;
        if (powered && ! stops.empty())
        {
            // The first and last stops are the colours at pivot and tip; with a single stop the
            // needle is one colour.
            juce::ColourGradient gradient (stops.front().colour, pivot, stops.back().colour, tip, false);
            // Only inner stops are added, since the ends are already set.
            for (size_t i = 1; i + 1 < stops.size(); ++i)
                gradient.addColour (stops[i].position, stops[i].colour);
            g.setGradientFill (gradient);
        }
        else
        {
            // While unpowered, or with no stops, a gradient needle takes the unpowered colour.
            g.setColour (style.needleUnpoweredColour);
        }
    }

    if (! style.taperedNeedle)
    {
        // An untapered needle is a 2-unit line.
        g.drawLine ({pivot, tip}, 2.0f);
        return;
    }

    const auto d = tip - pivot;
    // Floored so a tip on the pivot does not divide by zero; the normal is then the unit vector
    // across the needle.
    const auto length = juce::jmax (0.001f, d.getDistanceFromOrigin());
    const juce::Point<float> normal (-d.y / length, d.x / length);
    const auto base = normal * (style.needleBaseWidth / 2.0f);
    const auto end = normal * (style.needleTipWidth / 2.0f);

    // A quadrilateral, base width at the pivot narrowing to tip width at the tip.
    juce::Path needle;
    needle.startNewSubPath (pivot + base);
    needle.lineTo (tip + end);
    needle.lineTo (tip - end);
    needle.lineTo (pivot - base);
    needle.closeSubPath();
    g.fillPath (needle);
}
} // namespace zolvan
