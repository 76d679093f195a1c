#include "ReleaseKnob.h"

#include "../processor/ValueTexts.h"
#include "Palette.h"
#include "UiFonts.h"

#include <cmath>

namespace zolvan
{
namespace
{
    constexpr float dragSensitivity = 1.0f / 160.0f;

    // The "AUTO" marks stand on the face strip's 270-degree scale, past the manual marks.
    constexpr float markDistance = 32.0f;
    constexpr float stripStartDeg = -135.0f;
    constexpr float stripSweepDeg = 270.0f;

    int directionOf (float delta) { return delta > 0.0f ? 1 : -1; }

    /** The knob position whose release time is `ms`, pinned to the ends of the map. */
    float positionForMs (double ms)
    {
        if (ms <= releaseKnobToMs (1.0) + 1e-9)
            return 1.0f;

        if (ms >= releaseKnobToMs (0.0) - 1e-9)
            return 0.0f;

        return invertByBisection (ms, releaseKnobToMs);
    }
} // namespace

ReleaseKnob::ReleaseKnob (juce::RangedAudioParameter& release, juce::RangedAudioParameter& releaseMode,
                          std::function<juce::String (float)> valueToText, juce::StringArray tickLabels) :
    releaseParam (release),
    releaseModeParam (releaseMode),
    releaseAttachment (release, [this] (float)
                       { repaint(); }),
    modeAttachment (releaseMode, [this] (float plain)
                    { modeChanged (plain); })
{
    knob = std::make_unique<ShadowedKnob> (release, 0, juce::StringArray(), Palette::knobBody, 225.0f, std::move (tickLabels), Palette::text);
    // The manual marks span ten twelfths of a 270-degree sweep, ending at +90 degrees.
    knob->startAngleDeg = -135.0f;
    knob->caption = "RELEASE";
    knob->readoutHeight = manualReadoutHeight;
    knob->valueToText = std::move (valueToText);
    knob->captionColour = Palette::text;
    knob->detentMarks = true;
    knob->tickLabelHeight = 8.0f;
    knob->tickLabelOffset = -4.0f;
    knob->hideEndMarks = true;
    knob->readoutGap = 7.0f;
    knob->setKnobImage ("zolvan_knob_blue.png", 1.0f);
    knob->fixedRadius = 20.0f;
    // The face points along the whole travel, so "AUTO" and "AUTO2" are pointed at too.
    knob->pointerTravel = [this]
    { return travelPosition(); };
    knob->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*knob);

    releaseAttachment.sendInitialUpdate();
    modeAttachment.sendInitialUpdate();
}

ReleaseKnob::~ReleaseKnob()
{
    closeDragGestures();
}

void ReleaseKnob::modeChanged (float plainMode)
{
    modeIndex = juce::roundToInt (plainMode);

    if (knob != nullptr)
        knob->readoutHeight = modeIndex == manual ? manualReadoutHeight : 0.0f;

    repaint();
}

float ReleaseKnob::currentRelease() const
{
    const auto& range = releaseParam.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, releaseParam.getValue())));
}

float ReleaseKnob::travelPosition() const
{
    if (modeIndex == autoRelease)
        return autoTravel;

    if (modeIndex == auto2Release)
        return auto2Travel;

    return manualTravelEnd * releaseParam.getValue();
}

ReleaseKnob::DetentResult ReleaseKnob::nextDetent (int direction, double stepMs) const
{
    const auto& range = releaseParam.getNormalisableRange();
    const auto b = currentRelease();

    if (modeIndex == autoRelease)
    {
        if (direction > 0)
            return {true, auto2Release, b, auto2Travel};

        return {true, manual, range.convertFrom0to1 (1.0f), manualTravelEnd};
    }

    if (modeIndex == auto2Release)
    {
        if (direction < 0)
            return {true, autoRelease, b, autoTravel};

        return {};
    }

    if (direction > 0 && releaseParam.getValue() >= 1.0f)
        return {true, autoRelease, b, autoTravel};

    // The map falls as the knob turns up: up is the next shorter whole step, down the next longer.
    const auto t = releaseKnobToMs (b) / stepMs;
    const auto target = direction > 0 ? (std::ceil (t - 0.001) - 1.0) * stepMs : (std::floor (t + 0.001) + 1.0) * stepMs;
    const auto c = range.snapToLegalValue (range.convertFrom0to1 (positionForMs (target)));

    if (juce::exactlyEqual (c, b))
        return {};

    return {true, manual, c, range.convertTo0to1 (c) * manualTravelEnd};
}

void ReleaseKnob::stepDetent (int direction, double stepMs)
{
    const auto r = nextDetent (direction, stepMs);

    if (! r.changed)
        return;

    if (r.mode != modeIndex)
    {
        modeIndex = r.mode;
        writeMode (r.mode);
    }

    if (r.mode == manual)
        writeRelease (r.release);

    repaint();
}

//==============================================================================
void ReleaseKnob::beginGestures()
{
    releaseAttachment.beginGesture();
    modeAttachment.beginGesture();
}

void ReleaseKnob::endGestures()
{
    releaseAttachment.endGesture();
    modeAttachment.endGesture();
}

void ReleaseKnob::closeDragGestures()
{
    if (gestureOpen)
    {
        gestureOpen = false;
        endGestures();
    }
}

void ReleaseKnob::writeMode (int mode)
{
    modeAttachment.setValueAsPartOfGesture (releaseModeParam.getNormalisableRange().snapToLegalValue ((float) mode));
}

void ReleaseKnob::writeRelease (float plainRelease)
{
    releaseAttachment.setValueAsPartOfGesture (releaseParam.getNormalisableRange().snapToLegalValue (plainRelease));

    // The face shows the new time (its text line is hidden in the automatic modes, where this
    // does nothing).
    knob->showValueReadout();
}

//==============================================================================
void ReleaseKnob::mouseDown (const juce::MouseEvent&)
{
    dragStartTravel = travelPosition();
    dragStartY = 0;
    ctrlDrag.restart();

    if (! gestureOpen)
    {
        beginGestures();
        gestureOpen = true;
    }
}

void ReleaseKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! gestureOpen)
        return;

    const auto dy = e.getDistanceFromDragStartY();

    if (detentStepMs > 0.0)
    {
        if (e.mods.isCommandDown())
        {
            ctrlDrag.drag (
                dy,
                [this] (int dir) -> std::optional<float>
                {
                    const auto r = nextDetent (dir, detentStepMs);
                    return r.changed ? std::optional<float> (std::abs (r.travel - travelPosition())) : std::nullopt;
                },
                [this] (int dir)
                { stepDetent (dir, detentStepMs); });
            return;
        }

        if (ctrlDrag.release (dy))
        {
            dragStartTravel = travelPosition();
            dragStartY = dy;
        }
    }

    if (dy != dragStartY)
        dragTo (dy);
}

void ReleaseKnob::dragTo (int dy)
{
    const auto travel = dragStartTravel - (float) (dy - dragStartY) * dragSensitivity;
    const auto e = travel < 0.0f ? 0.0f : juce::jmin (travel, 1.0f);
    const auto mode = e <= manualTravelEnd ? manual : (e <= autoTravel ? autoRelease : auto2Release);

    if (mode != modeIndex)
    {
        modeIndex = mode;
        writeMode (mode);
    }

    if (mode == manual)
    {
        // The manual range lands on whole milliseconds of the release map.
        const auto k = e / manualTravelEnd;
        float position = k <= 0.0f ? 0.0f : 1.0f;

        if (k > 0.0f && k < 1.0f)
            position = positionForMs (std::round (releaseKnobToMs (k)));

        writeRelease (releaseParam.convertFrom0to1 (position));
    }

    repaint();
}

void ReleaseKnob::mouseUp (const juce::MouseEvent&)
{
    closeDragGestures();
}

void ReleaseKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // The double-click's own mouse-down opened gestures: close them, so the mouse-up that
    // follows finds nothing left to end.
    closeDragGestures();
    beginGestures();

    modeIndex = juce::roundToInt (releaseModeParam.convertFrom0to1 (releaseModeParam.getDefaultValue()));
    writeMode (modeIndex);
    writeRelease (releaseParam.convertFrom0to1 (releaseParam.getDefaultValue()));

    endGestures();
    repaint();
}

void ReleaseKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (juce::exactlyEqual (wheel.deltaY, 0.0f))
        return;

    const auto direction = directionOf (wheel.deltaY);
    const auto stepMs = detentStepMs > 0.0 && e.mods.isCommandDown() ? detentStepMs : 1.0;

    if (gestureOpen)
    {
        stepDetent (direction, stepMs);
        return;
    }

    // No gesture for a notch that changes nothing.
    if (! nextDetent (direction, stepMs).changed)
        return;

    beginGestures();
    stepDetent (direction, stepMs);
    endGestures();
}

//==============================================================================
void ReleaseKnob::paintOverChildren (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);

    const auto drawMark = [&] (const juce::String& text, float travel, bool active)
    {
        const auto angle = juce::degreesToRadians (travel * stripSweepDeg + stripStartDeg);
        const auto px = centre.x + std::sin (angle) * markDistance;
        const auto py = centre.y - std::cos (angle) * markDistance;
        const juce::Rectangle<float> box (juce::jlimit (0.0f, juce::jmax (w - 26.0f, 0.0f), px - 13.0f),
                                          juce::jlimit (0.0f, juce::jmax (h - 11.0f, 0.0f), py - 5.5f),
                                          juce::jmin (w, 26.0f),
                                          juce::jmin (h, 11.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (active ? 255 : 158)));
        g.setFont (makeUiFont (5.4f, active));
        g.drawText (text, box, juce::Justification::centred, false);
    };

    drawMark ("AUTO", autoTravel, modeIndex == autoRelease);
    drawMark ("AUTO2", auto2Travel, modeIndex == auto2Release);

    if (modeIndex == manual)
        return;

    const juce::Rectangle<float> badge (6.0f, juce::jmin (w, h) / 2.0f - 17.0f + h / 2.0f + 4.0f, w - 12.0f, 15.0f);
    g.setColour (Palette::buttonBackground.withAlpha ((juce::uint8) 224));
    g.fillRoundedRectangle (badge, 3.0f);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 140));
    g.drawRoundedRectangle (badge, 3.0f, 1.0f);
    g.setColour (Palette::text);
    g.setFont (makeUiFont (9.0f, true));
    g.drawText (modeIndex == autoRelease ? "AUTO" : "AUTO 2", badge, juce::Justification::centred, false);
}

void ReleaseKnob::resized()
{
    knob->setBounds (getLocalBounds());
}
} // namespace zolvan
