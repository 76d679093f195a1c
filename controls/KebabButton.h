#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zolvan
{
/** The three-dot header button that opens the options menu. Clicks and onClick are
    the framework button's; only the drawing is ours. */
class KebabButton : public juce::Button
{
public:
    KebabButton() :
        juce::Button ({}) {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KebabButton)
};
} // namespace zolvan
