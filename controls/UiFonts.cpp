#include "UiFonts.h"

#include "EmbeddedResources.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace zolvan
{
namespace
{
    /** The two faces, created on the first request. They go with the framework's GUI shutdown
        rather than with the module's statics, whose destruction comes after the font engine
        has gone; a later start-up of the framework in the same module creates them afresh. */
    class EmbeddedTypefaceSlots : private juce::DeletedAtShutdown
    {
    public:
        ~EmbeddedTypefaceSlots() override { clearSingletonInstance(); }

        EmbeddedFaces get()
        {
            std::call_once (scanned, [this]
                            { faces = createFaces (embeddedFontFiles()); });
            return faces;
        }

        JUCE_DECLARE_SINGLETON_INLINE (EmbeddedTypefaceSlots, false)

    private:
        static std::vector<FontFile> embeddedFontFiles()
        {
            std::vector<FontFile> files;
            for (const auto* resourceName : embeddedResourceNames)
            {
                int size = 0;
                const auto* data = getResourceData (resourceName, size);
                if (data != nullptr)
                    files.push_back ({getResourceOriginalFilename (resourceName), data, static_cast<size_t> (size)});
            }
            return files;
        }

        std::once_flag scanned;
        EmbeddedFaces faces;
    };
} // namespace

EmbeddedFaces createFaces (const std::vector<FontFile>& files)
{
    EmbeddedFaces faces;
    for (const auto& file : files)
    {
        if (! (file.fileName.endsWithIgnoreCase (".otf") || file.fileName.endsWithIgnoreCase (".ttf")) || file.data == nullptr)
            continue;

        auto& slot = file.fileName.contains ("bold") ? faces.bold : faces.regular;
        slot = juce::Typeface::createSystemTypefaceFor (file.data, file.size);
    }

    if (faces.bold == nullptr)
        faces.bold = faces.regular;
    if (faces.regular == nullptr)
        faces.regular = faces.bold;
    return faces;
}

juce::Typeface::Ptr getEmbeddedTypeface (bool bold)
{
    auto* slots = EmbeddedTypefaceSlots::getInstance();
    if (slots == nullptr)
        return nullptr;

    auto faces = slots->get();
    return bold ? faces.bold : faces.regular;
}

juce::Font makeUiFont (float height, bool bold)
{
    if (auto face = getEmbeddedTypeface (bold))
        return juce::Font (juce::FontOptions (juce::String(), 14.0f, juce::Font::plain).withTypeface (face).withHeight (height));

    return juce::Font (juce::FontOptions (juce::String(), height, bold ? juce::Font::bold : juce::Font::plain));
}

juce::Font fitFontToWidth (const juce::String& text, float maxWidth, float height, bool bold)
{
    auto font = makeUiFont (height, bold);

    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
    const auto width = line.getBoundingBox (0, -1, true).getWidth();

    if (width > maxWidth && width > 1.0f)
        return makeUiFont (juce::jmax (6.0f, maxWidth * height / width), bold);

    return font;
}
} // namespace zolvan
