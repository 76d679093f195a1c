#include "KnobTestSupport.h"

#include "controls/Palette.h"
#include "controls/ReleaseKnob.h"
#include "processor/ValueTexts.h"

namespace zolvan::test
{
namespace
{
    struct ReleaseKnobTest : ::testing::Test
    {
        ZolvanProcessor processor;
        juce::RangedAudioParameter& release = parameterOf (processor, "release");
        juce::RangedAudioParameter& mode = parameterOf (processor, "releaseMode");

        std::unique_ptr<ReleaseKnob> makeReleaseKnob()
        {
            auto knob = std::make_unique<ReleaseKnob> (release, mode, releaseToText, juce::StringArray{"1.5s", "", "20ms"});
            knob->setSize (80, 90);
            return knob;
        }

        int modeValue() const { return juce::roundToInt (plainValue (mode)); }

        void setMode (int m) { setPlainValue (mode, (float) m); }
    };
} // namespace

TEST_F (ReleaseKnobTest, DetentChainRunsIntoTheAutomaticModes)
{
    release.setValueNotifyingHost (1.0f);
    setMode (0);
    auto knob = makeReleaseKnob();
    knob->detentStepMs = 0.1;

    struct Step
    {
        int direction;
        int mode;
        float release;
        float travel;
    };

    const Step chain[] = {
        {1, 1, 1.0f, ReleaseKnob::autoTravel},
        {1, 2, 1.0f, 1.0f},
        {1, 2, 1.0f, 1.0f}, // nothing further
        {-1, 1, 1.0f, ReleaseKnob::autoTravel},
        {-1, 0, 1.0f, ReleaseKnob::manualTravelEnd},
    };

    for (const auto& s : chain)
    {
        knob->mouseWheelMove (mouseAt (*knob, 0, ctrl), wheel ((float) s.direction));
        EXPECT_EQ (modeValue(), s.mode);
        EXPECT_EQ (knob->getModeIndex(), s.mode);
        EXPECT_FLOAT_EQ (release.getValue(), s.release);
        EXPECT_FLOAT_EQ (knob->travelPosition(), s.travel);
    }

    // Auto keeps the manual position it came from.
    release.setValueNotifyingHost (0.3f);
    setMode (1);
    knob->stepDetent (1, 0.1);
    EXPECT_EQ (modeValue(), 2);
    EXPECT_FLOAT_EQ (release.getValue(), 0.3f);
}

TEST_F (ReleaseKnobTest, ManualDetentsAreWholeStepsOfTheReleaseTime)
{
    setMode (0);
    auto knob = makeReleaseKnob();

    struct Case
    {
        float start;
        int direction;
        double step;
        double expectedMs;
    };

    const Case cases[] = {
        {0.5f, 1, 1.0, 199.0},  // up is shorter
        {0.5f, -1, 1.0, 201.0}, // down is longer
        {0.5f, 1, 0.1, 199.9},
        {0.0f, -1, 1.0, 1500.0}, // at the longest time: nothing
        {0.999f, 1, 1.0, 20.0},  // the shortest time is the end of the manual range
    };

    for (const auto& c : cases)
    {
        release.setValueNotifyingHost (c.start);
        const auto r = knob->nextDetent (c.direction, c.step);
        const auto expectChange = c.start > 0.0f;
        EXPECT_EQ (r.changed, expectChange) << c.start;
        if (! expectChange)
            continue;
        EXPECT_EQ (r.mode, 0);
        EXPECT_NEAR (releaseKnobToMs (r.release), c.expectedMs, 1e-3);
        EXPECT_NEAR (r.travel, r.release * ReleaseKnob::manualTravelEnd, 1e-6);
    }
}

TEST_F (ReleaseKnobTest, FineDragTravelsThroughTheModes)
{
    struct Case
    {
        float startRelease;
        int startMode;
        int dy;
        int mode;
        float release; // < 0: whatever the whole-millisecond rule gives
    };

    const Case cases[] = {
        {0.9f, 0, -20, 1, 0.9f},  // travel 0.75 + 0.125: Auto, release kept
        {0.9f, 0, -27, 2, 0.9f},  // 0.91875: Auto 2
        {0.9f, 0, -200, 2, 0.9f}, // beyond the end
        {0.3f, 2, 30, 0, -1.0f},  // 1.0 - 0.1875: back into Manual
        {0.3f, 0, 200, 0, 0.0f},  // below the start stays at 0
    };

    for (const auto& c : cases)
    {
        release.setValueNotifyingHost (c.startRelease);
        setMode (c.startMode);
        auto knob = makeReleaseKnob();
        drag (*knob, {c.dy});
        EXPECT_EQ (modeValue(), c.mode) << c.dy;
        if (c.release >= 0.0f)
        {
            EXPECT_NEAR (release.getValue(), c.release, 1e-4f) << c.dy;
        }
    }
}

TEST_F (ReleaseKnobTest, ManualDragLandsOnWholeMilliseconds)
{
    auto knob = makeReleaseKnob();

    // From a fifth of the manual range, at 160 pixels per travel, a drag stays in Manual up to
    // 106.7 pixels up: 46 of the distances below, the last of them pinned at the longest time.
    int manualDrags = 0;
    for (int dy = -130; dy <= 30; dy += 3)
    {
        release.setValueNotifyingHost (0.2f);
        setMode (0);
        drag (*knob, {dy});
        if (modeValue() != 0)
            continue;
        ++manualDrags;
        const auto ms = releaseKnobToMs (release.getValue());
        EXPECT_NEAR (ms, std::round (ms), 2e-3) << dy;
    }
    EXPECT_EQ (manualDrags, 46);
}

TEST_F (ReleaseKnobTest, ADragBackToItsStartChangesNothing)
{
    release.setValueNotifyingHost (0.4137f);
    setMode (0);
    auto knob = makeReleaseKnob();
    ParameterWatcher counter (release);

    knob->mouseDown (mouseAt (*knob, 0));
    knob->mouseDrag (mouseAt (*knob, 0));
    EXPECT_EQ (counter.valueChanges, 0);
    EXPECT_FLOAT_EQ (release.getValue(), 0.4137f);

    // After a Ctrl-drag, the fine drag restarts where Ctrl was let go.
    knob->detentStepMs = 0.1;
    knob->mouseDrag (mouseAt (*knob, -8, ctrl));
    const auto afterDetents = release.getValue();
    EXPECT_NE (afterDetents, 0.4137f);
    knob->mouseDrag (mouseAt (*knob, -8));
    EXPECT_FLOAT_EQ (release.getValue(), afterDetents);
    knob->mouseUp (mouseAt (*knob, -8));
}

TEST_F (ReleaseKnobTest, WithoutDetentsCtrlIsIgnoredAndTheWheelStepsOneMillisecond)
{
    setMode (0);
    auto knob = makeReleaseKnob();
    ASSERT_EQ (knob->detentStepMs, 0.0);

    release.setValueNotifyingHost (0.5f);
    drag (*knob, {-16}, ctrl); // a fine drag: travel +0.1
    EXPECT_NEAR (releaseKnobToMs (release.getValue()), std::round (releaseKnobToMs (0.5 + 0.1 / ReleaseKnob::manualTravelEnd)), 2e-3);

    release.setValueNotifyingHost (0.5f);
    knob->mouseWheelMove (mouseAt (*knob, 0, ctrl), wheel (0.01f));
    EXPECT_NEAR (releaseKnobToMs (release.getValue()), 199.0, 1e-3);
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (-5.0f));
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (-5.0f));
    EXPECT_NEAR (releaseKnobToMs (release.getValue()), 201.0, 1e-3);

    // With detents set, Ctrl on the wheel steps 0.1 ms.
    knob->detentStepMs = 0.1;
    knob->mouseWheelMove (mouseAt (*knob, 0, ctrl), wheel (1.0f));
    EXPECT_NEAR (releaseKnobToMs (release.getValue()), 200.9, 1e-3);
}

TEST_F (ReleaseKnobTest, DoubleClickRestoresManualAndTheDefaultPosition)
{
    release.setValueNotifyingHost (0.9f);
    setMode (2);
    auto knob = makeReleaseKnob();
    doubleClick (*knob);
    EXPECT_EQ (modeValue(), 0);
    EXPECT_FLOAT_EQ (release.getValue(), release.getDefaultValue());
    EXPECT_TRUE (knob->getKnob().isShowingValue());
}

//==============================================================================
TEST_F (ReleaseKnobTest, GesturesOnBothParametersBalance)
{
    release.setValueNotifyingHost (0.8f);
    setMode (0);
    ParameterWatcher releaseGestures (release);
    ParameterWatcher modeGestures (mode);
    auto knob = makeReleaseKnob();
    knob->detentStepMs = 0.1;

    drag (*knob, {-10, -40, -60});
    drag (*knob, {-4, -30, 60}, ctrl);
    doubleClick (*knob);
    for (int i = 0; i < 4; ++i)
        knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));
    knob->mouseWheelMove (mouseAt (*knob, 0, ctrl), wheel (-1.0f));

    // A notch during a drag joins its gestures.
    knob->mouseDown (mouseAt (*knob, 0));
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));
    knob->mouseUp (mouseAt (*knob, 0));

    for (auto* counter : {&releaseGestures, &modeGestures})
    {
        EXPECT_TRUE (gesturesWellFormed (*counter));
    }
    EXPECT_GT (modeGestures.valueChanges, 0);
    EXPECT_EQ (releaseGestures.gestureBegins, modeGestures.gestureBegins);
}

TEST_F (ReleaseKnobTest, DoubleClickLeavesNothingForTheMouseUpToEnd)
{
    release.setValueNotifyingHost (0.9f);
    ParameterWatcher releaseGestures (release);
    ParameterWatcher modeGestures (mode);
    auto knob = makeReleaseKnob();
    doubleClick (*knob);

    for (auto* watcher : {&releaseGestures, &modeGestures})
    {
        EXPECT_TRUE (gesturesWellFormed (*watcher));
        EXPECT_EQ (watcher->gestureBegins, 3); // two presses, then the double-click's own write
    }
}

TEST_F (ReleaseKnobTest, NotchesThatChangeNothingOpenNoGesture)
{
    release.setValueNotifyingHost (0.7f);
    setMode (2);
    auto knob = makeReleaseKnob();
    ParameterWatcher counter (mode);
    knob->mouseWheelMove (mouseAt (*knob, 0), wheel (1.0f));
    EXPECT_EQ (counter.gestureBegins, 0);
}

TEST_F (ReleaseKnobTest, AKnobDeletedMidDragEndsBothGestures)
{
    ParameterWatcher releaseGestures (release);
    ParameterWatcher modeGestures (mode);
    auto knob = makeReleaseKnob();
    knob->mouseDown (mouseAt (*knob, 0));
    knob->mouseDrag (mouseAt (*knob, -50));
    knob.reset();
    EXPECT_TRUE (gesturesWellFormed (releaseGestures));
    EXPECT_TRUE (gesturesWellFormed (modeGestures));
}

//==============================================================================
TEST_F (ReleaseKnobTest, ManualWritesShowTheValue)
{
    release.setValueNotifyingHost (0.5f);
    setMode (0);
    auto knob = makeReleaseKnob();
    EXPECT_FALSE (knob->getKnob().isShowingValue());

    drag (*knob, {-10});
    EXPECT_TRUE (knob->getKnob().isShowingValue());
    EXPECT_FLOAT_EQ (knob->getKnob().readoutHeight, ReleaseKnob::manualReadoutHeight);
}

TEST_F (ReleaseKnobTest, AutomaticModesHideTheTextLineAndShowABadge)
{
    release.setValueNotifyingHost (0.5f);
    setMode (0);
    auto knob = makeReleaseKnob();
    knob->getKnob().setKnobImage ("no_such_face.png", 1.0f);

    const juce::Rectangle<int> badge (6, 40 - 17 + 45 + 4, 80 - 12, 15);
    const auto manualImage = renderComponent (*knob);

    setMode (1);
    EXPECT_FLOAT_EQ (knob->getKnob().readoutHeight, 0.0f);
    EXPECT_FALSE (knob->getKnob().isShowingValue());
    const auto autoImage = renderComponent (*knob);

    // The badge's body is the dark button colour, its outline the accent.
    const auto inside = autoImage.getPixelAt (badge.getX() + 3, badge.getCentreY());
    EXPECT_TRUE (colourDistance (inside, Palette::buttonBackground.withAlpha ((juce::uint8) 224)) <= 3);
    EXPECT_NE (manualImage.getPixelAt (badge.getX() + 3, badge.getCentreY()), inside);
    const auto edge = autoImage.getPixelAt (badge.getCentreX(), badge.getY());
    EXPECT_GT (edge.getGreen(), edge.getRed() + 20);

    // "AUTO" and "AUTO 2" are different texts.
    setMode (2);
    int differing = 0;
    const auto auto2Image = renderComponent (*knob);
    for (int y = badge.getY(); y < badge.getBottom(); ++y)
        for (int x = badge.getX(); x < badge.getRight(); ++x)
            differing += auto2Image.getPixelAt (x, y) != autoImage.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 5);
}

TEST_F (ReleaseKnobTest, TheActiveModeMarkIsOpaque)
{
    setMode (0);
    auto knob = makeReleaseKnob();
    knob->setSize (120, 120);

    const auto marks = [&]
    {
        juce::Image image (juce::Image::ARGB, 120, 120, true);
        juce::Graphics g (image);
        knob->paintOverChildren (g);
        return image;
    };

    // "AUTO" is at 112.5 degrees, 32 pixels out: centred near (89.6, 72.2).
    const juce::Rectangle<int> autoBox (76, 66, 27, 12);
    const auto inactive = maxAlpha (marks(), autoBox);
    EXPECT_GT (inactive, 40);
    EXPECT_LE (inactive, 158);

    setMode (1);
    EXPECT_GT (maxAlpha (marks(), autoBox), inactive);
}

TEST_F (ReleaseKnobTest, FacePointsAlongTheWholeTravel)
{
    setMode (0);
    release.setValueNotifyingHost (1.0f);
    auto knob = makeReleaseKnob();
    auto& face = knob->getKnob();
    ASSERT_TRUE (face.pointerTravel != nullptr);

    // The last manual position points at the last manual mark (+90 degrees on the strip's
    // 270-degree travel); the automatic modes point at their own marks.
    EXPECT_NEAR (face.pointerTravel(), ReleaseKnob::manualTravelEnd, 1e-6f);
    setMode (1);
    EXPECT_NEAR (face.pointerTravel(), ReleaseKnob::autoTravel, 1e-6f);
    setMode (2);
    EXPECT_NEAR (face.pointerTravel(), 1.0f, 1e-6f);

    // Drawn without a face image, the pointer points at the "AUTO2" mark (+135 degrees).
    face.setKnobImage ("no_such_face.png", 1.0f);
    const auto image = renderComponent (face);
    const auto a = juce::degreesToRadians (135.0f);
    const auto p = juce::Point<float> (40.0f + std::sin (a) * 10.0f, 45.0f - std::cos (a) * 10.0f).roundToInt();
    EXPECT_GT (brightestAround (image, p), 0.6f);
    EXPECT_LT (brightestAround (image, {50, 45}), 0.2f); // not at the last manual mark, +90 degrees
}
} // namespace zolvan::test
