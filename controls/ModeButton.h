#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zolvan
{
/** The pill that shows the stereo mode (the button text) and opens the stereo-mode
    menu. Clicks and onClick are the framework button's; only the drawing is ours. */
class ModeButton : public juce::Button
{
public:
    ModeButton() :
        juce::Button ("Stereo") {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeButton)
};
} // namespace zolvan
