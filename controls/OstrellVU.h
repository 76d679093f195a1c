#pragma once

#include "DevicePixelCache.h"
#include "NeedleLayers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zolvan
{
/** The analogue needle meter at the top of each channel panel: one value, a VU level or
    (as the window uses it) gain reduction in dB, shown by a needle over a scale. It has no
    timer: the owner writes the value, the power state and the labels and calls
    advanceNeedle on its tick. Message thread only.
*/
class OstrellVU : public juce::Component
{
public:
    /** Appearance. Fractions of the inner size are relative to the meter's bounds less one
        unit on each side. */
    struct Style
    {
        juce::String faceOnFile{"ostrell_vu_face.png"};
        /** Empty: the on image serves while unpowered too. */
        juce::String faceOffFile;
        juce::String bezelOnFile{"ostrell_vu_bezel.png"};
        juce::String bezelOffFile;
        /** Used when no window rectangle is set. */
        float windowInsetX = 0.046296f;
        float windowInsetY = 0.084746f;
        juce::Colour arcColour{0xff7a6b42};
        juce::Colour redColour{0xffb03030};
        juce::Colour markColour{0xff6b5a32};
        juce::Colour needleColour{0xffb03030};
        juce::String legendText{"RUVEX AUDIO"};
        juce::String subLegendText;
        /** windowLeft below 0 means no window rectangle. */
        float windowLeft = -1.0f;
        float windowRight = 1.0f;
        float windowTop = 0.0f;
        float windowBottom = 1.0f;
        bool pivotInWindow = false;
        /** Gap between needle tip and window top, as a fraction of the window height. */
        float needleInset = 0.21f;
        float needleLengthScale = 1.0f;
        /** The needle swings from -sweep to +sweep about vertical. */
        float sweepDegrees = 52.0f;
        float labelScale = 1.0f;
        bool bottomSigns = false;
        bool showVuLabel = true;
        bool grScale = false;
        float pivotYFraction = 0.8f;
        bool darkFace = false;
        bool hideGrArc = false;
        /** Empty: 0, 1, 3, 5, 7, 10, 20. */
        std::vector<int> grMarks;
        bool grLinear = false;
        float grFullScaleDb = 20.0f;
        /** The face image carries the scale: the window layer caches face and bezel and draws only the needle. */
        bool cachedLayers = false;
        NeedleLayerStyle shadowLayer;
        NeedleLayerStyle glowLayer;
        bool needleGradient = false;
        std::vector<GradientStop> needleGradientStops;
        juce::Colour needleUnpoweredColour{0xffffffff};
        bool taperedNeedle = false;
        float needleBaseWidth = 2.4f;
        float needleTipWidth = 1.3f;
        bool useWindowLayer = false;
        /** Window-layer caches follow the display scale down to 0.25. */
        bool layerFollowsScale = false;
        /** Needle clipped to the whole-pixel window; needle layers drawn at medium quality. */
        bool snapWindowClip = false;
        /** paint returns early when the repaint lies wholly under the window layer. */
        bool skipCoveredPaint = false;
    };

    /** The child that covers the meter window, so that a needle move repaints only it. */
    class WindowLayer : public juce::Component
    {
    public:
        explicit WindowLayer (OstrellVU& owner);
        ~WindowLayer() override;

        void paint (juce::Graphics& g) override;

        OstrellVU& owner;
        juce::Image faceLayer;
        juce::Image bezelLayer;
        bool cachedPowered = true;
        juce::int32 cachedImageGeneration = -1;
        bool cachedSoftware = false;
        float cachedScale = 0.0f;

    private:
        void rebuildLayers (juce::Rectangle<int> pixelSize, float scale, bool software);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowLayer)
    };

    OstrellVU();
    ~OstrellVU() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Stores a new caption and repaints, unless it is the current one. */
    void setCaption (const juce::String& newCaption);

    /** Stores a new channel label and repaints, unless it is the current one. */
    void setChannelLabel (const juce::String& newLabel);

    /** The channel label under the window. */
    const juce::String& getChannelLabel() const noexcept { return channelLabel; }

    /** Reloads the images of the current style and builds, lays out or removes the window
        layer. Call it after replacing style. */
    void reloadImages();

    /** What follows a change of the four images: drops the needle-layer caches, counts the
        image generation up and builds, lays out or removes the window layer. */
    void imagesChanged();

    /** The VU law in radians (0 vertical, positive to the right): -20 dB at -sweep, +3 dB at +sweep. */
    float vuAngle (float dB) const;

    /** The needle angle for a value: the VU law in VU mode, otherwise the gain-reduction law. */
    float needleAngle (float value) const;

    /** The paint key of a needle state. Unsigned, with the angle's bits zero-extended, so a
        needle left of zero keeps the generation, mode and power bits. */
    static juce::uint64 makePaintKey (juce::int32 imageGeneration, bool vuMode, bool powered, float angle);

    /** The paint key of what the meter shows now. */
    juce::uint64 getPaintKey() const;

    /** One owner tick: moves displayValue toward targetValue, settles it, and repaints the
        window layer (or the meter) unless repaintOnlyOnChange finds the paint key unchanged;
        when only the angle changed, only the needle's old and new areas of the cached layer.
        Returns true when it asked for a repaint. */
    bool advanceNeedle();

    /** Where in the window layer (its own coordinates) a needle at `angle` paints, with its
        shadow and glow; empty without a window layer. */
    juce::RectangleList<int> getNeedleArea (float angle) const;

    /** Draws one needle layer: its cached image, re-rendered when the scale or length changed,
        rotated to the needle's angle. centre is the window centre. */
    void renderNeedleLayer (juce::Graphics& g,
                            const NeedleLayerStyle& layer,
                            CachedLayer& cache,
                            juce::Point<float> centre,
                            juce::Point<float> pivot,
                            float needleLength,
                            float angle);

    /** The shadow layer through its own cache. */
    void renderNeedleLayer (juce::Graphics& g, juce::Point<float> centre, juce::Point<float> pivot, float needleLength, float angle);

    /** The needle itself, as vectors. */
    void drawNeedle (juce::Graphics& g, juce::Point<float> pivot, juce::Point<float> tip) const;

    /** Paints a meter face into the window rectangle: face, scale, labels and the needle. */
    void drawScale (juce::Graphics& g, juce::Rectangle<float> area, float value);

    /** The window rectangle in the meter's coordinates. */
    juce::Rectangle<float> getWindowRectangle() const;

    /** True when a needle layer is drawn at all in the current power state. */
    bool shouldDrawLayer (const NeedleLayerStyle& layer) const;

    Style style;
    bool powered = true;
    bool vuMode = false;
    juce::String caption{"GR"};
    float targetValue = 0.0f;
    float displayValue = 0.0f;
    bool repaintOnlyOnChange = false;
    /** All ones (-1) until the first keyed repaint; no needle state has that key. */
    juce::uint64 lastPaintKey = ~juce::uint64{};
    juce::int32 settleCount = 0;
    float smoothing = 0.3f;
    juce::Image faceOnImage;
    juce::Image faceOffImage;
    juce::Image bezelOnImage;
    juce::Image bezelOffImage;
    std::unique_ptr<WindowLayer> windowLayer;
    juce::int32 imageGeneration = 0;
    CachedLayer shadowCache;
    CachedLayer glowCache;
    /** Bezel and channel label at device resolution, while the window layer shows the needle. */
    DevicePixelCache bezelCache;

    /** The face and bezel image for the power state; the on image when there is no off one. */
    const juce::Image& getFaceImage() const;
    const juce::Image& getBezelImage() const;

    struct NeedleGeometry
    {
        juce::Point<float> pivot;
        float length = 0.0f;

        juce::Point<float> tipAt (float angle) const;
    };

    /** Pivot below the window (or inside it with pivotInWindow) and needle length for a window area. */
    NeedleGeometry getNeedleGeometry (juce::Rectangle<float> area, bool pivotInWindow) const;

private:
    juce::Rectangle<float> getInnerRectangle() const;

    // Drawn into the cached bezel: only the setter, which drops that cache, may change it.
    juce::String channelLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrellVU)
};

/** Whether g's clip lies wholly under the given children of parent (aligned to whole
    device pixels), so that parent's paint can be skipped. */
bool isClipCoveredByChildren (juce::Graphics& g, juce::Component& parent, const juce::Array<juce::Component*>& children);
} // namespace zolvan
