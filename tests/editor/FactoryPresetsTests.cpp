/*
 * Checks factory presets from three sides: the records buildFactoryPresets makes, the helpers that
 * fill them, and loading them through the preset manager fixture. The records are checked for real
 * IDs, in-range values on each parameter's step grid, and compressor columns copied to set B. A
 * table of rows restates every preset as the user should get it. valuesOf expands a row into
 * expectations per parameter ID, and heldPlainValue turns each into the plain value the parameter
 * should hold. The load test first moves every parameter away from its default and its expected
 * value, loads, then compares each one against its expectation or its default.
 */
#include "PresetTestSupport.h"

#include "editor/FactoryPresets.h"
#include "support/PinnedChoiceLists.h"

#include <cmath>
#include <limits>
#include <map>

namespace zolvan::test
{
namespace
{
    /** How a further value of a row is written: to both sets, to set A alone (set B keeps its
        default), or once for a global parameter. */
    enum Written
    {
        bothSets,
        setAOnly,
        // Written only under its own ID; valuesOf adds no "B" twin for it.
        onlyOnce
    };

    /** A value a preset sets: a number in the parameter's own units, or a choice by its text. */
    struct Listed
    {
        // A numeric value; choice stays nullptr, which is how heldPlainValue tells the two kinds
        // apart.
        Listed (const char* parameterId, float plainValue, Written how) :
            id (parameterId), number (plainValue), written (how) {}
        // A choice given by its text; number stays 0 and is ignored.
        Listed (const char* parameterId, const char* choiceText, Written how) :
            id (parameterId), choice (choiceText), written (how) {}

        // The set-A ID; for bothSets, valuesOf also files the same value under this ID plus "B".
        const char* id;
        float number = 0.0f;
        const char* choice = nullptr;
        Written written;
    };

    /** One factory preset as the user should get it. The compressor columns go to both sets;
        where a preset leaves the side-chain filter, the GR limit or the release mode alone they
        read as their defaults (20 Hz, 0, "Manual"). */
    struct PresetRow
    {
        // Joined with unit as "Title (unit)" to form the name the manager must list.
        const char* title;
        const char* category;
        // Also the choice text expected for "revision".
        const char* unit;
        float input, threshold, makeup, attack, release;
        // A choice text, not a number; the record stores its index, so "-0.5" ends up as 8.
        const char* ratio;
        float mix, scHpf, grLimit;
        const char* releaseMode;
        // Extra values beyond the compressor columns. A later entry for an ID already set replaces
        // the earlier one in valuesOf.
        std::vector<Listed> further;
    };

    // In menu order.
    const PresetRow factoryPresetRows[] = {
        {"Mix Bus Transparent", "Mix Bus", "E", 0, -12, 0.5f, 0.3f, 0.3f, "1.5", 100, 20, 0, "Manual", {}},
        {"Mix Bus Glue", "Mix Bus", "C", 1, -16, 1, 0.4f, 0.35f, "2", 100, 20, 0, "Manual", {}},
        {"Mix Bus Push", "Mix Bus", "A", 3, -20, 2, 0.55f, 0.45f, "3", 100, 60, 0, "Manual", {{"saturation", 0.12f, onlyOnce}, {"colour", "1", onlyOnce}}},
        {"Mix Bus Auto Release", "Mix Bus", "D", 2, -18, 1.5f, 0.45f, 0.5f, "3", 100, 20, 0, "Auto", {}},
        {"Mix Bus De-Mud", "Mix Bus", "B", 2, -16, 1, 0.35f, 0.35f, "2", 100, 20, 0, "Manual", {{"deqLfAmt", -35.0f, bothSets}, {"deqLfFreq", 120.0f, bothSets}}},
        {"Mix Bus Parallel Light", "Mix Bus", "E", 2, -26, 0, 0.6f, 0.5f, "4", 20, 20, 0, "Manual", {{"mixLaw", "Parallel", onlyOnce}}},
        {"Mastering Glue", "Mastering", "E", 0, -12, 0.5f, 0.024f, 0.388f, "2", 100, 60, 0, "Manual", {{"detMode", "RMS", bothSets}, {"lowThd", "Blanket", bothSets}, {"toneShape", "Clean", bothSets}}},
        {"Drum Bus Punch", "Drum Bus", "A", 4, -14, 1, 0.15f, 0.85f, "4", 100, 20, 0, "Manual", {}},
        {"Drum Bus Slam", "Drum Bus", "A", 8, -22, 3, 0.25f, 0.75f, "6", 100, 50, 0, "Manual", {{"saturation", 0.3f, onlyOnce}, {"colour", "5", onlyOnce}}},
        {"Drum Bus Auto Groove", "Drum Bus", "D", 5, -18, 2, 0.2f, 0.5f, "4", 100, 20, 0, "Auto 2", {}},
        {"Drum Bus Parallel Crush", "Drum Bus", "B", 10, -30, 4, 0.3f, 0.8f, "8", 45, 20, 30, "Manual", {{"mixLaw", "Parallel", onlyOnce}, {"saturation", 0.35f, onlyOnce}, {"colour", "6", onlyOnce}}},
        {"Drum Bus Transient Snap", "Drum Bus", "A", 2, -16, 0.5f, 0.3f, 0.6f, "3", 100, 20, 0, "Manual", {{"transient", 30.0f, bothSets}}},
        {"Master Gentle", "Master", "E", 0, -10, 0, 0.25f, 0.3f, "1.5", 100, 20, 0, "Manual", {}},
        {"Master Transparent Plus", "Master", "E", 1, -12, 0.5f, 0.3f, 0.35f, "2", 100, 20, 20, "Manual", {}},
        {"Master Warmth", "Master", "C", 2, -14, 1, 0.35f, 0.4f, "2", 100, 40, 0, "Manual", {{"saturation", 0.08f, onlyOnce}, {"colour", "2", onlyOnce}}},
        {"Master Safety Ceiling", "Master", "E", 0, -8, 0, 0.3f, 0.3f, "1.3", 100, 20, 55, "Manual", {}},
        {"Master RMS Smooth", "Master", "E", 1, -12, 0.5f, 0.3f, 0.4f, "1.5", 100, 20, 0, "Manual", {{"detMode", "RMS", setAOnly}, {"detTap", "Feedback", setAOnly}}},
        {"Unit A Character", "Character", "A", 5, -16, 2, 0.3f, 0.4f, "4", 100, 20, 0, "Manual", {{"saturation", 0.5f, onlyOnce}}},
        {"Unit B Character", "Character", "B", 5, -16, 2, 0.3f, 0.4f, "4", 100, 20, 0, "Manual", {{"saturation", 0.5f, onlyOnce}}},
        {"Unit C Character", "Character", "C", 5, -16, 2, 0.3f, 0.4f, "4", 100, 20, 0, "Manual", {{"saturation", 0.5f, onlyOnce}}},
        {"Unit D Character", "Character", "D", 5, -16, 2, 0.3f, 0.4f, "4", 100, 20, 0, "Manual", {{"saturation", 0.5f, onlyOnce}}},
        {"Unit E Character", "Character", "E", 5, -16, 2, 0.3f, 0.4f, "4", 100, 20, 0, "Manual", {{"saturation", 0.5f, onlyOnce}}},
        {"D-EQ De-Boom Bus", "D-EQ + TE", "C", 1, -16, 0.5f, 0.35f, 0.35f, "2", 100, 20, 0, "Manual", {{"deqLfAmt", -45.0f, bothSets}, {"deqLfFreq", 90.0f, bothSets}}},
        {"D-EQ Air Lift", "D-EQ + TE", "E", 1, -14, 0.5f, 0.3f, 0.3f, "1.5", 100, 20, 0, "Manual", {{"deqHfAmt", 40.0f, bothSets}, {"deqHfFreq", 10000.0f, bothSets}}},
        {"D-EQ Mid Tame", "D-EQ + TE", "D", 2, -18, 1, 0.4f, 0.4f, "3", 100, 20, 0, "Manual", {{"deqMfAmt", -55.0f, bothSets}, {"deqMfFreq", 2500.0f, bothSets}}},
        {"D-EQ Full Sculpt Post", "D-EQ + TE", "C", 2, -16, 1, 0.4f, 0.4f, "2", 100, 20, 0, "Manual", {{"deqLfAmt", -25.0f, bothSets}, {"deqLfFreq", 100.0f, bothSets}, {"deqMfAmt", -20.0f, bothSets}, {"deqMfFreq", 2000.0f, bothSets}, {"deqHfAmt", 25.0f, bothSets}, {"deqHfFreq", 9000.0f, bothSets}, {"deqOrder", "Post", onlyOnce}}},
        {"Transient Punch Up", "D-EQ + TE", "A", 1, -12, 0, 0.3f, 0.3f, "2", 100, 20, 0, "Manual", {{"transient", 35.0f, bothSets}}},
        {"Transient Sustain Glue", "D-EQ + TE", "C", 1, -12, 0, 0.3f, 0.3f, "2", 100, 20, 0, "Manual", {{"transient", -55.0f, bothSets}}},
        {"Over Easy Glue", "Creative", "E", 1, -12, 0.5f, 0.4f, 0.4f, "-0.5", 100, 20, 0, "Manual", {}},
        {"Negative Ratio Pump", "Creative", "A", 2, -16, 1, 0.5f, 0.7f, "-1.5", 100, 20, 0, "Manual", {{"saturation", 0.15f, onlyOnce}}},
        {"All Buttons Slam", "Creative", "A", 14, -26, 4, 0.9f, 0.9f, "8", 100, 20, 20, "Manual", {{"saturation", 0.6f, onlyOnce}, {"colour", "8", onlyOnce}, {"transient", 40.0f, bothSets}}},
        {"SC De-Ess Bus", "Sidechain", "E", 3, -18, 1, 0.6f, 0.5f, "2", 100, 20, 0, "Manual", {{"scEqGain4", 9.0f, bothSets}}},
        {"SC Kick Focus", "Sidechain", "C", 2, -16, 0.5f, 0.35f, 0.45f, "2", 100, 20, 0, "Manual", {{"scEqGain2", 6.0f, bothSets}, {"scEqGain4", -6.0f, bothSets}, {"lowThd", "Blanket", setAOnly}}},
        {"SC Vocal Presence", "Sidechain", "E", 2, -14, 0.5f, 0.4f, 0.4f, "1.5", 100, 20, 0, "Manual", {{"scEqGain3", 7.0f, bothSets}}},
    };

    // Linear search for an exact full name such as "Mix Bus Push (A)". It returns nullptr when
    // absent, and the pointer is only valid while presets lives.
    const FactoryPreset* findPreset (const std::vector<FactoryPreset>& presets, const juce::String& name)
    {
        for (const auto& preset : presets)
            if (preset.name == name)
                return &preset;
        return nullptr;
    }
} // namespace

TEST (FactoryPresets, everyIdIsAParameterAndEveryValueLiesOnItsGrid)
{
    // Built only to read the parameter layout; no audio is processed.
    ZolvanProcessor processor;
    for (const auto& preset : buildFactoryPresets())
    {
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << preset.name << ": " << id;
            // Parameters on this list are skipped by the load test, so a record naming one would
            // never be verified.
            EXPECT_FALSE (presetExcludedParameterIds.contains (id)) << preset.name << ": " << id;

            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start) << preset.name << ": " << id;
            EXPECT_LE (value, range.end) << preset.name << ": " << id;
            // Only stepped ranges are checked for the grid; continuous ranges only need to be
            // within bounds.
            if (range.interval > 0.0f)
            {
                const auto steps = (double) (value - range.start) / (double) range.interval;
                // For a range starting at -30 with step 0.5, a value of -12.25 gives 35.5 steps
                // and fails. The 1e-3 margin only absorbs float error from the subtraction.
                EXPECT_NEAR (steps, std::round (steps), 1.0e-3) << preset.name << ": " << id << " = " << value;
            }
        }
    }
}

TEST (FactoryPresets, recordsWriteBothSetsUnlessMarked)
{
    const auto presets = buildFactoryPresets();

    const auto* push = findPreset (presets, "Mix Bus Push (A)");
    ASSERT_NE (push, nullptr);
    // Revision comes first, then each compressor column as A then B, then the further values.
    // ratio 3 is the stored choice index. The 0 GR limit and "Manual" release mode are absent
    // because defaults are left out.
    const FactoryPresetValues expectedPush{
        {"revision", 0.0f},
        {"input", 3.0f},
        {"inputB", 3.0f},
        {"threshold", -20.0f},
        {"thresholdB", -20.0f},
        {"makeup", 2.0f},
        {"makeupB", 2.0f},
        {"attack", 0.55f},
        {"attackB", 0.55f},
        {"release", 0.45f},
        {"releaseB", 0.45f},
        {"ratio", 3.0f},
        {"ratioB", 3.0f},
        {"mix", 100.0f},
        {"mixB", 100.0f},
        {"scHpf", 60.0f},
        {"scHpfB", 60.0f},
        {"saturation", 0.12f},
        {"colour", 1.0f},
    };
    EXPECT_EQ (push->values, expectedPush);

    const auto* kick = findPreset (presets, "SC Kick Focus (C)");
    ASSERT_NE (kick, nullptr);
    // lowThd is marked setAOnly in the row, so no lowThdB follows it.
    const FactoryPresetValues kickTail{{"scEqGain2", 6.0f}, {"scEqGain2B", 6.0f}, {"scEqGain4", -6.0f}, {"scEqGain4B", -6.0f}, {"lowThd", 1.0f}};
    ASSERT_GE (kick->values.size(), kickTail.size());
    // Comparing the last N entries checks both the order and that the extras follow the base. The
    // cast to long makes the iterator arithmetic signed.
    EXPECT_EQ (FactoryPresetValues (kick->values.end() - (long) kickTail.size(), kick->values.end()), kickTail);

    const auto* crush = findPreset (presets, "Drum Bus Parallel Crush (B)");
    ASSERT_NE (crush, nullptr);
    const FactoryPresetValues crushTail{{"grLimit", 30.0f}, {"grLimitB", 30.0f}, {"mixLaw", 1.0f}, {"saturation", 0.35f}, {"colour", 6.0f}};
    EXPECT_EQ (FactoryPresetValues (crush->values.end() - (long) crushTail.size(), crush->values.end()), crushTail);

    const auto* groove = findPreset (presets, "Drum Bus Auto Groove (D)");
    ASSERT_NE (groove, nullptr);
    // Release mode ends the base columns, so a non-default one leaves its set-B copy last when no
    // further values follow.
    EXPECT_EQ (groove->values.back(), (std::pair<juce::String, float>{"releaseModeB", 2.0f}));
}

TEST (FactoryPresets, halfDecibelMakeupRoundsUpToTheWholeDecibelGrid)
{
    FactoryPresetValues values;
    // The arguments are input, threshold, makeup, attack, release, ratio, mix, side-chain filter,
    // GR limit and release mode. Only makeup differs between the three calls.
    addCompressorBase (values, 0, -12, 0.5f, 0.3f, 0.3f, 1, 100, 20, 0, 0);
    addCompressorBase (values, 0, -12, 1.5f, 0.3f, 0.3f, 1, 100, 20, 0, 0);
    addCompressorBase (values, 0, -12, 2.0f, 0.3f, 0.3f, 1, 100, 20, 0, 0);

    std::vector<float> makeups;
    for (const auto& [id, value] : values)
        if (id == "makeup")
            makeups.push_back (value);
    // 0.5 becomes 1 and 1.5 becomes 2, so half decibels round up. 2.0 is already on the grid and
    // stays.
    EXPECT_EQ (makeups, (std::vector<float>{1.0f, 2.0f, 2.0f}));
}

TEST (FactoryPresets, compressorBaseLeavesDefaultsOutAndSidechainGainsNeedAValue)
{
    FactoryPresetValues values;
    // The side-chain filter of 20.4 and GR limit of 0.4 lie near their defaults of 20 and 0. The
    // count of 14 pins that they add no entries.
    addCompressorBase (values, 1, -10, 0, 0.5f, 0.5f, 2, 100, 20.4f, 0.4f, 0);
    EXPECT_EQ (values.size(), 14u);

    // A gain of 0.0005 is treated as zero and adds nothing. -0.5 adds both an A and a B entry,
    // with B last.
    addSidechainEqGain (values, 3, 0.0005f);
    EXPECT_EQ (values.size(), 14u);
    addSidechainEqGain (values, 3, -0.5f);
    EXPECT_EQ (values.back(), (std::pair<juce::String, float>{"scEqGain3B", -0.5f}));
}

class FactoryPresetLoad : public PresetTest
{
protected:
    // Uses EXPECT, not ASSERT, so a missing name is reported but the negative index is still
    // returned to the caller.
    int factoryIndex (const juce::String& name) const
    {
        const auto index = indexOf (name, false);
        EXPECT_GE (index, 0) << name;
        return index;
    }
};

namespace
{
    /** Every value a row sets, by parameter ID. */
    std::map<juce::String, Listed> valuesOf (const PresetRow& row)
    {
        std::map<juce::String, Listed> values;
        // insert_or_assign lets a further value override a base column of the same ID rather than
        // being dropped.
        const auto add = [&values] (const Listed& value)
        {
            values.insert_or_assign (value.id, value);
            if (value.written == bothSets)
                values.insert_or_assign (juce::String (value.id) + "B", value);
        };
        // The unit letter is the choice text for "revision"; the test at 517 expects "E" to give
        // 4.
        add ({"revision", row.unit, onlyOnce});
        add ({"input", row.input, bothSets});
        add ({"threshold", row.threshold, bothSets});
        add ({"makeup", row.makeup, bothSets});
        add ({"attack", row.attack, bothSets});
        add ({"release", row.release, bothSets});
        add ({"ratio", row.ratio, bothSets});
        add ({"mix", row.mix, bothSets});
        add ({"scHpf", row.scHpf, bothSets});
        add ({"grLimit", row.grLimit, bothSets});
        add ({"releaseMode", row.releaseMode, bothSets});
        for (const auto& value : row.further)
            add (value);
        return values;
    }

    /** The plain value a parameter holds once given `value`: for a choice the index of its text
        in the pinned list (not the plug-in's own, which would follow a preset's index and a list
        text that changed together), else the number on the parameter's grid (the half-decibel
        makeups land on the whole decibel above). */
    float heldPlainValue (const juce::RangedAudioParameter& parameter, const Listed& value)
    {
        if (value.choice != nullptr)
        {
            // Uses the pinned choice list for the parameter's ID, not the parameter's own choices.
            const auto* texts = pinnedChoicesOf (parameter.getParameterID());
            const auto index = texts == nullptr ? -1 : texts->indexOf (value.choice);
            // NaN marks a choice text missing from the list, or a parameter with no pinned list.
            // The load test asserts on it.
            return index < 0 ? std::numeric_limits<float>::quiet_NaN() : (float) index;
        }
        // Snapping to the grid is what lets a row keep 0.5 dB while the parameter holds 1 dB.
        return parameter.getNormalisableRange().snapToLegalValue (value.number);
    }

    /** A hundredth of the parameter's step, or of a millionth of its span when it has none. */
    float toleranceOf (const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        // A step of 1 gives 0.01. A continuous range from 20 to 20000 gives about 0.2.
        return range.interval > 0.0f ? 0.01f * range.interval : 1.0e-5f * (range.end - range.start);
    }
} // namespace

TEST_F (FactoryPresetLoad, everyPresetSetsTheValuesOfItsRowAndDefaultsElsewhere)
{
    const auto& entries = manager->getPresets();
    // Equal counts let row i be checked against entry i, so menu order is tested as well as
    // content.
    ASSERT_EQ (entries.size(), std::size (factoryPresetRows));

    for (size_t i = 0; i < std::size (factoryPresetRows); ++i)
    {
        const auto& row = factoryPresetRows[i];
        const auto name = juce::String (row.title) + " (" + row.unit + ")";
        SCOPED_TRACE (name);
        EXPECT_EQ (entries[i].name, name);
        EXPECT_EQ (entries[i].category, row.category);
        EXPECT_FALSE (entries[i].isUser);
        const auto listed = valuesOf (row);

        // Start every parameter the load should set away from both its default and the preset's
        // value, so that a value not written or not reset shows.
        for (auto* parameter : processor->getParameters())
        {
            // Every parameter is assumed to be ranged; a reference dynamic_cast throws if one is
            // not.
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const auto id = ranged.getParameterID();
            if (presetExcludedParameterIds.contains (id))
                continue;
            const auto tolerance = toleranceOf (ranged);
            // The default is normalised, so it is converted to plain units to compare with wanted.
            const auto defaultValue = ranged.convertFrom0to1 (ranged.getDefaultValue());
            const auto found = listed.find (id);
            const auto wanted = found != listed.end() ? heldPlainValue (ranged, found->second) : defaultValue;
            // Tries three normalised positions and takes the first clear of both the default and
            // the preset value. If none is clear, as for a two-choice parameter whose default and
            // preset value are its two ends, the parameter is left untouched.
            for (const auto start : {0.13f, 0.87f, 0.5f})
            {
                const auto plainStart = ranged.convertFrom0to1 (start);
                if (std::abs (plainStart - defaultValue) > tolerance && std::abs (plainStart - wanted) > tolerance)
                {
                    // Sent with host notification, as a user edit would be, so the load has to
                    // overwrite it.
                    ranged.setValueNotifyingHost (start);
                    break;
                }
            }
        }

        ASSERT_TRUE (manager->loadPreset ((int) i));
        EXPECT_EQ (manager->getCurrentName(), name);
        EXPECT_EQ (processor->getPresetName(), name);

        size_t checked = 0;
        for (auto* parameter : processor->getParameters())
        {
            const auto& ranged = dynamic_cast<const juce::RangedAudioParameter&> (*parameter);
            const auto id = ranged.getParameterID();
            // The gain-reduction meter is an output the audio thread writes, not a setting.
            if (presetExcludedParameterIds.contains (id) || id == "compGrMeter")
                continue;
            // The raw value is already in plain units, the same units as expected and the default.
            const auto held = processor->apvts.getRawParameterValue (id)->load();
            const auto found = listed.find (id);
            if (found == listed.end())
            {
                // An unlisted parameter the load failed to reset would still hold the start value
                // set above and fail here.
                EXPECT_NEAR (held, ranged.convertFrom0to1 (ranged.getDefaultValue()), toleranceOf (ranged)) << id << " not at its default";
                continue;
            }
            const auto expected = heldPlainValue (ranged, found->second);
            // Stops this row at the first unknown choice text, since comparing against NaN would
            // give a misleading message.
            ASSERT_FALSE (std::isnan (expected)) << id << ": no choice \"" << found->second.choice << "\"";
            EXPECT_NEAR (held, expected, toleranceOf (ranged)) << id;
            ++checked;
        }
        // Fewer checks than listed values means a row names an ID that is no parameter or is
        // excluded.
        EXPECT_EQ (checked, listed.size()) << "a listed ID names no parameter";
    }
}

TEST_F (FactoryPresetLoad, dualMonoAndBypassSurviveAndSetAOnlyValuesStayInSetA)
{
    // Settings changed before the load. The expectations below check that stereo mode, bypass,
    // look mode and display mode keep these values afterwards.
    setPlain ("stereoMode", 2.0f); // "Dual Mono"
    setPlain ("bypass", 1.0f);
    setPlain ("lookMode", 3.0f);
    setPlain ("dispMode", 1.0f);
    // Set B is moved off its default so that the load visibly resets it.
    setPlain ("detModeB", 1.0f);

    manager->loadPreset (factoryIndex ("Master RMS Smooth (E)"));

    EXPECT_EQ (plain ("stereoMode"), 2.0f);
    EXPECT_EQ (plain ("bypass"), 1.0f);
    EXPECT_EQ (plain ("lookMode"), 3.0f);
    EXPECT_EQ (plain ("dispMode"), 1.0f);
    // detMode and detTap are setAOnly in this row, so only set A takes them. Set B returns to its
    // defaults even in "Dual Mono".
    EXPECT_EQ (plain ("detMode"), 1.0f);
    EXPECT_EQ (plain ("detTap"), 1.0f);
    EXPECT_EQ (plain ("detModeB"), 0.0f) << "set B back at \"Peak\"";
    EXPECT_EQ (plain ("detTapB"), 0.0f) << "set B back at \"Feedforward\"";
    EXPECT_EQ (plain ("revision"), 4.0f);
}

TEST_F (FactoryPresetLoad, bothSetsOrDefaultsAsTheRecordSays)
{
    manager->loadPreset (factoryIndex ("Mastering Glue (E)"));
    for (const auto* id : {"detMode", "lowThd"})
    {
        // These are marked bothSets, so set B must match set A.
        EXPECT_EQ (plain (id), 1.0f) << id;
        EXPECT_EQ (plain (juce::String (id) + "B"), 1.0f) << id;
    }
    // The row names "Clean", which is index 0 in the pinned list.
    EXPECT_EQ (plain ("toneShape"), 0.0f);
    EXPECT_EQ (plain ("toneShapeB"), 0.0f);

    // Non-default values for settings the next preset omits, to show that the load resets them to
    // 0.
    setPlain ("saturation", 0.7f);
    setPlain ("colour", 3.0f);
    manager->loadPreset (factoryIndex ("Mix Bus Transparent (E)"));
    EXPECT_EQ (plain ("scHpf"), 20.0f);
    EXPECT_EQ (plain ("grLimit"), 0.0f);
    EXPECT_EQ (plain ("releaseMode"), 0.0f);
    EXPECT_EQ (plain ("saturation"), 0.0f);
    EXPECT_EQ (plain ("colour"), 0.0f);
    EXPECT_EQ (plain ("makeup"), 1.0f) << "0.5 dB lands on 1 dB";

    manager->loadPreset (factoryIndex ("Over Easy Glue (E)"));
    // Ratios are stored as choice indices, so a negative-ratio text still maps to an index.
    EXPECT_EQ (plain ("ratio"), 8.0f);
    manager->loadPreset (factoryIndex ("Negative Ratio Pump (A)"));
    EXPECT_EQ (plain ("ratio"), 9.0f);
    manager->loadPreset (factoryIndex ("Mix Bus Auto Release (D)"));
    EXPECT_EQ (plain ("makeup"), 2.0f) << "1.5 dB lands on 2 dB";
}

// The plug-in wrapper learns of every parameter change as a processor listener and
// passes it on to the host; a factory load must reach it for each value it changes.
TEST_F (FactoryPresetLoad, theHostIsToldOfEveryValueALoadChanges)
{
    // Stands in for the plug-in wrapper, keeping the last normalised value reported for each
    // parameter index.
    struct HostStandIn : juce::AudioProcessorListener
    {
        std::map<int, float> lastSeen;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { lastSeen[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;

    const auto index = factoryIndex ("Master RMS Smooth (E)");
    // Attached only around the load, so only changes made by the load are recorded.
    processor->addListener (&host);
    manager->loadPreset (index);
    processor->removeListener (&host);

    int changed = 0;
    const auto presets = buildFactoryPresets();
    for (const auto& [id, value] : presets[(size_t) index].values)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // A value equal to its default may not change anything, so only values that differ must
        // have been reported.
        if (juce::exactlyEqual (parameter->getValue(), parameter->getDefaultValue()))
            continue;
        ++changed;
        const auto seen = host.lastSeen.find (parameter->getParameterIndex());
        ASSERT_NE (seen, host.lastSeen.end()) << id;
        EXPECT_FLOAT_EQ (seen->second, parameter->getValue()) << id;
    }
    // Guards against a preset so close to defaults that the loop checks almost nothing.
    EXPECT_GT (changed, 5);
}
} // namespace zolvan::test
