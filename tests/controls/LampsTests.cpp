#include "controls/Lamps.h"

#include "controls/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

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
/** The pixel at `at` of a 100 × 100 lamp painted at `level`, with the frame-coded strip or with
    no strip at all (its drawn fallback). */
template <typename Lamp, typename... Args>
juce::Colour lampPixel (float level, bool withStrip, juce::Point<int> at, Args... args)
{
    Lamp lamp (args...);
    if constexpr (requires { lamp.filmstrip; })
    {
        if (withStrip)
            loadFrameCodedStrip (lamp.filmstrip);
        else
            lamp.filmstrip = {};
    }
    lamp.setSize (100, 100);
    lamp.level = level;
    return paintComponent (lamp).getPixelAt (at.x, at.y);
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

// Each lamp's switching points: off just below, on just above, and at the threshold itself on the
// side its comparison puts it (a strip frame's edge lies wherever rounding puts it).
TEST (Lamps, EachSwitchesAtItsThreshold)
{
    enum AtThreshold
    {
        off,
        on,
        eitherSide
    };
    struct ThresholdCase
    {
        const char* what;
        float threshold;
        AtThreshold atThreshold;
        std::function<bool (float)> isOn; // paints a lamp at that level and reads it
    };

    // Strips are frame-coded (frame f has red 10 f); the lamps run 100 × 100, so the GR-limit
    // lamp's halo shows at (50, 17) outside its body and the D-EQ lamp's at (50, 10).
    const auto red = juce::Colour (0xffe5382c);
    const juce::Point<int> centre{50, 50};
    const ThresholdCase cases[] = {
        {"power lamp, drawn: bright above half", 0.5f, off, [=] (float level)
         { return lampPixel<PowerLamp> (level, false, centre, "no_such_lamp.png", red) == red.brighter (0.2f); }},
        {"power lamp, strip: frame 8 from 8/15", 8.0f / 15.0f, eitherSide, [=] (float level)
         { return lampPixel<PowerLamp> (level, true, centre, "no_such_lamp.png", red).getRed() >= 80; }},
        {"power lamp, strip: last frame at full level", 1.0f, on, [=] (float level)
         { return lampPixel<PowerLamp> (level, true, centre, "no_such_lamp.png", red).getRed() == 150; }},
        {"GR-limit lamp: halo above 1 %", 0.01f, off, [] (float level)
         { return lampPixel<GrLimitLamp> (level, false, {50, 17}).getAlpha() > 0; }},
        // Darkened under its halo the body's red is about 150; bright, it is the full orange's 255.
        {"GR-limit lamp, drawn: body bright above half", 0.5f, off, [=] (float level)
         { return lampPixel<GrLimitLamp> (level, false, centre).getRed() > 200; }},
        {"GR-limit lamp, strip: frame 1 from 1/15", 1.0f / 15.0f, eitherSide, [=] (float level)
         { return lampPixel<GrLimitLamp> (level, true, centre).getRed() >= 10; }},
        {"GR-limit lamp, strip: last frame at full level", 1.0f, on, [=] (float level)
         { return lampPixel<GrLimitLamp> (level, true, centre).getRed() == 150; }},
        {"D-EQ lamp: halo above 1 %", 0.01f, off, [] (float level)
         { return lampPixel<DeqActivityLamp> (level, false, {50, 10}).getAlpha() > 0; }},
        // Darkened the body's green is about 125, bright about 225.
        {"D-EQ lamp: body bright above 5 %", 0.05f, off, [=] (float level)
         { return lampPixel<DeqActivityLamp> (level, false, centre).getGreen() > 180; }},
    };

    constexpr float step = 0.001f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (c.isOn (c.threshold - step));
        EXPECT_TRUE (c.isOn (c.threshold + step));
        if (c.atThreshold != eitherSide)
        {
            EXPECT_EQ (c.isOn (c.threshold), c.atThreshold == on);
        }
    }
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
