// zolvan-art: draws every image the window embeds and writes them as PNG.
//
//   zolvan-art [--out DIR] [--fonts DIR] [--preview FILE.png] [FILE...]
//
// Without --out the images go to the source tree's resources/ folder, beside
// the two typefaces that the meter faces are lettered in (--fonts, same
// default). Naming files draws only those. Every run writes the same bytes.
// --preview also writes a contact sheet of all images, at full size and at the
// sizes the window shows them, for people to look at; it is not committed.
#include "ArtPainters.h"
#include "Preview.h"

#include <iostream>

using namespace zolvan::art;

namespace
{
using Painter = std::function<juce::Image (const Typefaces&)>;

// In the order of the window's resource table.
const std::vector<std::pair<juce::String, Painter>>& painters()
{
    static const std::vector<std::pair<juce::String, Painter>> list{
        {"zolvan_knob_black.png", [] (const Typefaces&)
         { return drawKnobStrip (KnobFinish::black); }},
        {"zolvan_knob_blue.png", [] (const Typefaces&)
         { return drawKnobStrip (KnobFinish::blue); }},
        {"vorne_knob_white.png", [] (const Typefaces&)
         { return drawKnobStrip (KnobFinish::white); }},
        {"zolvan_panel_bg_narrow.png", [] (const Typefaces&)
         { return drawPanelPlate (false); }},
        {"zolvan_panel_bg_wide.png", [] (const Typefaces&)
         { return drawPanelPlate (true); }},
        {"zolvan_vu_bezel_v2_off_faint.png", [] (const Typefaces&)
         { return drawMeterBezel (false); }},
        {"zolvan_vu_bezel_v2_on_faint.png", [] (const Typefaces&)
         { return drawMeterBezel (true); }},
        {"zolvan_vu_face_real_off.png", [] (const Typefaces& f)
         { return drawMeterFace (false, f); }},
        {"zolvan_vu_face_real_on.png", [] (const Typefaces& f)
         { return drawMeterFace (true, f); }},
        {"zolvan_vu_shadow_v2.png", [] (const Typefaces&)
         { return drawMeterShadow(); }},
        {"brumel_lamp_green.png", [] (const Typefaces&)
         { return drawLampStrip (juce::Colour (0xff3fd24a)); }},
        {"brumel_lamp_red.png", [] (const Typefaces&)
         { return drawLampStrip (juce::Colour (0xffee2f22)); }},
        {"brumel_rocker.png", [] (const Typefaces&)
         { return drawRocker(); }},
        {"brumel_screw_hex.png", [] (const Typefaces&)
         { return drawHexScrew(); }},
        {"hasko_lamp_orange.png", [] (const Typefaces&)
         { return drawLampStrip (juce::Colour (0xffff8a1c)); }},
    };
    return list;
}
} // namespace

int main (int argc, char* argv[])
{
    auto outFolder = juce::File (ZOLVAN_RESOURCES_DIR);
    auto fontFolder = outFolder;
    juce::File preview;
    juce::StringArray only;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if ((arg == "--out" || arg == "--fonts" || arg == "--preview") && i + 1 < argc)
            (arg == "--out" ? outFolder : arg == "--fonts" ? fontFolder
                                                           : preview) =
                juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg.startsWith ("--"))
        {
            std::cerr << "usage: zolvan-art [--out DIR] [--fonts DIR] [--preview FILE.png] [FILE...]\n";
            return 2;
        }
        else
            only.add (arg);
    }

    const auto fonts = loadTypefaces (fontFolder);
    if (fonts.bold == nullptr || fonts.regular == nullptr)
    {
        std::cerr << "zolvan-art: cannot read lato_bold.ttf and lato_regular.ttf in "
                  << fontFolder.getFullPathName() << "\n";
        return 1;
    }
    if (! outFolder.createDirectory())
    {
        std::cerr << "zolvan-art: cannot create " << outFolder.getFullPathName() << "\n";
        return 1;
    }

    int written = 0;
    Images drawn;
    for (const auto& [name, paint] : painters())
    {
        const bool wanted = only.isEmpty() || only.contains (name);
        if (! wanted && preview == juce::File())
            continue;
        const auto image = paint (fonts);
        if (preview != juce::File())
            drawn[name] = image;
        if (! wanted)
            continue;
        const auto file = outFolder.getChildFile (name);
        if (! writePng (image, file))
        {
            std::cerr << "zolvan-art: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        ++written;
    }
    if (written != (only.isEmpty() ? (int) painters().size() : only.size()))
    {
        std::cerr << "zolvan-art: unknown file name among " << only.joinIntoString (" ") << "\n";
        return 2;
    }
    if (preview != juce::File() && ! writePng (drawPreview (drawn), preview))
    {
        std::cerr << "zolvan-art: cannot write " << preview.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
