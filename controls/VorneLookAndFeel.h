#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zolvan
{
/** The window's look-and-feel: the embedded face as default sans-serif, and the popup menus in
    the window's colours. Owned by one editor, so two windows never change each other. */
class VorneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VorneLookAndFeel();

    juce::Font getPopupMenuFont() override;
};
} // namespace zolvan
