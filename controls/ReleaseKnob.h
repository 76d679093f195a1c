#pragma once

#include "ShadowedKnob.h"

namespace zolvan
{
/**
    The release control: one knob for "release" and "releaseMode". Its travel runs through the
    manual release (the first ten twelfths), then "Auto", then "Auto 2" at the end. A ShadowedKnob
    on "release" is the visible face; this component takes the mouse itself and writes both
    parameters inside gestures of its own, so a drag across the modes is one undo step.
*/
class ReleaseKnob : public juce::Component
{
public:
    ReleaseKnob (juce::RangedAudioParameter& release, juce::RangedAudioParameter& releaseMode,
                 std::function<juce::String (float)> valueToText, juce::StringArray tickLabels);
    ~ReleaseKnob() override;

    /** Detent step in milliseconds for Ctrl-drag and Ctrl-wheel; 0 disables Ctrl. */
    double detentStepMs = 0.0;

    /** Where a detent step would go. */
    struct DetentResult
    {
        bool changed = false;
        int mode = 0;
        float release = 0.0f; // plain "release" value
        float travel = 0.0f;
    };

    /** The knob's place on its travel, 0..1, modes included. */
    float travelPosition() const;

    /** One detent up (+1, shorter release, then the automatic modes) or down (-1). */
    DetentResult nextDetent (int direction, double stepMs) const;

    /** Applies nextDetent inside the gestures that are open. */
    void stepDetent (int direction, double stepMs);

    int getModeIndex() const noexcept { return modeIndex; }
    ShadowedKnob& getKnob() const noexcept { return *knob; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Travel positions: the manual range ends at ten twelfths, "Auto" and "Auto 2" follow.
    static constexpr float manualTravelEnd = 0.8333333f;
    static constexpr float autoTravel = 0.9166667f;
    static constexpr float auto2Travel = 1.0f;

    /** Height of the face's text line in Manual; the automatic modes hide it. */
    static constexpr float manualReadoutHeight = 14.0f;

private:
    juce::RangedAudioParameter& releaseParam;
    juce::RangedAudioParameter& releaseModeParam;
    juce::ParameterAttachment releaseAttachment;
    juce::ParameterAttachment modeAttachment;
    std::unique_ptr<ShadowedKnob> knob;
    int modeIndex = 0;
    float dragStartTravel = 0.0f;
    bool gestureOpen = false;
    CtrlDetentDrag ctrlDrag;
    int dragStartY = 0;

    enum Mode
    {
        manual = 0,
        autoRelease = 1,
        auto2Release = 2
    };

    void modeChanged (float plainMode);
    float currentRelease() const;
    void beginGestures();
    void endGestures();
    void closeDragGestures();
    void writeMode (int mode);
    void writeRelease (float plainRelease);
    void dragTo (int dy);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReleaseKnob)
};
} // namespace zolvan
