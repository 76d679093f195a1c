#pragma once

#include "ArtCommon.h"

#include <map>

namespace zolvan::art
{
using Images = std::map<juce::String, juce::Image>;

/** A contact sheet of every image, at full size and at the sizes the window draws them. */
juce::Image drawPreview (const Images& images);
} // namespace zolvan::art
