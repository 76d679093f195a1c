#include "PowerToggle.h"

#include "Filmstrip.h"

namespace zolvan
{
PowerToggle::PowerToggle() :
    PowerToggle (getCachedImage ("brumel_rocker.png"))
{
}

PowerToggle::PowerToggle (const juce::Image& rocker)
{
    if (rocker.isValid() && rocker.getHeight() > 1)
    {
        // With an odd height the last row belongs to neither half.
        const auto half = rocker.getHeight() / 2;
        const auto width = rocker.getWidth();
        offImage = rocker.getClippedImage ({0, 0, width, half}).createCopy();
        onImage = rocker.getClippedImage ({0, half, width, half}).createCopy();
    }
}

PowerToggle::~PowerToggle() = default;

void PowerToggle::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void PowerToggle::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (offImage.isValid() && onImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageWithin (isOn ? onImage : offImage, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);
        return;
    }

    g.setColour (juce::Colour (isOn ? 0xff3a3e45 : 0xff17191d));
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f), 3.0f);
    g.setColour (juce::Colour (0xff0c0d10));
    g.drawRoundedRectangle (2.5f, 2.5f, juce::jmax (0.0f, w - 5.0f), juce::jmax (0.0f, h - 5.0f), 3.0f, 1.0f);
}
} // namespace zolvan
