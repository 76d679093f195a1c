// DetentedKnob::paint and its geometry: the face, the marks and labels, the text line.

#include "DetentedKnob.h"

#include "Palette.h"
#include "UiFonts.h"

#include <cmath>

namespace zolvan
{
namespace
{
    // Angles in this file are radians measured clockwise from straight up, so 0 is twelve o'clock
    // and positive values turn right.
    constexpr float degreesToRadians = 0.017453292f;

    // The face strips turn their pointer from -135 to +135 degrees over their frames.
    constexpr float stripStartDeg = -135.0f;
    constexpr float stripSweepDeg = 270.0f;

    // A colour with zero alpha counts as unset; the knob's colour fields default to fully
    // transparent, so each painter then falls back to a palette colour.
    bool isSet (juce::Colour c) { return c.getAlpha() != 0; }

    // Screen y grows downward, so subtracting the cosine makes angle 0 point up; for example angle
    // pi/2 at distance 10 gives centre plus (10, 0).
    juce::Point<float> pointAt (juce::Point<float> centre, float angle, float distance)
    {
        return {centre.x + std::sin (angle) * distance, centre.y - std::cos (angle) * distance};
    }

    void drawRadialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to, float thickness)
    {
        g.drawLine ({pointAt (centre, angle, from), pointAt (centre, angle, to)}, thickness);
    }

    // Centres the text in a width by height box around the point, without ellipsis, so text wider
    // than the box is drawn past its edges.
    void drawLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> at, float width, float height)
    {
        g.drawText (text, juce::Rectangle<float> (at.x - width / 2.0f, at.y - height / 2.0f, width, height), juce::Justification::centred, false);
    }
} // namespace

// Built once per paint by makeGeometry and handed to every painting step, so all marks and labels
// share one centre, radius and angle frame.
struct DetentedKnob::Geometry
{
    juce::Point<float> centre;
    float radius = 0.0f;
    float start = 0.0f; // radians, clockwise from straight up
    float sweep = 0.0f;
    float valueAngle = 0.0f;
    float faceTravel = 0.0f; // 0..1 along the face strip
    bool choiceMode = false;
    bool threeTickMode = false;
    // Stays -1 on a continuous knob, so no mark or label index matches it.
    int selected = -1; // the current step of a stepped knob
};

// In choice or three-tick mode the label margin is 17 instead of 10; an 80 by 100 component in
// choice mode gets 40 - 17 = 23.
float DetentedKnob::getKnobRadius() const noexcept
{
    if (fixedRadius > 0.0f)
        return fixedRadius;

    // Knobs with labels around them leave room for the labels.
    const auto choiceMode = stepCount > 1 && stepCount == choiceLabels.size();
    // Same mode tests as makeGeometry, so the radius leaves room for exactly the labels that paint
    // will draw.
    const auto threeTickMode = ! choiceMode && stepCount == 0 && tickLabels.size() == 3;
    const auto margin = choiceMode || threeTickMode ? 17.0f : 10.0f;
    return (float) juce::jmin (getWidth(), getHeight()) / 2.0f - margin;
}

float DetentedKnob::getTextLineTop() const noexcept
{
    // Matches the top of the rectangle paintTextLine draws into, since the knob's centre is the
    // middle of the component.
    return (float) getHeight() / 2.0f + getKnobRadius() + readoutGap;
}

DetentedKnob::Geometry DetentedKnob::makeGeometry() const
{
    Geometry geo;
    geo.centre = {(float) getWidth() / 2.0f, (float) getHeight() / 2.0f};
    geo.choiceMode = stepCount > 1 && stepCount == choiceLabels.size();
    geo.threeTickMode = ! geo.choiceMode && stepCount == 0 && tickLabels.size() == 3;
    geo.radius = getKnobRadius();

    // A NaN start angle centres the arc on straight up: a 270-degree arc starts at -135.
    const auto startDeg = std::isnan (startAngleDeg) ? -arcDegrees / 2.0f : startAngleDeg;
    geo.start = startDeg * degreesToRadians;
    geo.sweep = arcDegrees * degreesToRadians;

    // pointerTravel, when set, drives both the face frame and the fallback pointer line,
    // independent of the parameter's value.
    if (pointerTravel)
    {
        geo.faceTravel = pointerTravel();
        geo.valueAngle = (stripStartDeg + geo.faceTravel * stripSweepDeg) * degreesToRadians;
    }
    else
    {
        // Written so that the usual 270-degree knob maps its value onto the strip unchanged.
        geo.faceTravel = (startDeg - stripStartDeg) / stripSweepDeg + normalisedValue * arcDegrees / stripSweepDeg;
        // For the usual 270-degree arc starting at -135, value 0.5 gives faceTravel 0.5 and
        // valueAngle 0. A 180-degree arc starting at -90 gives faceTravel 1/6 at value 0, the
        // strip frame whose pointer sits at -90.
        geo.valueAngle = normalisedValue * geo.sweep + geo.start;
    }

    // The nearest step to the position: five steps at 0.6 give round(2.4) = 2.
    if (stepCount > 1)
        geo.selected = juce::roundToInt ((float) (stepCount - 1) * normalisedValue);

    return geo;
}

//==============================================================================
void DetentedKnob::paint (juce::Graphics& g)
{
    // Order matters: the face goes first so marks, labels, the fallback pointer and the text line
    // are drawn over it.
    const auto geo = makeGeometry();

    paintFace (g, geo);

    if (detentMarks)
        paintMarkRing (g, geo);

    // At most one of these three mark styles is drawn; plain step marks give way to the mark ring
    // when detentMarks is set.
    if (geo.choiceMode)
        paintChoiceLabels (g, geo);
    else if (geo.threeTickMode)
        paintThreeTicks (g, geo);
    else if (stepCount >= 2 && ! detentMarks)
        paintStepMarks (g, geo);

    // The stepped knob's labels sit at the plain distance: its offsets belong to continuous knobs.
    if (steppedTickLabels && stepCount > 1 && ! geo.choiceMode && tickLabels.size() == 3)
        paintTickLabels (g, geo, 0.0f, 1.0f);

    // Without a usable face strip, a line from the centre to four pixels inside the rim stands in
    // for the pointer, in a colour that contrasts with the body.
    if (! isFaceLoaded())
    {
        g.setColour (bodyColour.contrasting (0.65f));
        drawRadialLine (g, geo.centre, geo.valueAngle, 0.0f, geo.radius - 4.0f, 2.0f);
    }

    if (readoutHeight > 0.0f)
        paintTextLine (g, geo);
}

void DetentedKnob::paintFace (juce::Graphics& g, const Geometry& geo)
{
    // A strip too short for its frames counts as missing: the drawn disc stands in for it.
    if (isFaceLoaded())
    {
        // A radius of 30 gives a 66-pixel square centred on the knob.
        const auto side = faceSizePerRadius * geo.radius;
        drawFilmstripFrame (face, g, juce::Rectangle<float> (side, side).withCentre (geo.centre), geo.faceTravel, faceScale);
        return;
    }

    const auto disc = juce::Rectangle<float> (2.0f * geo.radius, 2.0f * geo.radius).withCentre (geo.centre);
    g.setColour (bodyColour);
    g.fillEllipse (disc);
    g.setColour (Palette::knobOutline);
    g.drawEllipse (disc, 1.0f);
}

void DetentedKnob::paintMarkRing (juce::Graphics& g, const Geometry& geo) const
{
    // Without steps the ring shows seven evenly spaced marks; n is at least 2 either way, so the n
    // - 1 divisor is never zero.
    const auto n = stepCount >= 2 ? stepCount : 7;
    const auto base = isSet (labelColour) ? labelColour : juce::Colours::white;
    const auto mid = n / 2;
    // Only an odd count has a true middle mark: with seven marks it is index 3.
    const auto emphasisedMiddle = emphasiseMiddle && n % 2 == 1;

    for (int i = 0; i < n; ++i)
    {
        const auto isEnd = i == 0 || i == n - 1;
        const auto isSelected = i == geo.selected;

        // A hidden end mark still appears while it is the selected step.
        if (isEnd && hideEndMarks && ! isSelected)
            continue;

        const auto emphasised = isEnd || (emphasisedMiddle && i == mid);
        const auto angle = geo.start + (float) i * geo.sweep / (float) (n - 1);

        // Emphasised marks get alpha 217 of 255 and ordinary ones 128; the selected mark uses the
        // accent colour at full strength.
        g.setColour (isSelected ? Palette::accent : base.withAlpha ((juce::uint8) (emphasised ? 217 : 128)));
        const auto thickness = isSelected ? 1.6f : (emphasised ? 1.3f : 0.9f);
        drawRadialLine (g, geo.centre, angle, geo.radius + 3.0f, geo.radius + (emphasised ? 9.0f : 6.0f), thickness);
    }
}

void DetentedKnob::paintChoiceLabels (juce::Graphics& g, const Geometry& geo) const
{
    juce::Colour selectedColour, otherColour;

    // labelColour wins over accentColour, which wins over the palette; only labelColour pairs with
    // the palette accent for the selected label.
    if (isSet (labelColour))
    {
        selectedColour = Palette::accent;
        otherColour = labelColour;
    }
    else if (isSet (accentColour))
    {
        selectedColour = accentColour.brighter (0.55f);
        otherColour = accentColour.brighter (0.15f);
    }
    else
    {
        selectedColour = Palette::knobLabelActive;
        otherColour = Palette::knobLabel;
    }

    const auto distance = geo.radius + 14.0f + choiceLabelOffset;
    // Without an explicit height, 0.3 of the radius is clamped to 7.5..10.5: radius 30 gives 9,
    // radius 40 gives 10.5.
    const auto height = choiceLabelHeight > 0.0f ? choiceLabelHeight : juce::jlimit (7.5f, 10.5f, 0.3f * geo.radius);

    for (int i = 0; i < stepCount; ++i)
    {
        // Choice mode needs more than one step, so the divisor is at least 1.
        const auto angle = geo.start + (float) i * geo.sweep / (float) (stepCount - 1);
        const auto& label = choiceLabels[i];
        g.setColour (i == geo.selected ? selectedColour : otherColour);
        g.setFont (fitFontToWidth (label, 25.0f, height, false));
        drawLabel (g, label, pointAt (geo.centre, angle, distance), 26.0f, 14.0f);
    }
}

juce::Colour DetentedKnob::tickLabelColour() const
{
    if (isSet (labelColour))
        return labelColour;

    return isSet (accentColour) ? accentColour.brighter (0.25f) : Palette::knobLabel;
}

float DetentedKnob::tickLabelFontHeight (float radius) const
{
    return tickLabelHeight > 0.0f ? tickLabelHeight : juce::jlimit (7.0f, 9.0f, 0.34f * radius);
}

void DetentedKnob::paintThreeTicks (juce::Graphics& g, const Geometry& geo) const
{
    if (minorTicks && ! detentMarks)
    {
        g.setColour (isSet (labelColour) ? labelColour : (isSet (accentColour) ? accentColour.brighter (0.1f) : Palette::tick));

        // Seven ticks at sixths of the sweep, including both ends and the middle.
        for (int i = 0; i <= 6; ++i)
            drawRadialLine (g, geo.centre, geo.start + (float) i * geo.sweep / 6.0f, geo.radius + 3.0f, geo.radius + 7.0f, 1.2f);
    }

    paintTickLabels (g, geo, tickLabelOffset, endLabelScale);
}

void DetentedKnob::paintStepMarks (juce::Graphics& g, const Geometry& geo) const
{
    for (int i = 0; i < stepCount; ++i)
    {
        const auto isSelected = i == geo.selected;
        g.setColour (isSelected ? Palette::accent : Palette::tick);
        const auto angle = geo.start + (float) i * geo.sweep / (float) (stepCount - 1);
        drawRadialLine (g, geo.centre, angle, geo.radius + 3.0f, geo.radius + 8.0f, isSelected ? 2.2f : 1.3f);
    }
}

void DetentedKnob::paintTickLabels (juce::Graphics& g, const Geometry& geo, float offset, float endScale) const
{
    g.setColour (tickLabelColour());
    const auto h = tickLabelFontHeight (geo.radius);
    const auto distance = geo.radius + 14.0f + offset;

    const auto drawTick = [&] (int index, float angle, float labelDistance, float height)
    {
        const auto& label = tickLabels[index];
        g.setFont (fitTickLabels ? fitFontToWidth (label, 27.0f, height, false) : makeUiFont (height, false));
        drawLabel (g, label, pointAt (geo.centre, angle, labelDistance), 28.0f, 14.0f);
    };

    drawTick (0, geo.start, distance, h * endScale);

    // The middle label is drawn only with emphasiseMiddle and gets its own extra offset; only the
    // two end labels are scaled by endScale.
    if (emphasiseMiddle)
        drawTick (1, geo.start + geo.sweep / 2.0f, distance + middleLabelOffset, h);

    drawTick (2, geo.start + geo.sweep, distance, h * endScale);
}

void DetentedKnob::paintTextLine (juce::Graphics& g, const Geometry& geo) const
{
    // Without valueToText the caption stays up even while showingValue, though in the read-out
    // colour.
    const auto showValue = showingValue && valueToText != nullptr;
    const auto text = showValue ? valueToText (currentPlainValue()) : caption;

    auto colour = showingValue ? Palette::text : (isSet (captionColour) ? captionColour : Palette::textDim);
    // The fade scales the colour's own alpha; a negative readoutAlpha counts as 0 and the result
    // is capped at 255.
    const auto alpha = juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * juce::jmax (readoutAlpha, 0.0f)));
    colour = colour.withAlpha ((juce::uint8) alpha);

    g.setColour (colour);
    // The font follows the line height less 6, clamped to 8..10: a 14-pixel line gives 8.
    g.setFont (makeUiFont (juce::jlimit (8.0f, 10.0f, readoutHeight - 6.0f), false));
    g.drawText (text, juce::Rectangle<float> (0.0f, geo.centre.y + geo.radius + readoutGap, (float) getWidth(), readoutHeight),
                juce::Justification::centred, false);
}
} // namespace zolvan
