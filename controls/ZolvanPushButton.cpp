/*
 * A button that keeps no on/off state of its own. Each paint reads the state, caption and accent
 * from callbacks or stored values and passes them to ZolvanButtonStyle::drawButton. Hover changes
 * only trigger a repaint, and a press runs onClick.
 */
#include "ZolvanPushButton.h"

namespace zolvan
{
ZolvanPushButton::ZolvanPushButton (juce::String captionToUse, std::function<bool()> isOnToUse, std::function<void()> onClickToUse) :
    style (ZolvanButtonStyle::getSharedButtonStyleCache()),
    caption (std::move (captionToUse)),
    isOn (std::move (isOnToUse)),
    onClick (std::move (onClickToUse))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ZolvanPushButton::~ZolvanPushButton() = default;

void ZolvanPushButton::mouseEnter (const juce::MouseEvent&)
{
    // Repainting on enter and exit lets paint pick up the new isMouseOver result, so the hover
    // look follows the pointer.
    repaint();
}

void ZolvanPushButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ZolvanPushButton::mouseDown (const juce::MouseEvent&)
{
    // The action runs on press, not on release, so dragging off the button does not cancel it; an
    // empty onClick is skipped.
    if (onClick)
        onClick();
}

void ZolvanPushButton::paint (juce::Graphics& g)
{
    // Each callback has a fallback: with no isOn the button draws as off, with no getters it uses
    // the stored caption and accentColour, and isMouseOver(false) counts only this component, not
    // its children.
    ZolvanButtonStyle::drawButton (g,
                                   getLocalBounds().toFloat(),
                                   isOn ? isOn() : false,
                                   captionGetter ? captionGetter() : caption,
                                   accentGetter ? accentGetter() : accentColour,
                                   isMouseOver (false));
}
} // namespace zolvan
