#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zolvan
{
/** The rocker that powers the plug-in on and off. It only shows isOn, which the editor
    pushes from the inverted "bypass" parameter, and reports mouse-downs through onClick. */
class PowerToggle : public juce::Component
{
public:
    /** Cuts the two halves out of the embedded rocker art. */
    PowerToggle();

    /** Cuts the two halves out of the given art: upper half off, lower half on. An image
        that is missing or not more than one pixel high leaves both halves null. */
    explicit PowerToggle (const juce::Image& rocker);

    ~PowerToggle() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    juce::Image offImage;
    juce::Image onImage;
    bool isOn = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerToggle)
};
} // namespace zolvan
