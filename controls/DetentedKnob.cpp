#include "DetentedKnob.h"

#include <cmath>

namespace zolvan
{
namespace
{
    // A full sweep is 160 pixels of drag, or 640 with Shift for fine work.
    constexpr float dragSensitivity = 1.0f / 160.0f;
    constexpr float fineDragSensitivity = 1.0f / 640.0f;

    constexpr float wheelStep = 0.02f;
    constexpr int maxDetentWalk = 100000;
    constexpr float readoutFadeStep = 0.1f;

    float clamp01 (float x) { return juce::jlimit (0.0f, 1.0f, x); }

    int directionOf (float delta) { return delta > 0.0f ? 1 : -1; }
} // namespace

DetentedKnob::DetentedKnob (juce::RangedAudioParameter& parameterToUse, int steps, juce::StringArray choices, juce::Colour body,
                            float arc, juce::StringArray ticks, juce::Colour accent) :
    parameter (parameterToUse),
    stepCount (steps),
    choiceLabels (std::move (choices)),
    tickLabels (std::move (ticks)),
    bodyColour (body),
    accentColour (accent),
    arcDegrees (arc),
    attachment (parameterToUse, [this] (float plain)
                {
                      const auto& range = parameter.getNormalisableRange();
                      normalisedValue = range.convertTo0to1 (range.snapToLegalValue (plain));
                      repaint(); })
{
    attachment.sendInitialUpdate();
}

DetentedKnob::~DetentedKnob()
{
    // A knob deleted mid-drag (the window closing under the mouse) still balances its gesture.
    closeGesture();
}

//==============================================================================
void DetentedKnob::setDetentPreset (int preset, std::function<double (float)> toDisplayFn, std::function<float (double)> fromDisplayFn)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    detents.clear();
    choiceDetents = false;

    switch (preset)
    {
        case 1:
            detents = {{inf, 0.1}};
            break;
        case 2:
            detents = {{10.0, 0.1}, {inf, 1.0}};
            break;
        case 3:
            detents = {{inf, 1.0}};
            break;
        case 4:
            detents = {{1000.0, 1.0}, {inf, 10.0}};
            break;
        case 5:
            choiceDetents = true;
            break;
        default:
            break;
    }

    toDisplay = std::move (toDisplayFn);
    fromDisplay = std::move (fromDisplayFn);
}

void DetentedKnob::setDetentStep (double step, std::function<double (float)> toDisplayFn, std::function<float (double)> fromDisplayFn)
{
    detents.clear();
    choiceDetents = false;

    if (step > 0.0)
        detents.push_back ({std::numeric_limits<double>::infinity(), step});

    toDisplay = std::move (toDisplayFn);
    fromDisplay = std::move (fromDisplayFn);
}

float DetentedKnob::plainValueAt (float normalised) const
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (clamp01 (normalised)));
}

double DetentedKnob::toDisplayUnits (float plain) const
{
    return toDisplay ? toDisplay (plain) : (double) plain;
}

float DetentedKnob::displayToValue (double x) const
{
    if (fromDisplay)
        return fromDisplay (x);

    if (! toDisplay)
        return (float) x;

    // No inverse given: bisect the position, whichever way the display map runs.
    const auto& range = parameter.getNormalisableRange();
    const auto a = toDisplay (range.end);
    const auto b = toDisplay (range.start);
    double lo = 0.0, hi = 1.0;

    for (int i = 0; i < 60; ++i)
    {
        const auto mid = (lo + hi) / 2.0;
        const auto l = toDisplay (range.convertFrom0to1 (clamp01 ((float) mid)));

        if ((a >= b) == (x > l))
            lo = mid;
        else
            hi = mid;
    }

    return range.convertFrom0to1 ((float) ((lo + hi) / 2.0));
}

bool DetentedKnob::walkDetents (double& m, int dir, double top, double bottom) const
{
    auto prev = -std::numeric_limits<double>::infinity();

    for (const auto& segment : detents)
    {
        const auto u = segment.upTo;
        const auto s = segment.step;
        // The boundary itself belongs to the segment below it, give or take rounding.
        const auto v = std::isfinite (u) ? std::max (std::abs (u), 1.0) * 1e-9 : 0.0;

        if (dir > 0 && m < u - v)
        {
            m = std::min ((std::floor (m / s + 1e-4) + 1.0) * s, u);
            return m < top;
        }

        if (dir < 0 && m <= u + v)
        {
            m = std::max ((std::ceil (m / s - 1e-4) - 1.0) * s, prev);
            return m > bottom;
        }

        prev = u;
    }

    return dir > 0 ? m < top : m > bottom;
}

float DetentedKnob::nextDetentValue (int direction) const
{
    const auto& range = parameter.getNormalisableRange();

    if (choiceDetents)
    {
        if (stepCount > 1)
        {
            return parameter.convertFrom0to1 ((float) neighbouringStep (direction) / (float) (stepCount - 1));
        }

        const auto step = range.interval > 0.0f ? range.interval / (range.end - range.start) : 0.01f;
        return plainValueAt (normalisedValue + (float) direction * step);
    }

    const auto lo = toDisplayUnits (range.start);
    const auto hi = toDisplayUnits (range.end);
    const auto dir = lo <= hi ? direction : -direction;
    const auto fallback = direction > 0 ? range.end : range.start;
    const auto top = std::max (lo, hi);
    const auto bottom = std::min (lo, hi);
    const auto o = toDisplayUnits (currentPlainValue());
    auto m = o;

    // A detent can land on a display value that the parameter cannot hold (a step finer than its
    // interval); keep walking until the legal value actually moves.
    for (int i = 0; i < maxDetentWalk; ++i)
    {
        if (! walkDetents (m, dir, top, bottom))
            return fallback;

        auto candidate = juce::jlimit (range.start, range.end, displayToValue (m));
        candidate = plainValueAt (range.convertTo0to1 (range.snapToLegalValue (candidate)));

        if ((toDisplayUnits (candidate) - o) * dir > std::max (std::abs (o), 1.0) * 1e-9)
            return candidate;
    }

    return fallback;
}

void DetentedKnob::setNormalisedValue (float x, bool completeGesture, bool snap)
{
    const auto& range = parameter.getNormalisableRange();

    if (snap && snapInterval > 0.0f)
    {
        const auto p = parameter.convertFrom0to1 (x);
        const auto q = juce::jlimit (range.start, range.end, std::round (p / snapInterval) * snapInterval);
        x = range.convertTo0to1 (range.snapToLegalValue (q));
    }
    else if (stepCount > 1)
    {
        x = (float) juce::roundToInt ((float) (stepCount - 1) * x) / (float) (stepCount - 1);
    }

    writeValue (plainValueAt (x), completeGesture);
}

void DetentedKnob::writeValue (float plain, bool completeGesture)
{
    if (completeGesture)
        attachment.setValueAsCompleteGesture (plain);
    else
        attachment.setValueAsPartOfGesture (plain);

    showValueReadout();
}

int DetentedKnob::neighbouringStep (int direction) const
{
    return juce::jlimit (0, stepCount - 1, juce::roundToInt ((float) (stepCount - 1) * normalisedValue) + direction);
}

void DetentedKnob::showValueReadout()
{
    if (readoutHeight <= 0.0f)
        return;

    showingValue = true;
    readoutAlpha = 1.0f;
    holdTicks = readoutHoldTicks;
    readoutState = hold;

    if (! isTimerRunning())
        startTimer (readoutTimerMs);

    repaint();
}

void DetentedKnob::closeGesture()
{
    if (gestureOpen)
    {
        gestureOpen = false;
        attachment.endGesture();
    }
}

//==============================================================================
void DetentedKnob::mouseDown (const juce::MouseEvent&)
{
    dragStartValue = normalisedValue;
    dragStartY = 0;
    ctrlDrag.restart();

    if (! gestureOpen)
    {
        attachment.beginGesture();
        gestureOpen = true;
    }

    showValueReadout();
}

void DetentedKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! gestureOpen)
        return;

    const auto dy = e.getDistanceFromDragStartY();

    if (hasDetents())
    {
        if (e.mods.isCommandDown())
        {
            const auto& range = parameter.getNormalisableRange();
            ctrlDrag.drag (
                dy,
                [&] (int dir) -> std::optional<float>
                {
                    const auto d = std::abs (range.convertTo0to1 (range.snapToLegalValue (nextDetentValue (dir))) - normalisedValue);
                    return d > 0.0f ? std::optional<float> (d) : std::nullopt;
                },
                [&] (int dir)
                { writeValue (nextDetentValue (dir), false); });
            return;
        }

        if (ctrlDrag.release (dy))
        {
            // Carry on from where the detents left the knob, without a jump.
            dragStartValue = normalisedValue;
            dragStartY = dy;
        }
    }

    const auto fine = e.mods.isShiftDown() && snapInterval > 0.0f;
    const auto sensitivity = fine ? fineDragSensitivity : dragSensitivity;
    setNormalisedValue (clamp01 (dragStartValue - (float) (dy - dragStartY) * sensitivity), false, fine);
}

void DetentedKnob::mouseUp (const juce::MouseEvent&)
{
    closeGesture();
}

void DetentedKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    closeGesture();
    attachment.setValueAsCompleteGesture (plainValueAt (parameter.getDefaultValue()));
    showValueReadout();
}

void DetentedKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (juce::exactlyEqual (wheel.deltaY, 0.0f))
        return;

    const auto direction = directionOf (wheel.deltaY);

    if (hasDetents() && e.mods.isCommandDown())
    {
        writeValue (nextDetentValue (direction), ! gestureOpen);
        return;
    }

    float x;

    if (stepCount < 2)
    {
        x = clamp01 (normalisedValue + wheelStep * (float) direction);
    }
    else
    {
        x = (float) neighbouringStep (direction) / (float) (stepCount - 1);
    }

    setNormalisedValue (x, ! gestureOpen, false);
}

void DetentedKnob::timerCallback()
{
    switch (readoutState)
    {
        case hold:
            if (--holdTicks <= 0)
                readoutState = fadingOut;
            break;

        case fadingOut:
            readoutAlpha -= readoutFadeStep;
            if (readoutAlpha <= 0.0f)
            {
                readoutAlpha = 0.0f;
                showingValue = false;
                readoutState = fadingIn;
            }
            break;

        case fadingIn:
            readoutAlpha += readoutFadeStep;
            if (readoutAlpha >= 1.0f)
            {
                readoutAlpha = 1.0f;
                readoutState = idle;
                stopTimer();
            }
            break;

        default:
            stopTimer();
            break;
    }

    repaint();
}
} // namespace zolvan
