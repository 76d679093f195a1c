/*
 * Tests the drop shadow drawn under image-faced knobs. It covers the face-name lookup that decides
 * whether a face casts a shadow and with what geometry, and the raster the shadow renderer
 * produces: its size, premultiplied pixels, soft edge and fade above a text line. It also covers
 * the shared cache that holds those rasters. The fixture builds panel knobs whose plain disc is
 * the same whatever the face name, so the only difference between two renders is the shadow, which
 * changedArea bounds. Cache tests count entries relative to the size they find, because the cache
 * is shared by every live knob and emptied once the last one goes.
 */
#include "KnobTestSupport.h"

#include <cmath>

namespace zolvan::test
{
namespace
{
    struct ShadowedKnobTest : ::testing::Test
    {
        // Every knob built here is attached to this processor's "input" parameter; as a fixture
        // member it outlives any knob a test body creates.
        ZolvanProcessor processor;

        /** A panel knob on "input": 80 x 90, radius 20, with the shadow of `face` under the
            plain disc, so that two renders differ by their shadows alone. */
        std::unique_ptr<FaceProbeKnob> makePanelKnob (const juce::String& face = "zolvan_knob_blue.png")
        {
            auto knob = std::make_unique<FaceProbeKnob> (parameterOf (processor, "input"), 0, juce::StringArray(), juce::Colour (0xff191c21),
                                                         270.0f, juce::StringArray(), juce::Colour (0xffe2e4e8));
            knob->fixedRadius = 20.0f;
            // setKnobImage takes the shadow geometry from the face name; dropFace then leaves the
            // plain disc, so a blue face and an unknown name render the same disc.
            knob->setKnobImage (face, 1.0f);
            knob->dropFace();
            knob->setSize (80, 90);
            return knob;
        }
    };

    // getPixelAt returns an unpremultiplied colour, so this reads the stored ARGB bytes directly
    // to see the premultiplied values; it assumes an ARGB image.
    juce::PixelARGB rawPixel (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
    }

    /** Pixels that differ between two renders of the same size. */
    juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
    {
        // Stays empty when the two renders match pixel for pixel; b is read with a's dimensions,
        // so both must be the same size.
        juce::Rectangle<int> area;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});
        return area;
    }
} // namespace

TEST (KnobFaceGeometry, FromTheFaceName)
{
    EXPECT_EQ (getKnobFaceGeometry ("zolvan_knob_blue.png").faceKind, 1);
    EXPECT_EQ (getKnobFaceGeometry ("zolvan_knob_black.png").faceKind, 1);
    // The panel face is 44 pixels, and 44 × 0.425 gives the 18.7 semi-axis the raster tests below
    // pass in.
    EXPECT_FLOAT_EQ (getKnobFaceGeometry ("zolvan_knob_black.png").shadowWidth, 0.425f);

    const auto white = getKnobFaceGeometry ("vorne_knob_white.png");
    EXPECT_EQ (white.faceKind, 2);
    EXPECT_FLOAT_EQ (white.shadowOffsetY, 0.01875f);

    // The lookup is an exact match: upper case or a changed extension yields kind 0 with no shadow
    // width.
    for (const auto* name : {"brumel_rocker.png", "", "ZOLVAN_KNOB_BLUE.PNG", "zolvan_knob_blue_png"})
    {
        const auto g = getKnobFaceGeometry (name);
        EXPECT_EQ (g.faceKind, 0) << name;
        EXPECT_EQ (g.shadowWidth, 0.0f);
    }
}

//==============================================================================
TEST (KnobShadowRaster, SizeFollowsTheEllipseAndThePixelScale)
{
    // A panel knob's face is 44 pixels: semi-axes 18.7 and 19.25.
    const auto one = ZolvanKnobShadow::renderShadow (18.7f, 19.25f, 1.0f, std::nullopt);
    // The 2x raster is 103 × 105, not double 52 × 53, so its size comes from the scaled ellipse
    // rather than by doubling the 1x image.
    EXPECT_EQ (one.getWidth(), 52);
    EXPECT_EQ (one.getHeight(), 53);

    const auto two = ZolvanKnobShadow::renderShadow (18.7f, 19.25f, 2.0f, std::nullopt);
    EXPECT_EQ (two.getWidth(), 103);
    EXPECT_EQ (two.getHeight(), 105);
}

TEST (KnobShadowRaster, PixelsArePremultipliedOnce)
{
    const auto image = ZolvanKnobShadow::renderShadow (18.7f, 19.25f, 1.0f, std::nullopt);
    const auto shadow = juce::Colour (ZolvanKnobShadow::colour);

    // Points run from the deep centre out to the faint rim, so the rule is checked at several
    // alpha levels; a second premultiply would make the raw channels darker than colour × alpha.
    for (const auto& [x, y] : {std::pair{26, 26}, {40, 26}, {44, 30}, {47, 26}, {26, 2}})
    {
        const auto raw = rawPixel (image, x, y);
        const int a = raw.getAlpha();
        EXPECT_EQ (raw.getRed(), (shadow.getRed() * a + 127) >> 8) << x << "," << y;
        EXPECT_EQ (raw.getGreen(), (shadow.getGreen() * a + 127) >> 8);
        EXPECT_EQ (raw.getBlue(), (shadow.getBlue() * a + 127) >> 8);
    }

    // Unpremultiplied again, the deep part of the shadow is its own colour, not a darker one.
    const auto centre = image.getPixelAt (26, 26);
    // 0.45 × 255 = 114.75, rounded to 115: the shadow's full opacity at its centre.
    EXPECT_EQ (centre.getAlpha(), juce::roundToInt (0.45 * 255.0));
    EXPECT_NEAR (centre.getBlue(), shadow.getBlue(), 1);
    EXPECT_NEAR (centre.getGreen(), shadow.getGreen(), 1);
}

TEST (KnobShadowRaster, AGaussianEdgeAroundTheEllipse)
{
    const float a = 18.7f, b = 19.25f;
    const auto image = ZolvanKnobShadow::renderShadow (a, b, 1.0f, std::nullopt);
    // For a 52-wide image the centre column is 26, so an offset of 0.5 lands on pixel 26; for 53
    // rows the centre is 26.5, so 0.5 lands on row 27.
    const auto alphaAt = [&] (double x, double y)
    {
        // Logical offset from the centre to the pixel whose centre lies there.
        return (int) image.getPixelAt ((int) std::floor (x + image.getWidth() / 2.0), (int) std::floor (y + image.getHeight() / 2.0)).getAlpha();
    };

    // Half the full opacity on the edge, nearly full 4 pixels in, nearly none 6 pixels out.
    const auto half = 0.45 * 0.5 * 255.0;
    // half is 57.375: on the ellipse the alpha sits at the midpoint of the fall, within 6 either
    // way.
    EXPECT_NEAR (alphaAt (0.5, b - 0.0), half, 6.0);
    EXPECT_NEAR (alphaAt (a - 0.0, 0.5), half, 6.0);
    EXPECT_GT (alphaAt (0.5, b - 4.5), 0.45 * 255.0 * 0.9);
    // 6.5 pixels outside, the alpha must stay under 2.3, so it is 0, 1 or 2.
    EXPECT_LT (alphaAt (0.5, b + 6.5), 0.45 * 255.0 * 0.02);

    // Alpha falls monotonically outwards along both axes.
    for (int d = 0; d < 25; ++d)
    {
        // The 25 steps run from the centre past the edge; the farthest sample, 25.5 out, still
        // lies inside the 52 × 53 raster.
        EXPECT_GE (alphaAt (0.5, d + 0.5), alphaAt (0.5, d + 1.5)) << d;
        EXPECT_GE (alphaAt (d + 0.5, 0.5), alphaAt (d + 1.5, 0.5)) << d;
    }
}

TEST (KnobShadowRaster, ClipFadesOutAboveTheTextLine)
{
    const float clip = 10.0f;
    const auto image = ZolvanKnobShadow::renderShadow (18.7f, 19.25f, 1.0f, clip);
    const auto unclipped = ZolvanKnobShadow::renderShadow (18.7f, 19.25f, 1.0f, std::nullopt);
    const auto centreRow = image.getHeight() / 2.0;
    const int column = image.getWidth() / 2;

    for (int row = 0; row < image.getHeight(); ++row)
    {
        // With 53 rows centreRow is 26.5, so row 36 has y = 10, the clip, and must be fully
        // transparent.
        const auto y = row + 0.5 - centreRow;
        const auto alpha = image.getPixelAt (column, row).getAlpha();

        if (y >= clip)
            EXPECT_EQ (alpha, 0) << row;
        else if (y <= clip - 4.0)
            EXPECT_EQ (alpha, unclipped.getPixelAt (column, row).getAlpha()) << row;
        else
        {
            EXPECT_LT (alpha, unclipped.getPixelAt (column, row).getAlpha()) << row;
            // Within the 4-pixel band alpha never rises going down; that band starts below y = 6,
            // so row - 1 is always in the image.
            EXPECT_LE (alpha, image.getPixelAt (column, row - 1).getAlpha()) << row;
        }
    }
}

//==============================================================================
TEST_F (ShadowedKnobTest, CacheIsSharedAndKeyedByGeometryAndScale)
{
    auto first = makePanelKnob();
    auto second = makePanelKnob();
    auto cache = ZolvanKnobShadow::getSharedCache();
    const auto entriesBefore = cache->images.size();

    renderComponent (*first);
    renderComponent (*second);
    // Two knobs of the same geometry add only one entry, so the raster is shared rather than
    // rendered per knob.
    EXPECT_EQ (cache->images.size(), entriesBefore + 1);

    // A panel knob: face 44, no text line (no clip).
    const auto key = ZolvanKnobShadow::makeKey (1, 44.0f, 1.0f, std::nullopt);
    ASSERT_EQ (cache->images.count (key), 1u);
    EXPECT_EQ (cache->images[key].getWidth(), 52);
    EXPECT_EQ (cache->images[key].getHeight(), 53);

    renderComponent (*first, 2.0f);
    EXPECT_EQ (cache->images.size(), entriesBefore + 2);
    EXPECT_EQ (cache->images.count (ZolvanKnobShadow::makeKey (1, 44.0f, 2.0f, std::nullopt)), 1u);

    // The white face is another kind, the text line another clip.
    second->setKnobImage ("vorne_knob_white.png", 1.0f);
    second->dropFace();
    renderComponent (*second);
    first->readoutHeight = 14.0f;
    renderComponent (*first);
    // The 2x render, the white face (kind 2) and the text line (a clip value) each make a distinct
    // key, four entries in all.
    EXPECT_EQ (cache->images.size(), entriesBefore + 4);
}

TEST_F (ShadowedKnobTest, TheCacheGoesWithTheLastKnob)
{
    std::weak_ptr<ZolvanKnobShadow::Cache> seen;
    {
        auto knob = makePanelKnob();
        renderComponent (*knob);
        auto cache = ZolvanKnobShadow::getSharedCache();
        seen = cache;
        EXPECT_FALSE (cache->images.empty());
    }
    // Only knobs and callers hold the cache; with both gone the weak pointer expires, even though
    // the fixture's processor is still alive.
    EXPECT_TRUE (seen.expired());
    // The next request builds a fresh, empty cache.
    EXPECT_TRUE (ZolvanKnobShadow::getSharedCache()->images.empty());
}

TEST_F (ShadowedKnobTest, NoShadowForAFaceWithoutOne)
{
    auto plain = makePanelKnob ("no_such_face.png");
    auto shadowed = makePanelKnob();
    plain->setKnobImage ("brumel_screw_hex.png", 1.0f);
    plain->dropFace();
    EXPECT_EQ (plain->getFaceGeometry().faceKind, 0);

    auto cache = ZolvanKnobShadow::getSharedCache();
    const auto before = cache->images.size();
    renderComponent (*plain);
    // A kind-0 face neither draws a shadow nor adds a cache entry.
    EXPECT_EQ (cache->images.size(), before);

    // The shadow falls right and down of the face, nowhere above it.
    const auto withShadow = renderComponent (*shadowed);
    const auto without = renderComponent (*makePanelKnob ("no_such_face.png"));
    const auto area = changedArea (withShadow, without);
    ASSERT_FALSE (area.isEmpty());
    // The knob's centre is (40, 45); the changed area extends further right of it than left, and
    // further below than above.
    EXPECT_GT (area.getRight() - 40, 40 - area.getX());
    EXPECT_GT (area.getBottom() - 45, 45 - area.getY());
}

TEST_F (ShadowedKnobTest, NoShadowPixelAtOrBelowTheTextLine)
{
    auto knob = makePanelKnob();
    knob->readoutHeight = 14.0f; // text line from y = 45 + 20 + 5 = 70
    auto reference = makePanelKnob ("no_such_face.png");
    reference->readoutHeight = 14.0f;

    // A radius that puts the shadow's lower edge well below the line.
    for (auto radius : {20.0f, 26.0f})
    {
        knob->fixedRadius = reference->fixedRadius = radius;
        // The text line starts at 45 + radius + 5: 70 for radius 20 and 76 for radius 26.
        const auto lineTop = (int) std::floor (45.0f + radius + 5.0f);
        const auto area = changedArea (renderComponent (*knob), renderComponent (*reference));
        ASSERT_FALSE (area.isEmpty());
        // getBottom is exclusive, so no changed pixel lies on or below the line's top row.
        EXPECT_LE (area.getBottom(), lineTop) << radius;
    }

    // Without a text line the same shadow reaches further down.
    knob->readoutHeight = reference->readoutHeight = 0.0f;
    const auto area = changedArea (renderComponent (*knob), renderComponent (*reference));
    // With readoutHeight 0 there is no clip, and the radius-26 shadow passes row 76.
    EXPECT_GT (area.getBottom(), (int) std::floor (45.0f + 26.0f + 5.0f));
}

TEST_F (ShadowedKnobTest, ShadowUsesTheFacesRadiusRule)
{
    // A knob without labels leaves a 10-pixel margin: radius 40 in 100 x 100, face 88.
    auto knob = makeKnob (parameterOf (processor, "input"));
    knob->setKnobImage ("zolvan_knob_blue.png", 1.0f);
    knob->setSize (100, 100);
    EXPECT_FLOAT_EQ (knob->getKnobRadius(), 40.0f);
    renderComponent (*knob);
    auto cache = ZolvanKnobShadow::getSharedCache();
    EXPECT_EQ (cache->images.count (ZolvanKnobShadow::makeKey (1, 88.0f, 1.0f, std::nullopt)), 1u);

    // Three tick labels leave 17: radius 33, face 72.6, drawn in 73 pixels.
    auto labelled = makeKnob (parameterOf (processor, "input"), 0, {"-24", "0", "+24"});
    labelled->setKnobImage ("zolvan_knob_blue.png", 1.15f);
    labelled->setSize (100, 100);
    EXPECT_FLOAT_EQ (labelled->getKnobRadius(), 33.0f);
    renderComponent (*labelled);
    // The expected face size is the ceiling of 2.2 × radius × the image scale given to
    // setKnobImage: 2.2 × 33 × 1.15 = 83.49, so 84.
    EXPECT_EQ (cache->images.count (ZolvanKnobShadow::makeKey (1, std::ceil (2.2f * 33.0f * 1.15f), 1.0f, std::nullopt)), 1u);
}
} // namespace zolvan::test
