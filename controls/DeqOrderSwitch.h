#pragma once

#include "ZolvanButtonStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zolvan
{
/** The "POST D-EQ" latching button bound to "deqOrder": lit when the dynamic EQ runs
    after the compressor. It follows the parameter, whoever changes it. */
class DeqOrderSwitch : public juce::Component
{
public:
    explicit DeqOrderSwitch (juce::RangedAudioParameter& deqOrder);
    ~DeqOrderSwitch() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    bool getIsPost() const noexcept { return isPost; }

private:
    std::shared_ptr<ZolvanButtonStyle::Cache> style;
    bool isPost = false;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeqOrderSwitch)
};
} // namespace zolvan
