// The display built against a real processor: its timer called directly, mouse
// events built by hand, and paints into images.
#include "controls/DisplayCurves.h"
#include "controls/DisplayGeometry.h"
#include "controls/Palette.h"
#include "controls/ZolvanDisplay.h"
#include "support/GuiTestSupport.h"
#include "support/ProcessorFixture.h"
#include "support/SignalProbes.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace zolvan
{
namespace
{
    namespace geometry = displayGeometry;
    using test::makeMouseEvent;
    using test::ParameterWatcher;
    using test::setPlain;

    // Default display size. makeDisplay can rebuild the display at another size and recomputes
    // layout with it, so handle positions stay in step.
    constexpr float width = 124.0f, height = 104.0f;

    // The enumerators are the plain values of dispMode, since show passes them straight to the
    // parameter.
    enum View
    {
        compCurve,
        grHistory,
        scEq,
        dynamicEq
    };

    // Plain values of stereoMode; value 1 has no name here and is used as a bare number in the
    // set-tab test.
    enum StereoModeIndex
    {
        stereo = 0,
        dualMono = 2,
        midSide = 3
    };

    // Each test gets a prepared processor and a display of the default size. layout is computed
    // with the same frame geometry the display uses, so tests can find handles and title-strip
    // boxes where the display draws them.
    struct DisplayTest : ::testing::Test
    {
        std::unique_ptr<ZolvanProcessor> processor = test::makePrepared();
        std::unique_ptr<ZolvanDisplay> display;
        geometry::FrameLayout layout = geometry::frameLayout (width, height);

        void SetUp() override { makeDisplay (width, height); }

        void makeDisplay (float w, float h)
        {
            // Rebuilding replaces the display and recomputes layout; a test that changes the size
            // must come here rather than call setSize, or its coordinates would be wrong.
            display = std::make_unique<ZolvanDisplay> (*processor);
            display->setSize (static_cast<int> (w), static_cast<int> (h));
            layout = geometry::frameLayout (w, h);
        }

        /** Selects a view and paints once, as the window would, so that the plots are
         * known. */
        juce::Image show (View view)
        {
            setPlain (*processor, "dispMode", static_cast<float> (view));
            display->timerCallback();
            return test::renderComponent (*display);
        }

        juce::RangedAudioParameter& parameter (const juce::String& id)
        {
            return *processor->apvts.getParameter (id);
        }

        // Values are compared in Hz, dB and percent, so this reads parameters in their own units,
        // not normalised.
        float value (const juce::String& id) { return test::rawValue (*processor, id); }

        // band counts from 0 while parameter ids count from 1; the suffix "B" selects the second
        // set. Gain is placed on a 12 dB full scale.
        juce::Point<float> scEqHandle (int band, const juce::String& suffix = {})
        {
            const auto n = juce::String (band + 1);
            return {
                geometry::xForFrequency (layout.plot, value ("scEqFreq" + n + suffix)),
                geometry::yForLevel (layout.plot, value ("scEqGain" + n + suffix), 12.0)};
        }

        // A D-EQ handle sits at Amt percent of Range, with Range floored at 0.5 dB, on a 24 dB
        // full scale. For example, Amt 50 with Range 12 puts it at 6 dB, and with Range 0 at 0.25
        // dB.
        juce::Point<float> deqHandle (const juce::String& name)
        {
            const auto level = value ("deq" + name + "Amt") / 100.0 *
                               std::max (value ("deq" + name + "Range"), 0.5f);
            return {geometry::xForFrequency (layout.plot, value ("deq" + name + "Freq")),
                    geometry::yForLevel (layout.plot, level, 24.0)};
        }

        // Maps a frequency and level to plot coordinates the way the handles are placed; tests
        // pass 12 dB for the SC EQ view and 24 dB for the D-EQ view.
        juce::Point<float> at (double freqHz, double levelDb,
                               double fullScaleDb) const
        {
            return {geometry::xForFrequency (layout.plot, freqHz),
                    geometry::yForLevel (layout.plot, levelDb, fullScaleDb)};
        }

        void press (juce::Point<float> p,
                    juce::ModifierKeys mods = test::leftButton())
        {
            display->mouseDown (makeMouseEvent (*display, p, mods));
        }
        void dragTo (juce::Point<float> p, juce::Point<float> from)
        {
            display->mouseDrag (
                makeMouseEvent (*display, p, test::leftButton(), 1, true, from));
        }
        void release (juce::Point<float> p)
        {
            display->mouseUp (makeMouseEvent (*display, p));
        }
        void doubleClick (juce::Point<float> p, juce::ModifierKeys mods = {})
        {
            display->mouseDoubleClick (makeMouseEvent (*display, p, mods, 2));
        }

        void wheel (juce::Point<float> p, float deltaY, bool smooth,
                    juce::ModifierKeys mods = {}, bool inertial = false)
        {
            // Value-initialised, so deltaX and any other unset field are zero.
            juce::MouseWheelDetails details{};
            details.deltaY = deltaY;
            details.isSmooth = smooth;
            details.isInertial = inertial;
            display->mouseWheelMove (makeMouseEvent (*display, p, mods), details);
        }
    };

    // Within a colour distance of 40 of the palette's amber, which allows for anti-aliased edges.
    bool isAmber (juce::Colour c)
    {
        return test::colourDistance (c, Palette::amber) < 40;
    }
} // namespace

//==============================================================================
TEST_F (DisplayTest,
        DraggingAHandleWritesFrequencyAndLevelInsideOneGesturePerParameter)
{
    // Each case presses a handle, drags it toward (toHz, toLevelDb), then releases; the expected
    // values show what the display clamps.
    struct Case
    {
        View view;
        int band;
        juce::String frequencyId, valueId;
        double toHz, toLevelDb; // where the pointer goes
        float expectedHz, expectedValue;
        juce::String rangeId = {};
        float range = 0.0f;
    };
    // The second case clamps band 1 to 300 Hz and +12 dB, and the third holds band 4 at 2000 Hz.
    // For D-EQ, 6 dB of a 12 dB range is Amt 50; with range 0 the 0.5 dB floor makes 0.25 dB also
    // 50; and -30 dB clamps to -100.
    const std::vector<Case> cases{
        {scEq, 2, "scEqFreq3", "scEqGain3", 3000.0, 6.0, 3000.0f, 6.0f},
        {scEq, 0, "scEqFreq1", "scEqGain1", 5000.0, 20.0, 300.0f,
         12.0f}, // held to the band's range and +-12 dB
        {scEq, 3, "scEqFreq4", "scEqGain4", 25.0, -9.0, 2000.0f, -9.0f},
        {dynamicEq, 1, "deqMfFreq", "deqMfAmt", 2000.0, 6.0, 2000.0f, 50.0f,
         "deqMfRange", 12.0f},
        {dynamicEq, 1, "deqMfFreq", "deqMfAmt", 2000.0, 0.25, 2000.0f, 50.0f,
         "deqMfRange", 0.0f}, // a range of 0 maps as 0.5 dB
        {dynamicEq, 2, "deqHfFreq", "deqHfAmt", 50.0, -30.0, 2000.0f, -100.0f,
         "deqHfRange", 12.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequencyId + " to " + juce::String (c.toHz) + " Hz, " +
                      juce::String (c.toLevelDb) + " dB");
        // The range is set before show, so the handle is drawn, and found by deqHandle, where that
        // range puts it.
        if (c.rangeId.isNotEmpty())
            setPlain (*processor, c.rangeId, c.range);
        show (c.view);

        const auto start = c.view == scEq ? scEqHandle (c.band)
                                          : deqHandle (c.band == 1 ? "Mf" : "Hf");
        // Press must open one gesture on each parameter, the drag must write without ending any,
        // and release must end each exactly once.
        ParameterWatcher frequency (parameter (c.frequencyId)),
            level (parameter (c.valueId));
        press (start);
        EXPECT_EQ (display->getHeldBand(), c.band);
        EXPECT_EQ (frequency.gestureBegins, 1);
        EXPECT_EQ (level.gestureBegins, 1);

        dragTo (at (c.toHz, c.toLevelDb, c.view == scEq ? 12.0 : 24.0), start);
        // Frequency is checked to 0.2 percent, since a pixel on the log axis spans a range of Hz;
        // level is checked to 0.11 units.
        EXPECT_NEAR (value (c.frequencyId), c.expectedHz, c.expectedHz * 0.002f);
        EXPECT_NEAR (value (c.valueId), c.expectedValue, 0.11f);
        EXPECT_EQ (frequency.gestureEnds, 0);

        release (start);
        EXPECT_EQ (display->getHeldBand(), -1);
        EXPECT_EQ (frequency.gestureBegins, 1);
        EXPECT_EQ (frequency.gestureEnds, 1);
        EXPECT_EQ (level.gestureEnds, 1);

        // Back to the defaults for the next case.
        for (auto* p : {&parameter (c.frequencyId), &parameter (c.valueId)})
            p->setValueNotifyingHost (p->getDefaultValue());
    }
}

// The first press lands near the top of the plot, away from every handle; the second holds Alt on
// a handle. Neither holds a band or opens a gesture, and in the curve view the SC EQ handles do
// not respond at all.
TEST_F (DisplayTest, APressAwayFromTheHandlesOrWithAltHoldsNothing)
{
    show (scEq);
    ParameterWatcher gain (parameter ("scEqGain2"));
    press ({layout.plot.getCentreX(), layout.plot.getY() + 2.0f});
    press (scEqHandle (1), test::leftButton (juce::ModifierKeys::altModifier));
    EXPECT_EQ (display->getHeldBand(), -1);
    EXPECT_EQ (gain.gestureBegins, 0);

    show (compCurve);
    press (scEqHandle (1));
    EXPECT_EQ (display->getHeldBand(), -1);
}

TEST_F (DisplayTest, WheelOnAHandleStepsTheQOrRangeAsOneGesture)
{
    struct Case
    {
        View view;
        juce::String id;
        float start, deltaY;
        bool smooth, shift;
        float expected;
    };
    // A smooth wheel takes one step per 0.1 of delta and keeps the rest; a notched wheel takes one
    // step per event. A Q step is 0.4, or 0.1 with Shift, held at least 0.1; a range step is 1 dB,
    // or 0.25 dB with Shift, held at most 24.
    const std::vector<Case> cases{
        {scEq, "scEqQ2", 0.9f, 0.25f, true, false,
         1.7f}, // two steps of 0.4, 0.05 kept
        {scEq, "scEqQ2", 0.9f, 0.3f, true, false,
         2.1f}, // three whole tenths are three steps
        {scEq, "scEqQ2", 0.9f, -0.5f, false, false,
         0.5f}, // a notched wheel moves one step
        {scEq, "scEqQ2", 0.9f, 0.1f, true, true, 1.0f},
        {scEq, "scEqQ2", 0.3f, -1.0f, true, false, 0.1f},
        {dynamicEq, "deqMfRange", 12.0f, 0.2f, true, false, 14.0f},
        {dynamicEq, "deqMfRange", 12.0f, 0.1f, true, true,
         12.3f}, // 12.25 rounded to a tenth
        {dynamicEq, "deqMfRange", 23.5f, 1.0f, false, false, 24.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " from " + juce::String (c.start) + " by " +
                      juce::String (c.deltaY));
        setPlain (*processor, c.id, c.start);
        show (c.view);
        const auto handle = c.view == scEq ? scEqHandle (1) : deqHandle ("Mf");
        ParameterWatcher watcher (parameter (c.id));
        // With Shift the steps are finer: 0.9 + 0.1 gives the 1.0 expected for Q.
        wheel (handle, c.deltaY, c.smooth,
               c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_NEAR (value (c.id), c.expected, 0.011f);
        EXPECT_EQ (watcher.gestureBegins, 1);
        EXPECT_TRUE (watcher.gesturesBalanced());

        // A different handle forgets what an earlier one kept.
        wheel (c.view == scEq ? scEqHandle (0) : deqHandle ("Lf"), 0.0f, true);
    }
}

// From Q 1.0, a delta of 0.25 gives two steps to 1.8 and keeps 0.05; the next 0.05 brings the kept
// total to 0.1, one more step to 2.2. Inertial events and wheels away from a handle change
// nothing.
TEST_F (DisplayTest, SmoothWheelKeepsTheRestForTheNextEventAndIgnoresInertia)
{
    setPlain (*processor, "scEqQ3", 1.0f);
    show (scEq);
    const auto handle = scEqHandle (2);
    wheel (handle, 0.25f, true);
    EXPECT_NEAR (value ("scEqQ3"), 1.8f, 0.011f);
    wheel (handle, 0.05f, true); // with the 0.05 kept, one more step
    EXPECT_NEAR (value ("scEqQ3"), 2.2f, 0.011f);

    ParameterWatcher watcher (parameter ("scEqQ3"));
    wheel (handle, 0.5f, true, {}, true);
    wheel ({layout.plot.getCentreX(), layout.plot.getY() + 1.0f}, 0.5f, true);
    EXPECT_EQ (watcher.valueChanges, 0);
    EXPECT_EQ (watcher.gestureBegins, 0);
}

TEST_F (DisplayTest, RightClickOnADynamicEqHandleCyclesItsSpeed)
{
    show (dynamicEq);
    ParameterWatcher speed (parameter ("deqHfSpeed"));
    // Each right press advances the speed one value, and the cycle wraps from 0 back to 1.
    const std::array<float, 4> expected{1.0f, 2.0f, 0.0f,
                                        1.0f}; // Fast, Auto, Nominal, Fast

    for (size_t i = 0; i < expected.size(); ++i)
    {
        press (deqHandle ("Hf"),
               juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (value ("deqHfSpeed"), expected[i]) << i;
        // Each cycle is its own balanced gesture, and a right press never holds the band.
        EXPECT_EQ (speed.gestureBegins, static_cast<int> (i) + 1);
        EXPECT_TRUE (speed.gesturesBalanced());
    }
    EXPECT_EQ (display->getHeldBand(), -1);

    // Not on a handle, or not in the D-EQ view: nothing.
    speed.reset();
    press ({layout.plot.getX() + 1.0f, layout.plot.getY() + 1.0f},
           juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    show (scEq);
    press (deqHandle ("Hf"),
           juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (speed.gestureBegins, 0);
}

// Alt with a double-click resets the shape (Q, or range) and leaves the level; without Alt it
// resets the level (gain, or amount). Each reset is one balanced gesture per parameter.
TEST_F (DisplayTest, DoubleClickResetsTheLevelOrWithAltTheShape)
{
    setPlain (*processor, "scEqGain2", 6.0f);
    setPlain (*processor, "scEqQ2", 5.0f);
    setPlain (*processor, "deqLfAmt", 40.0f);
    setPlain (*processor, "deqLfRange", 3.0f);

    show (scEq);
    ParameterWatcher q (parameter ("scEqQ2")), gain (parameter ("scEqGain2"));
    doubleClick (scEqHandle (1), juce::ModifierKeys::altModifier);
    EXPECT_NEAR (value ("scEqQ2"), 0.9f, 1e-4f);
    EXPECT_EQ (value ("scEqGain2"), 6.0f);
    doubleClick (scEqHandle (1));
    EXPECT_EQ (value ("scEqGain2"), 0.0f);
    EXPECT_EQ (q.gestureBegins, 1);
    EXPECT_EQ (gain.gestureBegins, 1);
    EXPECT_TRUE (q.gesturesBalanced() && gain.gesturesBalanced());

    show (dynamicEq);
    doubleClick (deqHandle ("Lf"), juce::ModifierKeys::altModifier);
    EXPECT_EQ (value ("deqLfRange"), 12.0f);
    doubleClick (deqHandle ("Lf"));
    EXPECT_EQ (value ("deqLfAmt"), 0.0f);
}

// With stereo and mode 1 a click on tab 1 leaves set 0 shown, while dual mono and mid-side show
// set 1; tab 0 always returns to set 0. This holds in all four views.
TEST_F (DisplayTest, SetTabsWorkOnlyWhileTheSetsAreIndependent)
{
    struct Case
    {
        int stereoMode;
        int shownAfterClick;
    };
    for (const auto c :
         {Case{stereo, 0}, Case{1, 0}, Case{dualMono, 1}, Case{midSide, 1}})
    {
        SCOPED_TRACE (c.stereoMode);
        setPlain (*processor, "stereoMode", static_cast<float> (c.stereoMode));
        for (const auto view : {compCurve, grHistory, scEq, dynamicEq})
        {
            show (view);
            press (geometry::setTabBox (layout.titleStrip, 1).getCentre());
            EXPECT_EQ (display->getShownSet(), c.shownAfterClick) << view;
            press (geometry::setTabBox (layout.titleStrip, 0).getCentre());
            EXPECT_EQ (display->getShownSet(), 0) << view;
        }
    }

    // Set B's handles edit set B; linking the sets again brings the tab back to
    // set A.
    setPlain (*processor, "stereoMode", static_cast<float> (dualMono));
    show (scEq);
    // After the tab switch, a tick and a paint place set B's handles before they are pressed.
    press (geometry::setTabBox (layout.titleStrip, 1).getCentre());
    display->timerCallback();
    test::renderComponent (*display);
    ParameterWatcher a (parameter ("scEqGain3")), b (parameter ("scEqGain3B"));
    const auto start = scEqHandle (2, "B");
    press (start);
    dragTo (at (1500.0, 4.0, 12.0), start);
    release (start);
    // Dragging set B's third handle moves scEqGain3B only; set A's gain gets no write.
    EXPECT_EQ (a.valueChanges, 0);
    EXPECT_NEAR (value ("scEqGain3B"), 4.0f, 0.11f);

    // Linking the sets again returns the shown set to 0 on the next tick, without a click.
    setPlain (*processor, "stereoMode", static_cast<float> (stereo));
    display->timerCallback();
    EXPECT_EQ (display->getShownSet(), 0);
}

TEST_F (DisplayTest, TabsAreDrawnOnlyForIndependentSetsAndLabelledForMidSide)
{
    // The first tab's box in whole pixels, scanned and compared pixel by pixel below.
    const auto tab =
        geometry::setTabBox (layout.titleStrip, 0).getSmallestIntegerContainer();
    setPlain (*processor, "stereoMode", static_cast<float> (stereo));
    const auto linked = show (dynamicEq);
    // With the sets linked, every pixel of the tab box is the screen colour, so no tab is drawn.
    for (int y = tab.getY(); y < tab.getBottom(); ++y)
        for (int x = tab.getX(); x < tab.getRight(); ++x)
            ASSERT_EQ (linked.getPixelAt (x, y), Palette::screen) << x << ", " << y;

    setPlain (*processor, "stereoMode", static_cast<float> (dualMono));
    const auto dual = show (dynamicEq);
    setPlain (*processor, "stereoMode", static_cast<float> (midSide));
    const auto ms = show (dynamicEq);
    EXPECT_GT (test::countDifferentPixels (linked.getClippedImage (tab),
                                           dual.getClippedImage (tab)),
               10);
    EXPECT_GT (test::countDifferentPixels (dual.getClippedImage (tab),
                                           ms.getClippedImage (tab)),
               0); // "M" for "L"
}

// EXT flips scSource with one balanced gesture per press. Showing SC EQ enables the analyser; SOLO
// sets scSoloActive, which survives a tick, and leaving the view clears both. In other views the
// EXT and SOLO boxes do nothing.
TEST_F (DisplayTest, ExtFlipsTheSourceAndSoloTheListenUntilTheViewChanges)
{
    show (scEq);
    ParameterWatcher source (parameter ("scSource"));
    press (geometry::extBox (layout.titleStrip).getCentre());
    EXPECT_EQ (value ("scSource"), 1.0f);
    press (geometry::extBox (layout.titleStrip).getCentre());
    EXPECT_EQ (value ("scSource"), 0.0f);
    EXPECT_EQ (source.gestureBegins, 2);
    EXPECT_TRUE (source.gesturesBalanced());

    EXPECT_TRUE (processor->analyserEnabled.load());
    press (geometry::soloBox (layout.titleStrip).getCentre());
    EXPECT_TRUE (processor->scSoloActive.load());
    display->timerCallback();
    EXPECT_TRUE (processor->scSoloActive.load());

    show (dynamicEq);
    EXPECT_FALSE (processor->scSoloActive.load());
    EXPECT_FALSE (processor->analyserEnabled.load());

    // The boxes belong to the SC EQ view only.
    press (geometry::extBox (layout.titleStrip).getCentre());
    press (geometry::soloBox (layout.titleStrip).getCentre());
    EXPECT_EQ (value ("scSource"), 0.0f);
    EXPECT_FALSE (processor->scSoloActive.load());
}

// Destroying the display mid-drag must end the gestures it opened and withdraw its solo and
// analyser requests from the processor.
TEST_F (DisplayTest, DestroyedMidDragLeavesGesturesBalancedAndTheRequestsClear)
{
    show (scEq);
    press (geometry::soloBox (layout.titleStrip).getCentre());
    ASSERT_TRUE (processor->scSoloActive.load());

    ParameterWatcher frequency (parameter ("scEqFreq2")),
        gain (parameter ("scEqGain2"));
    const auto start = scEqHandle (1);
    press (start);
    dragTo (at (600.0, 5.0, 12.0), start);
    ASSERT_EQ (frequency.gestureBegins, 1);
    ASSERT_EQ (frequency.gestureEnds, 0);

    display.reset();
    EXPECT_TRUE (frequency.gesturesBalanced());
    EXPECT_TRUE (gain.gesturesBalanced());
    EXPECT_FALSE (processor->scSoloActive.load());
    EXPECT_FALSE (processor->analyserEnabled.load());
}

// While unpowered, presses, drags, double-clicks, wheels and box clicks reach no parameter and no
// request, and every view paints the plot as bare screen colour.
TEST_F (DisplayTest, UnpoweredIgnoresTheMouseAndDrawsOnlyTheFrame)
{
    show (scEq);
    const auto handle = scEqHandle (1);
    display->powered = false;

    ParameterWatcher frequency (parameter ("scEqFreq2")), q (parameter ("scEqQ2")),
        source (parameter ("scSource"));
    press (handle);
    dragTo (at (600.0, 5.0, 12.0), handle);
    release (handle);
    doubleClick (handle, juce::ModifierKeys::altModifier);
    wheel (handle, 1.0f, false);
    press (geometry::extBox (layout.titleStrip).getCentre());
    press (geometry::soloBox (layout.titleStrip).getCentre());

    for (const auto* w : {&frequency, &q, &source})
    {
        EXPECT_EQ (w->gestureBegins, 0);
        EXPECT_EQ (w->valueChanges, 0);
    }
    EXPECT_FALSE (processor->scSoloActive.load());

    // Every view leaves the plot exactly the screen colour.
    for (const auto view : {compCurve, grHistory, scEq, dynamicEq})
    {
        const auto image = show (view);
        const auto plot = layout.plot.getSmallestIntegerContainer();
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
            for (int x = plot.getX(); x < plot.getRight(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), Palette::screen)
                    << view << " at " << x << ", " << y;
    }
}

// The press opens the gesture while powered; after power is lost the drag writes nothing, but the
// release still ends that gesture, so begins and ends stay balanced.
TEST_F (DisplayTest, PowerLostMidDragStillEndsTheGestures)
{
    show (dynamicEq);
    ParameterWatcher amount (parameter ("deqMfAmt"));
    const auto start = deqHandle ("Mf");
    press (start);
    display->powered = false;
    dragTo (at (1000.0, 10.0, 24.0), start);
    EXPECT_EQ (amount.valueChanges, 0);
    release (start);
    EXPECT_TRUE (amount.gesturesBalanced());
    EXPECT_EQ (amount.gestureBegins, 1);
}

// At 20 pixels high the plot has no height. A handle can still be held, but the drag writes no
// value, the gain stays finite, and the frame still paints.
TEST_F (DisplayTest, APlotWithoutHeightWritesNothingToTheHost)
{
    makeDisplay (width, 20.0f);
    show (scEq);
    ASSERT_EQ (layout.plot.getHeight(), 0.0f);

    // Band 1's handle lies clear of the EXT and SOLO boxes, which share the
    // strip's height here.
    ParameterWatcher frequency (parameter ("scEqFreq1")),
        gain (parameter ("scEqGain1"));
    const auto start = scEqHandle (0);
    press (start);
    ASSERT_EQ (display->getHeldBand(), 0);
    dragTo (start.translated (10.0f, -5.0f), start);
    release (start);
    EXPECT_EQ (gain.valueChanges, 0);
    EXPECT_TRUE (std::isfinite (value ("scEqGain1")));
    EXPECT_TRUE (frequency.gesturesBalanced() && gain.gesturesBalanced());

    // A display this low still paints its frame and strip.
    const auto image = test::renderComponent (*display);
    // Pixel (3, 10) lies in the frame and strip, which still show the screen colour.
    EXPECT_EQ (image.getPixelAt (3, 10), Palette::screen);
}

TEST_F (DisplayTest,
        CompressionCurveShowsTheOperatingPointOnTheProcessorsCurve)
{
    setPlain (*processor, "threshold", -30.0f);
    setPlain (*processor, "ratio", 4.0f);
    const auto curve = CompressionCurve::ofSet (*processor, 0);
    const auto plot = layout.plot;
    // Repeats the curve view's mapping: input from -60 to 0 dB across the width, output clamped to
    // the same range up the height, rounded to a whole pixel so the probe hits the dot's centre.
    const auto pointAt = [&] (double inDb)
    {
        const auto outDb = inDb - curve.reductionDb (inDb);
        return juce::Point<float> (
                   plot.getX() +
                       static_cast<float> ((inDb + 60.0) / 60.0) * plot.getWidth(),
                   plot.getBottom() -
                       static_cast<float> ((std::clamp (outDb, -60.0, 0.0) + 60.0) /
                                           60.0) *
                           plot.getHeight())
            .roundToInt()
            .toFloat();
    };

    // The operating point follows channel 0's input peak; at -12 dB the amber dot sits on the
    // curve at that input.
    processor->channelMeters[0].inputPeakDb.store (-12.0f);
    auto image = show (compCurve);
    const auto dot = pointAt (-12.0);
    EXPECT_TRUE (isAmber (
        image.getPixelAt (static_cast<int> (dot.x), static_cast<int> (dot.y))));

    // -70 dB lies below the plot's -60 dB edge, so no dot is drawn at -12 dB's point.
    processor->channelMeters[0].inputPeakDb.store (-70.0f);
    image = show (compCurve);
    EXPECT_FALSE (isAmber (
        image.getPixelAt (static_cast<int> (dot.x), static_cast<int> (dot.y))));

    // The curve itself passes through the processor's output level at -12 dB.
    auto nearest = 0;
    // The largest distance from the screen colour in the 3 by 3 block around the point; more than
    // 60 means the curve still passes through there.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            nearest = std::max (nearest, test::colourDistance (image.getPixelAt (static_cast<int> (dot.x) + dx, static_cast<int> (dot.y) + dy), Palette::screen));
    EXPECT_GT (nearest, 60);
}

TEST_F (DisplayTest, EqViewsDrawTheProcessorsCurvesThroughTheirHandles)
{
    // Returns the smallest colour distance in the 3 by 3 block around the rounded point, so a
    // curve one pixel off still counts.
    const auto nearestTo = [] (const juce::Image& image, juce::Point<float> p, juce::Colour colour)
    {
        auto best = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::min (best, test::colourDistance (image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy), colour));
        return best;
    };

    // The drawn curve lies where the processor's designs put it, away from the handles.
    setPlain (*processor, "scEqGain2", 9.0f);
    setPlain (*processor, "scEqFreq2", 1000.0f);
    setPlain (*processor, "scHpf", 200.0f);
    auto image = show (scEq);
    const auto scEqCurve = SidechainEqCurve::ofSet (*processor, 0, 48000.0);
    // The test frequencies lie away from the handles, so a match is the curve line and not a
    // handle mark.
    for (const auto f : {250.0, 600.0, 1600.0, 9000.0})
        EXPECT_LT (nearestTo (image, at (f, scEqCurve.responseDb (f), 12.0), Palette::accent), 60) << f;

    setPlain (*processor, "deqMfAmt", -10.0f);
    setPlain (*processor, "deqMfRange", 12.0f);
    setPlain (*processor, "deqMfFreq", 1000.0f);
    image = show (dynamicEq);
    const auto deqCurve = DynamicEqCurve::ofSet (*processor, 0, 48000.0);
    for (const auto f : {600.0, 1500.0, 3000.0})
        EXPECT_LT (nearestTo (image, at (f, deqCurve.responseDb (f), 24.0), Palette::accent), 60) << f;
}

TEST_F (DisplayTest, GainReductionHistoryFillsFromTheTop)
{
    // Five pixels in from the plot's right edge and 30 percent down from its top.
    const auto probe = juce::Point<int> (
        static_cast<int> (layout.plot.getRight()) - 5,
        static_cast<int> (layout.plot.getY() + layout.plot.getHeight() * 0.3f));
    const auto quiet = show (grHistory);

    // 20 dB held for a full history of ticks fills every column of the history.
    processor->channelMeters[0].gainReductionDb.store (20.0f);
    for (int tick = 0; tick < ZolvanDisplay::historyLength; ++tick)
        display->timerCallback();
    const auto reducing = test::renderComponent (*display);

    const auto before = quiet.getPixelAt (probe.x, probe.y);
    const auto after = reducing.getPixelAt (probe.x, probe.y);
    // The probe gets redder, and redder than blue, once reduction is shown, so the fill reaches 30
    // percent down from the top.
    EXPECT_GT (after.getRed() - before.getRed(), 5);
    EXPECT_GT (after.getRed() - after.getBlue(),
               before.getRed() - before.getBlue());
}

// updateDisplay reports whether the tick asked for a repaint. After a full history of settling, a
// wobble of plus or minus 0.004 dB asks nothing, while a 6 dB step asks in each view.
TEST_F (DisplayTest, ASteadySignalStopsTheRepaintsInEveryViewAndAVisibleChangeRestartsThem)
{
    struct Case
    {
        View view;
        std::function<void (ZolvanProcessor&, float)> publish; // a level in dB, wobbled by the caller
    };
    // Gain reduction follows the level: -20 dB gives 2.5 dB and -14 dB gives 4 dB.
    const auto meters = [] (ZolvanProcessor& p, float db)
    {
        for (auto& m : p.channelMeters)
        {
            m.inputPeakDb.store (db);
            m.inputRmsDb.store (db - 3.0f);
            m.gainReductionDb.store ((db + 30.0f) / 4.0f);
        }
    };
    // Each D-EQ band gain is 5 dB at -20 and 8 dB at -14.
    const auto deqGains = [] (ZolvanProcessor& p, float db)
    {
        for (auto& gain : p.deqBandGainDb)
            gain.store ((db + 30.0f) / 2.0f);
    };

    for (const auto& c : {Case{compCurve, meters}, Case{grHistory, meters}, Case{dynamicEq, deqGains}})
    {
        setPlain (*processor, "dispMode", static_cast<float> (c.view));
        c.publish (*processor, -20.0f);
        EXPECT_TRUE (display->updateDisplay()) << c.view;
        // Runs past a full history so that no column still shows the first publish.
        for (int tick = 0; tick < ZolvanDisplay::historyLength + 2; ++tick)
            display->updateDisplay();

        // The block-to-block wobble of a steady sine asks for nothing.
        for (int tick = 0; tick < 20; ++tick)
        {
            c.publish (*processor, -20.0f + (tick % 2 == 0 ? 0.004f : -0.004f));
            EXPECT_FALSE (display->updateDisplay()) << c.view << " tick " << tick;
        }

        c.publish (*processor, -14.0f);
        EXPECT_TRUE (display->updateDisplay()) << c.view;
    }

    // A parameter the curves depend on repaints a still view.
    setPlain (*processor, "dispMode", static_cast<float> (compCurve));
    display->updateDisplay();
    EXPECT_FALSE (display->updateDisplay());
    setPlain (*processor, "threshold", -30.0f);
    EXPECT_TRUE (display->updateDisplay());
    // Losing power asks for one repaint to blank the plot, then none while nothing else changes.
    display->powered = false;
    EXPECT_TRUE (display->updateDisplay());
    EXPECT_FALSE (display->updateDisplay());
}

TEST_F (DisplayTest, AGainReductionMoveAloneRepaintsOnlyTheViewThatDrawsIt)
{
    // The processor publishes both on every block that reduces: the host's meter parameter
    // and the channels' meters.
    const auto publish = [this] (float db)
    {
        // The host-facing meter takes a normalised value, so the dB figure is converted first.
        processor->compGrMeter->setValueNotifyingHost (processor->compGrMeter->convertTo0to1 (db));
        for (auto& m : processor->channelMeters)
            m.gainReductionDb.store (db);
    };
    const auto settle = [this]
    {
        for (int tick = 0; tick < ZolvanDisplay::historyLength + 2; ++tick)
            display->updateDisplay();
    };
    struct Case
    {
        View view;
        bool drawsGainReduction;
    };

    // Only the history view draws gain reduction, so only it must ask for a repaint when that
    // alone moves.
    for (const auto& c : {Case{compCurve, false}, Case{grHistory, true}, Case{scEq, false}, Case{dynamicEq, false}})
    {
        show (c.view);
        publish (0.0f);
        settle();
        ASSERT_FALSE (display->updateDisplay()) << c.view;

        publish (12.0f);
        EXPECT_EQ (display->updateDisplay(), c.drawsGainReduction) << c.view;
    }
}

TEST_F (DisplayTest, ARateChangeAloneRepaintsTheDynamicEqView)
{
    // A high shelf at full range near the top octave, where the curve follows the rate.
    setPlain (*processor, "deqHfFreq", 16000.0f);
    setPlain (*processor, "deqHfAmt", 100.0f);
    show (dynamicEq);
    display->updateDisplay();
    ASSERT_FALSE (display->updateDisplay());
    const auto at48k = test::renderComponent (*display);

    // Re-preparing at 44.1 kHz alone changes the high shelf drawn near the top octave. The next
    // tick must ask once for a repaint, and the one after must not.
    processor->prepareToPlay (44100.0, 512);
    ASSERT_GT (test::countDifferentPixels (at48k, test::renderComponent (*display)), 0);
    EXPECT_TRUE (display->updateDisplay());
    EXPECT_FALSE (display->updateDisplay());
}

TEST_F (DisplayTest, EveryParameterThatChangesTheShownPictureRepaintsIt)
{
    // Each view compares only what it draws; whatever it draws must be among it. Every
    // parameter is thrown to the far end of its range; where the picture then differs, the
    // tick must have asked for a repaint. Every band is in use, so that each of its values shows,
    // and the input peaks, so that the operating point shows.
    for (const juce::String set : {"", "B"})
    {
        for (const auto* band : {"Lf", "Mf", "Hf"})
            setPlain (*processor, juce::String ("deq") + band + "Amt" + set, 60.0f);
        for (int band = 1; band <= 4; ++band)
            setPlain (*processor, "scEqGain" + juce::String (band) + set, 6.0f);
    }
    for (auto& m : processor->channelMeters)
        m.inputPeakDb.store (-20.0f);

    // And what each view draws must show: its curve's parameters (the other panel's too, dimmed,
    // in the EQ views while the panels are independent), what is drawn once whatever the panels
    // (the unit, the shown panel's toggles), and the panel tabs in every view.
    struct Drawn
    {
        View view;
        juce::StringArray curve, drawnOnce;
        bool drawsOtherPanel;
    };
    juce::StringArray scEqCurve{"scHpf"}, deqCurve;
    for (const auto* name : {"scEqFreq", "scEqGain", "scEqQ"})
        for (int band = 1; band <= 4; ++band)
            scEqCurve.add (name + juce::String (band));
    for (const auto* band : {"Lf", "Mf", "Hf"})
        for (const auto* name : {"Amt", "Freq", "Range"})
            deqCurve.add (juce::String ("deq") + band + name);
    // Parameters each view must show. The EQ views show the other set's curve, dimmed, while the
    // sets are independent, so their B ids are added in dual mono.
    const Drawn drawnByView[]{
        {compCurve, {"threshold", "ratio", "grLimit", "input"}, {"revision"}, false},
        {grHistory, {}, {}, false}, // the meters' histories only
        {scEq, scEqCurve, {"scSource"}, true},
        {dynamicEq, deqCurve, {"revision"}, true},
    };

    for (const auto mode : {stereo, dualMono})
    {
        for (const auto& drawn : drawnByView)
        {
            const auto view = drawn.view;
            // stereoMode and the drawnOnce ids are expected to show in every view, on top of the
            // curve parameters.
            juce::StringArray mustChange = drawn.drawnOnce;
            mustChange.add ("stereoMode");
            for (const auto& id : drawn.curve)
            {
                mustChange.add (id);
                // B ids are required only where the other panel is drawn and the sets are
                // independent.
                if (drawn.drawsOtherPanel && mode == dualMono)
                    mustChange.add (id + "B");
            }

            setPlain (*processor, "stereoMode", static_cast<float> (mode));
            show (view);
            for (auto* parameter : processor->getParameters())
            {
                const auto original = parameter->getValue();
                // Ticks until the display asks for nothing, bounded at two histories, so the
                // picture before the change is settled.
                for (int tick = 0; tick < 2 * ZolvanDisplay::historyLength && display->updateDisplay(); ++tick)
                {
                }
                const auto before = test::renderComponent (*display);

                // Throws the parameter to the far end of its normalised range from where it
                // stands.
                parameter->setValueNotifyingHost (original < 0.5f ? 1.0f : 0.0f);
                const auto changed = test::countDifferentPixels (before, test::renderComponent (*display)) > 0;
                const auto repainted = display->updateDisplay();
                // A changed picture without a repaint request is the failure; a repaint with no
                // visible change is allowed.
                EXPECT_TRUE (repainted || ! changed) << "view " << view << ", stereo mode " << mode << ", " << parameter->getName (100);

                const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
                if (withId != nullptr && mustChange.contains (withId->paramID))
                {
                    EXPECT_TRUE (changed) << "view " << view << ", stereo mode " << mode << ", " << withId->paramID << " does not show";
                    // Removed once seen, so an id left over names no parameter the processor has.
                    mustChange.removeString (withId->paramID);
                }

                // Restored before the next parameter, so each change is judged alone.
                parameter->setValueNotifyingHost (original);
            }
            EXPECT_TRUE (mustChange.isEmpty()) << "no such parameters: " << mustChange.joinIntoString (", ");
        }
    }
}

// At 48 kHz, bin 64 at 1.5 kHz means 23.4375 Hz per bin, so the sine falls at a bin centre without
// leakage. Half scale reads as 20 log10 0.5, about -6.02 dB, and bin 300, far away, stays below
// -60 dB.
TEST_F (DisplayTest, SidechainViewShowsTheSpectrumOfTheDetectorSignal)
{
    show (scEq);
    ASSERT_TRUE (processor->analyserEnabled.load());

    // A half-scale sine at the centre of bin 64 (1.5 kHz at 48 kHz) through the
    // audio path.
    juce::AudioBuffer<float> audio (2, 8192);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (
                ch, i,
                0.5f * static_cast<float> (
                           std::sin (2.0 * std::numbers::pi * 1500.0 * i / 48000.0)));
    // Run through the audio path in 512-sample blocks, then one tick so the display reads the
    // spectrum.
    test::run (*processor, audio, 512);
    display->timerCallback();

    const auto& spectrum = display->getSpectrumDb();
    EXPECT_NEAR (spectrum[64], -6.02f, 0.2f);
    EXPECT_LT (spectrum[300], -60.0f);

    // Away from the view the analyser stops and the spectrum stays as it was.
    show (compCurve);
    EXPECT_FALSE (processor->analyserEnabled.load());
}
} // namespace zolvan

namespace zolvan
{
// Renders the same settings twice, without and with a display, and requires the outputs to match
// bit for bit, so the display's ticks, paints and analyser request do not alter the audio.
TEST (DisplayAndAudio, AnOpenSidechainViewLeavesTheAudioUnchangedToTheBit)
{
    const auto render = [] (bool withDisplay)
    {
        auto p = test::makePrepared();
        test::setPlain (*p, "scEqGain2", 6.0f);
        test::setPlain (*p, "scHpf", 120.0f);
        // dispMode 2 is the SC EQ view, so the open display enables the analyser while blocks run.
        test::setPlain (*p, "dispMode", 2.0f);
        std::unique_ptr<ZolvanDisplay> display;
        if (withDisplay)
        {
            display = std::make_unique<ZolvanDisplay> (*p);
            display->setSize (124, 104);
        }

        auto audio = test::makeNoise (2, 48000, 0.7f);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        // Each block is copied out, processed and written back in place; a trailing part shorter
        // than 512 samples is left unprocessed in both renders.
        for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
        {
            // The window's tick, with a paint, between the blocks.
            if (display != nullptr)
            {
                display->timerCallback();
                test::renderComponent (*display);
            }
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, audio, ch, start, 512);
            p->processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, start, block, ch, 0, 512);
        }
        return audio;
    };

    const auto closed = render (false);
    const auto open = render (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < closed.getNumSamples(); ++i)
            ASSERT_TRUE (test::sameBits (closed.getSample (ch, i), open.getSample (ch, i))) << ch << " " << i;
}
} // namespace zolvan
