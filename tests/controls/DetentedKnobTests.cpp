/*
 * Drives a knob control bound to a processor parameter with synthetic presses, drags, wheel
 * notches and timer ticks, and checks the parameter value it leaves behind. A fixture owns one
 * processor. Each test looks a parameter up by id, sets a starting value, builds a knob for it,
 * sends events through the support helpers, and reads back the plain or normalised value. Case
 * tables cover drag speeds, Shift snapping, Ctrl detent walking and wheel steps. The later tests
 * count the host gestures a knob opens and closes, and time the fading of its value readout.
 */
#include "KnobTestSupport.h"

#include "processor/ValueTexts.h"

namespace zolvan::test
{
namespace
{
    struct DetentedKnobTest : ::testing::Test
    {
        // gtest builds a new fixture for each test, so parameter values set in one test never
        // reach another. Within a test, every knob made from a parameter shares that one
        // processor.
        ZolvanProcessor processor;

        // Returns the processor's parameter by reference, so a value set through it is the one the
        // knob reads.
        juce::RangedAudioParameter& param (const juce::String& id) { return parameterOf (processor, id); }
    };
} // namespace

//==============================================================================
TEST_F (DetentedKnobTest, FineDragTable)
{
    struct Case
    {
        const char* id;
        float start; // normalised
        // Pointer positions of successive drag events in pixels from the press. Negative values
        // move upward.
        std::initializer_list<int> drag;
        juce::ModifierKeys mods;
        // Zero turns snapping off, as the eighth case shows.
        float snapInterval;
        float expectedPlain;
    };

    // Worked cases: input spans -24 to 24 dB and starts at 0, so a 40-pixel Shift drag is 40/640
    // of the sweep, 3 dB, while an unshifted one is 40/160, 12 dB. For release the plain value
    // moves with the normalised one, so 0.2 plus 80/160 gives 0.7.
    const Case cases[] = {
        {"release", 0.2f, {-80}, button, 0.0f, 0.7f},           // 160 pixels a sweep, up turns up
        {"release", 0.2f, {-200}, button, 0.0f, 1.0f},          // clamped at the end
        {"release", 0.5f, {40}, button, 0.0f, 0.25f},           // down turns down
        {"release", 0.5f, {-10, -40, 40}, button, 0.0f, 0.25f}, // only the last distance counts
        {"input", 0.5f, {-40}, shift, 0.5f, 3.0f},              // Shift: 640 pixels a sweep, snapped to 0.5
        {"input", 0.5f, {-43}, shift, 0.5f, 3.0f},              // 3.225 snaps to 3.0
        {"input", 0.5f, {-45}, shift, 0.5f, 3.5f},              // 3.375 snaps to 3.5
        {"input", 0.5f, {-40}, shift, 0.0f, 12.0f},             // no snap interval: Shift changes nothing
        {"input", 0.5f, {-40}, button, 0.5f, 12.0f},            // no Shift: the normal drag, unsnapped
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // The start is set through the host path before the knob exists, so the knob must pick up
        // the current value when it is built.
        p.setValueNotifyingHost (c.start);
        auto knob = makeKnob (p);
        // snapInterval is a plain field on the knob, set before the drag that reads it.
        knob->snapInterval = c.snapInterval;
        drag (*knob, c.drag, c.mods);
        EXPECT_NEAR (plainValue (p), c.expectedPlain, 1e-4f) << c.id << " from " << c.start;
        // After the drag, the knob's own position must agree with the parameter rather than lag
        // behind it.
        EXPECT_NEAR (knob->getNormalisedValue(), p.getValue(), 1e-6f);
    }
}

TEST_F (DetentedKnobTest, ShiftDragLeavesMultiplesOfTheSnapInterval)
{
    auto& p = param ("input");
    auto knob = makeKnob (p);
    knob->snapInterval = 0.5f;

    // Drags at 7-pixel spacing, including some past the ends: 400 Shift pixels would be 30 dB,
    // beyond input's 24 dB, so clamped results must also land on multiples of 0.5.
    for (int dy = -400; dy <= 400; dy += 7)
    {
        // Each drag restarts from the middle so the results do not compound.
        p.setValueNotifyingHost (0.5f);
        drag (*knob, {dy}, shift);
        const auto v = plainValue (p);
        // v / 0.5 must be a whole number: 3.0 gives 6, while an unsnapped 3.225 would give 6.45.
        EXPECT_NEAR (v / 0.5f, std::round (v / 0.5f), 1e-4f) << dy;
        EXPECT_GE (v, -24.0f);
        EXPECT_LE (v, 24.0f);
    }
}

TEST_F (DetentedKnobTest, SteppedKnobDragLandsOnSteps)
{
    auto& p = param ("threshold");
    p.setValueNotifyingHost (0.0f);
    // 31 positions give 30 equal steps across the threshold's 40 dB.
    auto knob = makeKnob (p, 31);

    drag (*knob, {-17}); // 0.10625 of the sweep: nearest of 30 steps is 3
    // 0.10625 of 30 steps is 3.19, which rounds to step 3, normalised 0.1, or -40 + 0.1 x 40 = -36
    // dB. The expected value also passes through the parameter's own legal-value snap.
    EXPECT_NEAR (p.getValue(), p.convertTo0to1 (p.getNormalisableRange().snapToLegalValue (-40.0f + 4.0f)), 1e-6f);
}

//==============================================================================
TEST_F (DetentedKnobTest, WheelMovesOneStepPerNotchWhateverTheDelta)
{
    auto& p = param ("threshold");
    p.setValueNotifyingHost (0.0f);
    auto knob = makeKnob (p, 31);
    // Maps the normalised value back to a step index from 0 to 30, rounding away float error.
    const auto index = [&]
    { return juce::roundToInt (30.0f * p.getValue()); };

    // Deltas of very different sizes, cycled notch by notch, must each move exactly one step.
    const float deltas[] = {0.01f, 0.5f, 3.0f, 0.0001f};
    int expected = 0;

    // 35 notches overshoot the 30 steps, so the last five check that the top end holds.
    for (int notch = 0; notch < 35; ++notch)
    {
        knob->mouseWheelMove (mouseAt (*knob, 0), wheel (deltas[notch % 4]));
        expected = juce::jmin (30, expected + 1);
        EXPECT_EQ (index(), expected) << notch;
    }

    // Starts at step 30 and walks down past 0, so the bottom clamp is checked the same way.
    for (int notch = 0; notch < 35; ++notch)
    {
        knob->mouseWheelMove (mouseAt (*knob, 0), wheel (-deltas[notch % 4]));
        expected = juce::jmax (0, expected - 1);
        EXPECT_EQ (index(), expected) << notch;
    }
}

TEST_F (DetentedKnobTest, WheelOnAContinuousKnobIsFiftyNotchesASweep)
{
    auto& p = param ("release");
    p.setValueNotifyingHost (0.5f);
    auto knob = makeKnob (p);

    // One notch of any size is 1/50 of the sweep: 0.5 + 0.02 = 0.52.
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (7.0f));
    EXPECT_NEAR (p.getValue(), 0.52f, 1e-6f);
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (-0.001f));
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (-0.001f));
    // Two notches down, however small, give 0.52 - 0.04 = 0.48.
    EXPECT_NEAR (p.getValue(), 0.48f, 1e-6f);

    // A horizontal wheel leaves it alone.
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (0.0f, 1.0f));
    EXPECT_NEAR (p.getValue(), 0.48f, 1e-6f);
}

//==============================================================================
TEST_F (DetentedKnobTest, DetentWalkTable)
{
    struct Case
    {
        const char* id;
        int preset; // 0: a step of `step` instead
        double step;
        bool scaled; // display = plain x 2000 (bisection inverse)
        float startPlain;
        std::vector<float> upThenDown; // display values after each step, +1 then -1 alternating as listed
        // Sign of each notch, one per entry of upThenDown. Only the sign reaches the wheel event.
        std::vector<int> directions;
    };

    // Worked cases: preset 2 on scEqQ1 walks in steps of 0.1 below 10 and steps of 1 from 10 up.
    // An off-grid start goes to the nearest grid point in the direction of travel, so 9.95 goes up
    // to 10.0 and 10.5 goes down to 10.0. Preset 4 on release does the same on the scaled display:
    // 0.49975 shows 999.5, up lands on 1000 then 1010, and back down on 1000 then 999. A 2.5 dB
    // step lands on multiples, so -9 goes up to -7.5.
    const Case cases[] = {
        {"scEqQ1", 2, 0.0, false, 9.95f, {10.0f, 11.0f}, {1, 1}},
        {"scEqQ1", 2, 0.0, false, 10.0f, {9.9f, 9.8f}, {-1, -1}},
        {"scEqQ1", 2, 0.0, false, 10.5f, {10.0f, 9.9f}, {-1, -1}},
        {"scEqQ1", 1, 0.0, false, 0.1f, {0.2f, 0.1f}, {1, -1}},
        {"scEqQ1", 3, 0.0, false, 23.5f, {24.0f, 24.0f}, {1, 1}}, // the range end, then no movement
        {"scEqQ1", 3, 0.0, false, 0.5f, {0.1f, 0.1f}, {-1, -1}},  // the range start
        {"release", 4, 0.0, true, 0.49975f, {1000.0f, 1010.0f, 1000.0f, 999.0f}, {1, 1, -1, -1}},
        {"threshold", 0, 2.5, false, -10.0f, {-7.5f, -5.0f, -7.5f}, {1, 1, -1}},
        {"threshold", 0, 2.5, false, -9.0f, {-7.5f}, {1}},
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        setPlainValue (p, c.startPlain);
        auto knob = makeKnob (p);
        // Left empty unless scaled. The unscaled expectations compare against the plain value
        // itself, so with no display map the detents sit on plain values.
        std::function<double (float)> toDisplay;
        if (c.scaled)
            toDisplay = [] (float x)
            { return (double) x * 2000.0; };

        // Preset 0 selects an explicit step instead. The inverse map, the third argument, is left
        // empty in every row.
        if (c.preset != 0)
            knob->setDetentPreset (c.preset, toDisplay, {});
        else
            knob->setDetentStep (c.step, toDisplay, {});

        for (size_t i = 0; i < c.upThenDown.size(); ++i)
        {
            // Ctrl on a wheel event walks detents. A full delta of plus or minus 1 is sent, and
            // its sign picks the direction.
            knob->mouseWheelMove (mouseAt (*knob, 0, ctrl), wheel (c.directions[i] > 0 ? 1.0f : -1.0f));
            // The scaled display multiplies any error by 2000, hence the looser tolerance.
            const auto shown = c.scaled ? plainValue (p) * 2000.0f : plainValue (p);
            EXPECT_NEAR (shown, c.upThenDown[i], c.scaled ? 2e-3f : 1e-4f) << c.id << " preset " << c.preset << " step " << i;
        }
    }
}

TEST_F (DetentedKnobTest, FallingDisplayMapWalksTheOtherWay)
{
    // The release time falls as the knob turns up: one detent up is one millisecond shorter.
    auto& p = param ("release");
    p.setValueNotifyingHost (0.5f); // 200 ms
    auto knob = makeKnob (p);
    // Detents are walked on the display map, in milliseconds, rather than on the knob position;
    // near 200 ms preset 3 moves one millisecond per detent.
    knob->setDetentPreset (3, [] (float x)
                           { return releaseKnobToMs (x); },
                           {});

    // nextDetentValue returns a knob value, which is mapped back to milliseconds here. Up gives
    // 199 and down gives 201 because the display falls as the knob rises.
    EXPECT_NEAR (releaseKnobToMs (knob->nextDetentValue (1)), 199.0, 1e-3);
    EXPECT_NEAR (releaseKnobToMs (knob->nextDetentValue (-1)), 201.0, 1e-3);
}

TEST_F (DetentedKnobTest, ChoiceDetentsStepThePositions)
{
    auto& ratio = param ("ratio");
    ratio.setValueNotifyingHost (0.0f);
    // Built directly rather than through makeKnob, with 11 positions for the ratio's choices. The
    // remaining arguments play no part in these checks.
    auto knob = std::make_unique<ShadowedKnob> (ratio, 11, juce::StringArray(), juce::Colours::black, 270.0f, juce::StringArray(), juce::Colours::transparentBlack);
    // Preset 5 on a stepped parameter moves one position per detent.
    knob->setDetentPreset (5, {}, {});
    EXPECT_TRUE (knob->hasDetents());

    // One position of 11 is 1/10 of the normalised range, so up from 0 goes to 0.1.
    EXPECT_NEAR (knob->nextDetentValue (1), ratio.convertFrom0to1 (0.1f), 1e-6f);
    // Down from the first position stays there.
    EXPECT_NEAR (knob->nextDetentValue (-1), ratio.convertFrom0to1 (0.0f), 1e-6f);

    // A continuous parameter steps by its own interval.
    auto& input = param ("input");
    setPlainValue (input, 0.0f);
    auto inputKnob = makeKnob (input);
    inputKnob->setDetentPreset (5, {}, {});
    // Preset 5 on input moves by input's own interval, from 0 to 0.1.
    EXPECT_NEAR (inputKnob->nextDetentValue (1), 0.1f, 1e-4f);

    // Unknown presets clear everything.
    inputKnob->setDetentPreset (9, {}, {});
    EXPECT_FALSE (inputKnob->hasDetents());
}

TEST_F (DetentedKnobTest, DisplayToValueBisectsWithoutAnInverse)
{
    auto& p = param ("release");
    auto knob = makeKnob (p);
    // Only a forward map is given, so displayToValue has to search the knob range for a matching
    // value.
    knob->setDetentStep (1.0, [] (float x)
                         { return releaseKnobToMs (x); },
                         {});

    // Values spread across the release range, each of which must round-trip within 0.1 percent.
    for (const auto ms : {1400.0, 200.0, 57.0, 21.0})
        EXPECT_NEAR (releaseKnobToMs (knob->displayToValue (ms)), ms, 1e-3 * ms);

    // When an inverse is supplied it is used as given: 250 ms maps to exactly 0.25.
    knob->setDetentStep (1.0, {}, [] (double ms)
                         { return (float) ms / 1000.0f; });
    EXPECT_FLOAT_EQ (knob->displayToValue (250.0), 0.25f);
}

//==============================================================================
TEST_F (DetentedKnobTest, CtrlDragSpendsPixelsOnDetents)
{
    auto& p = param ("threshold"); // -40..0 dB
    struct Case
    {
        double step;
        std::initializer_list<int> drag;
        float expected;
    };

    // From the table: a detent costs its fraction of the 40 dB sweep times 320 pixels, with a
    // minimum of 4. A 2 dB step is 0.05 of the sweep, 16 pixels, so -17 moves one detent to -8,
    // -40 moves two to -6 with 8 pixels spare, and 17 down moves one to -12. A 0.2 dB step would
    // cost 1.6 pixels and is raised to 4.
    const Case cases[] = {
        {0.2, {-3}, -10.0f}, // 0.005 of the sweep costs the 4-pixel minimum
        {0.2, {-4}, -9.8f},
        {0.2, {-2, -4}, -9.8f}, // pixels add up across events
        {0.2, {-9}, -9.6f},     // two detents, one pixel left over
        {2.0, {-15}, -10.0f},   // 0.05 of the sweep costs 16 pixels
        {2.0, {-17}, -8.0f},
        {2.0, {-40}, -6.0f},
        {2.0, {17}, -12.0f},     // downwards
        {2.0, {-20, 4}, -10.0f}, // and back
    };

    for (const auto& c : cases)
    {
        // Each case starts from -10 dB with a new knob, so no leftover pixels carry over.
        setPlainValue (p, -10.0f);
        auto knob = makeKnob (p);
        // With empty display and inverse maps, the detents sit on plain dB values.
        knob->setDetentStep (c.step, {}, {});
        drag (*knob, c.drag, ctrl);
        EXPECT_NEAR (plainValue (p), c.expected, 1e-4f) << c.step << " step";
    }
}

TEST_F (DetentedKnobTest, CtrlWithoutDetentsIsAPlainDrag)
{
    auto& p = param ("release");
    p.setValueNotifyingHost (0.2f);
    auto knob = makeKnob (p);
    // Ctrl with no detents set falls back to the normal 160 pixels a sweep: 0.2 + 80/160 = 0.7.
    drag (*knob, {-80}, ctrl);
    EXPECT_NEAR (p.getValue(), 0.7f, 1e-5f);
}

TEST_F (DetentedKnobTest, ReleasingCtrlContinuesWithoutAJump)
{
    auto& p = param ("threshold");
    setPlainValue (p, -10.0f);
    auto knob = makeKnob (p);
    knob->setDetentStep (2.0, {}, {});

    // The press anchors the drag at pointer position 0.
    knob->mouseDown (mouseAt (*knob, 0));
    knob->mouseDrag (mouseAt (*knob, -34, ctrl)); // two detents of 16 pixels: -6 dB
    EXPECT_NEAR (plainValue (p), -6.0f, 1e-4f);

    knob->mouseDrag (mouseAt (*knob, -34)); // Ctrl released where the pointer is: no jump
    EXPECT_NEAR (plainValue (p), -6.0f, 1e-4f);

    knob->mouseDrag (mouseAt (*knob, -38)); // 4 more pixels of fine drag: 1 dB
    // The 4 pixels are counted from where Ctrl was let go, not from the press: 4/160 of 40 dB is 1
    // dB, so -6 becomes -5.
    EXPECT_NEAR (plainValue (p), -5.0f, 1e-4f);
    knob->mouseUp (mouseAt (*knob, -38));
}

//==============================================================================
TEST_F (DetentedKnobTest, DoubleClickRestoresTheDefaultAndShowsTheValue)
{
    auto& p = param ("threshold");
    setPlainValue (p, -30.0f);
    auto knob = makeKnob (p);
    // A non-zero readout height turns the value readout on.
    knob->readoutHeight = 14.0f;
    doubleClick (*knob);
    // -10 dB is the threshold's default, which the double click restores from -30.
    EXPECT_NEAR (plainValue (p), -10.0f, 1e-4f);
    EXPECT_TRUE (knob->isShowingValue());

    // Made for the same parameter with its readout height left as makeKnob set it.
    auto silent = makeKnob (p);
    setPlainValue (p, -30.0f);
    doubleClick (*silent);
    EXPECT_NEAR (plainValue (p), -10.0f, 1e-4f);
    EXPECT_FALSE (silent->isShowingValue());
    // A knob that shows no readout starts no timer either.
    EXPECT_FALSE (silent->isTimerRunning());
}

TEST_F (DetentedKnobTest, FollowsChangesMadeElsewhere)
{
    auto& p = param ("ratio");
    auto knob = std::make_unique<ShadowedKnob> (p, 11, juce::StringArray(), juce::Colours::black, 270.0f, juce::StringArray(), juce::Colours::transparentBlack);
    // The value is changed through the host path after the knob exists, so the knob must follow
    // without any event of its own.
    p.setValueNotifyingHost (0.63f);
    EXPECT_NEAR (knob->getNormalisedValue(), p.getValue(), 1e-6f);
}

//==============================================================================
TEST_F (DetentedKnobTest, EveryUserChangeIsInsideABalancedGesture)
{
    auto& p = param ("threshold");
    // Records gesture begins, gesture ends and value changes on this parameter as they arrive.
    ParameterWatcher counter (p);
    auto knob = makeKnob (p, 31);
    knob->setDetentStep (0.5, {}, {});

    // A plain drag over three moves opens exactly one gesture.
    drag (*knob, {-5, -20, -60});
    EXPECT_EQ (counter.gestureBegins, 1);
    EXPECT_TRUE (gesturesWellFormed (counter));

    // The Ctrl drag through 0.5 dB detents opens the second gesture.
    drag (*knob, {-4, -8, -20}, ctrl);
    EXPECT_EQ (counter.gestureBegins, 2);
    EXPECT_TRUE (gesturesWellFormed (counter));

    doubleClick (*knob);
    EXPECT_TRUE (gesturesWellFormed (counter));

    // Notches outside a drag, plain and Ctrl, only need to leave the gestures balanced; their
    // count is not checked.
    for (int i = 0; i < 3; ++i)
        knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));
    knob->mouseWheelMove (mouseAt (*knob, 0, ctrl), wheel (-1.0f));
    EXPECT_TRUE (gesturesWellFormed (counter));

    // A wheel notch during a drag joins the drag's gesture.
    const auto beginsBefore = counter.gestureBegins;
    // The press opens the drag's gesture, and the plain and Ctrl notches that follow must not open
    // another.
    knob->mouseDown (mouseAt (*knob, 0));
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));
    knob->mouseWheelMove (mouseAt (*knob, 0, ctrl), wheel (1.0f));
    knob->mouseUp (mouseAt (*knob, 0));
    EXPECT_EQ (counter.gestureBegins, beginsBefore + 1);

    EXPECT_TRUE (gesturesWellFormed (counter));
    // More than six value changes shows that the events above actually moved the value.
    EXPECT_GT (counter.valueChanges, 6);
}

TEST_F (DetentedKnobTest, AKnobDeletedMidDragEndsItsGesture)
{
    auto& p = param ("input");
    ParameterWatcher counter (p);
    auto knob = makeKnob (p);
    knob->mouseDown (mouseAt (*knob, 0));
    knob->mouseDrag (mouseAt (*knob, -30));
    // One gesture is still open mid-drag.
    EXPECT_EQ (counter.gestureBegins - counter.gestureEnds, 1);
    // Destroying the knob while the press is held must close that gesture.
    knob.reset();
    EXPECT_TRUE (gesturesWellFormed (counter));
}

TEST_F (DetentedKnobTest, DragEventsWithoutAPressChangeNothing)
{
    auto& p = param ("input");
    ParameterWatcher counter (p);
    auto knob = makeKnob (p);
    // No mouseDown comes first, so the drag and the release must be ignored, with no gesture end
    // for a gesture never begun.
    knob->mouseDrag (mouseAt (*knob, -30));
    knob->mouseUp (mouseAt (*knob, -30));
    EXPECT_EQ (counter.valueChanges, 0);
    EXPECT_EQ (counter.gestureEnds, 0);
}

//==============================================================================
TEST_F (DetentedKnobTest, ReadoutHoldsThenFadesToTheCaptionAndBack)
{
    auto& p = param ("input");
    auto knob = makeKnob (p);
    // Turns the readout on, as the double-click test does.
    knob->readoutHeight = 14.0f;
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));
    ASSERT_TRUE (knob->isShowingValue());
    ASSERT_TRUE (knob->isTimerRunning());

    // Hold phase: for readoutHoldTicks ticks the value shows at full opacity.
    for (int tick = 1; tick <= DetentedKnob::readoutHoldTicks; ++tick)
    {
        knob->timerCallback();
        EXPECT_TRUE (knob->isShowingValue());
        EXPECT_FLOAT_EQ (knob->getReadoutAlpha(), 1.0f) << tick;
    }

    int fadeOutTicks = 0;
    // Fade-out: each tick must lower the alpha until the value stops showing. The 100-tick cap
    // stops a stuck fade from looping forever.
    while (knob->isShowingValue() && fadeOutTicks < 100)
    {
        const auto before = knob->getReadoutAlpha();
        knob->timerCallback();
        EXPECT_LT (knob->getReadoutAlpha(), before);
        ++fadeOutTicks;
    }
    // A range of ten to eleven ticks allows for rounding in the per-tick fade step.
    EXPECT_GE (fadeOutTicks, 10);
    EXPECT_LE (fadeOutTicks, 11);
    EXPECT_FLOAT_EQ (knob->getReadoutAlpha(), 0.0f);

    int fadeInTicks = 0;
    // The caption fades back in until the knob stops its own timer.
    while (knob->isTimerRunning() && fadeInTicks < 100)
    {
        knob->timerCallback();
        ++fadeInTicks;
    }
    EXPECT_GE (fadeInTicks, 10);
    EXPECT_LE (fadeInTicks, 11);
    EXPECT_FLOAT_EQ (knob->getReadoutAlpha(), 1.0f);
    // At the end the caption, not the value, shows at full opacity.
    EXPECT_FALSE (knob->isShowingValue());
}

TEST_F (DetentedKnobTest, ANewChangeRestartsTheHoldAtFullOpacity)
{
    auto& p = param ("input");
    auto knob = makeKnob (p);
    knob->readoutHeight = 14.0f;
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));

    // Three ticks past the hold, the fade-out has begun.
    for (int tick = 0; tick < DetentedKnob::readoutHoldTicks + 3; ++tick)
        knob->timerCallback();
    ASSERT_LT (knob->getReadoutAlpha(), 1.0f);

    // A new notch in the middle of the fade jumps straight back to full opacity.
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));
    EXPECT_FLOAT_EQ (knob->getReadoutAlpha(), 1.0f);

    // One tick short of a full hold, the value still shows at full opacity, so the hold was
    // counted again from the new change.
    for (int tick = 0; tick < DetentedKnob::readoutHoldTicks - 1; ++tick)
        knob->timerCallback();
    EXPECT_FLOAT_EQ (knob->getReadoutAlpha(), 1.0f);
    EXPECT_TRUE (knob->isShowingValue());
}
} // namespace zolvan::test
