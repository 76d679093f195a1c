/*
 * Tests for the small controls: the DEQ order switch, the power toggle, the push button, the kebab
 * button and the mode button. Each test drives a control through mouseDown with left and right
 * clicks, paints it offscreen, and compares pixels or counts of pixels. The switch test also
 * watches the gestures on a processor parameter. The row-coded image lets the power-toggle test
 * tell exactly which source rows ended up in each half of the rocker.
 */
#include "controls/DeqOrderSwitch.h"
#include "controls/KebabButton.h"
#include "controls/ModeButton.h"
#include "controls/PowerToggle.h"
#include "controls/ZolvanPushButton.h"

#include "controls/WidgetTestSupport.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace zolvan;

using zolvan::test::countDifferentPixels;
using zolvan::test::countPixelsNear;
using zolvan::test::makeMouseEvent;
using zolvan::test::paintComponent;

namespace
{
// Right button only; used to check that each control treats it like a left click.
const auto rightClick = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

/** An image whose row r is filled with a colour whose red channel is r. */
juce::Image makeRowCodedImage (int width, int height)
{
    // Starts cleared, then every pixel is overwritten with its row in red; the heights used here
    // stay at 8 or below, so each row fits the red channel.
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) y, 0, 200, (juce::uint8) 255));
    return image;
}
} // namespace

TEST (DeqOrderSwitch, FollowsTheParameterAndWritesOneGesturePerClick)
{
    zolvan::ZolvanProcessor processor;
    auto& parameter = *processor.apvts.getParameter ("deqOrder");
    DeqOrderSwitch sw (parameter);
    sw.setSize (34, 34);
    EXPECT_FALSE (sw.getIsPost());

    // The host automates it.
    zolvan::test::setPlain (processor, "deqOrder", 1.0f);
    EXPECT_TRUE (sw.getIsPost());
    // Reference paint of the switch in its post state, used to see the paint change after one
    // click and come back after the next.
    const auto lit = paintComponent (sw);

    zolvan::test::ParameterWatcher watcher (parameter);
    // One click must be one complete gesture (begin, a single value change, end) and flip the
    // switch from post back to pre, value 0.
    sw.mouseDown (makeMouseEvent (sw, {17.0f, 17.0f}, zolvan::test::leftButton()));
    EXPECT_EQ (watcher.gestureBegins, 1);
    EXPECT_EQ (watcher.gestureEnds, 1);
    EXPECT_EQ (watcher.valueChanges, 1);
    EXPECT_FLOAT_EQ (watcher.lastValue, 0.0f);
    EXPECT_FALSE (sw.getIsPost());
    // More than 100 differing pixels, so the repaint really shows the new state rather than a
    // stray pixel.
    EXPECT_GT (countDifferentPixels (lit, paintComponent (sw)), 100);

    // A right-click acts like a left-click.
    watcher.reset();
    sw.mouseDown (makeMouseEvent (sw, {17.0f, 17.0f}, rightClick));
    EXPECT_EQ (watcher.gestureBegins, 1);
    EXPECT_EQ (watcher.gestureEnds, 1);
    EXPECT_FLOAT_EQ (watcher.lastValue, 1.0f);
    EXPECT_FLOAT_EQ (zolvan::test::rawValue (processor, "deqOrder"), 1.0f);
    EXPECT_TRUE (sw.getIsPost());
    // Back at post, the paint must match the earlier reference exactly.
    EXPECT_EQ (countDifferentPixels (lit, paintComponent (sw)), 0);
}

TEST (DeqOrderSwitch, StartsFromTheParametersCurrentValue)
{
    zolvan::ZolvanProcessor processor;
    zolvan::test::setPlain (processor, "deqOrder", 1.0f);
    // The switch takes its state from the parameter at construction, with no change notification
    // needed.
    DeqOrderSwitch sw (*processor.apvts.getParameter ("deqOrder"));
    EXPECT_TRUE (sw.getIsPost());
}

TEST (PowerToggle, CutsTheRockerIntoTwoHalves)
{
    struct Case
    {
        int height;
        bool valid;
        int half;
    };
    // Each half has height / 2 rows, rounded down: 8 gives 4, 7 gives 3 with the last row left
    // out, and 2 gives 1. At 1 a half would have no rows, so both halves are invalid, just as for
    // the null image at 0.
    const Case cases[] = {{8, true, 4}, {7, true, 3}, {2, true, 1}, {1, false, 0}, {0, false, 0}};

    for (const auto& c : cases)
    {
        // A zero height gets a null image rather than a zero-sized one.
        PowerToggle toggle (c.height > 0 ? makeRowCodedImage (5, c.height) : juce::Image());
        ASSERT_EQ (toggle.offImage.isValid(), c.valid) << c.height;
        ASSERT_EQ (toggle.onImage.isValid(), c.valid) << c.height;
        if (! c.valid)
            continue;

        EXPECT_EQ (toggle.offImage.getHeight(), c.half);
        EXPECT_EQ (toggle.onImage.getHeight(), c.half);
        // The off half is the top rows (red 0 to half - 1), and the on half is the rows right
        // below them (red from half up).
        EXPECT_EQ (toggle.offImage.getPixelAt (0, 0).getRed(), 0);
        EXPECT_EQ (toggle.offImage.getPixelAt (0, c.half - 1).getRed(), c.half - 1);
        EXPECT_EQ (toggle.onImage.getPixelAt (0, 0).getRed(), c.half);
        // With an odd height the last row belongs to neither half.
        EXPECT_EQ (toggle.onImage.getPixelAt (0, c.half - 1).getRed(), 2 * c.half - 1);
    }
}

TEST (PowerToggle, HalvesAreIndependentCopies)
{
    auto rocker = makeRowCodedImage (4, 4);
    PowerToggle toggle (rocker);
    // Whitening the source after construction must leave the toggle's halves unchanged, so they
    // cannot share its pixel data.
    rocker.clear (rocker.getBounds(), juce::Colours::white);
    EXPECT_EQ (toggle.offImage.getPixelAt (0, 1).getRed(), 1);
}

TEST (PowerToggle, PaintsTheHalfForItsStateOrTheFallbackBody)
{
    auto rocker = juce::Image (juce::Image::ARGB, 20, 40, true);
    // Red top half, green bottom half, so the painted centre pixel shows which half is drawn.
    rocker.clear ({0, 0, 20, 20}, juce::Colour (0xffff0000));
    rocker.clear ({0, 20, 20, 20}, juce::Colour (0xff00ff00));

    PowerToggle toggle (rocker);
    toggle.setSize (26, 30);
    // A new toggle paints as on and shows the green bottom half; switched off, it shows the red
    // top half.
    EXPECT_EQ (paintComponent (toggle).getPixelAt (13, 15).getARGB(), 0xff00ff00u);
    toggle.isOn = false;
    EXPECT_EQ (paintComponent (toggle).getPixelAt (13, 15).getARGB(), 0xffff0000u);

    // The extra parentheses make this a variable definition rather than a function declaration.
    PowerToggle fallback ((juce::Image()));
    fallback.setSize (26, 30);
    // With no rocker image, the centre shows a lighter fallback body when on and a darker one when
    // off.
    EXPECT_EQ (paintComponent (fallback).getPixelAt (13, 15).getARGB(), 0xff3a3e45u);
    fallback.isOn = false;
    EXPECT_EQ (paintComponent (fallback).getPixelAt (13, 15).getARGB(), 0xff17191du);
}

TEST (PowerToggle, AnyMouseButtonCallsOnClick)
{
    PowerToggle toggle ((juce::Image()));
    toggle.setSize (26, 30);
    toggle.mouseDown (makeMouseEvent (toggle, {5.0f, 5.0f}, zolvan::test::leftButton())); // no handler yet: nothing happens

    auto clicks = 0;
    toggle.onClick = [&clicks]
    { ++clicks; };
    toggle.mouseDown (makeMouseEvent (toggle, {5.0f, 5.0f}, zolvan::test::leftButton()));
    toggle.mouseDown (makeMouseEvent (toggle, {5.0f, 5.0f}, rightClick));
    EXPECT_EQ (clicks, 2);
}

TEST (ZolvanPushButton, AsksItsStateCaptionAndAccentAtEveryPaint)
{
    // Captured by reference, so changing on alters the next paint without any call on the button;
    // this shows the state is asked for at every paint.
    auto on = false;
    auto clicks = 0;
    ZolvanPushButton button (
        "LOW THD", [&on]
        { return on; },
        [&clicks]
        { ++clicks; });
    button.setSize (34, 34);

    const auto off = paintComponent (button);
    on = true;
    const auto lit = paintComponent (button);
    EXPECT_GT (countDifferentPixels (off, lit), 100);

    button.accentColour = juce::Colour (0xff0000ff);
    const auto blue = paintComponent (button);
    EXPECT_GT (countDifferentPixels (lit, blue), 100);
    // The getter wins over the blue accentColour that is still set; returning the original orange
    // makes the paint identical to the lit reference again.
    button.accentGetter = []
    { return juce::Colour (0xffff7a2e); };
    EXPECT_EQ (countDifferentPixels (lit, paintComponent (button)), 0);

    button.captionGetter = []
    { return juce::String ("FOCUS"); };
    EXPECT_GT (countDifferentPixels (lit, paintComponent (button)), 0);

    // Both buttons reach the click handler, giving two clicks.
    button.mouseDown (makeMouseEvent (button, {17.0f, 17.0f}, zolvan::test::leftButton()));
    button.mouseDown (makeMouseEvent (button, {17.0f, 17.0f}, rightClick));
    EXPECT_EQ (clicks, 2);
}

TEST (ZolvanPushButton, WithoutAStateFunctionItIsDrawnOff)
{
    // All three empty: no caption, no state function, no click handler.
    ZolvanPushButton stateless ({}, {}, {});
    ZolvanPushButton off ({}, []
                          { return false; },
                          {});
    stateless.setSize (34, 34);
    off.setSize (34, 34);
    stateless.mouseDown (makeMouseEvent (stateless, {1.0f, 1.0f}, zolvan::test::leftButton())); // no handler: nothing happens

    const auto faceOnly = paintComponent (stateless);
    // A missing state function paints the same as one that always answers false.
    EXPECT_EQ (countDifferentPixels (faceOnly, paintComponent (off)), 0);

    // With an empty caption the face is all there is.
    const auto face = zolvan::test::paintInto (34, 34, 1.0f, [] (juce::Graphics& g)
                                               { ZolvanButtonStyle::drawButton (g, {0.0f, 0.0f, 34.0f, 34.0f}, false, {}, {}, false); });
    // The reference is drawn straight through ZolvanButtonStyle, at the same 34 x 34 size and
    // scale 1.
    EXPECT_EQ (countDifferentPixels (faceOnly, face), 0);
}

TEST (KebabButton, DrawsABackgroundOnlyWhileHighlightedOrDown)
{
    KebabButton kebab;
    kebab.setSize (22, 22);
    // Paints through paintButton directly, so the highlight and down flags can be set without real
    // mouse state.
    const auto paintState = [&kebab] (bool highlighted, bool down)
    {
        return zolvan::test::paintInto (22, 22, 1.0f, [&] (juce::Graphics& g)
                                        { kebab.paintButton (g, highlighted, down); });
    };

    // A corner pixel is transparent at rest. Highlighted fills it with the accent green at 18%
    // alpha, down at 30%, and down wins when both are set.
    EXPECT_EQ (paintState (false, false).getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_EQ (paintState (true, false).getPixelAt (4, 4).getAlpha(), juce::Colour (0xff4fae78).withAlpha (0.18f).getAlpha());
    EXPECT_EQ (paintState (false, true).getPixelAt (4, 4).getAlpha(), juce::Colour (0xff4fae78).withAlpha (0.3f).getAlpha());
    EXPECT_EQ (paintState (true, true).getPixelAt (4, 4).getAlpha(), juce::Colour (0xff4fae78).withAlpha (0.3f).getAlpha());

    // The middle dot, in the text colour.
    EXPECT_EQ (paintState (false, false).getPixelAt (11, 11).getARGB(), 0xffe2e4e8u);
}

TEST (ModeButton, DisabledTextIsDimEvenWhileHighlighted)
{
    ModeButton button;
    button.setButtonText ("MMMMMM");
    button.setSize (120, 24);
    // Pixels near a colour are counted only inside this rectangle, within a distance of 10.
    const auto textArea = juce::Rectangle<int> (10, 0, 92, 24);
    const auto paintState = [&button] (bool highlighted)
    {
        return zolvan::test::paintInto (120, 24, 1.0f, [&] (juce::Graphics& g)
                                        { button.paintButton (g, highlighted, false); });
    };
    const auto accent = juce::Colour (0xff4fae78);
    const auto dim = juce::Colour (0xff80858e);

    // Enabled and highlighted, the caption is drawn in the accent.
    EXPECT_GT (countPixelsNear (paintState (true), textArea, accent, 10), 10);

    button.setEnabled (false);
    const auto disabled = paintState (true);
    // Disabled, no accent pixels remain even though highlighted is passed, and the text is drawn
    // in the dim grey instead.
    EXPECT_EQ (countPixelsNear (disabled, textArea, accent, 10), 0);
    EXPECT_GT (countPixelsNear (disabled, textArea, dim, 10), 10);
}
