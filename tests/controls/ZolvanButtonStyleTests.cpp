/*
 * Tests the button-style helpers: caption splitting and font fitting, the WCAG luminance and
 * contrast used to pick caption text, whole paints through drawButton, and the Cache of face
 * images. Paints go through paintInto and are compared with countDifferentPixels or
 * countPixelsNear, so checks rest on pixels rather than on drawing calls. Cache tests key faces by
 * bounds, on state, hover, accent and scale, and read size() after each call to see hits, misses
 * and clears. The shared-cache tests rely on getSharedButtonStyleCache handing out one shared
 * object for as long as any holder keeps it.
 */
#include "controls/ZolvanButtonStyle.h"

#include "controls/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zolvan;

using namespace zolvan::ZolvanButtonStyle;
using zolvan::test::countDifferentPixels;
using zolvan::test::countPixelsNear;
using zolvan::test::paintInto;

namespace
{
// The standard 34 by 34 face used by most tests; at scale 2 it becomes the 68-pixel image checked
// in the cache test.
const juce::Rectangle<float> buttonBounds{0.0f, 0.0f, 34.0f, 34.0f};

// Compares the pixel-data pointers, so true means both Image handles refer to one stored image,
// not merely to equal pixels.
bool sharePixels (const juce::Image& a, const juce::Image& b)
{
    return a.getPixelData() == b.getPixelData();
}
} // namespace

TEST (ZolvanButtonStyle, CaptionSplitsAtTheBlankNearestTheMiddle)
{
    struct Case
    {
        const char* caption;
        const char* first;
        const char* second;
    };
    // A caption with no blank, or with only a trailing blank, stays on the first line; a leading
    // blank gives an empty first line and puts the rest on the second.
    const Case cases[] = {
        {"EXT SC COMP", "EXT SC", "COMP"}, // blanks at 3 and 6, half is 5
        {"LOW THD", "LOW", "THD"},
        {"A B C", "A", "B C"}, // blanks at 1 and 3 are equally far from 2: the earlier wins
        {"POST D-EQ", "POST", "D-EQ"},
        {"FOCUS", "FOCUS", ""},
        {"ABC ", "ABC", ""}, // only blank last: one line
        {" X", "", "X"},
        {"", "", ""},
    };

    for (const auto& c : cases)
    {
        // Each check streams the caption, so a failure names the case it came from.
        const auto split = splitCaption (c.caption);
        EXPECT_EQ (split.first, juce::String (c.first)) << c.caption;
        EXPECT_EQ (split.second, juce::String (c.second)) << c.caption;
    }
}

// The twelve wide W glyphs need a smaller font than the lone I, so if the pair equals the first
// line alone, the shared size is the smaller of the two fits.
TEST (ZolvanButtonStyle, BothLinesOfATwoLineCaptionShareTheSmallerFont)
{
    // Large enough that the fit is not pinned at the 6-pixel floor.
    const juce::Rectangle<float> big{0.0f, 0.0f, 340.0f, 340.0f};
    const auto split = splitCaption ("WWWWWWWWWWWW I");
    const auto both = fitCaptionFont (split, big, true);
    const auto firstAlone = fitCaptionFont ({split.first, {}}, big, true);
    const auto secondAlone = fitCaptionFont ({split.second, {}}, big, true);

    EXPECT_LT (firstAlone.getHeight(), secondAlone.getHeight());
    EXPECT_FLOAT_EQ (both.getHeight(), firstAlone.getHeight());
}

TEST (ZolvanButtonStyle, RelativeLuminanceAndContrastFollowWcag)
{
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21 in either
    // argument order.
    EXPECT_NEAR (relativeLuminance (juce::Colours::white), 1.0, 1e-12);
    EXPECT_NEAR (relativeLuminance (juce::Colours::black), 0.0, 1e-12);
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::black), 21.0, 1e-9);
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 1e-9);
    // Alpha plays no part.
    EXPECT_DOUBLE_EQ (relativeLuminance (juce::Colour (0x80336699)), relativeLuminance (juce::Colour (0xff336699)));
}

TEST (ZolvanButtonStyle, CaptionColourReadsAgainstTheCap)
{
    struct Case
    {
        bool isOn, hovered;
        juce::uint32 accent;
        juce::uint32 expected;
    };
    const Case cases[] = {
        {true, false, 0xffff7a2e, 0xff17191c}, // default accent: dark text
        {true, true, 0xffff7a2e, 0xff17191c},
        {true, false, 0xff0000ff, 0xfff5f5f2},  // blue: dark text is below 4.5 and below the light text
        {false, false, 0xff0000ff, 0xff17191c}, // an off cap always gets the dark text
        {false, true, 0xff0000ff, 0xff17191c},
    };

    // The cap colour comes from the state and accent, and the caption colour is chosen from that
    // cap alone; hover leaves the choice unchanged in these cases.
    for (const auto& c : cases)
        EXPECT_EQ (chooseCaptionColour (getCapColour (c.isOn, c.hovered, juce::Colour (c.accent))).getARGB(), c.expected)
            << c.isOn << c.hovered << std::hex << c.accent;

    // Confirms that the blue lit cap really fails the 4.5 threshold with dark text, so the light
    // text above is chosen for that reason.
    const auto blueCap = getCapColour (true, false, juce::Colour (0xff0000ff));
    EXPECT_LT (contrastRatio (darkTextColour, blueCap), 4.5);
}

TEST (ZolvanButtonStyle, CaptionIsDrawnInTheChosenTextColour)
{
    // Four times the normal size, so that glyph strokes have solid interiors.
    const juce::Rectangle<float> big{0.0f, 0.0f, 136.0f, 136.0f};
    // The cap rectangle comes from the same face geometry that drawButton uses, so the pixel
    // counts below look only inside the cap.
    const auto capArea = computeFaceGeometry (big, true).cap.toNearestInt();
    const auto caption = juce::String ("MMM");

    const auto blue = paintInto (136, 136, 1.0f, [&] (juce::Graphics& g)
                                 { drawButton (g, big, true, caption, juce::Colour (0xff0000ff), false); });
    // With a tolerance of 12, more than 20 matching pixels means glyph strokes in that colour, and
    // zero dark pixels means the dark colour was never drawn on the cap.
    EXPECT_GT (countPixelsNear (blue, capArea, lightTextColour, 12), 20);
    EXPECT_EQ (countPixelsNear (blue, capArea, darkTextColour, 12), 0);

    const auto orange = paintInto (136, 136, 1.0f, [&] (juce::Graphics& g)
                                   { drawButton (g, big, true, caption, defaultAccent, false); });
    EXPECT_GT (countPixelsNear (orange, capArea, darkTextColour, 12), 20);
}

// A transparent accent must paint exactly like defaultAccent, while blue differs in more than 100
// pixels, which shows the comparison can tell accents apart.
TEST (ZolvanButtonStyle, TransparentAccentDrawsLikeTheDefaultAccent)
{
    const auto transparent = paintInto (34, 34, 1.0f, [] (juce::Graphics& g)
                                        { drawButton (g, buttonBounds, true, "A", juce::Colours::transparentBlack, false); });
    const auto orange = paintInto (34, 34, 1.0f, [] (juce::Graphics& g)
                                   { drawButton (g, buttonBounds, true, "A", defaultAccent, false); });
    const auto blue = paintInto (34, 34, 1.0f, [] (juce::Graphics& g)
                                 { drawButton (g, buttonBounds, true, "A", juce::Colour (0xff0000ff), false); });

    EXPECT_EQ (countDifferentPixels (transparent, orange), 0);
    EXPECT_GT (countDifferentPixels (transparent, blue), 100);
}

TEST (ZolvanButtonStyle, FacesAreKeyedByAccentStateAndScale)
{
    Cache cache;
    const auto red = juce::Colour (0xffff0000);
    const auto blue = juce::Colour (0xff0000ff);

    // Off faces ignore the accent: one image serves every button of a size.
    const auto offRed = cache.getFace (buttonBounds, false, false, red, 1.0f);
    const auto offBlue = cache.getFace (buttonBounds, false, false, blue, 1.0f);
    EXPECT_TRUE (sharePixels (offRed, offBlue));
    EXPECT_EQ (cache.size(), 1u);

    // On faces are keyed by accent, so red and blue each add an entry. Off, on red, on blue,
    // hovered and doubled give the five entries counted below.
    const auto onRed = cache.getFace (buttonBounds, true, false, red, 1.0f);
    const auto onBlue = cache.getFace (buttonBounds, true, false, blue, 1.0f);
    EXPECT_FALSE (sharePixels (onRed, onBlue));
    EXPECT_GT (countDifferentPixels (onRed, onBlue), 100);

    const auto hovered = cache.getFace (buttonBounds, true, true, red, 1.0f);
    EXPECT_FALSE (sharePixels (hovered, onRed));

    // Scale 2 doubles the 34-pixel bounds to a 68 by 68 image and is stored under its own key.
    const auto doubled = cache.getFace (buttonBounds, true, false, red, 2.0f);
    EXPECT_EQ (doubled.getWidth(), 68);
    EXPECT_EQ (doubled.getHeight(), 68);
    EXPECT_EQ (cache.size(), 5u);

    // A hit hands out the stored image.
    EXPECT_TRUE (sharePixels (cache.getFace (buttonBounds, true, false, blue, 1.0f), onBlue));
    EXPECT_EQ (cache.size(), 5u);
}

// The 0.1 transform paints below a scale of 0.25, yet the cache holds the key made for 0.25, so
// the face is stored and drawn at that scale; its scaleKey reads 256.
TEST (ZolvanButtonStyle, TinyScalesAndEmptyRectanglesStillRender)
{
    // Held across the paint, as the widgets hold it.
    const auto cache = getSharedButtonStyleCache();
    paintInto (34, 34, 1.0f, [] (juce::Graphics& g)
               {
                   g.addTransform (juce::AffineTransform::scale (0.1f));
                   drawButton (g, buttonBounds, false, {}, {}, false); });

    EXPECT_TRUE (cache->contains (makeFaceKey (buttonBounds, false, false, {}, 0.25f)));
    EXPECT_EQ (makeFaceKey (buttonBounds, false, false, {}, 0.25f).scaleKey, 256);

    Cache local;
    const auto quarter = local.getFace (buttonBounds, false, false, {}, 0.25f);
    EXPECT_EQ (quarter.getWidth(), 9); // ceil (34 * 0.25)

    // Empty bounds still give a 1 by 1 image rather than an empty one.
    const auto empty = local.getFace ({}, true, false, defaultAccent, 1.0f);
    EXPECT_EQ (empty.getWidth(), 1);
    EXPECT_EQ (empty.getHeight(), 1);
}

// Widths step by 1/64 pixel so each face gets its own key. The map may reach 257 entries; only a
// miss while more than 256 are stored empties it, and the new face then leaves one entry.
TEST (ZolvanButtonStyle, TheMapIsClearedWholeOnAMissBeyond256Entries)
{
    Cache cache;
    const auto faceOfWidth = [&cache] (int i)
    { return cache.getFace ({0.0f, 0.0f, 4.0f + (float) i / 64.0f, 4.0f}, false, false, {}, 1.0f); };

    for (int i = 0; i < 257; ++i)
        faceOfWidth (i);
    EXPECT_EQ (cache.size(), 257u);

    // A hit never clears.
    faceOfWidth (0);
    EXPECT_EQ (cache.size(), 257u);

    faceOfWidth (1000);
    EXPECT_EQ (cache.size(), 1u);
}

// The copy is taken before 300 misses clear the map. The handed-out image still matches it, so
// clearing drops the map's entries but not the pixels a caller already holds.
TEST (ZolvanButtonStyle, AFaceHandedOutSurvivesTheClearOfTheMap)
{
    Cache cache;
    const auto face = cache.getFace (buttonBounds, true, false, defaultAccent, 1.0f);
    const auto before = face.createCopy();

    for (int i = 0; i < 300; ++i)
        cache.getFace ({0.0f, 0.0f, 4.0f + (float) i / 64.0f, 4.0f}, false, false, {}, 1.0f);

    ASSERT_TRUE (face.isValid());
    EXPECT_EQ (countDifferentPixels (face, before), 0);
}

// Both calls return one object while it is held. Once both holders reset, the weak pointer expires
// and the next call gets a new, empty cache.
TEST (ZolvanButtonStyle, TheSharedCacheLivesWhileAHolderDoes)
{
    auto first = getSharedButtonStyleCache();
    auto second = getSharedButtonStyleCache();
    EXPECT_EQ (first.get(), second.get());

    first->getFace (buttonBounds, true, false, defaultAccent, 1.0f);
    EXPECT_GE (second->size(), 1u);

    std::weak_ptr<Cache> watcher = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watcher.expired());
    EXPECT_EQ (getSharedButtonStyleCache()->size(), 0u);
}

TEST (ZolvanButtonStyle, OnAndOffFacesLookDifferent)
{
    const auto on = paintInto (34, 34, 1.0f, [] (juce::Graphics& g)
                               { drawButton (g, buttonBounds, true, {}, {}, false); });
    const auto off = paintInto (34, 34, 1.0f, [] (juce::Graphics& g)
                                { drawButton (g, buttonBounds, false, {}, {}, false); });

    // The off cap is cream, the lit cap orange.
    const auto capCentre = computeFaceGeometry (buttonBounds, false).cap.getCentre().toInt();
    const auto offCap = off.getPixelAt (capCentre.x, capCentre.y);
    const auto onCap = on.getPixelAt (capCentre.x, capCentre.y);
    EXPECT_GT (offCap.getBlue(), 180);
    EXPECT_LT (onCap.getBlue(), 120);
    EXPECT_GT (onCap.getRed(), 200);

    // The housing is dark and opaque in both.
    EXPECT_LT (off.getPixelAt (17, 31).getBrightness(), 0.2f);
    EXPECT_EQ (off.getPixelAt (17, 31).getAlpha(), 255);
}
