/*
 * Checks the compiled-in resource table against a fixed list of expected files, row by row. For
 * each row it checks the resource name, the file name, the raw data lookup and, for images, the
 * decoded size, the alpha channel and that the filmstrip frames divide the image height evenly.
 * Lookups must match a resource name exactly. Null, empty, near-miss names and a name whose string
 * hash equals a real one's all yield null and set the size to zero.
 */
#include "controls/EmbeddedResources.h"
#include "controls/Filmstrip.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zolvan
{
namespace
{
    // One expected table row; a frames value of 0 marks a typeface, for which only the raw data is
    // checked and no image is decoded.
    struct EmbeddedFile
    {
        const char* resourceName;
        const char* fileName;
        int width, height; // decoded size; 0 for the typefaces
        bool alpha;
        int frames;
    };

    // The files the window expects, in table order.
    constexpr EmbeddedFile expectedFiles[] = {
        {"lato_bold_ttf", "lato_bold.ttf", 0, 0, false, 0},
        {"lato_regular_ttf", "lato_regular.ttf", 0, 0, false, 0},
        {"zolvan_knob_black_png", "zolvan_knob_black.png", 160, 24000, true, 150},
        {"zolvan_knob_blue_png", "zolvan_knob_blue.png", 160, 24000, true, 150},
        {"vorne_knob_white_png", "vorne_knob_white.png", 160, 24000, true, 150},
        {"zolvan_panel_bg_narrow_png", "zolvan_panel_bg_narrow.png", 1200, 1056, true, 1},
        {"zolvan_panel_bg_wide_png", "zolvan_panel_bg_wide.png", 2064, 1056, true, 1},
        {"zolvan_vu_bezel_v2_off_faint_png", "zolvan_vu_bezel_v2_off_faint.png", 1120, 832, true, 1},
        {"zolvan_vu_bezel_v2_on_faint_png", "zolvan_vu_bezel_v2_on_faint.png", 1120, 832, true, 1},
        {"zolvan_vu_face_real_off_png", "zolvan_vu_face_real_off.png", 890, 566, false, 1},
        {"zolvan_vu_face_real_on_png", "zolvan_vu_face_real_on.png", 890, 566, false, 1},
        {"zolvan_vu_shadow_v2_png", "zolvan_vu_shadow_v2.png", 656, 504, true, 1},
        {"brumel_lamp_green_png", "brumel_lamp_green.png", 128, 2048, true, 16},
        {"brumel_lamp_red_png", "brumel_lamp_red.png", 128, 2048, true, 16},
        {"brumel_rocker_png", "brumel_rocker.png", 228, 548, true, 2},
        {"brumel_screw_hex_png", "brumel_screw_hex.png", 160, 160, true, 1},
        {"hasko_lamp_orange_png", "hasko_lamp_orange.png", 128, 2048, true, 16},
    };
} // namespace

TEST (EmbeddedResources, TableHoldsTheWindowsFilesInOrder)
{
    // A row count that differs from the table's is a compile error, so a file added on one side
    // only stops the build instead of passing unnoticed.
    static_assert (std::size (expectedFiles) == embeddedResourceCount);

    for (size_t i = 0; i < std::size (expectedFiles); ++i)
    {
        const auto& expected = expectedFiles[i];
        SCOPED_TRACE (expected.fileName);

        EXPECT_STREQ (embeddedResourceNames[i], expected.resourceName);
        EXPECT_STREQ (embeddedFileNames[i], expected.fileName);
        EXPECT_STREQ (getResourceOriginalFilename (expected.resourceName), expected.fileName);

        int size = 0;
        const auto* data = getResourceData (expected.resourceName, size);
        ASSERT_NE (data, nullptr);
        // Every resource, typefaces included, must hold more than four bytes.
        EXPECT_GT (size, 4);

        if (expected.frames == 0)
            continue;

        // The image cache is keyed by file name, not by resource name.
        const auto image = getCachedImage (expected.fileName);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        EXPECT_EQ (image.hasAlphaChannel(), expected.alpha);

        Filmstrip strip;
        EXPECT_TRUE (loadFilmstrip (strip, expected.fileName, expected.frames));
        // The strip height must be an exact multiple of the frame count: 24000 / 150 = 160 rows
        // per knob frame, 2048 / 16 = 128 per lamp frame, 548 / 2 = 274 per rocker frame.
        EXPECT_EQ (strip.frameHeight * expected.frames, expected.height) << "frames do not divide the strip evenly";
    }
}

TEST (EmbeddedResources, LookupTakesExactResourceNamesOnly)
{
    // The size starts at 123 so the test can see that a failed lookup writes 0 into it rather than
    // leaving it untouched.
    int size = 123;
    EXPECT_EQ (getResourceData (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    EXPECT_EQ (getResourceData ("", size), nullptr);
    EXPECT_EQ (size, 0);

    // Names that are near misses of a resource name.
    for (const auto* name : {"zolvan_knob_blue.png", "Zolvan_knob_blue_png", "zolvan_knob_blue_pn", "zolvan_knob_blue_png ", "metapro_bold_otf"})
    {
        // Reset on every pass, or a zero written by an earlier name would hide a lookup that
        // leaves the size alone.
        size = 123;
        EXPECT_EQ (getResourceData (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
        EXPECT_EQ (getResourceOriginalFilename (name), nullptr) << name;
    }
    EXPECT_EQ (getResourceOriginalFilename (nullptr), nullptr);
}

TEST (EmbeddedResources, StringWithAResourceNamesHashIsNotThatResource)
{
    // "Aa" and "BB" hash alike under 31 h + c; so do the names below, which differ from the
    // resource name only in their last two characters.
    const char* real = "lato_bold_ttf";
    std::string twin (real);
    // Raising the second-last character by 1 and lowering the last by 31 keeps 31 h + c unchanged:
    // 31 (a + 1) + (b - 31) = 31 a + b.
    twin[twin.size() - 2] = static_cast<char> (twin[twin.size() - 2] + 1);
    twin[twin.size() - 1] = static_cast<char> (twin[twin.size() - 1] - 31);

    int size = 0;
    // The real name must resolve first, so a null for the twin shows the lookup compared the whole
    // name rather than finding nothing at all.
    ASSERT_NE (getResourceData (real, size), nullptr);
    size = 123;
    EXPECT_EQ (getResourceData (twin.c_str(), size), nullptr);
    EXPECT_EQ (size, 0);
}
} // namespace zolvan
