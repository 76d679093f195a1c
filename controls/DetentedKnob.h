#pragma once

#include "DetentDrag.h"
#include "Filmstrip.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <vector>

namespace zolvan
{
/** One stretch of detents in display units: spacing `step` up to the display value `upTo`. */
struct DetentSegment
{
    double upTo = std::numeric_limits<double>::infinity();
    double step = 0.0;
};

/**
    The window's rotary control, bound to one parameter through a juce::ParameterAttachment.

    Vertical drags turn it (Shift for a slower drag that snaps to `snapInterval`, Ctrl to walk
    detents), the wheel moves one notch or detent per event and a double-click restores the
    default. Every write happens inside a change gesture, so hosts record one undo step and one
    automation pass per user action. Under the knob a text line shows the caption, or for a
    moment after each change the value read-out.

    Constructed only through ShadowedKnob, which adds the face image and its drop shadow.
*/
class DetentedKnob : public juce::Component, public juce::Timer
{
public:
    ~DetentedKnob() override;

    //==============================================================================
    // Configuration, written by the panel after construction.
    juce::String caption;
    std::function<juce::String (float)> valueToText;
    float readoutHeight = 0.0f;
    float readoutGap = 5.0f;
    float fixedRadius = 0.0f;
    juce::Colour captionColour{0x00000000};
    bool emphasiseMiddle = false;
    bool minorTicks = false;
    float startAngleDeg = std::numeric_limits<float>::quiet_NaN();
    bool hideEndMarks = false;
    bool detentMarks = false;
    float tickLabelHeight = 0.0f;
    float choiceLabelOffset = 0.0f;
    float choiceLabelHeight = 0.0f;
    juce::Colour labelColour{0x00000000};
    float snapInterval = 0.0f;
    bool steppedTickLabels = false;
    bool fitTickLabels = false;
    float tickLabelOffset = 0.0f;
    float middleLabelOffset = 0.0f;
    float endLabelScale = 1.0f;

    /** Where the pointer stands on the face strip's own 270-degree travel (0 at -135 degrees,
        1 at +135), for a knob whose travel is more than its value: the release knob runs on
        into its automatic modes. Empty: the value's place on the knob's sweep. */
    std::function<float()> pointerTravel;

    //==============================================================================
    /** Detents from one of the presets 1 to 5; other numbers clear them. */
    void setDetentPreset (int preset, std::function<double (float)> toDisplay, std::function<float (double)> fromDisplay);

    /** Evenly spaced detents in display units; a step of 0 or less clears them. */
    void setDetentStep (double step, std::function<double (float)> toDisplay, std::function<float (double)> fromDisplay);

    /** The plain parameter value for a value in display units. */
    float displayToValue (double displayValue) const;

    /** The plain parameter value one detent up (+1) or down (-1); the range end when none is left. */
    float nextDetentValue (int direction) const;

    /** Writes a position 0..1 (rounded to a step of a stepped knob) and shows the read-out. */
    void setNormalisedValue (float normalised, bool completeGesture, bool snap);

    /** Shows the value under the knob for a moment, then fades back to the caption. */
    void showValueReadout();

    //==============================================================================
    float getNormalisedValue() const noexcept { return normalisedValue; }
    bool isShowingValue() const noexcept { return showingValue; }
    float getReadoutAlpha() const noexcept { return readoutAlpha; }
    bool hasDetents() const noexcept { return choiceDetents || ! detents.empty(); }
    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    /** The radius of the knob's circle in this size: `fixedRadius`, or what the labels leave. */
    float getKnobRadius() const noexcept;

    /** Top of the text line under the knob. */
    float getTextLineTop() const noexcept;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Ticks the value read-out holds before it fades. */
    static constexpr int readoutHoldTicks = 54;
    static constexpr int readoutTimerMs = 33;

    /** The face art is drawn larger than the knob's circle: its skirt reaches past the marks' root. */
    static constexpr float faceSizePerRadius = 2.2f;

protected:
    DetentedKnob (juce::RangedAudioParameter& parameter, int stepCount, juce::StringArray choiceLabels, juce::Colour bodyColour,
                  float arcDegrees, juce::StringArray tickLabels, juce::Colour accentColour);

    /** The face strip: loaded by ShadowedKnob::setKnobImage before the first paint. */
    Filmstrip face;
    float faceScale = 1.0f;

    bool isFaceLoaded() const noexcept { return face.image.isValid() && face.frameHeight > 0; }

private:
    juce::RangedAudioParameter& parameter;
    const int stepCount;
    const juce::StringArray choiceLabels;
    const juce::StringArray tickLabels;
    const juce::Colour bodyColour;
    const juce::Colour accentColour;
    const float arcDegrees;

    float normalisedValue = 0.0f;
    float dragStartValue = 0.0f;
    std::vector<DetentSegment> detents;
    bool choiceDetents = false;
    std::function<double (float)> toDisplay;
    std::function<float (double)> fromDisplay;
    CtrlDetentDrag ctrlDrag;
    int dragStartY = 0;
    int readoutState = 0;
    bool showingValue = false;
    int holdTicks = 0;
    float readoutAlpha = 1.0f;
    bool gestureOpen = false;
    juce::ParameterAttachment attachment;

    enum ReadoutState
    {
        idle = 0,
        hold = 1,
        fadingOut = 2,
        fadingIn = 3
    };

    float plainValueAt (float normalised) const;
    float currentPlainValue() const { return plainValueAt (normalisedValue); }
    double toDisplayUnits (float plain) const;
    bool walkDetents (double& m, int dir, double top, double bottom) const;
    void closeGesture();
    void writeValue (float plain, bool completeGesture);
    int neighbouringStep (int direction) const;

    // Painting (DetentedKnobPainting.cpp).
    struct Geometry;
    Geometry makeGeometry() const;
    void paintFace (juce::Graphics&, const Geometry&);
    void paintMarkRing (juce::Graphics&, const Geometry&) const;
    void paintChoiceLabels (juce::Graphics&, const Geometry&) const;
    void paintThreeTicks (juce::Graphics&, const Geometry&) const;
    void paintStepMarks (juce::Graphics&, const Geometry&) const;
    void paintTickLabels (juce::Graphics&, const Geometry&, float offset, float endScale) const;
    void paintTextLine (juce::Graphics&, const Geometry&) const;
    juce::Colour tickLabelColour() const;
    float tickLabelFontHeight (float radius) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetentedKnob)
};
} // namespace zolvan
