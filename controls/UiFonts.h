#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <vector>

namespace zolvan
{
/** The embedded bold or regular face; when only one of them could be created it stands in for
    both; null when neither could. The faces are released when the framework's GUI shuts down; a
    request after that creates them afresh. */
juce::Typeface::Ptr getEmbeddedTypeface (bool bold);

/** The window's font at `height` pixels: the embedded face, or the framework's default
    sans-serif in the asked style when there is none. */
juce::Font makeUiFont (float height, bool bold);

/** makeUiFont, shrunk in one proportional step when `text` is wider than `maxWidth`,
    never below 6 pixels. */
juce::Font fitFontToWidth (const juce::String& text, float maxWidth, float height, bool bold);

/** One candidate file of the typeface scan. */
struct FontFile
{
    juce::String fileName;
    const void* data = nullptr;
    size_t size = 0;
};

struct EmbeddedFaces
{
    juce::Typeface::Ptr regular, bold;
};

/** The faces a list of files gives, in order: only names ending in ".otf" or ".ttf" (any case)
    count; a name containing "bold" fills the bold face, any other the regular one, a later file
    replacing an earlier; a face left empty takes the other. */
EmbeddedFaces createFaces (const std::vector<FontFile>& files);
} // namespace zolvan
