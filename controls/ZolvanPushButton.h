#pragma once

#include "ZolvanButtonStyle.h"

#include <functional>

namespace zolvan
{
/** The latching-look push button of the channel panels. It keeps no state: it asks
    isOn, the caption and the accent at every paint, and reports mouse-downs. */
class ZolvanPushButton : public juce::Component
{
public:
    ZolvanPushButton (juce::String caption, std::function<bool()> isOn, std::function<void()> onClick);
    ~ZolvanPushButton() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<juce::String()> captionGetter;
    std::function<juce::Colour()> accentGetter;
    std::shared_ptr<ZolvanButtonStyle::Cache> style;
    juce::String caption;
    std::function<bool()> isOn;
    std::function<void()> onClick;
    /** Transparent means the default accent. */
    juce::Colour accentColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZolvanPushButton)
};
} // namespace zolvan
