#include "ShadowedKnob.h"

#include "SharedInstance.h"

#include <cmath>
#include <limits>

namespace zolvan
{
namespace
{
    // The shadow falls a little right and down, as from a light above the window's top left.
    constexpr float shadowShiftX = 1.6f;
    constexpr float shadowShiftY = 2.4f;

    // Room around the ellipse for the Gaussian edge to die away.
    constexpr float edgeMargin = 7.0f;
    constexpr double edgeSigma = 2.0;
    constexpr double shadowOpacity = 0.45;

    // The shadow fades out over these pixels above the text line, so it never darkens the text.
    constexpr double clipFade = 4.0;

    std::uint8_t premultiply (std::uint8_t channel, int alpha)
    {
        return (std::uint8_t) ((channel * alpha + 127) >> 8);
    }
} // namespace

KnobFaceGeometry getKnobFaceGeometry (const juce::String& name)
{
    if (name == "zolvan_knob_blue.png" || name == "zolvan_knob_black.png")
        return {0.425f, 0.4375f, 0.0f, 1};

    if (name == "vorne_knob_white.png")
        return {0.4375f, 0.4375f, 0.01875f, 2};

    return {};
}

namespace ZolvanKnobShadow
{
    std::shared_ptr<Cache> getSharedCache()
    {
        return getSharedInstance<Cache>();
    }

    Key makeKey (int faceKind, float faceSize, float pixelScale, std::optional<float> clipOffset)
    {
        return {faceKind,
                juce::roundToInt (faceSize * 64.0f),
                juce::roundToInt (pixelScale * 4096.0f),
                clipOffset.has_value() ? juce::roundToInt (*clipOffset * 64.0f) : std::numeric_limits<int>::max()};
    }

    juce::Image renderShadow (float a, float b, float s, std::optional<float> clipOffset)
    {
        const auto width = (int) std::ceil ((a + edgeMargin) * 2.0f * s);
        const auto height = (int) std::ceil ((b + edgeMargin) * 2.0f * s);
        juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());

        const auto shadow = juce::Colour (colour);
        const auto red = shadow.getRed();
        const auto green = shadow.getGreen();
        const auto blue = shadow.getBlue();
        const auto halfInverseSigma = 1.0 / (edgeSigma * std::sqrt (2.0));

        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int i = 0; i < height; ++i)
        {
            const auto y = (i + 0.5 - height / 2.0) / s;

            for (int j = 0; j < width; ++j)
            {
                const auto x = (j + 0.5 - width / 2.0) / s;
                const auto q = std::sqrt ((x / a) * (x / a) + (y / b) * (y / b));
                const auto dist = std::sqrt (x * x + y * y);

                // Signed distance from the ellipse's edge along the ray from the centre.
                const auto t = q > 1e-9 ? (q - 1.0) * dist / q : -(double) std::min (a, b);
                const auto coverage = 0.5 * std::erfc (t * halfInverseSigma);

                auto fade = 1.0;

                if (clipOffset.has_value())
                {
                    const auto u = juce::jlimit (0.0, 1.0, (*clipOffset - y) / clipFade);
                    fade = u * u * (3.0 - 2.0 * u);
                }

                const auto alpha = coverage * shadowOpacity * fade;
                const auto alphaByte = alpha >= 1.0 ? 255 : (alpha <= 0.0 ? 0 : juce::roundToInt (alpha * 255.0));

                // The bytes are premultiplied already: written raw, not through setPixelColour,
                // which would premultiply them a second time.
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (j, i));
                pixel->setARGB ((std::uint8_t) alphaByte,
                                premultiply (red, alphaByte),
                                premultiply (green, alphaByte),
                                premultiply (blue, alphaByte));
            }
        }

        return image;
    }
} // namespace ZolvanKnobShadow

//==============================================================================
ShadowedKnob::ShadowedKnob (juce::RangedAudioParameter& parameterToUse, int steps, juce::StringArray choices, juce::Colour body,
                            float arc, juce::StringArray ticks, juce::Colour accent) :
    DetentedKnob (parameterToUse, steps, std::move (choices), body, arc, std::move (ticks), accent),
    shadowCache (ZolvanKnobShadow::getSharedCache())
{
}

ShadowedKnob::~ShadowedKnob() = default;

void ShadowedKnob::setKnobImage (const juce::String& fileName, float scale)
{
    faceScale = scale;
    loadFilmstrip (face, fileName, faceFrames);
    faceImageName = fileName;
    faceGeometry = getKnobFaceGeometry (fileName);
}

void ShadowedKnob::paint (juce::Graphics& g)
{
    if (faceGeometry.faceKind != 0)
        paintShadow (g);

    DetentedKnob::paint (g);
}

void ShadowedKnob::paintShadow (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The face's own radius rule, so shadow and face keep the same size whatever the labels.
    const auto r = getKnobRadius();
    const auto faceSize = faceSizePerRadius * r * faceScale;
    const auto faceLeft = std::floor (w / 2.0f - faceSize / 2.0f);
    const auto faceTop = std::floor (h / 2.0f - faceSize / 2.0f);
    const auto e = std::ceil (faceSize);

    const auto x0 = faceLeft + e / 2.0f + shadowShiftX;
    const auto y0 = faceTop + e / 2.0f + e * faceGeometry.shadowOffsetY + shadowShiftY;
    const auto s = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());

    std::optional<float> clipOffset;
    const auto textTop = getTextLineTop();

    if (readoutHeight > 0.0f)
        clipOffset = textTop - 1.0f - y0;

    auto& image = shadowCache->images[ZolvanKnobShadow::makeKey (faceGeometry.faceKind, e, s, clipOffset)];

    if (image.isNull())
        image = ZolvanKnobShadow::renderShadow (e * faceGeometry.shadowWidth, e * faceGeometry.shadowHeight, s, clipOffset);

    const auto iw = (float) image.getWidth() / s;
    const auto ih = (float) image.getHeight() / s;

    const juce::Graphics::ScopedSaveState saved (g);

    if (clipOffset.has_value())
        g.reduceClipRegion (0, 0, getWidth(), (int) std::floor (textTop));

    g.drawImage (image, {x0 - iw / 2.0f, y0 - ih / 2.0f, iw, ih}, juce::RectanglePlacement::stretchToFit);
}
} // namespace zolvan
