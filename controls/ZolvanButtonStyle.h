#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <compare>
#include <map>
#include <memory>

namespace zolvan
{
/** The shared renderer of the latching push-button face: a dark rounded housing
    holding a square cap, cream when off and lit in the button's accent when on.
    The face (everything but the caption) is rendered once per size, device scale,
    state and accent and kept in a process-wide cache; painting a button is one
    image blit plus the caption. Message thread only.
*/
namespace ZolvanButtonStyle
{
    inline const juce::Colour defaultAccent{0xffff7a2e};
    inline const juce::Colour offCapColour{0xfff1efe9};
    inline const juce::Colour housingTopColour{0xff17181c};
    inline const juce::Colour housingBottomColour{0xff050607};
    inline const juce::Colour darkTextColour{0xff17191c};
    inline const juce::Colour lightTextColour{0xfff5f5f2};

    /** Every face measure in logical units, derived from the face rectangle through u = w / 34. */
    struct FaceGeometry
    {
        juce::Rectangle<float> housing;
        float housingCorner = 0.0f;
        juce::Rectangle<float> cap;
        float capCorner = 0.0f;
        float unit = 0.0f;
    };

    /** What makes one rendered face different from another. Off faces carry accent 0,
        so every off face of one size is shared by all accents. */
    struct FaceKey
    {
        juce::int32 scaleKey = 0;
        juce::int32 heightKey = 0;
        juce::int32 widthKey = 0;
        juce::uint32 accentKey = 0;
        bool hovered = false;
        bool isOn = false;

        auto operator<=> (const FaceKey&) const = default;
    };

    /** The two lines a caption is drawn in; second is empty for a one-line caption. */
    struct CaptionSplit
    {
        juce::String first;
        juce::String second;
    };

    FaceKey makeFaceKey (juce::Rectangle<float> bounds, bool isOn, bool hovered, juce::Colour accent, float scale);

    /** The process-wide map of rendered faces. It has no lock: only the message thread touches it. */
    class Cache
    {
    public:
        /** The face for these arguments, rendered on a miss. Returned by value: the image is
            reference-counted, and a later miss may clear the map. */
        juce::Image getFace (juce::Rectangle<float> bounds, bool isOn, bool hovered, juce::Colour accent, float scale);

        size_t size() const noexcept { return faces.size(); }
        bool contains (const FaceKey& key) const { return faces.count (key) > 0; }

        /** A miss that finds more entries than this clears the whole map first. */
        static constexpr size_t maxEntriesBeforeClear = 256;

    private:
        std::map<FaceKey, juce::Image> faces;
    };

    /** The live cache, created when no holder is left. */
    std::shared_ptr<Cache> getSharedButtonStyleCache();

    /** Draws a complete button: the cached face, then the caption in one or two lines. */
    void drawButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool isOn, const juce::String& caption, juce::Colour accent, bool hovered);

    /** Draws one face (no caption) into g. */
    void renderFace (juce::Graphics& g, juce::Rectangle<float> area, bool isOn, bool hovered, juce::Colour accent);

    FaceGeometry computeFaceGeometry (juce::Rectangle<float> area, bool isOn);

    /** The cap's base colour before its gradients. */
    juce::Colour getCapColour (bool isOn, bool hovered, juce::Colour accent);

    /** WCAG 2 relative luminance; alpha is ignored. */
    double relativeLuminance (juce::Colour c);

    /** WCAG 2 contrast ratio, (Lmax + 0.05) / (Lmin + 0.05). */
    double contrastRatio (juce::Colour a, juce::Colour b);

    /** Dark text unless the light text reads clearly better on this cap. */
    juce::Colour chooseCaptionColour (juce::Colour capColour);

    /** Splits a caption at the blank nearest its middle (the earlier one on a tie). */
    CaptionSplit splitCaption (const juce::String& caption);
    /** The one font both caption lines use: each line fitted to the cap, the smaller of the two. */
    juce::Font fitCaptionFont (const CaptionSplit& split, juce::Rectangle<float> bounds, bool isOn);
} // namespace ZolvanButtonStyle
} // namespace zolvan
