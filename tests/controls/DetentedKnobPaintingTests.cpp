/*
 * Paint tests for the detented knob. Each test renders a knob on the processor's input or ratio
 * parameter offscreen and checks pixels at points found by angle and distance from the knob's
 * centre. Angles are in degrees clockwise from straight up, so -135 is the low end of a 270-degree
 * sweep. Strips of numbered grey frames let the red channel of the centre pixel tell which face
 * frame was drawn. The fixture supplies the processor and a faceless panel knob of fixed radius
 * 20.
 */
#include "KnobTestSupport.h"

#include "controls/Palette.h"

#include <cmath>

namespace zolvan::test
{
namespace
{
    /** A strip of `frames` frames of `side` pixels, frame i filled with the grey level i. */
    juce::Image numberedStrip (int frames, int side)
    {
        juce::Image image (juce::Image::ARGB, side, frames * side, true);
        juce::Graphics g (image);
        for (int i = 0; i < frames; ++i)
        {
            // Grey level i / 255 gives every channel the value i, so frame i reads back as red i;
            // the 150 frames used here stay distinct.
            g.setColour (juce::Colour::greyLevel ((float) i / 255.0f).withAlpha (1.0f));
            g.fillRect (0, i * side, side, side);
        }
        return image;
    }

    juce::Point<int> pointAt (juce::Point<float> centre, float degrees, float distance)
    {
        const auto a = juce::degreesToRadians (degrees);
        // Sine for x and minus cosine for y make 0 degrees straight up and positive angles
        // clockwise on screen, where y grows downward; for example, 90 degrees at distance 10 from
        // (40, 45) is (50, 45).
        return juce::Point<float> (centre.x + std::sin (a) * distance, centre.y - std::cos (a) * distance).roundToInt();
    }

    /** The accent green, whatever the coverage of the pixel (its colour is unpremultiplied). */
    bool isAccent (juce::Colour c) { return c.getAlpha() > 64 && colourDistance (c.withAlpha (1.0f), Palette::accent) <= 40; }

    bool anyAccent (const juce::Image& image, juce::Point<int> p)
    {
        // Checks the pixels that around returns near p, not just p itself, so a mark a pixel off
        // after rounding still counts.
        const auto pixels = around (image, p);
        return std::any_of (pixels.begin(), pixels.end(), isAccent);
    }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
    {
        int n = 0;
        // Clipped to the image first, so boxes near the edge never read outside it.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    struct KnobPaintingTest : ::testing::Test
    {
        ZolvanProcessor processor;
        juce::RangedAudioParameter& input = parameterOf (processor, "input");
        juce::RangedAudioParameter& ratio = parameterOf (processor, "ratio");

        /** A panel knob on "input", 80 x 90 with radius 20, drawn without a face image. */
        std::unique_ptr<ShadowedKnob> makeFacelessKnob (float readoutHeight = 0.0f)
        {
            auto knob = makeKnob (input);
            // A name with no matching image, so the knob draws without a face.
            knob->setKnobImage ("no_such_face.png", 1.0f);
            // The tests rely on this fixed radius of 20 rather than one taken from the 80 x 90
            // size.
            knob->fixedRadius = 20.0f;
            knob->readoutHeight = readoutHeight;
            knob->setSize (80, 90);
            return knob;
        }
    };
} // namespace

//==============================================================================
TEST_F (KnobPaintingTest, WithoutAFaceADiscAndAPointer)
{
    input.setValueNotifyingHost (0.0f); // pointer at -135 degrees
    auto knob = makeFacelessKnob();
    const auto image = renderComponent (*knob);
    const juce::Point<float> centre (40.0f, 45.0f);

    // Away from the pointer the disc is the plain body colour.
    const auto body = pointAt (centre, 45.0f, 10.0f);
    // 45 degrees at distance 10 is well away from the pointer, which sits at -135.
    EXPECT_EQ (image.getPixelAt (body.x, body.y), juce::Colour (0xff191c21));

    // The pointer contrasts with the dark body.
    EXPECT_GT (brightestAround (image, pointAt (centre, -135.0f, 10.0f)), 0.6f);

    // Outside the circle nothing is drawn.
    EXPECT_EQ (image.getPixelAt (40, 45 - 24).getAlpha(), 0);
}

TEST_F (KnobPaintingTest, AStripTooShortForItsFramesFallsBackToTheDisc)
{
    // FaceProbeKnob exposes its strip, so the tests can set the image, frame count and frame
    // height by hand.
    FaceProbeKnob knob (input, 0, {}, juce::Colour (0xff191c21), 270.0f, {}, juce::Colour (0xffe2e4e8));
    knob.fixedRadius = 20.0f;
    knob.setSize (80, 90);
    input.setValueNotifyingHost (0.0f);

    // A valid image lower than its 150 frames: no frame height, no face.
    knob.strip().image = numberedStrip (1, 100);
    knob.strip().frameCount = 150;
    knob.strip().frameHeight = 0;

    const auto image = renderComponent (knob);
    // The pointer is drawn again, and a point off the pointer shows the plain body colour instead
    // of a frame.
    EXPECT_GT (brightestAround (image, pointAt ({40.0f, 45.0f}, -135.0f, 10.0f)), 0.6f);
    EXPECT_EQ (image.getPixelAt (40 + 7, 45 - 7), juce::Colour (0xff191c21));
}

TEST_F (KnobPaintingTest, FaceFrameFollowsThePointerOnTheStripsTravel)
{
    FaceProbeKnob knob (input, 0, {}, juce::Colour (0xff191c21), 270.0f, {}, juce::Colour (0xffe2e4e8));
    knob.fixedRadius = 20.0f;
    knob.setSize (80, 90);
    knob.strip().image = numberedStrip (150, 4);
    knob.strip().frameCount = 150;
    knob.strip().frameHeight = 4;

    // The red channel of the centre pixel is the index of the frame drawn there.
    const auto frameShown = [&]
    { return (int) renderComponent (knob).getPixelAt (40, 45).getRed(); };

    struct Case
    {
        float arc, start, value;
        int frame;
    };

    // Frame i of the strip is turned to -135 + 270 i / 149 degrees.
    const Case cases[] = {
        {270.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
        {270.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 74},
        {270.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 149},
        {225.0f, -135.0f, 1.0f, 124}, // a 225-degree sweep ends at +90 degrees
        {225.0f, -135.0f, 0.0f, 0},
    };

    // Worked cases: a 270-degree sweep at value 0.5 points at 0 degrees, (0 + 135) / 270 * 149 =
    // 74.5, giving frame 74. A 225-degree sweep from -135 at value 1 ends at +90, (90 + 135) / 270
    // * 149 = 124.2, giving frame 124.
    for (const auto& c : cases)
    {
        FaceProbeKnob k (input, 0, {}, juce::Colour (0xff191c21), c.arc, {}, juce::Colour (0xffe2e4e8));
        k.fixedRadius = 20.0f;
        k.startAngleDeg = c.start;
        k.setSize (80, 90);
        // Shares the pixels of the numbered strip built above.
        k.strip().image = knob.strip().image;
        k.strip().frameCount = 150;
        k.strip().frameHeight = 4;
        input.setValueNotifyingHost (c.value);
        EXPECT_EQ ((int) renderComponent (k).getPixelAt (40, 45).getRed(), c.frame) << c.arc << " " << c.value;
    }

    // A knob whose travel runs past its value points where the travel says.
    knob.pointerTravel = []
    { return 1.0f; };
    // Travel 1 is the far end of the sweep, frame 149; travel 0.9166667 gives 0.9166667 * 149 =
    // 136.6, shown as frame 136.
    EXPECT_EQ (frameShown(), 149);
    knob.pointerTravel = []
    { return 0.9166667f; };
    EXPECT_EQ (frameShown(), 136);
}

//==============================================================================
TEST_F (KnobPaintingTest, PanelKnobGeometry)
{
    input.setValueNotifyingHost (0.5f);
    auto knob = makeFacelessKnob (14.0f);
    knob->caption = "WWWWWW";
    // For this 80 x 90 knob of radius 20 with a 14-pixel readout, the caption line starts at 70,
    // and the checks below expect text only from 70 to 84.
    EXPECT_FLOAT_EQ (knob->getTextLineTop(), 70.0f);

    const auto image = renderComponent (*knob);
    const auto textAlpha = [&] (int top, int bottom)
    { return maxAlpha (image, {0, top, 80, bottom - top}); };

    // Text fills its 14-pixel line, and nothing is drawn in the 6 rows below it.
    EXPECT_GT (textAlpha (70, 84), 60);
    EXPECT_EQ (textAlpha (84, 90), 0);
    EXPECT_EQ (textAlpha (66, 70), 0); // between the circle and the line

    // With no readout height, nothing at all is drawn from row 66 down.
    knob->readoutHeight = 0.0f;
    EXPECT_EQ (maxAlpha (renderComponent (*knob), {0, 66, 80, 24}), 0);
}

TEST_F (KnobPaintingTest, RadiusFromTheSizeLeavesRoomForLabels)
{
    auto labelled = makeKnob (input, 0, {"-24", "0", "+24"});
    labelled->setSize (100, 120);
    // Labels cost room: the same 100 x 120 gives radius 33 with three labels and 40 with none, and
    // the choice knob, labelled by its choices, also gets 33.
    EXPECT_FLOAT_EQ (labelled->getKnobRadius(), 33.0f);

    auto bare = makeKnob (input);
    bare->setSize (100, 120);
    EXPECT_FLOAT_EQ (bare->getKnobRadius(), 40.0f);

    auto choices = std::make_unique<ShadowedKnob> (ratio, ratio.getNumSteps(), dynamic_cast<juce::AudioParameterChoice&> (ratio).choices,
                                                   juce::Colours::black, 270.0f, juce::StringArray(), juce::Colours::transparentBlack);
    choices->setSize (100, 120);
    EXPECT_FLOAT_EQ (choices->getKnobRadius(), 33.0f);
}

TEST_F (KnobPaintingTest, MarkRingOfAContinuousKnobHighlightsNothing)
{
    input.setValueNotifyingHost (1.0f);
    auto knob = makeFacelessKnob();
    knob->detentMarks = true;
    const auto image = renderComponent (*knob);

    // A continuous knob shows no accent pixel anywhere, even at its full value.
    EXPECT_EQ (countPixels (image, image.getBounds(), isAccent), 0);

    // Seven marks between radius 23 and 26 (29 at the ends and none in the gap at the bottom).
    const juce::Point<float> centre (40.0f, 45.0f);
    // Marks every 45 degrees from -135 to +135.
    for (int i = 0; i < 7; ++i)
        EXPECT_GT (maxAlphaAround (image, pointAt (centre, -135.0f + 45.0f * (float) i, 24.5f)), 40) << i;
    EXPECT_EQ (maxAlphaAround (image, pointAt (centre, 180.0f, 24.5f)), 0);
}

TEST_F (KnobPaintingTest, SteppedMarkRingShowsTheSelectedEnd)
{
    // Eleven steps over 270 degrees put the marks 27 degrees apart, so mark i sits at -135 + 27 i.
    auto knob = std::make_unique<ShadowedKnob> (ratio, 11, dynamic_cast<juce::AudioParameterChoice&> (ratio).choices,
                                                juce::Colour (0xff191c21), 270.0f, juce::StringArray(), juce::Colours::transparentBlack);
    knob->setKnobImage ("no_such_face.png", 1.0f);
    knob->fixedRadius = 20.0f;
    knob->detentMarks = true;
    knob->hideEndMarks = true;
    knob->labelColour = Palette::text;
    knob->setSize (120, 120);
    const juce::Point<float> centre (60.0f, 60.0f);
    const auto markAt = [&] (int i)
    { return pointAt (centre, -135.0f + 27.0f * (float) i, 24.5f); };

    ratio.setValueNotifyingHost (0.0f);
    auto image = renderComponent (*knob);
    // At value 0 the selected end mark is accent, and the opposite end is hidden.
    EXPECT_TRUE (anyAccent (image, markAt (0)));
    EXPECT_EQ (maxAlphaAround (image, markAt (10)), 0); // the other end is hidden
    for (int i = 1; i < 10; ++i)
    {
        EXPECT_GT (maxAlphaAround (image, markAt (i)), 40) << i;
        EXPECT_FALSE (anyAccent (image, markAt (i))) << i;
    }

    ratio.setValueNotifyingHost (0.5f);
    image = renderComponent (*knob);
    // At 0.5 the selected mark is 5, in accent, and end mark 0 vanishes because it is no longer
    // selected.
    EXPECT_EQ (maxAlphaAround (image, markAt (0)), 0);
    EXPECT_TRUE (anyAccent (image, markAt (5)));
}

TEST_F (KnobPaintingTest, ChoiceLabelsColourTheSelectedOne)
{
    auto knob = std::make_unique<ShadowedKnob> (ratio, 11, dynamic_cast<juce::AudioParameterChoice&> (ratio).choices,
                                                juce::Colour (0xff191c21), 270.0f, juce::StringArray(), juce::Colours::transparentBlack);
    knob->setKnobImage ("no_such_face.png", 1.0f);
    knob->fixedRadius = 30.0f;
    knob->labelColour = Palette::text;
    knob->setSize (140, 140);
    ratio.setValueNotifyingHost (1.0f);

    const juce::Point<float> centre (70.0f, 70.0f);
    const auto labelBox = [&] (int i)
    {
        // Each label is checked in a 26 x 14 box around the point 14 pixels outside the radius of
        // 30.
        const auto p = pointAt (centre, -135.0f + 27.0f * (float) i, 30.0f + 14.0f);
        return juce::Rectangle<int> (p.x - 13, p.y - 7, 26, 14);
    };

    const auto image = renderComponent (*knob);
    // At value 1 only the last label is accent; the first is still drawn, above alpha 100, but not
    // in accent.
    EXPECT_GT (countPixels (image, labelBox (10), isAccent), 0);
    EXPECT_EQ (countPixels (image, labelBox (0), isAccent), 0);
    EXPECT_GT (maxAlpha (image, labelBox (0)), 100);
}

TEST_F (KnobPaintingTest, ReadoutShowsTheValueThenFadesToTheCaption)
{
    input.setValueNotifyingHost (0.5f);
    auto knob = makeFacelessKnob (14.0f);
    knob->caption = "MMMMMM";
    // White at half opacity, so the caption's alpha is a reference: the opaque value text should
    // reach about twice it.
    knob->captionColour = juce::Colour (0x80ffffff);
    knob->valueToText = [] (float)
    { return juce::String ("MMMMMM"); };
    const juce::Rectangle<int> line (0, 70, 80, 14);

    // The caption in its own colour, at half opacity; the value in the opaque text colour.
    const auto captionAlpha = maxAlpha (renderComponent (*knob), line);
    EXPECT_GT (captionAlpha, 64);
    EXPECT_LE (captionAlpha, 128);

    knob->showValueReadout();
    const auto valueAlpha = maxAlpha (renderComponent (*knob), line);
    EXPECT_NEAR (valueAlpha, captionAlpha * 2, 4);

    // Hold, fade out, then half way back in: the caption at half its alpha (0x80 becomes 64).
    for (int i = 0; i < DetentedKnob::readoutHoldTicks; ++i)
        knob->timerCallback();
    // Runs the fade-out until the knob stops showing the value, so the five ticks below all count
    // toward the caption's return.
    while (knob->isShowingValue())
        knob->timerCallback();
    for (int i = 0; i < 5; ++i)
        knob->timerCallback();
    ASSERT_NEAR (knob->getReadoutAlpha(), 0.5f, 1e-5f);
    EXPECT_NEAR (maxAlpha (renderComponent (*knob), line), captionAlpha / 2, 2);
}
} // namespace zolvan::test

namespace zolvan::test
{
// Loads the embedded face image; unlike the fixture's faceless knob, this face must turn with the
// value.
TEST_F (KnobPaintingTest, TheEmbeddedFaceReplacesTheDiscAndTurnsWithTheValue)
{
    auto knob = makeKnob (input);
    knob->fixedRadius = 20.0f;
    knob->setKnobImage ("zolvan_knob_blue.png", 1.0f);
    knob->setSize (80, 90);

    input.setValueNotifyingHost (0.0f);
    const auto low = renderComponent (*knob);
    input.setValueNotifyingHost (1.0f);
    const auto high = renderComponent (*knob);

    // Only the face changes with the value: a square of 44 pixels centred on (40, 45).
    const juce::Rectangle<int> faceSquare (18, 23, 44, 44);
    int inside = 0, outside = 0;
    // A colour distance over 8 counts as changed, so tiny rendering differences are ignored.
    for (int y = 0; y < low.getHeight(); ++y)
        for (int x = 0; x < low.getWidth(); ++x)
            if (colourDistance (low.getPixelAt (x, y), high.getPixelAt (x, y)) > 8)
                ++(faceSquare.contains (x, y) ? inside : outside);
    EXPECT_GT (inside, 20);
    EXPECT_EQ (outside, 0);

    // The face is drawn, not the plain body colour of the fallback disc.
    EXPECT_GT (colourDistance (low.getPixelAt (40, 45), juce::Colour (0xff191c21)), 8);
}
} // namespace zolvan::test
