/*
 * Draws the latching push-button and keeps the rendered faces in one shared cache. drawButton
 * reads the device scale from the graphics context and asks the Cache for a face keyed by
 * makeFaceKey. On a miss, getFace renders the face through renderFace into an image sized in
 * device pixels and stores it. The face is then blitted at 1/scale, and the caption is drawn on
 * top on every call. computeFaceGeometry derives every measure from u = width / 34, and the face
 * and caption code both use it, so the caption always lands on the cap, pressed in or not.
 */
#include "ZolvanButtonStyle.h"

#include "SharedInstance.h"
#include "UiFonts.h"

#include <cmath>

namespace zolvan
{
namespace ZolvanButtonStyle
{
    namespace
    {
        // Floored at 0.25 because drawButton divides by this scale for the blit and getFace
        // multiplies sizes by it, so a zero or odd context scale cannot give an empty image or a
        // division by zero.
        float getPhysicalScale (juce::Graphics& g)
        {
            return juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
        }

        // Shadow radii and offsets must be whole pixels. On a small button with u = 0.2, for
        // example, 2u = 0.4 rounds to 0, and this lifts it to the minimum.
        int atLeast (int minimum, float value)
        {
            return juce::jmax (minimum, juce::roundToInt (value));
        }

        void drawShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, int dy)
        {
            juce::DropShadow (colour, radius, {0, dy}).drawForPath (g, path);
        }

        // Recomputes the geometry with the same isOn that the face used, so the text follows the
        // cap's 0.8u press. With w = 38 the gap is 0.5, so the first line ends 0.5 above the cap's
        // centre and the second starts 0.5 below it.
        void drawCaption (juce::Graphics& g, juce::Rectangle<float> bounds, bool isOn, const juce::String& caption, juce::Colour capColour)
        {
            const auto geometry = computeFaceGeometry (bounds, isOn);
            const auto& cap = geometry.cap;
            const auto w = bounds.getWidth();
            const auto split = splitCaption (caption);
            const auto font = fitCaptionFont (split, bounds, isOn);

            g.setColour (chooseCaptionColour (capColour));
            g.setFont (font);

            if (split.second.isEmpty())
            {
                // The whole caption, so that a trailing blank is kept as it was given.
                g.drawText (caption, cap, juce::Justification::centred, true);
                return;
            }

            const auto n = font.getHeight();
            const auto cy = cap.getCentreY();
            const auto gap = w / 76.0f;
            g.drawText (split.first, juce::Rectangle<float> (cap.getX(), cy - n - gap, cap.getWidth(), n), juce::Justification::centred, true);
            g.drawText (split.second, juce::Rectangle<float> (cap.getX(), cy + gap, cap.getWidth(), n), juce::Justification::centred, true);
        }
    } // namespace

    // Quantises the floats so that tiny differences share one entry. Scale is kept in 1/1024ths
    // and sizes in 1/64ths of a unit, so scale 2.0 gives 2048 and width 34.5 gives 2208. The
    // accent enters the key only when the button is on.
    FaceKey makeFaceKey (juce::Rectangle<float> bounds, bool isOn, bool hovered, juce::Colour accent, float scale)
    {
        FaceKey key;
        key.scaleKey = juce::roundToInt (scale * 1024.0f);
        key.heightKey = juce::roundToInt (bounds.getHeight() * 64.0f);
        key.widthKey = juce::roundToInt (bounds.getWidth() * 64.0f);
        key.accentKey = isOn ? accent.getARGB() : 0u;
        key.hovered = hovered;
        key.isOn = isOn;
        return key;
    }

    juce::Image Cache::getFace (juce::Rectangle<float> bounds, bool isOn, bool hovered, juce::Colour accent, float scale)
    {
        const auto key = makeFaceKey (bounds, isOn, hovered, accent, scale);

        // A hit hands back the stored image, and the copy shares its pixels.
        if (auto found = faces.find (key); found != faces.end())
            return found->second;

        // Faces pile up with every size and display scale seen; dropping them all now and
        // then is cheaper than tracking use, and the live ones come back on the next paint.
        if (faces.size() > maxEntriesBeforeClear)
            faces.clear();

        const auto w = bounds.getWidth();
        const auto h = bounds.getHeight();
        // The pixel size is rounded up and is never below 1. For example, w = 34.3 at scale 1.5 is
        // 51.45, which becomes 52 pixels. The image starts cleared to transparent, so the
        // housing's rounded corners and shadow stay see-through.
        juce::Image face (juce::Image::ARGB,
                          juce::jmax (1, (int) std::ceil (w * scale)),
                          juce::jmax (1, (int) std::ceil (h * scale)),
                          true,
                          juce::NativeImageType());
        {
            // The inner block closes this context before the image is stored and returned.
            juce::Graphics fg (face);
            // renderFace works in logical units, and this transform maps them onto the
            // device-pixel image.
            fg.addTransform (juce::AffineTransform::scale (scale));
            renderFace (fg, {0.0f, 0.0f, w, h}, isOn, hovered, accent);
        }

        faces.emplace (key, face);
        return face;
    }

    std::shared_ptr<Cache> getSharedButtonStyleCache()
    {
        return getSharedInstance<Cache>();
    }

    // Call on the message thread only, because the cache has no lock.
    void drawButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool isOn, const juce::String& caption, juce::Colour accent, bool hovered)
    {
        // A fully transparent accent means none was given, so the default orange is used.
        if (accent.getAlpha() == 0)
            accent = defaultAccent;

        const auto scale = getPhysicalScale (g);
        // Holding the shared pointer keeps the cache alive for the whole call.
        const auto cache = getSharedButtonStyleCache();
        const auto face = cache->getFace (bounds, isOn, hovered, accent, scale);

        // When nothing of the graphics context is left unclipped, the blit is skipped, but the
        // caption is still drawn.
        if (face.isValid() && ! g.getClipBounds().isEmpty())
        {
            // The face was rendered at device resolution, so this is a 1:1 pixel copy.
            juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            // The image is scaled back by 1/scale and moved to the button's origin. At scale 2,
            // for example, a 68-pixel-wide face covers 34 logical units.
            g.drawImageTransformed (face, juce::AffineTransform::scale (1.0f / scale).translated (bounds.getX(), bounds.getY()));
        }

        // Captions are not part of the face, so any text reuses the same cached image.
        if (caption.isNotEmpty())
            drawCaption (g, bounds, isOn, caption, getCapColour (isOn, hovered, accent));
    }

    // Paints in this order: the housing shadow, the housing fill, the cap's glow and shadow
    // clipped inside the housing, the housing outline and its top highlight strip, then the cap
    // fill, its clipped sheen, shade and edge line, and finally the cap outline. Each later step
    // depends on covering the earlier ones.
    void renderFace (juce::Graphics& g, juce::Rectangle<float> area, bool isOn, bool hovered, juce::Colour accent)
    {
        const auto geometry = computeFaceGeometry (area, isOn);
        const auto u = geometry.unit;
        const auto& housing = geometry.housing;
        const auto& cap = geometry.cap;

        juce::Path housingPath;
        housingPath.addRoundedRectangle (housing, geometry.housingCorner);
        juce::Path capPath;
        capPath.addRoundedRectangle (cap, geometry.capCorner);

        drawShadow (g, housingPath, juce::Colours::black.withAlpha (0.5f), atLeast (1, 2.0f * u), atLeast (1, u));

        g.setGradientFill (juce::ColourGradient::vertical (housingTopColour, housing.getY(), housingBottomColour, housing.getBottom()));
        g.fillPath (housingPath);

        {
            juce::Graphics::ScopedSaveState state (g);
            // The clip keeps the cap's glow and shadow inside the housing, so they do not spill
            // past its rounded edge.
            g.reduceClipRegion (housingPath);

            if (isOn)
            {
                // A lit cap glows in its accent at alpha 0.5, or 0.75 when hovered, with a tight
                // dark ring under the glow.
                drawShadow (g, capPath, accent.withAlpha (juce::jmin (1.0f, 0.5f + (hovered ? 0.25f : 0.0f))), atLeast (2, 3.0f * u), 0);
                drawShadow (g, capPath, juce::Colours::black.withAlpha (0.35f), atLeast (1, u), 0);
            }
            else
            {
                // An unlit cap gets a faint cream halo that grows wider and stronger on hover,
                // then a dark shadow offset downward to sit it in the housing.
                drawShadow (g, capPath, offCapColour.withAlpha (hovered ? 0.7f : 0.16f), atLeast (1, (hovered ? 3.0f : 2.0f) * u), 0);
                drawShadow (g, capPath, juce::Colours::black.withAlpha (0.75f), atLeast (1, 2.0f * u), atLeast (1, u));
            }
        }

        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.strokePath (housingPath, juce::PathStrokeType (0.8f * u));

        {
            // The strip is inset 1.2u on each side. Its gradient is transparent at both ends and
            // reaches full highlight between 15% and 85% of its width.
            const auto left = housing.getX() + 1.2f * u;
            const auto right = housing.getRight() - 1.2f * u;
            const auto highlight = juce::Colours::white.withAlpha (hovered ? 0.36f : 0.24f);
            juce::ColourGradient gradient (juce::Colours::transparentWhite, left, 0.0f, juce::Colours::transparentWhite, right, 0.0f, false);
            gradient.addColour (0.15, highlight);
            gradient.addColour (0.85, highlight);
            g.setGradientFill (gradient);
            g.fillRect (juce::Rectangle<float> (left, housing.getY() + 0.75f * u, housing.getWidth() - 2.4f * u, 0.75f * u));
        }

        const auto capColour = getCapColour (isOn, hovered, accent);
        if (isOn)
        {
            const auto centre = cap.getCentre();
            // For a lit cap this is a radial gradient from the cap colour, centred slightly above
            // the middle, out to a darkened accent at 0.72 of the cap's width.
            g.setGradientFill (juce::ColourGradient (capColour,
                                                     centre.x,
                                                     centre.y - 0.08f * cap.getHeight(),
                                                     accent.darker (0.06f),
                                                     centre.x + 0.72f * cap.getWidth(),
                                                     centre.y,
                                                     true));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient::vertical (capColour.brighter (0.05f), cap.getY(), capColour.darker (0.09f), cap.getBottom()));
        }
        g.fillPath (capPath);

        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (capPath);
            // Lit caps get their sheen and bottom shade at 70% strength.
            const auto k = isOn ? 0.7f : 1.0f;

            const auto sheenY = cap.getY() + 0.22f * cap.getHeight();
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f * k),
                                                     cap.getX() + 0.3f * cap.getWidth(),
                                                     sheenY,
                                                     juce::Colours::transparentWhite,
                                                     cap.getRight(),
                                                     sheenY,
                                                     true));
            g.fillRect (cap);

            // The lower 24% of the cap darkens toward its bottom edge.
            const auto shade = cap.withTop (cap.getBottom() - 0.24f * cap.getHeight());
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::transparentBlack, shade.getY(), juce::Colours::black.withAlpha (0.14f * k), cap.getBottom()));
            g.fillRect (shade);

            g.setColour (juce::Colours::white.withAlpha (isOn ? 0.3f : 0.55f));
            g.fillRoundedRectangle (cap.getX() + 1.6f * u, cap.getY() + 0.5f * u, cap.getWidth() - 3.2f * u, 0.7f * u, 0.35f * u);
        }

        g.setColour (isOn ? accent.darker (0.8f).withAlpha (0.55f) : juce::Colours::black.withAlpha (0.45f));
        g.strokePath (capPath, juce::PathStrokeType (0.7f * u));
    }

    // With w = 34, u = 1: the housing is inset 0.5 and is 33 wide and h − 1.5 tall, and the cap
    // starts at x + 2.9 and is 28.2 square. The cap's size and position depend only on the width,
    // never on h.
    FaceGeometry computeFaceGeometry (juce::Rectangle<float> area, bool isOn)
    {
        const auto x = area.getX();
        const auto y = area.getY();
        const auto w = area.getWidth();
        const auto h = area.getHeight();
        const auto u = w / 34.0f;

        FaceGeometry geometry;
        geometry.unit = u;
        geometry.housing = {x + 0.5f * u, y + 0.3f * u, w - u, h - 1.5f * u};
        geometry.housingCorner = 2.6f * u;
        // The cap is square, its height taken from the width; the lit cap sits pressed in.
        geometry.cap = {x + 2.9f * u, y + (isOn ? 2.9f : 2.1f) * u, w - 5.8f * u, w - 5.8f * u};
        geometry.capCorner = 2.2f * u;
        return geometry;
    }

    // On, the accent is mixed 10% toward white, or 24% when hovered. Off, the cream is kept as it
    // is, or mixed 60% toward white when hovered.
    juce::Colour getCapColour (bool isOn, bool hovered, juce::Colour accent)
    {
        if (isOn)
            return accent.interpolatedWith (juce::Colours::white, hovered ? 0.24f : 0.1f);

        return hovered ? offCapColour.interpolatedWith (juce::Colours::white, 0.6f) : offCapColour;
    }

    double relativeLuminance (juce::Colour c)
    {
        // Linearises one sRGB channel. For example, 255 gives 1.0, so white has luminance 1 and
        // black has 0.
        const auto linear = [] (juce::uint8 channel)
        {
            const auto v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    double contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a);
        const auto lb = relativeLuminance (b);
        // Lighter over darker, each plus 0.05. Black against white gives 1.05 / 0.05 = 21.
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    juce::Colour chooseCaptionColour (juce::Colour capColour)
    {
        const auto dark = contrastRatio (darkTextColour, capColour);
        // Dark text is chosen if it reaches 4.5:1 or at least ties the light text. Light text is
        // chosen only when the dark text falls short of 4.5 and the light text is strictly better.
        return dark >= 4.5 || dark >= contrastRatio (lightTextColour, capColour) ? darkTextColour : lightTextColour;
    }

    juce::Font fitCaptionFont (const CaptionSplit& split, juce::Rectangle<float> bounds, bool isOn)
    {
        const auto geometry = computeFaceGeometry (bounds, isOn);
        // The text may span the cap's width less 1.6u of margin on each side. The target height is
        // 7/38 of the button width, which is 7 for a 38-wide button.
        const auto maxWidth = geometry.cap.getWidth() - 3.2f * geometry.unit;
        const auto height = 7.0f * bounds.getWidth() / 38.0f;
        auto font = fitFontToWidth (split.first, maxWidth, height, isOn);

        if (split.second.isNotEmpty())
        {
            auto secondFont = fitFontToWidth (split.second, maxWidth, height, isOn);
            // Both lines share the smaller font, so they match in size.
            if (secondFont.getHeight() < font.getHeight())
                font = secondFont;
        }

        return font;
    }

    // Example: "AUTO GAIN MAKEUP" has length 16 and half 8. Its blanks sit at 4 and 9, at
    // distances 4 and 1 from the half, so the split is "AUTO GAIN" and "MAKEUP". The strict
    // comparison keeps the earlier blank on a tie, and only the chosen blank is dropped.
    CaptionSplit splitCaption (const juce::String& caption)
    {
        const auto length = caption.length();
        const auto half = length / 2;
        auto best = -1;

        for (int i = 0; i < length; ++i)
            if (caption[i] == ' ' && (best < 0 || std::abs (i - half) < std::abs (best - half)))
                best = i;

        // With no blank, the caption is a single line and second stays empty.
        if (best < 0)
            return {caption, {}};

        return {caption.substring (0, best), caption.substring (best + 1)};
    }
} // namespace ZolvanButtonStyle
} // namespace zolvan
