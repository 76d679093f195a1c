/*
 * Tests the embedded UI font handling and some small UI helpers. It covers loading the regular and
 * bold embedded faces and reusing them, and sorting font files into those two faces by file name.
 * It also covers shrinking a font to fit a width, the look-and-feel's typeface and popup-menu
 * colours, and the rule that turns the stereo mode parameter into dual-channel display. Helpers
 * wrap an embedded resource as a FontFile under a chosen name and measure a line's width with a
 * glyph arrangement.
 */
#include "controls/ChannelMode.h"
#include "controls/EmbeddedResources.h"
#include "controls/Palette.h"
#include "controls/UiFonts.h"
#include "controls/VorneLookAndFeel.h"
#include "processor/ZolvanProcessor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace zolvan
{
namespace
{
    FontFile embeddedFont (const char* resourceName, const juce::String& fileNameToUse)
    {
        int size = 0;
        const auto* data = getResourceData (resourceName, size);
        // jmax keeps a negative reported size from wrapping to a huge size_t.
        return {fileNameToUse, data, static_cast<size_t> (juce::jmax (0, size))};
    }

    float textWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        // Bounds every glyph (-1) including whitespace, so the width is that of the whole line as
        // set.
        return line.getBoundingBox (0, -1, true).getWidth();
    }
} // namespace

TEST (UiFonts, BothEmbeddedFacesLoad)
{
    const auto regular = getEmbeddedTypeface (false);
    const auto bold = getEmbeddedTypeface (true);
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    // The two faces must be distinct objects, even though they share the family name.
    EXPECT_NE (regular, bold);
    EXPECT_EQ (regular->getName(), "Lato");
    EXPECT_EQ (bold->getName(), "Lato");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (bold->getStyle(), "Bold");

    // Later requests share the faces of the first.
    EXPECT_EQ (getEmbeddedTypeface (true), bold);

    for (const auto isBold : {false, true})
    {
        const auto font = makeUiFont (12.0f, isBold);
        EXPECT_EQ (font.getTypefacePtr(), isBold ? bold : regular);
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    }
}

TEST (UiFonts, ScanSortsFontFilesIntoTheTwoFaces)
{
    const auto bold = embeddedFont ("lato_bold_ttf", "lato_bold.ttf");
    const auto regular = embeddedFont ("lato_regular_ttf", "lato_regular.ttf");
    ASSERT_NE (bold.data, nullptr);
    ASSERT_NE (regular.data, nullptr);

    const auto styleOf = [] (const juce::Typeface::Ptr& face)
    { return face == nullptr ? juce::String ("none") : face->getStyle(); };

    struct Case
    {
        std::vector<FontFile> files;
        const char* regularStyle;
        const char* boldStyle;
    };
    const auto renamed = [] (FontFile f, const char* name)
    { f.fileName = name; return f; };
    // Order matters: when both files count as regular, the later one wins and bold falls back to
    // it. A single file fills both faces, and files without a .ttf/.otf extension leave both null.
    const Case cases[] = {
        {{bold, regular}, "Regular", "Bold"},
        // The extension in any case; only lower-case "bold" marks the bold face.
        {{renamed (bold, "lato_bold.OTF"), renamed (regular, "Lato.TTF")}, "Regular", "Bold"},
        {{renamed (bold, "Lato_Bold.ttf"), renamed (regular, "lato_regular.ttf")}, "Regular", "Regular"},
        {{renamed (regular, "lato_regular.ttf"), renamed (bold, "Lato_Bold.ttf")}, "Bold", "Bold"},
        {{bold}, "Bold", "Bold"},
        {{regular}, "Regular", "Regular"},
        {{renamed (regular, "lato_regular.png"), renamed (bold, "lato_bold.woff")}, "none", "none"},
        {{}, "none", "none"},
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = cases[i];
        const auto faces = createFaces (c.files);
        EXPECT_EQ (styleOf (faces.regular), c.regularStyle);
        EXPECT_EQ (styleOf (faces.bold), c.boldStyle);
    }
}

TEST (UiFonts, FitFontToWidthShrinksOnceAndNeverBelowSix)
{
    const juce::String text ("Threshold");
    const auto natural = textWidth (makeUiFont (10.0f, false), text);
    ASSERT_GT (natural, 10.0f);

    struct Case
    {
        juce::String text;
        float maxWidth, expectedHeight;
    };
    // 0.8 of the natural width gives 10 × 0.8 = 8; 0.5 would give 5, which is raised to the floor
    // of 6; empty text fits any width and keeps 10.
    const Case cases[] = {
        {text, natural + 1.0f, 10.0f},
        {text, natural * 0.8f, 8.0f},
        {text, natural * 0.5f, 6.0f},
        {text, 1.0f, 6.0f},
        {{}, 0.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxWidth);
        const auto font = fitFontToWidth (c.text, c.maxWidth, 10.0f, false);
        EXPECT_NEAR (font.getHeight(), c.expectedHeight, 1.0e-3f);
        EXPECT_EQ (font.getTypefacePtr(), getEmbeddedTypeface (false));
    }

    // The shrunk text fits.
    EXPECT_LE (textWidth (fitFontToWidth (text, natural * 0.8f, 10.0f, true), text), natural * 0.8f + 0.5f);
}

TEST (VorneLookAndFeel, EmbeddedFaceAndMenuColours)
{
    VorneLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::FontOptions (14.0f)), getEmbeddedTypeface (false));

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 13.6f);
    EXPECT_EQ (menuFont.getTypefacePtr(), getEmbeddedTypeface (false));

    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), Palette::surface);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::textColourId), Palette::text);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x404fae78u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId), Palette::text);
}

// isDualChannel reads the raw stored value: the cases put its switch between 1.4 and 1.6, and
// values past either end of the four modes stay on their side.
TEST (ChannelMode, DualChannelInDualMonoAndMidSideOnly)
{
    ZolvanProcessor processor;
    auto* raw = processor.apvts.getRawParameterValue ("stereoMode");
    ASSERT_NE (raw, nullptr);

    struct Case
    {
        float rawValue;
        bool dual;
    };
    // The four modes, then raw values between and beyond them as a host might leave them.
    for (const auto c : {Case{0.0f, false}, Case{1.0f, false}, Case{2.0f, true}, Case{3.0f, true},
                         Case{1.4f, false}, Case{1.6f, true}, Case{7.0f, true}, Case{-0.7f, false}})
    {
        SCOPED_TRACE (c.rawValue);
        // Storing into the raw atomic bypasses host notification, the way a host might leave an
        // in-between value.
        raw->store (c.rawValue);
        EXPECT_EQ (isDualChannel (processor), c.dual);
    }

    // Through the host-notifying setter, as the window's menu writes it.
    test::setPlain (processor, "stereoMode", 3.0f);
    EXPECT_TRUE (isDualChannel (processor));
    test::setPlain (processor, "stereoMode", 1.0f);
    EXPECT_FALSE (isDualChannel (processor));
}
} // namespace zolvan
