#include "controls/Lamps.h"

#include "controls/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zolvan;

using zolvan::test::paintComponent;

namespace
{
/** A 16-frame strip whose frame f is filled with red = 10 f. */
void loadFrameCodedStrip (Filmstrip& strip)
{
    juce::Image image (juce::Image::ARGB, 8, 16 * 8, true);
    for (int f = 0; f < 16; ++f)
        image.clear ({0, f * 8, 8, 8}, juce::Colour ((juce::uint8) (10 * f), 0, 0, (juce::uint8) 255));
    strip.image = image;
    strip.frameCount = 16;
    strip.frameHeight = 8;
}

juce::Colour centreOf (juce::Component& lamp)
{
    return paintComponent (lamp).getPixelAt (lamp.getWidth() / 2, lamp.getHeight() / 2);
}

void expectNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    EXPECT_TRUE (zolvan::test::colourDistance (actual, expected) <= tolerance)
        << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}
} // namespace

TEST (PowerLamp, ShowsTheStripFrameForItsLevel)
{
    PowerLamp lamp ("no_such_lamp.png", juce::Colour (0xffe5382c));
    lamp.setSize (100, 100);
    loadFrameCodedStrip (lamp.filmstrip);

    const std::pair<float, int> cases[] = {{1.0f, 15}, {0.5f, 7}, {0.0f, 0}, {-0.3f, 0}, {1.7f, 15}};
    for (const auto& [level, frame] : cases)
    {
        lamp.level = level;
        EXPECT_EQ (centreOf (lamp).getRed(), 10 * frame) << level;
    }

    // The frame fills a centred square of 0.72 of the lamp; the rest stays clear.
    EXPECT_EQ (paintComponent (lamp).getPixelAt (5, 50).getAlpha(), 0);
}

TEST (PowerLamp, WithoutItsImageDrawsALampOfItsColour)
{
    const auto red = juce::Colour (0xffe5382c);
    PowerLamp lamp ("no_such_lamp.png", red);
    lamp.setSize (16, 16);
    EXPECT_FLOAT_EQ (lamp.level, 1.0f);

    EXPECT_EQ (centreOf (lamp).getARGB(), red.brighter (0.2f).getARGB());
    lamp.level = 0.5f;
    EXPECT_EQ (centreOf (lamp).getARGB(), red.darker (0.82f).getARGB());
}

TEST (GrLimitLamp, HaloAppearsAboveOnePercent)
{
    GrLimitLamp lamp;
    lamp.filmstrip = {}; // whatever art there is: the halo must show around the drawn body
    lamp.setSize (100, 100);
    const auto haloPoint = juce::Point<int> (50, 17); // inside the halo, outside the body

    lamp.level = 0.01f;
    EXPECT_EQ (paintComponent (lamp).getPixelAt (haloPoint.x, haloPoint.y).getAlpha(), 0);

    lamp.level = 1.0f;
    const auto halo = paintComponent (lamp).getPixelAt (haloPoint.x, haloPoint.y);
    EXPECT_EQ (halo.getAlpha(), 87);
    expectNear (halo, juce::Colour (0xffff8a1e).withAlpha ((juce::uint8) 87), 2);
}

TEST (GrLimitLamp, DrawnBodyDarkensAtHalfLevelAndBelow)
{
    GrLimitLamp lamp;
    lamp.filmstrip = {};
    lamp.setSize (100, 100);
    const auto orange = juce::Colour (0xffff8a1e);

    lamp.level = 1.0f;
    expectNear (centreOf (lamp), orange, 1);

    // Halo and body overlap at the centre, both at their own alphas.
    lamp.level = 0.5f;
    auto expected = juce::Image (juce::Image::ARGB, 1, 1, true);
    {
        juce::Graphics g (expected);
        g.setColour (orange.withAlpha (0.17f));
        g.fillAll();
        g.setColour (orange.withAlpha (0.625f).darker (0.8f));
        g.fillAll();
    }
    expectNear (centreOf (lamp), expected.getPixelAt (0, 0), 2);
}

TEST (GrLimitLamp, StripFrameFollowsTheLevelOverTheHalo)
{
    GrLimitLamp lamp;
    loadFrameCodedStrip (lamp.filmstrip);
    lamp.setSize (100, 100);
    lamp.level = 0.5f;
    EXPECT_EQ (centreOf (lamp).getRed(), 70);
    // The halo still shows around the frame.
    EXPECT_GT (paintComponent (lamp).getPixelAt (50, 15).getAlpha(), 0);
}

TEST (DeqActivityLamp, BodyDarkensAtFivePercentAndBelow)
{
    DeqActivityLamp lamp;
    lamp.setSize (100, 100);
    const auto colourAt = [] (float level)
    { return juce::Colour (0xffb9e34a).interpolatedWith (juce::Colour (0xff2fd158), level); };

    lamp.level = 0.0f;
    // A quarter alpha keeps only six bits of each premultiplied channel.
    expectNear (centreOf (lamp), colourAt (0.0f).withAlpha (0.25f).darker (0.85f), 4);
    EXPECT_EQ (paintComponent (lamp).getPixelAt (50, 5).getAlpha(), 0); // no halo

    lamp.level = 0.05f;
    const auto darkened = centreOf (lamp);
    lamp.level = 0.06f;
    const auto lit = centreOf (lamp);
    EXPECT_GT (lit.getGreen(), darkened.getGreen() + 40);

    lamp.level = 1.0f;
    const auto full = paintComponent (lamp);
    EXPECT_GT (full.getPixelAt (50, 5).getAlpha(), 0); // the halo fills the bounds
    expectNear (full.getPixelAt (50, 50), colourAt (1.0f), 1);
}

TEST (Lamps, ClicksOnPanelLampsReachWhatLiesBeneath)
{
    juce::Component panel;
    panel.setSize (50, 50);
    panel.setVisible (true);
    GrLimitLamp grLamp;
    DeqActivityLamp deqLamp;
    PowerLamp powerLamp ("no_such_lamp.png", juce::Colours::green);
    grLamp.setBounds (0, 0, 9, 9);
    deqLamp.setBounds (20, 0, 9, 9);
    powerLamp.setBounds (0, 20, 16, 16);
    panel.addAndMakeVisible (grLamp);
    panel.addAndMakeVisible (deqLamp);
    panel.addAndMakeVisible (powerLamp);

    EXPECT_EQ (panel.getComponentAt (4, 4), &panel);
    EXPECT_EQ (panel.getComponentAt (24, 4), &panel);
    EXPECT_EQ (panel.getComponentAt (8, 28), &powerLamp);
}
