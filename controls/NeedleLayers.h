#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zolvan
{
/** One soft layer that follows the needle (its cast shadow or its glow), rendered from
    an analytic blur model along a straight needle. Lengths are in the meter's logical units. */
struct NeedleLayerStyle
{
    bool enabled = false;
    /** Layer length is the needle length times this; also scales the anchor's distance from the window centre. */
    float lengthScale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    /** Width of the core across the needle. */
    float width = 2.0f;
    /** Blur radius at the pivot end and at the far end, interpolated along the length. */
    float blurStart = 0.5f;
    float blurEnd = 1.0f;
    /** Opacity before the fade. */
    float intensity = 0.0f;
    /** Distances along the needle between which the layer fades out (raised cosine). */
    float fadeStart = 0.0f;
    float fadeEnd = 60.0f;
    bool onlyWhenPowered = true;
    /** Its alpha is replaced by the computed coverage. */
    juce::Colour colour{0xff000000};
    /** Exponential fall-off outside the core instead of a blurred core; doubles the margin. */
    bool exponentialProfile = false;
};

struct GradientStop
{
    float position = 0.0f;
    juce::Colour colour;
};

/** A rendered layer, valid for one device scale (within 0.01) and one layer length. */
struct CachedLayer
{
    juce::Image softwareImage;
    /** A native-type copy, made on demand for renderers other than the software one. */
    juce::Image nativeImage;
    float renderedScale = 0.0f;
    float renderedLength = 0.0f;

    void clear()
    {
        *this = {};
    }
};

/** The geometry of a layer image: margin p and half height hh in logical units. */
struct NeedleLayerExtent
{
    float margin = 0.0f;
    float halfHeight = 0.0f;
};

NeedleLayerExtent getNeedleLayerExtent (const NeedleLayerStyle& layer);

/** The layer's length in logical units; never below 0.001, so a needle of no length
    still gives finite coverage. */
float getNeedleLayerLength (const NeedleLayerStyle& layer, float needleLength);

/** Renders the layer lying along +x, its start at (margin, halfHeight), as premultiplied
    ARGB pixels of the software image type at the given device scale. */
juce::Image renderNeedleLayerImage (const NeedleLayerStyle& layer, float needleLength, float scale);

/** True when g draws through the framework's software renderer. Every branch that
    differs between renderers asks this one function, so both can be driven in tests. */
bool isSoftwareRenderer (juce::Graphics& g);

/** While alive, isSoftwareRenderer reports false, so that the path a GPU renderer takes
    (native-type images) runs on the software renderer. For tests. */
class ScopedNativeRendererEmulation
{
public:
    ScopedNativeRendererEmulation();
    ~ScopedNativeRendererEmulation();

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedNativeRendererEmulation)
};
} // namespace zolvan
