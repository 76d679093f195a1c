#pragma once

#include "DetentedKnob.h"

#include <map>
#include <memory>
#include <optional>

namespace zolvan
{
/** The drop-shadow shape of a face image, in fractions of the drawn face size. */
struct KnobFaceGeometry
{
    float shadowWidth = 0.0f;   // horizontal semi-axis
    float shadowHeight = 0.0f;  // vertical semi-axis
    float shadowOffsetY = 0.0f; // extra downward offset of the shadow centre
    int faceKind = 0;           // 0 no shadow, 1 blue and black faces, 2 white face
};

/** The shadow shape of a face file; all zeros for a name that has none. */
KnobFaceGeometry getKnobFaceGeometry (const juce::String& faceFileName);

namespace ZolvanKnobShadow
{
    /** Shadows are shared by face kind, face size, physical pixel scale and text-line clip,
        each quantised so that equal geometry finds the same entry. */
    struct Key
    {
        int faceKind = 0;
        int faceSize = 0;   // x 64
        int pixelScale = 0; // x 4096
        int clipOffset = 0; // x 64, or the largest int when unclipped

        auto operator<=> (const Key&) const = default;
    };

    /** The process-wide map of rendered knob shadows; message thread only. */
    struct Cache
    {
        std::map<Key, juce::Image> images;
    };

    /** The live cache, or a new, empty one when no knob holds it any more. */
    std::shared_ptr<Cache> getSharedCache();

    Key makeKey (int faceKind, float faceSize, float pixelScale, std::optional<float> clipOffset);

    /** Renders an elliptical shadow with semi-axes a and b (logical pixels) and a Gaussian edge
        at `pixelScale` physical pixels per logical pixel, centred in the image. With a clip
        offset (logical pixels below the centre) it fades out over the 4 pixels above it. */
    juce::Image renderShadow (float a, float b, float pixelScale, std::optional<float> clipOffset);

    /** The shadow's colour; its bytes are premultiplied by each pixel's alpha. */
    inline constexpr juce::uint32 colour = 0xff08090b;
} // namespace ZolvanKnobShadow

/**
    The knob the window uses: a DetentedKnob with a face image chosen by file name and a soft
    elliptical shadow under it. The shadow is rendered once per face kind, size, display scale
    and text-line position and shared by every knob through ZolvanKnobShadow::Cache.
*/
class ShadowedKnob : public DetentedKnob
{
public:
    ShadowedKnob (juce::RangedAudioParameter& parameter, int stepCount, juce::StringArray choiceLabels, juce::Colour bodyColour,
                  float arcDegrees, juce::StringArray tickLabels, juce::Colour accentColour);
    ~ShadowedKnob() override;

    /** Loads the 150-frame face strip `fileName` drawn at `scale` times the knob's face size. */
    void setKnobImage (const juce::String& fileName, float scale);

    const juce::String& getFaceImageName() const noexcept { return faceImageName; }
    const KnobFaceGeometry& getFaceGeometry() const noexcept { return faceGeometry; }

    void paint (juce::Graphics&) override;

    static constexpr int faceFrames = 150;

private:
    juce::String faceImageName;
    KnobFaceGeometry faceGeometry;
    std::shared_ptr<ZolvanKnobShadow::Cache> shadowCache;

    void paintShadow (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShadowedKnob)
};
} // namespace zolvan
