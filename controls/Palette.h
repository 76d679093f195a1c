#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's colours, shared by every widget and the editor. */
namespace zolvan::Palette
{
inline const juce::Colour tick{0xff40444cu};
inline const juce::Colour grid{0xff2a2d34u};
inline const juce::Colour accent{0xff4fae78u};
inline const juce::Colour text{0xffe2e4e8u};
inline const juce::Colour knobLabel{0xff9a9890u};
inline const juce::Colour knobOutline{0xff2e3138u};
inline const juce::Colour knobLabelActive{0xff5dcaa5u};
inline const juce::Colour knobBody{0xff191c21u};
inline const juce::Colour trimKnobBody{0xffe9e7dfu};
inline const juce::Colour surface{0xff181a1fu};
inline const juce::Colour headerRule{0xff0d0e11u};
inline const juce::Colour textDim{0xff80858eu};
inline const juce::Colour amber{0xfff2c14cu};
inline const juce::Colour windowBackground{0xff3e2a1cu};
inline const juce::Colour panelFallback{0xff5c3d28u};
inline const juce::Colour red{0xffe05a4eu};
inline const juce::Colour blue{0xff3f6fa8u};
inline const juce::Colour headerBackground{0xff17191du};
inline const juce::Colour buttonBackground{0xff101114u};
inline const juce::Colour screen{0xff0a0c0fu};
} // namespace zolvan::Palette
