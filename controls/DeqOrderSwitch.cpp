#include "DeqOrderSwitch.h"

namespace zolvan
{
DeqOrderSwitch::DeqOrderSwitch (juce::RangedAudioParameter& deqOrder) :
    style (ZolvanButtonStyle::getSharedButtonStyleCache()),
    attachment (deqOrder,
                [this] (float value)
                {
                    isPost = value > 0.5f;
                    repaint();
                })
{
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DeqOrderSwitch::~DeqOrderSwitch() = default;

void DeqOrderSwitch::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void DeqOrderSwitch::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void DeqOrderSwitch::mouseDown (const juce::MouseEvent&)
{
    // The repaint follows through the attachment's callback.
    attachment.setValueAsCompleteGesture (isPost ? 0.0f : 1.0f);
}

void DeqOrderSwitch::paint (juce::Graphics& g)
{
    ZolvanButtonStyle::drawButton (g, getLocalBounds().toFloat(), isPost, "POST D-EQ", juce::Colours::transparentBlack, isMouseOver (false));
}
} // namespace zolvan
