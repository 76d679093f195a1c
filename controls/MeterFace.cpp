/*
 * Draws the window of an OstrellVU meter: a face (the face image clipped to the rounded window, or
 * a vertical gradient), then either only the needle layers and needle when the face image carries
 * the scale, or a drawn arc, ticks, numbers, signs, caption and legends before the shadow layer
 * and needle. The helpers place points on circles around the pivot with angle 0 pointing straight
 * up and positive angles turning clockwise. Marks are placed by vuAngle or by the same linear
 * gain-reduction law needleAngle uses, so the needle lands on the printed numbers.
 */
#include "MeterFace.h"

#include "OstrellVU.h"
#include "UiFonts.h"

#include <cmath>

namespace zolvan
{
namespace
{
    // Same radius as the window path in OstrellVU.cpp, so clips made here and there agree.
    constexpr float windowCorner = 5.0f;

    // Angle is clockwise from straight up: for example angle pi/2 and radius 10 give pivot + (10,
    // 0), and angle 0 gives pivot - (0, 10).
    juce::Point<float> onRadius (juce::Point<float> pivot, float angle, float radius)
    {
        return {pivot.x + std::sin (angle) * radius, pivot.y - std::cos (angle) * radius};
    }

    // addCentredArc measures angles clockwise from 12 o'clock, the same convention as onRadius, so
    // arcs and ticks share angles.
    void strokeArc (juce::Graphics& g, juce::Point<float> pivot, float radius, float from, float to, float thickness, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness));
    }

    // A tick outward from the arc and its number centred a little further out.
    void drawMark (juce::Graphics& g, juce::Point<float> pivot, float radius, float angle, float tickWidth, juce::Colour colour, const juce::String& text, const juce::Font& font)
    {
        g.setColour (colour);
        g.drawLine ({onRadius (pivot, angle, radius), onRadius (pivot, angle, radius + 5.0f)}, tickWidth);
        g.setFont (font);
        // The 18 by 12 text box is centred 11 units out, past the 5-unit tick; the last argument
        // shortens a number too wide for it with ellipses.
        g.drawText (text, juce::Rectangle<float> (18.0f, 12.0f).withCentre (onRadius (pivot, angle, radius + 11.0f)), juce::Justification::centred, true);
    }
} // namespace

void OstrellVU::drawScale (juce::Graphics& g, juce::Rectangle<float> area, float value)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto cx = x + w / 2.0f;

    juce::Path window;
    window.addRoundedRectangle (area, windowCorner);

    // getFaceImage gives the off image while unpowered if one was loaded, otherwise the on image.
    if (const auto& face = getFaceImage(); face.isValid())
    {
        // The saved state ends the window clip at the block's end, so the later fills set their
        // own clip.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (window);
        g.drawImage (face, area, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        // darkFace chooses the darker of the two top-to-bottom gradients.
        g.setGradientFill (style.darkFace ? juce::ColourGradient (juce::Colour (0xff141416), cx, y, juce::Colour (0xff020203), cx, y + h, false)
                                          : juce::ColourGradient (juce::Colour (0xfff0e4c0), cx, y, juce::Colour (0xffe6d6a4), cx, y + h, false));
        g.fillPath (window);
    }

    const auto needle = getNeedleGeometry (area, style.pivotInWindow);
    const auto pivot = needle.pivot;
    const auto radius = needle.length;
    const auto angle = needleAngle (value);
    const auto centre = area.getCentre();

    // With cachedLayers the scale is printed on the face, so the glow is drawn here along with the
    // shadow and needle; the drawn-scale path below draws only the shadow.
    if (style.cachedLayers)
    {
        // The face image carries the scale; only the needle and its layers move.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (window);
        if (shouldDrawLayer (style.shadowLayer))
            renderNeedleLayer (g, style.shadowLayer, shadowCache, centre, pivot, radius, angle);
        if (shouldDrawLayer (style.glowLayer))
            renderNeedleLayer (g, style.glowLayer, glowCache, centre, pivot, radius, angle);
        drawNeedle (g, pivot, needle.tipAt (angle));
        return;
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (window);
        // A faint sheen: white at alpha 13 of 255 at the top, fading to transparent 26% of the way
        // down.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 13), cx, y, juce::Colours::transparentWhite, cx, y + 0.26f * h, false));
        g.fillRect (area);
    }

    // This clip stays in force for the rest of the function, so every mark, label and the needle
    // are cut to the rounded window.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (window);

    const auto sweep = juce::degreesToRadians (style.sweepDegrees);
    // Number size is 13% of the window height clamped to 7..9.5, then scaled; for example h = 60
    // gives 7.8 times labelScale.
    const auto numberFont = makeUiFont (juce::jlimit (7.0f, 9.5f, 0.13f * h) * style.labelScale, true);

    if (style.grScale)
    {
        if (! style.hideGrArc)
            strokeArc (g, pivot, radius, -sweep, sweep, 1.2f, style.arcColour);

        for (auto mark : MeterFace::getGrMarks (style.grMarks))
        {
            // Linear law: the mark's share of full scale spread across the sweep; with a 45 degree
            // sweep and 20 dB full scale, mark 5 sits at -45 + 90 * 0.25 = -22.5 degrees.
            // Otherwise the mark is read as a negative VU level, so 0 dB of reduction sits at the
            // VU 0 mark.
            const auto markAngle = style.grLinear ? -sweep + 2.0f * sweep * juce::jlimit (0.0f, 1.0f, (float) mark / juce::jmax (style.grFullScaleDb, 0.001f))
                                                  : vuAngle ((float) -mark);
            drawMark (g, pivot, radius, markAngle, 1.1f, style.markColour, juce::String (mark), numberFont);
        }
    }
    else
    {
        // The arc is thin up to the 0 VU angle and a thicker red band from there to the right end.
        const auto zero = vuAngle (0.0f);
        strokeArc (g, pivot, radius, -sweep, zero, 1.2f, style.arcColour);
        strokeArc (g, pivot, radius, zero, sweep, 3.2f, style.redColour);

        for (auto mark : MeterFace::vuMarks)
        {
            const auto isRed = mark >= 1;
            // Marks of +1 and above are red with a wider tick; abs drops the minus sign from the
            // negative numbers.
            drawMark (g, pivot, radius, vuAngle ((float) mark), isRed ? 1.6f : 1.1f, isRed ? style.redColour : style.markColour, juce::String (std::abs (mark)), numberFont);
        }

        if (! style.pivotInWindow)
        {
            // Signs sit 18% above the bottom with bottomSigns, otherwise at 66% of the height;
            // minus 8 centres the 16-unit box on that line.
            const auto ty = (style.bottomSigns ? y + h - 0.18f * h : y + 0.66f * h) - 8.0f;
            g.setFont (makeUiFont (juce::jlimit (9.0f, 13.0f, 0.18f * h), true));
            g.setColour (style.markColour);
            g.drawText ("-", juce::Rectangle<float> (x + 4.0f, ty, 12.0f, 16.0f), juce::Justification::centred, false);
            g.setColour (style.redColour);
            g.drawText ("+", juce::Rectangle<float> (x + w - 16.0f, ty, 12.0f, 16.0f), juce::Justification::centred, false);
        }
    }

    g.setColour (style.markColour);

    if (! style.pivotInWindow)
    {
        g.setFont (makeUiFont (juce::jmin (0.18f * h, 9.0f), true));
        g.drawText (caption, juce::Rectangle<float> (x + 6.0f, y + 6.0f, juce::jmax (0.0f, w - 12.0f), 12.0f), juce::Justification::topLeft, true);

        if (style.showVuLabel)
        {
            if (style.bottomSigns)
                g.drawText ("VU", juce::Rectangle<float> (x, y + 0.6f * h, w, 13.0f), juce::Justification::centred, true);
            else
                g.drawText ("VU", juce::Rectangle<float> (x + 6.0f, y + 0.92f * h - 13.0f, juce::jmax (0.0f, w - 12.0f), 12.0f), juce::Justification::bottomLeft, true);
        }
    }

    if (style.legendText.isNotEmpty() || style.subLegendText.isNotEmpty())
    {
        // The legend sits lower (72%) when the pivot is inside the window than when it is below it
        // (52%).
        const auto ly = y + h * (style.pivotInWindow ? 0.72f : 0.52f);

        if (style.legendText.isNotEmpty())
        {
            g.setFont (makeUiFont (juce::jlimit (7.0f, 11.0f, 0.115f * h), true));
            g.drawText (style.legendText, juce::Rectangle<float> (x, ly, w, 14.0f), juce::Justification::centred, true);
        }
        if (style.subLegendText.isNotEmpty())
        {
            g.setFont (makeUiFont (juce::jlimit (5.5f, 8.5f, 0.085f * h), true));
            g.drawText (style.subLegendText, juce::Rectangle<float> (x, ly + 11.0f, w, 12.0f), juce::Justification::centred, true);
        }
    }

    if (style.pivotInWindow)
    {
        g.setFont (makeUiFont (juce::jlimit (6.0f, 9.0f, 0.09f * h), true));
        // With the pivot inside the window the bottom line reads "GR  VU" when the VU label is
        // wanted, otherwise the caption.
        g.drawText (style.showVuLabel ? "GR  VU" : caption, juce::Rectangle<float> (x, y + 0.85f * h, w, 12.0f), juce::Justification::centred, true);
    }

    // The glow belongs to the cached-layer look; a printed scale gets the shadow only.
    if (shouldDrawLayer (style.shadowLayer))
        renderNeedleLayer (g, style.shadowLayer, shadowCache, centre, pivot, radius, angle);
    // The needle is drawn last so it lies over every mark and label.
    drawNeedle (g, pivot, needle.tipAt (angle));
}
} // namespace zolvan
