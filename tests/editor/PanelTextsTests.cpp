// The read-outs, captions and click logic that the channel panels hand their widgets,
// driven against a real processor's parameters.
#include "GestureRecorder.h"
#include "editor/PanelTexts.h"
#include "processor/ValueTexts.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace zolvan
{
namespace
{
    // One row of the read-out table: the text function under test, the plain value handed to it,
    // and the exact string it must return.
    struct TextCase
    {
        juce::String (*function) (float);
        float value;
        const char* expected;
    };

    // Looks a parameter up by ID. A missing ID fails the current test with the ID in the message
    // but still returns null, so every helper below must cope with null.
    juce::RangedAudioParameter* param (ZolvanProcessor& p, const juce::String& id)
    {
        auto* parameter = p.apvts.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return parameter;
    }

    // dynamic_cast gives null both for a missing ID and for a parameter that is not a choice.
    juce::AudioParameterChoice* choiceParam (ZolvanProcessor& p, const juce::String& id) { return dynamic_cast<juce::AudioParameterChoice*> (param (p, id)); }

    // Reads the index through the same getChoiceIndex the panels use, so the checks see what a
    // widget would show.
    int index (ZolvanProcessor& p, const juce::String& id) { return getChoiceIndex (param (p, id)); }
} // namespace

TEST (PanelTexts, KnobReadOuts)
{
    // The rows pin down signs, rounding and clamping. A positive value that rounds to zero keeps
    // its plus (0.01 gives "+0.0 dB"), while -0.3 % shows "0 %" with no minus. Ratio inputs past
    // the top row (25) read like 10, and those below the bottom (-3) read like 0. A side-chain
    // filter at 20.5 Hz still reads OFF, but 20.6 Hz shows "21 Hz".
    const TextCase cases[]{
        {signedDbText, 0.0f, "0.0 dB"},
        {signedDbText, 3.0f, "+3.0 dB"},
        {signedDbText, -2.5f, "-2.5 dB"},
        {signedDbText, 0.01f, "+0.0 dB"},
        {thresholdText, -10.0f, "-10.0"},
        {thresholdText, -40.0f, "-40.0"},
        {thresholdText, 0.0f, "0.0"},
        {ratioText, 4.0f, "4:1"},
        {ratioText, 0.0f, "1.3:1"},
        {ratioText, 7.0f, "10:1"},
        {ratioText, 9.0f, "-1.5"},
        {ratioText, 10.0f, "-2.5"},
        {ratioText, 25.0f, "-2.5"},
        {ratioText, -3.0f, "1.3:1"},
        {drivePercentText, 0.5f, "50 %"},
        {drivePercentText, 0.0f, "0 %"},
        {colourText, 0.0f, "Off"},
        {colourText, 9.0f, "9"},
        {colourText, 12.0f, "9"},
        {mixPercentText, 100.0f, "100 %"},
        {signedPercentText, 25.0f, "+25 %"},
        {signedPercentText, 0.3f, "+0 %"},
        {signedPercentText, -0.3f, "0 %"},
        {signedPercentText, -100.0f, "-100 %"},
        {signedPercentText, 2.5f, "+2 %"}, // ties go to even
        {scHpfText, 20.0f, "OFF"},
        {scHpfText, 20.5f, "OFF"},
        {scHpfText, 20.6f, "21 Hz"},
        {scHpfText, 80.0f, "80 Hz"},
    };
    // The rows carry no labels, so each failure message names its input value and the text it
    // expected.
    for (const auto& c : cases)
        EXPECT_EQ (c.function (c.value), juce::String (c.expected)) << c.value << " expected " << c.expected;
}

TEST (PanelTexts, DriveConvertersStepInPercent)
{
    // The drive knob shows percent while the parameter holds a fraction: 0.25 maps to 25. The
    // round trip 0.5 to 50 and back to 0.5 checks that the two converters undo each other.
    EXPECT_DOUBLE_EQ (saturationToPercent (0.25f), 25.0);
    EXPECT_FLOAT_EQ (percentToSaturation (37.0), 0.37f);
    EXPECT_FLOAT_EQ (percentToSaturation (saturationToPercent (0.5f)), 0.5f);
}

TEST (PanelTexts, TickLabelsFollowTheTimeMaps)
{
    // Finds the knob position whose mapped time is the given number of milliseconds, so labels can
    // be tested at chosen times whatever curve attackKnobToMs follows.
    const auto attackAt = [] (double ms)
    { return invertByBisection (ms, attackKnobToMs); };
    // Below 1 ms the label shows whole microseconds (0.25 ms gives "250us"). From 1 ms up it shows
    // milliseconds with one decimal (12.34 gives "12.3ms").
    EXPECT_EQ (attackTickLabel (attackAt (0.25)), "250us");
    EXPECT_EQ (attackTickLabel (attackAt (12.34)), "12.3ms");

    // At both ends of the knob's travel, the expected text is rebuilt from the time maps
    // themselves, so the test follows any change to their ranges.
    for (const double position : {0.0, 1.0})
    {
        const auto ms = attackKnobToMs (position);
        const auto expected = ms < 1.0 ? juce::String (juce::roundToInt (ms * 1000.0)) + "us" : juce::String (ms, 1) + "ms";
        EXPECT_EQ (attackTickLabel (position), expected);
        EXPECT_EQ (releaseTickLabel (position), juce::String (juce::roundToInt (releaseKnobToMs (position))));
        // Release labels are bare whole numbers, with no m, no s and no space.
        EXPECT_FALSE (releaseTickLabel (position).containsAnyOf ("ms "));
    }
}

TEST (PanelTexts, ChoiceIndexIsClampedAndNullSafe)
{
    ZolvanProcessor p;
    // A null parameter reads as index 0.
    EXPECT_EQ (getChoiceIndex (nullptr), 0);
    test::setPlain (p, "lowThd", 2.0f);
    EXPECT_EQ (index (p, "lowThd"), 2);
    // Writing the top of the normalised range leaves the index at 2, the same as the plain value
    // 2.
    param (p, "lowThd")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (index (p, "lowThd"), 2);
    test::setPlain (p, "railMode", 0.0f);
    EXPECT_EQ (index (p, "railMode"), 0);
}

TEST (PanelTexts, CaptionsAndAccents)
{
    ZolvanProcessor p;
    // The IDs mix names with and without the B suffix; each caption function reads only the
    // parameter it is handed.
    auto* shelf = choiceParam (p, "toneShape");
    auto* lowThd = param (p, "lowThdB");
    auto* detMode = param (p, "detMode");
    auto* rail = param (p, "railMode");
    auto* voice = param (p, "voiceMode");

    const std::pair<float, const char*> shelfCases[]{{0.0f, "CLEAN"}, {1.0f, "FOCUS"}};
    for (const auto& [value, text] : shelfCases)
    {
        test::setPlain (p, "toneShape", value);
        EXPECT_EQ (shelfCaption (shelf), text);
    }
    const std::pair<float, const char*> lowThdCases[]{{0.0f, "OFF"}, {1.0f, "BLANKET"}, {2.0f, "SELECT"}};
    for (const auto& [value, text] : lowThdCases)
    {
        test::setPlain (p, "lowThdB", value);
        EXPECT_EQ (lowThdCaption (lowThd), text);
    }
    const std::pair<float, const char*> detCases[]{{0.0f, "PEAK"}, {1.0f, "RMS"}};
    for (const auto& [value, text] : detCases)
    {
        test::setPlain (p, "detMode", value);
        EXPECT_EQ (detModeCaption (detMode), text);
    }

    // Only the middle rail setting and the third voice setting are accented. Every other state
    // must equal a default-constructed Colour, not merely some other colour.
    const juce::Colour pink (0xffe08aa0);
    const std::tuple<float, const char*, bool> railCases[]{{0.0f, "+/-16V", false}, {1.0f, "+/-24V", true}, {2.0f, "+/-60V", false}};
    for (const auto& [value, text, accented] : railCases)
    {
        test::setPlain (p, "railMode", value);
        EXPECT_EQ (railCaption (rail), text);
        EXPECT_EQ (railAccent (rail), accented ? pink : juce::Colour());
    }
    const std::tuple<float, const char*, bool> voiceCases[]{{0.0f, "VOICE", false}, {1.0f, "AIR", false}, {2.0f, "TAPE", true}};
    for (const auto& [value, text, accented] : voiceCases)
    {
        test::setPlain (p, "voiceMode", value);
        EXPECT_EQ (voiceCaption (voice), text);
        EXPECT_EQ (voiceAccent (voice), accented ? pink : juce::Colour());
    }
    // A null rail gives an accent with zero alpha, and a null shelf gives the caption of choice 0.
    EXPECT_EQ (railAccent (nullptr).getAlpha(), 0);
    EXPECT_EQ (shelfCaption (nullptr), "CLEAN");
}

TEST (PanelTexts, CyclingButtonsWrapAroundWithOneGestureEach)
{
    ZolvanProcessor p;
    // One cycling button: its parameter ID, the click and on-state functions under test, and the
    // indices that successive clicks must produce, starting from the first entry.
    struct Cycle
    {
        const char* id;
        void (*click) (juce::RangedAudioParameter*);
        bool (*isOn) (const juce::RangedAudioParameter*);
        std::vector<int> sequence;
    };
    // Three-way buttons wrap from 2 back to 0, and two-way ones toggle. Each sequence ends where
    // it began, so the wrap itself is clicked.
    const Cycle cycles[]{
        {"railMode", cycleRail, isRailOn, {0, 1, 2, 0}},
        {"voiceMode", cycleVoice, isVoiceOn, {0, 1, 2, 0}},
        {"lowThd", cycleLowThd, isLowThdOn, {0, 1, 2, 0}},
        {"detTap", toggleDetTap, isFeedbackTap, {0, 1, 0}},
        {"detModeB", toggleDetMode, isRmsDetection, {0, 1, 0}},
    };
    for (const auto& c : cycles)
    {
        auto* parameter = param (p, c.id);
        // Sets the first index before clicking, so the sequence does not depend on the parameter's
        // default.
        test::setPlain (p, c.id, (float) c.sequence.front());
        for (size_t step = 1; step < c.sequence.size(); ++step)
        {
            // A fresh recorder for each click checks that one click makes exactly one begin, one
            // value and one end, in that order.
            test::GestureRecorder recorder{parameter};
            c.click (parameter);
            const auto expected = c.sequence[step];
            EXPECT_EQ (index (p, c.id), expected) << c.id << " step " << step;
            // A button counts as on for any index other than 0.
            EXPECT_EQ (c.isOn (parameter), expected != 0) << c.id;
            EXPECT_EQ (recorder.events,
                       juce::StringArray ("begin " + juce::String (c.id), juce::String (c.id) + "=" + juce::String (expected), "end " + juce::String (c.id)));
        }
    }
}

TEST (PanelTexts, ShelfAndUnitButtons)
{
    ZolvanProcessor p;
    auto* shelf = choiceParam (p, "toneShapeB");
    // The shelf starts at 0, so two toggles must bring the index back to exactly 0.
    test::setPlain (p, "toneShapeB", 0.0f);
    EXPECT_FALSE (isShelfOn (shelf));
    toggleShelf (shelf);
    EXPECT_TRUE (isShelfOn (shelf));
    toggleShelf (shelf);
    EXPECT_EQ (shelf->getIndex(), 0);

    auto* revision = choiceParam (p, "revision");
    // Selects each of the five units in turn; after each write, exactly one unit must read as
    // selected.
    for (int unit = 0; unit < 5; ++unit)
    {
        selectUnit (revision, unit);
        for (int other = 0; other < 5; ++other)
            EXPECT_EQ (isUnitSelected (revision, other), other == unit);
    }
    // The unit already selected is written again, as a whole gesture.
    test::GestureRecorder recorder{revision};
    // Unit 4 is already current after the loop, yet the write still happens.
    selectUnit (revision, 4);
    EXPECT_EQ (recorder.events, juce::StringArray ("begin revision", "revision=4", "end revision"));
}

TEST (PanelTexts, ExternalSidechainSequenceWritesDestinationBeforeSource)
{
    ZolvanProcessor p;
    auto* source = param (p, "scSourceB");
    auto* dest = param (p, "scDestB");
    test::setPlain (p, "scSourceB", 0.0f);
    test::setPlain (p, "scDestB", 0.0f);

    // One click on an external side-chain button: the source and destination indices expected
    // afterwards, the expected on-state of both buttons, and the exact gesture events in order.
    struct Step
    {
        void (*click) (juce::RangedAudioParameter*, juce::RangedAudioParameter*);
        int source, dest;
        bool comp, deq;
        std::vector<const char*> events;
    };
    // The table implies that destination 0 means the compressor alone, 1 the dynamic EQ alone and
    // 2 both. While the source stays 1, the destination is written first, even when unchanged
    // (step one writes 0 over 0). Turning off the last user only writes the source back to 0 and
    // leaves the destination as it was.
    const Step steps[]{
        {toggleExtScComp, 1, 0, true, false, {"begin scDestB", "scDestB=0", "end scDestB", "begin scSourceB", "scSourceB=1", "end scSourceB"}},
        {toggleExtScDeq, 1, 2, true, true, {"begin scDestB", "scDestB=2", "end scDestB", "begin scSourceB", "scSourceB=1", "end scSourceB"}},
        {toggleExtScComp, 1, 1, false, true, {"begin scDestB", "scDestB=1", "end scDestB", "begin scSourceB", "scSourceB=1", "end scSourceB"}},
        {toggleExtScDeq, 0, 1, false, false, {"begin scSourceB", "scSourceB=0", "end scSourceB"}},
        {toggleExtScDeq, 1, 1, false, true, {"begin scDestB", "scDestB=1", "end scDestB", "begin scSourceB", "scSourceB=1", "end scSourceB"}},
        {toggleExtScComp, 1, 2, true, true, {"begin scDestB", "scDestB=2", "end scDestB", "begin scSourceB", "scSourceB=1", "end scSourceB"}},
        {toggleExtScDeq, 1, 0, true, false, {"begin scDestB", "scDestB=0", "end scDestB", "begin scSourceB", "scSourceB=1", "end scSourceB"}},
        {toggleExtScComp, 0, 0, false, false, {"begin scSourceB", "scSourceB=0", "end scSourceB"}},
    };
    int n = 0;
    for (const auto& s : steps)
    {
        // The recorder watches both parameters, so the order between their two gestures is
        // recorded.
        test::GestureRecorder recorder{source, dest};
        s.click (source, dest);
        EXPECT_EQ (index (p, "scSourceB"), s.source) << "step " << n;
        EXPECT_EQ (index (p, "scDestB"), s.dest) << "step " << n;
        EXPECT_EQ (isExtScCompOn (source, dest), s.comp) << "step " << n;
        EXPECT_EQ (isExtScDeqOn (source, dest), s.deq) << "step " << n;
        juce::StringArray expected;
        for (auto* e : s.events)
            expected.add (e);
        EXPECT_EQ (recorder.events, expected) << "step " << n;
        ++n;
    }
    // Set A was never touched.
    EXPECT_EQ (index (p, "scSource"), 0);
}

TEST (PanelTexts, NullParametersAreRefusedQuietly)
{
    // Each getter reports false for null, and each setter must simply return.
    EXPECT_FALSE (isExtScCompOn (nullptr, nullptr));
    EXPECT_FALSE (isLowThdOn (nullptr));
    EXPECT_FALSE (isUnitSelected (nullptr, 0));
    cycleRail (nullptr);
    toggleShelf (nullptr);
    selectUnit (nullptr, 2);
    setExternalSidechainRouting (nullptr, nullptr, true, true);
    writeChoiceAsGesture (nullptr, 1);
}
} // namespace zolvan
