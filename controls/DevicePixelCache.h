#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zolvan
{
/** What a component paints, kept as an image on the device's pixel grid, so that a repaint of
    part of it copies pixels instead of drawing again. Under the window's scale transform a
    drawing step is a resampled image or anti-aliased text; a copy at a whole-pixel offset is
    the cheapest thing the renderer does.

    The image is drawn for the device scale and for the fraction of a device pixel at which
    the component's origin falls, so the copy lands on whole pixels and matches drawing the
    component directly. It is drawn again when either changes, when the component's size
    changes, and when the owner's content key changes. Message thread only. */
class DevicePixelCache
{
public:
    using PaintFunction = std::function<void (juce::Graphics&)>;

    /** `opaque`: the component paints every pixel of its bounds, so where it sits on whole
        device pixels the image needs no alpha and the copy replaces pixels instead of
        blending them. */
    explicit DevicePixelCache (bool opaque = false) :
        isOpaque (opaque) {}

    /** Copies the cached look of `component` into g (whose user space is the component's
        own), first drawing it with `paintContent` when the cache does not fit g or `contentKey`
        differs from the key it was drawn for. */
    void draw (juce::Graphics& g, const juce::Component& component, juce::uint64 contentKey, const PaintFunction& paintContent);

    /** Forgets the image; the next draw paints it again. */
    void invalidate();

    /** How many times the image was drawn. */
    int getRenderCount() const noexcept { return renderCount; }

    /** The cached image (null before the first draw). */
    const juce::Image& getImage() const noexcept { return image; }

    /** Where `component`'s origin falls on the device grid of g, assuming g's origin is that of
        the component's top-level window (as in every paint the window and the host run). */
    static juce::Point<float> getDeviceOrigin (juce::Graphics& g, const juce::Component& component);

private:
    /** The side, in device pixels, of the pieces a repaint copies. */
    static constexpr int tileSize = 64;

    bool isOpaque = false;
    juce::Image image;
    float drawnScale = 0.0f;
    juce::Point<float> drawnFraction;
    juce::Rectangle<int> drawnBounds;
    juce::uint64 drawnKey = 0;
    int renderCount = 0;
};
} // namespace zolvan
