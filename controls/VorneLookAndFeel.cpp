#include "VorneLookAndFeel.h"

#include "Palette.h"
#include "UiFonts.h"

namespace zolvan
{
VorneLookAndFeel::VorneLookAndFeel()
{
    if (auto face = getEmbeddedTypeface (false))
        setDefaultSansSerifTypeface (face);

    setColour (juce::PopupMenu::backgroundColourId, Palette::surface);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha (static_cast<juce::uint8> (0x40)));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::text);
}

juce::Font VorneLookAndFeel::getPopupMenuFont()
{
    return makeUiFont (13.6f, false);
}
} // namespace zolvan
